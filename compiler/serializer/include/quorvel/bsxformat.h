// The BSX controller program: header layout, flag word, TAP word, program-memory encoding and the
// constants of the two controller families.
//
// A BSX file is a 680-byte little-endian header followed by five memory images in the order TPM1,
// TPM2, DVM, EVM, XVM (no padding; an empty image has offset 0 and size 0). TPM1 and TPM2 are two
// variants of the test program; DVM holds the drive bits, EVM the expected bits and XVM (bit for bit
// with EVM) a 1 for every bit that is not compared.
//
// This header is self-contained (no library needed): the serializer writes BSX files with it and
// the BSX reader of the instrument control library reads them with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvel::bsx {

// ---- Header -----------------------------------------------------------------------------------------

constexpr std::size_t kHeaderSize = 680;
constexpr std::size_t kNameFieldSize = 256;

// The header as it lies in the file (little-endian). On a little-endian host this struct has
// exactly the file layout; encode_header()/decode_header() convert on any host.
struct BsxHeader {
    std::uint32_t magic = 0;
    std::uint32_t reserved0 = 0;
    std::uint32_t flags = 0;
    std::uint32_t reserved1 = 0;
    char gen_name[kNameFieldSize] = {};     // GEN file name, NUL-terminated, zero-filled
    char senthik_name[kNameFieldSize] = {}; // SENTHIK file name; all zero for infrastructure tests
    std::uint32_t test_frequency = 0;       // kHz
    std::uint32_t tap_word = 0;             // bits 0-3 used TAPs, bits 4-7 TAP mask
    std::uint32_t tpm1_offset = 0;
    std::uint32_t tpm1_size = 0;
    std::uint32_t dvm_offset = 0;
    std::uint32_t dvm_size = 0;
    std::uint32_t evm_offset = 0;
    std::uint32_t evm_size = 0;
    std::uint32_t xvm_offset = 0;
    std::uint32_t xvm_size = 0;
    std::uint64_t image_record_offset = 0; // the compiler writes no image record: always 0
    std::uint32_t tpm2_offset = 0;
    std::uint32_t tpm2_size = 0;
    std::uint32_t probe_count = 0; // flying-probe count when probe net groups exist
    std::uint8_t reserved2[92] = {};
};

static_assert(sizeof(BsxHeader) == kHeaderSize);
static_assert(offsetof(BsxHeader, magic) == 0);
static_assert(offsetof(BsxHeader, reserved0) == 4);
static_assert(offsetof(BsxHeader, flags) == 8);
static_assert(offsetof(BsxHeader, reserved1) == 12);
static_assert(offsetof(BsxHeader, gen_name) == 16);
static_assert(offsetof(BsxHeader, senthik_name) == 272);
static_assert(offsetof(BsxHeader, test_frequency) == 528);
static_assert(offsetof(BsxHeader, tap_word) == 532);
static_assert(offsetof(BsxHeader, tpm1_offset) == 536);
static_assert(offsetof(BsxHeader, tpm1_size) == 540);
static_assert(offsetof(BsxHeader, dvm_offset) == 544);
static_assert(offsetof(BsxHeader, dvm_size) == 548);
static_assert(offsetof(BsxHeader, evm_offset) == 552);
static_assert(offsetof(BsxHeader, evm_size) == 556);
static_assert(offsetof(BsxHeader, xvm_offset) == 560);
static_assert(offsetof(BsxHeader, xvm_size) == 564);
static_assert(offsetof(BsxHeader, image_record_offset) == 568);
static_assert(offsetof(BsxHeader, tpm2_offset) == 576);
static_assert(offsetof(BsxHeader, tpm2_size) == 580);
static_assert(offsetof(BsxHeader, probe_count) == 584);
static_assert(offsetof(BsxHeader, reserved2) == 588);

using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;

namespace detail {
inline void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t get32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint64_t get64(const std::uint8_t* p)
{
    return std::uint64_t(get32(p)) | std::uint64_t(get32(p + 4)) << 32;
}
} // namespace detail

