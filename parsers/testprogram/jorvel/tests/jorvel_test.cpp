/*
 * Runs Jorvel on small SENTHIK texts and on a stored golden file, then checks its return code, the
 * OPT and TPL files it leaves and the messages it sends. The fixture gives each test its own
 * folder and a context whose callback appends to a message list. Most tests build a text with
 * senthik(), pass it to run(), which writes the input and calls Jorvel, and then read the outputs
 * back or look at errors(). The message list grows over successive runs in one test, so loops over
 * cases clear it before each run. The last test reaches the same entry point through the library
 * loader instead of a direct call.
 */
#include "jorvel.h"

#include <gtest/gtest.h>

#include <qvplatform/filesizelimit.h>

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One reported message, kept after the callback has returned. The tests see kind 0 for errors, 1
// for warnings and 4 for progress; errors carry level 1, and the warning and progress lines of the
// golden run carry level 2. The fields are filled by position in collect, so their order matters.
struct Message {
    int32_t kind, level, number, value;
    std::string text;
};

// Message callback: user must be the address of the fixture's message vector, as SetUp passes it,
// because the cast back from void is unchecked.
int collect(void *user, const EngineMessage *m)
{
    static_cast<std::vector<Message> *>(user)->push_back({m->kind, m->level, m->number, m->value, m->text});
    return 0;
}

// Reads in binary mode so that comparisons are byte for byte. A file that can't be opened gives an
// empty string rather than a failure, so a missing output shows up as a mismatch with the expected
// text.
std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path &path, const std::string &text)
{
    // The temporary stream is closed at the end of this statement, so the text is flushed to the
    // file before Jorvel opens it.
    std::ofstream(path, std::ios::binary) << text;
}

// Counts the entries of the process's descriptor folder. The count includes "." and ".." and the
// descriptor opendir itself holds, so only the difference between two calls means something.
// Without /proc it returns 0 both times and the comparison passes trivially.
int openDescriptors()
{
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// A minimal SENTHIK file around the given access table and data lines.
std::string senthik(const std::string &table, const std::string &data = "1 USE p (0)\n",
                    const std::string &configs = "CONFIG c1 FREQ = 1 END_CONFIG\n")
{
    // The sections stand in the order the reader expects. The fixed parts name c1, so a custom
    // configs text has to define it, and data lands inside the USE_CONFIG c1 block. A vector needs
    // one character for each net of its USE, not for each pin: the default (0) fits a table with
    // one net under p, while two nets need something like (01).
    return "SYNTAX_VERSION 1.0\nDESIGN d\nTEST INTER\n" + configs +
           "ACCESS_DESCRIPTION\nCONFIG c1 USE p USE A END_CONFIG\nEND_DESCRIPTION\n"
           "ACCESS_TABLE\n" + table + "END_TABLE\nDATA\nUSE_CONFIG c1\n" + data + "END_CONFIG\nEND_DATA\n";
}

// Gives each test a fresh folder, message list and context. Jorvel receives raw pointers into
// these members, which stay alive for the whole call.
class JorvelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name together keep test processes that run side by side out
        // of each other's folders.
        dir = fs::temp_directory_path() / ("jorvel_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed earlier may have left a folder of the same name, and an old output
        // file in it could satisfy or upset an existence check.
        fs::remove_all(dir);
        fs::create_directories(dir);
        context.messageCallback = collect;
        context.messageUserData = &messages;
        // High enough to let the level 2 progress lines through as well as the level 1 errors; the
        // verbosity test lowers it.
        context.verbosity = 7;
        context.counters = &counters;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes the text to the same in.stk each time, so a later run in one test replaces the
    // earlier input.
    int32_t run(const std::string &text, int probes = 4, bool withTpl = true)
    {
        fs::path input = dir / "in.stk";
        writeFile(input, text);
        return runFile(input.string(), probes, withTpl);
    }
    // Leaves the three paths in members so that a test can read the outputs and build the expected
    // message texts after the call. The output names are fixed too: a failed run may leave the
    // files of an earlier run in place, which is why loops remove out.opt first.
    int32_t runFile(const std::string &input, int probes = 4, bool withTpl = true)
    {
        senthikPath = input;
        optPath = (dir / "out.opt").string();
        tplPath = (dir / "out.tpl").string();
        // OptInfo only borrows these character pointers. The strings are members and aren't
        // changed again before Jorvel returns; a null tplFile asks for no TPL.
        OptInfo info{senthikPath.c_str(), probes, optPath.c_str(), withTpl ? tplPath.c_str() : nullptr};
        return Jorvel(&info, &context);
    }
    // The texts of kind 0 only, in the order they arrived. The result is a copy, so clearing the
    // messages later doesn't affect it.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (const Message &m : messages)
            if (m.kind == 0)
                out.push_back(m.text);
        return out;
    }

    fs::path dir;
    std::string senthikPath, optPath, tplPath;
    std::vector<Message> messages;
    EngineCounters counters{};
    EngineContext context{};
};

