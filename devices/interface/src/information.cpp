// Controller, pod and TAP information: the per-value exports, the controller information block,
// information requests and device information records.
#include "internal.h"

#include <cstdlib>

namespace rostrel {

namespace {

constexpr std::uint32_t KiB = 1024;
constexpr std::uint32_t MiB = 1024 * 1024;

constexpr std::uint32_t kBoardPresent = 0x9C406424;

// Memory sizes by row (controller type and flash version) and memory kind.
constexpr std::uint32_t kMemoryRows[10][6] = {
    {256 * KiB, 512 * KiB, 4 * MiB, 512 * KiB, 512 * KiB, 512 * KiB},
    {4 * MiB, 1 * MiB, 0, 1 * MiB, 1 * MiB, 1 * MiB},
    {4 * MiB, 1 * MiB, 8 * MiB, 1 * MiB, 1 * MiB, 1 * MiB},
    {4 * MiB, 1 * MiB, 16 * MiB, 1 * MiB, 1 * MiB, 1 * MiB},
    {4 * MiB, 2 * MiB, 0, 2 * MiB, 2 * MiB, 2 * MiB},
    {4 * MiB, 2 * MiB, 8 * MiB, 2 * MiB, 2 * MiB, 2 * MiB},
    {4 * MiB, 2 * MiB, 16 * MiB, 2 * MiB, 2 * MiB, 2 * MiB},
    {8 * MiB, 2 * MiB, 0, 2 * MiB, 2 * MiB, 2 * MiB},
    {8 * MiB, 2 * MiB, 8 * MiB, 2 * MiB, 2 * MiB, 2 * MiB},
    {8 * MiB, 2 * MiB, 16 * MiB, 2 * MiB, 2 * MiB, 2 * MiB},
};

// Lowest and highest output and threshold values for one TAP; -1 in all four means that no range
// is known.
struct VoltRange {
    std::int32_t outputMinimum, outputMaximum, thresholdMinimum, thresholdMaximum;
};

// Kinds 0 and 1 share the adjustable range, kind 4 has its own, and any other kind, including the
// -1 of detectedKind, gives -1 throughout. JDI_ExtractDeviceInfo repeats these numbers by pod
// type, so keep them equal.
VoltRange voltRangeOf(int kind)
{
    if (kind == 0 || kind == 1)
        return {10, 36, 0, 41};
    if (kind == 4)
        return {33, 50, 33, 50};
    return {-1, -1, -1, -1};
}

// The kind of TAP index i (0-3), or -1 when no TAP detection gave one.
int detectedKind(const ControllerRecord& r, std::int64_t tapIndex)
{
    // The index is 64 bits wide, so a negative index and a large tapCount both compare correctly.
    // tapTypes is null until a detection has filled it.
    if (!r.tapTypes || tapIndex < 0 || tapIndex >= std::int64_t(r.tapCount))
        return -1;
    return r.tapTypes[tapIndex];
}

// Must agree with limits in frequency.cpp, which applies the range when a clock is set. These
// values also become the limits in a device record, and setForDevice checks against them.
void frequencyRange(std::int32_t type, std::int32_t* minimum, std::int32_t* maximum)
{
    if (type == 0) {
        *minimum = 100;
        *maximum = 25000;
    } else if (type >= 1 && type <= 3) {
        *minimum = 1;
        *maximum = 40000;
    } else {
        *minimum = -1;
        *maximum = -1;
    }
}

// Only the two low bits count. Code 2 says nothing about the pod, so the caller passes the type it
// already has and gets it back.
std::int32_t podTypeOfCode(std::uint32_t code, std::int32_t unchanged)
{
    switch (code & 3) {
    case 0: return 0;
    case 1: return 1;
    case 3: return -1;
    default: return unchanged;
    }
}

// Reads a serial number up to 25 times while both words stay 0. With `failEnds`, a failed read ends
// the whole request (false); otherwise it only counts as a try.
bool readSerialRetrying(bool failEnds, std::uint32_t* words, const auto& read)
{
    // A read whose CRC fails returns success with both words 0, so it is tried again just like an
    // empty answer. The words must be 0 on entry, or no read takes place. One controller serial
    // try sleeps at least 95 ms, so 25 of them take over two seconds.
    for (int attempt = 0; attempt < 25 && words[0] == 0 && words[1] == 0; ++attempt)
        if (read(&words[0], &words[1]) && failEnds)
            return false;
    // True does not promise a number: after 25 empty tries both words are still 0, and the caller
    // must take that as no serial number.
    return true;
}

// The common tail of both request forms: identification (steps 6 and 7). False on a failed read.
bool fillIdentification(ControllerRecord& r, ControllerInfoRequest& q)
{
    // Each answer bit is set only after its value is stored, so a false return leaves answerMask
    // describing the steps that did succeed.
    const std::uint32_t want = q.requestMask;
    if (want & 0x40) {
        if (!readSerialRetrying(true, q.controllerSerial,
                                [&](std::uint32_t* f, std::uint32_t* s) { return readControllerSerial(r, f, s); }))
            return false;
        q.answerMask |= 0x40;
    }
    if (want & 0x80) {
        std::uint32_t version = 0;
        if (readEpldVersion(r, &version))
            return false;
        q.epldVersion = version;
        q.answerMask |= 0x80;
    }
    if (want & 0x100) {
        // Version 0 stands for not read yet. A flash that really reports 0 would be read again on
        // each request.
        if (r.flashVersion == 0 && readFlashVersion(r, nullptr))
            return false;
        q.flashVersion = r.flashVersion;
        q.answerMask |= 0x100;
    }
    return true;
}

// Only the answer mask and the serial numbers are cleared. The other fields keep what the caller
// had in them and mean something only when their answer bit is set. The zeroed serial words are
// also what lets readSerialRetrying start.
void clearRequestWords(ControllerInfoRequest& q)
{
    q.answerMask = 0;
    q.controllerSerial[0] = q.controllerSerial[1] = 0;
    q.transceiverSerial[0] = q.transceiverSerial[1] = 0;
    for (auto& s : q.podSerial)
        s[0] = s[1] = 0;
}

// Answers a request from the controller record, detecting the pod and TAPs on the way if that has
// not been done. Bits that cannot be answered stay clear in answerMask while the result is still
// 0; 10 is returned only when the first pod register read or an identification read fails.
std::uint32_t requestFromRecord(ControllerRecord& r, ControllerInfoRequest& q)
{
    clearRequestWords(q);
    const std::uint32_t want = q.requestMask;
    if (want & 0x1) {
        q.controllerType = r.controllerType;
        q.answerMask = 0x1;
    }
    // 3 means both low bits of the pod register are set. Type 0 does not read that register and
    // keeps this value, so its pod steps are not held back.
    std::uint32_t power = 3;
    bool active = false;
    if (r.controllerType != 0) {
        std::uint32_t value = 0;
        if (readPodRegister(r, &value))
            return 10;
        power = value & 3;
        // The register is read a second time for bit 0x40. A failure here is not an error: the pod
        // just counts as inactive, and the TAP steps are skipped.
        if (!readPodRegister(r, &value) && (value & 0x40)) {
            // Changes the stored copy of the mode register only; nothing is written to the
            // controller here.
            r.modeRegister |= 1;
            active = true;
        }
    } else {
        // Type 0 relies on the stored mode bit instead of asking the pod.
        active = (r.modeRegister & 1) != 0;
    }
    if (power == 3) {
        // 0x3E3E covers the pod type (0x2), the TAP kinds (0x4 to 0x20), the transceiver number
        // (0x200) and the pod numbers (0x400 to 0x2000). They all depend on the pod type, so
        // asking for any one of them also fills podType and sets answer bit 0x2.
        if (want & 0x3E3E) {
            // -2 marks a pod type not yet detected, as opposed to -1, which is a detection result.
            // If detection leaves it at -2, no pod or TAP value is answered.
            if (r.podType == -2)
                detectPodType(r);
            if (r.podType != -2) {
                q.podType = r.podType;
                q.answerMask |= 0x2;
            }
        }
        // 0x3C3C is the same set without the pod type and the transceiver number: what remains
        // needs to know the TAPs, and those can only be detected on an active pod.
        if (r.podType != -2 && (want & 0x3C3C) && active) {
            if (r.tapCount == 0)
                detectTapTypes(r);
            for (std::uint32_t n = 1; n <= 4; ++n) {
                // TAP n has bit 0x4 shifted by n - 1, so TAP 3 is 0x10. TAPs beyond the detected
                // count get no answer bit.
                const std::uint32_t bit = 0x4u << (n - 1);
                if ((want & bit) && n <= r.tapCount && r.tapTypes) {
                    q.tapKind[n - 1] = static_cast<std::int8_t>(r.tapTypes[n - 1]);
                    q.answerMask |= bit;
                }
            }
        }
    }
    if (isMember58x2(r.controllerType)) {
        // Needs no pod, so it runs whatever the power bits say. Type 0 never gets here, and its
        // serial and version bits stay unanswered.
        if (!fillIdentification(r, q))
            return 10;
        if (power == 3 && r.podType >= 1 && r.podType <= 3) {
            if (want & 0x200) {
                // Failed reads only use up tries here, and the answer bit is set regardless. A
                // caller sees a transceiver without a number as two zero words.
                readSerialRetrying(false, q.transceiverSerial,
                                   [&](std::uint32_t* f, std::uint32_t* s) { return readTransceiverSerial(r, f, s); });
                q.answerMask |= 0x200;
            }
            for (std::uint32_t n = 1; n <= 4 && active; ++n) {
                // The pod number bits follow the TAP kind pattern from 0x400 up, so TAP 4 is
                // 0x2000, while readPodSerial counts its TAPs from 0.
                const std::uint32_t bit = 0x400u << (n - 1);
                const int kind = detectedKind(r, n - 1);
                // Only TAPs of kind 0 or 1 are asked for a number; for the others the bit stays
                // clear and the words stay 0.
                if (!(want & bit) || n > r.tapCount || (kind != 0 && kind != 1))
                    continue;
                readSerialRetrying(false, q.podSerial[n - 1], [&](std::uint32_t* f, std::uint32_t* s) {
                    return readPodSerial(r, n - 1, f, s);
                });
                q.answerMask |= bit;
            }
        }
    }
    if (want & 0x4000) {
        std::uint32_t bytes = 0;
        // Kind 2 is the image memory. A size that cannot be found leaves the bit clear without
        // failing the request. The shift turns bytes into MiB: 16777216 becomes 16.
        if (!memorySizeOf(r, 2, &bytes)) {
            q.imageMemoryMiB = bytes >> 20;
            q.answerMask |= 0x4000;
        }
    }
    return 0;
}

// The device record supplies the types, TAP kinds and memory size, and nothing is detected. The
// controller is still used for the power bits and for the serial and version reads, so r must be
// the controller that d describes.
std::uint32_t requestFromDevice(ControllerRecord& r, const DeviceInfo& d, ControllerInfoRequest& q)
{
    clearRequestWords(q);
    const std::uint32_t want = q.requestMask;
    if (want & 0x1) {
        q.controllerType = d.controllerType;
        q.answerMask = 0x1;
    }
    std::uint32_t power = 3;
    if (d.controllerType != 0) {
        std::uint32_t value = 0;
        if (readPodRegister(r, &value))
            return 10;
        power = value & 3;
    }
    if (power == 3) {
        if (want & 0x2) {
            q.podType = d.podType;
            q.answerMask |= 0x2;
        }
        // Unlike requestFromRecord, a wanted TAP kind is answered even when the device record
        // holds -1 for it.
        for (std::uint32_t n = 1; n <= 4; ++n) {
            const std::uint32_t bit = 0x4u << (n - 1);
            if (want & bit) {
                q.tapKind[n - 1] = d.tapKind[n - 1];
                q.answerMask |= bit;
            }
        }
    }
    if (isMember58x2(d.controllerType)) {
        if (!fillIdentification(r, q))
            return 10;
        // Narrower than in requestFromRecord: only pod type 1 and TAP kind 0 lead to transceiver
        // and pod numbers.
        if (power == 3 && d.podType == 1) {
            if (want & 0x200) {
                readSerialRetrying(false, q.transceiverSerial,
                                   [&](std::uint32_t* f, std::uint32_t* s) { return readTransceiverSerial(r, f, s); });
                q.answerMask |= 0x200;
            }
            for (std::uint32_t n = 1; n <= 4; ++n) {
                const std::uint32_t bit = 0x400u << (n - 1);
                if (!(want & bit) || d.tapKind[n - 1] != 0)
                    continue;
                readSerialRetrying(false, q.podSerial[n - 1], [&](std::uint32_t* f, std::uint32_t* s) {
                    return readPodSerial(r, n - 1, f, s);
                });
                q.answerMask |= bit;
            }
        }
    }
    if (want & 0x4000) {
        q.imageMemoryMiB = d.memorySize[2] >> 20;
        q.answerMask |= 0x4000;
    }
    return 0;
}

// Zeroed memory from calloc, so it has to be released with std::free, as freeArrays does. Null
// when there is no memory.
std::uint32_t* newWords(std::size_t count)
{
    return static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)));
}

