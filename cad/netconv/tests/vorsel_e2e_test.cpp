// vorsel run as a user runs it: command lines, files in the current folder, exit codes, and the KXL it
// writes read back through the netlist database.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <qvplatform/process.h>

#include "netconv_test_support.h"

namespace fs = std::filesystem;
using namespace nctest;

namespace {

struct RunResult {
    // The -1 stays when a program cannot start or hangs, so such a run cannot pass for one of the
    // expected codes 0 or 2.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program with the build's libraries as the writer's folder (BST64), or with none.
// A run that has not ended after timeoutMs (when given) fails the test and is cancelled.
RunResult runProgram(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
                     bool withLibraries = true, int timeoutMs = -1)
{
    qvp::Process process;
    qvp::ProcessOptions options;
    options.workingDirectory = cwd;
    options.inputPipe = false;
    // Both variables are set for each run, so values from the environment the tests are started in
    // do not decide which writer is found.
    options.environment = {{"BST64", withLibraries ? std::string(QV_BINARY_DIR) + "/lib" : std::string()},
                           {"VOV32", ""}};
    RunResult result;
    if (!process.start(program, args, options)) {
        // ADD_FAILURE is used because an ASSERT macro returns without a value and cannot stand in
        // a function that returns a result. The test goes on with exitCode still -1.
        ADD_FAILURE() << "cannot start " << program << ": " << process.errorText();
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        ADD_FAILURE() << program << " hangs";
        return result;
    }
    // The exit code and both outputs are collected after the wait has succeeded, so the texts are
    // complete when they are compared.
    result.exitCode = process.wait();
    result.out = process.output();
    result.err = process.errorOutput();
    return result;
}

RunResult vorsel(const std::vector<std::string> &args, const std::string &cwd)
{
    return runProgram(NETCONV_VORSEL, args, cwd);
}

bool endsWith(const std::string &text, const std::string &tail)
{
    // The size is compared first, since the subtraction is unsigned and would wrap round for a
    // text shorter than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

const std::string kUsage = "Usage: vorsel {[<option>]} <netlist>\n"
                           "\n"
                           "Options:\n"
                           "    -h              suppress displaying of the logo/copyright message\n"
                           "    -o  <file>      specify the kxl output file name.\n"
                           "    -oe <file>.kxl  specify the kxl output file name, extension automatically added.\n"
                           "\n\n";

// the default output name, as the front end makes it
std::string MakeBase(const std::string &path)
{
    std::string name = fs::path(path).filename().string();
    // The name is cut at its first dot, not its last: "My.Board.NET" becomes "my" once the loop
    // below has lowered it. A name without a dot is kept whole.
    name = name.substr(0, name.find('.'));
    for (char &c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The netlist the converter wrote equals an independent reading of the KiCad file.
void expectConverted(const std::string &netlist)
{
    SCOPED_TRACE(netlist);
    ScratchDir dir;
    const RunResult run = vorsel({"-h", netlist}, dir.path);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const Netlist expected = expectedFromKiCad(netlist);
    // Without this check, a reader that found nothing on either side would make the comparisons
    // below pass with empty lists.
    ASSERT_FALSE(expected.parts.empty());
    EXPECT_TRUE(endsWith(run.out, "Number of component(s):" + std::to_string(expected.parts.size()) +
                                      "\nNumber of net(s):" + std::to_string(expected.nets.size()) + "\n"))
        << run.out;
    const std::string kxl = dir.file(MakeBase(netlist) + ".KXL");
    // Starting at -1 means that readKxl itself must report 0; a result it never set would fail the
    // check.
    int32_t result = -1;
    std::vector<std::string> messages;
    const Netlist written = readKxl(kxl, &result, &messages);
    EXPECT_EQ(result, 0) << ::testing::PrintToString(messages);
    EXPECT_EQ(written.parts, expected.parts);
    // An ASSERT, because the loop below indexes both lists with the same counter. Nets are then
    // compared one at a time and in order, so a failure names the net concerned instead of
    // printing the whole netlist.
    ASSERT_EQ(written.nets.size(), expected.nets.size());
    for (size_t i = 0; i < expected.nets.size(); ++i) {
        EXPECT_EQ(written.nets[i].first, expected.nets[i].first);
        EXPECT_EQ(written.nets[i].second, expected.nets[i].second) << expected.nets[i].first;
    }
}

} // namespace

TEST(VorselConversion, VersionDFixture)
{
    expectConverted(dataFile("demo_version_d.net"));
}

TEST(VorselConversion, VersionEFixture)
{
    expectConverted(dataFile("demo_version_e.net"));
}

TEST(VorselConversion, EveryKiCadNetlistOfTheSharedData)
{
    int converted = 0;
    for (const auto &entry : fs::directory_iterator(std::string(QV_SHARED_DATA_DIR) + "/netlists")) {
        const std::string path = entry.path().string();
        // rfind with position 0 tests the start of the text alone, so it is a prefix check that
        // does not search the rest of the file.
        if (entry.path().extension() != ".net" || readFile(path).rfind("(export", 0) != 0)
            continue; // the parenthesised export format only
        expectConverted(path);
        ++converted;
    }
    // A folder without a matching netlist would otherwise pass without having converted anything.
    EXPECT_GE(converted, 1);
}

TEST(VorselFrontEnd, CommandLineTable)
{
    const std::string fixture = dataFile("demo_version_d.net");
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> outContains;
        std::string err;
        std::vector<std::string> files; // exactly the files left in the folder
    };
    // A usage text alone does not mean failure: an unknown option, -x and --help end with 0,
    // whereas a missing netlist name or option value ends with 2. Options count just before the
    // netlist, so in "netlist before -o" the name "file" is ignored and the default name is used.
    // -o takes its name as it stands, while -oe adds .KXL.
    const std::vector<Case> cases = {
        {"no argument", {}, 2, {"Linux x86_64\n", kUsage}, "", {}},
        {"only -h", {"-h"}, 2, {kUsage}, "", {}},
        {"unknown option", {"-h", "-q", fixture}, 0, {kUsage}, std::string(NETCONV_VORSEL) + ": unknown option q\n", {}},
        {"option x shows the usage", {"-h", "-x", "a.csv", fixture}, 0, {kUsage}, "", {}},
        {"--help shows the usage without a parser message", {"--help", fixture}, 0, {kUsage}, "", {}},
        {"missing netlist", {"-h", "missing.net"}, 2, {"Error,   - Line:1  -Can't open: missing.net\n" + kUsage}, "", {}},
        {"-o", {"-h", "-o", "result", fixture}, 0, {"Number of net(s):5\n"}, "", {"result"}},
        {"-o with the value joined", {"-h", "-oresult", fixture}, 0, {}, "", {"result"}},
        {"-oe", {"-h", "-oe", "result", fixture}, 0, {}, "", {"result.KXL"}},
        {"netlist before -o", {"-h", fixture, "-o", "file"}, 0, {}, "", {"demo_version_d.KXL"}},
        {"-o missing its value", {"-h", "-o"}, 2, {kUsage}, "", {}},
        {"-oe missing its file", {"-h", "-oe"}, 2, {kUsage}, "", {}},
        {"-- ends the options", {"-h", "--", fixture}, 0, {}, "", {"demo_version_d.KXL"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case lets names() be compared exactly, so a leftover or unexpected
        // file also fails the case.
        ScratchDir dir;
        const RunResult run = vorsel(c.args, dir.path);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        for (const std::string &part : c.outContains)
            EXPECT_TRUE(contains(run.out, part)) << run.out;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(dir.names(), c.files);
    }
}

TEST(VorselFrontEnd, AbsolutePathGivesLowerCaseBaseNameInTheCurrentFolder)
{
    ScratchDir dir;
    fs::create_directories(dir.file("in/sub"));
    fs::create_directories(dir.file("work"));
    const std::string netlist = dir.file("in/sub/My.Board.NET");
    fs::copy_file(dataFile("demo_version_d.net"), netlist);
    // The run starts in work while the netlist lies in in/sub, which shows that the KXL goes to
    // the current folder and not next to its input.
    const RunResult run = vorsel({"-h", netlist}, dir.file("work"));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(fs::exists(dir.file("work/my.KXL")));
    int32_t result = -1;
    readKxl(dir.file("work/my.KXL"), &result);
    EXPECT_EQ(result, 0);
    // The design name follows another rule than the file name: it loses just the last extension
    // and keeps its capitals, so "My.Board.NET" gives "My.Board" here but my.KXL on disk.
    EXPECT_TRUE(contains(readFile(dir.file("work/my.KXL")), "DESIGN              \"My.Board\""));
}

// A run that fails touches no file: the earlier KXL stays under its name (what stands there may be
// no KXL at all, as with two names swapped), and the exit code says the run failed.
TEST(VorselFrontEnd, FileInAnotherFormatFailsAndLeavesTheOldKxlAlone)
{
    ScratchDir dir;
    const std::string legacy = std::string(QV_SHARED_DATA_DIR) + "/netlists/hackrf_jawbreaker_eeschema_legacy.net";
    writeFile(dir.file("hackrf_jawbreaker_eeschema_legacy.KXL"), "old contents\n");
    const RunResult run = vorsel({"-h", legacy}, dir.path);
    EXPECT_EQ(run.exitCode, 2);
    // Only the tail of the message is compared, which leaves the line number in front of it open.
    EXPECT_TRUE(contains(run.out, "  -Section \"components\" not found.\n")) << run.out;
    EXPECT_TRUE(endsWith(run.out, "Number of component(s):0\nConversion failed, no KXL file written.\n")) << run.out;
    EXPECT_EQ(readFile(dir.file("hackrf_jawbreaker_eeschema_legacy.KXL")), "old contents\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"hackrf_jawbreaker_eeschema_legacy.KXL"});
}

TEST(VorselFrontEnd, MissingNetsSectionFailsAfterTheDeviceCount)
{
    ScratchDir dir;
    std::string text = readFile(dataFile("demo_version_d.net"));
    // Everything from the nets section on is cut away and the outer parenthesis is closed again,
    // so the file is well formed and lacks nothing but that section.
    text = text.substr(0, text.find("  (nets")) + ")\n";
    writeFile(dir.file("nonets.net"), text);
    const RunResult run = vorsel({"-h", "nonets.net"}, dir.path);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(endsWith(run.out, "Number of component(s):5\nError,   - Line:" + std::to_string(
                                      std::count(text.begin(), text.end(), '\n')) + // the last line
                                      "  -Section \"nets\" not found.\nNumber of net(s):0\n"
                                      "Conversion failed, no KXL file written.\n"))
        << run.out;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"nonets.net"});
}

TEST(VorselFrontEnd, MissingWriterLibrary)
{
    ScratchDir dir;
    fs::create_directories(dir.file("bin"));
    // The program is copied into a folder of its own so that no writer lies beside it, and the run
    // gets an empty BST64. The netlist is still read in full: its net count is printed before the
    // library is reported missing.
    fs::copy_file(NETCONV_VORSEL, dir.file("bin/vorsel"));
    fs::copy_file(dataFile("demo_version_d.net"), dir.file("board.net"));
    const RunResult run = runProgram(dir.file("bin/vorsel"), {"-h", "board.net"}, dir.path, false);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(endsWith(run.out, "Number of net(s):5\nError,   - Line:1  -Dll:libermadon.so not found.\n")) << run.out;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"bin", "board.net"}));
}

TEST(VorselFrontEnd, BannerWithoutOptionH)
{
    ScratchDir dir;
    const RunResult run = vorsel({dataFile("demo_version_d.net")}, dir.path);
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The checks below reach three lines in from either end, so a shorter output has to stop the
    // test here.
    ASSERT_GE(lines.size(), 5u);
    const std::string description = "KiCad netlist to KXL converter";
    // The line is centred in 80 columns: the description has 30 characters, so (30 + 80) / 2 - 30
    // gives 25 blanks before it. The six characters of "vorsel" get 37 in the same way.
    EXPECT_EQ(lines[0], std::string((description.size() + 80) / 2 - description.size(), ' ') + description);
    EXPECT_EQ(lines[1], std::string((6 + 80) / 2 - 6, ' ') + "vorsel");
    EXPECT_EQ(lines[2], std::string(23, ' ') + "Version 1.1.0 - 20210604 Linux x86_64");
    EXPECT_EQ(lines[lines.size() - 3], "");
    EXPECT_EQ(lines[lines.size() - 2], "Number of component(s):5");
}

TEST(VorselFrontEnd, HandsTheContextToTheWriter)
{
    ScratchDir dir;
    fs::create_directories(dir.file("bin"));
    fs::copy_file(NETCONV_VORSEL, dir.file("bin/vorsel"));
    // The recording writer is placed beside the program under the library's name and is used
    // although BST64 points to the build's libraries, so the program's own folder comes first. It
    // writes what it receives to the output file, which is why out.KXL is read as a record below.
    fs::copy_file(NETCONV_RECORDING_WRITER, dir.file("bin/libermadon.so"));
    const std::string netlist = dataFile("demo_version_d.net");
    const RunResult run = runProgram(dir.file("bin/vorsel"), {"-h", "-oe", "out", netlist}, dir.path);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::string record = readFile(dir.file("out.KXL"));
    // The same context is expected in front of both calls, and it already holds both counts. The
    // devices and the nets must therefore have been read before the writer is called for the first
    // time.
    const std::string context = "flags 0x10000000\ninputPath " + netlist +
                                "\ncsvPath (null)\ndescriptionAttribute (null)\noutputPath out.KXL\n"
                                "toolName vorsel\nyears 2020 - 2021\nversion 1.1.0\ndate 20210604\n"
                                "origin UNKNOWN\noriginNumber 0\ndeviceCount 5\nnetCount 5\n";
    const size_t first = record.find("call WriteDeviceList\n" + context);
    const size_t second = record.find("call WriteNetList\n" + context);
    ASSERT_NE(first, std::string::npos) << record;
    ASSERT_NE(second, std::string::npos) << record;
    EXPECT_LT(first, second);
    // The search starts one past the second call, as it would otherwise find that call again.
    EXPECT_EQ(record.find("call ", second + 1), std::string::npos); // two calls only
    // R2 shares R1's library part and has its own pins; its nodes carry the pin names
    EXPECT_TRUE(contains(record, "device [R2] [4k7] [] [] [R] []\n  pin [~] [1] 0\n  pin [~] [2] 0\n")) << record;
    EXPECT_TRUE(contains(record, "net [GND] type (null) extra []\n  node [R2] [~] [2] 0\n")) << record;
    // The "net" at the end belongs to the next record and proves that this net has exactly these
    // two nodes.
    EXPECT_TRUE(contains(record, "net [/Data bus A] type (null) extra []\n  node [U1] [Y] [4] 0\n"
                                 "  node [U2] [PA0] [1] 3\nnet")) << record;
}

// The output handling of converters that back up and create their output file, through a probe
// converter with the KiCad reader.
namespace {

struct ProbeDir : ScratchDir {
    // Each probe test starts with a netlist and an earlier in.KXL that holds "old", so whether
    // that text stayed, moved to the backup or was replaced can be read from the files afterwards.
    ProbeDir()
    {
        fs::copy_file(dataFile("demo_version_d.net"), file("in.net"));
        writeFile(file("in.KXL"), "old\n");
    }
    RunResult run(const std::vector<std::string> &args, const char *writer = nullptr, int timeoutMs = -1)
    {
        if (!writer)
            return runProgram(NETCONV_FRONTEND_PROBE, args, path, true, timeoutMs);
        // The probe is copied along with the writer, because the writer has to lie beside the
        // program that loads it. The new folder bin then shows up in names(), and the tests that
        // pass a writer and list the folder must expect it.
        fs::create_directories(file("bin"));
        fs::copy_file(NETCONV_FRONTEND_PROBE, file("bin/probe"), fs::copy_options::overwrite_existing);
        fs::copy_file(writer, file("bin/libermadon.so"), fs::copy_options::overwrite_existing);
        return runProgram(file("bin/probe"), args, path);
    }
};

} // namespace

TEST(ConverterFrontEnd, ExistingKxlBecomesTheBackup)
{
    ProbeDir dir;
    // An older backup is put in place first, so the run has to replace it; a move that refused an
    // existing target would leave "older" there.
    writeFile(dir.file("in.!XL"), "older\n");
    const RunResult run = dir.run({"-h", "in.net"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(contains(run.out, "Number of components:5\nNumber of net(s):5\n")) << run.out;
    EXPECT_EQ(readFile(dir.file("in.!XL")), "old\n") << "one move replaces the old backup";
    int32_t result = -1;
    EXPECT_EQ(readKxl(dir.file("in.KXL"), &result).parts.size(), 5u);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.!XL", "in.KXL", "in.net"}));
}

TEST(ConverterFrontEnd, OptionOeBacksUpAndOptionORefusesAnExistingFile)
{
    ProbeDir dir;
    writeFile(dir.file("out.KXL"), "old out\n");
    RunResult run = dir.run({"-h", "-oe", "out", "in.net"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(readFile(dir.file("out.!XL")), "old out\n");

    // This run relies on the first one having left in.KXL alone, as its output went to out.KXL.
    // The refusal is compared with the whole output, so no count or other message may come before
    // it, and no backup of the refused file may appear.
    run = dir.run({"-h", "-o", "in.KXL", "in.net"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "Output file \"in.KXL\" already exists!\n") << "checked before the netlist is read";
    EXPECT_EQ(readFile(dir.file("in.KXL")), "old\n");
    EXPECT_FALSE(fs::exists(dir.file("in.!XL")));
}

TEST(ConverterFrontEnd, OptionXNamesTheCsvFile)
{
    ProbeDir dir;
    const RunResult run = dir.run({"-h", "-x", "list.csv", "in.net"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::string csv = readFile(dir.file("list.csv"));
    // Position 0 makes this a prefix check on the header and the first two rows; the rows after
    // them are not compared.
    EXPECT_EQ(csv.rfind("Net,Part,PinName,PinNumber,Direction\nNet-(R1-Pad2),R1,~,2,\nNet-(R1-Pad2),U1,A,2,\n", 0),
              0u)
        << csv;
}

// A failed run leaves no KXL to be taken for its result: the earlier one is kept as the backup.
TEST(ConverterFrontEnd, FailedWriterLeavesTheEarlierKxlAsTheBackup)
{
    ProbeDir dir;
    const RunResult run = dir.run({"-h", "in.net"}, NETCONV_FAILING_WRITER);
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_EQ(readFile(dir.file("in.!XL")), "old\n");
    // The exact list shows that the output created for the failed run was removed again: in.KXL is
    // missing and nothing half-written is left under another name.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"bin", "in.!XL", "in.net"}));
}

// vorsel keeps no backup of a KXL it replaces: a writer that fails after writing the device part
// leaves nothing of it under the name, and the earlier KXL stays there as it was.
TEST(VorselFrontEnd, WriterThatFailsOnTheNetPartLeavesTheEarlierKxl)
{
    // The run with the working writer comes first and shows that the copied program replaces the
    // old KXL in this setting. The failing run differs in the library alone, so the kept file can
    // be put down to the writer's failure.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing writer" : "writer");
        ScratchDir dir;
        fs::copy_file(dataFile("demo_version_d.net"), dir.file("in.net"));
        writeFile(dir.file("in.KXL"), "old\n");
        fs::create_directories(dir.file("bin"));
        fs::copy_file(NETCONV_VORSEL, dir.file("bin/vorsel"));
        fs::copy_file(fails ? NETCONV_FAILING_WRITER : NETCONV_RECORDING_WRITER, dir.file("bin/libermadon.so"));
        const RunResult run = runProgram(dir.file("bin/vorsel"), {"-h", "in.net"}, dir.path);
        if (fails) {
            EXPECT_EQ(run.exitCode, 2) << run.out;
            EXPECT_EQ(readFile(dir.file("in.KXL")), "old\n");
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"bin", "in.KXL", "in.net"}));
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.out;
            const std::string kxl = readFile(dir.file("in.KXL"));
            EXPECT_TRUE(contains(kxl, "WriteNetList")) << kxl;
            // The new file must hold the writer's output and nothing of the earlier text, so
            // replacing may not mean appending.
            EXPECT_FALSE(contains(kxl, "old\n")) << kxl;
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"bin", "in.KXL", "in.net"}));
        }
    }
}

// A reading that runs out of room (std::bad_alloc from the reader's tables) fails the conversion as a
// record that could not be made does, whichever pass it is: the message, the failed line, exit 2, and
// every file where it was (no backup, no temporary, the earlier KXL under its name).
TEST(ConverterFrontEnd, ReadingWithoutRoomFailsTheConversion)
{
    for (const char *reading : {"devices", "nets"}) {
        SCOPED_TRACE(reading);
        ProbeDir dir;
        qvp::Process process;
        qvp::ProcessOptions options;
        options.workingDirectory = dir.path;
        options.inputPipe = false;
        options.environment = {{"BST64", std::string(QV_BINARY_DIR) + "/lib"}, {"VOV32", ""},
                               {"NETCONV_PROBE_NO_ROOM", reading}};
        ASSERT_TRUE(process.start(NETCONV_FRONTEND_PROBE, {"-h", "in.net"}, options)) << process.errorText();
        ASSERT_TRUE(process.waitForFinished(-1));
        const int exitCode = process.wait();
        const std::string out = process.output();
        EXPECT_EQ(exitCode, 2) << out;
        EXPECT_TRUE(contains(out, "Out of memory.")) << out;
        EXPECT_TRUE(endsWith(out, "Conversion failed, no KXL file written.\n")) << out;
        EXPECT_EQ(readFile(dir.file("in.KXL")), "old\n");
        // The list has no in.!XL, so the failure must come before the backup is made, also when
        // the first reading succeeded and the second one failed.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.KXL", "in.net"}));
    }
}

TEST(ConverterFrontEnd, BackupThatCannotBeMadeKeepsTheKxl)
{
    ProbeDir dir;
    // A folder that is not empty cannot be replaced by renaming a file onto it, so the backup
    // fails without depending on the permissions of the user who runs the test.
    fs::create_directories(dir.file("in.!XL/full"));
    const RunResult run = dir.run({"-h", "in.net"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(endsWith(run.out, "Error,   - Line:1  -Can't create backup: in.!XL\n")) << run.out;
    EXPECT_EQ(readFile(dir.file("in.KXL")), "old\n");
}

// A link or folder planted at the lock name of the folder's hold for conversions would leave every
// run unlocked: the run is refused, names the lock, and the earlier KXL stays as it was (no backup).
TEST(ConverterFrontEnd, PlantedLockNameRefusesTheRun)
{
    const struct {
        const char *what;
        bool folder; // else a link to a file
    } cases[] = {{"a link", false}, {"a folder", true}};
    for (const auto &c : cases) {
        ProbeDir dir;
        const std::string lock = dir.file(".netlist-conversion.lock");
        writeFile(dir.file("target"), "");
        if (c.folder)
            fs::create_directories(lock);
        else
            fs::create_symlink(dir.file("target"), lock);
        const RunResult run = dir.run({"-h", "in.net"});
        EXPECT_EQ(run.exitCode, 2) << c.what << run.out;
        EXPECT_TRUE(contains(run.out, "The folder lock ./.netlist-conversion.lock is not a regular file; no run can "
                                      "hold the folder through it\n"))
            << c.what << run.out;
        EXPECT_EQ(readFile(dir.file("in.KXL")), "old\n") << c.what;
        EXPECT_FALSE(fs::exists(dir.file("in.!XL"))) << c.what;
    }
}

TEST(ConverterFrontEnd, RecordingWriterSeesTheCsvFlagAndTheCreatedOutput)
{
    ProbeDir dir;
    const RunResult run = dir.run({"-h", "-x", "n.csv", "-oe", "res", "in.net"}, NETCONV_RECORDING_WRITER);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::string record = readFile(dir.file("res.KXL"));
    // Compared with the run without -x, the flags gain 0x400 and csvPath is set. The input path is
    // passed on as it was typed, not made absolute.
    EXPECT_TRUE(contains(record, "call WriteDeviceList\nflags 0x10000400\ninputPath in.net\ncsvPath n.csv\n"))
        << record;
    EXPECT_TRUE(contains(record, "toolName probe\nyears 2021 - 2022\nversion 1.0.0\ndate 20220112\n")) << record;
}

// An output that the writer would replace or wait on is refused before the netlist is read: a FIFO
// (or any file that is not a regular one) under the KXL or the -x name, and a write-protected file
// where the writer would replace it (vorsel's KXL, the -x file). A write-protected earlier KXL of a
// converter that keeps backups still becomes the backup.
TEST(ConverterFrontEnd, OutputThatCannotBeReplacedIsRefusedBeforeAnythingIsWritten)
{
    enum Kind { Fifo, WriteProtected };
    struct Case {
        const char *name;
        bool vorsel; // else the probe, which keeps backups
        std::vector<std::string> args;
        const char *file; // made as the kind says, in place of the "old" KXL
        Kind kind;
        int exitCode;
        std::string said; // the end of the output
        std::vector<std::string> files; // exactly the files left in the folder
    };
    // The exit code is 2 in each case but the last. There the probe moves the protected file to
    // the backup name instead of writing to it, so the run succeeds and three files remain.
    const std::vector<Case> cases = {
        {"vorsel, FIFO as -o", true, {"-h", "-o", "out.kxl", "in.net"}, "out.kxl", Fifo, 2,
         "Error,   - Line:1  -Can't write: out.kxl: not a regular file\n", {"in.KXL", "in.net", "out.kxl"}},
        {"vorsel, FIFO at the default name", true, {"-h", "in.net"}, "in.KXL", Fifo, 2,
         "Error,   - Line:1  -Can't write: in.KXL: not a regular file\n", {"in.KXL", "in.net"}},
        {"probe, FIFO at the default name", false, {"-h", "in.net"}, "in.KXL", Fifo, 2,
         "Error,   - Line:1  -Can't write: in.KXL: not a regular file\n", {"in.KXL", "in.net"}},
        {"probe, FIFO as -oe", false, {"-h", "-oe", "res", "in.net"}, "res.KXL", Fifo, 2,
         "Can't write: res.KXL: not a regular file\n", {"in.KXL", "in.net", "res.KXL"}},
        {"probe, FIFO as -x", false, {"-h", "-x", "n.csv", "in.net"}, "n.csv", Fifo, 2,
         "Can't write: n.csv: not a regular file\n", {"in.KXL", "in.net", "n.csv"}},
        {"vorsel, write-protected -o", true, {"-h", "-o", "out.kxl", "in.net"}, "out.kxl", WriteProtected, 2,
         "Can't write: out.kxl: write-protected\n", {"in.KXL", "in.net", "out.kxl"}},
        {"probe, write-protected -x", false, {"-h", "-x", "n.csv", "in.net"}, "n.csv", WriteProtected, 2,
         "Can't write: n.csv: write-protected\n", {"in.KXL", "in.net", "n.csv"}},
        {"probe, write-protected earlier KXL", false, {"-h", "in.net"}, "in.KXL", WriteProtected, 0,
         "Number of net(s):5\n", {"in.!XL", "in.KXL", "in.net"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProbeDir dir;
        const std::string file = dir.file(c.file);
        // The name has to be free first: mkfifo fails on an existing path, and for in.KXL this
        // also removes the "old" file that ProbeDir made.
        fs::remove(file);
        if (c.kind == Fifo) {
            ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
        } else {
            writeFile(file, "protected\n");
            ASSERT_EQ(chmod(file.c_str(), 0444), 0);
        }
        // Opening a FIFO for writing waits until someone reads it, so a program that missed the
        // check would hang. The limit of 60,000 ms turns that into a failed test instead of a
        // stuck one.
        const RunResult run = c.vorsel ? runProgram(NETCONV_VORSEL, c.args, dir.path, true, 60000)
                                       : dir.run(c.args, nullptr, 60000);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_TRUE(endsWith(run.out, c.said)) << run.out;
        if (c.exitCode != 0) {
            EXPECT_FALSE(contains(run.out, "Number of")) << "refused before the netlist is read: " << run.out;
        }
        EXPECT_EQ(dir.names(), c.files);
        struct stat st {};
        if (c.kind == Fifo) {
            // lstat looks at the name itself, so the check shows that the FIFO still stands there
            // and was not replaced by a regular file.
            ASSERT_EQ(lstat(file.c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        } else if (c.exitCode != 0) {
            EXPECT_EQ(readFile(file), "protected\n");
        } else {
            EXPECT_EQ(readFile(dir.file("in.!XL")), "protected\n");
        }
        // Where the case used in.KXL itself, the "old" file was removed above and there is nothing
        // to compare. In the other cases it must be untouched, so the refusal also came before any
        // backup.
        if (std::string(c.file) != "in.KXL") {
            EXPECT_EQ(readFile(dir.file("in.KXL")), "old\n");
        }
    }
}
