// A lexer reads an input buffer itself only when the stream's own functions would read it byte
// by byte without changing the characters.
#include <antlr3direct.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns just what the run time's LA returns, but from another address. antlr3DirectInput
// compares function pointers, not results, so a stream with this LA must be refused.
ANTLR3_UCHAR otherLA(pANTLR3_INT_STREAM stream, ANTLR3_INT32 i)
{
    return antlr3Plain8Bit.la(stream, i);
}

TEST(Antlr3DirectInput, OnlyThePlain8BitStream)
{
    // The streams get sizeof text - 1 = 7 bytes, leaving out the literal's closing NUL.
    static ANTLR3_UINT8 text[] = "abc\ndef";
    static ANTLR3_UINT8 name[] = "t";
    const struct {
        const char *what;
        ANTLR3_UINT32 encoding;
        void (*change)(pANTLR3_INPUT_STREAM);
        bool direct;
    } cases[] = {
        {"8-bit", ANTLR3_ENC_8BIT, nullptr, true},
        {"8-bit folding case", ANTLR3_ENC_8BIT, [](pANTLR3_INPUT_STREAM in) { in->setUcaseLA(in, ANTLR3_TRUE); },
         false},
        {"8-bit with a program's LA", ANTLR3_ENC_8BIT, [](pANTLR3_INPUT_STREAM in) { in->istream->_LA = otherLA; },
         false},
        {"UTF-8", ANTLR3_ENC_UTF8, nullptr, false},
        {"UTF-16", ANTLR3_ENC_UTF16, nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(text, c.encoding, sizeof text - 1, name);
        ASSERT_NE(input, nullptr);
        // The change must come before the check, which looks at the stream's pointers as they are
        // at the call; a null change leaves the stream as it was made.
        if (c.change)
            c.change(input);
        EXPECT_EQ(antlr3DirectInput(input) == ANTLR3_TRUE, c.direct);
        input->close(input);
    }
    // A null input is answered before its istream is touched.
    EXPECT_FALSE(antlr3DirectInput(nullptr));
}

// Distance from the stream's own buffer start, so that two streams' positions compare equal even
// if their buffers lie at different addresses.
long offset(pANTLR3_INPUT_STREAM input, void *at)
{
    return static_cast<pANTLR3_UINT8>(at) - static_cast<pANTLR3_UINT8>(input->data);
}

TEST(Antlr3DirectInput, ReadsAsTheStreamDoes)
{
    // Lines, positions and the line start move as the run time's consume moves them, at the
    // stream's newline character; bytes above 127 are characters, not the end.
    std::string bytes = "ab\r\ncd\n\n\xff\x80 x";
    // Appended by itself because a NUL inside the literal would end the string there; it must read
    // as a character, not as the end.
    bytes.push_back('\0');
    bytes += "y\n";
    static ANTLR3_UINT8 name[] = "t";
    // With '\n' the 15 bytes hold four line ends (offsets 3, 6, 7 and 14), with '\r' only one
    // (offset 2).
    for (ANTLR3_UINT32 newline : {ANTLR3_UINT32('\n'), ANTLR3_UINT32('\r')}) {
        pANTLR3_INPUT_STREAM direct = antlr3StringStreamNew(reinterpret_cast<pANTLR3_UINT8>(bytes.data()),
                                                            ANTLR3_ENC_8BIT, bytes.size(), name);
        pANTLR3_INPUT_STREAM called = antlr3StringStreamNew(reinterpret_cast<pANTLR3_UINT8>(bytes.data()),
                                                            ANTLR3_ENC_8BIT, bytes.size(), name);
        direct->SetNewLineChar(direct, newline);
        called->SetNewLineChar(called, newline);
        // Step 15 is the first at the end; steps 16 and 17 show that consuming there changes
        // nothing.
        for (size_t step = 0; step <= bytes.size() + 2; ++step) {
            SCOPED_TRACE(step);
            // Looking ahead meets the end early: at step 13, ahead 3 is offset 15, already EOF.
            for (ANTLR3_INT32 ahead : {1, 2, 3})
                EXPECT_EQ(antlr3DirectLA(direct, ahead), called->istream->_LA(called->istream, ahead));
            EXPECT_EQ(offset(direct, direct->nextChar), offset(called, called->nextChar));
            EXPECT_EQ(direct->line, called->line);
            EXPECT_EQ(direct->charPositionInLine, called->charPositionInLine);
            EXPECT_EQ(offset(direct, direct->currentLine), offset(called, called->currentLine));
            antlr3DirectConsume(direct);
            called->istream->consume(called->istream);
        }
        direct->close(direct);
        called->close(called);
    }
}

} // namespace