// The pointers are set to null because the block lives on: a rebuild for a pod type outside 0 to 3
// allocates no arrays, and the next call would otherwise free the old ones twice.
void freeArrays(ControllerInfoBlock& b)
{
    std::free(b.tapKinds);
    std::free(b.outputMinimum);
    std::free(b.outputMaximum);
    b.tapKinds = b.outputMinimum = b.outputMaximum = nullptr;
}

// Fills the single information block of a record. The block stays at the same address from call to
// call, but its arrays are freed and made again, so array pointers taken from an earlier call are
// no longer valid. Fields without their bit in validMask may hold values from an earlier build.
std::uint32_t rebuildInfoBlock(ControllerRecord& r)
{
    if (!r.controllerInfo) {
        r.controllerInfo = static_cast<ControllerInfoBlock*>(std::calloc(1, sizeof(ControllerInfoBlock)));
        if (!r.controllerInfo)
            return 1;
    } else {
        freeArrays(*r.controllerInfo);
    }
    ControllerInfoBlock& b = *r.controllerInfo;
    b.validMask = 0;
    b.reserved0 = 0;
    b.interfaceKind = static_cast<std::uint32_t>(r.interfaceKind);
    b.controllerType = r.controllerType;
    frequencyRange(r.controllerType, &b.minFrequencyKHz, &b.maxFrequencyKHz);
    b.validMask |= 0x1 | 0x2 | 0x4 | 0x8;
    // Memory kind k has bit 0x10 shifted by k, so kind 5 uses 0x200 and the pod type follows at
    // 0x400. A kind whose size cannot be read loses only its own bit.
    for (std::uint32_t kind = 0; kind < 6; ++kind)
        if (!memorySizeOf(r, kind, &b.memorySize[kind]))
            b.validMask |= 0x10u << kind;
    b.podType = r.podType;
    b.validMask |= 0x400;
    if (r.podType >= 0 && r.podType <= 3) {
        b.tapCount = 4;
        b.validMask |= 0x800;
        // Five words are allocated and four filled, so the last one stays 0.
        b.tapKinds = newWords(5);
        if (b.tapKinds) {
            // These kinds follow from the pod type, not from TAP detection: pod type 0 gives 4, 1
            // gives 0, and 2 and 3 give 1. The voltage ranges below use the detected kinds
            // instead.
            const std::uint32_t implied = r.podType == 0 ? 4 : r.podType == 1 ? 0 : 1;
            for (int i = 0; i < 4; ++i)
                b.tapKinds[i] = implied;
            b.validMask |= 0x1000;
        }
        b.outputMinimum = newWords(5);
        b.outputMaximum = newWords(5);
        // Both arrays are needed for the two bits. If only one was allocated it stays in the
        // block, unannounced, until freeArrays releases it.
        if (b.outputMinimum && b.outputMaximum) {
            for (int i = 0; i < 4; ++i) { // TAPs without a detected kind answer -1
                const VoltRange range = voltRangeOf(detectedKind(r, i));
                // A range of -1 is stored as 0xFFFFFFFF in these unsigned words.
                b.outputMinimum[i] = static_cast<std::uint32_t>(range.outputMinimum);
                b.outputMaximum[i] = static_cast<std::uint32_t>(range.outputMaximum);
            }
            b.validMask |= 0x2000 | 0x4000;
        }
    } else {
        b.tapCount = 0;
    }
    b.reserved1 = 0;
    std::uint32_t khz = 0;
    // The result is not checked: a clock that cannot be read appears as 0 kHz.
    readClockKHz(r, &khz);
    b.currentFrequencyKHz = khz;
    b.validMask |= 0x10000;
    b.reserved2[0] = 0;
    return 0;
}

} // namespace

