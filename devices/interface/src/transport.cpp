// Register and memory access on every transport: driver requests (ISA, PCI, USB, FireWire), the
// VXI library, and the network protocol of TCP/IP controllers.
#include "internal.h"

#include <qvplatform/deviceio.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace rostrel {

namespace {

// These codes are the contract with the driver and select both the operation and the layout of the
// buffers, so they must change only together with it.
constexpr std::uint32_t kReadRegister = 0x9C406404;
constexpr std::uint32_t kWriteRegister = 0x9C406408;
constexpr std::uint32_t kWriteMemory = 0x9C406418;
constexpr std::uint32_t kReadMemory = 0x9C40641C;

constexpr std::uint32_t kNetPiece = 512;     // data bytes per network send of a memory write
constexpr std::uint32_t kNetReceive = 8192;  // network receive buffer

// Bank of a memory transfer block: the kind with kinds 1 and 2 exchanged.
std::uint32_t bankOf(std::uint32_t kind)
{
    return kind == 1 ? 2 : kind == 2 ? 1 : kind;
}

// Network memory code of a kind.
std::uint8_t netMemoryCode(std::uint32_t kind)
{
    static const std::uint8_t codes[6] = {0x0C, 0x14, 0x1C, 0x24, 0x28, 0x2C};
    // The bound keeps the index inside the table. The memory functions refuse kinds above 5 before
    // they get here.
    return kind <= 5 ? codes[kind] : 0;
}

// The four kinds reached through a device handle and driverRequest; VXI and network controllers
// have paths of their own.
bool isDriverTransport(const ControllerRecord& r)
{
    return r.interfaceKind == kInterfaceIsa || r.interfaceKind == kInterfacePci || r.interfaceKind == kInterfaceUsb
           || r.interfaceKind == kInterfaceFw;
}

// Reads the 32-bit word of a driver register index.
int driverReadIndex(ControllerRecord& r, std::uint32_t index, std::uint32_t* word)
{
    std::uint8_t in[8] = {}, out[8] = {};
    // Request and answer are both 8 bytes, the index first and the register word at offset 4.
    putU32(in, index);
    std::uint32_t returned = 0;
    if (!driverRequest(r, kReadRegister, in, 8, out, 8, &returned) || returned < 8)
        return 1; // a short answer carries no value
    *word = getU32(out + 4);
    return 0;
}

int driverWriteIndex(ControllerRecord& r, std::uint32_t index, std::uint32_t value)
{
    std::uint8_t in[8] = {}, out[8] = {};
    putU32(in, index);
    putU32(in + 4, value);
    return driverRequest(r, kWriteRegister, in, 8, out, 8) ? 0 : 1;
}

// The command buffer doubles as the answer: the exchange leaves the register bytes from offset 4
// on. Two registers are joined low byte first, so 0x34 and 0x12 give 0x1234. Only counts of 1 and
// 2 are meaningful here.
int netReadRegisters(ControllerRecord& r, std::uint8_t first, std::uint8_t count, std::uint32_t* value)
{
    std::uint8_t command[12] = {1, 0, first, count};
    if (exchangeRegisterCommand(r, command))
        return 1;
    *value = count == 1 ? command[4] : (command[4] | std::uint32_t(command[5]) << 8);
    return 0;
}

// Unlike a read this only sends the command, so success means that it was sent and not that the
// controller has acted on it.
int netWriteRegisters(ControllerRecord& r, std::uint8_t first, std::uint8_t count, std::uint32_t value)
{
    std::uint8_t command[12] = {2, 0, first, count};
    putU32(command + 4, value);
    return sendRegisterCommand(r, command);
}

} // namespace

bool driverRequest(ControllerRecord& r, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                   std::uint32_t outSize, std::uint32_t* returned)
{
    // Cleared before any check, so a caller that looks at the size after a refused request sees 0
    // and not an old value.
    if (returned)
        *returned = 0;
    // The handle is cast to a device pointer below. Zero and the VXI marker are not pointers and
    // have to be turned away first.
    if (!isDriverTransport(r) || r.deviceHandle == 0 || r.deviceHandle == kVxiDeviceHandle)
        return false;
    auto* device = reinterpret_cast<qvp::deviceio::Device*>(r.deviceHandle);
    return qvp::deviceio::control(device, code, in, inSize, out, outSize, returned);
}

