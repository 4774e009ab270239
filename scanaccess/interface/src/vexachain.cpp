// The functional-test scan interface's chain check: an instruction scan of a tester TAP whose
// capture must show the IR_CAPTURE pattern of every device behind it, and the bits shifted in
// ahead of the instructions right after it. Over connection data the
// tester TAP is mapped to its board TAPs as the CNN says: a direct channel is its board TAP; a
// static configuration shifts its IR_SHIFT vectors (board TAPs and an instrument's own bits, whose
// capture the GEN file does not describe and so is not checked).
#include "vexastate.h"

#include "cnn/cnndata.h"
#include "viz/vizdatabase.h"

#include <chaincapture/chaincapture.h>
#include <opvarn/opvarn.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Bits shifted in ahead of the ones that leave every device in BYPASS: they must come out of TDO
// right after the capture, so a chain that is longer or shorter than its devices fails too.
constexpr char kTail[] = "00101101";
constexpr size_t kTailLength = sizeof kTail - 1;
constexpr int kBroken = static_cast<int>(kVizChainBroken), kNotCheckable = 5031;
constexpr int kStateRti = 2;

struct ChainDevice
{
    std::string name;    // the device's full name, else its GEN name; empty for an instrument's bits
    std::string capture; // shift order: the bit nearest TDO first
    std::string path;    // over a connection path: its item the device stands in (a board TAP, an instrument's bits)
};

// The device table's name of a GEN component ("B1.U2" for "U2_B1").
std::string deviceName(const std::string &genId)
{
    const VexaState &s = vexa();
    if (s.deviceTable)
        for (const varDevice &d : s.deviceTable->devices)
            if (d.genId == genId)
                return d.fullName;
    return genId;
}

// The devices of a board TAP from TDO to TDI, with their capture patterns, added to devices;
// false when the GEN file cannot be read or does not have the TAP.
bool chainDevices(int boardTap, std::vector<ChainDevice> &devices)
{
    const uint32_t gen = GenRead(vexa().genFileSpec.c_str(), nullptr);
    if (!gen)
        return false;
    bool found = GenSelectTap(gen, boardTap) == 1;
    size_t count = 0;
    for (int32_t c = found ? GenFirstComponent(gen) : -1; c > 0; c = GenNextComponent(gen)) {
        const char *name = GenComponentName(gen);
        const char *capture = GenComponentIrCapture(gen);
        const int32_t length = GenComponentIrLength(gen);
        if (!name || !capture || length < 2) {
            found = false;
            break;
        }
        // Bits the file leaves out are unknown, but the two nearest TDO are 01 in every device.
        devices.push_back({deviceName(name), chaincapture::expected(capture, static_cast<size_t>(length)), {}});
        ++count;
    }
    GenDestroy(gen);
    return found && count > 0;
}

std::string expectedOf(const std::vector<ChainDevice> &devices)
{
    std::string expected;
    for (const ChainDevice &d : devices)
        expected += d.capture;
    return expected;
}

std::string bitsOf(const std::vector<uint16_t> &words, size_t length)
{
    std::string seen(length, '0');
    for (size_t i = 0; i < length; ++i)
        if (words[i / 16] & (1u << (i % 16)))
            seen[i] = '1';
    return seen;
}

int fail(int code, const std::string &text)
{
    vexaAddError("", text);
    return vexaStore(code);
}

int scanFailed(SflHandle t, const std::string &name)
{
    const char *text = SFL_OP(t, sfl_error_msg)();
    return fail(2, name + ": instruction scan failed: " + (text ? text : ""));
}

