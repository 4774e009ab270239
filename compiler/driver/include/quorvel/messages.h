// The compiler's reporters. Every phase of both halves reports through these: general errors (codes 1
// to 13), numbered compile errors (100 to 268), numbered warnings (50 to 89) and caller-built
// information and error lines. Messages go to the console under the display switches of the run
// settings and, while the log file is open, into the log whatever the verbosity. The banner, the usage
// text and the final line are written with console_text() and never reach the log.
//
// Display rule: information (progress lines such as "\n Reading GEN file : ...", warnings, usage,
// banner, final line) is shown by default and hidden by -v and -v1; errors are hidden by -v2 and -ve.
// Lines that descriptions of the compiler's second half call "verbose output" are information lines
// (print_info); its "console output" is the error switch (print_error_line, report_error).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>

namespace quorvel {

// Internal result codes that the reporters hand back.
constexpr int kStatusCompileError = 100;
constexpr int kStatusNoMemory = 13;

// General error (file-level failures). Prints the text of the code (errors shown) with `name` in
// place of its %s, copies it into the log and returns the code. Codes without a text print
// "Error #%3d".
int report_general_error(int code, const char* name = nullptr);

// Compile error: " Error line %d : " (" Error : " on line 0), the code's text, a line end. Codes 168
// and 234 print the text prepared with set_prepared_text(). Always returns 100.
int report_error(int line, int code);

// Warning: " Warning line %d : " (" Warning : " on line 0) with the code's text. On the console once
// per code (information shown), in the log every time. For the summary codes (78 to 82, 88) the log
// gets the detail text prepared with set_prepared_text() instead of the summary text.
void report_warning(int line, int code);
// The same with the detail text given directly (summary warnings).
void report_warning_detail(int line, int code, const char* detail);

// The buffer for caller-prepared texts (codes 168 and 234, and the summary details).
void set_prepared_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
const std::string& prepared_text();

// A caller-built information line (shown when information is shown) or error line (shown when
// errors are shown); both are always copied into the log. The text is printed as formatted: the
// caller includes its line end.
void print_info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print_error_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vprint_info(const char* format, va_list args);
void vprint_error_line(const char* format, va_list args);

// Memory exhaustion anywhere: " memory allocation failed" (errors shown, logged); returns 13.
int report_out_of_memory();

// Console-only text (banner, usage, final line): printed when `shown`, never logged.
void console_text(bool shown, const char* text);

// The log file: created anew (an existing file is overwritten). False when it cannot be opened.
bool open_log_file(const std::string& name);
// Closes the log file; false when something written to it was lost (a full disk, a broken file).
bool close_log_file();
bool log_file_open();
// The general error of an output file that cannot be written, from errno: 2 (disk full) for a full
// disk or quota, else 4 (the file cannot be opened for writing).
int write_failure_code();

// Whether any warning was issued in this run, and the last warning code.
bool warning_issued();
int last_warning_code();

// The console stream (standard output unless a test redirects it) and a flush of it.
void set_console_stream(std::FILE* stream);
std::FILE* console_stream();
void flush_console();

// Forgets every mark of the run (warning marks, note line, prepared text) and closes the log.
void reset_messages();

// Runs one step of the compiler (a reader, the converter) for a program outside the compiler and
// keeps its screen output from the console: 0 when the step gave 0; else the step's code, with
// `errors` holding the lines it printed (without its "Reading ..." progress lines, blanks in front
// cut) joined by ";", or "status <code>" when it printed none.
int run_quietly(const std::function<int()>& step, std::string& errors);

// The text of a compile-error code as printed after the line prefix (without the line end); empty
// for the codes whose text the caller prepares and for codes outside the table.
std::string compile_error_text(int code);
// The text of a warning code (50 to 89); empty outside the table.
const char* warning_text(int code);
// True for the summary warning codes.
bool is_summary_warning(int code);

} // namespace quorvel
