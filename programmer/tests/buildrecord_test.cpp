// Build record, recompilation check and the infrastructure pattern header read through jundar.
#include "testsupport.h"

using namespace yostrel;
using namespace yostreltest;

namespace {

// Collects tokens until nextToken() hands out an empty one (the end of the file) or returns
// nonzero for a line that is too long. In the second case the tokens read before that line are
// still returned, and its number goes to tooLong if the caller asked for it.
std::vector<std::string> tokens(const std::string &text, int *tooLong = nullptr)
{
    // The name is relative, so a caller makes its TempFolder before the first call. A second call
    // overwrites the file.
    writeFile("t.txt", text);
    std::FILE *f = std::fopen("t.txt", "rb");
    Tokenizer t(f);
    std::vector<std::string> out;
    std::string token;
    while (true) {
        const int rc = t.nextToken(token);
        if (rc != 0) {
            if (tooLong)
                *tooLong = t.lineNumber();
            break;
        }
        if (token.empty())
            break;
        out.push_back(token);
    }
    std::fclose(f);
    return out;
}

// YOSTREL_FILE and USR_FILE_1 lie in different folders on purpose: the expected project file name
// shows which folder is taken from which entry.
const char *kRecord = "SYNTAX_VERSION 1.0\n"
                      "DESIGN cpu\n"
                      "REVISION 2\n"
                      "TEST prog\n"
                      "INPUT_FILES\n"
                      "  GEN_FILE \"cpu.gen\"\n"
                      "  YOSTREL_FILE \"out/prog.jpf\"\n"
                      "  USR_FILE_1 \"src/Board.svf\"\n"
                      "  CON_FILE NONE\n"
                      "END_INPUT_FILES\n"
                      "OPTIONS -pw -c ;\n";

// Gets the options through the real command line parser, so that the recorded list is filled just
// as in a run. Options holds its texts as std::string, so the result does not depend on args after
// the return.
Options withArgs(std::vector<const char *> args)
{
    BuildConfig b;
    b.name = "yostrel_64";
    // The parser expects a whole argv with the program name as argument 0; the cases list only
    // what follows it.
    args.insert(args.begin(), "yostrel_64");
    Options o;
    parseCommandLine(b, static_cast<int>(args.size()), args.data(), o);
    return o;
}

} // namespace

TEST(Tokenizer, QuotesSemicolonsCommentsAndLongLines)
{
    TempFolder dir;
    // Blanks inside quotes stay, the quotes go, a semicolon is a token of its own even when it
    // touches a word, and empty lines yield nothing.
    EXPECT_EQ(tokens("A \"b c\"\tD;\r\n\n  ;\n"), (std::vector<std::string>{"A", "b c", "D", ";", ";"}));
    EXPECT_EQ(tokens("! a comment line\nX ! rest\n"), (std::vector<std::string>{"X"}));
    // An exclamation mark hides the rest of its line, but after "!//" the rest is read as ordinary
    // tokens.
    EXPECT_EQ(tokens("!// GEN_FILE a.gen\n"), (std::vector<std::string>{"GEN_FILE", "a.gen"}));
    EXPECT_EQ(tokens("\"unended quote\n"), (std::vector<std::string>{"unended quote"}));
    int tooLong = 0;
    // The limit is tried from both sides: 1023 characters still pass, with the CR LF not counted
    // against them, and 1024 fail.
    EXPECT_EQ(tokens("A\n" + std::string(1023, 'x') + "\r\nB\n"), (std::vector<std::string>{"A", std::string(1023, 'x'), "B"}));
    EXPECT_EQ(tokens("A\n" + std::string(1024, 'x') + "\nB\n", &tooLong), (std::vector<std::string>{"A"}));
    EXPECT_EQ(tooLong, 2);
}

TEST(BuildRecord, ReadsFilesOptionsAndProjectFileName)
{
    TempFolder dir;
    Captured out;
    writeFile("prog.bmk", kRecord);
    BuildRecord r;
    ASSERT_EQ(readBuildRecord("prog", r), 0);
    EXPECT_EQ(r.genFile, "cpu.gen");
    // The folder comes from YOSTREL_FILE ("out/") and the base name from USR_FILE_1 ("Board.svf");
    // the "src/" of the latter is dropped.
    EXPECT_EQ(r.projectFile, "out/Board.svf");
    // The closing semicolon ends the list and is not part of the text.
    EXPECT_EQ(r.options, " -pw -c");
    // CON_FILE NONE counts as a pair too, next to GEN_FILE, YOSTREL_FILE and USR_FILE_1.
    EXPECT_EQ(r.files.size(), 4u);
    EXPECT_EQ(out.text(), "");
    // A missing file asks for a compile without a message.
    EXPECT_EQ(readBuildRecord("none", r), 1);
    EXPECT_EQ(out.text(), "");
}

