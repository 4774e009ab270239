// Tests of a library over the Cerberus IO client, on boardsim's cerberus model of the family.
#pragma once

#include <targets/targettest.h>

#include <debug/cerberus.h>

#include <string>

namespace targettest {

class CerberusTest : public TargetTest {
protected:
    // The board (named after the family) with the family's cerberus model on U1 and the given ID
    // code ("0x..."), and a handle through Init with the family as scope.
    void openCerberus(const std::string &family, const std::string &idcode, const std::string &options)
    {
        openText("board " + family + "\ntap 1\n  device U1 " + std::string(QV_SOURCE_DIR) +
                 "/../../cerberus/tests/data/cerberus.bsd idcode " + idcode + "\nprocessor U1\ndebug U1 cerberus " +
                 family + " " + options + "\n");
        ASSERT_EQ(Init(&handle, services, family.c_str(), "U1"), 0) << ::testing::PrintToString(vexasim::serviceLog());
    }
    static boardsim::debug::Cerberus &client() { return *debugModel<boardsim::debug::Cerberus>(); }
    // The service log, the processor's bus log and the client's command log emptied.
    static void clearLogs()
    {
        vexasim::clearServiceLog();
        core().clearBusLog();
        client().clearCommandLog();
    }
};

} // namespace targettest
