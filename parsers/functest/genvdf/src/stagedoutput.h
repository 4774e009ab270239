// An output file of the writer written whole or not at all: the bytes go to a new temporary file
// beside it (qvp::TemporaryBeside), which takes the output's name only once every byte is written
// and the file is closed. A failed or abandoned output removes the temporary file and leaves an earlier file of
// that name as it was; two writers of one name never mix their bytes.
#ifndef MORDIK_STAGEDOUTPUT_H
#define MORDIK_STAGEDOUTPUT_H

#include <qvplatform/writefile.h>

#include <cstddef>
#include <memory>
#include <string>

namespace mordik {

class StagedOutput {
public:
    // Results of open, the codes of the output file creation.
    enum Result { Opened = 0, NotReplaceable = 2, CannotOpen = 4 };

    StagedOutput() = default;
    ~StagedOutput() { discard(); }
    StagedOutput(const StagedOutput &) = delete;
    StagedOutput &operator=(const StagedOutput &) = delete;

    // Starts the output. An existing output that is not a regular file (a folder, a FIFO, a
    // device) cannot be opened; one without any write permission bit is not replaceable.
    Result open(const char *fileName);
    bool isOpen() const { return file_ != nullptr; }
    // False when not all bytes were written (error() says why); later writes then fail too.
    bool write(const char *data, size_t size);
    // Flushes and closes the temporary file and renames it over the output; false (error() says
    // why) when any step fails, and the temporary file is removed.
    bool commit();
    // Drops the output: the temporary file is closed and removed.
    void discard();
    // The system's text for the first failure of write or commit.
    const std::string &error() const { return error_; }

private:
    void fail(int error);

    std::unique_ptr<qvp::TemporaryBeside> file_;
    std::string error_;
};

} // namespace mordik

#endif
