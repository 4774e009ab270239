/*
 * Turns a create request into an instance handle. The request's strings and flags are copied
 * first, then the GEN and ZOLVANE files are read, and the devices are matched to board TAPs and
 * grouped into tester channels with their streams. Data files and ganging follow, and the finished
 * instance goes into the global table. The steps hand results on through inst.run, while inst.cnn
 * holds one channel set at a time: it is filled for a phase, used by the stream builders and freed
 * before the next. A nonzero result from a step ends the creation and gives handle 0.
 */
#include "create.h"

#include "actions.h"
#include "cnnreader.h"
#include "gendata.h"
#include "messages.h"
#include "streams.h"

#include <opvarn/opvarn.h>
#include <qvplatform/writefile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <unistd.h>

namespace zolvane {

namespace {

constexpr int kError = 2;

// Lowers the context's verbosity for a call and puts it back afterwards.
class Verbosity {
public:
    // The old value is saved in the initializer list, before the body overwrites it. The
    // destructor restores it on early returns too, so a scope that lowers the verbosity needs no
    // cleanup of its own.
    Verbosity(EngineContext *ctx, int32_t value) : ctx_(ctx), old_(ctx->verbosity) { ctx_->verbosity = value; }
    ~Verbosity() { ctx_->verbosity = old_; }
    // Lets code inside the scope send an error at the caller's verbosity, as create does when the
    // ZOLVANE file can't be read.
    int32_t old() const { return old_; }

private:
    EngineContext *ctx_;
    int32_t old_;
};

std::string shown(const EngineContext *ctx, const std::string &path)
{
    // Below verbosity 2 the folder part is dropped: "/a/b/x.gen" is shown as "x.gen".
    return ctx->verbosity < 2 ? baseName(path) : path;
}

bool sameName(const std::string &a, const std::string &b)
{
    // Case is ignored, so a component "U1" matches a device "u1".
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Design warnings reflowed into lines of at most 68 characters, each sent at level 3.
void sendDesignWarning(EngineContext *ctx, const char *warning)
{
    std::string line = std::string(messageText(532)) + " : ";
    const std::string indent(18, ' ');
    // Sends the text before cut, drops the character at cut (the blank) and carries the rest over
    // behind an 18 blank indent. When cut is the line's length nothing is carried over.
    auto flush = [&](size_t cut) {
        sendAtLevel(ctx, 3, "         %s", line.substr(0, cut).c_str());
        std::string rest = cut < line.size() ? line.substr(cut + 1) : "";
        line = indent + rest;
    };
    for (const char *p = warning; *p; ++p) {
        // Line breaks count as blanks and runs of blanks shrink to one. As a fresh line ends in
        // the indent's blank, a continuation never starts with an extra one.
        char c = (*p == '\n' || *p == '\r') ? ' ' : *p;
        if (c == ' ' && (line.empty() || line.back() == ' '))
            continue;
        line += c;
        // The 69th character forces a break at the last blank. With that blank at index 60, 60
        // characters are sent and 8 are carried over, so the new line starts with 26. A last blank
        // inside the indent means one long word: the line then goes out whole, because cutting
        // there would send blanks and carry the same word over again.
        if (line.size() >= 69) {
            const size_t blank = line.find_last_of(' ');
            if (blank == std::string::npos || blank < indent.size())
                flush(line.size());
            else
                flush(blank);
        }
    }
    // A flush may leave nothing but the indent, which isn't worth a line.
    if (line.size() > indent.size() && line.find_first_not_of(' ') != std::string::npos)
        sendAtLevel(ctx, 3, "         %s", line.c_str());
}

// The CNN file of a phase: work folder, ZOLVANE base name (without ".zolvane"), suffix, ".cnn".
std::string cnnName(const ZolvaneInstance &inst, const char *suffix)
{
    // No separator is added here, so workFolder must be empty or end in a slash, which create sees
    // to. Folder "/w/", file "a.zolvane" and suffix "_s" give "/w/a_s.cnn".
    return inst.pcd.workFolder + baseNameWithoutExtension(inst.pcd.zolvaneFile, ".zolvane") + suffix + ".cnn";
}

// Converts the CON file for a phase and reads the result into *set (held once). Every run
// converts into a file of its own beside the phase's name (the temporary rule), so that runs
// sharing a work folder never read each other's wiring; the file goes afterwards, or takes the
// phase's name when the CNN files are to be kept.
int readConnection(ZolvaneInstance &inst, const char *suffix, uint32_t flags, const std::vector<uint32_t> &taps,
                   CnnSet **set)
{
    EngineContext *ctx = inst.context;
    const std::string cnn = cnnName(inst, suffix);
    const size_t slash = cnn.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : cnn.substr(0, slash + 1);
    std::string own, reason;
    // The call is needed for the unique name in the phase's own folder. The descriptor is closed
    // straight away because the converter gets the file by name.
    const int fd = qvp::createTemporary(folder, "." + baseName(cnn) + ".", "cnn", &own, &reason);
    if (fd < 0) {
        sendError(ctx, "%s: %s '%s'\n", "CnnRead", messageText(2), cnn.c_str());
        return Cnn_NotOpened;
    }
    ::close(fd);
    int r = convertConFile(ctx, taps, inst.pcd.genFile, inst.pcd.conFile, own, flags);
    if (r == 0) {
        // The semaphore covers the reading alone. The conversion stays outside it, as it writes to
        // this run's own file. A failed take still reaches the cleanup below, because r becomes
        // nonzero.
        if (!takeOrReport(cnnSemaphore(), ctx, 1203)) {
            r = 4;
        } else {
            // The last argument makes the reader's texts name the phase's file rather than the
            // temporary one. After an error *set may hold a partly read set, which the caller has
            // to free.
            r = CnnRead(ctx, "CnnRead", own.c_str(), set, cnn.c_str());
            cnnSemaphore().give();
        }
    }
    // A failed conversion or reading removes the temporary file even when CNN files are to be
    // kept. A failed move gives a warning and leaves r at 0, since the set is already in memory.
    if (r == 0 && (inst.pcd.flags & ZolvaneFlag_KeepCnn)) {
        if (!qvp::moveFileOver(own, cnn, &reason))
            sendWarning(ctx, "'%s' %s", cnn.c_str(), reason.c_str());
    } else {
        std::remove(own.c_str());
    }
    return r;
}

// Gives each listed TAP a channel of its own with the same number. The first call creates the set,
// so inst.cnn must be null on entry or the channels would join the previous phase's set.
int addDefaultChannels(ZolvaneInstance &inst, const std::vector<uint32_t> &taps)
{
    // Without the semaphore no channel is added and the result is still 0. The null test on
    // inst.cnn in prepareChannels turns that case into an error.
    if (!takeOrReport(cnnSemaphore(), inst.context, 1202))
        return 0;
    int r = 0;
    // Stops at the first failing TAP but still goes on to give the semaphore back.
    for (uint32_t tap : taps)
        if ((r = cnnAddDefaultChannel(inst.context, tap, &inst.cnn)) != 0)
            break;
    cnnSemaphore().give();
    return r;
}

bool conFlags(const ZolvaneInstance &inst)
{
    return inst.pcd.flags & ZolvaneFlag_ConFile;
}

// The flag counts only together with a CON file; default channels get their init and term streams
// regardless.
bool noInitTerm(const ZolvaneInstance &inst)
{
    return conFlags(inst) && (inst.pcd.flags & ZolvaneFlag_NoInitTerm);
}

} // namespace

// Matches GEN components to the run's devices and lays out run.boardTaps in three groups: TAPs
// with a device, further TAPs the ZOLVANE file names, then the remaining GEN TAPs. Later code
// relies on this order, since activeTaps and runTaps mark the ends of the first two groups. With
// GEN TAPs 1, 2, 3, a device on TAP 2 and ZOLVANE TAPs 1 and 2, the list is 2, 1, 3, with one
// active TAP and two run TAPs.
int selectDevices(ZolvaneInstance &inst)
{
    EngineContext *ctx = inst.context;
    RunRecord &run = inst.run;
    const BsdlFunctions &fn = inst.fn();
    const BsdlHandle h = inst.bsdlHandle();
    const std::vector<uint32_t> genTaps = genTapNumbers(inst.genHandle);
    run.boardTaps.clear();
    run.boardTaps.reserve(genTaps.size() + 1);
    std::vector<bool> found(run.devices.size(), false);
    if (ctx->verbosity < 2)
        sendStatus(ctx, " - active device(s):");
    std::vector<GenComponentData> comps;
    for (uint32_t tap : genTaps) {
        readGenTap(inst.genHandle, tap, comps);
        BoardTap board;
        board.number = tap;
        for (const GenComponentData &comp : comps) {
            size_t d = 0;
            // Devices already found are passed over, so two records of the same name pair with two
            // different components. A component that matches no device is skipped below.
            while (d < run.devices.size() && (found[d] || !sameName(run.devices[d].name, comp.name)))
                ++d;
            if (d == run.devices.size())
                continue;
            DeviceRecord &dev = run.devices[d];
            if (board.devices.empty() && ctx->verbosity >= 2)
                sendStatus(ctx, " - active device(s) in board tap: %d", static_cast<int>(tap));
            board.devices.push_back(static_cast<int32_t>(d));
            // The warning query below takes only the handle, so the device's part must be selected
            // first.
            fn.bsdlYostrelSelectProgPart(h, dev.name.c_str());
            if (ctx->verbosity >= 2) {
                sendStatus(ctx, "   - %-15s data: %-20s", dev.name.c_str(),
                           dev.dataFile.empty() ? "None" : dev.dataFile.c_str());
                sendStatus(ctx, "     %-15s type: %-20s", "", dev.entity.c_str());
            } else {
                sendStatus(ctx, "   - %-15s data :%-20s", dev.name.c_str(),
                           dev.dataFile.empty() ? "None" : baseName(dev.dataFile).c_str());
            }
            if (const char *warning = fn.bsdlIscDesignWarning(h))
                if (*warning)
                    sendDesignWarning(ctx, warning);
            found[d] = true;
            dev.boardTap = tap;
            dev.chainPosition = comp.position;
            if (fillIscInstructions(inst, dev, comp))
                return kError;
            // hasIdle is tested after fillIscInstructions has run for the device. A device without
            // the ISC_NOOP instruction ends the selection.
            if (!dev.hasIdle) {
                sendError(ctx, "%s: %s %s", dev.name.c_str(), "ISC_NOOP", messageText(502));
                return kError;
            }
        }
        if (!board.devices.empty()) {
            run.boardTaps.push_back(std::move(board));
            ++run.activeTaps;
        }
    }
    sendStatus(ctx, "%s", "");
    for (size_t d = 0; d < run.devices.size(); ++d)
        if (!found[d]) {
            // Without the device the ZOLVANE TAPs and the other GEN TAPs would be missing from
            // the run: the selection fails.
            sendError(ctx, "%s %s '%s'", run.devices[d].name.c_str(), messageText(20), inst.pcd.genFile.c_str());
            return kError;
        }
    // The walk ends on a negative TAP or after the reported number of TAPs, whichever comes first,
    // so it stays bounded even if the iterator goes on.
    const int32_t zolvaneTaps = fn.bsdlYostrelNbrOfTaps(h);
    int32_t seen = 0;
    for (int32_t tap = fn.bsdlYostrelFirstTap(h); tap >= 0 && seen < zolvaneTaps; tap = fn.bsdlYostrelNextTap(h), ++seen) {
        if (std::find(genTaps.begin(), genTaps.end(), static_cast<uint32_t>(tap)) == genTaps.end()) {
            const char *file = fn.bsdlFileName(h);
            sendError(ctx, "'%s' %s TAP%d", file ? file : "", messageText(22), static_cast<int>(tap));
            return kError;
        }
        // TAPs with devices are already in the list; a second entry would make the indices kept in
        // the channels ambiguous.
        if (!run.findBoardTap(static_cast<uint32_t>(tap))) {
            BoardTap board;
            board.number = static_cast<uint32_t>(tap);
            run.boardTaps.push_back(std::move(board));
        }
    }
    // Must be taken before the loop below appends the GEN TAPs that take no part in the run.
    // Channel building searches just the first runTaps entries.
    run.runTaps = static_cast<uint32_t>(run.boardTaps.size());
    for (uint32_t tap : genTaps)
        if (!run.findBoardTap(tap)) {
            BoardTap board;
            board.number = tap;
            run.boardTaps.push_back(std::move(board));
        }
    return 0;
}

namespace {

// Step 9: the program channels, ordered so that each active TAP's first direct channel comes in
// the order of the TAP list.
void orderChannels(CnnSet &set, const std::vector<uint32_t> &activeTaps)
{
    // With active TAPs 3, 1 and channels A (TAP 1), B (TAP 3), C (TAP 1), the result is B, A, C:
    // each TAP claims one channel, and the rest follow in their old order.
    std::vector<CnnChannel> ordered;
    std::vector<bool> taken(set.channels.size(), false);
    for (uint32_t tap : activeTaps) {
        // A TAP outside 1 to 32 gets mask 0, which matches no channel and avoids a shift beyond
        // the width of the mask.
        const uint32_t bit = tap >= 1 && tap <= 32 ? 1u << (tap - 1) : 0;
        for (size_t i = 0; i < set.channels.size(); ++i)
            if (!taken[i] && (set.channels[i].tapMask & bit)) {
                taken[i] = true;
                ordered.push_back(std::move(set.channels[i]));
                break;
            }
    }
    // The taken flags also keep this loop from touching channels that were moved out above.
    for (size_t i = 0; i < set.channels.size(); ++i)
        if (!taken[i])
            ordered.push_back(std::move(set.channels[i]));
    set.channels = std::move(ordered);
}

// Works through the start, finish and program phases in turn, with inst.cnn holding the set that
// the stream builders read. Early returns may leave a set behind; prepareInstance frees it.
int prepareChannels(ZolvaneInstance &inst)
{
    EngineContext *ctx = inst.context;
    RunRecord &run = inst.run;
    ProgramControlData &pcd = inst.pcd;

    // tester channels of the start phase
    if (!conFlags(inst)) {
        if (const int r = addDefaultChannels(inst, run.tapList))
            return r;
    } else {
        const uint32_t flags = pcd.startMode == 2 ? kConvertStartMode2 : kConvertStart;
        if (const int r = readConnection(inst, "_s", flags, run.tapList, &inst.cnn))
            return r;
    }
    // Catches an empty TAP list and a semaphore that couldn't be taken, both of which leave no set
    // although addDefaultChannels returned 0.
    if (!inst.cnn)
        return kError;
    run.tapMask = 0;
    for (const CnnChannel &c : inst.cnn->channels)
        run.tapMask |= testerTapMask(c.tester);
    // Kept because the start set is gone by the time the program channels are counted; these may
    // not outnumber the start channels.
    const size_t channelCount = inst.cnn->channels.size();

    if (const int r = buildStartStreams(inst))
        return r;
    // The finish streams otherwise reuse the start set. A new conversion is made just for start
    // mode 1 or end state 1, and only with a CON file.
    if (conFlags(inst) && (pcd.startMode == 1 || pcd.endState == 1)) {
        cnnFreeSet(&inst.cnn);
        uint32_t flags = (pcd.startMode == 2 ? kConvertStartMode2 : kConvertStart) & ~0x200u;
        if (pcd.endState == 1)
            flags |= 0x100;
        if (const int r = readConnection(inst, "_e", flags, run.tapList, &inst.cnn))
            return r;
    }
    if (const int r = buildFinishStreams(inst, pcd.endState))
        return r;
    cnnFreeSet(&inst.cnn);

    std::vector<uint32_t> active;
    for (uint32_t i = 0; i < run.activeTaps && i < run.boardTaps.size(); ++i)
        active.push_back(run.boardTaps[i].number);
    // The list narrows from the run's TAPs to the active ones here and not earlier, because the
    // start and end conversions above still take the wider list.
    run.tapList = active;

    // program channels
    if (!conFlags(inst)) {
        if (const int r = addDefaultChannels(inst, active))
            return r;
    } else if (const int r = readConnection(inst, "_p", kConvertProgram, active, &inst.cnn)) {
        return r;
    }
    if (!inst.cnn)
        return kError;
    CnnSet &set = *inst.cnn;
    orderChannels(set, active);
    if (set.channels.size() > channelCount)
        return reportStreamError(ctx, 1016);
    run.channels.clear();
    run.channels.resize(set.channels.size());
    run.activeChannels = 0;
    for (size_t i = 0; i < set.channels.size(); ++i) {
        TesterChannel &ch = run.channels[i];
        ch.run = &run;
        ch.tapNumber = ch.firstTapNumber = set.channels[i].tester;
        ch.tapMask = testerTapMask(ch.tapNumber);
        ch.groupBits = 1;
        // Also makes the channel current in the reader. The TAPs come in IR_SHIFT pattern order,
        // so boardTaps and devices of the channel keep that order.
        for (uint32_t tap : cnnChannelTaps(set.channels[i].tester)) {
            size_t index = 0;
            while (index < run.runTaps && run.boardTaps[index].number != tap)
                ++index;
            if (index >= run.runTaps)
                return reportStreamError(ctx, 1007);
            // An index into run.boardTaps is stored, not the TAP number: with board TAPs 2, 1, 3,
            // TAP 1 is stored as index 1. A TAP outside the run's part of the list is error 1007.
            ch.boardTaps.push_back(static_cast<uint32_t>(index));
            for (int32_t d : run.boardTaps[index].devices)
                ch.devices.push_back(d);
        }
        // Channels without a device stay in the list but don't count as active.
        if (!ch.devices.empty())
            ++run.activeChannels;
    }
    // Comes after the start and finish streams have been built, while inst.cnn is the program set.
    if (!noInitTerm(inst)) {
        if (const int r = appendInitStreams(inst)) {
            sendError(ctx, "init stream %s", messageText(r));
            return r;
        }
        if (const int r = prependTermStreams(inst)) {
            sendError(ctx, "finish stream %s", messageText(r));
            return r;
        }
    }
    // The result is kept in r so that the set is freed on success and failure alike.
    const int r = buildChannelStreams(inst);
    cnnFreeSet(&inst.cnn);
    return r;
}

} // namespace

int prepareInstance(ZolvaneInstance &inst)
{
    EngineContext *ctx = inst.context;
    RunRecord &run = inst.run;
    if (const int r = selectDevices(inst))
        return r;
    // Ends as the lowest positive frequency of the GEN TAPs and the ZOLVANE file, where 0 means no
    // limit so far. TAP values 10, 0 and 6 with a ZOLVANE value of 8 give 6. GEN TAPs outside the
    // run count too.
    uint32_t maxFrequency = 0;
    for (const BoardTap &tap : run.boardTaps) {
        // GenTapFrequency has no TAP argument and reports on the selected one, so the selection
        // comes first.
        if (!GenSelectTap(inst.genHandle, static_cast<int32_t>(tap.number)))
            return reportStreamError(ctx, 1012);
        const int32_t f = GenTapFrequency(inst.genHandle);
        if (f == -1)
            return reportStreamError(ctx, 1013);
        if (f > 0 && (maxFrequency == 0 || static_cast<uint32_t>(f) < maxFrequency))
            maxFrequency = static_cast<uint32_t>(f);
    }
    const int32_t zolvaneFrequency = inst.fn().bsdlYostrelFrequency(inst.bsdlHandle());
    if (zolvaneFrequency > 0 && (maxFrequency == 0 || static_cast<uint32_t>(zolvaneFrequency) < maxFrequency))
        maxFrequency = static_cast<uint32_t>(zolvaneFrequency);
    run.maxFrequency = maxFrequency;
    run.tapList.clear();
    for (uint32_t i = 0; i < run.runTaps; ++i)
        run.tapList.push_back(run.boardTaps[i].number);
    const int r = prepareChannels(inst);
    // Frees whatever set the failed phase left and drops partly built channels and lists, so that
    // no half-prepared run remains.
    if (r) {
        cnnFreeSet(&inst.cnn);
        run.channels.clear();
        run.startList.clear();
        run.finishList.clear();
    }
    return r;
}

namespace {

int gangingError(ZolvaneInstance &inst, int code)
{
    sendError(inst.context, "%s %s", inst.pcd.operation.c_str(), messageText(code));
    return code;
}

// Reads one TAP per character, so "135" gives 1, 3, 5. Zero, blanks and an empty text are refused.
// Digits before a bad character stay in taps, so the list is of use only when the result is true.
bool digitsOnly(const std::string &text, std::vector<uint32_t> &taps)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '1' || c > '9')
            return false;
        taps.push_back(static_cast<uint32_t>(c - '0'));
    }
    return true;
}

