// Net, cell and access-id checks, substitute sense cells and the channel checks.
#include "quorvel/netchecks.h"

#include "quorvel/connectionmodel.h"
#include "quorvel/designmodel.h"
#include "quorvel/driver.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/senthikmodel.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel {
namespace {

using IdSet = std::bitset<256>;

// Checks which nets and access ids share scan cells, counts the drive and sense cells of each
// access id, and settles the compiler options that depend on the outcome.
// check_nets_and_access_ids runs the steps in a fixed order: sharing between nets, repeats within
// a net, counts per id, then either sense counts per configuration or substitute sense cells.
// Findings go to the shared NetCheckResults and to g_options, and both the model's points and its
// declared ids may be changed on the way. check_channels stands apart and works from the tester
// TAP table.
IdSet idSet(const std::string& ids)
{
    IdSet s;
    for (const char c : ids)
        s.set(static_cast<unsigned char>(c));
    return s;
}

bool isDrive(char kind)
{
    return kind == 'W' || kind == 'O';
}

bool isSense(char kind)
{
    return kind == 'R' || kind == 'I';
}

// Two uses of a cell are comparable when they can claim the same role. 'B' acts as drive and
// sense, so it matches every type; 'R' with 'I' and 'W' with 'O' match, but 'R' with 'W' does not,
// since one cell may be driven for one purpose and sensed for another.
bool comparable(const AccessPoint& a, const AccessPoint& b)
{
    return a.cell_type == 'B' || b.cell_type == 'B' || (isSense(a.cell_type) && isSense(b.cell_type)) ||
           (isDrive(a.cell_type) && isDrive(b.cell_type));
}

bool overlap(const std::string& a, const std::string& b)
{
    // Short id lists are searched directly, which avoids building two 256-bit sets. Lists of 8 and
    // 8 ids (product 64) take this path, 5 and 13 (product 65) take the sets. Both give the same
    // answer.
    if (a.size() * b.size() <= 64) {
        for (const char c : a)
            if (b.find(c) != std::string::npos)
                return true;
        return false;
    }
    return (idSet(a) & idSet(b)).any();
}

// The scan cell of an access point: board TAP, device and cell number (parallel pins: TAP 0 and the
// pin number).
struct CellKey {
    int tap = 0;
    int device = 0;
    int cell = 0;
    bool operator==(const CellKey&) const = default;
};

// Tester pins have no device or cell number, so they use TAP 0, device -1 and the pin number. Pin
// 12 becomes {0, -1, 12}, and other fields of the point cannot make two uses of one pin look
// different.
CellKey keyOf(const AccessPoint& p)
{
    if (p.board_tap == 0)
        return CellKey{0, -1, p.pin_number};
    return CellKey{p.board_tap, p.device_index, p.cell_number};
}

struct CellKeyHash {
    std::size_t operator()(const CellKey& k) const
    {
        std::uint64_t h = static_cast<std::uint32_t>(k.tap);
        // Multiplication binds tighter than ^, so each step scales the earlier fields before
        // mixing in the next. The final shift folds high bits into the low ones, which hash tables
        // tend to use for the bucket.
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(k.device);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(k.cell);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

bool startsWithCn(const std::string& name)
{
    return name.size() >= 3 && name[0] == '*' && (name[1] == 'c' || name[1] == 'C') && (name[2] == 'n' || name[2] == 'N');
}

void warn(int code, const std::string& detail)
{
    report_warning_detail(0, code, detail.c_str());
}

// A detail text: each "%s", "%d" and "%c" of the format takes the next argument, in order (the
// arguments are copied as they are, so a net name may hold any character).
std::string detail(const char* format, std::initializer_list<std::string> args)
{
    std::string out;
    auto next = args.begin();
    for (const char* p = format; *p; ++p) {
        // Once the arguments run out, a remaining placeholder is copied as plain text. The letter
        // after % is not checked against the argument, since numbers arrive already converted to
        // strings.
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd' || p[1] == 'c') && next != args.end()) {
            out += *next++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The ids of the test in turn (blanks of deleted ids skipped).
std::vector<char> idsInTurn()
{
    std::vector<char> ids;
    for (const char c : senthik_model().declared_ids)
        if (c != ' ')
            ids.push_back(c);
    return ids;
}

} // namespace

NetCheckResults& net_check_results()
{
    static NetCheckResults r;
    return r;
}

void reset_net_check_results()
{
    net_check_results() = NetCheckResults{};
}

// Grouping the points by scan cell avoids comparing each net with each other net. All conflicts
// are reported before the function fails, unlike check_cells_within_nets, which stops at its first
// error.
int check_nets_sharing_cells()
{
    std::vector<AccessNet>& nets = senthik_model().nets;
    struct Entry {
        std::uint32_t net, cell;
    };
    struct Event {
        std::uint32_t i, j, a, b;
    };
    std::vector<Event> events;
    {
        std::size_t cells = 0;
        for (const AccessNet& n : nets)
            cells += n.points.size();
        std::unordered_map<CellKey, std::vector<Entry>, CellKeyHash> index;
        index.reserve(cells);
        for (std::uint32_t i = 0; i < nets.size(); ++i)
            for (std::uint32_t a = 0; a < nets[i].points.size(); ++a)
                index[keyOf(nets[i].points[a])].push_back(Entry{i, a});
        // Entries of one key are in (net, cell) order: every pair of them from two nets is a pair
        // of the walk over all net pairs.
        for (const auto& [key, list] : index) {
            if (list.size() < 2)
                continue;
            // Points of one net are skipped here and left to check_cells_within_nets. A cell used
            // by nets 0, 1 and 2 gives the events (0,1), (0,2) and (1,2).
            for (std::size_t x = 0; x < list.size(); ++x)
                for (std::size_t y = x + 1; y < list.size(); ++y)
                    if (list[x].net != list[y].net)
                        events.push_back(Event{list[x].net, list[y].net, list[x].cell, list[y].cell});
        }
    }
    // The hash map has no defined order, so without this sort the order of the messages could
    // change between library implementations. The four indexes give a full order by net pair, then
    // by cell pair.
    std::sort(events.begin(), events.end(), [](const Event& l, const Event& r) {
        if (l.i != r.i)
            return l.i < r.i;
        if (l.j != r.j)
            return l.j < r.j;
        if (l.a != r.a)
            return l.a < r.a;
        return l.b < r.b;
    });
    bool failed = false;
    for (const Event& e : events) {
        const AccessNet& ni = nets[e.i];
        const AccessNet& nj = nets[e.j];
        const AccessPoint& a = ni.points[e.a];
        const AccessPoint& b = nj.points[e.b];
        // Equal keys mean equal TAPs, so testing one point is enough. Access ids are not looked
        // at: a shared tester pin is an error even when the two nets are never used by the same
        // id.
        if (a.board_tap == 0) {
            // A tester pin touches one net: given to two, it would drive one and sense the other.
            set_prepared_text(" tester pin %d given to two nets, %s and %s", a.pin_number, ni.name.c_str(),
                              nj.name.c_str());
            report_error(0, 269);
            failed = true;
            continue;
        }
        if (comparable(a, b)) {
            // Ids "ab" and "bc" meet in b, so both nets would claim the cell in one test, which is
            // an error. Ids "ab" and "cd" only give a warning, but the sharing is recorded so that
            // memory optimisation can be switched off later.
            if (overlap(a.ids, b.ids)) {
                set_prepared_text(" nets %s and %s connected to same drive or sense scan cell(s) with common access-id(s)",
                                  ni.name.c_str(), nj.name.c_str());
                report_error(0, 168);
                failed = true;
            } else {
                warn(78, detail(" nets %s and %s connected to same drive or sense scan cell(s)", {ni.name, nj.name}));
                g_options.nets_share_cells = true;
                if (g_options.memory_optimisation)
                    warn(78, " -> conflict with \"-O\" option");
            }
        } else {
            warn(78, detail(" nets %s and %s connected to same scan cell(s)", {ni.name, nj.name}));
        }
    }
    return failed ? kStatusCompileError : 0;
}

// Merges repeated entries of a scan cell in one net where type and role allow it. Points can be
// removed and moved, so indexes or references into a net's points taken before this call must not
// be used after it.
int check_cells_within_nets()
{
    for (AccessNet& net : senthik_model().nets) {
        std::vector<AccessPoint>& points = net.points;
        if (points.size() < 2)
            continue;
        // Pairs of the same scan cell, in the order of the walk over all pairs of the net's cells.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
        {
            std::vector<std::uint32_t> order(points.size());
            for (std::uint32_t i = 0; i < order.size(); ++i)
                order[i] = i;
            auto keyLess = [&](std::uint32_t l, std::uint32_t r) {
                const CellKey a = keyOf(points[l]), b = keyOf(points[r]);
                if (a.tap != b.tap)
                    return a.tap < b.tap;
                if (a.device != b.device)
                    return a.device < b.device;
                if (a.cell != b.cell)
                    return a.cell < b.cell;
                // The tie on the index keeps equal cells in their original order, so the first
                // member of each pair is always the lower index.
                return l < r;
            };
            std::sort(order.begin(), order.end(), keyLess);
            // Each round handles one run of equal keys, from s up to but not including e. A run of
            // three points gives three pairs, a single point gives none.
            for (std::size_t s = 0; s < order.size();) {
                std::size_t e = s + 1;
                while (e < order.size() && keyOf(points[order[e]]) == keyOf(points[order[s]]))
                    ++e;
                for (std::size_t x = s; x < e; ++x)
                    for (std::size_t y = x + 1; y < e; ++y)
                        pairs.emplace_back(order[x], order[y]);
                s = e;
            }
        }
        if (pairs.empty())
            continue;
        // Groups were found in key order; this restores the order of a plain walk over the points,
        // which decides which message comes first and which point absorbs another.
        std::sort(pairs.begin(), pairs.end());
        std::vector<bool> removed(points.size(), false);
        bool anyRemoved = false;
        for (const auto& [a, b] : pairs) {
            // A point already merged away must not take part again, as its ids now belong to the
            // point that absorbed it.
            if (removed[a] || removed[b])
                continue;
            AccessPoint& first = points[a];
            const AccessPoint& second = points[b];
            if (!comparable(first, second))
                continue;
            if (overlap(first.ids, second.ids)) {
                set_prepared_text(" net %s has the same drive or sense scan cell defined multiple times for the same access-id(s)",
                                  net.name.c_str());
                return report_error(0, 168);
            }
            warn(78, detail(" net %s has the same drive or sense scan cell defined multiple times for different access-ids",
                            {net.name}));
            if (first.cell_type == second.cell_type) {
                // Points 0 with "ab" and 3 with "cd" become one point 0 with "abcd". A later pair
                // with point 0 is checked against the merged ids, so an overlap with the absorbed
                // ones is still found.
                first.ids += second.ids;
                removed[b] = true;
                anyRemoved = true;
            } else if (g_options.memory_optimisation) {
                // Comparable cells of different types, such as 'B' and 'R', cannot be merged into
                // one point. They stay separate, and optimisation is given up instead.
                warn(78, detail(" Conflict with \"-O\" option: Please check cell definitions on net %s", {net.name}));
                print_error_line(" Memory optimization not possible (see cell warnings). \"-O\" option ignored.\n");
                g_options.memory_optimisation = false;
            }
        }
        if (anyRemoved) {
            std::size_t out = 0;
            for (std::size_t i = 0; i < points.size(); ++i)
                if (!removed[i]) {
                    // Surviving points move down in order. The test avoids moving a point onto
                    // itself, which could lose its contents.
                    if (out != i)
                        points[out] = std::move(points[i]);
                    ++out;
                }
            points.resize(out);
        }
    }
    return 0;
}

// Needs the drive and sense counts of check_nets_and_access_ids. Only ids that drive something but
// sense nothing are handled.
void fill_sense_extensions()
{
    NetCheckResults& r = net_check_results();
    std::vector<AccessNet>& nets = senthik_model().nets;
    for (const char id : idsInTurn()) {
        if (r.drives(id) == 0 || r.senses(id) > 0)
            continue;
        AccessPoint* substitute = nullptr;
        if (g_options.substitute_sense_cells) {
            for (AccessNet& net : nets) {
                // Takes the first point in net order that carries the id and still has room for
                // another extension, so a full point passes the id on to the next candidate.
                for (AccessPoint& p : net.points)
                    if (p.ids.find(id) != std::string::npos && p.sense_extensions.size() < kMaxSenseExtensions) {
                        substitute = &p;
                        break;
                    }
                if (substitute)
                    break;
            }
        }
        if (substitute) {
            substitute->sense_extensions += id;
        } else {
            warn(88, detail(" access-id %c has no sense cells defined, single step execution not possible ", {std::string(1, id)}));
            g_options.single_step_impossible = true;
        }
    }
}

// The order of the steps matters, because several of them clear options or change points that
// later steps read. The first error ends the run; warnings do not.
int check_nets_and_access_ids()
{
    try {
        reset_net_check_results();
        CompilerOptions& o = g_options;
        SenthikModel& sm = senthik_model();
        NetCheckResults& r = net_check_results();
        const bool dot6 = sm.kind == ApplicationKind::InterDot6;

        // 1. Nets that share scan cells.
        if (const int rc = check_nets_sharing_cells())
            return rc;
        // 2. IEEE 1149.6 nets.
        if (dot6) {
            if (o.memory_optimisation) {
                print_error_line(" \"-O\" Memory optimization ignored because 1149.6 nets are present.\n");
                o.memory_optimisation = false;
            }
            // Avoiding RTI is dropped for 1149.6 nets, and flat memory level 2 goes with it. Other
            // levels are kept.
            if (o.avoid_rti) {
                o.avoid_rti = false;
                if (o.flat_memory == 2)
                    o.flat_memory = 0;
            }
        }
        // 3. Shared cells.
        if (o.nets_share_cells && o.memory_optimisation) {
            print_error_line(" \"-O\" Memory optimization ignored because multiple nets connected to same cell present (see "
                             "cell warnings).\n");
            o.memory_optimisation = false;
        }
        // 4. Cells given twice within a net, then each access id in turn.
        if (const int rc = check_cells_within_nets())
            return rc;
        // Built only after step 4 has merged and removed points, so that cellIds[n][c] matches
        // points[c]. Step 7 uses the same table, so the points must not be reordered in between.
        std::vector<std::vector<IdSet>> cellIds(sm.nets.size());
        for (std::size_t n = 0; n < sm.nets.size(); ++n) {
            cellIds[n].reserve(sm.nets[n].points.size());
            for (const AccessPoint& p : sm.nets[n].points)
                cellIds[n].push_back(idSet(p.ids));
        }
        for (const char id : idsInTurn()) {
            // A plain char may be negative; the conversion keeps it usable as a bit number and as
            // an array index.
            const unsigned char u = static_cast<unsigned char>(id);
            const std::string ids(1, id);
            int senseCount = 0;
            int driveCount = 0;
            for (std::size_t n = 0; n < sm.nets.size(); ++n) {
                const AccessNet& net = sm.nets[n];
                int drives = 0, senses = 0, both = 0, tapSenses = 0;
                for (std::size_t c = 0; c < net.points.size(); ++c) {
                    if (!cellIds[n][c].test(u))
                        continue;
                    const AccessPoint& p = net.points[c];
                    // A 'B' cell counts as a drive and, on a board TAP, towards the id's sense
                    // total, but not in senses. A net with one such cell therefore has drives 1,
                    // both 1 and senses 0, which leads to the "only both cell(s)" form of warning
                    // 81.
                    if (p.cell_type == 'B') {
                        ++drives, ++both;
                        if (p.board_tap > 0)
                            ++tapSenses;
                    } else if (isDrive(p.cell_type)) {
                        ++drives;
                    } else if (isSense(p.cell_type)) {
                        ++senses;
                        if (p.board_tap > 0)
                            ++tapSenses;
                    }
                }
                // Nets whose names start with *cn, in either case, are exempt from the warnings
                // about multiple drives and missing senses, but not from the one about a missing
                // drive.
                const bool cn = startsWithCn(net.name);
                if (drives == 0 && senses == 0) {
                    warn(79, detail(" net %s is not active for access-id %c", {net.name, ids}));
                } else {
                    if (drives == 0)
                        warn(80, detail(" net %s has no active drive for access-id %c", {net.name, ids}));
                    if (drives > 1 && !cn)
                        warn(82, detail(" net %s has multiple (%d approx) active drives for access-id %c",
                                      {net.name, std::to_string(drives), ids}));
                    if (senses == 0 && !cn)
                        warn(81, detail(both > 0 ? " net %s has only both cell(s) as active sense for access-id %c"
                                                 : " net %s has no active sense for access-id %c",
                                        {net.name, ids}));
                }
                senseCount += tapSenses;
                driveCount += drives;
            }
            r.sense_count[u] = senseCount;
            r.drive_count[u] = driveCount;
            if (senseCount == 0) {
                if (driveCount > 0) {
                    warn(88, detail(" access-id %c has no sense cells defined ", {ids}));
                } else {
                    warn(88, detail(" access-id %c has no drive or sense cells => deleting ", {ids}));
                    // A blank replaces the id instead of erasing it, so the other ids keep their
                    // places. idsInTurn skips it from then on.
                    std::replace(sm.declared_ids.begin(), sm.declared_ids.end(), id, ' ');
                }
            }
        }
        // 5. Board TAP activity.
        for (const AccessNet& net : sm.nets)
            for (const AccessPoint& p : net.points)
                if (p.board_tap > 0 && p.board_tap <= kMaxBoardTaps)
                    r.tap_active[static_cast<std::size_t>(p.board_tap)] = true;
        // Unless passive chains are to be kept, every TAP is marked active, whatever the nets use.
        if (!o.keep_passive_chains)
            for (int t = 1; t <= kMaxBoardTaps; ++t)
                r.tap_active[static_cast<std::size_t>(t)] = true;
        // 6. Synchronized capture of IEEE 1149.6 tests.
        if (dot6) {
            if (o.avoid_pause)
                print_error_line(" Cannot guarantee simultaneous DR-capture for 1149.6 due to Avoid-Pause-State override\n");
            else
                o.synchronized_capture = true;
        }
        // 7. Memory optimisation, else 8. substitute sense cells.
        o.memory_optimisation_active = false;
        // Optimisation takes effect only if some configuration holds more than one access id.
        // Tested here because the earlier steps may have withdrawn the option.
        if (o.memory_optimisation)
            for (const auto& c : sm.configs)
                if (c->access_id_count > 1)
                    o.memory_optimisation_active = true;
        if (o.memory_optimisation_active) {
            r.config_sense_count.assign(sm.configs.size(), 0);
            for (std::size_t i = 0; i < sm.configs.size(); ++i) {
                const IdSet configIds = idSet(sm.configs[i]->access_ids);
                int count = 0;
                for (std::size_t n = 0; n < sm.nets.size(); ++n)
                    for (std::size_t c = 0; c < sm.nets[n].points.size(); ++c) {
                        const AccessPoint& p = sm.nets[n].points[c];
                        // A cell counts once per configuration, however many ids it shares with
                        // it. A cell with "ab" adds 1 to a configuration with "abc", not 2.
                        if (p.board_tap > 0 && (p.cell_type == 'B' || isSense(p.cell_type)) && (cellIds[n][c] & configIds).any())
                            ++count;
                    }
                r.config_sense_count[i] = count;
                if (count == 0) {
                    warn(88, " Optimised access-ids found with no sense cells defined, single step execution not possible ");
                    o.single_step_impossible = true;
                }
            }
        } else {
            fill_sense_extensions();
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return report_out_of_memory();
    }
}

// Clears avoid_pause when it cannot be honoured. check_nets_and_access_ids reads that option to
// decide on synchronized capture, so the order of the two calls affects the result.
int check_channels()
{
    CompilerOptions& o = g_options;
    const ConnectionModel& m = connection_model();
    unsigned mask = 0;
    int inUse = 0;
    for (int n = 1; n <= kMaxTesterTaps; ++n)
        if (m.tap(n).kind != kTesterTapUnused) {
            // Tester TAP n takes bit n - 1: TAPs 1 and 3 in use give binary 101, that is 5, and
            // inUse 2.
            mask |= 1u << (n - 1);
            ++inUse;
        }
    o.channel_mask = mask;
    // The mask is stored before this return, so it is set even when neither option needs checking.
    if (o.flat_memory == 0 && !o.avoid_pause)
        return 0;
    // Both options need a single tester TAP and no multidrop. Otherwise they are switched off with
    // a message, and the function still returns 0.
    if (inUse > 1 || m.multidrop_count > 0) {
        if (o.flat_memory != 0) {
            print_info(" \"-flat\" option not possible in multi-tap or multi-drop applications\n");
            o.flat_memory = 0;
        }
        if (o.avoid_pause) {
            if (senthik_model().kind == ApplicationKind::InterDot6)
                print_info(" \"-avoidstate=PAUSE\" not achieveable except for synchronized capture avoidance (dot6)\n");
            else
                print_info(" \"-avoidstate=PAUSE\" not possible in this application\n");
            o.avoid_pause = false;
        }
    }
    return 0;
}

} // namespace quorvel
