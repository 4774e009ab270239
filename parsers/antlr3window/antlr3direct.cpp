// Which input streams a generated lexer may read directly (antlr3direct.h).
#include "antlr3direct.h"

namespace {

// The run time's 8-bit LA and consume, taken from a stream it makes: its functions are not
// exported by name.
struct Plain8Bit {
    ANTLR3_UCHAR (*la)(pANTLR3_INT_STREAM, ANTLR3_INT32) = nullptr;
    void (*consume)(pANTLR3_INT_STREAM) = nullptr;
};

Plain8Bit findPlain8Bit()
{
    Plain8Bit plain;
    static ANTLR3_UINT8 byte[] = {' '};
    static ANTLR3_UINT8 name[] = "8bit";
    pANTLR3_INPUT_STREAM probe = antlr3StringStreamNew(byte, ANTLR3_ENC_8BIT, 1, name);
    if (probe) {
        plain.la = probe->istream->_LA;
        plain.consume = probe->istream->consume;
        probe->close(probe);
    }
    return plain;
}

} // namespace

extern "C" ANTLR3_BOOLEAN antlr3DirectInput(pANTLR3_INPUT_STREAM input)
{
    static const Plain8Bit plain = findPlain8Bit();
    return input && input->istream && plain.la && input->istream->_LA == plain.la &&
                   input->istream->consume == plain.consume
               ? ANTLR3_TRUE
               : ANTLR3_FALSE;
}
