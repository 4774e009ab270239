// The run time's 8-bit stream functions that a generated lexer compares its input's with
// (antlr3direct.h).
#include "antlr3direct.h"

namespace {

// Taken from a stream the run time makes: its functions are not exported by name.
ANTLR3_PLAIN_8BIT findPlain8Bit()
{
    ANTLR3_PLAIN_8BIT plain = {nullptr, nullptr, nullptr};
    static ANTLR3_UINT8 byte[] = {' '};
    static ANTLR3_UINT8 name[] = "8bit";
    pANTLR3_INPUT_STREAM probe = antlr3StringStreamNew(byte, ANTLR3_ENC_8BIT, 1, name);
    if (probe) {
        plain.la = probe->istream->_LA;
        plain.consume = probe->istream->consume;
        plain.index = probe->istream->index;
        probe->close(probe);
    }
    return plain;
}

} // namespace

ANTLR3_PLAIN_8BIT antlr3Plain8Bit = findPlain8Bit();
