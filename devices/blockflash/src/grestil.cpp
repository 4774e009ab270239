// Grestil_Execute: the entry, the execution definition list, the image file, the BSX, controller
// and pod checks, and the execution settings list.
#include "engine.h"

#include <qvplatform/clock.h>
#include <qvplatform/ini.h>


#include <bit>
#include <cctype>
#include <climits>
#include <cstring>
#include <new>

namespace grestil {

// Turns one call into a checked Engine record and hands it to runAction. execute copies the
// caller's arguments, then readXdl derives the geometry that checkImageFile needs to count blocks
// and that sizes the status tables. checkBsxFiles plans the TAP passes and settles the selected
// TAPs, which checkController then reads. Steps report through the shared messenger and return a
// code, and any code other than kDone ends the call before runAction. The keys below must keep the
// order of enum Entry, because readXdl uses one index for both.
const char* const kEntryKeys[kEntries] = {"Setup", "Reset", "ReadId", "BlockIsBad", "BlockIsGood", "EraseBlock",
                                          "BlankCheckBlock", "VerifyBlock", "WriteBlock", "WritePage", "WriteSpare",
                                          "ReadBackBlock", "ReadBackPage", "ReadBackSpare", "MarkBlockBad",
                                          "MarkBlockGood", "Terminate"};

// Passes start out in kActive and failPass moves them out of it, so this turns false once the last
// one has failed. It is also false while no pass has been planned.
bool Engine::anyActive() const
{
    for (const TapPass& p : passes)
        if (p.state == kActive)
            return true;
    return false;
}

// Marks one pass as failed without touching the others, so a run over several TAPs can go on with
// the rest. A second failure of the same pass overwrites its code and block.
void Engine::failPass(int pass, int code, std::int32_t physical)
{
    TapPass& p = passes[static_cast<std::size_t>(pass)];
    p.state = kPassFailed;
    p.code = code;
    p.physical = physical;
    // A skipped pass leaves the active state too, but its TAPs are not reported in the failing
    // mask.
    if (code != kSkip)
        failingMask |= p.mask;
}

void Engine::progressLine()
{
    // An empty name switches the line off; getHandlerBlockStatus clears it for that purpose when
    // its pass is done.
    if (progressName.empty())
        return;
    if (progressBlock == -1)
        msg.progress("%s", progressName.c_str());
    else
        msg.progress("%s block %d", progressName.c_str(), progressBlock);
}

namespace {


// A parameter value as read into its 32-byte buffer: "true"/"false" (any case) or a decimal
// number with leading white space and a sign; the conversion stops at the first non-digit.
std::int64_t parameterValue(const std::string& text)
{
    // The words are tried first, since the digit loop would turn them into 0. Text with no leading
    // number, such as "abc", also gives 0, while " -12x" gives -12.
    if (strcasecmp(text.c_str(), "true") == 0)
        return 1;
    if (strcasecmp(text.c_str(), "false") == 0)
        return 0;
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    // Once the value exceeds 2^40, further digits are consumed but ignored, so the multiplication
    // cannot overflow. Twenty nines stop growing at 9999999999999, which is still far above
    // INT32_MAX and fails the range check in readXdl.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = value > (std::int64_t(1) << 40) ? value : value * 10 + (text[i] - '0'); // saturates far above any check
    return negative ? -value : value;
}

// Reads the entries first and the flash parameters second, then derives the geometry. Problems of
// one kind are collected before returning, so a single call reports several bad keys at once.
int readXdl(Engine& e)
{
    const std::string full = qvflash::fullPathOf(e.xdl);
    if (full.empty()) {
        e.msg.error("Creating eXecution Definition List filename failed");
        return kMemory;
    }
    const int state = qvflash::fileState(full);
    if (state == 0) {
        e.msg.error("eXecution Definition List '%s' not found", e.xdl.c_str());
        return kFile;
    }
    qvp::IniFile ini;
    // A negative state covers a file that exists but cannot be used; it shares its message with a
    // list that fails to parse.
    if (state < 0 || !ini.load(full)) {
        e.msg.error("Bad or missing eXecution Definition List '%s'", e.xdl.c_str());
        return kFile;
    }
    int result = kDone;
    bool any = false;
    for (int i = 0; i < kEntries; ++i) {
        XdlEntry& entry = e.entries[static_cast<std::size_t>(i)];
        std::string name = ini.value("SenthikList", kEntryKeys[i], "");
        if (name.size() > 259)
            name.resize(259);
        if (name.empty() || strcasecmp(name.c_str(), "<none>") == 0)
            continue;
        entry.name = name;
        // The list's full path is passed along, so the file name is resolved in relation to the
        // list. An empty result leaves the entry unspecified.
        entry.fullPath = qvflash::resolveListPath(full, qvflash::bsxNameOf(name));
        entry.specified = !entry.fullPath.empty();
        any = any || entry.specified;
    }
    // The code is kept rather than returned here, so that the parameters below are still checked
    // and reported. It comes back at the end of the function if they turn out to be valid.
    if (!any) {
        e.msg.error("No SENTHIK files specified in eXecution Definition List");
        result = kArgument;
    }
    // One row per parameter: a null fallback makes the key required, and the minimum is the lowest
    // value accepted. GoodBlocksAreBlank has no lower limit, so any number up to INT32_MAX passes.
    struct Parameter {
        const char* key;
        const char* fallback; // null: required
        std::int64_t* value;
        std::int64_t minimum;
    } parameters[] = {{"PageDataSize", nullptr, &e.geo.pageData, 1},
                      {"PageSpareSize", "0", &e.geo.pageSpare, 0},
                      {"PagesPerBlock", "1", &e.geo.pagesPerBlock, 1},
                      {"Blocks", nullptr, &e.geo.blocks, 1},
                      {"GoodBlocksAreBlank", "TRUE", &e.geo.goodBlocksAreBlank, LLONG_MIN}};
    bool missing = false;
    for (Parameter& p : parameters) {
        std::string text = ini.value("Parameters", p.key, p.fallback ? p.fallback : "");
        if (text.size() > 31)
            text.resize(31);
        if (text.empty()) {
            e.msg.error("Required Flash parameter %s not specified", p.key);
            missing = true;
            continue;
        }
        *p.value = parameterValue(text);
    }
    // Missing keys end the call before the range check, which would otherwise report the same key
    // again because its field still holds 0.
    if (missing)
        return kArgument;
    bool invalid = false;
    for (Parameter& p : parameters)
        if (*p.value < p.minimum || *p.value > INT32_MAX) {
            e.msg.error("Invalid number specified for %s", p.key);
            invalid = true;
        }
    if (invalid)
        return kArgument;
    // Sizes count the bytes really stored, pitches the address distance between neighbours. With
    // 2048 data and 64 spare bytes, 64 pages per block and 1024 blocks, pageSize is 2112 and
    // blockSize 135168, while pagePitch is 4096, blockPitch 262144 and span 268435456.
    Geometry& g = e.geo;
    g.totalPages = g.blocks * g.pagesPerBlock;
    g.pageSize = g.pageData + g.pageSpare;
    g.blockSize = g.pageSize * g.pagesPerBlock;
    g.pagePitch = 1;
    // Rounds up to the next power of two; a page size that already is one stays unchanged, so its
    // pages lie without gaps.
    while (g.pagePitch < g.pageSize)
        g.pagePitch <<= 1;
    g.blockPitch = g.pagePitch * g.pagesPerBlock;
    g.span = g.blockPitch * g.blocks;
    if (g.pageSize > (std::int64_t(1) << 30)) {
        e.msg.error("Invalid number specified for %s", "PageDataSize");
        return kArgument;
    }
    // Target addresses are 32-bit: a wrapped address would reach another block.
    if (g.span > (std::int64_t(1) << 32) || g.totalPages > INT32_MAX) {
        e.msg.error("Invalid number specified for %s", "Blocks");
        return kArgument;
    }
    // Either status entry is enough, as each answers the question from its own side.
    g.badReadable = e.entries[BlockIsBad].specified || e.entries[BlockIsGood].specified;
    return result;
}

// Settles the block range for the actions that use an image file. It divides by blockSize, so
// readXdl must have succeeded before.
int checkImageFile(Engine& e)
{
    if (e.action != BlockFlash_Program && e.action != BlockFlash_Verify && e.action != BlockFlash_ReadBack)
        return kDone;
    if (!e.imageGiven) {
        e.msg.error("No image file specified");
        return kArgument;
    }
    // Read-back needs a file name but no existing file, so size, offset and range are left
    // unchecked here.
    if (e.action == BlockFlash_ReadBack)
        return kDone;
    const int state = qvflash::fileState(e.imageFile, &e.imageFileSize);
    if (state == 0) {
        e.msg.error("Image file '%s' not found", e.imageFile.c_str());
        return kFile;
    }
    if (state < 0) {
        e.msg.error("Bad or missing image file '%s'", e.imageFile.c_str());
        return kFile;
    }
    // An offset equal to the size leaves nothing to read and is refused as well, which also
    // rejects an empty file. It keeps the subtraction below above zero.
    if (e.fileOffset >= e.imageFileSize) {
        e.msg.error("The specified file offset is larger than the size of the image file");
        return kArgument;
    }
    // A partly filled last block counts as a whole one. With blocks of 135168 bytes, a 300000-byte
    // file at offset 0 gives (300000 + 135167) / 135168 = 3 blocks.
    const std::uint64_t blocks =
        (e.imageFileSize - e.fileOffset + static_cast<std::uint64_t>(e.geo.blockSize) - 1) / static_cast<std::uint64_t>(e.geo.blockSize);
    // Length 0 asks for everything from the offset to the end of the file. An explicit length may
    // be shorter than the file but not longer.
    if (e.rangeLength == 0)
        e.rangeLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, UINT32_MAX));
    else if (e.rangeLength > blocks) {
        e.msg.error("Specified range length is too large for used image file");
        return kArgument;
    }
    return kDone;
}

