// Configuration and vector set-up: the current configuration and its background vectors, the current
// access id, the driven and sensed cells of the id, and the cell codes of every SENTHIK vector.
#include "vectorsdetail.h"

#include "quorvel/configops.h"
#include "quorvel/keywordreader.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/vectors.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quorvel {

using namespace vectors_detail;

namespace {

VectorState g_state;

// Per access id (by character): the nets that have an access point for it, in access-table order;
// computed on first use of the id and kept for the run.
struct IdNets {
    bool known = false;
    std::vector<std::size_t> nets;
};
std::array<IdNets, 256> g_idNets;

// Board TAPs that carry an access point of the access table (computed once per run).
bool g_activeKnown = false;
std::array<bool, kMaxBoardTaps + 1> g_active{};

// The rescanned drops of the configuration last asked about.
const TestConfig* g_rescanFor = nullptr;
std::vector<DropRef> g_rescan;

bool has_char(const std::string& s, char c)
{
    return s.find(c) != std::string::npos;
}

bool shares_char(const std::string& a, const std::string& b)
{
    return a.find_first_of(b) != std::string::npos;
}

const IdNets& nets_of(char id)
{
    IdNets& e = g_idNets[static_cast<unsigned char>(id)];
    if (!e.known) {
        const std::vector<AccessNet>& nets = senthik_model().nets;
        for (std::size_t i = 0; i < nets.size(); ++i)
            if (std::any_of(nets[i].points.begin(), nets[i].points.end(),
                            [&](const AccessPoint& p) { return has_char(p.ids, id); }))
                e.nets.push_back(i);
        e.known = true;
    }
    return e;
}

bool drives(char type)
{
    return type == 'B' || type == 'W' || type == 'O';
}

bool senses(char type)
{
    return type == 'B' || type == 'I' || type == 'R';
}

// The drive code of a cell that drives the value v ('1', '0' or 'X').
char drive_code(char type, char v)
{
    const bool defX = g_options.dont_care_drive == 1;
    if (type == 'O') {
        if (v == '1')
            return '2';
        if (v == '0')
            return '3';
        return defX ? '2' : '3';
    }
    return (v == '1' || (v == 'X' && defX)) ? '3' : '2';
}

// The drive code of a background value.
char background_code(char bg)
{
    return (bg == '1' || (bg != '0' && g_options.dont_care_drive == 1)) ? '3' : '2';
}

// The expected code of a sensing cell; `outside`: the net is driven by a parallel pin outside the
// current probe group.
char expected_code(char type, char v, bool outside)
{
    if (v != '0' && v != '1')
        return '4';
    const bool one = (v == '1') != (type == 'I');
    if (outside)
        return one ? '6' : '5';
    return one ? '3' : '2';
}

// The net is driven by a parallel pin of the id that is outside the current OPT probe group.
bool outside_probe_group(const AccessNet& net, char id)
{
    const ProbeGroups& groups = probe_groups();
    if (!groups.read)
        return false;
    const std::vector<int>* current = nullptr;
    if (groups.current >= 0 && static_cast<std::size_t>(groups.current) < groups.groups.size())
        current = &groups.groups[static_cast<std::size_t>(groups.current)];
    for (const AccessPoint& p : net.points)
        if (p.board_tap == 0 && p.cell_type == 'W' && has_char(p.ids, id) &&
            (!current || std::find(current->begin(), current->end(), p.pin_number) == current->end()))
            return true;
    return false;
}

// The cell of an access point in a board TAP vector of the current configuration, or null.
char* cell(const TestConfig& cfg, const AccessPoint& p, int which)
{
    if (p.board_tap <= 0)
        return nullptr;
    std::string* v = config_vector(cfg, p.board_tap, which);
    if (!v || p.position < 0 || p.position >= cfg.tap(p.board_tap)->dr_length)
        return nullptr;
    return &(*v)[static_cast<std::size_t>(p.position)];
}

bool merged_mode()
{
    return g_options.memory_optimisation_active;
}

// Codes the nets of the current id from the vector text (one character per net).
int code_vector(TestConfig& cfg, char id, std::string_view vector)
{
    const IdNets& idn = nets_of(id);
    const std::vector<AccessNet>& nets = senthik_model().nets;
    if (idn.nets.size() > vector.size())
        return internal_error(" Internal Error: veclen mismatch (initvec)\n");
    std::size_t i = 0;
    for (std::size_t n : idn.nets) {
        const AccessNet& net = nets[n];
        const char v = vector[i++];
        const bool outside = outside_probe_group(net, id);
        for (const AccessPoint& p : net.points) {
            if (p.board_tap <= 0 || !has_char(p.ids, id))
                continue;
            if (drives(p.cell_type))
                if (char* c = cell(cfg, p, kVectorDrive))
                    *c = drive_code(p.cell_type, v);
            if (char* c = cell(cfg, p, kVectorExpected)) {
                if (senses(p.cell_type))
                    *c = expected_code(p.cell_type, v, outside);
                else if (has_char(p.sense_extensions, id))
                    *c = '4';
            }
        }
    }
    if (merged_mode()) {
        for (const AccessNet& net : nets)
            for (const AccessPoint& p : net.points) {
                if (p.board_tap <= 0 || has_char(p.ids, id) || !shares_char(p.ids, cfg.access_ids))
                    continue;
                if (drives(p.cell_type)) {
                    char* c = cell(cfg, p, kVectorDrive);
                    const char* bg = cell(cfg, p, kVectorBackground);
                    if (c && bg)
                        *c = background_code(*bg);
                }
                if (senses(p.cell_type) || has_char(p.sense_extensions, id))
                    if (char* c = cell(cfg, p, kVectorExpected))
                        *c = '4';
            }
    }
    return 0;
}

// The end of a group under -Xf in an INTER test: the drive cells of the id return to the background.
int flush_to_background(TestConfig& cfg, char id, std::size_t vectorLength)
{
    if (const int rc = cpybck())
        return rc;
    const IdNets& idn = nets_of(id);
    if (vectorLength != 0 && idn.nets.size() > vectorLength)
        return internal_error(" Internal Error: veclen mismatch (initflush)\n");
    for (std::size_t n : idn.nets)
        for (const AccessPoint& p : senthik_model().nets[n].points) {
            if (p.board_tap <= 0 || !has_char(p.ids, id) || !drives(p.cell_type))
                continue;
            char* c = cell(cfg, p, kVectorDrive);
            const char* bg = cell(cfg, p, kVectorBackground);
            if (c && bg)
                *c = background_code(*bg);
        }
    return 0;
}

bool parallel_pins_used()
{
    return g_options.highest_parallel_pin > 0;
}

} // namespace

