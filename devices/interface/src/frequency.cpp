// The test clock: frequency to register values (registers 6, the divider, and 7, the range), the
// programming and checking of them, and the frequency they give.
#include "internal.h"

#include <algorithm>

namespace rostrel {

namespace {

// One register pair before the clock mode is mixed in. checkClockHz compares these fields with the
// registers, so they hold exactly what the divider and range bits should read.
struct ClockSettings {
    std::uint32_t divider;
    std::uint32_t range; // QV58x2: prescaler code; QV5820: range 0-7
};

// QV58x2: the largest prescaler 2^e that keeps the divider within 82 to 256 steps of 200 kHz.
ClockSettings clockSettings58x2(std::uint32_t hertz)
{
    // Meant for 1000 Hz to 51.2 MHz. At 1000 Hz the prescaler 2^14 gives 82 steps, the lowest
    // count accepted; above 51.2 MHz q is 0 and no prescaler fits.
    const std::uint64_t f = hertz;
    // 51200000 is 256 steps of 200 kHz, so a prescaler p no larger than q keeps f * p within 256
    // steps.
    const std::uint64_t q = 51200000 / f;
    std::uint64_t t = 0;
    std::uint32_t code = 0;
    for (int e = 14; e >= 0; --e) {
        const std::uint64_t p = std::uint64_t(1) << e;
        if (p > q)
            continue;
        // Steps of 200 kHz in the prescaled frequency, rounded down from the top of the 1 Hz
        // interval that starts at f. For 10 MHz q is 5, so p is 4 and t is 40000003 / 200000 = 200
        // with code 2.
        t = ((f + 1) * p - 1) / 200000;
        code = static_cast<std::uint32_t>(e);
        if (t > 81 && t < 257)
            break;
    }
    // The divider register holds the step count less one; readClockKHz adds it back. 10 MHz gives
    // 199 and code 2, and (199 + 1) * 200 >> 2 is 10000 kHz again.
    return {static_cast<std::uint32_t>(t - 1), code};
}

// QV5820: k in kHz, a multiple of 100.
ClockSettings clockSettings5820(std::int32_t k)
{
    // A step of 100 kHz is worth 1 divider unit in range 0 and doubles with each range, up to 64
    // in range 6. 20000 gives 56 in range 0, 10000 gives 56 in range 1 and 1000 gives 96 in range
    // 4. clockKHz5820 inverts these formulas, so the two must change together.
    if (k > 12500)
        return {static_cast<std::uint32_t>((25000 - k) / 100 + 6), 0};
    if (k > 6200)
        return {static_cast<std::uint32_t>(((12500 - k) / 100) * 2 + 6), 1};
    if (k > 3100)
        return {static_cast<std::uint32_t>(((6200 - k) / 100) * 4 + 8), 2};
    if (k > 1500)
        return {static_cast<std::uint32_t>(((3100 - k) / 100) * 8 + 8), 3};
    if (k > 700)
        return {static_cast<std::uint32_t>(((1500 - k) / 100 + 1) * 16), 4};
    if (k > 300)
        return {static_cast<std::uint32_t>(((700 - k) / 100 + 1) * 32), 5};
    if (k > 100)
        return {static_cast<std::uint32_t>(((300 - k) / 100 + 1) * 64), 6};
    return {128, 7};
}

// The inverse of clockSettings5820: the offset comes off, the rest is divided by the units per
// step and taken from the top of the range. For a = 96 in range 4, (96 - 16) / 16 is 5, and 15 - 5
// gives 1000 kHz.
std::int32_t clockKHz5820(std::int32_t a, std::uint32_t range)
{
    switch (range & 7) {
    case 0: return (256 - a) * 100;
    case 1: return (125 - (a - 6) / 2) * 100;
    case 2: return (62 - (a - 8) / 4) * 100;
    case 3: return (31 - (a - 8) / 8) * 100;
    case 4: return (15 - (a - 16) / 16) * 100;
    case 5: return (7 - (a - 32) / 32) * 100;
    case 6: return (3 - (a - 64) / 64) * 100;
    default: return 100;
    }
}

// The register values for a frequency: register 6, register 7.
bool registerValues(const ControllerRecord& r, std::uint32_t clockMode, std::uint32_t hertz, std::uint32_t* r6,
                    std::uint32_t* r7, ClockSettings* settings)
{
    // False means the controller type has no known clock; both callers turn that into a failure
    // before touching a register.
    if (isMember58x2(r.controllerType)) {
        *settings = clockSettings58x2(std::max<std::uint32_t>(hertz, 1));
        *r6 = settings->divider & 0xFF;
        *r7 = clockMode == 1 ? 15 : (settings->range & 15);
        return true;
    }
    if (r.controllerType == 0) {
        // Rounds down to a multiple of 100 kHz, the finest step of this controller: 2,550,000 Hz
        // becomes 2500. The clock mode goes into bit 3 of register 7, so 10 MHz in mode 1 gives
        // divider 56 and register 7 = 9.
        const auto k = static_cast<std::int32_t>(((hertz / 1000) / 100) * 100);
        *settings = k <= 12500 ? clockSettings5820(k)
                               : ClockSettings{static_cast<std::uint32_t>((25000 - k) / 100 + 6), 0};
        *r6 = settings->divider & 0xFF;
        *r7 = (clockMode & 1) * 8 + (settings->range & 7);
        return true;
    }
    return false;
}

int program(ControllerRecord& r, std::uint32_t r6, std::uint32_t r7)
{
    // The divider goes out before the range, and a failed divider write leaves the range
    // untouched.
    if (writeClockDivider(r, r6) || writeClockRange(r, r7))
        return 1;
    // The settle period starts only once both registers are written.
    startSettleNow(r, 3);
    return 0;
}

// A maximum of -1 marks a type without a known clock; setForController refuses it. frequencyRange
// in information.cpp reports the same figures, so a change belongs in both.
void limits(std::int32_t type, std::int32_t* minimum, std::int32_t* maximum)
{
    if (type == 0) {
        *minimum = 100;
        *maximum = 25000;
    } else if (isMember58x2(type)) {
        *minimum = 1;
        *maximum = 40000;
    } else {
        *minimum = -1;
        *maximum = -1;
    }
}

// The kHz argument of the exports to hertz. Frequencies below 1 kHz are refused by every export:
// no controller runs there, and a frequency of 0 would divide by zero.
std::uint32_t toHertz(std::int32_t kHz)
{
    // The product is formed in 64 bits and capped, since from 4294968 kHz on it no longer fits in
    // 32 bits.
    return static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t(kHz) * 1000, 0xFFFFFFFF));
}

