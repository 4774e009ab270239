#include "seam_double.h"

#include "quorvel/seam.h"

#include <fstream>
#include <sstream>

namespace quorvel::scripted {

SeamScript& seam()
{
    static SeamScript s;
    return s;
}

namespace {

int call(const char* name)
{
    SeamScript& s = seam();
    s.calls.emplace_back(name);
    if (auto a = s.actions.find(name); a != s.actions.end())
        a->second();
    auto r = s.results.find(name);
    return r == s.results.end() ? 0 : r->second;
}

} // namespace
} // namespace quorvel::scripted

namespace quorvel {

using scripted::call;
using scripted::seam;

int gen_read_file() { return call("gen_read_file"); }
int senthik_read_file() { return call("senthik_read_file"); }
int add_tap_to_all_configs(int) { return call("add_tap_to_all_configs"); }
int compile_application_file() { return call("compile_application_file"); }
void Quorvel_bsx_close_temp_files() { call("Quorvel_bsx_close_temp_files"); }

int cnn_read_file(const std::string& name)
{
    seam().cnnName = name;
    std::ifstream in(name, std::ios::binary);
    seam().cnnExisted = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    seam().cnnText = text.str();
    return call("cnn_read_file");
}

bool cnn_is_identity()
{
    call("cnn_is_identity");
    return seam().identity;
}

int apply_default_channel_map() { return call("apply_default_channel_map"); }
int check_board_taps_reached() { return call("check_board_taps_reached"); }
void drop_unused_board_taps() { call("drop_unused_board_taps"); }
int check_nets_and_access_ids() { return call("check_nets_and_access_ids"); }
int check_channels() { return call("check_channels"); }
int opt_read_file(const std::string&) { return call("opt_read_file"); }
void check_opt_probe_nets() { call("check_opt_probe_nets"); }
int generate_infrastructure_tests() { return call("generate_infrastructure_tests"); }
int write_upl_file(const std::string&) { return call("write_upl_file"); }

} // namespace quorvel
