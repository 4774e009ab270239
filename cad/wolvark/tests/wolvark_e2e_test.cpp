// From an NDF csv netlist to a DIF: murdane writes a KXL, the netlist database reads it and writes it
// again as KXL syntax 1.0 to board.kxl, and CreateDif classifies the resistors as the PCF beside it
// predicts. The pins of an NDF netlist have names only (the PinNr field becomes the pin name), so the
// file is written with options 0: under 0x1 (pins keyed by number) the 1.0 writer refuses it with
// "Not all ports have port numbers specified".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <qvplatform/process.h>

#include "netconv_test_support.h"
#include "wolvark/wolvark.h"

using namespace nctest;

namespace {

TEST(WolvarkEndToEnd, MurdaneKxlRewrittenAsSyntax10ClassifiedByCreateDif)
{
    ScratchDir dir;
    // U1 is a scan part; R1 joins a scan net and an ordinary one (T), R2 a power net and the scan
    // net (P), R3 two ordinary nets (blank); C1 is a declared capacitor.
    writeFile(dir.file("in.csv"), "N1:SIG:SCAN:U:U1:1:A:S:IO:P;\n"
                                  "N1:SIG:RES:R:R1:1:A:S:IO:P;\n"
                                  "N2:SIG:RES:R:R1:2:A:S:IO:P;\n"
                                  "VCC:SIG:RES:R:R2:1:A:S:IO:P;\n"
                                  "N1:SIG:RES:R:R2:2:A:S:IO:P;\n"
                                  "N2:SIG:RES:R:R3:1:A:S:IO:P;\n"
                                  "N3:SIG:RES:R:R3:2:A:S:IO:P;\n"
                                  "VCC:SIG:CAP:C:C1:1:A:S:IO:P;\n"
                                  "N3:SIG:CAP:C:C1:2:A:S:IO:P;\n");
    qvp::Process process;
    qvp::ProcessOptions options;
    options.workingDirectory = dir.path;
    options.inputPipe = false;
    options.environment = {{"BST64", std::string(QV_BINARY_DIR) + "/lib"}, {"VOV32", ""}};
    ASSERT_TRUE(process.start(NETCONV_MURDANE, {"-h", "in.csv"}, options)) << process.errorText();
    ASSERT_EQ(process.wait(), 0) << process.output();

    std::vector<std::string> messages;
    struct Sink {
        static int callback(void *user, const EngineMessage *m)
        {
            if (m && m->text)
                static_cast<std::vector<std::string> *>(user)->push_back(m->text);
            return 0;
        }
    };
    EngineContext engine{};
    engine.messageCallback = Sink::callback;
    engine.messageUserData = &messages;
    engine.verbosity = 3;
    NldbContext context{&engine, 0, 0, 1};
    NldbDatabase *db = NLDB_InitDatabase(&context);
    ASSERT_EQ(NLDB_KxlParse(&context, db, dir.file("in.KXL").c_str(), 0), 0);
    const int32_t written = NLDB_KxlCreateFile(&context, db, dir.file("board.kxl").c_str(), 0x0);
    NLDB_FreeDatabase(&context, &db);
    ASSERT_EQ(written, 0) << ::testing::PrintToString(messages);
    ASSERT_EQ(readFile(dir.file("board.kxl")).rfind("DESIGN", 0), 0u) << "not syntax 1.0";

    writeFile(dir.file("board.pcf"), "PASSIVES\n  RES R\n  CAP C\nEND_PASSIVES\n"
                                     "POWER_NETS\n  VCC\nEND_POWER_NETS\n"
                                     "BST_COMPONENTS\n  SCAN\nEND_BST_COMPONENTS\n");
    const std::string pcf = dir.file("board.pcf");
    DifInfo info{0, pcf.c_str(), "e2e"};
    messages.clear();
    ASSERT_EQ(CreateDif(&info, &engine), 0) << ::testing::PrintToString(messages) << readFile(dir.file("board.kxl"));
    EXPECT_EQ(readFile(dir.file("board.dif")), "! Created by e2e, libwolvark.so Version\"1.0\"\n\n"
                                               "! Declared Passive devices.\n\n"
                                               "P instance C1;\n"
                                               "\n! Resistors.\n\n"
                                               "T instance R1;\n"
                                               "P instance R2;\n"
                                               "  instance R3;\n");
}

} // namespace