using ClockOperation = int (*)(ControllerRecord&, std::uint32_t, std::uint32_t);

// Shared by the set and check exports, which differ only in op. Result 11 means a frequency below
// the minimum, 10 any other failure.
std::uint32_t setForController(JDI_HANDLE handle, std::uint32_t clockMode, std::int32_t frequencyKHz, ClockOperation op)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        std::int32_t minimum = 0, maximum = 0;
        limits(r.controllerType, &minimum, &maximum);
        if (maximum < 1)
            return 10; // no clock to program on an unidentified controller
        if (frequencyKHz < 1 || frequencyKHz < minimum)
            return 11;
        // Too high a request is lowered to the maximum, not refused: 60000 on a QV58x2 runs at
        // 40000. The record keeps the lowered value, and keeps it even if op then fails.
        r.tckFrequencyKHz = std::min(frequencyKHz, maximum);
        return op(r, clockMode, toHertz(r.tckFrequencyKHz)) ? 10 : 0;
    });
}

std::uint32_t setForDevice(JDI_HANDLE handle, const DeviceInfo* device, std::uint32_t clockMode,
                           std::int32_t frequencyKHz, ClockOperation op)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!device)
            return 10;
        // Unlike setForController, this refuses a frequency above the maximum and leaves
        // tckFrequencyKHz alone. A device of unknown type has -1 as its maximum, so every
        // frequency is refused with 11.
        if (frequencyKHz < 1 || frequencyKHz < device->minFrequencyKHz || frequencyKHz > device->maxFrequencyKHz)
            return 11;
        return op(r, clockMode, toHertz(frequencyKHz)) ? 10 : 0;
    });
}

} // namespace

