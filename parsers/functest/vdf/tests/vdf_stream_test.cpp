// The reader's token handling (token window, lexer reading the input buffer itself) against the
// run time's own (common token stream, lexer reading through the input stream's functions): the
// same VDF files, intact, damaged and large, give the same result, the same messages and the same
// variables.
// The run time's headers first: Qt's emit macro would clash with them.
#include <antlr3.h>
#include <antlr3reference.h>
#include <antlr3window.h>

#include "vdfdata.h"
#include "vdfparse.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int result = -1;
    QStringList errors;
    std::string variables;
};

bool operator==(const Outcome &a, const Outcome &b)
{
    return a.result == b.result && a.errors == b.errors && a.variables == b.variables;
}

void PrintTo(const Outcome &o, std::ostream *os)
{
    *os << "result " << o.result << ", errors [" << o.errors.join(" | ").toStdString() << "], variables "
        << o.variables.substr(0, 400);
}

class VdfTokenStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("vdf_stream_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        vdfTokenStreamNew = antlr3WindowTokenStreamNew;
        fs::remove_all(dir);
    }

    Outcome parseWith(VdfTokenStreamNew streamNew, const std::string &path)
    {
        vdfTokenStreamNew = streamNew;
        VdfData data;
        Outcome o;
        testing::internal::CaptureStderr(); // the lexer's errors are printed by the run time
        o.result = data.Parse(path.c_str());
        testing::internal::GetCapturedStderr();
        o.errors = data.getParseErrors();
        for (const VDFVariable *v : data.variableList) {
            o.variables += v->name.toStdString() + "/" + std::to_string(v->portType) + "/" +
                           v->configs.join(",").toStdString() + "/";
            for (const VDFCell *c : v->cells)
                o.variables += c->deviceName.toStdString() + ":" + std::to_string(c->cellIndex) + " ";
            o.variables += "/" + v->cellText.toStdString() + "\n";
        }
        return o;
    }

    Outcome same(const std::string &text)
    {
        const std::string path = (dir / "file.vdf").string();
        std::ofstream(path, std::ios::binary) << text;
        antlr3reference::forwardedReads = 0;
        const Outcome reference =
            parseWith(reinterpret_cast<VdfTokenStreamNew>(antlr3reference::tokenStreamNew), path);
        // Every character read through the stream's LA at least once (not just the run time's
        // check for the end before each token).
        EXPECT_GE(antlr3reference::forwardedReads, text.size());
        const Outcome window = parseWith(antlr3WindowTokenStreamNew, path);
        EXPECT_EQ(window, reference);
        return window;
    }

    fs::path dir;
};

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string variables(int count)
{
    std::string text = "CONFIGURATION_LIST CONFIG ER ; END_CONFIGURATION_LIST\nVARIABLE_LIST\n";
    for (int v = 0; v < count; ++v)
        text += "VARIABLE \"B1.U7.A" + std::to_string(v) + "_R\" CONFIGS ER EXTEST; U7_B1 " + std::to_string(v % 97) +
                "; U9_B1 0..7; END_VARIABLE ! note\n";
    return text;
}

TEST_F(VdfTokenStreams, FixturesOfTheSuite)
{
    const struct {
        const char *name;
        int result;
    } fixtures[] = {
        {"parsers/functest/vdf/tests/data/writer_shape.vdf", 0},
        {"scanaccess/interface/tests/data/vexaboard.vdf", 0},
        {"scanaccess/viz/tests/data/vizboard.vdf", 0},
        {"plugins/clip/tests/data/a1.vdf", 1}, // another kind of file: errors and recovery
    };
    for (const auto &f : fixtures) {
        SCOPED_TRACE(f.name);
        const std::string text = readFile((fs::path(QV_TOP_SOURCE_DIR) / f.name).string());
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(same(text).result, f.result);
    }
}