// Names as the compilers write them, in double quotes with nothing escaped: each reads back whole
// (the folder of YOSTREL_FILE, the base of USR_FILE_1), and the OPTIONS keep their own tokens.
TEST(BuildRecord, NamesWithQuotesBlanksAndLettersBeyondAsciiReadBackWhole)
{
    TempFolder dir;
    Captured out;
    // The hex escapes are UTF-8 bytes. A hex escape takes in every hex digit that follows, so the
    // character after such a sequence must not be one. The record also leaves out REVISION, which
    // is optional, and ends one name line with CR LF to show that the CR stays out of the name.
    writeFile("p.bmk", "SYNTAX_VERSION 1.0\nDESIGN \"my \"cpu\"\"\nTEST \"say \"hi\"  \xC3\xBC\"\nINPUT_FILES\n"
                       "    GEN_FILE \"/w/my \"cpu\"/my \"cpu\".gen\"\n"
                       "    YOSTREL_FILE \"/w/\"a\"  \xE8\xA9\xA6/say \"hi\".jpf\"\r\n"
                       "    USR_FILE_1 \"say \"hi\"  \xC3\xBC.svf\"\n    CON_FILE \"NONE\"\nEND_INPUT_FILES\n"
                       "OPTIONS -c \"GANG=1 2\" \"-p\" ;\n");
    BuildRecord r;
    ASSERT_EQ(readBuildRecord("p", r), 0) << out.text();
    EXPECT_EQ(r.genFile, "/w/my \"cpu\"/my \"cpu\".gen");
    EXPECT_EQ(r.yostrelFile, "/w/\"a\"  \xE8\xA9\xA6/say \"hi\".jpf");
    EXPECT_EQ(r.projectFile, "/w/\"a\"  \xE8\xA9\xA6/say \"hi\"  \xC3\xBC.svf");
    ASSERT_EQ(r.files.size(), 4u);
    EXPECT_EQ(r.files[3], (std::pair<std::string, std::string>{"CON_FILE", "NONE"}));
    // Quoted options lose their quotes when joined, so the blank inside "GANG=1 2" can no longer
    // be told from the blanks between options.
    EXPECT_EQ(r.options, " -c GANG=1 2 -p");
    EXPECT_EQ(out.text(), "");
}

TEST(BuildRecord, ErrorsNameTheLine)
{
    TempFolder dir;
    const std::string head = "SYNTAX_VERSION 1\nDESIGN d\nTEST t\nINPUT_FILES\n";
    struct Case {
        std::string text;
        const char *message;
    } cases[] = {
        {"DESIGN d\n", " Error line 1: keyword SYNTAX_VERSION expected\n"},
        {"SYNTAX_VERSION 1\nTEST t\n", " Error line 2: keyword DESIGN expected\n"},
        {"SYNTAX_VERSION 1\nDESIGN d\nINPUT_FILES\n", " Error line 3: keyword TEST expected\n"},
        {"SYNTAX_VERSION 1\nDESIGN d\nTEST t\nOPTIONS\n", " Error line 4: keyword INPUT_FILES expected\n"},
        {head + "GEN_FILE a.gen\n", " Error line 5: keyword END_INPUT_FILES expected\n"},
        {head + "END_INPUT_FILES\nOPTIONS -c\n-pw\n", "Error_line 7: semicolon expected at end of OPTIONS list\n"},
        {head + "END_INPUT_FILES\nOPTIONS " + std::string(301, 'o') + " ;\n",
         "Error_line 6: max options space 300 exceeded\n"},
        {head + std::string(1030, 'k') + "\n", " Error line 5: maximum line length of 1024 exceeded\n"},
    };
    // The message is compared whole, hence a fresh capture for each case.
    for (const Case &c : cases) {
        Captured out;
        writeFile("p.bmk", c.text);
        BuildRecord r;
        EXPECT_EQ(readBuildRecord("p", r), 1) << c.text;
        EXPECT_EQ(out.text(), c.message) << c.text;
        // A failed read leaves no options behind, not even when some were already read, as in the
        // case without a semicolon.
        EXPECT_EQ(r.options, "");
    }
    // 281 pairs are one too many.
    std::string many = head;
    for (int i = 0; i < 281; ++i)
        many += "K" + std::to_string(i) + " NONE\n";
    writeFile("p.bmk", many + "END_INPUT_FILES\n");
    Captured out;
    BuildRecord r;
    EXPECT_EQ(readBuildRecord("p", r), 1);
    EXPECT_EQ(out.text(), " Error line 285: max number of files 280 exceeded\n");
}

