#include <qvplatform/writefile.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <random>

namespace qvp {

namespace {

std::string systemText(int error)
{
    return std::strerror(error);
}

// A name of its own for each temporary file: the process id, a running number of this process and a
// random part, tried again while the name is taken.
std::atomic<unsigned> g_counter{0};

} // namespace

std::string outputRefusal(const std::string& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return std::string();
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return "write-protected";
    return std::string();
}

TemporaryBeside::TemporaryBeside(const std::string& target) : target_(target)
{
    // A link is followed: the file it names is replaced, and the link stays.
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = ::realpath(target.c_str(), nullptr)) {
            target_ = resolved;
            std::free(resolved);
        }
    }
    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    // Short enough to leave room for the tail in any name the folder can hold.
    const std::string name = (slash == std::string::npos ? target_ : target_.substr(slash + 1)).substr(0, 180);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tail[64];
        std::snprintf(tail, sizeof tail, ".%d.%u.%08x", static_cast<int>(::getpid()), g_counter.fetch_add(1),
                      static_cast<unsigned>(random()));
        const std::string candidate = folder + "." + name + tail;
        // A new file gets the permissions of any new file (the umask applied by the system).
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            path_ = candidate;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    error_ = systemText(errno);
}

TemporaryBeside::~TemporaryBeside()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!done_ && !path_.empty())
        ::unlink(path_.c_str());
}

bool TemporaryBeside::commit(std::string* reason)
{
    const auto failed = [&](const std::string& why) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        if (!path_.empty())
            ::unlink(path_.c_str());
        done_ = true;
        if (reason)
            *reason = why;
        return false;
    };
    if (done_ || fd_ < 0)
        return failed(error_.empty() ? "no temporary file" : error_);
    if (const std::string refusal = outputRefusal(target_); !refusal.empty())
        return failed(refusal);
    // The replacement keeps the permissions and the owner of the file it replaces (an owner the
    // writer may not give leaves the file the writer's).
    struct stat info {};
    if (::stat(target_.c_str(), &info) == 0) {
        [[maybe_unused]] const int owner = ::fchown(fd_, info.st_uid, info.st_gid);
        if (::fchmod(fd_, info.st_mode & 07777) != 0)
            return failed(systemText(errno));
    }
    if (::fsync(fd_) != 0)
        return failed(systemText(errno));
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        return failed(systemText(errno));
    if (::rename(path_.c_str(), target_.c_str()) != 0)
        return failed(systemText(errno));
    done_ = true;
    return true;
}

std::string backupName(const std::string& name)
{
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 >= name.size())
        return name + ".!";
    return name.substr(0, dot + 1) + "!" + name.substr(dot + 2);
}

bool writeFileWhole(const std::string& file, std::string_view data, std::string* reason)
{
    const auto failed = [reason](const std::string& why) {
        if (reason)
            *reason = why;
        return false;
    };
    // Refused before a temporary file is made beside it.
    if (const std::string refusal = outputRefusal(file); !refusal.empty())
        return failed(refusal);
    TemporaryBeside out(file);
    if (!out.ok())
        return failed(out.error());
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(out.fd(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(n < 0 ? systemText(errno) : "short write");
        done += static_cast<std::size_t>(n);
    }
    return out.commit(reason);
}

} // namespace qvp
