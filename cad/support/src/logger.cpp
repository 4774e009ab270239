/*
 * Turns formatted log calls into lines and sends them to a console, an open log file and an
 * optional kept list. Print filters by level, counts warnings, errors and fatals, and hands the
 * finished line to Deliver, which picks the outputs; a sink callback, when set, stands in for
 * stdout there. The program banner bypasses Print on its way to the console but goes through it
 * for the file. PrintTotals ends the log: it prints the counts and closes the file.
 */
#include <xnf/logger.h>

#include <cstdarg>
#include <cstring>
#include <string>

namespace Xnf {

namespace {

BannerTexts g_banner;

struct LevelInfo {
    const char *prefix;
    int kind;
    int fatal;
};

// Indexed by the level itself, so the rows must stay in the order of the level constants; Print
// rejects a level outside the table before Deliver uses it.
const LevelInfo kLevels[] = {
    {"", 2, 0},       // plain
    {"LOG: ", 4, 0},  // log
    {"WAR: ", 1, 0},  // warning
    {"ERR: ", 0, 0},  // error
    {"FTL: ", 0, 1},  // fatal
    {"", 0, 0},       // debug: never delivered
    {"", 3, 0},       // progress
};

// The notice line: the setting's text with its first "%d" replaced by the year (the setting is never
// used as a format).
std::string NoticeLine(int year)
{
    std::string text = g_banner.notice ? g_banner.notice : "";
    size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(year));
    return text;
}

std::string RightAligned(const std::string &text, int field)
{
    if (static_cast<int>(text.size()) >= field)
        return text;
    return std::string(static_cast<size_t>(field) - text.size(), ' ') + text;
}

std::string Centred(const std::string &text)
{
    // A text of 20 characters gets a field of (20 + 80) / 2 = 50, which puts 30 blanks before it;
    // one of 80 or more comes back unchanged.
    return RightAligned(text, (static_cast<int>(text.size()) + 80) / 2);
}

} // namespace

void CLogger::SetBannerTexts(const BannerTexts &texts)
{
    g_banner = texts;
}

const BannerTexts &CLogger::GetBannerTexts()
{
    return g_banner;
}

CLogger::CLogger() = default;

CLogger::~CLogger()
{
    if (m_file)
        std::fclose(m_file);
}

// The caller must have checked m_sink and its callback. The message lives on the stack, so a
// callback must not keep its address.
void CLogger::SinkText(int kind, const char *text)
{
    LogMessage message{};
    message.kind = kind;
    message.fatal = 0;
    message.text = text;
    m_sink->callback(m_sink->userData, &message);
}

void CLogger::Deliver(int level, const char *line)
{
    const LevelInfo &info = kLevels[level];
    if (m_console) {
        if (m_sink && m_sink->callback) {
            LogMessage message{};
            message.kind = info.kind;
            message.fatal = info.fatal;
            message.text = line;
            m_sink->callback(m_sink->userData, &message);
        } else {
            std::fputs(line, stdout);
            // The carriage return stays on the same line, so the next progress text overwrites
            // this one.
            std::fputs(level == LogProgress ? "\r" : "\n", stdout);
            std::fflush(stdout);
        }
    }
    if (level == LogProgress)
        return;
    if (m_fileOutput && m_file) {
        std::fputs(line, m_file);
        std::fputc('\n', m_file);
        // Flushing after each line shows a write error at once; m_fileFailed then stays set until
        // OpenFile starts another file.
        if (std::fflush(m_file) != 0 || std::ferror(m_file))
            m_fileFailed = true;
    }
    if (m_keep)
        m_kept.Append(CString(line));
}

void CLogger::Print(int level, const char *format, ...)
{
    if (level < LogPlain || level > LogProgress)
        return;
    if (level == LogDebug) {
        ++m_debugs;
        return;
    }
    char line[kMaxLine + 1];
    const char *prefix = kLevels[level].prefix;
    size_t used = std::strlen(prefix);
    // The terminator is copied too. The message gets what the prefix leaves of the buffer, and
    // vsnprintf cuts a longer one.
    std::memcpy(line, prefix, used + 1);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + used, sizeof line - used, format ? format : "", args);
    va_end(args);
    if (level == LogWarning)
        ++m_warnings;
    else if (level == LogError)
        ++m_errors;
    else if (level == LogFatal)
        ++m_fatals;
    Deliver(level, line);
}

bool CLogger::OpenFile(const char *path, const char *shownAs)
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!path)
        return false;
    m_fileFailed = false;
    m_file = std::fopen(path, "w");
    if (m_file) {
        // With file output off, the line naming the log reaches the console and the kept list but
        // not the log itself.
        bool fileOutput = m_fileOutput;
        m_fileOutput = false;
        Print(LogLog, "Logfile %s", shownAs ? shownAs : path);
        m_fileOutput = fileOutput;
    }
    return m_file != nullptr;
}

void CLogger::PrintBanner(const char *program, const char *version, const char *supported, int year)
{
    const std::string centred[4] = {program ? program : "", version ? version : "",
                                    std::string("Supported versions: ") + (supported ? supported : ""),
                                    NoticeLine(year)};
    const std::string rights = RightAligned(g_banner.rights ? g_banner.rights : "", 49);
    if (!m_console)
        return;
    std::string out = "\n";
    for (const std::string &text : centred)
        out += Centred(text) + "\n";
    out += rights + "\n\n";
    for (const char *line : g_banner.ownership)
        out += std::string(line ? line : "") + "\n";
    out += "\n";
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
    // Here the sink gets the banner in addition to stdout, whereas Deliver uses one or the other.
    if (m_sink && m_sink->callback) {
        SinkText(2, "");
        for (const std::string &text : centred)
            SinkText(2, Centred(text).c_str());
        SinkText(2, rights.c_str());
        for (const char *line : g_banner.ownership)
            SinkText(2, line ? line : "");
    }
}

void CLogger::WriteBannerToFile(const char *program, const char *version, const char *supported, int year)
{
    bool console = m_console;
    // Switching the console off leaves the file and the kept list as the outputs of these lines;
    // the old setting is put back at the end.
    m_console = false;
    Print(LogPlain, "%s", program ? program : "");
    Print(LogPlain, "%s", version ? version : "");
    Print(LogPlain, "Snf/Bnf file format 1.0");
    Print(LogPlain, "Snf/Bnf Support Library version 1.0.1.4");
    Print(LogPlain, "Supported versions: %s", supported ? supported : "");
    Print(LogPlain, "%s", NoticeLine(year).c_str());
    Print(LogPlain, "%s", "");
    m_console = console;
}

void CLogger::PrintTotals()
{
    Print(LogPlain, "     Total warnings    : %d", m_warnings);
    Print(LogPlain, "     Total errors      : %d", m_errors);
    Print(LogPlain, "     Total fatal errors: %d", m_fatals);
    Print(LogPlain, "%s", "");
    Print(LogPlain, "%s", "");
    if (m_file) {
        // The error flag has to be read before fclose, which ends the stream's life even when it
        // fails.
        const bool failed = std::ferror(m_file) != 0;
        if (std::fclose(m_file) != 0 || failed)
            m_fileFailed = true;
        m_file = nullptr;
        m_fileOutput = false;
    }
}

} // namespace Xnf
