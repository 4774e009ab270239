// The programmer run as a user runs it: command line, files in, console output, files and exit
// codes out, on the simulated board through pirrel, the tool stand-ins, nulbrand with the SVF
// player, and jundar.

#include <qvplatform/process.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kBin = QV_BINARY_DIR "/bin";
const std::string kLib = QV_BINARY_DIR "/lib";
const std::string kData = QV_SOURCE_DIR "/data";

void writeFile(const std::string &name, const std::string &text)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string readFile(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string &name)
{
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

struct Result {
    int exitCode = -1;
    std::string output;
};

// One start of a tool recorded by the stand-in: its name, file, folder and arguments.
struct ToolStart {
    std::string tool, path, cwd;
    std::vector<std::string> args;
};

class E2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/yostrel_e2e_XXXXXX";
        dir_ = ::mkdtemp(pattern);
        work_ = dir_ + "/cpu";
        ::mkdir(work_.c_str(), 0755);
        env_["QV_SHARED_DATA_DIR"] = QV_SHARED_DATA_DIR;
        env_["QV_PROGTOOL_LOG"] = dir_ + "/tools.log";
    }
    void TearDown() override
    {
        const std::string command = "rm -rf '" + dir_ + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
    }

    // whileRunning is called with the program's process id once its input is closed.
    Result run(const std::string &program, std::vector<std::string> args, const std::string &input = "",
               const std::function<void(pid_t)> &whileRunning = {})
    {
        qvp::Process p;
        qvp::ProcessOptions options;
        options.workingDirectory = work_;
        options.mergeErrorIntoOutput = true;
        for (const auto &[k, v] : env_)
            options.environment.emplace_back(k, v);
        const std::string path = program.find('/') == std::string::npos ? kBin + "/" + program : program;
        EXPECT_TRUE(p.start(path, args, options)) << p.errorText();
        if (!input.empty())
            p.writeInput(input);
        p.closeInput();
        if (whileRunning)
            whileRunning(p.pid());
        Result r;
        r.exitCode = p.wait();
        r.output = p.output();
        return r;
    }

    std::string board(const char *name) const { return "-a" + kData + "/" + name; }
    std::string file(const std::string &name) const { return work_ + "/" + name; }

    std::vector<ToolStart> toolStarts() const
    {
        std::vector<ToolStart> starts;
        std::istringstream in(readFile(dir_ + "/tools.log"));
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("tool=", 0) == 0)
                starts.push_back({line.substr(5), {}, {}, {}});
            else if (line.rfind("path=", 0) == 0)
                starts.back().path = line.substr(5);
            else if (line.rfind("cwd=", 0) == 0)
                starts.back().cwd = line.substr(4);
            else if (line.rfind("arg=", 0) == 0)
                starts.back().args.push_back(line.substr(4));
        }
        return starts;
    }

    // A folder with the tool stand-in under the given names.
    std::string toolFolder(const std::string &name, std::initializer_list<const char *> tools)
    {
        const std::string folder = dir_ + "/" + name;
        ::mkdir(folder.c_str(), 0755);
        for (const char *t : tools)
            if (::symlink((kBin + "/progtool").c_str(), (folder + "/" + t).c_str()) != 0)
                ADD_FAILURE() << "cannot link " << t;
        return folder;
    }

    std::string dir_, work_;
    std::map<std::string, std::string> env_;
};

} // namespace

TEST_F(E2E, SvfProgramCompiledRunPassingAndFailing)
{
    writeFile(file("prog.svf"), readFile(kData + "/idcode.svf"));
    Result r = run("yostrel_64", {"-iboardsim", board("one.board"), "-dsvf", "prog"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("\nStart compiler\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\nStart execution\n"), std::string::npos);
    EXPECT_TRUE(exists(file("prog.jpf")) && exists(file("prog.bmk")));
    EXPECT_NE(readFile(file("error.err")).find("STATUS    PASS"), std::string::npos);
    auto starts = toolStarts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].tool, "lavrend_64");
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{"-v1", "cpu.gen", "prog.yostrel"}));
    EXPECT_EQ(starts[0].cwd, work_);
    EXPECT_EQ(starts[1].tool, "imbrel_64");
    EXPECT_EQ(starts[1].args, (std::vector<std::string>{"-v1", "-e", "prog"}));

    // Up to date: no compile; a fault on the board fails the run with the failing bits on file.
    r = run("yostrel_64", {"-h", "-iboardsim", board("one-fault.board"), "-dSVF", "-sf", "prog.yostrel"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(r.output.find("Start compiler"), std::string::npos) << r.output;
    const std::string err = readFile(file("error.err"));
    EXPECT_NE(err.find("STATUS    FAIL"), std::string::npos) << err;
    EXPECT_NE(err.find("TAP1\nSVF_LINE 7\n\n        1 \n"), std::string::npos) << err;
    starts = toolStarts();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[2].args, (std::vector<std::string>{"-h", "-sf", "-v1", "-e", "prog"}));
}

