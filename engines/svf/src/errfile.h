// Error-file handling: a text file written front to back in which placeholders are noted by their
// file position and rewritten in place when the run ends. The result decoder will offer the same
// handling for its own error files; this small module stands in until the player can use it.
#pragma once

#include <cstdio>
#include <string>

namespace svf {

class ErrFile {
public:
    ErrFile() = default;
    ~ErrFile();
    ErrFile(const ErrFile &) = delete;
    ErrFile &operator=(const ErrFile &) = delete;

    // Creates the file empty for writing (an existing file is replaced). False when it cannot be.
    bool create(const std::string &path);
    bool isOpen() const { return file_ != nullptr; }
    // Appends bytes; false on a write failure (the failure stays noted).
    bool write(const char *data, size_t size);
    bool print(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // The position at which the next byte goes; -1 when it cannot be told.
    long position();
    // Overwrites the bytes at a noted position and returns to the end of the file.
    bool rewriteAt(long position, const char *text);
    // Flushes and closes; false when anything written since create failed to reach the file.
    bool close();
    // Closes without further checks (after a failure, before the file is removed).
    void discard();

private:
    std::FILE *file_ = nullptr;
    bool failed_ = false;
};

} // namespace svf
