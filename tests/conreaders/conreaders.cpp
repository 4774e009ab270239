/*
 * Drives one CON file through six ways of reading connection files and reduces each outcome to a
 * ReaderRun. SetUp writes the board, GEN, VDF and control files once per test; the test then
 * writes the CON file and calls runThrough, which drops the previous session and branches to one
 * runner. A runner that gets as far as scanning stores the board in scanned_, from which
 * instruction and latches read the devices afterwards. That pointer is borrowed, so the session
 * behind it stays open until the next run or TearDown.
 */
#include "conreaders.h"

#include <boardsim/board.h>
#include <kavren/vexa.h>
#include <mordik/mordik.h>
#include <pirrel/pirrelsim.h>
#include <svf/svfplayer.h>
#include <zolvane/zolvane.h>

#include <enginecontext.h>

#include <cstdlib>
#include <fstream>

// Declared by hand with C linkage, so neither compiler nor linker checks this signature against
// the definition. The request travels as void*, which leaves its layout unchecked too, apart from
// the size assertion below.
extern "C" int32_t zembrel(EngineContext* options, void* request);

namespace conreaders {

namespace {

// Ends in a slash because file names are appended directly. It must stay above the two paths built
// from it, as constants in one source file are initialised in order of definition.
const std::string kData = std::string(QV_SOURCE_DIR) + "/../data/";
const std::string kPathPart = kData + "conpath/pathpart.bsd";
const std::string kIscPart = kData + "isc1532/isccpld.bsd";
// U1's DEVICE_ID (isccpld.bsd).
const char kIscIdcode[] = "1500106F";

// Collects an engine's messages as lines of text for failure reports. The context holds the
// address of its own object, so a copy would still write into the original; use it as a local that
// outlives the calls given its context.
struct Messages {
    std::string text;
    EngineContext context{};
    Messages()
    {
        context.messageUserData = this;
        context.messageCallback = [](void* user, const EngineMessage* m) -> int {
            if (m->text)
                static_cast<Messages*>(user)->text += std::string(m->text) + "\n";
            return 0;
        };
        context.verbosity = 3;
    }
};

// The converter's request (its library form): flags, CON base, CNN base, TAP list, TAP count.
struct ConverterRequest {
    uint32_t flags;
    const char* conBase;
    const char* cnnBase;
    const char* tapList;
    int32_t tapCount;
    uint32_t zero1, zero2;
};
// With 8-byte pointers: 4 bytes of flags and 4 of padding, 24 of pointers, 12 for the three last
// integers make 44, rounded up to 48 for alignment. A build with 4-byte pointers stops here.
static_assert(sizeof(ConverterRequest) == 48, "the converter's request is 48 bytes");

std::string vexaError()
{
    int code = 0;
    const char* text = vexa_GetLastError(&code);
    return std::to_string(code) + " " + (text ? text : "");
}

} // namespace

// The order here is the order of the test parameters. A new reader needs an entry here, a name in
// readerName and a case in runThrough.
const std::vector<Reader>& allReaders()
{
    static const std::vector<Reader> readers{Reader::Quorvel5820, Reader::Quorvel58x2, Reader::Svf,
                                             Reader::VexaScanning, Reader::VexaBuffered, Reader::Isc1532};
    return readers;
}

// These names become part of GoogleTest case names, so they may hold only letters, digits and
// underscores.
const char* readerName(Reader reader)
{
    switch (reader) {
    case Reader::Quorvel5820: return "quorvel5820";
    case Reader::Quorvel58x2: return "quorvel58x2";
    case Reader::Svf: return "svf";
    case Reader::VexaScanning: return "vexa_scanning";
    case Reader::VexaBuffered: return "vexa_buffered";
    case Reader::Isc1532: return "isc1532";
    }
    return "?";
}

void PrintTo(Reader reader, std::ostream* out)
{
    *out << readerName(reader);
}

void ConnectionReaders::SetUp()
{
    x5::EndToEnd::SetUp();
    board_ = "conpath.board";
    tapMask_ = 1;
    // Copied into a string at once, because a later setenv may invalidate the pointer that getenv
    // returned.
    const char* saved = std::getenv("PIRREL_BOARD");
    savedBoardVariable_ = saved ? saved : "";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything opens it. Devices are listed from TDI to TDO.
    std::ofstream(path("conpath.board")) << "board conpath\ntap 1\n"
                                            "  device P1 " << kPathPart << "\n"
                                            "  device U1 " << kIscPart << "\n"
                                            "  device P2 " << kPathPart << "\n"
                                            "net NP1 P1.I0 P1.I1 pulldown\nnet NP2 P2.I0 P2.I1 pulldown\n"
                                            "isc U1 words=16 addressbits=4 databits=8 programtime=40/1000 "
                                            "erasetime=0/100000\n";
    // Board TAP 1's GEN and VDF files from the writer.
    std::string name = "U1", bsdl = kIscPart, design = "conpath", gen = path("conpath.gen"), vdf = path("conpath.vdf");
    // The structures take mutable char pointers, hence the named strings above rather than
    // literals. Only U1 is described: the path parts must reach the readers through the CON file
    // alone.
    PartData part{0, name.data(), nullptr, nullptr, bsdl.data(), nullptr};
    PartData* parts[] = {&part};
    ChainData chain{1, parts, 1};
    ChainData* chains[] = {&chain};
    ProjectData project{design.data(), gen.data(), vdf.data(), 1, chains, 0};
    Messages writer;
    // A failure here skips the test body, yet TearDown still runs; the environment variable has
    // already been saved by then.
    ASSERT_EQ(WriteAllFile(&writer.context, &project), 0) << writer.text;
    std::ofstream(path("conpath.zolvane")) << "ZOLVANE_PROGRAM_CONTROL;\nDESIGN    \"conpath\";\nREVISION  \"A\";\n"
                                              "TAP 1 (\n  COMPONENT U1 \"" << kIscPart << "\" HOLD BYPASS;\n);\n"
                                              "PART U1 (KIND 1; COMPONENT U1; DATA \"" << kData << "isc1532/u1.isc\";);\n"
                                              "END;\n";
}

void ConnectionReaders::TearDown()
{
    closeSimulatedBoard();
    ::setenv("PIRREL_BOARD", savedBoardVariable_.c_str(), 1);
    x5::EndToEnd::TearDown();
}

// Replaces the earlier file, so one test can write several in turn. Binary mode keeps the line
// ends as given, and the caller supplies the final newline.
void ConnectionReaders::writeCon(const std::string& channels)
{
    std::ofstream(path("conpath.con"), std::ios::binary) << "CON_SYNTAX_VERSION 1.0\nTRST_FREE\n" << channels;
}

boardsim::Board* ConnectionReaders::board()
{
    return scanned_;
}

// Without a board or device the answer is a text in parentheses, so a run that stopped early shows
// up as a readable mismatch instead of a null dereference.
std::string ConnectionReaders::instruction(const std::string& device)
{
    const boardsim::Device* d = scanned_ ? scanned_->findDevice(device) : nullptr;
    return d ? d->instruction() : "(no device " + device + ")";
}

std::string ConnectionReaders::latches(const std::string& device)
{
    const boardsim::Device* d = scanned_ ? scanned_->findDevice(device) : nullptr;
    if (!d)
        return "(no device " + device + ")";
    // Cell 0 becomes the leftmost character: cell 0 set and cell 1 clear gives "10".
    std::string out;
    const boardsim::BitVector& cells = d->boundaryLatches();
    for (size_t i = 0; i < cells.size(); ++i)
        out += cells.get(i) ? '1' : '0';
    return out;
}

// May be called repeatedly or with nothing open. The table's own close operation has to come
// before SflExit, since it is reached through the table.
void ConnectionReaders::closeSimulatedBoard()
{
    if (vexaOpen_)
        vexa_CloseVexa();
    vexaOpen_ = false;
    if (table_) {
        SFL_OP(table_, close_sfl)();
        SflExit(table_);
    }
    table_ = nullptr;
    scanned_ = nullptr;
}

// ASSERT returns from this function only, not from its caller, so the runners test table_
// themselves before using it.
void ConnectionReaders::openSimulatedBoard()
{
    closeSimulatedBoard();
    table_ = SflInit("boardsim", 0);
    ASSERT_NE(table_, nullptr);
    const std::string options = "board=" + path("conpath.board");
    ASSERT_EQ(SFL_OP(table_, open_sfl)(options.c_str()), 0) << PirrelSim_BoardError();
}

ReaderRun ConnectionReaders::runThrough(Reader reader, const std::vector<std::string>& programs)
{
    closeSimulatedBoard();
    switch (reader) {
    case Reader::Quorvel5820: return runCompiler(x5::Family::QV5820, programs);
    case Reader::Quorvel58x2: return runCompiler(x5::Family::QV58x2, programs);
    case Reader::Svf: return runSvf();
    case Reader::VexaScanning: return runVexa(1);
    case Reader::VexaBuffered: return runVexa(0);
    case Reader::Isc1532: return runIsc1532();
    }
    // Reached only by a value outside the enumeration; the default result counts as not passed.
    return {};
}

// The infrastructure tests of the CON file (the compiler converts it through the converter
// program), each program on fresh simulated controllers.
ReaderRun ConnectionReaders::runCompiler(x5::Family family, const std::vector<std::string>& programs)
{
    ReaderRun out;
    // 12: compiled with warnings (a path part between TAP1 and TDO leaves the TRST test out).
    const int compiled = compile(family, "-c conpath.gen");
    if ((compiled != 0 && compiled != 12) ||
        x5::readText(path("compile.log")).find("Compilation completed!") == std::string::npos) {
        out.why = "compile exit " + std::to_string(compiled) + ": " + x5::readText(path("compile.log"));
        return out;
    }
    // Assumed until a program fails, so an empty program list passes on a good compile alone.
    out.passed = true;
    for (const std::string& program : programs) {
        controllers();
        const x5::RunResult r = x5::EndToEnd::run(family, program);
        // Taken again after each run because the controllers are renewed per program. With
        // {"capture", "ident"} the board left for the test is the one ident scanned.
        scanned_ = controller(family).board();
        const x5::ErrorFile e = decode(family, program);
        // A failure in one program does not stop the loop; failures keeps the order of `programs`,
        // which lets a test compare the whole vector.
        if (r.ok && r.failTaps == 0 && e.errors == 0 && e.lines.empty())
            continue;
        out.passed = false;
        std::string lines;
        for (const std::string& l : e.lines)
            lines += " [" + l + "]";
        out.failures.push_back(program);
        out.why += program + " failed:" + lines + "\n";
    }
    return out;
}

// The SVF player over the CNN file that the converter's library form makes of the CON file: U1's
// IDCODE read through the path, compared.
ReaderRun ConnectionReaders::runSvf()
{
    ReaderRun out;
    Messages converter;
    const std::string conBase = path("conpath"), cnnBase = path("conpath_svf");
    // Filled by position, so the values must follow the field order. Both bases are given without
    // extension; the player below opens the output as conpath_svf.cnn.
    ConverterRequest request{0x793, conBase.c_str(), cnnBase.c_str(), "1", 1, 0, 0};
    if (zembrel(&converter.context, &request) != 0) {
        out.why = "conversion failed: " + converter.text;
        return out;
    }
    openSimulatedBoard();
    if (!table_)
        return out;
    Svf_Init();
    const std::string cnn = cnnBase + ".cnn", err = path("svf.err");
    const std::string sdr = std::string("SDR 32 TDI (00000000) TDO (") + kIscIdcode + ");";
    // The lines address U1 alone, 8 instruction bits and 32 data bits; the path's bits come from
    // the connection file. Were the path one bit longer than that file says, the IDCODE would
    // arrive one place off and the compare would fail. A null pointer ends the array.
    const char* lines[] = {"SIR 8 TDI (02);", sdr.c_str(), nullptr};
    SvfInfo info{};
    info.flags = SVF_FLAG_LINE_ARRAY;
    info.svfSource = lines;
    info.errorFile = err.c_str();
    info.connection = cnn.c_str();
    info.bypassLength = 1;
    info.irLength = 8;
    info.tckFrequency = 10000;
    info.tap = 1;
    Messages player;
    const int result = Svf_Execute(table_, &player.context, &info);
    // Fetched before the result is judged, so the devices can be inspected after a failed run too.
    scanned_ = static_cast<boardsim::Board*>(PirrelSim_SessionBoard(nullptr));
    out.passed = result == 0;
    if (!out.passed)
        out.why = "Svf_Execute " + std::to_string(result) + ": " + player.text + x5::readText(err);
    return out;
}

// The scan interface: the project's connection data read, two scans of its configuration and the
// chain check in the middle of the run, which shifts the path's instructions again.
ReaderRun ConnectionReaders::runVexa(int accessMode)
{
    ReaderRun out;
    ::setenv("PIRREL_BOARD", path("conpath.board").c_str(), 1);
    // No board option is passed here as in openSimulatedBoard; the board file is named through
    // PIRREL_BOARD, which therefore has to be set first.
    if (vexa_Initialize(folder_.c_str(), "conpath", "boardsim", 1) != 0) {
        out.why = "vexa_Initialize: " + vexaError();
        return out;
    }
    // Set as soon as initialisation succeeds, so that the early returns below still leave a
    // session that closeSimulatedBoard will close.
    vexaOpen_ = true;
    if (vexa_ReadCNNData() != 0) {
        out.why = "vexa_ReadCNNData: " + vexaError();
        return out;
    }
    vexa_SetIAMode(accessMode);
    for (int scan = 0; scan < 2; ++scan)
        if (vexa_Scan() != 0) {
            out.why = "vexa_Scan: " + vexaError();
            return out;
        }
    // Taken before the chain check, whose failure returns early.
    scanned_ = static_cast<boardsim::Board*>(PirrelSim_SessionBoard(nullptr));
    if (vexa_CheckChainInPlace(1) != 0) {
        out.why = "vexa_CheckChainInPlace: " + vexaError();
        return out;
    }
    out.passed = true;
    return out;
}

// The IEEE 1532 engine: U1 programmed (and verified) from u1.isc through the CON file.
ReaderRun ConnectionReaders::runIsc1532()
{
    ReaderRun out;
    openSimulatedBoard();
    if (!table_)
        return out;
    Messages engine;
    const std::string gen = path("conpath.gen"), control = path("conpath.zolvane"), con = path("conpath.con");
    ZolvaneCreateInfo info{};
    info.infoVersion = "20040512";
    info.genFile = gen.c_str();
    info.zolvaneFile = control.c_str();
    info.conFile = con.c_str();
    info.workFolder = folder_.c_str();
    info.flags = ZolvaneFlag_ConFile;
    info.action = "program";
    const char* none[] = {nullptr};
    info.iscOptions = none;
    const int32_t handle = Zolvane_Create(&info, &engine.context);
    // Valid handles are positive; on zero or less there is nothing to destroy.
    if (handle <= 0) {
        out.why = "Zolvane_Create " + std::to_string(handle) + ": " + engine.text;
        return out;
    }
    const int32_t result = Zolvane_Execute(handle, table_, &engine.context, nullptr);
    scanned_ = static_cast<boardsim::Board*>(PirrelSim_SessionBoard(nullptr));
    // Destroyed on success and failure alike. The scan-function table belongs to the fixture and
    // stays open, which keeps the board available to the test.
    Zolvane_Destroy(handle);
    out.passed = result == 0;
    if (!out.passed)
        out.why = "Zolvane_Execute " + std::to_string(result) + ": " + engine.text;
    return out;
}

} // namespace conreaders
