// controller_demo on GEN files written by the suite's GEN/VDF writer (libmordik_64) from BSDL files:
// one, two and three devices a TAP, devices in BYPASS ahead of and behind the one that scans.
#include "e2e_support.h"

#include <mordik/mordik.h>
#include <qvplatform/process.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace x5;
namespace fs = std::filesystem;

namespace {

const Family kFamilies[] = {Family::QV5820, Family::QV58x2};

std::string bsdl(const char* name)
{
    const char* shared = std::getenv("QV_SHARED_DATA_DIR");
    return std::string(shared ? shared : "") + "/bsdl/" + name;
}

const char kL431[] = "STM32L431_433_443_LQFP64.bsdl";
const char kCortex[] = "CortexMx.bsd";
const char kU575[] = "STM32U575_U585_LQFP64.bsd";

// The chains, each from TDO: TAP1 the driver U1 alone; TAP2 U2 (BYPASS) ahead of U3; TAP3 U4
// (BYPASS), U5 and U6 (BYPASS). U3 and U5 sense the nets U1 drives.
struct Part {
    const char* name;
    const char* file;
};
const std::vector<std::vector<Part>> kChains = {
    {{"U1", kL431}},
    {{"U2", kCortex}, {"U3", kU575}},
    {{"U4", kCortex}, {"U5", kU575}, {"U6", kCortex}},
};

// The GEN file of the chains (each from TDO; a part's file is a name in the sample data's bsdl
// folder or a path), written by the writer library as a host calls it.
bool writeGen(const std::string& gen, std::string& said, const std::vector<std::vector<Part>>& taps = kChains)
{
    void* library = dlopen(QV_MORDIK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        said = dlerror();
        return false;
    }
    auto write = reinterpret_cast<decltype(&WriteGenFile)>(dlsym(library, "WriteGenFile"));
    std::vector<std::string> texts;
    texts.reserve(256);
    auto text = [&](const std::string& t) { return texts.emplace_back(t).data(); };
    std::vector<PartData> parts;
    std::vector<std::vector<PartData*>> pointers;
    parts.reserve(64);
    for (const auto& chain : taps) {
        pointers.emplace_back();
        for (const Part& p : chain) {
            const std::string file = std::string(p.file).find('/') == std::string::npos ? bsdl(p.file) : p.file;
            parts.push_back(PartData{0, text(p.name), nullptr, nullptr, text(file), nullptr});
            pointers.back().push_back(&parts.back());
        }
    }
    std::vector<ChainData> chains;
    for (std::size_t i = 0; i < pointers.size(); ++i)
        chains.push_back(ChainData{static_cast<int>(pointers[i].size()), pointers[i].data(), static_cast<int>(i + 1)});
    std::vector<ChainData*> chainPointers;
    for (ChainData& c : chains)
        chainPointers.push_back(&c);
    ProjectData project{text("wboard"), text(gen), text(gen + ".vdf"), static_cast<int>(chainPointers.size()),
                        chainPointers.data(), 1};
    EngineContext context{};
    context.messageUserData = &said;
    context.messageCallback = [](void* user, const EngineMessage* m) -> int {
        if (m->kind == 0 && m->text)
            *static_cast<std::string*>(user) += std::string(m->text) + "\n";
        return 0;
    };
    const int rc = write && write(&context, &project) == 0 ? 0 : 1;
    dlclose(library);
    return rc == 0;
}

// The board of the chains (listed from TDI) with nets N0-N2 from U1's PA0-PA2 to U3's and U5's.
std::string boardText()
{
    std::string text = "board wboard\n";
    for (std::size_t t = 0; t < kChains.size(); ++t) {
        text += "tap " + std::to_string(t + 1) + "\n";
        for (auto p = kChains[t].rbegin(); p != kChains[t].rend(); ++p)
            text += std::string("  device ") + p->name + " " + bsdl(p->file) + "\n";
    }
    for (int n = 0; n < 3; ++n)
        text += "net N" + std::to_string(n) + " U1.PA" + std::to_string(n) + " U3.PA" + std::to_string(n) + " U5.PA" +
                std::to_string(n) + (n == 1 ? " pullup" : "") + "\n";
    return text;
}

// An interconnect test: U1 drives PA0-PA2 (its vector enables them, as in x5.senthik) and reads
// them back, U3 and U5 sense them; the devices in BYPASS stay there.
std::string senthikText(const std::string& design, const std::string& revision)
{
    return "SYNTAX_VERSION 1.2\nDESIGN " + design + "\nREVISION " + revision +
           "\nTEST INTER\nCONFIG c1 FREQ 10000\n"
           "    SERIAL_CHANNEL TAP1\n        U1 EXTEST (\n"
           "        00 00000000 00000100 10010010 01001001 00100100\n"
           "        00000000 01001001 00100100 10010010 01001000 00000000\n"
           "        00000000 00000000 00100100 10010010 01000000 00000000\n"
           "        00000000 00001001 00100100 10010010 01001001 00100100\n"
           "        00000010 00000000 00000000 10010010 01001001 00000000)\n    END_CHANNEL\n"
           "    SERIAL_CHANNEL TAP2\n        U2 BYPASS ()\n        U3 EXTEST ()\n    END_CHANNEL\n"
           "    SERIAL_CHANNEL TAP3\n        U4 BYPASS ()\n        U5 EXTEST ()\n        U6 BYPASS ()\n    END_CHANNEL\n"
           "END_CONFIG\nACCESS_DESCRIPTION\n    CONFIG c1\n        USE a\n    END_CONFIG\nEND_DESCRIPTION\n"
           "ACCESS_TABLE\n"
           "N0  a TAP1 U1 190 W\n    a TAP1 U1 189 R\n    a TAP2 U3 315 R\n    a TAP3 U5 315 R ;\n"
           "N1  a TAP1 U1 187 W\n    a TAP1 U1 186 R\n    a TAP2 U3 312 R\n    a TAP3 U5 312 R ;\n"
           "N2  a TAP1 U1 184 W\n    a TAP1 U1 183 R\n    a TAP2 U3 309 R\n    a TAP3 U5 309 R ;\n"
           "END_TABLE\nDATA\nUSE_CONFIG c1\n"
           "a1 USE a (100)\na2 USE a (010)\na3 USE a (001)\na4 USE a (000)\na5 USE a (111)\n"
           "END_CONFIG\nEND_DATA\n";
}

// controller_demo on a board file and a test (path without .bsx) with board faults: its exit code,
// its output in `out`.
int demoOnBoard(const std::string& board, const std::string& test, const std::vector<std::string>& faults, std::string& out)
{
    std::vector<std::string> arguments = {board, test};
    arguments.insert(arguments.end(), faults.begin(), faults.end());
    qvp::Process p;
    if (!p.start(CONTROLLER_DEMO, arguments)) {
        out = p.errorText();
        return -1;
    }
    const int rc = p.wait();
    out = p.output() + p.errorOutput();
    return rc;
}

// The value after a header keyword of the written GEN file ("DESIGN", "REVISION").
std::string headerValue(const std::string& gen, const std::string& keyword)
{
    const std::size_t at = gen.find(keyword + " ");
    if (at == std::string::npos)
        return std::string();
    std::size_t from = gen.find_first_not_of(' ', at + keyword.size());
    return gen.substr(from, gen.find('\n', from) - from);
}

} // namespace

