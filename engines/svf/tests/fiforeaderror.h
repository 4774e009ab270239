// An SVF file that fails to read part-way: a FIFO whose reader (a thread of this process or another
// process) opens it by name and reads a first part; then the reader's own open file is made
// non-blocking (through a duplicate taken with pidfd_getfd, which shares the open file) while this
// side keeps the writing end open, so that the reader's next read of the empty FIFO fails with
// EAGAIN: no end of file, no waiting, a real read error on the reader's descriptor.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace svftest {

class FifoReadError {
public:
    // Makes the FIFO and opens its writing end (so that the reader's open does not wait).
    explicit FifoReadError(std::string path) : path_(std::move(path))
    {
        if (::mkfifo(path_.c_str(), 0600) != 0) {
            error = "mkfifo: " + std::string(std::strerror(errno));
            return;
        }
        writer_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (writer_ < 0) {
            error = "open: " + std::string(std::strerror(errno));
            return;
        }
        // The smallest FIFO buffer: once the first part has gone in, the reader has read from it.
        const int size = ::fcntl(writer_, F_SETPIPE_SZ, 4096);
        capacity_ = size > 0 ? static_cast<size_t>(size) : 65536;
    }
    ~FifoReadError() { close(); }
    FifoReadError(const FifoReadError &) = delete;
    FifoReadError &operator=(const FifoReadError &) = delete;

    bool ok() const { return writer_ >= 0 && error.empty(); }

    // Feeds `first` (made longer than the FIFO buffer with comment lines), breaks the reads of the
    // reader process, then feeds `rest`, which the reader may or may not get before its read fails.
    // On any failure the writing end is closed, so that a waiting reader sees the end of the file.
    bool feed(pid_t reader, std::string first, const std::string &rest)
    {
        while (first.size() < 2 * capacity_ + 1)
            first += "! filler line that makes the first part longer than the FIFO holds\n";
        if (!ok() || !put(first) || !breakReads(reader) || !put(rest)) {
            close();
            return false;
        }
        return true;
    }

    // Closes the writing end (after the reader has finished) and removes the FIFO.
    void close()
    {
        if (writer_ >= 0)
            ::close(writer_);
        writer_ = -1;
        ::unlink(path_.c_str());
    }

    std::string error;

private:
    bool put(const std::string &data)
    {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(writer_, data.data() + done, data.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN) {
                error = "write: " + std::string(std::strerror(errno));
                return false;
            }
            pollfd p{writer_, POLLOUT, 0};
            if (::poll(&p, 1, 60000) != 1) {
                error = "the reader did not read the FIFO";
                return false;
            }
        }
        return true;
    }

    bool breakReads(pid_t reader)
    {
        char real[PATH_MAX];
        if (!::realpath(path_.c_str(), real)) {
            error = "realpath: " + std::string(std::strerror(errno));
            return false;
        }
        const std::string fdDir = "/proc/" + std::to_string(reader) + "/fd";
        std::vector<int> found;
        if (DIR *d = ::opendir(fdDir.c_str())) {
            while (const dirent *e = ::readdir(d)) {
                const int fd = std::atoi(e->d_name);
                if (e->d_name[0] == '.' || (reader == ::getpid() && fd == writer_))
                    continue;
                char link[PATH_MAX];
                const ssize_t n = ::readlink((fdDir + "/" + e->d_name).c_str(), link, sizeof link - 1);
                if (n > 0 && std::string(link, static_cast<size_t>(n)) == real)
                    found.push_back(fd);
            }
            ::closedir(d);
        }
        if (found.empty()) {
            error = "the reader has not opened " + path_;
            return false;
        }
        const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, reader, 0));
        if (pidFd < 0) {
            error = "pidfd_open: " + std::string(std::strerror(errno));
            return false;
        }
        bool done = true;
        for (int fd : found) {
            const int copy = static_cast<int>(::syscall(SYS_pidfd_getfd, pidFd, fd, 0));
            if (copy < 0 || ::fcntl(copy, F_SETFL, ::fcntl(copy, F_GETFL) | O_NONBLOCK) != 0) {
                error = "pidfd_getfd: " + std::string(std::strerror(errno));
                done = false;
            }
            if (copy >= 0)
                ::close(copy);
        }
        ::close(pidFd);
        return done;
    }

    std::string path_;
    int writer_ = -1;
    size_t capacity_ = 65536;
};

} // namespace svftest
