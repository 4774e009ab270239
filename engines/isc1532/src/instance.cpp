/*
 * Holds the instances behind integer handles and lets one call at a time use an instance. A mutex
 * guards the slots, while the busy counter of an instance marks it as taken from acquire() to
 * release(), so a long run does not block the table. remove() takes the counter for good and
 * leaves the deletion to its caller. The TAP masks are gathered from the channels and their chains
 * of ganged copies.
 */
#include "instance.h"

#include "cnnreader.h"
#include "messages.h"
#include "pending.h"

#include <opvarn/opvarn.h>

#include <new>

namespace zolvane {

ZolvaneInstance::~ZolvaneInstance()
{
    releaseTimerEvent();
    // The run data is dropped while the GEN handle and the BSDL binding are still open; both are
    // closed after it.
    run = RunRecord();
    if (genHandle)
        GenDestroy(genHandle);
    bsdl.unload();
    if (cnn)
        cnnFreeSet(&cnn);
}

// Copies the set-up of the channel but not its results or run state, which start at their
// defaults, so a copy gathers its own failures. firstTapNumber keeps the number from before
// ganging.
std::unique_ptr<TesterChannel> TesterChannel::gangedCopy(uint32_t tap) const
{
    auto copy = std::make_unique<TesterChannel>();
    copy->run = run;
    copy->tapMask = tapMask;
    copy->tapNumber = tap;
    copy->firstTapNumber = firstTapNumber;
    copy->groupBits = groupBits;
    copy->boardTaps = boardTaps;
    copy->devices = devices;
    copy->irTemplate = irTemplate;
    copy->drTemplate = drTemplate;
    copy->drTemplateCapture = drTemplateCapture;
    copy->irTapCount = irTapCount;
    return copy;
}

BoardTap *RunRecord::findBoardTap(uint32_t number)
{
    for (BoardTap &t : boardTaps)
        if (t.number == number)
            return &t;
    return nullptr;
}

// A channel on TAP 1 with a ganged copy on TAP 3 gives 0x5.
uint32_t RunRecord::usedTaps() const
{
    uint32_t mask = 0;
    for (const TesterChannel &c : channels)
        for (const TesterChannel *g = &c; g; g = g->nextGanged.get())
            mask |= testerTapMask(g->tapNumber);
    return mask;
}

uint32_t RunRecord::failingTaps() const
{
    uint32_t mask = 0;
    for (const TesterChannel &c : channels)
        for (const TesterChannel *g = &c; g; g = g->nextGanged.get())
            if (g->resultBits & Channel_Failed)
                mask |= testerTapMask(g->tapNumber);
    return mask;
}

InstanceTable::InstanceTable() : slots_(8, nullptr) {}

namespace {
InstanceTable *g_table = nullptr;
}

InstanceTable &InstanceTable::global()
{
    // The local pointer is not reset by shutdown(), so global() may be called only before it.
    static InstanceTable *table = g_table = new InstanceTable(); // freed by shutdown() at library unload
    return *table;
}

void InstanceTable::shutdown()
{
    if (g_table) {
        g_table->destroyAll();
        delete g_table;
        g_table = nullptr;
    }
}

int32_t InstanceTable::insert(ZolvaneInstance *instance, EngineContext *ctx)
{
    if (!takeOrReport(librarySemaphore(), ctx, 201))
        return 0;
    int32_t handle = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Starts after the slot last filled and wraps round, trying last_ itself at the end, so a
        // freed handle is not handed out again at once.
        for (uint32_t i = (last_ + 1) & mask_;; i = (i + 1) & mask_) {
            if (!slots_[i]) {
                slots_[i] = instance;
                last_ = i;
                handle = static_cast<int32_t>(i + 1);
                break;
            }
            if (i == last_)
                break;
        }
        if (!handle) {
            // With all slots taken the table doubles: mask 7 gives slot 8, size 16, mask 15 and
            // handle 9. The resize comes before the mask changes, so a failed allocation leaves
            // the table as it was.
            const uint32_t slot = mask_ + 1;
            try {
                slots_.resize(static_cast<size_t>(mask_ | slot) + 1, nullptr);
                mask_ |= slot;
                slots_[slot] = instance;
                last_ = slot;
                handle = static_cast<int32_t>(slot + 1);
            } catch (const std::bad_alloc &) {
                handle = 0;
            }
        }
    }
    if (handle)
        instance->busy.store(1);
    librarySemaphore().give();
    return handle;
}

ZolvaneInstance *InstanceTable::acquire(int32_t handle, Status &status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t index = static_cast<uint32_t>(handle) - 1u;
    if (handle <= 0 || (index & ~mask_) != 0 || !slots_[index]) {
        status = Bad;
        return nullptr;
    }
    ZolvaneInstance *instance = slots_[index];
    // Going from 1 to 0 takes the instance. If it was taken already, the counter drops below 0 and
    // the step is undone.
    if (instance->busy.fetch_sub(1) - 1 != 0) {
        instance->busy.fetch_add(1);
        status = Busy;
        return nullptr;
    }
    status = Ok;
    return instance;
}

void InstanceTable::release(ZolvaneInstance *instance)
{
    if (instance)
        instance->busy.fetch_add(1);
}

ZolvaneInstance *InstanceTable::remove(int32_t handle, Status &status)
{
    // The mutex is free between acquire() and the lock below, but the counter stays taken, so
    // another call on the handle gets Busy meanwhile.
    ZolvaneInstance *instance = acquire(handle, status);
    if (!instance)
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[static_cast<uint32_t>(handle) - 1u] = nullptr;
    return instance;
}

void InstanceTable::destroyAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (ZolvaneInstance *&slot : slots_) {
        if (slot && slot->busy.fetch_sub(1) - 1 == 0) {
            delete slot;
            slot = nullptr;
        } else if (slot) {
            slot->busy.fetch_add(1); // still in use: left alone
        }
    }
}

uint32_t InstanceTable::mask() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return mask_;
}

size_t InstanceTable::slots() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return slots_.size();
}

} // namespace zolvane