// The writer writes "IR_LENGTH = n": the demo reads the GEN file as the compilers do, so a good
// board passes. A broken chain is a board fault, never a board that does not fit: whichever device's
// TDO is broken (nearest TDO, in the middle, nearest TDI, a device in BYPASS), the run fails on
// that device's TAP alone (exit 1), with an error file.
TEST_F(EndToEnd, DemoRunsTestsOnGenFilesOfTheWriterAndFailsABrokenChainOnItsTap)
{
    std::string said;
    ASSERT_TRUE(writeGen(path("w.gen"), said)) << said;
    const std::string gen = readText(path("w.gen"));
    ASSERT_NE(gen.find("IR_LENGTH = "), std::string::npos) << gen;
    std::ofstream(path("w.board"), std::ios::binary) << boardText();
    std::ofstream(path("w.senthik"), std::ios::binary)
        << senthikText(headerValue(gen, "DESIGN"), headerValue(gen, "REVISION"));
    auto demo = [&](const std::vector<std::string>& faults, std::string& out) {
        return demoOnBoard(path("w.board"), path("w"), faults, out);
    };
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        ASSERT_LE(compile(family, "w.gen w.senthik"), 0) << readText(path("compile.log"));
        std::string out;
        EXPECT_EQ(demo({}, out), 0) << out;
        EXPECT_NE(readText(path("w.err")).find("\nERRORS 0 "), std::string::npos) << readText(path("w.err"));
        for (std::size_t t = 0; t < kChains.size(); ++t)
            for (const Part& p : kChains[t]) {
                SCOPED_TRACE(p.name);
                fs::remove(path("w.err"));
                EXPECT_EQ(demo({std::string("broken ") + p.name}, out), 1) << out;
                EXPECT_NE(out.find("failing TAPs: 0x" + std::to_string(1u << t) + "\n"), std::string::npos) << out;
                EXPECT_EQ(out.find("does not fit"), std::string::npos) << out;
                EXPECT_TRUE(fs::exists(path("w.err")));
            }
    }
}

