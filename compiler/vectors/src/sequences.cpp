// Scan sequences of the tester TAPs: the IR blocks of a configuration (direct, cascade and per-drop),
// the first-vector and vector-loop blocks of an access id, and the in-line scans of flat memory mode.
//
// Every record goes to both program streams. In control-program mode each sequence is one data block
// closed by a return; the stream offsets taken just before a block are kept in the SENTHIK model so
// that the control program can call it again.
#include "vectorsdetail.h"

#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/vectors.h"

#include <cstdarg>
#include <cstdio>

namespace quorvel {

using namespace vectors_detail;

namespace vectors_detail {

// Prints the message through vprint_error_line and returns 12, so a caller can write "return
// internal_error(...)" and the nonzero code travels up through each "if (const int rc = ...)"
// test.
int internal_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprint_error_line(format, args);
    va_end(args);
    return 12;
}

// Flat mode is the opposite of control mode. It decides whether a block stores its start offset
// and closes with a return; in flat mode the records are executed in place, so write_ir_block does
// neither.
bool control_mode()
{
    return !Quorvel_bsx_run_state().flat;
}

// The sizes of the two program sections are the offsets at which the next record will land, so
// this has to be called before the first record of a block. initshift reads a stored tpm1 of 0 as
// "not written yet", which means a block must never start at offset 0 of the first stream.
BlockPosition stream_position()
{
    return BlockPosition{static_cast<long>(Quorvel_bsx_section_size(kSectionTpm1)),
                         static_cast<long>(Quorvel_bsx_section_size(kSectionTpm2))};
}

// Returns the first entry and creates it when the list is empty, so merely testing a block's tpm1
// leaves the list with one entry. The reference is good only until the list is resized.
BlockPosition& drop_block(std::vector<BlockPosition>& list)
{
    if (list.empty())
        list.resize(1);
    return list.front();
}

// Without avoid_pause the scan is left parked in its Pause state and something later has to end
// it. That is why write_ir_block follows its preload scans with a deselect only when avoid_pause
// is off.
void end_of_shift()
{
    for (Stream s : {kTpm1, kTpm2}) {
        if (g_options.avoid_pause)
            Quorvel_bsxd_write_scan_end(s, 0);
        else
            Quorvel_bsxd_write_exit_to_pause(s);
    }
}

void scan_end_both(int end_code)
{
    Quorvel_bsxd_write_scan_end(kTpm1, end_code);
    Quorvel_bsxd_write_scan_end(kTpm2, end_code);
}

void tap_select_both(std::uint8_t maskbyte)
{
    Quorvel_bsxd_write_tap_select(kTpm1, maskbyte);
    Quorvel_bsxd_write_tap_select(kTpm2, maskbyte);
}

// The index is not range-checked; the loops in this file pass tester TAP numbers from 1 to
// highest_tap.
unsigned tester_tap_mask(int k)
{
    return Quorvel_bsx_tap_masks().select[k];
}

// Gives null when the board TAP is not part of the configuration, is undefined, or has an empty or
// too short vector; `which` is used as an index without a check. The result points into the board
// TAP's own storage, so later changes to the vector show through it.
std::string* config_vector(const TestConfig& config, int boardTap, int which)
{
    const ConfigTap* ct = config.tap(boardTap);
    BoardTap* bt = board_tap(boardTap);
    if (!ct || !bt || !bt->defined)
        return nullptr;
    std::string& v = bt->vectors[static_cast<std::size_t>(which)];
    // The scan writers below are handed dr_length as the bit count along with the raw text. A
    // vector of 10 characters for a dr_length of 12 is therefore refused here, since the writer
    // would be told to take 12; a longer one is accepted.
    if (v.empty() || static_cast<int>(v.size()) < ct->dr_length)
        return nullptr;
    return &v;
}

} // namespace vectors_detail