// Hides where each transport keeps a logical register. The result is 0 or 1, and *value is set
// only on success. A new register or transport has to be added here and in writeRegister alike.
int readRegister(ControllerRecord& r, Reg reg, std::uint32_t* value)
{
    std::uint32_t word = 0;
    switch (r.interfaceKind) {
    case kInterfaceIsa:
        if (reg == Reg::Pod)
            return 1; // the ISA board has no pod register to read
        // The counter is 16 bits wide but each index yields one byte, so it takes two reads: 0x34
        // from index 3 and 0x12 from index 4 make 0x1234.
        if (reg == Reg::Counter) {
            std::uint32_t low = 0, high = 0;
            if (driverReadIndex(r, 3, &low) || driverReadIndex(r, 4, &high))
                return 1;
            *value = (low & 0xFF) | (high & 0xFF) << 8;
            return 0;
        }
        if (reg == Reg::Divider || reg == Reg::Range) { // the ISA board has its clock at 30 and 31
            if (driverReadIndex(r, reg == Reg::Divider ? 30 : 31, &word))
                return 1;
            *value = word & 0xFF;
            return 0;
        }
        if (driverReadIndex(r, static_cast<std::uint32_t>(reg), &word))
            return 1;
        *value = word & 0xFF;
        return 0;
    case kInterfacePci:
    case kInterfaceUsb:
        // The same two-byte counter as on ISA, but at indexes 4 and 5. The other registers use
        // their own number as index.
        if (reg == Reg::Counter) {
            std::uint32_t low = 0, high = 0;
            if (driverReadIndex(r, 4, &low) || driverReadIndex(r, 5, &high))
                return 1;
            *value = (low & 0xFF) | (high & 0xFF) << 8;
            return 0;
        }
        if (driverReadIndex(r, static_cast<std::uint32_t>(reg), &word))
            return 1;
        *value = word & 0xFF;
        return 0;
    // FireWire reads return several registers packed in one 32-bit word, so the index picks the
    // word and a shift picks the byte.
    case kInterfaceFw:
        switch (reg) {
        case Reg::Pod:
            if (driverReadIndex(r, 8, &word))
                return 1;
            *value = word >> 24;
            return 0;
        case Reg::Counter: // index 4 packs registers 4-7 a byte each: the counter is its low half
            if (driverReadIndex(r, 4, &word))
                return 1;
            *value = word & 0xFFFF;
            return 0;
        case Reg::Divider:
        case Reg::Range:
            if (driverReadIndex(r, 4, &word))
                return 1;
            *value = (word >> (reg == Reg::Divider ? 16 : 24)) & 0xFF;
            return 0;
        default:
            // Word 0 packs the low registers a byte each, and the register number is the byte
            // position: for a word of 0x44332211, register 2 shifts by 16 and gives 0x33.
            if (driverReadIndex(r, 0, &word))
                return 1;
            *value = (word >> (8 * static_cast<int>(reg))) & 0xFF;
            return 0;
        }
    case kInterfaceVxi: {
        switch (reg) {
        case Reg::Control: if (vxiReadRegister(r, 8, &word)) return 1; *value = word & 0xFF; return 0;
        case Reg::Error: if (vxiReadRegister(r, 8, &word)) return 1; *value = (word >> 8) & 0xFF; return 0;
        case Reg::Mode: if (vxiReadRegister(r, 10, &word)) return 1; *value = word & 0xFF; return 0;
        case Reg::Config: if (vxiReadRegister(r, 10, &word)) return 1; *value = (word >> 8) & 0xFF; return 0;
        case Reg::Pod: if (vxiReadRegister(r, 18, &word)) return 1; *value = word & 0xFF; return 0;
        case Reg::Counter: if (vxiReadRegister(r, 12, &word)) return 1; *value = word & 0xFFFF; return 0;
        case Reg::Divider:
        case Reg::Range:
            // Register 14 holds both clock registers; every read refreshes both shadows.
            if (vxiReadRegister(r, 14, &word))
                return 1;
            // Both halves are kept because a later write of one clock register must send the other
            // with it; see the Divider and Range cases of writeRegister.
            r.register6Shadow = word & 0xFF;
            r.register7Shadow = (word >> 8) & 0xFF;
            *value = reg == Reg::Divider ? r.register6Shadow : r.register7Shadow;
            return 0;
        }
        return 1;
    }
    case kInterfaceEth:
        if (reg == Reg::Counter)
            return netReadRegisters(r, 4, 2, value);
        return netReadRegisters(r, static_cast<std::uint8_t>(reg), 1, value);
    default:
        return 1;
    }
}