// The ganged set split over the groups of the available TAPs.
void splitGroups(uint32_t available, uint32_t set, uint32_t group[10])
{
    // Bit n-1 stands for TAP n. TAPs that aren't given a share keep what the caller put in group.
    auto give = [&](uint32_t tap, uint32_t bits) { group[tap] = set & bits; };
    // A single available TAP drives the whole set. TAP 9 alone is handled by case 256 below.
    for (uint32_t tap = 1; tap <= 8; ++tap)
        if (available == (1u << (tap - 1))) {
            give(tap, set);
            return;
        }
    switch (available) {
    // Two neighbouring TAPs share by odd and even: 0x155 is TAPs 1, 3, 5, 7, 9 and 0xAA is 2, 4,
    // 6, 8. Ganging TAPs 1 to 4 (0xF) gives TAP 1 the mask 0x5 and TAP 2 the mask 0xA.
    case 3: give(1, 0x155); give(2, 0xAA); return;
    case 12: give(3, 0x155); give(4, 0xAA); return;
    case 48: give(5, 0x155); give(6, 0xAA); return;
    case 192: give(7, 0x155); give(8, 0xAA); return;
    // Four TAPs take every fourth one: 0x111 is TAPs 1, 5, 9, 0x22 is 2 and 6, 0x44 is 3 and 7,
    // 0x88 is 4 and 8.
    case 15: give(1, 0x111); give(2, 0x22); give(3, 0x44); give(4, 0x88); return;
    case 240: give(5, 0x111); give(6, 0x22); give(7, 0x44); give(8, 0x88); return;
    case 256: give(9, set); return;
    default:
        // In other combinations an available TAP drives just itself, and gets an empty group when
        // it isn't in the ganged set.
        for (uint32_t tap = 1; tap <= 9; ++tap)
            if (available & (1u << (tap - 1)))
                give(tap, 1u << (tap - 1));
    }
}

} // namespace

