// Keyword-file layer: see keywordfile.h.
#include "keywordfile.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

EngineContext *engineOf(const MessageSink *sink)
{
    // Null when either the sink or its context is missing. EngineContext_Deliver then works with
    // verbosity 0, no user data and no context callback.
    return (sink && sink->context) ? sink->context->engine : nullptr;
}

// The UTF-8 form of a message, as every text of the suite reaches a caller (a file name in it
// reads as the file system spells it), cut to what an engine message carries: never inside a
// character.
QByteArray messageBytes(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // One byte of EngineMessage_TextSize is left for the closing NUL.
    if (bytes.size() > EngineMessage_TextSize - 1) {
        qsizetype end = EngineMessage_TextSize - 1;
        // bytes[end] is the first byte to be dropped. If it is a UTF-8 continuation byte (binary
        // 10xxxxxx), the cut would split a character, so end moves back to that character's lead
        // byte, which is dropped too. With a cut at 10 and a two-byte character at 9 and 10, the
        // text ends after 9 bytes.
        while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            --end;
        bytes.truncate(end);
    }
    return bytes;
}

// Adapter from the core's untyped owner to the sink. It relies on the owner being a MessageSink,
// which TokenReader_Create, TokenReader_SetComment and nextToken see to.
void sinkOutOfMemory(void *owner)
{
    ReaderBase_OutOfMemory(static_cast<MessageSink *>(owner));
}

// Shared body of the four reads below, which differ only in their flags. The sink stays on the
// reader as its owner after the call, so a later TokenReaderCore_Push reports to the sink passed
// last. A null reader gives TokenCode_EndOfInput.
int32_t nextToken(MessageSink *sink, TokenReader *reader, char *buffer, int32_t capacity, int flags)
{
    if (reader)
        reader->owner = sink;
    return TokenReaderCore_Next(reader, buffer, capacity, flags);
}

// Looks at the permission bits of owner, group and others together, not at the rights of this
// process; whether the file really opens is left to fopen.
bool writable(const struct stat &info)
{
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Frees the records and the name but closes nothing: a file that is open must be closed before
// this call. The name is freed once, through the stream, because output->fileName is only an alias
// of it.
void freeOutput(OutputFile *output)
{
    if (!output)
        return;
    if (output->stream) {
        std::free(output->stream->fileName);
        std::free(output->stream);
    }
    std::free(output);
}

} // namespace

void *ReaderBase_Alloc(MessageSink *sink, size_t size)
{
    // The block comes zeroed, and KeywordList_Add and CreateOutputFile rely on that for the fields
    // they do not set. A size of 0 becomes 1, so that null can only mean that memory ran out.
    void *block = std::calloc(1, size ? size : 1);
    if (!block)
        ReaderBase_OutOfMemory(sink);
    return block;
}

void ReaderBase_Free(MessageSink *, void *block)
{
    if (block)
        std::free(block);
}

