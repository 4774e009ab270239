// The infrastructure compiler's patterns, made from the devices of the GEN file (read by the
// compilers' own GEN reader, so that the patterns test the chain a compile would test):
//   capture  an IR scan per TAP: every device's instruction-register capture, then a flush pattern
//            behind the chain (the chain is as long as the GEN file says, and unbroken);
//   ident    a DR scan per TAP in the devices' reset state: each device's IDCODE where it has one
//            (one value; several values are not compared), its bypass bit where it has none;
//   trst     per TAP: every device on BYPASS, a TRST pulse, a DR scan: a device with a TRST pin is
//            back on its IDCODE (or BYPASS), a device without one keeps BYPASS;
//   infra    capture, ident and trst in one pattern.
// Scan texts are laid out as the compilers lay them out: one character per bit, the last character
// the first bit shifted, the first device of a TAP (nearest TDO) at the end of the text.
#include "infrapatterns.h"

#include <quorvel/designmodel.h>

#include <algorithm>
#include <cstddef>

namespace progtool {

namespace {

using quorvel::BoardTap;
using quorvel::InstructionEntry;
using quorvel::ScanDevice;

// The bypass register of a device: the GEN file's BYPASS line, else the one bit every IEEE 1149.1
// device has under the all-ones opcode.
struct Bypass {
    std::string opcode, value;
};

Bypass bypassOf(const ScanDevice& d)
{
    if (d.has(quorvel::kSlotBypass)) {
        const InstructionEntry& e = d.slot(quorvel::kSlotBypass);
        return {e.opcode, e.default_data ? *e.default_data : std::string(static_cast<std::size_t>(e.register_length), 'X')};
    }
    return {std::string(static_cast<std::size_t>(d.ir_length), '1'), "0"};
}

// The IDCODE a device reads: its value when the GEN file gives exactly one, else X.
std::string idcodeOf(const ScanDevice& d)
{
    const InstructionEntry& e = d.slot(quorvel::kSlotIdcode);
    if (d.idcode_value_count == 1 && e.default_data)
        return *e.default_data;
    return std::string(static_cast<std::size_t>(e.register_length), 'X');
}

// A scan as texts of one character per bit (the last character shifted first): what TDI drives,
// and what TDO is expected to read ("X" or blank: not compared; empty: nothing compared).
struct Scan {
    std::string drive, expected;
};

// Hexadecimal, most significant digit first, of the bits a text gives (bit 0 = its last
// character): `one(c)` says which characters are a 1.
template <typename One>
std::string hexOf(const std::string& text, One one)
{
    const std::size_t bits = text.size();
    std::string out;
    for (std::size_t digit = (bits + 3) / 4; digit-- > 0;) {
        int v = 0;
        for (int b = 3; b >= 0; --b) {
            const std::size_t bit = digit * 4 + static_cast<std::size_t>(b);
            v <<= 1;
            if (bit < bits && one(text[bits - 1 - bit]))
                v |= 1;
        }
        out += "0123456789ABCDEF"[v];
    }
    return out;
}

std::string statement(const char* kind, const Scan& s)
{
    std::string line = std::string(kind) + " " + std::to_string(s.drive.size()) + " TDI " +
                       hexOf(s.drive, [](char c) { return c == '1'; });
    const bool compared =
        std::any_of(s.expected.begin(), s.expected.end(), [](char c) { return c == '0' || c == '1'; });
    if (compared)
        line += " TDO " + hexOf(s.expected, [](char c) { return c == '1'; }) + " MASK " +
                hexOf(s.expected, [](char c) { return c == '0' || c == '1'; });
    return line + "\n";
}

// The capture scan of a TAP: the flush pattern F (m+1 ones, then m+1 zeros; m the longest
// instruction register of the board) at the end of the drive text, every device's IDCODE (or
// BYPASS) opcode before it; expected: F at the start, then the devices' capture patterns.
Scan captureScan(const BoardTap& tap, const std::string& flush)
{
    Scan s;
    for (auto d = tap.devices.rbegin(); d != tap.devices.rend(); ++d) {
        s.drive += d->has(quorvel::kSlotIdcode) ? d->slot(quorvel::kSlotIdcode).opcode : bypassOf(*d).opcode;
        s.expected += d->ir_capture;
    }
    s.drive += flush;
    s.expected.insert(0, flush);
    return s;
}

// The instruction scan that puts every device of the TAP on BYPASS (drive only).
Scan bypassScan(const BoardTap& tap)
{
    Scan s;
    for (auto d = tap.devices.rbegin(); d != tap.devices.rend(); ++d)
        s.drive += bypassOf(*d).opcode;
    return s;
}

// The data scan of the devices' IDCODE and bypass registers: `reset(d)` says whether the device
// stands on its reset instruction (IDCODE where it has one), else it stands on BYPASS.
template <typename Reset>
Scan dataScan(const BoardTap& tap, Reset reset)
{
    Scan s;
    for (auto d = tap.devices.rbegin(); d != tap.devices.rend(); ++d)
        s.expected += reset(*d) && d->has(quorvel::kSlotIdcode) ? idcodeOf(*d) : bypassOf(*d).value;
    s.drive.assign(s.expected.size(), '0');
    return s;
}

} // namespace

bool infrastructurePatterns(const std::string& gen, InfraPatterns& out, std::string& error)
{
    if (quorvel::gen_read_file_quietly(gen, error) != 0)
        return false;
    std::vector<int> taps;
    int m = 0;
    for (int n = 1; n <= quorvel::highest_board_tap(); ++n) {
        const BoardTap* tap = quorvel::board_tap(n);
        if (!tap || !tap->defined || tap->devices.empty())
            continue;
        taps.push_back(n);
        for (const ScanDevice& d : tap->devices)
            m = std::max(m, d.ir_length);
    }
    if (taps.empty()) {
        quorvel::reset_design_model();
        error = "the GEN file names no device on a serial channel";
        return false;
    }
    const std::string flush = std::string(static_cast<std::size_t>(m + 1), '1') + std::string(static_cast<std::size_t>(m + 1), '0');
    out = InfraPatterns{};
    std::string trstPart;
    for (int n : taps) {
        const BoardTap& tap = *quorvel::board_tap(n);
        const std::string select = "TAP " + std::to_string(n) + "\n";
        const std::string capture = statement("IR", captureScan(tap, flush));
        const std::string ident = statement("DR", dataScan(tap, [](const ScanDevice&) { return true; }));
        const std::string trst = statement("IR", bypassScan(tap)) + "TRST\n" +
                                 statement("DR", dataScan(tap, [](const ScanDevice& d) { return d.trst; }));
        out.capture += select + capture;
        out.ident += select + ident;
        out.trst += select + trst;
        // The capture scan loads IDCODE (BYPASS) into every device: the ident scan reads them.
        out.infra += select + capture + ident;
        trstPart += select + trst;
    }
    out.infra += trstPart;
    quorvel::reset_design_model();
    return true;
}

} // namespace progtool