// Size in bytes of one memory kind. An unidentified controller or a kind above 5 gives 0 bytes
// with a success result; only a failed flash version read returns 1, and then *bytes is not
// written.
int memorySizeOf(ControllerRecord& r, std::uint32_t kind, std::uint32_t* bytes)
{
    int row;
    if (r.controllerType == 0) {
        row = 0;
    } else if (isMember58x2(r.controllerType)) {
        if (r.flashVersion == 0 && readFlashVersion(r, nullptr))
            return 1;
        // The controller type picks a row within a group of three, and the upper half of the flash
        // version picks the group: up to 0xB0 rows 1 to 3, 0xC0 rows 4 to 6, above that rows 7 to
        // 9. Type 2 with flash 0xC3 gives row 5, so kind 2 is 8 MiB.
        const unsigned upper = r.flashVersion & 0xF0;
        row = r.controllerType + (upper <= 0xB0 ? 0 : upper == 0xC0 ? 3 : 6);
    } else {
        *bytes = 0;
        return 0;
    }
    *bytes = kind <= 5 ? kMemoryRows[row][kind] : 0;
    return 0;
}

// The arrays go first because only the block points to them. This ends the life of a block handed
// out by JDI_GetControllerInfo; with the pointer null, the next request allocates a new one.
void freeControllerInfo(ControllerRecord& r)
{
    if (r.controllerInfo) {
        freeArrays(*r.controllerInfo);
        std::free(r.controllerInfo);
        r.controllerInfo = nullptr;
    }
}