// Accepts a plain list of TAPs to gang, or two lists of equal length around a comma that pair
// driven TAPs with their drivers. The caller must pass group zeroed, because entries are combined
// with OR and an entry of 0 means no group. The result is 0, or 66 for a text that doesn't fit.
int gangingGroups(uint32_t available, const std::string &text, uint32_t group[10], uint32_t &ganged)
{
    std::vector<uint32_t> driving;
    ganged = 0;
    const size_t comma = text.find(',');
    if (comma != std::string::npos) {
        std::vector<uint32_t> with, drivers;
        if (!digitsOnly(text.substr(0, comma), with) || !digitsOnly(text.substr(comma + 1), drivers) ||
            with.size() != drivers.size())
            return 66;
        // "34,12" pairs 3 with driver 1 and 4 with driver 2: group[1] is 0x5, group[2] is 0xA and
        // ganged is 0xC. A repeated driver collects its partners, so "34,11" makes group[1] 0xD.
        for (size_t i = 0; i < drivers.size(); ++i) {
            // the driving TAP and the TAP driven together with it
            group[drivers[i]] |= testerTapMask(drivers[i]) | testerTapMask(with[i]);
            ganged |= testerTapMask(with[i]);
            if (std::find(driving.begin(), driving.end(), drivers[i]) == driving.end())
                driving.push_back(drivers[i]);
        }
    } else {
        std::vector<uint32_t> taps;
        if (!digitsOnly(text, taps))
            return 66;
        for (uint32_t t : taps)
            ganged |= testerTapMask(t);
        splitGroups(available, ganged, group);
        for (uint32_t tap = 1; tap <= 9; ++tap)
            if (available & testerTapMask(tap))
                driving.push_back(tap);
    }
    // In the plain form this refuses an available TAP that got nothing: text "1" with TAPs 1 and 2
    // available leaves group[2] empty. In the paired form it refuses a driver that isn't
    // available.
    for (uint32_t tap : driving)
        if (!group[tap] || !(available & testerTapMask(tap)))
            return 66;
    return 0;
}