TEST_F(VdfTokenStreams, FixtureCutsAndDamagedBytes)
{
    // Recovery after an error consumes and conjures tokens: every cut and damaged copy must
    // recover the same way with both streams.
    const std::string good = readFile((fs::path(QV_SOURCE_DIR) / "data" / "writer_shape.vdf").string());
    ASSERT_FALSE(good.empty());
    EXPECT_EQ(same(good).result, 0);
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        SCOPED_TRACE(cut);
        same(good.substr(0, cut));
    }
    uint32_t seed = 99;
    const char replacements[] = {';', '"', '!', '\n', ' ', 'X', '\0'};
    for (int round = 0; round < 60; ++round) {
        std::string text = good;
        for (int flip = 0; flip < 2; ++flip) {
            seed = seed * 1103515245u + 12345u;
            text[(seed >> 8) % text.size()] = replacements[(seed >> 4) % sizeof(replacements)];
        }
        SCOPED_TRACE(round);
        same(text);
    }
}

TEST_F(VdfTokenStreams, LongFilesWithLateErrors)
{
    // Thousands of variables: the early tokens are dropped long before the end.
    const Outcome good = same(variables(3000) + "END_VARIABLE_LIST\n");
    EXPECT_EQ(good.result, 0);
    EXPECT_EQ(std::count(good.variables.begin(), good.variables.end(), '\n'), 3000);
    for (const char *tail : {"VARIABLE x CONFIGS ; D 1; END_VARIABLE\nEND_VARIABLE_LIST\n",
                             "VARIABLE y CONFIGS c; D 1 END_VARIABLE\nEND_VARIABLE_LIST\n", ""}) {
        SCOPED_TRACE(tail);
        const Outcome bad = same(variables(3000) + tail);
        EXPECT_EQ(bad.result, 1);
        EXPECT_FALSE(bad.errors.isEmpty());
    }
}

TEST_F(VdfTokenStreams, CharactersAtTheEdgesOfTheLexer)
{
    // Line ends of every kind, bytes above 127, and tokens cut by the end of the file.
    const std::string head = "CONFIGURATION_LIST CONFIG ER ; END_CONFIGURATION_LIST\nVARIABLE_LIST\n";
    for (const std::string tail : {
             "VARIABLE a CONFIGS ER;\r\nU7 1;\r\nEND_VARIABLE\r\nEND_VARIABLE_LIST\r\n",
             "VARIABLE a CONFIGS ER;\rU7 1;\rEND_VARIABLE\rEND_VARIABLE_LIST",
             "VARIABLE \xff\x80 CONFIGS \xe9; U7 1; END_VARIABLE\nEND_VARIABLE_LIST\n",
             "VARIABLE \"unterminated CONFIGS ER; U7 1; END_VARIABLE\nEND_VARIABLE_LIST\n",
             "VARIABLE \"a\" CONFIGS ER; U7 1; END_VARIABLE\nEND_VARIABLE_LIST ! done",
             "VARIABLE \"a\nb\" CONFIGS ER; U7 1; END_VARIABLE\nEND_VARIABLE_LIST\n",
             "VARIABLE a CONFIGS ER; U7 1; END_VARIABLE\nEND_VARIABLE_LI",
             "VARIABLE a CONFIGS ER; U7 1;\tEND_VARIABLE\t\tEND_VARIABLE_LIST\t",
         }) {
        SCOPED_TRACE(tail);
        same(head + tail);
        same(tail);
    }
}

TEST_F(VdfTokenStreams, WordsWithANulByteReadAsTheirCText)
{
    // A keyword followed by a NUL byte in the same word is still that keyword, and a name is cut
    // at its NUL, as with the run time's token texts.
    same(std::string("CONFIGURATION_LIST END_CONFIGURATION_LIST\nVARIABLE_LIST\nVARIABLE na\0me CONFIGS\0x ER; "
                     "D 1; END_VARIABLE\nEND_VARIABLE_LIST\n",
                     121));
}

} // namespace
