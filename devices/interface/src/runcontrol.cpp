// Run control, modes, errors and the settle timers.
#include "internal.h"

#include <tovrel.h>

namespace rostrel {

namespace {

// Settle slots: number, entry of settleAlarms, time, unit of the alarm.
struct Slot {
    // The number is the name callers use and is sparse, while the entry is the dense index into
    // settleAlarms: slot 15 keeps its alarm in settleAlarms[4].
    int number;
    int entry;
    std::uint32_t milliseconds; // 0: from the test clock (microseconds)
};
// Each slot needs an entry of its own, because two slots sharing one would wait on and free each
// other's alarm. A new slot also needs settleAlarms to have room for its entry.
constexpr Slot kSlots[] = {{0, 0, 300}, {1, 1, 150}, {3, 2, 250}, {7, 3, 0}, {15, 4, 0}, {31, 5, 500}};

// Returns null for a number not in the table. The callers turn that into a result of their own: no
// time, nothing started, or 1 from waitSettle.
const Slot* findSlot(int number)
{
    for (const Slot& s : kSlots)
        if (s.number == number)
            return &s;
    return nullptr;
}

// One test clock period in microseconds: (f + 999) / f.
std::uint32_t clockPeriodUs(const ControllerRecord& r)
{
    // A frequency of zero or below counts as 1 kHz, which keeps the division valid and gives the
    // longest period, 1000 microseconds.
    const std::uint32_t f = r.tckFrequencyKHz < 1 ? 1u : static_cast<std::uint32_t>(r.tckFrequencyKHz);
    // This is 1000 / f rounded up, so a settle time never comes out shorter than the clock needs:
    // 300 kHz gives 1299 / 300 = 4, and 8000 kHz gives 1.
    return (f + 999) / f;
}

} // namespace

// The result is in microseconds for every slot, including those the table keeps in milliseconds;
// an unknown slot gives 0.
std::uint32_t slotTimeUs(const ControllerRecord& r, int slot)
{
    const Slot* s = findSlot(slot);
    if (!s)
        return 0;
    if (s->milliseconds)
        return s->milliseconds * 1000;
    // Only slots 7 and 15 have no fixed time. At 300 kHz slot 7 takes one period of 4 microseconds
    // and slot 15 takes six, 24 microseconds.
    return slot == 15 ? 6 * clockPeriodUs(r) : clockPeriodUs(r);
}

// Either arms the slot's alarm and returns at once, leaving the wait to a later waitSettle, or
// spends the whole settle time here. The result is 0 on every path, so it doesn't tell which
// happened.
int startSettle(ControllerRecord& r, std::int16_t alarmsAvailable, int slot)
{
    const Slot* s = findSlot(slot);
    if (!s)
        return 0;
    const bool inMs = s->milliseconds != 0;
    // The count goes with the unit chosen for the alarm: milliseconds straight from the table,
    // otherwise the microseconds worked out from the test clock.
    const std::uint32_t count = inMs ? s->milliseconds : slotTimeUs(r, slot);
    if (alarmsAvailable > 0) {
        std::uint16_t& alarm = r.settleAlarms[s->entry];
        // Zero means that the slot holds no alarm. An alarm left from an earlier start is reset
        // and reused, so a slot never holds more than one.
        if (alarm) {
            hrt_alarm_reset(alarm);
        } else {
            alarm = hrt_alarm_alloc(inMs ? HRT_UNIT_MILLISECONDS : HRT_UNIT_MICROSECONDS);
            hrt_alarm_set(alarm, count, 0);
        }
        return 0;
    }
    // No alarm to be had: the settle time passes here and now.
    hrt_delay_do_direct(inMs ? count * 1000 : count, 1);
    return 0;
}

int startSettleNow(ControllerRecord& r, int slot)
{
    return startSettle(r, static_cast<std::int16_t>(hrt_alarm_avail()), slot);
}

// The other half of startSettle. A slot without an alarm returns 0 at once, either because nothing
// was started or because the time was already spent in the delay; 1 means an unknown slot.
int waitSettle(ControllerRecord& r, int slot)
{
    const Slot* s = findSlot(slot);
    if (!s)
        return 1;
    std::uint16_t& alarm = r.settleAlarms[s->entry];
    if (alarm) {
        hrt_alarm_wait(alarm);
        hrt_alarm_free(alarm);
        // Zero marks the slot as empty, so the next startSettle allocates a new alarm and doesn't
        // reset the freed one.
        alarm = 0;
    }
    return 0;
}

} // namespace rostrel