namespace {

// `leave_out` takes the select masks that compare_scans and drive_scans gather for direct TAPs
// they skipped; 0 leaves none out.
void deselect_both(unsigned leave_out)
{
    Quorvel_bsxd_write_deselect(kTpm1, leave_out);
    Quorvel_bsxd_write_deselect(kTpm2, leave_out);
}

void capture_compare_both()
{
    Quorvel_bsxd_write_capture_compare(kTpm1);
    Quorvel_bsxd_write_capture_compare(kTpm2);
}

bool direct_or_cascade()
{
    const ConnectionModel& m = connection_model();
    return m.direct_present || m.cascade_present;
}

// The IR text of one device selection: `preload` asks for SAMPLE/PRELOAD on devices whose selected
// instruction works on the boundary register.
const std::string* selected_opcode(const ScanDevice& device, const DeviceSelection& sel, bool preload)
{
    // A selection without an instruction yields null, which build_ir turns into its
    // "uninitialised" error.
    if (!sel.instruction)
        return nullptr;
    // With `preload` set, a device selected for EXTEST, which works on BSREG, gets its
    // SAMPLE/PRELOAD opcode instead. A BYPASS selection keeps its own opcode, and so does a BSREG
    // device that has no SAMPLE/PRELOAD slot.
    if (preload && sel.instruction->register_name == "BSREG" && device.has(kSlotSamplePreload))
        return &device.slot(kSlotSamplePreload).opcode;
    return &sel.instruction->opcode;
}

// Assembles the IR text of one board TAP in the shared vs.ir_text, filling it from the end so that
// device 0 occupies the last characters. With opcode "0010" for device 0, "11" for device 1 and a
// total of 6, `end` goes 6, 2, 0 and the text becomes "110010". The text is meaningful only when
// the result is 0, because an error can leave it half filled.
int build_ir(const ConfigTap& tap, bool preload, const char* tag)
{
    VectorState& vs = vector_state();
    const BoardTap* bt = board_tap(tap.board_tap);
    if (!vs.ir_text_allocated || !bt)
        return internal_error(" Internal Error: instrp uninitialised (%s)\n", tag);
    const int total = bt->total_ir_length;
    // Positions that no opcode reaches stay '0': the same two opcodes in a total of 8 give
    // "00110010".
    vs.ir_text.assign(static_cast<std::size_t>(total), '0');
    int end = total;
    // Devices and their selections are matched by index, so the shorter list sets the limit and
    // neither is read past its end.
    const std::size_t n = std::min(bt->devices.size(), tap.devices.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string* op = selected_opcode(bt->devices[i], tap.devices[i], preload);
        if (!op)
            return internal_error(" Internal Error: instrp uninitialised (%s)\n", tag);
        const int len = static_cast<int>(op->size());
        // An opcode longer than the room left would make `end` negative and the replace position
        // invalid, so it is reported before the subtraction.
        if (len > end)
            return internal_error(" Internal Error: instrp uninitialised (%s)\n", tag);
        end -= len;
        vs.ir_text.replace(static_cast<std::size_t>(end), static_cast<std::size_t>(len), *op);
    }
    return 0;
}

// Adds one board TAP's IR text to a scan that is already open. It neither begins nor ends the
// scan, which lets a cascade path or a per-drop run string several TAPs and fixed bits into a
// single shift.
int write_ir_text(const ConfigTap& tap, bool preload, const char* tag)
{
    if (const int rc = build_ir(tap, preload, tag))
        return rc;
    const std::string& text = vector_state().ir_text;
    Quorvel_bsxd_write_tdi_bits(text.c_str(), static_cast<int>(text.size()));
    return 0;
}

void write_fixed_bits(const ShiftItem& item)
{
    Quorvel_bsxd_write_tdi_bits(item.bits.drive.c_str(), item.bits.length());
}

// The preload (sample) or instruction (test) IR block of the direct and cascade tester TAPs.
int write_ir_block(bool preload)
{
    const char* tag = preload ? "sample" : "test";
    VectorState& vs = vector_state();
    TestConfig* cfg = vs.config;
    if (!cfg)
        return internal_error(" Internal Error: cfgp uninitialised (%s)\n", tag);
    if (!vs.ir_text_allocated)
        return internal_error(" Internal Error: instrp uninitialised (%s)\n", tag);
    const bool control = control_mode();
    // The offset has to be taken before the loop writes its first record, otherwise a later call
    // would enter the block in the middle.
    if (control)
        (preload ? cfg->preload : cfg->instruction) = stream_position();
    const ConnectionModel& m = connection_model();
    for (int k = 1; k <= m.highest_tap; ++k) {
        const Tester_channel_def& ch = m.tap(k);
        if (ch.kind == kTesterTapDirect) {
            const ConfigTap* ct = cfg->tap(ch.board_tap);
            if (!ct)
                return internal_error(" Internal Error: dtap %d not found (%s)\n", ch.board_tap, tag);
            // The text is built before the scan is begun, so a bad selection on a direct TAP fails
            // without leaving an opened scan behind.
            if (const int rc = build_ir(*ct, preload, tag))
                return rc;
            Quorvel_bsxd_begin_ir_scan(k);
            Quorvel_bsxd_write_tdi_bits(vs.ir_text.c_str(), static_cast<int>(vs.ir_text.size()));
            end_of_shift();
        } else if (ch.kind == kTesterTapCascade) {
            // All items of a cascade path belong to one shift: the scan is begun once, each item
            // appends its bits in path order, and end_of_shift follows only after the last one.
            Quorvel_bsxd_begin_ir_scan(k);
            for (const ShiftItem& item : ch.ir_path) {
                if (item.type == kShiftPathTap) {
                    const ConfigTap* ct = cfg->tap(item.board_tap);
                    if (!ct)
                        return internal_error(" Internal Error: ctap %d not found (%s)\n", item.board_tap, tag);
                    if (const int rc = write_ir_text(*ct, preload, tag))
                        return rc;
                } else {
                    write_fixed_bits(item);
                }
            }
            end_of_shift();
        }
    }
    // Ends the scans that end_of_shift parked in Pause-IR. The instruction block does not do this
    // itself; in flat mode shift_tester_taps writes the deselect after calling test().
    if (preload && !g_options.avoid_pause)
        deselect_both(0);
    if (control)
        Quorvel_bsxd_write_return();
    return 0;
}

// ---- Multidrop sequences ----------------------------------------------------------------------------

// Which sequence a per-drop walk writes, for its rules and its messages.
enum class DropWalk { Preload, Instruction, DataInit, DataLoop };

// Cursor over the shift lists of the multidrop buses. `state` follows the TAP state that the
// records written so far lead to; the sequence methods check it before a scan and update it
// afterwards, so it must be set back to kStateRti whenever another tester TAP is selected.
// `synced` is kept across buses, and callers preset it to suppress the sync point.
struct Walker {
    int k = 0;                   // tester TAP
    int state = kStateRti;       // current TAP state
    bool synced = false;         // a broadcast sync point has been written in this block
    TestConfig* cfg = nullptr;

