#include "writertestsupport.h"

#include "genfile.h"
#include "gentestsupport.h"
#include "vdfdata.h"

#include <sulvane/sulvane.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>

namespace {

class Writer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TestSource::reads() = 0;
    }
    std::string path(const char *name) const { return dir.filePath(name).toStdString(); }
    int run(Project &p, mordik::Output what) { return mordik::writeFiles(&capture.engine, p.build(), what, source); }

    QTemporaryDir dir;
    Capture capture;
    TestSource source;
};

// Reads a written GEN file with the design-data GEN reader: empty when it takes the file (`dumped`
// then holds what it read), else its error messages.
std::string readGenBack(const std::string &gen, std::string &dumped)
{
    CaptureSink sink;
    GenData data;
    GenData_Init(&data, &sink.sink);
    GenText_Set(&data, &data.fileName, gen.c_str());
    GenReaderState state;
    GenReaderState_Init(&state);
    const int32_t rc = GenFile_Read(&data, &state);
    dumped = dump(&data);
    GenData_Free(&data);
    return rc == 0 ? std::string() : ::testing::PrintToString(sink.texts(0));
}

TEST_F(Writer, GenFileMatchesGoldenAndReadsBack)
{
    Project p = sampleProject(dir.path().toStdString());
    ASSERT_EQ(run(p, mordik::Output_Gen), 0) << ::testing::PrintToString(capture.messages);
    EXPECT_EQ(capture.engine.result, 0);
    EXPECT_EQ(capture.texts(3), std::vector<std::string>{"Generate '" + p.gen + "' File"});
    std::string text = readFile(p.gen);
    if (const char *update = std::getenv("MORDIK_WRITE_GOLDEN"))
        std::ofstream(std::string(update) + "/sample.gen") << text;
    EXPECT_EQ(text, readFile(std::string(QV_SOURCE_DIR) + "/data/sample.gen"));
    EXPECT_EQ(TestSource::reads(), 2);
    EXPECT_EQ(source.unloads, 1);

    // The GEN reader takes the file back with the same devices, registers and values.
    std::string dumped;
    ASSERT_EQ(readGenBack(p.gen, dumped), "");
    const std::string devA = "{BYPASS 1111 BPREG 1 (0)} {BYPASS 1110 BPREG 1 (0)} {EXTEST 0000 BSREG 8 (X1X00XX1)} {SAMPLE 0001 BSREG 8 (X1X00XX1)} {SAMPLE/PRELOAD 0001 BSREG 8 (X1X00XX1)} {IDCODE 0010 IDREG 32 (00010000000000000101000001101111)} {IDCODE 0010 IDREG 32 (00100000000000000101000001101111)} {USERCODE 0011 IDREG 32 (XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX)} {HIGHZ 0100 BPREG 1 (X)} {CLAMP 0101 BPREG 1 (X)} {SCRATCH 0110 SCRATCH 40 (XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX)} {BIGREG 0111 BIGREG 1100 (~)}";
    const std::string devB = "{BYPASS 111 BPREG 1 (0)} {EXTEST 000 BSREG 2 (01)} {SAMPLE/PRELOAD 010 BSREG 2 (01)}";
    EXPECT_EQ(dumped, "1.0/BOARD1/UNKNOWN\nS1[B1::U3:U1,TCK,TMS,TDO_U1_B1,TDI_U3_B1,TRST,10400]\n"
                      "  U1_B1 TRST ir4 (0101) pins[3,2,4,1,5] " + devA + "\n  U2 NOTRST ir3 (X01) pins[P3,P2,P4,P1,~] " + devB
                          + "\n  U3_B1 TRST ir4 (0101) pins[3,2,4,1,5] " + devA + "\nS2[U4,TCK,TMS,TDO,TDI,~,10400]\n"
                          + "  U4 NOTRST ir3 (X01) pins[P3,P2,P4,P1,~] " + devB);
}

} // namespace

namespace {

std::string describe(const VDFVariable *v)
{
    std::string out = v->name.toStdString() + "/" + v->configs.join(",").toStdString() + "/";
    for (const VDFCell *c : v->cells)
        out += c->deviceName.toStdString() + ":" + std::to_string(c->cellIndex);
    return out + "/" + v->cellText.toStdString();
}

class VdfOut : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
    Capture capture;
    TestSource source;
};

