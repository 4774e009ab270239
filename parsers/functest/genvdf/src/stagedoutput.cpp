#include "stagedoutput.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace mordik {

StagedOutput::Result StagedOutput::open(const char *fileName)
{
    discard();
    error_.clear();
    if (!fileName || !*fileName)
        return CannotOpen;
    // Writing to a FIFO or a device could block or reach what is behind it; replacing it with a
    // file would break what uses it. A link is followed to the file it names.
    const std::string refusal = qvp::outputRefusal(fileName);
    if (refusal == "write-protected")
        return NotReplaceable;
    if (!refusal.empty())
        return CannotOpen;
    file_ = std::make_unique<qvp::TemporaryBeside>(fileName);
    if (!file_->ok()) {
        file_.reset();
        return CannotOpen;
    }
    return Opened;
}

void StagedOutput::fail(int error)
{
    if (error_.empty())
        error_ = std::strerror(error);
}

bool StagedOutput::write(const char *data, size_t size)
{
    if (!file_ || !error_.empty())
        return false;
    while (size > 0) {
        const ssize_t written = ::write(file_->fd(), data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
            return false;
        }
        if (written == 0) { // no progress: taken as a full disk
            fail(ENOSPC);
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool StagedOutput::commit()
{
    if (!file_)
        return false;
    bool ok = error_.empty();
    std::string reason;
    if (ok && !file_->commit(&reason)) {
        if (error_.empty())
            error_ = reason;
        ok = false;
    }
    file_.reset(); // an uncommitted temporary file is removed
    return ok;
}

void StagedOutput::discard() { file_.reset(); }

} // namespace mordik
