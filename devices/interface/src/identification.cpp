// Controller identification through register 3: EPLD and flash versions and the 1-Wire ROM codes
// of the controller, its transceiver and the pod TAPs.
#include "internal.h"

#include <qvplatform/clock.h>

namespace rostrel {

namespace clk = qvp::clock;

namespace {

// One step of the 1-Wire ROM CRC-8 (x^8 + x^5 + x^4 + 1, least significant bit first).
std::uint8_t crcStep(std::uint8_t crc, std::uint8_t d)
{
    for (int i = 0; i < 8; ++i) {
        const bool f = ((crc ^ d) & 1) != 0;
        crc = static_cast<std::uint8_t>(crc >> 1);
        d = static_cast<std::uint8_t>(d >> 1);
        if (f)
            crc ^= 0x8C;
    }
    return crc;
}

// Register 3 back to normal read-back, register 2 to "pod active" only; outcomes not checked.
void restore(ControllerRecord& r)
{
    r.configRegister = 0;
    writeConfigRegister(r, 0);
    r.modeRegister = 1;
    writeModeRegister(r, 1);
}

// Reads `count` bytes of a ROM code into bits 8i.. of the word, each through the CRC, waiting
// after each. A failed read leaves register 3 at 0.
int readCodeBytes(ControllerRecord& r, int count, std::uint32_t* word, int firstByte, std::uint8_t* crc, int waitMs)
{
    for (int i = firstByte; i < firstByte + count; ++i) {
        std::uint32_t value = 0;
        if (readConfigRegister(r, &value)) {
            writeConfigRegister(r, 0);
            return 1;
        }
        const auto byte = static_cast<std::uint8_t>(value);
        *word |= std::uint32_t(byte) << (8 * i);
        *crc = crcStep(*crc, byte);
        clk::sleepMs(waitMs);
    }
    return 0;
}

// The end of every ROM code read: register 3 back to 0, and the code dropped when its CRC fails.
int finishCode(ControllerRecord& r, std::uint8_t crc, std::uint32_t* first, std::uint32_t* second)
{
    if (writeConfigRegister(r, 0))
        return 1;
    if (crc != 0) { // not a failure: both values 0 tell the caller there is no number
        *first = 0;
        *second = 0;
    }
    return 0;
}

} // namespace

int readControllerSerial(ControllerRecord& r, std::uint32_t* first, std::uint32_t* second)
{
    *first = 0;
    *second = 0;
    if (writeConfigRegister(r, 6)) {
        writeConfigRegister(r, 0);
        return 1;
    }
    clk::sleepMs(15);
    std::uint8_t crc = 0;
    if (readCodeBytes(r, 4, second, 0, &crc, 10) || readCodeBytes(r, 4, first, 0, &crc, 10))
        return 1;
    return finishCode(r, crc, first, second);
}

int readTransceiverSerial(ControllerRecord& r, std::uint32_t* first, std::uint32_t* second)
{
    *first = 0;
    *second = 0;
    for (std::uint32_t value : {0x19u, 0x39u, 0x19u, 0x39u, 0x19u, 0x39u, 0x19u, 0x01u}) {
        if (writeModeRegister(r, value)) {
            restore(r);
            return 1;
        }
    }
    clk::sleepMs(25);
    if (writeConfigRegister(r, 7)) {
        restore(r);
        return 1;
    }
    clk::sleepMs(20);
    std::uint8_t crc = 0;
    if (readCodeBytes(r, 4, second, 0, &crc, 10) || readCodeBytes(r, 4, first, 0, &crc, 10))
        return 1;
    return finishCode(r, crc, first, second);
}

int readPodSerial(ControllerRecord& r, std::uint32_t tapIndex, std::uint32_t* first, std::uint32_t* second)
{
    clk::sleepMs(50);
    *first = 0;
    *second = 0;
    const std::uint32_t m = (tapIndex & 3) * 64;
    for (std::uint32_t value : {m + 0x09, m + 0x29, m + 0x19, m + 0x39, m + 0x19, m + 0x39, m + 0x19}) {
        if (writeModeRegister(r, value)) {
            restore(r);
            return 1;
        }
        clk::sleepMs(2);
    }
    if (writeModeRegister(r, 0x01)) {
        restore(r);
        return 1;
    }
    clk::sleepMs(25);
    // The device answers with its family code 0x01 once it is ready; every byte read here enters
    // the CRC, so only a code whose first read gave 0x01 is accepted.
    std::uint8_t crc = 0;
    bool found = false;
    for (int attempt = 0; attempt < 25 && !found; ++attempt) {
        if (writeConfigRegister(r, 7)) {
            restore(r);
            return 1;
        }
        clk::sleepMs(100);
        std::uint32_t value = 0;
        if (readConfigRegister(r, &value)) {
            writeConfigRegister(r, 0);
            return 1;
        }
        crc = crcStep(crc, static_cast<std::uint8_t>(value));
        found = (value & 0xFF) == 0x01;
    }
    if (!found) {
        restore(r);
        return 1;
    }
    clk::sleepMs(20);
    *second = 0x01;
    if (readCodeBytes(r, 3, second, 1, &crc, 20) || readCodeBytes(r, 4, first, 0, &crc, 20))
        return 1;
    return finishCode(r, crc, first, second);
}

int readEpldVersion(ControllerRecord& r, std::uint32_t* version)
{
    if (r.epldVersion == 0) {
        std::uint32_t value = 0;
        if (writeConfigRegister(r, 0))
            return 1;
        if (readConfigRegister(r, &value)) {
            writeConfigRegister(r, 0);
            return 1;
        }
        r.epldVersion = static_cast<std::uint8_t>((value >> 4) & 0x0F);
        if (writeConfigRegister(r, 0))
            return 1;
    }
    *version = r.epldVersion;
    return 0;
}

} // namespace rostrel

using namespace rostrel;

JDI_EXPORT uint32_t JDI_GetControllerSerialNumber(JDI_HANDLE handle, uint32_t* first, uint32_t* second)
{
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (!first || !second)
            return 1;
        return readControllerSerial(r, first, second) ? 1 : 0;
    });
}

JDI_EXPORT uint32_t JDI_GetTransceiverSerialNumber(JDI_HANDLE handle, uint32_t* first, uint32_t* second)
{
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (!first || !second)
            return 1;
        return readTransceiverSerial(r, first, second) ? 1 : 0;
    });
}

JDI_EXPORT uint32_t JDI_GetPodSerialNumber(JDI_HANDLE handle, uint32_t tapIndex, uint32_t* first, uint32_t* second)
{
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (!first || !second || tapIndex > 3)
            return 1;
        return readPodSerial(r, tapIndex, first, second) ? 1 : 0;
    });
}

JDI_EXPORT uint32_t JDI_GetControllerEPLD(JDI_HANDLE handle, uint32_t* version)
{
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (!version)
            return 1;
        return readEpldVersion(r, version) ? 1 : 0;
    });
}

JDI_EXPORT uint32_t JDI_GetControllerFlash(JDI_HANDLE handle, uint32_t* version)
{
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (!version)
            return 1;
        if (r.flashVersion == 0 && readFlashVersion(r, nullptr))
            return 1;
        *version = r.flashVersion;
        return 0;
    });
}
