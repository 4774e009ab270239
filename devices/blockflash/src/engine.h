// The run record of one Grestil_Execute call and the steps that work on it.
#pragma once

#include "flashcommon.h"

#include <grestil/grestil.h>
#include <jestrak58x2/jestrak58x2.h>

#include <qvplatform/library.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace grestil {

// Engine codes.
using Code = qvflash::Code;
using qvflash::kDone, qvflash::kFailed, qvflash::kError, qvflash::kStopped, qvflash::kFile, qvflash::kMemory,
    qvflash::kCheck, qvflash::kArgument;

// The execution definition list's entries, in list order.
enum Entry {
    Setup, Reset, ReadId, BlockIsBad, BlockIsGood, EraseBlock, BlankCheckBlock, VerifyBlock, WriteBlock, WritePage,
    WriteSpare, ReadBackBlock, ReadBackPage, ReadBackSpare, MarkBlockBad, MarkBlockGood, Terminate, kEntries
};
extern const char* const kEntryKeys[kEntries];

struct XdlEntry {
    std::string fullPath;
    std::string name;           // as written in the list
    void* imageTypeRef = nullptr;
    BsxInfo58x2 info{};
    bool specified = false;
};

struct Geometry {
    std::int64_t pageData = 0, pageSpare = 0, pagesPerBlock = 1, blocks = 0, goodBlocksAreBlank = 1;
    std::int32_t busWidth = -1;
    std::int64_t totalPages = 0, pageSize = 0, blockSize = 0, pagePitch = 0, blockPitch = 0, span = 0;
    bool badReadable = false;
};

enum PassState { kActive = 1, kPassFailed = 2 };

// Failure codes of a pass.
enum FailCode { kRuntimeBad = -6, kReadback = -5, kFormat = -4, kTooManyBad = -3, kSkip = -2, kFail = -1 };

struct TapPass {
    unsigned mask = 0;
    int state = kActive;
    bool userBreak = false;
    int code = 0;
    std::int32_t physical = -1;
};

struct RunPlan {
    std::uint32_t imageAddress = 0;
    std::uint32_t length = 0;
    struct Pass {
        bool active = false;
        std::uint32_t target = 0;
        bool pending = false;
        bool failed = false;
    } pass[4];
};

// The handler's functions, in the order of kHandlerNames.
enum HandlerFunction { BfmStart, BfmInitFlash, BfmGetBadBlocks, BfmMarkBlockBad, BfmMarkBlockBlank, BfmUpdateFlash, BfmStop, kHandlerFunctions };

struct Engine;

struct ServiceContext {
    Engine* engine;
    int pass;
};

struct Engine {
    explicit Engine(EngineContext* callerContext) : caller(callerContext), msg(callerContext) {}

    ICLHandle* session = nullptr;
    EngineContext* caller;
    EngineContext quiet{};
    EngineContext progressContext{};
    // The caller's stop, latched: every run of the call (quiet or with progress) polls through
    // poll(). Once the caller has asked to stop, the run under way stops at once and the clean-up
    // runs after it (Terminate, the handler's transfers) get kStopGraceMs of clock time to end by
    // themselves before they are stopped as well, so that a controller whose run never ends cannot
    // hold the call.
    static constexpr std::int64_t kStopGraceMs = 3000;
    bool stopSeen = false;
    std::int64_t stopSeenMs = 0;
    bool poll();
    qvflash::Messenger msg;
    CtrlInfo58x2 ctrl{};
    RunRequest request{};
    std::array<XdlEntry, kEntries> entries;
    std::vector<TapPass> passes;
    std::vector<BlockStatusEntry> status[4];
    Geometry geo;
    int loadedEntry = -1;
    std::uint32_t frequency = 0;
    unsigned usedTaps = 0;
    unsigned selectedTaps = 0;
    std::uint32_t failingMask = 0;
    std::uint32_t rangeStart = 0, rangeLength = 0, fileOffset = 0;
    std::string handlerName;
    bool handlerGiven = false;
    qvp::Library handler;
    BlockFlashHandlerFunction functions[kHandlerFunctions] = {};
    bool initialized = false;
    int action = 0;
    std::string imageFile;
    bool imageGiven = false;
    std::string xdl;
    std::string xsl;
    bool xslGiven = false;
    std::string xslPath;
    bool fullTarget = false;
    std::uint64_t imageFileSize = 0;
    std::uint64_t windowStart = 0, windowLength = 0;
    std::vector<std::uint8_t> blank;
    std::string requestName;
    std::int32_t requestBlock = -1;
    std::string progressName;
    std::int32_t progressBlock = -1;
    HandlerTarget targets[4] = {};
    ServiceContext services[4] = {};
    FlashParameters parameters{};
    bool stopDue = false;