int applyGanging(ZolvaneInstance &inst, const std::string &text)
{
    EngineContext *ctx = inst.context;
    RunRecord &run = inst.run;
    uint32_t available = 0;
    if (!conFlags(inst)) {
        for (uint32_t tap : genTapNumbers(inst.genHandle)) {
            // The ganging text and the group table know just TAPs 1 to 9.
            if (tap > 9)
                return gangingError(inst, 37);
            available |= testerTapMask(tap);
        }
    } else {
        sendLog(ctx, "%s conFile: %s", messageText(520), inst.pcd.conFile.c_str());
        // A local set, separate from inst.cnn, is enough because only the tester numbers are
        // needed. It is freed below whether or not the reading succeeded.
        CnnSet *set = nullptr;
        int r = readConnection(inst, "_g", kConvertProgram, genTapNumbers(inst.genHandle), &set);
        if (r == 0)
            for (const CnnChannel &c : set->channels) {
                if (c.tester > 9) {
                    r = 3;
                    break;
                }
                available |= testerTapMask(c.tester);
            }
        cnnFreeSet(&set);
        if (r)
            return gangingError(inst, r);
    }

    uint32_t group[10] = {};
    uint32_t ganged = 0;
    if (const int r = gangingGroups(available, text, group, ganged))
        return gangingError(inst, r);
    run.gangedSet = ganged;

    for (TesterChannel &ch : run.channels) {
        // Kept apart because the loop below may change ch.tapNumber, while the group is still
        // looked up under the original number. Channels without a group stay as they are.
        const uint32_t own = ch.tapNumber;
        if (own > 9 || !group[own])
            continue;
        ch.tapMask = group[own];
        ch.firstTapNumber = own;
        ch.nextGanged.reset();
        // The lowest TAP of the group goes into the channel itself and the others are chained
        // behind it in ascending order. Channel 5 with group 0x111 gets tapNumber 1, keeps
        // firstTapNumber 5, and is followed by copies for TAPs 5 and 9.
        TesterChannel *last = &ch;
        bool first = true;
        for (uint32_t tap = 1; tap <= 9; ++tap) {
            if (!(group[own] & testerTapMask(tap)))
                continue;
            if (first) {
                ch.tapNumber = tap;
                first = false;
                continue;
            }
            last->nextGanged = ch.gangedCopy(tap);
            last = last->nextGanged.get();
        }
    }
    return 0;
}

