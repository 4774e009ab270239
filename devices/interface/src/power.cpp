// Pod power, pod and TAP detection, activation, the board loop test and the controller reset.
#include "internal.h"

#include <qvplatform/clock.h>

#include <tovrel.h>

#include <array>
#include <cstdlib>

namespace rostrel {

namespace clk = qvp::clock;

namespace {

// The reset program: runs of equal bytes (value, count).
std::array<std::uint8_t, 123> makeResetProgram()
{
    struct Run {
        std::uint8_t value;
        int count;
    };
    // The counts add up to 123, the size of the array. Change the two together: missing bytes
    // would stay 0, and surplus ones are cut off by the bound in the loop.
    static const Run runs[] = {{0x81, 2},  {0xF1, 1}, {0x85, 1},  {0x81, 13}, {0xF3, 1}, {0x85, 1},
                               {0x81, 13}, {0xB1, 1}, {0x81, 10}, {0xB5, 1},  {0x81, 10}, {0xB3, 1},
                               {0x81, 30}, {0xB7, 1}, {0x81, 30}, {0xC7, 2},  {0x81, 5}};
    std::array<std::uint8_t, 123> program{};
    std::size_t at = 0;
    for (const Run& run : runs)
        for (int i = 0; i < run.count && at < program.size(); ++i)
            program[at++] = run.value;
    return program;
}

// A fresh TAP table of four entries; null when it cannot be allocated.
std::uint8_t* newTapTable(ControllerRecord& r)
{
    // The old table is dropped and its count cleared before the allocation, so a failure leaves an
    // empty table and no stale pointer. The caller has to fill the four bytes and store the
    // pointer in the record; until then the caller owns it.
    std::free(r.tapTypes);
    r.tapTypes = nullptr;
    r.tapCount = 0;
    return static_cast<std::uint8_t*>(std::malloc(4));
}

// For ISA and VXI boards detectPodType may stop without an answer. detectTapTypes then settles the
// pod type from the TAPs that answer the pin read.
bool readsPinsOnly(const ControllerRecord& r)
{
    return r.interfaceKind == kInterfaceIsa || r.interfaceKind == kInterfaceVxi;
}

} // namespace

const std::array<std::uint8_t, 123>& resetProgram()
{
    // Built on the first call and kept, so the returned reference stays valid for later calls.
    static const std::array<std::uint8_t, 123> program = makeResetProgram();
    return program;
}

// Writes a pattern to the high four bits of the clock range register and compares what comes back.
// State 0 means the bits came back rotated left by one, 2 means they came back inverted, and 1 is
// anything else. The state is written only when all register accesses succeed.
int checkBoardLoop(ControllerRecord& r, std::uint32_t* state)
{
    std::uint32_t x = 0, y = 0;
    if (readClockRange(r, &x))
        return 1;
    const std::uint32_t b = (x & 0x80) ? 0x10 : 0;
    // With bit 7 clear, bits 4 and 5 are forced on so that the pattern is never all zeros.
    if (!(x & 0x80))
        x |= 0x30;
    if (writeClockRange(r, x) || readClockRange(r, &y))
        return 1;
    // The old bit 7 re-enters at bit 4: 0x30 is expected back as 0x60, and 0x80 as 0x10. For 0x30
    // the inverted answer would be 0xC0.
    const std::uint32_t expected = (b + 2 * (x & 0xF0)) & 0xF0;
    if ((y & 0xF0) == expected)
        *state = 0;
    else if ((y & 0xF0) == (~x & 0xF0))
        *state = 2;
    else
        *state = 1;
    return 0;
}

// Pod code 3 while the extender's mode is unknown (a fresh open): either a pod of code 3, or a pod
// whose extender a run stopped midway left switched (detectPodType and detectTapTypes switch it and
// back within an open, and the mode is not kept on the controller), which would read 3 at every open
// after and be unusable (-1) until the pod is powered off and on. Switched over once, such a pod
// reads its own code (1 or 2) again: it is now in its power-on mode (1), and is detected afresh, as
// before the stopped run. A pod that still reads 3 is switched back and stays unusable (-1).
static int detectLeftSwitched(ControllerRecord& r)
{
    std::uint32_t value = 0;
    if (setPodExtender(r, 0) || writeConfigRegister(r, 0) || readConfigRegister(r, &value))
        return 1;
    if ((value & 3) == 1 || (value & 3) == 2) {
        // Storing mode 1 first also bounds the recursion: detectPodType comes back to this
        // function only while the mode is unknown.
        r.podExtenderMode = 1;
        return detectPodType(r);
    }
    r.podType = -1;
    if (setPodExtender(r, 1))
        return 1;
    // Marked unknown again, so that the next detection repeats the attempt.
    r.podExtenderMode = 0xFFFFFFFF;
    return 0;
}

// Works from the pod code in the low two bits of the configuration register. Controllers of type 0
// go through the board loop test first. A controller that fits neither branch keeps its podType,
// and the call still succeeds.
int detectPodType(ControllerRecord& r)
{
    std::uint32_t value = 0;
    if (isMember58x2(r.controllerType)) {
        if (writeConfigRegister(r, 0) || readConfigRegister(r, &value))
            return 1;
        switch (value & 3) {
        case 0: r.podType = 0; return 0;
        case 2: r.podType = 2; return 0;
        case 3:
            // Code 3 is a real pod type only with the extender known to be in mode 0. In another
            // known mode the pod is marked unusable.
            if (r.podExtenderMode != 0xFFFFFFFF) {
                r.podType = r.podExtenderMode == 0 ? 3 : -1;
                return 0;
            }
            return detectLeftSwitched(r);
        default: break;
        }
        if (r.family58x2 == 0) {
            r.podType = 1;
            return 0;
        }
        // Pod code 1 on the QV58x2 path: look again with the extender in mode 0.
        r.errorRegister |= 0x20;
        if (writeErrorRegister(r, r.errorRegister))
            return 1;
        // Kept so that the extender can be put back below. If the mode was unknown, setPodExtender
        // turns it into 1.
        const std::uint32_t remembered = r.podExtenderMode;
        if (setPodExtender(r, 0) || readConfigRegister(r, &value))
            return 1;
        // Code 0 at this second look leaves podType as it was.
        switch (value & 3) {
        case 1: r.podType = 1; break;
        case 2: r.podType = 2; break;
        case 3: r.podType = 3; break;
        default: break;
        }
        return setPodExtender(r, remembered);
    }
    if (r.controllerType == 0) {
        std::uint32_t state = 0;
        if (checkBoardLoop(r, &state))
            return 1;
        // A passed loop test settles on the fixed-level type without reading the configuration
        // register.
        if (state == 0) {
            r.podType = 0;
            return 0;
        }
        if (readsPinsOnly(r))
            return 0; // nothing more is known there
        if (readConfigRegister(r, &value))
            return 1;
        // Codes 2 and 3 are not usable with this controller and become -1.
        const std::uint32_t code = value & 3;
        r.podType = code == 0 ? 0 : code == 1 ? 1 : -1;
    }
    return 0;
}

// Replaces the TAP table according to podType, so detectPodType has to run first. Entries are 0 or
// 1 for programmable TAPs, 4 for fixed-level ones and 255 for a TAP that could not be read or gave
// another kind.
int detectTapTypes(ControllerRecord& r)
{
    switch (r.podType) {
    case -2:
    case -1:
    case 1: {
        std::uint8_t* table = newTapTable(r);
        if (!table)
            return 1;
        bool any = false;
        for (std::uint32_t t = 0; t < 4; ++t) {
            std::uint32_t code = 3;
            // A failed read doesn't end the detection; it only marks this TAP with 255.
            const bool read = readTapIoPins(r, t, nullptr, nullptr, &code) == 0;
            table[t] = read && code == 0 ? 0 : 255;
            any = any || table[t] == 0;
        }
        // On these boards a TAP of kind 0 is taken as evidence of a type 1 pod, whatever
        // detectPodType left.
        if (readsPinsOnly(r) && any)
            r.podType = 1;
        r.tapTypes = table;
        r.tapCount = 4;
        return 0;
    }
    // A fixed-level pod needs no pin reads; all four entries are simply 4.
    case 0: {
        std::uint8_t* table = newTapTable(r);
        if (!table)
            return 1;
        for (int t = 0; t < 4; ++t)
            table[t] = 4;
        r.tapTypes = table;
        r.tapCount = 4;
        return 0;
    }
    case 2:
    case 3: {
        std::uint8_t* table = newTapTable(r);
        if (!table)
            return 1;
        const std::uint32_t remembered = r.podExtenderMode;
        // The kinds are read with the extender in mode 0. If it cannot be switched, the table is
        // freed here, since the record doesn't hold it yet.
        if (setPodExtender(r, 0)) {
            std::free(table);
            return 1;
        }
        bool anyZero = false;
        for (std::uint32_t t = 0; t < 4; ++t) {
            std::uint32_t code = 3;
            const bool read = readTapIoPins(r, t, nullptr, nullptr, &code) == 0;
            table[t] = !read ? 255 : code == 1 ? 1 : code == 0 ? 0 : 255;
            anyZero = anyZero || table[t] == 0;
        }
        if (readsPinsOnly(r) && anyZero)
            r.podType = 1;
        // The result is kept and returned at the end, so the table is stored even when switching
        // back fails.
        const int restored = setPodExtender(r, remembered);
        if (anyZero) { // a pod with programmable TAPs: every TAP of kind 1 is one of kind 0
            r.podType = 1;
            for (int t = 0; t < 4; ++t)
                if (table[t] == 1)
                    table[t] = 0;
        }
        r.tapTypes = table;
        r.tapCount = 4;
        return restored;
    }
    default:
        std::free(r.tapTypes);
        r.tapTypes = nullptr;
        r.tapCount = 0;
        return 1;
    }
}

// The order matters: the type decides the supply select, and the TAP pins are read only after that
// has been written.
int detectPod(ControllerRecord& r)
{
    // Slot 0 is the one JDI_SetPodPowerOn starts after the second power stage.
    waitSettle(r, 0);
    if (detectPodType(r))
        return 1;
    // Bit 0x20 is set for types 1 to 3. For other types the remembered value is written as it
    // stands.
    if (r.podType >= 1 && r.podType <= 3)
        r.errorRegister |= 0x20;
    if (writeErrorRegister(r, r.errorRegister))
        return 1;
    return detectTapTypes(r);
}

// Loads the program at counter 0, sets the counter to 0 again so the run begins at its first byte,
// and starts it with control value 3. Then the status is polled until it reads 0, and the counter
// is left at 0.
int runResetProgram(ControllerRecord& r)
{
    const auto& program = resetProgram();
    if (writeCounterValue(r, 0, 0) || writeMemoryData(r, 0, std::uint32_t(program.size()), program.data())
        || writeCounterValue(r, 0, 0) || writeControlRegister(r, 3))
        return 1;
    startSettleNow(r, 7);
    waitSettle(r, 7);
    std::int64_t firstRead = -1;
    for (;;) {
        std::uint32_t status = 0;
        if (readStatusRegister(r, &status))
            return 1;
        const std::int64_t now = clk::nowMs();
        // The limit of 10000 ms runs from the end of the first status read, so a slow first read
        // doesn't use it up.
        if (firstRead < 0)
            firstRead = now;
        // Tested before the time limit, so a run found finished late still counts as a success.
        if (status == 0)
            break;
        if (now - firstRead > 10000)
            return 1; // the controller keeps running
        clk::yield();
    }
    return writeCounterValue(r, 0, 0);
}

// Pulses the control register 0, 1, 0, pauses and runs the reset program. The remembered values
// change only after all of that has succeeded; a failure leaves them as they were.
int resetController(ControllerRecord& r)
{
    std::uint32_t status = 0;
    if (writeControlRegister(r, 0) || writeControlRegister(r, 1) || writeControlRegister(r, 0)
        || readStatusRegister(r, &status))
        return 1;
    // Slot 31 is the first one waited for by the per-TAP pin calls.
    startSettleNow(r, 31);
    clk::sleepMs(200);
    if (runResetProgram(r))
        return 1;
    // The supply select (0x20) and the pod-active bit survive the reset; the other remembered bits
    // are dropped. These lines change only the copies in the record, not the registers.
    r.errorRegister &= 0x20;
    r.modeRegister &= 0x01;
    r.controlRegister = 0;
    r.podStatus = 0;
    // -2 means not determined, so the caller has to detect the pod again or set the type itself,
    // as JDI_ActivatePod does.
    r.podType = -2;
    return 0;
}

} // namespace rostrel

