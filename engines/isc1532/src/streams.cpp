/*
 * Turns the connection patterns of the tester channels into bit strings and queues them as the
 * scans that begin and end a run. expandPattern hands TAP letters to expandTap, whose first call
 * per board TAP and register splits the chain into passive bits and the devices' own bits; later
 * calls join the two again. The list builders store their ScanItem lists in inst.run, and
 * buildChannelStreams makes templates without the device bits. Since the split lives in inst.run,
 * order matters: buildStartStreams first, then the other expansions that splice, then
 * buildChannelStreams.
 */
#include "streams.h"

#include "cnnreader.h"
#include "gendata.h"
#include "instance.h"
#include "messages.h"

#include <chaincapture/chaincapture.h>
#include <cnnpattern/cnnpattern.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace zolvane {

int reportOutOfMemory(EngineContext *ctx)
{
    sendError(ctx, "%s", messageText(10));
    return 2;
}

int reportStreamError(EngineContext *ctx, int number)
{
    sendError(ctx, "ISC streams %s %d", messageText(11), number);
    return 2;
}

namespace {

void pushBit(BitString &s, bool v)
{
    // Relies on data holding exactly (bits + 7) / 8 bytes: a byte is added only when the last one
    // is full, at 0, 8, 16 bits and so on.
    if (s.bits % 8 == 0)
        s.data.push_back(0);
    ++s.bits;
    s.set(s.bits - 1, v);
}

// The fixed bits of a CNN pattern (count characters of text, as stored), one per character as the
// pattern grammar gives it (cnnpattern: H, 5, 8 and 9 drive 1, X and every other character 0). The
// reader stores pattern characters in upper case: a lower-case letter is a TAP letter, and one
// that stands for no TAP is a 0 bit.
void appendPatternBits(const char *text, uint32_t count, BitString &out)
{
    // The lower-case test below matters for buildChannelStreams, which leaves letters without a
    // TAP inside its runs. expandPattern handles such letters itself, also as one 0 bit, so both
    // give a pattern the same length.
    out.data.reserve((out.bits + count + 7) / 8);
    for (uint32_t i = 0; i < count; ++i)
        pushBit(out, !(text[i] >= 'a' && text[i] <= 'z') && cnnpattern::drivesOne(text[i]));
}

} // namespace

void appendString(BitString &target, const BitString &source)
{
    appendRange(target, source, 0, source.bits);
}

void appendRange(BitString &target, const BitString &source, uint32_t sourceBit, uint32_t count)
{
    const uint32_t at = target.bits;
    target.bits += count;
    target.data.resize((target.bits + 7) / 8, 0);
    copyBits(target, at, source, sourceBit, count);
}

void appendZeros(BitString &target, uint32_t count)
{
    // resize() zeroes only the bytes it adds, so leftover bits in the old last byte are cleared by
    // hand. At 11 bits the mask is 7, which keeps bits 8 to 10 of byte 1.
    const uint32_t at = target.bits;
    if (at % 8)
        target.data[at / 8] &= static_cast<uint8_t>((1u << (at % 8)) - 1u);
    target.bits += count;
    target.data.resize((target.bits + 7) / 8, 0);
}

void copyBits(BitString &target, uint32_t targetBit, const BitString &source, uint32_t sourceBit, uint32_t count)
{
    uint32_t i = 0;
    for (; i < count && (targetBit + i) % 8; ++i)
        target.set(targetBit + i, source.get(sourceBit + i));
    // then a whole target byte at a time, from the one or two source bytes it spans
    for (; i + 8 <= count; i += 8) {
        // With shift 3, the upper five bits of one source byte become the low five of the target,
        // and three bits of the next byte go above them. With shift 0 the next byte is not
        // touched, because it may lie past the end of the source.
        const uint32_t from = sourceBit + i, shift = from % 8;
        uint32_t bits = source.data[from / 8] >> shift;
        if (shift)
            bits |= static_cast<uint32_t>(source.data[from / 8 + 1]) << (8 - shift);
        target.data[(targetBit + i) / 8] = static_cast<uint8_t>(bits);
    }
    for (; i < count; ++i)
        target.set(targetBit + i, source.get(sourceBit + i));
}

