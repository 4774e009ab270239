// The bad-block handler: loading it by name, its functions and codes, and the read, write and
// setting services it reaches the flash through.
#include "engine.h"

#include <qvplatform/buildwidth.h>
#include <qvplatform/ini.h>
#include <qvplatform/paths.h>

#include <sys/stat.h>

#include <cstring>

namespace grestil {

namespace {

// Connects a loaded bad-block library with the flash. loadBadBlockHandler fills the function
// table, and prepareHandlerTargets must follow before a function is called, since it gives each
// pass the callbacks and context through which the library reads, writes and fetches settings.
// Calls go out with a pass's target and status table, come back as small numbers, and are turned
// into engine codes and pass failures. startHandler comes before status and update work, and
// updateHandler ends with stopHandler. The names below must follow enum HandlerFunction, which
// indexes both arrays.
const char* const kHandlerNames[kHandlerFunctions] = {"BFM_Start",          "BFM_InitFlash",   "BFM_GetBadBlocks",
                                                      "BFM_MarkBlockBad",   "BFM_MarkBlockBlank",
                                                      "BFM_UpdateFlash",    "BFM_Stop"};

std::string libraryName(const std::string& handler)
{
    return qvp::libraryFileName(qvp::widthName("BFM_" + handler));
}

// The handler's message for a code (none for 0 and 8), on its level.
void handlerMessage(Engine& e, int code, int pass)
{
    // The pass index must be valid even for codes whose text names no TAP, because the mask is
    // looked up first.
    const char* taps = qvflash::tapNames(e.passes[static_cast<std::size_t>(pass)].mask);
    switch (code) {
    case 0:
    case 8:
        break;
    case 1: e.msg.info("A bad block has occurred while accessing target on %s", taps); break;
    case 2: e.msg.error("System error while reading/programming the Flash device"); break;
    case 3: e.msg.error("Reading data from the Flash device returned a failure"); break;
    case 4: e.msg.error("Unable to allocate memory"); break;
    case 5: e.msg.error("The used Flash device is not supported by the bad block handler"); break;
    case 6: e.msg.info("Too many bad blocks on %s", taps); break;
    case 7: e.msg.info("The used Flash device on %s is not initialized in the expected format", taps); break;
    case 9:
        if (!e.xslGiven)
            e.msg.error("An eXecution Settings List file is required");
        else
            e.msg.error("There is a problem with the eXecution Settings List");
        break;
    case 10: e.msg.error("A later version of %s is required for this bad block handler", qvp::libraryFileName(qvp::widthName("grestil")).c_str()); break;
    case 11: e.msg.info("Runtime bad block on %s", taps); break;
    default: e.msg.error("The bad block handler returned an incorrect code while accessing target on %s", taps); break;
    }
}

// Does not test the pointer, so callers check optional functions before coming here. Only
// BFM_InitFlash and BFM_GetBadBlocks are sure to be present after a successful load.
int callHandler(Engine& e, HandlerFunction f, int pass)
{
    return e.functions[f](&e.targets[pass], &e.parameters, e.status[pass].data());
}

// Calls a function for every pass; a non-zero code sends its message and ends the walk.
int forEachPass(Engine& e, HandlerFunction f, bool skipFailed = false)
{
    // A function the library does not export counts as done, which makes start and stop optional.
    if (!e.functions[f])
        return kDone;
    for (int i = 0; i < e.passCount(); ++i) {
        if (skipFailed && e.passes[static_cast<std::size_t>(i)].state == kPassFailed)
            continue;
        const int code = callHandler(e, f, i);
        if (code != 0) {
            handlerMessage(e, code, i);
            // Code 8 is the stop and stays distinct from an error. Passes after this one are not
            // called.
            return code == 8 ? kStopped : kError;
        }
    }
    return kDone;
}

// The two-page flag wins if both are set; with neither, the request covers the whole block.
std::uint32_t pagesOf(const Engine& e, std::uint32_t flags)
{
    if (flags & BlockFlash_TwoPages)
        return 2;
    if (flags & BlockFlash_OnePage)
        return 1;
    return static_cast<std::uint32_t>(e.geo.pagesPerBlock);
}

// Called by the library, so arguments are checked here and results return as handler codes, not
// engine codes.
int32_t serviceRead(void* context, uint32_t block, uint8_t* buffer, uint32_t flags)
{
    auto* s = static_cast<ServiceContext*>(context);
    if (!s || !s->engine || !buffer)
        return 2;
    Engine& e = *s->engine;
    if (block >= static_cast<std::uint64_t>(e.geo.blocks))
        return 2;
    const std::uint32_t pages = pagesOf(e, flags);
    // A request name is set only while getHandlerBlockStatus is collecting. The block number is
    // shown unless requestBlock is -1, which that function uses to keep the line free of numbers.
    if (!e.requestName.empty())
        e.setProgress(e.requestName.c_str(), e.requestBlock == -1 ? -1 : static_cast<std::int32_t>(block));
    const int rc = (flags & BlockFlash_SpareOnly) ? readSpareAreas(e, s->pass, buffer, block, pages)
                                                  : readBlockData(e, s->pass, buffer, block, pages);
    // A failed read gives 3, which applyHandlerCode charges to the pass alone, while 2 ends up as
    // an error of the whole call.
    return rc == kDone ? 0 : rc == kFailed ? 3 : rc == kStopped ? 8 : 2;
}

// Erases on request, then picks the write by area and page count. One result code carries through
// both steps, so a failed erase skips the write and is reported in the same way.
int32_t serviceWrite(void* context, uint32_t block, const uint8_t* buffer, uint32_t flags)
{
    auto* s = static_cast<ServiceContext*>(context);
    if (!s || !s->engine || !buffer)
        return 2;
    Engine& e = *s->engine;
    if (block >= static_cast<std::uint64_t>(e.geo.blocks))
        return 2;
    const std::uint32_t pages = pagesOf(e, flags);
    int rc = kDone;
    if (flags & BlockFlash_EraseFirst)
        rc = eraseOneBlock(e, s->pass, block);
    // The buffer's length follows from the flags: with 2112-byte pages holding 64 spare bytes, two
    // pages are 4224 bytes, or 128 when only the spare areas are meant.
    const std::uint64_t bytes = std::uint64_t(pages) * static_cast<std::uint64_t>((flags & BlockFlash_SpareOnly) ? e.geo.pageSpare : e.geo.pageSize);
    // Erased flash already reads as 0xFF, so a buffer of nothing else needs no programming. An
    // erase asked for with the same call has still taken place.
    if (rc == kDone && !allFF(buffer, bytes)) {
        if (flags & BlockFlash_SpareOnly)
            rc = writeSpareAreas(e, s->pass, buffer, block, pages);
        else if (pages == static_cast<std::uint32_t>(e.geo.pagesPerBlock))
            rc = writeBlockData(e, s->pass, buffer, block);
        else
            rc = writePages(e, s->pass, buffer, block, pages);
    }
    if (rc == kDone)
        return 0;
    // Code 1 reports a bad block, and updateHandler answers it by marking one and trying again.
    // The flag hides only this kind of failure; stops and other errors still come through.
    if (rc == kFailed)
        return (flags & BlockFlash_NoWriteFailure) ? 0 : 1;
    return rc == kStopped ? 8 : 2;
}

int32_t serviceSetting(void* context, const char* section, const char* key, const char* defaultValue, char* buffer,
                       uint32_t size)
{
    auto* s = static_cast<ServiceContext*>(context);
    if (!s || !s->engine || !section || !key || !buffer || size == 0)
        return 9;
    Engine& e = *s->engine;
    if (resolveXsl(e) != kDone)
        return 9;
    const std::string value = qvp::readProfileString(e.xslPath, section, key, defaultValue ? defaultValue : "");
    // One byte is kept for the terminator, so a value of 10 characters in a buffer of 8 arrives as
    // its first 7.
    const std::size_t n = std::min<std::size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    // An empty value counts as a missing setting, though the buffer then holds a valid empty
    // string.
    return n == 0 ? 9 : 0;
}

} // namespace

int loadBadBlockHandler(Engine& e)
{
    const std::string& name = e.handlerName;
    // The name goes into a file name: nothing that leaves the engine's folders is accepted.
    if (name.empty() || name.size() > 260 || name.find_first_of("/\\") != std::string::npos ||
        name.find("..") != std::string::npos) {
        // (Named as the file would be, the refused name as it stands.)
        e.msg.error("Unable to open bad block handler DLL %s", ("lib" + qvp::widthName("BFM_" + name) + ".so").c_str());
        return kFile;
    }
    const std::string file = libraryName(name);
    bool loaded = false;
    for (const std::string& folder : qvp::suiteSearchFolders(reinterpret_cast<const void*>(&loadBadBlockHandler))) {
        const std::string path = folder + "/" + file;
        struct stat st {};
        // A file that exists but does not load does not end the search; the next folder is tried.
        // The first that loads is used.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && e.handler.load(path)) {
            loaded = true;
            break;
        }
    }
    if (!loaded) {
        e.msg.error("Unable to open bad block handler DLL %s", file.c_str());
        return kFile;
    }
    int result = kDone;
    for (int f = 0; f < kHandlerFunctions; ++f) {
        e.functions[f] = e.handler.resolveFunction<BlockFlashHandlerFunction>(kHandlerNames[f]);
        // The other functions may be absent and keep a null pointer. The loop goes on after a
        // miss, so both required names can be reported.
        if (!e.functions[f] && (f == BfmInitFlash || f == BfmGetBadBlocks)) {
            e.msg.error("Missing function %s in DLL %s", kHandlerNames[f], file.c_str());
            result = kCheck;
        }
    }
    return result;
}

