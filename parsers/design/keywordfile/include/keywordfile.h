// Keyword-file layer: message delivery through the host's message sink, allocation that reports
// failure, keyword chains, the token reader with the sink as its reporter, and output files opened
// with a default extension and an optional backup of the previous file.
//
// Every operation takes the host's MessageSink first (it may be null for the string operations).
// The sink leads to the caller's EngineContext, whose verbosity filters the messages and whose
// callback receives them, unless the sink has a callback of its own.
#ifndef QV_KEYWORDFILE_H
#define QV_KEYWORDFILE_H

#include "messagesink.h"
#include "tokenreader.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>

// ---- Allocation and strings ----

// A zero-filled block, or null after ReaderBase_OutOfMemory.
void *ReaderBase_Alloc(MessageSink *sink, size_t size);
// Frees a non-null block of ReaderBase_Alloc or ReaderBase_StrDup.
void ReaderBase_Free(MessageSink *sink, void *block);
// A copy in a new block; null for a null text or when allocation fails.
char *ReaderBase_StrDup(MessageSink *sink, const char *text);
// 1 when both texts are non-null and equal (case-sensitive / ignoring ASCII case), else 0.
int ReaderBase_StrEqual(const char *a, const char *b);
int ReaderBase_StrEqualNoCase(const char *a, const char *b);

// ---- Messages ----
//
//   operation                 kind level number value  counted when delivered
//   ReaderBase_Error           0     1     0      1     errors
//   ReaderBase_Warning         1     2     0      1     warnings
//   ReaderBase_Info            3     4     0      1     -
//   ReaderBase_OutOfMemory     0     0     1      1     errors
//
// Each returns true when the item was delivered. A null sink or a null text delivers nothing.
bool ReaderBase_Error(MessageSink *sink, const QString &text);
bool ReaderBase_Warning(MessageSink *sink, const QString &text);
bool ReaderBase_Info(MessageSink *sink, const QString &text);
bool ReaderBase_OutOfMemory(MessageSink *sink);
// Builds an item with the given fields and delivers it; counts nothing.
bool ReaderBase_Send(MessageSink *sink, int32_t kind, int32_t level, int32_t number, int32_t value,
                     const QString &text, const QString &extra = QString());

// Delivers one item: dropped (false) when its level is above the context's verbosity (no context
// counts as verbosity 0); then the sink's own callback or else the context's callback receives it
// (false when there is neither). A non-null extra text follows as a second message of kind 5.
bool EngineContext_Deliver(MessageSink *sink, EngineMessageItem *item);

// ---- Keyword chains ----

// Appends a copy of name with its code at the tail. Refuses (0) a null list head, a null name or a
// negative code; 0 also when memory runs out. 1 on success.
int KeywordList_Add(MessageSink *sink, KeywordList **list, const char *name, int32_t code);
// Frees every entry and nulls the head.
void KeywordList_Free(MessageSink *sink, KeywordList **list);

// ---- Token reader (see tokenreader.h for the codes) ----

// A reader with one input stream, or null when the file cannot be opened (no message) or memory
// runs out ("Memory allocation error").
TokenReader *TokenReader_Create(MessageSink *sink, const char *fileName, const char *defaultExtension, int32_t mode,
                                const KeywordList *keywords, const char *tokenSet);
int TokenReader_SetComment(MessageSink *sink, TokenReader *reader, const char *start, const char *end,
                           int toEndOfLine);
// Next token across line ends.
int32_t TokenReader_NextWord(MessageSink *sink, TokenReader *reader, char *buffer, int32_t capacity);
// Next token on the current line; TokenCode_EndOfLine at its end.
int32_t TokenReader_NextWordOnLine(MessageSink *sink, TokenReader *reader, char *buffer, int32_t capacity);
// The two reads above with quoted tokens allowed.
int32_t TokenReader_NextQuoted(MessageSink *sink, TokenReader *reader, char *buffer, int32_t capacity);
int32_t TokenReader_NextQuotedOnLine(MessageSink *sink, TokenReader *reader, char *buffer, int32_t capacity);
void TokenReader_Destroy(MessageSink *sink, TokenReader *reader);

// ---- Output files ----

struct OutputFileStream
{
    char *fileName; // completed name
    FILE *file;
    int32_t line;
};

struct OutputFile
{
    int32_t mode;
    OutputFileStream *stream;
    const char *fileName;
    FILE *file;
    int32_t failed; // a write failed
};

// Flags of CreateOutputFile.
enum { OutputFile_Replace = 1, OutputFile_Backup = 2, OutputFile_Append = 4 };
// Out-codes of CreateOutputFile.
enum {
    OutputFile_Done = 0,
    OutputFile_NoMemory = 1,
    OutputFile_NotReplaceable = 2, // exists and is not writable, or OutputFile_Replace is clear
    OutputFile_CannotOpen = 4,
    OutputFile_BackupFailed = 8
};

// Opens fileName completed with defaultExtension ("w"/"wb", or "a"/"ab" with OutputFile_Append;
// mode 2 writes to standard output). With OutputFile_Backup an existing file is kept under the
// backup name (out.adp: out.!dp; "name.": "name.!"; no extension: "name.!"). Null with the out-code
// set on failure; nothing is reported.
OutputFile *CreateOutputFile(MessageSink *sink, const char *fileName, const char *defaultExtension, int32_t mode,
                             int32_t flags, int32_t *outCode);
// Formats the text and writes it whole, however long. The number of bytes written, or -1.
int OutputFile_Print(OutputFile *output, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Writes a text as it stands.
int OutputFile_Write(OutputFile *output, const char *text);
// The completed name of the open file.
const char *OutputFile_FileName(const OutputFile *output);
// Closes and frees every stream and the record. 0 when everything was written, -1 when a write or
// the close failed.
int OutputFile_Close(MessageSink *sink, OutputFile *output);

#endif // QV_KEYWORDFILE_H
