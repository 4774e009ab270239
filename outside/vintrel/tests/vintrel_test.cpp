// The executive behind the adapter operations: step files, expressions, and what it refuses.
#include "vintrel/vintrel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Drives the executive through its C interface, with each test writing its step file into a fresh
// temporary folder. load() stores the content and returns the context or null, leaving the
// loader's message in error. A test that gets a context has to release it itself, as TearDown
// removes just the file and folder.
class VintrelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so it needs a writable string, which then
        // holds the real folder name.
        std::string pattern = ::testing::TempDir() + "vintrel_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // The file goes first because rmdir removes only empty folders.
        std::remove(file().c_str());
        ::rmdir(dir.c_str());
    }
    std::string file() const { return dir + "/step.txt"; }
    QVTS_Handle load(const std::string& content)
    {
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the loader opens it.
        std::ofstream(file()) << content;
        error[0] = '\0';
        return Vintrel_LoadStepFile(file().c_str(), error, sizeof error);
    }

    std::string dir;
    char error[256];
};

TEST_F(VintrelTest, StepFileFaultsNameTheirLine)
{
    const struct {
        const char* content;
        const char* message;
    } cases[] = {
        {"text A = x\nbogus line\n", ":2: unknown item 'bogus'"},
        {"number N = 12z\n", ":1: not a number: 12z"},
        {"bool B = yes\n", ":1: not true or false: yes"},
        {"fail QVTS_TS_EvaluateAndGet 0 -1\n", ":1: expected 'fail <operation> <n> <status> [<code>]'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load(c.content), nullptr) << c.content;
        EXPECT_EQ(std::string(error), file() + c.message);
    }
}

TEST_F(VintrelTest, EvaluationTypesAndReleases)
{
    // The quotes and backslashes belong to the stored text, which makes the value of S a valid
    // text literal itself.
    QVTS_Handle context = load("text S = \"a \\\"q\\\" b\"\nnumber N = 0x10\nbool B = true\n");
    ASSERT_NE(context, nullptr) << error;
    char message[1024];
    char* text = nullptr;
    ASSERT_EQ(QVTS_TS_EvaluateAndGet(context, "S", QVTS_EvalText, 0, &text, message), 0) << message;
    EXPECT_STREQ(text, "\"a \\\"q\\\" b\"");
    char* inner = nullptr;
    // Evaluating that value as an expression removes one level of quoting.
    ASSERT_EQ(QVTS_TS_EvaluateAndGet(context, text, QVTS_EvalText, 0, &inner, message), 0) << message;
    EXPECT_STREQ(inner, "a \"q\" b");
    int32_t value = 0;
    ASSERT_EQ(QVTS_TS_EvaluateAndGet(context, "N", QVTS_EvalInteger, 0, &value, message), 0);
    EXPECT_EQ(value, 16);
    ASSERT_EQ(QVTS_TS_EvaluateAndGet(context, "B", QVTS_EvalBoolean, 0, &value, message), 0);
    EXPECT_EQ(value, 1);
    // A refused evaluation leaves text as it was, so it still points to the first result, freed
    // further down.
    EXPECT_LT(QVTS_TS_EvaluateAndGet(context, "N", QVTS_EvalText, 0, &text, message), 0);
    EXPECT_STREQ(message, "Expected a string");
    EXPECT_LT(QVTS_TS_EvaluateAndGet(context, "\"open", QVTS_EvalText, 0, &text, message), 0);
    // The two are text and inner; the failed evaluations handed out nothing.
    EXPECT_EQ(Vintrel_OutstandingTexts(), 2);
    // Setting a property of another type, or one that does not exist, is refused.
    QVTS_ErrorInfo info{};
    EXPECT_LT(QVTS_TS_PropertySetValNumber(context, &info, "S", 0, 1.0), 0);
    EXPECT_LT(QVTS_TS_PropertySetValString(context, &info, "Missing", 0, "x"), 0);
    EXPECT_STREQ(info.description, "Unknown property 'Missing'");
    // Only what the executive handed out can be released, and only once.
    EXPECT_EQ(QVTS_CA_FreeMemory(inner), 0);
    EXPECT_LT(QVTS_CA_FreeMemory(inner), 0);
    char own[4] = "x";
    EXPECT_LT(QVTS_CA_FreeMemory(own), 0);
    EXPECT_LT(QVTS_CA_DiscardObjHandle(context), 0);
    QVTS_CA_FreeMemory(text);
    EXPECT_EQ(Vintrel_OutstandingTexts(), 0);
    Vintrel_Release(context);
}

} // namespace
