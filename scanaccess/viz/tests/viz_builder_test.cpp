// The database builder and the consistency checks on the simulated board's GEN and VDF files.
#include "viztestsupport.h"

#include <opvarn/opvarn.h>

namespace {

using namespace viztest;

// Opens the VIZ database from GEN and VDF texts and compares what was built, or the failure code
// and messages, with expected values. Good input goes through open() and is then read out of
// vizModule().slot, whose linked lists tapOf and positionIn walk, so both need a successful
// opening first. Bad input is derived from kGen and kVdf by text edits, and one parameterized test
// runs each case through Viz_ReadDatabase. The last test works without the module: it parses the
// VDF, fills the name index, reads the GEN and builds the variables itself, in that order.
const VizConfigTap *tapOf(const char *configuration, int tap)
{
    // at() throws for an unknown configuration name, so a misspelt name ends the test with an
    // exception, while a TAP the configuration lacks gives a null pointer.
    const VizConfiguration *c = vizModule().slot->configurationsByName.at(configuration);
    for (const VizConfigTap *t = c->taps; t; t = t->next)
        if (t->tap == tap)
            return t;
    return nullptr;
}

// Looks only at the variable's first cell and returns its position in the named configuration, or
// -1 when that cell has no position there. For a variable of several cells the result says nothing
// about the other cells.
int32_t positionIn(const char *variable, const char *configuration)
{
    const VizVariable *v = vizModule().slot->variablesByName.at(variable);
    for (const VizCellPosition *p = v->cells->positions; p; p = p->next)
        if (std::string(p->configuration) == configuration)
            return p->position;
    return -1;
}

TEST_F(VizTest, BuildsConfigurationsAndVariables)
{
    // An assertion that stops the test, because the slot is null after a failed opening and the
    // lines below dereference it.
    ASSERT_EQ(open(), 1) << vizModule().errorText;
    VizDatabase *db = vizModule().slot;
    std::string names;
    for (const VizConfiguration *c = db->configurations; c; c = c->next)
        names += c->name + " ";
    EXPECT_EQ(names, "BYPASS PRELOAD SAMPLE EXTEST ER ") << "newest first";

    // TAP1 of ER: U1 (EXTEST 0000, background NHNLLNNH) nearest TDO, then U2 (BYPASS 111, one bit).
    const VizConfigTap *t1 = tapOf("ER", 1);
    ASSERT_NE(t1, nullptr);
    // 4 instruction bits of U1 and 3 of U2.
    EXPECT_EQ(t1->irLength, 7u);
    // U1 is nearest TDO and takes bits 0 to 3 (0000), U2 takes bits 4 to 6 (111): binary 1110000
    // is 0x70.
    EXPECT_EQ(t1->instructionData, std::vector<uint16_t>{0x70});
    EXPECT_EQ(t1->instructionCapture, std::vector<uint16_t>{0xFFFF});
    // U1's 8 boundary cells and U2's one bypass bit.
    EXPECT_EQ(t1->drLength, 9u);
    EXPECT_EQ(t1->drBackground, std::vector<uint16_t>{0x41}); // cells 0 and 6 of U1 drive 1 (H)
    EXPECT_EQ(t1->drData, t1->drBackground);
    EXPECT_EQ(t1->expectedData, t1->drBackground);
    EXPECT_EQ(t1->drCapture, std::vector<uint16_t>{0});
    // The mask covers the whole 16-bit word, not just the 9 bits in use.
    EXPECT_EQ(t1->compareMask, std::vector<uint16_t>{0xFFFF});
    // SAMPLE's opcode 0001 is shifted from its end: bit 0 first.
    EXPECT_EQ(tapOf("SAMPLE", 1)->instructionData, std::vector<uint16_t>{0x71});
    EXPECT_EQ(tapOf("BYPASS", 1)->drLength, 2u);

    // Variables: reverse VDF order, positions after the devices nearer TDO, hex digits by cells.
    EXPECT_STREQ(db->variables->name, "CHAIN");
    // 8 cells of U1, 1 of U2 and 8 of U3. Four cells go into one hex digit, rounded up, so 17
    // cells need 5 digits.
    EXPECT_EQ(db->variables->cellCount, 17);
    EXPECT_EQ(db->variables->hexDigits, 5u);
    const VizVariable *last = db->variables;
    // The list runs against the VDF order, so its tail is the variable that comes first in the
    // VDF.
    while (last->next)
        last = last->next;
    EXPECT_STREQ(last->name, "U1.6_R");
    EXPECT_EQ(last->hexDigits, 1u);
    EXPECT_EQ(last->ones, "1");
    // The VDF puts this variable on cell 2 of U1. No device lies between U1 and TDO, so the
    // position equals the cell number.
    EXPECT_EQ(positionIn("U1.6_R", "ER"), 2);
    EXPECT_EQ(positionIn("U2.[0]_R", "ER"), 8) << "after U1's 8-bit boundary register";
    EXPECT_EQ(positionIn("U2.[0]_R", "BYPASS"), 1) << "after U1's bypass bit";
    EXPECT_EQ(positionIn("U3.7_R", "EXTEST"), 1) << "TAP2 starts again at 0";
    EXPECT_EQ(db->variablesByName.at("U3.[0]_R")->cells->tap, 2u);
}

// One faulty input: the edits to each file, where an empty list leaves that file unchanged, and
// the code the status record must then hold. With a null message only the code is checked.
struct BuildCase
{
    const char *what;
    Edits gen, vdf;
    int code;
    const char *message; // a message sent to the status record, or null
};

class VizBuild : public VizTest, public ::testing::WithParamInterface<BuildCase>
{
};

TEST_P(VizBuild, FailsTheOpening)
{
    const BuildCase &c = GetParam();
    const std::string gen = variant(kGen, c.gen, "case.gen");
    const std::string vdf = variant(kVdf, c.vdf, "case.vdf");
    // Both runs must give the same code. Messages can be checked only in the run with a callback;
    // the other must collect none.
    for (bool callback : {true, false}) {
        Status s(callback);
        PirrelSim_ClearCallLog();
        EXPECT_EQ(Viz_ReadDatabase(vdf.c_str(), gen.c_str(), "boardsim", &s.ctx), 0);
        EXPECT_EQ(s.ctx.result, c.code) << (callback ? "with" : "without") << " a callback";
        if (c.message && callback) {
            EXPECT_TRUE(s.said(c.message)) << testing::PrintToString(s.messages);
        }
        if (!callback) {
            EXPECT_TRUE(s.messages.empty());
        }
        EXPECT_TRUE(callLog().empty()) << "nothing reaches the controller";
        // A database left behind would also make the next opening fail, with the code for too many
        // instances instead of the expected one.
        EXPECT_EQ(vizModule().slot, nullptr);
    }
}

// The cases on TAPs and devices end in 2203 and those on a variable's cells and devices in 2204.
// The first member names the test, so it must be unique and made of characters gtest accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, VizBuild,
    ::testing::Values(
        BuildCase{"duplicateConfiguration",
                  {},
                  {{"END_CONFIGURATION_LIST", "CONFIG ER\n    SERIAL_CHANNEL TAP1\n        U1\n            BYPASS;\n"
                                              "        U2\n            BYPASS;\n    END_CHANNEL\nEND_CONFIG\n"
                                              "END_CONFIGURATION_LIST"}},
                  11, "Could not generate configuration list"},
        BuildCase{"genMissing", {{"SYNTAX_VERSION", "NO_SUCH_KEYWORD"}}, {}, 21, "Error parsing GEN file"},
        BuildCase{"genFrequency", {{"FREQ1 = 10400", "FREQ1 = fast"}}, {}, 21, "Unknown internal error"},
        BuildCase{"vdfUnreadable", {}, {{"CONFIGURATION_LIST", "VARIABLE_LIST"}}, 2212, "Error parsing VDF file"},
        BuildCase{"vdfBackground", {}, {{"(NHNLLNNH);", "(NHNQLNNH);"}}, 2216, nullptr},
        BuildCase{"vdfRange", {}, {{"U1 0..7;", "U1 0..x;"}}, 2205, nullptr},
        BuildCase{"vdfConfigName", {}, {{"CONFIGS BYPASS;", "CONFIGS NOPE;"}}, 2203, nullptr},
        BuildCase{"vdfNoVariableList", {}, {{"END_VARIABLE_LIST", ""}}, 22, nullptr},
        // Checks of TAPs and devices.
        BuildCase{"tap3", {}, {{"SERIAL_CHANNEL TAP2", "SERIAL_CHANNEL TAP3"}}, 2203,
                  "Error: TAP3 in config 'ER' is not defined in the GEN file"},
        BuildCase{"sequence",
                  {},
                  {{"        U1\n            EXTEST\n            (NHNLLNNH);\n        U2\n            BYPASS;",
                    "        U2\n            BYPASS;\n        U1\n            EXTEST\n            (NHNLLNNH);"}},
                  2203, "Error: sequence_number of device 'U2' in TAP1 is incorrect in VDF file"},
        BuildCase{"deviceBeyondTap", {}, {{"            BYPASS;\n    END_CHANNEL", "            BYPASS;\n        U7\n            BYPASS;\n    END_CHANNEL"}},
                  2203, "Error: Device 'U7' does not exist in TAP1"},
        BuildCase{"instruction", {}, {{"            SAMPLE\n", "            INTEST\n"}}, 2203,
                  "Error: Component 'U1' has no 'INTEST' instruction"},
        BuildCase{"backgroundLength", {}, {{"(NHNLLNNH);", "(NHNLLNN);"}}, 2203,
                  "Error: Component 'U1' in config 'ER' has an illegal background value length"},
        // Checks of variables.
        BuildCase{"cellPastRegister", {}, {{"U1 2; END_VARIABLE", "U1 8; END_VARIABLE"}}, 2204,
                  "Error: celposition '8' of component 'U1' is illegal in config 'ER' in variable 'U1.6_R'"},
        BuildCase{"deviceNotInConfig", {}, {{"CONFIGS BYPASS; U1 0;", "CONFIGS BYPASS; U8 0;"}}, 2204,
                  "Error: Device 'U8' does not exist in config 'BYPASS' in variable 'U1.[0]_R'"}),
    [](const auto &info) { return std::string(info.param.what); });

