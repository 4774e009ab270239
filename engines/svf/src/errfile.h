// The player's view of its error file: the suite's shared error-file handling (create anew,
// placeholders noted by position and rewritten in place) with the failure kept, so that the run
// can tell at the end whether everything written reached the file.
#pragma once

#include <korvid/errorfile.h>

#include <qvplatform/writefile.h>

#include <cstddef>
#include <memory>
#include <string>

namespace svf {

class ErrFile {
public:
    ErrFile() = default;
    ~ErrFile();
    ErrFile(const ErrFile &) = delete;
    ErrFile &operator=(const ErrFile &) = delete;

    // Starts the file: its bytes go to a temporary file beside `path`, which close() puts in the
    // place of `path` (an earlier file there stays until then). False when it cannot be made.
    bool create(const std::string &path);
    bool isOpen() const { return file_.isOpen(); }
    // Appends bytes; false on a write failure (the failure stays noted).
    bool write(const char *data, size_t size);
    bool print(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // The position at which the next byte goes; -1 when it cannot be told.
    long position();
    // Overwrites the bytes at a noted position and returns to the end of the file.
    bool rewriteAt(long position, const char *text);
    // Flushes and closes, and replaces the file at the path with it; false when anything written
    // since create failed to reach the file or it could not take the path's place (the earlier
    // file then stays).
    bool close();
    // Drops what was written: the path keeps what it held before create().
    void discard();

private:
    bool note(korvid::ErrorFileStatus status)
    {
        if (status != korvid::ErrorFileStatus::Ok)
            failed_ = true;
        return !failed_;
    }

    korvid::ErrorFile file_;
    std::unique_ptr<qvp::TemporaryBeside> temporary_;
    bool failed_ = false;
};

} // namespace svf
