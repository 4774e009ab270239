// The compiler's GEN reader, and (QV_FUZZ_CNN) its CNN reader over a fixed good board: the run's
// state is reset before each input, as a new compiler run starts from nothing.
#include "fuzzsupport.h"

#include "quorvel/designmodel.h"
#include "quorvel/keywordreader.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/senthikmodel.h"
#ifdef QV_FUZZ_CNN
#include "quorvel/configops.h"
#include "quorvel/connectionmodel.h"
#include "quorvel/netchecks.h"
#include "quorvel/serializer.h"
#endif

#include <cstdio>

namespace {

void resetRun()
{
    using namespace quorvel;
    senthik_close_file();
    reset_compiler_options();
    reset_messages();
    reset_keyword_reader();
    release_vector_buffer();
    reset_design_model();
    reset_senthik_model();
    probe_groups() = ProbeGroups{};
#ifdef QV_FUZZ_CNN
    reset_connection_model();
    reset_net_check_results();
    reset_config_state();
    Quorvel_bsx_reset();
#endif
}

std::FILE *console()
{
    static std::FILE *sink = std::fopen("/dev/null", "w");
    return sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quorvel;
    resetRun();
    set_console_stream(console());
#ifdef QV_FUZZ_CNN
    const std::string path = qvfuzz::writeInput("in.cnn", data, size);
    g_options.gen_name = QV_FUZZ_CNN_BOARD;
    g_options.mode = RunMode::Infrastructure;
    if (gen_read_file() == 0)
        cnn_read_file(path);
#else
    g_options.gen_name = qvfuzz::writeInput("in.gen", data, size);
    gen_read_file();
#endif
    flush_console();
    set_console_stream(nullptr);
    return 0;
}
