// The reader's token handling (token window, lexer reading the input buffer itself) against the
// run time's own (common token stream, lexer reading through the input stream's functions): the
// same files, intact, damaged and large, give the same result, the same messages and the same
// model (written back).
#include "senthikinternal.h"
#include "senthiktestfiles.h"

#include <antlr3reference.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int result = -1;
    QStringList errors;
    std::string written; // the model written back, when the parse succeeded
    std::string printed; // the run time's prints of lexical errors
};

bool operator==(const Outcome& a, const Outcome& b)
{
    return a.result == b.result && a.errors == b.errors && a.written == b.written && a.printed == b.printed;
}

void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << "result " << o.result << ", errors [" << o.errors.join(" | ").toStdString() << "], "
        << o.written.size() << " bytes written, printed [" << o.printed << "]";
}

std::string readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SenthikTokenStreams : public testing::Test
{
protected:
    void TearDown() override { senthikSeams.tokenStreamNew = antlr3WindowTokenStreamNew; }

    Outcome parseWith(pANTLR3_COMMON_TOKEN_STREAM (*streamNew)(ANTLR3_UINT32, pANTLR3_TOKEN_SOURCE),
                      const std::string& file, SenthikParseType type)
    {
        senthikSeams.tokenStreamNew = streamNew;
        Outcome o;
        SenthikData data;
        testing::internal::CaptureStderr(); // lexical errors are printed by the run time
        o.result = data.parse(file.c_str(), type, false, true);
        o.printed = testing::internal::GetCapturedStderr();
        o.errors = data.GetSyntaxErrors();
        if (o.result == 0 && data.write(QString::fromStdString(m_out), "Test", "1.0"))
            o.written = readFile(m_out);
        return o;
    }

    // Parses the text both ways; the outcomes must be equal.
    Outcome same(const std::string& text, SenthikParseType type = SenthikParseFile)
    {
        const std::string file = m_dir.write("file.senthik", text);
        antlr3reference::forwardedReads = 0;
        const Outcome reference = parseWith(antlr3reference::tokenStreamNew, file, type);
        // Every character read through the stream's LA at least once (not just the run time's
        // check for the end before each token).
        EXPECT_GE(antlr3reference::forwardedReads, text.size());
        const Outcome window = parseWith(antlr3WindowTokenStreamNew, file, type);
        EXPECT_EQ(window, reference);
        return window;
    }

    SenthikTempDir m_dir;
    std::string m_out = m_dir.path() + "/out.senthik";
};

// A vector file with an access table and lines vector lines; the tail replaces END_CONFIG.
std::string vectorFile(int lines, const std::string& tail = "END_CONFIG\nEND_DATA\n")
{
    std::string text = "SYNTAX_VERSION 1.0\nDESIGN board\nREVISION A\nTEST FLASH\n\n"
                       "CONFIG cfg\n FREQ = 10000\n SERIAL_CHANNEL TAP1\n  U1 EXTEST (0000)\n END_CHANNEL\nEND_CONFIG\n"
                       "ACCESS_DESCRIPTION\n CONFIG cfg\n  USE a\n END_CONFIG\nEND_DESCRIPTION\n"
                       "ACCESS_TABLE\n";
    for (int net = 0; net < 8; ++net)
        text += "N" + std::to_string(net) + " DATA a TAP1 U1 " + std::to_string(net) + " B P" + std::to_string(net) +
                ";\n";
    text += "END_TABLE\nDATA\nOPERATION Program\n RANGE 0x0 + 0xF\nEND_OPERATION\nUSE_CONFIG cfg\n";
    for (int line = 0; line < lines; ++line) {
        text += std::to_string(line) + " USE a (0101 " + ((line & 1) ? "1100" : "0011") + ")";
        text += (line % 7 == 0) ? " ! comment\n" : "\n";
        if (line % 500 == 250)
            text += "REPEAT 2\n" + std::to_string(line) + " USE a (1111 0000)\nEND_REPEAT\nWAIT 10 US\n";
    }
    return text + tail;
}

