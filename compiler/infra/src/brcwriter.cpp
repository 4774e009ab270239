// The BRC file of an application test.
#include "quorvel/brcwriter.h"

#include "quorvel/brcformat.h"
#include "quorvel/bsxstream.h"
#include "quorvel/configops.h"
#include "quorvel/connectionmodel.h"
#include "quorvel/designmodel.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/senthikmodel.h"

#include <string>
#include <vector>

namespace quorvel {
namespace {

// The one BRC file of the run, shared by all functions below. write_brc_header_senthik opens it
// and leaves it open, later records reach it through brc_file() or write_brc_fptester, and
// close_brc_file ends it.
OutputFile g_brc;
std::string g_brcName;

void put(const std::string& text)
{
    g_brc.write(text.data(), text.size());
}

void putLine(const std::string& text)
{
    put(text);
    g_brc.put('\n');
}

// Cells of kind W and O give no cell line through their access-ids. They can still get one through
// sense_extensions, since that branch of writeAccessId does not ask this function.
bool driveOnly(char kind)
{
    return kind == 'W' || kind == 'O';
}

// One common character is enough: "AB" and "BC" share B. An empty string shares nothing.
bool sharesId(const std::string& a, const std::string& b)
{
    for (const char c : a)
        if (b.find(c) != std::string::npos)
            return true;
    return false;
}

// TAP 2, net N1, cell 17, kind R and position 40 give "2 N1 17 0 R 40". The position is read from
// the access point, so compute_cell_positions must have run for the configuration first.
std::string cellLine(int tap, const AccessNet& net, const AccessPoint& p, char kind)
{
    return std::to_string(tap) + " " + net.name + " " + std::to_string(p.cell_number) + " 0 " + kind + " " +
           std::to_string(p.position) + "\n";
}

// An access-id's count line and its cell lines. The count is the number of cell lines that follow,
// as the result decoder reads them, and as many bits per vector as the expected memory holds for
// the access-id: a substitute sense cell is one of them, and an access-id without any cell is
// marked by the one placeholder line, which the decoder reads as no cells (and no memory).
void writeAccessId(const TestConfig& config, char id)
{
    const bool memopt = g_options.memory_optimisation_active;
    std::string cells;
    int count = 0;
    for (const ConfigTap& entry : config.taps) {
        for (const AccessNet& net : senthik_model().nets) {
            for (const AccessPoint& p : net.points) {
                // Board TAP 0 marks a parallel tester pin, which is no scan cell and so has no
                // place in this list.
                if (p.board_tap != entry.board_tap || p.board_tap == 0)
                    continue;
                // The first branch that matches wins, so a point gives at most one line per TAP
                // entry even when it qualifies in several ways.
                if (p.ids.find(id) != std::string::npos && !driveOnly(p.cell_type)) {
                    cells += cellLine(entry.board_tap, net, p, p.cell_type == 'B' ? 'B' : 'R');
                } else if (p.sense_extensions.find(id) != std::string::npos) {
                    cells += cellLine(entry.board_tap, net, p, 'R');
                } else if (memopt && sharesId(p.ids, config.access_ids) && !driveOnly(p.cell_type)) {
                    // With memory optimisation only the configuration's first access-id is
                    // written, so the sensing cells of its other access-ids are listed under that
                    // one.
                    cells += cellLine(entry.board_tap, net, p, p.cell_type == 'B' ? 'B' : 'R');
                } else {
                    continue;
                }
                ++count;
            }
        }
    }
    if (count == 0) {
        cells = "0 DUMMYREADASP 0 0 Z 0\n";
        count = 1;
    }
    // The count stands before the lines it counts, which is why they are collected in a string
    // first: three cells of access-id A give "A 3" and then the three lines.
    putLine(std::string(1, id) + " " + std::to_string(count));
    put(cells);
}

} // namespace

OutputFile* brc_file()
{
    return g_brc.is_open() ? &g_brc : nullptr;
}

void close_brc_file()
{
    if (!g_brc.is_open())
        return;
    g_brc.close();
}

int write_brc_header_senthik()
{
    g_brcName.clear();
    if (build_file_name(g_options.senthik_file, g_brcName, ".brc"))
        return 1;
    // The TAP list first, so that a multidrop bus without drops leaves no file behind.
    const ConnectionModel& cnn = connection_model();
    std::vector<int> taps;
    for (int n = 1; n <= cnn.highest_tap && n <= kMaxTesterTaps; ++n) {
        const Tester_channel_def& t = cnn.tap(n);
        if (t.kind == kTesterTapDirect) {
            taps.push_back(t.board_tap);
        } else if (t.kind == kTesterTapCascade) {
            for (const ShiftItem& item : t.dr_path)
                if (is_tap_item(item.type))
                    taps.push_back(item.board_tap);
        }
    }
    // A second pass puts multidrop TAPs behind all direct and cascade ones, whatever their
    // channel. With TAP 3 on a multidrop channel 1 and TAP 1 direct on channel 2, the list is 1,
    // 3.
    for (int n = 1; n <= cnn.highest_tap && n <= kMaxTesterTaps; ++n) {
        const Tester_channel_def& t = cnn.tap(n);
        if (t.kind != kTesterTapMultidrop)
            continue;
        if (t.drops.empty()) {
            print_error_line(" Internal Error: _brc_init_senthik_file\n");
            return 12;
        }
        for (const Drop_spec& drop : t.drops)
            for (const ShiftItem& item : drop.data)
                if (item.type == kShiftVecTap)
                    taps.push_back(item.board_tap);
    }
    if (!g_brc.create_whole(g_brcName))
        return report_general_error(4, g_brcName.c_str());
    brc::BrcHeader header;
    header.design_name = design_model().design_name;
    header.test_line = senthik_model().test_name;
    header.gen_line = brc::file_line(g_options.gen_name);
    header.senthik_line = brc::file_line(g_options.senthik_name);
    if (g_options.cnn_read)
        header.cnn_line = brc::file_line(g_options.cnn_name);
    put(brc::encode_header(header));
    put(brc::encode_tap_order(taps));
    const auto& configs = senthik_model().configs;
    putLine(std::to_string(configs.size()));
    const bool memopt = g_options.memory_optimisation_active;
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const TestConfig& config = *configs[i];
        // The number announced here must match the access-id blocks that follow, so it is 1 under
        // memory optimisation, where the loop below stops after the first.
        putLine(config.name + " " + std::to_string(memopt ? 1 : config.access_id_count));
        if (const int rc = compute_cell_positions(config.name))
            return rc;
        for (const char id : config.access_ids) {
            writeAccessId(config, id);
            if (memopt)
                break;
        }
    }
    return 0;
}

void write_brc_fptester()
{
    if (!g_brc.is_open())
        return;
    // Stays in place when no tester is chosen. These names differ from those of the DPC file:
    // Generic is FPGENERIC here but FP_GENERIC there, and a wiring list changes nothing here.
    const char* name = "notdefined";
    switch (g_options.flying_probe_tester) {
    case FlyingProbeTester::Condor: name = "DIGITALTEST_CONDOR"; break;
    case FlyingProbeTester::Spea4040: name = "SPEA_4040"; break;
    case FlyingProbeTester::Seica: name = "SEICA"; break;
    case FlyingProbeTester::Access: name = "ACCESS"; break;
    case FlyingProbeTester::Generic: name = "FPGENERIC"; break;
    case FlyingProbeTester::None: break;
    }
    put(std::string("FPTESTER ") + name + "\n");
}

} // namespace quorvel
