// The actions: the Setup/Reset/Terminate framing, reading the bad state from the device, the
// physical and logical block loops, the handler's bad-block management and the result lines.
#include "engine.h"

#include <qvplatform/writefile.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace grestil {

namespace {

// Chooses how resultLines words a failure. Physical prints the pass's physical field, while
// Logical reads the pass's code as a logical block number and adds the physical block when that is
// not negative.
enum class Form { Physical, Logical };

bool specified(const Engine& e, int entry)
{
    return e.entries[static_cast<std::size_t>(entry)].specified;
}

// Blocks lie blockPitch apart, which is a separate value from blockSize. The product is formed in
// 64 bits and then cut to 32, so the result must fit there. With a pitch of 0x20000, block 3 is at
// 0x60000.
std::uint32_t blockAddress(const Engine& e, std::int64_t block)
{
    return static_cast<std::uint32_t>(block * e.geo.blockPitch);
}

// Physical block holding logical block l on a pass: the first entry, or the last one (ReadBack).
std::int32_t physicalOf(const Engine& e, int pass, std::int64_t logical, bool last = false)
{
    const auto& table = e.status[pass];
    // The result stays -1 when no data block carries the number, and callers test for a negative
    // value. The Data flag must be checked along with the number, since the logical field of other
    // blocks does not count.
    std::int32_t found = -1;
    for (std::size_t b = 0; b < table.size(); ++b)
        if ((table[b].flags & BlockStatus_Data) && table[b].logical == logical) {
            // Without the break a later match overwrites an earlier one, so with last set the
            // highest physical block holding the number wins. The two answers differ only when a
            // logical number occurs twice in the table.
            found = static_cast<std::int32_t>(b);
            if (!last)
                break;
        }
    return found;
}

// Counts the entries flagged as data on one pass. The status table must have been filled first, by
// getHandlerBlockStatus or initHandler, for the count to mean anything.
std::int64_t dataBlocks(const Engine& e, int pass)
{
    std::int64_t n = 0;
    for (const BlockStatusEntry& s : e.status[pass])
        n += (s.flags & BlockStatus_Data) != 0;
    return n;
}

// A pass that failed with kSkip does not ask for result lines by itself. Once another pass does,
// resultLines prints a line for the skipped one too.
bool needsLines(const Engine& e)
{
    for (const TapPass& p : e.passes)
        if (p.userBreak || (p.state == kPassFailed && p.code != kSkip))
            return true;
    return false;
}

void resultLines(Engine& e, const char* title, Form form, bool done)
{
    for (const TapPass& p : e.passes) {
        e.msg.info("%s for %s: ", title, qvflash::tapNames(p.mask));
        // The user break is tested before the state, so a pass carrying that mark is reported as
        // stopped whatever its state is.
        if (p.userBreak) {
            e.msg.info("Stop, user break");
        } else if (p.state != kPassFailed) {
            e.msg.info("%s", done ? "Done" : "Pass");
        } else if (p.code < 0) {
            // A negative code is a reason, not a block number, and indexes this table after adding
            // 6: -6 gives entry 0 and -1 gives entry 5, "Fail". A new negative code needs a text
            // here and must keep the sum between 0 and 5.
            static const char* const texts[] = {"Fail, runtime bad block", "Fail, readback failure", "Fail, invalid format",
                                                "Fail, too many bad blocks", "Skip", "Fail"};
            e.msg.info("%s", texts[p.code + 6]);
        } else if (form == Form::Physical) {
            e.msg.info("Fail at physical block %d", p.physical);
        } else if (p.physical < 0) {
            e.msg.info("Fail at logical block %d", p.code);
        } else {
            e.msg.info("Fail at logical block %d (physical block %d)", p.code, p.physical);
        }
    }
}

// The end of an action: a user stop marks the active passes; the result lines follow for the
// results 0, 1 and 7 (only when a pass needs them, if asked so).
int finish(Engine& e, int result, const char* title, Form form, bool done, bool onlyWhenNeeded = false)
{
    // This must come before the needsLines test below, because the marks set here are what make a
    // stopped action print its lines. Passes that had failed before the stop are not marked and
    // keep their own verdict.
    if (result == kStopped) {
        e.msg.info("Stop on user request");
        for (TapPass& p : e.passes)
            if (p.state == kActive)
                p.userBreak = true;
    }
    // Other results, such as kError or kArgument, print no line per pass, since they end the
    // action as a whole and no verdict per pass would hold.
    if ((result == kDone || result == kFailed || result == kStopped) && (!onlyWhenNeeded || needsLines(e)))
        resultLines(e, title, form, done);
    return result;
}

// Calls stopHandler only while stopDue is set. A stop that succeeds leaves the earlier result as
// it was, and one that does not succeed replaces it, even when the earlier result was a failure.
int stopIfDue(Engine& e, int result)
{
    if (!e.stopDue)
        return result;
    const int stop = stopHandler(e);
    return stop != kDone ? stop : result;
}

// ---- checks ----

int checkActionRange(Engine& e)
{
    // Held in 64 bits so that the comparisons and the sum of start and length below cannot wrap at
    // 32 bits.
    const std::int64_t blocks = e.geo.blocks;
    const int a = e.action;
    int result = kDone;
    if (a == BlockFlash_BlankCheck || a == BlockFlash_Erase || a == BlockFlash_Program || a == BlockFlash_Verify ||
        a == BlockFlash_ReadBack) {
        if (e.rangeStart >= blocks) {
            e.msg.error("Specified start address %u is too large", e.rangeStart);
            result = kError;
        }
        if (e.rangeLength > blocks) {
            e.msg.error("Specified range length %u is too large", e.rangeLength);
            result = kError;
        }
        // Tested only when start and length are each in range, so one mistake is not reported
        // twice. With 1024 blocks, start 1000 and length 100 pass the first two tests but give
        // 1100 here and are refused.
        if (e.rangeStart < blocks && e.rangeLength <= blocks && std::int64_t(e.rangeStart) + e.rangeLength > blocks) {
            e.msg.error("Specified start address %u plus length %u is too large", e.rangeStart, e.rangeLength);
            result = kError;
        }
        // On an uninitialized device a length of 0 means up to the last block: with 1024 blocks
        // and start 24 it becomes 1000. On an initialized device the 0 is kept, because the number
        // of data blocks is known only after the handler's table has been read.
        if (result == kDone && !e.initialized && e.rangeLength == 0)
            e.rangeLength = static_cast<std::uint32_t>(blocks - e.rangeStart);
    } else {
        // The remaining actions work on the whole device. A length equal to the block count asks
        // for just that, so it gives no warning. The range is then overwritten, whatever was
        // given.
        if (e.rangeStart != 0 || (e.rangeLength != 0 && e.rangeLength != blocks))
            e.msg.warning("Specified range is ignored for the selected action");
        e.rangeStart = 0;
        e.rangeLength = static_cast<std::uint32_t>(blocks);
    }
    // Indexed by the action number, as are the names below and the action table in runAction, so
    // the three must keep the same order. An entry of -1 means that nothing is demanded here; an
    // action may still check for more entries itself.
    static const int required[9] = {ReadId, -1, -1, BlankCheckBlock, EraseBlock, EraseBlock, WriteBlock, VerifyBlock, ReadBackBlock};
    if (required[a] >= 0 && !specified(e, required[a])) {
        e.msg.error("Required SENTHIK file %s is not specified", kEntryKeys[required[a]]);
        result = kArgument;
    }
    if (!e.initialized) {
        // A null name means that the action may run on an uninitialized device. Program is among
        // them because actionProgram starts and sets up the handler itself. The checks do not
        // return early, so several messages can appear, and the last failing check decides the
        // result.
        static const char* const names[9] = {nullptr, nullptr, nullptr, nullptr, nullptr, "erase", nullptr, "verify", "readback"};
        if (names[a]) {
            e.msg.error("Action %s is not supported on an uninitialized device", names[a]);
            result = kCheck;
        }
    }
    // Read-back writes a single image file and works on pass 0 alone, so a second pass would have
    // nowhere to go.
    if (a == BlockFlash_ReadBack && e.passCount() > 1) {
        e.msg.error("Action readback is not supported for multiple targets");
        result = kCheck;
    }
    return result;
}

// Fits the requested range to the data blocks that the passes really have. It reads the status
// tables, so it has to run after they are filled and before the block loop starts.
int checkLogicalRange(Engine& e)
{
    const int a = e.action;
    if (a == BlockFlash_ReadBack && e.rangeLength == 0) {
        // The default read-back length is what remains after the start: 1000 data blocks and start
        // 100 give 900. A start beyond the data blocks gives a negative difference, which becomes
        // 0.
        const std::int64_t n = dataBlocks(e, 0) - e.rangeStart;
        e.rangeLength = static_cast<std::uint32_t>(n > 0 ? n : 0);
    }
    // Tells whether a definite number of blocks is demanded. Blank check and erase without a
    // length take whatever data blocks exist, so there a pass with none is skipped rather than
    // treated as an error.
    const bool counted = a == BlockFlash_Program || a == BlockFlash_Verify || a == BlockFlash_ReadBack ||
                         ((a == BlockFlash_BlankCheck || a == BlockFlash_Erase) && e.rangeLength != 0);
    bool error = false;
    for (int i = 0; i < e.passCount(); ++i) {
        if (e.passes[static_cast<std::size_t>(i)].state != kActive)
            continue;
        const std::int64_t n = dataBlocks(e, i);
        // The loop goes on after an error so that each active pass short of blocks gets its
        // message before the action ends.
        if (counted && n < e.rangeLength) {
            e.msg.error("Too many bad blocks on %s", qvflash::tapNames(e.passes[static_cast<std::size_t>(i)].mask));
            error = true;
        } else if (!counted && n == 0) {
            e.failPass(i, kSkip, -1);
        }
    }
    if (error)
        return kError;
    if (e.rangeLength == 0)
        return kDone;
    // The count above ignores the start, so the numbers are looked up one by one. With logical
    // blocks 0 to 11, start 10 and length 5, the count of 12 is enough, yet block 12 is missing
    // and is caught here, before anything is erased or written.
    for (std::int64_t l = e.rangeStart; l < std::int64_t(e.rangeStart) + e.rangeLength; ++l)
        for (int i = 0; i < e.passCount(); ++i)
            if (e.passes[static_cast<std::size_t>(i)].state == kActive && physicalOf(e, i, l) < 0) {
                e.msg.error("Logical data block %lld not found on %s", static_cast<long long>(l),
                            qvflash::tapNames(e.passes[static_cast<std::size_t>(i)].mask));
                return kError;
            }
    return kDone;
}

// ---- the device's own bad state ----

int readDeviceBlockStatus(Engine& e, std::int64_t block)
{
    // BlockIsGood is preferred when both entries are given. With neither, the device cannot be
    // asked, so the flags stay as they are and the result is still kDone.
    const bool good = specified(e, BlockIsGood);
    if (!good && !specified(e, BlockIsBad))
        return kDone;
    RunPlan plan = planAll(e, blockAddress(e, block), static_cast<std::uint32_t>(e.geo.blockSize), false);
    const int rc = runListEntry(e, good ? BlockIsGood : BlockIsBad, plan, false);
    // kFailed is an answer here and not an error: the entry merely said no for some pass. Other
    // results end the reading.
    if (rc != kDone && rc != kFailed)
        return rc;
    for (int i = 0; i < e.passCount(); ++i)
        if (good == plan.pass[i].failed) {
            e.status[i][static_cast<std::size_t>(block)].flags |= BlockStatus_Bad | BlockStatus_BadMark;
            e.msg.info("Physical block %7lld is a bad block on target %s", static_cast<long long>(block),
                       qvflash::tapNames(e.passes[static_cast<std::size_t>(i)].mask));
        }
    return kDone;
}

// Stops at the first block that returns anything but kDone, so the tables are then filled only up
// to that block.
int readDeviceBlockStatusRange(Engine& e, std::int64_t first, std::int64_t count)
{
    for (std::int64_t b = first; b < first + count; ++b) {
        e.setProgress("get block status", static_cast<std::int32_t>(b));
        if (const int rc = readDeviceBlockStatus(e, b))
            return rc;
    }
    return kDone;
}

// Runs an entry at physical block b on the active passes whose block b is (or is not) bad.
RunPlan planByBadState(const Engine& e, std::int64_t block, bool bad, std::uint32_t length, bool* any)
{
    RunPlan plan = planAll(e, blockAddress(e, block), length, true);
    *any = false;
    for (int i = 0; i < e.passCount(); ++i) {
        // The state can only be narrowed here: a pass that planAll left inactive stays inactive.
        // When no pass is left, any is false and the caller can move to the next block without
        // touching the device.
        plan.pass[i].active = plan.pass[i].active && e.isBad(i, block) == bad;
        *any = *any || plan.pass[i].active;
    }
    return plan;
}

int eraseGoodBlocks(Engine& e)
{
    int result = kDone;
    for (std::int64_t b = 0; b < e.geo.blocks; ++b) {
        e.setProgress("erase", static_cast<std::int32_t>(b));
        bool any = false;
        RunPlan plan = planByBadState(e, b, false, static_cast<std::uint32_t>(e.geo.blockSize), &any);
        if (!any)
            continue;
        const int rc = runListEntry(e, EraseBlock, plan, false);
        if (rc != kDone && rc != kFailed)
            return rc;
        for (int i = 0; i < e.passCount(); ++i) {
            if (!plan.pass[i].failed)
                continue;
            if (e.geo.badReadable) {
                // With readable bad marks the block is just flagged and its pass goes on. BadMark
                // is left unset, which is how restoreFactoryState later finds blocks that are bad
                // but may not be marked so on the device.
                e.status[i][static_cast<std::size_t>(b)].flags |= BlockStatus_Bad;
            } else {
                // Without readable marks the failure could not be recorded on the device, so the
                // pass fails. The block number is given as both code and physical block, since no
                // logical numbering applies here.
                e.failPass(i, static_cast<int>(b), static_cast<std::int32_t>(b));
                result = kFailed;
            }
        }
    }
    return result;
}

void reportBlockStatistics(Engine& e)
{
    for (int i = 0; i < e.passCount(); ++i) {
        const TapPass& p = e.passes[static_cast<std::size_t>(i)];
        if (p.state != kActive)
            continue;
        bool header = false;
        for (std::int64_t b = 0; b < e.geo.blocks; ++b)
            if (e.isBad(i, b)) {
                // The heading waits for the first bad block, so a pass without any prints no list
                // at all.
                if (!header)
                    e.msg.info("Bad blocks for %s:", qvflash::tapNames(p.mask));
                header = true;
                e.msg.info("%7lld ", static_cast<long long>(b));
            }
    }
    for (int i = 0; i < e.passCount(); ++i) {
        const TapPass& p = e.passes[static_cast<std::size_t>(i)];
        if (p.state != kActive || p.userBreak)
            continue;
        std::int64_t bad = 0;
        for (std::int64_t b = 0; b < e.geo.blocks; ++b)
            bad += e.isBad(i, b);
        e.msg.info("Block statistics for %s:", qvflash::tapNames(p.mask));
        // Data blocks are counted only on an initialized device, where the table comes from the
        // handler. Good blocks are the total less the bad ones: 1024 blocks with 3 bad leave 1021.
        if (e.initialized)
            e.msg.info("Total blocks: %lld, Good blocks: %lld, Bad blocks: %lld, Data blocks: %lld",
                       static_cast<long long>(e.geo.blocks), static_cast<long long>(e.geo.blocks - bad),
                       static_cast<long long>(bad), static_cast<long long>(dataBlocks(e, i)));
        else
            e.msg.info("Total blocks: %lld, Good blocks: %lld, Bad blocks: %lld", static_cast<long long>(e.geo.blocks),
                       static_cast<long long>(e.geo.blocks - bad), static_cast<long long>(bad));
    }
}

// The passes that take part for logical block l: active passes holding it. A pass without it
// reports the block missing (2) when that is an error, else it skips the block.
int logicalParticipants(Engine& e, std::int64_t l, RunPlan& plan, std::int32_t physical[4], bool missingIsError, bool* any)
{
    *any = false;
    for (int i = 0; i < e.passCount(); ++i) {
        plan.pass[i].active = false;
        // Filled in for inactive passes as well, so callers must go by the plan's active flag and
        // not by this number. The array has four places, which limits the number of passes.
        physical[i] = physicalOf(e, i, l);
        if (e.passes[static_cast<std::size_t>(i)].state != kActive)
            continue;
        if (physical[i] < 0) {
            if (missingIsError) {
                e.msg.error("Logical data block %lld not found in Flash memory", static_cast<long long>(l));
                return kError;
            }
            continue;
        }
        plan.pass[i].active = true;
        plan.pass[i].target = blockAddress(e, physical[i]);
        *any = true;
    }
    return kDone;
}

// Whether a block loop goes on: a pass that failed (kFailed) leaves the loop to the other passes;
// an error or a stop ends it for all.
bool goesOn(int rc)
{
    return rc == kDone || rc == kFailed;
}

// The next step of an action after `rc`: it runs while some pass is active and no error or stop
// came, so a pass that failed (its table unreadable, too few blocks) leaves it to the others; a
// step that fails or errs gives the result, one that passes keeps the failure before it.
template <class Step>
int thenForTheOthers(Engine& e, int rc, Step step)
{
    if (!goesOn(rc) || !e.anyActive())
        return rc;
    const int next = step();
    return next == kDone ? rc : next;
}

// The logical loop of the checks (BlankCheck, Verify) from `start` to `end`: logical block l is run
// on the active passes that hold it and every failing pass fails at l with its physical block; the
// other passes go on to the end of the range, each with a verdict of its own. The loop stops when
// all passes failed, or with 2 when a block is missing and that is an error.
template <class Run>
int logicalCheckLoop(Engine& e, const char* progress, std::int64_t start, std::int64_t end, bool missingIsError, Run run)
{
    int rc = kDone;
    // Testing anyActive on each round ends the loop as soon as the last pass has failed, instead
    // of walking the rest of the range for nothing.
    for (std::int64_t l = start; l < end && e.anyActive(); ++l) {
        e.setProgress(progress, static_cast<std::int32_t>(l));
        RunPlan plan;
        plan.length = static_cast<std::uint32_t>(e.geo.blockSize);
        std::int32_t physical[4];
        bool any = false;
        if (logicalParticipants(e, l, plan, physical, missingIsError, &any) != kDone)
            return kError;
        // Reached when missing blocks are allowed and no active pass holds this number, as happens
        // when the loop runs over more numbers than there are data blocks.
        if (!any)
            continue;
        const int result = run(plan, l);
        if (result != kDone && result != kFailed)
            return result;
        for (int i = 0; i < e.passCount(); ++i)
            if (plan.pass[i].failed) {
                // The logical number goes in as the code and the physical one beside it, giving a
                // line such as "Fail at logical block 12 (physical block 15)". The result stays
                // kFailed even if the other passes succeed on later blocks.
                e.failPass(i, static_cast<int>(l), physical[i]);
                rc = kFailed;
            }
    }
    return rc;
}

// ---- actions ----

int actionReadId(Engine& e)
{
    RunPlan plan = planAll(e, 0, static_cast<std::uint32_t>(e.geo.pageSize), false);
    const int rc = runListEntry(e, ReadId, plan, false);
    if (rc == kFailed)
        for (int i = 0; i < e.passCount(); ++i)
            if (plan.pass[i].failed)
                e.failPass(i, kFail, -1);
    return finish(e, rc, "ReadId action", Form::Physical, false);
}

int actionBlockStatus(Engine& e)
{
    // An initialized device is described by the handler's table, an uninitialized one by its own
    // bad marks. Both routes fill the status tables that reportBlockStatistics reads, so the
    // statistics must come after this.
    int rc = e.initialized ? getHandlerBlockStatus(e) : readDeviceBlockStatusRange(e, 0, e.geo.blocks);
    finish(e, rc, "Get block status", Form::Physical, true, true);
    if (rc == kDone || rc == kFailed)
        reportBlockStatistics(e);
    return e.initialized ? stopIfDue(e, rc) : rc;
}

int actionInitialize(Engine& e)
{
    if (e.initialized) {
        e.msg.warning("The device is already initialized, Initialize skipped");
        return kDone;
    }
    int rc = readDeviceBlockStatusRange(e, 0, e.geo.blocks);
    // The erase is left out when good blocks are known to be blank already. It needs the bad state
    // read just before, because it passes over the blocks flagged bad.
    if (rc == kDone && e.geo.goodBlocksAreBlank == 0)
        rc = eraseGoodBlocks(e);
    // A pass whose good block cannot be erased fails there; the handler still starts and lays out
    // the table of every other pass, which is reported Pass only once that is done.
    if (rc == kDone || (rc == kFailed && e.anyActive())) {
        // Remembered so that the handler calls below know that some pass has dropped out. When
        // they succeed, rc keeps the kFailed of the erase; when one fails, its result takes over.
        const bool someFailed = rc == kFailed;
        int handler = startHandler(e);
        if (handler == kDone)
            handler = initHandler(e, someFailed);
        if (handler == kDone)
            handler = updateHandler(e, someFailed);
        if (handler != kDone)
            rc = handler;
    }
    rc = stopIfDue(e, rc);
    finish(e, rc, "Initialize action", Form::Physical, false);
    // The device counts as initialized only when no target failed at all, since this one flag
    // stands for all passes together.
    if (rc == kDone && !e.failingMask)
        e.initialized = true;
    return rc;
}

int actionBlankCheck(Engine& e)
{
    const std::int64_t start = e.rangeStart;
    if (!e.initialized) {
        // The length is never a 0 meaning "to the end" at this point, because checkActionRange has
        // already replaced that for an uninitialized device.
        const std::int64_t length = e.rangeLength;
        int rc = readDeviceBlockStatusRange(e, start, length);
        if (rc == kDone)
            for (int i = 0; i < e.passCount(); ++i) {
                // One good block in the range is enough for a pass. If it had none, the loop below
                // would skip each of its blocks and report a pass without having checked anything.
                bool good = false;
                for (std::int64_t b = start; b < start + length && !good; ++b)
                    good = !e.isBad(i, b);
                if (!good) {
                    e.msg.error("Too many bad blocks on %s", qvflash::tapNames(e.passes[static_cast<std::size_t>(i)].mask));
                    rc = kError;
                }
            }
        for (std::int64_t b = start; rc == kDone && b < start + length && e.anyActive(); ++b) {
            e.setProgress("blankcheck", static_cast<std::int32_t>(b));
            bool any = false;
            RunPlan plan = planByBadState(e, b, false, static_cast<std::uint32_t>(e.geo.blockSize), &any);
            if (!any)
                continue;
            const int run = runListEntry(e, BlankCheckBlock, plan, true);
            if (run != kDone && run != kFailed) {
                rc = run;
                break;
            }
            for (int i = 0; i < e.passCount(); ++i)
                if (plan.pass[i].failed)
                    e.failPass(i, static_cast<int>(b), static_cast<std::int32_t>(b));
        }
        return finish(e, rc, "BlankCheck action", Form::Physical, false);
    }
    // With a length, the loop covers that range and a missing block is an error. Without one, it
    // tries logical numbers up to the physical block count and skips those not found, since bad or
    // reserved blocks leave fewer data blocks than that.
    const bool lengthGiven = e.rangeLength != 0;
    int rc = getHandlerBlockStatus(e);
    rc = thenForTheOthers(e, rc, [&] { return checkLogicalRange(e); });
    rc = thenForTheOthers(e, rc, [&] {
        return logicalCheckLoop(e, "blankcheck", start, lengthGiven ? start + e.rangeLength : e.geo.blocks, lengthGiven,
                                [&](RunPlan& plan, std::int64_t) { return runListEntry(e, BlankCheckBlock, plan, true); });
    });
    rc = stopIfDue(e, rc);
    return finish(e, rc, "BlankCheck action", Form::Logical, false);
}

int restoreFactoryState(Engine& e)
{
    if (!specified(e, EraseBlock)) {
        e.msg.error("Required SENTHIK file %s is not specified", kEntryKeys[EraseBlock]);
        return kArgument;
    }
    const bool markBad = specified(e, MarkBlockBad), markGood = specified(e, MarkBlockGood);
    // When marks can be read back, at least one marking entry is needed, or the bad state could
    // not be put on the device. This is checked before the erase, so a missing file leaves the
    // contents untouched.
    if (e.geo.badReadable && !markBad && !markGood) {
        e.msg.error("Required SENTHIK file %s or %s is not specified", kEntryKeys[MarkBlockBad], kEntryKeys[MarkBlockGood]);
        return kArgument;
    }
    int rc = eraseGoodBlocks(e);
    if (rc != kDone && rc != kFailed)
        return rc;
    const std::uint32_t blockSize = static_cast<std::uint32_t>(e.geo.blockSize);
    if (e.geo.badReadable && markGood && rc == kDone)
        for (std::int64_t b = 0; b < e.geo.blocks; ++b) {
            e.setProgress("mark good", static_cast<std::int32_t>(b));
            bool any = false;
            RunPlan plan = planByBadState(e, b, false, blockSize, &any);
            if (!any)
                continue;
            const int run = runListEntry(e, MarkBlockGood, plan, false);
            if (run != kDone && run != kFailed)
                return run;
            // A block that cannot be marked good becomes bad in the table, so the two loops below
            // include it among the blocks to be marked bad.
            for (int i = 0; i < e.passCount(); ++i)
                if (plan.pass[i].failed)
                    e.status[i][static_cast<std::size_t>(b)].flags |= BlockStatus_Bad;
        }
    if (e.geo.badReadable && markBad) {
        const int check = specified(e, BlockIsBad) ? BlockIsBad : BlockIsGood;
        for (std::int64_t b = 0; b < e.geo.blocks; ++b) {
            e.setProgress("verify block status", static_cast<std::int32_t>(b));
            bool any = false;
            RunPlan plan = planByBadState(e, b, true, blockSize, &any);
            if (!any)
                continue;
            const int run = runListEntry(e, check, plan, false);
            if (run != kDone && run != kFailed)
                return run;
            // Finds the bad blocks whose mark the device already shows. BlockIsGood shows it by
            // failing and BlockIsBad by not failing. For example, a block that only failed its
            // erase may still read as good, and then gets no BadMark here.
            for (int i = 0; i < e.passCount(); ++i)
                if (plan.pass[i].active && plan.pass[i].failed == (check == BlockIsGood))
                    e.status[i][static_cast<std::size_t>(b)].flags |= BlockStatus_BadMark;
        }
        for (std::int64_t b = 0; b < e.geo.blocks; ++b) {
            e.setProgress("update block status", static_cast<std::int32_t>(b));
            bool any = false;
            RunPlan plan = planByBadState(e, b, true, blockSize, &any);
            // Blocks that already carry the mark are taken out, so MarkBlockBad runs just on bad
            // blocks that still lack it.
            for (int i = 0; i < e.passCount(); ++i)
                if (e.status[i][static_cast<std::size_t>(b)].flags & BlockStatus_BadMark)
                    plan.pass[i].active = false;
            const int run = runListEntry(e, MarkBlockBad, plan, false);
            if (run != kDone && run != kFailed)
                return run;
        }
    }
    return rc;
}

int actionUninitialize(Engine& e)
{
    int rc;
    if (!e.initialized) {
        rc = readDeviceBlockStatusRange(e, 0, e.geo.blocks);
    } else {
        rc = getHandlerBlockStatus(e);
        // The handler is stopped before restoreFactoryState erases the good blocks. If stopping
        // gives an error, that becomes rc and the erase does not take place.
        if (rc == kDone || rc == kFailed || rc == kStopped)
            rc = stopIfDue(e, rc);
    }
    rc = thenForTheOthers(e, rc, [&] { return restoreFactoryState(e); });
    finish(e, rc, "Uninitialize action", Form::Physical, e.geo.badReadable);
    if (rc == kDone)
        e.initialized = false;
    return rc;
}

// The handler's update after a block loop: for every pass when all passed, for the passes that did
// not fail when some did (their blocks were written and their map must be kept); none after an
// error or a stop.
int updateOrStop(Engine& e, int rc)
{
    if (rc == kDone)
        return updateHandler(e);
    if (rc != kFailed)
        return stopIfDue(e, rc);
    const int update = updateHandler(e, true);
    // The update's success must not hide the earlier failure of a pass, so kFailed is returned. If
    // the update itself goes wrong, its result replaces that.
    return update == kDone ? kFailed : update;
}

int actionErase(Engine& e)
{
    const bool lengthGiven = e.rangeLength != 0;
    int rc = getHandlerBlockStatus(e);
    rc = thenForTheOthers(e, rc, [&] { return checkLogicalRange(e); });
    const std::int64_t start = e.rangeStart, end = lengthGiven ? start + e.rangeLength : e.geo.blocks;
    // A pass whose block cannot be erased nor placed elsewhere fails there; the others go on.
    if (goesOn(rc))
        for (std::int64_t l = start; l < end; ++l) {
            e.setProgress("erase", static_cast<std::int32_t>(l));
            // Using continue and not break lets the progress run on to the end of the range after
            // the last active pass has failed.
            if (!goesOn(rc) || !e.anyActive())
                continue;
            RunPlan plan;
            plan.length = static_cast<std::uint32_t>(e.geo.blockSize);
            std::int32_t physical[4];
            bool any = false;
            if (const int found = logicalParticipants(e, l, plan, physical, lengthGiven, &any); found != kDone) {
                rc = found;
                break;
            }
            if (!any)
                continue;
            const int run = runListEntry(e, EraseBlock, plan, false);
            if (run != kDone && run != kFailed) {
                rc = run;
                break;
            }
            for (int i = 0; i < e.passCount(); ++i)
                if (plan.pass[i].failed) {
                    // A failed erase is handed to the handler, and if it returns kDone the pass
                    // carries on. The goesOn test keeps the first serious error: kFailed may be
                    // replaced by an error, but an error is not replaced by what a later pass
                    // returns.
                    const int mapped = markBlockBad(e, i, static_cast<std::uint32_t>(physical[i]));
                    if (mapped != kDone && goesOn(rc))
                        rc = mapped;
                }
        }
    rc = updateOrStop(e, rc);
    return finish(e, rc, "Erase action", Form::Logical, false);
}

int actionProgram(Engine& e)
{
    int rc;
    if (!e.initialized) {
        // On an uninitialized device the order matters: the bad state must be known before the
        // handler starts, and the handler must run before initHandler lays out the tables that
        // give the logical numbers.
        rc = readDeviceBlockStatusRange(e, 0, e.geo.blocks);
        if (rc == kDone)
            rc = startHandler(e);
        if (rc == kDone)
            rc = initHandler(e);
    } else {
        rc = getHandlerBlockStatus(e);
    }
    rc = thenForTheOthers(e, rc, [&] { return checkLogicalRange(e); });
    const std::int64_t start = e.rangeStart, end = start + e.rangeLength;
    // Kept in 64 bits so that byte offsets in the image do not wrap: 5000 blocks of 1048576 bytes
    // make 5242880000, more than 32 bits can hold.
    const std::uint64_t blockSize = static_cast<std::uint64_t>(e.geo.blockSize);
    // A pass that fails (a block that cannot be placed, too many bad blocks) leaves the range to the
    // other passes, which are written to its end.
    if (goesOn(rc))
        for (std::int64_t l = start; l < end; ++l) {
            e.setProgress("program", static_cast<std::int32_t>(l));
            if (!goesOn(rc) || !e.anyActive())
                continue;
            // Both arrays start afresh for each logical block. The tries of a pass count its
            // failed writes of this block, and need tells which passes still have to write it.
            std::int64_t tries[4] = {};
            bool need[4];
            for (int i = 0; i < 4; ++i)
                need[i] = true;
            // Repeats the same logical block until no pass needs another try. The physical block
            // is looked up again each time, because markBlockBad may have moved the logical block
            // elsewhere.
            for (;;) {
                RunPlan plan;
                plan.length = static_cast<std::uint32_t>(blockSize);
                std::int32_t physical[4];
                bool any = false;
                if (const int found = logicalParticipants(e, l, plan, physical, true, &any); found != kDone) {
                    rc = found;
                    break;
                }
                any = false;
                for (int i = 0; i < e.passCount(); ++i) {
                    // Passes that have written the block drop out of the repeats, so they are not
                    // written twice while another pass tries a new place.
                    plan.pass[i].active = plan.pass[i].active && need[i];
                    any = any || plan.pass[i].active;
                }
                if (!any)
                    break;
                // The two byte counts are what is left of the range and how far this block lies
                // from its start. With start 10, end 15, block 12 and a block size of 131072, they
                // are 393216 and 262144.
                const int run = runAtImageAddress(e, WriteBlock, plan, std::uint64_t(end - l) * blockSize,
                                                  std::uint64_t(l - start) * blockSize);
                if (run != kDone && run != kFailed) {
                    rc = run;
                    break;
                }
                bool retry = false;
                for (int i = 0; i < e.passCount(); ++i) {
                    need[i] = false;
                    if (!plan.pass[i].active || !plan.pass[i].failed)
                        continue;
                    // The handler maps the block elsewhere each time; a block cannot move more
                    // often than the device has blocks.
                    if (++tries[i] >= e.geo.blocks) {
                        e.failPass(i, kTooManyBad, -1);
                        rc = kFailed;
                        continue;
                    }
                    const int mapped = markBlockBad(e, i, static_cast<std::uint32_t>(physical[i]));
                    if (mapped == kDone)
                        need[i] = retry = true;
                    else if (goesOn(rc))
                        rc = mapped;
                }
                // A pass that failed for good gives kFailed, which does not end the repeats while
                // another pass wants a retry. An error or a stop does end them.
                if (!retry || !goesOn(rc))
                    break;
            }
        }
    rc = updateOrStop(e, rc);
    return finish(e, rc, "Program action", Form::Logical, false);
}

int actionVerify(Engine& e)
{
    int rc = getHandlerBlockStatus(e);
    rc = thenForTheOthers(e, rc, [&] { return checkLogicalRange(e); });
    const std::int64_t start = e.rangeStart, end = start + e.rangeLength;
    const std::uint64_t blockSize = static_cast<std::uint64_t>(e.geo.blockSize);
    rc = thenForTheOthers(e, rc, [&] {
        // The image begins at the range start and not at logical block 0, so the block's place in
        // it is taken from l - start, just as actionProgram does when writing.
        return logicalCheckLoop(e, "verify", start, end, true, [&](RunPlan& plan, std::int64_t l) {
            return runAtImageAddress(e, VerifyBlock, plan, std::uint64_t(end - l) * blockSize,
                                     std::uint64_t(l - start) * blockSize);
        });
    });
    rc = stopIfDue(e, rc);
    return finish(e, rc, "Verify action", Form::Logical, false);
}

// The whole buffer to the descriptor; false on a short or failed write (errno says why).
bool writeAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size) {
        const ssize_t n = ::write(fd, data, size);
        // A signal that interrupts the call before anything was written is no failure, so the same
        // bytes are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied here; otherwise the caller's
            // message would show a stale reason.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        // The system may take fewer bytes than asked, so the pointer and the remaining size move
        // on by what was really written.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int actionReadBack(Engine& e)
{
    if (e.fileOffset != 0)
        e.msg.warning("Offset parameter in range is ignored for action readback");
    std::vector<std::uint8_t> buffer;
    try {
        buffer.resize(static_cast<std::size_t>(e.geo.blockSize));
    } catch (const std::bad_alloc&) {
        e.msg.error("Unable to allocate memory");
        return kMemory;
    }
    int rc = getHandlerBlockStatus(e);
    if (rc == kDone)
        rc = checkLogicalRange(e);
    // The image is written beside its name and renamed over it only when every block was read
    // and written: a failed or stopped read-back never leaves a cut image, and an earlier one stays.
    std::unique_ptr<qvp::TemporaryBeside> file;
    if (rc == kDone) {
        file = std::make_unique<qvp::TemporaryBeside>(e.imageFile);
        if (!file->ok()) {
            e.msg.error("Unable to open image file %s", e.imageFile.c_str());
            rc = kFile;
        }
    }
    // Read after checkLogicalRange, which may have replaced a length of 0 with the real number of
    // blocks.
    const std::int64_t start = e.rangeStart, end = start + e.rangeLength;
    // One past the last block that reached the file. It must equal end before the image is
    // committed, and for an empty range it does so from the start.
    std::int64_t written = start;
    const bool canMarkBlank = e.functions[BfmMarkBlockBlank] != nullptr;
    bool reread = false;
    // The loop has no step of its own: l moves on only after a block was written, so that a
    // continue reads the same block again.
    for (std::int64_t l = start; rc == kDone && l < end;) {
        const std::int32_t p = physicalOf(e, 0, l, true);
        if (p < 0) {
            e.msg.error("Logical data block %lld not found in Flash memory", static_cast<long long>(l));
            rc = kError;
            break;
        }
        e.setProgress("readback", static_cast<std::int32_t>(l));
        BlockStatusEntry& entry = e.status[0][static_cast<std::size_t>(p)];
        if (entry.flags & BlockStatus_Blank) {
            // A block known to be blank is not read from the device. The buffer takes the size of
            // e.blank and is both written and reused with it, so e.blank must hold exactly one
            // block.
            buffer = e.blank;
        } else {
            const int read = readBlockData(e, 0, buffer.data(), static_cast<std::uint32_t>(p),
                                           static_cast<std::uint32_t>(e.geo.pagesPerBlock));
            if (read == kFailed) {
                // Here rc stays kDone, so finish prints the result line with the readback failure.
                // As written is then short of end, the file is not committed.
                e.failPass(0, kReadback, p);
                break;
            }
            if (read != kDone) {
                rc = read;
                break;
            }
        }
        bool write = true;
        if (!allFF(buffer.data(), buffer.size())) {
            e.msg.progress("save image");
        } else if (!canMarkBlank) {
            e.msg.info("Note: Logical block %lld is blank", static_cast<long long>(l));
            entry.flags |= BlockStatus_Blank;
        } else if (!(entry.flags & BlockStatus_Blank)) {
            // The first blank reading calls the handler and sets reread, and the block is read
            // again. If it is blank once more, the flag is set and the block is written. If the
            // handler set the flag itself, the second round uses e.blank and writes that.
            if (!reread) {
                // Let the handler look at the blank block once, then read it again.
                e.targets[0].block = static_cast<std::uint32_t>(p);
                e.functions[BfmMarkBlockBlank](&e.targets[0], &e.parameters, e.status[0].data());
                reread = true;
                write = false;
            } else {
                entry.flags |= BlockStatus_Blank;
            }
        }
        if (!write)
            continue;
        if (!writeAll(file->fd(), buffer.data(), buffer.size())) {
            e.msg.error("Unable to write to image file %s: %s", e.imageFile.c_str(), std::strerror(errno));
            rc = kFile;
            break;
        }
        // Cleared after each written block, so that the next blank block gets its own call to the
        // handler.
        reread = false;
        written = ++l;
    }
    // The handler is stopped before the commit, so an error from stopping it also keeps the
    // earlier image in place.
    rc = stopIfDue(e, rc);
    if (file && rc == kDone && written == end) {
        std::string reason;
        if (!file->commit(&reason)) {
            e.msg.error("Unable to write to image file %s: %s", e.imageFile.c_str(), reason.c_str());
            rc = kFile;
        }
    }
    file.reset(); // not committed: the temporary file goes, the named file is as it was
    return finish(e, rc, "ReadBack action", Form::Logical, true);
}

// Setup and Reset: every pass at target 0 with the page size; failed passes get code -1.
int framing(Engine& e, int entry, const char* title)
{
    RunPlan plan = planAll(e, 0, static_cast<std::uint32_t>(e.geo.pageSize), false);
    const int rc = runListEntry(e, entry, plan, false);
    if (rc == kFailed)
        for (int i = 0; i < e.passCount(); ++i)
            if (plan.pass[i].failed)
                e.failPass(i, kFail, -1);
    // Result lines appear only when a pass needs them, so a Setup or Reset that works for all
    // passes prints none.
    return finish(e, rc, title, Form::Physical, false, true);
}

} // namespace