// The counterpart of readRegister. On VXI it depends on the shadows in the record, so a caller has
// to keep them in step with what it writes, as setField does.
int writeRegister(ControllerRecord& r, Reg reg, std::uint32_t value)
{
    switch (r.interfaceKind) {
    case kInterfaceIsa:
    case kInterfacePci:
    case kInterfaceUsb:
    case kInterfaceFw:
        if (reg == Reg::Counter) {
            // The low byte goes first, to index 3 on ISA and 4 on the others: 0x1234 on PCI is
            // 0x34 to index 4, then 0x12 to index 5. FireWire packs registers only for reading and
            // is written like PCI.
            const std::uint32_t lowIndex = r.interfaceKind == kInterfaceIsa ? 3 : 4;
            if (driverWriteIndex(r, lowIndex, value & 0xFF))
                return 1;
            return driverWriteIndex(r, lowIndex + 1, (value >> 8) & 0xFF);
        }
        if (r.interfaceKind == kInterfaceIsa && (reg == Reg::Divider || reg == Reg::Range))
            return driverWriteIndex(r, reg == Reg::Divider ? 30 : 31, value);
        return driverWriteIndex(r, static_cast<std::uint32_t>(reg), value);
    case kInterfaceVxi:
        // A VXI register holds two logical registers: the other half comes from its shadow.
        switch (reg) {
        // An error shadow of 0x02 and a control value of 0x5B go out as 0x025B. The halves are
        // added, so each shadow must fit in one byte or it would spill into its neighbour.
        case Reg::Control: return vxiWriteRegister(r, 8, r.errorRegister * 256 + (value & 0xFF));
        case Reg::Error: return vxiWriteRegister(r, 8, (value & 0xFF) * 256 + r.controlRegister);
        case Reg::Mode: return vxiWriteRegister(r, 10, r.configRegister * 256 + value);
        case Reg::Config: return vxiWriteRegister(r, 10, r.modeRegister + value * 256);
        case Reg::Pod: return vxiWriteRegister(r, 18, value * 256);
        case Reg::Counter: return vxiWriteRegister(r, 12, value);
        case Reg::Divider:
            // The shadow is updated before the write, so a following Range write repeats this
            // divider. With a range shadow of 0x12, a divider of 0x34 is sent as 0x1234.
            r.register6Shadow = value & 0xFF;
            return vxiWriteRegister(r, 14, r.register7Shadow * 256 + (value & 0xFF));
        case Reg::Range:
            r.register7Shadow = value & 0xFF;
            return vxiWriteRegister(r, 14, (value & 0xFF) * 256 + r.register6Shadow);
        }
        return 1;
    case kInterfaceEth:
        if (reg == Reg::Counter)
            return netWriteRegisters(r, 4, 2, value & 0xFFFF);
        return netWriteRegisters(r, static_cast<std::uint8_t>(reg), 1, value);
    default:
        return 1;
    }
}

// ---- memories ---------------------------------------------------------------------------------

