// The pod serial line (bit-banged on register 2), TAP voltages and the TAP information list.
#include "internal.h"

#include <qvplatform/clock.h>

#include <algorithm>
#include <new>

namespace rostrel {

namespace clk = qvp::clock;

namespace {

// As a threshold this value asks addProgrammable to derive one from the voltage. It has to reach
// that function unscaled.
constexpr std::int32_t kDefaultThreshold = 0x7FFFFFFF;
// Both ADC commands are sent as 11 bits and differ only in bit 4. Both end in 1, so readAdcByte
// keeps the data line high while it clocks the answer.
constexpr std::uint32_t kAdcOutput = 0x4DF;
constexpr std::uint32_t kAdcThreshold = 0x4CF;

// Register 2 while TAP index t is selected: TAP address, serial select, pod active.
std::uint32_t selectValue(std::uint32_t tapIndex)
{
    // Index 2 gives 137: the address in bits 6-7, the serial select in bit 3 and the pod-active
    // bit 0. Indexes 0 to 3 fit in the byte.
    return tapIndex * 64 + 9;
}

// Sends the lowest `count` bits of the value, most significant first.
int sendBits(ControllerRecord& r, std::uint32_t tapIndex, std::uint32_t value, int count)
{
    // The value 6 with a count of 3 goes out as 1, 1, 0. Counts wider than the value send leading
    // zeros, as the 19-bit level commands do.
    for (int i = count - 1; i >= 0; --i)
        if (sendPodBit(r, tapIndex, (value >> i) & 1))
            return 1;
    return 0;
}

// Reads a byte of the ADC, most significant bit first: each bit is clocked with the data line as
// the command's last bit left it, then sampled.
int readAdcByte(ControllerRecord& r, std::uint32_t tapIndex, int dataBit, std::uint32_t* byte)
{
    const std::uint32_t base = selectValue(tapIndex) | (dataBit ? 0x10u : 0u);
    std::uint32_t value = 0;
    for (int i = 0; i < 8; ++i) {
        std::uint32_t line = 0;
        // The clock bit 0x20 goes low, then high, and only then is the line read.
        if (writeModeRegister(r, base) || writeModeRegister(r, base | 0x20) || readModeRegister(r, &line))
            return 1;
        value = (value << 1) | (line & 1);
    }
    *byte = value;
    return 0;
}

// The kind of a TAP (1-4) from tapTypes; false when there is no such entry.
bool tapKind(const ControllerRecord& r, std::uint32_t tap, std::uint8_t* kind)
{
    // The tests run before the table is indexed; tap 0 would wrap to a huge index.
    if (tap < 1 || tap > 4 || !r.tapTypes || tap > r.tapCount)
        return false;
    *kind = r.tapTypes[tap - 1];
    return true;
}

// The table also holds 4 for the TAPs of a fixed-level pod and 255 for a TAP that gave no usable
// kind; both fail here.
bool programmable(std::uint8_t kind)
{
    return kind == 0 || kind == 1;
}

// Adds the entry of a TAP index or replaces its values in place. 0, or 1 out of memory.
std::uint32_t putTapInfo(ControllerRecord& r, std::uint32_t tapIndex, std::int32_t voltage, std::int32_t threshold)
{
    // link points at the pointer to be changed, the list head or the last entry's next, so an
    // empty list needs no special case. New entries go to the end. No TAP index gets a second
    // entry.
    TapInfo** link = &r.tapInfoList;
    for (; *link; link = &(*link)->next) {
        if ((*link)->tapIndex == tapIndex) {
            (*link)->voltage = voltage;
            (*link)->threshold = threshold;
            return 0;
        }
    }
    // The list owns the entry until freeTapInfoList deletes it. If the allocation fails, the list
    // is unchanged.
    auto* entry = new (std::nothrow) TapInfo{tapIndex, voltage, threshold, nullptr};
    if (!entry)
        return 1;
    *link = entry;
    return 0;
}

// The checks and the default threshold of one programmable TAP, then the entry.
std::uint32_t addProgrammable(ControllerRecord& r, std::uint32_t tapIndex, std::int32_t voltage, std::int32_t threshold)
{
    // Voltages are in tenths of a volt, so 1.0 V to 3.6 V is accepted.
    if (voltage < 10 || voltage > 36)
        return 12;
    // Half the voltage below 3.0 V, otherwise 1.5 V. With integer division 25 gives 12; 33 gives
    // 15.
    if (threshold == kDefaultThreshold)
        threshold = voltage < 30 ? voltage / 2 : 15;
    if (threshold < 0 || threshold > 41)
        return 12;
    return putTapInfo(r, tapIndex, voltage, threshold);
}

// Only records settings; nothing reaches the pod until JDI_SetTapVoltageEx. Tap 0 means the whole
// pod, other numbers start at 1, and entries are stored by index from 0. Returns 10 for no usable
// TAP, 11 for a TAP number on a fixed-level pod, 12 for a value out of range and 1 when memory
// runs out.
std::uint32_t addTapInfo(ControllerRecord& r, std::uint32_t tap, std::int32_t voltage, std::int32_t threshold)
{
    switch (r.podType) {
    case 0: // fixed levels: one setting for the whole pod
        if (tap != 0)
            return 11;
        if (voltage != 33 && voltage != 50)
            return 12;
        // All four entries get the same voltage, so JDI_SetTapVoltageEx can use the first one
        // alone. The threshold is stored but plays no part for this pod.
        for (std::uint32_t i = 0; i < 4; ++i)
            if (putTapInfo(r, i, voltage, threshold))
                return 1;
        return 0;
    case 1:
    case 2: {
        if (tap != 0) {
            std::uint8_t kind = 0;
            if (!tapKind(r, tap, &kind) || !programmable(kind))
                return 10;
            return addProgrammable(r, tap - 1, voltage, threshold);
        }
        if (!r.tapTypes)
            return 10;
        for (std::uint32_t t = 1; t <= 4; ++t) {
            std::uint8_t kind = 0;
            if (!tapKind(r, t, &kind) || !programmable(kind))
                continue;
            // A whole-pod request for 5.0 V is lowered to 3.6 V, the highest value addProgrammable
            // takes. The same request for a single TAP gives 12.
            const std::uint32_t rc = addProgrammable(r, t - 1, voltage == 50 ? 36 : voltage, threshold);
            if (rc)
                return rc; // the TAPs before it keep their entries
        }
        return 0;
    }
    default:
        return 0; // accepted and ignored
    }
}

// Tenths of a volt to millivolts, kept within the 32-bit range.
std::int32_t toMillivolts(std::int32_t tenths)
{
    // The product is formed in 64 bits: 30000000 tenths would be 3000000000, which is cut to
    // 2147483647 instead of overflowing.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(tenths) * 100, INT32_MIN, INT32_MAX));
}

} // namespace

// Bit 3 marks a serial selection, which must not be written back as if it were a lasting mode.
// 0x89 becomes 0, while 0x01 stays as it is.
std::uint32_t modeOfReadBack(std::uint32_t value)
{
    return (value & 0x08) ? 0 : value;
}

// Data and clock bits are both low in this value, so the first sendPodBit starts from a low clock.
int selectTap(ControllerRecord& r, std::uint32_t tapIndex)
{
    return writeModeRegister(r, selectValue(tapIndex));
}

// The data bit is set up with the clock low, then the same value is written with the clock high.
// For index 1 and bit 1 the writes are 89 and 121. The clock stays high until the next write to
// the register.
int sendPodBit(ControllerRecord& r, std::uint32_t tapIndex, int bit)
{
    const std::uint32_t value = selectValue(tapIndex) | (bit ? 0x10u : 0u);
    if (writeModeRegister(r, value) || writeModeRegister(r, value | 0x20))
        return 1;
    return 0;
}

int setTapLevels(ControllerRecord& r, std::uint32_t tapIndex, std::int32_t voltageMv, std::int32_t thresholdMv)
{
    // The level counts steps of 4 mV above 600 mV: 3300 mV gives 675, and 1000 mV gives 100, the
    // lowest one accepted.
    std::int32_t level = (voltageMv - 600) / 4;
    if (voltageMv < 600 || level < 100)
        return 1; // below 1000 mV: nothing is sent
    // 750 is 3600 mV. Higher requests are capped there and not refused.
    level = std::min(level, 750);
    // The level sits above two zero bits in a 19-bit command: 675 gives (25600 + 675) * 4 =
    // 105100. Writing the remembered mode ends this command before the threshold command selects
    // the TAP again.
    if (selectTap(r, tapIndex) || sendBits(r, tapIndex, (0x6400u + std::uint32_t(level)) * 4, 19)
        || writeModeRegister(r, r.modeRegister))
        return 1;
    // A negative threshold is taken as 0: it would otherwise borrow into the command bits and
    // reprogram the output level.
    const std::int32_t threshold = std::clamp(thresholdMv, 0, 4094) / 4;
    // 1500 mV gives 375. The upper clamp limits the value to 1023, ten bits, which cannot reach
    // the command bits of 0x6800.
    if (selectTap(r, tapIndex) || sendBits(r, tapIndex, (0x6800u + std::uint32_t(threshold)) * 4, 19)
        || writeModeRegister(r, r.modeRegister))
        return 1;
    return 0;
}

// Takes two ADC readings, output voltage first, and scales each byte so that 255 is 4096 mV: a
// byte of 200 gives 3212. One step is about 16 mV. The results are stored only after both readings
// and the final mode write succeed.
int readTapLevels(ControllerRecord& r, std::uint32_t tapIndex, std::uint32_t* voltageMv, std::uint32_t* thresholdMv)
{
    std::uint32_t first = 0, second = 0;
    if (selectTap(r, tapIndex) || sendBits(r, tapIndex, kAdcOutput, 11)
        || readAdcByte(r, tapIndex, kAdcOutput & 1, &first))
        return 1;
    // Mode 0 drops the TAP selection, so the second command starts from a new select just as the
    // first did.
    if (writeModeRegister(r, 0) || selectTap(r, tapIndex) || sendBits(r, tapIndex, kAdcThreshold, 11)
        || readAdcByte(r, tapIndex, kAdcThreshold & 1, &second))
        return 1;
    if (writeModeRegister(r, r.modeRegister))
        return 1;
    *voltageMv = first * 4096 / 255;
    *thresholdMv = second * 4096 / 255;
    return 0;
}

void freeTapInfoList(ControllerRecord& r)
{
    for (TapInfo* p = r.tapInfoList; p;) {
        // The next pointer has to be read before its entry is deleted.
        TapInfo* next = p->next;
        delete p;
        p = next;
    }
    // With the head cleared, a second call does nothing and putTapInfo can start a new list.
    r.tapInfoList = nullptr;
}

} // namespace rostrel

