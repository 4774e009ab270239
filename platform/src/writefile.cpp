#include <qvplatform/writefile.h>

#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <cctype>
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

std::string folderPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The process id at the start of `text` and the rest after its ".", or -1.
long leadingProcessId(const std::string& text, std::string* rest)
{
    std::size_t digits = 0;
    while (digits < text.size() && digits < 10 && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || digits >= text.size() || text[digits] != '.' || digits + 1 >= text.size())
        return -1;
    if (rest)
        *rest = text.substr(digits + 1);
    return std::strtol(text.substr(0, digits).c_str(), nullptr, 10);
}

// ".<name>.<pid>.<n>.<8 hex digits>", as TemporaryBeside makes them.
bool isTemporaryTail(const std::string& rest)
{
    const std::size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string::npos || rest.size() - dot - 1 != 8)
        return false;
    for (std::size_t i = 0; i < dot; ++i)
        if (rest[i] < '0' || rest[i] > '9')
            return false;
    for (std::size_t i = dot + 1; i < rest.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(rest[i])))
            return false;
    return true;
}

template <class Wanted>
void removeLeft(const std::string& folder, const std::string& prefix, Wanted wanted)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const long self = static_cast<long>(::getpid());
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string rest;
        const long pid = leadingProcessId(name.substr(prefix.size()), &rest);
        if (pid <= 0 || pid == self || !wanted(rest) || processIsRunning(pid))
            continue;
        const std::string path = base + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            if (DIR* inner = ::opendir(path.c_str())) {
                while (const dirent* file = ::readdir(inner))
                    if (std::strcmp(file->d_name, ".") != 0 && std::strcmp(file->d_name, "..") != 0)
                        ::unlink((path + "/" + file->d_name).c_str());
                ::closedir(inner);
            }
            ::rmdir(path.c_str());
        } else {
            ::unlink(path.c_str());
        }
    }
    ::closedir(dir);
}

} // namespace

std::string outputFile(const std::string& output)
{
    std::string path = output;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return path;
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : folderPart(path) + target;
    }
    return path; // a loop of links: opening it fails with its own error
}

bool processIsRunning(long pid)
{
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void removeLeftTemporaries(const std::string& folder, const std::string& prefix)
{
    removeLeft(folder, prefix, [](const std::string&) { return true; });
}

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
    // A link is followed: the file it names is replaced (or made), and the link stays.
    target_ = outputFile(target);
    const std::size_t slash = target_.rfind('/');
    const std::string folder = folderPart(target_);
    // Short enough to leave room for the tail in any name the folder can hold.
    const std::string name = (slash == std::string::npos ? target_ : target_.substr(slash + 1)).substr(0, 180);
    // What a killed writer of this target left.
    removeLeft(folder, "." + name + ".", isTemporaryTail);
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

namespace {

// Gives the open file `fd` the target's permissions and owner, syncs and closes it, and renames
// `path` over the target. The descriptor is closed in every case; the file is removed on failure.
bool finishOver(int fd, const std::string& path, const std::string& target, std::string* reason)
{
    const auto failed = [&](const std::string& why) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(path.c_str());
        if (reason)
            *reason = why;
        return false;
    };
    if (fd < 0)
        return failed(systemText(errno));
    if (const std::string refusal = outputRefusal(target); !refusal.empty())
        return failed(refusal);
    // The replacement keeps the permissions and the owner of the file it replaces (an owner the
    // writer may not give leaves the file the writer's).
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        [[maybe_unused]] const int owner = ::fchown(fd, info.st_uid, info.st_gid);
        if (::fchmod(fd, info.st_mode & 07777) != 0)
            return failed(systemText(errno));
    }
    if (::fsync(fd) != 0)
        return failed(systemText(errno));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return failed(systemText(errno));
    if (::rename(path.c_str(), target.c_str()) != 0)
        return failed(systemText(errno));
    return true;
}

} // namespace

bool TemporaryBeside::commit(std::string* reason)
{
    if (done_ || fd_ < 0) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        if (!path_.empty())
            ::unlink(path_.c_str());
        done_ = true;
        if (reason)
            *reason = error_.empty() ? "no temporary file" : error_;
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    done_ = true;
    return finishOver(fd, path_, target_, reason);
}

bool moveFileOver(const std::string& finished, const std::string& output, std::string* reason)
{
    // Opened for writing: a file system that syncs only what is open for writing still syncs it.
    const int fd = ::open(finished.c_str(), O_WRONLY | O_CLOEXEC);
    return finishOver(fd, finished, outputFile(output), reason);
}

std::string backupName(const std::string& name)
{
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 >= name.size())
        return name + ".!";
    return name.substr(0, dot + 1) + "!" + name.substr(dot + 2);
}

bool moveAside(const std::string& name, const std::string& backup, std::string* reason)
{
    struct stat link {}, file {};
    if (::lstat(name.c_str(), &link) != 0 || ::stat(name.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return true;
    if (!S_ISLNK(link.st_mode)) {
        if (::rename(name.c_str(), backup.c_str()) == 0 || errno == ENOENT) // ENOENT: another run moved it
            return true;
        if (reason)
            *reason = systemText(errno);
        return false;
    }
    std::string bytes;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (reason)
            *reason = systemText(errno);
        return false;
    }
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            bytes.append(buffer, static_cast<std::size_t>(n));
    const int error = errno;
    ::close(fd);
    if (n < 0) {
        if (reason)
            *reason = systemText(error);
        return false;
    }
    // The copy is a file of its own, even where the backup name is itself a link.
    ::unlink(backup.c_str());
    return writeFileWhole(backup, bytes, reason);
}

StreamBeside::StreamBeside(const std::string& target) : error_(outputRefusal(target))
{
    if (!error_.empty())
        return;
    temporary_.emplace(target);
    if (!temporary_->ok()) {
        error_ = temporary_->error();
        return;
    }
    const int fd = ::dup(temporary_->fd());
    if (fd >= 0 && !(file_ = ::fdopen(fd, "wb")))
        ::close(fd);
    if (!file_)
        error_ = systemText(errno);
}

StreamBeside::~StreamBeside()
{
    if (file_)
        std::fclose(file_);
}

bool StreamBeside::commit(std::string* reason)
{
    if (!file_) {
        if (reason)
            *reason = error_;
        return false;
    }
    const bool clean = !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    const int closeError = errno;
    file_ = nullptr;
    if (!clean || !closed) {
        if (reason)
            *reason = closed ? "write error" : systemText(closeError);
        return false; // the temporary goes with temporary_
    }
    return temporary_->commit(reason);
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