// Finds the controller type from the interface and, where that is not enough, from the driver and
// register 3. It also decides oldDriverInterface, which selects the request codes used in
// counters.cpp. False means a register access failed; an unrecognised controller is type -1 with a
// true result.
bool probeControllerType(ControllerRecord& r, std::int32_t* type)
{
    switch (r.interfaceKind) {
    case kInterfaceIsa:
    case kInterfaceVxi:
        *type = 0;
        return true;
    case kInterfaceEth:
    // 1 is provisional here: it only says QV58x2, and the register read below finds the member.
    case kInterfaceFw:
        *type = 1;
        break;
    default: {
        std::uint8_t in[4] = {}, out[4] = {};
        std::uint32_t returned = 0;
        // A driver that does not answer this request is taken for the old one, which goes with
        // type 0. That is a finding, not an error.
        if (!driverRequest(r, kIdentify, in, 4, out, 4, &returned) || returned < 4) {
            *type = 0;
            r.oldDriverInterface = 1;
            return true;
        }
        // The upper half of the answer, low byte first: 0x30 in out[2] and 0x90 in out[3] make
        // 0x9030, a QV58x2.
        const std::uint32_t id = std::uint32_t(out[2]) | std::uint32_t(out[3]) << 8;
        *type = id == 0x9030 ? 1 : id == 0x9050 ? 0 : -1;
        r.oldDriverInterface = 0;
        break;
    }
    }
    if (*type == 1) {
        std::uint32_t value = 0;
        // Register 3 is set to its normal read-back first, since after another selection it would
        // return version or serial data instead of the member bits.
        if (writeConfigRegister(r, 0) || readConfigRegister(r, &value))
            return false;
        // Bits 2 and 3 of the read-back choose the member. A value of 0x08 gives index 2 and so
        // type 2; indexes 1 and 3 both mean type 1.
        static const std::int32_t members[4] = {3, 1, 2, 1};
        *type = members[(value >> 2) & 3];
    }
    return true;
}