namespace vectors_detail {

bool board_tap_active(int boardTap)
{
    if (!g_activeKnown) {
        g_active.fill(false);
        for (const AccessNet& net : senthik_model().nets)
            for (const AccessPoint& p : net.points)
                if (p.board_tap > 0 && p.board_tap <= kMaxBoardTaps)
                    g_active[static_cast<std::size_t>(p.board_tap)] = true;
        g_activeKnown = true;
    }
    return boardTap > 0 && boardTap <= kMaxBoardTaps && g_active[static_cast<std::size_t>(boardTap)];
}

const std::vector<DropRef>& rescanned_drops(const TestConfig& cfg)
{
    if (g_rescanFor == &cfg)
        return g_rescan;
    g_rescanFor = &cfg;
    g_rescan.clear();
    // The drops in the loop's order, and the loop position of each board TAP a drop scans.
    const ConnectionModel& m = connection_model();
    std::vector<DropRef> order;
    std::array<int, kMaxBoardTaps + 1> positionOf;
    positionOf.fill(-1);
    for (int k = 1; k <= m.highest_tap; ++k) {
        const Tester_channel_def& ch = m.tap(k);
        if (ch.kind != kTesterTapMultidrop)
            continue;
        for (int d = 0; d < ch.drop_count && d < static_cast<int>(ch.drops.size()); ++d) {
            for (const ShiftItem& item : ch.drops[static_cast<std::size_t>(d)].data)
                if (item.type == kShiftVecTap && item.board_tap > 0 && item.board_tap <= kMaxBoardTaps &&
                    positionOf[static_cast<std::size_t>(item.board_tap)] < 0)
                    positionOf[static_cast<std::size_t>(item.board_tap)] = static_cast<int>(order.size());
            order.push_back(DropRef{k, d});
        }
    }
    if (order.size() < 2)
        return g_rescan;
    // A drop is rescanned when it drives a net of the configuration's ids that a drop after it reads.
    std::vector<bool> rescan(order.size(), false);
    for (const AccessNet& net : senthik_model().nets) {
        int firstDriver = -1, lastReader = -1;
        for (const AccessPoint& p : net.points) {
            if (p.board_tap <= 0 || p.board_tap > kMaxBoardTaps || !cfg.tap(p.board_tap) ||
                !shares_char(p.ids, cfg.access_ids))
                continue;
            const int at = positionOf[static_cast<std::size_t>(p.board_tap)];
            if (at < 0)
                continue;
            if (senses(p.cell_type) || !p.sense_extensions.empty())
                lastReader = std::max(lastReader, at);
            if (drives(p.cell_type) && (firstDriver < 0 || at < firstDriver))
                firstDriver = at;
        }
        if (firstDriver < 0 || lastReader <= firstDriver)
            continue;
        for (const AccessPoint& p : net.points) {
            if (p.board_tap <= 0 || p.board_tap > kMaxBoardTaps || !cfg.tap(p.board_tap) ||
                !shares_char(p.ids, cfg.access_ids) || !drives(p.cell_type))
                continue;
            const int at = positionOf[static_cast<std::size_t>(p.board_tap)];
            if (at >= 0 && at < lastReader)
                rescan[static_cast<std::size_t>(at)] = true;
        }
    }
    for (std::size_t i = 0; i < order.size(); ++i)
        if (rescan[i])
            g_rescan.push_back(order[i]);
    return g_rescan;
}

bool is_rescanned(const TestConfig& cfg, int testerTap, int drop)
{
    for (const DropRef& r : rescanned_drops(cfg))
        if (r.tester_tap == testerTap && r.drop == drop)
            return true;
    return false;
}

} // namespace vectors_detail

