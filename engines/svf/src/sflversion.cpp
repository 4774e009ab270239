// The version of the scan-function library: the file version of the pirrel_64 library file,
// major in the high 16 bits and minor in the low 16 bits (1.7 gives 0x10007), 0 when the file or
// its version cannot be read. The file is the one loaded in this process; when none is loaded it
// is looked up as the library loader would (beside this library, then BST64 / VOV32). When the
// caller's table lies in a loaded pirrel_64 file, that file is the one read.
#include "svfrun.h"

#include <qvplatform/buildwidth.h>
#include <qvplatform/fileversion.h>
#include <qvplatform/library.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace svf {

namespace {

struct Search {
    std::string fileName;
    std::string path;
};

int findLoaded(struct dl_phdr_info *info, size_t, void *data)
{
    auto *s = static_cast<Search *>(data);
    if (!info->dlpi_name || !*info->dlpi_name)
        return 0;
    const char *name = info->dlpi_name;
    const char *slash = std::strrchr(name, '/');
    const char *base = slash ? slash + 1 : name;
    if (s->fileName == base) {
        s->path = name;
        return 1;
    }
    return 0;
}

uint32_t packed(std::uint64_t fileVersion)
{
    const auto major = static_cast<uint32_t>((fileVersion >> 48) & 0xFFFF);
    const auto minor = static_cast<uint32_t>((fileVersion >> 32) & 0xFFFF);
    return (major << 16) | minor;
}

} // namespace

uint32_t GetSflFileVersion(const void *table)
{
    Search s;
    s.fileName = qvp::libraryFileName(qvp::widthName("pirrel"));
    // The library file that holds the caller's table, when that is the scan-function library;
    // else the one loaded in the process under its name.
    Dl_info where{};
    if (table && dladdr(table, &where) && where.dli_fname) {
        const char *slash = std::strrchr(where.dli_fname, '/');
        const std::string base = slash ? slash + 1 : where.dli_fname;
        if (base == s.fileName || base == qvp::libraryFileName("pirrel"))
            s.path = where.dli_fname;
    }
    if (s.path.empty())
        dl_iterate_phdr(&findLoaded, &s);
    if (!s.path.empty())
        return packed(qvp::fileVersionNumber(s.path));
    for (const std::string &folder : qvp::suiteSearchFolders(reinterpret_cast<const void *>(&GetSflFileVersion))) {
        const std::string path = folder + "/" + s.fileName;
        struct stat st;
        if (::stat(path.c_str(), &st) == 0)
            return packed(qvp::fileVersionNumber(path));
    }
    return 0;
}

} // namespace svf
