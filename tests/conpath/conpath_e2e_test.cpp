// One CON file per shape of a connection path, read by the readers of the tree. Board TAP1 holds
// two DEV_A devices A and B (A.Q drives B.A) written into the GEN and VDF files by the suite's
// GEN/VDF writer; around it, on tester TAP1 of the simulated board, sit path devices of vendor BSDL
// files that the GEN file does not describe, held by the CON file's literals in IDCODE, HIGHZ or
// BYPASS, their instruction registers of lengths unlike the board TAP's devices' (4, 5, 6 and 10
// bits against 4 and 4): one ahead of the board TAP (nearer TDI), one behind it, one on each side,
// two ahead, two behind, two ahead and one behind. Each CON file lists the path's items from TDI to
// TDO. On the good board every reader places every device where the board has it and gives the
// true values; a broken board TAP (A's or B's TDO open, or held low) fails each:
// - the functional-test scan interface, in both access modes: A drives 0 and 1, B reads it;
// - the SVF player, through each CNN file made from the CON file: the one the scan interface made
//   (through the converter's library form) and the one the zembrel program writes for the
//   compilers: the IDCODEs of A and B, compared;
// - the compilers' infrastructure tests (both families), compiled with the CON file (the compile
//   has zembrel convert it) and run on the simulated controller by controller_demo;
// - the IEEE 1532 engine, with the CON file (converted by zembrel_64): the same path devices around
//   a board TAP of one SVFCPLD10 (the tree's IEEE 1532 fixture), programmed and verified;
// - Zudo's run engine (where the build has widgets), through the host program: the continuous run
//   of vectors in which A drives 1, 0, 1 and B reads it, saved with the project.
#include "kavren/vexa.h"

#include "bypassboards.h"

#include <enginecontext.h>
#include <pirrel/pirrelsim.h>
#include <scanfunction/sfl.h>
#include <svf/svfplayer.h>

#include <zolvane/zolvane.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace bypassboards;

std::string errorText()
{
    int code = -1;
    return vexa_GetLastError(&code);
}

// The path devices: a vendor part held in an instruction (its opcode as its BSDL writes it), the
// length of the register that instruction selects, and what the instruction register and that
// register capture as the BSDL writes them (IDCODE: the file's IDREG, its version unknown).
PathDevice held(const char *name, const char *bsdl, const char *opcode, const char *irCapture, const std::string &data)
{
    return {name, sharedBsdl(bsdl), opcode, data.size(), irCapture, data};
}
const std::string kBypassBit = "0";
const std::string kCortexId = "XXXX" "1011101000000000" "01000111011" "1";
const std::string kStm32Id = "XXXX" "0110010000110101" "00000100000" "1";
const std::string kZynqId = "XXXX" "0011011" "100100010" "00001001001" "1";
PathDevice cortexBypass(const char *n) { return held(n, "CortexMx.bsd", "1111", "0001", kBypassBit); }
PathDevice cortexIdcode(const char *n) { return held(n, "CortexMx.bsd", "1110", "0001", kCortexId); }
PathDevice stm32Bypass(const char *n) { return held(n, "STM32L431_433_443_LQFP64.bsdl", "11111", "XXX01", kBypassBit); }
PathDevice stm32Idcode(const char *n) { return held(n, "STM32L431_433_443_LQFP64.bsdl", "00001", "XXX01", kStm32Id); }
PathDevice cycloneHighz(const char *n) { return held(n, "10CL025U256.bsd", "0000001011", "0101010101", kBypassBit); }
PathDevice zynqBypass(const char *n) { return held(n, "XC7Z010_CLG400.bsdl", "111111", "XXXX01", kBypassBit); }
PathDevice zynqHighz(const char *n) { return held(n, "XC7Z010_CLG400.bsdl", "001010", "XXXX01", kBypassBit); }
PathDevice zynqIdcode(const char *n) { return held(n, "XC7Z010_CLG400.bsdl", "001001", "XXXX01", kZynqId); }

