// The OPT probe-group reader: accepted files with sides, PRB_NOT_USED and a wiring list, and every
// refusal with its code.
#include "infratest.h"

namespace {

using qvtest::InfraTest;

// Feeds small OPT texts to opt_read_file and checks the status, the console text and what lands in
// opt_model and probe_groups. Refusals are rows of a table run by one parameterised test, so a new
// refusal needs only a new row. In this accepted text g1 sits inside a SIDE block and g2 after it,
// with a lower-case opening tag and spaces around its values, so those looser forms are covered as
// well.
const std::string kGroups = "<PROBE_GROUP_LIST>\n"
                            "<SIDE> TOP\n"
                            " <PROBE_NET_GROUP> g1\n"
                            "\t<N>net1</N> <R>3</R>\n"
                            "  <N>net2</N><R>PRB_NOT_USED</R>\n"
                            " </PROBE_NET_GROUP>\n"
                            "</SIDE>\n"
                            "\n"
                            "<probe_net_group> g2 <N> net3 </N> <R> 7 </R> </PROBE_NET_GROUP>\n"
                            "</PROBE_GROUP_LIST>\n";

TEST_F(InfraTest, ReadsGroupsSidesAndWiringList)
{
    // The R values repeat those of the group list in the same order, 3 then PRB_NOT_USED for g1
    // and 7 for g2, because the reader refuses a differing order. P carries the tester pin that
    // ends up on the matching probe.
    const std::string wiring = "<WIRING_LIST>\n"
                               "<SIDE> TOP </SIDE>\n"
                               "<PROBE_NET_GROUP> g1 <R>3</R><P>41</P> <R>PRB_NOT_USED</R><P>42</P>\n"
                               "</PROBE_NET_GROUP>\n"
                               "<PROBE_NET_GROUP> g2 <R>7</R><P>43</P> </PROBE_NET_GROUP>\n"
                               "</WIRING_LIST>\n";
    const std::string path = write("a.opt", kGroups + wiring);
    std::string console;
    ASSERT_EQ(capture([&] { return quorvel::opt_read_file(path); }, console), 0) << console;
    EXPECT_EQ(console, " Parsing OPT file (1st pass):  2 probe net groups found\n Parsing OPT file (2nd pass).\n");
    const quorvel::OptModel& m = quorvel::opt_model();
    ASSERT_EQ(m.groups.size(), 2u);
    // TOP gives 1, and a group outside a SIDE block gets 0.
    EXPECT_EQ(m.groups[0].side, 1);
    EXPECT_EQ(m.groups[1].side, 0);
    ASSERT_EQ(m.groups[0].probes.size(), 2u);
    EXPECT_EQ(m.groups[0].probes[0].net, "net1");
    EXPECT_EQ(m.groups[0].probes[0].number, 3);
    EXPECT_EQ(m.groups[0].probes[0].tester_pin, 41);
    EXPECT_EQ(m.groups[0].probes[1].text, "PRB_NOT_USED");
    EXPECT_EQ(m.groups[0].probes[1].number, -1);
    EXPECT_EQ(m.groups[0].probes[1].tester_pin, 0); // not stored for an unused probe
    EXPECT_EQ(m.groups[1].probes[0].net, "net3");
    EXPECT_EQ(m.groups[1].probes[0].tester_pin, 43);
    EXPECT_TRUE(m.wiring_list);
    // The position is the byte offset just after the group list, where the wiring text starts. The
    // comparison relies on the file being written in binary mode, without line-end conversion.
    EXPECT_EQ(m.wiring_list_position, static_cast<long>(kGroups.size()));
    const quorvel::ProbeGroups& shared = quorvel::probe_groups();
    EXPECT_TRUE(shared.read);
    // The shared copy keeps just the probe numbers of each group, with -1 holding the place of the
    // unused probe.
    EXPECT_EQ(shared.groups, (std::vector<std::vector<int>>{{3, -1}, {7}}));
}

TEST_F(InfraTest, ReadsListWithoutWiringList)
{
    const std::string path = write("a.opt", kGroups);
    std::string console;
    ASSERT_EQ(capture([&] { return quorvel::opt_read_file(path); }, console), 0) << console;
    EXPECT_FALSE(quorvel::opt_model().wiring_list);
    EXPECT_EQ(quorvel::opt_model().wiring_list_position, 0);
}

struct Refusal {
    const char* name;
    std::string text;
    int status;
    int code;        // compile error code (status 100), else 0
    const char* line; // text expected in the console
};

class OptRefusal : public InfraTest, public ::testing::WithParamInterface<Refusal> {};

const std::string G = "<PROBE_NET_GROUP> g <N>a</N><R>1</R> </PROBE_NET_GROUP>\n";
const std::string L = "<PROBE_GROUP_LIST>\n";
const std::string E = "</PROBE_GROUP_LIST>\n";
// Left open inside group g, so that a row can append its own R and P pairs. They are matched
// against the single probe 1 that G defines.
const std::string W = "<WIRING_LIST>\n<PROBE_NET_GROUP> g ";

TEST_P(OptRefusal, ReportsItsCode)
{
    const Refusal& r = GetParam();
    // The limit applies to every row, but only TooManyProbes, with three probes in one group, goes
    // over it.
    quorvel::g_options.probe_count = 2;
    const std::string path = write("r.opt", r.text);
    std::string console;
    EXPECT_EQ(capture([&] { return quorvel::opt_read_file(path); }, console), r.status) << console;
    if (r.code) {
        EXPECT_NE(console.find(quorvel::compile_error_text(r.code)), std::string::npos) << console;
    }
    // An empty string is found in any text, so a row with an empty line rests on its status and
    // the text of its code.
    EXPECT_NE(console.find(r.line), std::string::npos) << console;
    // A refusal leaves no groups behind, even in rows such as NoP where the group list itself was
    // complete.
    EXPECT_TRUE(quorvel::opt_model().groups.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, OptRefusal,
    ::testing::Values(
        Refusal{"NoList", "<SIDE> TOP\n", 100, 249, "Error line 1 :"},
        Refusal{"BadSide", L + "<SIDE> LEFT\n", 100, 260, "Error line 2 :"},
        Refusal{"SideInGroup", L + "<PROBE_NET_GROUP> g <SIDE> TOP\n", 100, 257, ""},
        Refusal{"SecondSide", L + "<SIDE> TOP\n<SIDE> BOTTOM\n", 100, 101, "Error line 3 :"},
        Refusal{"CloseSideOutside", L + "</SIDE>\n", 100, 255, ""},
        Refusal{"CloseSideInGroup", L + "<SIDE> TOP <PROBE_NET_GROUP> g </SIDE>\n", 100, 254, ""},
        Refusal{"EmptySide", L + "<SIDE> BOTTOM </SIDE>\n", 100, 251, ""},
        Refusal{"GroupInGroup", L + "<PROBE_NET_GROUP> g <PROBE_NET_GROUP> h\n", 100, 101, ""},
        Refusal{"NoCloseN", L + "<PROBE_NET_GROUP> g <N> a <R>\n", 100, 247, ""},
        Refusal{"NoR", L + "<PROBE_NET_GROUP> g <N>a</N> 1\n", 100, 250, ""},
        Refusal{"NoCloseR", L + "<PROBE_NET_GROUP> g <N>a</N><R> 1 <N>\n", 100, 248, ""},
        Refusal{"NOutsideGroup", L + "<N>a</N>\n", 100, 256, ""},
        Refusal{"CloseGroupOutside", L + "</PROBE_NET_GROUP>\n", 100, 252, ""},
        Refusal{"GroupWithoutProbe", L + "<PROBE_NET_GROUP> g </PROBE_NET_GROUP>\n", 100, 253, ""},
        Refusal{"TooManyProbes",
                L + "<PROBE_NET_GROUP> g <N>a</N><R>1</R><N>b</N><R>2</R><N>c</N><R>3</R></PROBE_NET_GROUP>\n", 100,
                261, ""},
        Refusal{"SideOpenAtEnd", L + "<SIDE> TOP\n" + G + E, 100, 259, ""},
        Refusal{"NoGroupAtEnd", L + E, 100, 258, ""},
        Refusal{"NoWiringList", L + G + E + "<P>\n", 100, 265, ""},
        Refusal{"NoP", L + G + E + W + "<R>1</R> 5\n", 100, 266, ""},
        Refusal{"NoCloseP", L + G + E + W + "<R>1</R><P> 5 <R>\n", 100, 267, ""},
        Refusal{"WiringOrder", L + G + E + W + "<R>2</R><P>5</P>\n", 100, 268, ""},
        Refusal{"WiringExtraR", L + G + E + W + "<R>1</R><P>5</P> <R>1</R><P>6</P>\n", 100, 268, ""},
        Refusal{"WiringGroupCount", L + G + E + "<WIRING_LIST> </WIRING_LIST>\n", 100, 251, ""},
        Refusal{"UnexpectedToken", L + "junk\n", 5, 0, " OPT File Read Error: Unexpected token \"junk\"\n"},
        Refusal{"UnexpectedWiringToken", L + G + E + "<WIRING_LIST> <N>\n", 5, 0,
                " OPT File Read Error (Wiring List): Unexpected token \"<N>\"\n"},
        Refusal{"LastLineWithoutLineEnd", L + G + E.substr(0, E.size() - 1), 5, 0,
                "OPT file; expected EOL line 3\n Error reading file"},
        Refusal{"OverlongLine", L + std::string(1100, 'x') + "\n", 5, 0, "OPT file; expected EOL line 2\n"},
        Refusal{"EarlyEnd", L + "<PROBE_NET_GROUP> g\n", 9, 0,
                "OPT file; UNexpected EOF line 2\n Error : unexpected end of file"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be opened has its own status 4, apart from 5 for bad content and 9 for an
// early end.
TEST_F(InfraTest, MissingFileIsOpenError)
{
    std::string console;
    EXPECT_EQ(capture([&] { return quorvel::opt_read_file(dir_ + "/none.opt"); }, console), 4);
    EXPECT_NE(console.find(" Error opening file \""), std::string::npos);
}

// Boundary partner of TooManyProbes: two probes against a limit of 2 give status 0, while a third
// gives code 261.
TEST_F(InfraTest, GroupWithExactlyTheProbeCountIsAccepted)
{
    quorvel::g_options.probe_count = 2;
    const std::string path =
        write("a.opt", L + "<PROBE_NET_GROUP> g <N>a</N><R>1</R><N>b</N><R>2</R></PROBE_NET_GROUP>\n" + E);
    std::string console;
    EXPECT_EQ(capture([&] { return quorvel::opt_read_file(path); }, console), 0) << console;
}

} // namespace
