// The functional-test scan interface's chain check: one instruction scan of a tester TAP whose
// capture must show the IR_CAPTURE pattern of every device of the TAP, then the bits shifted in.
#include "vexastate.h"

#include "cnn/cnndata.h"
#include "viz/vizdatabase.h"

#include <opvarn/opvarn.h>

#include <string>
#include <vector>

namespace {

// Bits shifted in ahead of the ones that leave every device in BYPASS: they must come out of TDO
// right after the capture, so a chain that is longer or shorter than its devices fails too.
constexpr char kTail[] = "00101101";
constexpr size_t kTailLength = sizeof kTail - 1;

struct ChainDevice
{
    std::string name;    // the device's full name, else its GEN name
    std::string capture; // shift order: the bit nearest TDO first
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

// The devices of a board TAP from TDO to TDI, with their capture patterns; false when the GEN
// file cannot be read or does not have the TAP.
bool chainDevices(int boardTap, std::vector<ChainDevice> &devices)
{
    const uint32_t gen = GenRead(vexa().genFileSpec.c_str(), nullptr);
    if (!gen)
        return false;
    bool found = GenSelectTap(gen, boardTap) == 1;
    for (int32_t c = found ? GenFirstComponent(gen) : -1; c > 0; c = GenNextComponent(gen)) {
        const char *name = GenComponentName(gen);
        const char *capture = GenComponentIrCapture(gen);
        const int32_t length = GenComponentIrLength(gen);
        if (!name || !capture || length < 2) {
            found = false;
            break;
        }
        // Bits the file leaves out are unknown, but the two nearest TDO are 01 in every device.
        std::string pattern(capture);
        pattern.resize(static_cast<size_t>(length), 'X');
        if (pattern.find_first_not_of('X') == std::string::npos)
            pattern.replace(0, 2, "10");
        devices.push_back({deviceName(name), pattern});
    }
    GenDestroy(gen);
    return found && !devices.empty();
}

bool matches(const std::string &expected, const std::string &seen)
{
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != 'X' && expected[i] != seen[i])
            return false;
    return true;
}

// A shift-order text as the BSDL writes a register: the bit nearest TDO last.
std::string written(const std::string &shiftOrder)
{
    return std::string(shiftOrder.rbegin(), shiftOrder.rend());
}

int fail(int code, const std::string &text)
{
    vexaAddError("", text);
    return vexaStore(code);
}

} // namespace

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
        // A path through an instrument shifts its own bits, which the GEN file does not describe.
        if (record->interfaceDesc)
            return fail(5031, name + ": the chain is reached through an instrument and cannot be checked");
        boardTap = record->boardTap;
    }
    std::vector<ChainDevice> devices;
    if (!chainDevices(boardTap, devices))
        return fail(2, name + ": the GEN file has no devices on this TAP");

    std::string expected;
    for (const ChainDevice &d : devices)
        expected += d.capture;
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
    if (r != 0) {
        const char *text = SFL_OP(t, sfl_error_msg)();
        return fail(2, name + ": instruction scan failed: " + (text ? text : ""));
    }

    std::string seen(length, '0');
    for (size_t i = 0; i < length; ++i)
        if (tdo[i / 16] & (1u << (i % 16)))
            seen[i] = '1';
    const std::string chain = " (IR capture " + written(seen.substr(0, expected.size())) + ", expected " +
                              written(expected) + ")";
    size_t at = 0;
    for (const ChainDevice &d : devices) {
        if (!matches(d.capture, seen.substr(at, d.capture.size())))
            return fail(5030, name + ": device " + d.name + " does not answer" + chain);
        at += d.capture.size();
    }
    if (seen.compare(expected.size(), kTailLength, kTail) != 0)
        return fail(5030, name + ": the bits shifted in do not come out after " + std::to_string(expected.size()) +
                              " instruction bits" + chain);
    return vexaStore(0);
}

int vexa_CheckChainInPlace(uint32_t tap)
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
    if (m.resetNeeded || !db->currentConfiguration)
        return vexaStore(0);
    VizConfigTap *ct = Viz_ConfigTap(db->currentConfiguration, static_cast<int>(tap));
    if (m.cnn || !ct || m.pauseCount != -1 || m.changedMark(static_cast<int>(tap)))
        return fail(5031, name + ": the chain cannot be checked in the middle of this run");
    std::vector<ChainDevice> devices;
    if (!chainDevices(static_cast<int>(tap), devices))
        return fail(5031, name + ": the GEN file has no devices on this TAP");
    std::string expected;
    for (const ChainDevice &d : devices)
        expected += d.capture;
    if (expected.size() != ct->irLength)
        return fail(5031, name + ": the GEN file's instruction registers do not make up this TAP's");

    SflHandle t = db->sfl;
    std::vector<uint16_t> tdo(ct->instructionData.size(), 0);
    int32_t r = SFL_OP(t, scan_ir)(tap, ct->instructionData.data(), static_cast<uint16_t>(ct->irLength), tdo.data());
    if (r == 0 && m.fastMode && m.bufferingAvailable) {
        SFL_OP(t, scan_set_buffering)(SFL_BUFFERING_FLUSH_WAIT);
        SFL_OP(t, scan_set_buffering)(SFL_BUFFERING_ON);
    }
    if (r != 0) {
        const char *text = SFL_OP(t, sfl_error_msg)();
        return fail(2, name + ": instruction scan failed: " + (text ? text : ""));
    }
    std::string seen(expected.size(), '0');
    for (size_t i = 0; i < seen.size(); ++i)
        if (tdo[i / 16] & (1u << (i % 16)))
            seen[i] = '1';
    const std::string chain = " (IR capture " + written(seen) + ", expected " + written(expected) + ")";
    size_t at = 0;
    for (const ChainDevice &d : devices) {
        if (!matches(d.capture, seen.substr(at, d.capture.size())))
            return fail(5030, name + ": device " + d.name + " does not answer" + chain);
        at += d.capture.size();
    }
    return vexaStore(0);
}

} // extern "C"