int writeMemoryData(ControllerRecord& r, std::uint32_t kind, std::uint32_t count, const void* data)
{
    // Checked before any transfer, because the code table of the network path has entries for
    // kinds 0 to 5 only.
    if (kind > 5)
        return 1;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // A record without a chunk size of its own uses 1024 bytes. Nothing sent below carries an
    // address: the data goes where the counter stands, which writeMemoryAt sets first.
    const std::uint32_t chunk = r.transferChunk ? r.transferChunk : 1024;

    if (r.interfaceKind == kInterfaceEth) {
        std::uint8_t header[16] = {32, 0, netMemoryCode(kind), 0};
        // One command announces the full count and the data follows as a plain stream, so the
        // pieces must add up to exactly this number: 1300 bytes go out as 512, 512 and 276.
        putU32(header + 4, count);
        if (beginCommand(r) || sendMessage(r, header, 16))
            return 1;
        for (std::uint32_t done = 0; done < count;) {
            const std::uint32_t piece = std::min(kNetPiece, count - done);
            if (sendMessage(r, bytes + done, piece))
                return 1;
            done += piece;
        }
        return 0;
    }

    if (r.interfaceKind == kInterfaceVxi) {
        std::vector<std::uint8_t> block;
        try {
            // The 16 extra bytes are 12 of header and 4 of slack. The vector starts zeroed, so the
            // header word at offset 4, which isn't set here, is 0.
            block.resize(std::size_t(chunk) + 16);
        } catch (const std::bad_alloc&) {
            return 1;
        }
        // The bank is the same for all chunks and is set once; only the length and the data change
        // in the loop.
        putU32(block.data(), bankOf(kind));
        for (std::uint32_t done = 0; done < count;) {
            const std::uint32_t n = std::min(chunk, count - done);
            putU32(block.data() + 8, n);
            std::memcpy(block.data() + 12, bytes + done, n);
            if (vxiWriteMemory(r, block.data()))
                return 1;
            done += n;
        }
        return 0;
    }

    if (!isDriverTransport(r))
        return 1;
    // QV58x2 USB controllers take requests in whole 32-bit words.
    const bool wordRounded = r.interfaceKind == kInterfaceUsb && r.controllerType != 0;
    std::uint8_t* buffer = nullptr;
    std::unique_ptr<std::uint8_t[]> own;
    if (wordRounded) {
        // Whole-word requests use a zeroed buffer of their own, freed on return, and leave the
        // record's transferBuffer alone.
        own.reset(new (std::nothrow) std::uint8_t[std::size_t(chunk) + 16]());
        buffer = own.get();
        if (!buffer)
            return 1;
    } else {
        if (!r.transferBuffer || r.transferBufferSize < chunk + 16) {
            // The result goes to a separate pointer because a failed realloc leaves the old block
            // valid; the record then still owns it with its old size. The block belongs to the
            // malloc family and must be released with free.
            auto* grown = static_cast<std::uint8_t*>(std::realloc(r.transferBuffer, std::size_t(chunk) + 16));
            if (!grown)
                return 1;
            r.transferBuffer = grown;
            r.transferBufferSize = chunk + 16;
        }
        buffer = r.transferBuffer;
    }
    putU32(buffer, bankOf(kind));
    putU32(buffer + 4, 0);
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t n = std::min(chunk, count - done);
        putU32(buffer + 8, n);
        std::memcpy(buffer + 12, bytes + done, n);
        // The 4 bytes beyond header and data are part of the request: 5 data bytes make 21 bytes.
        std::uint32_t size = n + 16;
        std::memset(buffer + 12 + n, 0, 4); // the slack of the request
        if (wordRounded) {
            // Rounds up to a multiple of 4 and zeroes the padding with the slack. For n = 5 it is
            // 8, so 7 bytes are cleared from offset 17 and the request is 24 bytes long. The
            // length in the header stays 5.
            const std::uint32_t rounded = (n + 3) & ~3u;
            std::memset(buffer + 12 + n, 0, rounded - n + 4);
            size = rounded + 16;
        }
        if (!driverRequest(r, kWriteMemory, buffer, size, nullptr, 0))
            return 1;
        done += n;
    }
    return 0;
}