// The verdict on a chain's capture: 0 when every device answers, else 5030 naming the first
// device from TDO that does not (an instrument's bits are never the one).
int verdict(const std::string &name, const std::vector<ChainDevice> &devices, const std::string &seen)
{
    std::vector<std::string> patterns;
    for (const ChainDevice &d : devices)
        patterns.push_back(d.capture);
    const std::string expected = expectedOf(devices);
    const int silent = chaincapture::firstSilent(patterns, seen);
    if (silent < 0)
        return vexaStore(0);
    const std::string chain = " (IR capture " + chaincapture::written(seen.substr(0, expected.size())) +
                              ", expected " + chaincapture::written(expected) + ")";
    const ChainDevice &seenIn = devices[static_cast<size_t>(silent)];
    // Over a connection path an instrument nearer TDO passes the device's bits on: a TDO it loses
    // shows first in that device's part, so both are named.
    const ChainDevice *instrument = nullptr;
    for (size_t k = 0; k < static_cast<size_t>(silent); ++k)
        if (devices[k].name.empty())
            instrument = &devices[k];
    if (instrument)
        return fail(kBroken, name + ": device " + seenIn.name + " on the connection path's " + seenIn.path +
                                 " does not answer, or the path's instrument of bits " + instrument->path +
                                 " between it and TDO lost its TDO" + chain);
    return fail(kBroken, name + ": device " + seenIn.name + " does not answer" + chain);
}

// The bits shifted in ahead of the instructions must come out right after the chain's capture: a
// TDO lost at a device whose own capture is not checked (an instrument of a connection path), or
// a chain longer or shorter than its devices, garbles them where every capture still looks right.
int tailVerdict(const std::string &name, const std::string &expected, const std::string &seen)
{
    if (seen.compare(expected.size(), kTailLength, kTail) == 0)
        return vexaStore(0);
    return fail(kBroken, name + ": the bits shifted in do not come out after " + std::to_string(expected.size()) +
                             " instruction bits (IR capture " + chaincapture::written(seen.substr(0, expected.size())) +
                             ", expected " + chaincapture::written(expected) + ")");
}

// The whole verdict on a chain: every device's capture, then the bits shifted in behind it.
int chainVerdict(const std::string &name, const std::vector<ChainDevice> &devices, const std::string &seen)
{
    if (const int r = verdict(name, devices, seen))
        return r;
    return tailVerdict(name, expectedOf(devices), seen);
}

// The static configuration of a channel: its IR_SHIFT vectors, or null.
const Shift_pattern *irShiftOf(const Tester_channel_def *record)
{
    const Static_config *s = record && record->interfaceDesc ? record->interfaceDesc->staticConfig : nullptr;
    return s && s->irShift && s->irShift->patterns && !s->irShift->patterns->isEmpty() ? s->irShift : nullptr;
}

// A tester TAP reached through a static configuration, in the middle of a run: its IR_SHIFT
// vectors are shifted again as the scan shifts them (each to Pause-IR, the one nearest TDO first,
// then to Run-Test/Idle),
// with capture, after the check's own bits (which come out behind the capture). A board TAP's
// vector must be the configuration's instruction of that board TAP, whose devices the GEN file
// describes; an instrument's literal bits are shifted as given.
int checkOverStaticPath(VizDatabase *db, const Shift_pattern *irShift, uint32_t tap, const std::string &name)
{
    // What the capture must show, vector by vector; the vectors are then shifted by the scans'
    // own walk (Viz_ShiftIrVector), which captures them here.
    const QStringList vectors = cnnShiftOrder(*irShift->patterns); // the one nearest TDO first
    std::vector<ChainDevice> devices;
    for (const QString &text : vectors) {
        const QByteArray bytes = text.toLatin1();
        if (bytes.startsWith("TAP")) {
            const int board = Viz_GetBoardTap(bytes.constData());
            VizConfigTap *ct = board > 0 ? Viz_ConfigTap(db->currentConfiguration, board) : nullptr;
            std::vector<ChainDevice> own;
            if (!ct || !chainDevices(board, own))
                return fail(kNotCheckable, name + ": the GEN file has no devices on " + bytes.toStdString());
            if (expectedOf(own).size() != ct->irLength)
                return fail(kNotCheckable, name + ": the GEN file's instruction registers do not make up " +
                                               bytes.toStdString() + "'s");
            for (ChainDevice &d : own)
                d.path = bytes.toStdString();
            devices.insert(devices.end(), own.begin(), own.end());
            continue;
        }
        // An instrument's own bits: their capture is not described anywhere.
        const size_t length = VizLiteralBits(bytes.toStdString()).size();
        if (length == 0 || length > SFL_SHORT_SCAN_MAX)
            return fail(kNotCheckable, name + ": the connection path's instruction vector " + bytes.toStdString() +
                                           " cannot be shifted");
        devices.push_back({"", std::string(length, 'X'), bytes.toStdString()});
    }
    SflHandle t = db->sfl;
    const std::vector<uint16_t> tail = VizBitsToWords(kTail);
    std::vector<uint16_t> tailOut(tail.size(), 0);
    if (SFL_OP(t, scan_to_pause_ir)(tap, tail.data(), static_cast<uint16_t>(kTailLength), tailOut.data()) != 0)
        return scanFailed(t, name);
    std::string seen = bitsOf(tailOut, kTailLength);
    for (const QString &text : vectors)
        if (Viz_ShiftIrVector(db, db->currentConfiguration, static_cast<int>(tap), text.toLatin1().constData(), &seen) !=
            0)
            return scanFailed(t, name);
    if (SFL_OP(t, move_to_state)(tap, kStateRti) != 0)
        return scanFailed(t, name);
    return chainVerdict(name, devices, seen);
}