TEST(Recompile, OptionComparison)
{
    // The rows show what counts as a change. The order of options does not matter, -pp equals -pw,
    // and -h, -v2 and -Xf are ignored, while the added v of -pwv counts. -Reset counts for family
    // 11 but not for 5. A -g item is recorded bare: "-ga,b" matches "a,b".
    struct Case {
        std::vector<const char *> args;
        const char *record;
        int family;
        int changed;
    } cases[] = {
        {{"-c", "-pp"}, " -pw -c", 5, 0},
        {{"-c", "-pwv"}, " -pw -c", 5, 1},
        {{"-c"}, " -pw -c", 5, 1},
        {{"-pw", "-h", "-v2", "-Xf"}, " -pw", 5, 0},
        {{"-pw", "-Reset"}, " -pw", 5, 0},
        {{"-pw", "-Reset"}, " -pw", 11, 1},
        {{"-ga,b", "-start=TLR"}, " -start=TLR a,b", 5, 0},
        {{}, "", 5, 0},
        {{}, " -c", 5, 1},
    };
    for (const Case &c : cases) {
        const Options o = withArgs(c.args);
        EXPECT_EQ(optionsChanged(o.recorded, c.record, c.family), c.changed) << c.record;
    }
    // The same action letters in another order are equal; the case of an option letter matters, as
    // -c against -C shows.
    EXPECT_EQ(optionsEqual("-pwp", "-ppw"), 1);
    EXPECT_EQ(optionsEqual("-pw", "-pv"), 0);
    EXPECT_EQ(optionsEqual("-c", "-C"), 0);
}

TEST(Recompile, InputFilesTimeStampsAndConnectionFile)
{
    TempFolder dir;
    Captured out;
    writeFile("cpu.gen", "gen");
    writeFile("prog.svf", "svf");
    writeFile("prog.jpf", "jpf");
    writeFile("prog.bmk", "SYNTAX_VERSION 1\nDESIGN d\nTEST t\nINPUT_FILES\n GEN_FILE cpu.gen\n YOSTREL_FILE prog.jpf\n"
                          " USR_FILE_1 prog.svf\n CON_FILE NONE\nEND_INPUT_FILES\n");
    // The program file must be newer than its sources for the check to pass: 0 and 10 against 20.
    setTime("cpu.gen", 0);
    setTime("prog.svf", 10);
    setTime("prog.jpf", 20);
    Options o;
    RecompileContext rc;
    rc.options = &o;
    // The extension goes in and comes out: empty lets the check find the program file and report
    // its kind, a given one restricts the search. It is therefore set again before the later
    // calls.
    std::string ext;
    EXPECT_EQ(checkInputFiles(rc, "cpu", "prog", false, false, ext), 0);
    EXPECT_EQ(ext, ".jpf");
    EXPECT_EQ(rc.programFile, "prog.jpf");
    // CON_FILE NONE together with -c asks for a compile.
    ext.clear();
    EXPECT_EQ(checkInputFiles(rc, "cpu", "prog", true, false, ext), 1);
    // A source newer than the program file.
    setTime("prog.svf", 30);
    ext = ".jpf";
    EXPECT_EQ(checkInputFiles(rc, "cpu.gen", "prog", false, false, ext), 1);
    // Puts the source back behind the program file, so that the next result comes from the
    // extension and not from the time.
    setTime("prog.svf", 10);
    // A pattern run looks for prog.pat only.
    ext = ".pat";
    EXPECT_EQ(checkInputFiles(rc, "cpu", "prog", false, false, ext), 1);
    // A missing recorded file.
    ::unlink("cpu.gen");
    ext.clear();
    EXPECT_EQ(checkInputFiles(rc, "cpu", "prog", false, false, ext), 1);
    // A recorded connection file without -c.
    writeFile("cpu.gen", "gen");
    setTime("cpu.gen", 0);
    writeFile("prog.bmk", "SYNTAX_VERSION 1\nDESIGN d\nTEST t\nINPUT_FILES\n YOSTREL_FILE prog.jpf\n USR_FILE_1 prog.svf\n"
                          " CON_FILE cpu.con\nEND_INPUT_FILES\n");
    writeFile("cpu.con", "con");
    setTime("cpu.con", 0);
    ext.clear();
    EXPECT_EQ(checkInputFiles(rc, "cpu", "prog", false, false, ext), 1);
    ext.clear();
    // The same record passes once connections are in use. It has no GEN_FILE entry, and that alone
    // does not ask for a compile.
    EXPECT_EQ(checkInputFiles(rc, "cpu", "prog", true, false, ext), 0);
    EXPECT_EQ(out.text(), "");
}

