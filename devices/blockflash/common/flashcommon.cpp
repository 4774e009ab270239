/*
 * Helpers the flash engines share, in three groups. Messenger formats and filters messages for the
 * caller's context. The path functions split names into components, resolve them purely as text
 * and rebuild them with '/', while fileState() and libraryMayRead() look at the file system.
 * planTapPasses() turns used and selected TAP masks into a list of runs, and checkBsxPod() asks
 * the instrument library about a file and reports the outcome through a Messenger.
 */
#include "flashcommon.h"

#include <qvplatform/fileidentity.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <bit>
#include <cstdio>
#include <cstring>

namespace qvflash {

void Messenger::send(std::int32_t kind, std::int32_t level, const char* format, va_list args)
{
    // Filtered messages return before counter_ moves, so the numbers the caller sees have no gaps.
    // Verbosity 3 lets error and info through but drops warning, progress and stepFailure.
    if (!context_ || !context_->messageCallback || context_->verbosity < level)
        return;
    char text[1008];
    std::vsnprintf(text, sizeof text, format, args);
    EngineMessage message{};
    message.kind = kind;
    message.level = level;
    message.number = counter_++;
    // Points into this function's stack buffer, so a callback that needs the text after it returns
    // must copy it.
    message.text = text;
    message.value = 0;
    context_->messageCallback(context_->messageUserData, &message);
}

// A va_list has to be started in the variadic function itself, so the macro generates that frame
// for each sender and leaves the shared work to send().
#define QVFLASH_SENDER(name, kind, level)                                                                              \
    void Messenger::name(const char* format, ...)                                                                      \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        send(kind, level, format, args);                                                                               \
        va_end(args);                                                                                                  \
    }
QVFLASH_SENDER(error, 0, 1)
QVFLASH_SENDER(warning, 1, 4)
QVFLASH_SENDER(info, 2, 3)
QVFLASH_SENDER(progress, 3, 4)
QVFLASH_SENDER(stepFailure, 5, 5)
#undef QVFLASH_SENDER

const char* tapNames(unsigned mask)
{
    // The index is the mask itself, with bit 0 for TAP1: mask 5 (0101) gives "TAP1 and TAP3".
    // Higher bits are cut off before the lookup.
    static const char* const names[16] = {"None",
                                          "TAP1",
                                          "TAP2",
                                          "TAP1 and TAP2",
                                          "TAP3",
                                          "TAP1 and TAP3",
                                          "TAP2 and TAP3",
                                          "TAP1, TAP2 and TAP3",
                                          "TAP4",
                                          "TAP1 and TAP4",
                                          "TAP2 and TAP4",
                                          "TAP1, TAP2 and TAP4",
                                          "TAP3 and TAP4",
                                          "TAP1, TAP3 and TAP4",
                                          "TAP2, TAP3 and TAP4",
                                          "TAP1, TAP2, TAP3 and TAP4"};
    return names[mask & 15u];
}

std::string bsxNameOf(const std::string& listName)
{
    // Searching for separators and the dot together means a dot in a folder name is not taken for
    // an extension. For "x.senthik" the dot is at 1 and 9 - 1 = 8, giving "x.bsx"; "x.dat" becomes
    // "x.dat.bsx".
    const std::size_t at = listName.find_last_of("/\\:.");
    if (at != std::string::npos && listName[at] == '.' && listName.size() - at == 8 &&
        strncasecmp(listName.c_str() + at, ".senthik", 8) == 0)
        return listName.substr(0, at) + ".bsx";
    return listName + ".bsx";
}

