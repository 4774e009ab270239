#include <qvplatform/writefile.h>

#include <qvplatform/stopcleanup.h>
#include <qvplatform/fileidentity.h>

#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <random>

namespace qvp {

namespace {

std::string systemText(int error)
{
    return std::strerror(error);
}

std::string folderPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool isHex(const std::string& text, std::size_t from, std::size_t count)
{
    if (from + count > text.size())
        return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) || std::isupper(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

bool isMachineCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

// The parts of a rule's name after `prefix`: "<pid>.<machine>.<16 hex>[.<suffix>]".
struct RuleName {
    long pid = -1;
    std::string machine;
};

bool parseRuleName(const std::string& name, const std::string& prefix, RuleName* parts)
{
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::size_t at = prefix.size();
    const std::size_t digitsFrom = at;
    while (at < name.size() && at - digitsFrom < 10 && std::isdigit(static_cast<unsigned char>(name[at])))
        ++at;
    if (at == digitsFrom || at >= name.size() || name[at] != '.')
        return false;
    const long pid = std::strtol(name.substr(digitsFrom, at - digitsFrom).c_str(), nullptr, 10);
    const std::size_t machineFrom = ++at;
    while (at < name.size() && isMachineCharacter(name[at]))
        ++at;
    if (at == machineFrom || at >= name.size() || name[at] != '.' || !isHex(name, at + 1, 16))
        return false;
    const std::string machine = name.substr(machineFrom, at - machineFrom);
    at += 17;
    if (at < name.size()) {
        // A suffix: "." and 1 to 16 letters or digits.
        if (name[at] != '.' || name.size() - at - 1 == 0 || name.size() - at - 1 > 16)
            return false;
        for (std::size_t i = at + 1; i < name.size(); ++i)
            if (!std::isalnum(static_cast<unsigned char>(name[i])))
                return false;
    }
    if (parts) {
        parts->pid = pid;
        parts->machine = machine;
    }
    return pid > 0;
}

// 64 random bits as 16 hex digits, never the same twice in a process.
std::string randomPart()
{
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    std::uint64_t x = seed + 0x9E3779B97F4A7C15ull * (counter.fetch_add(1) + 1);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(x));
    return text;
}

// Removes the contents of the folder open as `inner` that the running user owns (one level, no
// folder inside), each through the folder's descriptor.
void emptyOwnFolder(int inner)
{
    DIR* dir = ::fdopendir(inner);
    if (!dir) {
        ::close(inner);
        return;
    }
    const uid_t me = ::geteuid();
    while (const dirent* file = ::readdir(dir)) {
        if (std::strcmp(file->d_name, ".") == 0 || std::strcmp(file->d_name, "..") == 0)
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), file->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_uid == me &&
            !S_ISDIR(info.st_mode))
            ::unlinkat(::dirfd(dir), file->d_name, 0);
    }
    ::closedir(dir);
}

// What dead runs left under `prefix` in `folder`. Every look-up goes through the descriptor of the
// folder read and of the entry checked (never a path looked up twice: an entry swapped for a link
// meanwhile is not followed), and only what the running user owns is removed: in a folder that
// others write too, a rule-named entry may be another user's plant.
template <class Wanted>
void removeLeft(const std::string& folder, const std::string& prefix, Wanted wanted)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    const int at = ::dirfd(dir);
    const uid_t me = ::geteuid();
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isRuleTemporary(name, prefix) || !wanted(name))
            continue;
        struct stat info {};
        if (::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != me ||
            !isDeadTemporary(name, prefix, static_cast<long>(now - info.st_mtime)))
            continue;
        if (S_ISDIR(info.st_mode)) {
            const int inner = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0)
                continue;
            struct stat opened {};
            if (::fstat(inner, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino ||
                opened.st_uid != me) {
                ::close(inner);
                continue;
            }
            emptyOwnFolder(inner);
            ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(at, name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

std::string withSlash(const std::string& folder)
{
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// Walks the chain of links that starts at `output` (relative ones from the folder of the link),
// asking `follow` about each link before it is read; answers the name the walk stops at: the first
// that is no link, a link `follow` refuses, or one that cannot be read (a loop of links ends after
// 40: opening it fails with its own error).
template <class Follow>
std::string walkOutputLinks(const std::string& output, Follow follow)
{
    std::string path = output;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) || !follow(path, link))
            return path;
        std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return path;
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : folderPart(path) + target;
    }
    return path;
}

} // namespace

