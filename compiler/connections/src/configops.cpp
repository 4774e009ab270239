// Configuration operations: select, kind, compare, lengths, vectors, cell positions, test frequency.
#include "quorvel/configops.h"

#include "quorvel/connectionmodel.h"
#include "quorvel/designmodel.h"
#include "quorvel/driver.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// Makes one named test configuration current and derives scan lengths, shift vectors and cell
// positions from the instructions it selects for each device. The current choice and the lengths
// per board TAP live in one instance of this struct, which the functions reach through state().
// compute_config_dr_lengths has to run first, because select_config, allocate_tap_vectors and
// compute_cell_positions read the dr_length it stores. The current pointer does not own its
// configuration: it refers into the model, so reset_config_state must drop it before the model's
// configurations are discarded.
struct ConfigState {
    const TestConfig* current = nullptr;
    std::array<int, kMaxBoardTaps + 1> currentLength{};
    std::array<bool, kMaxBoardTaps + 1> lengthSet{};
    std::array<int, kMaxBoardTaps + 1> maxLength{};
};

ConfigState& state()
{
    static ConfigState s;
    return s;
}

// The first configuration with this name wins. The optional number receives its place counted from
// 1, so index 2 gives 3, and stays untouched when the name is not found.
TestConfig* findConfig(std::string_view name, int* number)
{
    const auto& configs = senthik_model().configs;
    for (std::size_t i = 0; i < configs.size(); ++i)
        if (configs[i]->name == name) {
            if (number)
                *number = static_cast<int>(i) + 1;
            return configs[i].get();
        }
    return nullptr;
}

int registerLength(const DeviceSelection& s)
{
    return s.instruction ? s.instruction->register_length : 0;
}

} // namespace

void reset_config_state()
{
    state() = ConfigState{};
}

// An unknown name returns before anything is stored, so the previous selection stays in force.
int select_config(std::string_view name, int* number)
{
    const TestConfig* c = findConfig(name, number);
    if (!c) {
        print_error_line(" Internal Error: cfg %.*s not found (initip)\n", static_cast<int>(name.size()), name.data());
        return kInternalError;
    }
    ConfigState& s = state();
    s.current = c;
    // Only TAPs listed by this configuration are overwritten. A TAP it does not list keeps the
    // length of an earlier selection.
    for (const ConfigTap& t : c->taps) {
        if (t.board_tap < 0 || t.board_tap > kMaxBoardTaps)
            continue;
        s.currentLength[static_cast<std::size_t>(t.board_tap)] = t.dr_length;
        s.lengthSet[static_cast<std::size_t>(t.board_tap)] = true;
    }
    return 0;
}

const TestConfig* current_config()
{
    return state().current;
}

// The lengthSet flag tells a selected length of 0 apart from a TAP that no selection has covered
// yet. Such a TAP is taken with its devices in bypass: three devices with 1-bit bypass registers
// give 3.
int board_tap_current_dr_length(int boardTap)
{
    const ConfigState& s = state();
    if (boardTap < 0 || boardTap > kMaxBoardTaps)
        return 0;
    if (s.lengthSet[static_cast<std::size_t>(boardTap)])
        return s.currentLength[static_cast<std::size_t>(boardTap)];
    const BoardTap* bt = board_tap(boardTap);
    if (!bt || !bt->defined)
        return 0;
    int length = 0;
    for (const ScanDevice& d : bt->devices)
        length += d.slot(kSlotBypass).register_length;
    return length;
}

// The result points into the current configuration, and is null when nothing is selected or the
// TAP or device index is not part of it.
const DeviceSelection* current_selection(int boardTap, int deviceIndex)
{
    const TestConfig* c = state().current;
    if (!c)
        return nullptr;
    const ConfigTap* t = c->tap(boardTap);
    if (!t || deviceIndex < 0 || static_cast<std::size_t>(deviceIndex) >= t->devices.size())
        return nullptr;
    return &t->devices[static_cast<std::size_t>(deviceIndex)];
}

// Reads 0 until allocate_tap_vectors has stored the largest length.
int board_tap_max_dr_length(int boardTap)
{
    if (boardTap < 0 || boardTap > kMaxBoardTaps)
        return 0;
    return state().maxLength[static_cast<std::size_t>(boardTap)];
}

// Also makes the configuration current, and it stays so even if a device without an instruction
// ends the call with an error. In that case the stored kind is not changed.
int set_config_kind(std::string_view name)
{
    TestConfig* c = findConfig(name, nullptr);
    if (!c) {
        print_error_line(" Internal Error: instr_ptrs fail for config %.*s\n", static_cast<int>(name.size()), name.data());
        return kInternalError;
    }
    if (const int rc = select_config(name))
        return rc;
    int kind = 1;
    for (const ConfigTap& t : c->taps)
        for (const DeviceSelection& d : t.devices) {
            if (!d.instruction) {
                print_error_line(" Internal Error: instr_ptrs fail for config %s\n", c->name.c_str());
                return kInternalError;
            }
            // One register other than these two is enough for kind 2. The loop still goes on,
            // because the remaining devices must be checked for a missing instruction.
            if (d.instruction->register_name != "BSREG" && d.instruction->register_name != "BPREG")
                kind = 2;
        }
    c->kind = kind;
    return 0;
}