// The 680 file bytes of a header.
inline HeaderBytes encode_header(const BsxHeader& h)
{
    HeaderBytes b{};
    std::uint8_t* p = b.data();
    detail::put32(p + 0, h.magic);
    detail::put32(p + 4, h.reserved0);
    detail::put32(p + 8, h.flags);
    detail::put32(p + 12, h.reserved1);
    std::memcpy(p + 16, h.gen_name, kNameFieldSize);
    std::memcpy(p + 272, h.senthik_name, kNameFieldSize);
    detail::put32(p + 528, h.test_frequency);
    detail::put32(p + 532, h.tap_word);
    detail::put32(p + 536, h.tpm1_offset);
    detail::put32(p + 540, h.tpm1_size);
    detail::put32(p + 544, h.dvm_offset);
    detail::put32(p + 548, h.dvm_size);
    detail::put32(p + 552, h.evm_offset);
    detail::put32(p + 556, h.evm_size);
    detail::put32(p + 560, h.xvm_offset);
    detail::put32(p + 564, h.xvm_size);
    detail::put64(p + 568, h.image_record_offset);
    detail::put32(p + 576, h.tpm2_offset);
    detail::put32(p + 580, h.tpm2_size);
    detail::put32(p + 584, h.probe_count);
    std::memcpy(p + 588, h.reserved2, sizeof h.reserved2);
    return b;
}

// Reads a header from the first bytes of a file. False when fewer than 680 bytes are given.
inline bool decode_header(const std::uint8_t* data, std::size_t size, BsxHeader& h)
{
    if (!data || size < kHeaderSize)
        return false;
    h.magic = detail::get32(data + 0);
    h.reserved0 = detail::get32(data + 4);
    h.flags = detail::get32(data + 8);
    h.reserved1 = detail::get32(data + 12);
    std::memcpy(h.gen_name, data + 16, kNameFieldSize);
    std::memcpy(h.senthik_name, data + 272, kNameFieldSize);
    h.test_frequency = detail::get32(data + 528);
    h.tap_word = detail::get32(data + 532);
    h.tpm1_offset = detail::get32(data + 536);
    h.tpm1_size = detail::get32(data + 540);
    h.dvm_offset = detail::get32(data + 544);
    h.dvm_size = detail::get32(data + 548);
    h.evm_offset = detail::get32(data + 552);
    h.evm_size = detail::get32(data + 556);
    h.xvm_offset = detail::get32(data + 560);
    h.xvm_size = detail::get32(data + 564);
    h.image_record_offset = detail::get64(data + 568);
    h.tpm2_offset = detail::get32(data + 576);
    h.tpm2_size = detail::get32(data + 580);
    h.probe_count = detail::get32(data + 584);
    std::memcpy(h.reserved2, data + 588, sizeof h.reserved2);
    return true;
}

// Copies a file name into a header name field: NUL-terminated and zero-filled; a name of 255
// characters or more leaves the field all zero.
inline void set_name_field(char (&field)[kNameFieldSize], const char* name, std::size_t length)
{
    std::memset(field, 0, kNameFieldSize);
    if (name && length < kNameFieldSize - 1)
        std::memcpy(field, name, length);
}

// ---- Flag word (header offset 8) ----------------------------------------------------------------------