std::string outputLinkRefusal(const std::string& output)
{
    std::string refusal;
    walkOutputLinks(output, [&refusal](const std::string& path, const struct stat& link) {
        // The rule the kernel applies where it opens a link itself (protected links): in a sticky
        // folder that every user may write, only a link of the user running or of the folder's
        // owner is followed.
        const std::string folder = folderPart(path);
        struct stat shared {};
        if (::stat(folder.empty() ? "." : folder.c_str(), &shared) == 0 && (shared.st_mode & S_ISVTX) &&
            (shared.st_mode & S_IWOTH) && link.st_uid != ::geteuid() && link.st_uid != shared.st_uid) {
            refusal = "a link of another user in a shared folder (" + path + "), not followed";
            return false;
        }
        return true;
    });
    return refusal;
}

std::string outputFile(const std::string& output)
{
    return walkOutputLinks(output, [](const std::string&, const struct stat&) { return true; });
}

bool processIsRunning(long pid)
{
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

const std::string& temporaryMachine()
{
    static const std::string machine = [] {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
            std::strcpy(host, "localhost");
        std::string text;
        for (const char* c = host; *c && text.size() < 64; ++c)
            text.push_back(isMachineCharacter(*c) ? *c : '_');
        // The process-id name space: a container on the same host name counts its own ids.
        struct stat space {};
        if (::stat("/proc/self/ns/pid", &space) == 0) {
            char tail[32];
            std::snprintf(tail, sizeof tail, "-%llx", static_cast<unsigned long long>(space.st_ino));
            text += tail;
        }
        return text;
    }();
    return machine;
}

bool isRuleTemporary(const std::string& name, const std::string& prefix)
{
    return parseRuleName(name, prefix, nullptr);
}

bool isDeadTemporary(const std::string& name, const std::string& prefix, long ageSeconds)
{
    RuleName parts;
    if (!parseRuleName(name, prefix, &parts))
        return false;
    if (ageSeconds > kLeftTemporaryAge)
        return true;
    if (parts.machine != temporaryMachine())
        return false;
    return parts.pid != static_cast<long>(::getpid()) && !processIsRunning(parts.pid);
}

void removeLeftTemporaries(const std::string& folder, const std::string& prefix)
{
    removeLeft(folder, prefix, [](const std::string&) { return true; });
}

namespace {

template <class Make>
bool makeByRule(const std::string& folder, const std::string& prefix, const std::string& suffix, std::string* path,
                std::string* error, Make make)
{
    removeLeftTemporaries(folder, prefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = withSlash(folder) + temporaryName(prefix, suffix);
        if (make(candidate)) {
            if (path)
                *path = candidate;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    if (error)
        *error = systemText(errno);
    return false;
}

} // namespace

std::string temporaryName(const std::string& prefix, const std::string& suffix)
{
    return prefix + std::to_string(static_cast<long>(::getpid())) + "." + temporaryMachine() + "." + randomPart() +
           (suffix.empty() ? std::string() : "." + suffix);
}

int createTemporary(const std::string& folder, const std::string& prefix, const std::string& suffix, std::string* path,
                    std::string* error, bool readWrite, mode_t mode)
{
    int fd = -1;
    makeByRule(folder, prefix, suffix, path, error, [&](const std::string& candidate) {
        fd = ::open(candidate.c_str(), (readWrite ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return fd >= 0;
    });
    return fd;
}

bool createTemporaryFolder(const std::string& folder, const std::string& prefix, std::string* path, std::string* error)
{
    return makeByRule(folder, prefix, std::string(), path, error,
                      [](const std::string& candidate) { return ::mkdir(candidate.c_str(), 0700) == 0; });
}

std::string outputRefusal(const std::string& file)
{
    if (std::string link = outputLinkRefusal(file); !link.empty())
        return link;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return std::string();
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return "write-protected";
    return std::string();
}

bool removeOutput(const std::string& output)
{
    if (!outputLinkRefusal(output).empty())
        return false;
    const std::string file = outputFile(output);
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return true;
    if (!outputRefusal(file).empty())
        return false;
    return ::unlink(file.c_str()) == 0 || errno == ENOENT;
}

namespace {

// The account that owns the file `info` describes, by name where the system knows one.
std::string ownerOf(const struct stat& info)
{
    std::string name = "user " + std::to_string(static_cast<long>(info.st_uid));
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        name = std::string(found->pw_name) + " (" + name + ")";
    return name;
}

// Why the system did not remove `file` (`error`: the errno of unlink()).
std::string unremovableReason(const std::string& file, int error)
{
    const std::string folder = folderPart(file);
    std::string shown = folder.empty() ? std::string(".") : folder.substr(0, folder.size() > 1 ? folder.size() - 1 : 1);
    if (shown == ".")
        if (char here[PATH_MAX]; ::getcwd(here, sizeof here))
            shown = here;
    struct stat place {}, own {};
    if ((error == EPERM || error == EACCES) && ::stat(shown.c_str(), &place) == 0 && (place.st_mode & S_ISVTX) &&
        ::lstat(file.c_str(), &own) == 0 && own.st_uid != ::geteuid() && place.st_uid != ::geteuid())
        return "it belongs to " + ownerOf(own) + ", and in the sticky folder " + shown +
               " only a file's owner or the folder's owner may remove it";
    if (error == EACCES)
        return "the folder " + shown + " is not writable: " + systemText(error);
    return systemText(error);
}

} // namespace

bool removeEarlierErrorFile(const std::string& errorFile, const std::vector<std::string>& inputs, std::string* why)
{
    const auto left = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return false;
    };
    if (errorFile.empty())
        return true;
    // A name given twice and a folder, device or FIFO under the name hold no earlier verdict: they
    // are left, unsaid, for the run's own refusal of such an output.
    for (const std::string& input : inputs)
        if (!input.empty() && sameFile(errorFile, input))
            return false;
    if (std::string link = outputLinkRefusal(errorFile); !link.empty())
        return left(link);
    const std::string file = outputFile(errorFile);
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return true;
    if (!S_ISREG(info.st_mode))
        return false;
    if (std::string refusal = outputRefusal(file); !refusal.empty())
        return left(refusal);
    if (::unlink(file.c_str()) == 0 || errno == ENOENT)
        return true;
    return left(unremovableReason(file, errno));
}

std::string earlierErrorFileRefusal(const std::string& errorFile, const std::string& why)
{
    return "The earlier error file " + errorFile + " cannot be removed (" + why +
           "); the run is refused, so that it is not read as this run's result";
}

TemporaryBeside::TemporaryBeside(const std::string& target) : target_(target)
{
    // A link that is not followed makes no temporary: nothing is written for it.
    if (std::string link = outputLinkRefusal(target); !link.empty()) {
        error_ = std::move(link);
        return;
    }
    // A link is followed: the file it names is replaced (or made), and the link stays.
    target_ = outputFile(target);
    const std::size_t slash = target_.rfind('/');
    const std::string folder = folderPart(target_);
    // Short enough to leave room for the tail in any name the folder can hold.
    const std::string name = (slash == std::string::npos ? target_ : target_.substr(slash + 1)).substr(0, 120);
    // What a killed writer of this target left goes when the new one is made. A stop never lands
    // between the making and the registering.
    const StopsHeld held;
    fd_ = createTemporary(folder, "." + name + ".", std::string(), &path_, &error_);
    if (fd_ < 0)
        path_.clear();
    else
        stopSlot_ = removeWhenStopped(path_);
}

TemporaryBeside::~TemporaryBeside()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!done_ && !path_.empty())
        ::unlink(path_.c_str());
    keepWhenStopped(stopSlot_);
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
    const bool committed = finishOver(fd, path_, target_, reason);
    keepWhenStopped(stopSlot_);
    stopSlot_ = 0;
    return committed;
}

bool moveFileOver(const std::string& finished, const std::string& output, std::string* reason)
{
    // Opened for writing: a file system that syncs only what is open for writing still syncs it.
    if (std::string link = outputLinkRefusal(output); !link.empty()) {
        ::unlink(finished.c_str());
        if (reason)
            *reason = link;
        return false;
    }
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
    if (std::string refused = outputLinkRefusal(name); !refused.empty()) {
        if (reason)
            *reason = refused;
        return false;
    }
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
