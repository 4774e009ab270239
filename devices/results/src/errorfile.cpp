/*
 * Guards, judges and writes the text file that holds a test's errors. errorFileRefusal decides
 * whether an existing file may be overwritten, readErrorFileVerdict reads a finished file back
 * into pass, fail or a reason why it proves neither, and ErrorFile is the writer. The writer's
 * calls share one stream and one saved error number: create() must succeed before anything is
 * written, placeholder() hands out the position that rewriteAt() later fills, and close() reports
 * what buffering held back.
 */
#include "korvid/errorfile.h"

#include <qvplatform/fileidentity.h>
#include <qvplatform/writefile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace korvid {

namespace {

// Whether `text` begins (after blanks) with `word`.
bool beginsWith(std::string_view text, std::string_view word)
{
    const size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && text.substr(start, word.size()) == word;
}

// Whether `text` ends (before blanks) with `word`.
bool endsWith(std::string_view text, std::string_view word)
{
    // `end` is the index of the last non-blank, so end + 1 is the trimmed length: "END_ERRORS\n"
    // gives end 9 and length 10, just enough for the ten-letter word. The length test comes first
    // because the subtraction would wrap on a shorter text.
    const size_t end = text.find_last_not_of(" \t\r\n");
    return end != std::string_view::npos && end + 1 >= word.size() && text.substr(end + 1 - word.size(), word.size()) == word;
}

} // namespace

// An empty answer means the file may be written; otherwise it is the reason for refusing. A
// missing or zero-size file is accepted, since there is nothing to lose.
std::string errorFileRefusal(const std::string& errorFile, const char* input)
{
    // The rule of every output first (a link that is not followed, not a regular file,
    // write-protected), then what makes a file an error file.
    if (std::string refusal = qvp::outputRefusal(errorFile); !refusal.empty())
        return refusal;
    struct stat err;
    if (::stat(errorFile.c_str(), &err) != 0)
        return errno == ENOENT ? std::string() : "cannot be reached";
    if (input && qvp::sameFile(errorFile, input))
        return "it is the SVF file";
    if (err.st_size == 0)
        return std::string();
    FILE *file = std::fopen(errorFile.c_str(), "rb");
    if (!file)
        return "cannot be read";
    char head[256] = {}, tail[256] = {};
    const size_t headSize = std::fread(head, 1, sizeof head, file);
    size_t tailSize = 0;
    // Only the two ends are read, whatever the size. A 300-byte file gives bytes 0-255 as head and
    // 44-299 as tail; one of 100 bytes is read whole both times, because seeking 256 back from its
    // end would fail.
    const bool longFile = err.st_size > static_cast<off_t>(sizeof tail);
    if (std::fseek(file, longFile ? -static_cast<long>(sizeof tail) : 0, longFile ? SEEK_END : SEEK_SET) == 0)
        tailSize = std::fread(tail, 1, sizeof tail, file);
    std::fclose(file);
    if (beginsWith(std::string_view(head, headSize), "SYNTAX_VERSION") &&
        endsWith(std::string_view(tail, tailSize), "END_ERRORS"))
        return std::string();
    return "not an error file";
}

// A filled `why` means no verdict could be reached, so callers must look at it before `status`.
ErrorFileVerdict readErrorFileVerdict(const std::string& errorFile)
{
    ErrorFileVerdict v;
    // A FIFO or a folder is refused before it could hold the open.
    std::string refusal;
    const int fd = qvp::openInput(errorFile, &refusal);
    // From here fclose() also closes the descriptor; only when fdopen() fails does it have to be
    // closed separately.
    FILE *file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        if (fd >= 0)
            ::close(fd);
        v.why = refusal.empty() ? std::string(std::strerror(errno)) : refusal;
        return v;
    }
    std::string status;
    bool flagsLine = false, ended = false, readFailed = false, inMeasure = false, measureFailed = false;
    std::string line;
    // The end of file is tested after the line is handled, so a last line without a newline still
    // counts.
    for (int c = 0; c != EOF;) {
        line.clear();
        while ((c = std::fgetc(file)) != EOF && c != '\n')
            line += static_cast<char>(c);
        readFailed = readFailed || std::ferror(file);
        std::vector<std::string> words;
        for (size_t at = 0; at < line.size();) {
            at = line.find_first_not_of(" \t\r", at);
            if (at == std::string::npos)
                break;
            // With no blank after the word the search gives npos, which min() turns into the
            // line's length.
            const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
            words.push_back(line.substr(at, end - at));
            at = end;
        }
        if (words.empty())
            continue;
        // Tested before the measure state, so a FLAGS line is taken wherever it stands.
        if (words[0] == "!" && words.size() > 1 && words[1] == "FLAGS") {
            flagsLine = true;
            v.flags.insert(v.flags.end(), words.begin() + 2, words.end());
        } else if (inMeasure) {
            // The state is updated before the FAIL test, so the END_MEASURE line itself can't
            // count as a failed measure.
            inMeasure = words[0] != "END_MEASURE";
            measureFailed = measureFailed || (inMeasure && words.back() == "FAIL");
        } else if (words[0] == "MEASURE" && ended) {
            inMeasure = true;
        } else if (words[0] == "STATUS" && status.empty()) {
            status = words.size() > 1 ? words[1] : std::string("(empty)");
        } else if (words[0] == "ERRORS" && v.errors < 0) {
            char *end = nullptr;
            const long n = words.size() > 1 ? std::strtol(words[1].c_str(), &end, 10) : -1;
            // The whole word must be a non-negative number: "3" is taken, "3x" and "-1" are not.
            if (words.size() < 2 || !end || *end || n < 0) {
                std::fclose(file);
                v.why = "its ERRORS line holds no count";
                return v;
            }
            v.errors = n;
        } else if (words[0] == "END_ERRORS") {
            ended = true;
        }
    }
    std::fclose(file);
    // The order matters: a read error can also make lines appear to be missing, so it is named
    // first.
    if (readFailed)
        v.why = "it cannot be read";
    else if (v.errors < 0)
        v.why = "it has no ERRORS line";
    else if (!ended)
        v.why = "it ends before END_ERRORS (cut short)";
    else if (!status.empty() && status != "PASS" && status != "FAIL")
        v.why = "its STATUS is " + status + ", neither PASS nor FAIL";
    else if (status.empty() && !flagsLine)
        v.why = "it has neither a STATUS line nor the result decoder's FLAGS line";
    if (!v.why.empty())
        return v;
    const bool testFailed = std::find(v.flags.begin(), v.flags.end(), "+TEST_FAILED") != v.flags.end();
    // Any sign of failure outweighs a PASS: STATUS PASS with ERRORS 2 is a fail, and so is ERRORS
    // 0 with the +TEST_FAILED flag.
    v.status = status == "FAIL" || testFailed || v.errors > 0 || measureFailed ? ErrorFileVerdict::Status::Fail
                                                                               : ErrorFileVerdict::Status::Pass;
    return v;
}