// Works in stages: read the information of the specified files, compare it, fetch image types,
// then plan the passes. A stage that finds errors ends the function, because the next one relies
// on its data.
int checkBsxFiles(Engine& e)
{
    int result = kDone;
    for (XdlEntry& entry : e.entries) {
        if (!entry.specified)
            continue;
        if (!qvflash::libraryMayRead(entry.fullPath)) {
            e.msg.error("Unable to read BSX file %s", entry.fullPath.c_str());
            result = kFile;
            continue;
        }
        if (Jestrak58x2_GetBsxInfo(entry.fullPath.c_str(), &entry.info, &e.quiet) != 0) {
            e.msg.error("Unable to read BSX file %s", entry.fullPath.c_str());
            result = e.quiet.result ? e.quiet.result : kError;
            // Other codes let the loop go on to the remaining files; a general engine error ends
            // it at once.
            if (result == kError)
                break;
        }
    }
    if (result)
        return result;
    bool notFlash = false, widths = false, interfaces = false, first = true;
    std::uint32_t width = 0, full = 0;
    for (int i = 0; i < kEntries; ++i) {
        const XdlEntry& entry = e.entries[static_cast<std::size_t>(i)];
        if (!entry.specified)
            continue;
        notFlash = notFlash || entry.info.flash == 0;
        // TAPs are gathered from every specified file, Setup and Terminate included, before the
        // filter below leaves those out of the comparison.
        e.usedTaps |= entry.info.tapMask & 15u;
        // Setup, Reset, ReadId and Terminate do not take part in the width and interface
        // comparison. The first of the remaining entries sets the values the others must match.
        if (i < BlockIsBad || i > MarkBlockGood)
            continue;
        if (first) {
            width = entry.info.busWidth;
            full = entry.info.flags & Jestrak58x2_FullTarget;
            first = false;
        } else {
            widths = widths || entry.info.busWidth != width;
            interfaces = interfaces || (entry.info.flags & Jestrak58x2_FullTarget) != full;
        }
    }
    if (notFlash)
        e.msg.error("Not all BSX files are for Flash programming");
    if (widths)
        e.msg.error("BSX files are for different bus widths");
    if (interfaces)
        e.msg.error("BSX files are for different bus interfaces");
    if (notFlash || widths || interfaces)
        result = kCheck;
    // The format mark is required of the block and page operations only, the same range of entries
    // as in the comparison above.
    for (int i = BlockIsBad; i <= MarkBlockGood; ++i) {
        const XdlEntry& entry = e.entries[static_cast<std::size_t>(i)];
        if (entry.specified && entry.info.magic != Jestrak58x2_Magic) {
            e.msg.error("BSX file %s is not in the correct format", entry.name.c_str());
            result = kCheck;
        }
    }
    if (result)
        return result;
    e.fullTarget = full != 0;
    for (XdlEntry& entry : e.entries) {
        if (!entry.specified || !(entry.info.flags & Jestrak58x2_HasImageType))
            continue;
        int32_t type = 1;
        if (Jestrak58x2_GetBsxImageType(entry.fullPath.c_str(), &type, &e.quiet) != 0) {
            e.msg.error("Unable get image type from %s", entry.fullPath.c_str());
            return e.quiet.result ? e.quiet.result : kError;
        }
        // Type 1 is the default and leaves the reference null. Otherwise it points into the
        // Engine's own entries array, so it holds only while that Engine stays in place.
        if (type != 1)
            entry.imageTypeRef = &entry;
    }
    // With no block or page entry there is no width to take, and -1 says so to the handler through
    // its parameters.
    e.geo.busWidth = first ? -1 : static_cast<std::int32_t>(width);
    std::vector<unsigned> masks;
    const int plan = qvflash::planTapPasses(e.usedTaps, e.selectedTaps, &masks);
    if (plan) {
        e.msg.error("Illegal TAP combination for used BSX files");
        return plan;
    }
    e.passes.clear();
    for (unsigned mask : masks) {
        TapPass p;
        p.mask = mask;
        e.passes.push_back(p);
    }
    // Done after the planning, which must still see that the caller selected nothing. From here on
    // the mask names real TAPs, as the connection check in checkController needs.
    if (e.selectedTaps == 0)
        e.selectedTaps = e.usedTaps;
    return kDone;
}

