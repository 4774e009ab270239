/*
 * Turns library and program names into file names, lists the folders to search, and loads shared
 * libraries through dlopen. Library::load tries the suite's own folders first and the system
 * search path last, and stops at the first file that is there, whether it loads or not. A Library
 * owns at most one handle, which a move, release() or unload() takes away from it. Failures leave
 * their text in error_, and dlerror is read right after the failed dlopen because its text is
 * cleared by reading it.
 */
#include <qvplatform/library.h>

#include <qvplatform/installpath.h>
#include <qvplatform/paths.h>

#include "searchfolders.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <utility>

namespace qvp {
namespace {

// An object of this module: its address tells which library or program the platform code (a static
// library) was linked into, which is the module that is loading.
const char kModuleAnchor = 0;

// Only the text is lowered, and only A to Z, so the ending must be passed in lower case.
bool endsWithNoCase(std::string_view text, std::string_view ending)
{
    if (text.size() < ending.size())
        return false;
    text = text.substr(text.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[i])
            return false;
    }
    return true;
}

std::string lastLoaderError()
{
    const char* text = ::dlerror();
    return text ? std::string(text) : std::string("unknown error");
}

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string libraryFileName(std::string_view name)
{
    // A path or a name that already has the Linux form stays as it is, so libz.so.1 keeps its
    // version number.
    if (name.find('/') != std::string_view::npos || name.ends_with(".so")
        || name.find(".so.") != std::string_view::npos)
        return std::string(name);
    // Windows names are mapped too: Engine.DLL and Engine both become libEngine.so.
    if (endsWithNoCase(name, ".dll"))
        name.remove_suffix(4);
    return "lib" + std::string(name) + ".so";
}

std::string programFileName(std::string_view name)
{
    if (name.find('/') == std::string_view::npos && endsWithNoCase(name, ".exe"))
        name.remove_suffix(4);
    return std::string(name);
}

namespace detail {

// The order is the search priority: the given folder, then BST64, then VOV32. Empty and relative
// entries are dropped, so the result does not depend on the current folder, and a folder named
// twice keeps its first place.
std::vector<std::string> searchFolders(const std::string& firstFolder)
{
    const std::string candidates[] = {firstFolder, bst64Folder(), vov32Folder()};
    std::vector<std::string> folders;
    for (const std::string& candidate : candidates) {
        if (!isAbsolutePath(candidate))
            continue;
        // Normalizing before the comparison makes /opt/qv/ and /opt/qv count as one folder.
        const std::string folder = normalizePath(candidate);
        bool seen = false;
        for (const std::string& f : folders)
            seen = seen || f == folder;
        if (!seen)
            folders.push_back(folder);
    }
    return folders;
}

} // namespace detail

std::vector<std::string> suiteSearchFolders(const void* callerAddress)
{
    // Programs live in bin/ and libraries in lib/ of one install: a program (or a test program in a
    // folder of its own) finds the suite's libraries in the lib/ folder beside its own folder.
    const std::string first = moduleFolder(callerAddress ? callerAddress : &kModuleAnchor);
    std::vector<std::string> folders = detail::searchFolders(first);
    const std::string parent = folderOf(first);
    if (!parent.empty() && isAbsolutePath(parent)) {
        const std::string libFolder = normalizePath(joinPath(parent, "lib"));
        bool seen = false;
        for (const std::string& f : folders)
            seen = seen || f == libFolder;
        // The parent is absolute only when first is, and an absolute first was pushed as the front
        // entry, so begin() + 1 exists. The order becomes own folder, lib/, BST64, VOV32.
        if (!seen)
            folders.insert(folders.begin() + 1, libFolder);
    }
    return folders;
}

Library::Library(std::string_view name) { load(name); }

Library::~Library() { unload(); }

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)), error_(std::move(other.error_))
{
}

Library& Library::operator=(Library&& other) noexcept
{
    if (this != &other) {
        // The old handle must be closed before it is overwritten, or its reference would never be
        // given back.
        unload();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

// The anchor makes the search start beside the module this code is linked into; callers in another
// module pass an address of their own.
bool Library::load(std::string_view name) { return load(name, &kModuleAnchor); }

bool Library::load(std::string_view name, const void* callerAddress)
{
    unload();
    error_.clear();
    const std::string file = libraryFileName(name);
    // RTLD_NOW makes a missing function fail the load here instead of at its first call;
    // RTLD_LOCAL keeps the symbols from serving libraries loaded later.
    constexpr int kMode = RTLD_NOW | RTLD_LOCAL;
    if (name.empty()) {
        error_ = "Cannot load a library without a name";
        return false;
    }
    // A name with a slash is opened just as given, with no search; dlopen takes a relative one
    // from the current folder.
    if (file.find('/') != std::string::npos) {
        handle_ = ::dlopen(file.c_str(), kMode);
        if (handle_ == nullptr) {
            error_ = "Cannot load '" + file + "': " + lastLoaderError();
            return false;
        }
        path_ = file;
        return true;
    }

    const std::vector<std::string> folders = suiteSearchFolders(callerAddress ? callerAddress : &kModuleAnchor);
    for (const std::string& folder : folders) {
        const std::string candidate = joinPath(folder, file);
        if (!isRegularFile(candidate))
            continue;
        handle_ = ::dlopen(candidate.c_str(), kMode);
        if (handle_ == nullptr) {
            // The file is there but does not load: report it rather than load some other copy.
            error_ = "Cannot load '" + file + "' from '" + folder + "': " + lastLoaderError();
            return false;
        }
        path_ = candidate;
        return true;
    }

    // A bare file name: the dynamic loader searches LD_LIBRARY_PATH, the run paths, its cache and
    // the system folders, never the current folder of its own accord.
    handle_ = ::dlopen(file.c_str(), kMode);
    if (handle_ == nullptr) {
        std::string searched;
        for (const std::string& folder : folders)
            searched += "'" + folder + "', ";
        error_ = "Cannot load '" + file + "': not found in " + searched + "or on the system search path ("
                 + lastLoaderError() + ")";
        return false;
    }
    struct link_map* map = nullptr;
    // The loader chose the file, so its link map is asked for the real path; the bare name stands
    // in when that gives nothing.
    path_ = (::dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && map->l_name[0])
                ? std::string(map->l_name)
                : file;
    return true;
}

// A success does not clear error_, so callers must test the returned address and not the error
// text.
void* Library::resolve(const char* symbol)
{
    if (handle_ == nullptr) {
        error_ = std::string("Cannot resolve '") + (symbol ? symbol : "") + "': no library is loaded";
        return nullptr;
    }
    if (symbol == nullptr || *symbol == '\0') {
        error_ = "Cannot resolve a function without a name in '" + baseName(path_) + "'";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(handle_, symbol);
    if (address == nullptr) {
        error_ = std::string("Function '") + symbol + "' not found in '" + baseName(path_) + "'";
        return nullptr;
    }
    return address;
}

// error_ is kept, so the reason of a failed load or resolve can still be read afterwards.
void Library::unload()
{
    if (handle_ != nullptr)
        ::dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

// The caller takes over the reference: the library stays loaded, and the destructor finds no
// handle to close.
void* Library::release()
{
    path_.clear();
    return std::exchange(handle_, nullptr);
}

} // namespace qvp