// Needs the planned passes and the final geometry, including the bus width.
void prepareHandlerTargets(Engine& e)
{
    const Geometry& g = e.geo;
    e.parameters = FlashParameters{g.busWidth,
                                   static_cast<std::int32_t>(g.pageData),
                                   static_cast<std::int32_t>(g.pageSpare),
                                   static_cast<std::int32_t>(g.pagesPerBlock),
                                   static_cast<std::int32_t>(g.blocks),
                                   static_cast<std::int32_t>(g.totalPages),
                                   static_cast<std::int32_t>(g.blockSize),
                                   0};
    for (int i = 0; i < e.passCount(); ++i) {
        // The context tells a callback which pass it serves. It lies inside the Engine, so the
        // pointer handed to the library lasts as long as the Engine does.
        e.services[i] = ServiceContext{&e, i};
        HandlerTarget& t = e.targets[i];
        t = HandlerTarget{};
        t.readBlocks = serviceRead;
        t.writeBlocks = serviceWrite;
        t.serviceContext = &e.services[i];
        t.version = 2;
        t.getSetting = serviceSetting;
    }
}

// Separates trouble with one device from trouble with the call. kFailed means that this pass is
// marked failed and others may go on; kError leaves the pass state alone and is meant to end the
// work.
int applyHandlerCode(Engine& e, int code, int pass)
{
    switch (code) {
    case 0: return kDone;
    case 8: return kStopped;
    // Codes 1 and 6 end the same way: a bad block that could not be dealt with counts as too many.
    // The -1 says that no particular block is named.
    case 1: case 6: handlerMessage(e, code, pass); e.failPass(pass, kTooManyBad, -1); return kFailed;
    case 3: handlerMessage(e, code, pass); e.failPass(pass, kReadback, -1); return kFailed;
    case 7: handlerMessage(e, code, pass); e.failPass(pass, kFormat, -1); return kFailed;
    case 11: handlerMessage(e, code, pass); e.failPass(pass, kRuntimeBad, -1); return kFailed;
    default: handlerMessage(e, code, pass); return kError;
    }
}

