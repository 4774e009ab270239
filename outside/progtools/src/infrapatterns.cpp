// The infrastructure compiler's patterns, made from the devices of the GEN file (read by the
// compilers' own GEN reader, so that the patterns test the chain a compile would test):
//   capture  an IR scan per TAP: every device's instruction-register capture, then a flush pattern
//            behind the chain (the chain is as long as the GEN file says, and unbroken);
//   ident    a DR scan per TAP in the devices' reset state: each device's IDCODE where it has one
//            (one value; several values are not compared), its bypass bit where it has none;
//   trst     per TAP: every device on BYPASS, a TRST pulse, a DR scan: a device with a TRST pin is
//            back on its IDCODE (or BYPASS), a device without one keeps BYPASS;
//   infra    capture, ident and trst in one pattern.
// With a connection file (-c) each board TAP's scans go to the tester TAP its direct channel gives;
// a connection file without TRST_FREE leaves the TRST test out (no trst pattern), as it does for
// the compilers.
// Scan texts are laid out as the compilers lay them out: one character per bit, the last character
// the first bit shifted, the first device of a TAP (nearest TDO) at the end of the text.
#include "infrapatterns.h"

#include <quorvel/connectionmodel.h>
#include <quorvel/designmodel.h>
#include <quorvel/driver.h>
#include <quorvel/messages.h>
#include <quorvel/options.h>

#include <algorithm>
#include <cstddef>
#include <map>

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

namespace {

// With a connection file: the tester TAP of each board TAP, as the compilers take it (the
// converter turns the GEN file's CON file into infra.cnn beside it, the compilers' CNN reader
// reads that). Only direct channels are compiled here; a cascade or a multidrop bus is refused.
bool testerTaps(const std::string& gen, std::map<int, int>& testerOf, bool& trst, std::string& error)
{
    const std::size_t slash = gen.find_last_of('/');
    const std::string cnn = (slash == std::string::npos ? std::string() : gen.substr(0, slash + 1)) + "infra.cnn";
    quorvel::g_options.mode = quorvel::RunMode::Infrastructure;
    quorvel::g_options.use_connection_file = true;
    if (quorvel::run_quietly([] { return quorvel::run_converter(); }, error) != 0 ||
        quorvel::run_quietly([&] { return quorvel::cnn_read_file(cnn); }, error) != 0 ||
        quorvel::run_quietly([] { return quorvel::check_board_taps_reached(); }, error) != 0) {
        error = "cannot take the connection file of " + gen + ": " + error;
        return false;
    }
    const quorvel::ConnectionModel& model = quorvel::connection_model();
    for (int k = 1; k <= quorvel::kMaxTesterTaps; ++k) {
        const quorvel::Tester_channel_def& ch = model.tap(k);
        if (ch.kind == quorvel::kTesterTapDirect) {
            testerOf[ch.board_tap] = k;
        } else if (ch.kind != quorvel::kTesterTapUnused) {
            error = "tester TAP " + std::to_string(k) + " of " + cnn + " is a " +
                    (ch.kind == quorvel::kTesterTapCascade ? "cascade" : "multidrop bus") +
                    ": this infrastructure compiler makes patterns for direct channels only";
            return false;
        }
    }
    trst = quorvel::g_options.trst_test_possible;
    return true;
}

} // namespace

bool infrastructurePatterns(const std::string& gen, bool connections, InfraPatterns& out, std::string& error)
{
    if (quorvel::gen_read_file_quietly(gen, error) != 0) {
        error = "cannot read GEN file '" + gen + "': " + error;
        return false;
    }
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
    std::map<int, int> testerOf;
    bool trstPossible = true;
    if (taps.empty())
        error = "cannot read GEN file '" + gen + "': it names no device on a serial channel";
    else if (connections && !testerTaps(gen, testerOf, trstPossible, error))
        taps.clear();
    if (taps.empty()) {
        quorvel::reset_connection_model();
        quorvel::reset_design_model();
        return false;
    }
    const std::string flush = std::string(static_cast<std::size_t>(m + 1), '1') + std::string(static_cast<std::size_t>(m + 1), '0');
    out = InfraPatterns{};
    out.trstPossible = trstPossible;
    std::string trstPart;
    for (int n : taps) {
        const BoardTap& tap = *quorvel::board_tap(n);
        const std::string select = "TAP " + std::to_string(connections ? testerOf[n] : n) + "\n";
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
    if (trstPossible)
        out.infra += trstPart;
    else
        out.trst.clear();
    quorvel::reset_connection_model();
    quorvel::reset_design_model();
    return true;
}

} // namespace progtool