int runAction(Engine& e)
{
    prepareHandlerTargets(e);
    // These checks run before Setup, so a refused action returns without running any entry, and no
    // Terminate is due.
    if (const int rc = checkActionRange(e))
        return rc;
    int result = framing(e, Setup, "Setup");
    // Terminate is owed once Setup has run, even if it failed for some pass. It is decided here
    // because result is overwritten by Reset and by the action, whose failures must not prevent
    // it.
    const bool terminate = result == kDone || result == kFailed;
    if (result == kDone) {
        result = framing(e, Reset, "Reset");
        if (result == kDone) {
            // The order is that of the action numbers. A new action needs an entry here and in the
            // two tables of checkActionRange.
            static int (*const actions[9])(Engine&) = {actionReadId,       actionBlockStatus, actionInitialize,
                                                       actionBlankCheck,   actionUninitialize, actionErase,
                                                       actionProgram,      actionVerify,      actionReadBack};
            result = actions[e.action](e);
        }
    }
    if (terminate) {
        // The length field carries the bus width for this entry, with a negative width passed as
        // 0. The return value is not used, so the result of the action stands whatever Terminate
        // does.
        RunPlan plan = planAll(e, 0, static_cast<std::uint32_t>(e.geo.busWidth < 0 ? 0 : e.geo.busWidth), false);
        runListEntry(e, Terminate, plan, false);
    }
    // An action can return kDone although one of its passes failed, as actionReadBack does after a
    // failed read, so the mask of failed targets has the last word.
    if (result == kDone && e.failingMask)
        result = kFailed;
    return result;
}

} // namespace grestil
