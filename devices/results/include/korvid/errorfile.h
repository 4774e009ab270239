// Error files: the text record of one test run (SYNTAX_VERSION, INPUT_FILES ... END_INPUT_FILES,
// ERRORS, error lines, END_ERRORS). Every writer of an error file in the suite goes through this
// class for the file handling it shares: creating the file anew, noting the position of a
// placeholder while the header is written, and writing the final value over that placeholder
// in place once the run is over.
//
// The file is written with LF line ends and opened for reading and writing, since placeholders
// are rewritten after the body. The class sends no messages: every operation returns a status,
// and lastError() holds the errno of the last failure, so that each writer reports failures in
// its own words.
//
// Typical use:
//   korvid::ErrorFile file;
//   if (file.create(name) != korvid::ErrorFileStatus::Ok) ...;
//   long countPos;
//   file.write("ERRORS    ");
//   file.placeholder(std::string(32, ' ') + "\n", countPos);
//   ... error lines ...
//   file.writeLine("END_ERRORS");
//   file.rewriteAt(countPos, "17");
//   file.close();
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace korvid {

enum class ErrorFileStatus {
    Ok = 0,
    OpenFailed,  // the file could not be created
    WriteFailed, // a write did not complete (disk full, ...)
    TellFailed,  // the current position could not be taken
    FlushFailed, // buffered text could not be written out
    SeekFailed,  // the file could not be positioned
    CloseFailed, // closing reported an error
    NotOpen,     // the operation needs an open file
};

// Why the name `errorFile` must not be replaced or removed by a run that writes an error file
// there, or empty: nothing is there, or an empty file or an error file (its frame: SYNTAX_VERSION
// first, END_ERRORS last) that is not the run's input `input` (may be null). The output rule
// (qvp::outputRefusal: a link that is not followed, a folder, a device, a write-protected file)
// holds first; the input itself and another file given in the error file's place (two names
// swapped) are refused as well, and all of them are left as they are. The players that take an
// error file by name (the SVF player and the program that plays an SVF file through it) ask this
// before the earlier error file goes.
std::string errorFileRefusal(const std::string& errorFile, const char* input);

// The verdict an error file holds, read as its writers write it: the players (SVF, pattern) write
// a STATUS line (PASS or FAIL) above the ERRORS count; the result decoder writes none, its verdict
// is the flags comment ("! FLAGS ... +TEST_FAILED ..."), the count of the ERRORS line and the
// measurements after it (an infrastructure run's learned IDCODE or register length, "... FAIL"). A
// file fails when its STATUS says FAIL, its flags say +TEST_FAILED, its count is above 0 or a
// measurement failed; it passes when none of these holds and it says PASS or carries the decoder's
// flags line. Anything else
// holds no verdict (Unknown, with the reason): a file that is not there or not a regular file, one
// without a readable ERRORS count, one cut short before END_ERRORS, one with neither a STATUS
// line nor the flags line, or a STATUS that is neither PASS nor FAIL.
struct ErrorFileVerdict {
    enum class Status { Pass, Fail, Unknown };
    Status status = Status::Unknown;
    long errors = -1; // the ERRORS count, -1 when unread
    std::vector<std::string> flags; // the words of the decoder's flags comment ("+MULTID_ERRORS", ...)
    std::string why;  // Unknown: why the file holds no verdict
};
ErrorFileVerdict readErrorFileVerdict(const std::string& errorFile);

class ErrorFile {
public:
    ErrorFile() = default;
    ~ErrorFile(); // closes an open file without reporting
    ErrorFile(const ErrorFile&) = delete;
    ErrorFile& operator=(const ErrorFile&) = delete;

    // Creates the file (an existing file of that name is replaced) for reading and writing.
    // A file still open is closed first.
    ErrorFileStatus create(const std::string& name);
    bool isOpen() const { return stream_ != nullptr; }
    const std::string& name() const { return name_; }

    // Text as given, or the text and a line feed. Without an open file: NotOpen.
    ErrorFileStatus write(std::string_view text);
    ErrorFileStatus writeLine(std::string_view text);
    ErrorFileStatus writeFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The current byte position of the end of the written text.
    ErrorFileStatus position(long& out);
    // Notes the current position in `out`, then writes `text` (the placeholder).
    ErrorFileStatus placeholder(std::string_view text, long& out);
    // Writes `text` over the bytes at `position` (flushing first) and returns to the end of the
    // file, so that writing can go on. The flush, the seek and the write are reported apart.
    ErrorFileStatus rewriteAt(long position, std::string_view text);
    ErrorFileStatus flush();

    // Closes and forgets the file. Closing a file that is not open does nothing (Ok).
    ErrorFileStatus close();
    // Closes the file, ignoring errors, and deletes it (a run that must leave no file).
    void discard();

    // errno of the last failed operation (0 when none failed).
    int lastError() const { return lastError_; }
    // The system's text for lastError().
    std::string lastErrorText() const;

private:
    ErrorFileStatus fail(ErrorFileStatus status);

    std::FILE* stream_ = nullptr;
    std::string name_;
    int lastError_ = 0;
};

} // namespace korvid