int setClockHz(ControllerRecord& r, std::uint32_t clockMode, std::uint32_t hertz)
{
    std::uint32_t r6 = 0, r7 = 0;
    ClockSettings settings{};
    if (!registerValues(r, clockMode, hertz, &r6, &r7, &settings) || program(r, r6, r7))
        return 1;
    startSettleNow(r, 3); // started again now that the clock is programmed
    return 0;
}

// Writes the registers only when they differ from the wanted values, so a clock that is already
// right keeps running and no new settle period starts. If either register cannot be read, nothing
// is written.
int checkClockHz(ControllerRecord& r, std::uint32_t clockMode, std::uint32_t hertz)
{
    std::uint32_t r6 = 0, r7 = 0, now6 = 0, now7 = 0;
    ClockSettings settings{};
    if (!registerValues(r, clockMode, hertz, &r6, &r7, &settings))
        return 1;
    if (readClockRange(r, &now7) || readClockDivider(r, &now6))
        return 1;
    bool same;
    if (isMember58x2(r.controllerType)) {
        const std::uint32_t code = (now7 & 15) < 15 ? (now7 & 15) : (now7 & 7);
        same = ((now7 & 15) == 15) == (clockMode == 1) && now6 == (settings.divider & 0xFF) && code == settings.range;
    } else {
        same = ((now7 >> 3) & 1) == clockMode && now6 == (settings.divider & 0xFF) && (now7 & 7) == settings.range;
    }
    if (same)
        return 0;
    return program(r, r6, r7);
}

// Works from the registers, not from tckFrequencyKHz, so it shows what is really programmed. The
// result is 0 kHz whenever the call fails.
int readClockKHz(ControllerRecord& r, std::uint32_t* kHz)
{
    *kHz = 0;
    std::uint32_t r6 = 0, r7 = 0;
    if (readClockRange(r, &r7) || readClockDivider(r, &r6))
        return 1;
    if (isMember58x2(r.controllerType)) {
        // The code is a power of two to divide by, and the shift drops fractions of a kHz: divider
        // 81 with code 14 gives 16400 >> 14 = 1.
        const std::uint32_t c = (r7 & 15) < 15 ? (r7 & 15) : (r7 & 7);
        *kHz = ((r6 + 1) * 200) >> c;
        return 0;
    }
    if (r.controllerType == 0) {
        *kHz = static_cast<std::uint32_t>(clockKHz5820(static_cast<std::int32_t>(r6), r7 & 7));
        return 0;
    }
    return 1;
}

} // namespace rostrel

using namespace rostrel;

JDI_EXPORT uint32_t JDI_SetCtrlFrequency(JDI_HANDLE handle, uint32_t clockMode, int32_t frequencyKHz)
{
    return setForController(handle, clockMode, frequencyKHz, setClockHz);
}

JDI_EXPORT uint32_t JDI_CheckCtrlFrequency(JDI_HANDLE handle, uint32_t clockMode, int32_t frequencyKHz)
{
    return setForController(handle, clockMode, frequencyKHz, checkClockHz);
}

JDI_EXPORT uint32_t JDI_SetFrequency(JDI_HANDLE handle, const DeviceInfo* device, uint32_t clockMode,
                                     int32_t frequencyKHz)
{
    return setForDevice(handle, device, clockMode, frequencyKHz, setClockHz);
}

JDI_EXPORT uint32_t JDI_CheckFrequency(JDI_HANDLE handle, const DeviceInfo* device, uint32_t clockMode,
                                       int32_t frequencyKHz)
{
    return setForDevice(handle, device, clockMode, frequencyKHz, checkClockHz);
}

JDI_EXPORT uint32_t JDI_GetCurrentFrequency(JDI_HANDLE handle, uint32_t* frequencyKHz)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!frequencyKHz)
            return 10;
        return readClockKHz(r, frequencyKHz) ? 10 : 0;
    });
}
