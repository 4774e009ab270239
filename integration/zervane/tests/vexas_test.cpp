// The settings file of a script step: the voltage-level parser, the file's name and folder, its
// contents, and the refusal of a planted link or another user's file.
#include "vexas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test gets a private folder and a context loaded from an empty step file, so an error found
// in the context was put there by the code under test.
class VexasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, which is why the pattern is a
        // modifiable string and is read back afterwards.
        std::string pattern = ::testing::TempDir() + "vexas_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // The temporary stream creates the file and closes it at the end of the statement, before
        // it is loaded.
        std::ofstream(dir + "/empty.txt");
        char error[256] = "";
        context = Vintrel_LoadStepFile((dir + "/empty.txt").c_str(), error, sizeof error);
        ASSERT_NE(context, nullptr) << error;
    }
    void TearDown() override
    {
        Vintrel_Release(context);
        // With an error code argument remove_all reports trouble through it instead of throwing
        // out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Reads the step's error message out of the context's printed description. Quotes inside the
    // message stay escaped as printed, so expected texts carry a backslash before them.
    std::string stepError()
    {
        char* text = Vintrel_Describe(context);
        // The description is the caller's to free, so it is copied into a string first.
        const std::string all = text;
        QVTS_CA_FreeMemory(text);
        const std::string key = "Step.Result.Error.Msg = \"";
        const size_t at = all.find(key) + key.size();
        // The length runs to the line end less one, which drops the closing quote.
        return all.substr(at, all.find('\n', at) - at - 1);
    }
    std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream o;
        o << in.rdbuf();
        return o.str();
    }
    // Parses the levels, writes the settings and returns the file's content. Repeated calls in one
    // test use the same path, so they also show that the user's own file from an earlier call is
    // replaced.
    std::string write(const char* controller, const char* levels, int frequency = 10000)
    {
        zervane::VexasSettings s;
        s.controller = controller;
        s.frequency = frequency;
        EXPECT_EQ(zervane::ParseVoltageLevels(context, &s.levels, levels), 0) << stepError();
        const std::string path = dir + "/out.vexas";
        EXPECT_EQ(zervane::WriteVexasFile(context, s, path.c_str()), 0) << stepError();
        return read(path);
    }

    std::string dir;
    QVTS_Handle context = nullptr;
};

const char kHead[] = "[Settings]\nVexaFailTraceback = False\n\n";

TEST_F(VexasTest, VoltageListsPerInstrument)
{
    // Levels are in tenths of a volt. In "33,15,12 18,09,3" the first definition gives taps 1 and
    // 2 voltage 33 and threshold 15, the second gives tap 3 voltage 18 and threshold 9, and tap 4
    // stays blank. A definition without a tap list fills all taps of the instrument, whose number
    // depends on the controller: four, one or two here.
    const struct {
        const char* controller;
        const char* levels;
        const char* taps; // "" when the file ends after the frequency block
    } cases[] = {
        {"5820", "", "TapNr = 1,2,3,4\nTapVoltage = 33,33,33,33\nTapThreshold =  , , , \n"},
        {"LUMORA usb", "50", "TapNr = 1\nTapVoltage = 50\nTapThreshold =  \n"},
        {"58x2", "33,15,12 18,09,3", "TapNr = 1,2,3,4\nTapVoltage = 33,33,18, \nTapThreshold = 15,15,9, \n"},
        {"5806", "33,15", "TapNr = 1,2\nTapVoltage = 33,33\nTapThreshold = 15,15\n"},
        {"Di050", "33", ""},
    };
    for (const auto& c : cases) {
        const std::string file = write(c.controller, c.levels);
        const std::string taps = *c.taps ? std::string("MilliVoltageLevels = False\n\n") + c.taps : "";
        // The marker "Frequency = 10000\n\n" is 19 characters long, so the comparison starts right
        // behind it and covers the rest of the file.
        EXPECT_EQ(file.substr(file.find("Frequency = 10000\n\n") + 19), taps) << c.controller;
    }
}