TEST_F(VdfOut, VariablesReadBackWithPortAndPinNames)
{
    for (int usePortNames : {1, 0}) {
        SCOPED_TRACE(usePortNames);
        Project p = sampleProject(dir.path().toStdString());
        p.usePortNames = usePortNames;
        ASSERT_EQ(mordik::writeFiles(&capture.engine, p.build(), mordik::Output_Vdf, source), 0)
            << ::testing::PrintToString(capture.messages);
        const std::string text = readFile(p.vdf);
        VdfData data;
        ASSERT_EQ(data.Parse(p.vdf.c_str()), 0) << data.getParseErrors().join("|").toStdString() << text;
        std::vector<std::string> got;
        for (const VDFVariable *v : data.variableList)
            got.push_back(describe(v));
        const std::string d2 = usePortNames ? "D(2)" : "7", d3 = usePortNames ? "D(3)" : "6",
                          q = usePortNames ? "Q" : "8", a = usePortNames ? "A" : "9";
        const std::string pins = "ER,EXTEST,SAMPLE,PRELOAD/";
        std::vector<std::string> expected = {
            "B1.U1." + d3 + "_R/" + pins + "U1_B1:2/", "B1.U1." + d3 + "_W/" + pins + "U1_B1:2/",
            "B1.U1." + d3 + "_C/" + pins + "U1_B1:0/", "B1.U1." + d2 + "_R/" + pins + "U1_B1:1/",
            "B1.U1." + d2 + "_W/" + pins + "U1_B1:1/", "B1.U1." + d2 + "_C/" + pins + "U1_B1:0/",
            "B1.U1." + q + "_W/" + pins + "U1_B1:3/", "B1.U1." + q + "_C/" + pins + "U1_B1:4/",
            "B1.U1." + a + "_R/" + pins + "U1_B1:5/", "B1.U1." + a + "_R/" + pins + "U1_B1:7/",
            "B1.U1.[0]_R/BYPASS/U1_B1:0/", "B1.U1.[0]_W/BYPASS/U1_B1:0/",
            "U2.[0]_R/ER,EXTEST,SAMPLE,PRELOAD,BYPASS/U2:0/", "U2.[0]_W/ER,EXTEST,SAMPLE,PRELOAD,BYPASS/U2:0/"};
        for (int i = 0; i < 40; ++i)
            for (const char *s : {"_R", "_W"})
                expected.push_back("B1.U3.[" + std::to_string(i) + "]" + s + "/ER,EXTEST,SAMPLE,PRELOAD,BYPASS/U3_B1:"
                                   + std::to_string(i) + "/");
        // U4 runs its own SAMPLE, a boundary register of internal cells only: one bit over B.
        expected.push_back("U4.[0]_R/ER,EXTEST,SAMPLE,PRELOAD,BYPASS/U4:0/");
        expected.push_back("U4.[0]_W/ER,EXTEST,SAMPLE,PRELOAD,BYPASS/U4:0/");
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().substr(0, 31), "CHAIN/ER,EXTEST,SAMPLE,PRELOAD/");
        EXPECT_NE(text.find("    VARIABLE \"CHAIN\" CONFIGS ER EXTEST SAMPLE PRELOAD;\n        U1_B1 0..7; U2 0; U3_B1 0..39; "
                            "U4 0; U5 0..7; \n    END_VARIABLE\nEND_VARIABLE_LIST\n"),
                  std::string::npos);
        got.pop_back();
        EXPECT_EQ(got, expected) << text;
        // Configurations: U2 and U4 (all cells internal) run BYPASS everywhere.
        EXPECT_NE(text.find("CONFIG EXTEST\n    SERIAL_CHANNEL TAP1\n        U1_B1\n            EXTEST\n            (NHNLLNNH);\n"
                            "        U2\n            BYPASS;\n        U3_B1\n            SCRATCH;\n    END_CHANNEL\n"
                            "    SERIAL_CHANNEL TAP2\n        U4\n            BYPASS;\n    END_CHANNEL\nEND_CONFIG\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("CONFIG PRELOAD\n    SERIAL_CHANNEL TAP1\n        U1_B1\n            SAMPLE/PRELOAD\n"), std::string::npos);
        EXPECT_EQ(text.find("U5\n"), std::string::npos);
    }
}

} // namespace

