/* The keyword-file reader of the VURU library: the token-reader core of the keyword-file layer with
 * a caller-owned keyword array and the caller's EngineContext as its reporter. Used by the quick
 * scans of an VURU file that need no parse tree (the full parser has its own lexer).
 *
 * Keywords: the word read is compared without regard to ASCII case with the entries of the array
 * from the last to the first; the code of the first match is the result, -1 when none matches. A
 * word of digits only gives -5 without a lookup; the end of the input gives -2. The array is not
 * copied: it must outlive the reader. */
#ifndef QV_VURUTOKENREADER_H
#define QV_VURUTOKENREADER_H

#include <stdint.h>

#include "enginecontext.h"
#include "tokenreader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A reader of one file (mode 1 text, 2 standard input, other values binary), or null when the file
 * cannot be opened (not reported) or memory runs out (reported as "Memory allocation error"). */
TokenReader *TokenReader_Create(EngineContext *context, const char *fileName, const char *defaultExtension,
                                int32_t mode, const TokenKeyword *keywords, int32_t keywordCount,
                                const char *delimiters);
void TokenReader_Destroy(EngineContext *context, TokenReader *reader);
int TokenReader_SetComment(EngineContext *context, TokenReader *reader, const char *start, const char *end,
                           int toEndOfLine);
/* The next word across line ends into buffer (capacity bytes with the NUL); returns its code. */
int32_t TokenReader_NextWord(EngineContext *context, TokenReader *reader, char *buffer, int32_t capacity);

#ifdef __cplusplus
}
#endif

#endif
