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

std::string RunFiles::clash(std::string* output) const
{
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        const Named& out = outputs_[i];
        if (output)
            *output = out.name;
        for (const Named& in : inputs_)
            if (out.identity == in.identity)
                return "cannot write " + out.name + ": it is the same file as the input " + in.name;
        for (std::size_t j = 0; j < i; ++j)
            if (out.identity == outputs_[j].identity)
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
