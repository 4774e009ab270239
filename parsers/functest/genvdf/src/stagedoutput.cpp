#include "stagedoutput.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mordik {

namespace {

std::atomic<unsigned> temporaryNumber{0};

} // namespace

StagedOutput::Result StagedOutput::open(const char *fileName)
{
    discard();
    error_.clear();
    if (!fileName || !*fileName)
        return CannotOpen;
    target_ = fileName;
    // A link is followed: the file it names is replaced, the link stays.
    struct stat info;
    if (::lstat(fileName, &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char *resolved = ::realpath(fileName, nullptr)) {
            target_ = resolved;
            std::free(resolved);
        }
    }
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    if (exists) {
        // Writing to a FIFO or a device could block or reach what is behind it; replacing it
        // with a file would break what uses it.
        if (!S_ISREG(info.st_mode))
            return CannotOpen;
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return NotReplaceable;
    }

    // Beside the output, so that the rename stays in one file system; hidden, and short enough
    // for any output name the folder can hold.
    const size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string base = target_.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 180);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = folder + "." + base + "." + std::to_string(::getpid()) + "-"
                     + std::to_string(temporaryNumber.fetch_add(1)) + ".tmp";
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        temporary_.clear();
        return CannotOpen;
    }
    if (exists) {
        // The replacement keeps the permissions and the owner of the file it replaces; an owner
        // the writer may not give leaves the file the writer's.
        [[maybe_unused]] const int owner = ::fchown(fd_, info.st_uid, info.st_gid);
        [[maybe_unused]] const int mode = ::fchmod(fd_, info.st_mode & 07777);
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
    if (fd_ < 0 || !error_.empty())
        return false;
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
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
    if (fd_ < 0)
        return false;
    bool ok = error_.empty();
    if (ok && ::fsync(fd_) != 0) {
        fail(errno);
        ok = false;
    }
    if (::close(fd_) != 0 && ok) {
        fail(errno);
        ok = false;
    }
    fd_ = -1;
    if (ok && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail(errno);
        ok = false;
    }
    if (!ok)
        ::unlink(temporary_.c_str());
    temporary_.clear();
    return ok;
}

void StagedOutput::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

} // namespace mordik