TEST_F(VexasTest, WholeFile)
{
    zervane::VexasSettings s;
    // The first word is the instrument and the rest of that line the address. Text after the line
    // end is dropped, so it cannot add lines to the settings file.
    s.controller = "  5820   usb:1 x\r\nignored";
    // Zero means no frequency: the key is written with no value.
    s.frequency = 0;
    // The reset flag is written inverted: true gives "AssumeTapsEnabled = False".
    s.controllerReset = true;
    s.startState = 1;
    s.leaveTapsPowered = true;
    // A state outside the known ones is written as UNKNOWN rather than refused.
    s.endState = 7;
    s.ict = "ict";
    s.tplFile = "a.tpl";
    ASSERT_EQ(zervane::ParseVoltageLevels(context, &s.levels, "33,15,1"), 0);
    const std::string path = dir + "/w.vexas";
    ASSERT_EQ(zervane::WriteVexasFile(context, s, path.c_str()), 0);
    EXPECT_EQ(read(path), std::string(kHead) +
                              "Instrument = 5820\nAddress = usb:1 x\n\nICT = ict\nTPLFile = a.tpl\n\n"
                              "AssumeTapsEnabled = False\nStartState = TLR\n\nLeaveTapsEnabled = True\nEndState = "
                              "UNKNOWN\n\nFrequency =\n\nMilliVoltageLevels = False\n\nTapNr = 1,2,3,4\n"
                              "TapVoltage = 33, , , \nTapThreshold = 15, , , \n");
    // The second pass reuses the settings and the path. The parsed levels are still set, yet this
    // instrument gets no tap block; null texts become empty values, and nothing of the longer
    // first file may remain.
    s.controller = "HSSub";
    s.controllerReset = false;
    s.startState = 0;
    s.leaveTapsPowered = false;
    s.endState = 2;
    s.ict = nullptr;
    s.tplFile = nullptr;
    s.frequency = 5;
    ASSERT_EQ(zervane::WriteVexasFile(context, s, path.c_str()), 0);
    EXPECT_EQ(read(path), std::string(kHead) +
                              "Instrument = HSSub\nAddress = \n\nICT = \nTPLFile = \n\nAssumeTapsEnabled = True\n"
                              "StartState = \n\nLeaveTapsEnabled = False\nEndState = RTI\n\nFrequency = 5\n\n");
}

TEST_F(VexasTest, ParserMessages)
{
    // A definition without a tap list claims all taps, so "33,15 33,15,2" already redefines TAP2.
    // Tap 5 does not exist, so in "33,15,5" the complaint is about the comma before it. The fifth
    // definition is refused as such, before its repeated tap 4 is looked at.
    const struct {
        const char* levels;
        const char* message;
    } cases[] = {
        {"25", "Illegal <OutputVoltage> 2500 mV in first voltage level definition"},
        {"33,15,1 33,15,1", "Redefinition of <OutputVoltage> of TAP1 in second voltage level definition"},
        {"33,15 33,15,2", "Redefinition of <OutputVoltage> of TAP2 in second voltage level definition"},
        {"33,15,1 33,15", "No <TAPList> specified in second voltage level definition"},
        {"33,15,1 33,15,2 33,15,3 33,15,4 33,15,4", "Illegal fifth voltage level definition for QV1247 Ostrel System"},
        {"x", "Syntax error in first voltage level definition"},
        {"33 50", "Unexpected second voltage level definition"},
        {"33x", "Unexpected character 'x' after <OutputVoltage> in first voltage level definition"},
        {"33;15", "Unexpected character ';' after <OutputVoltage> in first voltage level definition"},
        {"33,15x", "Unexpected character 'x' after <ThresholdLevel> in first voltage level definition"},
        {"33,15;1", "Unexpected character ';' after <ThresholdLevel> in first voltage level definition"},
        {"33,15,5", "Unexpected character ',' after <ThresholdLevel> in first voltage level definition"},
        {"33,15,12x", "Unexpected character 'x' after <TAPList> in first voltage level definition"},
    };
    for (const auto& c : cases) {
        // An error already set in a context is kept, so each row needs a fresh one; otherwise the
        // first row's message would be read again.
        Vintrel_Release(context);
        char error[256] = "";
        context = Vintrel_LoadStepFile((dir + "/empty.txt").c_str(), error, sizeof error);
        zervane::TapVoltageLevels levels;
        EXPECT_EQ(zervane::ParseVoltageLevels(context, &levels, c.levels), 1) << c.levels;
        EXPECT_EQ(levels.valid, 0);
        EXPECT_EQ(stepError(), c.message) << c.levels;
    }
}

