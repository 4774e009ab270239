// TAP I/O pins, the pod extender and TAP parallel mode, over the pod serial line.
#include "internal.h"

#include <qvplatform/clock.h>

namespace rostrel {

namespace clk = qvp::clock;

namespace {

// The pin read command: 0, 1, 0, 0, 1; then ten bits come back.
int startPinRead(ControllerRecord& r, std::uint32_t tapIndex)
{
    if (selectTap(r, tapIndex))
        return 1;
    // The pause falls between selecting the TAP and the first clocked bit. The write, extender and
    // parallel-mode commands make the same 5 ms pause.
    clk::sleepMs(5);
    for (int bit : {0, 1, 0, 0, 1})
        if (sendPodBit(r, tapIndex, bit))
            return 1;
    return 0;
}

// The pod's answer comes back in bit 0 of the mode register; the other bits are dropped. The
// caller's bit is written only when the read succeeds.
int sampleLine(ControllerRecord& r, int* bit)
{
    std::uint32_t value = 0;
    if (readModeRegister(r, &value))
        return 1;
    *bit = static_cast<int>(value & 1);
    return 0;
}

// TAP numbers start at 1 here, while the table starts at 0. Tap 0 has to be refused before the
// subtraction, which would wrap in unsigned arithmetic. When the result is false, kind is left as
// it was.
bool tapKindOf(const ControllerRecord& r, std::uint32_t tap, std::uint8_t* kind)
{
    if (tap < 1 || tap > 4 || !r.tapTypes || tap > r.tapCount)
        return false;
    *kind = r.tapTypes[tap - 1];
    return true;
}

// Slot 31 is started by resetController, slot 1 by the calls that program TAP voltages, and slot 0
// by switching on the pod power. The exported per-TAP pin calls go through all three before they
// touch a pin.
void waitPinSlots(ControllerRecord& r)
{
    waitSettle(r, 31);
    waitSettle(r, 1);
    waitSettle(r, 0);
}

// The fixed-level pod (0) and the undetermined or unusable types (-2 and -1) have no parallel
// mode.
bool parallelPod(const ControllerRecord& r)
{
    return r.podType == 1 || r.podType == 2 || r.podType == 3;
}

} // namespace

// Sends the six command bits, then four enable bits and four level bits, pin 0 first. Enables
// travel inverted: enable 3 with level 1 goes out as 0, 0, 1, 1 and then 1, 0, 0, 0. The TAP index
// starts at 0.
int writeTapIoPins(ControllerRecord& r, std::uint32_t tapIndex, std::uint32_t enable, std::uint32_t level)
{
    if (selectTap(r, tapIndex))
        return 1;
    clk::sleepMs(5);
    // The fifth bit is 0 for a write, where startPinRead sends 1. The eight entries not listed are
    // filled by the loop below.
    int bits[14] = {0, 1, 0, 0, 0, 0};
    for (int pin = 0; pin < 4; ++pin) {
        bits[6 + pin] = ((enable >> pin) & 1) ? 0 : 1;
        bits[10 + pin] = (level >> pin) & 1;
    }
    for (int bit : bits)
        if (sendPodBit(r, tapIndex, bit))
            return 1;
    // The last bit leaves the TAP selected with the clock high, so the remembered mode has to be
    // written back to end the command.
    return writeModeRegister(r, r.modeRegister);
}

// The ten bits are the TAP kind (two bits, high bit first), four inverted enables and four levels,
// pin 0 first. Bits 0, 1 give kind 1; enable bits 0, 1, 1, 1 give enable 1. Each output pointer
// may be null, which detectTapTypes uses to ask for the kind alone. Outputs are written only after
// the whole exchange has succeeded.
int readTapIoPins(ControllerRecord& r, std::uint32_t tapIndex, std::uint32_t* enable, std::uint32_t* level,
                  std::uint32_t* kind)
{
    if (startPinRead(r, tapIndex))
        return 1;
    int bits[10] = {};
    for (int& b : bits) // each bit read is sent back, so the pins stay as they are
        if (sampleLine(r, &b) || sendPodBit(r, tapIndex, b))
            return 1;
    if (writeModeRegister(r, r.modeRegister))
        return 1;
    std::uint32_t e = 0, l = 0;
    for (int pin = 0; pin < 4; ++pin) {
        e |= std::uint32_t(bits[2 + pin] ? 0 : 1) << pin;
        l |= std::uint32_t(bits[6 + pin]) << pin;
    }
    if (enable)
        *enable = e;
    if (level)
        *level = l;
    if (kind)
        *kind = std::uint32_t(2 * bits[0] + bits[1]);
    return 0;
}

// Reads the same ten bits as readTapIoPins, but packs them by arrival: bits 0-1 kind, 2-5 inverted
// enables, 6-9 levels. Where mask10 has a bit set, the bit of value10 is sent in its place;
// elsewhere the sample goes back unchanged. The samples therefore show the state before the
// change, and are stored only on success.
int exchangeTapIoPins(ControllerRecord& r, std::uint32_t tapIndex, std::uint32_t mask10, std::uint32_t value10,
                      std::uint32_t* samples10)
{
    if (startPinRead(r, tapIndex))
        return 1;
    std::uint32_t samples = 0;
    for (int i = 0; i < 10; ++i) {
        // The sample has to be taken before sendPodBit clocks this position, because an unmasked
        // position sends back that very sample.
        int sample = 0;
        if (sampleLine(r, &sample))
            return 1;
        samples |= std::uint32_t(sample) << i;
        const int out = ((mask10 >> i) & 1) ? int((value10 >> i) & 1) : sample;
        if (sendPodBit(r, tapIndex, out))
            return 1;
    }
    if (writeModeRegister(r, r.modeRegister))
        return 1;
    *samples10 = samples;
    return 0;
}

// The bits sent are the same for every mode, so the remembered mode decides whether a command is
// needed at all. It is updated only after the last write succeeds.
int setPodExtender(ControllerRecord& r, std::uint32_t mode)
{
    if (r.podExtenderMode == mode)
        return 0;
    // 0xFFFFFFFF stands for an unknown mode. A caller that saved it and now restores it gets mode
    // 1, the power-on mode.
    if (mode == 0xFFFFFFFF)
        mode = 1;
    std::uint32_t modeValue = 0, podValue = 0;
    if (readModeRegister(r, &modeValue))
        return 1;
    if (r.interfaceKind != kInterfaceIsa && readPodRegister(r, &podValue))
        return 1; // the ISA board has no pod register
    // 201 is 3 * 64 + 9, the select value of TAP index 3, the index the three bits below are sent
    // with.
    if (writeModeRegister(r, 201))
        return 1;
    clk::sleepMs(5);
    for (int bit : {1, 1, 0})
        if (sendPodBit(r, 3, bit))
            return 1;
    // 9 selects TAP index 0. The second write restores the mode read at the start, or 0 if a
    // serial selection was read, and sets bit 0 from bit 6 of the pod register: a pod value of
    // 0x40 gives 1.
    if (writeModeRegister(r, 9) || writeModeRegister(r, modeOfReadBack(modeValue) | ((podValue >> 6) & 1)))
        return 1;
    r.podExtenderMode = mode;
    return 0;
}

} // namespace rostrel

