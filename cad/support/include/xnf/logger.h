// Message logger of the CAD export support library: levels with prefixes and counters, delivery to
// the console or a caller's sink, a log file, a list of kept messages, the banners and the totals.
#ifndef XNF_LOGGER_H
#define XNF_LOGGER_H

#include <xnf/xstring.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace Xnf {

// The record a sink receives; valid only during the callback. It has the layout of the engine
// context's message record (kind, then the fatal flag where that record keeps its level, the text at
// offset 16), so an engine context can serve as the sink.
struct LogMessage {
    int32_t kind;  // 0 error, 1 warning, 2 report, 3 progress, 4 status
    int32_t fatal; // 1 for a fatal error
    void *reserved1 = nullptr;
    const char *text;
    void *reserved2 = nullptr;
};

typedef int (*LogCallback)(void *userData, const LogMessage *message);

// The caller's sink: the callback and its user data sit where the engine context keeps its message
// callback (offset 16) and that callback's user data (offset 40).
struct LogSink {
    void *reserved0 = nullptr;
    void *reserved1 = nullptr;
    LogCallback callback = nullptr;
    void *reserved3 = nullptr;
    void *reserved4 = nullptr;
    void *userData = nullptr;
};

static_assert(offsetof(LogMessage, fatal) == 4);
static_assert(offsetof(LogMessage, text) == 16);
static_assert(sizeof(LogMessage) == 32);
static_assert(offsetof(LogSink, callback) == 16);
static_assert(offsetof(LogSink, userData) == 40);

enum LogLevel {
    LogPlain = 0,
    LogLog = 1,
    LogWarning = 2,
    LogError = 3,
    LogFatal = 4,
    LogDebug = 5,
    LogProgress = 6
};

// The legal texts of the banners: settings of the product, our own neutral wording by default.
struct BannerTexts {
    const char *notice = "Copyright (c) %d, the qvsuite developers"; // carries the year
    const char *rights = "All rights reserved.";
    const char *ownership[5] = {
        "This program is part of the qvsuite boundary-scan tools.",
        "It is provided under the terms of its licence agreement.",
        "Use, copying and distribution are permitted only as that",
        "agreement allows. The program comes without warranty of",
        "any kind, to the extent that applicable law permits.",
    };
};

class CLogger {
public:
    // The longest line, prefix included (longer lines are cut).
    static constexpr int kMaxLine = 2047;

    CLogger();
    ~CLogger();
    CLogger(const CLogger &) = delete;
    CLogger &operator=(const CLogger &) = delete;

    void Print(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));

    void SetSink(LogSink *sink) { m_sink = sink; }
    void SetConsoleOutput(bool on) { m_console = on; }
    void SetFileOutput(bool on) { m_fileOutput = on; }
    void SetKeep(bool on) { m_keep = on; }
    // Opens (truncates) the log file `path`; the "Logfile %s" line names `shownAs` when given (a
    // writer that makes its log in a temporary beside the log's name names the log).
    bool OpenFile(const char *path, const char *shownAs = nullptr);
    bool HasFile() const { return m_file != nullptr; }
    // Whether a line could not be written to the log file, or closing it failed (a full disk, a
    // file-size limit): the file is then not the whole log.
    bool FileWriteFailed() const { return m_fileFailed; }

    void PrintBanner(const char *program, const char *version, const char *supported, int year);
    void WriteBannerToFile(const char *program, const char *version, const char *supported, int year);
    void PrintTotals();

    static void SetBannerTexts(const BannerTexts &texts);
    static const BannerTexts &GetBannerTexts();

    int32_t GetWarningCount() const { return m_warnings; }
    int32_t GetErrorCount() const { return m_errors; }
    int32_t GetFatalCount() const { return m_fatals; }
    int32_t GetDebugCount() const { return m_debugs; }
    CList<CString> &KeptMessages() { return m_kept; }

private:
    void Deliver(int level, const char *line);
    void SinkText(int kind, const char *text);

    CList<CString> m_kept;
    FILE *m_file = nullptr;
    bool m_console = false;
    bool m_fileOutput = false;
    bool m_keep = false;
    bool m_fileFailed = false;
    int32_t m_warnings = 0;
    int32_t m_errors = 0;
    int32_t m_fatals = 0;
    int32_t m_debugs = 0;
    LogSink *m_sink = nullptr;
};

} // namespace Xnf

#endif