TEST(Recompile, InfrastructureHeaderThroughJundar)
{
    TempFolder dir;
    Captured out;
    writeFile("cpu.gen", "gen");
    writeFile("cpu.con", "con");
    setTime("cpu.gen", 0);
    setTime("cpu.con", 0);
    // Writes a pattern with the given header values and dates it after both inputs (10 against 0),
    // so that the outcome of a case depends on the header and not on time stamps.
    auto pattern = [&](const std::string &con, const char *start, const char *end, const char *msb) {
        writeFile("infra.pat", "PATTERN 1.0\nCON_FILE " + con + "\nSTART_STATE " + start + "\nEND_STATE " + end +
                                   "\nTRST_MSB " + msb + "\nBODY\nRESET\nEND\n");
        setTime("infra.pat", 10);
    };
    // Without options the header must say TLR, RTI and 1; another value passes only when the
    // matching option asks for it. The last row gives a lower-case x against a recorded 1, which
    // counts as a difference.
    struct Case {
        std::string con;
        const char *start, *end, *msb;
        std::vector<const char *> args;
        bool useConnections;
        int needed;
    } cases[] = {
        {"NONE", "TLR", "RTI", "1", {}, false, 0},
        {"NONE", "TLR", "RTI", "1", {"-c"}, true, 1},
        {dir.file("cpu.con"), "TLR", "RTI", "1", {"-c"}, true, 0},
        {dir.file("cpu.con"), "TLR", "RTI", "1", {}, false, 1},
        {dir.file("gone.con"), "TLR", "RTI", "1", {"-c"}, true, 1},
        {"NONE", "RTI", "RTI", "1", {}, false, 1},
        {"NONE", "RTI", "RTI", "1", {"-start=RTI", "-nr"}, false, 0},
        {"NONE", "TLR", "TLR", "1", {}, false, 1},
        {"NONE", "TLR", "TLR", "1", {"-end=TLR"}, false, 0},
        {"NONE", "TLR", "RTI", "X", {}, false, 1},
        {"NONE", "TLR", "RTI", "X", {"-trst_msb=X"}, false, 0},
        {"NONE", "TLR", "RTI", "1", {"-trst_msb=x"}, false, 1},
    };
    for (const Case &c : cases) {
        pattern(c.con, c.start, c.end, c.msb);
        const Options o = withArgs(c.args);
        RecompileContext rc;
        rc.options = &o;
        std::string ext = ".pat";
        // The program is passed as INFRA although the file is infra.pat; with the infrastructure
        // flag set the check still finds it.
        EXPECT_EQ(checkInputFiles(rc, "cpu", "INFRA", c.useConnections, true, ext), c.needed)
            << c.con << " " << c.start << " " << c.end << " " << c.msb << " " << c.args.size();
    }
    // A GEN file newer than the pattern, and a pattern without CON_FILE.
    pattern("NONE", "TLR", "RTI", "1");
    setTime("cpu.gen", 20);
    Options o;
    RecompileContext rc;
    rc.options = &o;
    std::string ext = ".pat";
    EXPECT_EQ(checkInputFiles(rc, "cpu", "INFRA", false, true, ext), 1);
    // Takes the GEN file back behind the pattern; otherwise the two checks below would ask for a
    // compile because of its time alone.
    setTime("cpu.gen", 0);
    writeFile("infra.pat", "PATTERN 1.0\nBODY\nEND\n");
    setTime("infra.pat", 10);
    EXPECT_EQ(checkInputFiles(rc, "cpu", "INFRA", false, true, ext), 1);
    // A damaged header fails the read: a compile is needed.
    writeFile("infra.pat", "PATTERN 1.0\nSTART_STATE SOMEWHERE\nBODY\nEND\n");
    setTime("infra.pat", 10);
    EXPECT_EQ(checkInputFiles(rc, "cpu", "INFRA", false, true, ext), 1);
}