ErrorFile::~ErrorFile()
{
    // The result of closing is lost here, so a caller that must know whether the data got out
    // calls close() first.
    if (stream_)
        std::fclose(stream_);
}

ErrorFileStatus ErrorFile::fail(ErrorFileStatus status)
{
    // Callers set errno to 0 before their library call, so a stale value is never reported; a
    // failure that sets none becomes EIO.
    lastError_ = errno ? errno : EIO;
    return status;
}

ErrorFileStatus ErrorFile::create(const std::string& name)
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    name_ = name;
    errno = 0;
    // Truncates an existing file at once, so whether it may be replaced has to be settled
    // beforehand.
    stream_ = std::fopen(name.c_str(), "w+b");
    if (!stream_)
        return fail(ErrorFileStatus::OpenFailed);
    return ErrorFileStatus::Ok;
}

ErrorFileStatus ErrorFile::write(std::string_view text)
{
    if (!stream_)
        return ErrorFileStatus::NotOpen;
    errno = 0;
    // Success only means the stream took the bytes; a full disk may not show until flush() or
    // close().
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream_) != text.size())
        return fail(ErrorFileStatus::WriteFailed);
    return ErrorFileStatus::Ok;
}

ErrorFileStatus ErrorFile::writeLine(std::string_view text)
{
    ErrorFileStatus status = write(text);
    if (status != ErrorFileStatus::Ok)
        return status;
    return write("\n");
}

ErrorFileStatus ErrorFile::writeFormat(const char* format, ...)
{
    if (!stream_)
        return ErrorFileStatus::NotOpen;
    errno = 0;
    va_list args;
    va_start(args, format);
    int written = std::vfprintf(stream_, format, args);
    va_end(args);
    if (written < 0)
        return fail(ErrorFileStatus::WriteFailed);
    return ErrorFileStatus::Ok;
}

ErrorFileStatus ErrorFile::position(long& out)
{
    if (!stream_)
        return ErrorFileStatus::NotOpen;
    errno = 0;
    out = std::ftell(stream_);
    if (out < 0)
        return fail(ErrorFileStatus::TellFailed);
    return ErrorFileStatus::Ok;
}

// Notes the position before writing, so `out` points at the first byte of the text.
ErrorFileStatus ErrorFile::placeholder(std::string_view text, long& out)
{
    ErrorFileStatus status = position(out);
    if (status != ErrorFileStatus::Ok)
        return status;
    return write(text);
}

ErrorFileStatus ErrorFile::flush()
{
    if (!stream_)
        return ErrorFileStatus::NotOpen;
    errno = 0;
    if (std::fflush(stream_) != 0)
        return fail(ErrorFileStatus::FlushFailed);
    return ErrorFileStatus::Ok;
}

// Overwrites in place without moving what follows: the new text should be as long as the
// placeholder, or it runs into the next bytes or leaves old ones behind.
ErrorFileStatus ErrorFile::rewriteAt(long position, std::string_view text)
{
    ErrorFileStatus status = flush();
    if (status != ErrorFileStatus::Ok)
        return status;
    errno = 0;
    // A negative position never reaches fseek(); errno is still 0 then, so EIO is recorded.
    if (position < 0 || std::fseek(stream_, position, SEEK_SET) != 0)
        return fail(ErrorFileStatus::SeekFailed);
    status = write(text);
    // Back to the end whatever the write did, so that the file stays appendable.
    errno = 0;
    // The later steps run even after a failed write, but the first failure is the one returned.
    if (std::fflush(stream_) != 0 && status == ErrorFileStatus::Ok)
        status = fail(ErrorFileStatus::WriteFailed);
    if (std::fseek(stream_, 0, SEEK_END) != 0 && status == ErrorFileStatus::Ok)
        status = fail(ErrorFileStatus::SeekFailed);
    return status;
}

ErrorFileStatus ErrorFile::close()
{
    if (!stream_)
        return ErrorFileStatus::Ok;
    errno = 0;
    int rc = std::fclose(stream_);
    // Cleared before the result is checked, because fclose() gives up the stream even when it
    // fails and a second close would be invalid.
    stream_ = nullptr;
    if (rc != 0)
        return fail(ErrorFileStatus::CloseFailed);
    return ErrorFileStatus::Ok;
}

void ErrorFile::discard()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    // The name outlives close(), so a file already closed can still be removed.
    if (!name_.empty())
        std::remove(name_.c_str());
}

std::string ErrorFile::lastErrorText() const
{
    return std::strerror(lastError_ ? lastError_ : EIO);
}

} // namespace korvid
