// The VDF data library on a VDF file of the GEN/VDF writer and on broken variants of it.
#include "sulvane/sulvane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The whole test reads or alters this one file. The broken cases search it for exact pieces of
// text, so an edit to the board file can make a case miss its target.
const std::string kBoardVdf = QV_SOURCE_DIR "/../../../scanaccess/viz/tests/data/vizboard.vdf";

// Reads the whole file unchanged. A file that cannot be opened gives an empty string, which the
// search in the broken-file test then reports as a missing piece of text.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Sulvane, ReadsConfigurationsDevicesAndVariables)
{
    EngineContext ctx{};
    // A start value other than 0 shows that ParseVDF itself writes the success code.
    ctx.result = 99;
    VDFdata *d = ParseVDF(kBoardVdf.c_str(), &ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ctx.result, 0);
    std::string names;
    // Joining the names checks the number and the order of the configurations in one comparison.
    for (VDFconfig *c = d->configs; c; c = c->next)
        names += std::string(c->name) + " ";
    EXPECT_EQ(names, "ER EXTEST SAMPLE PRELOAD BYPASS ");
    VDFconfig *er = d->configs;
    // The counts are asserted before the lists are followed, so a short list ends the test instead
    // of leading to a null pointer.
    ASSERT_EQ(er->count, 2);
    VDFtap *tap1 = er->taps;
    EXPECT_EQ(tap1->tap, 1);
    ASSERT_EQ(tap1->deviceCount, 2);
    VDFdevice *u1 = tap1->devices, *u2 = u1->next;
    EXPECT_STREQ(u1->name, "U1");
    EXPECT_STREQ(u1->instruction, "EXTEST");
    // Reversed, NHNLLNNH reads HNNLLNHN, which gives 1 0 0 0 0 0 1 0.
    EXPECT_STREQ(u1->background, "10000010"); // NHNLLNNH from its end: H 1, L and N 0
    EXPECT_EQ(u1->chainPosition, 1);
    EXPECT_EQ(u2->sequenceNumber, 2);
    EXPECT_STREQ(u2->instruction, "BYPASS");
    // A device without a background pattern has a null pointer here, not an empty string.
    EXPECT_EQ(u2->background, nullptr);
    EXPECT_EQ(tap1->next->tap, 2);

    VDFvariable *first = d->variables;
    EXPECT_STREQ(first->name, "U1.6_R");
    EXPECT_EQ(first->configCount, 4);
    EXPECT_STREQ(first->configs->name, "ER");
    ASSERT_EQ(first->cellCount, 1);
    EXPECT_EQ(first->cells->index, 1);
    EXPECT_STREQ(first->cells->device, "U1");
    EXPECT_EQ(first->cells->position, 2);
    VDFvariable *chain = first;
    // CHAIN has to be the last variable of the list, so the walk stops at the node without a
    // successor.
    while (chain->next)
        chain = chain->next;
    ASSERT_STREQ(chain->name, "CHAIN");
    ASSERT_EQ(chain->cellCount, 17); // U1 0..7; U2 0; U3 0..7
    std::string cells;
    // The index runs on from 1 to 17 across the devices, while the position starts again at 0 for
    // each device: 8:U1.7 is followed by 9:U2.0.
    for (VDFcellist *c = chain->cells; c; c = c->next)
        cells += std::to_string(c->index) + ":" + c->device + "." + std::to_string(c->position) + " ";
    EXPECT_EQ(cells, "1:U1.0 2:U1.1 3:U1.2 4:U1.3 5:U1.4 6:U1.5 7:U1.6 8:U1.7 9:U2.0 10:U3.0 11:U3.1 12:U3.2 13:U3.3 "
                     "14:U3.4 15:U3.5 16:U3.6 17:U3.7 ");
    RemoveVDF(d);
}

// One way to spoil the board file: the first place where from occurs is replaced by to, and
// ParseVDF must answer with code. The field what names both the test case and its directory.
struct Broken
{
    const char *what;
    const char *from;
    const char *to;
    int code;
};

