// Board, pod and TAP settings: controller and pod presence, reset and pod activation, switching the
// pod off, controller information, TAP voltages and IO pins.
#include "internal.h"

namespace jestrak {
namespace {

// TAPs are numbered from 1 but mask bits from 0, so TAP 3 tests bit 2 (mask value 4). The tap
// number must be at least 1, because 0 would wrap in the unsigned subtraction; the loops here run
// from 1 to 4.
bool selected(std::uint32_t tapMask, std::uint32_t tap)
{
    return (tapMask & (1u << (tap - 1))) != 0;
}

// The 4-bit value of TAP t in a word of four nibbles.
std::uint32_t nibble(std::uint32_t word, std::uint32_t tap)
{
    // TAP 1 sits in the lowest nibble: for word 0x4321 and TAP 3 the shift is 8, leaving 0x43, and
    // the mask keeps 3.
    return (word >> (4 * (tap - 1))) & 15;
}

// The TAP voltage and IO pin calls need the pod with programmable TAPs (pod type 1): 0 when it is
// there; else the failure, an unreadable pod type or another pod.
std::int32_t needProgrammablePod(ICLHandle& s)
{
    std::int32_t pod = -1;
    if (dev(s, JDI_GetPodType, &pod) != 0)
        return fail(kReadRegister);
    if (pod != 1)
        return fail(kInvalidPodType);
    return 0;
}

} // namespace
} // namespace jestrak

using namespace jestrak;

// State is 0 with controller and pod present, 1 without a controller, 2 with a controller but no
// pod. The controller is tested first, so 1 is also the answer when both are missing. A failed
// read leaves the state unwritten.
JESTRAK_EXPORT int32_t Jestrakx_BoardValid(ICLHandle* session, uint32_t* state)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (!state)
            return fail(kInvalidParameter);
        std::int32_t controller = -1, pod = -1;
        if (dev(s, JDI_GetControllerType, &controller) != 0 || dev(s, JDI_GetPodType, &pod) != 0)
            return fail(kReadRegister);
        *state = controller == -1 ? 1 : pod == -1 ? 2 : 0;
        return 0;
    });
}

JESTRAK_EXPORT int32_t Jestrakx_ResetBoard(ICLHandle* session, uint32_t podMode, uint32_t, uint32_t activate)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (dev(s, JDI_ResetSystem) != 0 || dev(s, JDI_SetPodPowerOn) != 0)
            return fail(kWriteRegister);
        // The pod type is read before the branch, so an unreadable type ends the call before the
        // pod is activated or deactivated and before podActivated changes.
        std::int32_t pod = -1;
        if (dev(s, JDI_GetPodType, &pod) != 0)
            return fail(kReadRegister);
        if (activate == 0) {
            // Cleared ahead of the device call, so the session counts the pod as inactive even if
            // that call fails.
            s.podActivated = 0;
            if (dev(s, JDI_DeActivatePod) != 0)
                return fail(kWriteRegister);
            return 0;
        }
        if (dev(s, JDI_ActivatePod, podMode) != 0)
            return fail(kWriteRegister);
        // Set as soon as activation succeeds; a voltage failure below returns an error but leaves
        // the flag at 1.
        s.podActivated = 1;
        if (pod == 1 && podMode == 1) {
            // A 50 dV supply request on the programmable pod: every TAP at 36 dV with a 15 dV threshold.
            for (std::uint32_t tap = 1; tap <= 4; ++tap)
                if (dev(s, JDI_AddNewTapInfo, tap, std::int32_t{36}, std::int32_t{15}) == 12)
                    return fail(kVoltageRange);
            // This call names no TAP: it works on the entries added in the loop, so it has to
            // follow all four.
            if (dev(s, JDI_SetTapVoltageEx) != 0)
                return fail(kWriteRegister);
        }
        return 0;
    });
}

JESTRAK_EXPORT int32_t Jestrakx_SwitchOffBoard(ICLHandle* session)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (dev(s, JDI_DeActivatePod) != 0)
            return fail(kReadRegister);
        // Here the flag changes only after the device accepted the call; on failure it keeps its
        // old value.
        s.podActivated = 0;
        return 0;
    });
}

JESTRAK_EXPORT int32_t Jestrakx_IsPodActivated(ICLHandle* session, uint32_t* active)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (!active)
            return fail(kInvalidParameter);
        std::uint32_t powerOff = 0;
        if (dev(s, JDI_PodPowered, &powerOff) != 0)
            return fail(kSystemError);
        // An unpowered pod gives both a written 0 and a failure result, so callers can't tell it
        // from other failures by the return value alone.
        if (powerOff != 0) {
            *active = 0;
            return fail(kSystemError);
        }
        // The answer comes from the device, not from the session's podActivated flag.
        if (dev(s, JDI_PodActivated, active) != 0)
            return fail(kSystemError);
        return 0;
    });
}

