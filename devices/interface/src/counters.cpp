// Memory address counters, the flash version read and the counter exports.
#include "internal.h"

#include <cstring>

namespace rostrel {

namespace {

// The first three codes are sent when oldDriverInterface is set, the last two otherwise. The two
// sets also differ in layout: the old immediate-address requests carry the value alone, the others
// carry a kind and a value.
constexpr std::uint32_t kOldWriteCounter = 0x9C406400;
constexpr std::uint32_t kOldWriteImmAddr = 0x9C40640C;
constexpr std::uint32_t kOldReadImmAddr = 0x9C406410;
constexpr std::uint32_t kWriteCounter = 0x9C406430;
constexpr std::uint32_t kReadCounter = 0x9C406434;

// Six bits of the value in bits 1-6 of each byte, lowest group first.
void sixBitEncode(std::uint8_t* out, std::uint32_t value)
{
    // Four groups of six cover bits 0 to 23, so higher bits are dropped here. 0x12345 splits into
    // 0x05, 0x0D, 0x12 and 0, which doubled give 0x0A, 0x1A, 0x24, 0x00.
    for (int k = 0; k < 4; ++k)
        out[k] = static_cast<std::uint8_t>(((value >> (6 * k)) & 0x3F) * 2);
}

// Old-driver counter codes: kinds 1 and 2 exchanged, as the memory banks.
std::uint32_t oldCounterCode(std::uint32_t kind)
{
    return kind == 1 ? 2 : kind == 2 ? 1 : kind;
}

} // namespace

// Returns 0 on success and 1 on failure. The kinds here are not those of readCounterValue: the
// immediate address is kind 4 for writing but kind 0 for reading.
int writeCounterValue(ControllerRecord& r, std::uint32_t kind, std::uint32_t value)
{
    if (kind > 5)
        return 1; // no such counter
    if (r.oldDriverInterface) {
        // The immediate address has its own old-driver request without a counter code, so it is
        // handled before the kind is translated.
        if (kind == 4) {
            if (r.interfaceKind == kInterfaceVxi)
                return vxiWriteImmAddr(r, value);
            std::uint8_t in[4];
            putU32(in, value);
            return driverRequest(r, kOldWriteImmAddr, in, 4, nullptr, 0) ? 0 : 1;
        }
        const std::uint32_t code = oldCounterCode(kind);
        if (r.interfaceKind == kInterfaceVxi)
            return vxiSetAddress(r, code, value);
        std::uint8_t in[8];
        putU32(in, code);
        putU32(in + 4, value);
        return driverRequest(r, kOldWriteCounter, in, 8, nullptr, 0) ? 0 : 1;
    }
    if (r.interfaceKind == kInterfaceEth) {
        // Byte 0 is 8 for a write, where readCounterValue sends 4. Byte 2 selects the counter,
        // byte 3 counts the payload bytes, and the payload starts at byte 4.
        std::uint8_t command[12] = {8, 0, 0, 0};
        switch (kind) {
        case 0: case 1: case 2: case 3: {
            static const std::uint8_t first[4] = {0x10, 0x18, 0x20, 0x30};
            command[2] = first[kind];
            command[3] = 4;
            sixBitEncode(command + 4, value);
            break;
        }
        case 4:
            command[2] = 0x08;
            command[3] = 3;
            // Three payload bytes are announced, so the value is cut to 24 bits first.
            putU32(command + 4, value & 0xFFFFFF);
            break;
        case 5:
            command[2] = 0x34;
            command[3] = 6;
            sixBitEncode(command + 4, value);
            // Kind 5 takes all 32 bits: sixBitEncode covers bits 0 to 23, this byte bits 24 to 29
            // and the next one bits 30 and 31, which makes the six bytes announced.
            command[8] = static_cast<std::uint8_t>(((value >> 24) & 0x3F) * 2);
            command[9] = static_cast<std::uint8_t>(((value >> 30) & 3) * 2);
            break;
        }
        return sendRegisterCommand(r, command);
    }
    std::uint8_t in[8], out[8];
    putU32(in, kind);
    putU32(in + 4, value);
    return driverRequest(r, kWriteCounter, in, 8, out, 8) ? 0 : 1;
}

int readCounterValue(ControllerRecord& r, std::uint32_t kind, std::uint32_t* value)
{
    *value = 0;
    if (r.oldDriverInterface) {
        if (kind != 0)
            return 0; // the old driver reads the immediate address only
        if (r.interfaceKind == kInterfaceVxi)
            return vxiReadImmAddr(r, value);
        std::uint8_t buffer[4] = {};
        std::uint32_t returned = 0;
        if (!driverRequest(r, kOldReadImmAddr, buffer, 4, buffer, 4, &returned) || returned < 4)
            return 1;
        *value = getU32(buffer);
        return 0;
    }
    // Kinds 0, 1 and 2 here read the registers that writeCounterValue reaches as kinds 4, 3 and 5.
    // Other kinds answer 0 with a success result.
    if (r.interfaceKind == kInterfaceEth) {
        std::uint8_t command[12] = {4, 0, 0, 0};
        // Kinds 0 and 1 ask for three bytes, so the fourth byte of the answer word is masked off;
        // kind 2 asks for four and keeps them all.
        std::uint32_t mask = 0xFFFFFF;
        switch (kind) {
        case 0: command[2] = 0x08; command[3] = 3; break;
        case 1: command[2] = 0x30; command[3] = 3; break;
        case 2: command[2] = 0x34; command[3] = 4; mask = 0xFFFFFFFF; break;
        default: return 0;
        }
        if (exchangeRegisterCommand(r, command))
            return 1;
        *value = getU32(command + 4) & mask;
        return 0;
    }
    std::uint8_t in[8] = {}, out[8] = {};
    putU32(in, kind);
    std::uint32_t returned = 0;
    // The counter value is the second word of the answer, so fewer than 8 returned bytes count as
    // a failure.
    if (!driverRequest(r, kReadCounter, in, 8, out, 8, &returned) || returned < 8)
        return 1;
    *value = getU32(out + 4);
    return 0;
}

int readFlashVersion(ControllerRecord& r, std::uint8_t* version)
{
    std::uint32_t value = 0;
    // Writing 1 makes register 3 read back the flash version. It has to return to 0 afterwards,
    // because the EPLD version, member and pod type reads expect the normal read-back.
    if (writeConfigRegister(r, 1))
        return 1;
    if (readConfigRegister(r, &value)) {
        writeConfigRegister(r, 0); // register 3 goes back to its normal read-back in any case
        return 1;
    }
    // The record keeps the version so that callers read it only while flashVersion is 0. It is
    // stored before the write below, so it stays known even if that write fails.
    r.flashVersion = static_cast<std::uint8_t>(value);
    if (writeConfigRegister(r, 0))
        return 1;
    if (version)
        *version = r.flashVersion;
    return 0;
}

} // namespace rostrel

