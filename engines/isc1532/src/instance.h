// Instances of the engine and the table that hands out their handles.
#pragma once

#include "bsdlbinding.h"
#include "enginecontext.h"
#include "rundata.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zolvane {

// Tester TAP n (1 to 32) is bit n-1; other numbers have no bit.
inline uint32_t testerTapMask(uint32_t tap)
{
    return tap >= 1 && tap <= 32 ? 1u << (tap - 1) : 0u;
}

enum ChannelResult : uint32_t { Channel_Failed = 0x8, Channel_Cleared = 0x10, Channel_CompareFailureSeen = 0x20 };

struct RunRecord;
struct DeviceRunState;

struct TesterChannel {
    RunRecord *run = nullptr;
    uint32_t tapMask = 0;
    uint32_t tapNumber = 0;      // tester TAP
    uint32_t firstTapNumber = 0; // before ganging
    uint32_t groupBits = 0;
    uint32_t resultBits = 0;
    std::unique_ptr<TesterChannel> nextGanged; // the ganged copies, each with its own tester TAP
    std::vector<uint32_t> boardTaps;          // indices into the board TAP array, IR_SHIFT order
    std::vector<int32_t> devices;             // indices into the device array
    BitString irTemplate, drTemplate;
    // What the DR template's bits capture, part by part in the order of its bits (the passive
    // components and the pattern's fixed bits).
    std::vector<CapturePart> drTemplateCapture;
    uint32_t irTapCount = 0;
    // run state
    int32_t accumulatedWait = 0; // microseconds since the last flush, -1 right after one
    uint16_t alarm = 0;
    int64_t alarmDueUs = 0; // when the armed alarm expires, on the suite's clock (microseconds)
    uint32_t dataScans = 0; // DR scans of the run's channel step so far
    uint32_t phase = 0;
    bool waiting = false;
    std::string progress;
    std::vector<std::shared_ptr<DeviceRunState>> states; // per device of the channel, per run

    // A copy of the channel for another tester TAP of its ganging group (no further copies).
    std::unique_ptr<TesterChannel> gangedCopy(uint32_t tap) const;
};

// Run status bits.
enum RunStatus : uint32_t { Run_Failures = 0x1, Run_Error = 0x2, Run_StopMark = 0x8, Run_Stopped = 0x10 };

struct RunRecord {
    uint32_t maxFrequency = 0; // kHz; 0 when neither the TAPs nor the ZOLVANE data give one
    uint32_t status = 0;
    uint32_t groupMask = 1;
    uint32_t runFlags = 0;
    uint32_t tapMask = 0;   // bit n-1 for tester channel n
    uint32_t gangedSet = 0; // the ganged tester TAPs
    uint32_t compareFailures = 0; // failing tester TAPs read from the controller
    uint32_t activeChannels = 0;
    std::vector<TesterChannel> channels;
    std::vector<ScanItem> startList, finishList;
    uint32_t activeTaps = 0, runTaps = 0;
    std::vector<BoardTap> boardTaps;
    std::vector<uint32_t> tapList; // run TAP numbers (later cut to the active ones)
    std::vector<DeviceRecord> devices;

    uint32_t usedTaps() const;
    uint32_t failingTaps() const;
    BoardTap *findBoardTap(uint32_t number);
};

struct CnnSet;

struct ZolvaneInstance {
    std::atomic<int32_t> busy{1}; // 1 free, taken by a decrement that reaches 0
    uint32_t genHandle = 0;
    BsdlBinding bsdl;
    CnnSet *cnn = nullptr;
    RunRecord run;
    ProgramControlData pcd;
    EngineContext *context = nullptr;
    EngineContext silent{}; // the context in use when the caller gives none
    std::vector<std::string> leftOut; // devices the action leaves out

    ZolvaneInstance() = default;
    ~ZolvaneInstance();
    ZolvaneInstance(const ZolvaneInstance &) = delete;
    ZolvaneInstance &operator=(const ZolvaneInstance &) = delete;

    // The BSDL access functions in use and the instance's BSDL handle.
    const BsdlFunctions &fn() const { return bsdl.fn(); }
    BsdlHandle bsdlHandle() const { return bsdl.handle(); }
};

// Handles: slot index + 1; a mask (7, 15, 31 ...) and the last slot used. The first instance of
// a fresh table gets handle 2; handle 1 only after the search has wrapped.
class InstanceTable {
public:
    enum Status { Ok = 0, Busy = 4, Bad = 5 };

    InstanceTable();
    // Enters an instance (under the library semaphore; a time-out reports message 201). 0 when
    // the table cannot take it.
    int32_t insert(ZolvaneInstance *instance, EngineContext *ctx);
    // Takes the instance's busy counter; null with status Bad or Busy.
    ZolvaneInstance *acquire(int32_t handle, Status &status);
    void release(ZolvaneInstance *instance);
    // Takes the instance and clears its slot (the caller frees it); null with Bad or Busy.
    ZolvaneInstance *remove(int32_t handle, Status &status);
    // Library unload: frees every instance whose busy counter can be taken.
    void destroyAll();

    uint32_t mask() const;
    size_t slots() const;

    static InstanceTable &global();
    // Library unload: destroyAll() and the table goes.
    static void shutdown();

private:
    mutable std::mutex mutex_; // guards the slots against a growth in another thread
    std::vector<ZolvaneInstance *> slots_;
    uint32_t mask_ = 7;
    uint32_t last_ = 0;
};

} // namespace zolvane
