// Shared pieces of the SVF report generator: reader error numbers and texts, the messages sent
// through the caller's engine context, and the report output (file and/or message callback).
#pragma once

#include <enginecontext.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace imbrel {

// The library's file name as it stands in messages and in the report header.
extern const char *const kLibraryName;

// The version stamp "a.b.c.d - YYYYMMDD Linux64/tag".
const std::string &versionStamp();

// Error numbers of the readers; errorText() gives the text a message shows for each.
enum Code : int {
    kOk = 0,
    kFileOpen = 2,
    kUnexpectedEof = 4,
    kMemory = 10,
    kInternal = 11,
    kSyntax = 13,
    kDataLength = 15,
    kFileWrite = 19,
    kWrongTap = 22,
    kLineLength = 36,
    kFileSpec = 39,
    kUserFile = 104,
    kDataMismatch = 243,
    kFileRead = 18, // a read that failed part-way (not an end of file)
    kStopped = 1000 // the poll callback stopped the report (not a reader error)
};
const char *errorText(int code);

// Opens an input for reading without waiting on it (a FIFO with no writer): null, with errno set,
// when it cannot be opened, when it is a folder, or, with regularOnly, when it is no regular file.
std::FILE *openInput(const std::string &name, bool regularOnly);

// Messages of the library through the caller's engine context; nothing is sent without a
// context or a message callback.
class Messenger {
public:
    explicit Messenger(EngineContext *ctx) : ctx_(ctx) {}
    EngineContext *context() const { return ctx_; }

    // kind 0, level 1: the texts begin with the library name and a colon (the caller formats).
    void error(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // kind 1, level 2.
    void warning(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // kind 3, level 1.
    void progress(int32_t value, const std::string &text);
    // kind 4, level 1.
    void note(int32_t value, const std::string &text);
    // kind 2, level 0, whatever the verbosity; number = the SVF line of the report line.
    void reportLine(long svfLine, const std::string &text);

private:
    void send(int32_t kind, int32_t level, int32_t number, int32_t value, const char *text, bool always = false);
    EngineContext *ctx_;
};

// Where report lines go: the report file (when open) and the message callback (when asked).
// Every line is written with one line end after it.
class Output {
public:
    Output(Messenger &messenger, std::FILE *file, bool toCallback)
        : messenger_(messenger), file_(file), toCallback_(toCallback)
    {
    }
    // false after a write failure (the line is then not written; later lines neither).
    bool line(const std::string &text, long svfLine = 0);
    bool failed() const { return failed_; }

private:
    Messenger &messenger_;
    std::FILE *file_;
    bool toCallback_;
    bool failed_ = false;
};

} // namespace imbrel
