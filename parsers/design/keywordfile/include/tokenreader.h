/* Token reader over a stack of input files: the core of the keyword-file readers.
 *
 * A reader splits its input into tokens: blanks (isspace) separate tokens, the characters of the
 * single-character token set are tokens of their own, comments are skipped, and the quoted reads
 * also accept tokens in double quotes. Each read returns a code:
 *   a keyword's code (0 or more)  the token equals a keyword, ignoring ASCII case
 *   TokenCode_Other (-1)          any other token
 *   TokenCode_EndOfInput (-2)     nothing is left
 *   TokenCode_EndOfLine (-4)      the line-bound reads stopped at a line end (which stays current)
 *   TokenCode_Number (-5)         the token is made of decimal digits only
 *   TokenCode_CutQuoted (-6)      a quoted token that the end of the line or of the file cut short
 *
 * Keywords come either from a caller-built chain (KeywordList: first entry that matches wins) or
 * from a caller-owned array (TokenKeyword: searched from the last entry to the first). Neither is
 * copied: it must outlive the reader.
 *
 * The core keeps no global state and reports nothing itself except running out of memory, which it
 * announces through the reporter given at creation and answers with a null or 0 result. The
 * keyword-file layer (keywordfile.h) and other readers wrap it with their own way of reporting.
 *
 * Plain C interface, usable from C and C++. */
#ifndef QV_TOKENREADER_H
#define QV_TOKENREADER_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TokenCode_Other = -1,
    TokenCode_EndOfInput = -2,
    TokenCode_EndOfLine = -4,
    TokenCode_Number = -5,
    TokenCode_CutQuoted = -6
};

/* Reader and output modes: 1 text mode, 2 standard input (output: standard output), any other
 * value binary mode. */
enum { TokenMode_Text = 1, TokenMode_Standard = 2, TokenMode_Binary = 0 };

/* Flags of TokenReaderCore_Next. */
enum { TokenRead_LineBound = 1, TokenRead_Quoted = 2 };

/* One entry of a keyword chain: an owned copy of the name, its code, the next entry. */
typedef struct KeywordList {
    char *name;
    int32_t code;
    struct KeywordList *next;
} KeywordList;

/* One entry of a caller-owned keyword array. */
typedef struct TokenKeyword {
    const char *text;
    int32_t code;
} TokenKeyword;

/* Called when an allocation fails, with the owner given at creation. */
typedef void (*TokenReaderOutOfMemory)(void *owner);

/* One input file of the stack. The name lives in the same allocation. */
typedef struct TokenInput {
    char *fileName;
    FILE *file;
    int32_t line;    /* starts at 1 */
    int32_t current; /* starts as a blank */
    struct TokenInput *next;
} TokenInput;

typedef struct TokenReader {
    int32_t mode;
    const KeywordList *keywords;
    const TokenKeyword *keywordArray;
    int32_t keywordCount;
    char *tokenSet;     /* single-character tokens */
    int32_t lastResult; /* code of the last read */
    TokenInput *stack;  /* top first */
    /* Live copies of the top stream's name, handle, line and current character. */
    const char *fileName;
    FILE *file;
    int32_t line;
    int32_t current;
    char *commentStart;
    char *commentEnd; /* same length as commentStart, or null */
    int32_t commentToEndOfLine;
    /* Punctuation sets kept for callers that split statements; none of our readers uses them. */
    const char *punctuation;
    const char *punctuationShort;
    TokenReaderOutOfMemory outOfMemory;
    void *owner;
} TokenReader;

/* The code of the first chain entry whose name equals text ignoring ASCII case, else -1. */
int32_t KeywordList_Find(const KeywordList *list, const char *text);
/* The code of the last array entry whose text equals text ignoring ASCII case, else -1. */
int32_t TokenKeywords_Find(const TokenKeyword *keywords, int32_t count, const char *text);

/* The file name completed with a default extension: when defaultExtension is given and the name has
 * no extension (the text after the last '.' behind the last '/' or '\'), or one that differs from it
 * ignoring case, "." and the default extension are appended. A malloc'ed copy (free() it), or null
 * for a null name or when memory runs out. */
char *TokenReader_CompleteName(const char *fileName, const char *defaultExtension);

/* A reader with one input stream, or null when the file cannot be opened (reported by nobody) or
 * memory runs out (reported through outOfMemory). keywords or keywordArray may be null. */
TokenReader *TokenReaderCore_Create(TokenReaderOutOfMemory outOfMemory, void *owner, const char *fileName,
                                    const char *defaultExtension, int32_t mode, const KeywordList *keywords,
                                    const TokenKeyword *keywordArray, int32_t keywordCount, const char *tokenSet);
/* Opens a further file on top of the stack; reading goes on there and returns to the file below at
 * its end. 1 on success, 0 when the file cannot be opened or memory runs out. */
int TokenReaderCore_Push(TokenReader *reader, const char *fileName, const char *defaultExtension);
/* Replaces the comment sets. end is null or holds one end character per start character. With
 * toEndOfLine set, a start character doubled is not taken as the start of a rest-of-line comment.
 * 1 on success, 0 when memory runs out (the old sets stay). */
int TokenReaderCore_SetComment(TokenReader *reader, const char *start, const char *end, int toEndOfLine);
/* Reads the next token into buffer (capacity bytes including the NUL; at least 2). Flags:
 * TokenRead_LineBound stops at a line end, TokenRead_Quoted allows quoted tokens. */
int32_t TokenReaderCore_Next(TokenReader *reader, char *buffer, int32_t capacity, int flags);
/* Closes and frees every stream, the sets and the reader. Standard input is not closed. */
void TokenReaderCore_Destroy(TokenReader *reader);

/* The next character of the top stream (EOF at its end); a line feed read before counts a line. */
int32_t TokenReader_GetChar(TokenReader *reader);
/* The current character becomes a blank, so that the next read starts by reading the file. */
void TokenReader_Reset(TokenReader *reader);
int32_t TokenReader_LineNumber(const TokenReader *reader);
const char *TokenReader_FileName(const TokenReader *reader);
const char *TokenReader_TokenSet(const TokenReader *reader);

#ifdef __cplusplus
}
#endif

#endif