constexpr std::uint32_t kFlagAlways = 0x00000001;
constexpr std::uint32_t kFlagImageRecord = 0x00000002;         // never set by the compiler
constexpr std::uint32_t kFlagMemoryOptimised = 0x00000008;     // -O applied
constexpr std::uint32_t kFlagStartTlr = 0x00000010;            // start state Test-Logic-Reset
constexpr std::uint32_t kFlagEndTlr = 0x00000020;              // end state Test-Logic-Reset
constexpr std::uint32_t kFlagCnnRead = 0x00000040;             // a CNN connection file was read
constexpr std::uint32_t kFlagTrstMsbX = 0x00000080;            // -trst_msb=X
constexpr std::uint32_t kFlagQv1247 = 0x00000100;              // -qv1247
constexpr std::uint32_t kFlagNoSingleStep = 0x00000800;        // single-step execution impossible
constexpr std::uint32_t kFlagParallelPins = 0x00000C00;        // parallel pins used
constexpr std::uint32_t kFlagAvoidPause = 0x00002000;          // -avoidstate=PAUSE/PIR/PDR
constexpr std::uint32_t kFlagLoopEndsOnError = 0x00004000;     // a loop ends on ERROR
constexpr std::uint32_t kFlagCnnWriteProtected = 0x00008000;   // "!WRITE_PROTECTED_CNN_FILE"
constexpr std::uint32_t kFlagLongHeader = 0x00010000;          // always: the 680-byte header
constexpr std::uint32_t kFlagStartTlrTrst = 0x00020000;        // -start=TLR_TRST
constexpr std::uint32_t kFlagEndTlrTrst = 0x00040000;          // -end=TLR_TRST
constexpr std::uint32_t kFlagUsesLoops = 0x00080000;           // REPEAT or LOOP used
constexpr std::uint32_t kFlagNoPreloadOnChange = 0x00100000;   // -np
constexpr std::uint32_t kFlagNoPreload = 0x00200000;           // -nP (or -start=RTI_NP)
constexpr std::uint32_t kFlagAvoidRti = 0x00400000;            // -avoidstate=RTI
constexpr std::uint32_t kFlagFlatMemory = 0x00800000;          // flat memory mode
constexpr std::uint32_t kFlagProbeGroups = 0x01000000;         // probe net groups exist
constexpr std::uint32_t kFlagDefX1 = 0x02000000;               // -defX=1
constexpr std::uint32_t kFlagMultipleIdcodes = 0x08000000;     // a device has several IDCODEs

// ---- TAP word (header offset 532) ---------------------------------------------------------------------

// The TAP mask of a set of used TAPs (bit i = TAP i+1 has a chain): 15 when exactly TAP 1, TAP 2,
// TAP 3, TAP 4, TAPs 1 and 2, or TAPs 3 and 4 are used; the used bits otherwise.
constexpr unsigned tap_mask(unsigned used)
{
    used &= 15u;
    switch (used) {
    case 1: case 2: case 3: case 4: case 8: case 12: return 15u;
    default: return used;
    }
}

constexpr std::uint32_t tap_word(unsigned used)
{
    return (used & 15u) | (tap_mask(used) << 4);
}

// ---- Program-memory encoding ------------------------------------------------------------------------

// Control bytes have bit 7 set; bit 0 is the TMS level of their clock ("TMS 1 form": value + 1).
constexpr std::uint8_t kClockTms0 = 0x80;
constexpr std::uint8_t kClockTms1 = 0x81;

// A 4-bit TAP mask as a control byte: 0x80 + 2m (0x9E selects all four TAPs).
constexpr std::uint8_t mask_byte(unsigned mask)
{
    return static_cast<std::uint8_t>(0x80u + 2u * (mask & 15u));
}

// Byte k of the n-group form of v: 0x80 + 2 * ((v >> 6k) & 0x3F); TMS 1 form plus 1.
constexpr std::uint8_t group_byte(std::uint32_t value, int k, bool tms1 = false)
{
    return static_cast<std::uint8_t>(0x80u + 2u * ((value >> (6 * k)) & 0x3Fu) + (tms1 ? 1u : 0u));
}

// Program memory banks of 256 KB: an address operand holds the address within its bank.
constexpr std::uint32_t kBankSize = 262144;
constexpr std::uint32_t bank_of(std::uint32_t address)
{
    return address / kBankSize;
}