// Compares the controller's memory and connections with the target. Geometry, fullTarget and
// selectedTaps must be settled first.
int checkController(Engine& e)
{
    e.ctrl = CtrlInfo58x2{};
    e.ctrl.request = 0x403f;
    if (Jestrak58x2_GetCtrlInfo(e.session, &e.ctrl, &e.quiet) != 0) {
        e.msg.error("Getting controller information failed");
        return e.quiet.result ? e.quiet.result : kError;
    }
    // A successful call may still leave fields unfilled, so every requested bit must come back as
    // valid before a field is used.
    if ((e.ctrl.valid & e.ctrl.request) != e.ctrl.request) {
        e.msg.error("Retrieving controller information returned incomplete data");
        return kError;
    }
    if (e.ctrl.controllerType == 1) {
        e.msg.error("Flash programming is not supported with the QV5802 controller");
        return kCheck;
    }
    // Image memory must hold two blocks, each rounded up to a power of two. A block of 135168
    // bytes rounds to 262144, so 524288 bytes are required.
    std::uint64_t blockPow2 = 1;
    while (blockPow2 < static_cast<std::uint64_t>(e.geo.blockSize))
        blockPow2 <<= 1;
    if (e.imageMemory() < 2 * blockPow2) {
        e.msg.error("Insufficient image memory; %lld bytes required, %lld bytes available",
                    static_cast<long long>(2 * blockPow2), static_cast<long long>(e.imageMemory()));
        return kCheck;
    }
    const std::uint64_t device = static_cast<std::uint64_t>(e.geo.blockSize) * static_cast<std::uint64_t>(e.geo.blocks);
    // The comparison uses span, which includes the gaps between pages, while the message gives the
    // device's size without them. In the example geometry these are 268435456 and 138412032 bytes.
    if (e.ctrl.controllerType == 2 && e.fullTarget && e.imageMemory() < static_cast<std::uint64_t>(e.geo.span)) {
        e.msg.error("A QV5822 controller is required to support this target of %lld bytes", static_cast<long long>(device));
        return kCheck;
    }
    if (e.ctrl.podType == -1) {
        e.msg.error("No pod connected");
        return kCheck;
    }
    // The walk goes on after a miss, so all unconnected TAPs among the selected ones are named,
    // counted from 1.
    int result = kDone;
    for (int tap = 0; tap < 4; ++tap)
        if ((e.selectedTaps & (1u << tap)) && e.ctrl.tapInterface[tap] == -1) {
            e.msg.error("TAP interface %d is not connected", tap + 1);
            result = kCheck;
        }
    return result;
}