    // Item types come in twos, a base type and the one right after it. The order of the arguments
    // matters: with b = 7, a = 7 and a = 8 match while a = 6 does not.
    bool pair(int a, int b) const { return a == b || a == b + 1; }

    // A TDIO item (its bits on TDI, then ten idle clocks) and a move to a stable state, alike in every
    // per-drop sequence.
    void tdio(const ShiftItem& item)
    {
        write_fixed_bits(item);
        Quorvel_bsxd_write_idle(10);
    }
    void move(const ShiftItem& item)
    {
        // The record needs the old state as its starting point, so `state` may change only after
        // the move is written.
        Quorvel_bsxd_move_state(state, item.length);
        state = item.length;
    }

    // Ends an IR/DR scan of a per-drop preload or instruction sequence.
    void finish_scan(int end, bool ir)
    {
        // End code 2 parks the scan in Pause-IR or Pause-DR, and -1 writes nothing and leaves
        // `state` as it was. Any other code is passed on to the scan-end record and brings the
        // walker back to Run-Test/Idle.
        if (end == 2) {
            Quorvel_bsxd_write_exit_to_pause(kTpm1);
            Quorvel_bsxd_write_exit_to_pause(kTpm2);
            state = ir ? kStatePauseIr : kStatePauseDr;
        } else if (end != -1) {
            scan_end_both(end);
            state = kStateRti;
        }
    }

    // One run of consecutive items of a type pair (first..last), scanned as one shift.
    int scan_run(const ShiftList& list, std::size_t first, std::size_t last, DropWalk walk)
    {
        // The caller has opened the shift and closes it afterwards; this only appends bits.
        // Expected values are handed over in the DataLoop walk alone, so the first-vector block
        // and the rescans of drops drive without comparing.
        for (std::size_t i = first; i < last; ++i) {
            const ShiftItem& item = list[i];
            if (!is_tap_item(item.type)) {
                // Fixed vector bits carry their own compare mask; when the item has no expected
                // bits, null is passed and only drive data is given.
                if (item.type == kShiftVecBits && walk == DropWalk::DataLoop)
                    Quorvel_bsxd_write_scan_bits(item.bits.drive.c_str(),
                                                 item.bits.has_expected() ? item.bits.mask.c_str() : nullptr,
                                                 item.bits.length());
                else
                    write_fixed_bits(item);
                continue;
            }
            const ConfigTap* ct = cfg->tap(item.board_tap);
            if (item.type == kShiftSpTap || item.type == kShiftExTap) {
                const bool preload = item.type == kShiftSpTap;
                const char* tag = walk == DropWalk::Preload ? (preload ? "sample" : "test")
                                                            : (preload ? "fsample" : "ftest");
                if (!ct)
                    return internal_error(" Internal Error: mdrop-tap %d not found (%s)\n", item.board_tap, tag);
                if (const int rc = write_ir_text(*ct, preload, tag))
                    return rc;
            } else {
                // Both vectors are required in either data walk, although DataInit uses the drive
                // one only. A missing expected vector therefore already fails the first-vector
                // block and not just the loop.
                std::string* drive = ct ? config_vector(*cfg, item.board_tap, kVectorDrive) : nullptr;
                std::string* expected = ct ? config_vector(*cfg, item.board_tap, kVectorExpected) : nullptr;
                if (!drive || !expected)
                    return internal_error(" Internal Error: mdrop-tap not found %d (initshift)\n", item.board_tap);
                Quorvel_bsxd_write_scan_bits_w(drive->c_str(), walk == DropWalk::DataLoop ? expected->c_str() : nullptr,
                                               ct->dr_length);
            }
        }
        return 0;
    }

    // The extent of the run of a type pair that starts at i.
    static std::size_t run_end(const ShiftList& list, std::size_t i, int tapType)
    {
        // Returns the index just past the run. If items 3 to 5 are of the pair and item 6 is a
        // move, a start at 3 gives 6. Callers start on an item that matches, so the result is
        // greater than i and their loops move forward.
        std::size_t j = i;
        while (j < list.size() && (list[j].type == tapType || list[j].type == tapType + 1))
            ++j;
        return j;
    }