int startHandler(Engine& e)
{
    const int rc = forEachPass(e, BfmStart);
    // Set only when the walk went through for all passes, so that a later step can tell that a
    // stop is still owed.
    e.stopDue = rc == kDone;
    return rc;
}

int initHandler(Engine& e, bool skipFailed)
{
    return forEachPass(e, BfmInitFlash, skipFailed);
}

int stopHandler(Engine& e)
{
    // Cleared before the calls, so the stop is no longer due even if one of them fails.
    e.stopDue = false;
    return forEachPass(e, BfmStop);
}

// Starts the handler itself and leaves it running. A failed pass does not keep the others from
// being read, but its kFailed remains the result even if later passes succeed.
int getHandlerBlockStatus(Engine& e)
{
    int result = startHandler(e);
    for (int i = 0; i < e.passCount() && (result == kDone || result == kFailed); ++i) {
        // Set before the call so that serviceRead, which runs inside it, repeats the progress line
        // with each read. Both names are cleared afterwards, which silences that line for later
        // transfers.
        e.requestName = "get block status";
        e.requestBlock = -1;
        e.setProgress("get block status", -1);
        const int code = callHandler(e, BfmGetBadBlocks, i);
        e.requestName.clear();
        e.progressName.clear();
        const int mapped = applyHandlerCode(e, code, i);
        if (mapped != kDone)
            result = mapped;
    }
    return result;
}

int markBlockBad(Engine& e, int pass, std::uint32_t block)
{
    // The library takes the block from the target, so it must be stored before the call.
    e.targets[pass].block = block;
    // Without a marking function the block cannot be recorded, and the pass fails as having a
    // runtime bad block.
    const int code = e.functions[BfmMarkBlockBad] ? callHandler(e, BfmMarkBlockBad, pass) : 11;
    return applyHandlerCode(e, code, pass);
}

// Writes the block status back for each pass, then stops the handler whatever the outcome.
int updateHandler(Engine& e, bool skipFailed)
{
    int result = kDone;
    if (e.functions[BfmUpdateFlash]) {
        for (int i = 0; i < e.passCount(); ++i) {
            if (skipFailed && e.passes[static_cast<std::size_t>(i)].state == kPassFailed)
                continue;
            e.msg.progress("update block status");
            int code = callHandler(e, BfmUpdateFlash, i);
            // Each round marks one more block bad; a device has no more blocks than that.
            for (std::int64_t round = 0; code == 1 && round < e.geo.blocks; ++round) {
                // Calls the function directly instead of through markBlockBad: the target's block
                // is not set here, and the code is mapped once, after the loop.
                const int mark = e.functions[BfmMarkBlockBad] ? callHandler(e, BfmMarkBlockBad, i) : 11;
                // A failed mark replaces the update's code, so the pass is judged by the reason
                // why the retries ended.
                if (mark != 0) {
                    code = mark;
                    break;
                }
                code = callHandler(e, BfmUpdateFlash, i);
            }
            const int mapped = applyHandlerCode(e, code, i);
            if (mapped != kDone)
                result = mapped;
        }
    }
    // A stop that fails outranks an earlier update failure; otherwise the update's result is
    // returned.
    const int stop = stopHandler(e);
    return stop != kDone ? stop : result;
}

} // namespace grestil