// Updates only the pod type of the device record. False means an access failed, and the old pod
// type is then kept. A controller of unknown type changes nothing and succeeds.
bool refreshDevicePodType(ControllerRecord& r, DeviceInfo& d)
{
    std::uint32_t value = 0;
    if (isMember58x2(d.controllerType)) {
        if (writeConfigRegister(r, 0) || readConfigRegister(r, &value))
            return false;
        d.podType = podTypeOfCode(value, d.podType);
    } else if (d.controllerType == 0) {
        std::uint32_t present = 0;
        if (r.interfaceKind == kInterfaceVxi) {
            if (vxiBoardValid(r, &present))
                return false;
        } else {
            std::uint8_t buffer[4] = {};
            std::uint32_t returned = 0;
            if (!driverRequest(r, kBoardPresent, buffer, 4, buffer, 4, &returned) || returned < 4)
                return false;
            present = std::uint32_t(buffer[0]) | std::uint32_t(buffer[1]) << 8 | std::uint32_t(buffer[2]) << 16
                      | std::uint32_t(buffer[3]) << 24;
        }
        // No board present means pod type 0. With a board present, ISA leaves the pod type as it
        // is, and JDI_ExtractDeviceInfo settles it from the TAP pins.
        if (present == 0) {
            d.podType = 0;
        } else if (r.interfaceKind != kInterfaceIsa) {
            if (readConfigRegister(r, &value))
                return false;
            d.podType = podTypeOfCode(value, d.podType);
        }
    }
    return true;
}

} // namespace rostrel