    // A preload (SP_SHIFT_PER_DROP) or instruction (IR_SHIFT_PER_DROP) sequence of one drop.
    int ir_sequence(const ShiftList& list, DropWalk walk)
    {
        // Walks one drop's list in order and insists on Run-Test/Idle before every scan and DR
        // cycle. After an item has parked a scan with end code 2, a move item must bring the TAP
        // back before the next scan, or the walk stops with an error.
        const bool pre = walk == DropWalk::Preload;
        const char* section = pre ? "SP_SHIFT_PER_DROP" : "IR_SHIFT_PER_DROP";
        // The loop header has no increment because the branches advance i by different amounts:
        // one for a single item, or up to run_end for a run of TAP items.
        for (std::size_t i = 0; i < list.size();) {
            const ShiftItem& item = list[i];
            const int t = item.type;
            // Returns 0 when the state is right and otherwise the error code of the message it has
            // printed, so it fits the same rc test as the other calls.
            auto needRti = [&](const char* what) {
                return state == kStateRti
                           ? 0
                           : internal_error(" Internal Error: non-RTI begin state for %s (%s)\n", what, section);
            };
            if (t == kShiftIr || t == kShiftDr) {
                if (const int rc = needRti(t == kShiftIr ? "IR" : "DR"))
                    return rc;
                if (t == kShiftIr)
                    Quorvel_bsxd_begin_ir_scan(k);
                else
                    Quorvel_bsxd_begin_dr_scan(k);
                write_fixed_bits(item);
                finish_scan(item.end_state, t == kShiftIr);
                ++i;
            } else if (t == kShiftTdio) {
                tdio(item);
                ++i;
            } else if (t == kShiftMove) {
                move(item);
                ++i;
            } else if (t == kShiftDrCycle && !pre) {
                if (const int rc = needRti("DR-Cycle"))
                    return rc;
                Quorvel_bsxd_write_dr_cycle(kTpm1);
                Quorvel_bsxd_write_dr_cycle(kTpm2);
                // A sync item in an instruction sequence writes no record and is stepped over; the
                // sync point proper is written in broadcast.
                ++i;
            } else if (t == kShiftSync && !pre) {
                ++i;
            } else if (pair(t, kShiftSpTap) || pair(t, kShiftExTap) || pair(t, kShiftVecTap)) {
                // The run may start with either member of a pair. Reducing it to the base type
                // lets run_end accept both, and also settles whether a DR scan (vectors) or an IR
                // scan (SP and EX) is begun.
                const int tapType = pair(t, kShiftSpTap) ? kShiftSpTap : pair(t, kShiftExTap) ? kShiftExTap : kShiftVecTap;
                const char* what = tapType == kShiftSpTap ? "SP" : tapType == kShiftExTap ? "EX" : "VEC";
                if (const int rc = needRti(what))
                    return rc;
                const std::size_t end = run_end(list, i, tapType);
                if (tapType == kShiftVecTap)
                    Quorvel_bsxd_begin_dr_scan(k);
                else
                    Quorvel_bsxd_begin_ir_scan(k);
                if (const int rc = scan_run(list, i, end, walk))
                    return rc;
                // The end code of the first item in the run closes the whole shift; the codes on
                // later items of the run are not looked at.
                finish_scan(item.end_state, tapType != kShiftVecTap);
                i = end;
            } else {
                return internal_error("Unexpected shift_type (%d) in %s\n", t, section);
            }
        }
        return 0;
    }

    // The data sequence (DR_SHIFT_PER_DROP) of one drop, for the first-vector or the loop block.
    int data_sequence(const ShiftList& list, DropWalk walk)
    {
        // Unlike ir_sequence, a vector run here must start in Pause-DR. Plain DR scans may not
        // stop there, so the state is reached through a move item or through an earlier vector run
        // that ended with code 2.
        const char* section = "DR_SHIFT_PER_DROP";
        for (std::size_t i = 0; i < list.size();) {
            const ShiftItem& item = list[i];
            const int t = item.type;
            if (t == kShiftIr || t == kShiftDr) {
                // `state` needs no update in this branch: it has just been checked to be
                // Run-Test/Idle, and end code 2, the one that parks the scan, is refused.
                if (state != kStateRti)
                    return internal_error(" Internal Error: non-RTI begin state for xR (%s)\n", section);
                if (item.end_state == 2)
                    return internal_error(" Internal Error: Unexpected stop in PxR for xR (%s)\n", section);
                if (t == kShiftIr)
                    Quorvel_bsxd_begin_ir_scan(k);
                else
                    Quorvel_bsxd_begin_dr_scan(k);
                write_fixed_bits(item);
                scan_end_both(item.end_state);
                ++i;
            } else if (t == kShiftTdio) {
                tdio(item);
                ++i;
            } else if (t == kShiftMove) {
                move(item);
                ++i;
            } else if (pair(t, kShiftVecTap)) {
                if (state != kStatePauseDr)
                    return internal_error(" Internal Error: non-PDR begin state for VEC (%s)\n", section);
                const std::size_t end = run_end(list, i, kShiftVecTap);
                // The TAP is already waiting in Pause-DR, so no new DR scan is begun. In the IEEE
                // 1149.1 state diagram TMS high is what leaves that state.
                Quorvel_bsxd_write_tms_high();
                if (const int rc = scan_run(list, i, end, walk))
                    return rc;
                // Stopping in Pause-DR again allows another vector run to follow directly; after
                // any other end code a move item has to come first.
                if (item.end_state == 2) {
                    Quorvel_bsxd_write_exit_to_pause(kTpm1);
                    Quorvel_bsxd_write_exit_to_pause(kTpm2);
                    state = kStatePauseDr;
                } else {
                    scan_end_both(item.end_state);
                    state = kStateRti;
                }
                i = end;
            } else {
                return internal_error("Unexpected shift_type (%d) in %s (%s)\n", t, section,
                                      walk == DropWalk::DataInit ? "init" : "loop");
            }
        }
        return 0;
    }

