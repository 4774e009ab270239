/*
 * Applies the shared path rules to std::string and asks the system where the running program, the
 * current folder and a loaded module are. The lookups return an empty string when the system gives
 * no answer. modulePath hands over to programPath for the main program, and the folder variants
 * cut the last component off the path found.
 */
#include <qvplatform/paths.h>

#include "pathrules.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <vector>

namespace qvp {

std::string normalizePath(std::string_view path) { return pathrules::normalize(path); }
std::string baseName(std::string_view path) { return pathrules::baseName(path); }
std::string stem(std::string_view path) { return pathrules::stem(path); }
std::string extension(std::string_view path) { return pathrules::extension(path); }
std::string folderOf(std::string_view path) { return pathrules::folder(path); }
std::string joinPath(std::string_view folder, std::string_view path) { return pathrules::join(folder, path); }
bool isAbsolutePath(std::string_view path) { return pathrules::isAbsolute(path); }

std::string programPath()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        // readlink cuts a long target without saying so and adds no final zero. Only a length
        // below the buffer size proves the path complete; a full buffer is doubled and the link
        // read again.
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string programFolder() { return folderOf(programPath()); }

std::string currentFolder(bool* removed)
{
    if (removed)
        *removed = false;
    std::vector<char> buffer(PATH_MAX);
    if (::getcwd(buffer.data(), buffer.size()) != nullptr)
        return buffer.data();
    struct stat here {};
    // A folder that still answers stat but has no links left was deleted while in use. Other
    // failures of getcwd end here with an empty name and *removed left false.
    if (::stat(".", &here) != 0 || here.st_nlink != 0)
        return {};
    if (removed)
        *removed = true;
    // The shell's name keeps the links the user went through; it is taken unless it names another
    // folder that is still there.
    if (const char* pwd = std::getenv("PWD"); pwd && isAbsolutePath(pwd)) {
        struct stat named {};
        if (::stat(pwd, &named) != 0 || (named.st_dev == here.st_dev && named.st_ino == here.st_ino))
            return pwd;
    }
    const ssize_t n = ::readlink("/proc/self/cwd", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return {};
    std::string name(buffer.data(), static_cast<std::size_t>(n));
    // Linux adds this to the link target of a deleted folder: /tmp/work (deleted) is returned as
    // /tmp/work.
    const std::string deleted = " (deleted)";
    if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
        name.resize(name.size() - deleted.size());
    return name;
}

std::string modulePath(const void* address)
{
    Dl_info info{};
    struct link_map* map = nullptr;
    if (address == nullptr
        || ::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0
        || map == nullptr)
        return {};
    // The main program's entry has an empty name (dladdr would offer argv[0] instead).
    if (map->l_name == nullptr || map->l_name[0] == '\0')
        return programPath();
    // The loader keeps the name a library was opened with, which can be relative; it is then
    // joined to the current folder.
    std::string path = map->l_name;
    if (!isAbsolutePath(path)) {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) != nullptr)
            path = joinPath(cwd, path);
    }
    return normalizePath(path);
}

std::string moduleFolder(const void* address) { return folderOf(modulePath(address)); }

} // namespace qvp