using namespace rostrel;

// ---- per-value exports ---------------------------------------------------------------------------

JDI_EXPORT uint32_t JDI_GetControllerType(JDI_HANDLE handle, int32_t* type)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!type)
            return 10;
        *type = r.controllerType;
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_GetInterfaceType(JDI_HANDLE handle, uint32_t* kind, uint32_t* number, uint32_t* aux)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        // Each of the three outputs is optional; a null pointer just skips that value.
        if (kind)
            *kind = static_cast<std::uint32_t>(r.interfaceKind);
        if (number)
            *number = r.interfaceNumber;
        if (aux)
            *aux = r.interfaceAux;
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_GetPodType(JDI_HANDLE handle, int32_t* type)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!type)
            return 10;
        *type = r.podType;
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_GetTapType(JDI_HANDLE handle, int32_t tap, int32_t* kind)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        // Outside the detected TAPs nothing is written, and the result is 0 all the same.
        if (kind && r.tapTypes && tap >= 1 && std::uint32_t(tap) <= r.tapCount)
            *kind = static_cast<std::int8_t>(r.tapTypes[tap - 1]);
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_GetOutputVoltRange(JDI_HANDLE handle, int32_t tapIndex, int32_t* minimum, int32_t* maximum)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!minimum || !maximum)
            return 10;
        // The TAP index counts from 0 here and in JDI_GetThresholdVoltRange, whereas
        // JDI_GetTapType counts from 1. A TAP without a detected kind gives -1 for both limits
        // with result 0.
        const VoltRange range = voltRangeOf(detectedKind(r, tapIndex));
        *minimum = range.outputMinimum;
        *maximum = range.outputMaximum;
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_GetThresholdVoltRange(JDI_HANDLE handle, int32_t tapIndex, int32_t* minimum, int32_t* maximum)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!minimum || !maximum)
            return 10;
        const VoltRange range = voltRangeOf(detectedKind(r, tapIndex));
        *minimum = range.thresholdMinimum;
        *maximum = range.thresholdMaximum;
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_GetMemorySize(JDI_HANDLE handle, uint32_t kind, uint32_t* bytes)
{
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (!bytes)
            return 1;
        // May read the flash version from the controller on first use, so this call can fail on a
        // QV58x2 although it looks like a plain lookup.
        return memorySizeOf(r, kind, bytes) ? 1 : 0;
    });
}

JDI_EXPORT uint32_t JDI_GetFrequencyRange(JDI_HANDLE handle, int32_t* minimum, int32_t* maximum)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!minimum || !maximum)
            return 10;
        frequencyRange(r.controllerType, minimum, maximum);
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_BufferingUseful(JDI_HANDLE handle, uint32_t* useful)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!useful)
            return 10;
        // For any other interface kind nothing is written, and the caller's own value stands.
        if (r.interfaceKind >= kInterfaceIsa && r.interfaceKind <= kInterfaceFw)
            *useful = 1;
        return 0;
    });
}

// ---- bulk exports ------------------------------------------------------------------------------

JDI_EXPORT uint32_t JDI_GetControllerInfo(JDI_HANDLE handle, ControllerInfoBlock** block)
{
    // Checked before the handle is used, with a result of its own, 2.
    if (!block)
        return 2;
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        *block = nullptr;
        // The block belongs to the controller record, so the caller must not free it. After a
        // failure the caller is left with a null pointer.
        if (rebuildInfoBlock(r))
            return 1;
        *block = r.controllerInfo;
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_ControllerInfo(JDI_HANDLE handle, const DeviceInfo* device, ControllerInfoRequest* request)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!device || !request)
            return 10;
        return requestFromDevice(r, *device, *request);
    });
}

