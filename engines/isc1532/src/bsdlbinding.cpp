/*
 * Resolves the functions of the BSDL access library at run time with dlopen and dlsym, and counts
 * holders so that the library is closed when the count returns to zero. A BsdlBinding takes one
 * hold in load, owns at most one BSDL handle from read, and gives up both in unload. Calls go
 * through the function table of the shared BsdlLibrary, which acquire fills and the last release
 * resets to null pointers, so fn() may be called through only while a hold exists.
 */
#include "bsdlbinding.h"

#include "messages.h"

#include <qvplatform/library.h>
#include <qvplatform/paths.h>

#include <dlfcn.h>

namespace zolvane {

namespace {

// Substitutes: texts, iterators and selections give nothing; the counts and checks whose
// callers stop on a non-zero answer give 1; the TAP walk ends at once; frees do nothing.
template <class R, class... A>
R zero(A...)
{
    return R{};
}
template <class R, class... A>
R one(A...)
{
    return R{1};
}
template <class R, class... A>
R minusOne(A...)
{
    return R{-1};
}
template <class... A>
void nothing(A...)
{
}

template <class F>
struct Substitute;
// Splits a function pointer type into result and parameters, so that a substitute has the exact
// signature of the function it replaces and can be called through the same table entry.
template <class R, class... A>
struct Substitute<R (*)(A...)> {
    static R (*pick(const char *name))(A...)
    {
        const std::string n = name;
        if constexpr (std::is_same_v<R, void>) {
            return &nothing<A...>;
        } else if constexpr (std::is_integral_v<R>) {
            if (n == "bsdlGetNumErrors" || n == "bsdl_check_yostrel" || n == "bsdlIscNbrOfActions" ||
                n == "bsdlYostrelNbrOfProgParts" || n == "bsdlYostrelSelectTap")
                return &one<R, A...>;
            if (n == "bsdlYostrelNbrOfTaps" || n == "bsdlYostrelFirstTap" || n == "bsdlYostrelNextTap")
                return &minusOne<R, A...>;
            return &zero<R, A...>;
        } else {
            return &zero<R, A...>;
        }
    }
};

} // namespace

BsdlLibrary::BsdlLibrary(std::string fileName, std::string fallbackFolder)
    : fileName_(std::move(fileName)), fallbackFolder_(std::move(fallbackFolder))
{
}

BsdlLibrary::~BsdlLibrary()
{
    // Closes the library whatever the holder count says; a BsdlBinding keeps a reference to this
    // object and so must not outlive it.
    if (lib_)
        dlclose(lib_);
}

namespace {
BsdlLibrary *g_engineLibrary = nullptr;
}

BsdlLibrary &BsdlLibrary::engine()
{
    // Created once, on first use, and held by pointer, so it lives until shutdownEngine rather
    // than ending with the static objects.
    static BsdlLibrary *library = g_engineLibrary = new BsdlLibrary(
        qvp::libraryFileName("bevrik_64.dll"), qvp::moduleFolder(reinterpret_cast<const void *>(&BsdlLibrary::engine)));
    return *library;
}

void BsdlLibrary::shutdownEngine()
{
    // The static pointer in engine() is not renewed, so this ends the use of engine(). If it was
    // never called, the pointer is null and delete does nothing.
    delete g_engineLibrary;
    g_engineLibrary = nullptr;
}

bool BsdlLibrary::acquire(EngineContext *ctx)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (holders_ > 0) {
        ++holders_;
        return true;
    }
    void *lib = dlopen(fileName_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib && !fallbackFolder_.empty())
        lib = dlopen(qvp::joinPath(fallbackFolder_, fileName_).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        sendError(ctx, " Error #XC02 : loading library '%s' failed", fileName_.c_str());
        return false;
    }
    // Filled in a local table first: a failure on readBsdl leaves fns_, lib_ and the count
    // untouched.
    BsdlFunctions f;
    f.readBsdl = reinterpret_cast<decltype(f.readBsdl)>(dlsym(lib, "readBsdl"));
    if (!f.readBsdl) {
        sendError(ctx, " Error #XC03 : retrieving address of function '%s' in library '%s' failed", "readBsdl",
                  fileName_.c_str());
        dlclose(lib);
        return false;
    }
#define ZOLVANE_BSDL_RESOLVE(name)                                                                                     \
    f.name = reinterpret_cast<decltype(f.name)>(dlsym(lib, #name));                                                    \
    if (!f.name)                                                                                                       \
        f.name = Substitute<decltype(f.name)>::pick(#name);
    ZOLVANE_BSDL_FUNCTIONS(ZOLVANE_BSDL_RESOLVE)
#undef ZOLVANE_BSDL_RESOLVE
    lib_ = lib;
    fns_ = f;
    holders_ = 1;
    return true;
}

void BsdlLibrary::release()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // With two holders the first release just lowers the count to 1; the second goes on to unload.
    // Without a holder nothing happens.
    if (holders_ == 0 || --holders_ > 0)
        return;
    dlclose(lib_);
    lib_ = nullptr;
    fns_ = BsdlFunctions();
}

bool BsdlBinding::load(EngineContext *ctx)
{
    if (loaded_) {
        sendError(ctx, " Error #XC01 : library '%s' already loaded", library_.fileName().c_str());
        return false;
    }
    loaded_ = library_.acquire(ctx);
    return loaded_;
}

BsdlHandle BsdlBinding::read(const char *file, EngineContext *ctx)
{
    if (!loaded_)
        return nullptr;
    // A binding keeps one handle, so a handle returned by an earlier read is invalid from here on,
    // even when the new read fails.
    if (handle_)
        fn().freeBsdl(handle_);
    handle_ = fn().readBsdl(file, nullptr, 0, 1, ctx);
    return handle_;
}

int32_t BsdlBinding::unload(BsdlHandle handle)
{
    if (!loaded_)
        return 0;
    int32_t result = 0;
    // Must come before release(), which may unload the code of freeBsdl and clear the table.
    if (handle_)
        result = fn().freeBsdl(handle_);
    if (handle && handle != handle_)
        result = 1; // not this holder's handle: only its own is freed
    handle_ = nullptr;
    loaded_ = false;
    library_.release();
    return result;
}

} // namespace zolvane