namespace {

int checkDataFiles(ZolvaneInstance &inst)
{
    EngineContext *ctx = inst.context;
    const bool warnOnly = inst.pcd.flags & ZolvaneFlag_EntityMismatchWarning;
    for (DeviceRecord &dev : inst.run.devices) {
        if (dev.dataFile.empty() || (inst.pcd.flags & ZolvaneFlag_NoDataAtCreate))
            continue;
        IscDataFile *data = readIscDataFile(ctx, dev.dataFile.c_str(), inst.pcd.flags & 0x900);
        if (!data)
            return kError;
        // The device takes ownership before the entity check, so the data is released with the
        // device on later failures.
        dev.data.reset(data);
        // A result of 0 means that the entity was found; the code below words the mismatch by how
        // many entities the file has.
        if (iscDataHasEntity(data, dev.entity.c_str()) == 0)
            continue;
        const std::string file = baseName(dev.dataFile);
        char text[kMessageTextMax + 1];
        if (data->entities.empty())
            std::snprintf(text, sizeof text, "data file '%s' is not valid for ZOLVANE file component %s entity '%s'",
                          file.c_str(), dev.name.c_str(), dev.entity.c_str());
        else if (data->entities.size() == 1)
            std::snprintf(text, sizeof text,
                          "data file '%s' entity '%s' does not match ZOLVANE file component %s entity '%s'",
                          file.c_str(), data->entities[0].c_str(), dev.name.c_str(), dev.entity.c_str());
        else
            std::snprintf(text, sizeof text, "data file '%s' entities do not match ZOLVANE file component %s entity '%s'",
                          file.c_str(), dev.name.c_str(), dev.entity.c_str());
        // With the flag set the mismatching data stays loaded. Otherwise both the data and the
        // file name are cleared before the creation fails.
        if (warnOnly) {
            sendWarning(ctx, "%s", text);
            continue;
        }
        sendError(ctx, "%s", text);
        dev.data.reset();
        dev.dataFile.clear();
        return kError;
    }
    return 0;
}

int32_t create(ZolvaneInstance &inst, const ZolvaneCreateInfo &info, EngineContext *ctx)
{
    ProgramControlData &pcd = inst.pcd;
    // A null or unknown version is refused. The version matters further down, where gangingText is
    // read for version 2 alone.
    if (info.infoVersion && std::strcmp(info.infoVersion, ZOLVANE_INFO_VERSION_1) == 0) {
        pcd.infoVersion = 1;
    } else if (info.infoVersion && std::strcmp(info.infoVersion, ZOLVANE_INFO_VERSION_2) == 0) {
        pcd.infoVersion = 2;
    } else {
        sendError(ctx, "\nzolvane info version: %s %s", info.infoVersion ? info.infoVersion : "", messageText(5));
        return kError;
    }
    pcd.genFile = info.genFile ? info.genFile : "";
    pcd.zolvaneFile = info.zolvaneFile ? info.zolvaneFile : "";
    pcd.conFile = info.conFile ? info.conFile : "";
    pcd.action = info.action ? info.action : "";
    if (info.workFolder && *info.workFolder) {
        std::string folder = info.workFolder;
        // cnnName joins folder and file without a separator, so the slash is added here. The
        // length is tested afterwards and includes it.
        if (folder.back() != '/' && folder.back() != '\\')
            folder += '/';
        // The folder is never cut: a shorter one would name another folder.
        if (folder.size() >= kWorkFolderField) {
            sendError(ctx, "'%s' %s", info.workFolder, messageText(5));
            return kError;
        }
        pcd.workFolder = folder;
    }
    for (const char *const *o = info.iscOptions; o && *o; ++o) {
        if (pcd.iscOptions.size() >= 99) {
            sendError(ctx, "zolvane %s: too many ISC prog options", messageText(5));
            return kError;
        }
        pcd.iscOptions.push_back(*o);
    }
    pcd.flags = info.flags;
    pcd.frequency = info.frequency;
    pcd.startMode = info.startMode;
    pcd.endState = info.endState;
    // Tells a null filter (none given) from an empty list, as both leave deviceFilter empty.
    pcd.hasFilter = info.deviceFilter != nullptr;
    for (const char *const *f = info.deviceFilter; f && *f; ++f)
        pcd.deviceFilter.push_back(*f);
    if (pcd.infoVersion == 2 && (pcd.flags & ZolvaneFlag_Ganging) && info.gangingText) {
        pcd.hasGanging = true;
        pcd.gangingText = info.gangingText;
    }

    sendStatus(ctx, "%s", "");
    sendStatus(ctx, "General data file        : %s", shown(ctx, pcd.genFile).c_str());
    {
        // The inner block limits the lower verbosity to GenRead: 3 becomes 2, while 0 and 1 stay
        // unchanged.
        Verbosity lowered(ctx, ctx->verbosity >= 2 ? ctx->verbosity - 1 : ctx->verbosity);
        inst.genHandle = GenRead(pcd.genFile.c_str(), ctx);
    }
    if (!inst.genHandle)
        return kError;
    sendStatus(ctx, "Programming Control file : %s", shown(ctx, pcd.zolvaneFile).c_str());
    sendLog(ctx, "%s ZOLVANE file '%s'...", messageText(520), pcd.zolvaneFile.c_str());
    {
        Verbosity lowered(ctx, (pcd.flags & ZolvaneFlag_BsdlVerbose) ? ctx->verbosity
                                                                      : std::max(0, ctx->verbosity - 2));
        if (!inst.bsdl.load(ctx))
            return kError;
        const BsdlHandle h = inst.bsdl.read(pcd.zolvaneFile.c_str(), ctx);
        if (!h || inst.fn().bsdlGetNumErrors(h) != 0) {
            // Restored early so that this error goes out at the caller's verbosity. The destructor
            // then writes the same value once more.
            ctx->verbosity = lowered.old();
            sendError(ctx, "'%s' %s", pcd.zolvaneFile.c_str(), messageText(3));
            return kError;
        }
        if (inst.fn().bsdl_check_yostrel(h) != 0)
            return kError;
    }
    if (pcd.flags & ZolvaneFlag_ConFile) {
        if (pcd.conFile.empty()) {
            sendError(ctx, "CON file %s", messageText(39));
            return kError;
        }
        sendStatus(ctx, "Configuration data file  : %s", shown(ctx, pcd.conFile).c_str());
    }
    const BsdlFunctions &fn = inst.fn();
    const char *design = fn.bsdlYostrelDesignName(inst.bsdlHandle());
    const char *revision = fn.bsdlYostrelRevision(inst.bsdlHandle());
    sendStatus(ctx, "%s", "");
    sendStatus(ctx, "%s", messageText(521));
    sendStatus(ctx, " - design       %s", design ? std::string(design).substr(0, kDesignNameField).c_str() : messageText(522));
    sendStatus(ctx, " - revision     %s", revision ? std::string(revision).substr(0, kRevisionField).c_str() : messageText(522));
    if (pcd.flags & ZolvaneFlag_ConFile)
        sendLog(ctx, "%s CON file '%s'", messageText(520), pcd.conFile.c_str());

    if (buildIscActions(inst))
        return kError;
    // Must come before ganging, which rewrites the channels built here. The data files are read in
    // between, once the devices are known to be on the board.
    if (prepareInstance(inst))
        return kError;
    if (checkDataFiles(inst))
        return kError;
    if ((pcd.flags & ZolvaneFlag_Ganging) && pcd.hasGanging) {
        if (applyGanging(inst, pcd.gangingText))
            return kError;
    } else {
        for (TesterChannel &ch : inst.run.channels)
            ch.tapMask = testerTapMask(ch.tapNumber);
    }
    sendStatus(ctx, "Action                   : %s", pcd.action.c_str());
    return 0;
}

} // namespace