using namespace rostrel;

// Returns 10 when the TAP has no table entry or the transfer fails, and 1 when its kind is not
// programmable. The tap argument starts at 1.
JDI_EXPORT uint32_t JDI_SetTapIoPins(JDI_HANDLE handle, uint32_t tap, uint32_t enable, uint32_t level)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        waitPinSlots(r);
        std::uint8_t kind = 0;
        if (!tapKindOf(r, tap, &kind))
            return 10;
        if (kind != 0 && kind != 1)
            return 1;
        return writeTapIoPins(r, tap - 1, enable, level) ? 10 : 0;
    });
}

JDI_EXPORT uint32_t JDI_GetTapIoPins(JDI_HANDLE handle, uint32_t tap, uint32_t* enable, uint32_t* level)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!enable || !level)
            return 10;
        waitPinSlots(r);
        std::uint8_t kind = 0;
        if (!tapKindOf(r, tap, &kind))
            return 10;
        if (kind != 0 && kind != 1)
            return 1;
        // Read into locals, so the caller's values stay untouched if the transfer fails.
        std::uint32_t e = 0, l = 0;
        if (readTapIoPins(r, tap - 1, &e, &l, nullptr))
            return 10;
        *enable = e;
        *level = l;
        return 0;
    });
}

// Changes only the pins in the mask, in a single exchange that also returns their former levels. A
// TAP that isn't programmable gives 11 here, and a failed transfer 1.
JDI_EXPORT uint32_t JDI_RWTapIoPins(JDI_HANDLE handle, uint32_t tap, uint32_t mask, uint32_t enable, uint32_t level,
                                    uint32_t* result)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (tap < 1 || tap > 4 || !result)
            return 10;
        waitPinSlots(r);
        std::uint8_t kind = 0;
        if (!tapKindOf(r, tap, &kind))
            return 10;
        if (kind != 0 && kind != 1)
            return 11;
        const std::uint32_t pins = mask & 15;
        // Each masked pin selects its enable position (2-5) and its level position (6-9). Mask 1,
        // enable 1, level 1 gives mask10 0x44 and value10 0x78: position 2 sends 0, the inverted
        // enable, and position 6 sends 1. Positions 0 and 1 stay unmasked, so the kind bits are
        // echoed.
        const std::uint32_t mask10 = pins << 2 | pins << 6;
        const std::uint32_t value10 = (~enable & 15) << 2 | (level & 15) << 6;
        std::uint32_t samples = 0;
        if (exchangeTapIoPins(r, tap - 1, mask10, value10, &samples))
            return 1;
        *result = (samples >> 6) & pins; // the levels of the masked pins before the change
        return 0;
    });
}