class SulvaneBroken : public ::testing::TestWithParam<Broken>
{
};

TEST_P(SulvaneBroken, GivesItsResultCode)
{
    const Broken &b = GetParam();
    // The process id and the case name keep the directories of parallel runs apart.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("sulvane_" + std::to_string(::getpid()) + "_" + b.what);
    std::filesystem::create_directories(dir);
    std::string text = readFile(kBoardVdf);
    // Without this check a missing piece of text would make replace throw, as npos lies beyond the
    // end of the string.
    const size_t at = text.find(b.from);
    ASSERT_NE(at, std::string::npos) << b.from;
    text.replace(at, std::strlen(b.from), b.to);
    const std::string path = (dir / "broken.vdf").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // ParseVDF opens the file.
    std::ofstream(path, std::ios::binary) << text;
    std::string message;
    EngineContext ctx{};
    ctx.verbosity = 1;
    ctx.messageUserData = &message;
    // The callback is a plain function pointer, so the lambda can capture nothing and reaches the
    // string through the user data.
    ctx.messageCallback = [](void *u, const EngineMessage *m) {
        *static_cast<std::string *>(u) = m->text;
        return 0;
    };
    // The capture keeps the parser's error output out of the test log. It has to be ended by
    // GetCapturedStderr, whose text is dropped here.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ParseVDF(path.c_str(), &ctx), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ctx.result, b.code);
    EXPECT_FALSE(message.empty());
    std::filesystem::remove_all(dir);
}

// Each case breaks one rule of the format and leaves the rest of the file alone. The last argument
// turns what into the test name, so these words must be unique and hold only characters that
// GoogleTest allows in names.
INSTANTIATE_TEST_SUITE_P(
    Cases, SulvaneBroken,
    ::testing::Values(Broken{"nolist", "CONFIGURATION_LIST\nCONFIG ER", "CONFIG ER", VdfResult_NoConfigurationList},
                      Broken{"noconfig", "CONFIG ER\n", "", VdfResult_ConfigurationSyntax},
                      Broken{"tap", "SERIAL_CHANNEL TAP1", "SERIAL_CHANNEL CH1", VdfResult_BadTap},
                      Broken{"semicolon", "            BYPASS;", "            BYPASS", VdfResult_DeviceSyntax},
                      Broken{"letter", "(NHNLLNNH);", "(NHNQLNNH);", VdfResult_BadBackground},
                      Broken{"paren", "(NHNLLNNH);", "(NHNLLNNH;", VdfResult_BadBackground},
                      Broken{"varsyntax", "U1 2; END_VARIABLE", "U1 2 END_VARIABLE", VdfResult_VariableSyntax},
                      Broken{"range", "U1 0..7;", "U1 0..x;", VdfResult_BadCellRange},
                      Broken{"cell", "U1 2; END_VARIABLE", "U1 two; END_VARIABLE", VdfResult_BadCell},
                      Broken{"nocells", "CONFIGS BYPASS; U3 0; END_VARIABLE", "CONFIGS BYPASS; END_VARIABLE",
                             VdfResult_VariableWithoutCells},
                      Broken{"unknownconfig", "CONFIGS BYPASS;", "CONFIGS NOPE;", VdfResult_UnknownConfiguration},
                      Broken{"novarlist", "END_VARIABLE_LIST", "", VdfResult_NoVariableList}),
    [](const auto &info) { return std::string(info.param.what); });

// The second call uses the same context again and must replace the code of the first. The last
// call has no context at all, so the null result is the only sign of failure.
TEST(Sulvane, MissingFilesAndNames)
{
    EngineContext ctx{};
    EXPECT_EQ(ParseVDF(QV_SOURCE_DIR "/missing.vdf", &ctx), nullptr);
    EXPECT_EQ(ctx.result, VdfResult_NotReadable);
    EXPECT_EQ(ParseVDF(nullptr, &ctx), nullptr);
    EXPECT_EQ(ctx.result, VdfResult_NoFileName);
    EXPECT_EQ(ParseVDF("", nullptr), nullptr);
}

} // namespace