int32_t createInstance(const ZolvaneCreateInfo *info, EngineContext *ctx)
{
    if (!info) {
        sendError(ctx, "%s", messageText(5));
        return 0;
    }
    // Owns the instance until the table has taken it, so each failing return destroys whatever was
    // built.
    std::unique_ptr<ZolvaneInstance> inst;
    try {
        inst = std::make_unique<ZolvaneInstance>();
        inst->pcd.operation = "Zolvane_Create";
        // Without a caller's context, messages go to the instance's own, which lives as long as
        // the instance.
        inst->context = ctx ? ctx : &inst->silent;
        EngineContext *use = inst->context;
        use->verbosity = std::clamp(use->verbosity, 0, 5);
        if (create(*inst, *info, use))
            return 0;
        const int32_t handle = InstanceTable::global().insert(inst.get(), use);
        if (!handle) {
            sendError(use, "%s", messageText(10));
            return 0;
        }
        // Has to precede release, after which inst is null. From then on the instance is reached
        // through the handle.
        inst->pcd.operation = "Zolvane Execution";
        inst.release();
        return handle;
    } catch (const std::bad_alloc &) {
        // Just the caller's context can be used here, because inst is still null when make_unique
        // itself ran out of memory.
        if (ctx) {
            ctx->result = 1;
            sendError(ctx, "%s", messageText(10));
        }
        return 0;
    }
}

} // namespace zolvane
