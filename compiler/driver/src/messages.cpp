// The compiler's reporters and log file.
#include "quorvel/messages.h"

#include "messagetables.h"
#include "quorvel/options.h"

#include <qvplatform/writefile.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

namespace quorvel {
namespace {

// Turns codes and printf-style formats into lines of text, and sends them to the console, the log
// or both. The single MessageState holds the streams, the prepared text and the record of warnings
// already seen. Most reporters build a line and pass it to emit, where the display flags limit the
// console but not the log. set_prepared_text must run before an error or warning whose table entry
// has no fixed text. reset_messages starts a run afresh; close_log_file ends it by committing the
// log.
struct MessageState {
    std::FILE* console = nullptr; // null: standard output
    // Borrowed from logFile: open_log_file and close_log_file set and clear the two together.
    std::FILE* log = nullptr;
    // The log is written beside its name and takes it whole when it is closed: a log that cannot be
    // written whole leaves the earlier one, and a log with a second name (a hard link) is replaced
    // under its own name only.
    std::unique_ptr<qvp::StreamBeside> logFile;
    // Reporting does not clear this, so it stays in force until the next set or reset.
    std::string prepared;
    std::set<int> warningsShown; // codes already shown on the console
    bool noteShown = false;
    bool warningIssued = false;
    int lastWarning = 0;
};

MessageState& state()
{
    static MessageState s;
    return s;
}

// The arguments may be needed twice, and vsnprintf uses up the list it is given. The first pass
// therefore works on a copy and leaves args for the second. A formatting failure gives an empty
// string.
std::string vformat(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    // n excludes the terminating null: 511 characters still fit the buffer, 512 take the second
    // pass.
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string s = vformat(fmt, args);
    va_end(args);
    return s;
}

void toConsole(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), console_stream());
}

// Without an open log the text is dropped, so lines reported before open_log_file never reach the
// log.
void toLog(const std::string& text)
{
    if (state().log)
        std::fwrite(text.data(), 1, text.size(), state().log);
}

// A message line: on the console when `shown`, always into the log.
void emit(bool shown, const std::string& text)
{
    if (shown)
        toConsole(text);
    toLog(text);
}

// Null means the code has no text. A text holds at most one %s, the only one report_general_error
// fills in.
const char* generalErrorText(int code)
{
    switch (code) {
    case 1: return "Error : maximum filename length is 255 characters\n";
    case 2: return " Error : disk full\n";
    case 3:
    case 11: return " Error : file not found \"%s\"\n";
    case 4: return " Error opening file \"%s\"\n";
    case 5: return " Error reading file \"%s\"\n";
    case 6: return "\n Illegal option \"%s\"\n";
    case 8: return " No actions defined for compiler!\n";
    case 9: return " Error : unexpected end of file \"%s\"\n";
    case 10: return "\n Incorrect number of parameters\n";
    case 12: return " internal error\n";
    case 13: return " memory allocation failed\n";
    default: return nullptr;
    }
}

std::string linePrefix(const char* kind, int line)
{
    return line == 0 ? format(" %s : ", kind) : format(" %s line %d : ", kind, line);
}

} // namespace

// Returns the code unchanged, so that a caller can report and return in one statement. A code
// without text, such as 7, prints as "Error #  7".
int report_general_error(int code, const char* name)
{
    const char* text = generalErrorText(code);
    std::string line;
    if (!text)
        line = format("Error #%3d\n", code);
    else if (std::string_view(text).find("%s") != std::string_view::npos) {
        // The name is spliced in rather than formatted, so a percent sign in a file name stays
        // literal.
        const std::string_view t(text);
        const std::size_t at = t.find("%s");
        line = std::string(t.substr(0, at)) + (name ? name : "") + std::string(t.substr(at + 2));
    } else
        line = text;
    emit(g_options.show_errors, line);
    return code;
}

// Empty for a code outside the table and also for an entry without fixed text, where report_error
// would use the prepared text.
std::string compile_error_text(int code)
{
    if (code < kCompileErrorFirst || code > kCompileErrorLast)
        return {};
    const char* text = kCompileErrorTexts[code - kCompileErrorFirst];
    return text ? text : std::string();
}

// The result is the same status for every code; the code itself appears only in the message.
int report_error(int line, int code)
{
    std::string text;
    if (code < kCompileErrorFirst || code > kCompileErrorLast)
        text = line == 0 ? format(" Error : error code %d", code) : format(" Error line %d : error code %d", line, code);
    else {
        const char* entry = kCompileErrorTexts[code - kCompileErrorFirst];
        text = linePrefix("Error", line) + (entry ? entry : state().prepared);
    }
    text += '\n';
    emit(g_options.show_errors, text);
    return kStatusCompileError;
}

const char* warning_text(int code)
{
    if (code < kWarningFirst || code > kWarningLast)
        return "";
    const char* text = kWarningTexts[code - kWarningFirst].text;
    return text ? text : "";
}

bool is_summary_warning(int code)
{
    return code >= kWarningFirst && code <= kWarningLast && kWarningTexts[code - kWarningFirst].summary;
}

