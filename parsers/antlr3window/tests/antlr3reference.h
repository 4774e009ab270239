// The token handling of the run time itself, for tests that compare a reader's parse with it:
// its common token stream (every token of the file read before the parse) over a lexer that
// reads its input through the input stream's LA and consume functions.
#pragma once

#include <antlr3.h>

namespace antlr3reference {

// Calls of the forwarding LA since the last reset: a lexer that reads directly makes none.
inline unsigned long forwardedReads = 0;

inline ANTLR3_UCHAR (*plainLA)(pANTLR3_INT_STREAM, ANTLR3_INT32) = nullptr;
inline void (*plainConsume)(pANTLR3_INT_STREAM) = nullptr;

inline ANTLR3_UCHAR forwardLA(pANTLR3_INT_STREAM stream, ANTLR3_INT32 i)
{
    ++forwardedReads;
    return plainLA(stream, i);
}

inline void forwardConsume(pANTLR3_INT_STREAM stream)
{
    plainConsume(stream);
}

// The lexer's input gets forwarding LA and consume functions (it is then no plain 8-bit stream
// to the lexer), and the common token stream reads the lexer.
inline pANTLR3_COMMON_TOKEN_STREAM tokenStreamNew(ANTLR3_UINT32 hint, pANTLR3_TOKEN_SOURCE source)
{
    pANTLR3_INPUT_STREAM input = static_cast<pANTLR3_LEXER>(source->super)->input;
    if (input->istream->_LA != forwardLA) {
        plainLA = input->istream->_LA;
        plainConsume = input->istream->consume;
        input->istream->_LA = forwardLA;
        input->istream->consume = forwardConsume;
    }
    return antlr3CommonTokenStreamSourceNew(hint, source);
}

} // namespace antlr3reference
