// Failure paths of SenthikData::parse that only an exhausted memory reaches, through the seams.
#include "senthikinternal.h"
#include "senthiktestfiles.h"

#include <gtest/gtest.h>

namespace {

// Swaps single entries of the global senthikSeams table and parses a tiny file; the table outlives
// each test, so it is saved before and put back after.
class SenthikSeams : public testing::Test
{
protected:
    void SetUp() override { m_saved = senthikSeams; }
    void TearDown() override { senthikSeams = m_saved; }

    // Returns the messages of one parse; the header must be null exactly when the expected result
    // is nonzero.
    QStringList parseFails(int expected = 1)
    {
        SenthikTempDir dir;
        m_name = dir.write("file.senthik", "SYNTAX_VERSION 1\nDESIGN d\nREVISION r\nTEST t\n");
        SenthikData data;
        EXPECT_EQ(data.parse(m_name.c_str(), SenthikParseFile, true, true), expected);
        EXPECT_EQ(data.header == nullptr, expected != 0);
        return data.GetSyntaxErrors();
    }

    SenthikParseSeams m_saved{};
    std::string m_name;
};

TEST_F(SenthikSeams, FileBufferAllocationFails)
{
    senthikSeams.allocate = [](size_t) -> void* { return nullptr; };
    // Runs as its own statement because it sets m_name, which the expected message below contains;
    // operands of one comparison have no fixed order.
    const QStringList errors = parseFails();
    EXPECT_EQ(errors, QStringList{QString::fromStdString("Unable to open file '" + m_name + "' due to malloc failure")});
}

TEST_F(SenthikSeams, ConstructorsFail)
{
    senthikSeams.lexerNew = [](pANTLR3_INPUT_STREAM) -> psenthikLexer { return nullptr; };
    EXPECT_EQ(parseFails(), QStringList{"Unable to create the lexer due to malloc failure"});
    // Without this reset the lexer would still fail and hide the token stream's failure.
    senthikSeams = m_saved;
    senthikSeams.tokenStreamNew = [](ANTLR3_UINT32, pANTLR3_TOKEN_SOURCE) -> pANTLR3_COMMON_TOKEN_STREAM {
        return nullptr;
    };
    EXPECT_EQ(parseFails(), QStringList{"Out of memory trying to allocate token stream"});
    senthikSeams = m_saved;
    senthikSeams.parserNew = [](pANTLR3_COMMON_TOKEN_STREAM) -> psenthikParser { return nullptr; };
    EXPECT_EQ(parseFails(), QStringList{"Fatal parser error, parsing aborted"});
}

// Control case: with no seam replaced, the same text gives 0 and no messages.
TEST_F(SenthikSeams, SeamsInPlaceParse)
{
    EXPECT_TRUE(parseFails(0).isEmpty());
}

} // namespace