TEST_F(JorvelTest, GoldenRunWritesOptAndTplAndReportsInOrder)
{
    const fs::path data = fs::path(QV_SOURCE_DIR) / "data";
    // Taken before the run and compared after it, so that a file left open by Jorvel shows as a
    // higher count.
    const int before = openDescriptors();
    ASSERT_EQ(runFile((data / "golden.stk").string()), 0);
    EXPECT_EQ(openDescriptors(), before);

    EXPECT_EQ(readFile(optPath), readFile(data / "golden.opt"));

    // The TPL equals the golden file but for the moment of writing, which has the ctime form.
    std::string tpl = readFile(tplPath), golden = readFile(data / "golden.tpl");
    // The day of the month may be padded with a blank, as ctime does for the days 1 to 9, hence
    // the blank in the first class of that field.
    const std::regex generated("! Generated on [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(tpl, match, generated)) << tpl;
    // Both texts get the same placeholder for the time line, so everything else must still match
    // byte for byte.
    EXPECT_EQ(std::regex_replace(tpl, generated, "X\n"), std::regex_replace(golden, generated, "X\n"));

    const std::string path = senthikPath;
    // The full sequence, warning included, in the order of reading. With the default of 4 pins to
    // a group, 9 pins need at least 3 groups, which is the number in the last line.
    const std::vector<std::pair<int, std::string>> expected = {
        {4, " "},
        {4, "Reading file : " + path},
        {4, "Reading configs"},
        {4, "Reading access description"},
        {4, "Reading access points"},
        {4, "Reading patterns"},
        {1, " Warning : VECTOR_SYNCHRONIZATION (V_SYNC) not supported"},
        {4, "9 parallel pins found in SENTHIK file '" + path + "'\n"},
        {4, "9 unique parallel pins assigned to 3 probe groups in OPT file\n"},
    };
    // Stops the test on a different count, since the loop below indexes messages by the expected
    // size.
    ASSERT_EQ(messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(messages[i].kind, expected[i].first) << i;
        EXPECT_EQ(messages[i].level, 2) << i;
        EXPECT_EQ(messages[i].number, 0);
        EXPECT_EQ(messages[i].value, 0);
        EXPECT_EQ(messages[i].text, expected[i].second);
    }
    EXPECT_EQ(counters.errorCount, 0);
    EXPECT_EQ(counters.warningCount, 0); // never counted
}

TEST_F(JorvelTest, TplColumnsAndSingleGroup)
{
    // A net name of 45 characters must come through uncut in both files, and in the TPL line the
    // next column follows it after three blanks.
    const std::string longNet(45, 'N');
    ASSERT_EQ(run(senthik(longNet + " p PAR CH 12345 I ;\n")), 0);
    EXPECT_EQ(readFile(optPath), "<PROBE_GROUP_LIST>\n<SIDE>TOP\n\n<PROBE_NET_GROUP> Group001\n<N>" + longNet +
                                     "</N>\n<R>12345</R>\n</PROBE_NET_GROUP>\n\n</SIDE>\n</PROBE_GROUP_LIST>\n");
    std::string tpl = readFile(tplPath);
    const std::string line = "TEST_POINT     12345        TTL       " + longNet +
                             "   IC123.45            0.000        0.000        T        X    X    X    X\n";
    EXPECT_NE(tpl.find(line), std::string::npos) << tpl;
    size_t points = 0;
    for (size_t at = tpl.find("TEST_POINT "); at != std::string::npos; at = tpl.find("TEST_POINT ", at + 1))
        ++points;
    EXPECT_EQ(points, 1u);

    // The name column is made from the last five characters of the pin, filled with zeros on the
    // left, with a point before the last two. P12 becomes 00P12 and so IC00P.12, A becomes 0000A
    // and so IC000.0A, and ABCDEFG loses AB and gives ICCDE.FG.
    struct {
        const char *pin, *name;
    } names[] = {{"P12", "IC00P.12"}, {"A", "IC000.0A"}, {"ABCDEFG", "ICCDE.FG"}};
    for (const auto &c : names) {
        ASSERT_EQ(run(senthik(std::string("N1 p PAR CH ") + c.pin + " I ;\n")), 0);
        // The blanks on both sides make the search match the whole column, not a part of a longer
        // name.
        EXPECT_NE(readFile(tplPath).find(std::string("   ") + c.name + "   "), std::string::npos) << c.pin;
    }
}

TEST_F(JorvelTest, DuplicatePinsAreWrittenOncePerNet)
{
    // N1 lists P1 three times, with another direction or channel, and P0 once; N2 lists P1 again.
    // That makes 5 pins found but 3 distinct pairs of net and pin: N1 P0, N1 P1 and N2 P1. With 2
    // pins to a group the first two fill Group001 and the third opens Group002. P0 is written
    // before P1 although the table names it last, and P1 under N2 is kept because duplicates are
    // dropped within a net only.
    ASSERT_EQ(run(senthik("N1 p PAR CH1 P1 I\n p PAR CH1 P1 O\n p PAR CH2 P1 I\n p PAR CH1 P0 I ;\n"
                          "N2 p PAR CH1 P1 I ;\n",
                          "1 USE p (01)\n"),
                  2),
              0);
    EXPECT_EQ(readFile(optPath), "<PROBE_GROUP_LIST>\n<SIDE>TOP\n\n"
                                 "<PROBE_NET_GROUP> Group001\n<N>N1</N>\n<R>P0</R>\n<N>N1</N>\n<R>P1</R>\n</PROBE_NET_GROUP>\n\n"
                                 "<PROBE_NET_GROUP> Group002\n<N>N2</N>\n<R>P1</R>\n</PROBE_NET_GROUP>\n\n"
                                 "</SIDE>\n</PROBE_GROUP_LIST>\n");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[messages.size() - 2].text, "5 parallel pins found in SENTHIK file '" + senthikPath + "'\n");
    EXPECT_EQ(messages.back().text, "3 unique parallel pins assigned to 2 probe groups in OPT file\n");
}