int readMemoryData(ControllerRecord& r, std::uint32_t kind, std::uint32_t count, void* data)
{
    if (kind > 5)
        return 1;
    // Pairs with the slot 15 alarm that JDI_GetControllerStatus starts when it finds the
    // controller stopped. Without that alarm this returns at once.
    waitSettle(r, 15);
    auto* bytes = static_cast<std::uint8_t*>(data);
    const std::uint32_t chunk = r.transferChunk ? r.transferChunk : 1024;

    if (r.interfaceKind == kInterfaceEth) {
        std::unique_ptr<std::uint8_t[]> receive(new (std::nothrow) std::uint8_t[kNetReceive]);
        if (!receive)
            return 1;
        // A chunk must fit the receive buffer, however large the transfer chunk of the record is.
        const std::uint32_t netChunk = std::min(chunk, kNetReceive);
        // Reading differs from writing: each chunk is a command of its own with its own length. A
        // read of 10000 bytes with a transfer chunk of 8192 takes two commands, for 8192 and 1808
        // bytes.
        for (std::uint32_t done = 0; done < count;) {
            const std::uint32_t n = std::min(netChunk, count - done);
            std::uint8_t header[16] = {16, 0, netMemoryCode(kind), 0};
            putU32(header + 4, n);
            if (beginCommand(r) || sendMessage(r, header, 16))
                return 1;
            // Goes in as the number of bytes wanted and comes back as the number received.
            std::uint32_t got = n;
            const int rc = receiveExact(r, receive.get(), &got);
            // Only the bytes really received are copied; a short chunk fails the read.
            if (got)
                std::memcpy(bytes + done, receive.get(), got);
            done += got;
            if (rc || got < n)
                return 1;
        }
        return 0;
    }

    if (r.interfaceKind == kInterfaceVxi) {
        std::vector<std::uint8_t> block;
        try {
            block.resize(std::size_t(chunk) + 16);
        } catch (const std::bad_alloc&) {
            return 1;
        }
        for (std::uint32_t done = 0; done < count;) {
            const std::uint32_t n = std::min(chunk, count - done);
            // The header is filled again for every chunk because the answer comes back in the same
            // block.
            putU32(block.data(), bankOf(kind));
            putU32(block.data() + 4, 0);
            putU32(block.data() + 8, n);
            if (vxiReadMemory(r, block.data()))
                return 1;
            std::memcpy(bytes + done, block.data() + 12, n);
            done += n;
        }
        return 0;
    }

    if (!isDriverTransport(r))
        return 1;
    // The same growth rule as in writeMemoryData. Both directions share this one buffer, so its
    // content doesn't outlast a call.
    if (!r.transferBuffer || r.transferBufferSize < chunk + 16) {
        auto* grown = static_cast<std::uint8_t*>(std::realloc(r.transferBuffer, std::size_t(chunk) + 16));
        if (!grown)
            return 1;
        r.transferBuffer = grown;
        r.transferBufferSize = chunk + 16;
    }
    std::uint8_t* buffer = r.transferBuffer;
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t n = std::min(chunk, count - done);
        putU32(buffer, bankOf(kind));
        putU32(buffer + 4, 0);
        putU32(buffer + 8, n);
        std::uint32_t returned = 0;
        // The buffer is both request and answer. An answer without the 4 slack bytes is accepted:
        // for 100 data bytes 116 are asked for and 112 are enough.
        if (!driverRequest(r, kReadMemory, buffer, n + 16, buffer, n + 16, &returned) || returned < n + 12)
            return 1;
        std::memcpy(bytes + done, buffer + 12, n);
        done += n;
    }
    return 0;
}

namespace {
// Counter of a memory kind: kinds 0-2 their own, 3-5 counter 3.
std::uint32_t counterOfKind(std::uint32_t kind)
{
    // Kinds 3 to 5 share one counter, so setting an address for one of them moves the position of
    // the other two as well.
    return kind < 3 ? kind : 3;
}
} // namespace

// The kind is tested first, so a bad one fails before the counter is changed. The counter must be
// set before the data goes out, since the transfer itself has no address.
int writeMemoryAt(ControllerRecord& r, std::uint32_t kind, std::uint32_t address, std::uint32_t count, const void* data)
{
    if (kind > 5 || writeCounterValue(r, counterOfKind(kind), address))
        return 1;
    return writeMemoryData(r, kind, count, data);
}

// The counter is set anew on every call, so reads don't depend on where an earlier transfer ended.
// Data from chunks that arrived before a failure stays in the caller's buffer.
int readMemoryAt(ControllerRecord& r, std::uint32_t kind, std::uint32_t address, std::uint32_t count, void* data)
{
    if (kind > 5 || writeCounterValue(r, counterOfKind(kind), address))
        return 1;
    return readMemoryData(r, kind, count, data);
}

} // namespace rostrel
