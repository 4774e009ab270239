// The infrastructure tests: five flat controller programs (infra, ident, capture, trst, bsreg) with
// their BRC files, generated from the design model and the connection model.
//
// Scan texts hold one character per bit; the last character is shifted first. A scan is built as a
// list of segments in shift order (the segment shifted first comes first); the first device of a
// chain, nearest TDO, is shifted first and so occupies the end of the text. A segment that carries a
// BRC record also writes one expected-memory block (its "0"/"1"/"X" characters; blanks are not
// compared and take no bit), so that blocks and records stand in the same order.
//
// Every scan on tester TAP k is written as: the TAP select 0xDC M(Sk) M(Sk) and one TMS-0 clock (the
// flat program leaves the selection to us), the scan entry, the data bytes (with compare flags when
// the scan compares anything) and the scan end.
#include "quorvel/infratests.h"

#include "quorvel/brcformat.h"
#include "quorvel/bsxformat.h"
#include "quorvel/bsxstream.h"
#include "quorvel/configops.h"
#include "quorvel/connectionmodel.h"
#include "quorvel/designmodel.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/seam.h"
#include "quorvel/serializer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <unistd.h>
#include <string>
#include <vector>

namespace quorvel {
namespace {

constexpr int kStatusInternal = 12;

enum Program : int { kInfra = 0, kIdent, kCapture, kTrst, kBsreg, kProgramCount };
const char* const kProgramNames[kProgramCount] = {"infra", "ident", "capture", "trst", "bsreg"};
const char* const kEndLines[kProgramCount] = {"END_INFRA\n", "END_IDENT\n", "END_CAPTURE\n", "END_TRST\n",
                                              "END_BSREG\n"};

// The TRST scan of one tester TAP, worked out once per run. After the pulse every device of a
// board TAP holds its reset register, whose length the GEN file gives; path data of a cascade (a
// linker the GEN file does not describe) holds a register of unknown length. So the TAP's bits are
// placed exactly only when no path data comes out of TDO before them: the cascade's DR path (the
// scan is a DR scan) must open with the TAP. Path data behind it (towards TDI) is shifted with its
// DR path length, driven "1" and not compared.
struct TrstScan {
    int channel = 0;
    int boardTap = 0;
    bool placed = false; // false: path data between the TAP and TDO, nothing is compared
    int tdiSideBits = 0; // DR path data behind the TAP
};

struct InfraRun {
    int m = 0;            // longest instruction register of the board
    std::string flush;    // m+1 "1" followed by m+1 "0"
    bool trst = false;    // the TRST test is possible
    bool bsreg = false;   // some direct or cascade TAP takes part in the BSREG test
    std::vector<TrstScan> trstScans;
    bool multid = false;  // some device has several IDCODE values
    unsigned frequency = 0;
    OutputFile brc[kProgramCount];
    std::string brcName[kProgramCount];
    bool brcWanted[kProgramCount] = {};
    Program program = kInfra; // the program being generated (its BRC takes the records)
    // Expected blocks of the IDCODE learning attempts, kept for the end of the program's expected
    // memory: per device the offsets of its EVM address operand in both streams and the blocks.
    struct Attempts {
        std::uint64_t operand[2] = {};
        std::vector<std::string> blocks;
    };
    std::vector<Attempts> attempts;
};

InfraRun* g_run = nullptr;

int internalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
int internalError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprint_error_line(format, args);
    va_end(args);
    return kStatusInternal;
}

// ---- BRC records --------------------------------------------------------------------------------------

void putRecord(const std::string& text)
{
    OutputFile& f = g_run->brc[g_run->program];
    if (f.is_open())
        f.write(text.data(), text.size());
}

std::string tapRecord(const char* keyword, int bits, int boardTap)
{
    return std::string(keyword) + "\n" + std::to_string(bits) + "\n" + std::to_string(boardTap) + " 0\n";
}

std::string infRecord(const char* keyword, int bits, int channel, int offset)
{
    return std::string(keyword) + "\n" + std::to_string(bits) + "\n" + std::to_string(channel) + " " +
           std::to_string(offset) + "\n";
}

// ---- Device texts -------------------------------------------------------------------------------------

std::string registerValue(const InstructionEntry& e)
{
    return e.default_data ? *e.default_data : std::string(static_cast<std::size_t>(e.register_length), 'X');
}

// The instruction the capture part loads: IDCODE when the device has one, else BYPASS.
const std::string& captureInstruction(const ScanDevice& d)
{
    return d.has(kSlotIdcode) ? d.slot(kSlotIdcode).opcode : d.slot(kSlotBypass).opcode;
}

int identLength(const ScanDevice& d)
{
    return d.has(kSlotIdcode) ? d.slot(kSlotIdcode).register_length : d.slot(kSlotBypass).register_length;
}

int bypassLength(const ScanDevice& d)
{
    return d.slot(kSlotBypass).register_length;
}

// The expected IDCODE-mode text: the IDCODE (one value), "X" (several values), or the bypass value.
std::string identExpected(const ScanDevice& d)
{
    if (!d.has(kSlotIdcode))
        return registerValue(d.slot(kSlotBypass));
    if (d.idcode_value_count > 1)
        return std::string(static_cast<std::size_t>(identLength(d)), 'X');
    return registerValue(d.slot(kSlotIdcode));
}

// Every IDCODE value of a device: its IDCODE, then every further IDCODE entry of its instruction
// table that reads IDREG with the same opcode and another value.
std::vector<std::string> idcodeValues(const ScanDevice& d)
{
    std::vector<std::string> values;
    if (!d.has(kSlotIdcode))
        return values;
    const InstructionEntry& id = d.slot(kSlotIdcode);
    values.push_back(registerValue(id));
    for (const UserInstruction& u : d.user_instructions) {
        if (u.name.size() != 6 || u.opcode != id.opcode || u.default_data == id.default_data)
            continue;
        std::string upper = u.name;
        for (char& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        if (upper == "IDCODE")
            values.push_back(u.default_data ? *u.default_data
                                            : std::string(static_cast<std::size_t>(u.register_length), 'X'));
    }
    return values;
}

// ---- Scans ----------------------------------------------------------------------------------------------

struct Segment {
    std::string drive;    // "0"/"1"
    std::string mask;     // "R" compared, blank not
    std::string expected; // "0", "1", "X", blank where not compared
    std::string record;   // BRC record of the segment's block
    bool block = false;   // the segment writes an expected-memory block
    int length() const { return static_cast<int>(drive.size()); }
};

struct Shift {
    std::vector<Segment> segments; // in shift order
    int length() const
    {
        int n = 0;
        for (const Segment& s : segments)
            n += s.length();
        return n;
    }
};

Segment driveOnly(std::string drive)
{
    Segment s;
    s.mask.assign(drive.size(), ' ');
    s.expected.assign(drive.size(), ' ');
    s.drive = std::move(drive);
    return s;
}

Segment compared(std::string drive, std::string expected, std::string record)
{
    Segment s;
    s.mask.assign(drive.size(), 'R');
    s.drive = std::move(drive);
    s.expected = std::move(expected);
    s.record = std::move(record);
    s.block = true;
    return s;
}

// A bit-string item of the connection data: compared (with its record) when it has an expected text.
Segment bitsSegment(const BitString& bits, std::string record)
{
    if (!bits.has_expected())
        return driveOnly(bits.drive);
    Segment s;
    s.drive = bits.drive;
    s.mask = bits.mask;
    s.expected = bits.expected;
    s.record = std::move(record);
    s.block = true;
    return s;
}

// The bits of a block's expected text that take an expected-memory bit (the others are blanks of
// positions not compared).
int comparedBits(const std::string& expected)
{
    int n = 0;
    for (const char c : expected)
        n += c == '0' || c == '1' || c == 'X';
    return n;
}

void selectChannel(int k)
{
    Quorvel_bsxd_select_tap(k);
    Quorvel_bsxd_write_idle(1);
}

// Writes the scan and then the blocks and records of its segments (the blocks into `deferred` when
// given).
void writeScan(int k, bool ir, const Shift& shift, int endCode = 0, bool trstFirst = false,
               std::vector<std::string>* deferred = nullptr)
{
    std::string drive, mask;
    bool anyCompare = false;
    for (auto it = shift.segments.rbegin(); it != shift.segments.rend(); ++it) {
        drive += it->drive;
        mask += it->mask;
        anyCompare = anyCompare || it->mask.find('R') != std::string::npos;
    }
    const int n = static_cast<int>(drive.size());
    selectChannel(k);
    // The TRST pulse is itself the scan entry: it leaves the TAPs in Capture-DR (TPM2 padded), so
    // the data follow it at once.
    if (trstFirst)
        Quorvel_bsxd_pulse_trst(k);
    else if (ir)
        Quorvel_bsxd_begin_ir_scan(k);
    else
        Quorvel_bsxd_begin_dr_scan(k);
    if (anyCompare)
        Quorvel_bsxd_write_scan_bits(drive.c_str(), mask.c_str(), n);
    else
        Quorvel_bsxd_write_tdi_bits(drive.c_str(), n);
    Quorvel_bsxd_write_scan_end(kTpm1, endCode);
    Quorvel_bsxd_write_scan_end(kTpm2, endCode);
    // The controller takes an expected bit for every compared bit of the scan, one after the
    // other, and starts the next scan on a byte boundary: the scan's blocks form one expected
    // vector, and each record names where its block starts in it when that is not its first bit.
    std::string expected; // in the vector's text form: the first compared bit last
    int start = 0;
    for (const Segment& s : shift.segments) {
        if (!s.block)
            continue;
        expected.insert(0, s.expected);
        if (!deferred && !s.record.empty()) {
            std::string record = s.record;
            if (start > 0)
                record.insert(record.size() - 1, " " + std::to_string(start));
            putRecord(record);
        }
        start += comparedBits(s.expected);
    }
    if (start == 0 && expected.empty())
        return;
    if (deferred)
        deferred->push_back(expected);
    else
        Quorvel_bsxd_write_vector_bits(expected.c_str(), static_cast<int>(expected.size()));
}

// The flush check of a path: the ring starts with the flush pattern, the path drive is shifted
// through it and the ring is flushed with compare. Both streams alike: the IR entry carries TPM2's
// three pad bytes, which fill the pipeline of the pod that runs TPM2, so TPM2 must not run three
// bits behind as well (its compares would meet the flush pattern three bits off).
int flushCheck(int k, const std::string& pathDrive)
{
    const std::string& f = g_run->flush;
    const int width = static_cast<int>(f.size());
    selectChannel(k);
    Quorvel_bsxd_begin_ir_scan(k);
    if (Quorvel_bsxd_delay_open(f.c_str(), width))
        return report_out_of_memory();
    Quorvel_bsxd_delay_push(pathDrive.c_str(), static_cast<int>(pathDrive.size()), 3);
    Quorvel_bsxd_delay_flush();
    Quorvel_bsxd_write_scan_end(kTpm1, 0);
    Quorvel_bsxd_write_scan_end(kTpm2, 0);
    Quorvel_bsxd_write_vector_bits(f.c_str(), width);
    putRecord(std::string("FLAG_INF\n") + std::to_string(width) + "\n" + std::to_string(k) + " 0\n");
    return 0;
}

// ---- Board TAP segments -----------------------------------------------------------------------------------

// Devices laid from the end of the text towards its start in chain order.
template <typename F>
std::string chainText(const BoardTap& tap, F text)
{
    std::string out;
    for (auto it = tap.devices.rbegin(); it != tap.devices.rend(); ++it)
        out += text(*it);
    return out;
}

std::string instructionText(const BoardTap& tap)
{
    return chainText(tap, [](const ScanDevice& d) { return captureInstruction(d); });
}

std::string captureText(const BoardTap& tap)
{
    return chainText(tap, [](const ScanDevice& d) { return d.ir_capture; });
}

Segment captureTapSegment(const BoardTap& tap, int boardTap)
{
    return compared(instructionText(tap), captureText(tap), tapRecord("IRCAP_TAP", tap.total_ir_length, boardTap));
}

Segment identTapSegment(const BoardTap& tap, int boardTap)
{
    const int n = tap.identification_length;
    return compared(std::string(static_cast<std::size_t>(n), '0'),
                    chainText(tap, [](const ScanDevice& d) { return identExpected(d); }),
                    tapRecord("IDREG_TAP", n, boardTap));
}

const BoardTap* definedTap(int n)
{
    const BoardTap* t = board_tap(n);
    return t && t->defined ? t : nullptr;
}

// ---- Init and terminate sequences -----------------------------------------------------------------------

// An IR or DR record of a sequence: compared, with its IR_INF/DR_INF record, when it carries an
// expected text. The bsreg program shifts it drive-only: its BRC file has no record for such a
// compare, and the result decoder reads the blocks of bsreg as those of its devices, so a failing
// compare there would be laid on the first device's register (the other programs check them).
void sequenceShift(int k, const ShiftItem& item)
{
    const bool ir = item.type == kShiftIr;
    Shift s;
    if (item.bits.has_expected() && g_run->program != kBsreg)
        s.segments.push_back(bitsSegment(item.bits, std::string(ir ? "IR_INF" : "DR_INF") + "\n" +
                                                        std::to_string(item.length) + "\n" + std::to_string(k) +
                                                        " 0\n"));
    else
        s.segments.push_back(driveOnly(item.bits.drive));
    writeScan(k, ir, s, item.end_state);
}

int writeSequences(bool init)
{
    const ConnectionModel& cnn = connection_model();
    for (int k = 1; k <= cnn.highest_tap && k <= kMaxTesterTaps; ++k) {
        const Tester_channel_def& ch = cnn.tap(k);
        if (ch.kind != kTesterTapCascade)
            continue;
        for (const ShiftItem& item : init ? ch.init_seq : ch.term_seq) {
            if (item.type == kShiftIr || item.type == kShiftDr)
                sequenceShift(k, item);
            else if (item.type == kShiftTdio)
                Quorvel_bsxd_write_tdio(k, item.bits.drive.c_str(), item.bits.length());
            else
                return internalError(" Internal Error: Unexpected shift_type %d in CASCADE init\n", item.type);
        }
    }
    const char* which = init ? "INIT_DROP" : "TERM_DROP";
    for (int k = 1; k <= cnn.highest_tap && k <= kMaxTesterTaps; ++k) {
        const Tester_channel_def& ch = cnn.tap(k);
        if (ch.kind != kTesterTapMultidrop)
            continue;
        if (ch.drops.empty() || ch.drop_count == 0)
            return internalError(" Internal Error: %s NULL drop_list or drop_cnt\n", which);
        for (const Drop_spec& drop : ch.drops) {
            for (const ShiftItem& item : init ? drop.init : drop.term) {
                if (item.type == kShiftIr || item.type == kShiftDr)
                    sequenceShift(k, item);
                else if (item.type == kShiftTdio)
                    return internalError(" CNN Error: TDIO sequence in %s not supported\n", which);
                else
                    return internalError(" Internal Error: Unexpected shift_type %d in %s sequence\n", item.type,
                                         which);
            }
        }
    }
    return 0;
}

// ---- Capture part -------------------------------------------------------------------------------------------

// An IR path (cascade IR path or a multidrop CP group) compared on its TAPs' capture patterns and
// its data items' expected texts, then the flush check of the whole path.
int capturePath(int k, const std::vector<const ShiftItem*>& path, const char* missing)
{
    Shift s;
    std::string pathDrive; // text form of the whole path, for the flush check
    int offset = 0;
    for (const ShiftItem* item : path) {
        Segment seg;
        if (is_tap_item(item->type)) {
            const BoardTap* tap = definedTap(item->board_tap);
            if (!tap)
                return internalError("%s", missing);
            seg = captureTapSegment(*tap, item->board_tap);
        } else {
            seg = bitsSegment(item->bits, infRecord("IRCAP_INF", item->bits.length(), k, offset));
        }
        offset += seg.length();
        pathDrive.insert(0, seg.drive);
        s.segments.push_back(std::move(seg));
    }
    writeScan(k, true, s);
    return flushCheck(k, pathDrive);
}

// An IR path shifted with the capture instructions of its TAPs, nothing compared.
int instructionPath(int k, const std::vector<const ShiftItem*>& path, const char* missing)
{
    Shift s;
    for (const ShiftItem* item : path) {
        if (is_tap_item(item->type)) {
            const BoardTap* tap = definedTap(item->board_tap);
            if (!tap)
                return internalError("%s", missing);
            s.segments.push_back(driveOnly(instructionText(*tap)));
        } else {
            s.segments.push_back(driveOnly(item->bits.drive));
        }
    }
    writeScan(k, true, s);
    return 0;
}

// A DR path read in IDCODE mode: TAPs compared on their IDCODE pattern, data items on their
// expected texts.
int identPath(int k, const std::vector<const ShiftItem*>& path, const char* missing)
{
    Shift s;
    int offset = 0;
    for (const ShiftItem* item : path) {
        Segment seg;
        if (is_tap_item(item->type)) {
            const BoardTap* tap = definedTap(item->board_tap);
            if (!tap)
                return internalError("%s", missing);
            seg = identTapSegment(*tap, item->board_tap);
        } else {
            seg = bitsSegment(item->bits, infRecord("IDREG_INF", item->bits.length(), k, offset));
        }
        offset += seg.length();
        s.segments.push_back(std::move(seg));
    }
    writeScan(k, false, s);
    return 0;
}

std::vector<const ShiftItem*> pointers(const ShiftList& list)
{
    std::vector<const ShiftItem*> out;
    out.reserve(list.size());
    for (const ShiftItem& item : list)
        out.push_back(&item);
    return out;
}

bool isCpItem(int type)
{
    return type == kShiftCpTap || type == kShiftCpBits;
}

bool isIdItem(int type)
{
    return type == kShiftIdTap || type == kShiftIdBits;
}

// The INFRA_SHIFT sequence of every drop of a multidrop tester TAP, for the capture part (capture
// true) or the ident part.
int multidropInfra(int k, const Tester_channel_def& ch, bool capture)
{
    const char* missing = capture ? " Internal Error: CAP TTapDirect[i] is NULL\n"
                                  : " Internal Error: IDENT TTapDirect[i] is NULL\n";
    for (std::size_t d = 0; d < ch.drops.size(); ++d) {
        putRecord("COMMENT DROP " + std::to_string(d + 1) + "\n");
        const ShiftList& list = ch.drops[d].infra;
        for (std::size_t i = 0; i < list.size();) {
            const ShiftItem& item = list[i];
            if (item.type == kShiftIr || item.type == kShiftDr) {
                sequenceShift(k, item);
                ++i;
            } else if (item.type == kShiftTdio) {
                Quorvel_bsxd_write_tdio(k, item.bits.drive.c_str(), item.bits.length());
                ++i;
            } else if (isCpItem(item.type) || isIdItem(item.type)) {
                const bool cp = isCpItem(item.type);
                std::vector<const ShiftItem*> group;
                while (i < list.size() && (cp ? isCpItem(list[i].type) : isIdItem(list[i].type)))
                    group.push_back(&list[i++]);
                int rc = 0;
                if (capture && cp)
                    rc = capturePath(k, group, missing);
                else if (!capture && cp)
                    rc = instructionPath(k, group, missing);
                else if (!capture)
                    rc = identPath(k, group, missing);
                if (rc)
                    return rc;
            } else {
                return internalError(capture ? " Internal Error: Unsupported shift_type %d in Capture Multidrop test\n"
                                             : " Internal Error: Unsupported shift_type %d in Ident Multidrop test\n",
                                     item.type);
            }
        }
    }
    return 0;
}

int capturePart()
{
    const ConnectionModel& cnn = connection_model();
    const char* missing = " Internal Error: CAP TTapDirect[i] is NULL\n";
    for (int k = 1; k <= cnn.highest_tap && k <= kMaxTesterTaps; ++k) {
        const Tester_channel_def& ch = cnn.tap(k);
        int rc = 0;
        if (ch.kind == kTesterTapDirect) {
            const BoardTap* tap = definedTap(ch.board_tap);
            if (!tap)
                return internalError("%s", missing);
            const std::string& f = g_run->flush;
            const int w = tap->total_ir_length + static_cast<int>(f.size());
            Shift s;
            s.segments.push_back(
                compared(instructionText(*tap) + f, f + captureText(*tap), tapRecord("IRCAP_TAP", w, ch.board_tap)));
            writeScan(k, true, s);
        } else if (ch.kind == kTesterTapCascade) {
            rc = capturePath(k, pointers(ch.ir_path), missing);
        } else if (ch.kind == kTesterTapMultidrop) {
            rc = multidropInfra(k, ch, true);
        }
        if (rc)
            return rc;
    }
    return 0;
}

// ---- Ident part ---------------------------------------------------------------------------------------------

// The chain of a tester TAP as a DR path: the direct TAP, or the cascade's DR path.
std::vector<const ShiftItem*> drPath(const Tester_channel_def& ch, ShiftItem& directItem)
{
    if (ch.kind == kTesterTapDirect) {
        directItem.type = kShiftPathTap;
        directItem.board_tap = ch.board_tap;
        return {&directItem};
    }
    return pointers(ch.dr_path);
}

// 0xFE and the EVM byte address in four groups; returns the stream offset of the operand.
std::uint64_t evmAddressLoad(Stream stream, std::uint32_t address)
{
    OutputFile& f = bsx_stream(stream);
    f.put(bsx::kOpSetEvmAddress);
    const std::uint64_t at = f.size();
    write_groups(f, address, 4);
    return at;
}

// Writes the kept attempt blocks at the end of the expected memory and points each device's
// address load at its blocks.
void writeAttemptBlocks()
{
    for (const InfraRun::Attempts& a : g_run->attempts) {
        const std::uint32_t address = Quorvel_bsx_section_size(kSectionEvm);
        std::uint8_t operand[4];
        for (int g = 0; g < 4; ++g)
            operand[g] = static_cast<std::uint8_t>(0x80 + 2 * ((address >> (6 * g)) & 0x3F));
        for (int s = 0; s < 2; ++s)
            bsx_stream(static_cast<Stream>(s)).patch(a.operand[s], operand, sizeof operand);
        for (const std::string& block : a.blocks)
            Quorvel_bsxd_write_vector_bits(block.c_str(), static_cast<int>(block.size()));
    }
    g_run->attempts.clear();
}

// Learning the IDCODE of devices with several possible values on the TAP behind path item `target`.
int learnIdcodes(int k, const std::vector<const ShiftItem*>& path, const ShiftItem* target)
{
    const BoardTap& tap = *definedTap(target->board_tap);
    // The path with the target TAP split into its devices: the learning scan (attempt null) compares
    // every device with several IDCODEs against "0"; an attempt compares one device against `code`.
    auto build = [&](const ScanDevice* attempt, const std::string* code) {
        Shift s;
        for (const ShiftItem* item : path) {
            if (item != target) {
                if (is_tap_item(item->type)) {
                    const BoardTap* other = definedTap(item->board_tap);
                    s.segments.push_back(
                        driveOnly(std::string(static_cast<std::size_t>(other ? other->identification_length : 0), '0')));
                } else {
                    s.segments.push_back(driveOnly(item->bits.drive));
                }
                continue;
            }
            for (const ScanDevice& d : tap.devices) {
                const std::string zeros(static_cast<std::size_t>(identLength(d)), '0');
                if (attempt == nullptr && d.idcode_value_count > 1)
                    s.segments.push_back(compared(zeros, zeros,
                                                  "LEARNID " + d.name + " " + std::to_string(target->board_tap) + " " +
                                                      std::to_string(identLength(d)) + "\n"));
                else if (attempt == &d)
                    s.segments.push_back(compared(zeros, *code, std::string()));
                else
                    s.segments.push_back(driveOnly(zeros));
            }
        }
        return s;
    };
    const Shift learn = build(nullptr, nullptr);
    writeScan(k, false, learn);

    // The attempts, one per possible IDCODE: a DR scan expecting that value; a match branches past
    // the device's remaining attempts, a mismatch goes on with the next attempt. The attempts have
    // no BRC record, and the result decoder reads one result block per record (and per LEARNID) in
    // record order; the controller writes each result bit at its expected bit's position. So the
    // attempts' expected blocks go behind all record blocks, at the end of the expected memory: an
    // EVM address load before the device's attempts points there (patched when the program ends)
    // and one after them returns to where the record blocks go on.
    const bool qv5820 = compiler_family() == Family::QV5820;
    const int length = learn.length();
    const std::uint32_t attempt1 = static_cast<std::uint32_t>(length + (qv5820 ? 14 : 17));
    const std::uint32_t attempt2 = static_cast<std::uint32_t>(length + (qv5820 ? 17 : 20));
    for (const ScanDevice& d : tap.devices) {
        if (d.idcode_value_count <= 1)
            continue;
        const std::vector<std::string> codes = idcodeValues(d);
        InfraRun::Attempts& kept = g_run->attempts.emplace_back();
        for (int s = 0; s < 2; ++s)
            kept.operand[s] = evmAddressLoad(static_cast<Stream>(s), 0);
        Quorvel_bsxd_write_a0_group(kTpm1);
        Quorvel_bsxd_write_a0_group(kTpm2);
        const std::uint32_t n = static_cast<std::uint32_t>(codes.size());
        const std::uint32_t end1 = Quorvel_bsx_section_size(kSectionTpm1) + n * attempt1;
        const std::uint32_t end2 = Quorvel_bsx_section_size(kSectionTpm2) + n * attempt2;
        for (const std::string& code : codes) {
            writeScan(k, false, build(&d, &code), 0, false, &kept.blocks);
            Quorvel_bsxd_write_jump_if_ok(end1, end2);
        }
        if (Quorvel_bsx_section_size(kSectionTpm1) != end1 || Quorvel_bsx_section_size(kSectionTpm2) != end2)
            return internalError(" internal error\n");
        Quorvel_bsxd_write_a0_group(kTpm1);
        Quorvel_bsxd_write_a0_group(kTpm2);
        const std::uint32_t resume = Quorvel_bsx_section_size(kSectionEvm);
        for (int s = 0; s < 2; ++s)
            evmAddressLoad(static_cast<Stream>(s), resume);
    }
    return 0;
}

int identPart(bool identOnly)
{
    const ConnectionModel& cnn = connection_model();
    const char* missing = " Internal Error: IDENT TTapDirect[i] is NULL\n";
    for (int k = 1; k <= cnn.highest_tap && k <= kMaxTesterTaps; ++k) {
        const Tester_channel_def& ch = cnn.tap(k);
        int rc = 0;
        if (ch.kind == kTesterTapDirect || ch.kind == kTesterTapCascade) {
            if (ch.kind == kTesterTapCascade && identOnly)
                rc = instructionPath(k, pointers(ch.ir_path), missing);
            ShiftItem direct;
            if (!rc)
                rc = identPath(k, drPath(ch, direct), missing);
        } else if (ch.kind == kTesterTapMultidrop) {
            rc = multidropInfra(k, ch, false);
        }
        if (rc)
            return rc;
    }
    if (!g_run->multid)
        return 0;
    for (int k = 1; k <= cnn.highest_tap && k <= kMaxTesterTaps; ++k) {
        const Tester_channel_def& ch = cnn.tap(k);
        if (ch.kind != kTesterTapDirect && ch.kind != kTesterTapCascade)
            continue;
        ShiftItem direct;
        const std::vector<const ShiftItem*> path = drPath(ch, direct);
        for (const ShiftItem* item : path) {
            if (!is_tap_item(item->type))
                continue;
            const BoardTap* tap = definedTap(item->board_tap);
            if (!tap)
                return internalError("%s", missing);
            if (tap->multi_idcode_devices > 0)
                if (const int rc = learnIdcodes(k, path, item))
                    return rc;
        }
    }
    return 0;
}

// ---- TRST part ------------------------------------------------------------------------------------------------

// The TRST scan of a board TAP: drive all "1"; the compared part (the devices' compared lengths) at
// the end of the text, the rest of the window not compared.
Segment trstTapSegment(const BoardTap& tap, int boardTap)
{
    std::string expected; // compared part, built device by device from the end
    int window = 0;
    const std::size_t n = tap.devices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const ScanDevice& d = tap.devices[i];
        std::string slice;
        if (d.trst && d.has(kSlotIdcode)) {
            window += std::max(identLength(d), d.ir_length);
            slice = d.idcode_value_count == 1 ? registerValue(d.slot(kSlotIdcode))
                                              : std::string(static_cast<std::size_t>(identLength(d)), 'X');
        } else if (d.trst) {
            window += d.ir_length;
            slice = registerValue(d.slot(kSlotBypass));
        } else {
            window += d.ir_length;
            const bool last = i + 1 == n;
            const bool unknownTop = last || (g_options.trst_msb == 'X' && tap.devices[i + 1].trst);
            slice = std::string(1, unknownTop ? 'X' : '1') + d.ir_capture.substr(0, d.ir_capture.size() - 1);
        }
        expected.insert(0, slice);
    }
    const int comparedLength = static_cast<int>(expected.size());
    const std::size_t rest = static_cast<std::size_t>(std::max(0, window - comparedLength));
    Segment s;
    s.drive.assign(rest + expected.size(), '1');
    s.mask = std::string(rest, ' ') + std::string(expected.size(), 'R');
    s.expected = std::string(rest, ' ') + expected;
    s.record = tapRecord("TRST_TAP", comparedLength, boardTap);
    s.block = true;
    return s;
}

int planTrstScans(std::vector<TrstScan>& scans)
{
    const ConnectionModel& cnn = connection_model();
    for (int k = 1; k <= cnn.highest_tap && k <= kMaxTesterTaps; ++k) {
        const Tester_channel_def& ch = cnn.tap(k);
        TrstScan scan;
        scan.channel = k;
        if (ch.kind == kTesterTapDirect) {
            scan.boardTap = ch.board_tap;
            scan.placed = true;
        } else if (ch.kind == kTesterTapCascade) {
            const ShiftList& path = ch.dr_path;
            if (path.empty())
                return internalError(" Internal Error: TRST cascade ptr failure (NULL or INVALID)\n");
            const auto tap = std::find_if(path.begin(), path.end(),
                                          [](const ShiftItem& item) { return item.type == kShiftPathTap; });
            if (tap == path.end())
                return internalError(" Internal Error: TRST cascade ptr failure (INVALID)\n");
            scan.boardTap = tap->board_tap;
            scan.placed = tap == path.begin();
            for (auto it = tap + 1; it != path.end(); ++it)
                if (it->type == kShiftPathData)
                    scan.tdiSideBits += it->length;
        } else {
            continue;
        }
        if (!definedTap(scan.boardTap))
            return internalError(" Internal Error: TRST TTapDirect[i] is NULL\n");
        scans.push_back(scan);
    }
    return 0;
}

// Says which TAPs the TRST test leaves out; false when no TAP is left for it (every TAP it has is
// left out, or every channel is a multidrop bus, which takes no part in it): a trst program that
// pulses and compares nothing would pass a board whose TRST line was never tried.
bool warnUnplacedTrstScans(const std::vector<TrstScan>& scans)
{
    bool placed = false;
    for (const TrstScan& scan : scans) {
        placed = placed || scan.placed;
        if (scan.placed)
            continue;
        report_warning(0, 85);
        print_info(" TRST test of TAP%d not compared: the path data between it and TDO has no known length "
                   "after reset\n",
                   scan.boardTap);
    }
    return placed;
}

int trstPart()
{
    for (const TrstScan& scan : g_run->trstScans) {
        if (!scan.placed)
            continue;
        Shift s;
        s.segments.push_back(trstTapSegment(*definedTap(scan.boardTap), scan.boardTap));
        s.segments.push_back(driveOnly(std::string(static_cast<std::size_t>(scan.tdiSideBits), '1')));
        writeScan(scan.channel, false, s, 0, true);
    }
    return 0;
}

// ---- BSREG program --------------------------------------------------------------------------------------------

struct BsregTarget {
    int channel;
    int boardTap;
    const Tester_channel_def* ch;
};

std::vector<BsregTarget> bsregTargets()
{
    std::vector<BsregTarget> out;
    const ConnectionModel& cnn = connection_model();
    for (int k = 1; k <= cnn.highest_tap && k <= kMaxTesterTaps; ++k) {
        const Tester_channel_def& ch = cnn.tap(k);
        if (ch.kind == kTesterTapDirect)
            out.push_back({k, ch.board_tap, &ch});
        else if (ch.kind == kTesterTapCascade)
            for (const ShiftItem& item : ch.dr_path)
                if (is_tap_item(item.type))
                    out.push_back({k, item.board_tap, &ch});
    }
    return out;
}

int bypassTotal(const BoardTap& tap)
{
    int n = 0;
    for (const ScanDevice& d : tap.devices)
        n += bypassLength(d);
    return n;
}

int bsregProgram()
{
    const std::vector<BsregTarget> targets = bsregTargets();
    int devices = 0;
    int longest = 0;
    for (const BsregTarget& t : targets) {
        const BoardTap* tap = definedTap(t.boardTap);
        if (!tap)
            return internalError(" Internal Error: BSREG TTapDirect[i] is NULL\n");
        devices += static_cast<int>(tap->devices.size());
        for (const ScanDevice& d : tap->devices)
            longest = std::max(longest, d.slot(kSlotExtest).register_length);
    }
    const int pattern = 2 * longest + 2;
    putRecord(std::to_string(devices) + " " + std::to_string(pattern) + "\n");
    for (const BsregTarget& t : targets) {
        const BoardTap& tap = *definedTap(t.boardTap);
        for (std::size_t i = 0; i < tap.devices.size(); ++i) {
            const ScanDevice& device = tap.devices[i];
            putRecord(std::to_string(t.boardTap) + " " + device.name + "\n");
            // Every device of the TAP in BYPASS, this one on its boundary-scan register.
            const std::string codes = chainText(tap, [&](const ScanDevice& d) {
                return &d == &device ? d.slot(kSlotSamplePreload).opcode : d.slot(kSlotBypass).opcode;
            });
            Shift ir;
            int length = device.slot(kSlotSamplePreload).register_length + bypassTotal(tap) - bypassLength(device);
            if (t.ch->kind == kTesterTapDirect) {
                ir.segments.push_back(driveOnly(codes));
            } else {
                for (const ShiftItem& item : t.ch->ir_path) {
                    if (!is_tap_item(item.type)) {
                        ir.segments.push_back(driveOnly(item.bits.drive));
                    } else if (item.board_tap == t.boardTap) {
                        ir.segments.push_back(driveOnly(codes));
                    } else {
                        const BoardTap* other = definedTap(item.board_tap);
                        if (!other)
                            return internalError(" Internal Error: BSREG TTapDirect[i] is NULL\n");
                        ir.segments.push_back(driveOnly(std::string(static_cast<std::size_t>(other->total_ir_length), '1')));
                    }
                }
                for (const ShiftItem& item : t.ch->dr_path) {
                    if (!is_tap_item(item.type)) {
                        length += item.length;
                    } else if (item.board_tap != t.boardTap) {
                        const BoardTap* other = definedTap(item.board_tap);
                        if (!other)
                            return internalError(" Internal Error: BSREG TTapDirect[i] is NULL\n");
                        length += bypassTotal(*other);
                    }
                }
            }
            writeScan(t.channel, true, ir);
            selectChannel(t.channel);
            Quorvel_bsxd_begin_dr_scan(t.channel);
            Quorvel_bsxd_write_marker_bits(length, pattern);
            Quorvel_bsxd_write_scan_end(kTpm1, 0);
            Quorvel_bsxd_write_scan_end(kTpm2, 0);
            Quorvel_bsxd_write_blank_vector(pattern);
        }
    }
    return 0;
}

// ---- BRC files ------------------------------------------------------------------------------------------------

// Drops the BRC files of the run: each is made whole, so none of them takes its name (an earlier
// file there was moved to its backup when the run began).
void deleteAllBrc()
{
    for (int p = 0; p < kProgramCount; ++p)
        g_run->brc[p].abandon();
}

// Gives the finished BRC files their names.
void closeAllBrc()
{
    for (int p = 0; p < kProgramCount; ++p)
        if (g_run->brc[p].is_open())
            g_run->brc[p].close();
}

bool writeNow(OutputFile& f, const std::string& text)
{
    return f.try_write_now(text.data(), text.size());
}

int openBrcFiles()
{
    InfraRun& r = *g_run;
    for (int p = 0; p < kProgramCount; ++p) {
        r.brcWanted[p] = (p != kTrst || r.trst) && (p != kBsreg || r.bsreg);
        if (build_file_name(g_options.gen_file, r.brcName[p], ".brc", kProgramNames[p]))
            return 1;
    }
    brc::BrcHeader header;
    header.design_name = design_model().design_name;
    header.gen_line = brc::file_line(g_options.gen_name);
    if (g_options.cnn_read)
        header.cnn_line = brc::file_line(g_options.cnn_name);
    for (int p = 0; p < kProgramCount; ++p) {
        if (!r.brcWanted[p])
            continue;
        if (!r.brc[p].create_whole(r.brcName[p])) {
            report_general_error(4, r.brcName[p].c_str());
            deleteAllBrc();
            return 4;
        }
        switch (p) {
        case kInfra:
            header.test_line = "INFRA ";
            if (!r.trst)
                header.test_line += "NOTRST ";
            if (r.multid)
                header.test_line += "MULTID ";
            break;
        case kIdent: header.test_line = r.multid ? "IDENT MULTID" : "IDENT  "; break;
        case kCapture: header.test_line = "CAPTURE"; break;
        case kTrst: header.test_line = "TRST"; break;
        default: header.test_line = "BSREG"; break;
        }
        if (!writeNow(r.brc[p], brc::encode_header(header))) {
            deleteAllBrc();
            return 2;
        }
    }
    return 0;
}

std::string multidSection()
{
    std::string out = "MULTID\n";
    const DesignModel& model = design_model();
    for (int n = 1; n <= model.highest_tap; ++n) {
        const BoardTap* tap = definedTap(n);
        if (!tap)
            continue;
        for (const ScanDevice& d : tap->devices) {
            if (d.idcode_value_count <= 1)
                continue;
            const std::vector<std::string> values = idcodeValues(d);
            out += d.name + " " + std::to_string(values.size()) + "\n";
            for (const std::string& v : values)
                out += v + "\n";
        }
    }
    return out + "END_MULTID\n";
}

int writeEndLines()
{
    InfraRun& r = *g_run;
    const std::string multid = r.multid ? multidSection() : std::string();
    for (int p = 0; p < kProgramCount; ++p) {
        if (!r.brcWanted[p])
            continue;
        std::string text = kEndLines[p];
        if (p == kInfra || p == kIdent)
            text += multid;
        if (!writeNow(r.brc[p], text)) {
            deleteAllBrc();
            return 2;
        }
    }
    closeAllBrc();
    return 0;
}

// ---- Programs --------------------------------------------------------------------------------------------------

int programBody(Program p)
{
    switch (p) {
    case kInfra:
        if (const int rc = capturePart())
            return rc;
        if (const int rc = identPart(false))
            return rc;
        return g_run->trst ? trstPart() : 0;
    case kIdent: return identPart(true);
    case kCapture: return capturePart();
    case kTrst: return trstPart();
    default: return bsregProgram();
    }
}

int writeProgram(Program p)
{
    g_run->program = p;
    g_run->attempts.clear();
    Quorvel_bsx_set_run_state(connection_bsx_run_state());
    if (const int rc = Quorvel_bsx_open_temp_files(true))
        return rc;
    Quorvel_bsx_begin_flat_program();
    int rc = writeSequences(true);
    if (!rc)
        rc = programBody(p);
    if (!rc)
        rc = writeSequences(false);
    if (rc) {
        Quorvel_bsx_remove_temp_files(false);
        return rc;
    }
    writeAttemptBlocks();
    Quorvel_bsxd_write_stop(kTpm1);
    Quorvel_bsxd_write_stop(kTpm2);
    if ((rc = Quorvel_bsx_open_output(kProgramNames[p], true)) != 0) {
        Quorvel_bsx_remove_temp_files(false);
        return rc;
    }
    if ((rc = Quorvel_bsx_write_file(g_run->frequency, true)) != 0) {
        Quorvel_bsx_discard_output();
        Quorvel_bsx_remove_temp_files(false);
        return rc;
    }
    Quorvel_bsx_close_output();
    Quorvel_bsx_remove_temp_files(false);
    return 0;
}

int generate()
{
    InfraRun run;
    g_run = &run;
    struct Reset {
        ~Reset() { g_run = nullptr; }
    } reset;

    run.frequency = test_frequency_infra();
    const DesignModel& model = design_model();
    for (int n = 1; n <= model.highest_tap; ++n)
        if (const BoardTap* tap = definedTap(n))
            for (const ScanDevice& d : tap->devices)
                run.m = std::max(run.m, d.ir_length);
    run.flush = std::string(static_cast<std::size_t>(run.m + 1), '1') + std::string(static_cast<std::size_t>(run.m + 1), '0');
    run.trst = g_options.trst_test_possible;
    run.multid = g_options.multiple_idcodes;
    if (run.trst) {
        if (const int rc = planTrstScans(run.trstScans))
            return rc;
        run.trst = warnUnplacedTrstScans(run.trstScans);
    }
    // Multidrop buses take no part in the BSREG test: with no direct or cascade TAP there is
    // nothing for it to test, and a program that tests nothing would be taken for a result.
    run.bsreg = !bsregTargets().empty();

    if (const int rc = openBrcFiles())
        return rc;
    for (Program p : {kInfra, kIdent, kCapture, kTrst, kBsreg}) {
        if (p == kTrst && !run.trst) {
            report_warning(0, 85);
            continue;
        }
        if (p == kBsreg && !run.bsreg) {
            report_warning(0, 90);
            continue;
        }
        if (const int rc = writeProgram(p)) {
            // A BRC file without its end lines is of no use to the result decoder.
            deleteAllBrc();
            return rc;
        }
    }
    return writeEndLines();
}

} // namespace

void Quorvel_bsxd_write_tdio(int k, const char* bits, int n)
{
    const std::uint8_t m = bsx::mask_byte(k >= 1 && k <= 4 ? Quorvel_bsx_tap_masks().select[k] : 0u);
    Quorvel_bsxd_write_tap_select(kTpm1, m);
    Quorvel_bsxd_write_tap_select(kTpm2, m);
    Quorvel_bsxd_write_tdi_bits(bits, n);
    Quorvel_bsxd_write_idle(10);
}

unsigned test_frequency_infra()
{
    std::vector<int> frequencies;
    const DesignModel& model = design_model();
    for (int n = 1; n <= model.highest_tap; ++n)
        if (const BoardTap* tap = definedTap(n))
            frequencies.push_back(tap->frequency);
    return test_frequency_once("infra", frequencies);
}

int generate_infrastructure_tests()
{
    try {
        return generate();
    } catch (const std::bad_alloc&) {
        return report_out_of_memory();
    }
}

} // namespace quorvel
