// The OPT probe groups of a flying-probe test: the reader of the OPT file's probe-group list and of
// its optional wiring list, and the model it fills.
//
// opt_read_file() also fills the readers' ProbeGroups (probe numbers per group) so that the access
// table can check parallel pins against the groups. The model lives for the run; every read starts
// from an empty model.
#pragma once

#include <string>
#include <vector>

namespace quorvel {

struct OptProbe {
    std::string net;        // text of <N>
    std::string text;       // text of <R>
    int number = 0;         // decimal value of the text; -1 for "PRB_NOT_USED"
    int tester_pin = 0;     // from the wiring list; 0 otherwise
};

struct OptGroup {
    int side = 0; // 0 none, 1 TOP, 2 BOTTOM
    std::vector<OptProbe> probes;
    int probe_count() const { return static_cast<int>(probes.size()); }
};

struct OptModel {
    std::vector<OptGroup> groups;          // file order
    long wiring_list_position = 0;         // file offset of the line after "</PROBE_GROUP_LIST>"; 0 none
    bool wiring_list = false;              // a wiring list was read
    int current = -1;                      // index of the current group; -1 before the first
    std::string file_name;                 // the OPT file read
};

OptModel& opt_model();
void reset_opt_model();

// Reads the OPT file (two passes, then the wiring list when one follows the probe-group list).
// 0; 4 cannot open; 5 read error or unexpected token; 9 unexpected end of file; 13 memory; 100 a
// compile error reported with its line number.
int opt_read_file(const std::string& name);

// Warns (91, naming the probe and the net) for each probe of the OPT file, but those not used, whose
// net is no net of the SENTHIK file with a parallel pin: its probe would touch a net the test does not
// drive or sense there.
void check_opt_probe_nets();

// The current probe group, or null when none is current.
const OptGroup* current_probe_group();

} // namespace quorvel