// Counterpart to the failing cases: cell 7 of U1's 8-cell register passes where cell 8 is refused,
// and the five characters of ALL_N pass where a background of seven is refused.
TEST_F(VizTest, CheckEdgesThatPass)
{
    // The last bit of a register, and "ALL_N" whatever the register length.
    const std::string vdf = variant(kVdf,
                                    {{"U1 2; END_VARIABLE", "U1 7; END_VARIABLE"},
                                     {"(NHNLLNNH);", "(ALL_N);"},
                                     {"U1 0..7; U2 0; U3 0..7;", "U1 0..7; U2 0;"}},
                                    "edges.vdf");
    ASSERT_EQ(open(vdf), 1) << vizModule().errorText;
    EXPECT_EQ(tapOf("ER", 1)->drBackground, std::vector<uint16_t>{0}) << "ALL_N gives zeros";
    EXPECT_EQ(tapOf("ER", 1)->drLength, 9u);
    EXPECT_EQ(positionIn("U1.6_R", "ER"), 7);
    // Without U3 the variable keeps 8 + 1 cells. Two hex digits hold 8, so the ninth cell needs a
    // third.
    EXPECT_EQ(vizModule().slot->variablesByName.at("CHAIN")->hexDigits, 3u) << "9 cells";
}

TEST_F(VizTest, ModuleTextCarriesTheBuildersInputText)
{
    const std::string vdf = variant(kVdf, {{"SERIAL_CHANNEL TAP2", "SERIAL_CHANNEL TAP3"}}, "tap3.vdf");
    EXPECT_EQ(open(vdf), 0);
    // Both lines are searched for as one string, so they must follow each other directly in this
    // order; what stands around them is left open.
    EXPECT_NE(vizModule().errorText.find("VIZ Handle Input: Error merging vdf_file data and gen_file data\n"
                                         "VIZ Handle Input: Generate application files again"),
              std::string::npos)
        << vizModule().errorText;
}