JESTRAK_EXPORT int32_t Jestrakx_GetCtrlInfo(ICLHandle* session, CtrlInfo* info)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (!info)
            return fail(kInvalidParameter);
        // Presetting 3 means an entry that is never read, or reads as an unlisted type, reports
        // "not connected". If the pod type can't be read, all five stay 3.
        for (std::uint32_t& v : info->value)
            v = 3;
        std::int32_t pod = -1;
        if (dev(s, JDI_GetPodType, &pod) != 0)
            return fail(kReadRegister);
        if (pod == 0 || pod == 1)
            info->value[0] = static_cast<std::uint32_t>(pod);
        // Set once: a TAP beyond the pod's TAP count repeats the entry of the TAP before it.
        std::int32_t type = 0;
        for (std::int32_t tap = 1; tap <= 4; ++tap) {
            if (dev(s, JDI_GetTapType, tap, &type) != 0)
                return fail(kReadRegister);
            // Entry 0 belongs to the pod, so the TAP number is the index without an offset. With
            // pod type 1, TAP 1 reading 4 and TAP 2 reading 0, the array starts 1, 4, 0.
            if (type == 0 || type == 4)
                info->value[tap] = static_cast<std::uint32_t>(type);
        }
        return 0;
    });
}

JESTRAK_EXPORT int32_t Jestrakx_SetTapVoltage(ICLHandle* session, uint32_t tapMask, uint32_t voltage,
                                              uint32_t threshold)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (const std::int32_t rc = needProgrammablePod(s))
            return rc;
        // Mask 0x5 with voltage 33 adds 3.3 V entries for TAPs 1 and 3; mask bits above bit 3 are
        // ignored. A refused TAP returns before JDI_SetTapVoltageEx, so that call is not made for
        // the TAPs already added either.
        for (std::uint32_t tap = 1; tap <= 4; ++tap) {
            if (!selected(tapMask, tap))
                continue;
            switch (dev(s, JDI_AddNewTapInfo, tap, static_cast<std::int32_t>(voltage),
                        static_cast<std::int32_t>(threshold))) {
            case 0:
            case 10: // a TAP without programmable voltage
                break;
            case 11: return fail(kInvalidPodType);
            case 12: return fail(kVoltageRange);
            case 13: return fail(kTapsEnabled);
            default: return fail(kSystemError);
            }
        }
        if (dev(s, JDI_SetTapVoltageEx) != 0)
            return fail(kWriteRegister);
        return 0;
    });
}

// Takes one TAP number, not a mask, and does not go through needProgrammablePod.
JESTRAK_EXPORT int32_t Jestrakx_GetTapVoltage(ICLHandle* session, uint32_t tap, uint32_t* voltage,
                                              uint32_t* threshold)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (!voltage || !threshold)
            return fail(kInvalidParameter);
        if (dev(s, JDI_GetTapVoltageEx, tap, voltage, threshold) != 0)
            return fail(kReadRegister);
        return 0;
    });
}

JESTRAK_EXPORT int32_t Jestrakx_SetIOPins(ICLHandle* session, uint32_t tapMask, uint32_t first, uint32_t second)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (const std::int32_t rc = needProgrammablePod(s))
            return rc;
        // Each TAP is written by its own call, so a failure at TAP 3 leaves TAPs 1 and 2 already
        // changed. With mask 3 and first 0x21, TAP 1 gets 1 and TAP 2 gets 2.
        for (std::uint32_t tap = 1; tap <= 4; ++tap)
            if (selected(tapMask, tap) && dev(s, JDI_SetTapIoPins, tap, nibble(first, tap), nibble(second, tap)) != 0)
                return fail(kWriteRegister);
        return 0;
    });
}

JESTRAK_EXPORT int32_t Jestrakx_GetIOPins(ICLHandle* session, uint32_t tapMask, uint32_t* first, uint32_t* second)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (!first || !second)
            return fail(kInvalidParameter);
        *first = 0;
        *second = 0;
        // Checked after both outputs are zeroed, so a wrong pod leaves them 0.
        if (const std::int32_t rc = needProgrammablePod(s))
            return rc;
        for (std::uint32_t tap = 1; tap <= 4; ++tap) {
            if (!selected(tapMask, tap))
                continue;
            // Each value is cut to 4 bits and shifted to its TAP's place, the reverse of nibble():
            // 5 read from TAP 2 becomes 0x50. Unselected TAPs stay 0, and a failed read leaves the
            // nibbles gathered so far.
            std::uint32_t a = 0, b = 0;
            if (dev(s, JDI_GetTapIoPins, tap, &a, &b) != 0)
                return fail(kReadRegister);
            *first |= (a & 15) << (4 * (tap - 1));
            *second |= (b & 15) << (4 * (tap - 1));
        }
        return 0;
    });
}