// The check in the middle of a run (the project open and its database there).
int checkInPlace(uint32_t tap)
{
    VizModule &m = vizModule();
    VizDatabase *db = m.slot;
    const std::string name = "TAP" + std::to_string(tap);
    if (m.resetNeeded || !db->currentConfiguration)
        return vexaStore(0);
    if (m.pauseCount != -1 || m.changedMark(static_cast<int>(tap)))
        return fail(kNotCheckable, name + ": the chain cannot be checked in the middle of this run");
    int boardTap = static_cast<int>(tap);
    if (m.cnn) {
        const Tester_channel_def *record = m.cnn->channelOfTesterTap(static_cast<int>(tap));
        if (!record)
            return fail(kNotCheckable, name + ": no connection path leads to this TAP");
        if (record->interfaceDesc) {
            if (record->interfaceDesc->mdropConfig)
                return fail(kNotCheckable, name + ": the chain is reached through a multidrop configuration, "
                                                  "which the connection data give no instruction path to check");
            const Shift_pattern *irShift = irShiftOf(record);
            if (!irShift)
                return fail(kNotCheckable, name + ": the static configuration of this TAP has no instruction path");
            const int r = checkOverStaticPath(db, irShift, tap, name);
            if (r == 0 && m.fastMode && m.bufferingAvailable) {
                SFL_OP(db->sfl, scan_set_buffering)(SFL_BUFFERING_FLUSH_WAIT);
                SFL_OP(db->sfl, scan_set_buffering)(SFL_BUFFERING_ON);
            }
            return r;
        }
        boardTap = record->boardTap;
    }
    VizConfigTap *ct = Viz_ConfigTap(db->currentConfiguration, boardTap);
    if (!ct)
        return fail(kNotCheckable, name + ": the chain cannot be checked in the middle of this run");
    std::vector<ChainDevice> devices;
    if (!chainDevices(boardTap, devices))
        return fail(kNotCheckable, name + ": the GEN file has no devices on this TAP");
    const std::string expected = expectedOf(devices);
    if (expected.size() != ct->irLength)
        return fail(kNotCheckable, name + ": the GEN file's instruction registers do not make up this TAP's");

    // The check's own bits first, then the TAP's instructions: the last bits shifted are what the
    // instruction registers hold after it, and the check's bits come out behind the capture.
    const size_t length = kTailLength + expected.size();
    if (length > SFL_SHORT_SCAN_MAX)
        return fail(kNotCheckable, name + ": the chain is too long to be checked");
    std::vector<uint16_t> tdi = VizBitsToWords(kTail + bitsOf(ct->instructionData, ct->irLength)),
                          tdo(tdi.size(), 0);
    SflHandle t = db->sfl;
    int32_t r = SFL_OP(t, scan_ir)(tap, tdi.data(), static_cast<uint16_t>(length), tdo.data());
    if (r == 0 && m.fastMode && m.bufferingAvailable) {
        SFL_OP(t, scan_set_buffering)(SFL_BUFFERING_FLUSH_WAIT);
        SFL_OP(t, scan_set_buffering)(SFL_BUFFERING_ON);
    }
    if (r != 0)
        return scanFailed(t, name);
    const std::string seen = bitsOf(tdo, length);
    return chainVerdict(name, devices, seen);
}

} // namespace

