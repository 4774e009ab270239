// Network settings, versions and firmware and FPGA updates of QV58x2 controllers reached over USB,
// TCP/IP or FireWire.
#include "internal.h"

#include <qvplatform/clock.h>

#include <cstring>
#include <memory>
#include <new>

namespace rostrel {

namespace clk = qvp::clock;

namespace {

// All three are codes for driverRequest: kSendBlock is used with no output buffer, kExchangeBlock
// where an answer is read back, and kImageChunk only for the pieces of an image over USB.
constexpr std::uint32_t kSendBlock = 0x9C406440;
constexpr std::uint32_t kExchangeBlock = 0x9C406444;
constexpr std::uint32_t kImageChunk = 0x9C406448;

// The operation takes the first two bytes of every header, on each of the three transports.
constexpr std::uint16_t kSet = 0x4000;
constexpr std::uint16_t kGet = 0x2000;
constexpr std::uint16_t kUpdate = 0x8000;

// USB and TCP/IP blocks carry these numbers as they are; for FireWire, fireWireItem translates
// them into other codes.
enum Parameter : std::uint16_t { kFpgaVersion = 1, kFirmwareVersion = 2, kMacAddress = 4, kIpAddress = 8, kDhcp = 16 };

void putU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Both settingsExport and update ask this before any transfer and answer 3 when it is false.
// Everything below may therefore take an interface that is neither FireWire nor USB to be TCP/IP.
bool available(const ControllerRecord& r)
{
    return r.controllerType != 0
           && (r.interfaceKind == kInterfaceUsb || r.interfaceKind == kInterfaceEth || r.interfaceKind == kInterfaceFw);
}

// FireWire requests: a 12-byte header (u16 operation, u16 request code, u32 payload length, u32 0)
// followed by the payload, the value's bytes least significant first.
struct FireWireItem {
    std::uint16_t code;
    std::uint32_t length;
};

// The default serves kDhcp. No length may exceed 8, because callers copy that many bytes to or
// from an 8-byte payload and size their 20-byte buffers as 12 + 8.
FireWireItem fireWireItem(std::uint16_t parameter)
{
    switch (parameter) {
    case kFpgaVersion: return {0x400, 2};
    case kFirmwareVersion: return {0x402, 2};
    case kMacAddress: return {0x404, 6};
    case kIpAddress: return {0x410, 4};
    default: return {0x414, 1};
    }
}

// A result of 0 means that the request was handed over, not that the controller applied the value,
// since no answer is read on any transport.
int sendNetworkParameter(ControllerRecord& r, std::uint16_t parameter, std::uint32_t first, std::uint32_t second)
{
    if (r.interfaceKind == kInterfaceFw) {
        const FireWireItem item = fireWireItem(parameter);
        std::uint8_t request[20] = {};
        putU16(request, kSet);
        putU16(request + 2, item.code);
        putU32(request + 4, item.length);
        std::uint8_t payload[8] = {};
        putU32(payload, first);
        putU32(payload + 4, second);
        // Only the item's length is copied, so higher bytes are dropped. A MAC address with first
        // 0x44332211 and second 0x6655 goes out as 11 22 33 44 55 66.
        std::memcpy(request + 12, payload, item.length);
        return driverRequest(r, kSendBlock, request, 12 + item.length, nullptr, 0) ? 0 : 1;
    }
    std::uint8_t block[12] = {};
    putU16(block, kSet);
    putU16(block + 2, parameter);
    putU32(block + 4, first);
    putU32(block + 8, second);
    if (r.interfaceKind == kInterfaceUsb)
        return driverRequest(r, kSendBlock, block, 12, nullptr, 0) ? 0 : 1;
    return sendRegisterCommand(r, block); // TCP/IP: no answer is awaited
}

// The outputs are written only after a complete answer, so a failed query leaves the caller's
// values untouched.
int queryNetworkParameter(ControllerRecord& r, std::uint16_t parameter, std::uint32_t* first, std::uint32_t* second)
{
    if (r.interfaceKind == kInterfaceFw) {
        const FireWireItem item = fireWireItem(parameter);
        std::uint8_t request[20] = {};
        putU16(request, kGet);
        putU16(request + 2, item.code);
        // The request is as long as the expected answer, with its payload left at zero.
        putU32(request + 4, item.length);
        std::uint8_t answer[20] = {};
        std::uint32_t returned = 0;
        if (!driverRequest(r, kExchangeBlock, request, 12 + item.length, answer, 12 + item.length, &returned)
            || returned < 12 + item.length)
            return 1;
        // Zero-filled because items shorter than 8 bytes must widen cleanly: a 2-byte version
        // answered as 05 01 gives first 0x105 and second 0.
        std::uint8_t payload[8] = {};
        std::memcpy(payload, answer + 12, item.length);
        *first = getU32(payload);
        *second = getU32(payload + 4);
        return 0;
    }
    std::uint8_t block[12] = {};
    putU16(block, kGet);
    putU16(block + 2, parameter);
    if (r.interfaceKind == kInterfaceUsb) {
        std::uint32_t returned = 0;
        // The same block serves as request and answer, so a short answer has to be refused, or
        // bytes of the request would be read as the value.
        if (!driverRequest(r, kExchangeBlock, block, 12, block, 12, &returned) || returned < 12)
            return 1;
    } else if (exchangeRegisterCommand(r, block)) {
        return 1;
    }
    *first = getU32(block + 4);
    *second = getU32(block + 8);
    return 0;
}

// The order is fixed: the header announces target, length and CRC, the pieces follow in ascending
// order, and the status is asked for last. A failure on the way returns 1 at once, with the rest
// of the image unsent.
std::uint32_t updateOverUsb(ControllerRecord& r, const std::uint8_t header[12], std::uint32_t length,
                            const std::uint8_t* image)
{
    if (!driverRequest(r, kSendBlock, header, 12, nullptr, 0))
        return 1;
    // A record without a chunk size falls back to 1024 bytes. The buffer adds 16 for the 12 bytes
    // before the data and the 4 after it.
    const std::uint32_t chunk = r.transferChunk ? r.transferChunk : 1024;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[std::size_t(chunk) + 16]());
    if (!buffer)
        return 1;
    for (std::uint32_t offset = 0; offset < length; offset += chunk) {
        // The last piece may be shorter: 2500 bytes in chunks of 1024 go as 1024, 1024 and 452.
        const std::uint32_t count = std::min(length - offset, chunk);
        putU32(buffer.get() + 8, count);
        std::memcpy(buffer.get() + 12, image + offset, count);
        // The buffer is reused, so after a shorter last piece these bytes would still hold data of
        // the piece before.
        std::memset(buffer.get() + 12 + count, 0, 4); // the slack of the request
        if (!driverRequest(r, kImageChunk, buffer.get(), count + 16, nullptr, 0))
            return 1;
    }
    buffer.reset();
    std::uint8_t status[12] = {};
    std::uint32_t returned = 0;
    if (!driverRequest(r, kExchangeBlock, nullptr, 0, status, 12, &returned) || returned < 12)
        return 1;
    // The controller's own status word is passed on, so the result is not limited to 0 and 1.
    return getU32(status + 4);
}

std::uint32_t updateOverNetwork(ControllerRecord& r, const std::uint8_t header[12], std::uint32_t length,
                                const std::uint8_t* image)
{
    // beginCommand must come first: stale bytes still waiting would otherwise count towards the
    // 12-byte answer. An empty image sends the header alone.
    if (beginCommand(r) || sendMessage(r, header, 12) || (length && sendMessage(r, image, length)))
        return 1;
    clk::sleepMs(1000);
    // The answer may come in pieces over the rounds: what one round received is kept, and the next
    // one waits for the rest of the same answer.
    std::uint8_t answer[12] = {};
    std::uint32_t got = 0;
    for (int round = 0; round < 50; ++round) {
        clk::sleepMs(1000);
        // The count goes in as the bytes still missing and comes back as those received. The
        // return value is ignored because an incomplete round is expected here; only the total in
        // got decides.
        std::uint32_t count = 12 - got;
        receiveExact(r, answer + got, &count);
        got += count;
        if (got == 12) {
            r.answerLost = false; // the update's answer came late, but whole: the connection is in step
            return getU32(answer + 4);
        }
    }
    return 1; // the controller never answered
}

std::uint32_t updateControllerImage(ControllerRecord& r, std::uint16_t target, std::uint32_t length,
                                    std::uint8_t option1, std::uint8_t option2, const std::uint8_t* image)
{
    // A null image is accepted only with length 0, where nothing reads it.
    if (!image && length)
        return 1;
    if (r.interfaceKind == kInterfaceFw) {
        // The FireWire driver takes an update request as a block of zeros; the image itself is not
        // transferred on this transport.
        const std::uint8_t zeros[12] = {};
        return driverRequest(r, kSendBlock, zeros, 12, nullptr, 0) ? 0 : 1;
    }
    std::uint8_t header[12] = {};
    putU16(header, kUpdate);
    putU16(header + 2, target);
    putU32(header + 4, length);
    putU16(header + 8, imageCrc16(image, length));
    header[10] = option1;
    header[11] = option2;
    if (r.interfaceKind == kInterfaceUsb)
        return updateOverUsb(r, header, length, image);
    return updateOverNetwork(r, header, length, image);
}

// The settings exports: 3 for busy, not available and failed alike; outputs only on success.
template <class Work>
std::uint32_t settingsExport(JDI_HANDLE handle, Work&& work)
{
    // A null handle is the exception: gated answers it with 2 before this work runs.
    return gated(handle, 3, [&](ControllerRecord& r) -> std::uint32_t {
        if (!available(r))
            return 3;
        return work(r) ? 3 : 0;
    });
}

std::uint32_t getOne(JDI_HANDLE handle, std::uint16_t parameter, std::uint32_t* value)
{
    return settingsExport(handle, [&](ControllerRecord& r) {
        std::uint32_t first = 0, second = 0;
        // The null check comes first, so a call without an output pointer sends nothing to the
        // controller.
        if (!value || queryNetworkParameter(r, parameter, &first, &second))
            return 1;
        *value = first;
        return 0;
    });
}

std::uint32_t update(JDI_HANDLE handle, std::uint16_t target, std::uint32_t length, std::uint8_t option1,
                     std::uint8_t option2, const std::uint8_t* image)
{
    // The busy gate is held for the whole update, which over TCP/IP can wait more than 50 seconds;
    // other gated calls on the handle get 3 meanwhile. A status word from the controller is
    // returned unchanged, so it can coincide with the codes 1, 2 and 3 used here.
    return gated(handle, 1, [&](ControllerRecord& r) -> std::uint32_t {
        if (!available(r))
            return 3;
        return updateControllerImage(r, target, length, option1, option2, image);
    });
}

} // namespace