using namespace rostrel;

namespace {

// Sets the bits of a shadow that the mask selects from the value, then writes the register.
std::uint32_t setField(ControllerRecord& r, std::uint32_t ControllerRecord::*shadow, Reg reg, std::uint32_t mask,
                       std::uint32_t value)
{
    // With shadow 0x53, mask 0x0C and value 0x08 the result is 0x5B. Value bits outside the mask
    // are dropped, so callers pass a mode already shifted to its place; an unshifted 1 with this
    // mask would clear both bits.
    r.*shadow = (r.*shadow & ~mask) | (value & mask);
    return writeRegister(r, reg, r.*shadow) ? 10 : 0;
}

} // namespace

JDI_EXPORT uint32_t JDI_StartController(JDI_HANDLE handle)
{
    return gated(handle, 10, [](ControllerRecord& r) -> std::uint32_t {
        r.controlRegister |= 3;
        // Settle times still running must end before the start bits reach the controller. Slots
        // without an alarm cost nothing here.
        waitSettle(r, 31);
        waitSettle(r, 1);
        waitSettle(r, 0);
        waitSettle(r, 3);
        if (writeControlRegister(r, r.controlRegister))
            return 10;
        // The status can't be relied on until a clock period after the start;
        // JDI_GetControllerStatus waits for this slot before it reads.
        startSettleNow(r, 7);
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_StopController(JDI_HANDLE handle)
{
    return gated(handle, 10, [](ControllerRecord& r) -> std::uint32_t {
        // Clears the two bits that JDI_StartController sets and leaves the mode fields of the same
        // shadow alone.
        r.controlRegister &= ~3u;
        return writeControlRegister(r, r.controlRegister) ? 10 : 0;
    });
}

JDI_EXPORT uint32_t JDI_BootController(JDI_HANDLE handle, uint32_t select)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        // The order matters: the config value goes first, then bit 1 of the control register is
        // pulsed 0, 2, 0. The chain stops at the first write that fails. A select of 2 is written
        // as 16, since it starts at bit 3.
        if (writeConfigRegister(r, select * 8) || writeControlRegister(r, 0) || writeControlRegister(r, 2)
            || writeControlRegister(r, 0))
            return 10;
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_GetControllerStatus(JDI_HANDLE handle, uint32_t* status)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!status)
            return 10;
        // Lets the clock period begun by JDI_StartController run out, so that the status read
        // belongs to the started controller.
        waitSettle(r, 7);
        if (readStatusRegister(r, &r.statusValue))
            return 10;
        // A reading of zero in both bits counts as stopped only if a second read confirms it. If
        // the second one shows a bit set, that newer value is reported.
        if ((r.statusValue & 3) == 0) {
            if (readStatusRegister(r, &r.statusValue))
                return 10;
            if ((r.statusValue & 3) == 0) { // stopped: memories may be read after six clock periods
                startSettleNow(r, 15);
                // An extra delay on top of the slot 15 alarm, which readMemoryData waits for. At
                // 300 kHz it is 2 * 4 + 32 = 40 microseconds.
                hrt_delay_do_direct(2 * slotTimeUs(r, 7) + 32, 1);
                // The controller stopped by itself, so the start bits leave the shadow too;
                // otherwise the next mode change through setField would write them again and
                // restart it.
                r.controlRegister &= ~3u;
            }
        }
        *status = r.statusValue & 3;
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_SetRunMode(JDI_HANDLE handle, uint32_t mode)
{
    return gated(handle, 10, [&](ControllerRecord& r) {
        // The mode sits in bits 2 and 3, so the values that have an effect are 0, 4, 8 and 12.
        return setField(r, &ControllerRecord::controlRegister, Reg::Control, 0x0C, mode);
    });
}

JDI_EXPORT uint32_t JDI_SetRepeaterMode(JDI_HANDLE handle, uint32_t mode)
{
    return gated(handle, 10, [&](ControllerRecord& r) {
        return setField(r, &ControllerRecord::controlRegister, Reg::Control, 0x30, mode);
    });
}

JDI_EXPORT uint32_t JDI_SetImmMode(JDI_HANDLE handle, uint32_t mode)
{
    return gated(handle, 10, [&](ControllerRecord& r) {
        return setField(r, &ControllerRecord::controlRegister, Reg::Control, 0xC0, mode);
    });
}

JDI_EXPORT uint32_t JDI_GetError(JDI_HANDLE handle, uint32_t* error)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!error)
            return 10;
        if (readErrorRegister(r, &r.errorValue))
            return 10;
        *error = r.errorValue & 0xFF;
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_ClearError(JDI_HANDLE handle, uint32_t mask)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        // Error bits are cleared by writing them as 0. The shadow also holds the field of
        // JDI_SetVPPMode, so a mask with bits in 0xC0 clears that mode as well.
        r.errorRegister &= ~mask;
        return writeErrorRegister(r, r.errorRegister) ? 10 : 0;
    });
}