// Null has two meanings here: a null text, which is not reported, and a failed allocation, which
// ReaderBase_Alloc has already reported. The caller frees the copy.
char *ReaderBase_StrDup(MessageSink *sink, const char *text)
{
    if (!text)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char *copy = static_cast<char *>(ReaderBase_Alloc(sink, size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

// Null equals nothing, not even another null.
int ReaderBase_StrEqual(const char *a, const char *b)
{
    return a && b && std::strcmp(a, b) == 0;
}

int ReaderBase_StrEqualNoCase(const char *a, const char *b)
{
    if (!a || !b)
        return 0;
    for (; *a && *b; ++a, ++b) {
        int ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb)
            return 0;
    }
    // The loop ends at the first NUL of either text, so this holds only when both end together:
    // "tab" against "table" compares NUL with 'l' and fails.
    return *a == *b;
}

// Returns true only when a callback was called; ReaderBase_Error, ReaderBase_Warning and
// ReaderBase_OutOfMemory count on the strength of that result.
bool EngineContext_Deliver(MessageSink *sink, EngineMessageItem *item)
{
    if (!item)
        return false;
    EngineContext *engine = engineOf(sink);
    const int32_t verbosity = engine ? engine->verbosity : 0;
    // Higher levels need higher verbosity. At verbosity 2 errors (1) and warnings (2) pass and
    // progress texts (4) are dropped; without an engine only level 0 or lower passes, which the
    // out-of-memory message uses.
    if (item->level > verbosity)
        return false;
    void *userData = engine ? engine->messageUserData : nullptr;
    MessageSinkCallback own = sink ? sink->callback : nullptr;
    EngineMessageCallback contextCallback = engine ? engine->messageCallback : nullptr;
    if (!own && !contextCallback)
        return false;
    // The sink's own callback takes precedence over the context's. The cast for the context's
    // callback depends on the item beginning with the same fields as EngineMessage, which the
    // static_asserts in messagesink.h check.
    auto call = [&](const EngineMessageItem *message) {
        if (own)
            own(userData, message);
        else
            contextCallback(userData, reinterpret_cast<const EngineMessage *>(message));
    };
    call(item);
    // The extra text follows as a second item of kind remark, with the level, number and value of
    // the first. An extra that is empty but not null is sent as well. The second item's own extra
    // stays null.
    if (!item->extra.isNull()) {
        const QByteArray bytes = messageBytes(item->extra);
        EngineMessageItem second{};
        second.kind = EngineMessage_Remark;
        second.level = item->level;
        second.number = item->number;
        second.value = item->value;
        second.text = bytes.constData();
        second.message = item->extra;
        call(&second);
    }
    return true;
}

bool ReaderBase_Send(MessageSink *sink, int32_t kind, int32_t level, int32_t number, int32_t value,
                     const QString &text, const QString &extra)
{
    if (!sink || text.isNull())
        return false;
    // item.text points into this array, so it has to live until the delivery has returned.
    const QByteArray bytes = messageBytes(text);
    EngineMessageItem item{};
    item.kind = kind;
    item.level = level;
    item.number = number;
    item.text = bytes.constData();
    item.value = value;
    item.reserved = 0;
    item.message = text;
    item.extra = extra;
    return EngineContext_Deliver(sink, &item);
}

bool ReaderBase_Error(MessageSink *sink, const QString &text)
{
    const bool delivered = ReaderBase_Send(sink, EngineMessage_Error, 1, 0, 1, text);
    // Only a delivered error is counted. One that the verbosity holds back, or that has no
    // callback to go to, leaves errorCount as it was. Delivery implies a sink, so only the context
    // needs a test.
    if (delivered && sink->context)
        ++sink->context->errorCount;
    return delivered;
}

bool ReaderBase_Warning(MessageSink *sink, const QString &text)
{
    const bool delivered = ReaderBase_Send(sink, EngineMessage_Warning, 2, 0, 1, text);
    if (delivered && sink->context)
        ++sink->context->warningCount;
    return delivered;
}

bool ReaderBase_Info(MessageSink *sink, const QString &text)
{
    return ReaderBase_Send(sink, EngineMessage_Progress, 4, 0, 1, text);
}

bool ReaderBase_OutOfMemory(MessageSink *sink)
{
    // Level 0 lets this message through at verbosity 0, where ReaderBase_Error with its level 1 is
    // dropped. It counts as an error like the others.
    const bool delivered = ReaderBase_Send(sink, EngineMessage_Error, 0, 1, 1,
                                           QCoreApplication::translate("ReaderBase", "Memory allocation error"));
    if (delivered && sink->context)
        ++sink->context->errorCount;
    return delivered;
}

int KeywordList_Add(MessageSink *sink, KeywordList **list, const char *name, int32_t code)
{
    // Negative codes are refused because the reads return negative values for their own results,
    // such as -1 for a token that is no keyword.
    if (!list || !name || code < 0)
        return 0;
    KeywordList *entry = static_cast<KeywordList *>(ReaderBase_Alloc(sink, sizeof(KeywordList)));
    if (!entry)
        return 0;
    entry->name = ReaderBase_StrDup(sink, name);
    if (!entry->name) {
        ReaderBase_Free(sink, entry);
        return 0;
    }
    entry->code = code;
    // tail points at the link to be filled, either the caller's head or the last entry's next, so
    // an empty list needs no case of its own. Because entries go to the end and KeywordList_Find
    // takes the first match, the earlier of two equal names wins.
    KeywordList **tail = list;
    while (*tail)
        tail = &(*tail)->next;
    *tail = entry;
    return 1;
}

void KeywordList_Free(MessageSink *sink, KeywordList **list)
{
    if (!list)
        return;
    // The head moves on before its entry is freed, and the caller's pointer ends as null. A reader
    // keeps the chain without copying it, so no read may follow on a reader that still uses it.
    while (KeywordList *entry = *list) {
        *list = entry->next;
        ReaderBase_Free(sink, entry->name);
        ReaderBase_Free(sink, entry);
    }
}

TokenReader *TokenReader_Create(MessageSink *sink, const char *fileName, const char *defaultExtension, int32_t mode,
                                const KeywordList *keywords, const char *tokenSet)
{
    // The null array makes the core look words up in the chain.
    return TokenReaderCore_Create(sinkOutOfMemory, sink, fileName, defaultExtension, mode, keywords, nullptr, 0,
                                  tokenSet);
}

int TokenReader_SetComment(MessageSink *sink, TokenReader *reader, const char *start, const char *end, int toEndOfLine)
{
    if (reader)
        reader->owner = sink;
    return TokenReaderCore_SetComment(reader, start, end, toEndOfLine);
}

int32_t TokenReader_NextWord(MessageSink *sink, TokenReader *reader, char *buffer, int32_t capacity)
{
    // Without flags the read passes over line ends, and a double quote is an ordinary character of
    // a word.
    return nextToken(sink, reader, buffer, capacity, 0);
}

int32_t TokenReader_NextWordOnLine(MessageSink *sink, TokenReader *reader, char *buffer, int32_t capacity)
{
    // TokenCode_EndOfLine leaves the line end current, so a repeated call returns it again. A read
    // without the line bound, or TokenReader_GetChar, moves past it.
    return nextToken(sink, reader, buffer, capacity, TokenRead_LineBound);
}

int32_t TokenReader_NextQuoted(MessageSink *sink, TokenReader *reader, char *buffer, int32_t capacity)
{
    return nextToken(sink, reader, buffer, capacity, TokenRead_Quoted);
}

int32_t TokenReader_NextQuotedOnLine(MessageSink *sink, TokenReader *reader, char *buffer, int32_t capacity)
{
    // An unclosed quote gives TokenCode_CutQuoted; when a line end cut it, the next call of this
    // read returns TokenCode_EndOfLine, as that line end is still current.
    return nextToken(sink, reader, buffer, capacity, TokenRead_Quoted | TokenRead_LineBound);
}

void TokenReader_Destroy(MessageSink *, TokenReader *reader)
{
    TokenReaderCore_Destroy(reader);
}

OutputFile *CreateOutputFile(MessageSink *sink, const char *fileName, const char *defaultExtension, int32_t mode,
                             int32_t flags, int32_t *outCode)
{
    int32_t ignored = 0;
    // Binding to a local when outCode is null lets each exit below set the code without a test.
    int32_t &code = outCode ? *outCode : ignored;
    code = OutputFile_Done;
    if (!fileName && mode != TokenMode_Standard) {
        code = OutputFile_CannotOpen;
        return nullptr;
    }

    OutputFile *output = static_cast<OutputFile *>(ReaderBase_Alloc(sink, sizeof(OutputFile)));
    // Each allocation is tried only if the one before succeeded, so the single test of completed
    // covers all three. ReaderBase_Alloc and ReaderBase_StrDup report their own failures.
    OutputFileStream *stream = output ? static_cast<OutputFileStream *>(ReaderBase_Alloc(sink, sizeof(OutputFileStream)))
                                      : nullptr;
    char *completed = stream ? (mode == TokenMode_Standard ? ReaderBase_StrDup(sink, fileName ? fileName : "stdout")
                                                           : TokenReader_CompleteName(fileName, defaultExtension))
                             : nullptr;
    if (!completed) {
        if (stream && mode != TokenMode_Standard)
            ReaderBase_OutOfMemory(sink); // CompleteName does not report
        ReaderBase_Free(sink, stream);
        ReaderBase_Free(sink, output);
        code = OutputFile_NoMemory;
        return nullptr;
    }
    output->mode = mode;
    output->stream = stream;
    stream->fileName = completed;
    stream->line = 1;

    if (mode == TokenMode_Standard) {
        // Standard output skips the backup, the replace test and the opening; flags has no effect
        // in this mode.
        stream->file = stdout;
    } else {
        QByteArray backup;
        if (flags & OutputFile_Backup) {
            // The extension's first character becomes '!'; "name." gets "!", a name without an
            // extension ".!".
            backup = QByteArray(completed);
            // A dot before base belongs to a folder. For "v1.2/top" the dot is at 2 and base is 5,
            // so the backup is "v1.2/top.!"; "top.key" becomes "top.!ey".
            qsizetype base = 0;
            for (qsizetype i = 0; i < backup.size(); ++i) {
                if (backup[i] == '/' || backup[i] == '\\')
                    base = i + 1;
            }
            const qsizetype dot = backup.lastIndexOf('.');
            if (dot < base)
                backup += ".!";
            else if (dot == backup.size() - 1)
                backup += '!';
            else
                backup[dot + 1] = '!';
        }
        bool movedToBackup = false;
        struct stat info;
        // A failing stat is taken as "no such file"; fopen then decides.
        if (::stat(completed, &info) == 0) {
            if (!S_ISREG(info.st_mode)) { // a folder or device is neither replaced nor moved aside
                code = OutputFile_CannotOpen;
                freeOutput(output);
                return nullptr;
            }
            // An existing file needs OutputFile_Replace even when it is only to be appended to.
            if (!writable(info) || !(flags & OutputFile_Replace)) {
                code = OutputFile_NotReplaceable;
                freeOutput(output);
                return nullptr;
            }
            if (flags & OutputFile_Backup) {
                if (backup == QByteArray(completed)) { // "x.!" already: no name is left for a backup
                    code = OutputFile_BackupFailed;
                    freeOutput(output);
                    return nullptr;
                }
                // An older backup of the same name is given up here. The result is not looked at,
                // since usually there may be none; the rename that follows is what decides.
                std::remove(backup.constData());
                if (std::rename(completed, backup.constData()) != 0) {
                    code = OutputFile_BackupFailed;
                    freeOutput(output);
                    return nullptr;
                }
                movedToBackup = true;
            }
        }
        const bool binary = mode != TokenMode_Text;
        // After a backup the old file has been renamed, so even the append modes start with an
        // empty file.
        const char *how = (flags & OutputFile_Append) ? (binary ? "ab" : "a") : (binary ? "wb" : "w");
        stream->file = std::fopen(completed, how);
        if (!stream->file) {
            // Puts the original back under its name, so that a failed opening does not leave the
            // caller without it.
            if (movedToBackup)
                std::rename(backup.constData(), completed);
            code = OutputFile_CannotOpen;
            freeOutput(output);
            return nullptr;
        }
    }
    // Both are aliases of the stream's fields; the stream keeps the ownership.
    output->fileName = stream->fileName;
    output->file = stream->file;
    return output;
}

int OutputFile_Write(OutputFile *output, const char *text)
{
    if (!output || !output->file || !text)
        return -1;
    const size_t length = std::strlen(text);
    if (std::fwrite(text, 1, length, output->file) != length) {
        // The mark stays set, so OutputFile_Close returns -1 even if later writes succeed.
        output->failed = 1;
        return -1;
    }
    // Lines are counted only after the whole text was accepted, so line is the number of the line
    // the next write starts on.
    for (const char *p = text; *p; ++p) {
        if (*p == '\n')
            ++output->stream->line;
    }
    return static_cast<int>(length);
}

int OutputFile_Print(OutputFile *output, const char *format, ...)
{
    if (!output || !output->file || !format)
        return -1;
    char small[1024];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses args up; formatting a long text a second time needs this copy.
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    int written = -1;
    if (length < 0) {
        output->failed = 1;
    } else if (static_cast<size_t>(length) < sizeof small) {
        written = OutputFile_Write(output, small);
    } else {
        // A long text is formatted again into a block of its own size and written whole.
        char *large = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
        if (large) {
            std::vsnprintf(large, static_cast<size_t>(length) + 1, format, again);
            written = OutputFile_Write(output, large);
            std::free(large);
        } else {
            output->failed = 1;
        }
    }
    va_end(again);
    return written;
}

const char *OutputFile_FileName(const OutputFile *output)
{
    return output ? output->fileName : nullptr;
}

int OutputFile_Close(MessageSink *, OutputFile *output)
{
    if (!output)
        return -1;
    int result = output->failed ? -1 : 0;
    if (output->stream && output->stream->file) {
        FILE *file = output->stream->file;
        if (file == stdout) {
            if (std::fflush(file) != 0)
                result = -1;
        } else {
            // The stream's error flag must be asked for before fclose, which ends the stream. The
            // result of fclose counts too, because buffered text may fail only when it is flushed
            // there.
            if (std::ferror(file))
                result = -1;
            if (std::fclose(file) != 0)
                result = -1;
        }
    }
    // The records go whatever the result, so neither output nor a name got from
    // OutputFile_FileName may be used afterwards.
    freeOutput(output);
    return result;
}