// The board TAP's DEV_A devices with one IDCODE: the file's first revision alone (the compilers'
// identification of a part of two allowed IDCODEs is judged apart).
std::string oneRevisionDevA(const std::filesystem::path &dir)
{
    std::ifstream in(kDeviceBsdl + "dev_a.bsd");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string two = "\"1, \" & -- two revisions\n    \"0010\" & \"0000000000000101\" & \"00000110111\" & \"1\";";
    const size_t at = text.find(two);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        text.replace(at, two.size(), "\"1\";");
    const std::string path = (dir / "dev_a1.bsd").string();
    std::ofstream(path) << text;
    return path;
}

std::vector<Shape> pathShapes(const std::string &devA)
{
    const Chain board{{"A", devA}, {"B", devA}};
    return {
        {"one ahead, BYPASS", {board}, {cortexBypass("P1")}},
        {"one behind, IDCODE", {board}, {}, {stm32Idcode("P1")}},
        {"both sides, HIGHZ ahead and IDCODE behind", {board}, {cycloneHighz("P1")}, {cortexIdcode("P2")}},
        {"two ahead, IDCODE and BYPASS", {board}, {zynqIdcode("P1"), stm32Bypass("P2")}},
        {"two behind, HIGHZ and BYPASS", {board}, {}, {cycloneHighz("P1"), zynqBypass("P2")}},
        {"two ahead and one behind", {board}, {stm32Idcode("P1"), zynqHighz("P2")}, {cortexBypass("P3")}},
    };
}

// The faults of a broken board TAP: a device's TDO open, or held low.
const char *const kBrokenBoardTap[] = {"broken A", "broken B 0"};

// A reads B's drive through the scan interface: two scans (a capture comes before its update), then
// the read. The value read, or -1 with the code of the step that failed.
int driveAndRead(int level, int &code)
{
    code = level ? vexa_DriveHigh("A.8") : vexa_DriveLow("A.8");
    if (code == 0)
        code = vexa_Scan();
    if (code == 0)
        code = vexa_Scan();
    if (code != 0)
        return -1;
    return vexa_GetVar("B.9", &code);
}

