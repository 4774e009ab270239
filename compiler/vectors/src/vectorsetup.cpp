// Configuration and vector set-up.
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/vectors.h"

namespace quorvel {

namespace {
VectorState g_state;
} // namespace

VectorState& vector_state() { return g_state; }
void reset_vector_state() { g_state = VectorState{}; }

bool preload_phase_applies()
{
    return g_options.preload_mode == 0 || (g_options.preload_mode == 1 && g_state.use_config_count <= 1);
}

bool avoid_pause_active() { return g_options.avoid_pause; }

int init_cfg(std::string_view, bool, bool) { return report_general_error(12); }
int initacc(char, int&) { return report_general_error(12); }
int cpybck() { return report_general_error(12); }
int initdrv(int, bool, bool, BlockPosition&) { return report_general_error(12); }
int initvec(std::string_view, int, bool) { return report_general_error(12); }

} // namespace quorvel
