/* Keyword tokenizer and message output of the netlist converters.
 *
 * The tokenizer reads one file at a time: white space separates words, each character of the
 * delimiter set is a token of its own, an optional comment character starts a comment that runs to
 * the end of its line, and every token is looked up in the reader's keyword table. Its state
 * (look-ahead character, line counter, delimiters, comment character) is process-wide. The first
 * token read after ResetTokenizer at the start of a file passes over a UTF-8 byte-order mark there.
 *
 * Messages are lines stamped with the tokenizer's line number. They go either to standard output
 * (the console converters) or, in the library variant, to the message callback of a registered
 * engine context. */
#ifndef QV_NETCONV_CONVERTER_MESSAGES_H
#define QV_NETCONV_CONVERTER_MESSAGES_H

#include <stdint.h>
#include <stdio.h>

#include "enginecontext.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KeywordEntry {
    const char *text;
    int code;
} KeywordEntry;

/* Lookup results besides the table's own codes. */
enum { Keyword_None = -1, Keyword_EndOfFile = -2 };

/* The comment character that means "none". */
enum { CommentChar_None = -1 };

int SetDelimiters(const char *delimiters);
int SetCommentChar(int character);
void ResetTokenizer(void);
void ResetLineCounter(void);
void SetLineCounter(int line);
int GetLineCounter(void);
int NextToken(FILE *file, char *buffer, int capacity, const KeywordEntry *table, int count);
int NextTokenWith(FILE *file, char *buffer, int capacity, const KeywordEntry *table, int count,
                  const char *delimiters);
void SkipLine(FILE *file);
int LookupKeyword(const KeywordEntry *table, int count, const char *text);

/* What was wrong with the last token read (NextToken, NextTokenWith, NextQuotedText): nothing, a
 * NUL byte in its text (which a C string would end there), or a word longer than the capacity
 * allowed (the rest of the word then comes as the next token). The tokens themselves are unchanged;
 * a reader that must not merge or split names checks this after each token. */
enum { TokenFault_None = 0, TokenFault_Nul = 1, TokenFault_TooLong = 2 };
int LastTokenFault(void);
/* Reports the last token's fault, if any, as an error stamped with the current line ("Illegal NUL
 * character in a word.", or "Word longer than %d characters." with capacity - 1); 1 when there was
 * one, else 0. */
int ReportTokenFault(int capacity);

/* Message types. */
enum {
    ConverterMessage_Text = 0,
    ConverterMessage_Status = 1,
    ConverterMessage_Error = 2,
    ConverterMessage_Warning = 3,
    ConverterMessage_Debug = 4
};

/* The longest message text and line, without the terminating NUL. */
enum { ConverterMessage_MaxLength = 4095 };

/* Formats one message line and hands it to the selected output. */
void FormatConverterMessage(int type, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* The two outputs: standard output (console variant) and the registered engine context's callback
 * (library variant, kinds 4 for text, status and unknown types, 0 for errors, 1 for warnings, 3 for
 * debug lines). */
void PrintConverterText(int type, const char *line);
void SendConverterMessage(int type, const char *line);

/* Chooses the output of FormatConverterMessage; the console variant is chosen at start. */
enum { ConverterOutput_Console = 0, ConverterOutput_Library = 1 };
void SelectConverterOutput(int output);
/* Registers the engine context of the library variant (null: none, messages are dropped). */
void RegisterConverterEngineContext(EngineContext *context);

/* The debug switch: off at start; debug lines are composed only while it is on. */
void SetConverterDebug(int on);
int ConverterDebugEnabled(void);

/* The message callback of the console converters' engine context: writes the text, if any, to the
 * stream given as user data. */
int ConsoleSinkPrint(void *userData, const EngineMessage *message);

#ifdef __cplusplus
}

#include <new>
#include <string>

/* Runs a reading (a callable returning its result); one whose records or working tables could not
 * get room (std::bad_alloc from its containers) fails as one whose record could not be made:
 * "Out of memory." and -1. The readers' entry points and the front end share it. */
template <class Read>
int ReadOrOutOfMemory(Read &&read)
{
    try {
        return read();
    } catch (const std::bad_alloc &) {
        FormatConverterMessage(ConverterMessage_Error, "Out of memory.");
        return -1;
    }
}

/* Reads the rest of a quoted text after its opening quote was returned as a token: the text runs to
 * the closing quote on the same line (which is consumed) or to the end of the line or file; \" and \\
 * stand for a quote and a backslash. Returns false at end of file before any character. */
bool NextQuotedText(FILE *file, std::string &text);
/* The same read with backslash escapes on or off; `closed` (when given) tells whether the closing
 * quote was met. */
bool NextQuotedText(FILE *file, std::string &text, bool escapes, bool *closed);
#endif

#endif