// The compiler stand-in names the design after the program's folder: a blank in that name reaches
// the project and build record files, which must still read.
TEST_F(E2E, SvfProgramInAFolderWhoseNameHasABlank)
{
    work_ = dir_ + "/my cpu";
    ::mkdir(work_.c_str(), 0755);
    writeFile(file("prog.svf"), readFile(kData + "/idcode.svf"));
    Result r = run("yostrel_64", {"-iboardsim", board("one.board"), "-dsvf", "prog"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(readFile(file("error.err")).find("STATUS    PASS"), std::string::npos) << r.output;
    r = run("yostrel_64", {"-iboardsim", board("one-fault.board"), "-dsvf", "prog"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
}

// An SVF path that is a folder, or an SVF file that fails to read part-way, fails the run with the
// player's message: never a pass of a program that was not played whole.
TEST_F(E2E, SvfFileThatCannotBeReadFailsTheRun)
{
    ASSERT_EQ(::mkdir(file("prog.svf").c_str(), 0755), 0);
    Result r = run("yostrel_64", {"-h", "-iboardsim", board("one.board"), "-dsvf", "prog"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("Error: Unable to open file 'prog.svf'"), std::string::npos) << r.output;
    EXPECT_FALSE(exists(file("error.err")));
    ASSERT_EQ(::rmdir(file("prog.svf").c_str()), 0);

    // A FIFO is no program file: refused before anything opens it (nothing writes it here), and
    // the compiler is not started. (A read that fails part-way is the SVF player's own test.)
    ASSERT_EQ(::mkfifo(file("prog.svf").c_str(), 0600), 0);
    r = run("yostrel_64", {"-h", "-iboardsim", board("one.board"), "-dsvf", "prog"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("Cannot read prog.svf: not a regular file"), std::string::npos) << r.output;
    EXPECT_FALSE(exists(file("error.err")));
    EXPECT_EQ(r.output.find("Start compiler"), std::string::npos) << r.output;
}

// An error file that is a folder can take no result: the run is refused, naming it, before the
// compiler starts or the board is opened (an application run's error.err beside the program, an
// infrastructure run's infra.err beside the GEN file); the folder stays.
TEST_F(E2E, AnErrorFileThatIsAFolderIsRefusedBeforeTheRun)
{
    writeFile(file("prog.svf"), readFile(kData + "/idcode.svf"));
    writeFile(file("cpu.gen"), "gen\n");
    const std::string log = dir_ + "/sfl.log"; // what the scan library was asked
    env_["PIRREL_CALL_LOG"] = log;
    const struct {
        const char* errorFile;
        std::vector<std::string> args;
    } cases[] = {
        {"error.err", {"-h", "-iboardsim", board("one.board"), "-dsvf", "prog"}},
        {"infra.err", {"-h", "-iboardsim", board("one.board"), "cpu.gen", "INFRA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorFile);
        ASSERT_EQ(::mkdir(file(c.errorFile).c_str(), 0755), 0);
        const Result r = run("yostrel_64", c.args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(std::string("Cannot write ") + c.errorFile + ": not a regular file"), std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("compiler"), std::string::npos) << r.output;
        EXPECT_FALSE(exists(log)) << readFile(log);
        EXPECT_TRUE(std::filesystem::is_directory(file(c.errorFile)));
        ASSERT_EQ(::rmdir(file(c.errorFile).c_str()), 0);
    }
}

// Stopped part-way by Ctrl-C (a launcher's cancel) or SIGTERM: the run does not end with 0, leaves
// no temporary and no error file, least of all the earlier run's pass. The scan library's call log
// is a FIFO that this side stops reading once the statements are under way, so the run is held
// there when the signal comes; then it is read again until the run ends.
TEST_F(E2E, AStoppedRunLeavesNoPassAndNoTemporary)
{
    std::ofstream(file("prog.svf")) << readFile(kData + "/idcode.svf");
    Result r = run("yostrel_64", {"-h", "-iboardsim", board("one.board"), "-dsvf", "prog"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_NE(readFile(file("error.err")).find("PASS"), std::string::npos);
    {
        std::ofstream out(file("prog.svf"), std::ios::app);
        for (int i = 0; i < 5000; ++i)
            out << "SDR 3 TDI (0);\n";
    }
    const std::string log = file("calls.fifo");
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    env_["PIRREL_CALL_LOG"] = log;
    // Also with the error file a link of the user's own to a file elsewhere: the link stays.
    const std::string elsewhere = dir_ + "/kept.err";
    for (const auto &[signal, linked] : {std::pair{SIGINT, false}, {SIGTERM, false}, {SIGTERM, true}}) {
        SCOPED_TRACE(std::string(signal == SIGINT ? "SIGINT" : "SIGTERM") + (linked ? ", error file a link" : ""));
        const std::string earlier = readFile(file("error.err"));
        if (linked) {
            ASSERT_EQ(::unlink(file("error.err").c_str()), 0);
            std::ofstream(elsewhere) << earlier;
            ASSERT_EQ(::symlink(elsewhere.c_str(), file("error.err").c_str()), 0);
        }
        qvp::Process p;
        qvp::ProcessOptions options;
        options.workingDirectory = work_;
        options.mergeErrorIntoOutput = true;
        for (const auto &[k, v] : env_)
            options.environment.emplace_back(k, v);
        ASSERT_TRUE(p.start(kBin + "/yostrel_64", {"-h", "-iboardsim", board("one.board"), "-dsvf", "prog"}, options));
        p.closeInput();
        // Read and write: the library opens the log for each line.
        const int reader = ::open(log.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        std::string calls;
        char buffer[4096];
        size_t scans = 0;
        while (scans < 100) {
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n <= 0)
                break;
            calls.append(buffer, static_cast<size_t>(n));
            scans = 0;
            for (size_t at = calls.find("scanLdr("); at != std::string::npos; at = calls.find("scanLdr(", at + 1))
                ++scans;
        }
        // The earlier error file went when the run started; the run's own is not yet in place.
        EXPECT_FALSE(exists(file("error.err"))) << "the run is under way: " << readFile(file("error.err"));
        ASSERT_EQ(::kill(p.pid(), signal), 0);
        std::atomic<bool> ended{false};
        std::thread drain([&] {
            while (!ended) {
                pollfd ready{reader, POLLIN, 0};
                if (::poll(&ready, 1, 50) > 0)
                    [[maybe_unused]] const ssize_t n = ::read(reader, buffer, sizeof buffer);
            }
        });
        const int code = p.wait();
        ended = true;
        drain.join();
        ::close(reader);
        EXPECT_TRUE(p.terminatingSignal() != 0 || code != 0) << "a stopped run ended with 0\n" << p.output();
        EXPECT_FALSE(exists(file("error.err"))) << "a stopped run left an error file\n" << p.output();
        EXPECT_NE(p.output().find("Run stopped: no result; the error file error.err is not kept"), std::string::npos)
            << p.output();
        EXPECT_EQ(std::filesystem::is_symlink(file("error.err")), linked);
        for (const std::string &folder : {work_, dir_})
            for (const auto &entry : std::filesystem::directory_iterator(folder))
                for (const char *temporary : {".error.err.", ".kept.err."})
                    EXPECT_NE(entry.path().filename().string().rfind(temporary, 0), 0u) << "left: " << entry.path();
        std::ofstream(file("error.err")) << earlier;
    }
}

// A run stopped while its compiler or its report generator runs says that it was stopped and keeps
// no error file; a compiler that ended by the stop is no failed compile ("Compilation failed,
// status : 130" would send the engineer to the program). The tool is held until the stop came.
TEST_F(E2E, AStopDuringTheCompileOrTheReportSaysTheRunWasStopped)
{
    writeFile(file("cpu.gen"), readFile(kData + "/one.gen"));
    const std::string go = dir_ + "/go";
    for (const char *phase : {"compile", "report"})
        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(phase) + (signal == SIGINT ? ", SIGINT" : ", SIGTERM"));
            // The report alone: the patterns are compiled (and up to date) before.
            ::unlink(file("infra.pat").c_str());
            if (std::string(phase) == "report") {
                ASSERT_EQ(run("yostrel_64", {"-h", "-iboardsim", board("one.board"), "infra"}).exitCode, 0);
            }
            ::unlink(go.c_str());
            ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
            env_["QV_PROGTOOL_HOLD"] = go;
            int hold = -1;
            const Result r = run("yostrel_64", {"-h", "-iboardsim", board("one.board"), "infra"}, "", [&](pid_t pid) {
                hold = ::open(go.c_str(), O_WRONLY | O_CLOEXEC); // returns once the tool is held
                ::kill(pid, signal);
            });
            env_.erase("QV_PROGTOOL_HOLD");
            if (hold >= 0)
                ::close(hold);
            EXPECT_EQ(r.exitCode, 2) << r.output;
            EXPECT_NE(r.output.find("Run stopped: no result; the error file infra.err is not kept"), std::string::npos)
                << r.output;
            EXPECT_EQ(r.output.find("Compilation failed"), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("ilstrand_64: report"), std::string::npos) << r.output;
            EXPECT_FALSE(exists(file("infra.err")));
        }
}

// The SVF lines of an error file's entries, in file order.
std::vector<int> svfLinesOf(const std::string &errorFile)
{
    std::vector<int> lines;
    std::istringstream in(errorFile);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("SVF_LINE ", 0) == 0)
            lines.push_back(std::stoi(line.substr(9)));
    return lines;
}

// A programmable device's erase-program-verify file in the shape its vendor's tools write it
// (svfcpld.svf): erase and program waits in RUNTEST ... SEC, rows read back bit-reversed, a
// configuration row reached under a second ISC_ENABLE value, masks, the USERCODE checked at the
// end. It passes on the good board; a stuck bit fails its row's verify and nothing else; waits
// shorter than the device needs lose the programming, so the first verify fails.
TEST_F(E2E, VendorShapedIscSvfProgramsAndVerifiesOnTheSimulatedDevice)
{
    const std::string isc = QV_SOURCE_DIR "/../../tests/data/isc1532";
    writeFile(file("cpld.svf"), readFile(isc + "/svfcpld.svf"));
    const std::string good = readFile(isc + "/svfcpld.board");
    ASSERT_NE(good.find("device U1 svfcpld.bsd "), std::string::npos);
    auto boardWith = [&](const std::string &name, const std::string &from, const std::string &to,
                         const std::string &extra) {
        std::string text = good;
        text.replace(text.find("svfcpld.bsd"), 11, isc + "/svfcpld.bsd");
        if (!from.empty()) {
            EXPECT_NE(text.find(from), std::string::npos) << from;
            text.replace(text.find(from), from.size(), to);
        }
        writeFile(file(name), text + extra);
        return "-a" + file(name);
    };

    Result r = run("yostrel_64", {"-h", "-iboardsim", "-a" + isc + "/svfcpld.board", "-dsvf", "cpld"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::string err = readFile(file("error.err"));
    EXPECT_NE(err.find("STATUS    PASS"), std::string::npos) << err;

    // row 4 (A5A5C3C35A) has bit 1 set: held at 0, it fails the verify of row 4 (line 110) alone
    r = run("yostrel_64", {"-h", "-iboardsim", boardWith("stuck.board", "", "", "fault stuckbit U1 4 1 0\n"), "-dsvf",
                           "cpld"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    err = readFile(file("error.err"));
    EXPECT_NE(err.find("STATUS    FAIL"), std::string::npos) << err;
    EXPECT_EQ(svfLinesOf(err), std::vector<int>{110}) << err;

    // programming needs 5 ms where the file waits 2 ms: every row stays erased; the first row's
    // verify (line 90) is the first failure
    r = run("yostrel_64", {"-h", "-iboardsim", boardWith("slow.board", "programtime=100/1500", "programtime=100/5000", ""),
                           "-dsvf", "cpld"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    err = readFile(file("error.err"));
    const std::vector<int> lines = svfLinesOf(err);
    ASSERT_FALSE(lines.empty()) << err;
    EXPECT_EQ(lines.front(), 90) << err;

    // a board that gives the device no ISC logic: the file fails at every verify, and before those
    // failures the run says that the simulated device has no such logic and how the board gives it
    const std::string iscLine = good.substr(good.find("isc U1 "));
    r = run("yostrel_64", {"-h", "-iboardsim", boardWith("noisc.board", iscLine, "", ""), "-dsvf", "cpld"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    const size_t note = r.output.find("boardsim: device U1 takes ISC_ENABLE, but the simulated device has no ISC logic");
    ASSERT_NE(note, std::string::npos) << r.output;
    EXPECT_LT(note, r.output.find("STATUS FAIL")) << r.output;
    EXPECT_NE(r.output.find("isc line after the device's"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("(isc U1 words=N databits=N"), std::string::npos) << r.output;
}

// The help leads a user without controller hardware to the simulated board, in the way the build
// takes it: -i and -a, -a alone (a fixed controller kind), or PIRREL_BOARD for the builds that take
// no interface text. Those builds, run without a board, are told only of the variable, and run on
// the board it names.
TEST_F(E2E, HelpNamesTheSimulatedBoard)
{
    const struct {
        const char *build, *way, *example;
    } builds[] = {
        {"yostrel_64", "-iboardsim -a<board file> runs the program on the", "yostrel_64 -iboardsim -aone.board -dsvf prog"},
        {"yostrel", "-iboardsim -a<board file> runs the program on the", "yostrel -iboardsim -aone.board -dsvf prog"},
        {"yostrel5820_64", "-a<board file> runs the program on the simulated", "yostrel5820_64 -aone.board -dsvf prog"},
        {"yostrel_di050", "PIRREL_BOARD=<board file> runs the program on the",
         "PIRREL_BOARD=one.board yostrel_di050 -dsvf prog"},
        {"yostrel_hssub", "PIRREL_BOARD=<board file> runs the program on the",
         "PIRREL_BOARD=one.board yostrel_hssub -dsvf prog"},
    };
    for (const auto &b : builds) {
        SCOPED_TRACE(b.build);
        const Result r = run(b.build, {"--help"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find(std::string(" usage: ") + b.build), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(std::string(" Without controller hardware: ") + b.way), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(b.example), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("outside/boardsim/README.md"), std::string::npos) << r.output;
    }
    writeFile(file("prog.svf"), readFile(kData + "/idcode.svf"));
    for (const char *build : {"yostrel_di050", "yostrel_hssub"}) {
        SCOPED_TRACE(build);
        env_.erase("PIRREL_BOARD");
        Result r = run(build, {"-h", "-dsvf", "prog"});
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find("no board file: set PIRREL_BOARD to the board file"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("interface text or"), std::string::npos) << r.output;
        env_["PIRREL_BOARD"] = kData + "/one.board";
        r = run(build, {"-h", "-dsvf", "prog"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
}

TEST_F(E2E, GangedRunReportsFailingTapsInTheExitCode)
{
    writeFile(file("prog.svf"), readFile(kData + "/idcode.svf"));
    Result r = run("yostrel_64", {"-iboardsim", board("gang-fault13.board"), "-dsvf", "-gGANG=13", "-G13", "prog"});
    EXPECT_EQ(r.exitCode, 0x51) << r.output;
    EXPECT_FALSE(exists(file("error.err")));
    r = run("yostrel_64", {"-h", "-iboardsim", board("gang.board"), "-dsvf", "-gGANG=13", "-G13", "prog"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The project was compiled once; the second run found it up to date.
    EXPECT_EQ(toolStarts().size(), 1u);
    // -M2 frames the status lines for the plug-ins.
    r = run("yostrel_64", {"-h", "-M2", "-iboardsim", board("gang-fault13.board"), "-dsvf", "-gGANG=13", "-G13", "prog"});
    EXPECT_EQ(r.exitCode, 0x51);
    EXPECT_EQ(r.output.rfind("\x1b[5m\nStart execution\x1b[0m", 0), 0u) << r.output;
}

// Ganged runs on boards with a wrong identification code on some TAPs: the pattern path (-d5) gives
// the exit codes of the SVF path, a faulty TAP in the gang fails in its bit, one outside it nowhere.
TEST_F(E2E, GangedPatternProgramsFailTheirOwnTaps)
{
    writeFile(file("prog.svf"), readFile(kData + "/idcode.svf"));
    writeFile(file("prog.yostrel"), readFile(kData + "/idcode.yostrel"));
    const std::string gang = readFile(kData + "/gang.board");
    const char *wrong[] = {"", "fault idcode A1 0x16435043\n", "fault idcode B1 0x16435043\n",
                           "fault idcode C1 0x26435045\n"};
    const struct {
        std::vector<int> faulty;
        int g12, g13, g123;
    } cases[] = {
        {{}, 0, 0, 0},
        {{1}, 0x11, 0x11, 0x11},
        {{2}, 0x21, 0, 0x21},
        {{3}, 0, 0x41, 0x41},
        {{1, 3}, 0x11, 0x51, 0x51},
    };
    for (const auto &c : cases) {
        std::string text = gang;
        std::string name = "gang";
        for (int tap : c.faulty) {
            text += wrong[tap];
            name += "-" + std::to_string(tap);
        }
        writeFile(file(name + ".board"), text);
        for (const auto &[taps, expected] : {std::pair<const char *, int>{"12", c.g12}, {"13", c.g13}, {"123", c.g123}})
            for (const char *path : {"-d5", "-dsvf"}) {
                SCOPED_TRACE(name + " -G" + taps + " " + path);
                const Result r = run("yostrel_64", {"-h", "-iboardsim", "-a" + file(name + ".board"), path,
                                                    std::string("-gGANG=") + taps, std::string("-G") + taps, "prog"});
                EXPECT_EQ(r.exitCode, expected) << r.output;
            }
    }
}

// A run killed while its compiler works (the programmer alone, or its process group): the compiler
// ends with it, writes nothing after it, and the next run in the folder finds none of its files.
TEST_F(E2E, AKilledRunTakesItsCompilerWithIt)
{
    writeFile(file("prog.svf"), readFile(kData + "/idcode.svf"));
    const std::string go = dir_ + "/go";
    env_["QV_PROGTOOL_HOLD"] = go;
    env_["BST64"] = toolFolder("bst", {"lavrend_64", "imbrel_64"}); // the tools found as installed
    for (const bool group : {false, true}) {
        SCOPED_TRACE(group ? "process group killed" : "programmer killed");
        ::unlink((dir_ + "/tools.log").c_str());
        ::unlink(go.c_str());
        ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
        int hold = -1;
        int compiler = -1; // a descriptor of the compiler's process
        const Result r = run("yostrel_64", {"-h", "-iboardsim", board("one.board"), "-dsvf", "prog"}, "", [&](pid_t pid) {
            hold = ::open(go.c_str(), O_WRONLY | O_CLOEXEC); // returns once the compiler is held
            const std::string log = readFile(dir_ + "/tools.log");
            const size_t at = log.find("\npid=");
            if (at != std::string::npos)
                compiler = static_cast<int>(::syscall(SYS_pidfd_open, std::atoi(log.c_str() + at + 5), 0));
            ::kill(group ? -pid : pid, SIGKILL);
        });
        EXPECT_EQ(r.exitCode, -1);
        ASSERT_GE(hold, 0);
        ASSERT_GE(compiler, 0);
        // A compiler left alive goes on now, writes its files and ends: the wait ends either way.
        ::close(hold);
        pollfd ended{compiler, POLLIN, 0};
        while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(compiler);
        EXPECT_FALSE(exists(file("prog.jpf")));
        EXPECT_FALSE(exists(file("prog.bmk")));
        ASSERT_FALSE(toolStarts().empty());
        EXPECT_EQ(toolStarts().front().path, dir_ + "/bst/lavrend_64");
    }
    env_.erase("QV_PROGTOOL_HOLD");
    const Result r = run("yostrel_64", {"-h", "-iboardsim", board("one.board"), "-dsvf", "prog"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST_F(E2E, PatternRunsReadOnlyFailingAndWithoutReport)
{
    writeFile(file("prog.yostrel"), readFile(kData + "/idcode.yostrel"));
    // Read-only (-pu): failures found count as passed.
    Result r = run("yostrel_64", {"-h", "-M", "-iboardsim", board("one-fault.board"), "-d5", "-pu", "prog"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("\x1b[5m\nexecution finished.  \x1b[0m"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("IDCODE TAP1"), std::string::npos) << r.output; // information dropped
    EXPECT_TRUE(exists(file("prog.pat")));
    // Without actions every section runs: the failing bit counts.
    r = run("yostrel_64", {"-h", "-M", "-iboardsim", board("one-fault.board"), "-d5", "prog"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("execution FAILED. number of errors: 1  "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("IDCODE TAP1: 0x16435043"), std::string::npos) << r.output;
    // -ne: the result line instead of the report generator.
    const size_t before = toolStarts().size();
    r = run("yostrel_64", {"-h", "-ne", "-iboardsim", board("one-fault.board"), "-d5", "prog"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("\nExecution : FAILED               \n\n"), std::string::npos) << r.output;
    EXPECT_EQ(toolStarts().size(), before);
    r = run("yostrel_64", {"-h", "-ne", "-iboardsim", board("one.board"), "-d5", "prog"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Execution : PASSED               \n"), std::string::npos) << r.output;
    // The actions recorded with the program serve when the command line has none.
    r = run("yostrel_64", {"-h", "-M", "-nf", "-iboardsim", board("one-fault.board"), "-d5", "prog"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    writeFile(file("prog.bmk"), "SYNTAX_VERSION 1\nDESIGN d\nTEST t\nINPUT_FILES\nEND_INPUT_FILES\nOPTIONS -pu ;\n");
    r = run("yostrel_64", {"-h", "-M", "-nf", "-iboardsim", board("one-fault.board"), "-d5", "prog"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("execution finished.  "), std::string::npos) << r.output;
}

TEST_F(E2E, UsageErrorsWithTheirLines)
{
    const std::string g = "-g" + std::string(400, 'x');
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"-h"}, "No Program name specified"},
        {{"-h", "prog"}, "Controller not specified; -i option missing"},
        {{"-h", "-iX", "-Qabcdefghijklmnopqrstuvwxyz", "prog"}, "-Qabcdefghijklmnopqrstu: invalid parameter"},
        {{"-h", "-iX", "a", "b", "c"}, "c: program name already specified"},
        {{"-h", "-iX", g, g, g, "prog"}, g.substr(0, 23) + ": too many global parameters"},
        {{"-h", "-iX", "-G12", "-pu", "-d5", "prog"}, "-pu (read usercode) parameter not allowed together with -G (ganging)"},
        {{"-h", "-iX", "-G12", "-pr", "-d5", "prog"}, "-pr (readback) parameter not allowed together with -G (ganging)"},
        {{"-h", "-iX", "-G12", "-sd", "prog"}, "-sd (show diagnostics) parameter not allowed together with -G (ganging)"},
        {{"-h", "-iX", "-G12", "-sf", "prog"}, "-sf (show failures) parameter not allowed together with -G (ganging)"},
        {{"-h", "-iX", "-start=RTI", "prog"}, "-start=RTI parameter only allowed together with -nr (no reset at start)"},
        {{"-h", "-iX", "-Cd6Format", "prog"}, "-Cd6Format parameter only allowed together family 11"},
    };
    for (const Case &c : cases) {
        const Result r = run("yostrel_64", c.args);
        EXPECT_EQ(r.exitCode, 2) << c.line;
        EXPECT_EQ(r.output.rfind(c.line + "\n\n usage: yostrel_64 [-a<a>]", 0), 0u) << r.output;
        EXPECT_EQ(r.output.find("--- internal options ---"), std::string::npos);
    }
    // -pu with ganging is allowed in family 11.
    EXPECT_EQ(run("yostrel_64", {"-h", "-iX", "-G12", "-pu", "-d11", "-nf", "prog"}).output.find("not allowed"),
              std::string::npos);
    // Banner first, then the error; -X? adds the internal options; -v0 prints nothing.
    Result r = run("yostrel_64", {"-X?"});
    EXPECT_EQ(r.exitCode, 2);
    const size_t title = r.output.find("General Boundary Scan Programmer\n");
    EXPECT_NE(title, std::string::npos);
    EXPECT_LT(title, r.output.find("No Program name specified\n\n usage: yostrel_64"));
    EXPECT_NE(r.output.find("--- internal options ---\n"), std::string::npos);
    r = run("yostrel_64", {"-v0"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.output, "");
    // A fixed-kind build has no -i and names its own program in the usage line.
    r = run("yostrel_hssub", {"-h", "-iX", "prog"});
    EXPECT_EQ(r.output.rfind("-iX: invalid parameter\n\n usage: yostrel_hssub [-Cd6Format]", 0), 0u) << r.output;
}

TEST_F(E2E, ToolArgumentVectorsAndEcho)
{
    const std::string tools = toolFolder("tools", {"rxm5_64", "ostvar5_64", "hembrik_64", "ilstrand_64"});
    env_["BST64"] = tools;
    writeFile(file("prog.yostrel"), readFile(kData + "/idcode.yostrel"));
    Result r = run("yostrel_64", {"-h", "-Xx", "-iboardsim", board("one.board"), "-d5", "-pw", "-ga,b", "prog"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    auto starts = toolStarts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].path, tools + "/rxm5_64");
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{"-v1", "-h", "-pw", "a", "b", "cpu.gen", "prog.yostrel"}));
    EXPECT_NE(r.output.find(tools + "/rxm5_64 rxm5_64 -v1 -h -pw \"a\" \"b\" \"cpu.gen\" \"prog.yostrel\"\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(starts[1].args, (std::vector<std::string>{"-h", "-v1", "-e", "prog"}));

    // Infrastructure: verbosity 2 passes an empty argument; the full GEN path is handed over.
    writeFile(file("cpu.gen"), readFile(kData + "/one.gen"));
    r = run("yostrel_64", {"-v2", "-h", "-trst_msb=X", "-iboardsim", board("one.board"), "INFRA"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Start compiler hebmrik_64\n"), std::string::npos) << r.output;
    starts = toolStarts();
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_EQ(starts[2].tool, "hembrik_64");
    EXPECT_EQ(starts[2].args, (std::vector<std::string>{"", "-h", "-trst_msb=X", work_ + "/cpu.gen"}));
    EXPECT_EQ(starts[3].tool, "ilstrand_64");
    EXPECT_EQ(starts[3].args, (std::vector<std::string>{"-h", "", "-e", "cpu.gen", "INFRA"}));
    // The infrastructure patterns are up to date now; -v0 passes "-v2".
    r = run("yostrel_64", {"-v0", "-trst_msb=X", "-iboardsim", board("one.board"), "capture"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    starts = toolStarts();
    ASSERT_EQ(starts.size(), 5u);
    EXPECT_EQ(starts[4].args, (std::vector<std::string>{"-v2", "-e", "cpu.gen", "capture"}));
    // A changed run option recompiles them.
    r = run("yostrel_64", {"-v1", "-iboardsim", board("one.board"), "-M2", "Ident"});
    EXPECT_EQ(toolStarts()[5].args, (std::vector<std::string>{"-v1", work_ + "/cpu.gen"}));
    EXPECT_NE(r.output.find("\x1b[5m\nexecution PASSED.  \x1b[0m"), std::string::npos) << r.output;
}

// An infrastructure run whose GEN file lies in another folder writes its error file (infra.err)
// beside the GEN file, and its report is made from that file: on a good and a failing board the report and the
// exit code are this run's, never those of an error file an earlier run left in the current folder.
TEST_F(E2E, AnInfrastructureReportReadsTheErrorFileBesideItsGenFile)
{
    const std::string shared = dir_ + "/shared/Z1";
    ASSERT_EQ(std::system(("mkdir -p '" + shared + "'").c_str()), 0);
    writeFile(shared + "/Z1.gen", readFile(kData + "/one.gen"));
    // The infrastructure test reads the identification code.
    writeFile(shared + "/infra.src", "IR 5 TDI 01 TDO 01 MASK 03\nDR 32 TDI 0 TDO 06435041 MASK 0FFFFFFF\n");
    const std::string earlier = "STATUS EARLIER\nERRORS 7\n";
    writeFile(file("error.err"), earlier);
    // An application's error file beside the GEN file, which the infrastructure run leaves alone.
    const std::string application = "STATUS APPLICATION\nERRORS 3\n";
    writeFile(shared + "/error.err", application);
    const struct {
        const char* board;
        int exitCode;
        const char* report;
    } cases[] = {
        {"one.board", 0, "report of INFRA: STATUS PASS, ERRORS 0"},
        {"one-fault.board", 1, "report of INFRA: STATUS FAIL, ERRORS 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board);
        const Result r = run("yostrel_64", {"-h", "-iboardsim", board(c.board), "../shared/Z1/Z1.gen", "INFRA"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_NE(r.output.find(c.report), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("EARLIER"), std::string::npos) << r.output;
        EXPECT_EQ(readFile(file("error.err")), earlier) << "the current folder's file is not this run's";
        EXPECT_NE(readFile(shared + "/infra.err").find("DESIGN           Z1"), std::string::npos);
        EXPECT_EQ(readFile(shared + "/error.err"), application) << "the application's error file beside the GEN file";
    }
}

// The infrastructure run of a GEN file without test sources of its own: the infrastructure
// compiler makes the scans each test's name says from the GEN file's devices (x5.gen: U2 and U1
// on TAP1, U3 on TAP2, all with TRST), so each test passes the good board and fails the chain
// faults it covers: a broken TDO anywhere, a wrong IDCODE (ident, and trst, which reads the
// IDCODE a TRST brings back), a TRST pin the board ties off (trst). A GEN file that does not read
// fails the compile (no pattern that tests nothing).
TEST_F(E2E, AnInfrastructureRunTestsTheChainOfItsGenFile)
{
    const std::string boards = QV_SOURCE_DIR "/../../tests/data/boards/";
    writeFile(file("x5.gen"), readFile(boards + "x5.gen"));
    const std::string good = readFile(boards + "x5.board");
    const struct {
        const char *what;
        std::string board;
        int infra, capture, ident, trst; // exit codes
    } cases[] = {
        {"a good board", good, 0, 0, 0, 0},
        {"U2's TDO open (nearest TDO)", good + "fault broken U2\n", 1, 1, 1, 1},
        {"U1's TDO open (behind U2)", good + "fault broken U1\n", 1, 1, 1, 1},
        {"U2's TDO held low", good + "fault broken U2 0\n", 1, 1, 1, 1},
        {"U3's TDO open (TAP2)", good + "fault broken U3\n", 1, 1, 1, 1},
        {"a wrong IDCODE", good + "fault idcode U3 0x26482045\n", 1, 0, 1, 1},
        {"U1's TRST pin tied off", std::regex_replace(good, std::regex("idcode 0x16435041"), "idcode 0x16435041 notrst"),
         1, 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(file("x5.board"), c.board);
        const std::pair<const char *, int> programs[] = {
            {"infra", c.infra}, {"capture", c.capture}, {"ident", c.ident}, {"trst", c.trst}};
        for (const auto &[program, exitCode] : programs) {
            SCOPED_TRACE(program);
            const Result r = run("yostrel_64", {"-h", "-iboardsim", "-a" + file("x5.board"), "x5.gen", program});
            EXPECT_EQ(r.exitCode, exitCode) << r.output;
            EXPECT_NE(r.output.find(std::string("ilstrand_64: report of ") + program + ": STATUS " +
                                    (exitCode == 0 ? "PASS, ERRORS 0" : "FAIL, ERRORS ")),
                      std::string::npos)
                << r.output;
        }
    }
    // With -c the connection file's direct channels carry the scans; without TRST_FREE there is no
    // TRST test (no trst pattern, none in infra); a cascade is refused by name.
    writeFile(file("x5.board"), good + "fault broken U3\n");
    const std::string channels = "TESTER_CHANNEL TAP1\n  TAP1\nEND_TESTER_CHANNEL\nTESTER_CHANNEL TAP2\n  TAP2\n"
                                 "END_TESTER_CHANNEL\n";
    writeFile(file("x5.con"), "CON_SYNTAX_VERSION 1.0\nTRST_FREE\n" + channels);
    for (const char *program : {"infra", "trst"}) {
        const Result r = run("yostrel_64", {"-h", "-c", "-iboardsim", "-a" + file("x5.board"), "x5.gen", program});
        EXPECT_EQ(r.exitCode, 1) << r.output;
    }
    writeFile(file("x5.board"), good);
    writeFile(file("x5.con"), "CON_SYNTAX_VERSION 1.0\n" + channels);
    Result r = run("yostrel_64", {"-h", "-c", "-iboardsim", "-a" + file("x5.board"), "x5.gen", "infra"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("TRST test not possible with this CON file"), std::string::npos) << r.output;
    EXPECT_FALSE(exists(file("trst.pat")));
    EXPECT_EQ(readFile(file("infra.pat")).find("TRST\n"), std::string::npos) << readFile(file("infra.pat"));
    writeFile(file("x5.con"), "CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1\n  IR_SHIFT 9 TAP1 END_IR_SHIFT\n"
                              "  DR_SHIFT 2 TAP1 END_DR_SHIFT\nEND_TESTER_CHANNEL\nTESTER_CHANNEL TAP2\n  TAP2\n"
                              "END_TESTER_CHANNEL\n");
    r = run("yostrel_64", {"-h", "-c", "-iboardsim", "-a" + file("x5.board"), "x5.gen", "infra"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("tester TAP 1 of " + file("infra.cnn") + " is a cascade"), std::string::npos) << r.output;

    writeFile(file("bad.gen"), "SYNTAX_VERSION 1.0\nDESIGN bad\nSERIAL_CHANNEL TAP1\n");
    for (const char *pattern : {"infra.pat", "capture.pat", "ident.pat", "trst.pat"})
        ::unlink(file(pattern).c_str());
    r = run("yostrel_64", {"-h", "-iboardsim", "-a" + file("x5.board"), "bad.gen", "infra"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("hembrik_64: cannot read GEN file '" + file("bad.gen") + "': "), std::string::npos) << r.output;
    EXPECT_FALSE(exists(file("infra.pat")));
    EXPECT_FALSE(exists(file("infra.err")));
}

// The report generators read the error file as its writer wrote it: the pattern library's STATUS
// line, the result decoder's flags and count (no STATUS line: a failing infrastructure decode). A
// file that holds no verdict makes no report (exit 1, so the programmer ends with 2), never
// "STATUS unknown" with 0.
TEST_F(E2E, TheReportGeneratorsReadTheVerdictAsTheWriterWroteIt)
{
    const std::string decoder = "! korvid5820 result decoder 1.0\n! FLAGS \nSYNTAX_VERSION 1.3\nDESIGN  x5\n"
                                "TEST    INFRA    \n\nINPUT_FILES\nGEN_FILE \"x5.gen\"\nSENTHIK_FILE NONE\nCNN_FILE NONE\n"
                                "END_INPUT_FILES\n\n";
    const struct {
        const char *what;
        std::string file;
        int exitCode;
        const char *said;
    } cases[] = {
        {"the pattern library's pass", "SYNTAX_VERSION   1.3\nSTATUS    PASS\n\nERRORS    0\nEND_ERRORS\n", 0,
         "STATUS PASS, ERRORS 0\n"},
        {"the decoder's failure", decoder + "ERRORS 2\n                       \nTRST     TAP1 0\nTRST     TAP1 4\nEND_ERRORS\n", 0,
         "STATUS FAIL, ERRORS 2\n"},
        {"the decoder's pass", decoder + "ERRORS 0                        \nEND_ERRORS\n", 0, "STATUS PASS, ERRORS 0\n"},
        {"cut short", decoder + "ERRORS 0\n", 1, "ends before END_ERRORS"},
        {"no verdict", "SYNTAX_VERSION 1.3\nERRORS 2\nEND_ERRORS\n", 1, "neither a STATUS line nor"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(file("error.err"), c.file);
        writeFile(file("infra.err"), c.file);
        for (const std::vector<std::string> &tool : {std::vector<std::string>{"ilstrand_64", "-e", "cpu.gen", "INFRA"},
                                                     std::vector<std::string>{"ostvar5_64", "-e", "prog"}}) {
            SCOPED_TRACE(tool[0]);
            const Result r = run(tool[0], std::vector<std::string>(tool.begin() + 1, tool.end()));
            EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
            EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("unknown"), std::string::npos) << r.output;
        }
    }
}

TEST_F(E2E, ToolLookupOrderAndExitCodes)
{
    // A copy of the programmer in a folder without tools, started from a folder that holds one: the
    // current folder is never searched, relative PATH entries neither; an absolute PATH entry is.
    const std::string own = dir_ + "/own";
    ::mkdir(own.c_str(), 0755);
    writeFile(own + "/yostrel_64", readFile(kBin + "/yostrel_64"));
    ::chmod((own + "/yostrel_64").c_str(), 0755);
    for (const char *t : {"rxm5_64"})
        if (::symlink((kBin + "/progtool").c_str(), (work_ + "/" + t).c_str()) != 0)
            ADD_FAILURE();
    writeFile(file("prog.yostrel"), readFile(kData + "/idcode.yostrel"));
    env_["PATH"] = std::string(".:cpu::/usr/bin:/bin");
    env_["LD_LIBRARY_PATH"] = kLib; // the copy finds the libraries of the build
    env_["BST64"] = "";
    Result r = run(own + "/yostrel_64", {"-h", "-Xx", "-iboardsim", board("one.board"), "-d5", "prog"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find(own + "/rxm5_64 rxm5_64 -v1 -h \"cpu.gen\" \"prog.yostrel\"\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Cannot execute rxm5_64, error code 2\n\n"), std::string::npos) << r.output;
    EXPECT_TRUE(toolStarts().empty());
    const std::string onPath = toolFolder("onpath", {"rxm5_64", "ostvar5_64"});
    env_["PATH"] = ".:" + onPath;
    r = run(own + "/yostrel_64", {"-h", "-iboardsim", board("one.board"), "-d5", "prog"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ASSERT_FALSE(toolStarts().empty());
    EXPECT_EQ(toolStarts()[0].path, onPath + "/rxm5_64");

    // BST64 first, then the programmer's own folder.
    const std::string first = toolFolder("first", {"rxm5_64"});
    env_["BST64"] = first;
    r = run("yostrel_64", {"-h", "-Xf", "-ne", "-iboardsim", board("one.board"), "-d5", "prog"});
    EXPECT_EQ(toolStarts().back().path, first + "/rxm5_64");
    env_["BST64"] = dir_ + "/none";
    r = run("yostrel_64", {"-h", "-Xf", "-ne", "-iboardsim", board("one.board"), "-d5", "prog"});
    EXPECT_EQ(toolStarts().back().path, kBin + "/rxm5_64");

    struct Case {
        std::vector<std::string> env;
        std::vector<std::string> args;
        int exitCode;
        std::string text;
    } cases[] = {
        {{"QV_PROGTOOL_EXIT_rxm5_64=10"}, {"-d5"}, 2, "Memory allocation error\n"},
        {{"QV_PROGTOOL_EXIT_rxm5_64=7"}, {"-d5"}, 2, "Compilation failed, status : 7\n\n"},
        {{"QV_PROGTOOL_EXIT_rxm5_64=12"}, {"-d5", "-v2"}, 3, "\nWarnings found, restart to continue\n"},
        {{"QV_PROGTOOL_EXIT_rxm5_64=12", "QV_PROGTOOL_NOWRITE=1"}, {"-d5"}, 2, " could not be generated\n"},
        {{"QV_PROGTOOL_EXIT_lavrend_64=12", "QV_PROGTOOL_NOWRITE=1"}, {"-dsvf"}, 2, " could not be generated\n"},
        {{"QV_PROGTOOL_EXIT_hembrik_64=12", "QV_PROGTOOL_NOWRITE=1"}, {"-Xf", "infra"}, 2, "infra could not be generated\n"},
        {{"QV_PROGTOOL_EXIT_hembrik_64=5"}, {"-Xf", "infra"}, 2, "Compilation failed: status 5\n\n"},
        {{}, {"-d42"}, 2, "Cannot execute rxm42_64, error code 2\n\n"},
        {{}, {"-d0"}, 2, "Compiler error: Family id option (-d) not defined.\n"},
        {{"QV_PROGTOOL_EXIT_ostvar5_64=3"}, {"-Xf", "-d5"}, 2, "Start report generator\n"},
    };
    env_.erase("BST64");
    writeFile(file("cpu.gen"), "gen\n");
    writeFile(file("prog.svf"), readFile(kData + "/idcode.svf"));
    for (const Case &c : cases) {
        std::map<std::string, std::string> saved = env_;
        for (const std::string &e : c.env)
            env_[e.substr(0, e.find('='))] = e.substr(e.find('=') + 1);
        ::unlink(file("prog.pat").c_str());
        ::unlink(file("prog.jpf").c_str());
        ::unlink(file("prog.bmk").c_str());
        std::vector<std::string> args = {"-h", "-iboardsim", board("one.board")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.args.back() != "infra")
            args.push_back("prog");
        r = run("yostrel_64", args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.text << r.output;
        EXPECT_NE(r.output.find(c.text), std::string::npos) << c.text << "\n" << r.output;
        env_ = saved;
    }
}

TEST_F(E2E, ControlKeysFromAPipe)
{
    writeFile(file("prog.svf"), readFile(kData + "/idcode.svf"));
    // "q" waiting when the project polls: the run stops with status 2.
    Result r = run("yostrel_64", {"-h", "-iboardsim", board("one.board"), "-dsvf", "prog"}, "q");
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("Project execution stopped by the user"), std::string::npos) << r.output;
    // "p" pauses, "c" continues.
    r = run("yostrel_64", {"-h", "-iboardsim", board("one.board"), "-dsvf", "prog"}, "pc");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // A pattern run stops the same way.
    writeFile(file("pat.yostrel"), "DR 8 TDI 00\nREPEAT 1000\n");
    r = run("yostrel_64", {"-h", "-iboardsim", board("one.board"), "-d5", "-ne", "pat"}, "Q");
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("Pattern execution stopped by the user"), std::string::npos) << r.output;
}

// Every shipped build, run as it was built: its banner, the -a help naming its default interface,
// and which options it takes. An option a build lacks is an invalid parameter there.
TEST_F(E2E, EveryControllerBuildHasItsOptionsAndTexts)
{
    const std::vector<std::string> all = {"-iX", "-aUSB0", "-G12", "-L3.3V", "-L3.3V,,12", "-uUser0=1",
                                          "-start=TLR", "-nr", "-ns", "-qv1247"};
    using Set = std::vector<std::string>;
    const Set fixed = {"-iX"}, pod = {"-iX", "-qv1247"};
    auto plus = [](Set a, const Set &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Build {
        const char *name, *title, *aHelp;
        Set absent;
    } builds[] = {
        {"yostrel_64", "", "interface <a>\n", {"-qv1247"}},
        {"yostrel", "", "interface <a>\n", {"-qv1247"}},
        {"yostrel5820_64", "QV5820 Rapidor", "(default: PCI0)\n", fixed},
        {"yostrel5820", "QV5820 Rapidor", "(default: PCI0)\n", fixed},
        {"yostrel58x2_64", "QV58x2 Rapidor", "(default: PCI0)\n", fixed},
        {"yostrel58x2", "QV58x2 Rapidor", "(default: PCI0)\n", fixed},
        {"yostrel_poly_64", "Polyhub", "multi-controller definition\n", plus(pod, {"-G12"})},
        {"yostrel_poly", "Polyhub", "multi-controller definition\n", plus(pod, {"-G12"})},
        {"yostrel6806_64", "QV6806 Controller", "(default: USB0)\n", plus(pod, {"-G12", "-uUser0=1"})},
        {"yostrel6806", "QV6806 Controller", "(default: USB0)\n", plus(pod, {"-G12", "-uUser0=1"})},
        {"yostrel5806_64", "QV5806 Ranger", "(default: LPT)\n", plus(pod, {"-uUser0=1"})},
        {"yostrel5806", "QV5806 Ranger", "(default: LPT)\n", plus(pod, {"-G12", "-uUser0=1"})},
        {"yostrel5801_64", "Lumora Controller", "(default: USB0)\n", plus(pod, {"-L3.3V,,12", "-uUser0=1"})},
        {"yostrel5801", "Lumora Controller", "(default: USB0)\n", plus(pod, {"-G12", "-uUser0=1"})},
        {"yostrel2232_64", "FT2232 embedded controller", "(default: USB0)\n",
         plus(pod, {"-L3.3V", "-L3.3V,,12", "-uUser0=1"})},
        {"yostrel2232", "FT2232 embedded controller", "(default: USB0)\n",
         plus(pod, {"-G12", "-L3.3V", "-L3.3V,,12", "-uUser0=1"})},
        {"yostrel_di050", "Teradyne Di-050", nullptr,
         plus(pod, {"-aUSB0", "-G12", "-L3.3V", "-L3.3V,,12", "-uUser0=1", "-start=TLR", "-nr", "-ns"})},
        {"yostrel_hssub", "Teradyne HSSub", nullptr, plus(pod, {"-aUSB0", "-G12", "-L3.3V", "-L3.3V,,12", "-uUser0=1"})},
    };
    for (const Build &b : builds) {
        SCOPED_TRACE(b.name);
        std::string upper = b.name;
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The options the build takes, all at once: the banner, then only the missing program name.
        auto takes = [&](const std::string &o) { return std::find(b.absent.begin(), b.absent.end(), o) == b.absent.end(); };
        Set present;
        for (const std::string &o : all)
            if (takes(o) && !(o == "-L3.3V" && takes("-L3.3V,,12"))) // two -L for one TAP conflict
                present.push_back(o);
        Result r = run(b.name, present);
        EXPECT_EQ(r.exitCode, 2);
        const std::string title = *b.title ? std::string("General Boundary Scan Programmer for ") + b.title
                                            : std::string("General Boundary Scan Programmer");
        EXPECT_NE(r.output.find(" " + title + "\n"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(" " + upper + "\n"), std::string::npos);
        const size_t usage = r.output.find("No Program name specified\n\n usage: " + std::string(b.name) + " ");
        EXPECT_NE(usage, std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("invalid parameter"), std::string::npos) << r.output;
        const size_t aHelp = r.output.find("\n -a<a>             : use ");
        if (b.aHelp) {
            ASSERT_NE(aHelp, std::string::npos);
            const std::string line = r.output.substr(aHelp + 1, r.output.find('\n', aHelp + 1) - aHelp);
            EXPECT_NE(line.find(b.aHelp), std::string::npos) << line;
        } else {
            EXPECT_EQ(aHelp, std::string::npos);
        }
        EXPECT_EQ(r.output.find(" -i<g> ") != std::string::npos, takes("-iX"));
        // The -L help names the TAP list exactly where a TAP list is taken.
        EXPECT_EQ(r.output.find("<tl> : TAP list") != std::string::npos, takes("-L3.3V,,12"));
        // Each option it lacks is refused on its own.
        for (const std::string &o : b.absent) {
            r = run(b.name, {"-h", o, "prog"});
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.output.rfind(o + ": invalid parameter\n\n usage: " + b.name + " ", 0), 0u) << o << "\n" << r.output;
        }
    }
}

TEST_F(E2E, ControllerBuildsAndScanLibraryVersions)
{
    writeFile(file("prog.svf"), readFile(kData + "/idcode.svf"));
    // The FT2232 build: fixed controller kind, default interface USB0 (the board from PIRREL_BOARD).
    env_["PIRREL_BOARD"] = kData + "/one.board";
    Result r = run("yostrel2232_64", {"-dsvf", "prog"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("General Boundary Scan Programmer for FT2232 embedded controller\n"), std::string::npos);
    EXPECT_NE(r.output.find("YOSTREL2232_64\n"), std::string::npos);
    // A build of a former 32-bit name starts the tools without "_64" and looks in VOV32 first.
    const std::string vov = toolFolder("vov", {"lavrend", "imbrel"});
    env_["VOV32"] = vov;
    env_["BST64"] = dir_ + "/none";
    r = run("yostrel", {"-Xf", "-iboardsim", board("one.board"), "-dsvf", "prog"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(" JUNDAR DLL Version "), std::string::npos);
    auto starts = toolStarts();
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(starts[starts.size() - 2].path, vov + "/lavrend");
    EXPECT_EQ(starts.back().path, vov + "/imbrel");
    // The QV5820 build's controller kind runs on the simulated board.
    r = run("yostrel5820_64", {"-h", "-nf", "-dsvf", "prog"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // A controller kind that the scan-function library refuses.
    r = run("yostrel_64", {"-h", "-nf", "-iQV9999", "-dsvf", "prog"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.output.rfind("Initializing PIRREL for controller QV9999 failed; ", 0), 0u) << r.output;

    // Scan library 1.5: no ganging, the old form of the pod signals.
    env_["LD_LIBRARY_PATH"] = kLib + "/pirrel-1.5";
    env_["PIRREL_CALL_LOG"] = dir_ + "/calls.log";
    writeFile(file("gang.yostrel"), readFile(kData + "/idcode.yostrel"));
    r = run("yostrel_64", {"-h", "-iboardsim", board("gang.board"), "-d5", "-gGANG=12", "-G12", "gang"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("ganging not supported by this pirrel\n"), std::string::npos) << r.output;
    ::unlink((dir_ + "/calls.log").c_str());
    r = run("yostrel_64", {"-h", "-iboardsim", board("one.board"), "-dsvf", "-uUser0=1", "-uVpp_E=1", "prog"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string calls = readFile(dir_ + "/calls.log");
    const size_t vpp = calls.find("set_pod_signal(2, 1, 0) = 0");
    const size_t user0 = calls.find("set_pod_signal(0, 1, 0) = 0");
    EXPECT_NE(vpp, std::string::npos) << calls;
    EXPECT_LT(vpp, user0);
    EXPECT_LT(user0, calls.find("set_pod_signal(2, 0, 0) = 0"));
    EXPECT_LT(calls.find("set_pod_signal(2, 0, 0) = 0"), calls.find("set_pod_signal(0, 0, 0) = 0"));
}

TEST_F(E2E, TerminalKeysInTmux)
{
    if (std::system("command -v tmux >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    // A pattern that runs until it is stopped.
    writeFile(file("long.pat"), "PATTERN 1.0\nBODY\nDR 8 TDI 00\nREPEAT 4000000000\nEND\n");
    const std::string socket = "yostrel" + std::to_string(::getpid());
    const std::string tmux = "tmux -L " + socket + " ";
    const std::string command = "cd '" + work_ + "' && QV_SHARED_DATA_DIR='" QV_SHARED_DATA_DIR "' '" + kBin +
                                "/yostrel_64' -h -nf -ne -iboardsim " + board("one.board") +
                                " -d5 long; echo EXIT=\\$? > '" + dir_ + "/exit'; stty -a > '" + dir_ +
                                "/stty'; sleep 600";
    ASSERT_EQ(std::system((tmux + "-f /dev/null new-session -d -s run -x 150 -y 30 \"" + command + "\"").c_str()), 0);
    auto pane = [&]() {
        const std::string out = dir_ + "/pane";
        if (std::system((tmux + "capture-pane -p -t run > '" + out + "'").c_str()) != 0)
            return std::string();
        return readFile(out);
    };
    // Waits (bounded) until the condition holds.
    auto waitFor = [&](const std::function<bool()> &condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return condition();
    };
    EXPECT_TRUE(waitFor([&] { return pane().find("Start execution") != std::string::npos; })) << pane();
    for (const char *keys : {"Escape", "F1", "p", "c", "Escape", "F10"})
        EXPECT_EQ(std::system((tmux + "send-keys -t run " + keys).c_str()), 0);
    EXPECT_TRUE(waitFor([&] { return exists(dir_ + "/stty"); })) << pane();
    const std::string shown = pane();
    std::system((tmux + "kill-server").c_str());
    EXPECT_EQ(readFile(dir_ + "/exit"), "EXIT=2\n") << shown;
    EXPECT_NE(shown.find("Pattern execution stopped by the user"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("pc"), std::string::npos) << shown; // nothing echoed
    EXPECT_EQ(shown.find("^["), std::string::npos) << shown;
    const std::string stty = readFile(dir_ + "/stty");
    EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty; // the terminal mode is back
    EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
}

// Stations that share a folder: two runs of one program at once, one on a good and one on a faulty
// board. The error file and the report made from it belong to the folder, so each run either
// reports its own result or is refused (status 2, naming the other run): never a report of the
// other's board.
TEST_F(E2E, TwoRunsInOneFolderNeverReportEachOther)
{
    writeFile(file("prog.svf"), readFile(kData + "/idcode.svf"));
    Result r = run("yostrel_64", {"-h", "-iboardsim", board("one.board"), "-dsvf", "prog"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (int round = 0; round < 8; ++round) {
        const char *boards[2] = {"one.board", "one-fault.board"};
        qvp::Process p[2];
        for (int i = 0; i < 2; ++i) {
            qvp::ProcessOptions options;
            options.workingDirectory = work_;
            options.mergeErrorIntoOutput = true;
            for (const auto &[k, v] : env_)
                options.environment.emplace_back(k, v);
            ASSERT_TRUE(p[round % 2 ? 1 - i : i].start(kBin + "/yostrel_64",
                                                      {"-h", "-iboardsim", board(boards[round % 2 ? 1 - i : i]), "-dsvf", "prog"},
                                                      options));
        }
        for (int i = 0; i < 2; ++i) {
            p[i].closeInput();
            const int code = p[i].wait();
            const std::string out = p[i].output();
            SCOPED_TRACE("round " + std::to_string(round) + ", board " + boards[i] + ":\n" + out);
            if (code == 2) {
                EXPECT_NE(out.find("Another run "), std::string::npos);
                EXPECT_NE(out.find("is using the folder " + work_), std::string::npos);
                EXPECT_EQ(out.find("report of prog"), std::string::npos);
                continue;
            }
            EXPECT_EQ(code, i) << "the good board passes, the faulty one fails";
            EXPECT_NE(out.find(i == 0 ? "report of prog: STATUS PASS" : "report of prog: STATUS FAIL"), std::string::npos);
            EXPECT_EQ(out.find(i == 0 ? "STATUS FAIL" : "STATUS PASS"), std::string::npos);
        }
    }
    EXPECT_FALSE(exists(file("error.err.lock"))) << "a run that ended leaves its folder free";
}

// Something other than a regular file in the folder lock's place (a link, also one that leads
// nowhere, a folder, a FIFO) cannot hold the folder: a run there is refused with status 2 and the
// lock's name before it writes anything, so two runs never pass the lock by it.
TEST_F(E2E, AFolderLockThatIsNoFileRefusesTheRun)
{
    writeFile(file("prog.svf"), readFile(kData + "/idcode.svf"));
    Result r = run("yostrel_64", {"-h", "-iboardsim", board("one.board"), "-dsvf", "prog"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string earlier = readFile(file("error.err"));
    writeFile(dir_ + "/target", "");
    const std::string lock = file("error.err.lock");
    const std::function<bool()> places[] = {
        [&] { return ::symlink((dir_ + "/nowhere").c_str(), lock.c_str()) == 0; },
        [&] { return ::symlink((dir_ + "/target").c_str(), lock.c_str()) == 0; },
        [&] { return ::mkdir(lock.c_str(), 0755) == 0; },
        [&] { return ::mkfifo(lock.c_str(), 0644) == 0; },
    };
    for (const auto &place : places) {
        ASSERT_TRUE(place());
        r = run("yostrel_64", {"-h", "-iboardsim", board("one-fault.board"), "-dsvf", "prog"});
        SCOPED_TRACE(r.output);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.output.find("The folder lock " + lock + " is not a regular file"), std::string::npos);
        EXPECT_EQ(r.output.find("report of prog"), std::string::npos);
        EXPECT_EQ(readFile(file("error.err")), earlier);
        ASSERT_EQ(std::system(("rm -rf '" + lock + "'").c_str()), 0);
    }
    r = run("yostrel_64", {"-h", "-iboardsim", board("one-fault.board"), "-dsvf", "prog"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("report of prog: STATUS FAIL"), std::string::npos) << r.output;
}