VectorState& vector_state()
{
    return g_state;
}

void reset_vector_state()
{
    g_state = VectorState{};
    for (IdNets& e : g_idNets)
        e = IdNets{};
    g_activeKnown = false;
    g_rescanFor = nullptr;
    g_rescan.clear();
}

bool preload_phase_applies()
{
    return g_options.preload_mode == 0 || (g_options.preload_mode == 1 && g_state.use_config_count <= 1);
}

// ---- init_cfg -------------------------------------------------------------------------------------------

int init_cfg(std::string_view name, bool scan_ir, bool first_pass)
{
    TestConfig* cfg = find_config(name);
    if (!cfg)
        return report_error(current_line(), 207);
    g_state.config = cfg;

    if (!g_state.ir_text_allocated) {
        int longest = 0;
        for (int t = 1; t <= highest_board_tap(); ++t)
            if (const BoardTap* bt = board_tap(t); bt && bt->defined)
                longest = std::max(longest, bt->total_ir_length);
        g_state.ir_text.reserve(static_cast<std::size_t>(longest) + 10);
        g_state.ir_text_allocated = true;
    }

    // Every vector of a TAP named by the configuration is as long as its data register here.
    for (const ConfigTap& ct : cfg->taps) {
        BoardTap* bt = board_tap(ct.board_tap);
        if (!bt || !bt->defined)
            return internal_error(" Internal Error: (init_cfg: stim_ins != bck_stim)\n");
        for (std::string& v : bt->vectors)
            v.resize(static_cast<std::size_t>(ct.dr_length), '0');
    }

    const ConnectionModel& m = connection_model();
    const bool directOrCascade = m.direct_present || m.cascade_present;
    const bool control = control_mode();
    if (directOrCascade && first_pass) {
        if (cfg->kind == 0)
            if (const int rc = set_config_kind(cfg->name))
                return rc;
        const bool preload = preload_phase_applies() && cfg->kind == 1;
        if (!control) {
            if (preload) {
                if (const int rc = sample())
                    return rc;
            } else {
                if (const int rc = test())
                    return rc;
                if (!g_options.avoid_pause) {
                    Quorvel_bsxd_write_deselect(kTpm1, 0);
                    Quorvel_bsxd_write_deselect(kTpm2, 0);
                }
            }
        } else {
            if (preload && cfg->preload.tpm1 == 0)
                if (const int rc = sample())
                    return rc;
            if (cfg->instruction.tpm1 == 0)
                if (const int rc = test())
                    return rc;
        }
    }
    if (scan_ir)
        if (const int rc = compute_cell_positions(cfg->name))
            return rc;
    if (directOrCascade && first_pass && control && scan_ir) {
        // The preload block is called only where the Sample/Preload phase applies, so that -np
        // also leaves it out when a configuration that had it earlier comes back.
        const bool preload = preload_phase_applies() && cfg->kind == 1;
        const BlockPosition p = preload ? cfg->preload : BlockPosition{};
        Quorvel_bsxc_init_config(static_cast<std::uint32_t>(p.tpm1), static_cast<std::uint32_t>(p.tpm2),
                                 static_cast<std::uint32_t>(cfg->instruction.tpm1),
                                 static_cast<std::uint32_t>(cfg->instruction.tpm2));
    }

    // Background: the selected data of every device, the first device at the end of the vector.
    for (const ConfigTap& ct : cfg->taps) {
        BoardTap* bt = board_tap(ct.board_tap);
        std::string& bg = bt->vectors[kVectorBackground];
        int at = ct.dr_length;
        for (const DeviceSelection& sel : ct.devices) {
            if (!sel.instruction)
                return internal_error(" Internal Error: (init_cfg: stim_ins != bck_stim)\n");
            const int len = sel.instruction->register_length;
            at -= len;
            if (at < 0)
                break;
            // The selection's data, else the entry's default data; data of another length than the
            // register counts as none, so the default (never a run of zeros over it) fills the place.
            const auto fits = [len](const std::optional<std::string>& d) { return d && static_cast<int>(d->size()) == len; };
            const std::optional<std::string>& data = fits(sel.data) ? sel.data : sel.instruction->default_data;
            if (fits(data))
                bg.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(len), *data);
            else
                std::fill_n(bg.begin() + at, len, '0');
        }
        if (at != 0)
            return internal_error(" Internal Error: (init_cfg: stim_ins != bck_stim)\n");
    }
    g_state.access_id = 0;
    return 0;
}