// CRC with polynomial 0x1021 and start value 0, taken over whole 32-bit words; one to three bytes
// left at the end do not enter it. For the bytes 01 00 00 00 the three zeros come first and leave
// 0, then 01 gives 0x0100, which shifts to 0x8000 and ends as 0x1021.
std::uint16_t imageCrc16(const std::uint8_t* image, std::uint32_t length)
{
    std::uint16_t crc = 0;
    for (std::uint32_t word = 0; word + 4 <= length; word += 4) {
        for (int k = 3; k >= 0; --k) { // the little-endian word, most significant bit first
            crc ^= static_cast<std::uint16_t>(image[word + std::uint32_t(k)] << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

} // namespace rostrel

using namespace rostrel;

// The address travels least significant byte first: 0x04030201 is sent as 01 02 03 04.
JDI_EXPORT uint32_t JDI_SetIpAddress(JDI_HANDLE handle, uint32_t address)
{
    return settingsExport(handle, [&](ControllerRecord& r) { return sendNetworkParameter(r, kIpAddress, address, 0); });
}

JDI_EXPORT uint32_t JDI_SetMACAddress(JDI_HANDLE handle, uint32_t first, uint32_t second)
{
    return settingsExport(handle, [&](ControllerRecord& r) { return sendNetworkParameter(r, kMacAddress, first, second); });
}

// The value is passed on without being reduced to 0 or 1; over FireWire only its lowest byte is
// sent.
JDI_EXPORT uint32_t JDI_SetDHCP(JDI_HANDLE handle, uint32_t enable)
{
    return settingsExport(handle, [&](ControllerRecord& r) { return sendNetworkParameter(r, kDhcp, enable, 0); });
}

JDI_EXPORT uint32_t JDI_GetIpAddress(JDI_HANDLE handle, uint32_t* address)
{
    return getOne(handle, kIpAddress, address);
}

JDI_EXPORT uint32_t JDI_GetMACAddress(JDI_HANDLE handle, uint32_t* first, uint32_t* second)
{
    return settingsExport(handle, [&](ControllerRecord& r) {
        std::uint32_t a = 0, b = 0;
        // Both pointers are required, and both are written together after the query succeeds.
        if (!first || !second || queryNetworkParameter(r, kMacAddress, &a, &b))
            return 1;
        *first = a;
        *second = b;
        return 0;
    });
}

JDI_EXPORT uint32_t JDI_GetDHCP(JDI_HANDLE handle, uint32_t* enable)
{
    return getOne(handle, kDhcp, enable);
}

JDI_EXPORT uint32_t JDI_GetFPGAVersion(JDI_HANDLE handle, uint32_t* version)
{
    return getOne(handle, kFpgaVersion, version);
}

JDI_EXPORT uint32_t JDI_GetFirmwareVersion(JDI_HANDLE handle, uint32_t* version)
{
    return getOne(handle, kFirmwareVersion, version);
}

// The unnamed third parameter is ignored. The two options go unchanged into the last two header
// bytes.
JDI_EXPORT uint32_t JDI_UpdateFirmware(JDI_HANDLE handle, uint32_t length, uint32_t, uint8_t option1, uint8_t option2,
                                       const uint8_t* image)
{
    return update(handle, 2, length, option1, option2, image);
}

JDI_EXPORT uint32_t JDI_UpdateFPGA(JDI_HANDLE handle, uint32_t length, uint32_t, uint8_t option1, uint8_t option2,
                                   const uint8_t* image)
{
    // Only the target number tells this from a firmware update; everything else takes the same
    // path.
    return update(handle, 1, length, option1, option2, image);
}