using namespace rostrel;

// On a 58x2 controller the power is switched on only if one of the two stage bits is missing.
// Detection follows in either case, so the call also refreshes the type and TAP table of a pod
// that was already on.
JDI_EXPORT uint32_t JDI_SetPodPowerOn(JDI_HANDLE handle)
{
    return gated(handle, 1, [](ControllerRecord& r) -> std::uint32_t {
        if (isMember58x2(r.controllerType)) {
            if (readPodRegister(r, &r.podStatus))
                return 1;
            if ((r.podStatus & 3) != 3) { // switched on in two stages
                // The values read back are dropped; only a failed read matters. The 400 ms pause
                // separates the first stage from the second.
                std::uint32_t ignored = 0;
                if (writePodRegister(r, 1) || readPodRegister(r, &ignored))
                    return 1;
                clk::sleepMs(400);
                if (writePodRegister(r, 3) || readPodRegister(r, &ignored))
                    return 1;
                // Must come before detectPod, which begins with a wait on this slot.
                startSettleNow(r, 0);
            }
        }
        if (detectPod(r))
            return 1;
        if (r.podType >= 1 && r.podType <= 3) {
            r.errorRegister |= 0x20;
            writeErrorRegister(r, r.errorRegister);
        }
        return 0;
    });
}