namespace {

int32_t failCheck(void *) { return 1; }

TEST_F(Writer, FailuresReportTheirTextsAndSetResultTwo)
{
    struct Case {
        const char *name;
        std::function<void(Project &, TestSource &)> setup;
        std::vector<std::string> errors;
        bool genKept;
    };
    const std::string gen = path("out.gen");
    const std::vector<Case> cases = {
        {"duplicate part", [](Project &p, TestSource &) { p.chains[2].parts[0].part = "U2"; }, {"Part 'U2' is not unique"}, false},
        {"duplicate part on a board",
         [](Project &p, TestSource &) {
             p.chains[2].parts[0] = p.chains[0].parts[0];
             p.chains[2].tap = 0;
         },
         {"Part 'B1' ('U1') is not unique"}, false},
        {"empty channel list", [](Project &p, TestSource &) { p.chains.clear(); }, {"Empty Channel List"}, false},
        {"no GEN file", [](Project &p, TestSource &) { p.gen.clear(); }, {"No GEN File specified"}, false},
        {"no VDF file", [](Project &p, TestSource &) { p.vdf.clear(); }, {"No VDF File specified"}, true},
        {"unreadable BSDL", [](Project &p, TestSource &) { p.chains[1].parts[0].file = "/nonexistent.bsd"; },
         {"/nonexistent.bsd: cannot open the file", "Unable to open BSDL file /nonexistent.bsd"}, false},
        {"failing check", [](Project &, TestSource &s) { s.replaced["bsdl_check"] = reinterpret_cast<void *>(&failCheck); },
         {"Error in BSDL file " + fixture("dev_a.bsd")}, false},
        {"library missing", [](Project &, TestSource &s) { s.failLoad = true; },
         {"Unable to load 'libbevrik_64.so'", "MS Error Code '0'"}, false},
        // names the VDF reader would split or take for a keyword: refused before either file is written
        {"part name with a blank", [](Project &p, TestSource &) { p.chains[0].parts[1].part = "U 2"; },
         {"Part 'U 2' has a name that a VDF file cannot carry"}, false},
        {"board name with a semicolon", [](Project &p, TestSource &) { p.chains[0].parts[0].board = "B;1"; },
         {"Part 'U1_B;1' has a name that a VDF file cannot carry"}, false},
        {"part named as a keyword", [](Project &p, TestSource &) { p.chains[1].parts[0].part = "END_VARIABLE"; },
         {"Part 'END_VARIABLE' has a name that a VDF file cannot carry"}, false},
        {"operation missing", [](Project &, TestSource &s) { s.replaced["bsdlGetCellPort"] = nullptr; },
         {"Incorrect DLL version 'libbevrik_64.so'", "Unable to create correct VDF file"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(gen.c_str());
        std::remove(path("out.vdf").c_str());
        Capture cap;
        TestSource src;
        Project p = sampleProject(dir.path().toStdString());
        c.setup(p, src);
        EXPECT_EQ(mordik::writeFiles(&cap.engine, p.build(), mordik::Output_All, src), 1);
        EXPECT_EQ(cap.engine.result, 2);
        EXPECT_EQ(cap.texts(0), c.errors);
        EXPECT_EQ(cap.counters.errorCount, static_cast<int>(c.errors.size()));
        EXPECT_EQ(fileExists(gen), c.genKept);
        EXPECT_FALSE(fileExists(path("out.vdf")));
    }
}

TEST_F(Writer, ReadOnlyGenFileAndSilentVerbosity)
{
    Project p = sampleProject(dir.path().toStdString());
    std::ofstream(p.gen) << "keep";
    ASSERT_EQ(chmod(p.gen.c_str(), 0444), 0);
    EXPECT_EQ(run(p, mordik::Output_All), 1);
    EXPECT_EQ(capture.texts(0), (std::vector<std::string>{"Opening GEN File: '" + p.gen + "'",
                                                           "File already exists and cannot be overwritten"}));
    EXPECT_EQ(readFile(p.gen), "keep");
    Capture silent;
    silent.engine.verbosity = 0;
    EXPECT_EQ(mordik::writeFiles(&silent.engine, p.build(), mordik::Output_Gen, source), 1);
    EXPECT_EQ(silent.engine.result, 2);
    EXPECT_TRUE(silent.messages.empty());
}

TEST_F(Writer, AllFileReadsEachDescriptionOnceAndLongNamesStayWhole)
{
    Project p = sampleProject(dir.path().toStdString());
    p.chains[0].parts[0].board = std::string(1500, 'b');
    p.chains[0].parts[0].part = std::string(1200, 'p');
    ASSERT_EQ(run(p, mordik::Output_All), 0) << ::testing::PrintToString(capture.texts(0));
    EXPECT_EQ(TestSource::reads(), 2);
    EXPECT_NE(readFile(p.gen).find("  " + std::string(1200, 'p') + "_" + std::string(1500, 'b') + "     TRST"), std::string::npos);
    EXPECT_NE(readFile(p.vdf).find("\"" + std::string(1500, 'b') + "." + std::string(1200, 'p') + ".D(2)_R\""), std::string::npos);
}

// A VDF file of a few megabytes is written in pieces and comes out whole.
TEST_F(Writer, LargeVdfFileIsWrittenWhole)
{
    Project p = sampleProject(dir.path().toStdString());
    p.chains[0].parts[2].instruction = "BIGREG"; // 1100 bits, each with _R and _W
    p.chains[0].parts[2].board = std::string(1000, 'b');
    ASSERT_EQ(run(p, mordik::Output_Vdf), 0) << ::testing::PrintToString(capture.texts(0));
    const std::string text = readFile(p.vdf);
    EXPECT_GT(text.size(), 2u << 20);
    const std::string prefix = "    VARIABLE \"" + std::string(1000, 'b') + ".U3.[";
    size_t count = 0;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
        ++count;
    EXPECT_EQ(count, 2200u);
    EXPECT_NE(text.find(prefix + "1099]_W\" CONFIGS ER EXTEST SAMPLE PRELOAD BYPASS; U3_" + std::string(1000, 'b')
                        + " 1099; END_VARIABLE\n"),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 18), "END_VARIABLE_LIST\n");
}

// The option is part of the description's key (without regard to case): U1 and U3 share the
// second pin map of device A, U5 reads the file again with its default.
TEST_F(Writer, OptionIsPartOfTheDescriptionKey)
{
    Project p = sampleProject(dir.path().toStdString());
    for (auto [index, option] : {std::pair<size_t, const char *>{0, "PKG_B"}, {2, "pkg_b"}}) {
        p.chains[0].parts[index].option = option;
        p.chains[0].parts[index].hasOption = true;
    }
    ASSERT_EQ(run(p, mordik::Output_All), 0) << ::testing::PrintToString(capture.texts(0));
    EXPECT_EQ(TestSource::reads(), 3);
    const std::string gen = readFile(p.gen);
    size_t named = 0;
    for (size_t at = gen.find("!!    TCK  A3;"); at != std::string::npos; at = gen.find("!!    TCK  A3;", at + 1))
        ++named;
    EXPECT_EQ(named, 2u) << gen;
}

} // namespace

namespace {

int32_t notDot6(void *) { return 0; }
int32_t cellEight(void *) { return 8; }
int32_t controlNinetyNine(void *) { return 99; }
double &frequency()
{
    static double f = 0;
    return f;
}
double givenFrequency(void *) { return frequency(); }

class Dot6 : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    Project project()
    {
        Project p;
        p.gen = dir.filePath("dot6.gen").toStdString();
        p.vdf = dir.filePath("dot6.vdf").toStdString();
        p.chains.push_back({1, {part("U6", nullptr, "dev_c.bsd")}});
        return p;
    }
    QTemporaryDir dir;
};

// In an IEEE 1149.6 device the input cells of the AC pins take the opposite safe value in the
// GEN safe-value string and the VDF drive string; the same device without the extension keeps them.
TEST_F(Dot6, InputCellsOfAcPinsTakeTheOppositeValue)
{
    struct Case {
        bool dot6;
        const char *safe, *drive;
    };
    for (const Case &c : {Case{true, "10X0110", "HLNLHHL"}, Case{false, "10X1010", "HLNHLHL"}}) {
        SCOPED_TRACE(c.dot6);
        Capture cap;
        TestSource src;
        if (!c.dot6)
            src.replaced["bsdlStandard1149_6"] = reinterpret_cast<void *>(&notDot6);
        Project p = project();
        ASSERT_EQ(mordik::writeFiles(&cap.engine, p.build(), mordik::Output_All, src), 0)
            << ::testing::PrintToString(cap.messages);
        const std::string gen = readFile(p.gen), vdf = readFile(p.vdf);
        EXPECT_NE(gen.find("EXTEST         000 BSREG   7 (" + std::string(c.safe) + ")"), std::string::npos) << gen;
        EXPECT_NE(gen.find("EXTEST_PULSE   010 BSREG   7 (" + std::string(c.safe) + ")"), std::string::npos) << gen;
        EXPECT_NE(vdf.find("CONFIG EXTEST\n    SERIAL_CHANNEL TAP1\n        U6\n            EXTEST\n            ("
                           + std::string(c.drive) + ");\n"),
                  std::string::npos)
            << vdf;
        VdfData data;
        ASSERT_EQ(data.Parse(p.vdf.c_str()), 0) << data.getParseErrors().join("|").toStdString();
        std::vector<std::string> got;
        for (const VDFVariable *v : data.variableList)
            got.push_back(v->name.toStdString() + "=" + std::to_string(v->cells.isEmpty() ? -1 : v->cells.front()->cellIndex));
        EXPECT_EQ(got, (std::vector<std::string>{"U6.RX_P(0)_R=2", "U6.RX_P(1)_R=3", "U6.RX_P(1)_R=4", "U6.TX_P_W=1",
                                                 "U6.TX_P_C=0", "U6.IN1_R=5", "U6.[0]_R=0", "U6.[0]_W=0", "CHAIN=-1"}));
    }
}

TEST_F(Dot6, MissingAcOperationFailsTheStep)
{
    for (mordik::Output what : {mordik::Output_Gen, mordik::Output_Vdf}) {
        Capture cap;
        TestSource src;
        src.replaced["bsdlAioNextInputCell"] = nullptr;
        Project p = project();
        EXPECT_EQ(mordik::writeFiles(&cap.engine, p.build(), what, src), 1);
        EXPECT_EQ(cap.engine.result, 2);
        const std::vector<std::string> expected =
            what == mordik::Output_Gen
                ? std::vector<std::string>{"Incorrect DLL version 'libbevrik_64.so'"}
                : std::vector<std::string>{"Incorrect DLL version 'libbevrik_64.so'", "Unable to create correct VDF file"};
        EXPECT_EQ(cap.texts(0), expected);
        EXPECT_FALSE(fileExists(p.gen));
        EXPECT_FALSE(fileExists(p.vdf));
        EXPECT_EQ(src.unloads, 1);
    }
}

// Descriptions no valid BSDL file gives, handed over as operations of the test's own: cell numbers
// outside the boundary register fail the output and remove the partly written file.
TEST_F(Dot6, CellsOutsideTheRegisterFailAndRemoveTheFile)
{
    struct Case {
        const char *op;
        void *fn;
        mordik::Output what;
        std::vector<std::string> errors;
    };
    const std::string file = fixture("dev_c.bsd");
    const std::vector<Case> cases = {
        {"bsdlGetCellNumber", reinterpret_cast<void *>(&cellEight), mordik::Output_Gen,
         {"Cell 8 out of range in BSDL file " + fixture("dev_c.bsd"), "Unable to create correct GEN file"}},
        {"bsdlGetCellControlCell", reinterpret_cast<void *>(&controlNinetyNine), mordik::Output_Gen,
         {"Cell 99 out of range in BSDL file " + file, "Unable to create correct GEN file"}},
        {"bsdlGetCellNumber", reinterpret_cast<void *>(&cellEight), mordik::Output_Vdf,
         {"Cell 8 out of range in BSDL file " + file, "Unable to create correct VDF file"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        Capture cap;
        TestSource src;
        src.replaced[c.op] = c.fn;
        Project p = project();
        EXPECT_EQ(mordik::writeFiles(&cap.engine, p.build(), c.what, src), 1);
        EXPECT_EQ(cap.texts(0), c.errors);
        EXPECT_EQ(cap.texts(3).size(), 1u); // the file was begun
        EXPECT_FALSE(fileExists(p.gen));
        EXPECT_FALSE(fileExists(p.vdf));
    }
}

// FREQ is the lowest TCK frequency of the channel in kHz, rounded half up.
TEST_F(Dot6, FrequencyIsRoundedToKilohertz)
{
    const std::pair<double, const char *> cases[] = {
        {12345499.0, "12345"}, {12345500.0, "12346"}, {499.0, "0"}, {500.0, "1"}, {0.0, "0"}, {2.5e9, "2500000"}};
    for (const auto &[hz, khz] : cases) {
        SCOPED_TRACE(hz);
        frequency() = hz;
        Capture cap;
        TestSource src;
        src.replaced["bsdlGetTckFrequency"] = reinterpret_cast<void *>(&givenFrequency);
        Project p = project();
        ASSERT_EQ(mordik::writeFiles(&cap.engine, p.build(), mordik::Output_Gen, src), 0);
        EXPECT_NE(readFile(p.gen).find("    FREQ1 = " + std::string(khz) + "\nEND_DEF\n"), std::string::npos);
    }
    // The lowest frequency of the channel's parts counts (device C 20 MHz, device D 5 MHz).
    Capture cap;
    TestSource src;
    Project p = project();
    p.chains[0].parts.push_back(part("U7", nullptr, "dev_d.bsd"));
    ASSERT_EQ(mordik::writeFiles(&cap.engine, p.build(), mordik::Output_Gen, src), 0);
    EXPECT_NE(readFile(p.gen).find("    FREQ1 = 5000\nEND_DEF\n"), std::string::npos);
}

// What the writer writes, every reader of the suite takes: the GEN reader, the compilers (a GEN-only
// compile), the scan interface's VDF reader. Where it cannot write such a file it refuses it naming
// the part, the instruction and the one reason that holds, and writes nothing: a part without
// BYPASS, or whose own instruction its BSDL file lacks (a typo) or leaves out of the GEN table (no
// register, a register without length, IDCODE or USERCODE without their code), ahead of another
// part. A configuration's instruction that a device lacks falls back to its BYPASS, and the
// variables follow what each configuration scans (the scan interface takes them all through
// vexa_test's table of every BSDL file of the tree); a RUNBIST without its register (cerberus.bsd)
// is left out of the GEN table, said; a part without boundary cells told an instruction of its own
// runs BYPASS, said, and gets the variables of its BYPASS register.
TEST_F(Dot6, OutputsEveryReaderTakesOrRefusalsNamingThePart)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    auto variant = [&](const char *from, const char *name, const std::string &cut, const std::string &put) {
        std::string text = readFile(fixture(from));
        const size_t at = text.find(cut);
        EXPECT_NE(at, std::string::npos) << cut;
        text.replace(at, cut.size(), put);
        std::ofstream(folder + "/" + name) << text;
        return folder + "/" + name;
    };
    const std::string noSample = variant("dev_c.bsd", "nosample.bsd", "SAMPLE (001), ", "");
    // Device C with IDCODE and USERCODE but neither code given, and an instruction whose register no
    // REGISTER_ACCESS names.
    const std::string noCodes = variant("dev_c.bsd", "nocodes.bsd", "EXTEST_TRAIN (011)",
                                        "EXTEST_TRAIN (011), IDCODE (100), USERCODE (101), PRIVY (110)");
    // Device B (no boundary cells) with IDCODE: a debug-only part.
    const std::string debugOnly = variant("dev_b.bsd", "debug.bsd", "SAMPLE (010)\";",
                                          "SAMPLE (010), IDCODE (001)\";\n  attribute IDCODE_REGISTER of DEV_B : "
                                          "entity is \"0001\" & \"0000000000000101\" & \"00000110111\" & \"1\";");
    const std::string cerberus = std::string(QV_SOURCE_DIR) + "/../../../../functest/targets/cerberus/tests/data/cerberus.bsd";
    auto at = [](const char *name, const std::string &file, const char *instruction = nullptr) {
        Project::Part p = part(name, nullptr, "dev_c.bsd", instruction);
        p.file = file;
        return p;
    };
    const Project::Part u6 = at("U6", fixture("dev_c.bsd"));
    const struct {
        const char *what;
        std::vector<Project::Part> parts;
        std::string refusal; // empty: written and read back
        bool compiles;       // the compilers take the GEN file (they need SAMPLE/PRELOAD)
        std::string warning; // the last warning of a written file, when it has one
        std::vector<std::string> holds, lacks; // texts of the VDF file
    } cases[] = {
        {"a part without BYPASS ahead of another", {at("U7", fixture("dev_d.bsd")), u6},
         "Part U7 has no BYPASS instruction in BSDL file " + fixture("dev_d.bsd") + ": configuration ER cannot bypass it", false, "", {}, {}},
        {"an own instruction the BSDL file lacks, ahead of another", {at("U4", fixture("dev_b.bsd"), "SAMPEL"), u6},
         "Instruction SAMPEL of part U4 is not in BSDL file " + fixture("dev_b.bsd"), false, "", {}, {}},
        {"an own instruction whose register has no length", {at("U9", cerberus, "RUNBIST"), u6},
         "Instruction RUNBIST of part U9: BSDL file " + cerberus + " gives its register no length", false, "", {}, {}},
        {"an own instruction no register is named for", {at("U3", noCodes, "PRIVY"), u6},
         "Instruction PRIVY of part U3: BSDL file " + noCodes + " names no register for it", false, "", {}, {}},
        {"IDCODE without its code", {at("U3", noCodes, "IDCODE"), u6},
         "Instruction IDCODE of part U3: BSDL file " + noCodes + " gives no IDCODE_REGISTER", false, "", {}, {}},
        {"USERCODE without its code", {at("U3", noCodes, "usercode"), u6},
         "Instruction usercode of part U3: BSDL file " + noCodes + " gives no USERCODE_REGISTER", false, "", {}, {}},
        {"no SAMPLE: BYPASS in its place", {at("U8", noSample), u6}, "", false, "",
         {"CONFIG SAMPLE\n    SERIAL_CHANNEL TAP1\n        U8\n            BYPASS;\n",
          "\"U8.IN1_R\" CONFIGS ER EXTEST; U8 5; ", "\"U8.[0]_R\" CONFIGS SAMPLE PRELOAD BYPASS; U8 0; "},
         {"U8 0..", "\"U8.[1]"}},
        {"a bare RUNBIST", {at("U9", cerberus), u6}, "", true,
         "Instruction RUNBIST of part U9 left out of the GEN file: BSDL file " + cerberus + " gives its register no length", {}, {}},
        {"a debug-only part told IDCODE", {at("U5", debugOnly, "IDCODE"), u6}, "", true,
         "Part U5 runs BYPASS in every configuration, not its instruction IDCODE: BSDL file " + debugOnly +
             " gives it no boundary cells",
         {"CONFIG ER\n    SERIAL_CHANNEL TAP1\n        U5\n            BYPASS;\n",
          "\"U5.[0]_R\" CONFIGS ER EXTEST SAMPLE PRELOAD BYPASS; U5 0; ", "U5 0; U6 0..6; "},
         {"\"U5.[1]"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Capture cap;
        TestSource src;
        Project p = project();
        p.gen = folder + "/t.gen";
        p.vdf = folder + "/t.vdf";
        std::remove(p.gen.c_str());
        std::remove(p.vdf.c_str());
        p.chains[0].parts = c.parts;
        const int rc = mordik::writeFiles(&cap.engine, p.build(), mordik::Output_All, src);
        if (!c.refusal.empty()) {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(cap.texts(0), (std::vector<std::string>{c.refusal, "Unable to create correct VDF file"}));
            EXPECT_FALSE(fileExists(p.vdf));
            continue;
        }
        ASSERT_EQ(rc, 0) << ::testing::PrintToString(cap.messages);
        const std::string gen = readFile(p.gen), vdf = readFile(p.vdf);
        std::string dumped;
        EXPECT_EQ(readGenBack(p.gen, dumped), "") << gen;
        EngineContext context{};
        VDFdata *read = ParseVDF(p.vdf.c_str(), &context);
        EXPECT_NE(read, nullptr) << vdf;
        RemoveVDF(read);
        if (c.compiles) {
            const std::string command = std::string("'") + QV_COMPILER + "' -h '" + p.gen + "' > '" + folder + "/c.log' 2>&1";
            const int status = std::system(command.c_str());
            EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3))
                << readFile(folder + "/c.log") << gen;
        }
        const std::vector<std::string> warnings = cap.texts(1);
        if (c.warning.empty()) {
            EXPECT_TRUE(std::none_of(warnings.begin(), warnings.end(),
                                     [](const std::string &w) { return w.find("runs BYPASS") != std::string::npos; }))
                << ::testing::PrintToString(warnings);
        } else {
            EXPECT_EQ(warnings.empty() ? "" : warnings.back(), c.warning);
        }
        for (const std::string &text : c.holds)
            EXPECT_NE(vdf.find(text), std::string::npos) << text << "\n" << vdf;
        for (const std::string &text : c.lacks)
            EXPECT_EQ(vdf.find(text), std::string::npos) << text << "\n" << vdf;
        if (std::string(c.what) == "a bare RUNBIST") {
            EXPECT_EQ(gen.find("RUNBIST"), std::string::npos) << gen;
        }
    }
}

// Instruction names are taken without regard to case, as BSDL writes them; TAP pins that the
// pin map leaves without a name are still listed.
TEST_F(Dot6, LowerCaseInstructionsAndUnnamedTapPins)
{
    std::string text = readFile(fixture("dev_d.bsd"));
    auto replace = [&](const std::string &from, const std::string &to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("\"EXTEST (00), SAMPLE (01)\"", "\"bypass (1X, 11), extest (0X, 00, 01), Sample (01)\"");
    replace("  attribute PIN_MAP of DEV_D : entity is PHYSICAL_PIN_MAP;\n", "");
    replace("  constant PKG : PIN_MAP_STRING := \"TDI:1, TMS:2, TCK:3, TDO:4\";\n", "");
    const std::string file = dir.filePath("lower.bsd").toStdString();
    std::ofstream(file) << text;
    Capture cap;
    TestSource src;
    Project p = project();
    p.chains[0].parts[0].file = file;
    ASSERT_EQ(mordik::writeFiles(&cap.engine, p.build(), mordik::Output_All, src), 0) << ::testing::PrintToString(cap.messages);
    const std::string gen = readFile(p.gen);
    const std::string indent(8, ' ');
    EXPECT_NE(gen.find(indent + "!! TAP_PIN_DEF\n" + indent + "!!    TCK  ;\n" + indent + "!!    TMS  ;\n" + indent + "!!    TDO  ;\n"
                       + indent + "!!    TDI  ;\n" + indent + "!! END_DEF\n"),
              std::string::npos)
        << gen;
    // One all-ones BYPASS line, X read as 1; one all-zeros EXTEST line, X read as 0, then its other
    // opcode; both with the safe values.
    EXPECT_NE(gen.find(indent + "bypass         11 BPREG   1 (0)\n" + indent + "extest         00 BSREG   1 (X)\n" + indent
                       + "extest         01 BSREG   1 (X)\n" + indent + "SAMPLE/PRELOAD 01 BSREG   1 (X);\n"),
              std::string::npos)
        << gen;
    EXPECT_NE(readFile(p.vdf).find("CONFIG BYPASS\n    SERIAL_CHANNEL TAP1\n        U6\n            BYPASS;\n"), std::string::npos);
}

// A port name beyond any fixed buffer is written whole, with its index.
TEST_F(Dot6, LongPortNamesStayWhole)
{
    std::string text = readFile(fixture("dev_c.bsd"));
    const std::string port = std::string(1100, 'R') + "X_P";
    for (size_t at = text.find("RX_P"); at != std::string::npos; at = text.find("RX_P", at + port.size()))
        text.replace(at, 4, port);
    const std::string file = dir.filePath("long.bsd").toStdString();
    std::ofstream(file) << text;
    Capture cap;
    TestSource src;
    Project p = project();
    p.chains[0].parts[0].file = file;
    ASSERT_EQ(mordik::writeFiles(&cap.engine, p.build(), mordik::Output_Vdf, src), 0) << ::testing::PrintToString(cap.messages);
    EXPECT_NE(readFile(p.vdf).find("    VARIABLE \"U6." + port + "(1)_R\" CONFIGS ER EXTEST SAMPLE PRELOAD; U6 3; END_VARIABLE\n"),
              std::string::npos);
}

} // namespace

namespace {

// Every field of the variables of a model, the ranges with their devices and places included.
std::vector<std::string> vdfFields(const VdfData &data)
{
    std::vector<std::string> out;
    for (const VDFVariable *v : data.variableList) {
        std::string s = v->name.toStdString() + "/" + std::to_string(v->portType) + "/" + v->configs.join(",").toStdString() + "/";
        for (const VDFCell *c : v->cells)
            s += c->deviceName.toStdString() + ":" + std::to_string(c->cellIndex) + " ";
        s += "/" + v->cellText.toStdString() + "/";
        for (const VDFCellRange &r : v->cellRanges)
            s += r.deviceName.toStdString() + ":" + r.range.toStdString() + "@" + std::to_string(r.cellsBefore) + " ";
        out.push_back(s);
    }
    return out;
}

// What this writer writes, of one device and of several, the VDF reader reads and writes back
// unchanged: every device of the CHAIN variable stays with its range.
TEST_F(Writer, VdfOutputReadAndWrittenBackStaysEqual)
{
    Project several = sampleProject(dir.path().toStdString());
    Project one = several;
    one.chains = {{1, {part("U1", "B1", "dev_a.bsd")}}};
    for (Project *p : {&one, &several}) {
        SCOPED_TRACE(p->chains.size());
        ASSERT_EQ(run(*p, mordik::Output_Vdf), 0) << ::testing::PrintToString(capture.texts(0));
        VdfData first;
        ASSERT_EQ(first.Parse(p->vdf.c_str()), 0) << first.getParseErrors().join("|").toStdString();
        const std::string back = path("back.vdf");
        ASSERT_TRUE(first.write(QString::fromStdString(back))) << first.lastError.toStdString();
        VdfData second;
        ASSERT_EQ(second.Parse(back.c_str()), 0) << second.getParseErrors().join("|").toStdString();
        EXPECT_EQ(vdfFields(second), vdfFields(first));
    }
    EXPECT_NE(readFile(path("back.vdf")).find("VARIABLE \"CHAIN\" CONFIGS ER EXTEST SAMPLE PRELOAD; U1_B1 0..7; U2 0; "
                                              "U3_B1 0..39; U4 0; U5 0..7; END_VARIABLE\n"),
              std::string::npos);
}

// A failed run leaves the file of an earlier run whole and nothing else beside it; a write that
// comes up short (a file-size limit, as on a full disk) is named as what failed. A FIFO or a
// device node as output is refused at once and stays what it was.
TEST_F(Writer, FailedOutputsKeepTheEarlierFile)
{
    using Write = std::function<int(Capture &, TestSource &, const std::string &)>;
    const struct Output {
        const char *kind;
        Write write;
        const char *failText;
    } outputs[] = {
        {"GEN",
         [this](Capture &c, TestSource &s, const std::string &file) {
             Project p = sampleProject(dir.path().toStdString());
             p.gen = file;
             return mordik::writeFiles(&c.engine, p.build(), mordik::Output_Gen, s);
         },
         "Unable to create correct GEN file"},
        {"VDF",
         [this](Capture &c, TestSource &s, const std::string &file) {
             Project p = sampleProject(dir.path().toStdString());
             p.vdf = file;
             return mordik::writeFiles(&c.engine, p.build(), mordik::Output_Vdf, s);
         },
         "Unable to create correct VDF file"},
        {"Data",
         [this](Capture &c, TestSource &, const std::string &file) {
             Project p = sampleProject(dir.path().toStdString());
             return ExportData(&c.engine, p.build(), file.c_str());
         },
         "Unable to export correct Data file"},
    };
    const auto folder = [this] {
        std::vector<std::string> names;
        for (const QString &entry : QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            names.push_back(entry.toStdString());
        return names;
    };
    for (const Output &o : outputs) {
        SCOPED_TRACE(o.kind);
        const std::string file = path("earlier.out");
        std::ofstream(file) << "earlier";
        {
            Capture cap;
            TestSource src;
            {
                const qvp::FileSizeLimit limit(100);
                ASSERT_TRUE(limit.set());
                EXPECT_EQ(o.write(cap, src, file), 1);
            }
            EXPECT_EQ(cap.texts(0), (std::vector<std::string>{std::string("Writing ") + o.kind + " File: '" + file + "'",
                                                               std::strerror(EFBIG), o.failText}));
            EXPECT_EQ(readFile(file), "earlier");
            EXPECT_EQ(folder(), std::vector<std::string>{"earlier.out"});
        }
        if (o.kind != std::string("Data")) {
            // The content fails, not the write.
            Capture cap;
            TestSource src;
            src.replaced["bsdlGetCellNumber"] = reinterpret_cast<void *>(&cellEight);
            EXPECT_EQ(o.write(cap, src, file), 1);
            EXPECT_EQ(cap.texts(0), (std::vector<std::string>{"Cell 8 out of range in BSDL file " + fixture("dev_a.bsd"), o.failText}));
            EXPECT_EQ(readFile(file), "earlier");
            EXPECT_EQ(folder(), std::vector<std::string>{"earlier.out"});
        }
        ASSERT_EQ(std::remove(file.c_str()), 0);

        const std::string fifo = path("fifo.out");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        for (const std::string &target : {fifo, std::string("/dev/null")}) {
            SCOPED_TRACE(target);
            Capture cap;
            TestSource src;
            EXPECT_EQ(o.write(cap, src, target), 1);
            EXPECT_EQ(cap.texts(0), (std::vector<std::string>{std::string("Opening ") + o.kind + " File: '" + target + "'",
                                                               "Unable to open output file"}));
        }
        struct stat info {};
        ASSERT_EQ(stat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        ASSERT_EQ(std::remove(fifo.c_str()), 0);
    }
}

} // namespace