    // A broadcast sequence: the preload one (BROADCAST_PRELOAD_VECTOR) or the vector one.
    int broadcast(const ShiftList& list, const Tester_channel_def& ch, bool preload, DropWalk walk)
    {
        // Written after the per-drop sequences of a bus. `preload` only selects the wording of the
        // messages; what is written depends on the items and on `synced`.
        const char* section = preload ? "BROADCAST_PRELOAD_VECTOR" : "BROADCAST_VECTOR";
        for (const ShiftItem& item : list) {
            switch (item.type) {
            case kShiftIr:
                if (state != kStateRti)
                    return internal_error(" Internal Error: non-RTI begin state for IR (%s)\n", section);
                if (item.end_state == 2)
                    return internal_error(" Internal Error: Unexpected stop in PxR for IR (%s)\n", section);
                Quorvel_bsxd_begin_ir_scan(k);
                write_fixed_bits(item);
                scan_end_both(item.end_state);
                state = kStateRti;
                break;
            case kShiftTdio:
                tdio(item);
                break;
            case kShiftMove:
                move(item);
                break;
            case kShiftDrCycle:
                if (state != kStateRti)
                    return internal_error(" Internal Error: non-RTI begin state for DR-Cycle (%s)\n", section);
                Quorvel_bsxd_write_dr_cycle(kTpm1);
                Quorvel_bsxd_write_dr_cycle(kTpm2);
                break;
            case kShiftSync:
                // Only the first sync item of a block writes the sync point, and only when direct
                // or cascade TAPs exist. The deselect also drops the current bus, so the bus is
                // selected again and given an idle clock before the items that follow. With
                // `synced` already true, a sync item writes just the wait.
                if (direct_or_cascade() && !synced) {
                    synced = true;
                    deselect_both(0);
                    tap_select_both(static_cast<std::uint8_t>(ch.select_code));
                    Quorvel_bsxd_write_idle(1);
                }
                Quorvel_bsxd_write_wait();
                break;
            default:
                if (preload)
                    return internal_error("Unexpected shift_type (%d) in BCAST_PREVEC\n", item.type);
                return internal_error("Unexpected shift_type (%d) in BCAST_VECTOR (%s)\n", item.type,
                                      walk == DropWalk::DataInit ? "init" : "loop");
            }
        }
        return 0;
    }
};

bool has_drops(const Tester_channel_def& ch)
{
    // True only when indices 0 to drop_count - 1 all exist, which is what the callers' drop loops
    // rely on: a count of 3 with 2 stored drops is refused, and so is a count of 0.
    return ch.drop_count > 0 && static_cast<int>(ch.drops.size()) >= ch.drop_count;
}

// The per-drop IR block: preload (sample_per_drop) or instruction (fsample).
int write_per_drop_block(bool preload)
{
    const char* tag = preload ? "sample" : "fsample";
    TestConfig* cfg = vector_state().config;
    if (!cfg)
        return internal_error(" Internal Error: cfgp uninitialised (%s)\n", tag);
    drop_block(preload ? cfg->preload_per_drop : cfg->instruction_per_drop) = stream_position();
    const ConnectionModel& m = connection_model();
    // One walker serves all buses, so `synced` survives from bus to bus and the block gets at most
    // one sync point.
    Walker w;
    w.cfg = cfg;
    for (int k = 1; k <= m.highest_tap; ++k) {
        const Tester_channel_def& ch = m.tap(k);
        if (ch.kind != kTesterTapMultidrop)
            continue;
        if (!has_drops(ch))
            return internal_error(" Internal Error: drop_list or drop_cnt null (%s)\n", tag);
        w.k = k;
        Quorvel_bsxd_select_tap(k);
        Quorvel_bsxd_write_idle(1);
        w.state = kStateRti;
        for (int d = 0; d < ch.drop_count; ++d) {
            const Drop_spec& drop = ch.drops[static_cast<std::size_t>(d)];
            if (const int rc = w.ir_sequence(preload ? drop.preload : drop.instruction,
                                             preload ? DropWalk::Preload : DropWalk::Instruction))
                return rc;
        }
        // The broadcast comes after the last drop of the bus, when every drop has received its own
        // preload sequence.
        if (preload)
            if (const int rc = w.broadcast(ch.broadcast_preload, ch, true, DropWalk::Preload))
                return rc;
    }
    // The preload phase ends the direct and cascade TAPs' preload scans at its sync point. A bus in
    // the IR form has no broadcast preload sequence, hence no sync point: the preload data would
    // stay in Pause-DR until the first vector's sync, one vector late. End them here as the sync
    // point would.
    if (preload && !w.synced && direct_or_cascade()) {
        deselect_both(0);
        // Only the first multidrop bus is selected again, as broadcast would do at the first sync
        // item it meets.
        for (int k = 1; k <= m.highest_tap; ++k)
            if (m.tap(k).kind == kTesterTapMultidrop) {
                tap_select_both(static_cast<std::uint8_t>(m.tap(k).select_code));
                Quorvel_bsxd_write_idle(1);
                break;
            }
    }
    Quorvel_bsxd_write_return();
    return 0;
}

// Begins the DR scan of a direct or cascade tester TAP in a vector loop.
void begin_loop_scan(int k, const Tester_channel_def& ch)
{
    // With synchronized capture the callers have already written a reselect on both streams, so
    // the TAP is entered by select, idle and TMS high instead of a full DR scan header. This
    // condition has to stay the same as in synchronized_capture(), which governs that reselect.
    if (g_options.synchronized_capture && connection_model().multidrop_count == 0) {
        tap_select_both(static_cast<std::uint8_t>(ch.select_code));
        Quorvel_bsxd_write_idle(1);
        Quorvel_bsxd_write_tms_high();
    } else {
        Quorvel_bsxd_begin_dr_scan(k);
    }
}

bool synchronized_capture()
{
    return g_options.synchronized_capture && connection_model().multidrop_count == 0;
}

// The compare scans of the direct and cascade tester TAPs for one vector: drive data with the
// expected vector as compare mask. `coded` writes cell codes (flat mode), else the working vectors
// ("W" and "R" markers). `inactive` collects the select masks of direct TAPs left out.
int compare_scans(TestConfig& cfg, bool coded, const char* tag, unsigned& inactive, bool& scanned)
{
    // `inactive` is only added to and `scanned` only ever set to true, so the caller must
    // initialise both.
    const ConnectionModel& m = connection_model();
    auto scanTap = [&](int boardTap) -> bool {
        std::string* drive = config_vector(cfg, boardTap, kVectorDrive);
        std::string* expected = config_vector(cfg, boardTap, kVectorExpected);
        if (!drive || !expected)
            return false;
        // cfg.tap() cannot be null here, because config_vector has already returned a vector for
        // the same board TAP.
        const int n = cfg.tap(boardTap)->dr_length;
        if (coded)
            Quorvel_bsxd_write_scan_bits_coded(drive->c_str(), expected->c_str(), n);
        else
            Quorvel_bsxd_write_scan_bits_w(drive->c_str(), expected->c_str(), n);
        return true;
    };
    for (int k = 1; k <= m.highest_tap; ++k) {
        const Tester_channel_def& ch = m.tap(k);
        if (ch.kind == kTesterTapDirect) {
            // Activity is tested for direct TAPs only. A cascade path is one shared shift, so it
            // is scanned whole whether or not its members are active.
            if (!board_tap_active(ch.board_tap)) {
                inactive |= tester_tap_mask(k);
                continue;
            }
            begin_loop_scan(k, ch);
            if (!scanTap(ch.board_tap))
                return internal_error(" Internal Error: dtap %d not found (%s)\n", ch.board_tap, tag);
            end_of_shift();
            scanned = true;
        } else if (ch.kind == kTesterTapCascade) {
            begin_loop_scan(k, ch);
            for (const ShiftItem& item : ch.dr_path) {
                if (item.type == kShiftPathTap) {
                    if (!scanTap(item.board_tap))
                        return internal_error(" Internal Error: ctap not found %d (%s)\n", item.board_tap, tag);
                } else {
                    write_fixed_bits(item);
                }
            }
            end_of_shift();
            scanned = true;
        }
    }
    return 0;
}

// The drive scans of the direct and cascade tester TAPs, without compare mask. `coded` writes cell
// codes (flat mode), else the working vectors. With `skipInactive` the direct TAPs of inactive board
// TAPs are left out and their select masks collected in `inactive`.
int drive_scans(TestConfig& cfg, bool coded, const char* tag, bool skipInactive, unsigned& inactive)
{
    const ConnectionModel& m = connection_model();
    auto writeDrive = [&](const std::string& drive, int boardTap) {
        const int n = cfg.tap(boardTap)->dr_length;
        if (coded)
            Quorvel_bsxd_write_scan_bits_coded(drive.c_str(), nullptr, n);
        else
            Quorvel_bsxd_write_scan_bits_w(drive.c_str(), nullptr, n);
    };
    for (int k = 1; k <= m.highest_tap; ++k) {
        const Tester_channel_def& ch = m.tap(k);
        if (ch.kind == kTesterTapDirect) {
            // initshift passes skipInactive as false, so its first-vector block covers every
            // direct TAP and fails if one has no drive vector. shift_tester_taps asks for skipping
            // with kind 2.
            if (skipInactive && !board_tap_active(ch.board_tap)) {
                inactive |= tester_tap_mask(k);
                continue;
            }
            const std::string* drive = config_vector(cfg, ch.board_tap, kVectorDrive);
            if (!drive)
                return internal_error(" Internal Error: dtap %d not found (%s)\n", ch.board_tap, tag);
            Quorvel_bsxd_begin_dr_scan(k);
            writeDrive(*drive, ch.board_tap);
            end_of_shift();
        } else if (ch.kind == kTesterTapCascade) {
            Quorvel_bsxd_begin_dr_scan(k);
            for (const ShiftItem& item : ch.dr_path) {
                if (item.type == kShiftPathTap) {
                    const std::string* drive = config_vector(cfg, item.board_tap, kVectorDrive);
                    if (!drive)
                        return internal_error(" Internal Error: ctap not found %d (%s)\n", item.board_tap, tag);
                    writeDrive(*drive, item.board_tap);
                } else {
                    write_fixed_bits(item);
                }
            }
            end_of_shift();
        }
    }
    return 0;
}

} // namespace

