// kelvash and murdane run as a user runs them: fixtures copied into a scratch folder, the programs
// started there with the build's writer library, the KXL read back through the netlist database.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <qvplatform/folderhold.h>
#include <qvplatform/process.h>

#include "netconv_test_support.h"

namespace fs = std::filesystem;
using namespace nctest;

namespace {

// The exit code starts at -1, which no test here expects, so a run that could not be started also
// fails the caller's check on the exit code.
struct RunResult {
    int exitCode = -1;
    std::string out;
};

// Runs one program to its end in `cwd` and gathers its exit code and console text. Tests that must
// act while the converter is still running cannot use it; they start the process themselves or go
// through startConverter.
RunResult runProgram(const std::string &program, const std::vector<std::string> &args, const std::string &cwd)
{
    qvp::Process process;
    qvp::ProcessOptions options;
    options.workingDirectory = cwd;
    options.inputPipe = false;
    options.environment = {{"BST64", std::string(QV_BINARY_DIR) + "/lib"}, {"VOV32", ""}};
    RunResult result;
    if (!process.start(program, args, options)) {
        // ADD_FAILURE marks the test failed without leaving the function. The ASSERT macros cannot
        // be used here because they return without a value, which does not compile in a function
        // that returns a RunResult.
        ADD_FAILURE() << "cannot start " << program << ": " << process.errorText();
        return result;
    }
    // The wait comes before the output is taken, so `out` holds the text of a finished run and can
    // be compared whole, as ExistingOutputAndCsv does.
    result.exitCode = process.wait();
    result.out = process.output();
    return result;
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

const char kFailed[] = "Conversion failed, no KXL file written.";

using Parts = std::vector<std::pair<std::string, std::string>>;

// Finds the net by a linear search and gives its pins in the order in which the database holds
// them. The callers compare that order too. A missing net is reported by name and gives an empty
// list, so the caller's comparison with a non-empty list fails as well.
std::vector<Terminal> terminalsOf(const Netlist &netlist, const std::string &net)
{
    for (const auto &n : netlist.nets)
        if (n.first == net)
            return n.second;
    ADD_FAILURE() << "no net " << net;
    return {};
}

const char kOrcadHeader[] = "( { OrCAD PCB II Netlist Format }\n";

// ---- kelvash ----

TEST(KelvashTest, ConvertsMergesReferencesAndJoinsEntries)
{
    ScratchDir dir;
    fs::copy_file(dataFile("basic.net"), dir.file("basic.net"));
    const RunResult run = runProgram(NETCONV_KELVASH, {"-h", "basic.net"}, dir.path);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(contains(run.out, "Warning,   - Line:2  -\tMerge tokens to form a unique device name : U_1\n"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "Warning,   - Line:7  -\tMerge tokens to form a unique device name : U_1\n"));
    // Two, although the fixture has more entries: U_1's second entry joins the first, and TP1 has
    // no pins.
    EXPECT_TRUE(contains(run.out, "Number of components:2\n")) << run.out;
    int32_t result = -1;
    const Netlist kxl = readKxl(dir.file("basic.KXL"), &result);
    ASSERT_EQ(result, 0);
    // the entry without pins (TP1) gives nothing; U_1's two entries give one part with all pins
    EXPECT_EQ(kxl.parts, (Parts{{"U_1", "74LS00"}, {"R1", "10K"}}));
    ASSERT_EQ(kxl.nets.size(), 5u);
    // The order of the terminals counts: vectors are compared element by element, so U_1's pin 3
    // must come before R1's pin 1. The second member is the pin number and the third the pin name,
    // which this format leaves empty here.
    EXPECT_EQ(terminalsOf(kxl, "OUT"), (std::vector<Terminal>{{"U_1", "3", "", 0}, {"R1", "1", "", 0}}));
    EXPECT_EQ(terminalsOf(kxl, "GND"), (std::vector<Terminal>{{"U_1", "7", "", 0}}));
    // "( 14 VCC PWR )": the pin name after the net name is accepted
    EXPECT_EQ(terminalsOf(kxl, "VCC"), (std::vector<Terminal>{{"U_1", "14", "", 0}, {"R1", "2", "", 0}}));
}

TEST(KelvashTest, MalformedNetlistsFailWithoutOutput)
{
    const std::string body = " ( 1 R R1 1K\n  ( 1 A )\n )\n)\n";
    // Each text breaks the format in one place, and the message names the line of the word that
    // was refused. In "( 1 A B C )" the pin number, the net A and the pin name B are accepted, so
    // C is the first word where only ")" can follow.
    struct Case {
        std::string text, message;
    } cases[] = {
        {"{ { OrCAD PCB II Netlist Format }\n" + body, "Error,   - Line:1  -\"(\" expected, found \"{\"\n"},
        {"( ( OrCAD PCB II Netlist Format }\n" + body, "Error,   - Line:1  -\"{\" expected, found \"(\"\n"},
        {"( { ORCAD PCB II Netlist Format }\n" + body, "Error,   - Line:1  -\"OrCAD\" expected, found \"ORCAD\"\n"},
        {"( { OrCAD PCB2 II Netlist Format }\n" + body, "Error,   - Line:1  -\"PCB\" expected, found \"PCB2\"\n"},
        {"( { OrCAD PCB III Netlist Format }\n" + body, "Error,   - Line:1  -\"II\" expected, found \"III\"\n"},
        {"( { OrCAD PCB II netlist Format }\n" + body, "Error,   - Line:1  -\"Netlist\" expected, found \"netlist\"\n"},
        {"( { OrCAD PCB II Netlist FORMAT }\n" + body, "Error,   - Line:1  -\"FORMAT\" expected, found \"FORMAT\"\n"},
        {"( { OrCAD PCB II Netlist Format 12:00 }\n" + body,
         "Error,   - Line:1  -\"}\" expected, found \"12:00\"\n"},
        {std::string(kOrcadHeader) + " ( 1 R R1 1K\n  ( 1 A B C )\n )\n)\n",
         "Error,   - Line:3  -\")\" expected, found \"C\"\n"},
        {std::string(kOrcadHeader) + " ( 1 R R1 " + std::string(1021, 'x') + " more\n  ( 1 A )\n )\n)\n", ""},
        // a netlist that stops before its end is never converted in part
        {std::string(kOrcadHeader) + " ( 1 R R1 1K\n  ( 1 A )\n", "Error,   - Line:3  -Unexpected end of file\n"},
        {std::string(kOrcadHeader) + " ( 1 R R1", "Error,   - Line:2  -Unexpected end of file\n"},
        {std::string(kOrcadHeader) + body.substr(0, body.size() - 2), "Error,   - Line:4  -Unexpected end of file\n"},
        {std::string(kOrcadHeader) + " ( 1 R R1 1K\n  ( 1 A )\n x\n )\n)\n",
         "Error,   - Line:4  -\")\" expected, found \"x\"\n"},
        {std::string(kOrcadHeader) + " ( 1 R R1 1K\n  ( 1 A )\n )\n junk\n)\n",
         "Error,   - Line:5  -\")\" expected, found \"junk\"\n"},
        {std::string(kOrcadHeader) + body + "( 2 R R2 1K ( 1 A ) )\n",
         "Error,   - Line:6  -End of file expected, found \"(\"\n"},
    };
    for (const Case &c : cases) {
        // A new folder for each case, so that the list of names below shows what this run left and
        // nothing from an earlier case.
        ScratchDir dir;
        writeFile(dir.file("in.net"), c.text);
        const RunResult run = runProgram(NETCONV_KELVASH, {"-h", "in.net"}, dir.path);
        EXPECT_EQ(run.exitCode, 2) << c.text;
        EXPECT_TRUE(contains(run.out, c.message)) << run.out;
        EXPECT_TRUE(contains(run.out, kFailed)) << run.out;
        // The list must match exactly, so a partly written KXL, a temporary or a backup left
        // behind would fail here, whatever its name.
        EXPECT_EQ(dir.names(), std::vector<std::string>{"in.net"}) << c.text;
    }
}

// Exports write parts without a value with three header words; the pins that follow belong to
// the part all the same, whatever its place and pin count.
TEST(KelvashTest, EntriesWithoutAValue)
{
    const std::string fixture = readFile(dataFile("novalue.net"));
    // Two ordinary parts with four header words, used before or after the part without a value.
    // They show that the short entry takes no words from its neighbour and gives none to it.
    const std::string resistors = " ( 00000002 RC05 R1 10K\n  ( 1 SENSE )\n  ( 2 VCC )\n )\n"
                                  " ( 00000003 RC05 R2 4K7\n  ( 1 VCC )\n  ( 2 GND )\n )\n";
    // A part without a value takes the second header word as its part type: "( 00000001 TP TP1"
    // gives TP1 of type TP. With four words the fourth is the type, so R1 gets 10K and not RC05.
    const Parts tpFirst = {{"TP1", "TP"}, {"R1", "10K"}, {"R2", "4K7"}};
    const std::vector<Terminal> tp = {{"TP1", "1", "", 0}}, r1 = {{"R1", "1", "", 0}};
    // The cases vary the place of the short entry, its pin count and the end of the file. Parts
    // and terminals come in file order, so when TP1 stands last it is expected last in both lists:
    // R1, R2, TP1 for the parts, and R1 before TP1 on SENSE.
    struct Case {
        const char *name;
        std::string text;
        Parts parts;
        std::vector<Terminal> sense;
    } cases[] = {
        {"first, one pin", fixture, tpFirst, {tp[0], r1[0]}},
        {"first, two pins", kOrcadHeader + std::string(" ( 00000001 TP TP1\n  ( 1 SENSE )\n  ( 2 GND )\n )\n") +
                                resistors + ")\n",
         tpFirst, {tp[0], r1[0]}},
        {"last, one pin", kOrcadHeader + resistors + " ( 00000004 TP TP1\n  ( 1 SENSE )\n )\n)\n",
         {{"R1", "10K"}, {"R2", "4K7"}, {"TP1", "TP"}}, {r1[0], tp[0]}},
        {"DOS end-of-file byte after the netlist", fixture + "\x1a", tpFirst, {tp[0], r1[0]}},
        {"no line end after the netlist", fixture.substr(0, fixture.size() - 1), tpFirst, {tp[0], r1[0]}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir.file("in.net"), c.text);
        const RunResult run = runProgram(NETCONV_KELVASH, {"-h", "in.net"}, dir.path);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        // The exit code alone would not show an error that was reported and then passed over, so
        // the console text is checked too.
        EXPECT_FALSE(contains(run.out, "Error")) << run.out;
        int32_t result = -1;
        const Netlist kxl = readKxl(dir.file("in.KXL"), &result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(kxl.parts, c.parts);
        // SENSE, VCC and GND. A header or pin word taken for a net name would raise the count.
        EXPECT_EQ(kxl.nets.size(), 3u);
        EXPECT_EQ(terminalsOf(kxl, "SENSE"), c.sense);
    }
}

TEST(KelvashTest, ExistingOutputAndCsv)
{
    ScratchDir dir;
    fs::copy_file(dataFile("basic.net"), dir.file("basic.net"));
    writeFile(dir.file("x"), "keep\n");
    // With -o, a file that already exists under the output name is refused and not overwritten or
    // backed up. The whole console text is compared, so the run must stop at this message without
    // printing counts.
    RunResult run = runProgram(NETCONV_KELVASH, {"-h", "-o", "x", "basic.net"}, dir.path);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "Output file \"x\" already exists!\n");
    EXPECT_EQ(readFile(dir.file("x")), "keep\n");
    // No KXL under the default name either: the refused run must not fall back to basic.KXL.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"basic.net", "x"}));

    run = runProgram(NETCONV_KELVASH, {"-h", "-x", "b.csv", "basic.net"}, dir.path);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // One row for each pin on a net, seven in all, grouped by net and not by part: OUT has a row
    // for U_1 and one for R1. Kelvash's pins fill the PinNumber column and leave PinName and
    // Direction empty.
    EXPECT_EQ(readFile(dir.file("b.csv")), "Net,Part,PinName,PinNumber,Direction\n"
                                           "A_IN,U_1,,1,\nB_IN,U_1,,2,\nOUT,U_1,,3,\nOUT,R1,,1,\n"
                                           "GND,U_1,,7,\nVCC,U_1,,14,\nVCC,R1,,2,\n");
}

// Two runs at once on one output: each backs up the KXL that was there when it began, so the
// backup holds the earlier KXL, never the other run's conversion, and the output is whole. The
// test holds the folder for conversions until both runs have read their netlist, so that they truly
// overlap.
TEST(KelvashTest, TwoRunsAtOnceKeepTheEarlierKxlAsBackup)
{
    ScratchDir dir;
    fs::copy_file(dataFile("basic.net"), dir.file("basic.net"));
    qvp::ProcessOptions options;
    options.workingDirectory = dir.path;
    options.inputPipe = false;
    options.environment = {{"BST64", std::string(QV_BINARY_DIR) + "/lib"}, {"VOV32", ""}};
    // The race is repeated because a single round could pass by lucky timing. Each round puts the
    // earlier KXL back first; from the second round on, a backup from the round before is also
    // there and has to be replaced or kept with the same text.
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        writeFile(dir.file("basic.KXL"), "earlier KXL\n");
        qvp::FolderHold folder;
        // The hold has to be taken before either run starts. Otherwise the first run could finish
        // before the second begins, and the second would then rightly back up the first one's
        // conversion, which the check on the backup does not allow.
        ASSERT_EQ(folder.take(dir.path, qvp::FolderWork::NetlistConversion, qvp::WhenHeld::Refuse),
                  qvp::FolderHold::Outcome::Held);
        qvp::Process runs[2];
        for (qvp::Process &run : runs)
            ASSERT_TRUE(run.start(NETCONV_KELVASH, {"-h", "basic.net"}, options)) << run.errorText();
        // The count of nets is printed once the netlist has been read, so this text shows that a
        // run has got past its reading while the folder is still held.
        const auto read = [](const qvp::Process &run) { return contains(run.output(), "Number of net(s):5\n"); };
        // The number of turns is bounded so that a run that never prints its counts ends in a
        // failed check and not in an endless loop. A run that has already printed them is not
        // waited for again.
        for (int turn = 0; turn < 3000 && !(read(runs[0]) && read(runs[1])); ++turn)
            for (qvp::Process &run : runs)
                if (!read(run))
                    run.waitForFinished(20);
        EXPECT_TRUE(read(runs[0]) && read(runs[1])) << runs[0].output() << runs[1].output();
        // The release must come before the waits below: both runs need the folder to finish, so
        // waiting for them with the hold still in place would block.
        folder.release();
        for (qvp::Process &run : runs)
            EXPECT_EQ(run.wait(), 0) << run.output();
        EXPECT_EQ(readFile(dir.file("basic.!XL")), "earlier KXL\n");
        int32_t result = -1;
        EXPECT_EQ(readKxl(dir.file("basic.KXL"), &result).parts, (Parts{{"U_1", "74LS00"}, {"R1", "10K"}}));
        EXPECT_EQ(result, 0);
        // Whichever run finished last, one KXL and one backup remain. A temporary left by either
        // run would show up here.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"basic.!XL", "basic.KXL", "basic.net"}));
    }
}

// ---- murdane ----

struct MurdaneRun {
    RunResult run;
    Netlist kxl;
    int32_t result = -1;
};

// Converts the given text in a folder of its own. The extra arguments go between "-h" and the
// input name, so the input stays last. The KXL is read into the result here because the folder
// object lives only until the function returns.
MurdaneRun murdane(const std::string &csv, std::vector<std::string> args = {})
{
    ScratchDir dir;
    writeFile(dir.file("in.csv"), csv);
    args.insert(args.begin(), "-h");
    args.push_back("in.csv");
    MurdaneRun r;
    r.run = runProgram(NETCONV_MURDANE, args, dir.path);
    if (fs::exists(dir.file("in.KXL")))
        r.kxl = readKxl(dir.file("in.KXL"), &r.result);
    return r;
}

TEST(MurdaneTest, Records)
{
    // A record is a list of values separated by ":" and closed by ";". The cases show which places
    // matter: the first is the net, the third the part type, the fifth the part reference and the
    // sixth the pin. "N1:SIG:RES:R:R1:1:..." gives part R1 of type RES with pin 1 on N1. The pin
    // is stored as a pin name, so it is the third member of the terminal and the pin number stays
    // empty.
    struct Case {
        const char *name;
        std::string csv;
        Parts parts;
        std::vector<std::pair<std::string, std::vector<Terminal>>> nets;
    } cases[] = {
        {"two records",
         "N1:SIG:RES:R:R1:1:A:S:IO:P;\nN1:SIG:RES:R:R2:2:A:S:IO:P;\n",
         {{"R1", "RES"}, {"R2", "RES"}},
         {{"N1", {{"R1", "", "1", 0}, {"R2", "", "2", 0}}}}},
        {"empty net name adds the part only",
         "N1:SIG:RES:R:R1:1:A:S:IO:P;\n:SIG:CAP:C:C1:1:A:S:IO:P;\n",
         {{"R1", "RES"}, {"C1", "CAP"}},
         {{"N1", {{"R1", "", "1", 0}}}}},
        {"empty PartRef repeats the previous one",
         "N1:SIG:RES:R:R1:1:A:S:IO:P;\nN2:SIG:RES:R::2:A:S:IO:P;\n",
         {{"R1", "RES"}},
         {{"N1", {{"R1", "", "1", 0}}}, {"N2", {{"R1", "", "2", 0}}}}},
        {"comment line skipped",
         "  ^ a comment: with : separators;\nN1:SIG:RES:R:R1:1:A:S:IO:P;\n",
         {{"R1", "RES"}},
         {{"N1", {{"R1", "", "1", 0}}}}},
        {"quoted value with a blank stays whole",
         "N1:SIG:\"RES 10K\":R:R1:1:A:S:IO:P;\n",
         {{"R1", "RES 10K"}},
         {{"N1", {{"R1", "", "1", 0}}}}},
        {"at sign before a value",
         "N1:SIG:RES:R:@ R1:1:A:S:IO:P;\n",
         {{"R1", "RES"}},
         {{"N1", {{"R1", "", "1", 0}}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MurdaneRun r = murdane(c.csv);
        ASSERT_EQ(r.run.exitCode, 0) << r.run.out;
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.kxl.parts, c.parts);
        // The complete list of nets is compared, so an extra net made from a record with an empty
        // net name, or from the comment line, would fail the case.
        EXPECT_EQ(r.kxl.nets, c.nets);
    }
}

// A run that fails before the writer touches no file: the earlier KXL and its backup stay.
TEST(MurdaneTest, EmptyPartTypeFailsAndLeavesTheEarlierKxlAlone)
{
    ScratchDir dir;
    // The first record is good and the second has nothing between the second and third ":". The
    // failure thus comes after a part and a net have already been read, and that part must not
    // reach a file.
    writeFile(dir.file("in.csv"), "N1:SIG:RES:R:R1:1:A:S:IO:P;\nN2:SIG::R:R2:1:A:S:IO:P;\n");
    writeFile(dir.file("in.KXL"), "old kxl\n");
    writeFile(dir.file("in.!XL"), "old backup\n");
    const RunResult run = runProgram(NETCONV_MURDANE, {"-h", "in.csv"}, dir.path);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(contains(run.out, "Error,   - Line:2  -Empty PartType field.\n")) << run.out;
    EXPECT_TRUE(contains(run.out, kFailed)) << run.out;
    // Both files matter: a run that made its backup before finding the error would have moved "old
    // kxl" over "old backup" and lost the older text.
    EXPECT_EQ(readFile(dir.file("in.KXL")), "old kxl\n");
    EXPECT_EQ(readFile(dir.file("in.!XL")), "old backup\n");
}

TEST(MurdaneTest, BackupCsvAndFailedBackup)
{
    ScratchDir dir;
    writeFile(dir.file("in.csv"), "N1:SIG:RES:R:R1:1:A:S:IO:P;\nN1:SIG:RES:R:R2:2:A:S:IO:P;\n");
    writeFile(dir.file("in.KXL"), "old kxl\n");
    RunResult run = runProgram(NETCONV_MURDANE, {"-h", "-x", "out.csv", "in.csv"}, dir.path);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(readFile(dir.file("in.!XL")), "old kxl\n");
    int32_t result = -1;
    EXPECT_EQ(readKxl(dir.file("in.KXL"), &result).parts, (Parts{{"R1", "RES"}, {"R2", "RES"}}));
    EXPECT_EQ(result, 0);
    // Murdane's pins appear in the PinName column, where kelvash's appear in PinNumber, because
    // the two readers fill different members of a terminal.
    EXPECT_EQ(readFile(dir.file("out.csv")), "Net,Part,PinName,PinNumber,Direction\nN1,R1,1,,\nN1,R2,2,,\n");

    // a folder in the backup's place: the move fails, the old KXL stays
    ScratchDir blocked;
    writeFile(blocked.file("in.csv"), "N1:SIG:RES:R:R1:1:A:S:IO:P;\n");
    writeFile(blocked.file("in.KXL"), "old kxl\n");
    fs::create_directory(blocked.file("in.!XL"));
    // The file inside makes the folder non-empty. An empty folder could be removed by a plain
    // remove() and would then no longer block the backup.
    writeFile(blocked.file("in.!XL/f"), "x");
    run = runProgram(NETCONV_MURDANE, {"-h", "in.csv"}, blocked.path);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(contains(run.out, "Can't create backup: ")) << run.out;
    EXPECT_EQ(readFile(blocked.file("in.KXL")), "old kxl\n");
}

// ---- names that would merge, files cut short ----

std::string withNul(const std::string &text, const std::string &name)
{
    // Puts the NUL after the first character of the match: "N2" becomes N, NUL, 2. Code that
    // treats the word as a C string would see just "N", which is how two names could merge. The
    // name must occur in the text; otherwise the position wraps to 0 and the NUL lands at the very
    // start.
    const size_t at = text.find(name);
    return text.substr(0, at + 1) + std::string(1, '\0') + text.substr(at + 1);
}

std::string replaced(std::string text, const std::string &what, const std::string &with)
{
    return text.replace(text.find(what), what.size(), with);
}

// Up to and including the first occurrence of `mark` (the text is cut right after it).
std::string cutAfter(const std::string &text, const std::string &mark)
{
    return text.substr(0, text.find(mark) + mark.size());
}

const std::string kKiCad = "(export (version D)\n"
                           "  (components\n"
                           "    (comp (ref R1) (value 1k) (libsource (lib device) (part R)))\n"
                           "    (comp (ref R2) (value 2k) (libsource (lib device) (part R))))\n"
                           "  (libparts\n"
                           "    (libpart (lib device) (part R)\n"
                           "      (pins\n"
                           "        (pin (num 1) (name ~) (type passive))\n"
                           "        (pin (num 2) (name ~) (type passive)))))\n"
                           "  (nets\n"
                           "    (net (code 1) (name \"N1\")\n"
                           "      (node (ref R1) (pin 1))\n"
                           "      (node (ref R2) (pin 1)))\n"
                           "    (net (code 2) (name N2)\n"
                           "      (node (ref R1) (pin 2))\n"
                           "      (node (ref R2) (pin 2)))))\n";
const std::string kOrcad = std::string(kOrcadHeader) + " ( 0001 RC05 R1 10K\n  ( 1 N1 )\n  ( 2 N2 )\n )\n"
                                                       " ( 0002 RC05 R2 10K\n  ( 1 N1 )\n  ( 2 N2 )\n )\n)\n";
// Three records on three lines, giving two nets, like the two netlists above. R1 comes up again in
// the third record with its second pin, which must add a pin and not a part.
const std::string kNdf = "N1:SIG:RES:R:R1:1:A:S:IO:P;\nN1:SIG:RES:R:R2:1:A:S:IO:P;\nN2:SIG:RES:R:R1:2:A:S:IO:P;\n";

// A NUL byte in a name, a name longer than the reader's token and a file cut short are errors
// with their line: the converters never merge two names or convert part of a netlist, and leave
// no KXL file.
TEST(ConverterInputFaults, AreErrorsWithTheirLineAndLeaveNoKxl)
{
    // `line` holds the message from "Line:" on; the check adds the common start and the line end.
    // Limits are tested with names well above them: 600 characters against 515 for vorsel and 511
    // for murdane, 1100 against 1023 for kelvash. A NUL inside a value is built with
    // std::string(1, '\0'), since a NUL in a plain literal would end the text there.
    struct Case {
        const char *program, *file, *what;
        std::string text, line;
    } const cases[] = {
        {NETCONV_VORSEL, "in.net", "NUL in a quoted name", withNul(kKiCad, "\"N1"), "Line:11  -Illegal NUL character in a word."},
        {NETCONV_VORSEL, "in.net", "NUL in a name", withNul(kKiCad, "N2)"), "Line:14  -Illegal NUL character in a word."},
        {NETCONV_VORSEL, "in.net", "over-long name", replaced(kKiCad, "N2)", std::string(600, 'N') + ")"),
         "Line:14  -Word longer than 515 characters."},
        {NETCONV_VORSEL, "in.net", "cut in the components", cutAfter(kKiCad, "(part R)))\n"),
         "Line:3  -Unexpected end of file in section \"components\"."},
        {NETCONV_VORSEL, "in.net", "cut in the libparts", cutAfter(kKiCad, "(num 1) (name ~) (type passive))\n"),
         "Line:8  -Unexpected end of file in section \"libparts\"."},
        {NETCONV_VORSEL, "in.net", "cut in a node", cutAfter(kKiCad, "(node (ref R1) (pi"),
         "Line:12  -Unexpected end of file in section \"nets\"."},
        {NETCONV_VORSEL, "in.net", "cut between nets", cutAfter(kKiCad, "(node (ref R2) (pin 1)))\n"),
         "Line:13  -Unexpected end of file in section \"nets\"."},
        {NETCONV_VORSEL, "in.net", "cut after the nets", kKiCad.substr(0, kKiCad.size() - 2) + "\n",
         "Line:16  -Unexpected end of file in section \"export\"."},
        {NETCONV_VORSEL, "in.net", "a second netlist after the first", kKiCad + kKiCad,
         "Line:17  -End of file expected, found \"(\""},
        {NETCONV_VORSEL, "in.net", "text after the netlist", kKiCad + "\njunk\n", "Line:18  -End of file expected, found \"junk\""},
        {NETCONV_KELVASH, "in.net", "NUL in a name", withNul(kOrcad, "N2 )"), "Line:4  -Illegal NUL character in a word."},
        {NETCONV_KELVASH, "in.net", "over-long name", replaced(kOrcad, "( 1 N1 )", "( 1 " + std::string(1100, 'N') + " )"),
         "Line:3  -Word longer than 1023 characters."},
        {NETCONV_KELVASH, "in.net", "cut in a pin entry", cutAfter(kOrcad, "( 2 N"), "Line:4  -Unexpected end of file"},
        {NETCONV_KELVASH, "in.net", "cut before the last entry closes", kOrcad.substr(0, kOrcad.size() - 5),
         "Line:8  -Unexpected end of file"},
        {NETCONV_MURDANE, "in.csv", "NUL in a name", withNul(kNdf, "R2"), "Line:2  -Illegal NUL character in a word."},
        {NETCONV_MURDANE, "in.csv", "over-long name", replaced(kNdf, "N2:", std::string(600, 'N') + ":"),
         "Line:3  -Word longer than 511 characters."},
        {NETCONV_MURDANE, "in.csv", "NUL in a quoted value", replaced(kNdf, "RES:R:R2", "\"RE" + std::string(1, '\0') + "S\":R:R2"),
         "Line:2  -Illegal NUL character in a word."},
        {NETCONV_MURDANE, "in.csv", "last record without its terminator", kNdf.substr(0, kNdf.size() - 2),
         "Line:3  -Unexpected end of file in a record."},
        {NETCONV_MURDANE, "in.csv", "cut in a value", cutAfter(kNdf, "N2:SIG:RE"), "Line:3  -Unexpected end of file in a record."},
        {NETCONV_MURDANE, "in.csv", "cut after a separator", cutAfter(kNdf, "N2:SIG:"),
         "Line:3  -Unexpected end of file in a record."},
        {NETCONV_MURDANE, "in.csv", "cut after the first value", cutAfter(kNdf, "N2"),
         "Line:3  -Unexpected end of file in a record."},
        {NETCONV_MURDANE, "in.csv", "cut in a quoted value", replaced(kNdf, "N2:SIG:RES:R:R1:2:A:S:IO:P;\n", "N2:SIG:\"RE"),
         "Line:3  -Unexpected end of file in a record."},
    };
    // the whole files convert
    for (const auto &[program, file, text] : {std::tuple{NETCONV_VORSEL, "in.net", kKiCad},
                                               std::tuple{NETCONV_KELVASH, "in.net", kOrcad},
                                               std::tuple{NETCONV_MURDANE, "in.csv", kNdf}}) {
        // These runs are the baseline: since the undamaged texts convert, a failure in the cases
        // below comes from the damage done to them and not from the base text.
        ScratchDir dir;
        writeFile(dir.file(file), text);
        const RunResult run = runProgram(program, {"-h", file}, dir.path);
        EXPECT_EQ(run.exitCode, 0) << program << run.out;
        int32_t result = -1;
        EXPECT_EQ(readKxl(dir.file("in.KXL"), &result).nets.size(), 2u) << program;
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.program) + ": " + c.what);
        ScratchDir dir;
        writeFile(dir.file(c.file), c.text);
        const RunResult run = runProgram(c.program, {"-h", c.file}, dir.path);
        EXPECT_EQ(run.exitCode, 2);
        // The line end belongs to the search text, so a message that goes on with other words does
        // not match.
        EXPECT_TRUE(contains(run.out, "Error,   - " + c.line + "\n")) << run.out;
        EXPECT_TRUE(contains(run.out, kFailed)) << run.out;
        EXPECT_EQ(dir.names(), std::vector<std::string>{c.file});
    }
}

// A UTF-8 byte-order mark before the netlist is no part of its first name.
TEST(ConverterInputFaults, ByteOrderMarkBeforeTheNetlist)
{
    // For murdane the mark touches the first net name directly, so if it were kept, N1 would be
    // stored with three extra bytes in front. For the other two the first word is "(", and a mark
    // left on it would break the format.
    for (const auto &[program, file, text] : {std::tuple{NETCONV_VORSEL, "in.net", kKiCad},
                                               std::tuple{NETCONV_KELVASH, "in.net", kOrcad},
                                               std::tuple{NETCONV_MURDANE, "in.csv", kNdf}}) {
        SCOPED_TRACE(program);
        // Index 0 is the conversion without the mark and index 1 the one with it. Both must agree
        // in nets and parts, so the mark has no effect anywhere in the result.
        Netlist kxl[2];
        for (int marked = 0; marked < 2; ++marked) {
            ScratchDir dir;
            writeFile(dir.file(file), (marked ? "\xEF\xBB\xBF" : "") + text);
            const RunResult run = runProgram(program, {"-h", file}, dir.path);
            ASSERT_EQ(run.exitCode, 0) << run.out;
            EXPECT_TRUE(contains(run.out, "Number of net(s):2\n")) << run.out;
            int32_t result = -1;
            kxl[marked] = readKxl(dir.file("in.KXL"), &result);
            EXPECT_EQ(result, 0);
        }
        ASSERT_EQ(kxl[1].nets.size(), 2u);
        EXPECT_EQ(kxl[1].nets[0].first, "N1");
        EXPECT_EQ(kxl[1].nets, kxl[0].nets);
        EXPECT_EQ(kxl[1].parts, kxl[0].parts);
    }
}

// A net name too long for the KXL file fails the run instead of leaving the net out.
TEST(ConverterInputFaults, NetNameTooLongForKxlFailsTheRun)
{
    ScratchDir dir;
    // 1025 is one character above the limit. The name is put in quotes because an unquoted word of
    // that length is already refused by the reader, and this test has to reach the check made
    // after the nets are counted.
    writeFile(dir.file("in.net"), replaced(kKiCad, "(name N2)", "(name \"" + std::string(1025, 'N') + "\")"));
    writeFile(dir.file("in.KXL"), "earlier\n");
    const RunResult run = runProgram(NETCONV_VORSEL, {"-h", "in.net"}, dir.path);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(contains(run.out, "Number of net(s):2\nError: Net 2 (\"NNNN")) << run.out;
    EXPECT_TRUE(contains(run.out, "...\"): the name is longer than 1024 characters; no KXL file written.\n")) << run.out;
    EXPECT_EQ(readFile(dir.file("in.KXL")), "earlier\n");
    // The folder holds just the two files the test put there, so the failed run left no temporary
    // beside the earlier KXL.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.KXL", "in.net"}));
}

// ---- message lines ----

// The three converters stamp a message with the line of the word it is about, also when that word
// ends its line, and an end-of-file message with the last line of the file, not one past it.
TEST(ConverterMessageLines, OfTheThreeConverters)
{
    struct Case {
        const char *program, *file;
        std::string text, line;
    } cases[] = {
        {NETCONV_KELVASH, "in.net", "( { OrCAD PCB II Netlist FORMAT\n}\n",
         "Error,   - Line:1  -\"FORMAT\" expected, found \"FORMAT\"\n"},
        {NETCONV_KELVASH, "in.net", std::string(kOrcadHeader) + " ( 1 R R1 1K\n  ( 1 A B C\n )\n)\n",
         "Error,   - Line:3  -\")\" expected, found \"C\"\n"},
        {NETCONV_KELVASH, "in.net", std::string(kOrcadHeader) + " ( 1 R R1 1K\n  ( 1 A )\n )\n\n",
         "Error,   - Line:5  -Unexpected end of file\n"},
        {NETCONV_MURDANE, "in.csv", "N1:SIG:RES:R:R1:1:A:S:IO:P;\nN2:SIG::\nR:R2:1:A:S:IO:P;\n",
         "Error,   - Line:2  -Empty PartType field.\n"},
        {NETCONV_VORSEL, "in.net", "*PADS-PCB*\n", "Error,   - Line:1  -Section \"components\" not found.\n"},
        {NETCONV_VORSEL, "in.net", "(export (version D)\n  (components)\n)\n",
         "Error,   - Line:3  -Section \"libparts\" not found.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ScratchDir dir;
        writeFile(dir.file(c.file), c.text);
        const RunResult run = runProgram(c.program, {"-h", c.file}, dir.path);
        EXPECT_EQ(run.exitCode, 2);
        // The message must begin a line: it follows a line end or stands at the very start of the
        // output. A plain search would also accept it behind other text on the same line.
        EXPECT_TRUE(contains(run.out, "\n" + c.line) || run.out.rfind(c.line, 0) == 0) << run.out;
    }
}

} // namespace

// ---- runs stopped midway ----

namespace {

// A netlist of `parts` two-pin parts in a chain (net Ni joins pin 2 of part i and pin 1 of part
// i+1), in the format of each converter.
std::string chainNetlist(const std::string &program, int parts)
{
    std::string text;
    char line[160];
    if (program == "murdane") {
        for (int i = 1; i <= parts; ++i)
            for (int pin = 1; pin <= 2; ++pin) {
                // Pin 1 of part i goes to net i-1 and pin 2 to net i: part 1 gives N0 and N1, part
                // 2 gives N1 and N2, so N1 joins the two. The first and last nets of the chain
                // have a single pin.
                std::snprintf(line, sizeof line, "N%d:SIG:RES:R:R%d:%d:A:S:IO:P;\n", i + pin - 2, i, pin);
                text += line;
            }
    } else if (program == "kelvash") {
        text = kOrcadHeader;
        for (int i = 1; i <= parts; ++i) {
            std::snprintf(line, sizeof line, " ( %04d RC05 R%d 10K\n  ( 1 N%d )\n  ( 2 N%d )\n )\n", i, i, i - 1, i);
            text += line;
        }
        text += ")\n";
    } else {
        text = "(export (version \"E\")\n  (components\n";
        for (int i = 1; i <= parts; ++i) {
            std::snprintf(line, sizeof line, "    (comp (ref \"R%d\") (value \"10K\") (libsource (lib \"D\") (part \"R\")))\n", i);
            text += line;
        }
        text += "  )\n  (libparts\n    (libpart (lib \"D\") (part \"R\")\n      (pins (pin (num \"1\") (name \"~\") "
                "(type \"passive\")) (pin (num \"2\") (name \"~\") (type \"passive\")))))\n  (nets\n";
        // Nets run to parts-1, because a net is written here with both of its nodes and the last
        // part has no successor. Three parts give N1 and N2, without the one-pin nets N0 and N3 of
        // the other two formats.
        for (int i = 1; i < parts; ++i) {
            std::snprintf(line, sizeof line,
                          "    (net (code \"%d\") (name \"N%d\") (node (ref \"R%d\") (pin \"2\")) (node (ref \"R%d\") (pin \"1\")))\n",
                          i, i, i, i + 1);
            text += line;
        }
        text += "  ))\n";
    }
    return text;
}

// Starts the converter in `cwd` with its console going to `console` and its standard input reading
// `input` (a pipe; at most a pipe's buffer of text); the child's id, or -1.
pid_t startConverter(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
                     const std::string &console, const std::string &input = std::string())
{
    int in[2];
    if (pipe(in) != 0)
        return -1;
    // The text is written before the child exists, so nothing empties the pipe meanwhile; a text
    // larger than the pipe's buffer would block here for good.
    if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        return -1;
    // Closing the writing end before fork() means that neither process keeps it open. The child
    // would otherwise hold a writer of its own input and never see the end of it.
    close(in[1]);
    const pid_t child = fork();
    // This is the parent's branch, and also the one for a failed fork(), which gives -1 and is
    // passed on as the documented result.
    if (child != 0) {
        close(in[0]);
        return child;
    }
    dup2(in[0], 0);
    // The console file is opened before the change of folder, so a relative path would be taken
    // from the test's own folder, while a relative program path would be taken from `cwd`.
    const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || chdir(cwd.c_str()) != 0)
        _exit(127);
    dup2(out, 1);
    dup2(out, 2);
    setenv("BST64", QV_BINARY_DIR "/lib", 1);
    setenv("VOV32", "", 1);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    // execv() finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// -1 for a path that cannot be looked up. The moments that test for a size above zero or a given
// size therefore stay false until the temporary file exists.
long sizeOf(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The temporary file beside the output board.KXL (the writer's, or the front end's probe before it),
// or "".
std::string writerTemporary(const ScratchDir &dir)
{
    for (const std::string &name : dir.names())
        if (name.rfind(".board.KXL.", 0) == 0)
            return dir.file(name);
    return std::string();
}

} // namespace

// A conversion stopped by SIGKILL or SIGTERM at any moment (before the netlist is read, after the
// counts, with the writer's file begun, half written, complete) never leaves a cut KXL under the
// output name: it holds the earlier KXL or the whole new one, or (kelvash and murdane, which keep a
// backup) nothing while the earlier KXL is in the backup. The next run converts whole and leaves no
// temporary of the stopped one.
TEST(ConvertersStoppedMidway, NeverLeaveACutKxlUnderTheOutputName)
{
    // `name` chooses the format in chainNetlist, while `program` is what gets started.
    // `keepsBackup` decides whether a missing KXL after the stop is acceptable.
    struct Converter {
        const char *name, *program, *netlist;
        bool keepsBackup;
    };
    const Converter converters[] = {{"murdane", NETCONV_MURDANE, "board.csv", true},
                                    {"kelvash", NETCONV_KELVASH, "board.net", true},
                                    {"vorsel", NETCONV_VORSEL, "board.net", false}};
    for (const Converter &c : converters) {
        SCOPED_TRACE(c.name);
        // The console goes to a folder of its own, because the contents of `dir` are compared name
        // by name at the end of each round.
        ScratchDir dir, logs;
        const std::vector<std::string> args = {"-h", "-oe", "board", c.netlist};
        // The earlier good KXL, of a small board; the new one, of a large board, made once whole.
        writeFile(dir.file(c.netlist), chainNetlist(c.name, 3));
        ASSERT_EQ(runProgram(c.program, args, dir.path).exitCode, 0);
        // The two reference texts come from the converter itself. With them a KXL found after a
        // stop can be recognised as the old one or the new one; other contents mean a cut file.
        const std::string earlier = readFile(dir.file("board.KXL"));
        writeFile(dir.file(c.netlist), chainNetlist(c.name, 20000));
        ASSERT_EQ(runProgram(c.program, args, dir.path).exitCode, 0);
        const std::string whole = readFile(dir.file("board.KXL"));
        // The large board has to give a file big enough for the moments with a partly written
        // temporary to be seen from another process.
        ASSERT_GT(whole.size(), 100000u);
        const std::string console = logs.file("console");

        // The moments, each seen from outside: when it has come the converter is stopped.
        const std::vector<std::function<bool()>> moments = {
            [] { return true; },
            [&] { return contains(readFile(console), "Number of net(s):"); },
            [&] { return !writerTemporary(dir).empty(); },
            [&] { return sizeOf(writerTemporary(dir)) > 0; },
            [&] { return sizeOf(writerTemporary(dir)) > static_cast<long>(whole.size() / 2); },
            [&] { return sizeOf(writerTemporary(dir)) == static_cast<long>(whole.size()); },
        };
        for (size_t m = 0; m < moments.size(); ++m)
            for (const int signal : {SIGKILL, SIGTERM}) {
                SCOPED_TRACE("moment " + std::to_string(m) + (signal == SIGKILL ? " SIGKILL" : " SIGTERM"));
                // Every round starts from the same state, with the earlier KXL in place and no
                // backup. The round before ends with the large board's KXL, which would hide
                // whether this round's run had written anything.
                writeFile(dir.file("board.KXL"), earlier);
                std::remove(dir.file("board.!XL").c_str());
                const pid_t child = startConverter(c.program, args, dir.path, console);
                ASSERT_GT(child, 0);
                int status = 0;
                bool ended = false;
                // The check for the child's end comes first and its result is kept in `ended`. A
                // converter can finish before its moment is seen; the loop then stops and the
                // round still checks a complete conversion.
                while (!(ended = waitpid(child, &status, WNOHANG) == child) && !moments[m]())
                    sched_yield();
                if (!ended) {
                    // The signal is sent just when the child has not been collected yet, since the
                    // id of a collected process may already belong to another one. The blocking
                    // waitpid() then makes sure that the converter no longer writes when the files
                    // are examined.
                    kill(child, signal);
                    ASSERT_EQ(waitpid(child, &status, 0), child);
                }
                const bool there = fs::exists(dir.file("board.KXL"));
                if (there) {
                    const std::string now = readFile(dir.file("board.KXL"));
                    EXPECT_TRUE(now == earlier || now == whole) << "a cut KXL of " << now.size() << " bytes";
                } else {
                    // No file under the output name is the state between moving the earlier KXL to
                    // the backup and putting the new one in place. A converter without a backup
                    // has no such step, so for vorsel this is a loss.
                    EXPECT_TRUE(c.keepsBackup) << "the earlier KXL is gone";
                    EXPECT_EQ(readFile(dir.file("board.!XL")), earlier) << "the earlier KXL is not in the backup";
                }

                // The stopped run's remains are left as they are, so this run has to cope with
                // them: a temporary of any length, a missing KXL or a backup already made.
                const RunResult next = runProgram(c.program, args, dir.path);
                EXPECT_EQ(next.exitCode, 0) << next.out;
                EXPECT_EQ(readFile(dir.file("board.KXL")), whole);
                if (c.keepsBackup) {
                    const std::string backup = readFile(dir.file("board.!XL"));
                    // Which one it is depends on the moment. If the stopped run had already put
                    // its new KXL in place, the next run backs up that one; if it was stopped
                    // earlier, the backup holds the earlier KXL.
                    EXPECT_TRUE(backup == earlier || backup == whole) << "the backup is a cut file";
                }
                // The comparison depends on order, and the names are given in byte order: "!"
                // comes before "K", and capitals come before the small letters of "csv" and "net".
                std::vector<std::string> expected = {"board.KXL", c.netlist};
                if (c.keepsBackup)
                    expected.insert(expected.begin(), "board.!XL");
                EXPECT_EQ(dir.names(), expected) << "a temporary left";
            }
    }
}

// A netlist on a pipe cannot be read twice (devices, then nets): refused before anything is written,
// never a KXL of parts without nets.
TEST(ConverterInputFaults, ANetlistOnAPipeIsRefused)
{
    for (const auto &[name, program] : {std::pair{"murdane", NETCONV_MURDANE}, std::pair{"kelvash", NETCONV_KELVASH},
                                        std::pair{"vorsel", NETCONV_VORSEL}}) {
        SCOPED_TRACE(name);
        ScratchDir dir, logs;
        writeFile(dir.file("board.KXL"), "earlier KXL\n");
        // /dev/stdin names the pipe that startConverter fills. Three parts keep the text far below
        // a pipe's buffer, as that function needs.
        const pid_t child = startConverter(program, {"-h", "-oe", "board", "/dev/stdin"}, dir.path,
                                           logs.file("console"), chainNetlist(name, 3));
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // WEXITSTATUS has a meaning only for a process that ended by itself, so WIFEXITED is
        // tested first. A converter killed by a signal fails this check.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        const std::string out = readFile(logs.file("console"));
        EXPECT_TRUE(contains(out, "Can't open: /dev/stdin: not a regular file\n")) << out;
        EXPECT_EQ(readFile(dir.file("board.KXL")), "earlier KXL\n");
        // Neither a backup nor a temporary may appear: the refusal has to come before the output
        // is touched.
        EXPECT_EQ(dir.names(), std::vector<std::string>{"board.KXL"});
    }
}
