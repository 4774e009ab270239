// Instances of the engine and the table that hands out their handles.
#pragma once

#include "bsdlbinding.h"
#include "enginecontext.h"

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

struct TesterChannel {
    uint32_t tapMask = 0;
    uint32_t tapNumber = 0;      // tester TAP
    uint32_t firstTapNumber = 0; // before ganging
    uint32_t resultBits = 0;
    std::unique_ptr<TesterChannel> nextGanged; // the ganged copies, each with its own tester TAP
};

struct RunRecord {
    std::vector<TesterChannel> channels;
    uint32_t usedTaps() const;
    uint32_t failingTaps() const;
};

struct ZolvaneInstance {
    std::atomic<int32_t> busy{1}; // 1 free, taken by a decrement that reaches 0
    uint32_t genHandle = 0;
    BsdlBinding bsdl;
    RunRecord run;
    EngineContext *context = nullptr;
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