// The result is inverted with respect to the name: 1 means the pod is off, 0 that it has power. It
// is set to 0 before detection, so it holds that value even if detection fails.
JDI_EXPORT uint32_t JDI_PodPowered(JDI_HANDLE handle, uint32_t* powerOff)
{
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (!powerOff)
            return 1;
        if (r.controllerType != 0) {
            if (readPodRegister(r, &r.podStatus))
                return 1;
            // With both stage bits clear the pod is off and detection is skipped.
            if ((r.podStatus & 3) == 0) {
                *powerOff = 1;
                return 0;
            }
            *powerOff = 0;
            // Brings the remembered bits in line with the pod register before detectPod writes
            // them out: bit 7 goes to the supply select 0x20 and bit 6 to the pod-active bit. A
            // status of 0xC3 sets both.
            r.errorRegister = (r.errorRegister & ~0x20u) | ((r.podStatus >> 7) & 1) << 5;
            r.modeRegister = (r.modeRegister & ~0x01u) | ((r.podStatus >> 6) & 1);
            return detectPod(r) ? 1 : 0;
        }
        *powerOff = 0;
        // Controller type 0 is reported as powered without a check of the pod register.
        return detectPod(r) ? 1 : 0;
    });
}

// Writes the supply select before it sets the pod-active bit. Mode 1 forces the select on even for
// a fixed-level pod. What follows depends on the controller: a full reset, the reset program
// alone, or nothing more.
JDI_EXPORT uint32_t JDI_ActivatePod(JDI_HANDLE handle, uint32_t podMode)
{
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (podMode == 1 || (r.podType >= 1 && r.podType <= 3))
            r.errorRegister |= 0x20;
        else
            r.errorRegister &= ~0x20u;
        if (writeErrorRegister(r, r.errorRegister))
            return 1;
        r.modeRegister |= 1;
        if (writeModeRegister(r, r.modeRegister))
            return 1;
        if (r.controllerType == 0) {
            if (r.podType == 0) {
                if (resetController(r))
                    return 1;
                // resetController has just set the type to -2; the type known before the reset is
                // put back.
                r.podType = 0;
                return 0;
            }
        } else if (isMember58x2(r.controllerType)) {
            // Newer flash versions bring the controller up themselves.
            if ((r.flashVersion == 0 && readFlashVersion(r, nullptr)) || r.flashVersion >= 179)
                return 0;
        } else {
            // The remaining controllers need only the two register writes.
            return 0;
        }
        return runResetProgram(r) ? 1 : 0;
    });
}