// Each TAP has four bits in enable and level: 0x30 means pins 0 and 1 of TAP 2. TAPs outside the
// mask or of a kind other than 0 are skipped without an error. After a failure, the TAPs before it
// keep their new pins.
JDI_EXPORT uint32_t JDI_SetIoPins(JDI_HANDLE handle, DeviceInfo* device, uint32_t tapMask, uint32_t enable,
                                  uint32_t level)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!device)
            return 10;
        if (device->podType != 1)
            return 11;
        for (std::uint32_t t = 1; t <= 4; ++t) {
            if (!(tapMask & (1u << (t - 1))) || device->tapKind[t - 1] != 0)
                continue;
            const int shift = int(4 * (t - 1));
            if (writeTapIoPins(r, t - 1, (enable >> shift) & 15, (level >> shift) & 15))
                return 10;
        }
        return 0;
    });
}

// Both outputs are cleared first, so a skipped TAP reads as 0. A failure midway leaves the values
// of the TAPs already read.
JDI_EXPORT uint32_t JDI_GetIoPins(JDI_HANDLE handle, DeviceInfo* device, uint32_t tapMask, uint32_t* enable,
                                  uint32_t* level)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!device || !enable || !level)
            return 10;
        *enable = 0;
        *level = 0;
        if (device->podType != 1)
            return 11;
        for (std::uint32_t t = 1; t <= 4; ++t) {
            if (!(tapMask & (1u << (t - 1))) || device->tapKind[t - 1] != 0)
                continue;
            std::uint32_t e = 0, l = 0;
            if (readTapIoPins(r, t - 1, &e, &l, nullptr))
                return 10;
            const int shift = int(4 * (t - 1));
            *enable |= e << shift;
            *level |= l << shift;
        }
        return 0;
    });
}

// Only pod types 2 and 3 accept a mode; the others give 11.
JDI_EXPORT uint32_t JDI_SetPodExtenderMode(JDI_HANDLE handle, uint32_t mode)
{
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (r.podType != 2 && r.podType != 3)
            return 11;
        return setPodExtender(r, mode) ? 1 : 0;
    });
}

// Answers from memory without asking the pod. Types 0 and 1 have a fixed answer; for 2 and 3 the
// remembered mode is given, which is 0xFFFFFFFF while it is unknown.
JDI_EXPORT uint32_t JDI_GetPodExtenderMode(JDI_HANDLE handle, uint32_t* mode)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!mode)
            return 10;
        switch (r.podType) {
        case 0: *mode = 0; return 0;
        case 1: *mode = 1; return 0;
        case 2:
        case 3: *mode = r.podExtenderMode; return 0;
        default: return 11;
        }
    });
}

JDI_EXPORT uint32_t JDI_EnableTapParallelMode(JDI_HANDLE handle, uint32_t tap)
{
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (!parallelPod(r))
            return 11;
        if (tap < 1 || tap > 4)
            return 10;
        if (selectTap(r, tap - 1))
            return 1;
        clk::sleepMs(5);
        for (int bit : {1, 0, 1})
            if (sendPodBit(r, tap - 1, bit))
                return 1;
        // Mode 1 keeps the pod active and drops the serial select and TAP address, which leaves
        // bits 4-7 free for parallel data.
        return writeModeRegister(r, 1) ? 1 : 0;
    });
}

// No separate selectTap is needed, as each sendPodBit writes the TAP address along with its bit.
// The remembered mode then replaces the parallel one.
JDI_EXPORT uint32_t JDI_DisableTapParallelMode(JDI_HANDLE handle, uint32_t tap)
{
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (!parallelPod(r))
            return 11;
        if (tap < 1 || tap > 4)
            return 10;
        for (int bit : {0, 0, 0})
            if (sendPodBit(r, tap - 1, bit))
                return 1;
        return writeModeRegister(r, r.modeRegister) ? 1 : 0;
    });
}

// The low four bits of value go out in bits 4-7 with the pod-active bit set: 5 becomes 81. Bits 6
// and 7 hold the TAP address in serial mode but data here, so no TAP is named. The answer is bit 0
// of the read-back.
JDI_EXPORT uint32_t JDI_WriteTapParallelMode(JDI_HANDLE handle, uint32_t value, uint32_t* result)
{
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (!parallelPod(r))
            return 11;
        if (!result)
            return 10;
        std::uint32_t line = 0;
        if (writeModeRegister(r, (value & 15) * 16 + 1) || readModeRegister(r, &line))
            return 1;
        *result = line & 1;
        return 0;
    });
}