// Uses no fixture, so the test supplies its own status record, reader and database.
TEST(VizReader, AVariableOnADeviceInNoGenTapFailsTheVariableList)
{
    EngineContext ctx{};
    VizReader reader;
    reader.status = &ctx;
    const std::string dir = ::testing::TempDir();
    // The process number keeps test processes that run at the same time from sharing the file.
    const std::string path = dir + "/nogen_" + std::to_string(::getpid()) + ".vdf";
    std::string text = readFile(kVdf);
    // 18 is the length of the text replaced. If the VDF no longer holds it, find() gives npos and
    // replace() throws.
    text.replace(text.find("U1 2; END_VARIABLE"), 18, "U5 2; END_VARIABLE");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before ParseVDF opens it.
    std::ofstream(path) << text;
    reader.vdf = ParseVDF(path.c_str(), &ctx);
    // Removed before the assertion, so the file does not stay behind when parsing fails.
    std::filesystem::remove(path);
    ASSERT_NE(reader.vdf, nullptr);
    // ParseVDF is not given the reader, so the index by name has to be filled here from the parsed
    // list.
    for (VDFconfig *c = reader.vdf->configs; c; c = c->next)
        reader.configurationsByName[c->name] = c;
    ASSERT_EQ(VizReader_ReadGen(&reader, kGen.c_str()), 0);
    VizDatabase db;
    // Parsing and reading the GEN have passed by now, so the failure belongs to this call alone.
    EXPECT_NE(VizReader_BuildVariableList(&reader, &db), 0);
}

} // namespace