// Returns 0 for the same selections, 1 for different ones and kInternalError for an unknown name,
// so a caller must not treat every nonzero result as a difference. Equal names return 0 without a
// lookup.
int configs_differ(std::string_view next, std::string_view previous)
{
    if (next == previous)
        return 0;
    if (previous.empty())
        return 1;
    const TestConfig* a = findConfig(next, nullptr);
    const TestConfig* b = findConfig(previous, nullptr);
    if (!a || !b) {
        if (senthik_model().configs.size() >= kMaxConfigs)
            print_error_line(" Internal Error: cfgs not found (cmp)\n");
        else
            print_error_line(" Internal Error: cfg not found (cmp)\n");
        return kInternalError;
    }
    if (a->taps.size() != b->taps.size())
        return 1;
    // TAPs are compared place by place, so the same TAPs listed in another order count as
    // different. Frequency and access ids play no part.
    for (std::size_t i = 0; i < a->taps.size(); ++i) {
        const ConfigTap& x = a->taps[i];
        const ConfigTap& y = b->taps[i];
        if (x.board_tap != y.board_tap || x.devices.size() != y.devices.size())
            return 1;
        for (std::size_t d = 0; d < x.devices.size(); ++d)
            if (x.devices[d].instruction != y.devices[d].instruction)
                return 1;
    }
    return 0;
}

void compute_config_dr_lengths()
{
    for (const auto& c : senthik_model().configs)
        for (ConfigTap& t : c->taps) {
            int length = 0;
            for (const DeviceSelection& d : t.devices)
                length += registerLength(d);
            // The sum of the selected registers: lengths 1, 18 and 8 give 27.
            t.dr_length = length;
        }
}

// Vectors are sized for the longest chain over the configurations, so one buffer per TAP serves
// them all: lengths 27 and 40 give 40 characters of '0'.
int allocate_tap_vectors()
{
    ConfigState& s = state();
    const auto& configs = senthik_model().configs;
    const int count = highest_board_tap();
    try {
        for (int n = 1; n <= count; ++n) {
            BoardTap* bt = board_tap(n);
            if (!bt || !bt->defined)
                continue;
            int largest = 0;
            for (const auto& c : configs) {
                const ConfigTap* t = c->tap(n);
                // Each defined TAP must appear in each configuration, otherwise no length is known
                // for it there.
                if (!t) {
                    print_error_line(" Error: channel %d not configured in config %s\n", n, c->name.c_str());
                    return kStatusCompileError;
                }
                largest = std::max(largest, t->dr_length);
            }
            s.maxLength[static_cast<std::size_t>(n)] = largest;
            for (std::string& v : bt->vectors)
                v.assign(static_cast<std::size_t>(largest), '0');
        }
        // The parallel-pin group has no shift buffers.
        for (std::string& v : design_model().taps[0].vectors)
            std::string().swap(v);
    } catch (const std::bad_alloc&) {
        return report_out_of_memory();
    }
    return 0;
}

int compute_cell_positions(std::string_view name)
{
    if (const int rc = select_config(name))
        return rc;
    const TestConfig* c = state().current;
    // Per board TAP of the configuration: the selected lengths of the devices before each device.
    std::array<std::vector<long>, kMaxBoardTaps + 1> before;
    std::array<const ConfigTap*, kMaxBoardTaps + 1> taps{};
    try {
        for (const ConfigTap& t : c->taps) {
            if (t.board_tap < 1 || t.board_tap > kMaxBoardTaps)
                continue;
            std::vector<long>& sums = before[static_cast<std::size_t>(t.board_tap)];
            // One more entry than devices, each the sum of the lengths before it: 1, 18 and 8 give
            // 0, 1, 19, 27.
            sums.assign(t.devices.size() + 1, 0);
            for (std::size_t d = 0; d < t.devices.size(); ++d)
                sums[d + 1] = sums[d] + registerLength(t.devices[d]);
            taps[static_cast<std::size_t>(t.board_tap)] = &t;
        }
    } catch (const std::bad_alloc&) {
        return report_out_of_memory();
    }
    for (AccessNet& net : senthik_model().nets)
        for (AccessPoint& p : net.points) {
            if (p.board_tap == 0) {
                p.position = g_options.parallel_pins ? p.pin_number : 0;
                continue;
            }
            const ConfigTap* t = p.board_tap > 0 && p.board_tap <= kMaxBoardTaps ? taps[static_cast<std::size_t>(p.board_tap)] : nullptr;
            if (!t || p.device_index < 0 || static_cast<std::size_t>(p.device_index) >= t->devices.size()) {
                p.position = 0; // the device is not on the TAP in this configuration
                continue;
            }
            // Positions count down along the chain. With lengths 1, 18 and 8, cell 5 of device 1
            // lands at 27 - 5 - 1 - 1 = 20, and cell 7 of device 2 at 27 - 7 - 19 - 1 = 0.
            const long position = static_cast<long>(t->dr_length) - p.cell_number -
                                  before[static_cast<std::size_t>(p.board_tap)][static_cast<std::size_t>(p.device_index)] - 1;
            // A cell number beyond the selected register can fall below zero: cell 12 of device 2
            // in that chain gives -5, stored as 0.
            p.position = position < 0 ? 0 : static_cast<int>(position);
        }
    return 0;
}

unsigned test_frequency_senthik()
{
    std::vector<int> frequencies;
    for (const auto& c : senthik_model().configs) {
        if (frequencies.size() >= kMaxConfigs)
            break;
        frequencies.push_back(c->frequency);
    }
    return test_frequency_once("senthik", frequencies);
}

BsxRunState connection_bsx_run_state()
{
    const ConnectionModel& m = connection_model();
    BsxRunState r;
    r.used_taps = m.used_taps;
    r.multidrop_taps = m.multidrop_taps;
    // Every nonzero flat_memory level counts as flat here.
    r.flat = g_options.flat_memory != 0;
    return r;
}

} // namespace quorvel