// The first file with a non-zero code ends the walk, unlike the collecting checks before it.
int checkPod(Engine& e)
{
    for (XdlEntry& entry : e.entries)
        if (entry.specified)
            if (const int code = qvflash::checkBsxPod(e.session, entry.fullPath, entry.name, &e.quiet, e.msg))
                return code;
    return kDone;
}

int32_t enginePoll(void* user)
{
    return static_cast<Engine*>(user)->poll() ? EnginePoll_Stop : 0;
}

} // namespace

bool Engine::poll()
{
    // The caller's own callback is asked on each poll, even after a stop was latched; a null
    // context or callback counts as no request.
    const bool asked = caller && caller->pollCallback && caller->pollCallback(caller->pollUserData) == EnginePoll_Stop;
    if (asked && !stopSeen) {
        stopSeen = true;
        stopSeenMs = qvp::clock::nowMs();
    }
    // A request stops the current run at once, but a caller that asks just once lets later runs
    // continue until the grace time is over. With a stop seen at 10000 ms, a poll at 11000 ms
    // returns false and one at 13000 ms returns true.
    return asked || (stopSeen && qvp::clock::nowMs() - stopSeenMs >= kStopGraceMs);
}

namespace {

// Argument errors are collected and returned together; after that the first failing step ends the
// call.
int execute(Engine& e, ICLHandle* session, BlockFlashInfo* info)
{
    e.session = session;
    // Both contexts poll through the Engine, so the stop latch is shared; only this one forwards
    // messages. The Engine's address is stored in them, so it must not move during the call.
    e.progressContext.messageCallback = forwardProgress;
    e.progressContext.messageUserData = &e;
    e.progressContext.pollCallback = enginePoll;
    e.progressContext.pollUserData = &e;
    e.progressContext.verbosity = 5;
    // The quiet runs (Setup, Reset, ReadId, erase, status, Terminate, the handler's transfers) stop
    // on the caller's request too, without its progress output.
    e.quiet.pollCallback = enginePoll;
    e.quiet.pollUserData = &e;

    // Arguments.
    e.initialized = info->flags & BlockFlash_Initialized;
    // The flag overrides any frequency the caller passed; 0 then stands for the one from the BSX
    // file.
    e.frequency = (info->flags & BlockFlash_BsxFrequency) ? 0 : info->frequency;
    e.selectedTaps = info->tapMask & 15u;
    e.action = info->action;
    e.rangeStart = info->rangeStart;
    e.rangeLength = info->rangeLength;
    e.fileOffset = info->fileOffset;
    // Null and empty are told apart: an empty handler name passes the check below and is refused
    // by loadBadBlockHandler, whereas an empty settings list counts as not given.
    e.handlerGiven = info->handler != nullptr;
    e.handlerName = info->handler ? info->handler : "";
    e.xslGiven = info->xsl && *info->xsl;
    e.xsl = info->xsl ? info->xsl : "";
    e.imageGiven = info->imageFile != nullptr;
    e.imageFile = info->imageFile ? info->imageFile : "";
    e.xdl = info->xdl ? info->xdl : "";
    int result = kDone;
    if (!info->handler && (e.initialized || e.action == BlockFlash_Initialize || e.action == BlockFlash_Program)) {
        e.msg.error("No bad block handler specified");
        result = kArgument;
    }
    if (!info->xdl) {
        e.msg.error("eXecution Definition List not specified");
        result = kArgument;
    }
    if (e.action < 0 || e.action > 8) {
        e.msg.error("Invalid action specified");
        result = kArgument;
    }
    if (result)
        return result;
    // The order matters, because checkImageFile counts in blocks whose size readXdl has just
    // worked out.
    if ((result = readXdl(e)) != kDone || (result = checkImageFile(e)) != kDone)
        return result;
    try {
        // The passes are not planned yet, so all four tables are sized here. Block numbers index
        // them directly, which requires one entry for each block of the device.
        for (auto& table : e.status)
            table.assign(static_cast<std::size_t>(e.geo.blocks), BlockStatusEntry{0, 0});
        e.blank.assign(static_cast<std::size_t>(e.geo.blockSize), 0xFF);
    } catch (const std::bad_alloc&) {
        e.msg.error("Unable to allocate memory");
        return kMemory;
    }
    // These are the same conditions under which a missing handler name was refused above.
    if (e.initialized || e.action == BlockFlash_Initialize || e.action == BlockFlash_Program)
        if ((result = loadBadBlockHandler(e)) != kDone)
            return result;
    if ((result = checkBsxFiles(e)) != kDone || (result = checkController(e)) != kDone || (result = checkPod(e)) != kDone)
        return result;
    return runAction(e);
}

} // namespace

// The list is looked up when a setting is first needed, and the path is then kept, so later calls
// return at once. Failures are not kept and are tried again.
int resolveXsl(Engine& e)
{
    if (!e.xslPath.empty())
        return kDone;
    // No message is sent here; a handler that returns code 9 gets the fitting text from
    // handlerMessage.
    if (!e.xslGiven)
        return kArgument;
    const std::string full = qvflash::fullPathOf(e.xsl);
    if (full.empty()) {
        e.msg.error("Creating eXecution Settings List filename failed");
        return kFile;
    }
    const int state = qvflash::fileState(full);
    if (state == 0) {
        e.msg.error("eXecution Settings List '%s' not found", e.xsl.c_str());
        return kFile;
    }
    if (state < 0) {
        e.msg.error("Bad or missing eXecution Settings List '%s'", e.xsl.c_str());
        return kFile;
    }
    e.xslPath = full;
    return kDone;
}

} // namespace grestil

// The C entry point: executeFrame receives the Engine type and execute as the work to carry out.
extern "C" GRESTIL_API int32_t Grestil_Execute(ICLHandle* session, BlockFlashInfo* info, EngineContext* context)
{
    return qvflash::executeFrame<grestil::Engine>(session, info, context, grestil::execute);
}