// A test in a deep folder: the result decoder takes names of at most 256 characters (counted as
// characters: a "ü" is one), and the demo hands it the test's own BRC and EVM names. A test whose
// BRC name holds 256 characters runs and is decoded, in ASCII and with letters of two bytes; one
// character more is refused before the run, naming the name and the cause (exit 2, no error file).
TEST_F(EndToEnd, DemoRunsATestInAFolderCloseToTheDecodersLimitAndSaysWhenItIsOver)
{
    ASSERT_EQ(compile(Family::QV5820, "x5.gen x5.senthik"), 0) << readText(path("compile.log"));
    for (const std::string letter : {"d", "\xC3\xBC"}) {
        for (const std::size_t characters : {256u, 257u}) {
            SCOPED_TRACE(std::to_string(characters) + (letter == "d" ? " ASCII" : " with letters of two bytes"));
            // The folder, then "/x5.brc": folders of at most 100 letters each.
            std::string folder = path(letter == "d" ? "a" : "u") + std::to_string(characters);
            std::size_t count = folder.size();
            for (std::size_t inPart = 100; count + 7 < characters; ++count, ++inPart) {
                if (inPart >= 100) {
                    folder += "/";
                    inPart = 0;
                } else {
                    folder += letter;
                }
            }
            fs::create_directories(folder);
            for (const char* name : {"x5.bsx", "x5.brc", "x5.evm", "x5.gen", "x5.senthik", "x5.board"})
                fs::copy_file(path(name), folder + "/" + name, fs::copy_options::copy_symlinks);
            const std::string brc = folder + "/x5.brc";
            qvp::Process p;
            ASSERT_TRUE(p.start(CONTROLLER_DEMO, {folder + "/x5.board", folder + "/x5"})) << p.errorText();
            const int rc = p.wait();
            const std::string out = p.output() + p.errorOutput();
            if (characters == 256) {
                EXPECT_EQ(rc, 0) << out;
                EXPECT_NE(readText(folder + "/x5.err").find("\nERRORS 0 "), std::string::npos) << out;
                continue;
            }
            EXPECT_EQ(rc, 2) << out;
            EXPECT_NE(out.find("controller_demo: cannot decode the results of " + folder + "/x5.bsx: the name " + brc +
                               " has 257 characters, the result decoder takes at most 256"),
                      std::string::npos)
                << out;
            EXPECT_FALSE(fs::exists(folder + "/x5.err"));
            EXPECT_FALSE(fs::exists(folder + "/x5.rvm")) << "refused before the run";
        }
    }
}