// Where there is a pod register to ask, its bit 6 gives the answer, and a pod found active also
// sets the remembered bit. Controller type 0 answers from the remembered bit alone.
JDI_EXPORT uint32_t JDI_PodActivated(JDI_HANDLE handle, uint32_t* activated)
{
    // The output pointer is checked before gated, because the body writes through it without a
    // test.
    if (handle && !activated)
        return 2;
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (r.controllerType != 0) {
            if (readPodRegister(r, &r.podStatus))
                return 1;
            if (r.podStatus & 0x40) {
                r.modeRegister |= 1;
                *activated = 1;
            } else {
                *activated = 0;
            }
            return 0;
        }
        *activated = r.modeRegister & 1;
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_DeActivatePod(JDI_HANDLE handle)
{
    return gated(handle, 1, [](ControllerRecord& r) -> std::uint32_t {
        // The remembered value is cleared too; otherwise the next pin or level command would write
        // the pod-active bit back when it restores the mode.
        r.modeRegister = 0;
        return writeModeRegister(r, 0) ? 1 : 0;
    });
}

JDI_EXPORT uint32_t JDI_SetPodPowerOff(JDI_HANDLE handle)
{
    return gated(handle, 1, [](ControllerRecord& r) -> std::uint32_t {
        if (r.tckFrequencyKHz < 100)
            hrt_delay_do_direct(5000, 1); // the last slow clock edges die away
        if (isMember58x2(r.controllerType)) {
            if (writePodRegister(r, 0))
                return 1;
            // Without power the findings no longer hold: the type becomes undetermined, the
            // extender is back in its power-on mode 1, and the TAP table is released. Other
            // controllers keep theirs.
            r.podType = -2;
            r.podExtenderMode = 1;
            std::free(r.tapTypes);
            r.tapTypes = nullptr;
            r.tapCount = 0;
        }
        // The supply select is cleared for every controller, after the power where that can be
        // switched.
        r.errorRegister &= ~0x20u;
        return writeErrorRegister(r, r.errorRegister) ? 1 : 0;
    });
}

// Works from the caller's device record and leaves the TAP table to other calls. Controller type 0
// has no power to switch and succeeds at once; a type outside 58x2 gives 1.
JDI_EXPORT uint32_t JDI_EnablePod(JDI_HANDLE handle, DeviceInfo* device, uint32_t podMode)
{
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (!device)
            return 1;
        DeviceInfo& d = *device;
        if (d.controllerType == 0)
            return 0;
        if (!isMember58x2(d.controllerType))
            return 1;
        std::uint32_t value = 0;
        if (readPodRegister(r, &value))
            return 1;
        // Both stages are already on, so neither the registers nor the device record are touched.
        if ((value & 3) == 3)
            return 0;
        if (writePodRegister(r, 1))
            return 1;
        hrt_delay_do_direct(300000, 1);
        // This replaces the whole remembered value, not just bit 0x20. It is based on the pod type
        // recorded before the power came on.
        r.errorRegister = (d.podType == 1 || d.podType == 2 || podMode == 1) ? 0x20 : 0;
        writeErrorRegister(r, r.errorRegister);
        // The type can be refreshed only once the second stage is on.
        if (writePodRegister(r, 3) || !refreshDevicePodType(r, d))
            return 1;
        // Decided again with the type as it stands after the refresh, since the choice above used
        // the earlier one. Mode 1 has already set the bit.
        if ((d.podType == 1 || d.podType == 2) && podMode != 1) {
            r.errorRegister = 0x20;
            writeErrorRegister(r, r.errorRegister);
        }
        return 0;
    });
}

