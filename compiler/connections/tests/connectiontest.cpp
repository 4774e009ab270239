/*
 * Loads GEN and SENTHIK designs into the shared models for the connection tests and clears that
 * state between runs. The readers take file names and mode from g_options, so readDesign() sets
 * these before each captured read. The GEN file goes first, and a failed read ends the helper.
 */
#include "connectiontest.h"

#include "quorvel/configops.h"
#include "quorvel/connectionmodel.h"
#include "quorvel/designmodel.h"
#include "quorvel/keywordreader.h"
#include "quorvel/netchecks.h"
#include "quorvel/options.h"
#include "quorvel/senthikmodel.h"
#include "quorvel/serializer.h"

namespace qvtest {

std::string cnnCase(const std::string& name)
{
    return std::string(QV_CNN_DIR) + "/" + name;
}

void ConnectionTest::resetRun()
{
    ReaderTest::resetRun();
    quorvel::reset_connection_model();
    quorvel::reset_net_check_results();
    quorvel::reset_config_state();
    quorvel::Quorvel_bsx_reset();
}

void ConnectionTest::readDesign(const std::string& gen, const std::string& senthik)
{
    using namespace quorvel;
    g_options.gen_name = gen;
    g_options.mode = senthik.empty() ? RunMode::Infrastructure : RunMode::Test;
    const Captured g = capture([] { return gen_read_file(); });
    // A failed ASSERT_EQ leaves only this function; the calling test carries on.
    ASSERT_EQ(g.status, 0) << g.console;
    if (!senthik.empty()) {
        g_options.senthik_name = senthik;
        const Captured s = capture([] { return senthik_read_file(); });
        ASSERT_EQ(s.status, 0) << s.console;
    }
}

void ConnectionTest::readDesignText(const std::string& gen, const std::string& senthik)
{
    readDesign(write("case.gen", gen), senthik.empty() ? "" : write("case.senthik", senthik));
}

} // namespace qvtest