class ConnectionPaths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("conpath_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        PirrelSim_SetCallLog(0);
    }
    void TearDown() override
    {
        vexa_CloseVexa();
        std::filesystem::remove_all(dir);
    }

    std::string file(const char *name) const { return (dir / name).string(); }

    // The shape's project (GEN, VDF, board and CON files), the CNN files of an earlier one gone.
    void writeShape(const Shape &shape, Literals literals)
    {
        for (const char *cnn : {"bp.cnn", "bpRTI.cnn", "infra.cnn"})
            std::filesystem::remove(dir / cnn);
        ASSERT_TRUE(bypassboards::writeProject(shape, {file("bp.gen"), file("bp.vdf"), file("bp.board"), file("bp.con")},
                                               nullptr, literals));
        ::setenv("PIRREL_BOARD", file("bp.board").c_str(), 1);
    }

    // The scan interface in one access mode: the true values on the good board, a failure on a
    // broken board TAP.
    void scanInterface(int mode)
    {
        SCOPED_TRACE(mode ? "immediate access" : "buffered");
        ASSERT_EQ(vexa_Initialize(dir.c_str(), "bp", "boardsim", 1), 0) << errorText();
        ASSERT_EQ(vexa_ReadCNNData(), 0) << errorText();
        vexa_SetIAMode(mode);
        int code = 0;
        for (int level : {0, 1, 0, 1})
            EXPECT_EQ(driveAndRead(level, code), level) << "code " << code << ": " << errorText();
        EXPECT_EQ(vexa_CheckChainInPlace(1), 0) << errorText();
        for (const char *fault : kBrokenBoardTap) {
            SCOPED_TRACE(fault);
            ASSERT_EQ(PirrelSim_AddFault(fault), 0);
            for (int level : {0, 1}) {
                const int value = driveAndRead(level, code);
                EXPECT_TRUE(value == -1 || code != 0) << "read " << value << " on a broken chain";
                EXPECT_EQ(code, 5030) << errorText();
            }
            EXPECT_EQ(vexa_CheckChainInPlace(1), 5030) << errorText();
            PirrelSim_ClearFaults();
        }
        vexa_CloseVexa();
    }

    // The SVF player through the CNN file: B's and A's IDCODEs (DEV_A, version bits masked), with
    // the board's faults (none: the good board). Its result.
    int svf(const std::string &cnn, const char *fault)
    {
        const std::string program = file("idcode.svf");
        std::ofstream(program) << "TRST OFF;\nENDIR IDLE;\nENDDR IDLE;\nSTATE RESET;\nSIR 8 TDI (22);\n"
                                  "SDR 64 TDI (0) TDO (1000506F1000506F) MASK (0FFFFFFF0FFFFFFF);\nSTATE IDLE;\n";
        SflHandle table = SflInit("boardsim", 0);
        if (!table)
            return -1;
        const std::string board = "board=" + file("bp.board");
        int result = -1;
        if (SFL_OP(table, open_sfl)(board.c_str()) == 0) {
            if (fault)
                PirrelSim_AddFault(fault);
            EngineContext ctx{};
            SvfInfo info{};
            info.svfSource = program.c_str();
            info.connection = cnn.c_str();
            info.tckFrequency = 10000;
            info.tap = 1;
            result = Svf_Execute(table, &ctx, &info);
            PirrelSim_ClearFaults();
            SFL_OP(table, close_sfl)();
        }
        SflExit(table);
        return result;
    }

    // A program of the tree run with arguments in the folder, its output into log: its exit code.
    int runProgram(const std::string &program, const std::string &arguments, const char *log) const
    {
        const std::string command = "cd '" + dir.string() + "' && '" + program + "' " + arguments + " > " + log + " 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The compilers' infrastructure programs through the CON file, each run by controller_demo on
    // the good board and on a broken board TAP. One family a run: the table gives every shape to
    // both families, one with each form of the literals (the compiler's CNN reader is one source).
    void compilers(bool qv5820)
    {
        {
            const char *compiler = qv5820 ? QV_QUORVEL5820 : QV_QUORVEL58X2;
            SCOPED_TRACE(compiler);
            const int compiled = runProgram(compiler, "-h -c bp.gen", "compile.log");
            // 12: compiled with the warning that a path behind the board TAP leaves TAP1 out of
            // the TRST test.
            ASSERT_TRUE(compiled == 0 || compiled == 12) << compiled << "\n" << readText("compile.log");
            for (const char *program : {"ident", "capture", "bsreg", "infra"}) {
                SCOPED_TRACE(program);
                EXPECT_EQ(runProgram(QV_CONTROLLER_DEMO, "bp.board " + file(program), "demo.log"), 0) << readText("demo.log");
                for (const char *fault : kBrokenBoardTap)
                    EXPECT_EQ(runProgram(QV_CONTROLLER_DEMO, "bp.board " + file(program) + " '" + fault + "'", "demo.log"), 1)
                        << fault << "\n" << readText("demo.log");
            }
        }
    }

    // The IEEE 1532 engine: SVFCPLD10 on board TAP1 between the shape's path devices, programmed
    // (and verified) through the CON file, on the good board and on a broken board TAP.
    void iscEngine(const Shape &shape)
    {
        const std::string isc = QV_ISC_DATA_DIR "/";
        std::string board = "board svfboard\ntap 1\n";
        for (const PathDevice &d : shape.ahead)
            board += "device " + d.name + " " + d.bsdl + "\n";
        board += "device U1 " + isc + "svfcpld.bsd idcode 0x15C3A1C7 usercode 0xC0DE0A5A\n";
        for (const PathDevice &d : shape.behind)
            board += "device " + d.name + " " + d.bsdl + "\n";
        board += "isc U1 words=10 onehot databits=40 programtime=100/1500 erasetime=1000/80000 readout=reversed extrarow=9\n";
        std::ofstream(file("isc.board")) << board;
        // The same path as the scan interface's CON file, around the 1532 board TAP.
        std::string con = readText("bp.con");
        std::ofstream(file("isc.con")) << con;
        for (const char *fault : {static_cast<const char *>(nullptr), "broken U1", "broken U1 0"}) {
            SCOPED_TRACE(fault ? fault : "good board");
            SflHandle table = SflInit("boardsim", 0);
            ASSERT_NE(table, nullptr);
            ASSERT_EQ(SFL_OP(table, open_sfl)(("board=" + file("isc.board")).c_str()), 0) << PirrelSim_BoardError();
            if (fault) {
                ASSERT_EQ(PirrelSim_AddFault(fault), 0);
            }
            EngineContext ctx{};
            ZolvaneCreateInfo info{};
            const std::string gen = isc + "svfcpld.gen", zolvane = isc + "svfcpld.zolvane", con = file("isc.con");
            const std::string work = dir.string();
            const char *none[] = {nullptr};
            info.infoVersion = "20040512";
            info.genFile = gen.c_str();
            info.zolvaneFile = zolvane.c_str();
            info.conFile = con.c_str();
            info.workFolder = work.c_str();
            info.flags = ZolvaneFlag_ConFile;
            info.action = "program";
            info.iscOptions = none;
            const int32_t handle = Zolvane_Create(&info, &ctx);
            ASSERT_GT(handle, 0);
            const int32_t result = Zolvane_Execute(handle, table, nullptr, nullptr);
            if (fault)
                EXPECT_NE(result, 0);
            else
                EXPECT_EQ(result, 0);
            Zolvane_Destroy(handle);
            PirrelSim_ClearFaults();
            SFL_OP(table, close_sfl)();
            SflExit(table);
        }
    }

#ifdef QV_QVHOST
    // Zudo's run engine on the shape's project (application Z1 in the folder Z1, its GEN, VDF and
    // CON files those of the scan interface's project) through the host program: the continuous
    // run of three vectors, the project saved. The host program's exit code; read: the values read
    // into IN.
    int zudo(const std::string &board, std::vector<std::string> &read, std::string &output)
    {
        std::filesystem::create_directories(dir / "Z1");
        for (const char *ext : {"gen", "vdf", "con"})
            std::filesystem::copy_file(dir / ("bp." + std::string(ext)), dir / "Z1" / ("Z1." + std::string(ext)),
                                       std::filesystem::copy_options::overwrite_existing);
        for (const char *cnn : {"Z1.cnn", "Z1RTI.cnn"})
            std::filesystem::remove(dir / "Z1" / cnn);
        std::string vectors;
        const char *out[] = {"1", "0", "1"};
        for (int i = 0; i < 3; ++i)
            vectors += "    <a n=\"000" + std::to_string(i + 1) + "\"><A i=\"OUT\" v=\"" + out[i] +
                       "\"/><A i=\"IN\" v=\"X\"/></a>\n";
        std::ofstream(file("zudo.xml"))
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QVProject version=\"2.0.0.0.0\" current=\"Z1\">\n"
               " <Board id=\"B1\">\n  <Net name=\"A.8\" bscan=\"yes\" ctl=\"0 0 0 0 0 0 0 0 0 0 1\"/>\n"
               "  <Net name=\"B.9\" bscan=\"yes\" ctl=\"0 0 0 0 0 0 0 0 0 1\"/>\n </Board>\n"
               " <Instrument name=\"SIM\" kinds=\"ActiveTester\" interface=\"board="
            << board
            << "\">\n  <Executable key=\"ExecSfl\" path=\"sim\"/>\n </Instrument>\n"
               " <InstrumentValue key=\"MaxTaps.1\" value=\"1\"/>\n <TestConfiguration id=\"Z1\"/>\n"
               " <Module name=\"Zudo\">\n  <A T=\"Z1\">\n"
               "   <Record class=\"AppActiveTest\" id=\"Z1\" cfg=\"Z1\">\n"
               "    <ExecParams><P k=\"InstrumentName\" v=\"SIM\"/></ExecParams>\n   </Record>\n"
               "   <S v=\"3\" l=\"4\" s=\"1\" d=\"40\"/>\n   <L>\n"
               "    <a i=\"OUT\" t=\"2\"><A n=\"A.8\"/></a>\n    <a i=\"IN\" t=\"1\"><A n=\"B.9\"/></a>\n"
               "   </L>\n   <V>\n"
            << vectors << "   </V>\n  </A>\n </Module>\n</QVProject>\n";
        std::filesystem::remove(dir / "saved.xml");
        const int rc = runProgram(QV_QVHOST, "--plugins '" QV_PLUGIN_DIR "' --quiet --register --project zudo.xml "
                                             "--action Zudo:OpenEditor --action Zudo:Run --save saved.xml",
                                  "qvhost.log");
        output = readText("qvhost.log");
        read.clear();
        const std::string saved = readText("saved.xml");
        for (size_t at = saved.find("i=\"IN\" v=\""); at != std::string::npos; at = saved.find("i=\"IN\" v=\"", at + 1))
            read.push_back(saved.substr(at + 10, 1));
        return rc;
    }
#endif

    std::string readText(const char *name) const
    {
        std::ifstream in(file(name));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path dir;
};

TEST_F(ConnectionPaths, EveryReaderPlacesTheDevicesWhereTheBoardHasThem)
{
    const std::vector<Shape> shapes = pathShapes(oneRevisionDevA(dir));
    for (const Literals literals : {Literals::HL, Literals::Digits})
    for (size_t s = 0; s < shapes.size(); ++s) {
        const Shape &shape = shapes[s];
        SCOPED_TRACE(std::string(shape.label) + (literals == Literals::HL ? ", H and L" : ", digits"));
        ASSERT_NO_FATAL_FAILURE(writeShape(shape, literals));
        for (int mode : {1, 0})
            ASSERT_NO_FATAL_FAILURE(scanInterface(mode));
        // The SVF player reads the CNN file the scan interface made from the CON file, and the one
        // the zembrel program writes from it for the compilers (GEN folder + infra.cnn).
        ASSERT_TRUE(std::filesystem::exists(dir / "bp.cnn"));
        ASSERT_EQ(runProgram(QV_ZEMBREL, "-h -v1 bp.gen", "zembrel.log"), 0) << readText("zembrel.log");
        for (const char *cnn : {"bp.cnn", "infra.cnn"}) {
            SCOPED_TRACE(cnn);
            EXPECT_EQ(svf(file(cnn), nullptr), 0) << "the good board";
            for (const char *fault : kBrokenBoardTap)
                EXPECT_NE(svf(file(cnn), fault), 0) << fault;
        }
        ASSERT_NO_FATAL_FAILURE(compilers((s % 2 == 0) == (literals == Literals::HL)));
        ASSERT_NO_FATAL_FAILURE(iscEngine(shape));
#ifdef QV_QVHOST
        std::vector<std::string> read;
        std::string output;
        EXPECT_EQ(zudo(file("bp.board"), read, output), 0) << output;
        EXPECT_EQ(read, (std::vector<std::string>{"1", "0", "1"})) << output;
        for (const char *fault : kBrokenBoardTap) {
            std::ofstream(file("broken.board")) << readText("bp.board") << "fault " << fault << "\n";
            EXPECT_EQ(zudo(file("broken.board"), read, output), 1) << fault << "\n" << output;
            EXPECT_TRUE(!read.empty() && read.front() == "X") << fault << "\n" << output;
        }
#endif
    }
}

} // namespace
