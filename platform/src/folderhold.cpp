// The hold of a folder for one kind of work (folderhold.h).
#include <qvplatform/folderhold.h>

#include <qvplatform/paths.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qvp {

namespace {

const char* holdFileName(FolderWork work)
{
    switch (work) {
    case FolderWork::BoardRun:
        return "error.err.lock";
    case FolderWork::ProfileWrite:
        return ".profile-write.lock";
    case FolderWork::NetlistConversion:
        return ".netlist-conversion.lock";
    }
    return "error.err.lock";
}

// The process that holds a flock() on the file (device, inode), as the system lists it; 0 when it
// cannot be told. Requests still waiting ("->") are not holders.
long flockHolder(dev_t device, ino_t inode)
{
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks)
        return 0;
    char line[256];
    long holder = 0;
    while (holder == 0 && std::fgets(line, sizeof line, locks)) {
        char kind[16] = {}, access[16] = {}, mode[16] = {};
        long pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long long number = 0;
        if (std::sscanf(line, "%*[^:]: %15s %15s %15s %ld %x:%x:%llu", kind, access, mode, &pid, &major, &minor,
                        &number) == 7 &&
            std::strcmp(kind, "FLOCK") == 0 && major == ::major(device) && minor == ::minor(device) &&
            number == static_cast<unsigned long long>(inode) && pid > 0)
            holder = pid;
    }
    std::fclose(locks);
    return holder;
}

// The holder's process id as it wrote it into the file; 0 when there is none.
long writtenHolder(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

// An exclusive flock() that does not wait, tried again when a signal cuts it short.
int lockNow(int fd)
{
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return rc;
}

// The name of a removed folder the process stands in or below: an absolute name as it is, a
// relative one from the current folder's former name.
std::string removedFolderName(const std::string& place)
{
    if (isAbsolutePath(place))
        return place;
    const std::string here = currentFolder();
    if (here.empty())
        return place;
    return place == "." ? here : joinPath(here, place);
}

bool sameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

std::string folderHoldFile(const std::string& folder, FolderWork work)
{
    return joinPath(folder.empty() ? std::string(".") : folder, holdFileName(work));
}

FolderHold::Outcome FolderHold::refused(Outcome outcome, std::string reason)
{
    reason_ = std::move(reason);
    return outcome;
}

FolderHold::Outcome FolderHold::take(const std::string& folder, FolderWork work, WhenHeld policy,
                                     const std::function<void(long holder)>& waiting)
{
    bool told = false;
    release();
    holder_ = 0;
    reason_.clear();
    const std::string place = folder.empty() ? std::string(".") : folder;
    path_ = folderHoldFile(place, work);
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    // A run refused while another holds the folder tries a few times when the lock file is replaced
    // under it (its holder ended); a waiting run tries until it holds the folder.
    for (int replaced = 0; policy == WhenHeld::Wait || replaced < 8; ++replaced) {
        bool made = false;
        int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, 0644);
        if (fd >= 0) {
            made = true;
            // Readable by every account of the folder whatever the umask, and of the folder's group.
            ::fchmod(fd, 0644);
            struct stat folderStat {};
            if (::stat(place.c_str(), &folderStat) == 0) {
                [[maybe_unused]] const int regrouped = ::fchown(fd, static_cast<uid_t>(-1), folderStat.st_gid);
            }
        } else if (errno == EEXIST) {
            fd = ::open(path_.c_str(), O_RDWR | flags);
            if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
                fd = ::open(path_.c_str(), O_RDONLY | flags);
        }
        if (fd < 0) {
            const int error = errno;
            if (error == ENOENT) {
                // No folder: nothing there to mix. Else the file went between the two opens (the
                // run that held it ended): taken again.
                struct stat folderStat {};
                if (::stat(place.c_str(), &folderStat) != 0)
                    return refused(Outcome::NoFolder, std::strerror(errno));
                // A removed folder that the process still stands in answers stat() but takes no
                // file: without this, a waiting run would try again for ever.
                if (folderStat.st_nlink == 0)
                    return refused(Outcome::NoFolder, "the folder " + removedFolderName(place) + " was removed");
                continue;
            }
            if (error == ELOOP || error == EISDIR || error == ENXIO)
                return refused(Outcome::NotAFile, path_ + " is not a regular file");
            return refused(Outcome::Failed, std::strerror(error));
        }
        struct stat own {};
        if (::fstat(fd, &own) != 0 || !S_ISREG(own.st_mode)) {
            ::close(fd);
            return refused(Outcome::NotAFile, path_ + " is not a regular file");
        }
        int rc = lockNow(fd);
        if (rc != 0 && errno == EWOULDBLOCK) {
            holder_ = flockHolder(own.st_dev, own.st_ino);
            if (holder_ == 0)
                holder_ = writtenHolder(fd);
            if (policy == WhenHeld::Refuse) {
                ::close(fd);
                return refused(Outcome::Busy, holder_ > 0 ? "held by process " + std::to_string(holder_)
                                                          : std::string("held by another run"));
            }
            // Told once whom the run waits for, however often the lock file is replaced meanwhile.
            if (waiting && !told) {
                told = true;
                waiting(holder_);
            }
            while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
            holder_ = 0;
        }
        if (rc != 0) {
            const int error = errno;
            ::close(fd);
            return refused(Outcome::Failed, std::strerror(error));
        }
        // The run that held the file may have removed it before this lock was granted: then the
        // lock is on a file nobody else will find, and the name is taken again.
        struct stat named {};
        if (::lstat(path_.c_str(), &named) != 0 || !sameInode(named, own)) {
            ::close(fd);
            continue;
        }
        // The holder's id is only for the message of a refused run: the lock holds without it.
        const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
        if (made || (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR) {
            if (::ftruncate(fd, 0) == 0) {
                [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
            }
        }
        fd_ = fd;
        return Outcome::Held;
    }
    return refused(Outcome::Failed, "the lock file keeps being replaced");
}

void FolderHold::release()
{
    if (fd_ < 0)
        return;
    // Only the file this run holds goes (a run waiting for it then finds the name gone and takes
    // it afresh); another account's file in a sticky folder stays, unlocked.
    struct stat own {}, named {};
    if (::fstat(fd_, &own) == 0 && ::lstat(path_.c_str(), &named) == 0 && sameInode(own, named))
        ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

bool FolderHold::letsWriterGoOn(Outcome outcome, const std::string& folder)
{
    switch (outcome) {
    case Outcome::Held:
    case Outcome::NoFolder: return true;
    case Outcome::Failed: return ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0;
    case Outcome::NotAFile:
    case Outcome::Busy: return false;
    }
    return false;
}

} // namespace qvp