// Scan data bytes (bit 7 clear): bit 0 the TDI value, bit 6 a compared bit.
constexpr std::uint8_t kScanOne = 0x01;
constexpr std::uint8_t kScanCompare = 0x40;

// Instructions as written by the serializer.
enum Opcode : std::uint8_t {
    kOpTrstEdge = 0x84,        // TRST pulse edge (0x85 TMS 1 form)
    kOpLoopStopExit = 0x8E,
    kOpStartDone = 0x90,
    kOpNoErrorExit = 0x92,
    kOpDriveGroup = 0x9C,
    kOpNoErrorTest = 0xA0,
    kOpCaptureCompare = 0xAE,
    kOpWaitTck = 0xB0,
    kOpWaitMicroseconds = 0xB2,
    kOpCaptureGroup = 0xC2,
    kOpEnd = 0xC6,             // 0xC7 TMS 1 form
    kOpReturn = 0xC8,
    kOpCompareGroup = 0xCE,
    kOpLoadVectorCounter = 0xD0,
    kOpLoadCounter1 = 0xD2,
    kOpLoadCounter2 = 0xD4,
    kOpStartD6 = 0xD6,
    kOpSelectTaps = 0xDC,      // 0xDD TMS 1 form
    kOpBank = 0xDE,            // 0xDF TMS 1 form
    kOpEndVectorLoop = 0xE0,
    kOpEndLoopCounter1 = 0xE2,
    kOpEndLoopCounter2 = 0xE4,
    kOpEndLoopCounter3 = 0xE6,
    kOpJump = 0xE8,            // 0xE9 TMS 1 form
    kOpJumpIfError = 0xEA,
    kOpJumpIfOk = 0xEC,
    kOpCall = 0xEE,
    kOpLoadWait = 0xF0,
    kOpStartF6 = 0xF6,
    kOpLoadCounter3 = 0xF8,
    kOpSetDvmAddress = 0xFA,
    kOpStartFC = 0xFC,
    kOpSetEvmAddress = 0xFE,
};

// ---- Controller families ------------------------------------------------------------------------------

// Control-program capacity as the serializer counts it: records are held in blocks of 1000, and a
// new block is taken only while the record count plus 1000 stays below the memory limit.
constexpr std::uint32_t control_capacity_for(std::uint32_t memory_limit)
{
    std::uint32_t blocks = 0;
    while ((blocks * 1000u + 1u) + 1000u < memory_limit)
        ++blocks;
    return blocks * 1000u;
}

struct FamilyConstants {
    const char* name;                 // "QV58x2" / "QV5820" (size warnings)
    const char* capacity_name;        // "58x2" / "5820" (capacity message)
    std::uint32_t magic;
    unsigned banks;                   // 16: a bank instruction precedes every address; 1: none
    std::uint32_t control_memory_limit;
    std::uint32_t control_capacity;   // records
    std::uint32_t tpm_warning_size;   // TPM1/TPM2 larger than this: size warning
    std::uint32_t vector_warning_size; // DVM/EVM larger than this: size warning
    std::uint8_t pattern_one;         // pattern-buffer byte for "1"
    std::uint8_t pattern_zero;        // pattern-buffer byte for "0"
    unsigned frequency_ceiling_khz;
    unsigned frequency_step_khz;      // the test frequency is truncated to a multiple of this
    constexpr bool has_banks() const { return banks > 1; }
};

inline constexpr FamilyConstants kQV58x2{"QV58x2", "58x2", 0x58021000u, 16, 4194304u, control_capacity_for(4194304u),
                                         0x400000u, 0x100000u, 0x44, 0x04, 40000, 1};
inline constexpr FamilyConstants kQV5820{"QV5820", "5820", 0x58201020u, 1, 262144u, control_capacity_for(262144u),
                                         0x40000u, 0x80000u, 0x46, 0x06, 25000, 100};

static_assert(kQV58x2.control_capacity == 4194000u);
static_assert(kQV5820.control_capacity == 262000u);

} // namespace quorvel::bsx