using namespace rostrel;

JDI_EXPORT uint32_t JDI_AddNewTapInfo(JDI_HANDLE handle, uint32_t tap, int32_t voltage, int32_t threshold)
{
    return gated(handle, 1, [&](ControllerRecord& r) { return addTapInfo(r, tap, voltage, threshold); });
}

// Converts to tenths by cutting off the remainder: 3349 mV is recorded as 33. The default
// threshold is passed on undivided, since a hundredth of it would no longer be recognised and
// would fail the range check.
JDI_EXPORT uint32_t JDI_AddNewTapInfoMillivolt(JDI_HANDLE handle, uint32_t tap, int32_t voltage, int32_t threshold)
{
    return gated(handle, 1, [&](ControllerRecord& r) {
        return addTapInfo(r, tap, voltage / 100, threshold == kDefaultThreshold ? threshold : threshold / 100);
    });
}

// Returns the recorded settings, not measured ones. The index starts at 0, unlike the tap number
// when adding: settings added for TAP 1 are found at index 0.
JDI_EXPORT uint32_t JDI_GetTapInfo(JDI_HANDLE handle, uint32_t tapIndex, int32_t* voltage, int32_t* threshold)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!voltage || !threshold)
            return 10;
        for (const TapInfo* p = r.tapInfoList; p; p = p->next) {
            if (p->tapIndex == tapIndex) {
                *voltage = p->voltage;
                *threshold = p->threshold;
                return 0;
            }
        }
        return 10;
    });
}

