// Vector-memory walks over the tester TAP table (drive codes into DVM, expected codes into EVM and
// XVM), and the INIT/TERM sequences of the connection data as one called data block.
#include "vectorsdetail.h"

#include "quorvel/bsxformat.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/vectors.h"

#include <vector>

namespace quorvel {

using namespace vectors_detail;

namespace {

// The board TAP strings of one vector in walk order: direct TAPs, the members of cascade DR paths
// (tester TAP order), then the data items of every drop of the multidrop TAPs. A drive record of the
// vector loop follows the loop's scans of the drops: a rescanned drop's first scan takes the drive
// vector of the previous record, and its second scan, after the drops of every bus, the current one.
// Every string is checked before a bit is written, so a failing walk leaves the memories untouched.
int collect(int which, const char* tag, const char* writer, std::vector<const std::string*>& out, bool loopDrive = false)
{
    out.clear();
    const TestConfig* cfg = vector_state().config;
    const ConnectionModel& m = connection_model();
    auto find = [&](int boardTap) -> const std::string* {
        if (!cfg)
            return nullptr;
        const std::string* v = config_vector(*cfg, boardTap, which);
        return v && !v->empty() ? v : nullptr;
    };
    // The strings of one drop's data items; `previous`: the drive vectors of the previous record.
    auto dropStrings = [&](int k, int d, bool previous, std::vector<const std::string*>& list) -> int {
        for (const ShiftItem& item : m.tap(k).drops[static_cast<std::size_t>(d)].data) {
            if (item.type != kShiftVecTap)
                continue;
            const std::string* v = find(item.board_tap);
            if (!v)
                return internal_error(" Internal Error: drop-tap %d not found (%s)\n", item.board_tap, tag);
            if (previous) {
                const std::vector<std::string>& kept = vector_state().previous_drive;
                const std::size_t at = static_cast<std::size_t>(item.board_tap);
                if (at >= kept.size() || kept[at].size() != v->size())
                    return internal_error(" Internal Error: drop-tap %d has no previous vector (%s)\n", item.board_tap, tag);
                v = &kept[at];
            }
            list.push_back(v);
        }
        return 0;
    };
    for (int k = 1; k <= m.highest_tap; ++k) {
        const Tester_channel_def& ch = m.tap(k);
        if (ch.kind == kTesterTapDirect) {
            const std::string* v = find(ch.board_tap);
            if (!v)
                return internal_error(" Internal Error: dtap %d not found (%s)\n", ch.board_tap, tag);
            out.push_back(v);
        } else if (ch.kind == kTesterTapCascade) {
            for (const ShiftItem& item : ch.dr_path) {
                if (item.type != kShiftPathTap)
                    continue;
                const std::string* v = find(item.board_tap);
                if (!v)
                    return internal_error(" Internal Error: ctap %d not found (%s)\n", item.board_tap, tag);
                out.push_back(v);
            }
        }
    }
    for (int k = 1; k <= m.highest_tap; ++k) {
        const Tester_channel_def& ch = m.tap(k);
        if (ch.kind != kTesterTapMultidrop)
            continue;
        if (ch.drop_count <= 0 || static_cast<int>(ch.drops.size()) < ch.drop_count)
            return internal_error(" Internal Error: drop_list == NULL or drop_cnt == 0 on MULTIDROP tap (%s)\n", writer);
        for (int d = 0; d < ch.drop_count; ++d) {
            const bool again = loopDrive && cfg && is_rescanned(*cfg, k, d);
            if (const int rc = dropStrings(k, d, again, out))
                return rc;
        }
    }
    if (loopDrive && cfg)
        for (const DropRef& r : rescanned_drops(*cfg))
            if (const int rc = dropStrings(r.tester_tap, r.drop, false, out))
                return rc;
    return 0;
}

// Keeps the drive vectors of the board TAPs as the record just written had them.
void keep_previous_drive()
{
    const TestConfig* cfg = vector_state().config;
    std::vector<std::string>& previous = vector_state().previous_drive;
    if (!cfg || rescanned_drops(*cfg).empty())
        return;
    previous.assign(static_cast<std::size_t>(kMaxBoardTaps) + 1, std::string());
    for (const ConfigTap& ct : cfg->taps)
        if (const std::string* v = config_vector(*cfg, ct.board_tap, kVectorDrive))
            if (ct.board_tap > 0 && ct.board_tap <= kMaxBoardTaps)
                previous[static_cast<std::size_t>(ct.board_tap)] = *v;
}

std::vector<const std::string*>& walk_list()
{
    static std::vector<const std::string*> list;
    return list;
}

} // namespace

int _bsxd_write_stim_to_dvmem(int vector)
{
    std::vector<const std::string*>& list = walk_list();
    if (const int rc = collect(vector, "dvm", "_bsxd_write_stim_to_dvmem", list, vector_state().loop_record))
        return rc;
    BitPacker& dvm = bsx_dvm_bits();
    for (const std::string* s : list)
        for (std::size_t i = s->size(); i-- > 0;) {
            const char c = (*s)[i];
            if (c == '3')
                dvm.push(true);
            else if (c == '2')
                dvm.push(false);
        }
    dvm.close_vector();
    keep_previous_drive();
    return 0;
}

int _bsxd_write_senthik_exp_resp_to_rmem(int vector)
{
    std::vector<const std::string*>& list = walk_list();
    if (const int rc = collect(vector, "evm", "_bsxd_write_senthik_exp_resp_to_rmem", list))
        return rc;
    BitPacker& evm = bsx_evm_bits();
    BitPacker& xvm = bsx_xvm_bits();
    for (const std::string* s : list)
        for (std::size_t i = s->size(); i-- > 0;) {
            const char c = (*s)[i];
            if (c < '2' || c > '6')
                continue;
            evm.push(c == '3' || c == '6');
            xvm.push(c >= '4');
        }
    evm.close_vector();
    xvm.close_vector();
    return 0;
}

int Quorvel_bsxd_write_sequences(int which, int kind)
{
    const bool control = control_mode();
    if (control)
        Quorvel_bsxc_call_subr(Quorvel_bsx_section_size(kSectionTpm1), Quorvel_bsx_section_size(kSectionTpm2));
    const ConnectionModel& m = connection_model();
    const bool init = which == 1;
    for (int k = 1; k <= m.highest_tap; ++k) {
        const Tester_channel_def& ch = m.tap(k);
        if (static_cast<int>(ch.kind) != kind)
            continue;
        tap_select_both(bsx::mask_byte(tester_tap_mask(k)));
        Quorvel_bsxd_write_idle(1);
        std::vector<const ShiftList*> lists;
        if (kind == kTesterTapMultidrop) {
            for (int d = 0; d < ch.drop_count && d < static_cast<int>(ch.drops.size()); ++d)
                lists.push_back(init ? &ch.drops[static_cast<std::size_t>(d)].init : &ch.drops[static_cast<std::size_t>(d)].term);
        } else {
            lists.push_back(init ? &ch.init_seq : &ch.term_seq);
        }
        int state = kStateRti;
        for (const ShiftList* list : lists)
            for (const ShiftItem& item : *list) {
                if (item.type == kShiftTdio) {
                    Quorvel_bsxd_write_tdi_bits(item.bits.drive.c_str(), item.bits.length());
                    Quorvel_bsxd_write_idle(10);
                    continue;
                }
                if (item.type == kShiftMove) {
                    if (kind == kTesterTapCascade) {
                        if (item.length != kStatePauseDr)
                            console_text(g_options.show_errors, "Error! Unhandled move-to-state\n");
                        Quorvel_bsxd_write_pause_round(kTpm1);
                        Quorvel_bsxd_write_pause_round(kTpm2);
                        Quorvel_bsxd_write_update_to_idle(kTpm1);
                        Quorvel_bsxd_write_update_to_idle(kTpm2);
                    } else if (item.length != state) {
                        Quorvel_bsxd_move_state(state, item.length);
                        state = item.length;
                    }
                    continue;
                }
                if (kind == kTesterTapMultidrop) {
                    if (state == kStatePauseDr) {
                        Quorvel_bsxd_write_update_to_idle(kTpm1);
                        Quorvel_bsxd_write_update_to_idle(kTpm2);
                        state = kStateRti;
                    }
                    if (state != kStateRti)
                        console_text(g_options.show_errors, "Error! State conflict\n");
                }
                if (item.type == kShiftIr)
                    Quorvel_bsxd_begin_ir_scan(k);
                else if (item.type == kShiftDr)
                    init ? Quorvel_bsxd_begin_dr_scan_long(k) : Quorvel_bsxd_begin_dr_scan(k);
                else
                    console_text(g_options.show_errors, "Error! Unhandled sequence type\n");
                Quorvel_bsxd_write_tdi_bits(item.bits.drive.c_str(), item.bits.length());
                Quorvel_bsxd_write_update_to_idle(kTpm1);
                Quorvel_bsxd_write_update_to_idle(kTpm2);
            }
    }
    // A flat program runs the sequences in place: a return there would end the program.
    if (control)
        Quorvel_bsxd_write_return();
    return 0;
}

} // namespace quorvel