// A scan whose data a tester TAP lost: the chain check where it stands names the device that does
// not answer, where it can (its text goes ahead of the scan's); one that passes or cannot check
// says nothing.
void vexaNameLostChains()
{
    VexaState &s = vexa();
    std::vector<int> taps;
    taps.swap(vizModule().dataLostTaps);
    for (const int tap : taps) {
        const std::string before = s.errorText;
        if (checkInPlace(static_cast<uint32_t>(tap)) != kBroken)
            s.errorText = before;
    }
}

extern "C" {

int vexa_CheckChain(uint32_t tap)
{
    VexaState &s = vexa();
    if (!s.initialised)
        return vexaStore(8);
    vexaClearResult();
    if (!s.vizHandle)
        return vexaStore(7);
    VizModule &m = vizModule();
    VizDatabase *db = m.slot;
    const std::string name = "TAP" + std::to_string(tap);
    int boardTap = static_cast<int>(tap);
    if (m.cnn) {
        const Tester_channel_def *record = m.cnn->channelOfTesterTap(static_cast<int>(tap));
        if (!record)
            return fail(2, name + ": no connection path leads to this TAP");
        // Before the first scan the path through an instrument is not set up: its start sequence
        // runs with that scan (vexa_CheckChainInPlace checks such a TAP once it has run).
        if (record->interfaceDesc)
            return fail(kNotCheckable, name + ": the chain is reached through an instrument and cannot be checked");
        boardTap = record->boardTap;
    }
    std::vector<ChainDevice> devices;
    if (!chainDevices(boardTap, devices))
        return fail(2, name + ": the GEN file has no devices on this TAP");

    const std::string expected = expectedOf(devices);
    const size_t length = expected.size() + kTailLength;
    if (length > SFL_SHORT_SCAN_MAX)
        return vexaStore(5010);
    std::string in(kTail);
    in.append(expected.size(), '1');
    std::vector<uint16_t> tdi = VizBitsToWords(in), tdo(tdi.size(), 0);

    SflHandle t = db->sfl;
    const auto u = static_cast<uint32_t>(tap);
    // Before the first scan of the project the TAP's state is not known: start from a reset. The
    // first scan of the project resets every TAP again.
    int32_t r = m.resetNeeded ? SFL_OP(t, tms_reset)(u) : 0;
    if (r == 0)
        r = SFL_OP(t, scan_ir)(u, tdi.data(), static_cast<uint16_t>(length), tdo.data());
    if (r == 0 && m.fastMode && m.bufferingAvailable) {
        SFL_OP(t, scan_set_buffering)(SFL_BUFFERING_FLUSH_WAIT);
        SFL_OP(t, scan_set_buffering)(SFL_BUFFERING_ON);
    }
    // After scans the devices are back in the instructions the project has given them.
    if (r == 0 && !m.resetNeeded && db->currentConfiguration)
        if (VizConfigTap *ct = Viz_ConfigTap(db->currentConfiguration, boardTap))
            r = SFL_OP(t, scan_ir)(u, ct->instructionData.data(), static_cast<uint16_t>(ct->irLength), nullptr);
    if (r != 0)
        return scanFailed(t, name);

    const std::string seen = bitsOf(tdo, length);
    return chainVerdict(name, devices, seen);
}

int vexa_CheckChainInPlace(uint32_t tap)
{
    VexaState &s = vexa();
    if (!s.initialised)
        return vexaStore(8);
    vexaClearResult();
    if (!s.vizHandle)
        return vexaStore(7);
    return checkInPlace(tap);
}

} // extern "C"