// ---- initacc, cpybck ------------------------------------------------------------------------------------

int initacc(char id, int& net_count)
{
    net_count = 0;
    TestConfig* cfg = g_state.config;
    if (!cfg)
        return internal_error(" Internal Error: cfgp uninitialised (initacc)\n");
    if (id == 0 || !cfg->uses_id(id))
        return report_error(current_line(), 208);
    g_state.access_id = id;
    net_count = static_cast<int>(nets_of(id).nets.size());
    return 0;
}

int cpybck()
{
    TestConfig* cfg = g_state.config;
    if (!cfg)
        return internal_error(" Internal Error: cfgp uninitialised (cpybck)\n");
    for (const ConfigTap& ct : cfg->taps) {
        BoardTap* bt = board_tap(ct.board_tap);
        if (!bt)
            continue;
        const std::size_t n = static_cast<std::size_t>(ct.dr_length);
        bt->vectors[kVectorDrive].assign(bt->vectors[kVectorBackground], 0, n);
        bt->vectors[kVectorExpected].assign(n, ' ');
    }
    return 0;
}

// ---- initdrv -------------------------------------------------------------------------------------------

int initdrv(int net_count, bool had_group, bool first_pass, BlockPosition& loop)
{
    loop = BlockPosition{};
    TestConfig* cfg = g_state.config;
    if (!cfg)
        return internal_error(" Internal Error: cfgp uninitialised (initdrv)\n");
    const char id = g_state.access_id;
    const bool merged = merged_mode();
    const IdNets& idn = nets_of(id);
    if (static_cast<int>(idn.nets.size()) > net_count)
        return internal_error(" Internal Error: veclen mismatch (initdrv)\n");
    for (const AccessNet& net : senthik_model().nets)
        for (const AccessPoint& p : net.points) {
            if (p.board_tap <= 0)
                continue;
            const bool own = has_char(p.ids, id);
            if (!own && !(merged && shares_char(p.ids, cfg->access_ids)))
                continue;
            if (drives(p.cell_type))
                if (char* c = cell(*cfg, p, kVectorDrive))
                    *c = 'W';
            if (senses(p.cell_type) || ((p.cell_type == 'W' || p.cell_type == 'O') && has_char(p.sense_extensions, id)))
                if (char* c = cell(*cfg, p, kVectorExpected))
                    *c = 'R';
        }

    int slotIndex = -1;
    if (merged) {
        slotIndex = cfg->slots.empty() ? -1 : 0;
    } else {
        for (std::size_t i = 0; i < cfg->slots.size(); ++i)
            if (cfg->slots[i].id == id) {
                slotIndex = static_cast<int>(i);
                break;
            }
    }
    if (slotIndex < 0)
        return internal_error(" Internal Error: accidx not found (initdrv)\n");

    if (!first_pass || !control_mode())
        return 0;
    if (const int rc = initshift(slotIndex, had_group))
        return rc;
    if (parallel_pins_used())
        Quorvel_bsxc_call_c2_block();
    const ConnectionModel& m = connection_model();
    AccessSlot& slot = cfg->slots[static_cast<std::size_t>(slotIndex)];
    if (m.multidrop_count > 0 && !had_group && g_options.preload_mode == 2) {
        const BlockPosition& b = drop_block(cfg->instruction_per_drop);
        Quorvel_bsxc_call_subr(static_cast<std::uint32_t>(b.tpm1), static_cast<std::uint32_t>(b.tpm2));
    }
    Quorvel_bsxc_init_first_vec_non_mdrop_ttaps(static_cast<std::uint32_t>(slot.first_vector.tpm1),
                                                static_cast<std::uint32_t>(slot.first_vector.tpm2));
    if (m.multidrop_count > 0) {
        // The preload phase shifts no data into the drops: their first vector follows it (without a
        // sync point), or a drop that drives would hold its bits back by one vector.
        const bool preload = !had_group && preload_phase_applies();
        const BlockPosition& b = preload ? drop_block(cfg->preload_per_drop) : slot.multidrop_first_vector;
        Quorvel_bsxc_call_subr(static_cast<std::uint32_t>(b.tpm1), static_cast<std::uint32_t>(b.tpm2));
        if (preload)
            Quorvel_bsxc_call_subr(static_cast<std::uint32_t>(slot.multidrop_first_vector_after_preload.tpm1),
                                   static_cast<std::uint32_t>(slot.multidrop_first_vector_after_preload.tpm2));
    }
    Quorvel_bsxc_call_drive_init();
    loop = slot.vector_loop;
    return 0;
}