JDI_EXPORT uint32_t JDI_ControllerInfoNew(JDI_HANDLE handle, ControllerInfoRequest* request)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!request)
            return 10;
        return requestFromRecord(r, *request);
    });
}

// ---- device information records ----------------------------------------------------------------

JDI_EXPORT DeviceInfo* JDI_CreateDeviceInfo(JDI_HANDLE handle, uint32_t* result)
{
    if (!result)
        return nullptr; // nowhere to report to: nothing is made
    // Set only at the very end of a successful run, so any failure returns null and the caller has
    // nothing to free.
    DeviceInfo* made = nullptr;
    *result = gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        auto* d = static_cast<DeviceInfo*>(std::calloc(1, sizeof(DeviceInfo)));
        if (!d)
            return 1;
        // Everything starts as unknown, because calloc's 0 would be a real controller type, pod
        // type and TAP kind. The pod type and TAP kinds stay at -1 until JDI_ExtractDeviceInfo
        // fills them.
        d->controllerType = d->podType = -1;
        for (auto& k : d->tapKind)
            k = -1;
        bool ok = probeControllerType(r, &d->controllerType);
        // Stops at the first size that cannot be read; a record with only some sizes is not handed
        // out.
        for (std::uint32_t kind = 0; ok && kind < 6; ++kind)
            ok = memorySizeOf(r, kind, &d->memorySize[kind]) == 0;
        if (!ok) {
            std::free(d);
            return 10;
        }
        frequencyRange(d->controllerType, &d->minFrequencyKHz, &d->maxFrequencyKHz);
        made = d;
        return 0;
    });
    return made;
}

// Fills the pod-dependent part of a record made by JDI_CreateDeviceInfo. The steps build on one
// another: the pod type decides how the TAP kinds are found, on ISA the TAPs can in turn set the
// pod type, and the voltage ranges follow from the final pod type.
JDI_EXPORT uint32_t JDI_ExtractDeviceInfo(JDI_HANDLE handle, DeviceInfo* device)
{
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (!device)
            return 1;
        DeviceInfo& d = *device;
        if (!refreshDevicePodType(r, d))
            return 1;
        const bool isa = r.interfaceKind == kInterfaceIsa;
        if (d.podType == 0) {
            for (auto& k : d.tapKind)
                k = 4;
        } else if (d.podType == 1 || isa) {
            // ISA comes here whatever the record says unless the pod type is 0, because its TAP
            // pins are what reveals the pod. For other pod types the TAP kinds are left as they
            // were.
            bool any = false;
            for (std::uint32_t t = 0; t < 4; ++t) {
                std::uint32_t code = 3; // a read that fails gives no TAP
                readTapIoPins(r, t, nullptr, nullptr, &code);
                // Pin code 0 is the only one taken as a TAP, of kind 0; any other code is recorded
                // as no TAP.
                d.tapKind[t] = code == 0 ? 0 : -1;
                any = any || code == 0;
            }
            // One answering TAP is enough to call the pod type 1. If none answers, the earlier pod
            // type stays.
            if (isa && any)
                d.podType = 1;
        }
        const VoltRange fixed{33, 50, 33, 50}, programmable{10, 36, 0, 41}, none{-1, -1, -1, -1};
        // Evaluated after the ISA step above, so a pod type just set to 1 gets the adjustable
        // range. Pod types other than 0 and 1 get -1.
        const VoltRange& v = d.podType == 0 ? fixed : d.podType == 1 ? programmable : none;
        d.outputMaximum = v.outputMaximum;
        d.outputMinimum = v.outputMinimum;
        d.thresholdMaximum = v.thresholdMaximum;
        d.thresholdMinimum = v.thresholdMinimum;
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_DestroyDeviceInfo(JDI_HANDLE handle, DeviceInfo* device)
{
    return gated(handle, 10, [&](ControllerRecord&) -> std::uint32_t {
        // Pairs with the calloc in JDI_CreateDeviceInfo, so only records from there may be passed.
        // A null device is accepted and does nothing.
        std::free(device);
        return 0;
    });
}