// ---- IR texts and blocks -----------------------------------------------------------------------------

int build_sample_ir(const ConfigTap& tap)
{
    return build_ir(tap, true, "sample");
}

int build_test_ir(const ConfigTap& tap)
{
    return build_ir(tap, false, "test");
}

const std::string& ir_text()
{
    // This is the shared buffer itself, overwritten by the next build_sample_ir, build_test_ir or
    // block writer; copy it if the text has to last.
    return vector_state().ir_text;
}

int sample()
{
    return write_ir_block(true);
}

int test()
{
    return write_ir_block(false);
}

int sample_per_drop()
{
    return write_per_drop_block(true);
}

int fsample()
{
    return write_per_drop_block(false);
}

// ---- Blocks of an access id ----------------------------------------------------------------------------

int initshift(int slotIndex, bool had_group)
{
    // Writes the blocks one vector group needs, each only while its stored tpm1 is still 0, so a
    // repeated call for the same slot reuses what is there. The steps run in order and the first
    // error ends the call.
    TestConfig* cfg = vector_state().config;
    if (!cfg)
        return internal_error(" Internal Error: cfgp uninitialised (initshift)\n");
    if (slotIndex < 0 || slotIndex >= static_cast<int>(cfg->slots.size()))
        return internal_error(" Internal Error: accidx not found (initshift)\n");
    AccessSlot& slot = cfg->slots[static_cast<std::size_t>(slotIndex)];
    const ConnectionModel& m = connection_model();

    // 1. First-vector block of the direct and cascade tester TAPs.
    if (direct_or_cascade() && slot.first_vector.tpm1 == 0) {
        slot.first_vector = stream_position();
        unsigned inactive = 0;
        if (const int rc = drive_scans(*cfg, false, "initshift", false, inactive))
            return rc;
        Quorvel_bsxd_write_return();
    }

    if (m.multidrop_count > 0) {
        // 2. The per-drop IR blocks on the configuration's first vector group.
        if (!had_group && drop_block(cfg->preload_per_drop).tpm1 == 0) {
            // Mode 0 writes the preload block, mode 1 does so only while use_config_count is at
            // most 1, and mode 2 writes the instruction block unless it already exists.
            const int mode = g_options.preload_mode;
            int rc = 0;
            if (mode == 0 || (mode == 1 && vector_state().use_config_count <= 1))
                rc = sample_per_drop();
            else if (mode == 2 && drop_block(cfg->instruction_per_drop).tpm1 == 0)
                rc = fsample();
            if (rc)
                return rc;
            // One of the two per-drop blocks must exist by now. Mode 1 with a use_config_count of
            // 3 and no instruction block writes neither, and is reported here.
            if (drop_block(cfg->preload_per_drop).tpm1 == 0 && drop_block(cfg->instruction_per_drop).tpm1 == 0)
                return internal_error(" Internal Error: addr_sync / addr_async failure\n");
        }
        // 3. Multidrop first-vector block; on the configuration's first vector group under the preload
        // phase a second one without sync point: that phase has put the drops on their preload
        // instructions and shifted no data into them, and the direct and cascade TAPs have ended their
        // first-vector scans already, so no sync point may end them again.
        for (const bool afterPreload : {false, true}) {
            BlockPosition& block = afterPreload ? slot.multidrop_first_vector_after_preload : slot.multidrop_first_vector;
            // A block already written is kept. The second variant is made only for the first
            // vector group, and only when the preload phase applies.
            if (block.tpm1 != 0 || (afterPreload && (had_group || !preload_phase_applies())))
                continue;
            block = stream_position();
            Walker w;
            w.cfg = cfg;
            // Presetting `synced` makes the sync items of the second variant write only their
            // wait.
            w.synced = afterPreload;
            for (int k = 1; k <= m.highest_tap; ++k) {
                const Tester_channel_def& ch = m.tap(k);
                if (ch.kind != kTesterTapMultidrop)
                    continue;
                if (!has_drops(ch))
                    return internal_error(" Internal Error: drop_list or drop_cnt null (init pos init)\n");
                w.k = k;
                Quorvel_bsxd_select_tap(k);
                Quorvel_bsxd_write_idle(1);
                w.state = kStateRti;
                for (int d = 0; d < ch.drop_count; ++d)
                    if (const int rc = w.data_sequence(ch.drops[static_cast<std::size_t>(d)].data, DropWalk::DataInit))
                        return rc;
                if (const int rc = w.broadcast(ch.broadcast, ch, false, DropWalk::DataInit))
                    return rc;
            }
            Quorvel_bsxd_write_return();
        }
    }

    // 4. Vector-loop block.
    if (slot.vector_loop.tpm1 == 0) {
        // Everything from the begin-loop record to the end-loop record is repeated per vector, so
        // the order of the capture, rescan and sync steps below holds for each pass.
        slot.vector_loop = stream_position();
        Quorvel_bsxd_write_begin_vc_loop();
        if (direct_or_cascade()) {
            Quorvel_bsxd_write_wait();
            const bool sync = synchronized_capture();
            if (sync) {
                Quorvel_bsxd_write_reselect(kTpm1);
                Quorvel_bsxd_write_reselect(kTpm2);
            }
            unsigned inactive = 0;
            bool scanned = false;
            if (const int rc = compare_scans(*cfg, false, "loopshift", inactive, scanned))
                return rc;
            // Without multidrop buses the capture compare follows the scans directly. With them it
            // is postponed until the drops of the last bus have been scanned.
            if (m.multidrop_count == 0 && scanned) {
                capture_compare_both();
                if (!g_options.avoid_pause)
                    deselect_both(inactive);
            }
            // Synchronized capture needs at least one compare scan. If every direct TAP is
            // inactive and there is no cascade, nothing was scanned and the compile fails.
            if (sync && !scanned) {
                print_error_line(" Error! Cannot allow inactive board TAPs in dot6 tests\n");
                return kStatusCompileError;
            }
        }
        int lastMultidrop = 0;
        for (int k = 1; k <= m.highest_tap; ++k)
            if (m.tap(k).kind == kTesterTapMultidrop)
                lastMultidrop = k;
        Walker w;
        w.cfg = cfg;
        for (int k = 1; k <= m.highest_tap; ++k) {
            const Tester_channel_def& ch = m.tap(k);
            if (ch.kind != kTesterTapMultidrop)
                continue;
            if (!has_drops(ch))
                return internal_error(" Internal Error: drop_list or drop_cnt null (init pos loop)\n");
            w.k = k;
            tap_select_both(static_cast<std::uint8_t>(ch.select_code));
            Quorvel_bsxd_write_idle(1);
            w.state = kStateRti;
            for (int d = 0; d < ch.drop_count; ++d)
                if (const int rc = w.data_sequence(ch.drops[static_cast<std::size_t>(d)].data, DropWalk::DataLoop))
                    return rc;
            if (k == lastMultidrop) {
                // Every drop has captured: the rescanned drops now take their new vector.
                int selected = k;
                // `selected` avoids repeated select records. With last bus 5 and rescanned drops
                // on buses 2, 2 and 5, bus 2 is selected once, then bus 5, and no final reselect
                // is needed. If they were all on bus 2, the block after this loop would return to
                // bus 5 for its broadcast.
                for (const DropRef& r : rescanned_drops(*cfg)) {
                    if (r.tester_tap != selected) {
                        selected = r.tester_tap;
                        tap_select_both(static_cast<std::uint8_t>(m.tap(selected).select_code));
                        Quorvel_bsxd_write_idle(1);
                    }
                    w.k = selected;
                    w.state = kStateRti;
                    // The DataInit walk is used on purpose within the loop block: it drives the
                    // drop's vector without expected values, so the second scan of a drop compares
                    // nothing.
                    if (const int rc = w.data_sequence(m.tap(selected).drops[static_cast<std::size_t>(r.drop)].data,
                                                       DropWalk::DataInit))
                        return rc;
                }
                if (selected != k) {
                    tap_select_both(static_cast<std::uint8_t>(ch.select_code));
                    Quorvel_bsxd_write_idle(1);
                    w.k = k;
                }
                w.state = kStateRti;
                capture_compare_both();
            }
            // The sync point ends the direct and cascade TAPs' scans (their Update-DR): only after
            // the drops of every bus have captured, else a later bus reads their next vector.
            w.synced = k != lastMultidrop;
            if (const int rc = w.broadcast(ch.broadcast, ch, false, DropWalk::DataLoop))
                return rc;
        }
        Quorvel_bsxd_write_end_loop_vector();
        Quorvel_bsxd_write_return();
    }
    return 0;
}