// The log gets every warning, the console only the first of each code. The issued flag is set even
// when information is hidden, so the exit status does not depend on what is displayed.
void report_warning(int line, int code)
{
    MessageState& s = state();
    if (!s.noteShown) {
        s.noteShown = true;
        emit(g_options.show_information, "\n Note: Warnings are displayed once per type\n"
                                         " (complete warnings are written to the log file if the -l option is defined)\n");
    }
    s.warningIssued = true;
    s.lastWarning = code;

    std::string consoleLine;
    std::string logLine;
    if (code < kWarningFirst || code > kWarningLast) {
        consoleLine = line == 0 ? format(" Warning : warning code %d\n", code)
                                : format(" Warning line %d : warning code %d\n", line, code);
        logLine = consoleLine;
    } else {
        const WarningEntry& entry = kWarningTexts[code - kWarningFirst];
        const std::string prefix = linePrefix("Warning", line);
        consoleLine = prefix + (entry.text ? entry.text : s.prepared.c_str()) + '\n';
        // For a summary warning the console shows the table's text while the log gets the prepared
        // detail.
        logLine = entry.summary ? prefix + s.prepared + '\n' : consoleLine;
    }
    // The order matters: while information is hidden, the code is not recorded as shown.
    if (g_options.show_information && s.warningsShown.insert(code).second)
        toConsole(consoleLine);
    toLog(logLine);
}

void report_warning_detail(int line, int code, const char* detail)
{
    state().prepared = detail ? detail : "";
    report_warning(line, code);
}

// The new text is complete before the old one is replaced, so an argument may point into the
// current prepared text.
void set_prepared_text(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    state().prepared = vformat(fmt, args);
    va_end(args);
}

const std::string& prepared_text()
{
    return state().prepared;
}

void vprint_info(const char* fmt, va_list args)
{
    emit(g_options.show_information, vformat(fmt, args));
}

void vprint_error_line(const char* fmt, va_list args)
{
    emit(g_options.show_errors, vformat(fmt, args));
}

void print_info(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vprint_info(fmt, args);
    va_end(args);
}

void print_error_line(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vprint_error_line(fmt, args);
    va_end(args);
}

int report_out_of_memory()
{
    emit(g_options.show_errors, " memory allocation failed\n");
    return kStatusNoMemory;
}

void console_text(bool shown, const char* text)
{
    if (shown)
        toConsole(text);
}

bool open_log_file(const std::string& name)
{
    close_log_file();
    MessageState& s = state();
    s.logFile = std::make_unique<qvp::StreamBeside>(name);
    s.log = s.logFile->get();
    if (!s.log)
        s.logFile.reset();
    return s.log != nullptr;
}

// Succeeds when no log is open. errno is kept across the release of the stream because
// write_failure_code reads it afterwards.
bool close_log_file()
{
    MessageState& s = state();
    if (!s.logFile)
        return true;
    s.log = nullptr;
    const bool committed = s.logFile->commit();
    const int error = errno;
    s.logFile.reset();
    errno = error;
    return committed;
}

int write_failure_code()
{
    // A file-size limit (EFBIG) stops a writer as a full disk does.
    return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? 2 : 4;
}

bool log_file_open()
{
    return state().log != nullptr;
}

bool warning_issued()
{
    return state().warningIssued;
}

int last_warning_code()
{
    return state().lastWarning;
}

void set_console_stream(std::FILE* stream)
{
    state().console = stream;
}

std::FILE* console_stream()
{
    return state().console ? state().console : stdout;
}

void flush_console()
{
    std::fflush(console_stream());
}

// The console stream is left alone, so a redirection by the caller survives the reset.
void reset_messages()
{
    close_log_file();
    MessageState& s = state();
    s.prepared.clear();
    s.warningsShown.clear();
    s.noteShown = false;
    s.warningIssued = false;
    s.lastWarning = 0;
}

// Captures the console output of a step and, if it fails, joins its lines with ";". " Reading a\n
// Error : disk full\n" becomes "Error : disk full".
int run_quietly(const std::function<int()>& step, std::string& errors)
{
    errors.clear();
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* said = open_memstream(&text, &size);
    // The raw pointer is saved, not console_stream(), so that null is restored as null.
    std::FILE* before = state().console;
    set_console_stream(said ? said : stderr);
    const int rc = step();
    flush_console();
    set_console_stream(before);
    if (said)
        std::fclose(said);
    // Text and size are valid only after the flush or close; the buffer then belongs to this
    // function.
    const std::string messages = text ? std::string(text, size) : std::string();
    std::free(text);
    if (rc == 0)
        return 0;
    std::size_t from = 0;
    while (from < messages.size()) {
        std::size_t end = messages.find('\n', from);
        if (end == std::string::npos)
            end = messages.size();
        const std::string line = messages.substr(from, end - from);
        from = end + 1;
        const std::size_t lead = line.find_first_not_of(' ');
        if (lead != std::string::npos && line.compare(lead, 8, "Reading ") != 0)
            errors += (errors.empty() ? "" : ";") + line.substr(lead);
    }
    // A failed step thus always leaves some text, for example "status 4".
    if (errors.empty())
        errors = "status " + std::to_string(rc);
    return rc;
}

} // namespace quorvel