int appendBits(EngineContext *ctx, int mode, const void *data, uint32_t count, BitString &out)
{
    out.data.reserve((out.bits + count + 7) / 8);
    // Without data the mode is just the fill value, so Append_Characters with a null pointer gives
    // ones. The bypass fillers below call it with a plain 1 or 0.
    if (!data) {
        for (uint32_t i = 0; i < count; ++i)
            pushBit(out, mode > 0);
        return 0;
    }
    if (mode == Append_Characters) {
        const char *text = static_cast<const char *>(data);
        for (uint32_t i = 0; i < count; ++i)
            pushBit(out, text[i] == '1' || text[i] == 'H' || text[i] == 'U');
        return 0;
    }
    if (mode == Append_Hex) {
        const char *text = static_cast<const char *>(data);
        // Reads the digits backwards, four bits each with the lowest first: A5 gives 1010 for the
        // 5 and then 0101 for the A. Text shorter than count is continued with zeros. On a bad
        // digit, the bits of the digits already read stay in out.
        size_t digit = std::strlen(text);
        for (uint32_t i = 0; i < count; i += 4) {
            int v = 0;
            if (digit > 0) {
                v = hexDigitValue(text[--digit]);
                if (v < 0) {
                    reportStreamError(ctx, 1020);
                    return 1020;
                }
            }
            for (uint32_t k = 0; k < 4 && i + k < count; ++k)
                pushBit(out, (v >> k) & 1);
        }
        return 0;
    }
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    for (uint32_t i = 0; i < count; ++i)
        pushBit(out, (bytes[i / 8] >> (i % 8)) & 1);
    return 0;
}

