/*
 * Checks reading, querying, changing and writing VDF variable lists, through the C++ class and
 * through the flat functions that take void pointers. Reading tests write a text into a folder of
 * their own, parse it and compare each variable as one line of text. Query and writer tests mostly
 * start from models built in memory, and the writer's output is parsed again to show that nothing
 * was lost. Further tests resolve functions by name from the built library, parse on two threads
 * at once and feed in truncated or meaningless input.
 */
#include "vdfdata.h"
#include "vdfflat.h"

#include <gtest/gtest.h>

#include <qvplatform/filesizelimit.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own, so tests may reuse file names such as "out.vdf"
// without meeting each other's files.
class VdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep parallel runs apart. The current test is already
        // known when SetUp runs.
        dir = fs::temp_directory_path() /
              ("vdf_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier process with the same id may have left a folder behind, and tests that list
        // the folder need it empty.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Binary mode keeps CRLF and NUL bytes as given. The temporary stream is closed at the end of
    // its statement, so the text is on disk before the path is returned. An existing file of that
    // name is overwritten.
    std::string file(const std::string &name, const std::string &text)
    {
        fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // A file that cannot be opened reads as an empty string, so a comparison with expected text
    // still fails.
    static std::string read(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir;
};

// Puts the variables between the fixed keywords. The optional second argument fills the
// configuration list, and the variables begin on the third line of the file.
std::string vdf(const std::string &variables, const std::string &configs = "")
{
    return "CONFIGURATION_LIST " + configs + " END_CONFIGURATION_LIST\nVARIABLE_LIST\n" + variables + "\nEND_VARIABLE_LIST\n";
}

// Builds the string in pieces, because a literal with a NUL inside would be cut there when
// converted from a C string. For example, "c" and "x" give the three bytes c, NUL, x.
std::string withNul(const char *before, const char *after)
{
    return std::string(before) + '\0' + after;
}

// One line for a variable: name/port/configurations/cells/cell text. Each cell is followed by a
// blank, so a variable with one cell reads "U1.A_R/1/ER,EXTEST/U1:12 /". The port is 1 for
// VARIABLE, 2 for PARVARIABLE and 3 for PIOVARIABLE.
std::string describe(const VDFVariable *v)
{
    std::string s = v->name.toStdString() + "/" + std::to_string(v->portType) + "/" + v->configs.join(",").toStdString() + "/";
    for (const VDFCell *c : v->cells)
        s += c->deviceName.toStdString() + ":" + std::to_string(c->cellIndex) + " ";
    return s + "/" + v->cellText.toStdString();
}

// The table fixes how words are separated. Line ends and blanks are equal, quotes keep blanks and
// semicolons in a name, '!' starts a comment only at the start of a word, and a keyword counts
// only as a whole word: CONFIGSX and END_VARIABLE_LISTS are plain names.
TEST_F(VdfTest, ReadingTable)
{
    // The second word of an entry decides where it goes. "12abc" is read as cell 12 and "-3" as
    // cell -3, while "0x10" and "0..127" are no cell numbers and go to the cell text without their
    // device. Numbers beyond 32 bits stop at 2147483647 or -2147483648.
    struct Case {
        const char *name;
        std::string text;
        // The describe() lines in file order, empty when the file declares no variable.
        std::vector<std::string> variables;
    } cases[] = {
        {"four keywords", "CONFIGURATION_LIST END_CONFIGURATION_LIST VARIABLE_LIST END_VARIABLE_LIST", {}},
        {"variable over ten lines",
         vdf("VARIABLE\nU1.A_R\nCONFIGS\nER\nEXTEST\n;\nU1\n12\n;\nEND_VARIABLE"),
         {"U1.A_R/1/ER,EXTEST/U1:12 /"}},
        {"quoted name with blanks and semicolon", vdf("PARVARIABLE \"my; var\" CONFIGS C; P 1; END_VARIABLE"),
         {"my; var/2/C/P:1 /"}},
        {"comments after semicolon, bang inside words",
         vdf("PIOVARIABLE a!b CONFIGS c!d; ! a comment\n U!1 3; !more\nEND_VARIABLE"), {"a!b/3/c!d/U!1:3 /"}},
        {"chain range and zero", vdf("VARIABLE \"CHAIN\" CONFIGS ER; U7 0..127; U9 0; END_VARIABLE"),
         {"CHAIN/1/ER/U9:0 /0..127"}},
        {"second words", vdf("VARIABLE v CONFIGS c; D 0; D 12abc; D -3; D 0x10; END_VARIABLE"),
         {"v/1/c/D:0 D:12 D:-3 /0x10"}},
        {"cell numbers beyond the range saturate", vdf("VARIABLE v CONFIGS c; D 9223372036854775808; D -99999999999999999999; END_VARIABLE"),
         {"v/1/c/D:2147483647 D:-2147483648 /"}},
        {"CONFIGS followed by X is a word", vdf("VARIABLE CONFIGSX CONFIGS CONFIGSX; D 1; END_VARIABLE"),
         {"CONFIGSX/1/CONFIGSX/D:1 /"}},
        {"END_VARIABLE inside a word",
         vdf("VARIABLE a CONFIGS END_VARIABLEX END_VARIABLE_LISTS; D 1; END_VARIABLE VARIABLE b CONFIGS c; D 2; END_VARIABLE"),
         {"a/1/END_VARIABLEX,END_VARIABLE_LISTS/D:1 /", "b/1/c/D:2 /"}},
        {"configuration list words are dropped", vdf("VARIABLE v CONFIGS c; D 1; END_VARIABLE", "CONFIG ER ; x ;"),
         {"v/1/c/D:1 /"}},
        {"names like and unlike the previous variable's at each place",
         vdf("VARIABLE a CONFIGS ER EXTEST; U7 1; U9 2; END_VARIABLE VARIABLE b CONFIGS ER SAMPLE X; U7 3; U8 2; "
             "END_VARIABLE VARIABLE c CONFIGS ER; U8 4; U7 5; U9 6; END_VARIABLE VARIABLE d CONFIGS ER; U8 7; "
             "END_VARIABLE"),
         {"a/1/ER,EXTEST/U7:1 U9:2 /", "b/1/ER,SAMPLE,X/U7:3 U8:2 /", "c/1/ER/U8:4 U7:5 U9:6 /", "d/1/ER/U8:7 /"}},
        {"CRLF line ends", "CONFIGURATION_LIST\r\nEND_CONFIGURATION_LIST\r\nVARIABLE_LIST\r\nVARIABLE v CONFIGS c;\r\nD 1;\r\nEND_VARIABLE\r\nEND_VARIABLE_LIST\r\n",
         {"v/1/c/D:1 /"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row, because Parse appends to the variables already there.
        VdfData data;
        EXPECT_EQ(data.Parse(file("t.vdf", c.text).c_str()), 0) << data.getParseErrors().join("|").toStdString();
        std::vector<std::string> got;
        for (const VDFVariable *v : data.variableList)
            got.push_back(describe(v));
        // Compares the whole list, so a missing, extra or reordered variable fails as well.
        EXPECT_EQ(got, c.variables);
        EXPECT_TRUE(data.getParseErrors().isEmpty());
    }
}

// Every row must make Parse return 1 and report at least one error that names the file and a line.
// The same file must also fail through the flat function.
TEST_F(VdfTest, SyntaxErrorsFailWithFileAndLine)
{
    const std::string good = "VARIABLE ok CONFIGS c; D 1; END_VARIABLE\n";
    struct Case {
        const char *name;
        std::string text;
        // How many variables are in the list after the failed parse. A syntax error does not empty
        // it: the valid variable before the error stays, and a variable with a NUL byte in one of
        // its words is still listed although the parse fails.
        size_t keptVariables;
    } cases[] = {
        {"CONFIGS directly followed by semicolon", vdf(good + "VARIABLE v CONFIGS ; D 1; END_VARIABLE"), 1},
        {"variable without cell entry", vdf(good + "VARIABLE v CONFIGS c; END_VARIABLE"), 1},
        {"quoted word in configuration list", vdf(good, "\"x\""), 1},
        {"keyword in configuration list", vdf(good, "VARIABLE"), 1},
        // The lexer drops the stray quote and reads on, so the variable itself is read.
        {"unterminated quote", vdf(good + "VARIABLE \"abc\nCONFIGS c; D 1; END_VARIABLE"), 2},
        // A word with a NUL byte (first, or inside) would read as a cut or empty word.
        {"NUL starting a cell's device", vdf(good + withNul("VARIABLE v CONFIGS c; ", "D 5; END_VARIABLE")), 2},
        {"NUL inside a configuration name", vdf(good + withNul("VARIABLE v CONFIGS c", "x; D 5; END_VARIABLE")), 2},
        {"NUL inside a quoted name", vdf(good + withNul("VARIABLE \"v", "w\" CONFIGS c; D 5; END_VARIABLE")), 2},
        {"empty file", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VdfData data;
        const std::string path = file("bad.vdf", c.text);
        EXPECT_EQ(data.Parse(path.c_str()), 1);
        const QStringList errors = data.getParseErrors();
        // Stops this test before errors[0] would read from an empty list.
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_TRUE(errors[0].startsWith(QString::fromStdString("VDF File " + path + ", line "))) << errors[0].toStdString();
        EXPECT_EQ(static_cast<size_t>(data.variableList.size()), c.keptVariables);
        // The flat form reports only true or false, so a return of 1 from Parse corresponds to
        // false here. The object comes from VdfData_Create and has to go back through
        // VdfData_Destroy.
        void *flat = VdfData_Create();
        QString name = QString::fromStdString(path);
        EXPECT_FALSE(VdfData_Parse(flat, &name));
        VdfData_Destroy(flat);
    }
}

// One object is used for all the calls on purpose: variables and errors add up over several
// parses. A failed one leaves the variables read before it untouched.
TEST_F(VdfTest, FileLevelFailures)
{
    VdfData data;
    data.Parse(file("one.vdf", vdf("VARIABLE v CONFIGS c; D 1; END_VARIABLE")).c_str());
    ASSERT_EQ(data.variableList.size(), 1);

    const std::string missing = (dir / "missing.vdf").string();
    EXPECT_EQ(data.Parse(missing.c_str()), 1);
    EXPECT_EQ(data.getParseErrors(), QStringList{QString::fromStdString("VDF File " + missing + " does not exist")});
    EXPECT_EQ(data.variableList.size(), 1);

    // A folder exists but cannot be read as a file, so the message differs from that for a missing
    // path. The error of the previous call is still in the list, which makes two.
    EXPECT_EQ(data.Parse(dir.string().c_str()), 1);
    EXPECT_EQ(data.getParseErrors().last(), QString::fromStdString("VDF File " + dir.string() + " is not readable"));
    EXPECT_EQ(data.getParseErrors().size(), 2);

    // A second successful parse appends.
    EXPECT_EQ(data.Parse(file("two.vdf", vdf("VARIABLE w CONFIGS c; D 2; END_VARIABLE")).c_str()), 0);
    EXPECT_EQ(data.variableList.size(), 2);
}

// In a folder whose name holds non-ASCII letters: the file is read through either door, and a
// missing one is named as the folder is spelled (UTF-8), not as its bytes read one by one.
TEST_F(VdfTest, NonAsciiFolderReadAndNamedAsSpelled)
{
    // The literal is split after \xbc because the f of "fung" is a hexadecimal digit and would
    // otherwise be taken into the escape.
    const fs::path folder = dir / "Pr\xc3\xbc" "fung \xc3\xa9\xc3\xb8";
    fs::create_directories(folder);
    const std::string present = (folder / "one.vdf").string();
    {
        // The inner block closes the stream, so the whole text is in the file before it is parsed.
        std::ofstream out(present, std::ios::binary);
        out << vdf("VARIABLE v CONFIGS c; D 1; END_VARIABLE");
    }
    VdfData data;
    EXPECT_EQ(data.Parse(present.c_str()), 0) << data.getParseErrors().join('\n').toStdString();
    void *flat = VdfData_Create();
    const QString name = QString::fromUtf8(present);
    EXPECT_TRUE(VdfData_Parse(flat, &name));
    VdfData_Destroy(flat);

    const std::string missing = (folder / "fehlt.vdf").string();
    EXPECT_EQ(data.Parse(missing.c_str()), 1);
    // Compared as UTF-8 bytes, so a path decoded byte by byte on its way into the message would
    // not match.
    EXPECT_EQ(data.getParseErrors().last().toStdString(), "VDF File " + missing + " does not exist");
}

TEST_F(VdfTest, ReadsTheWritersShape)
{
    VdfData data;
    ASSERT_EQ(data.Parse((fs::path(QV_SOURCE_DIR) / "data" / "writer_shape.vdf").c_str()), 0);
    std::vector<std::string> got;
    for (const VDFVariable *v : data.variableList)
        got.push_back(describe(v));
    // The six variables in file order. In the CHAIN variable the range entry appears only as
    // "0..127" in the cell text, while "U9_B1 0" is an ordinary cell.
    const std::vector<std::string> expected = {
        "B1.U7.A3_R/1/ER,EXTEST,SAMPLE,PRELOAD/U7_B1:12 /",
        "B1.U7.A3_W/1/ER,EXTEST,SAMPLE,PRELOAD/U7_B1:12 /",
        "B1.U7.A3_C/1/ER,EXTEST,SAMPLE,PRELOAD/U7_B1:13 /",
        "B1.U7.[0]_R/1/BYPASS/U7_B1:0 /",
        "B1.U9.[0]_W/1/ER,EXTEST,SAMPLE,PRELOAD,BYPASS/U9_B1:0 /",
        "CHAIN/1/ER,EXTEST,SAMPLE,PRELOAD/U9_B1:0 /0..127",
    };
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(data.configList.isEmpty()); // the configuration list is not stored
}

// Builds a model without a file; the caller owns the result. Each entry is a variable name with
// one cell, given as device and index, in configuration ER. A null device name creates the
// variable without a cell, as for CHAIN.
VdfData *model(std::initializer_list<std::pair<const char *, std::pair<const char *, int>>> vars)
{
    auto *data = new VdfData;
    for (const auto &v : vars)
        data->variableList.append(new VDFVariable(v.first, QStringList{"ER"},
                                                  v.second.first ? new VDFCell(v.second.first, v.second.second) : nullptr));
    return data;
}

// The queries split the variable names. The last two parts are device and pin, and whatever stands
// before them is the board: "X.Y.U2.Z_R" is board "X.Y", device "U2", pin "Z". CHAIN has no such
// parts and adds no board.
TEST(VdfQueries, BoardsDevicesPins)
{
    std::unique_ptr<VdfData> noBoard(model({{"U1.P_R", {"U1", 1}}, {"U1.Q_W", {"U1", 2}}}));
    EXPECT_FALSE(noBoard->varsUseBoardName());
    EXPECT_TRUE(noBoard->getBscanBoards().isEmpty());
    // Names without a board part list no board until this id is set; then it is the only board
    // returned.
    noBoard->setSingleBoardBoardId("SB");
    EXPECT_EQ(noBoard->getBscanBoards(), QStringList{"SB"});
    EXPECT_EQ(noBoard->getBscanDevices(""), QStringList{"U1"});

    // The same variable gives true behind a CHAIN variable and false when it is the only one in
    // the model.
    std::unique_ptr<VdfData> chainFirst(model({{"CHAIN", {nullptr, 0}}, {"B.U1.P_R", {"U1_B", 4}}}));
    EXPECT_TRUE(chainFirst->varsUseBoardName());
    std::unique_ptr<VdfData> single(model({{"B.U1.P_R", {"U1_B", 4}}}));
    EXPECT_FALSE(single->varsUseBoardName());

    std::unique_ptr<VdfData> data(model({{"B.U1.A3_R", {"U1_B", 3}},
                                         {"B.U1.A3_W", {"U1_B", 3}},
                                         {"B.U1.[0]_R", {"U1_B", 0}},
                                         {"X.Y.U2.Z_R", {"U2_XY", 7}},
                                         {"CHAIN", {nullptr, 0}}}));
    EXPECT_EQ(data->getBscanBoards(), (QStringList{"B", "X.Y"}));
    EXPECT_EQ(data->getBscanDevices("B"), QStringList{"U1"});
    // An empty board name matches the devices of all boards.
    EXPECT_EQ(data->getBscanDevices(""), (QStringList{"U1", "U2"}));
    // A3_R and A3_W are one pin and are listed once. The variable for "[0]" gives no pin name.
    EXPECT_EQ(data->getPinNames("B", "U1"), QStringList{"A3"});
    EXPECT_EQ(data->getPinNames("", "U2"), QStringList{"Z"});
    // The result is the device name stored in the cell, not the one in the variable name. A null
    // board matches any board, while an empty device or an unknown board gives an empty string.
    EXPECT_EQ(data->getGenDeviceId("X.Y", "U2"), "U2_XY");
    EXPECT_EQ(data->getGenDeviceId(nullptr, "U1"), "U1_B");
    EXPECT_EQ(data->getGenDeviceId("B", ""), "");
    EXPECT_EQ(data->getGenDeviceId("Q", "U1"), "");
}

// The result is a count or a code for the pin "P": 0 when it has only P_R, -1 when it has only
// P_W, -2 when it is not found, and 1 when both exist without a control cell.
TEST(VdfQueries, ControlCellSharing)
{
    struct Case {
        // The table owns its models. This also makes a row movable but not copyable, so the loop
        // has to take it by reference.
        std::unique_ptr<VdfData> data;
        int expected;
    };
    Case cases[] = {
        {std::unique_ptr<VdfData>(model({{"P_R", {"U1", 1}}})), 0},
        {std::unique_ptr<VdfData>(model({{"P_W", {"U1", 1}}})), -1},
        {std::unique_ptr<VdfData>(model({{"P_W", {"U1", 1}}, {"P_R", {"U1", 1}}})), 1},
        {std::unique_ptr<VdfData>(model({{"Q_R", {"U1", 1}}})), -2},
        {std::unique_ptr<VdfData>(model({{"P_W", {"U1", 1}},
                                         {"P_R", {"U1", 2}},
                                         {"P_C", {"U1", 40}},
                                         {"Q_C", {"U1", 40}},
                                         {"S_C", {"U1", 40}},
                                         {"T_C", {"U2", 40}}})),
         3},
        // A control variable without a cell counts as none.
        {std::unique_ptr<VdfData>(model({{"P_W", {"U1", 1}}, {"P_R", {"U1", 2}}, {"P_C", {nullptr, 0}}})), 1},
    };
    int row = 0;
    for (Case &c : cases)
        EXPECT_EQ(c.data->getNmbrOfPinsThatShareControlCell("P"), c.expected) << "row " << row++;

    std::unique_ptr<VdfData> data(model({{"P_C", {"U1", 40}}}));
    // The control cell is the cell of the variable named after the pin with "_C" added. The check
    // for null comes first because the next line dereferences the result.
    ASSERT_NE(data->getCtrlCell("P"), nullptr);
    EXPECT_EQ(data->getCtrlCell("P")->cellIndex, 40);
    EXPECT_EQ(data->getCtrlCell("Q"), nullptr);
    // These cells are compared only and never given to a variable, so they can live on the stack.
    // Two cells are equal when both device and index agree; a null cell equals none.
    VDFCell a("U1", 40), b("U1", 40), d("U2", 40);
    EXPECT_TRUE(data->isEqualCells(&a, &b));
    EXPECT_FALSE(data->isEqualCells(&a, &d));
    EXPECT_FALSE(data->isEqualCells(&a, nullptr));
}

// Follows one model through renaming and removal, so each step relies on the names the previous
// one left.
TEST(VdfQueries, RenameAndRemove)
{
    std::unique_ptr<VdfData> data(model({{"B.U1.P_R", {"U1", 1}}, {"B.U2.Q_R", {"U2", 1}}, {"C.U1.P_R", {"U1", 1}}}));
    QString b = "B", empty, c = "C";
    // A rename to the same name, to an empty one or to null is refused.
    EXPECT_FALSE(VdfData_RenameBoard(data.get(), &b, &b));
    EXPECT_FALSE(VdfData_RenameBoard(data.get(), &b, &empty));
    EXPECT_FALSE(VdfData_RenameBoard(data.get(), &b, nullptr));
    QString nb = "NB";
    data->setSingleBoardBoardId("B");
    // Renames both variables of board B, and the single board id follows because it was B as well.
    EXPECT_TRUE(VdfData_RenameBoard(data.get(), &b, &nb));
    EXPECT_EQ(data->variableList[0]->name, "NB.U1.P_R");
    EXPECT_EQ(data->getSingleBoardBoardId(), "NB");

    std::unique_ptr<VdfData> flat(model({{"U1.P_R", {"U1", 1}}}));
    QString u1 = "U1", u2 = "U2";
    // The names have no board here, so the empty board selects them. The new name is built from
    // board, device and pin and starts with a dot; the queries below still read it as an empty
    // board with device U2 and pin P.
    EXPECT_TRUE(VdfData_RenameDevice(flat.get(), &empty, &u1, &u2));
    EXPECT_EQ(flat->variableList[0]->name, ".U2.P_R");
    EXPECT_EQ(flat->getBscanDevices(""), QStringList{"U2"});
    EXPECT_EQ(flat->getPinNames("", "U2"), QStringList{"P"});

    // Boards and devices are taken in pairs: NB with U2 and C with U1. "extra" has no partner and
    // is ignored. Of the three variables only NB.U1.P_R remains.
    QStringList boards{"NB", "C", "extra"}, devices{"U2", "U1"};
    EXPECT_TRUE(VdfData_RemoveDevices(data.get(), &boards, &devices));
    ASSERT_EQ(data->variableList.size(), 1);
    EXPECT_EQ(data->variableList[0]->name, "NB.U1.P_R");
    // Removing the board also clears the single board id that named it. The second call finds
    // nothing left to remove and returns false.
    EXPECT_TRUE(VdfData_RemoveBoard(data.get(), &nb));
    EXPECT_TRUE(data->variableList.isEmpty());
    EXPECT_TRUE(data->getSingleBoardBoardId().isEmpty());
    EXPECT_FALSE(VdfData_RemoveBoard(data.get(), &nb));

    std::unique_ptr<VdfData> lists(model({{"A.U1.P_R", {"U1", 1}}, {"B.U1.P_R", {"U1", 1}}}));
    // Two old names but only one new one: A becomes X and B stays as it is.
    QStringList olds{"A", "B"}, news{"X"};
    EXPECT_TRUE(VdfData_RenameBoards(lists.get(), &olds, &news)); // as far as the shortest list
    EXPECT_EQ(lists->variableList[0]->name, "X.U1.P_R");
    EXPECT_EQ(lists->variableList[1]->name, "B.U1.P_R");
    EXPECT_FALSE(VdfData_RenameBoards(lists.get(), &olds, nullptr));
}

// A model with one of each kind the writer handles: a serial and a parallel channel, a
// configuration without channels, a variable with two cells, one for each port kind and one made
// of cell text. The caller owns it.
VdfData *writable()
{
    auto *data = new VdfData;
    auto *er = new VDFConfig("ER");
    VDFTap tap(1);
    VDFDevice u1("U1");
    u1.instruction = "EXTEST";
    u1.backGroundValue = "NNLH";
    VDFDevice u2("U2");
    u2.instruction = "BYPASS";
    // The channel takes its devices by value, so each one must be complete before it is added. The
    // same goes for the channels added to the configuration.
    tap.devices << u1 << u2;
    er->taps << tap;
    VDFPar par(2);
    VDFDevice p("P1");
    p.instruction = "X";
    par.devices << p;
    er->pars << par;
    data->configList << er << new VDFConfig("BYPASS");
    auto *v1 = new VDFVariable("B.U1.A_R", QStringList{"ER", "EXTEST"}, new VDFCell("U1_B", 12));
    v1->cells << new VDFCell("U1_B", 13);
    data->variableList << v1;
    data->variableList << new VDFVariable("B.P.x", QStringList{"ER"}, new VDFCell("P", 0), VdfPortPar);
    // A string as third argument is the cell text itself, not a device name. The writer puts it
    // out unchanged.
    data->variableList << new VDFVariable("CHAIN", QStringList{"ER"}, "U1_B 0..127; U2_B 0;");
    data->variableList << new VDFVariable("pio", QStringList{"ER"}, new VDFCell("D", 1), VdfPortPio);
    return data;
}

// Compares the file with its full expected text, then reads it back. The reader keeps no
// configurations, so only the variables can be compared after that.
TEST_F(VdfTest, WriteGoldenAndRoundTrip)
{
    std::unique_ptr<VdfData> data(writable());
    const std::string path = (dir / "out.vdf").string();
    ASSERT_TRUE(data->write(QString::fromStdString(path)));
    // The background value appears in parentheses only where it is set, so U1 ends in "(NNLH);"
    // and U2 in "BYPASS;". A configuration without channels is written as an empty block. Text
    // cells stand on a line of their own, unlike ordinary cells.
    EXPECT_EQ(read(path), "! VANTREX VDF FILE for VIZ and VEXA\n\n"
                          "CONFIGURATION_LIST\n"
                          "CONFIG ER\n"
                          "\tSERIAL_CHANNEL TAP1\n"
                          "\t\tU1\n\t\t\tEXTEST\n\t\t\t(NNLH);\n"
                          "\t\tU2\n\t\t\tBYPASS;\n"
                          "\tEND_CHANNEL\n"
                          "\tPARALLEL_CHANNEL PAR2\n"
                          "\t\tP1\n\t\t\tX;\n"
                          "\tEND_CHANNEL\n"
                          "END_CONFIG\n"
                          "CONFIG BYPASS\n"
                          "END_CONFIG\n"
                          "END_CONFIGURATION_LIST\n\n"
                          "VARIABLE_LIST\n"
                          "VARIABLE \"B.U1.A_R\" CONFIGS ER EXTEST; U1_B 12; U1_B 13; END_VARIABLE\n"
                          "PARVARIABLE \"B.P.x\" CONFIGS ER; P 0; END_VARIABLE\n"
                          "VARIABLE \"CHAIN\" CONFIGS ER;\nU1_B 0..127; U2_B 0;\n END_VARIABLE\n"
                          "PIOVARIABLE \"pio\" CONFIGS ER; D 1; END_VARIABLE\n"
                          "END_VARIABLE_LIST\n");

    VdfData back;
    ASSERT_EQ(back.Parse(path.c_str()), 0);
    ASSERT_EQ(back.variableList.size(), data->variableList.size());
    EXPECT_EQ(describe(back.variableList[0]), describe(data->variableList[0]));
    EXPECT_EQ(describe(back.variableList[1]), describe(data->variableList[1]));
    // Not compared with the model: the text "U1_B 0..127; U2_B 0;" is read back as one cell,
    // U2_B:0, and the cell text "0..127".
    EXPECT_EQ(describe(back.variableList[2]), "CHAIN/1/ER/U2_B:0 /0..127");
    EXPECT_EQ(describe(back.variableList[3]), describe(data->variableList[3]));
}

// Each variable here would be read back differently or not at all, so write has to refuse it, set
// lastError and leave the existing file as it was.
TEST_F(VdfTest, WriteRefusesWhatCannotBeReadBack)
{
    const std::string path = file("keep.vdf", "untouched");
    struct Case {
        const char *name;
        // Each pointer is put into exactly one model, in the loop below.
        VDFVariable *variable;
    } cases[] = {
        {"quote in name", new VDFVariable("a\"b", QStringList{"ER"}, new VDFCell("U", 1))},
        {"no cells and empty cell text", new VDFVariable("v", QStringList{"ER"}, "")},
        {"no cells and a cell text without entry", new VDFVariable("v", QStringList{"ER"}, "0..127")},
        {"empty device name", new VDFVariable("v", QStringList{"c"}, new VDFCell("", 5))},
        {"device name with a blank", new VDFVariable("v", QStringList{"c"}, new VDFCell("U 1", 5))},
        {"keyword as device name", new VDFVariable("v", QStringList{"c"}, new VDFCell("END_VARIABLE", 5))},
        {"empty configuration name", new VDFVariable("v", QStringList{""}, new VDFCell("U", 5))},
        {"configuration name with a semicolon", new VDFVariable("v", QStringList{"a;b"}, new VDFCell("U", 5))},
        {"configuration name starting a comment", new VDFVariable("v", QStringList{"!c"}, new VDFCell("U", 5))},
        {"no configuration", new VDFVariable("v", QStringList{}, new VDFCell("U", 5))},
        {"line end in a name", new VDFVariable("a\nb", QStringList{"c"}, new VDFCell("U", 5))},
        {"NUL in a name", [] {
             // The name is set afterwards because a C string given to the constructor would end at
             // the NUL.
             auto *v = new VDFVariable("a", QStringList{"c"}, new VDFCell("U", 5));
             v->name = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
             return v;
         }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VdfData data;
        data.variableList << c.variable;
        EXPECT_FALSE(data.write(QString::fromStdString(path)));
        EXPECT_FALSE(data.lastError.isEmpty());
        // The old content must still be there, which shows that nothing was written before the
        // refusal.
        EXPECT_EQ(read(path), "untouched");
    }
    std::unique_ptr<VdfData> data(writable());
    // The device is not present on every system, so this check runs only where it exists. A write
    // to it must report failure.
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(data->write("/dev/full"));
    }
}

// Every field of a variable, the ranges with their devices and places among the cells included.
std::string fields(const VDFVariable *v)
{
    // Adds the ranges to describe(), whose cell text holds neither their devices nor their places.
    // Without them a range that moved to another device would go unnoticed.
    std::string s = describe(v) + "/";
    for (const VDFCellRange &r : v->cellRanges)
        s += r.deviceName.toStdString() + ":" + r.range.toStdString() + "@" + std::to_string(r.cellsBefore) + " ";
    return s;
}

// The same for all variables of a model in list order, so two models can be compared with one
// EXPECT_EQ.
std::vector<std::string> fields(const VdfData &data)
{
    std::vector<std::string> out;
    for (const VDFVariable *v : data.variableList)
        out.push_back(fields(v));
    return out;
}

// A file read and written back reads as it was read, and writes the same text again.
TEST_F(VdfTest, ReadAndWrittenBackEqualsWhatWasRead)
{
    // Entries that are no plain cell number, such as "0x10", "[7..0]" and "00", must come back
    // letter for letter and in their old place among the cells. "12abc" was read as cell 12 and is
    // written as "12". The names with bytes above 127 must be written with the same bytes.
    struct Case {
        const char *name;
        std::string text;
        std::string written; // a piece of the written text, cell entries in file order
    } cases[] = {
        {"one device", vdf("VARIABLE \"CHAIN\" CONFIGS ER EXTEST SAMPLE PRELOAD;\n        U1 0..127; \n    END_VARIABLE"),
         "; U1 0..127; END_VARIABLE\n"},
        {"two devices", vdf("VARIABLE \"CHAIN\" CONFIGS ER; U2 0..233; U1 0; END_VARIABLE"), "; U2 0..233; U1 0; END"},
        {"ranges and cells mixed",
         vdf("VARIABLE \"CHAIN\" CONFIGS ER; U1 0; U2 0..7; U3 0..39; U4 0; U5 0..0; END_VARIABLE"),
         "; U1 0; U2 0..7; U3 0..39; U4 0; U5 0..0; END"},
        {"second words that are no cell number",
         vdf("VARIABLE v CONFIGS c; D 0x10; D 5; D [7..0]; D 00; D -3; D 12abc; END_VARIABLE"),
         "; D 0x10; D 5; D [7..0]; D 00; D -3; D 12; END"},
        {"odd names",
         vdf("PARVARIABLE \"my; var\" CONFIGS C; P 1; END_VARIABLE\n"
             "PIOVARIABLE a!b CONFIGS c!d CONFIGSX; U!1 3; U!1 0..1; END_VARIABLE\n"
             "VARIABLE \"END_VARIABLE\" CONFIGS END_VARIABLEX; D 1; END_VARIABLE\n"
             "VARIABLE \"\" CONFIGS c; D 2; END_VARIABLE\n"
             "VARIABLE \"B\xe9.U\xfc.P\xa0_R\" CONFIGS \xc4; D\xf6 5; D\xf6 \xb5..7; END_VARIABLE"),
         "VARIABLE \"B\xe9.U\xfc.P\xa0_R\" CONFIGS \xc4; D\xf6 5; D\xf6 \xb5..7; END"},
        {"the writer's shape", read((fs::path(QV_SOURCE_DIR) / "data" / "writer_shape.vdf").string()),
         "; U7_B1 0..127; U9_B1 0; END"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VdfData first;
        ASSERT_EQ(first.Parse(file("in.vdf", c.text).c_str()), 0) << first.getParseErrors().join("|").toStdString();
        const std::string out = (dir / "out.vdf").string();
        ASSERT_TRUE(first.write(QString::fromStdString(out))) << first.lastError.toStdString();
        // Kept now because the second write below goes to the same path and replaces this text.
        const std::string written = read(out);
        // Looks at the text itself. Comparing the two models alone would miss a detail that the
        // reader drops both times.
        EXPECT_NE(written.find(c.written), std::string::npos) << written;
        VdfData back;
        ASSERT_EQ(back.Parse(out.c_str()), 0) << back.getParseErrors().join("|").toStdString() << written;
        EXPECT_EQ(fields(back), fields(first));
        // Writes the model that was read back. The same text again shows that the form is stable
        // after one round.
        ASSERT_TRUE(back.write(QString::fromStdString(out)));
        EXPECT_EQ(read(out), written);
    }
}

// A failed write leaves the earlier file whole and nothing else in its folder; a FIFO or a device
// node as output is refused at once and left as it is.
TEST_F(VdfTest, FailedWritesKeepTheEarlierFile)
{
    std::unique_ptr<VdfData> data(writable());
    const std::string good = file("good.vdf", "! the earlier file\n");
    {
        // Limits files to 64 bytes for the time of this block. The first line and the
        // configuration list alone are longer, so the write has to fail partway.
        const qvp::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(data->write(QString::fromStdString(good)));
    }
    EXPECT_EQ(read(good), "! the earlier file\n");
    // Only the start of the message is fixed, because the reason after the colon depends on the
    // system.
    EXPECT_TRUE(data->lastError.startsWith(QString::fromStdString("Unable to write VDF file " + good + ": ")))
        << data->lastError.toStdString();
    // Lists the folder to show that the failed write left no partial file beside the old one.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"good.vdf"});

    const std::string fifo = (dir / "fifo.vdf").string();
    // Opening a FIFO for writing waits until someone reads from it, and nobody does here. An
    // attempt to open it in the usual way would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string &target : {fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(target);
        const fs::file_type type = fs::status(target).type();
        // Cleared so that the message of the previous target cannot pass for this one.
        data->lastError.clear();
        EXPECT_FALSE(data->write(QString::fromStdString(target)));
        EXPECT_EQ(data->lastError, QString::fromStdString("Unable to write VDF file " + target + ": not a regular file"));
        // The node must still be of its old type; replacing it with a regular file would show
        // here.
        EXPECT_EQ(fs::status(target).type(), type);
    }
}

TEST(VdfFlat, NullObjectsAndRanges)
{
    // Starts with an entry so that the check after the null call shows the list was really
    // cleared.
    QStringList out{"stale"};
    EXPECT_EQ(VdfCell_GetCellIndex(nullptr), -1);
    EXPECT_EQ(VdfDevice_GetRegisterLength(nullptr), 0);
    EXPECT_EQ(VdfData_GetNmbrOfPinsThatShareControlCell(nullptr, nullptr), 0);
    EXPECT_EQ(VdfData_GetVariableCount(nullptr), 0u);
    EXPECT_EQ(VdfConfig_GetName(nullptr), nullptr);
    EXPECT_FALSE(VdfData_Parse(nullptr, nullptr));
    VdfData_GetBscanBoards(nullptr, &out);
    EXPECT_TRUE(out.isEmpty());

    void *data = VdfData_Create();
    EXPECT_EQ(VdfData_GetVariable(data, 0), nullptr);
    EXPECT_EQ(VdfData_GetVariable(data, -1), nullptr);
    EXPECT_EQ(VdfData_GetConfig(data, 3), nullptr);
    QString name = "B.U1.P_R";
    // The one string serves as device name of the cell and as name of the variable. The cell then
    // belongs to the variable, and the variable to the model.
    void *cell = VdfCell_CreateByCell(&name, 5);
    VdfData_AppendVariable(data, VdfVariable_CreateByCell(&name, nullptr, cell));
    EXPECT_EQ(VdfData_GetVariableCount(data), 1u);
    // The flat function returns the model's own element, not a copy, so a change through it
    // changes the model.
    EXPECT_EQ(VdfData_GetVariable(data, 0), data == nullptr ? nullptr : static_cast<VdfData *>(data)->variableList[0]);
    out = QStringList{"stale"};
    VdfData_GetBscanDevices(data, nullptr, &out); // a null board reads as an empty board
    EXPECT_EQ(out, QStringList{"U1"});

    void *tap = VdfTap_CreateByIndex(3);
    void *device = VdfDevice_CreateByName(&name);
    QString extest = "EXTEST", changed = "CHANGED";
    VdfDevice_SetInstruction(device, &extest);
    VdfTap_AppendDevice(tap, device);
    VdfDevice_SetInstruction(device, &changed); // the channel keeps its copy
    EXPECT_EQ(*VdfDevice_GetInstruction(VdfTap_GetDevice(tap, 0)), "EXTEST");
    EXPECT_EQ(VdfTap_GetDevice(tap, 1), nullptr);
    void *config = VdfConfig_CreateByName(&name);
    VdfConfig_AppendTap(config, tap);
    VdfTap_AppendDevice(tap, device); // copy on write: the configuration's channel keeps one device
    EXPECT_EQ(VdfTap_GetDeviceCount(VdfConfig_GetTap(config, 0)), 1);
    EXPECT_EQ(VdfConfig_GetTapCount(config), 1u);
    EXPECT_EQ(VdfConfig_GetParCount(config), 0u);
    VdfData_AppendConfig(data, config);
    // Device and tap were copied where they were appended, so the caller still has to destroy its
    // own. The configuration was handed over to the model and must not be destroyed separately.
    VdfDevice_Destroy(device);
    VdfTap_Destroy(tap);
    VdfData_Destroy(data);
}

// Every flat entry point, resolved by name from the loaded library as callers without the class
// definitions resolve it: a null object gives the empty result, indexes outside a list give null,
// and a small file is read, queried, renamed and written back through the flat forms only.
TEST_F(VdfTest, EveryFlatEntryPointByNameFromTheLoadedLibrary)
{
    // RTLD_NOW makes a missing dependency fail here rather than at a later call. RTLD_LOCAL keeps
    // the library's names out of the global scope, so they are reached through this handle.
    void *lib = dlopen((std::string(QV_BINARY_DIR) + "/lib/libhalvorn_64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    int resolved = 0;
    // Records a failure for each name that is missing and goes on, so one run shows them all.
    auto get = [&](const char *name) {
        void *p = dlsym(lib, name);
        EXPECT_NE(p, nullptr) << name;
        resolved += p != nullptr;
        return p;
    };
// Declares a local pointer with the name of the flat function, so the calls below look ordinary
// but go through the loaded library. The type comes from the header through ::fn; without the
// colons the name would mean the variable being declared.
#define FLAT(fn) const auto fn = reinterpret_cast<decltype(&::fn)>(get(#fn))
    FLAT(VdfData_Create); FLAT(VdfData_Destroy); FLAT(VdfData_Parse); FLAT(VdfData_Write);
    FLAT(VdfData_GetParseErrors); FLAT(VdfData_IsEqualCells); FLAT(VdfData_GetBscanBoards);
    FLAT(VdfData_GetBscanDevices); FLAT(VdfData_GetBscanPinNames); FLAT(VdfData_GetNmbrOfPinsThatShareControlCell);
    FLAT(VdfData_GetCtrlCell); FLAT(VdfData_AppendVariable); FLAT(VdfData_GetVariable); FLAT(VdfData_GetVariableCount);
    FLAT(VdfData_AppendConfig); FLAT(VdfData_GetConfig); FLAT(VdfData_GetConfigCount); FLAT(VdfData_RenameBoard);
    FLAT(VdfData_RenameBoards); FLAT(VdfData_RenameDevice); FLAT(VdfData_RenameDevices); FLAT(VdfData_RemoveBoard);
    FLAT(VdfData_RemoveBoards); FLAT(VdfData_RemoveDevice); FLAT(VdfData_RemoveDevices);
    FLAT(VdfVariable_Create); FLAT(VdfVariable_CreateByName); FLAT(VdfVariable_CreateByPort);
    FLAT(VdfVariable_CreateByCellList); FLAT(VdfVariable_CreateByCell); FLAT(VdfVariable_CreateByCellPort);
    FLAT(VdfVariable_Destroy);
    FLAT(VdfCell_Create); FLAT(VdfCell_CreateByCell); FLAT(VdfCell_Destroy); FLAT(VdfCell_GetCellIndex);
    FLAT(VdfCell_GetDeviceName);
    FLAT(VdfDevice_Create); FLAT(VdfDevice_CreateByName); FLAT(VdfDevice_Destroy); FLAT(VdfDevice_GetDeviceName);
    FLAT(VdfDevice_SetDeviceName); FLAT(VdfDevice_GetInstruction); FLAT(VdfDevice_SetInstruction);
    FLAT(VdfDevice_GetBackGroundValue); FLAT(VdfDevice_SetBackGroundValue); FLAT(VdfDevice_GetRegisterLength);
    FLAT(VdfDevice_SetRegisterLength);
    FLAT(VdfTap_Create); FLAT(VdfTap_CreateByIndex); FLAT(VdfTap_Destroy); FLAT(VdfTap_AppendDevice);
    FLAT(VdfTap_GetDevice); FLAT(VdfTap_GetDeviceCount);
    FLAT(VdfPar_Create); FLAT(VdfPar_CreateByIndex); FLAT(VdfPar_Destroy); FLAT(VdfPar_AppendDevice);
    FLAT(VdfPar_GetDevice); FLAT(VdfPar_GetDeviceCount);
    FLAT(VdfConfig_Create); FLAT(VdfConfig_CreateByName); FLAT(VdfConfig_Destroy); FLAT(VdfConfig_GetName);
    FLAT(VdfConfig_AppendTap); FLAT(VdfConfig_AppendPar); FLAT(VdfConfig_GetTap); FLAT(VdfConfig_GetPar);
    FLAT(VdfConfig_GetTapCount); FLAT(VdfConfig_GetParCount);
#undef FLAT
    // Stops before a null pointer would be called. The number must match the FLAT entries above,
    // so a new entry point needs both changed.
    ASSERT_EQ(resolved, 70);

    const QString b = "B1", u = "U7", pin = "B1.U7.A3", other = "X";
    const QStringList list{"B1"};
    QStringList out;
    // Fills the shared list, runs the call and tells whether the list is empty afterwards. Without
    // the stale entry a call that does nothing would pass too.
    auto emptied = [&](auto call) {
        out = QStringList{"stale"};
        call();
        return out.isEmpty();
    };
    // A null object: nothing happens and the empty result comes back.
    void *n = nullptr;
    struct Case {
        const char *name;
        bool ok;
    };
    // The calls run while this table is being filled; the loop after it only reports. The two
    // counts and the register length must be 0, a cell index -1, and pointers null.
    const Case nulls[] = {
        {"Parse", !VdfData_Parse(n, &other)},
        {"Write", !VdfData_Write(n, &other)},
        {"GetParseErrors", emptied([&] { VdfData_GetParseErrors(n, &out); })},
        {"IsEqualCells", !VdfData_IsEqualCells(n, n, n)},
        {"GetBscanBoards", emptied([&] { VdfData_GetBscanBoards(n, &out); })},
        {"GetBscanDevices", emptied([&] { VdfData_GetBscanDevices(n, &b, &out); })},
        {"GetBscanPinNames", emptied([&] { VdfData_GetBscanPinNames(n, &b, &u, &out); })},
        {"GetNmbrOfPinsThatShareControlCell", VdfData_GetNmbrOfPinsThatShareControlCell(n, &pin) == 0},
        {"GetCtrlCell", VdfData_GetCtrlCell(n, &pin) == nullptr},
        {"GetVariable", VdfData_GetVariable(n, 0) == nullptr},
        {"GetVariableCount", VdfData_GetVariableCount(n) == 0},
        {"GetConfig", VdfData_GetConfig(n, 0) == nullptr},
        {"GetConfigCount", VdfData_GetConfigCount(n) == 0},
        {"RenameBoard", !VdfData_RenameBoard(n, &b, &other)},
        {"RenameBoards", !VdfData_RenameBoards(n, &list, &list)},
        {"RenameDevice", !VdfData_RenameDevice(n, &b, &u, &other)},
        {"RenameDevices", !VdfData_RenameDevices(n, &list, &list, &list)},
        {"RemoveBoard", !VdfData_RemoveBoard(n, &b)},
        {"RemoveBoards", !VdfData_RemoveBoards(n, &list)},
        {"RemoveDevice", !VdfData_RemoveDevice(n, &b, &u)},
        {"RemoveDevices", !VdfData_RemoveDevices(n, &list, &list)},
        {"Cell_GetCellIndex", VdfCell_GetCellIndex(n) == -1},
        {"Cell_GetDeviceName", VdfCell_GetDeviceName(n) == nullptr},
        {"Device_GetDeviceName", VdfDevice_GetDeviceName(n) == nullptr},
        {"Device_GetInstruction", VdfDevice_GetInstruction(n) == nullptr},
        {"Device_GetBackGroundValue", VdfDevice_GetBackGroundValue(n) == nullptr},
        {"Device_GetRegisterLength", VdfDevice_GetRegisterLength(n) == 0},
        {"Tap_GetDevice", VdfTap_GetDevice(n, 0) == nullptr},
        {"Tap_GetDeviceCount", VdfTap_GetDeviceCount(n) == 0},
        {"Par_GetDevice", VdfPar_GetDevice(n, 0) == nullptr},
        {"Par_GetDeviceCount", VdfPar_GetDeviceCount(n) == 0},
        {"Config_GetName", VdfConfig_GetName(n) == nullptr},
        {"Config_GetTap", VdfConfig_GetTap(n, 0) == nullptr},
        {"Config_GetPar", VdfConfig_GetPar(n, 0) == nullptr},
        {"Config_GetTapCount", VdfConfig_GetTapCount(n) == 0},
        {"Config_GetParCount", VdfConfig_GetParCount(n) == 0},
    };
    for (const Case &c : nulls)
        EXPECT_TRUE(c.ok) << c.name;
    // Members without a result: a null object (or a null part) is passed over.
    VdfData_Destroy(n);
    VdfData_AppendVariable(n, n);
    VdfData_AppendConfig(n, n);
    VdfVariable_Destroy(n);
    VdfCell_Destroy(n);
    VdfDevice_Destroy(n);
    VdfDevice_SetDeviceName(n, &u);
    VdfDevice_SetInstruction(n, &u);
    VdfDevice_SetBackGroundValue(n, &u);
    VdfDevice_SetRegisterLength(n, 4);
    VdfTap_Destroy(n);
    VdfTap_AppendDevice(n, n);
    VdfPar_Destroy(n);
    VdfPar_AppendDevice(n, n);
    VdfConfig_Destroy(n);
    VdfConfig_AppendTap(n, n);
    VdfConfig_AppendPar(n, n);

    // Create members (a null string reads as the empty one), the setters, and their Destroy members.
    void *cell = VdfCell_CreateByCell(nullptr, 4);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(VdfCell_GetDeviceName(cell)->isEmpty());
    EXPECT_EQ(VdfCell_GetCellIndex(cell), 4);
    VdfVariable_Destroy(VdfVariable_CreateByCellPort(&u, &list, cell, 2)); // the variable owned the cell
    // Runs the remaining ways to create a variable, with null names and lists among the arguments.
    // The cell made in the last one goes with its variable and is not destroyed on its own.
    for (void *v : {VdfVariable_Create(), VdfVariable_CreateByName(nullptr), VdfVariable_CreateByPort(&u, 3),
                    VdfVariable_CreateByCellList(&u, nullptr, &u), VdfVariable_CreateByCell(&u, nullptr, VdfCell_Create())}) {
        EXPECT_NE(v, nullptr);
        VdfVariable_Destroy(v);
    }
    void *device = VdfDevice_Create();
    EXPECT_TRUE(VdfDevice_GetDeviceName(device)->isEmpty());
    VdfDevice_SetDeviceName(device, &u);
    VdfDevice_SetBackGroundValue(device, &other);
    // Setting null after a real value resets the field to a null string instead of keeping "X".
    VdfDevice_SetBackGroundValue(device, nullptr);
    VdfDevice_SetRegisterLength(device, 12);
    EXPECT_EQ(*VdfDevice_GetDeviceName(device), "U7");
    EXPECT_TRUE(VdfDevice_GetBackGroundValue(device)->isNull());
    EXPECT_EQ(VdfDevice_GetRegisterLength(device), 12);
    void *named = VdfDevice_CreateByName(&b);
    EXPECT_EQ(*VdfDevice_GetDeviceName(named), "B1");
    void *par = VdfPar_CreateByIndex(2), *emptyTap = VdfTap_Create(), *emptyPar = VdfPar_Create();
    EXPECT_EQ(VdfTap_GetDeviceCount(emptyTap), 0);
    // The channel takes copies, so device and named remain the caller's and are destroyed at the
    // end of this part.
    VdfPar_AppendDevice(par, device);
    VdfPar_AppendDevice(par, named);
    EXPECT_EQ(VdfPar_GetDeviceCount(par), 2);
    EXPECT_EQ(*VdfDevice_GetDeviceName(VdfPar_GetDevice(par, 1)), "B1");
    EXPECT_EQ(VdfPar_GetDevice(par, 2), nullptr);
    void *parConfig = VdfConfig_Create();
    EXPECT_TRUE(VdfConfig_GetName(parConfig)->isEmpty());
    VdfConfig_AppendPar(parConfig, par);
    VdfConfig_AppendPar(parConfig, emptyPar);
    EXPECT_EQ(VdfConfig_GetParCount(parConfig), 2u);
    EXPECT_EQ(VdfPar_GetDeviceCount(VdfConfig_GetPar(parConfig, 0)), 2);
    EXPECT_EQ(VdfConfig_GetPar(parConfig, 2), nullptr);
    // Asked before a tap is added, so index 0 already lies outside the empty list.
    EXPECT_EQ(VdfConfig_GetTap(parConfig, 0), nullptr);
    void *tap1 = VdfTap_CreateByIndex(1);
    VdfConfig_AppendTap(parConfig, tap1);
    EXPECT_EQ(VdfConfig_GetTapCount(parConfig), 1u);
    EXPECT_NE(VdfConfig_GetTap(parConfig, 0), nullptr);
    // The configuration holds its own copy of the channel, so tap1 can go first.
    VdfTap_Destroy(tap1);
    VdfConfig_Destroy(parConfig);
    VdfPar_Destroy(par);
    VdfPar_Destroy(emptyPar);
    VdfTap_Destroy(emptyTap);
    VdfDevice_Destroy(named);
    VdfDevice_Destroy(device);

    // The small file through the flat forms: read, queried, indexes outside the lists, changed, written.
    void *data = VdfData_Create();
    const QString missing = QString::fromStdString((dir / "none.vdf").string());
    EXPECT_FALSE(VdfData_Parse(data, &missing));
    VdfData_GetParseErrors(data, &out);
    EXPECT_EQ(out.size(), 1);
    VdfData_Destroy(data);
    // A new object, because errors add up in one object and the list is expected to be empty after
    // the good file.
    data = VdfData_Create();
    const QString shape = QString::fromStdString(std::string(QV_SOURCE_DIR) + "/data/writer_shape.vdf");
    ASSERT_TRUE(VdfData_Parse(data, &shape));
    VdfData_GetParseErrors(data, &out);
    EXPECT_TRUE(out.isEmpty()) << out.join("\n").toStdString();
    const uint64_t variables = VdfData_GetVariableCount(data);
    // With no variables the last index below would be -1 and the following checks would mean
    // nothing.
    ASSERT_GT(variables, 0u);
    EXPECT_EQ(VdfData_GetConfigCount(data), 0u); // the configuration list of a file is not kept
    const int last = static_cast<int>(variables) - 1;
    EXPECT_NE(VdfData_GetVariable(data, last), nullptr);
    EXPECT_EQ(VdfData_GetVariable(data, last + 1), nullptr);
    EXPECT_EQ(VdfData_GetVariable(data, -1), nullptr);
    EXPECT_EQ(VdfData_GetConfig(data, 0), nullptr);
    VdfData_GetBscanBoards(data, &out);
    EXPECT_EQ(out, QStringList{"B1"});
    VdfData_GetBscanDevices(data, &b, &out);
    EXPECT_EQ(out, (QStringList{"U7", "U9"}));
    VdfData_GetBscanPinNames(data, &b, &u, &out);
    EXPECT_TRUE(out.contains("A3"));
    void *ctrl = VdfData_GetCtrlCell(data, &pin);
    // The control cell of the pin comes from the variable B1.U7.A3_C. It belongs to the model, so
    // it is not destroyed here, unlike the equal cell created a few lines below.
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(VdfCell_GetCellIndex(ctrl), 13);
    EXPECT_EQ(*VdfCell_GetDeviceName(ctrl), "U7_B1");
    EXPECT_GE(VdfData_GetNmbrOfPinsThatShareControlCell(data, &pin), 1);
    void *same = VdfCell_CreateByCell(VdfCell_GetDeviceName(ctrl), 13);
    EXPECT_TRUE(VdfData_IsEqualCells(data, ctrl, same));
    VdfCell_Destroy(same);
    EXPECT_FALSE(VdfData_RenameBoard(data, &other, &b)); // nothing named so
    EXPECT_TRUE(VdfData_RenameBoard(data, &b, &other));
    VdfData_GetBscanBoards(data, &out);
    EXPECT_EQ(out, QStringList{"X"});
    const QString written = QString::fromStdString((dir / "back.vdf").string());
    EXPECT_TRUE(VdfData_Write(data, &written));
    // The new board name must reach the written file, not just the model in memory.
    EXPECT_NE(read(written.toStdString()).find("\"X.U7.A3_R\""), std::string::npos);
    VdfData_AppendConfig(data, VdfConfig_CreateByName(&other)); // owned by the model from here
    VdfData_AppendVariable(data, VdfVariable_CreateByName(&other));
    EXPECT_EQ(VdfData_GetConfigCount(data), 1u);
    EXPECT_EQ(*VdfConfig_GetName(VdfData_GetConfig(data, 0)), "X");
    EXPECT_EQ(VdfData_GetConfig(data, 1), nullptr);
    EXPECT_EQ(VdfData_GetVariableCount(data), variables + 1);
    // The model has to go before the library is closed, since the function that destroys it lives
    // there.
    VdfData_Destroy(data);
    dlclose(lib);
}

// Each thread has its own file and its own model. Any state the parser shared between calls could
// show up as missing or mixed names.
TEST_F(VdfTest, TwoThreadsParseIntoTheirOwnModels)
{
    std::string a, b;
    for (int i = 0; i < 2000; ++i) {
        a += "VARIABLE a" + std::to_string(i) + " CONFIGS c; D 1; END_VARIABLE\n";
        b += "VARIABLE b" + std::to_string(i) + " CONFIGS c; D 2; END_VARIABLE\n";
    }
    // Both files are complete before the threads start.
    const std::string pa = file("a.vdf", vdf(a)), pb = file("b.vdf", vdf(b));
    VdfData da, db;
    std::thread ta([&] { da.Parse(pa.c_str()); });
    std::thread tb([&] { db.Parse(pb.c_str()); });
    // Both threads are joined before the models are read; until then they may still be changing.
    ta.join();
    tb.join();
    ASSERT_EQ(da.variableList.size(), 2000);
    ASSERT_EQ(db.variableList.size(), 2000);
    // The names start with the letter of their own file, so a variable that landed in the other
    // model is found.
    for (const VDFVariable *v : da.variableList)
        ASSERT_TRUE(v->name.startsWith('a'));
    for (const VDFVariable *v : db.variableList)
        ASSERT_TRUE(v->name.startsWith('b'));
}

// Looks up the parser's run time functions beside the flat ones and calls one of them, to show
// that the library really provides them.
TEST_F(VdfTest, RunTimeConstructorsResolveThroughTheLibrary)
{
    void *handle = dlopen((std::string(QV_BINARY_DIR) + "/lib/libhalvorn.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const char *name : {"antlr3AsciiFileStreamNew", "antlr3BitsetSetAPI", "antlr3CommonTokenStreamSourceNew",
                             "antlr3LexerNewStream", "antlr3ParserNewStream", "VdfLexerNew", "HalvornNew",
                             "VdfData_Create", "VdfConfig_GetParCount"})
        EXPECT_NE(dlsym(handle, name), nullptr) << name;
    using Open = pANTLR3_INPUT_STREAM (*)(pANTLR3_UINT8);
    auto open = reinterpret_cast<Open>(dlsym(handle, "antlr3AsciiFileStreamNew"));
    ASSERT_NE(open, nullptr);
    // Not const, because the function takes a pointer to changeable bytes and data() has to supply
    // one.
    std::string path = file("bytes.txt", "ab\xe4");
    pANTLR3_INPUT_STREAM input = open(reinterpret_cast<pANTLR3_UINT8>(path.data()));
    ASSERT_NE(input, nullptr);
    // Three bytes give size 3: the byte 0xE4 counts as one character, although it is not valid
    // UTF-8 on its own.
    EXPECT_EQ(input->size(input), 3u);
    // close is a function pointer into the library, so the stream has to be closed before dlclose.
    input->close(input);
    dlclose(handle);
}

} // namespace

namespace {

TEST_F(VdfTest, EveryPrefixAndJunkFailsCleanly)
{
    const std::string good = read((fs::path(QV_SOURCE_DIR) / "data" / "writer_shape.vdf").string());
    // Cuts the file at every fifth byte, starting with an empty file.
    for (size_t cut = 0; cut < good.size(); cut += 5) {
        VdfData data;
        const int rc = data.Parse(file("prefix.vdf", good.substr(0, cut)).c_str());
        // Either result is allowed, since only the return itself is checked: the parser must come
        // back from any cut with one of its two codes.
        EXPECT_TRUE(rc == 0 || rc == 1);
    }
    std::string junk;
    // Gives the same bytes in every run, starting with 11, 204, 141. Because 193 is odd, each
    // block of 256 bytes holds every byte value once, NUL and quotes included, and 4096 bytes make
    // 16 such blocks.
    for (int i = 0; i < 4096; ++i)
        junk.push_back(static_cast<char>((i * 193 + 11) & 0xFF));
    VdfData data;
    EXPECT_EQ(data.Parse(file("junk.vdf", junk).c_str()), 1);
}

} // namespace