namespace {

// Appends the components of `name` to the folder components; false when ".." climbs above the root.
bool appendComponents(std::vector<std::string>& parts, const std::string& name)
{
    std::size_t pos = 0;
    // The last component sets pos to size + 1, which ends the loop; an empty name makes one round
    // and adds nothing. "a//./b/../c" leaves a and c.
    while (pos <= name.size()) {
        std::size_t end = name.find_first_of("/\\", pos);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        // Works on the text alone, so a symbolic link before ".." is not followed. On false,
        // `parts` may already be changed, and the callers discard it.
        if (part == "..") {
            if (parts.empty())
                return false;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    return true;
}

std::string joinComponents(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

} // namespace

std::string resolveListPath(const std::string& listFullPath, const std::string& name)
{
    std::vector<std::string> parts;
    // With the list at "/lists/a/main" and the name "../b.bsx", the folder gives lists and a, ".."
    // removes a, and the result is "/lists/b.bsx".
    if (name.empty() || (name[0] != '/' && name[0] != '\\')) {
        const std::size_t slash = listFullPath.find_last_of('/');
        if (!appendComponents(parts, slash == std::string::npos ? std::string() : listFullPath.substr(0, slash)))
            return {};
    }
    if (!appendComponents(parts, name))
        return {};
    const std::string result = joinComponents(parts);
    return result.size() >= kMaxPath ? std::string() : result;
}

std::string fullPathOf(const std::string& name)
{
    std::vector<std::string> parts;
    // Only '/' marks an absolute name here; unlike in resolveListPath(), a leading '\' is resolved
    // below the current folder.
    if (name.empty() || name[0] != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd) || !appendComponents(parts, cwd))
            return {};
    }
    if (!appendComponents(parts, name))
        return {};
    const std::string result = joinComponents(parts);
    return result.size() >= kMaxPath ? std::string() : result;
}

int planTapPasses(unsigned used, unsigned selected, std::vector<unsigned>* passes)
{
    passes->clear();
    used &= 15u;
    selected &= 15u;
    if (selected == 0)
        selected = used;
    // Also covers a selection of 0, which was just replaced by the used mask. If both masks are 0,
    // the result is one pass with mask 0.
    if (selected == used) {
        passes->push_back(used);
        return 0;
    }
    const int usedCount = std::popcount(used), selectedCount = std::popcount(selected);
    // From here on the selection differs from the used TAPs, and files that use three or four TAPs
    // can't be moved to others.
    if (usedCount >= 3)
        return 2;
    // Files for two TAPs move as a pair. With used 0011, selecting 1100 gives one pass 1100, and
    // selecting 1111 gives 0011 then 1100; other selections, such as 0111, give 20.
    if (usedCount == 2) {
        if (selectedCount == 2 && !(selected & used)) {
            passes->push_back(selected);
            return 0;
        }
        if (selectedCount == 4) {
            passes->push_back(used);
            passes->push_back(15u & ~used);
            return 0;
        }
        return 20;
    }
    // The used TAP runs first if selected, then the others one by one in rising order: used 0001
    // with selected 1011 gives 0001, 0010, 1000.
    if (selected & used)
        passes->push_back(used);
    for (unsigned tap = 1; tap <= 8; tap <<= 1)
        if ((selected & tap) && !(tap & used))
            passes->push_back(tap);
    return 0;
}

int fileState(const std::string& path, std::uint64_t* size)
{
    struct stat st {};
    // ENOTDIR means a parent in the path is not a folder, so the file counts as missing; other
    // stat errors give -1.
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    // Folders, FIFOs, devices and empty files end here, with *size left untouched.
    if (!S_ISREG(st.st_mode) || st.st_size <= 0)
        return -1;
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    return 1;
}

bool libraryMayRead(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return true;
    // The descriptor serves only as a probe and is closed again; the library is given the path,
    // not this descriptor.
    const int fd = qvp::openInput(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

int checkBsxPod(ICLHandle* session, const std::string& fullPath, const std::string& name, EngineContext* quiet,
                Messenger& msg)
{
    int32_t valid = 0;
    if (Jestrak58x2_BsxValidForCtrlPod(session, fullPath.c_str(), &valid, quiet) != 0) {
        msg.error("Checking BSX file %s and pod type failed", fullPath.c_str());
        // The fallback to 2 keeps a failed call from returning 0, which the caller would read as a
        // suitable file. `quiet` is dereferenced here and must not be null.
        return quiet->result ? quiet->result : 2;
    }
    if (valid == 0) {
        // The library answered without an error: the file is for the other pod type.
        msg.error("BSX file %s is not for connected pod type", name.c_str());
        return 20;
    }
    return 0;
}

} // namespace qvflash