// The forms of the compilers' SENTHIK reader are read: FREQ and TIMING with or without "=", labels in
// place of pattern numbers, a USE character of several configurations, REPEAT and LOOP in all their
// forms, and the timing and control lines; the OPT file is that of the plain file.
TEST_F(JorvelTest, TheFormsTheCompilersReadAreRead)
{
    const std::string table = "N1 p PAR CH P1 I ;\n";
    ASSERT_EQ(run(senthik(table)), 0);
    // The reference for the cases below: they vary the syntax around the same access table, so
    // their OPT file must be identical to this one.
    const std::string plain = readFile(optPath);
    // Here p belongs to both c1 and c2, and each configuration has its own data block. The one
    // table line serves both, so the pin must still appear once in the OPT file.
    const std::string twoConfigs =
        "SYNTAX_VERSION 1.0\nDESIGN d\nTEST INTER\nCONFIG c1 FREQ 1 END_CONFIG\nCONFIG c2 FREQ 1 END_CONFIG\n"
        "ACCESS_DESCRIPTION\nCONFIG c1 USE p END_CONFIG\nCONFIG c2 USE p END_CONFIG\nEND_DESCRIPTION\n"
        "ACCESS_TABLE\n" + table + "END_TABLE\nDATA\nUSE_CONFIG c1\n1 USE p (0)\nEND_CONFIG\n"
        "USE_CONFIG c2\nb1 USE p (1)\nEND_CONFIG\nEND_DATA\n";
    struct Case {
        const char *name;
        std::string text;
    } cases[] = {
        {"FREQ without =", senthik(table, "1 USE p (0)\n", "CONFIG c1 FREQ 1 END_CONFIG\n")},
        {"TIMING with and without =",
         senthik(table, "1 USE p (0)\n",
                 "CONFIG c1 FREQ 1\nSERIAL_CHANNEL TAP1 TIMING = 1 U1 EXTEST () END_CHANNEL\n"
                 "SERIAL_CHANNEL TAP2 TIMING 2 U2 EXTEST () END_CHANNEL\nEND_CONFIG\n")},
        {"labels", senthik(table, "a1 USE p (0)\nv2 USE p (1)\n")},
        {"a USE character of two configurations", twoConfigs},
        {"REPEAT", senthik(table, "REPEAT 3\n1 USE p (0)\nEND_REPEAT\nREPEAT = 2 BREAK = ERROR\n2 USE p (1)\n"
                                  "END_REPEAT\nREPEAT 2 BREAK NOERROR\nEND_REPEAT\n")},
        {"LOOP", senthik(table, "LOOP STOP NOERROR\n1 USE p (0)\nEND_LOOP\nLOOP 3\nEND_LOOP\nLOOP = 2 STOP = ERROR\n"
                                "END_LOOP\nLOOP TIMEOUT 10 ms\nEND_LOOP\nLOOP = 4 STOP ERROR TIMEOUT = 5 us L_SYNC\n"
                                "END_LOOP\n")},
        {"timing and control lines",
         senthik(table, "WAIT 10 us\nWAIT = 2 ms\nWAIT_RYBY = H TIMEOUT = 10 ms\nWAIT_RYBY L TIMEOUT 1 s\n"
                        "HOLD_TIME 5 us\nHOLD_TIME = 1 ms\nHOLD\nSET VPPE = 1\nSET USR0 0\n1 USE p (0)\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Without this a run that wrote nothing could pass on the file of the case before it.
        fs::remove(optPath);
        EXPECT_EQ(run(c.text), 0) << (errors().empty() ? std::string() : errors().front());
        EXPECT_EQ(readFile(optPath), plain);
    }
    // What stays refused: a word that no USE follows, a count that is no number.
    struct Refused {
        const char *name;
        std::string text, error;
    } refused[] = {
        {"a word without USE", senthik(table, "a1 (0)\n"), " Error #BA09 : unknown keyword a1 on line <n> of SENTHIK file"},
        {"LOOP = without a count", senthik(table, "LOOP = x\nEND_LOOP\n"),
         " Error #BA03 : LOOP syntax error on line <n> of SENTHIK file"},
        {"LOOP STOP without ERROR", senthik(table, "LOOP STOP = x\nEND_LOOP\n"),
         " Error #BA05 : LOOP syntax error on line <n> of SENTHIK file"},
        {"REPEAT without a count", senthik(table, "REPEAT x\nEND_REPEAT\n"),
         " Error #BA06 : REPEAT syntax error on line <n> of SENTHIK file"},
        {"REPEAT BREAK without ERROR", senthik(table, "REPEAT 2 BREAK x\nEND_REPEAT\n"),
         " Error #BA06 : REPEAT syntax error on line <n> of SENTHIK file"},
    };
    for (const Refused &c : refused) {
        SCOPED_TRACE(c.name);
        messages.clear();
        EXPECT_EQ(run(c.text), 2);
        const auto errs = errors();
        ASSERT_EQ(errs.size(), 1u);
        // The line number in the message is turned into the placeholder, so the rest of the text
        // is compared exactly and the cases don't depend on the layout of senthik().
        EXPECT_EQ(std::regex_replace(errs[0], std::regex("line [0-9]+ of"), "line <n> of"), c.error);
    }
}

TEST_F(JorvelTest, FailuresReturnTwoWithTheirMessage)
{
    const std::string table = "N1 p PAR CH P1 I ;\n";
    std::string manyConfigs;
    // Together with c1 these make 32 definitions. c1 and k1 to k29 fill the 30 allowed places, so
    // k30 is the one that is refused, and reading must stop there, because exactly one error is
    // expected.
    for (int i = 1; i <= 31; ++i)
        manyConfigs += "CONFIG k" + std::to_string(i) + " FREQ = 1 END_CONFIG\n";

    struct Case {
        const char *name;
        std::string text;
        std::string error; // exact; "<n>" stands for any line number
    } cases[] = {
        {"only TAP entries", senthik("N1 A TAP1 U1 3 O ;\n", "1 USE A (0)\n"), ""},
        {"guarding", senthik(table, "GUARDING\n"), " Error #BA02 : GUARDING not supported in SENTHIK file"},
        {"31st config", senthik(table, "1 USE p (0)\n", "CONFIG c1 FREQ = 1 END_CONFIG\n" + manyConfigs),
         " Error #EX00 : maximum 30 of constant MAX_CONFIG exceeded on line <n> of SENTHIK file"},
        {"config twice", senthik(table, "", "CONFIG c1 FREQ = 1 END_CONFIG\nCONFIG c1 FREQ = 1 END_CONFIG\n"),
         " Error #RC01 : redefinition of CONFIG c1 on line <n> of SENTHIK file"},
        {"use twice",
         "SYNTAX_VERSION 1\nDESIGN d\nTEST T\nCONFIG c1 FREQ = 1 END_CONFIG\nACCESS_DESCRIPTION\n"
         "CONFIG c1 USE p USE p END_CONFIG\nEND_DESCRIPTION\n",
         " Error #AD02 : USE p already in use on line <n> of SENTHIK file"},
        {"use outside config",
         "SYNTAX_VERSION 1\nDESIGN d\nTEST T\nCONFIG c1 FREQ = 1 END_CONFIG\nCONFIG c2 FREQ = 1 END_CONFIG\n"
         "ACCESS_DESCRIPTION\nCONFIG c1 USE p END_CONFIG\nCONFIG c2 USE q END_CONFIG\nEND_DESCRIPTION\n"
         "ACCESS_TABLE\nN1 p PAR CH P1 I ;\nEND_TABLE\nDATA\nUSE_CONFIG c1\n1 USE q (0)\nEND_CONFIG\nEND_DATA\n",
         " Error #BA11 : USE q not in config c1 on line <n> of SENTHIK file"},
        {"invalid vector char", senthik(table, "1 USE p (0Q)\n"),
         " Error #BA14 : invalid char Q in vector (0Q) on line <n> of SENTHIK file"},
        {"vector too short", senthik(table + "N2 p PAR CH P2 I ;\n", "1 USE p (0)\n"),
         " Error #BA15 : vector too short on line <n> of SENTHIK file"},
        {"line end in quoted token", "SYNTAX_VERSION 1\nDESIGN \"a\nb\"\n",
         " Error #GT04 : new line in quoted token on line 2 of SENTHIK file"},
        {"end where ACCESS_TABLE is expected",
         "SYNTAX_VERSION 1\nDESIGN d\nTEST T\nCONFIG c1 FREQ = 1 END_CONFIG\nACCESS_DESCRIPTION\n"
         "CONFIG c1 USE p END_CONFIG\nEND_DESCRIPTION\n",
         " Error #KE00 : keyword ACCESS_TABLE expected - found end of file on line <n> of SENTHIK file"},
        {"no TEST", "SYNTAX_VERSION 1\nDESIGN d\nREVISION r\nCONFIG\n",
         " Error #RH00 : keyword TEST expected - found CONFIG on line 4 of SENTHIK file"},
        {"bad cell number", senthik("N1 A TAP1 U1 x3 O ;\n"),
         " Error #AT05 : NET N1 IC U1 illegal cell number x3 on line <n> of SENTHIK file"},
        {"pattern without vector", senthik(table, "1 USE p 01\n"),
         " Error #BA12 : pattern not enclosed by '(' and ')' on line <n> of SENTHIK file"},
        {"unknown keyword in data", senthik(table, "FOO\n"), " Error #BA09 : unknown keyword FOO on line <n> of SENTHIK file"},
        {"v_sync without semicolon", senthik(table, "V_SYNC CAPTURE 1 USE p (0)\n"),
         " Error #CK00 : V_SYNC: \";\" expected on line <n> of SENTHIK file"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Clears the way for the existence check at the end of the loop, which must see only what
        // this case wrote.
        fs::remove(dir / "out.opt");
        const int before = openDescriptors();
        EXPECT_EQ(run(c.text), 2);
        EXPECT_EQ(openDescriptors(), before);
        auto errs = errors();
        ASSERT_EQ(errs.size(), 1u);
        // This text contains the input path, which runFile sets, so it is put together after the
        // run instead of in the table.
        if (c.error.empty()) {
            EXPECT_EQ(errs[0], " Error #CO05: no parallel pins found in SENTHIK file '" + senthikPath + "'");
        } else {
            // Escapes the regex characters of the expected text first, so (0Q) becomes \(0Q\). The
            // angle brackets aren't in the escaped set, so <n> survives for the next step. In the
            // other order the inserted [0-9]+ would be escaped itself and match no line number.
            std::string pattern = std::regex_replace(c.error, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)");
            pattern = std::regex_replace(pattern, std::regex("<n>"), "[0-9]+");
            EXPECT_TRUE(std::regex_match(errs[0], std::regex(pattern))) << errs[0];
        }
        for (const Message &m : messages)
            if (m.kind == 0) {
                EXPECT_EQ(m.level, 1);
            }
        EXPECT_FALSE(fs::exists(dir / "out.opt"));
    }
}

// Calls Jorvel directly, since run() always supplies valid paths. The messages aren't cleared
// between the calls, so the checks look at the last error.
TEST_F(JorvelTest, ArgumentAndFileFailures)
{
    const std::string good = senthik("N1 p PAR CH P1 I ;\n");
    fs::path input = dir / "in.stk";
    writeFile(input, good);
    std::string in = input.string(), opt = (dir / "o.opt").string();

    EXPECT_EQ(Jorvel(nullptr, &context), 2);
    EXPECT_EQ(errors().back(), " Error #CO01 : invalid OptInfo parameter");

    OptInfo zero{in.c_str(), 0, opt.c_str(), nullptr};
    EXPECT_EQ(Jorvel(&zero, &context), 2);
    EXPECT_EQ(errors().back(), " Error #CO02 : invalid probe count 0");
    EXPECT_FALSE(fs::exists(opt));

    std::string missing = (dir / "missing.stk").string();
    OptInfo absent{missing.c_str(), 4, opt.c_str(), nullptr};
    EXPECT_EQ(Jorvel(&absent, &context), 2);
    EXPECT_EQ(errors().back(), " Error #BA00 : opening file " + missing + " failed");

    OptInfo noOpt{in.c_str(), 4, nullptr, nullptr};
    EXPECT_EQ(Jorvel(&noOpt, &context), 2);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test;
    // the part of the message after the opening quote is left open for the null path.
    EXPECT_EQ(errors().back().rfind(" Error #CO08: opening OPT file '", 0), 0u);

    std::string badTpl = (dir / "no-such-folder" / "x.tpl").string();
    OptInfo tplInMissingFolder{in.c_str(), 4, opt.c_str(), badTpl.c_str()};
    EXPECT_EQ(Jorvel(&tplInMissingFolder, &context), 2);
    EXPECT_EQ(errors().back(), " Error #CO07: opening TPL file '" + badTpl + "' for writing failed");
    // When the TPL can't be opened the call fails as a whole and no OPT file is left behind.
    EXPECT_FALSE(fs::exists(opt));

    // A full disk (a file-size limit) is an error that names the file, not a success, and the
    // earlier OPT and TPL files stay as they were, with no temporary beside them.
    const std::string tpl = (dir / "o.tpl").string();
    // Known old contents, so that a replaced, emptied or half-written file can be told from an
    // untouched one.
    writeFile(opt, "earlier opt\n");
    writeFile(tpl, "earlier tpl\n");
    OptInfo both{in.c_str(), 4, opt.c_str(), tpl.c_str()};
    {
        // Even the OPT file for this one pin is longer than 64 bytes: its lines up to the first
        // net already take 67. The limit object lives only within this block, so the checks below
        // run after it is gone.
        const qvp::FileSizeLimit limit(64);
        // If the limit couldn't be set, the run would succeed and the checks below would fail for
        // the wrong reason.
        ASSERT_TRUE(limit.set());
        EXPECT_EQ(Jorvel(&both, &context), 2);
    }
    EXPECT_EQ(errors().back(), "Error writing file '" + tpl + "'");
    // Only the TPL is named in the error, yet the OPT must be unchanged as well: neither file is
    // replaced unless both could be written.
    EXPECT_EQ(readFile(opt), "earlier opt\n");
    EXPECT_EQ(readFile(tpl), "earlier tpl\n");
    for (const auto &entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().rfind(".o.", 0), 0u) << entry.path();
    // A device is no file to replace.
    OptInfo device{in.c_str(), 4, "/dev/full", nullptr};
    // Not every system has this device, so the check is skipped where it is missing. The refusal
    // comes when the file is opened, as the CO08 text shows, not as a write error.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(Jorvel(&device, &context), 2);
        EXPECT_EQ(errors().back(), " Error #CO08: opening OPT file '/dev/full' for writing failed");
    }
}

TEST_F(JorvelTest, DeliveryFollowsVerbosityAndCallback)
{
    const std::string bad = senthik("N1 p PAR CH P1 I ;\n", "GUARDING\n");
    // At verbosity 1 the error of level 1 is delivered and the level 2 progress lines that precede
    // it are held back, which leaves exactly one message.
    context.verbosity = 1;
    EXPECT_EQ(run(bad), 2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, 0);

    messages.clear();
    // Verbosity 0 silences the error too, so the return code is then the caller's only sign of
    // failure.
    context.verbosity = 0;
    EXPECT_EQ(run(bad), 2);
    EXPECT_TRUE(messages.empty());

    context.verbosity = 7;
    // A context without a callback must be accepted on both the success and the error path.
    context.messageCallback = nullptr;
    EXPECT_EQ(run(senthik("N1 p PAR CH P1 I ;\n")), 0);
    EXPECT_EQ(run(bad), 2);
    EXPECT_TRUE(messages.empty());

    fs::path input = dir / "in.stk";
    writeFile(input, senthik("N1 p PAR CH P1 I ;\n"));
    std::string in = input.string(), opt = (dir / "o.opt").string();
    OptInfo info{in.c_str(), 4, opt.c_str(), nullptr};
    // The context is optional as a whole: with null the OPT file is still written and 0 returned.
    EXPECT_EQ(Jorvel(&info, nullptr), 0);
    EXPECT_TRUE(fs::exists(opt));
}

TEST_F(JorvelTest, LongTokensAreReadWholeAndMessagesCut)
{
    // The token stands where DESIGN is expected, so the error quotes it. The message is cut to
    // 1023 characters in all, of which the last three, at 1020 to 1022, are the dots.
    const std::string longToken(2000, 'K');
    EXPECT_EQ(run("SYNTAX_VERSION 1\n" + longToken + "\n"), 2);
    auto errs = errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].size(), 1023u);
    EXPECT_EQ(errs[0].rfind(" Error #KE00 : keyword DESIGN expected - found KKK", 0), 0u);
    EXPECT_EQ(errs[0].substr(1020), "...");

    // A 10,000-character net name and a vector split over many tokens.
    const std::string longNet(10000, 'n');
    std::string table;
    std::string vector = "(";
    // Builds 300 nets and a digit for each, with blanks between the digits, so that the reader has
    // to join the vector from many tokens. The long net and the closing 1 bring both to 301; one
    // digit fewer would be refused as too short.
    for (int i = 0; i < 300; ++i) {
        table += "N" + std::to_string(i) + " p PAR CH P" + std::to_string(i) + " I ;\n";
        vector += (i % 2 ? "1 " : "0 ");
    }
    table += longNet + " p PAR CH Q I ;\n";
    vector += "1)";
    messages.clear();
    // A limit of 1000 pins is above the 301 in the table, so they all fit in one group, as the
    // last message confirms.
    ASSERT_EQ(run(senthik(table, "1 USE p " + vector + "\n"), 1000), 0) << (errors().empty() ? "" : errors()[0]);
    EXPECT_NE(readFile(optPath).find("<N>" + longNet + "</N>\n<R>Q</R>"), std::string::npos);
    EXPECT_EQ(messages.back().text, "301 unique parallel pins assigned to 1 probe groups in OPT file\n");
}