TEST_F(SenthikTokenStreams, FixturesWithEveryStartRule)
{
    // The reader's own fixtures and the compiler's program files.
    std::vector<std::string> names;
    for (const char* name : {"full.senthik", "write_full.senthik", "data_only.senthik"})
        names.push_back(std::string(QV_SOURCE_DIR "/data/") + name);
    for (const auto& entry : std::filesystem::directory_iterator(SENTHIK_COMPILER_FIXTURES))
        if (entry.path().extension() == ".senthik")
            names.push_back(entry.path().string());
    ASSERT_GT(names.size(), 6u);
    for (const std::string& name : names) {
        const std::string text = readFile(name);
        ASSERT_FALSE(text.empty()) << name;
        for (SenthikParseType type : {SenthikParseFile, SenthikParseHeader, SenthikParseOperation, SenthikParseData,
                                      SenthikParseAccess}) {
            SCOPED_TRACE(name + " rule " + std::to_string(type));
            same(text, type);
        }
    }
}

TEST_F(SenthikTokenStreams, DamagedFiles)
{
    // Cuts and flipped bytes put the first error, and with it the token it names, anywhere.
    const std::string full = readFile(QV_SOURCE_DIR "/data/full.senthik");
    ASSERT_GT(full.size(), 1000u);
    for (size_t cut = 0; cut < full.size(); cut += 37) {
        SCOPED_TRACE(cut);
        same(full.substr(0, cut));
    }
    uint32_t seed = 4242;
    const char replacements[] = {'(', ')', '!', ';', '=', '"', '\n', ' ', '+', 'X'};
    for (int round = 0; round < 60; ++round) {
        std::string text = full;
        for (int flip = 0; flip < 2; ++flip) {
            seed = seed * 1103515245u + 12345u;
            text[(seed >> 8) % text.size()] = replacements[(seed >> 4) % sizeof(replacements)];
        }
        SCOPED_TRACE(round);
        same(text);
    }
}

TEST_F(SenthikTokenStreams, CharactersAtTheEdgesOfTheLexer)
{
    // Line ends of every kind, bytes above 127 and NUL, and tokens cut by the end of the file:
    // the lexer's direct reads must count lines and end tokens as the stream's functions do.
    const std::string head = "CONFIG cfg\n SERIAL_CHANNEL TAP1\n  U1 EXTEST (0000)\n END_CHANNEL\nEND_CONFIG\n";
    const std::string tails[] = {
        "",
        "DATA\r\nOPERATION op\r\nEND_OPERATION\r\n",
        "DATA\rOPERATION op\rEND_OPERATION\r",
        "DATA\n\xff\x80word\n",
        std::string("DATA\nUSE_CONFIG c\0fg\n", 21),
        "DATA\nUSE_CONFIG cfg\n1 USE a (01",
        "DATA\nUSE_CONFIG cfg\n1 USE a (01)x\xe9\n",
        "DATA\nUSE_CONFIG cfg\n1 USE a (01)\nEND_CONFIG\nEND_DATA",
        "!!",
        "! comment at the end",
        "!\r!!\n!!x\n= ; \"",
        "ACCESS_TABLE\nN0 DATA a TAP1 U1 0 B P0;\tEND_TABLE\t\t",
    };
    for (const std::string& tail : tails) {
        SCOPED_TRACE(tail);
        same(head + tail);
        same(tail);
    }
}

TEST_F(SenthikTokenStreams, LongFilesWhoseEarlyTokensAreDropped)
{
    // Thousands of lines: the window has dropped the early tokens long before the end, where
    // the parse ends or fails.
    const Outcome good = same(vectorFile(3000));
    EXPECT_EQ(good.result, 0);
    EXPECT_FALSE(good.written.empty());
    const struct {
        const char* tail;
        const char* kind; // the message ends with this
    } failures[] = {
        {"3000 USE a 0101\nEND_CONFIG\n", "Expected SENTHIK_TOKEN_BRAC_STRING"},
        // A lexical error after the stop is still printed.
        {"3000 USE a 0101\nEND_CONFIG\n(01", "Expected SENTHIK_TOKEN_BRAC_STRING"},
        {"", "Unexpected input"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.tail);
        const Outcome bad = same(vectorFile(3000, f.tail));
        EXPECT_EQ(bad.result, 1);
        ASSERT_EQ(bad.errors.size(), 1);
        EXPECT_TRUE(bad.errors[0].endsWith(f.kind)) << bad.errors[0].toStdString();
    }
}

} // namespace