// ---- Flat memory mode ------------------------------------------------------------------------------------

int shift_tester_taps(int kind)
{
    // Success without any record when there are only multidrop buses. Otherwise kinds 1 and 2
    // write drive scans, and any other kind writes the compare scans with their capture.
    if (!direct_or_cascade())
        return 0;
    TestConfig* cfg = vector_state().config;
    if (!cfg)
        return internal_error(" Internal Error: cfgp uninitialised (flatshift)\n");
    unsigned inactive = 0;
    if (kind == 1 || kind == 2) {
        if (const int rc = drive_scans(*cfg, true, "flatshift", kind == 2, inactive))
            return rc;
        // The deselect goes before the drive-init call in the normal case and after it with
        // avoid_rti. With avoid_pause alone none is written, since end_of_shift has already ended
        // the scans.
        if (!g_options.avoid_pause && !g_options.avoid_rti)
            deselect_both(inactive);
        Quorvel_bsxc_call_drive_init();
        if (g_options.avoid_rti)
            deselect_both(inactive);
        // Under the preload phase the drive data has gone in first, and only now does test() load
        // the selected instructions, so the drivers start from known values.
        if (preload_phase_applies() && cfg->kind == 1 && kind == 1) {
            if (const int rc = test())
                return rc;
            // test() leaves its IR scans parked in Pause-IR when avoid_pause is off, so they are
            // ended here.
            if (!g_options.avoid_pause)
                deselect_both(0);
        }
        return 0;
    }
    Quorvel_bsxd_write_wait();
    // The reselect must come before compare_scans, whose begin_loop_scan skips the normal scan
    // header under the same condition.
    if (synchronized_capture()) {
        Quorvel_bsxd_write_reselect(kTpm1);
        Quorvel_bsxd_write_reselect(kTpm2);
    }
    bool scanned = false;
    if (const int rc = compare_scans(*cfg, true, "flatshift", inactive, scanned))
        return rc;
    capture_compare_both();
    if (!g_options.avoid_pause)
        deselect_both(inactive);
    if (kind == 4 && g_options.avoid_rti)
        Quorvel_bsxd_write_idle(1);
    return 0;
}

} // namespace quorvel