// Controllers outside 58x2 have no power switch here, so the call succeeds without a write.
JDI_EXPORT uint32_t JDI_DisablePod(JDI_HANDLE handle, const DeviceInfo* device)
{
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (!device)
            return 1;
        if (isMember58x2(device->controllerType) && writePodRegister(r, 0))
            return 1;
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_ResetController(JDI_HANDLE handle)
{
    return gated(handle, 10, [](ControllerRecord& r) -> std::uint32_t { return resetController(r) ? 10 : 0; });
}

JDI_EXPORT uint32_t JDI_ResetSystem(JDI_HANDLE handle)
{
    return JDI_ResetController(handle);
}

JDI_EXPORT uint32_t JDI_SwitchOffBoard(JDI_HANDLE handle)
{
    return gated(handle, 10, [](ControllerRecord& r) -> std::uint32_t {
        std::uint32_t value = 0;
        // Clears the pod-active bit and bits 4-7 and keeps the others: 0xF5 becomes 0x04. A serial
        // selection read back counts as 0. The remembered mode is not changed.
        if (readModeRegister(r, &value) || writeModeRegister(r, modeOfReadBack(value) & ~0xF1u))
            return 10;
        return 0;
    });
}

// The second argument is ignored. State 0 means the loop answered as expected, 2 that it answered
// inverted, and 1 anything else; the return value only tells whether the test could be run.
JDI_EXPORT uint32_t JDI_BoardValid(JDI_HANDLE handle, uint32_t, uint32_t* state)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!state)
            return 10;
        return checkBoardLoop(r, state) ? 10 : 0;
    });
}
