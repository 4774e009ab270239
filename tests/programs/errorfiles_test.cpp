// Every program of bin/ that writes an error file, after a run that passed: a run that is refused,
// whose decode fails, or that is killed (SIGKILL, which no handler sees) while it runs must leave no
// error file that reads as a pass. Each such program removes the earlier error file when its run
// starts. The rows come from the build's own list of programs (QV_PROGRAMS_LIST): every build of the
// programmer gets the programmer's rows, and a program of the list is either a writer of error files
// with rows here or named in kWritesNoErrorFile with the reason (EveryProgramIsClassified).
//
// A kill lands inside the run at a moment the scan library stand-in's call log holds it: the log is
// a FIFO that this side reads until the moment's call is logged, then reads no more, so that the
// run waits in a later call when the signal comes.
//
// An earlier error file that the run cannot remove (the passing run's, in a sticky folder, and the
// second run another account's: nobody, run through setpriv when the test runs as root) refuses
// the run before the board is opened, naming the file and the reason: the folder stays as it was,
// and the scan library is never called.
#include <qvplatform/process.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace errorfiles {

const std::string kSource = QV_SOURCE_DIR "/../..";
const std::string kBin = QV_BINARY_DIR "/bin";

// The programs of this build that it builds and tests here (the list's "built" lines).
std::vector<std::string> programsBuiltHere()
{
    std::vector<std::string> names;
    const char* list = std::getenv("QV_PROGRAMS_LIST");
    std::ifstream in(list ? list : "");
    for (std::string name, how; in >> name >> how;)
        if (how == "built")
            names.push_back(name);
    return names;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

void copyFile(const std::string& from, const std::string& to)
{
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// How a row's second run ends: refused or failed (exit code, message), or killed at a call.
struct Row {
    std::string program;
    std::string what;
    std::function<bool(const std::string& dir)> prepare; // the folder of the passing run
    std::vector<std::string> passing;                    // the arguments of the run that passes
    std::function<void(const std::string& dir)> spoil;   // what makes the second run fail, before it
    std::vector<std::string> failing;                    // its arguments
    std::string errorFile;                               // in the row's folder
    int exit = 0;                                        // of the second run, when not killed
    std::string said;                                    // a text its output must hold
    const char* killAt = nullptr;                        // a call of the scan library: killed there
    std::vector<std::pair<std::string, std::string>> environment = {};
    bool anotherAccount = false; // the second run is another account's, in a sticky folder
};

// The text of a refusal of an earlier error file that another account's run cannot remove.
const std::string kOthersErrorFile = "it belongs to root (user 0), and in the sticky folder ";

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.program << " (" << row.what << ")";
}

// An SVF file long enough to be still under way (read and played) when a kill comes: IDCODE reads
// of the one device of one.board.
std::string longSvf()
{
    std::string text = "TRST OFF;\nENDIR IDLE;\nENDDR IDLE;\nSTATE RESET IDLE;\nSIR 5 TDI (01) TDO (01) MASK (03);\n";
    for (int i = 0; i < 5000; ++i)
        text += "SDR 32 TDI (00000000) TDO (06435041) MASK (0FFFFFFF);\n";
    return text;
}

std::vector<Row> programmerRows(const std::string& program)
{
    const bool chooses = program == "yostrel_64" || program == "yostrel";
    const std::vector<std::string> board = chooses ? std::vector<std::string>{"-iboardsim", "-aone.board"}
                                                   : std::vector<std::string>{};
    const std::vector<std::pair<std::string, std::string>> environment =
        chooses ? std::vector<std::pair<std::string, std::string>>{} : std::vector<std::pair<std::string, std::string>>{{"PIRREL_BOARD", "one.board"}};
    const auto prepare = [](const std::string& dir) {
        copyFile(kSource + "/programmer/tests/data/one.board", dir + "/one.board");
        copyFile(kSource + "/programmer/tests/data/idcode.svf", dir + "/prog.svf");
        return true;
    };
    const auto args = [board](const std::string& name) {
        std::vector<std::string> a = {"-h"};
        a.insert(a.end(), board.begin(), board.end());
        a.insert(a.end(), {"-dsvf", name});
        return a;
    };
    const auto longProgram = [](const std::string& dir) { writeFile(dir + "/prog.svf", longSvf()); };
    std::vector<Row> rows;
    rows.push_back({program, "program missing", prepare, args("prog"), {}, args("nosuch"), "error.err", 2, "nosuch.svf",
                    nullptr, environment});
    for (const char* call : {"open_sfl", "scanLdr("})
        rows.push_back({program, std::string("killed at ") + call, prepare, args("prog"), longProgram, args("prog"),
                        "error.err", 0, "", call, environment});
    rows.push_back({program, "earlier error file another account cannot remove", prepare, args("prog"), {}, args("prog"),
                    "error.err", 2, "The earlier error file error.err cannot be removed (" + kOthersErrorFile, nullptr,
                    environment, true});
    return rows;
}

std::vector<Row> svfplayRows()
{
    const auto prepare = [](const std::string& dir) {
        copyFile(kSource + "/engines/svf/tests/data/idcode.svf", dir + "/good.svf");
        std::string text = "SIR 14 TDI (3FFF);\n";
        for (int i = 0; i < 5000; ++i)
            text += "SDR 3 TDI (0) TDO (0);\n";
        writeFile(dir + "/long.svf", text);
        return true;
    };
    std::vector<Row> rows;
    rows.push_back({"svfplay", "svf missing", prepare, {"good.svf", "run.err"}, {}, {"nosuch.svf", "run.err"}, "run.err",
                    2, "nosuch.svf"});
    for (const char* call : {"open_sfl", "scanLdr("})
        rows.push_back({"svfplay", std::string("killed at ") + call, prepare, {"good.svf", "run.err"}, {},
                        {"long.svf", "run.err"}, "run.err", 0, "", call});
    rows.push_back({"svfplay", "earlier error file another account cannot remove", prepare, {"good.svf", "run.err"}, {},
                    {"good.svf", "run.err"}, "run.err", 2, "Error: Unable to open file 'run.err': " + kOthersErrorFile,
                    nullptr, {}, true});
    return rows;
}

// The x5 test compiled by one of the compilers in the folder.
std::function<bool(const std::string&)> compiledX5(const std::string& compiler)
{
    return [compiler](const std::string& dir) {
        for (const char* f : {"x5.gen", "x5.senthik", "x5.board"})
            copyFile(kSource + "/tests/data/boards/" + f, dir + "/" + f);
        qvp::Process p;
        qvp::ProcessOptions options;
        options.workingDirectory = dir;
        options.mergeErrorIntoOutput = true;
        return p.start(kBin + "/" + compiler, {"-h", "x5.gen", "x5.senthik"}, options) && p.wait() == 0;
    };
}

std::vector<Row> demoRows()
{
    std::vector<Row> rows;
    for (const char* compiler : {"quorvel5820", "quorvel58x2"}) {
        const std::string family = compiler;
        rows.push_back({"controller_demo", family + " board missing", compiledX5(compiler), {"x5.board", "x5"}, {},
                        {"nosuch.board", "x5"}, "x5.err", 3, "nosuch.board"});
        // A failed decode: a BRC file cut short, decoding a faulty board's results.
        rows.push_back({"controller_demo", family + " brc cut short", compiledX5(compiler), {"x5.board", "x5"},
                        [](const std::string& dir) {
                            const std::string brc = readFile(dir + "/x5.brc");
                            writeFile(dir + "/x5.brc", brc.substr(0, brc.size() / 2));
                        },
                        {"x5.board", "x5", "stuck N1 0"}, "x5.err", 2, "decoding"});
        // A compile that failed moved the program aside: the run says so, and where it is.
        rows.push_back({"controller_demo", family + " compile failed", compiledX5(compiler), {"x5.board", "x5"},
                        [compiler](const std::string& dir) {
                            writeFile(dir + "/x5.senthik", "not a test\n");
                            qvp::Process p;
                            qvp::ProcessOptions options;
                            options.workingDirectory = dir;
                            options.mergeErrorIntoOutput = true;
                            if (p.start(kBin + "/" + compiler, {"-h", "x5.gen", "x5.senthik"}, options))
                                p.wait();
                        },
                        {"x5.board", "x5"}, "x5.err", 3, "the last compile of the test did not finish; the program before it is kept as x5.!sx"});
    }
    rows.push_back({"controller_demo", "earlier error file another account cannot remove", compiledX5("quorvel5820"),
                    {"x5.board", "x5"}, {}, {"x5.board", "x5"}, "x5.err", 2,
                    "The earlier error file x5.err cannot be removed (" + kOthersErrorFile, nullptr, {}, true});
    return rows;
}

// Programs of the build that write no error file, with the reason.
const std::map<std::string, std::string> kWritesNoErrorFile = {
    {"boardbitbang", "a bit-bang server"},
    {"controllersim_serve", "a server of the simulated controllers"},
    {"dxphost", "the CAD host stand-in"},
    {"fakeexec", "writes only the record its environment names"},
    {"qvhost", "the host stand-in (its jobs are other programs)"},
    {"jestrak58x2_flashbsx", "writes a program"},
    {"progtool", "the outside compilers and report generators: programs and reports, read error.err"},
    {"vexatarget", "the processor run time: saves memory"},
    {"tsexec", "runs one step of a step library"},
    {"zembrel", "converts a connection file"},
    {"quorvel58x2", "a compiler"},
    {"quorvel5820", "a compiler"},
    {"harlund", "starts one program"},
    {"edifgen", "a build tool"},
    {"lurmex", "a converter"},
    {"vorsel", "a converter"},
    {"kelvash", "a converter"},
    {"murdane", "a converter"},
    {"svfplayer_versus", "a benchmark: plays into a temporary folder of its own"},
};

bool isBenchmark(const std::string& name)
{
    return name.size() > 6 && name.compare(name.size() - 6, 6, "_bench") == 0;
}

std::vector<Row> rowsOf(const std::string& program)
{
    if (program.rfind("yostrel", 0) == 0)
        return programmerRows(program);
    if (program == "svfplay")
        return svfplayRows();
    if (program == "controller_demo")
        return demoRows();
    return {};
}

std::vector<Row> table()
{
    std::vector<Row> rows;
    for (const std::string& program : programsBuiltHere())
        for (Row& row : rowsOf(program))
            rows.push_back(std::move(row));
    return rows;
}

TEST(ErrorFiles, EveryProgramIsClassified)
{
    const std::vector<std::string> programs = programsBuiltHere();
    ASSERT_FALSE(programs.empty()) << "no list of programs (QV_PROGRAMS_LIST)";
    for (const std::string& program : programs)
        EXPECT_TRUE(!rowsOf(program).empty() || kWritesNoErrorFile.count(program) || isBenchmark(program))
            << program << " has no error-file rows and is not said to write no error file";
}

class ErrorFileRow : public ::testing::TestWithParam<Row> {};

TEST_P(ErrorFileRow, NoEarlierPassIsLeft)
{
    const Row& row = GetParam();
    if (row.anotherAccount && ::geteuid() != 0)
        GTEST_SKIP() << "another account's run is started only by root: run as root to test it";
    char pattern[] = "/tmp/qv_errorfiles_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    struct Cleanup {
        std::string dir;
        ~Cleanup()
        {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } cleanup{dir};
    // A sticky folder that every account writes (as /tmp): the passing run's files are root's.
    if (row.anotherAccount) {
        ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
    }
    ASSERT_TRUE(row.prepare(dir));
    const std::string err = dir + "/" + row.errorFile;
    qvp::ProcessOptions options;
    options.workingDirectory = dir;
    options.mergeErrorIntoOutput = true;
    options.environment = row.environment;
    options.environment.push_back({"QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR});
    {
        qvp::Process passing;
        ASSERT_TRUE(passing.start(kBin + "/" + row.program, row.passing, options)) << passing.errorText();
        passing.closeInput();
        ASSERT_EQ(passing.wait(), 0) << passing.output();
        ASSERT_NE(readFile(err).find("ERRORS"), std::string::npos) << readFile(err);
        ASSERT_EQ(readFile(err).find("FAIL"), std::string::npos) << readFile(err);
    }
    if (row.spoil)
        row.spoil(dir);
    const std::string log = dir + "/calls.fifo";
    if (row.killAt) {
        ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
        options.environment.push_back({"PIRREL_CALL_LOG", log});
    }
    // Another account's run: its calls of the scan library logged outside the folder.
    const std::string calls = dir + ".calls";
    std::map<std::string, std::string> before;
    if (row.anotherAccount) {
        options.environment.push_back({"PIRREL_CALL_LOG", calls});
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            before[entry.path().filename().string()] = readFile(entry.path().string());
    }
    struct RemoveCalls {
        std::string file;
        ~RemoveCalls() { std::remove(file.c_str()); }
    } removeCalls{calls};
    std::string program = kBin + "/" + row.program;
    std::vector<std::string> arguments = row.failing;
    if (row.anotherAccount) {
        arguments.insert(arguments.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
        program = "/usr/bin/setpriv";
    }
    qvp::Process p;
    ASSERT_TRUE(p.start(program, arguments, options)) << p.errorText();
    p.closeInput();
    if (row.killAt) {
        // Read and write: the run opens the log for each line, and a reader alone would see an end
        // of file between two of them.
        const int reader = ::open(log.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        std::string calls;
        char buffer[4096];
        ssize_t n = 0;
        while (calls.find(row.killAt) == std::string::npos && (n = ::read(reader, buffer, sizeof buffer)) > 0)
            calls.append(buffer, static_cast<size_t>(n));
        EXPECT_NE(calls.find(row.killAt), std::string::npos) << calls;
        ASSERT_EQ(::kill(p.pid(), SIGKILL), 0);
        p.wait();
        ::close(reader);
        EXPECT_EQ(p.terminatingSignal(), SIGKILL) << p.output();
    } else {
        EXPECT_EQ(p.wait(), row.exit) << p.output();
        EXPECT_NE(p.output().find(row.said), std::string::npos) << p.output();
    }
    if (row.anotherAccount) {
        // Refused before the board was opened: nothing written, the earlier error file as it was.
        std::map<std::string, std::string> after;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            after[entry.path().filename().string()] = readFile(entry.path().string());
        EXPECT_EQ(after, before) << p.output();
        EXPECT_FALSE(std::filesystem::exists(calls)) << readFile(calls);
        return;
    }
    // No error file is left, or none that reads as a pass: a killed run may have put its own in
    // place only after its statements all ran, which no row's moment reaches.
    EXPECT_FALSE(std::filesystem::exists(err)) << readFile(err) << "\n--- output:\n" << p.output();
}

INSTANTIATE_TEST_SUITE_P(Table, ErrorFileRow, ::testing::ValuesIn(table()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name = info.param.program + "_" + info.param.what;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace errorfiles