TEST_F(VexasTest, FileNameAndFolder)
{
    ::setenv("TEMP", "/t1", 1);
    ::setenv("TMP", "/t2", 1);
    // An empty folder counts as none given, and TEMP wins over TMP. The blank in the controller
    // becomes an underscore.
    EXPECT_EQ(zervane::VexasFilePath(context, "", "5820 1"), "/t1/5820_1.vexas");
    // Characters that would split or spoil a file name are replaced one for one, the slash and
    // backslash both by '-', so a controller text cannot lead out of the folder.
    EXPECT_EQ(zervane::VexasFilePath(context, "/f", "a\"b*c/d\\e:f<g>h?i|j"), "/f/a'b@c-d-e;f{g}h!i1j.vexas");
    ::unsetenv("TEMP");
    EXPECT_EQ(zervane::VexasFilePath(context, nullptr, "x"), "/t2/x.vexas");
    ::unsetenv("TMP");
    // With neither variable set the result is the bare name, relative to the current folder.
    EXPECT_EQ(zervane::VexasFilePath(context, nullptr, "x"), "x.vexas");
    // A name of 256 characters is refused with an empty path and a step error, not shortened.
    const std::string longName(256, 'c');
    EXPECT_EQ(zervane::VexasFilePath(context, "/f", longName.c_str()), "");
    EXPECT_EQ(stepError(), "Invalid \\\"Controller\\\" property \\\"" + longName + "\\\"");
}

TEST_F(VexasTest, RefusesLinksForeignFilesAndMissingWords)
{
    zervane::VexasSettings s;
    s.controller = "5820";
    const std::string victim = dir + "/victim";
    std::ofstream(victim) << "keep";
    const std::string link = dir + "/link.vexas";
    // Writing through the link would overwrite the victim, so both the refusal and the unchanged
    // content are checked.
    fs::create_symlink(victim, link);
    EXPECT_EQ(zervane::WriteVexasFile(context, s, link.c_str()), 2);
    EXPECT_EQ(read(victim), "keep");
    EXPECT_EQ(stepError(), "Creating temporary VEXAS file \\\"" + link + "\\\" failed");

    Vintrel_Release(context);
    char error[256] = "";
    context = Vintrel_LoadStepFile((dir + "/empty.txt").c_str(), error, sizeof error);
    const std::string foreign = dir + "/foreign.vexas";
    std::ofstream(foreign) << "theirs";
    // Giving a file to another user needs root. Root could also write to it regardless of its
    // permissions, so the refusal here can come from nothing but a look at the owner.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(foreign.c_str(), 12345, 12345), 0);
        EXPECT_EQ(zervane::WriteVexasFile(context, s, foreign.c_str()), 2);
        EXPECT_EQ(read(foreign), "theirs");
    }
    // Blanks alone yield no instrument word; the call fails and no file may be left behind.
    s.controller = "   ";
    EXPECT_EQ(zervane::WriteVexasFile(context, s, (dir + "/b.vexas").c_str()), 2);
    EXPECT_FALSE(fs::exists(dir + "/b.vexas"));
}

} // namespace