JDI_EXPORT uint32_t JDI_SetVPPMode(JDI_HANDLE handle, uint32_t mode)
{
    return gated(handle, 10, [&](ControllerRecord& r) {
        return setField(r, &ControllerRecord::errorRegister, Reg::Error, 0xC0, mode);
    });
}

JDI_EXPORT uint32_t JDI_SetTapEnable(JDI_HANDLE handle, uint32_t mask)
{
    return gated(handle, 10, [&](ControllerRecord& r) {
        return setField(r, &ControllerRecord::modeRegister, Reg::Mode, 0xF0, mask);
    });
}

JDI_EXPORT uint32_t JDI_GetTapEnable(JDI_HANDLE handle, uint32_t* mask)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!mask)
            return 10;
        // The reading goes to modeValue and not to the modeRegister shadow, so bits that the
        // hardware reports don't slip into the next mode write.
        if (readModeRegister(r, &r.modeValue))
            return 10;
        *mask = r.modeValue & 0xF0;
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_SetLearnMode(JDI_HANDLE handle, uint32_t mode)
{
    return gated(handle, 10, [&](ControllerRecord& r) {
        return setField(r, &ControllerRecord::modeRegister, Reg::Mode, 0x04, mode);
    });
}

JDI_EXPORT uint32_t JDI_GetLearnMode(JDI_HANDLE handle, uint32_t* mode)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!mode)
            return 10;
        if (readModeRegister(r, &r.modeValue))
            return 10;
        *mode = r.modeValue & 0x04;
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_GetButton(JDI_HANDLE handle, uint32_t* pressed)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!pressed)
            return 10;
        if (readModeRegister(r, &r.modeValue))
            return 10;
        *pressed = r.modeValue & 0x01;
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_SetCntCounter(JDI_HANDLE handle)
{
    return gated(handle, 10, [](ControllerRecord& r) -> std::uint32_t {
        // The bit stays in the shadow, so later setField calls on the mode register write it again
        // along with their own field.
        r.modeRegister |= 0x02;
        return writeModeRegister(r, r.modeRegister) ? 10 : 0;
    });
}

JDI_EXPORT uint32_t JDI_SetContModeCounter(JDI_HANDLE handle, uint32_t count)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        // The counter takes 16 bits; higher bits are dropped, so 0x12345 is written as 0x2345.
        return writeContModeCounter(r, count & 0xFFFF) ? 10 : 0;
    });
}

JDI_EXPORT uint32_t JDI_GetContModeCounter(JDI_HANDLE handle, uint32_t* count)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!count)
            return 10;
        return readContModeCounter(r, count) ? 10 : 0;
    });
}