using namespace rostrel;

JDI_EXPORT uint32_t JDI_WriteCtrlCounter(JDI_HANDLE handle, uint32_t kind, uint32_t value)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        return writeCounterValue(r, kind, value) ? 10 : 0;
    });
}

// The unnamed third parameter has no effect; the call is the same as JDI_WriteCtrlCounter.
JDI_EXPORT uint32_t JDI_WriteCounter(JDI_HANDLE handle, uint32_t, uint32_t kind, uint32_t value)
{
    return JDI_WriteCtrlCounter(handle, kind, value);
}

JDI_EXPORT uint32_t JDI_ReadCtrlCounter(JDI_HANDLE handle, uint32_t kind, uint32_t* value)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (!value)
            return 10;
        *value = 0;
        return readCounterValue(r, kind, value) ? 10 : 0;
    });
}

JDI_EXPORT uint32_t JDI_ReadCounter(JDI_HANDLE handle, uint32_t, uint32_t kind, uint32_t* value)
{
    return JDI_ReadCtrlCounter(handle, kind, value);
}

JDI_EXPORT uint32_t JDI_GetCntrWaitTime(JDI_HANDLE handle, uint32_t* waitTime)
{
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (!waitTime)
            return 10;
        // The wait time depends on the controller type alone, but a flash version not yet known is
        // read first and a failure there ends the call with 1.
        if (r.flashVersion == 0 && readFlashVersion(r, nullptr))
            return 1;
        *waitTime = r.controllerType == 0 ? 640 : 1000;
        return 0;
    });
}