JDI_EXPORT uint32_t JDI_SetTapVoltageEx(JDI_HANDLE handle)
{
    return gated(handle, 1, [](ControllerRecord& r) -> std::uint32_t {
        // Without recorded settings there is nothing to send, and that counts as success.
        if (!r.tapInfoList)
            return 0;
        if (r.podType == 0) { // fixed levels: the TAP supply select chooses 5.0 V or 3.3 V
            if (r.tapInfoList->voltage == 33)
                r.errorRegister &= ~0x20u;
            else
                r.errorRegister |= 0x20u;
            return writeErrorRegister(r, r.errorRegister) ? 1 : 0;
        }
        // Stops at the first TAP that fails; those before it stay programmed and slot 1 is not
        // started.
        for (const TapInfo* p = r.tapInfoList; p; p = p->next)
            if (setTapLevels(r, p->tapIndex, toMillivolts(p->voltage), toMillivolts(p->threshold)))
                return 1;
        // Slot 1 is one of those the per-TAP pin calls wait for.
        startSettleNow(r, 1);
        return 0;
    });
}

// Measures the TAP and returns tenths of a volt with the remainder cut off: 3212 mV becomes 32.
// Only a programmable TAP in the table can be read.
JDI_EXPORT uint32_t JDI_GetTapVoltageEx(JDI_HANDLE handle, uint32_t tap, uint32_t* voltage, uint32_t* threshold)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        std::uint8_t kind = 0;
        if (!voltage || !threshold || !tapKind(r, tap, &kind) || !programmable(kind))
            return 10;
        std::uint32_t v = 0, t = 0;
        if (readTapLevels(r, tap - 1, &v, &t))
            return 10;
        *voltage = v / 100;
        *threshold = t / 100;
        return 0;
    });
}

