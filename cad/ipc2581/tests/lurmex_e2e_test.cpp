// lurmex as a user runs it: the command line, the files it writes in the working folder, its exit
// codes, the real sample document, and a Bnf file that cannot be written.
#include "xnftest.h"

#include <qvplatform/filesizelimit.h>
#include <qvplatform/process.h>

#include <poll.h>
#include <sys/inotify.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using xnftest::ReadText;
using xnftest::TempDir;

namespace {

// Both constants are set before the tests run from build-time directories. kSmall goes to a
// program that runs in another folder, so a relative directory here would be looked up from that
// folder rather than from the one the test started in.
const std::string kLurmex = std::string(QV_BINARY_DIR) + "/bin/lurmex";
const std::string kSmall = std::string(QV_SOURCE_DIR) + "/../../../tests/data/ipc2581/small.xml";

// Compared byte for byte with the end of the output, so the blanks matter, down to the one after
// "-q" in the second example. Some accepted options are not in the text: the tests below also pass
// -M2 and -n.
const char kUsage[] =
    "\nUsage:\nlurmex <xml_file> [options]\n\nOptions:\n"
    "[-f]              Forces the converter to parse the design.\n\n"
    "[-q]              Quiet mode. No output will be printed to console window.\n\n"
    "[-o <outputfile>] Writes the bnf output to the given filename.\n\n"
    "[-l <logfile>]    Enables logging to file.\n                  Default: <outputfile_path>\\<ipc2581_file>.log\n\n"
    "                  Optional: [logfile]\n\n"
    "[-s <stepname>]   Stepname of the Ipc2581 file which should be used.\n                  Without this option "
    "lurmex uses the\n                  first stepname by default.\n"
    "Examples:\nlurmex tutorial.xml\nlurmex tutorial.xml -q \nlurmex tutorial.xml -o output.bnf\n";

// `out` holds standard output and standard error together, because Lurmex() merges the two. A test
// can therefore check the order of a normal message and an error message, but not which stream
// carried it.
struct ProgramRun {
    int code;
    std::string out;
};

// Runs the program in `folder` and returns once it has ended, so its files can be checked straight
// away. Relative names in `arguments` and the default output names are resolved in that folder. A
// failed start is recorded as a test failure, but the function still goes on to return a result.
ProgramRun Lurmex(const std::string &folder, const std::vector<std::string> &arguments)
{
    qvp::Process process;
    qvp::ProcessOptions options;
    options.workingDirectory = folder;
    options.mergeErrorIntoOutput = true;
    EXPECT_TRUE(process.start(kLurmex, arguments, options)) << process.errorText();
    // Closed before the wait, so a program that reads its standard input meets the end of it
    // instead of waiting for text.
    process.closeInput();
    process.waitForFinished(-1);
    return {process.exitCode(), process.output()};
}

// Replaces what the file held. The stream is a temporary that is destroyed at the end of the
// statement, so the text is flushed and the file closed before a program started next opens it.
void Write(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

// compare() cuts the count to the length of the text, so a text shorter than `start` gives false:
// "ab" against "abc" compares unequal and nothing is read past the end.
bool StartsWith(const std::string &text, const std::string &start)
{
    return text.compare(0, start.size(), start) == 0;
}

// The length is tested first because the sizes are unsigned: with a 2-character text and a
// 5-character ending the difference would wrap to a huge position, and compare() would throw.
bool EndsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

// Each bad command line must end with code 2 and print its message first, then the banner, then
// the usage text. The runs share one folder, which works because a rejected run must leave the
// files in it as they were; the checks after the loop confirm this for the output files.
TEST(Lurmex, CommandLineRejections)
{
    TempDir dir;
    // A document that converts with code 0 when given alone, as ResultsOfTheRead shows, so a
    // rejection here comes from the command line and not from the content.
    Write(dir.file("a.xml"), "<IPC-2581 revision=\"B\"><Other/></IPC-2581>");
    // The names that -o and -l must refuse are created up front with a known text, which shows
    // later whether a run wrote to them.
    Write(dir.file("out.bnf"), "old");
    Write(dir.file("old.log"), "old");
    std::filesystem::create_directory(dir.file("folder.xml"));
    // A null message marks the case whose text contains the temporary folder's path, known only at
    // run time; the loop builds that one.
    struct Case {
        std::vector<std::string> arguments;
        const char *message; // printed before the banner
    };
    // An option after -o or -s is not taken as its value: "-o -q" still lacks a file name and "-s
    // -f" a step name. The cases with -q expect the same console text as the others, so quiet mode
    // does not silence a rejected command line.
    const Case cases[] = {
        {{}, ""},
        {{"a.xml", "-o", "out.bnf"}, "Error: Outputfile already exists\n"},
        {{"a.xml", "-o"}, "Error: No output file specified\n"},
        {{"a.xml", "-o", "-q"}, "Error: No output file specified\n"},
        {{"a.xml", "-o", "nofolder/x.bnf"}, "Error: Outputdirectory does not exist\n"},
        {{"a.xml", "-o", "a.xml/x.bnf"}, "Error: Given outputdirectory is not a directory but a file!"},
        {{"a.xml", "-M3"}, "Error: -M3 unknown option\n\n"},
        {{"a.xml", "x.bnf"}, "Error: x.bnf unknown argument\n\n"},
        {{"a.xml", "-z"}, "Error: -z unknown option\n\n"},
        {{"b.xml", "-q"}, nullptr}, // input missing: message with the folder
        {{"folder.xml"}, "Error: Given inputfile is a directory"},
        {{"a.xml", "-l", "old.log"}, "Error: logfile already exists\n"},
        {{"a.xml", "-l", "nofolder/x.log"}, "Error: outputdirectory for logfile does not exist\n"},
        {{"a.xml", "-s"}, "Error: No odb++ stepname specified\n"},
        {{"a.xml", "-q", "-s", "-f"}, "Error: No odb++ stepname specified\n"},
    };
    for (const Case &c : cases) {
        ProgramRun run = Lurmex(dir.path(), c.arguments);
        std::string what = c.arguments.empty() ? "(none)" : c.arguments.back();
        EXPECT_EQ(run.code, 2) << what;
        // With no arguments the message is empty, so the check below asks that the output begin
        // with a bare line break.
        std::string message = c.message ? c.message : "\nInput file \"b.xml\" not found in " + dir.path() + "\n";
        EXPECT_TRUE(StartsWith(run.out, message + "\n")) << what << ": " << run.out; // then the banner
        EXPECT_NE(run.out.find("IPC2581 to bnf converter"), std::string::npos) << what;
        EXPECT_TRUE(EndsWith(run.out, kUsage)) << what;
    }
    // The refused -o left the old content in place, and no case went on to convert a.xml under its
    // default name a.bnf, although the document itself is convertible.
    EXPECT_EQ(ReadText(dir.file("out.bnf")), "old");
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.bnf")));
}

// The input lies in another folder, yet the default outputs small.bnf and small.log appear in the
// working folder, named after the input. Existing files under these default names do not stop the
// run, whereas a name given with -o or -l must be free.
TEST(Lurmex, WritesIntoTheWorkingFolder)
{
    TempDir dir;
    std::string work = dir.file("work");
    std::filesystem::create_directory(work);
    Write(work + "/small.bnf", "older");
    Write(work + "/small.log", "older");
    ProgramRun run = Lurmex(work, {kSmall, "-M2"});
    EXPECT_EQ(run.code, 3) << run.out; // the BOM parts have no pins yet: the net references fail the check
    // The log must begin with the banner, so the "older" text was replaced and not appended to.
    std::string log = ReadText(work + "/small.log");
    EXPECT_TRUE(StartsWith(log, "IPC2581 to bnf converter\n1.0.1.0 - 20220112 Linux x86_64\nSnf/Bnf file format 1.0\n"
                                "Snf/Bnf Support Library version 1.0.1.4\n"
                                "Supported versions: IPC2581 revision A and B\n"))
        << log;
    // The line that names the log file goes to the console but not into the log, so the same text
    // is expected in one and must be absent from the other.
    EXPECT_NE(run.out.find("LOG: Logfile " + work + "/small.log\n"), std::string::npos);
    EXPECT_EQ(log.find("LOG: Logfile"), std::string::npos);
    // Code 3 goes with zero fatal errors: it reports ordinary errors in a run that still wrote its
    // Bnf file, while code 2 stands for a run that gave up.
    EXPECT_TRUE(EndsWith(run.out, "     Total fatal errors: 0\n\n\n"));
    EXPECT_NE(log.find("LOG: Stripping \"BRD1_\" from component names."), std::string::npos);
    // The file as the document says after the check: the BOM's components with their attributes, the
    // nets with their IDs (the references to pins that no component has are gone), no unused layer.
    xnftest::ReaderRun read = xnftest::SnfRead(work + "/small.bnf");
    // An assertion that ends the test, since the text checks below make no sense if the file could
    // not be read back.
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_NE(read.out.find("layers 0 graphics 0 padstacks 0 components 3 nets 3\n"), std::string::npos) << read.out;
    // The comparison starts at the first component and runs to the end of the text, so anything
    // printed after the last net would fail it too. The position is asserted first because
    // substr() throws when given npos.
    size_t components = read.out.find("component 0 ");
    ASSERT_NE(components, std::string::npos);
    EXPECT_EQ(read.out.substr(components),
              "component 0 code 1 at (0 0) rotation 0 mirror 0 scale 1\n"
              "  package 0\n  board 0\n  attributes 2\n"
              "    attribute \"partType\" = \"RES-10K\" kind 3 display -1\n"
              "    attribute \"REFERENCE\" = \"R10\" kind 2 display -1\n  pins 0\n"
              "component 1 code 1 at (0 0) rotation 0 mirror 0 scale 1\n"
              "  package 0\n  board 0\n  attributes 2\n"
              "    attribute \"partType\" = \"RES-10K\" kind 3 display -1\n"
              "    attribute \"REFERENCE\" = \"R11\" kind 2 display -1\n  pins 0\n"
              "component 2 code 1 at (0 0) rotation 0 mirror 0 scale 1\n"
              "  package 0\n  board 0\n  attributes 2\n"
              "    attribute \"partType\" = \"IC-8\" kind 3 display -1\n"
              "    attribute \"REFERENCE\" = \"U7\" kind 2 display -1\n  pins 0\n"
              "net 0\n  netgraphics 0\n  pinrefs 0\n  vias 0\n  attributes 1\n"
              "    attribute \"ID\" = \"VCC\" kind 2 display -1\n"
              "net 1\n  netgraphics 0\n  pinrefs 0\n  vias 0\n  attributes 1\n"
              "    attribute \"ID\" = \"GND\" kind 2 display -1\n"
              "net 2\n  netgraphics 0\n  pinrefs 0\n  vias 0\n  attributes 1\n"
              "    attribute \"ID\" = \"SPARE\" kind 2 display -1\n");

    // Quiet: nothing on the console; -o and -l name fresh files.
    ProgramRun quiet = Lurmex(work, {kSmall, "-q", "-n", "-o", "named.bnf", "-l", dir.file("named.log")});
    // Quiet mode changes the console only: the exit code is still 3, as in the run before. The
    // relative -o name lands in the working folder, while the log goes to the full path given.
    EXPECT_EQ(quiet.code, 3);
    EXPECT_EQ(quiet.out, "");
    EXPECT_TRUE(std::filesystem::exists(work + "/named.bnf"));
    std::string named = ReadText(dir.file("named.log"));
    EXPECT_NE(named.find("LOG: Prefix of component names not stripped"), std::string::npos);
    // The counterpart of the first run, which logged that it strips the prefix: with -n that line
    // must be missing and the other one present.
    EXPECT_EQ(named.find("Stripping"), std::string::npos);
}

// Ties the exit code to what the document holds: 0 for a read with at most warnings, 3 when an
// error was logged but a Bnf file was still written, 2 when the document was refused.
TEST(Lurmex, ResultsOfTheRead)
{
    TempDir dir;
    // Two steps with one net each, so the total shows which were read: with "-s S2" the log must
    // say 1 net, where reading both would give 2.
    static const char kTwoSteps[] = "<IPC-2581 revision=\"B\"><Ecad name=\"e\"><CadData>"
                                    "<Step name=\"S1\"><LogicalNet name=\"A\"/></Step>"
                                    "<Step name=\"S2\"><LogicalNet name=\"B\"/></Step></CadData></Ecad></IPC-2581>";
    // The options are put after the file name. A null message leaves the log unchecked for that
    // case.
    struct Case {
        const char *document;
        std::vector<std::string> options;
        int code;
        const char *message;
    };
    // The revision test is case-sensitive: "a" is refused, and -f lets the same document through.
    // A missing revision is logged as a warning, yet it also ends with 2 unless -f is given. A
    // step name that matches nothing is fatal, even in a document that has no steps at all.
    const Case cases[] = {
        {"<IPC-2581 revision=\"B\"><Other/></IPC-2581>", {}, 0, "WAR: Reading top nodes, found other, not implemented."},
        {"<IPC-2581 revision=\"B\"><Bom name=\"b\"/></IPC-2581>", {}, 3, "ERR: Reading bom failed"},
        {"<ipc2581 revision=\"B\"><Other/></ipc2581>", {}, 2, "FTL: XML document is not a IPC2581 document"},
        {"<IPC-2581 revision=\"a\"><Other/></IPC-2581>", {}, 2,
         "FTL: Unsupported Revision. Revision must be 'A' or 'B'. Try -f option."},
        {"<IPC-2581 revision=\"a\"><Other/></IPC-2581>", {"-f"}, 0, "LOG: Using forced option"},
        {"<IPC-2581><Other/></IPC-2581>", {}, 2, "WAR: No revision attribute found, assuming Initial Revision \"0\""},
        {"<IPC-2581><Other/></IPC-2581>", {"-f"}, 0, nullptr},
        {"<IPC-2581 revision=\"B\"/>", {}, 2, "FTL: pXMLDom->get_childNodes function failed"},
        {"<IPC-2581 revision=\"B\"><Other>", {}, 2, "FTL: pXMLDom->load function failed"},
        {kTwoSteps, {"-s", "S2"}, 0, "LOG: Created in total 1 nets"},
        {kTwoSteps, {"-s", "S3"}, 2, "FTL: Step \"S3\" not found in the document"},
        {"<IPC-2581 revision=\"B\"><Other/></IPC-2581>", {"-s", "S1"}, 2, "FTL: Step \"S1\" not found in the document"},
    };
    // Numbers the documents doc0, doc1 and so on, so each case has its own output and log, and a
    // file left by one cannot satisfy the check of another.
    int n = 0;
    for (const Case &c : cases) {
        std::string base = "doc" + std::to_string(n++);
        Write(dir.file(base + ".xml"), c.document);
        std::vector<std::string> arguments = {base + ".xml"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ProgramRun run = Lurmex(dir.path(), arguments);
        EXPECT_EQ(run.code, c.code) << c.document;
        // A Bnf file must exist exactly when the code is not 2. The failed Bom, with code 3,
        // therefore still leaves one, and a fatal case must leave none.
        EXPECT_EQ(std::filesystem::exists(dir.file(base + ".bnf")), c.code != 2) << c.document;
        if (c.message) {
            EXPECT_NE(ReadText(dir.file(base + ".log")).find(c.message), std::string::npos) << c.document;
        }
    }
}

// Reads a document with geometry in quiet mode and checks it through the log, then has the written
// file read back as a whole. The messages are looked up one by one, so their order is not tested.
TEST(Lurmex, DictionariesPackagesAndProfile)
{
    TempDir dir;
    const std::string fixture = std::string(QV_SOURCE_DIR) + "/../../../tests/data/ipc2581/geometry.xml";
    ProgramRun run = Lurmex(dir.path(), {fixture, "-q"});
    EXPECT_EQ(run.code, 0) << run.out;
    std::string log = ReadText(dir.file("geometry.log"));
    // The line break at the end of each text fixes the whole number or word before it. The total
    // of 1 also means that the warning about linedescref is the only one of the run.
    for (const char *line : {"LOG: Standard dictionary: 3 drawings, User dictionary: 0 drawings\n",
                             "LOG: Standard dictionary: 4 drawings, User dictionary: 1 drawings\n",
                             "LOG: Reading in total 2 packages\n", "LOG: Distributing total 16 Graphics\n",
                             "WAR: ReadFigure_Polygon unknown keyword: linedescref\n", "Total warnings    : 1\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    xnftest::ReaderRun read = xnftest::SnfRead(dir.file("geometry.bnf"));
    EXPECT_EQ(read.exitCode, 0) << read.err;
}

// Runs one document twice in the same folder, first refused for its revision and then forced. No
// names are given with -o or -l, so the log left by the first run does not block the second.
TEST(Lurmex, RealRevisionCDocument)
{
    std::string sample = std::string(QV_SHARED_DATA_DIR) + "/ipc2581/ipc2581c_consortium_testcase11-rdgflx-RevC-Test.xml";
    // The sample is not part of the source tree's test data, so a machine without it skips the
    // test instead of failing it.
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << "no shared sample data";
    TempDir dir;
    std::string base = dir.file("ipc2581c_consortium_testcase11-rdgflx-RevC-Test");
    ProgramRun refused = Lurmex(dir.path(), {sample});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.out.find("FTL: Unsupported Revision. Revision must be 'A' or 'B'. Try -f option."),
              std::string::npos);
    // Checked between the two runs, because the forced run creates this very file.
    EXPECT_FALSE(std::filesystem::exists(base + ".bnf"));
    ProgramRun forced = Lurmex(dir.path(), {sample, "-f", "-q"});
    EXPECT_EQ(forced.code, 0);
    // The double blank before the BOM name and the blank after it belong to the logged text and
    // must match.
    EXPECT_NE(ReadText(base + ".log").find("LOG: Reading in total 74 components in BOM  \"BOM_testcase11-rdgflx-RevC\" "),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(base + ".bnf"));
}

// A failed write has to show in the exit code, in the fatal total and in a last message on the
// console, even though the document itself is readable.
TEST(Lurmex, UnwritableOutputFailsTheRun)
{
    TempDir dir;
    Write(dir.file("a.xml"), "<IPC-2581 revision=\"B\"><Other/></IPC-2581>");
    // A directory under the output's default name cannot be opened as a file, whatever rights the
    // test runs with.
    std::filesystem::create_directory(dir.file("a.bnf"));
    ProgramRun run = Lurmex(dir.path(), {"a.xml"});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.out.find("FTL: Unable to open outputfile " + dir.path() + "/a.bnf\n"), std::string::npos) << run.out;
    // The totals, then the failed write on the standard error.
    EXPECT_TRUE(EndsWith(run.out, "     Total fatal errors: 1\n\n\nError: Unable to write outputfile " + dir.path() +
                                      "/a.bnf\n"))
        << run.out;
    // The directory must survive in its place and stay empty: the run neither moved it aside as if
    // it were an earlier Bnf file nor left anything inside it.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a.bnf")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("a.bnf")));
}

// A run that fails leaves no Bnf file under its output name, and the earlier one is kept as its
// backup; a write that failed is said on the standard error even with -q.
TEST(Lurmex, FailedRunKeepsTheEarlierBnfAsItsBackup)
{
    // `fullDisk` selects the runs made under a file size limit, which makes their writes fail. The
    // last case fails on its document instead and needs no limit.
    struct Case {
        const char *what;
        std::vector<std::string> arguments;
        bool fullDisk;
        const char *said; // on the console; with -q the only text
    } cases[] = {
        {"a full disk, quiet", {"a.xml", "-q"}, true, "Error: Unable to write outputfile "},
        {"a full disk", {"a.xml"}, true, "Error: Unable to write outputfile "},
        {"a document that is not read", {"b.xml"}, false, "FTL: XML document is not a IPC2581 document"},
    };
    for (const Case &c : cases) {
        // A fresh folder for each case, so a backup or log of the case before cannot be mistaken
        // for one of this run.
        TempDir dir;
        std::filesystem::copy_file(kSmall, dir.file("a.xml"));
        Write(dir.file("b.xml"), "<ipc2581 revision=\"B\"/>");
        // The first letter of the input name, "a" or "b", is also the base of its output: a.xml
        // gives a.bnf, with a.!nf as the backup.
        const std::string base = c.arguments[0].substr(0, 1);
        Write(dir.file(base + ".bnf"), "earlier Bnf\n");
        ProgramRun run;
        {
            // The limit lives only in this block. The input files are written before it is set,
            // and it is lifted at the closing brace, before the checks, so it covers little more
            // than the run itself. The optional stays empty for the case without a full disk.
            std::optional<qvp::FileSizeLimit> limit;
            if (c.fullDisk)
                limit.emplace(300);
            run = Lurmex(dir.path(), c.arguments);
        }
        EXPECT_EQ(run.code, 2) << c.what << "\n" << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << c.what << "\n" << run.out;
        // Only the quiet case has a second argument. Its output is compared whole: the failure of
        // the log first, then that of the Bnf file, and nothing else.
        if (c.arguments.size() > 1) {
            // The log, cut by the same full disk, does not take its name either.
            EXPECT_EQ(run.out, "Error: Unable to write logfile " + dir.path() + "/a.log: write error\n" + c.said +
                                   dir.path() + "/a.bnf\n")
                << c.what;
        }
        if (c.fullDisk) {
            EXPECT_FALSE(std::filesystem::exists(dir.file("a.log"))) << c.what << ": a cut log under its name";
        }
        // The earlier text must be found under the backup name and not under the output name, so a
        // failed run cannot be taken for a good one by looking for the Bnf file.
        EXPECT_FALSE(std::filesystem::exists(dir.file(base + ".bnf"))) << c.what;
        EXPECT_EQ(ReadText(dir.file(base + ".!nf")), "earlier Bnf\n") << c.what;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find(".bnf."), std::string::npos)
                << c.what << ": a temporary left: " << entry.path();
    }
}

namespace {

// The components and nets the reader makes of the document: the names in the BOM, the component
// elements and the pin references of the layer features; the physical and logical nets, the nets of
// sets (but the unused ones) and of padstacks.
void CountDocument(const std::string &path, size_t &components, size_t &nets)
{
    pugi::xml_document document;
    // In this helper a failed assertion returns to the caller, which carries on. The two results
    // are then left untouched, so callers set them to 0 beforehand.
    ASSERT_TRUE(document.load_file(path.c_str()));
    // Sets, because one name may occur in several places, such as a part in the BOM that is also
    // placed and referred to by a pad; it counts once.
    std::set<std::string> componentNames, netNames;
    // A stack of nodes still to visit replaces recursion, so deep nesting costs no call depth. The
    // visiting order is not that of the document, which does not matter for sets.
    std::vector<pugi::xml_node> pending{document.document_element()};
    while (!pending.empty()) {
        pugi::xml_node node = pending.back();
        pending.pop_back();
        std::string name = node.name();
        if (name == "RefDes")
            componentNames.insert(node.attribute("name").value());
        else if (name == "Component")
            componentNames.insert(node.attribute("refDes").value());
        else if (name == "PinRef" && std::string(node.parent().parent().name()) == "Set")
            componentNames.insert(node.attribute("componentRef").value());
        else if (name == "PhyNet" || name == "LogicalNet")
            netNames.insert(node.attribute("name").value());
        else if (name == "Set" || name == "PadStack") {
            // A missing attribute reads as an empty text in pugixml, so a set or padstack without
            // a net adds nothing. The two spellings of "unused" are left out here but would count
            // if a PhyNet or LogicalNet had such a name.
            std::string net = node.attribute("net").value();
            if (!net.empty() && net != "Unused" && net != "unused")
                netNames.insert(net);
        }
        // Text and comment nodes are passed over; only elements can hold further names.
        for (pugi::xml_node child : node.children())
            if (child.type() == pugi::node_element)
                pending.push_back(child);
    }
    components = componentNames.size();
    nets = netNames.size();
}

// Every index in the printed file is -1 or within its section, and every net pin reference names a
// component and one of its pins.
void CheckIndexes(const std::string &printed)
{
    long layers = 0, graphics = 0, padstacks = 0, components = 0, nets = 0;
    // The line break in the search text ties the match to the start of a line. The position is
    // asserted before it is added to the text pointer below.
    size_t counts = printed.find("\nlayers ");
    ASSERT_NE(counts, std::string::npos);
    ASSERT_EQ(std::sscanf(printed.c_str() + counts, "\nlayers %ld graphics %ld padstacks %ld components %ld nets %ld",
                          &layers, &graphics, &padstacks, &components, &nets),
              5);
    // -1 is accepted as "none". With a count of 2 the values -1, 0 and 1 pass, and 2 fails.
    auto within = [](long value, long count) { return value >= -1 && value < count; };
    // The numbers that follow each occurrence of `label` in the line.
    auto after = [](const std::string &line, const char *label, std::vector<long> &values) {
        // Cleared on each call, so the same vectors serve for every line without keeping numbers
        // from the one before.
        values.clear();
        for (size_t at = line.find(label); at != std::string::npos; at = line.find(label, at + 1))
            values.push_back(std::strtol(line.c_str() + at + std::strlen(label), nullptr, 10));
    };
    // `pins` takes the pin count of each component in printed order, so its index is the component
    // number. This relies on the components being printed before the nets that refer to them.
    std::vector<long> pins, values, second;
    std::istringstream lines(printed);
    std::string line;
    while (std::getline(lines, line)) {
        // A line such as "package 1 (layer 0 graphic 0)" gives 0 for the layer and 0 for the
        // graphic, each held against its own section's count.
        after(line, "(layer ", values);
        after(line, " graphic ", second);
        for (long v : values)
            EXPECT_TRUE(within(v, layers)) << line;
        for (long v : second)
            EXPECT_TRUE(within(v, graphics)) << line;
        std::string trimmed = line.substr(line.find_first_not_of(' '));
        // Both prefixes contain the label searched for on the next line, so at least one value is
        // found and values[0] exists.
        if (trimmed.rfind("padstack ", 0) == 0 || trimmed.rfind("via padstack ", 0) == 0) {
            after(trimmed, "padstack ", values);
            EXPECT_TRUE(within(values[0], padstacks)) << line;
        }
        if (trimmed.rfind("netgraphic ", 0) == 0 || line.find(" display ") != std::string::npos) {
            after(line, " layer ", values);
            for (long v : values)
                EXPECT_TRUE(within(v, layers)) << line;
        }
        // Matched on the untrimmed line, with exactly two blanks in front; 7 is the length of "
        // pins ", where the number starts.
        if (line.rfind("  pins ", 0) == 0)
            pins.push_back(std::strtol(line.c_str() + 7, nullptr, 10));
        // Stricter than the checks above, as -1 is not allowed. For "pinrefs 1 (0 2)" the pair is
        // component 0 and pin 2, so component 0 must exist and have at least three pins.
        if (trimmed.rfind("pinrefs ", 0) == 0) {
            for (size_t at = trimmed.find('('); at != std::string::npos; at = trimmed.find('(', at + 1)) {
                long c = -1, p = -1;
                ASSERT_EQ(std::sscanf(trimmed.c_str() + at, "(%ld %ld)", &c, &p), 2) << line;
                // These two assertions end the check before pins[c] is read with an index outside
                // the vector.
                ASSERT_TRUE(c >= 0 && c < components) << line;
                ASSERT_LT(static_cast<size_t>(c), pins.size());
                EXPECT_TRUE(p >= 0 && p < pins[c]) << line;
            }
        }
    }
    // One "pins" line per component must have been seen; otherwise the indexes into `pins` would
    // not have matched the component numbers.
    EXPECT_EQ(static_cast<long>(pins.size()), components);
}

} // namespace

// Converts the real board, compares the counts in the Bnf file with an independent count of the
// XML, checks the indexes, and then converts again to show that the result is repeatable.
TEST(Lurmex, RealBoardEndToEnd)
{
    std::string sample = std::string(QV_SHARED_DATA_DIR) + "/ipc2581/ipc2581c_consortium_testcase11-rdgflx-RevC-Test.xml";
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << "no shared sample data";
    TempDir dir;
    ProgramRun run = Lurmex(dir.path(), {sample, "-f", "-o", "out.bnf"});
    std::smatch m;
    // The expected code is taken from the printed total, so the test holds whether or not the
    // sample gives errors: a total above 0 must go with 3, a total of 0 with 0.
    ASSERT_TRUE(std::regex_search(run.out, m, std::regex("Total errors      : (\\d+)"))) << run.out;
    EXPECT_EQ(run.code, std::stoi(m[1]) > 0 ? 3 : 0) << run.out;

    xnftest::ReaderRun read = xnftest::SnfRead(dir.file("out.bnf"));
    ASSERT_EQ(read.exitCode, 0) << read.err;
    size_t components = 0, nets = 0;
    CountDocument(sample, components, nets);
    // The fixed numbers guard the counting helper itself. If it missed a kind of element,
    // comparing its result with the file alone would not tell which side is wrong.
    EXPECT_EQ(components, 78u);
    EXPECT_EQ(nets, 116u);
    ASSERT_TRUE(std::regex_search(read.out, m, std::regex("components (\\d+) nets (\\d+)")));
    EXPECT_EQ(std::stoul(m[1]), components);
    EXPECT_EQ(std::stoul(m[2]), nets);
    CheckIndexes(read.out);
    // The pads of the layer features give the pins their padstacks.
    ASSERT_TRUE(std::regex_search(read.out, m, std::regex("padstacks (\\d+)")));
    EXPECT_GT(std::stoul(m[1]), 0u);

    // A second run writes the same bytes but for the checksum and the time text.
    ProgramRun again = Lurmex(dir.path(), {sample, "-f", "-q", "-o", "again.bnf", "-l", "again.log"});
    // The second run differs in being quiet and in its file names, and neither may change the code
    // or the content.
    EXPECT_EQ(again.code, run.code);
    xnftest::Bytes first = xnftest::ReadBytes(dir.file("out.bnf")), second = xnftest::ReadBytes(dir.file("again.bnf"));
    // Equal sizes are asserted first because the loop below indexes both with one counter. The
    // time text has to have the same length in both files for this to hold.
    ASSERT_EQ(first.size(), second.size());
    ASSERT_TRUE(std::regex_search(read.out, m, std::regex("time \"([^\"]*)\"")));
    const std::string time = m[1];
    // The time is known as text from the printed first file and is located in the raw bytes by
    // searching for it; the range found applies to both files, as the bytes before it are compared
    // as equal.
    auto at = std::search(first.begin(), first.end(), time.begin(), time.end());
    ASSERT_NE(at, first.end());
    const size_t timeStart = at - first.begin(), timeEnd = timeStart + time.size();
    // Skips bytes 12 to 15, the checksum, and the time range. At the first other difference the
    // assertion stops the test, so one shifted byte does not give thousands of failures.
    for (size_t i = 0; i < first.size(); ++i) {
        if ((i >= 12 && i < 16) || (i >= timeStart && i < timeEnd))
            continue;
        ASSERT_EQ(first[i], second[i]) << "byte " << i;
    }
}

TEST(Lurmex, NamesOutsideLatin1StayApart)
{
    TempDir dir;
    const std::string fixture = std::string(QV_SOURCE_DIR) + "/../../../tests/data/ipc2581/names.xml";
    ProgramRun run = Lurmex(dir.path(), {fixture, "-q"});
    EXPECT_EQ(run.code, 0) << run.out;
    // N中 and N文 would both read as N? and be one net: each is a net of its own, warned once (N中 is
    // named twice).
    std::string log = ReadText(dir.file("names.log"));
    for (const char *name : {"N<U+4E2D>", "N<U+6587>"}) {
        const std::string warning = "WAR: Name " + std::string(name) + ": characters outside Latin-1 are written as <U+code>\n";
        const size_t at = log.find(warning);
        // Found once and then not found again from the next position on, which proves that the
        // warning occurs exactly once.
        EXPECT_NE(at, std::string::npos) << warning << log;
        EXPECT_EQ(log.find(warning, at + 1), std::string::npos) << warning;
    }
    size_t components = 0, nets = 0;
    CountDocument(fixture, components, nets);
    EXPECT_EQ(nets, 3u);
    xnftest::ReaderRun read = xnftest::SnfRead(dir.file("names.bnf"));
    ASSERT_EQ(read.exitCode, 0) << read.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(read.out, m, std::regex("components (\\d+) nets (\\d+)")));
    EXPECT_EQ(std::stoul(m[2]), nets);
    EXPECT_NE(read.out.find("attribute \"ID\" = \"N<U+4E2D>\" kind 2"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("attribute \"ID\" = \"N<U+6587>\" kind 2"), std::string::npos) << read.out;
    // Each net keeps its own pin; a Latin-1 name is written as its Latin-1 byte.
    EXPECT_NE(read.out.find("pinrefs 1 (0 0)"), std::string::npos);
    EXPECT_NE(read.out.find("pinrefs 1 (0 1)"), std::string::npos);
    EXPECT_NE(read.out.find("pinrefs 1 (0 2)"), std::string::npos);
    // The length is given because the text contains zero bytes: built from the literal alone, the
    // string would end after its first byte. The length 2 is stored in four bytes, lowest first.
    const std::string latin1("\x02\x00\x00\x00N\xC4", 6); // the text's length, then N and Latin-1 A umlaut
    EXPECT_NE(ReadText(dir.file("names.bnf")).find(latin1), std::string::npos);
}

TEST(Lurmex, WrappedUserPrimitivesAndLayerSides)
{
    TempDir dir;
    const std::string fixture = std::string(QV_SOURCE_DIR) + "/../../../tests/data/ipc2581/userprimitives.xml";
    ProgramRun run = Lurmex(dir.path(), {fixture, "-q"});
    EXPECT_EQ(run.code, 0) << run.out;
    // Every user primitive resolves, so no set is abandoned; B.Cu is a bottom layer by its record.
    std::string log = ReadText(dir.file("userprimitives.log"));
    // These texts must be missing from the whole log, so one unresolved primitive or one layer
    // without a known side is enough to fail the test.
    for (const char *absent : {"could not be found", "failed", "don't know if it is TOP or BOTTOM", "FTL: "})
        EXPECT_EQ(log.find(absent), std::string::npos) << absent << "\n" << log;
    EXPECT_NE(log.find("LOG: Standard dictionary: 4 drawings, User dictionary: 3 drawings\n"), std::string::npos);

    xnftest::ReaderRun read = xnftest::SnfRead(dir.file("userprimitives.bnf"));
    ASSERT_EQ(read.exitCode, 0) << read.err;
    size_t components = 0, nets = 0;
    CountDocument(fixture, components, nets);
    // The line break after the net count keeps the check exact: without it an expected 2 would
    // also match a printed 20.
    char counts[96];
    std::snprintf(counts, sizeof counts, "components %zu nets %zu\n", components, nets);
    EXPECT_NE(read.out.find(counts), std::string::npos) << read.out;
    CheckIndexes(read.out);
    // The top component as placed; the bottom ones mirrored, their rotation negated, their package
    // drawn on comp_bottom (layer 1).
    for (const char *placed : {"component 0 code 1 at (10 10) rotation 90 mirror 0 scale 1\n  package 1 (layer 0 graphic 0)\n",
                               "component 1 code 1 at (20 10) rotation -90 mirror 2 scale 1\n  package 1 (layer 1 graphic 0)\n",
                               "component 2 code 1 at (30 10) rotation -0 mirror 2 scale 1\n  package 1 (layer 1 graphic 0)\n"})
        EXPECT_NE(read.out.find(placed), std::string::npos) << placed << read.out;
    // Every set is kept: the six pads of the copper sets are net graphics (three per net), and the
    // fabrication sets draw their user primitives (FAB_BODY: two lines and an arc; FAB_OUTLINE: an
    // outline and a polyline) on their layers.
    size_t padGraphics = 0;
    // Counts the nets that have exactly three net graphics; two such nets account for the six
    // pads.
    for (size_t at = read.out.find("  netgraphics 3\n"); at != std::string::npos; at = read.out.find("  netgraphics 3\n", at + 1))
        ++padGraphics;
    EXPECT_EQ(padGraphics, 2u) << read.out;
    for (const auto &[layer, drawings] : {std::pair<const char *, int>{"F.Fab", 3}, {"B.Fab", 5}}) {
        std::smatch m;
        // The group in the middle steps over the indented drawing lines, so the count and the
        // title belong to the same graphic. The 5 expected on B.Fab is the three drawings of
        // FAB_BODY plus the two of FAB_OUTLINE.
        ASSERT_TRUE(std::regex_search(read.out, m,
                                      std::regex("graphic drawings (\\d+)\n(?:    .*\n)*  type 2 function \"DOCUMENT\" "
                                                 "title \"" + std::string(layer) + "\"")))
            << layer;
        EXPECT_EQ(std::stoi(m[1]), drawings) << layer;
    }
}

namespace {

// A run killed while it writes: the log's name holds nothing (the log is written into a temporary
// beside it), so the next run's -l finds the name free and writes a whole log; the temporary the
// killed run left is removed by that run. The kill lands while the temporary is there (a run that
// ends first is tried again).
TEST(Lurmex, AKilledRunLeavesNoCutLogAndTheNextRunWritesAWholeOne)
{
    const std::string sample = std::string(QV_SHARED_DATA_DIR) + "/ipc2581/ipc2581c_consortium_testcase11-rdgflx-RevC-Test.xml";
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << "no shared sample data";
    TempDir dir;
    const auto temporaries = [&] {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().rfind(".run.log.", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    };
    bool killed = false;
    for (int attempt = 0; attempt < 20 && !killed; ++attempt) {
        // An attempt that ended before the kill leaves finished files, and -o and -l refuse names
        // that exist. Without the removal each later attempt would be rejected at its command
        // line.
        std::filesystem::remove(dir.file("run.log"));
        std::filesystem::remove(dir.file("run.bnf"));
        // The watch is in place before the program starts, so the creation of its first file
        // cannot be missed.
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
        qvp::Process process;
        qvp::ProcessOptions options;
        options.workingDirectory = dir.path();
        options.mergeErrorIntoOutput = true;
        ASSERT_TRUE(process.start(kLurmex, {sample, "-f", "-q", "-o", "run.bnf", "-l", "run.log"}, options));
        process.closeInput();
        // The first file the run makes is its log's temporary.
        char events[4096];
        // Blocks until something is created in the folder. What the event says is not looked at;
        // its arrival is the moment to kill.
        [[maybe_unused]] const ssize_t n = ::read(watch, events, sizeof events);
        ::kill(process.pid(), SIGKILL);
        process.waitForFinished(-1);
        ::close(watch);
        // True only if the signal ended the program. A run that finished by itself first gives
        // another result and leads to a new attempt.
        killed = process.terminatingSignal() == SIGKILL;
    }
    ASSERT_TRUE(killed) << "no run was killed midway";
    EXPECT_FALSE(std::filesystem::exists(dir.file("run.log"))) << "a cut log under the log's name";
    EXPECT_FALSE(std::filesystem::exists(dir.file("run.bnf")));
    // Uses the same names as the killed run, so it also shows that neither is taken: an existing
    // run.log or run.bnf would be refused.
    const ProgramRun next = Lurmex(dir.path(), {sample, "-f", "-q", "-o", "run.bnf", "-l", "run.log"});
    EXPECT_EQ(next.code, 0) << next.out;
    const std::string log = ReadText(dir.file("run.log"));
    EXPECT_NE(log.find("     Total fatal errors: 0"), std::string::npos) << log;
    EXPECT_TRUE(temporaries().empty()) << "the killed run's temporary stays";
}

} // namespace

namespace {

// A run stopped by SIGTERM or Ctrl-C (SIGINT) while its log's temporary is there, and while its
// Bnf file's temporary is there: it ends by the signal and leaves neither temporary. The signal is sent when the temporary appears (a run
// that ends first is tried again).
TEST(Lurmex, AStoppedRunRemovesItsTemporaries)
{
    const std::string sample = std::string(QV_SHARED_DATA_DIR) + "/ipc2581/ipc2581c_consortium_testcase11-rdgflx-RevC-Test.xml";
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << "no shared sample data";
    TempDir dir;
    // Four combinations, each with its own attempts; the trace names the signal and the temporary
    // in any failure message.
    for (const int signal : {SIGTERM, SIGINT})
        for (const char *temporary : {".run.log.", ".run.bnf."}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + " at " + temporary);
            bool stopped = false;
            for (int attempt = 0; attempt < 20 && !stopped; ++attempt) {
                std::filesystem::remove(dir.file("run.log"));
                std::filesystem::remove(dir.file("run.bnf"));
                const int watch = ::inotify_init1(IN_CLOEXEC);
                ASSERT_GE(watch, 0);
                // Moves into the folder are watched as well as creations, because a finished file
                // takes its name by being renamed from its temporary.
                ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
                qvp::Process process;
                qvp::ProcessOptions options;
                options.workingDirectory = dir.path();
                options.mergeErrorIntoOutput = true;
                ASSERT_TRUE(process.start(kLurmex, {sample, "-f", "-q", "-o", "run.bnf", "-l", "run.log"}, options));
                process.closeInput();
                // Events up to the one of the temporary; a file taking its name ends them too (a
                // run that failed makes none: the wait gives up after a while).
                for (bool seen = false; !seen;) {
                    // Waits at most 30 seconds for an event, since a read alone would block for
                    // good if the run makes no further file.
                    pollfd ready{watch, POLLIN, 0};
                    if (::poll(&ready, 1, 30000) != 1)
                        break;
                    // Aligned for the event structure, because the bytes are read through a
                    // pointer to it below.
                    alignas(inotify_event) char events[4096];
                    const ssize_t n = ::read(watch, events, sizeof events);
                    if (n <= 0)
                        break;
                    // One read may return several events of different lengths. Each is a fixed
                    // header followed by `len` bytes of name, so the step is their sum; a step of
                    // the header size alone would land inside a name.
                    for (ssize_t at = 0; at < n;) {
                        const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                        const std::string name = event->len ? event->name : "";
                        seen = seen || name.rfind(temporary, 0) == 0 || name == "run.bnf" || name == "run.log";
                        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    }
                }
                ::kill(process.pid(), signal);
                process.waitForFinished(-1);
                ::close(watch);
                // The program must end by the very signal it was sent; one that caught it and
                // exited with a code would not count as stopped.
                stopped = process.terminatingSignal() == signal;
            }
            ASSERT_TRUE(stopped) << "no run was stopped midway";
            // A Bnf file that took its name before the stop is whole; a temporary is never left.
            std::vector<std::string> left;
            // The temporaries begin with a dot and the files the test expects do not, so a name of
            // that kind is a leftover. The iterator itself leaves out "." and "..".
            for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
                if (entry.path().filename().string().front() == '.')
                    left.push_back(entry.path().filename().string());
            // The streamed text is evaluated only when the expectation fails, so front() is not
            // called on an empty vector.
            EXPECT_TRUE(left.empty()) << "left: " << left.front();
        }
}

} // namespace
