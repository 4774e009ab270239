// quorvel58x2 and quorvel5820 compile application tests as a user runs them: the DATA statements with
// their BRC records, exit codes and messages, the parallel-pin passes, flat memory mode, and the
// failures that must leave no output behind.
#include <gtest/gtest.h>
#include <qvplatform/filesizelimit.h>
#include <qvplatform/process.h>

#include "quorvel/bsxformat.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kCompleted = " Compilation completed!\n\n";
const std::string kAborted = " Compilation aborted!\n\n";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The operand bytes of `value` in n 6-bit groups, least significant first.
std::string groups(std::uint32_t value, int n)
{
    std::string out;
    for (int k = 0; k < n; ++k)
        out += static_cast<char>(0x80 + 2 * ((value >> (6 * k)) & 0x3F));
    return out;
}

class Application : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        char pattern[] = "appcompile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = fs::absolute(pattern).string();
        for (const char* name : {"app_board.gen", "app_board.senthik", "minimal.gen", "app_minimal.senthik",
                                 "app_parpins.senthik", "app_parpins.opt"})
            fs::copy_file(std::string(QV_FIXTURE_DIR) + "/" + name, dir_ + "/" + name);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) const { return readFile(path(name)); }
    bool exists(const std::string& name) const { return fs::exists(fs::symlink_status(path(name))); }

    // Runs the compiler of this family in the test folder (the temporary files go there).
    qvp::ProcessResult run(std::vector<std::string> args) const
    {
        qvp::ProcessOptions options;
        options.workingDirectory = dir_;
        options.inputPipe = false;
        args.insert(args.begin(), "-h");
        return qvp::runProcess(std::string(QV_BINARY_DIR) + "/bin/quorvel" + GetParam(), args, options);
    }

    // The fixture's text up to and including its DATA line, and that line's number.
    std::string definitions(const std::string& fixture, int& dataLine) const
    {
        const std::string text = read(fixture);
        const std::size_t at = text.find("\nDATA\n");
        dataLine = 0;
        for (std::size_t i = 0; i <= at; ++i)
            dataLine += text[i] == '\n';
        ++dataLine;
        return text.substr(0, at + 6);
    }
    // Writes t.senthik: the definitions of app_board.senthik and `data` after its DATA line. Line k
    // of `data` (from 1) is line base + k of the file.
    void test(const std::string& data, int& base) const { write("t.senthik", definitions("app_board.senthik", base) + data); }

    // The files a compile writes, present in the folder.
    std::vector<std::string> outputs() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            const std::string ext = entry.path().extension().string();
            if (ext == ".bsx" || ext == ".evm" || ext == ".brc" || ext == ".dpc" || name.rfind("__temp", 0) == 0)
                found.push_back(name);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // The data records of a BRC file: its lines from the first CFG (or FPTESTER) line on.
    std::vector<std::string> brcRecords(const std::string& name) const
    {
        const std::vector<std::string> all = lines(read(name));
        std::size_t i = 0;
        while (i < all.size() && all[i].rfind("CFG ", 0) != 0 && all[i].rfind("FPTESTER ", 0) != 0)
            ++i;
        return {all.begin() + static_cast<long>(i), all.end()};
    }

    // A section of a BSX file (empty when absent).
    std::string section(const std::string& bsx, std::uint32_t quorvel::bsx::BsxHeader::*offset,
                        std::uint32_t quorvel::bsx::BsxHeader::*size) const
    {
        quorvel::bsx::BsxHeader h{};
        if (!quorvel::bsx::decode_header(reinterpret_cast<const std::uint8_t*>(bsx.data()), bsx.size(), h))
            return {};
        return bsx.substr(h.*offset, h.*size);
    }
    std::string tpm1(const std::string& bsx) const
    {
        return section(bsx, &quorvel::bsx::BsxHeader::tpm1_offset, &quorvel::bsx::BsxHeader::tpm1_size);
    }
    std::uint32_t flags(const std::string& bsx) const
    {
        quorvel::bsx::BsxHeader h{};
        quorvel::bsx::decode_header(reinterpret_cast<const std::uint8_t*>(bsx.data()), bsx.size(), h);
        return h.flags;
    }

    std::string dir_;
};

std::string errorLine(int line, const std::string& text)
{
    return " Error line " + std::to_string(line) + " : " + text + "\n";
}

std::string warningLine(int line, const std::string& text)
{
    return " Warning line " + std::to_string(line) + " : " + text + "\n";
}

const std::string kWarningNote = "\n Note: Warnings are displayed once per type\n"
                                 " (complete warnings are written to the log file if the -l option is defined)\n";

TEST_P(Application, BoardTestWritesProgramEvmAndBrc)
{
    const qvp::ProcessResult r = run({"app_board.gen", "app_board.senthik"});
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(outputs(), (std::vector<std::string>{"app_board.brc", "app_board.bsx", "app_board.evm"}));
    // Groups a, a, b; the REPEAT and LOOP bodies are groups of their own; c2 again.
    EXPECT_EQ(brcRecords("app_board.brc"), (std::vector<std::string>{"CFG c1", "ACC a 2", "ACC b 1", "ACC a 1",
                                                                      "ACC b 1", "CFG c2", "ACC a 1", "END_DATA"}));
    const std::string bsx = read("app_board.bsx");
    EXPECT_EQ(read("app_board.evm"),
              section(bsx, &quorvel::bsx::BsxHeader::evm_offset, &quorvel::bsx::BsxHeader::evm_size));
    EXPECT_FALSE(read("app_board.evm").empty());
    EXPECT_NE(flags(bsx) & quorvel::bsx::kFlagUsesLoops, 0u);
    EXPECT_EQ(flags(bsx) & quorvel::bsx::kFlagFlatMemory, 0u);
    // WAIT 10 us loads the wait count 10 into the control program.
    EXPECT_NE(tpm1(bsx).find("\xF0" + groups(10, 4)), std::string::npos);
}

