// Loading shared libraries by their names in the tools' own terms ("rostrel_64" is the file
// "librostrel_64.so") and resolving their exported functions by name.
//
// A library is looked up, in this order:
//   1. in the folder of the module that loads it (the library or program the loading code is in),
//   2. in the lib/ folder beside that folder (programs live in bin/, libraries in lib/),
//   3. in the folder named by BST64, then the one named by VOV32 (see installpath.h),
//   4. on the system search path (a bare file name given to the dynamic loader).
// The current folder is never searched (a relative BST64 or VOV32 is ignored for that reason).
// A name that contains '/' is a path and is loaded as given, without a search.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvp {

// The file name of a library: "delvik" -> "libdelvik.so", "delvik.dll" -> "libdelvik.so".
// A name that ends in ".so" (or has a ".so." version suffix) or contains '/' stays as it is.
// Every message that names a library file ("Unable to load '%1'") takes its name from here.
std::string libraryFileName(std::string_view name);

// The file name of a program: names stay as they are, except that a ".exe" ending is dropped.
std::string programFileName(std::string_view name);

// The folders searched for a library or program loaded from the module that contains
// callerAddress (nullptr: the module this code is linked into), in search order, without the
// system search path. Folders that are empty, relative or repeated are left out.
std::vector<std::string> suiteSearchFolders(const void* callerAddress = nullptr);

// A loaded shared library. Move-only; the library is unloaded on destruction unless released.
class Library {
public:
    Library() = default;
    // Loads the library as load(name) does; check isLoaded().
    explicit Library(std::string_view name);
    ~Library();

    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Loads a library (RTLD_NOW | RTLD_LOCAL), looking first beside the module this code is linked
    // into. Unloads what was loaded before. False with errorText() when it cannot be loaded.
    bool load(std::string_view name);
    // The same, looking first beside the module that contains callerAddress.
    bool load(std::string_view name, const void* callerAddress);

    bool isLoaded() const { return handle_ != nullptr; }

    // The address of an exported function or object; nullptr with errorText() naming it when missing.
    void* resolve(const char* symbol);

    // resolve() cast to a function pointer type: auto f = lib.resolveFunction<int (*)(int)>("f");
    template <class Function>
    Function resolveFunction(const char* symbol)
    {
        return reinterpret_cast<Function>(resolve(symbol));
    }

    // Unloads the library now; pointers resolved from it become invalid.
    void unload();
    // Gives up ownership: the library stays loaded and the native handle is returned.
    void* release();

    void* nativeHandle() const { return handle_; }
    // The path of the file that was loaded ("" when nothing is loaded).
    std::string fileName() const { return path_; }
    // What went wrong in the last load or resolve; it names the library or function file.
    std::string errorText() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};

} // namespace qvp
