// CreateDif on the board fixture of tests/data (PCF, two VURU files named by a select file, KXL 1.0):
// exact DIF bytes and messages, the DIF read back with the DIF reader, and the failure table.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "delvik/delvik.h"
#include "wolvark/wolvark.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so tests that care about absence ask
// fs::exists instead.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode keeps NUL bytes and byte order marks as given. The stream is closed on return, so
// CreateDif sees the whole content.
void writeFile(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string dataFile(const std::string &name)
{
    return std::string(QV_SOURCE_DIR) + "/data/" + name;
}

// Kind and text are compared together, so a right text sent under the wrong kind fails.
struct Message {
    int kind;
    std::string text;
    bool operator==(const Message &o) const { return kind == o.kind && text == o.text; }
};

// Lets the test framework print recorded messages readably when a comparison fails.
std::ostream &operator<<(std::ostream &os, const Message &m)
{
    return os << "{" << m.kind << " \"" << m.text << "\"}";
}

// The context points back to this object, so a Recorder must stay where it was built: a copy would
// still record into the first one.
struct Recorder {
    std::vector<Message> messages;
    EngineContext context{};
    Recorder()
    {
        context.messageCallback = [](void *user, const EngineMessage *m) {
            // the record is zero-filled apart from kind and text
            EXPECT_EQ(m->level, 0);
            EXPECT_EQ(m->number, 0);
            EXPECT_EQ(m->value, 0);
            // The text is copied because the sender's buffer is gone once the callback returns.
            static_cast<Recorder *>(user)->messages.push_back({m->kind, m->text ? m->text : "(null)"});
            return 0;
        };
        context.messageUserData = this;
    }
    // Compares the whole text, with prefix and line ends, so a caller has to spell out "Error - "
    // and each "\n".
    bool has(const std::string &text) const
    {
        for (const Message &m : messages)
            if (m.text == text)
                return true;
        return false;
    }
};

// A scratch folder with the board fixture: board.pcf, board.kxl, the two VURU files and a select
// file naming them by absolute path.
struct Board {
    std::string dir;
    // With a sub-folder name the fixture goes one level below the scratch folder, which lets a
    // test put a dot into the folder part of the path.
    explicit Board(const std::string &sub = "")
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/wolvarktest.XXXXXX";
        root = mkdtemp(pattern);
        dir = sub.empty() ? root : root + "/" + sub;
        fs::create_directories(dir);
        for (const char *name : {"board.pcf", "board.kxl", "fpga.vuru", "cpld.vuru"})
            fs::copy_file(dataFile(name), file(name));
        // Absolute names, because CreateDif opens them as they stand and the test's working
        // directory is not the scratch folder.
        writeFile(file("board.sel"), file("fpga.vuru") + "\n" + file("cpld.vuru") + "\n");
    }
    ~Board()
    {
        // The overload with an error code does not throw, as a destructor must not. It removes
        // root and not dir, so the upper folder goes too when a sub-folder is used.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string file(const std::string &name) const { return dir + "/" + name; }
    int run(Recorder &recorder, uint32_t flags = 0, const char *pcfName = "board.pcf")
    {
        // Kept in a member so that the pointer handed over in DifInfo stays valid through the
        // call.
        pcf = file(pcfName);
        DifInfo info{flags, pcf.c_str(), "wolvark_test"};
        return CreateDif(&info, &recorder.context);
    }
    std::string root, pcf;
};

// Stops before the line end, where the two forms of the header part; the failure table also uses
// it as a prefix.
const char kDifHeader[] = "! Created by wolvark_test, libwolvark.so Version\"1.0\"";

// Only R5 and R8 depend on the option, since they have exactly one scan terminal and no power. R6
// adds up to 3 but lies on power, so it is P both ways; R10 adds up to 2 and is T both ways.
std::string expectedDif(bool pullOption)
{
    return std::string(kDifHeader) + (pullOption ? " -b option used\n\n" : "\n\n") +
           "! Declared Passive devices.\n\n"
           "P instance C1;\n"
           "P instance C2;\n"
           "\n! Resistors.\n\n" +
           (pullOption ? "P" : "T") + " instance R5;\n" // scan net and ordinary net
           "P instance R6;\n"                           // power net and scan net
           "  instance R9;\n"                           // two ordinary nets
           "T instance R10;\n"                          // two scan nets
           "  instance R7;\n" +                         // three terminals
           (pullOption ? "P" : "T") + " instance R8;\n"; // scan net through the type that is also passive
}

TEST(CreateDifTest, ClassifiesTheFixtureBoard)
{
    for (const bool pullOption : {false, true}) {
        SCOPED_TRACE(pullOption ? "-b" : "no -b");
        // A fresh board for each pass: on a shared one, the second run would find the first DIF
        // and make a backup of it.
        Board board;
        Recorder recorder;
        ASSERT_EQ(board.run(recorder, pullOption ? DifFlag_PullOption : 0), 0);
        EXPECT_EQ(readFile(board.file("board.dif")), expectedDif(pullOption));
        EXPECT_FALSE(fs::exists(board.file("board.!if")));
        // The order shows the steps: all files are read, then the warning about R7 comes from
        // classify, and only then is the DIF announced. The VURU lines end in two line ends
        // because their text brings one of its own.
        const std::vector<Message> expected = {
            {4, "\nCreating dif file\n"},
            {4, "Reading " + board.file("board.pcf") + "\n"},
            {4, "Reading " + board.file("board.sel") + "\n"},
            {4, "Reading " + board.file("fpga.vuru") + "\n\n"},
            {4, "Reading " + board.file("cpld.vuru") + "\n\n"},
            {4, "Reading " + board.file("board.kxl") + "\n"},
            {1, "Warning - Reference[R7] of component [PACK3] has more than 2 terminals.\n"},
            {4, "Creating " + board.file("board.dif") + "\n"},
        };
        EXPECT_EQ(recorder.messages, expected);
    }
}

// Checks that the writer and the reader agree on the format, including the blank mark, which has
// to come back as an item and not be lost.
TEST(CreateDifTest, DifReadsBackWithTheDifReader)
{
    Board board;
    Recorder recorder;
    ASSERT_EQ(board.run(recorder), 0);
    QViDifParser *parser = CreateQVDifParser();
    ASSERT_NE(parser, nullptr);
    ASSERT_TRUE(parser->parse(QString::fromStdString(board.file("board.dif"))));
    std::vector<std::pair<int, std::string>> items;
    for (auto node = parser->itemsBegin(); node != parser->itemsEnd(); node = node.next()) {
        EXPECT_TRUE(node.item()->isInstance());
        // The name is copied into a string, so the list can still be compared after the parser is
        // destroyed.
        items.emplace_back(node.item()->type(), node.item()->name().toStdString());
    }
    parser->destroy();
    // P is type 1, T type 3, a blank mark type 0
    const std::vector<std::pair<int, std::string>> expected = {{1, "C1"}, {1, "C2"}, {3, "R5"}, {1, "R6"},
                                                               {0, "R9"}, {3, "R10"}, {0, "R7"}, {3, "R8"}};
    EXPECT_EQ(items, expected);
}

TEST(CreateDifTest, SuccessKeepsThePreviousDifAsBackup)
{
    Board board;
    // Two different contents tell the cases apart: afterwards the backup must hold "previous",
    // which shows that the older backup was replaced and not kept.
    writeFile(board.file("board.dif"), "previous");
    writeFile(board.file("board.!if"), "older");
    Recorder recorder;
    ASSERT_EQ(board.run(recorder), 0);
    EXPECT_EQ(readFile(board.file("board.!if")), "previous");
    EXPECT_EQ(readFile(board.file("board.dif")), expectedDif(false));
}

// The DIF is written whole before it takes its name: a write cut short (here a file-size limit,
// as a full disk) leaves the previous DIF under its name and no backup or temporary beside it, and
// a linked DIF stays a link whose file gets the new DIF, the backup being a copy of the previous one.
TEST(CreateDifTest, TheDifTakesItsNameOnlyWhole)
{
    {
        Board board;
        writeFile(board.file("board.dif"), "previous");
        // The size limit holds for a whole process and its hard value cannot be raised again
        // without privileges, so it is set in a child and the other tests stay free of it.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default this signal ends the process at the limit; ignored, the write fails with
            // an error that CreateDif can report.
            std::signal(SIGXFSZ, SIG_IGN);
            // The header line alone has 53 characters, so the DIF cannot fit into 40 bytes.
            const rlimit limit{40, 40};
            setrlimit(RLIMIT_FSIZE, &limit);
            Recorder recorder;
            // _exit runs no destructors. A normal end of the scope would let the child's copy of
            // board delete the folder that the parent inspects next. The exit status carries the
            // verdict, since a failed expectation in the child would not reach the parent.
            _exit(board.run(recorder) == -1 && recorder.has("Error - opening file " + board.file("board.dif") + "\n")
                      ? 0
                      : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(readFile(board.file("board.dif")), "previous");
        // The fixture's own names start with "board" and have no dot before it, so a name
        // containing ".board" can only be a leftover temporary.
        for (const auto &entry : fs::directory_iterator(board.dir))
            EXPECT_EQ(entry.path().filename().string().find(".board"), std::string::npos) << entry.path();
        EXPECT_FALSE(fs::exists(board.file("board.!if")));
    }
    {
        Board board;
        writeFile(board.file("real.dif"), "previous");
        // The link's target is relative and resolves in the folder of the link, not in the working
        // directory.
        fs::create_symlink("real.dif", board.file("board.dif"));
        Recorder recorder;
        ASSERT_EQ(board.run(recorder), 0);
        EXPECT_TRUE(fs::is_symlink(board.file("board.dif")));
        EXPECT_EQ(readFile(board.file("real.dif")), expectedDif(false));
        EXPECT_FALSE(fs::is_symlink(board.file("board.!if")));
        EXPECT_EQ(readFile(board.file("board.!if")), "previous");
    }
}

TEST(CreateDifTest, FolderWithDotsKeepsTheFilesBesideThePcf)
{
    Board board("v1.2");
    // The name is cut at its first dot, so board.x.pcf still leads to board.sel, board.kxl and
    // board.dif.
    fs::rename(board.file("board.pcf"), board.file("board.x.pcf"));
    Recorder recorder;
    ASSERT_EQ(board.run(recorder, 0, "board.x.pcf"), 0);
    EXPECT_EQ(readFile(board.file("board.dif")), expectedDif(false));
    // This is where the DIF would land if the path were cut at the dot of the folder v1.2.
    EXPECT_FALSE(fs::exists(board.root + "/v1.dif"));
}

TEST(CreateDifTest, ByteOrderMarksBeforeTheFilesArePassedOver)
{
    Board board;
    // The mark is put before every kind of input. Taken as part of a word, it would spoil DESIGN
    // in the KXL, the first keyword of the PCF and VURU files, and the first path in the select
    // file.
    for (const char *name : {"board.pcf", "board.sel", "fpga.vuru", "cpld.vuru", "board.kxl"})
        writeFile(board.file(name), "\xEF\xBB\xBF" + readFile(board.file(name)));
    Recorder recorder;
    ASSERT_EQ(board.run(recorder), 0);
    EXPECT_EQ(readFile(board.file("board.dif")), expectedDif(false));
}

TEST(CreateDifTest, WordEndsAtAnExclamationMarkAndLastWordNeedsNoLineEnd)
{
    // "VCC!" gives VCC and a stray "!" token (passed over as a power net name); after a blank the
    // mark starts a comment; END_DESIGN directly at the end of the file still counts.
    Board board;
    // The class R is followed by a comment that hides the C up to the line end; otherwise C would
    // be read as the next type's name. SCAN is the last word, with no line end and no
    // END_BST_COMPONENTS.
    writeFile(board.file("board.pcf"), "PASSIVES RES R !C\nEND_PASSIVES POWER_NETS VCC!x\nEND_POWER_NETS\n"
                                       "BST_COMPONENTS SCAN");
    // R1 lies on VCC and on the scan net N1, so power makes it P. It stands before U1 on N1. R2
    // joins N2 and N3, both ordinary, and stays blank; x is in no part list and is passed over.
    writeFile(board.file("board.kxl"), "DESIGN B PART_LIST U1 SCAN R1 RES R2 RES END_PART_LIST NETLIST\n"
                                       "VCC R1 1; N1 R1 2 U1 1; N2 R2 1 x 1;N3 R2 2; END_NETLIST END_DESIGN");
    // Without the select file, SCAN from the PCF is the only scan type, so the result depends on
    // that last word being read.
    fs::remove(board.file("board.sel"));
    Recorder recorder;
    ASSERT_EQ(board.run(recorder), 0);
    EXPECT_EQ(readFile(board.file("board.dif")),
              std::string(kDifHeader) + "\n\n! Declared Passive devices.\n\n\n! Resistors.\n\n"
                                        "P instance R1;\n  instance R2;\n");
}

// A result of 0 marks the rows where the trouble is only a warning. difWritten then decides which
// of the two outcomes for the previous DIF is checked.
struct FailureCase {
    const char *name;
    void (*prepare)(Board &board);
    int result;
    const char *message; // "%s" stands for the scratch folder
    bool difWritten;
};

// Replaces the first mark only, which is enough while no message in the table names the folder
// twice.
std::string substituted(const char *text, const std::string &dir)
{
    std::string s = text;
    const size_t at = s.find("%s");
    return at == std::string::npos ? s : s.replace(at, 2, dir);
}

TEST(CreateDifTest, FailureTable)
{
    const FailureCase cases[] = {
        {"missing PCF", [](Board &b) { fs::remove(b.file("board.pcf")); }, -1,
         "Error - opening file %s/board.pcf\n", false},
        {"illegal class letter",
         [](Board &b) { writeFile(b.file("board.pcf"), "PASSIVES\n  RES10K R\n  CAP X\nEND_PASSIVES\n"); }, -1,
         "Error - Illegal keyword 'X' found. Expecting 'R', 'C', or 'P'\n", false},
        {"missing select file", [](Board &b) { fs::remove(b.file("board.sel")); }, 0,
         "Warning - Select file not found. Using 'BST_COMPONENTS' from .PCF file only.\n", true},
        {"missing VURU file", [](Board &b) { writeFile(b.file("board.sel"), b.file("none.vuru") + "\n"); }, 0,
         "Warning - unable to open %s/none.vuru for reading\n\n", true},
        {"VURU without VURU keyword", [](Board &b) { writeFile(b.file("fpga.vuru"), "COMPONENT X;\n"); }, 0,
         "Warning - (%s/fpga.vuru) ignored. 'VURU' keyword not found.\n\n", true},
        {"missing KXL", [](Board &b) { fs::remove(b.file("board.kxl")); }, -1,
         "Error - %s/board.kxl Netlist file no found.\n", false},
        {"KXL without END_DESIGN",
         [](Board &b) {
             // Cut from the last END_DESIGN on, so the netlist itself is complete and just the
             // closing word is missing; the message therefore quotes an empty word.
             std::string kxl = readFile(b.file("board.kxl"));
             writeFile(b.file("board.kxl"), kxl.substr(0, kxl.rfind("END_DESIGN")));
         },
         -1, "Error - Keyword \"END_DESIGN\" expected, found \"\"\n\n", false},
        {"KXL cut inside a net",
         [](Board &b) {
             // The cut falls before a node, so the file ends where the net's next designator or
             // its semicolon is due.
             std::string kxl = readFile(b.file("board.kxl"));
             writeFile(b.file("board.kxl"), kxl.substr(0, kxl.find("R6   2;")));
         },
         -1, "Error - unexpected EOF.\n", false},
        {"KXL without NETLIST",
         [](Board &b) { writeFile(b.file("board.kxl"), "DESIGN B\nPART_LIST\nR5 RES10K\nEND_PART_LIST\nEND_DESIGN\n"); },
         -1, "Error - Keyword \"NETLIST\" expected, found \"END_DESIGN\"\n\n", false},
        {"KXL 2.0",
         [](Board &b) { writeFile(b.file("board.kxl"), "KXL_SYNTAX_VERSION 2.0\nDESIGN B\n"); }, -1,
         "Error - 1:Keyword \"DESIG\" expected, found \"KXL_SYNTAX_VERSION\"\n\n", false},
        {"KXL without PART_LIST", [](Board &b) { writeFile(b.file("board.kxl"), "DESIGN B\n\nNETLIST N1;\n"); }, -1,
         "Error - 3:Keyword \"PART_LIST\" expected, found \"NETLIST\"\n\n", false},
        // A word the tokenizer cannot take whole is refused wherever it stands: split, an over-long
        // net name would become two names; cut at a NUL, two designators would become one.
        {"over-long net name in the KXL",
         [](Board &b) {
             std::string kxl = readFile(b.file("board.kxl"));
             // The name has 256 characters, one more than a token holds. The 7 bytes replaced are
             // four blanks, N2 and the line end; the new text begins with a line end, which moves
             // the name one line down.
             writeFile(b.file("board.kxl"), kxl.replace(kxl.find("    N2\n"), 7, "\n    " + std::string(256, 'N') + "\n"));
         },
         -1, "Error - 24:Word longer than 255 characters.\n", false},
        {"NUL in a designator of the KXL",
         [](Board &b) {
             std::string kxl = readFile(b.file("board.kxl"));
             // The literal is in two parts because \06 in one piece would be read as a single
             // octal character. The length 3 is given because the string would otherwise end at
             // the NUL.
             writeFile(b.file("board.kxl"), kxl.replace(kxl.find("R6   RES10K"), 2, std::string("R\0" "6", 3)));
         },
         -1, "Error - 9:Illegal NUL character in a word.\n", false},
        {"over-long part type in the PCF",
         [](Board &b) { writeFile(b.file("board.pcf"), "PASSIVES\n  RES10K R\n  " + std::string(300, 'C') + " C\n"); },
         -1, "Error - 3:Word longer than 255 characters.\n", false},
        {"NUL in a VURU file",
         [](Board &b) { writeFile(b.file("fpga.vuru"), std::string("VURU 1.0\nCOMPONENT \"FP\0GA1\";\n", 29)); },
         -1, "Error - 2:Illegal NUL character in a word.\n", false},
        {"backup cannot be made",
         [](Board &b) {
             // A folder with a file in it cannot be replaced by a rename, so the backup step fails
             // while the new DIF is already complete beside the old one.
             fs::create_directory(b.file("board.!if"));
             writeFile(b.file("board.!if/keep"), "x");
         },
         -1, "Error - unable to create a backup file %s/board.!if. \n", false},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        // Written before prepare runs, so each row starts with a DIF that has to be either backed
        // up or left untouched.
        writeFile(board.file("board.dif"), "previous");
        c.prepare(board);
        Recorder recorder;
        EXPECT_EQ(board.run(recorder), c.result);
        const std::string message = substituted(c.message, board.dir);
        EXPECT_TRUE(recorder.has(message)) << "missing " << message;
        // Checks every message of the run, not just the expected one: the prefix and the kind must
        // agree, with 4 for texts that have neither prefix.
        for (const Message &m : recorder.messages)
            EXPECT_EQ(m.kind, m.text.rfind("Error - ", 0) == 0 ? 0 : m.text.rfind("Warning - ", 0) == 0 ? 1 : 4)
                << m.text;
        if (c.difWritten) {
            EXPECT_EQ(readFile(board.file("board.!if")), "previous");
            EXPECT_EQ(readFile(board.file("board.dif")).rfind(kDifHeader, 0), 0u);
        } else {
            EXPECT_EQ(readFile(board.file("board.dif")), "previous");
            // Asks for a regular file because the last row puts a folder under the backup name,
            // which is still there afterwards.
            EXPECT_FALSE(fs::is_regular_file(board.file("board.!if")));
        }
    }
}

TEST(CreateDifTest, NullArgumentsFail)
{
    Recorder recorder;
    DifInfo noPath{0, nullptr, "t"};
    DifInfo missing{0, "/nonexistent/board.pcf", "t"};
    EXPECT_EQ(CreateDif(nullptr, &recorder.context), -1);
    EXPECT_EQ(CreateDif(&noPath, &recorder.context), -1);
    EXPECT_EQ(CreateDif(&missing, nullptr), -1);
    // The two calls that had a context to report to were refused before any progress line was
    // sent.
    EXPECT_TRUE(recorder.messages.empty());
}

} // namespace
