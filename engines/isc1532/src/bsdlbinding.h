// The engine's binding of the BSDL access library: loaded by name (then from the engine's own
// folder), shared by every holder and released when the last holder lets go. Functions other
// than readBsdl are resolved by name; a missing one is replaced by a substitute with the neutral
// result of its role.
#pragma once

#include "enginecontext.h"

#include <bevrik/bevrik.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace zolvane {

#define ZOLVANE_BSDL_FUNCTIONS(X)                                                                                      \
    X(freeBsdl) X(bsdlIscNbrOfUpdateStreams) X(bsdlIscFirstUpdateStream) X(bsdlIscNextUpdateStream)                    \
    X(bsdlIscNbrOfCaptureStreams) X(bsdlIscFirstCaptureStream) X(bsdlIscNextCaptureStream) X(bsdlIscNbrOfActivities)  \
    X(bsdlIscFirstActivity) X(bsdlIscNextActivity) X(bsdlIscFreeActivity) X(bsdlIscNbrOfFlowBlocks)                    \
    X(bsdlIscFirstFlowBlock) X(bsdlIscNextFlowBlock) X(bsdlIscNbrOfFlows) X(bsdlIscFirstFlow) X(bsdlIscNextFlow)       \
    X(bsdlIscSelectAction) X(bsdlIscNbrOfActions) X(bsdlIscFirstAction) X(bsdlIscNextAction) X(bsdlGetNumErrors)       \
    X(bsdlYostrelDesignName) X(bsdlYostrelRevision) X(bsdlYostrelFrequency) X(bsdlYostrelNbrOfTaps)                    \
    X(bsdlYostrelCurrTap) X(bsdlYostrelFirstTap) X(bsdlYostrelNextTap) X(bsdlYostrelSelectTap)                         \
    X(bsdlYostrelSelectComponent) X(bsdlYostrelComponentInstr) X(bsdlYostrelNbrOfProgParts)                            \
    X(bsdlYostrelFirstProgPart) X(bsdlYostrelNextProgPart) X(bsdlYostrelSelectProgPart) X(bsdlYostrelProgPartName)     \
    X(bsdlYostrelProgInFile) X(bsdlIscDesignWarning) X(bsdlFileName) X(bsdlIscSelectProc) X(bsdlIscNbrOfProcedures)    \
    X(bsdlIscFirstProc) X(bsdlIscNextProc) X(bsdlIscGetProc) X(bsdlIscFreeProc) X(bsdlIscFreeFlow)                     \
    X(bsdlIscPinBehavior) X(bsdlIscBlankUserStream) X(bsdlIscSecurity) X(bsdl_check_yostrel)

// The functions in use: real ones or substitutes.
struct BsdlFunctions {
    decltype(&::readBsdl) readBsdl = nullptr;
#define ZOLVANE_BSDL_FIELD(name) decltype(&::name) name = nullptr;
    ZOLVANE_BSDL_FUNCTIONS(ZOLVANE_BSDL_FIELD)
#undef ZOLVANE_BSDL_FIELD
};

// One loaded library, shared by its holders.
class BsdlLibrary {
public:
    // fileName: loaded by name first; fallbackFolder: where the second attempt looks.
    BsdlLibrary(std::string fileName, std::string fallbackFolder);
    ~BsdlLibrary();

    // Loads the library when no holder has it; reports #XC02 or #XC03. True when usable.
    bool acquire(EngineContext *ctx);
    // A holder lets go; the last one unloads the library.
    void release();
    const BsdlFunctions &functions() const { return fns_; }
    int holders() const { return holders_; }
    const std::string &fileName() const { return fileName_; }

    // The process-wide binding of the engine (libbevrik_64.so, then the engine's folder).
    static BsdlLibrary &engine();
    // Library unload, after the last instance has gone.
    static void shutdownEngine();

private:
    std::string fileName_;
    std::string fallbackFolder_;
    std::mutex mutex_;
    void *lib_ = nullptr;
    int holders_ = 0;
    BsdlFunctions fns_;
};

// One holder's use of the library: its own load and its own BSDL handle.
class BsdlBinding {
public:
    explicit BsdlBinding(BsdlLibrary &library = BsdlLibrary::engine()) : library_(library) {}
    ~BsdlBinding() { unload(); }
    BsdlBinding(const BsdlBinding &) = delete;
    BsdlBinding &operator=(const BsdlBinding &) = delete;

    // Loads the library for this holder; a second load while it holds reports #XC01.
    bool load(EngineContext *ctx);
    // readBsdl(file, 0, 0, 1, ctx): the handle (null when the file was not read).
    BsdlHandle read(const char *file, EngineContext *ctx);
    // freeBsdl of this holder's handle, then the holder lets go of the library. The result of
    // freeBsdl, 1 for a handle that is not this holder's, 0 when nothing was held.
    int32_t unload(BsdlHandle handle = nullptr);

    bool loaded() const { return loaded_; }
    BsdlHandle handle() const { return handle_; }
    const BsdlFunctions &fn() const { return library_.functions(); }

private:
    BsdlLibrary &library_;
    bool loaded_ = false;
    BsdlHandle handle_ = nullptr;
};

} // namespace zolvane