namespace {

// With both bits set, buildStartStreams leaves out the term sequences and buildFinishStreams the
// init sequences, and a first expansion sends message 70 for a board TAP without active devices.
bool bothFlags(const ZolvaneInstance &inst)
{
    return (inst.pcd.flags & 0x10) && (inst.pcd.flags & 0x10000);
}

bool isClampOrExtest(const char *instruction)
{
    return instruction && (strcasecmp(instruction, "CLAMP") == 0 || strcasecmp(instruction, "EXTEST") == 0);
}

// The active device of a TAP that comes next in its chain, or null.
DeviceRecord *nextActive(ZolvaneInstance &inst, const BoardTap &tap, size_t &k, const std::string &component)
{
    // k is the caller's cursor and moves only on a match, so tap.devices has to follow the order
    // of the components. A device out of that order is not matched, nor are those behind it.
    if (k >= tap.devices.size())
        return nullptr;
    DeviceRecord &d = inst.run.devices[static_cast<size_t>(tap.devices[k])];
    if (strcasecmp(d.name.c_str(), component.c_str()) != 0)
        return nullptr;
    ++k;
    return &d;
}

// Where a component's own bits go in a first expansion: an active device's bits (its position
// is the length of the TAP's passive bits so far), or the TAP's passive bits.
BitString &ownBits(ZolvaneInstance &inst, BoardTap &tap, size_t &k, const std::string &component, bool ir)
{
    // A device adds nothing to the passive bits, so its position marks the gap where spliced()
    // puts its bits back. Two neighbouring devices behind 10 passive bits both get position 10.
    DeviceRecord *dev = nextActive(inst, tap, k, component);
    if (!dev)
        return ir ? tap.irPassive : tap.drPassive;
    (ir ? dev->irPosition : dev->drPosition) = (ir ? tap.irPassive : tap.drPassive).bits;
    BitString &own = ir ? dev->irBits : dev->drBits;
    own = BitString();
    return own;
}

// The first expansion of a board TAP in IR mode: the bits the chain gets before the devices'
// own instructions, the devices' positions and bits, and the TAP's passive bits.
int firstIr(ZolvaneInstance &inst, BoardTap &tap, const std::vector<GenComponentData> &comps, bool zolvaneTap,
            BitString &out)
{
    // Two strings grow side by side: out is the scan to shift now, while the device or passive
    // bits keep the instruction to be held later. They differ for CLAMP and EXTEST, where out
    // carries the preload opcode so that the boundary register is filled before it drives the
    // pins.
    EngineContext *ctx = inst.context;
    const BsdlFunctions &fn = inst.fn();
    size_t k = 0;
    for (const GenComponentData &c : comps) {
        BitString &own = ownBits(inst, tap, k, c.name, true);
        if (zolvaneTap && fn.bsdlYostrelSelectComponent(inst.bsdlHandle(), c.name.c_str())) {
            const char *held = fn.bsdlYostrelComponentInstr(inst.bsdlHandle());
            const GenInstructionData *instr = held ? c.findNoCase({held}) : nullptr;
            const GenInstructionData *preload = nullptr;
            if (instr && isClampOrExtest(held))
                preload = c.findNoCase({"SAMPLE/PRELOAD", "PRELOAD", "SAMPLE"});
            if (!instr || (isClampOrExtest(held) && !preload)) {
                sendError(ctx, "%s: '%s' %s", c.name.c_str(), instr ? "PRELOAD" : (held ? held : ""),
                          messageText(502));
                return 502;
            }
            const GenInstructionData &first = preload ? *preload : *instr;
            appendBits(ctx, Append_Characters, first.opcode.c_str(), static_cast<uint32_t>(first.opcode.size()), out);
            appendBits(ctx, Append_Characters, instr->opcode.c_str(), static_cast<uint32_t>(instr->opcode.size()), own);
        } else {
            appendBits(ctx, 1, nullptr, static_cast<uint32_t>(c.irLength), out);
            appendBits(ctx, 1, nullptr, static_cast<uint32_t>(c.irLength), own);
        }
    }
    if (tap.devices.empty() && bothFlags(inst)) {
        sendError(ctx, "%s", messageText(70));
        return 70;
    }
    return 0;
}

// The register value of a component known to the ZOLVANE data for its held instruction, with
// the held boundary value laid over the register's default.
int heldValue(ZolvaneInstance &inst, const GenComponentData &c, const char *held, const char *boundary,
              std::string &value)
{
    // For CLAMP and EXTEST the register is that of the preload instruction, because firstIr has
    // put that one into the scan which comes before this value.
    const GenInstructionData *instr = nullptr;
    if (isClampOrExtest(held))
        instr = c.findNoCase({"SAMPLE/PRELOAD", "PRELOAD", "SAMPLE"});
    else if (held)
        instr = c.findExact(held);
    if (!instr) {
        sendError(inst.context, "%s: %s %s", c.name.c_str(), held ? held : "", messageText(502));
        return 502;
    }
    value = instr->registerDefault;
    value.resize(static_cast<size_t>(instr->registerLength > 0 ? instr->registerLength : 0), '0');
    // The boundary text is read from its last character, which lands in value[0], the first bit
    // shifted. Only 0 and 1 replace the default: 1X0 over 0000 leaves value[1] alone, sets
    // value[2] and gives 0010. Characters beyond the register length are dropped.
    if (boundary) {
        size_t i = 0;
        for (size_t n = std::strlen(boundary); n > 0 && i < value.size(); --n, ++i)
            if (boundary[n - 1] == '0' || boundary[n - 1] == '1')
                value[i] = boundary[n - 1];
    }
    return 0;
}

// Whether the instruction a component is held in selects the bypass register (the engine's one
// rule, over the component's instructions of the GEN data).
bool heldSelectsBypass(const GenComponentData &c, const char *held)
{
    auto sameOpcode = [](const GenInstructionData &a, const GenInstructionData &b) {
        return !a.opcode.empty() && a.opcode == b.opcode;
    };
    for (size_t i = 0; i < c.instructions.size(); ++i)
        if (c.instructions[i].name == held)
            return selectsBypassRegister(c.instructions, i, sameOpcode);
    return namesBypassRegister(held);
}

// Builds the data scan that follows firstIr's instruction scan, in the same component order. out
// gets the value for the instruction shifted now. The device or passive bits get what fits the
// held one: a single bit for CLAMP, which selects the bypass register, otherwise the same value
// again.
int firstDr(ZolvaneInstance &inst, BoardTap &tap, const std::vector<GenComponentData> &comps, bool zolvaneTap,
            BitString &out)
{
    EngineContext *ctx = inst.context;
    const BsdlFunctions &fn = inst.fn();
    size_t k = 0;
    for (const GenComponentData &c : comps) {
        BitString &own = ownBits(inst, tap, k, c.name, false);
        const BsdlYostrelComponent *rec =
            zolvaneTap ? fn.bsdlYostrelSelectComponent(inst.bsdlHandle(), c.name.c_str()) : nullptr;
        if (rec) {
            const char *held = fn.bsdlYostrelComponentInstr(inst.bsdlHandle());
            std::string value;
            if (const int r = heldValue(inst, c, held, rec->holdValue, value))
                return r;
            appendBits(ctx, Append_Characters, value.c_str(), static_cast<uint32_t>(value.size()), out);
            const bool clamp = held && strcasecmp(held, "CLAMP") == 0;
            if (clamp)
                appendBits(ctx, 1, nullptr, 1, own);
            else
                appendBits(ctx, Append_Characters, value.c_str(), static_cast<uint32_t>(value.size()), own);
            const bool bypass = clamp || (held && heldSelectsBypass(c, held));
            // The address test picks the components that are not active devices. A capture entry
            // has to cover as many bits as the component added to drPassive, so the bypass capture
            // is used only where that is one bit; a longer value gets an X per bit.
            if (&own == &tap.drPassive)
                tap.drPassiveCapture.push_back({c.name, bypass && (clamp || value.size() == 1)
                                                            ? chaincapture::bypass()
                                                            : std::string(value.size(), 'X')});
        } else {
            appendBits(ctx, 1, nullptr, 1, out);
            appendBits(ctx, 1, nullptr, 1, own);
            if (&own == &tap.drPassive) // its instruction register got all ones: BYPASS
                tap.drPassiveCapture.push_back({c.name, chaincapture::bypass()});
        }
    }
    if (tap.devices.empty() && bothFlags(inst))
        sendError(ctx, "%s", messageText(70));
    return 0;
}

// Later expansions: the passive bits with each active device's current bits spliced in.
int spliced(ZolvaneInstance &inst, const BoardTap &tap, bool ir, BitString &out)
{
    // from counts the passive bits already written. With 14 passive bits and an 8-bit device at
    // position 0, out gets an empty piece, the 8 device bits and then the 14 passive ones.
    const BitString &passive = ir ? tap.irPassive : tap.drPassive;
    uint32_t from = 0;
    for (int32_t index : tap.devices) {
        const DeviceRecord &d = inst.run.devices[static_cast<size_t>(index)];
        const uint32_t at = ir ? d.irPosition : d.drPosition;
        // Positions must rise or stay equal and lie within the passive bits; otherwise the
        // unsigned at - from would wrap around.
        if (at < from || at > passive.bits)
            return reportStreamError(inst.context, ir ? 1004 : 1005);
        BitString part(at - from);
        copyBits(part, 0, passive, from, at - from);
        appendString(out, part);
        appendString(out, ir ? d.irBits : d.drBits);
        from = at;
    }
    BitString rest(passive.bits - from);
    copyBits(rest, 0, passive, from, passive.bits - from);
    appendString(out, rest);
    return 0;
}

// Appends the bits of one board TAP to out. The two bypass modes need only the component list of
// the GEN data, while the other two also need the run's BoardTap. A TAP that cannot be selected in
// the ZOLVANE data still expands, with all its components in bypass.
int expandTap(ZolvaneInstance &inst, uint32_t tapNumber, int mode, BitString &out)
{
    EngineContext *ctx = inst.context;
    std::vector<GenComponentData> comps;
    if (!readGenTap(inst.genHandle, tapNumber, comps)) {
        sendError(ctx, "confile: tap%d %s", static_cast<int>(tapNumber), messageText(22));
        return 22;
    }
    const BsdlFunctions &fn = inst.fn();
    const bool zolvaneTap = fn.bsdlYostrelSelectTap(inst.bsdlHandle(), static_cast<int32_t>(tapNumber)) == 0;
    fn.bsdlYostrelProgPartName(inst.bsdlHandle());
    switch (mode) {
    case Pattern_IrBypass: {
        uint32_t length = 0;
        for (const GenComponentData &c : comps)
            length += static_cast<uint32_t>(c.irLength > 0 ? c.irLength : 0);
        return appendBits(ctx, 1, nullptr, length, out);
    }
    case Pattern_DrBypass:
        return appendBits(ctx, 0, nullptr, static_cast<uint32_t>(comps.size()), out);
    case Pattern_Ir:
    case Pattern_Dr: {
        const bool ir = mode == Pattern_Ir;
        BoardTap *tap = inst.run.findBoardTap(tapNumber);
        if (!tap)
            return reportStreamError(ctx, ir ? 1001 : 1003);
        const uint32_t flag = ir ? BoardTap_IrBuilt : BoardTap_DrBuilt;
        // Only the first call puts preload opcodes and values into out. Later calls join the
        // stored parts, and so pick up changes made to the devices' bits in between.
        if (tap->flags & flag)
            return spliced(inst, *tap, ir, out);
        tap->flags |= flag;
        (ir ? tap->irPassive : tap->drPassive) = BitString();
        if (!ir)
            tap->drPassiveCapture.clear();
        return ir ? firstIr(inst, *tap, comps, zolvaneTap, out) : firstDr(inst, *tap, comps, zolvaneTap, out);
    }
    default:
        return reportStreamError(ctx, 1006);
    }
}

} // namespace

