// Running one list entry's BSX program over the TAP passes, the controller's image memory, the
// block, page and spare transfers, and the forwarding of the instrument library's progress.
#include "engine.h"

#include <algorithm>

namespace grestil {

// An empty range counts as all 0xFF, since std::all_of is true for nothing.
bool allFF(const std::uint8_t* data, std::uint64_t count)
{
    return std::all_of(data, data + count, [](std::uint8_t b) { return b == 0xFF; });
}

// Gives each pass the same target, so that runListEntry can merge the active ones into one run.
// With activeOnly set, passes whose state is not kActive stay out.
RunPlan planAll(const Engine& e, std::uint32_t target, std::uint32_t length, bool activeOnly)
{
    RunPlan plan;
    plan.length = length;
    for (int i = 0; i < e.passCount(); ++i) {
        plan.pass[i].active = !activeOnly || e.passes[static_cast<std::size_t>(i)].state == kActive;
        plan.pass[i].target = target;
    }
    return plan;
}

namespace {

bool anyPlanned(const Engine& e, const RunPlan& plan)
{
    for (int i = 0; i < e.passCount(); ++i)
        if (plan.pass[i].active)
            return true;
    return false;
}

// A failed call can leave result at 0, which callers would take for success; that case becomes
// kError.
int codeOf(const EngineContext& context)
{
    return context.result ? context.result : kError;
}

// A plan for one pass at one target.
RunPlan planOne(const Engine& e, int pass, std::uint64_t target, std::uint64_t length)
{
    RunPlan plan;
    (void)e;
    plan.length = static_cast<std::uint32_t>(length);
    plan.pass[pass].active = true;
    plan.pass[pass].target = static_cast<std::uint32_t>(target);
    return plan;
}

// Logs the entry's key and gives the caller kArgument to return. runListEntry passes over an
// unspecified entry as kDone, so transfers that need one check first.
int missing(Engine& e, int entry)
{
    e.msg.error("Required SENTHIK file %s is not specified", kEntryKeys[entry]);
    return kArgument;
}

} // namespace

// Runs the program once for each distinct target among the active passes. Masks 1 and 2 both at
// target 0 make one run with mask 3; at targets 0 and 288 they make two. After kFailed the
// remaining runs still go on, and the failing TAPs are turned into failed flags at the end. A stop
// or another error returns at once, with those flags still cleared.
int runListEntry(Engine& e, int entry, RunPlan& plan, bool useProgress)
{
    XdlEntry& list = e.entries[static_cast<std::size_t>(entry)];
    if (!list.specified)
        return kDone;
    // Calls in a row for one entry load its file once. loadedEntry changes only after a load that
    // succeeded.
    if (e.loadedEntry != entry) {
        if (Jestrak58x2_LoadBsx(e.session, list.fullPath.c_str(), &e.quiet) != 0) {
            e.msg.error("Loading BSX file %s failed", list.fullPath.c_str());
            return codeOf(e.quiet);
        }
        e.loadedEntry = entry;
    }
    const int n = e.passCount();
    for (int i = 0; i < n; ++i) {
        plan.pass[i].pending = true;
        plan.pass[i].failed = false;
    }
    std::uint32_t failing = 0;
    EngineContext& context = useProgress ? e.progressContext : e.quiet;
    for (int i = 0; i < n; ++i) {
        if (!plan.pass[i].active || !plan.pass[i].pending)
            continue;
        plan.pass[i].pending = false;
        unsigned mask = e.passes[static_cast<std::size_t>(i)].mask;
        // Earlier passes have had their run or were merged. Clearing pending keeps the outer loop
        // from running a merged pass again.
        for (int j = i + 1; j < n; ++j)
            if (plan.pass[j].active && plan.pass[j].pending && plan.pass[j].target == plan.pass[i].target) {
                mask |= e.passes[static_cast<std::size_t>(j)].mask;
                plan.pass[j].pending = false;
            }
        RunRequest& r = e.request;
        r = RunRequest{};
        r.mode = 2;
        r.tapMask = mask;
        r.frequency = e.frequency ? e.frequency : list.info.frequency;
        // This test and the next depend on the order of the entry constants: the read-back entries
        // must stay together, from ReadBackBlock to ReadBackSpare.
        r.readBack = entry >= ReadBackBlock && entry <= ReadBackSpare;
        r.imageAddress = e.fullTarget ? plan.pass[i].target
                                      : (entry >= VerifyBlock && entry <= ReadBackSpare ? plan.imageAddress : 0);
        r.length = plan.length;
        r.targetAddress = plan.pass[i].target;
        if (e.poll())
            return kStopped;
        // The context is shared between runs, so a code left by the last one would be read as this
        // run's result.
        context.result = 0;
        Jestrak58x2_Program(e.session, &r, &context);
        const int code = context.result;
        if (code == kFailed)
            failing |= r.failingTaps;
        else if (code == kStopped)
            return kStopped;
        else if (code != kDone) {
            e.msg.error("Executing BSX file %s failed", list.name.c_str());
            return code;
        }
    }
    if (!failing)
        return kDone;
    for (int i = 0; i < n; ++i)
        if (plan.pass[i].active && (e.passes[static_cast<std::size_t>(i)].mask & failing))
            plan.pass[i].failed = true;
    return kFailed;
}

// Brings the image data at offset into image memory and returns its address there, or -1 on
// failure. Without full-target addressing the first block of memory is left to loadBufferAndRun
// and runAndSaveBuffer; the window behind it takes as much of remaining as fits, so later blocks
// may need no load. With full-target addressing at most one block is loaded, at target itself, and
// no window is kept.
std::int64_t loadImageWindow(Engine& e, std::uint32_t target, std::uint64_t remaining, std::uint64_t offset, int entry)
{
    const std::uint64_t blockSize = static_cast<std::uint64_t>(e.geo.blockSize);
    std::uint64_t length = e.fullTarget ? blockSize : remaining;
    const std::uint64_t base = e.fullTarget ? target : blockSize;
    // The whole block must lie inside the window. With 288-byte blocks and a window of 1152 bytes
    // from offset 0, offset 576 ends at 864 and gives address 288 + 576 = 864.
    if (!e.fullTarget && offset >= e.windowStart && offset + blockSize <= e.windowStart + e.windowLength)
        return static_cast<std::int64_t>(blockSize + offset - e.windowStart);
    const std::uint64_t room = e.imageMemory() > blockSize ? e.imageMemory() - blockSize : 0;
    length = std::min(length, room);
    void* ref = e.entries[static_cast<std::size_t>(entry)].imageTypeRef;
    const std::uint64_t end = e.fileOffset + offset + length;
    std::uint64_t pad = 0;
    if (end > e.imageFileSize) {
        // What lies past the end of the file comes from the blank buffer. With fileOffset and
        // offset 0, a 1008-byte file and length 1152, pad is 144 and goes to base + 1008; the file
        // fills the rest. If pad equals length, the file is not read.
        pad = std::min(end - e.imageFileSize, length);
        if (Jestrak58x2_LoadImageFromBuffer(e.session, e.blank.data(), static_cast<std::uint32_t>(base + length - pad),
                                            static_cast<std::uint32_t>(pad), ref, 0, &e.quiet) == 2) {
            e.msg.error("Unable to preset image memory");
            return -1;
        }
        length -= pad;
    }
    e.msg.progress("load image");
    if (length && Jestrak58x2_LoadImage(e.session, e.imageFile.c_str(), static_cast<std::uint32_t>(base),
                                        static_cast<std::uint32_t>(length),
                                        static_cast<std::uint32_t>(e.fileOffset + offset), ref, &e.quiet) == 2) {
        e.msg.error("Unable to load image data file");
        return -1;
    }
    if (!e.fullTarget) {
        // The window holds the padding too: a last block that passes the end of the file is
        // already in image memory.
        e.windowStart = offset;
        e.windowLength = length + pad;
    }
    e.progressLine();
    return e.fullTarget ? static_cast<std::int64_t>(target) : static_cast<std::int64_t>(blockSize + offset - e.windowStart);
}

// Loads the image data, then runs the entry in the progress context. Without full-target
// addressing the passes share one load; otherwise each active pass gets its own copy at its
// target. A failed load returns before anything runs.
int runAtImageAddress(Engine& e, int entry, RunPlan& plan, std::uint64_t remaining, std::uint64_t offset)
{
    if (!e.fullTarget) {
        const std::int64_t address = loadImageWindow(e, 0, remaining, offset, entry);
        if (address < 0)
            return kError;
        plan.imageAddress = static_cast<std::uint32_t>(address);
    } else {
        for (int i = 0; i < e.passCount(); ++i)
            if (plan.pass[i].active && loadImageWindow(e, plan.pass[i].target, remaining, offset, entry) < 0)
                return kError;
        plan.imageAddress = 0;
    }
    return anyPlanned(e, plan) ? runListEntry(e, entry, plan, true) : kDone;
}

// Takes plan.length bytes from the caller's buffer. Without full-target addressing they go to
// address 0, so a length of at most one block leaves the window of loadImageWindow intact.
int loadBufferAndRun(Engine& e, int entry, RunPlan& plan, const std::uint8_t* buffer)
{
    void* ref = e.entries[static_cast<std::size_t>(entry)].imageTypeRef;
    for (int i = 0; i < (e.fullTarget ? e.passCount() : 1); ++i) {
        if (e.fullTarget && !plan.pass[i].active)
            continue;
        e.quiet.result = 0;
        if (Jestrak58x2_LoadImageFromBuffer(e.session, buffer, e.fullTarget ? plan.pass[i].target : 0, plan.length, ref,
                                            0, &e.quiet) == 2)
            e.msg.error("Unable to load image data");
        if (e.quiet.result)
            return e.quiet.result;
    }
    plan.imageAddress = 0;
    return anyPlanned(e, plan) ? runListEntry(e, entry, plan, false) : kDone;
}

// After a run that ends in kFailed the data is still saved and the code returned afterwards; other
// errors leave buffer untouched. With full-target addressing the last active pass gives the source
// address, so the plan should hold one pass, as from planOne.
int runAndSaveBuffer(Engine& e, int entry, RunPlan& plan, std::uint8_t* buffer, bool useProgress)
{
    std::uint32_t source = 0;
    if (e.fullTarget)
        for (int i = 0; i < e.passCount(); ++i)
            if (plan.pass[i].active)
                source = plan.pass[i].target;
    plan.imageAddress = 0;
    int run = kDone;
    if (anyPlanned(e, plan)) {
        run = runListEntry(e, entry, plan, useProgress);
        if (run != kDone && run != kFailed)
            return run;
    }
    e.quiet.result = 0;
    if (Jestrak58x2_SaveImageToBuf(e.session, buffer, source, plan.length, e.entries[static_cast<std::size_t>(entry)].imageTypeRef,
                                   0, &e.quiet) == 2) {
        e.msg.error("Unable to save image data");
        return codeOf(e.quiet);
    }
    return e.quiet.result ? e.quiet.result : run;
}

// A full block uses the block program if the list has one; otherwise pages are read one by one
// into adjacent pieces of buffer. With 4 pages per block, block 3 starts at page 12. The first
// nonzero code ends the loop.
int readBlockData(Engine& e, int pass, std::uint8_t* buffer, std::uint32_t block, std::uint32_t pages)
{
    const Geometry& g = e.geo;
    if (pages == static_cast<std::uint32_t>(g.pagesPerBlock) && e.entries[ReadBackBlock].specified) {
        RunPlan plan = planOne(e, pass, std::uint64_t(block) * static_cast<std::uint64_t>(g.blockPitch),
                               static_cast<std::uint64_t>(g.blockSize));
        return runAndSaveBuffer(e, ReadBackBlock, plan, buffer, true);
    }
    if (!e.entries[ReadBackPage].specified)
        return missing(e, ReadBackPage);
    const std::uint64_t first = std::uint64_t(block) * static_cast<std::uint64_t>(g.pagesPerBlock);
    for (std::uint64_t page = first; page < first + pages; ++page, buffer += g.pageSize) {
        RunPlan plan = planOne(e, pass, page * static_cast<std::uint64_t>(g.pagePitch), static_cast<std::uint64_t>(g.pageSize));
        if (const int rc = runAndSaveBuffer(e, ReadBackPage, plan, buffer, true))
            return rc;
    }
    return kDone;
}

// The target is the address of the page, not of its spare bytes; in buffer the spare areas follow
// each other without gaps.
int readSpareAreas(Engine& e, int pass, std::uint8_t* buffer, std::uint32_t block, std::uint32_t pages)
{
    const Geometry& g = e.geo;
    if (!e.entries[ReadBackSpare].specified)
        return missing(e, ReadBackSpare);
    const std::uint64_t first = std::uint64_t(block) * static_cast<std::uint64_t>(g.pagesPerBlock);
    for (std::uint64_t page = first; page < first + pages; ++page, buffer += g.pageSpare) {
        RunPlan plan = planOne(e, pass, page * static_cast<std::uint64_t>(g.pagePitch), static_cast<std::uint64_t>(g.pageSpare));
        if (const int rc = runAndSaveBuffer(e, ReadBackSpare, plan, buffer, false))
            return rc;
    }
    return kDone;
}

int writeBlockData(Engine& e, int pass, const std::uint8_t* buffer, std::uint32_t block)
{
    if (!e.entries[WriteBlock].specified)
        return missing(e, WriteBlock);
    RunPlan plan = planOne(e, pass, std::uint64_t(block) * static_cast<std::uint64_t>(e.geo.blockPitch),
                           static_cast<std::uint64_t>(e.geo.blockSize));
    return loadBufferAndRun(e, WriteBlock, plan, buffer);
}

namespace {

int writeEachPage(Engine& e, int entry, int pass, const std::uint8_t* buffer, std::uint32_t block, std::uint32_t pages,
                  std::uint64_t bytes)
{
    if (!e.entries[static_cast<std::size_t>(entry)].specified)
        return missing(e, entry);
    const std::uint64_t first = std::uint64_t(block) * static_cast<std::uint64_t>(e.geo.pagesPerBlock);
    for (std::uint64_t page = first; page < first + pages; ++page, buffer += bytes) {
        // Erased NAND reads as 0xFF, so such a page needs no write, provided the block was erased
        // before. The loop step still advances buffer.
        if (allFF(buffer, bytes))
            continue;
        RunPlan plan = planOne(e, pass, page * static_cast<std::uint64_t>(e.geo.pagePitch), bytes);
        if (const int rc = loadBufferAndRun(e, entry, plan, buffer))
            return rc;
    }
    return kDone;
}

} // namespace

int writePages(Engine& e, int pass, const std::uint8_t* buffer, std::uint32_t block, std::uint32_t pages)
{
    return writeEachPage(e, WritePage, pass, buffer, block, pages, static_cast<std::uint64_t>(e.geo.pageSize));
}

int writeSpareAreas(Engine& e, int pass, const std::uint8_t* buffer, std::uint32_t block, std::uint32_t pages)
{
    return writeEachPage(e, WriteSpare, pass, buffer, block, pages, static_cast<std::uint64_t>(e.geo.pageSpare));
}

int eraseOneBlock(Engine& e, int pass, std::uint32_t block)
{
    if (!e.entries[EraseBlock].specified)
        return missing(e, EraseBlock);
    // The length of an erase run counts pages, not bytes.
    RunPlan plan = planOne(e, pass, std::uint64_t(block) * static_cast<std::uint64_t>(e.geo.blockPitch),
                           static_cast<std::uint64_t>(e.geo.pagesPerBlock));
    return runListEntry(e, EraseBlock, plan, false);
}

// Passes on only messages of kind 3 with a text and value 2, and only while progressName is set. A
// progressBlock of -1 prints the name alone, and a number of -1 drops the offset. Name "verify",
// block 2 and number 64 give "verify block 2 offset 64".
int forwardProgress(void* engine, const EngineMessage* message)
{
    Engine& e = *static_cast<Engine*>(engine);
    if (!message || message->kind != 3 || !message->text || message->value != 2 || e.progressName.empty())
        return 0;
    if (e.progressBlock == -1)
        e.msg.progress("%s", e.progressName.c_str());
    else if (message->number == -1)
        e.msg.progress("%s block %d", e.progressName.c_str(), e.progressBlock);
    else
        e.msg.progress("%s block %d offset %d", e.progressName.c_str(), e.progressBlock, message->number);
    return 0;
}

} // namespace grestil
