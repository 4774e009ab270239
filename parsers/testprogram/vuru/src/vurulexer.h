/* VURU lexer: cuts an VURU file into tokens for the grammar (vuru.y).
 *
 * Written by hand. All state is module-wide (one parse at a time). The lexer reads the main file
 * given by VuruLexer_SetInput and the files that #include directive lines name; a carriage return
 * before a line feed belongs to the line end (main and included files alike).
 *
 * Token codes: a keyword's code (the grammar's K_* tokens), V_NAME, V_STRING, V_INTEGER, V_REAL,
 * any other single character as its own code, 0 at the end of the input, -1 when the token text
 * overflows or memory runs out (the parser takes -1 as the end of the input). The value of a name,
 * string, integer or real token is left in vuruLexer.value, in blocks of the VURU pool
 * (vurupool.h); whoever takes the token owns it (VuruLexer_FreeValue frees it). */
#ifndef QV_VURULEXER_H
#define QV_VURULEXER_H

#include <stdint.h>
#include <stdio.h>

#include "enginecontext.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Radix codes of an integer token. */
enum {
    VuruRadix_Binary = 16,
    VuruRadix_ThreeValued = 17,
    VuruRadix_Octal = 18,
    VuruRadix_Decimal = 19,
    VuruRadix_Hex = 20
};

/* The token text buffer holds 5,120 characters and the NUL. */
enum { VuruLexer_TextMax = 5120, VuruLexer_NestingLimit = 10, VuruLexer_DirectiveMax = 80 };

/* The value of an integer token. */
typedef struct VuruNumber {
    int32_t value;
    int32_t radix;
    char *text; /* as written, minus sign included, without 0x / 0t and without the b suffix */
} VuruNumber;

typedef union VuruTokenValue {
    char *text;         /* names (case kept) and strings */
    VuruNumber *number; /* integers */
    double *real;       /* reals */
} VuruTokenValue;

/* One included file: its path as opened, and its read position while a deeper file is read. */
typedef struct VuruIncludeFrame {
    char *path;
    long position;
    struct VuruIncludeFrame *next; /* the next outer frame */
} VuruIncludeFrame;

typedef struct VuruLexerState {
    EngineContext *context; /* of the current parse: reports and allocations */
    FILE *file;             /* the file being read */
    FILE *mainFile;         /* the main file, also while an included file is read */
    VuruIncludeFrame *frames; /* innermost first */
    int32_t depth;          /* 0 while the main file is read */
    int32_t nestingLimit;
    int32_t line;   /* from 1 */
    int32_t column; /* from 1: the column of the next character */
    int32_t pushed; /* 1 when pushedChar holds a pushed-back character */
    int32_t pushedChar;
    int32_t ended; /* the input ended early (an outer included file changed) */
    char text[VuruLexer_TextMax + 1]; /* the text of the last name, string or number */
    int32_t nameMode; /* set by the parser; cleared after every token */
    VuruTokenValue value;
} VuruLexerState;

extern VuruLexerState vuruLexer;

/* Binds the context and the main file (the caller opens and closes it). */
void VuruLexer_SetInput(EngineContext *context, FILE *mainFile);
/* Line and column to 1, no pushed-back character, empty token text, no include frames (included
 * files are closed), depth 0, nesting limit 10; the main file is not touched. */
void VuruLexer_Reset(void);
/* Closes every included file and drops the frames; the main file becomes current again. */
void VuruLexer_CloseIncludes(void);
int VuruLexer_NextToken(void);
/* The next character, 0 at the end of the file (a NUL byte also reads as the end). */
int VuruLexer_ReadChar(void);
void VuruLexer_PushBack(int c);
/* Frees the value that the token of the given code carries (nothing for other tokens). */
void VuruLexer_FreeValue(int token, VuruTokenValue value);
/* The code of the keyword spelled by the upper-cased word, 0 when none. */
int VuruKeyword_Lookup(const char *word);

/* Integer conversions of a text with an optional leading minus sign; they stop at the first
 * character that is not a digit of the notation. */
int32_t VuruNumber_Binary(const char *text);
int32_t VuruNumber_ThreeValued(const char *text);
int32_t VuruNumber_Octal(const char *text);
int32_t VuruNumber_Hex(const char *text);

#ifdef __cplusplus
}
#endif

#endif