// ---- initvec -------------------------------------------------------------------------------------------

int initvec(std::string_view vector, int kind, bool first_pass)
{
    TestConfig* cfg = g_state.config;
    if (!cfg)
        return internal_error(" Internal Error: cfgp uninitialised (initvec)\n");
    const char id = g_state.access_id;
    const bool flat = !control_mode();
    if (kind <= 3 || flat)
        if (const int rc = code_vector(*cfg, id, vector))
            return rc;
    if (kind == 4 && !flat && g_options.extra_switch && senthik_model().kind == ApplicationKind::Inter)
        if (const int rc = flush_to_background(*cfg, id, vector.size()))
            return rc;
    if (first_pass) {
        // The first record of a group is shifted by the first-vector blocks, the others by the loop.
        g_state.loop_record = kind > 2 && !flat;
        const int rc = _bsxd_write_stim_to_dvmem(kVectorDrive);
        g_state.loop_record = false;
        if (rc != 0)
            return 12;
        if (kind <= 3 && _bsxd_write_senthik_exp_resp_to_rmem(kVectorExpected) != 0)
            return 12;
    } else if (kind <= 3) {
        if (_bsxd_write_senthik_exp_resp_to_rmem(kVectorExpected) != 0)
            return 12;
    }
    if (flat && first_pass) {
        if (parallel_pins_used())
            Quorvel_bsxc_call_c2_block();
        return shift_tester_taps(kind);
    }
    return 0;
}

} // namespace quorvel