    std::uint64_t imageMemory() const { return std::uint64_t(ctrl.imageMemoryMB > 0 ? ctrl.imageMemoryMB : 0) << 20; }
    int passCount() const { return static_cast<int>(passes.size()); }
    bool anyActive() const;
    bool isBad(int pass, std::int64_t block) const { return status[pass][static_cast<std::size_t>(block)].flags & BlockStatus_Bad; }
    void failPass(int pass, int code, std::int32_t physical);
    // The progress line of the current operation: "%s" or "%s block %d".
    void progressLine();
    void setProgress(const char* name, std::int32_t block)
    {
        progressName = name;
        progressBlock = block;
        progressLine();
    }
};

// ---- lists and checks (grestil.cpp) ----
int resolveXsl(Engine& e);

// ---- runs and image memory (runs.cpp) ----
int runListEntry(Engine& e, int entry, RunPlan& plan, bool useProgress);
int runAtImageAddress(Engine& e, int entry, RunPlan& plan, std::uint64_t remaining, std::uint64_t offset);
int loadBufferAndRun(Engine& e, int entry, RunPlan& plan, const std::uint8_t* buffer);
int runAndSaveBuffer(Engine& e, int entry, RunPlan& plan, std::uint8_t* buffer, bool useProgress);
std::int64_t loadImageWindow(Engine& e, std::uint32_t target, std::uint64_t remaining, std::uint64_t offset, int entry);
int readBlockData(Engine& e, int pass, std::uint8_t* buffer, std::uint32_t block, std::uint32_t pages);
int readSpareAreas(Engine& e, int pass, std::uint8_t* buffer, std::uint32_t block, std::uint32_t pages);
int writeBlockData(Engine& e, int pass, const std::uint8_t* buffer, std::uint32_t block);
int writePages(Engine& e, int pass, const std::uint8_t* buffer, std::uint32_t block, std::uint32_t pages);
int writeSpareAreas(Engine& e, int pass, const std::uint8_t* buffer, std::uint32_t block, std::uint32_t pages);
int eraseOneBlock(Engine& e, int pass, std::uint32_t block);
int forwardProgress(void* engine, const EngineMessage* message);
// A plan over every pass at one target address (active: the passes in state 1, or all passes).
RunPlan planAll(const Engine& e, std::uint32_t target, std::uint32_t length, bool activeOnly);
bool allFF(const std::uint8_t* data, std::uint64_t count);

// ---- bad-block handler (handler.cpp) ----
int loadBadBlockHandler(Engine& e);
void prepareHandlerTargets(Engine& e);
int startHandler(Engine& e);
int initHandler(Engine& e, bool skipFailed = false);
int stopHandler(Engine& e);
int getHandlerBlockStatus(Engine& e);
// With `skipFailed`, the passes that failed are left out (their blocks are not all in place).
int updateHandler(Engine& e, bool skipFailed = false);
int applyHandlerCode(Engine& e, int code, int pass);
// Stores the block in the pass's target and calls BFM_MarkBlockBad (absent: 11); the mapped code.
int markBlockBad(Engine& e, int pass, std::uint32_t block);

// ---- actions (actions.cpp) ----
int runAction(Engine& e);

} // namespace grestil