// Takes the voltages from the request and bypasses the recorded list. The device pointer is
// checked before gated because the body reads it without a further test.
JDI_EXPORT uint32_t JDI_SetTapVoltage(JDI_HANDLE handle, DeviceInfo* device, TapVoltageRequest* request)
{
    if (handle && !device)
        return 2;
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!request)
            return 10;
        if (readModeRegister(r, &r.modeValue))
            return 1;
        if (device->podType != 1)
            return 11;
        for (std::uint32_t t = 1; t <= 4; ++t) {
            if (!(request->tapMask & (1u << (t - 1))))
                continue;
            const std::int32_t voltage = request->voltage[t - 1];
            if (voltage < device->outputMinimum || voltage > device->outputMaximum)
                return 12; // the TAPs before it stay programmed
            // A masked TAP of another kind still has its voltage checked against the device
            // limits, but nothing is sent to it.
            if (device->tapKind[t - 1] == 0
                && setTapLevels(r, t - 1, toMillivolts(voltage), toMillivolts(request->threshold[t - 1])))
                return 10;
        }
        startSettleNow(r, 1);
        return 0;
    });
}

// Relies on the pod type in the device record and does not look up the TAP's kind, unlike
// JDI_GetTapVoltageEx.
JDI_EXPORT uint32_t JDI_GetTapVoltage(JDI_HANDLE handle, DeviceInfo* device, uint32_t tap, uint32_t* voltage,
                                      uint32_t* threshold)
{
    if (handle && !device)
        return 2;
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!voltage || !threshold)
            return 10;
        if (device->podType != 1)
            return 11;
        std::uint32_t v = 0, t = 0;
        if (tap < 1 || tap > 4 || readTapLevels(r, tap - 1, &v, &t))
            return 10;
        *voltage = v / 100;
        *threshold = t / 100;
        return 0;
    });
}
