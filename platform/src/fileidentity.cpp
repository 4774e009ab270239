#include <qvplatform/fileidentity.h>

#include <qvplatform/writefile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qvp {

FileIdentity fileIdentity(const std::string& name)
{
    FileIdentity identity;
    if (name.empty())
        return identity;
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0) {
        identity.known = identity.exists = true;
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
        return identity;
    }
    // Not there (or a dangling link): the name it would be made under, in its folder.
    const std::string file = outputFile(name);
    std::string folder = ".";
    std::string last = file;
    const std::size_t slash = file.rfind('/');
    if (slash != std::string::npos) {
        folder = slash == 0 ? "/" : file.substr(0, slash);
        last = file.substr(slash + 1);
    }
    if (last.empty() || last == "." || last == ".." || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return identity;
    identity.known = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.last = last;
    return identity;
}

bool sameFile(const std::string& a, const std::string& b)
{
    return fileIdentity(a) == fileIdentity(b);
}

RunFiles& RunFiles::input(const std::string& name)
{
    if (!name.empty())
        inputs_.push_back({name, fileIdentity(name)});
    return *this;
}

RunFiles& RunFiles::output(const std::string& name)
{
    if (!name.empty())
        outputs_.push_back({name, fileIdentity(name)});
    return *this;
}

namespace {

// The folder a name's entry is in and the entry's own name, as the system finds them now.
bool entryOf(const std::string& name, dev_t* device, ino_t* inode, std::string* last)
{
    std::string folder = ".";
    *last = name;
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        folder = slash == 0 ? "/" : name.substr(0, slash);
        *last = name.substr(slash + 1);
    }
    struct stat info {};
    if (last->empty() || ::stat(folder.c_str(), &info) != 0)
        return false;
    *device = info.st_dev;
    *inode = info.st_ino;
    return true;
}

// Two names whose files were seen as one (each looked at in turn) are one file for good only when
// the names are one entry, or a link leads from one to it, or the file has more than one name: a
// file that another run renamed from the one name to the other between the two looks is not.
bool reallyOneFile(const std::string& a, const std::string& b)
{
    struct stat la {}, lb {}, fa {}, fb {};
    // Seen again now: a name that is gone, or two names that now lead to two files, were never one
    // file (one of them was renamed or replaced meanwhile).
    if (::stat(a.c_str(), &fa) != 0 || ::stat(b.c_str(), &fb) != 0)
        return false;
    if (fa.st_dev != fb.st_dev || fa.st_ino != fb.st_ino)
        return false;
    if (::lstat(a.c_str(), &la) != 0 || ::lstat(b.c_str(), &lb) != 0)
        return true; // cannot tell: the clash stands
    if (S_ISLNK(la.st_mode) || S_ISLNK(lb.st_mode) || fa.st_nlink > 1)
        return true;
    dev_t da = 0, db = 0;
    ino_t ia = 0, ib = 0;
    std::string na, nb;
    if (!entryOf(a, &da, &ia, &na) || !entryOf(b, &db, &ib, &nb))
        return true;
    return da == db && ia == ib && na == nb;
}

bool oneFile(const FileIdentity& x, const std::string& a, const FileIdentity& y, const std::string& b)
{
    if (!(x == y))
        return false;
    return !x.exists || reallyOneFile(a, b);
}

} // namespace

std::string RunFiles::clash(std::string* output) const
{
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        const Named& out = outputs_[i];
        if (output)
            *output = out.name;
        for (const Named& in : inputs_)
            if (oneFile(out.identity, out.name, in.identity, in.name))
                return "cannot write " + out.name + ": it is the same file as the input " + in.name;
        for (std::size_t j = 0; j < i; ++j)
            if (oneFile(out.identity, out.name, outputs_[j].identity, outputs_[j].name))
                return "cannot write " + out.name + ": it is the same file as the output " + outputs_[j].name;
    }
    if (output)
        output->clear();
    return std::string();
}

std::string inputRefusal(const std::string& name)
{
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0)
        return std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "a folder";
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    return std::string();
}

int openInput(const std::string& name, std::string* reason)
{
    const auto refused = [reason](const std::string& why) {
        if (reason)
            *reason = why;
        return -1;
    };
    if (std::string why = inputRefusal(name); !why.empty())
        return refused(why);
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return refused(std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refused(S_ISDIR(info.st_mode) ? "a folder" : "not a regular file");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace qvp