namespace {

// The BSDL files of the tree's fixtures and the sample data's (its bsdl folder; negative/ holds
// files that must not read).
std::vector<std::string> everyBsdlFile()
{
    std::vector<std::string> files;
    auto take = [&](const fs::path& p) {
        std::string ext = p.extension().string();
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".bsd" || ext == ".bsdl")
            files.push_back(p.string());
    };
    for (const auto& e : fs::directory_iterator(bsdl("")))
        if (e.is_regular_file())
            take(e.path());
    const fs::path tree = fs::path(QV_SOURCE_DIR).parent_path().parent_path();
    for (auto it = fs::recursive_directory_iterator(tree); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.'))
            it.disable_recursion_pending();
        else if (it->is_regular_file())
            take(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// The infrastructure test of a GEN file the writer wrote is the first test a user compiles: it
// passes on a good board and fails a broken chain, whatever the parts. Every part of the tree's
// and the sample data's BSDL files alone on a TAP (the writer marks a part without a TRST port
// NOTRST, and the simulated board leaves it out of the TRST reset), and a processor with TRST
// beside an FPGA without it on one TAP, in both orders: the infra program passes in both families,
// and a broken device fails it on its TAP.
TEST_F(EndToEnd, WriterBoardsOfEveryPartPassTheirInfrastructureTestAndABrokenDeviceFailsIt)
{
    std::vector<std::vector<Part>> boards;
    const std::vector<std::string> files = everyBsdlFile();
    ASSERT_GE(files.size(), 30u);
    for (const std::string& f : files)
        boards.push_back({{"U1", f.c_str()}});
    boards.push_back({{"U1", kL431}, {"U2", "10CL025U256.bsd"}});
    boards.push_back({{"U1", "10CL025U256.bsd"}, {"U2", kL431}});
    boards.push_back({{"U1", "XC7Z010_CLG400.bsdl"}, {"U2", kCortex}, {"U3", "10CL025U256.bsd"}});
    auto demo = [&](const std::vector<std::string>& faults, std::string& out) {
        return demoOnBoard(path("w.board"), path("infra"), faults, out);
    };
    std::size_t notrst = 0;
    for (const auto& parts : boards) {
        std::string name;
        for (const Part& p : parts)
            name += std::string(name.empty() ? "" : " + ") + fs::path(p.file).filename().string();
        SCOPED_TRACE(name);
        std::string said;
        ASSERT_TRUE(writeGen(path("w.gen"), said, {parts})) << said;
        const std::string gen = readText(path("w.gen"));
        notrst += gen.find(" NOTRST\n") != std::string::npos;
        std::string board = "tap 1\n";
        for (auto p = parts.rbegin(); p != parts.rend(); ++p)
            board += std::string("  device ") + p->name + " " +
                     (std::string(p->file).find('/') == std::string::npos ? bsdl(p->file) : p->file) + "\n";
        std::ofstream(path("w.board"), std::ios::binary) << board;
        for (Family family : kFamilies) {
            SCOPED_TRACE(familyName(family));
            // Warnings (12) are compiles too: the writer's frequency is above the QV5820's range.
            const int compiled = compile(family, "w.gen");
            ASSERT_TRUE(compiled == 0 || compiled == 12) << readText(path("compile.log"));
            std::string out;
            EXPECT_EQ(demo({}, out), 0) << gen << out;
            EXPECT_NE(out.find("failing TAPs: 0x0\n"), std::string::npos) << out;
            for (const Part& p : parts) {
                SCOPED_TRACE(std::string("broken ") + p.name);
                EXPECT_EQ(demo({std::string("broken ") + p.name}, out), 1) << out;
                EXPECT_NE(out.find("failing TAPs: 0x1\n"), std::string::npos) << out;
                EXPECT_EQ(out.find("\nERRORS 0 "), std::string::npos) << out;
            }
            // The decoder's failing error file (no STATUS line; infra.err beside the GEN file, where
            // the infrastructure report generator reads it): a failure, never "unknown".
            qvp::Process report;
            ASSERT_TRUE(report.start(std::string(QV_BINARY_DIR) + "/bin/ilstrand_64", {"-e", path("w.gen"), "infra"}));
            EXPECT_EQ(report.wait(), 0) << report.output();
            EXPECT_NE(report.output().find("report of infra: STATUS FAIL, ERRORS "), std::string::npos) << report.output();
        }
    }
    EXPECT_GE(notrst, 20u) << "parts without a TRST port: the boards that failed before";

    // A part of two possible IDCODEs (its learning compares fail by design, and the good board
    // passed above): one that answers with neither fails, named in the measurement alone.
    const std::string twoIds = (fs::path(QV_SOURCE_DIR).parent_path().parent_path() /
                                "parsers/functest/genvdf/tests/data/bsdl/dev_a.bsd").string();
    std::string said;
    ASSERT_TRUE(writeGen(path("w.gen"), said, {{{"U1", twoIds.c_str()}}})) << said;
    std::ofstream(path("w.board"), std::ios::binary) << "tap 1\n  device U1 " + twoIds + "\n";
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        const int compiled = compile(family, "w.gen");
        ASSERT_TRUE(compiled == 0 || compiled == 12) << readText(path("compile.log"));
        std::string out;
        EXPECT_EQ(demo({}, out), 0) << out;
        EXPECT_NE(out.find("the IDCODE learning read the IDCODEs through failing compares"), std::string::npos) << out;
        EXPECT_EQ(demo({"idcode U1 0x3000506F"}, out), 1) << out;
        EXPECT_NE(out.find("\nERRORS 0 "), std::string::npos) << out;
        EXPECT_NE(out.find(") FAIL\n"), std::string::npos) << out;
    }
}

// The programmer's infrastructure run on the simulated board (its infrastructure compiler makes the
// patterns from the writer's GEN file): a part with TRST beside one without on one TAP, in both
// orders, three parts, and a part alone. Each passes the good board, and a broken device fails
// every infrastructure test on it.
TEST_F(EndToEnd, TheProgrammersInfrastructureRunOnWriterBoardsPassesAGoodChainAndFailsABrokenOne)
{
    const std::vector<std::vector<Part>> boards = {
        {{"U1", kL431}, {"U2", "10CL025U256.bsd"}},
        {{"U1", "10CL025U256.bsd"}, {"U2", kL431}},
        {{"U1", "XC7Z010_CLG400.bsdl"}, {"U2", kCortex}, {"U3", "10CL025U256.bsd"}},
        {{"U1", "XC7Z010_CLG400.bsdl"}},
    };
    auto yostrel = [&](const std::string& test, std::string& out) {
        qvp::Process p;
        qvp::ProcessOptions options;
        options.workingDirectory = folder_;
        options.mergeErrorIntoOutput = true;
        if (!p.start(std::string(QV_BINARY_DIR) + "/bin/yostrel_64", {"-h", "-iboardsim", "-a" + path("w.board"), "w.gen", test},
                     options)) {
            out = p.errorText();
            return -1;
        }
        p.closeInput();
        const int rc = p.wait();
        out = p.output();
        return rc;
    };
    for (const auto& parts : boards) {
        std::string name;
        for (const Part& p : parts)
            name += std::string(name.empty() ? "" : " + ") + p.file;
        SCOPED_TRACE(name);
        std::string said;
        ASSERT_TRUE(writeGen(path("w.gen"), said, {parts})) << said;
        std::string board = "tap 1\n";
        for (auto p = parts.rbegin(); p != parts.rend(); ++p)
            board += std::string("  device ") + p->name + " " + bsdl(p->file) + "\n";
        std::ofstream(path("w.board"), std::ios::binary) << board;
        std::string out;
        for (const char* test : {"infra", "capture", "ident", "trst"}) {
            SCOPED_TRACE(test);
            EXPECT_EQ(yostrel(test, out), 0) << out;
            EXPECT_NE(out.find("STATUS PASS, ERRORS 0"), std::string::npos) << out;
        }
        for (const Part& p : parts) {
            SCOPED_TRACE(std::string("broken ") + p.name);
            std::ofstream(path("w.board"), std::ios::binary) << board << "fault broken " << p.name << "\n";
            std::string out;
            for (const char* test : {"infra", "capture", "ident", "trst"}) {
                SCOPED_TRACE(test);
                EXPECT_EQ(yostrel(test, out), 1) << out;
                EXPECT_NE(out.find("STATUS FAIL"), std::string::npos) << out;
            }
        }
    }
}