TEST_P(Application, IncludedDefinitionsAndMergedAccess)
{
    // Definitions from an include file: the compile names the file that holds the DATA part.
    int base = 0;
    const std::string defs = definitions("app_board.senthik", base);
    write("defs x.senthik", defs.substr(0, defs.size() - 5));
    const std::string text = read("app_board.senthik");
    write("inc.senthik", "INCLUDE \"defs x.senthik\"\n" + text.substr(text.find("\nDATA\n") + 1));
    qvp::ProcessResult r = run({"app_board.gen", "inc.senthik"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(" Actual test frequency for senthik is 5000 kHz\n"
                            " Compiling application test file : \"inc.senthik\"\n" +
                            kCompleted),
              std::string::npos)
        << r.output;
    EXPECT_EQ(brcRecords("inc.brc"), (std::vector<std::string>{"CFG c1", "ACC a 2", "ACC b 1", "ACC a 1", "ACC b 1",
                                                                "CFG c2", "ACC a 1", "END_DATA"}));

    // -O serves both ids of c1 by one vector group: every group is recorded under the first id.
    r = run({"-O", "app_board.gen", "app_board.senthik"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(brcRecords("app_board.brc"), (std::vector<std::string>{"CFG c1", "ACC a 2", "ACC a 1", "ACC a 1",
                                                                      "ACC a 1", "CFG c2", "ACC a 1", "END_DATA"}));
    EXPECT_NE(flags(read("app_board.bsx")) & quorvel::bsx::kFlagMemoryOptimised, 0u);
}

TEST_P(Application, DataStatements)
{
    struct Case {
        const char* what;
        std::string data;
        int exit;
        // Console lines after the frequency line, before the final line (line numbers from the DATA
        // line: %1 is the first line of the DATA part).
        std::vector<std::pair<int, std::string>> messages;
        std::vector<std::string> records; // BRC data records of a completed compile
        std::string waitLoad;             // bytes the control program must hold
    };
    const std::string ok = "v1 USE a (100)\n";
    const std::vector<Case> cases = {
        {"ids a, a, b", "USE_CONFIG c1\nv1 USE a (100)\nv2 USE a (010)\nv3 USE b (001)\nEND_CONFIG\nEND_DATA\n", 0,
         {}, {"CFG c1", "ACC a 2", "ACC b 1", "END_DATA"}, ""},
        {"same configuration again, repeated blocks", "USE_CONFIG c1\n" + ok + "END_CONFIG\nUSE_CONFIG c1\n" + ok +
         "END_CONFIG\nBLOCK\nEND_BLOCK\nEND_DATA\n", 0, {}, {"CFG c1", "ACC a 1", "CFG c1", "ACC a 1", "END_DATA"}, ""},
        {"LOOP STOP NONE", "USE_CONFIG c1\nLOOP STOP NONE\n" + ok + "END_LOOP\nEND_CONFIG\nEND_DATA\n", 12,
         {{2, "W infinite loop"}}, {"CFG c1", "ACC a 1", "END_DATA"}, ""},
        {"WAIT 1500 ns", "USE_CONFIG c1\nWAIT 1500 ns\n" + ok + "END_CONFIG\nEND_DATA\n", 12,
         {{2, "W wait time value rounded"}}, {"CFG c1", "ACC a 1", "END_DATA"}, "\xF0" + groups(2, 4)},
        {"WAIT 2 s", "USE_CONFIG c1\nWAIT 2s\n" + ok + "END_CONFIG\nEND_DATA\n", 0, {}, {"CFG c1", "ACC a 1", "END_DATA"},
         "\xF0" + groups(2000000, 4)},
        {"WAIT 20 s", "WAIT 20 S\nUSE_CONFIG c1\n" + ok + "END_CONFIG\nEND_DATA\n", 12,
         {{1, "W wait time too high (maximum will be used)"}}, {"CFG c1", "ACC a 1", "END_DATA"},
         "\xF0" + groups(16777215, 4)},
        {"WAIT 7 TCK first", "USE_CONFIG c1\nWAIT 7 TCK\n" + ok + "WAIT 3 tck\nEND_CONFIG\nEND_DATA\n", 0, {},
         {"CFG c1", "ACC a 1", "END_DATA"}, "\xF0" + groups(7, 4)},
        {"TCK after real time", "USE_CONFIG c1\n" + ok + "WAIT 5 TCK\nEND_CONFIG\nEND_DATA\n", 13,
         {{0, " Error: TCK and Real-time units cannot be used in the same SENTHIK\n"}, {3, "E syntax error"}}, {}, ""},
        {"WAIT without a number", "WAIT us\nEND_DATA\n", 13, {{1, "E value expected"}}, {}, ""},
        {"WAIT in hours", "WAIT 1 h\nEND_DATA\n", 13, {{1, "E value has illegal units"}}, {}, ""},
        {"WAIT below zero", "WAIT -1 us\nEND_DATA\n", 13, {{1, "E value of out range"}}, {}, ""},
        {"END_CONFIG after USE_CONFIG", "USE_CONFIG c1\nEND_CONFIG\nEND_DATA\n", 12, {{2, "W no vectors found in config"}},
         {"CFG c1", "END_DATA"}, ""},
        {"REPEAT 0", "USE_CONFIG c1\nREPEAT 0\n", 13, {{2, "E value of out range"}}, {}, ""},
        {"REPEAT 16777217", "USE_CONFIG c1\nREPEAT 16777217\n", 13, {{2, "E value of out range"}}, {}, ""},
        {"REPEAT 3x", "USE_CONFIG c1\nREPEAT 3x\n", 13, {{2, "E value has illegal units"}}, {}, ""},
        {"REPEAT outside a block", "REPEAT 3\n", 13, {{1, "Eexpected keyword USE"}}, {}, ""},
        {"second REPEAT above 4096", "USE_CONFIG c1\nREPEAT 5000\nREPEAT 5000\n", 13,
         {{3, "E no loop counter available for this value"}}, {}, ""},
        {"LOOP TIMEOUT", "USE_CONFIG c1\nLOOP STOP ERROR TIMEOUT 5\n", 13, {{2, "E TIMEOUT LOOPs not supported"}}, {}, ""},
        {"LOOP STOP MAYBE", "USE_CONFIG c1\nLOOP STOP MAYBE\n", 13, {{2, "E STOP or BREAK <cond> expected"}}, {}, ""},
        {"open loop at END_CONFIG", "USE_CONFIG c1\nREPEAT 2\n" + ok + "END_CONFIG\n", 13,
         {{4, "E END_LOOP or END_REPEAT expected"}}, {}, ""},
        {"END_LOOP without a loop", "USE_CONFIG c1\nEND_LOOP\n", 13, {{2, "Eunexpected keyword END_LOOP"}}, {}, ""},
        {"STOP outside a loop", "USE_CONFIG c1\nSTOP ERROR\n", 13, {{2, "Eunexpected keyword STOP"}}, {}, ""},
        {"USE_CONFIG in a block", "USE_CONFIG c1\nUSE_CONFIG c2\n", 13, {{2, "Eexpected keyword END_CONFIG"}}, {}, ""},
        {"END_CONFIG outside", "END_CONFIG\n", 13, {{1, "Eunexpected keyword END_CONFIG"}}, {}, ""},
        {"vector outside a block", ok, 13, {{1, "Eexpected keyword USE_CONFIG"}}, {}, ""},
        {"vector without USE", "USE_CONFIG c1\nv1 (100)\n", 13, {{2, "E syntax error"}}, {}, ""},
        {"short vector", "USE_CONFIG c1\nv1 USE a (10)\n", 13, {{2, "E unexpected vector length"}}, {}, ""},
        {"END_DATA without USE_CONFIG", "WAIT 1 us\nEND_DATA\n", 13, {{2, "Eexpected keyword USE_CONFIG"}}, {}, ""},
        {"END_DATA in a block", "USE_CONFIG c1\n" + ok + "END_DATA\n", 13, {{3, "Eexpected keyword END_CONFIG"}}, {}, ""},
        {"GUARDING", "USE_CONFIG c1\nGUARDING\n", 13, {{2, "E not supported"}}, {}, ""},
        {"unknown configuration", "USE_CONFIG c9\n", 13, {{1, "E unknown configuration"}}, {}, ""},
        {"id not in the configuration", "USE_CONFIG c2\nv1 USE b (100)\n", 13,
         {{2, "E access unknown in this configuration"}}, {}, ""},
        {"OPERATION to the end", "OPERATION\nx y\n", 4,
         {{2, "Eexpected keyword END_OPERATION"}, {0, " Error : unexpected end of file \"t.senthik\"\n"}}, {}, ""},
    };
    for (const Case& c : cases) {
        // The statements are refused the same way by both builds; the QV5820 build runs the
        // compiles that write a program (its control program differs) and leaves out the refusals.
        if (GetParam() == "5820" && c.exit != 0 && c.exit != 12)
            continue;
        SCOPED_TRACE(c.what);
        int base = 0;
        test(c.data, base);
        for (const std::string& name : outputs())
            fs::remove(path(name));
        const qvp::ProcessResult r = run({"app_board.gen", "t.senthik"});
        ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
        EXPECT_EQ(r.exitCode, c.exit) << r.output;
        std::string expected;
        for (const auto& [k, text] : c.messages) {
            if (k == 0)
                expected += text;
            else if (text[0] == 'W')
                expected += (expected.empty() ? kWarningNote : "") + warningLine(base + k, text.substr(1));
            else
                expected += errorLine(base + k, text.substr(1));
        }
        const std::string frequency = " Actual test frequency for senthik is 5000 kHz\n";
        const std::size_t at = r.output.find(frequency);
        ASSERT_NE(at, std::string::npos) << r.output;
        std::string tail = r.output.substr(at + frequency.size());
        // A warning before the frequency line's note moves the note: compare without it.
        if (r.output.substr(0, at).find("Note: Warnings") != std::string::npos && expected.rfind(kWarningNote, 0) == 0)
            expected = expected.substr(kWarningNote.size());
        EXPECT_EQ(tail, expected + (c.exit == 0 || c.exit == 12 ? kCompleted : kAborted));
        if (c.exit == 0 || c.exit == 12) {
            EXPECT_EQ(brcRecords("t.brc"), c.records);
            if (!c.waitLoad.empty()) {
                EXPECT_NE(tpm1(read("t.bsx")).find(c.waitLoad), std::string::npos);
            }
        } else {
            EXPECT_EQ(outputs(), std::vector<std::string>{});
        }
    }
}

TEST_P(Application, LoopWithCountIsRepeat)
{
    int base = 0;
    test("USE_CONFIG c1\nLOOP 3\nv1 USE a (100)\nEND_LOOP\nEND_CONFIG\nEND_DATA\n", base);
    ASSERT_EQ(run({"app_board.gen", "t.senthik"}).exitCode, 0);
    const std::string loop = read("t.bsx");
    const std::vector<std::string> loopRecords = brcRecords("t.brc");
    test("USE_CONFIG c1\nREPEAT 3\nv1 USE a (100)\nEND_REPEAT\nEND_CONFIG\nEND_DATA\n", base);
    ASSERT_EQ(run({"app_board.gen", "t.senthik"}).exitCode, 0);
    EXPECT_FALSE(loop.empty());
    EXPECT_EQ(read("t.bsx"), loop);
    EXPECT_EQ(brcRecords("t.brc"), loopRecords);
    // Counter 2 (0xD4) is loaded with 2.
    EXPECT_NE(tpm1(loop).find("\xD4" + groups(2, 2)), std::string::npos);
}

// An OPT file left from before its nets were renamed in the SENTHIK file: each probe whose net is no
// parallel-pin net of the test is warned about (91) by its name and net, and the compile completes
// with the warnings' exit code; the log names every such probe.
TEST_P(Application, AnOptProbeOnANetTheTestDoesNotHaveIsWarnedAbout)
{
    std::string senthik = read("app_parpins.senthik");
    for (const auto& [from, to] : {std::pair{"\nN1  a", "\nM1  a"}, std::pair{"\nN2  a PAR P2 2 W", "\nN2  a TAP1 U1 1 W"}})
        senthik.replace(senthik.find(from), std::string(from).size(), to);
    write("app_parpins.senthik", senthik);
    const qvp::ProcessResult r = run({"-fpt=FPGENERIC", "-fprobes=1", "-l", "app_board.gen", "app_parpins.senthik"});
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    EXPECT_EQ(r.exitCode, 12) << r.output;
    EXPECT_NE(r.output.find(" Warning :  OPT probe 1: net N1 is no net of the test\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Compilation completed"), std::string::npos) << r.output;
    const std::string log = read("app_board.log");
    EXPECT_NE(log.find(" Warning :  OPT probe 1: net N1 is no net of the test\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Warning :  OPT probe 2: net N2 is no parallel-pin net of the test\n"), std::string::npos) << log;
}

TEST_P(Application, ParallelPinsWithTwoProbeGroups)
{
    const qvp::ProcessResult r = run({"-fpt=FPGENERIC", "-fprobes=1", "app_board.gen", "app_parpins.senthik"});
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(outputs(), (std::vector<std::string>{"app_parpins.brc", "app_parpins.bsx", "app_parpins.dpc",
                                                   "app_parpins.evm"}));
    // The first pass, RESETVEC, the second pass, END_DATA.
    EXPECT_EQ(brcRecords("app_parpins.brc"),
              (std::vector<std::string>{"FPTESTER FPGENERIC", "CFG c1", "ACC a 2", "RESETVEC", "CFG c1", "ACC a 2",
                                        "END_DATA"}));
    // One probe position per group; a block per vector in each pass.
    const std::string dpc = read("app_parpins.dpc");
    std::vector<std::string> steps;
    for (const std::string& line : lines(dpc))
        if (line.rfind("SET_PROBE_POSITION", 0) == 0 || line.rfind("END_VECTOR", 0) == 0)
            steps.push_back(line);
    EXPECT_EQ(steps, (std::vector<std::string>{"SET_PROBE_POSITION \"(1)\"", "END_VECTOR 1", "END_VECTOR 2",
                                               "SET_PROBE_POSITION \"(2)\"", "END_VECTOR 1", "END_VECTOR 2"}));
    // Group 1 senses N1 through pin 1 (vector 1: N1 = 1), group 2 drives N2 through pin 2 (vector 2: 1).
    EXPECT_NE(dpc.find("1:\nOH\"(1 N1).\"\nEND_VECTOR 1\n"), std::string::npos) << dpc;
    EXPECT_NE(dpc.find("IH\"(2 N2)"), std::string::npos) << dpc;

    // The second pass starts right after DATA, also when a statement shares its line, and passes
    // over waits, operations and blocks as the first did.
    std::string text = read("app_parpins.senthik");
    text.replace(text.find("DATA\nUSE_CONFIG"), 5, "DATA ");
    text.insert(text.find("v1 USE"), "WAIT 5 us\nOPERATION\nx y\nEND_OPERATION\nBLOCK\n");
    text.insert(text.find("END_CONFIG\nEND_DATA"), "END_BLOCK\nWAIT 1ms\n");
    write("same.senthik", text);
    write("same.opt", read("app_parpins.opt"));
    ASSERT_EQ(run({"-fpt=FPGENERIC", "-fprobes=1", "app_board.gen", "same.senthik"}).exitCode, 0);
    EXPECT_EQ(brcRecords("same.brc"), brcRecords("app_parpins.brc"));
}

TEST_P(Application, LoopsAreRefusedWithParallelPinsAndFlatMemory)
{
    std::string text = read("app_parpins.senthik");
    const std::size_t at = text.find("v1 USE");
    text.insert(at, "REPEAT 2\n");
    write("pp.senthik", text);
    int line = 0;
    for (std::size_t i = 0; i < at; ++i)
        line += text[i] == '\n';
    ++line;
    qvp::ProcessResult r = run({"-parpins", "app_board.gen", "pp.senthik"});
    EXPECT_EQ(r.exitCode, 13);
    EXPECT_NE(r.output.find(" Error line " + std::to_string(line) + " : REPEAT loops not supported with parallel pins\n" +
                            errorLine(line, " not supported") + kAborted),
              std::string::npos)
        << r.output;
    EXPECT_EQ(outputs(), std::vector<std::string>{});

    std::string minimal = read("app_minimal.senthik");
    minimal.insert(minimal.find("v1 USE"), "LOOP 2\n");
    write("m.senthik", minimal);
    r = run({"-flat", "minimal.gen", "m.senthik"});
    EXPECT_EQ(r.exitCode, 13);
    EXPECT_NE(r.output.find(" LOOP not supported with \"-flat\" option\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" :  not supported\n" + kAborted), std::string::npos) << r.output;
    EXPECT_EQ(outputs(), std::vector<std::string>{});
}

TEST_P(Application, FlatProgramHasNoControlProgram)
{
    qvp::ProcessResult r = run({"-flat", "minimal.gen", "app_minimal.senthik"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string flat = read("app_minimal.bsx");
    EXPECT_NE(flags(flat) & quorvel::bsx::kFlagFlatMemory, 0u);
    const std::string flatTpm = tpm1(flat);
    ASSERT_FALSE(flatTpm.empty());
    // No call (0xEE) anywhere, and no initial jump: the program starts with the start sequence in
    // Test-Logic-Reset.
    EXPECT_EQ(flatTpm.find('\xEE'), std::string::npos);
    EXPECT_EQ(flatTpm.substr(0, 3), "\xDD\x9F\x9F");

    // A flat program loads and runs its waits in place; with Run-Test/Idle avoided a WAIT is noted.
    std::string text = read("app_minimal.senthik");
    const std::size_t at = text.find("v1 USE");
    text.insert(at, "WAIT 5 us\n");
    write("w.senthik", text);
    const int waitLine = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1;
    r = run({"-avoidstate=RTI", "minimal.gen", "w.senthik"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(" Warning line " + std::to_string(waitLine) +
                            " : WAIT After Update requires RTI state, \"-flat\" option over-ruled\n" + kCompleted),
              std::string::npos)
        << r.output;
    const std::string waits = tpm1(read("w.bsx"));
    EXPECT_NE(waits.find("\xF0" + groups(5, 4)), std::string::npos);
    EXPECT_NE(waits.find('\xB2'), std::string::npos);
    EXPECT_EQ(waits.find('\xEE'), std::string::npos);

    r = run({"minimal.gen", "app_minimal.senthik"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string calls = tpm1(read("app_minimal.bsx"));
    EXPECT_NE(calls.find('\xEE'), std::string::npos);
    EXPECT_NE(calls.substr(0, 3), "\xDD\x9F\x9F");
}

TEST_P(Application, FailuresLeaveNoFiles)
{
    std::string last = read("app_minimal.senthik");
    last.replace(last.find("(01)"), 4, "(0Q)");
    write("syntax.senthik", last);
    const qvp::ProcessResult syntax = run({"minimal.gen", "syntax.senthik"});
    EXPECT_EQ(syntax.exitCode, 13) << syntax.output;
    EXPECT_NE(syntax.output.find(" illegal vector value\n" + kAborted), std::string::npos) << syntax.output;
    EXPECT_EQ(outputs(), std::vector<std::string>{});

    // A full disk (a file-size limit that the compiler inherits): "Disk Full", exit 2.
    qvp::ProcessResult full;
    {
        qvp::FileSizeLimit limit(1);
        ASSERT_TRUE(limit.set());
        full = run({"minimal.gen", "app_minimal.senthik"});
    }
    EXPECT_EQ(full.exitCode, 2) << full.output;
    EXPECT_NE(full.output.find("Disk Full\n"), std::string::npos) << full.output;
    EXPECT_EQ(outputs(), std::vector<std::string>{});

    // Nested REPEATs above 4096: error 232.
    int base = 0;
    test("USE_CONFIG c1\nREPEAT 5000\nv1 USE a (100)\nREPEAT 4097\nv2 USE a (100)\n", base);
    const qvp::ProcessResult nested = run({"app_board.gen", "t.senthik"});
    EXPECT_EQ(nested.exitCode, 13) << nested.output;
    EXPECT_EQ(outputs(), std::vector<std::string>{});

    // Parallel pins: the DPC file goes too.
    std::string pp = read("app_parpins.senthik");
    pp.replace(pp.find("(01)"), 4, "(0)");
    write("pp.senthik", pp);
    write("pp.opt", read("app_parpins.opt"));
    const qvp::ProcessResult ppRun = run({"-fpt=FPGENERIC", "-fprobes=1", "app_board.gen", "pp.senthik"});
    EXPECT_EQ(ppRun.exitCode, 13) << ppRun.output;
    EXPECT_EQ(outputs(), std::vector<std::string>{});

    // A drop's data scan stopped in Pause-DR, which the next drop's scans would resume: the file's
    // error at its line (the line of the CNN written from the CON), never an internal error.
    fs::copy_file(std::string(QV_CNN_DIR) + "/cnn_board.gen", path("board.gen"));
    fs::copy_file(std::string(QV_FIXTURE_DIR) + "/app_cnnboard.senthik", path("board.senthik"));
    std::string cnn = readFile(std::string(QV_CNN_DIR) + "/multidrop_test.cnn");
    cnn = cnn.substr(cnn.find("TESTER_CHANNEL"));
    cnn.replace(cnn.find("MV PDR VEC TAP3"), 15, "MV PDR DR_STOP_STATE PDR VEC TAP3");
    write("board.con", "CON_SYNTAX_VERSION 1.0\n" + cnn);
    const qvp::ProcessResult paused = run({"-c", "board.gen", "board.senthik"});
    EXPECT_EQ(paused.exitCode, 13) << paused.output;
    EXPECT_NE(paused.output.find(" Error line 9 :  illegal state\n"), std::string::npos) << paused.output;
    EXPECT_EQ(paused.output.find("Internal Error"), std::string::npos) << paused.output;
    EXPECT_EQ(outputs(), std::vector<std::string>{});
}

// A run that fails keeps nothing under its output names, but what an earlier run wrote there is not
// lost: it is moved to its backup name (x.bsx -> x.!sx) before the run reads its input.
TEST_P(Application, FailedRunKeepsTheEarlierOutputsAsBackups)
{
    ASSERT_EQ(run({"minimal.gen", "app_minimal.senthik"}).exitCode, 0);
    const std::string bsx = read("app_minimal.bsx"), brc = read("app_minimal.brc"), evm = read("app_minimal.evm");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        const char* said;
        bool fullDisk;
    } cases[] = {
        {"a mistyped GEN name", {"minimal.gem.gen", "app_minimal.senthik"}, 2,
         " Error opening file \"minimal.gem.gen\"\n", false},
        {"a full disk", {"minimal.gen", "app_minimal.senthik"}, 2, "Disk Full\n", true},
    };
    for (const Case& c : cases) {
        for (const char* name : {"app_minimal.!sx", "app_minimal.!rc", "app_minimal.!vm"})
            fs::remove(path(name));
        write("app_minimal.bsx", bsx);
        write("app_minimal.brc", brc);
        write("app_minimal.evm", evm);
        qvp::ProcessResult r;
        {
            std::optional<qvp::FileSizeLimit> limit;
            if (c.fullDisk)
                limit.emplace(1);
            r = run(c.args);
        }
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << c.what << "\n" << r.output;
        EXPECT_EQ(outputs(), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(read("app_minimal.!sx"), bsx) << c.what;
        EXPECT_EQ(read("app_minimal.!rc"), brc) << c.what;
        EXPECT_EQ(read("app_minimal.!vm"), evm) << c.what;
    }
    // The next good run writes its outputs; the backups stay.
    ASSERT_EQ(run({"minimal.gen", "app_minimal.senthik"}).exitCode, 0);
    EXPECT_EQ(read("app_minimal.bsx"), bsx);
    EXPECT_EQ(read("app_minimal.!sx"), bsx);
}

// Compilations at once in one folder, of two tests and of one test twice: each ends with exit 0 and
// its own whole outputs (they shared the fixed temporary section files once, and a run said
// "completed" beside a missing or mixed BSX file).
TEST_P(Application, CompilationsAtOnceInOneFolder)
{
    write("second.senthik", read("app_board.senthik"));
    std::map<std::string, std::map<std::string, std::string>> expected;
    for (const char* test : {"app_board", "second"}) {
        ASSERT_EQ(run({"app_board.gen", std::string(test) + ".senthik"}).exitCode, 0);
        for (const char* ext : {".bsx", ".brc", ".evm"})
            expected[test][ext] = read(std::string(test) + ext);
        ASSERT_FALSE(expected[test][".bsx"].empty());
    }
    const std::string compiler = std::string(QV_BINARY_DIR) + "/bin/quorvel" + GetParam();
    qvp::ProcessOptions options;
    options.workingDirectory = dir_;
    options.inputPipe = false;
    for (int round = 0; round < 24; ++round) {
        // Even rounds: the two tests; odd rounds: the first test twice.
        const std::string tests[2] = {"app_board", round % 2 ? "app_board" : "second"};
        qvp::Process runs[2];
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(runs[i].start(compiler, {"-h", "app_board.gen", tests[i] + ".senthik"}, options))
                << runs[i].errorText();
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(runs[i].wait(), 0) << "round " << round << "\n" << runs[i].output();
            EXPECT_NE(runs[i].output().find(kCompleted), std::string::npos) << runs[i].output();
        }
        for (const std::string& test : tests)
            for (const auto& [ext, bytes] : expected[test])
                ASSERT_EQ(read(test + ext), bytes) << "round " << round << ": " << test << ext;
        std::vector<std::string> left = outputs();
        EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.rfind("__temp", 0) == 0; }), 0)
            << ::testing::PrintToString(left);
    }
}

TEST_P(Application, ConnectionFiles)
{
    // The board of the shared CNN cases with nets between board TAPs 1 and 3; the converter stand-in
    // turns board.con into board.cnn (-c).
    fs::copy_file(std::string(QV_CNN_DIR) + "/cnn_board.gen", path("board.gen"));
    fs::copy_file(std::string(QV_FIXTURE_DIR) + "/app_cnnboard.senthik", path("board.senthik"));
    struct Case {
        const char* con;
        std::vector<std::string> order; // the BRC's board TAP list
    } cases[] = {
        {"app_direct2.con", {"ORD", "3", "1", "END"}},
        {"app_cascade.con", {"ORD", "3", "1", "END"}},
        {"app_multidrop.con", {"ORD", "1", "3", "4", "END"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.con);
        for (const std::string& name : outputs())
            fs::remove(path(name));
        fs::copy_file(std::string(QV_FIXTURE_DIR) + "/" + c.con, path("board.con"), fs::copy_options::overwrite_existing);
        const qvp::ProcessResult r = run({"-c", "board.gen", "board.senthik"});
        ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(outputs(), (std::vector<std::string>{"board.brc", "board.bsx", "board.evm"}));
        const std::vector<std::string> brc = lines(read("board.brc"));
        ASSERT_GE(brc.size(), 6u);
        EXPECT_EQ(brc[5], "\"board.cnn\"");
        const auto ord = std::find(brc.begin(), brc.end(), "ORD");
        ASSERT_NE(ord, brc.end());
        EXPECT_EQ(std::vector<std::string>(ord, ord + static_cast<long>(c.order.size())), c.order);
        EXPECT_EQ(brcRecords("board.brc"), (std::vector<std::string>{"CFG c1", "ACC a 2", "END_DATA"}));
        const std::string bsx = read("board.bsx");
        EXPECT_NE(flags(bsx) & quorvel::bsx::kFlagCnnRead, 0u);
        EXPECT_EQ(read("board.evm"), section(bsx, &quorvel::bsx::BsxHeader::evm_offset, &quorvel::bsx::BsxHeader::evm_size));
    }
}

// ---- The minimal program, derived by hand ------------------------------------------------------------
//
// minimal.gen: one TAP, device U1 (IR 2 bits; EXTEST 00 and SAMPLE/PRELOAD 01 on BSREG 4, default
// 0000). app_minimal.senthik: configuration c1 (U1 EXTEST), access id a, N1 driven by cell 3 and
// sensed by cell 2, N2 driven by cell 1 and sensed by cell 0; vectors (10) and (01). Default options:
// start in Test-Logic-Reset, end in Run-Test/Idle, control-program mode. Tester TAP 1 drives board
// TAP 1: used TAPs 1, TAP mask 15, select mask S1 = 15 (0x9E), active mask 15 (0x9E).
//
// Cell positions in the 4-bit vector (position = 4 - cell - 1): N1 drive 0, N1 sense 1, N2 drive 2,
// N2 sense 3. Vector strings are written from their last character.
class MinimalProgram {
public:
    explicit MinimalProgram(bool qv5820) : qv5820_(qv5820) {}

    std::string file(const std::string& genName, const std::string& senthikName)
    {
        using B = std::initializer_list<int>;
        // Initial jump placeholder (patched at the end).
        const std::size_t jumpSize = qv5820_ ? 4 : 7;
        both(std::string(jumpSize, '\0'));

        // USE_CONFIG c1: the configuration selects only BSREG (kind 1), so the preload block and the
        // instruction block are written.
        const Pair preload = here();
        irScanEntry();
        both(B{0x01, 0x00}); // preload IR "01" (SAMPLE/PRELOAD), last character first
        both(B{0x81, 0x80}); // exit to Pause-IR
        both(B{0xDC, 0x9E, 0x9E, 0x80, 0x81, 0x81, 0x80, 0xC8}); // deselect (all active TAPs), return
        const Pair instruction = here();
        irScanEntry();
        both(B{0x00, 0x00}); // EXTEST "00"
        both(B{0x81, 0x80, 0xC8});

        // First vector group of id a: first-vector block with the working drive vector "W0W0".
        const Pair firstVector = here();
        drScanEntry();
        both(B{0x00, 0x02, 0x00, 0x02}); // "W" cells carry 0x02
        both(B{0x81, 0x80, 0xC8});
        // Vector-loop block: wait, DR scan of "W0W0" compared where the expected vector " R R" has R.
        const Pair loop = here();
        both(B{0xB2});
        drScanEntry();
        both(B{0x40, 0x02, 0x40, 0x02});
        both(B{0x81, 0x80});
        both(B{0x80, 0x80, 0x80, 0x80, 0x9C, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xAE, 0xC2, 0x80, 0xCE});
        both(B{0xDC, 0x9E, 0x9E, 0x80, 0x81, 0x81, 0x80});
        for (int s = 0; s < 2; ++s) {
            if (!qv5820_)
                t_[s] += bytes(B{0xDE, 0x80, 0x80});
            t_[s] += '\xE0' + groups(loop.at[s], 3);
        }
        both(B{0xC8});
        // Shared subroutines, written at their first call: deselect, then the drive group.
        const Pair deselect = here();
        both(B{0xDC, 0x9E, 0x9E, 0x80, 0x81, 0x81, 0x80, 0xC8});
        const Pair drive = here();
        both(B{0x80, 0x80, 0x80, 0x80, 0x80, 0x9C, 0xC8});

        // Start sequence (Test-Logic-Reset start).
        const Pair start = here();
        both(B{0xDD, 0x9F, 0x9F, 0x81, 0x81, 0x81, 0x81, 0x81, 0xDD, 0x9F, 0x9F, 0x80});
        both('\xFA' + groups(0, 4) + '\xFE' + groups(0, 4));
        if (!qv5820_)
            both('\xF6' + groups(0, 4));
        both('\xFC' + groups(0, 4));
        if (!qv5820_)
            both('\xD6' + groups(0, 2));
        both(B{0x90});

        // Control program: wait count 1 (configuration set-up), preload block, first-vector block,
        // deselect, the instruction block that was pending, deselect, drive group, two vectors.
        both('\xF0' + groups(1, 4));
        call(preload);
        call(firstVector);
        call(deselect);
        call(instruction);
        call(deselect);
        call(drive);
        both('\xD0' + groups(1, 2));
        call(loop);

        // End sequence (Run-Test/Idle end).
        both(B{0xC6, 0x80, 0x80, 0x80});
        if (!qv5820_)
            both(B{0xDE, 0x80, 0x80});
        both(B{0xE8, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80});

        // The initial jump to the start sequence, TMS 1 form.
        for (int s = 0; s < 2; ++s) {
            std::string jump = qv5820_ ? "" : bytes(B{0xDF, 0x81, 0x81});
            jump += '\xE9';
            for (char g : groups(start.at[s], 3))
                jump += static_cast<char>(g + 1);
            t_[s].replace(0, jump.size(), jump);
        }

        // Vector memories: v1 drives N1 = 1 ("3" at position 0) and N2 = 0 ("2" at 2), v2 the
        // opposite; the group's end repeats the last drive vector. Bits from the last character.
        const std::string dvm = bytes(B{0x02, 0x01, 0x01});
        const std::string evm = bytes(B{0x02, 0x01});
        const std::string xvm = bytes(B{0x00, 0x00});

        std::string header(680, '\0');
        put32(header, 0, qv5820_ ? 0x58201020u : 0x58021000u);
        put32(header, 8, 0x00010000u | 0x10u | 0x1u); // long header, start in Test-Logic-Reset
        header.replace(16, genName.size(), genName);
        header.replace(272, senthikName.size(), senthikName);
        put32(header, 528, 1000);
        put32(header, 532, 0xF1);
        std::uint32_t offset = 680;
        const std::string* sections[] = {&t_[0], &dvm, &evm, &xvm, &t_[1]};
        const std::size_t places[] = {536, 544, 552, 560, 576};
        // File order: TPM1, TPM2, DVM, EVM, XVM.
        const int order[] = {0, 4, 1, 2, 3};
        for (int i : order) {
            put32(header, places[i], offset);
            put32(header, places[i] + 4, static_cast<std::uint32_t>(sections[i]->size()));
            offset += static_cast<std::uint32_t>(sections[i]->size());
        }
        return header + t_[0] + t_[1] + dvm + evm + xvm;
    }
    std::string evm() const { return "\x02\x01"; }

private:
    struct Pair {
        std::uint32_t at[2];
    };
    static std::string bytes(std::initializer_list<int> list)
    {
        std::string out;
        for (int b : list)
            out += static_cast<char>(b);
        return out;
    }
    static void put32(std::string& s, std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void both(const std::string& b) { t_[0] += b, t_[1] += b; }
    void both(std::initializer_list<int> list) { both(bytes(list)); }
    Pair here() const { return {{static_cast<std::uint32_t>(t_[0].size()), static_cast<std::uint32_t>(t_[1].size())}}; }
    // Scan entries select the TAP (control-program mode) and pad TPM2 with three bytes.
    void irScanEntry()
    {
        both({0xDC, 0x9E, 0x9E, 0x80, 0x81, 0x81, 0x80});
        t_[1].append(3, '\0');
    }
    void drScanEntry()
    {
        both({0xDC, 0x9E, 0x9E, 0x80, 0x81, 0x80});
        t_[1].append(3, '\0');
    }
    void call(const Pair& block)
    {
        for (int s = 0; s < 2; ++s) {
            if (!qv5820_)
                t_[s] += bytes({0xDE, 0x80, 0x80});
            t_[s] += '\xEE' + groups(block.at[s], 3);
        }
    }

    bool qv5820_;
    std::string t_[2];
};

TEST_P(Application, MinimalProgramByteForByte)
{
    const qvp::ProcessResult r = run({"minimal.gen", "app_minimal.senthik"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    MinimalProgram expected(GetParam() == "5820");
    const std::string bsx = read("app_minimal.bsx");
    const std::string want = expected.file("minimal.gen", "app_minimal.senthik");
    ASSERT_EQ(bsx.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(static_cast<int>(static_cast<unsigned char>(bsx[i])), static_cast<int>(static_cast<unsigned char>(want[i])))
            << "byte " << i;
    EXPECT_EQ(read("app_minimal.evm"), expected.evm());
    EXPECT_EQ(brcRecords("app_minimal.brc"), (std::vector<std::string>{"CFG c1", "ACC a 2", "END_DATA"}));
}

INSTANTIATE_TEST_SUITE_P(Families, Application, ::testing::Values("58x2", "5820"));

} // namespace
