/* Direct character reads for generated ANTLR 3 C lexers (antlr3direct.cpp).
 *
 * The run time's lexers read every character through the input stream's LA and consume function
 * pointers, several calls a character. Over the run time's own 8-bit stream those functions only
 * look at the stream's buffer fields, so a lexer may read the buffer itself and get the same
 * characters, lines and positions. antlr3DirectInput tells whether a stream is such a stream;
 * antlr3directlexer.h puts the reads into a generated lexer. */
#ifndef QV_ANTLR3DIRECT_H
#define QV_ANTLR3DIRECT_H

#include <antlr3.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The run time's 8-bit LA, consume and index (the address of the next character), found when
   the program starts (null if the run time could not make a stream then: no stream is read
   directly). */
typedef struct {
    ANTLR3_UCHAR (*la)(pANTLR3_INT_STREAM, ANTLR3_INT32);
    void (*consume)(pANTLR3_INT_STREAM);
    ANTLR3_MARKER (*index)(pANTLR3_INT_STREAM);
} ANTLR3_PLAIN_8BIT;
extern ANTLR3_PLAIN_8BIT antlr3Plain8Bit;

#ifdef __cplusplus
}
#endif

/* True when input reads and consumes with the run time's own 8-bit functions: not a UTF-8/16/32
   stream, nor one whose LA folds case or was replaced by a program. */
static inline ANTLR3_BOOLEAN antlr3DirectInput(pANTLR3_INPUT_STREAM input)
{
    return input && input->istream && antlr3Plain8Bit.la && input->istream->_LA == antlr3Plain8Bit.la &&
                   input->istream->consume == antlr3Plain8Bit.consume
               ? ANTLR3_TRUE
               : ANTLR3_FALSE;
}

/* The run time's 8-bit LA: the character i ahead (1 the next), EOF past the end. */
static inline ANTLR3_UCHAR antlr3DirectLA(pANTLR3_INPUT_STREAM input, ANTLR3_INT32 i)
{
    const pANTLR3_UINT8 at = (pANTLR3_UINT8)input->nextChar + i - 1;
    return at >= (pANTLR3_UINT8)input->data + input->sizeBuf ? ANTLR3_CHARSTREAM_EOF : (ANTLR3_UCHAR)*at;
}

/* The run time's 8-bit consume: one character on, counting lines at the stream's newline
   character; nothing at the end. */
static inline void antlr3DirectConsume(pANTLR3_INPUT_STREAM input)
{
    const pANTLR3_UINT8 at = (pANTLR3_UINT8)input->nextChar;
    if (at >= (pANTLR3_UINT8)input->data + input->sizeBuf)
        return;
    input->charPositionInLine++;
    if ((ANTLR3_UCHAR)*at == input->newlineChar) {
        input->line++;
        input->charPositionInLine = 0;
        input->currentLine = (void *)(at + 1);
    }
    input->nextChar = (void *)(at + 1);
}

#endif