TEST_F(JorvelTest, MalformedInputNeverCrashes)
{
    const std::string good = readFile(fs::path(QV_SOURCE_DIR) / "data" / "golden.stk");
    // Every prefix of a good file fails cleanly or succeeds; none crashes or leaks.
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        messages.clear();
        // The prefix lengths tried are 0, 7, 14 and so on, so cuts fall inside tokens as well as
        // between sections. A failure has to come with at least one error message.
        int32_t rc = run(good.substr(0, cut));
        EXPECT_TRUE(rc == 0 || rc == 2);
        if (rc == 2) {
            EXPECT_FALSE(errors().empty()) << cut;
        }
    }
    std::string junk;
    // Fixed bytes that repeat exactly from run to run, starting 7, 138, 13. As 131 is odd, each
    // stretch of 256 steps yields every byte value once, zero bytes included, and 4096 steps make
    // 16 such stretches.
    for (int i = 0; i < 4096; ++i)
        junk.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    EXPECT_EQ(run(junk), 2);
}

} // namespace

#include <qvplatform/library.h>

#include <cstdlib>

namespace {

// The OPT editor loads the library by name and resolves its entry point by name.
TEST_F(JorvelTest, LoadedByNameThroughThePlatformLayer)
{
    // The test program lives apart from the suite's libraries; the install-path variable leads there.
    setenv("BST64", (std::string(QV_BINARY_DIR) + "/lib").c_str(), 1);
    qvp::Library library;
    ASSERT_TRUE(library.load("jorvel")) << library.errorText();
    // The name is looked up unmangled, which works because the header declares the function extern
    // "C". The pointer is usable only while the library stays loaded, so library is declared in
    // the same scope as the call.
    auto jorvel = library.resolveFunction<JorvelFunction>("Jorvel");
    ASSERT_NE(jorvel, nullptr) << library.errorText();
    // A name the library doesn't export must resolve to null instead of to some other function.
    EXPECT_EQ(library.resolve("createOpt"), nullptr);

    fs::path input = dir / "in.stk";
    writeFile(input, senthik("N1 p PAR CH P1 I ;\n"));
    std::string in = input.string(), opt = (dir / "o.opt").string();
    OptInfo info{in.c_str(), 4, opt.c_str(), nullptr};
    EXPECT_EQ(jorvel(&info, &context), 0);
    EXPECT_TRUE(fs::exists(opt));
}

} // namespace