// The first stored character gives the first bit shifted. out is emptied at the start, so a null
// pattern leaves an empty string and returns 0; after an error it holds the bits made so far.
int expandPattern(const char *pattern, int mode, ZolvaneInstance &inst, BitString &out)
{
    out = BitString();
    if (!pattern)
        return 0;
    for (const char *p = pattern; *p;) {
        if (*p >= 'a' && *p <= 'z') {
            const uint32_t tap = cnnLetterTap(*p);
            ++p;
            if (!tap) {
                appendBits(inst.context, 0, nullptr, 1, out);
                continue;
            }
            if (mode == Pattern_Tdio)
                return reportStreamError(inst.context, 1006);
            if (const int r = expandTap(inst, tap, mode, out))
                return r;
            continue;
        }
        const char *run = p;
        while (*p && !(*p >= 'a' && *p <= 'z'))
            ++p;
        appendPatternBits(run, static_cast<uint32_t>(p - run), out);
    }
    out.data.shrink_to_fit();
    return 0;
}

namespace {

// Holds the instance's CNN set while a builder works and drops the hold at its end.
class SetHold {
public:
    // cnnLetterTap is given a letter but no set, so the instance's set has to stay selected while
    // patterns are read. With no set, or a refused selection, ok() is false and there is no hold
    // to drop.
    explicit SetHold(ZolvaneInstance &inst) : ok_(inst.cnn && cnnSelectSet(inst.cnn) == 0) {}
    ~SetHold()
    {
        // The hold is dropped even if the semaphore could not be taken, but the semaphore is given
        // back only if it was.
        if (ok_) {
            const bool taken = cnnSemaphore().take(true);
            cnnDropHold();
            if (taken)
                cnnSemaphore().give();
        }
    }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

int addItem(ZolvaneInstance &inst, std::vector<ScanItem> &list, uint32_t type, uint32_t tap, const char *pattern,
            int mode)
{
    ScanItem item;
    item.type = type;
    item.tap = tap;
    if (pattern)
        if (const int r = expandPattern(pattern, mode, inst, item.bits))
            return r;
    list.push_back(std::move(item));
    return 0;
}

void addState(std::vector<ScanItem> &list, uint32_t tap, uint32_t state)
{
    ScanItem item;
    item.type = ScanItem_State;
    item.tap = tap;
    item.bits = BitString(8);
    item.bits.data[0] = static_cast<uint8_t>(state);
    list.push_back(std::move(item));
}

// The items of a sequence: IR in irMode, DR in drMode, TDIO in mode 5.
int addSequence(ZolvaneInstance &inst, std::vector<ScanItem> &list, const CnnChannel &c, int32_t offset, int irMode,
                int drMode)
{
    int result = 0;
    forEachSequenceItem(c, offset, [&](char kind, const char *pattern) {
        // The callback has no way to stop the walk, so items after the first failure are passed
        // over and that first code is returned.
        if (result)
            return;
        if (kind == 'I')
            result = addItem(inst, list, ScanItem_Ir, c.tester, pattern, irMode);
        else if (kind == 'D')
            result = addItem(inst, list, ScanItem_Dr, c.tester, pattern, drMode);
        else
            result = addItem(inst, list, ScanItem_Tdio, c.tester, pattern, Pattern_Tdio);
    });
    return result;
}

// A board TAP that a channel names and the run does not know: not in the GEN file, or holding no
// device of the action; named with the channel's line.
int unknownBoardTap(ZolvaneInstance &inst, const CnnSet &set, const CnnChannel &c, uint32_t tap)
{
    const std::vector<uint32_t> gen = genTapNumbers(inst.genHandle);
    if (std::find(gen.begin(), gen.end(), tap) == gen.end())
        sendError(inst.context, "'%s' : %s TAP%u %s %d", set.baseName.c_str(), messageText(22), tap, messageText(102),
                  static_cast<int>(c.line));
    else
        sendError(inst.context, "'%s' : %s %u %s %d", set.baseName.c_str(), messageText(70), tap, messageText(102),
                  static_cast<int>(c.line));
    return 2;
}

} // namespace

// Works in stages, each over all channels: reset and init sequence in bypass, board patterns,
// state items, term sequences. The second stage also notes in each BoardTap which tester TAP
// reaches it, which the check for unreached devices needs. startList is replaced only at the end,
// so an error leaves the old list in place.
int buildStartStreams(ZolvaneInstance &inst)
{
    SetHold hold(inst);
    if (!hold.ok())
        return reportStreamError(inst.context, 1014);
    const CnnSet &set = *inst.cnn;
    std::vector<ScanItem> list;
    for (const CnnChannel &c : set.channels) {
        ScanItem reset;
        reset.type = ScanItem_Reset;
        reset.tap = c.tester;
        list.push_back(std::move(reset));
        if (const int r = addSequence(inst, list, c, c.initOffset, Pattern_IrBypass, Pattern_DrBypass))
            return r;
    }
    for (const CnnChannel &c : set.channels) {
        const char *ir = c.text(c.irOffset);
        for (const char *p = ir; p && *p; ++p)
            if (*p >= 'a' && *p <= 'z') {
                const uint32_t number = cnnLetterTap(*p);
                BoardTap *tap = inst.run.findBoardTap(number);
                if (!tap)
                    return unknownBoardTap(inst, set, c, number);
                tap->channel = c.tester;
            }
        if (const int r = addItem(inst, list, ScanItem_Ir, c.tester, ir, Pattern_Ir))
            return r;
        if (const int r = addItem(inst, list, ScanItem_Dr, c.tester, c.text(c.drOffset), Pattern_Dr))
            return r;
        // The same IR pattern a second time: its TAPs are now marked as built, so the held
        // instructions appear in place of the preload opcodes. A component held in EXTEST thus
        // gets its preload opcode, the boundary value and then EXTEST.
        if (const int r = addItem(inst, list, ScanItem_IrBypassed, c.tester, ir, Pattern_Ir))
            return r;
    }
    // A device on a board TAP that no tester channel reaches would be left out of the run.
    int unreached = 0;
    for (const BoardTap &tap : inst.run.boardTaps)
        if (tap.channel == 0)
            for (const int32_t d : tap.devices) {
                sendError(inst.context, "%s: board TAP%u %s", inst.run.devices[static_cast<size_t>(d)].name.c_str(),
                          tap.number, messageText(24));
                ++unreached;
            }
    if (unreached)
        return 2;
    for (const CnnChannel &c : set.channels)
        addState(list, c.tester, 2);
    // Has to come after the board patterns: a TAP expanded here for the first time would get the
    // preload opcodes and not its held instructions.
    if (!bothFlags(inst))
        for (const CnnChannel &c : set.channels)
            if (const int r = addSequence(inst, list, c, c.termOffset, Pattern_Ir, Pattern_Dr))
                return r;
    inst.run.startList = std::move(list);
    return 0;
}

// Adds the init sequences, with the devices' current bits, behind the list of buildStartStreams,
// which has to run first because it replaces that list. Items queued before an error stay in
// startList.
int appendInitStreams(ZolvaneInstance &inst)
{
    SetHold hold(inst);
    if (!hold.ok())
        return reportStreamError(inst.context, 1014);
    for (const CnnChannel &c : inst.cnn->channels)
        if (const int r = addSequence(inst, inst.run.startList, c, c.initOffset, Pattern_Ir, Pattern_Dr))
            return r;
    return 0;
}

// Puts the term sequences, with the devices' current bits, in front of the finish list.
// buildFinishStreams replaces that list and so has to run before this. The old items are moved
// only after every sequence has expanded, so an error leaves them in place.
int prependTermStreams(ZolvaneInstance &inst)
{
    SetHold hold(inst);
    if (!hold.ok())
        return reportStreamError(inst.context, 1014);
    std::vector<ScanItem> list;
    for (const CnnChannel &c : inst.cnn->channels)
        if (const int r = addSequence(inst, list, c, c.termOffset, Pattern_Ir, Pattern_Dr))
            return r;
    for (ScanItem &item : inst.run.finishList)
        list.push_back(std::move(item));
    inst.run.finishList = std::move(list);
    return 0;
}

// Takes the channels back to bypass: init sequences with the devices' current bits, one bypass
// instruction scan per channel, term sequences in bypass, then the state items, where an endState
// of 0 means 2. The init sequences rely on board TAPs already built by buildStartStreams.
int buildFinishStreams(ZolvaneInstance &inst, uint32_t endState)
{
    SetHold hold(inst);
    if (!hold.ok())
        return reportStreamError(inst.context, 1014);
    const CnnSet &set = *inst.cnn;
    std::vector<ScanItem> list;
    if (!bothFlags(inst))
        for (const CnnChannel &c : set.channels)
            if (const int r = addSequence(inst, list, c, c.initOffset, Pattern_Ir, Pattern_Dr))
                return r;
    for (const CnnChannel &c : set.channels)
        if (const int r = addItem(inst, list, ScanItem_Ir, c.tester, c.text(c.irOffset), Pattern_IrBypass))
            return r;
    for (const CnnChannel &c : set.channels)
        if (const int r = addSequence(inst, list, c, c.termOffset, Pattern_IrBypass, Pattern_DrBypass))
            return r;
    for (const CnnChannel &c : set.channels)
        addState(list, c.tester, endState ? endState : 2);
    inst.run.finishList = std::move(list);
    return 0;
}

// Makes the templates from fixed and passive bits, leaving out the device bits. Device positions
// change here from offsets within a TAP's passive bits to offsets within the channel's template.
// Expansions that splice therefore belong before this call, and a second call would add the offset
// twice.
int buildChannelStreams(ZolvaneInstance &inst)
{
    SetHold hold(inst);
    if (!hold.ok())
        return reportStreamError(inst.context, 1014);
    const CnnSet &set = *inst.cnn;
    for (TesterChannel &ch : inst.run.channels) {
        if (ch.devices.empty())
            continue;
        const CnnChannel *cnn = nullptr;
        for (const CnnChannel &c : set.channels)
            if (c.tester == ch.tapNumber)
                cnn = &c;
        if (!cnn) {
            sendError(inst.context, "CNN: TAP%d %s", static_cast<int>(ch.tapNumber), messageText(22));
            return 20;
        }
        for (int pass = 0; pass < 2; ++pass) {
            const bool ir = pass == 0;
            const char *pattern = cnn->text(ir ? cnn->irOffset : cnn->drOffset);
            BitString &out = ir ? ch.irTemplate : ch.drTemplate;
            out = BitString();
            if (!ir)
                ch.drTemplateCapture.clear();
            // Counts only letters that stand for a TAP: the nth one belongs to the nth entry of
            // ch.boardTaps, in the IR and the DR pattern alike.
            size_t next = 0;
            for (const char *p = pattern; p && *p;) {
                if (*p >= 'a' && *p <= 'z' && cnnLetterTap(*p)) {
                    ++p;
                    if (next >= ch.boardTaps.size())
                        return reportStreamError(inst.context, 1017);
                    BoardTap &tap = inst.run.boardTaps[ch.boardTaps[next++]];
                    // For the stored DR pattern 0aH, the 0 fills bit 0, so the TAP starts at 1 and
                    // a device at position 0 within it moves to 1. With passive bits 11 the
                    // template becomes 0111.
                    const uint32_t at = out.bits;
                    (ir ? tap.irPosition : tap.drPosition) = at;
                    appendString(out, ir ? tap.irPassive : tap.drPassive);
                    if (!ir)
                        ch.drTemplateCapture.insert(ch.drTemplateCapture.end(), tap.drPassiveCapture.begin(),
                                                    tap.drPassiveCapture.end());
                    for (int32_t d : tap.devices) {
                        DeviceRecord &dev = inst.run.devices[static_cast<size_t>(d)];
                        (ir ? dev.irPosition : dev.drPosition) += at;
                    }
                    continue;
                }
                const char *run = p;
                while (*p && !(*p >= 'a' && *p <= 'z' && cnnLetterTap(*p)))
                    ++p;
                appendPatternBits(run, static_cast<uint32_t>(p - run), out);
                if (!ir) // fixed bits of the channel's pattern: what they capture is not known
                    ch.drTemplateCapture.push_back({"", std::string(static_cast<size_t>(p - run), 'X')});
            }
            if (ir)
                ch.irTapCount = static_cast<uint32_t>(next);
            out.data.shrink_to_fit();
        }
    }
    return 0;
}

} // namespace zolvane
