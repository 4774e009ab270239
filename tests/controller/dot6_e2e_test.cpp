// IEEE 1149.6 end to end (tests/data/dot6/acboard.*): the INTER_DOT6 test compiled by both
// families, run on the simulated board whose AC-coupled differential pairs go through coupling
// capacitors, decoded, and diagnosed from the decoder's own error file (whose lines name each
// receive cell by its net).
//
// What the board gives (outside/boardsim README): under EXTEST (vectors 1-4) the capacitors block
// the DC levels and each receiver reads its fail-safe bias (P high, N low); under EXTEST_PULSE
// (vectors 5-8) the edges pass and each leg reads its driver. The faults' failing cells follow
// from that; the defect each gets is the classification of AC-coupled differential channels.
#include "e2e_support.h"

#include <brennik/brennik.h>
#include <brennik/brennikrecords.h>

#include <QtCore/QString>

#include <qvplatform/process.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace x5;
namespace fs = std::filesystem;

namespace {

const Family kBothFamilies[] = {Family::QV5820, Family::QV58x2};

// A fault as the diagnosis reports it: the defect text, the fault's net text, and the devices
// and nets of its pin rows ("C1@TX0P").
struct Diagnosed {
    std::string defect, net;
    std::vector<std::string> pins;
    bool operator==(const Diagnosed& o) const { return defect == o.defect && net == o.net && pins == o.pins; }
};

void PrintTo(const Diagnosed& d, std::ostream* os)
{
    *os << "{" << d.defect << " | " << d.net << " |";
    for (const std::string& p : d.pins)
        *os << " " << p;
    *os << "}";
}

void writeText(const std::string& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// Completed, perhaps with warnings (12: nets that are only driven or only sensed).
bool compiled(int status) { return status == 0 || status == 12; }

// acboard.senthik with a third configuration c3 (EXTEST_TRAIN, access id c) that repeats the
// pulse vectors as vectors 9 to 12.
std::string withTrainConfiguration(std::string s)
{
    auto replace = [&s](const std::string& from, const std::string& to) {
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            s.replace(at, from.size(), to);
    };
    replace("END_CONFIG\nACCESS_DESCRIPTION", "END_CONFIG\nCONFIG c3 FREQ 10000\n    SERIAL_CHANNEL TAP1\n"
                                              "        U2 EXTEST_TRAIN ()\n        U1 EXTEST_TRAIN (000000000)\n"
                                              "    END_CHANNEL\nEND_CONFIG\nACCESS_DESCRIPTION");
    replace("        USE b\n    END_CONFIG\n", "        USE b\n    END_CONFIG\n    CONFIG c3\n        USE c\n    END_CONFIG\n");
    // Every net's "      b CELL ;" line gains "      c CELL ;".
    for (size_t at = s.find("\n      b "); at != std::string::npos; at = s.find("\n      b ", at + 1)) {
        const size_t end = s.find(" ;\n", at);
        const std::string cell = s.substr(at + 9, end - at - 9);
        s.replace(at + 1, end + 2 - at - 1, "      b " + cell + "\n      c " + cell + " ;");
    }
    replace("END_CONFIG\nEND_DATA", "END_CONFIG\nUSE_CONFIG c3\n9 USE c (0LH1HL)\n10 USE c (1HL0LH)\n"
                                   "11 USE c (0LH1HL)\n12 USE c (1HL0LH)\nEND_CONFIG\nEND_DATA");
    return s;
}

class Dot6EndToEnd : public EndToEnd {
protected:
    void SetUp() override
    {
        EndToEnd::SetUp();
        const std::string data = std::string(QV_SOURCE_DIR) + "/../data/dot6/";
        for (const char* name : {"acpair.bsd", "acboard.board", "acboard.gen", "acboard.senthik", "acboard.xref",
                                 "acvendor.bsd", "acvendor.board", "acvendor.gen", "acvendor.xref", "acmixed.board",
                                 "acmixed.xref"})
            fs::copy_file(data + name, path(name));
        board_ = "acboard.board";
        tapMask_ = 1;
    }

    // The diagnosis of the decoder's error file; false with the messages when it does not run.
    // Without `report` no DIA report is written (dia is left empty).
    bool diagnose(const std::string& base, const std::string& xref, std::vector<Diagnosed>& faults,
                  std::string& messages, std::string& dia, bool report = true)
    {
        EngineContext context{};
        context.verbosity = 1; // errors only
        context.messageUserData = &messages;
        context.messageCallback = [](void* user, const EngineMessage* m) -> int {
            *static_cast<std::string*>(user) += std::string(m->text ? m->text : "") + "\n";
            return 0;
        };
        BrennikContextHolder holder{&context, {0, 0, 0}};
        MessageReporter reporter{&holder, 0, nullptr, {nullptr, nullptr, nullptr}};
        BrennikInterface diag;
        diag.setSenthikFileName(QString::fromStdString(path(base + ".senthik")));
        diag.setErrFileName(QString::fromStdString(path(base + ".err")));
        diag.setXRefFileName(QString::fromStdString(path(xref)));
        if (report)
            diag.setDiaFileName(QString::fromStdString(path(base + ".dia")));
        fs::remove(path(base + ".dia"));
        const bool ok = diag.doDiagnosis(&reporter);
        for (unsigned f = 0; f < diag.getFaultCount(); ++f) {
            QString defect, net;
            diag.getFaultStrings(f, defect, net);
            Diagnosed d{defect.toStdString(), net.toStdString(), {}};
            for (unsigned r = 0; r < diag.getNumberOfRows(false, f); ++r)
                d.pins.push_back(diag.getText(f, r, 3).toStdString() + "@" + diag.getText(f, r, 2).toStdString());
            faults.push_back(d);
        }
        dia = readText(path(base + ".dia"));
        return ok;
    }

    // Runs the compiled test `base` on the board with the faults given, decodes it and diagnoses
    // the error file with the cross-reference file given; every step must work.
    void runDiagnosed(Family family, const std::string& base, const std::string& xref,
                      const std::vector<std::string>& boardFaults, ErrorFile& e, std::vector<Diagnosed>& diagnosis,
                      std::string& dia)
    {
        controllersim::Simulator::instance().clear();
        controllers();
        for (const std::string& f : boardFaults)
            fault(f);
        ASSERT_TRUE(run(family, base).ok);
        e = decode(family, base);
        ASSERT_TRUE(e.ok) << e.text;
        std::string messages;
        diagnosis.clear();
        EXPECT_TRUE(diagnose(base, xref, diagnosis, messages, dia)) << messages;
        EXPECT_EQ(messages, "");
    }

    // Writes the test `base` of the given SENTHIK text, compiles it with acvendor.gen and runs it
    // on the good board, where it must pass.
    void compilePassing(Family family, const std::string& base, const std::string& senthik, const std::string& xref)
    {
        writeText(path(base + ".senthik"), senthik);
        ASSERT_TRUE(compiled(compile(family, "acvendor.gen " + base + ".senthik")));
        ASSERT_NE(readText(path("compile.log")).find("Compilation completed!"), std::string::npos)
            << readText(path("compile.log"));
        ErrorFile e;
        std::vector<Diagnosed> diagnosis;
        std::string dia;
        runDiagnosed(family, base, xref, {}, e, diagnosis, dia);
        EXPECT_EQ(e.errors, 0) << e.text;
        EXPECT_TRUE(diagnosis.empty());
        EXPECT_NE(dia.find("No defects - test passed"), std::string::npos) << dia;
    }
};

TEST_F(Dot6EndToEnd, AcCoupledPairsAreDiagnosedAtTheirPairLegAndDevice)
{
    const struct {
        const char* name;
        std::vector<std::string> faults;
        std::vector<std::string> lines; // the decoder's error lines
        std::vector<Diagnosed> diagnosis;
    } cases[] = {
        {"good board", {}, {}, {}},
        // U1's TX0P pin off its net: RX0P sees no edge and keeps its bias (high): the pulse
        // vectors that drive it low fail at it.
        {"one leg open", {"open U1.TX0P"},
         {formatErrorLine(5, 1, "RX0P", 4), formatErrorLine(7, 1, "RX0P", 4)},
         {{"PathP open sender", "TX0P", {"C1@TX0P"}}}},
        // Both receiver pins of RX0 off their nets float high: RX0N fails in every EXTEST vector
        // and in the pulse vectors that drive it low, RX0P in those that drive it low.
        {"both legs open", {"open U2.RX0P", "open U2.RX0N"},
         {formatErrorLine(1, 1, "RX0N", 5), formatErrorLine(2, 1, "RX0N", 5), formatErrorLine(3, 1, "RX0N", 5),
          formatErrorLine(4, 1, "RX0N", 5), formatErrorLine(5, 1, "RX0P", 4), formatErrorLine(6, 1, "RX0N", 5),
          formatErrorLine(7, 1, "RX0P", 4), formatErrorLine(8, 1, "RX0N", 5)},
         {{"Both receivers stuck-at 1", "RX0P,...", {"C1@RX0P", "U2@RX0P", "C2@RX0N", "U2@RX0N"}}}},
        // RX1N held low: it fails only where a pulse drives it high.
        {"a stuck leg", {"stuck RX1N 0"},
         {formatErrorLine(6, 1, "RX1N", 7), formatErrorLine(8, 1, "RX1N", 7)},
         {{"PathN open sender", "TX1N", {"C4@TX1N"}}}},
        // RX0P and RX0N one node: the pull-down wins under EXTEST, 0 wins between the edges.
        {"legs shorted", {"short RX0P RX0N"},
         {formatErrorLine(1, 1, "RX0P", 4), formatErrorLine(2, 1, "RX0P", 4), formatErrorLine(3, 1, "RX0P", 4),
          formatErrorLine(4, 1, "RX0P", 4), formatErrorLine(5, 1, "RX0N", 5), formatErrorLine(6, 1, "RX0P", 4),
          formatErrorLine(7, 1, "RX0N", 5), formatErrorLine(8, 1, "RX0P", 4)},
         {{"Both receivers stuck-at 0", "RX0P,...", {"C1@RX0P", "U2@RX0P", "C2@RX0N", "U2@RX0N"}}}},
        {"capacitor open", {"capopen C3"},
         {formatErrorLine(6, 1, "RX1P", 6), formatErrorLine(8, 1, "RX1P", 6)},
         {{"PathP open sender", "TX1P", {"C3@TX1P"}}}},
        // C2 passes DC: RX0N follows TX0N under EXTEST, failing where TX0N is high.
        {"capacitor bridged", {"capbridge C2"},
         {formatErrorLine(1, 1, "RX0N", 5), formatErrorLine(3, 1, "RX0N", 5)},
         {{"PathN capacitor bridge", "RX0N,...", {"C2@RX0N", "C2@TX0N"}}}},
        {"both capacitors bridged", {"capbridge C3", "capbridge C4"},
         {formatErrorLine(2, 1, "RX1P", 6), formatErrorLine(2, 1, "RX1N", 7), formatErrorLine(4, 1, "RX1P", 6),
          formatErrorLine(4, 1, "RX1N", 7)},
         {{"Both paths capacitor bridged", "RX1P,...", {"C3@RX1P", "C4@RX1N", "C3@TX1P", "C4@TX1N"}}}},
        // Both pairs' P senders open: each P receiver keeps its bias where pulsed low. The pairs are
        // driven apart in every vector, so a short between RX0P and RX1P (where the two are pulsed
        // apart, the one driven low reads high) captures alike: both opens are named, and the short.
        {"two senders open", {"open U1.TX0P", "open U1.TX1P"},
         {formatErrorLine(5, 1, "RX0P", 4), formatErrorLine(7, 1, "RX0P", 4), formatErrorLine(6, 1, "RX1P", 6),
          formatErrorLine(8, 1, "RX1P", 6)},
         {{"PathP open sender", "TX0P", {"C1@TX0P"}},
          {"PathP open sender", "TX1P", {"C3@TX1P"}},
          {"Short between pairs", "RX0P,RX1P", {"C1@RX0P", "U2@RX0P", "C3@RX1P", "U2@RX1P"}}}},
        // A receiver leg shorted to the other pair's sender reads it: only RX1P fails, and the
        // defect is named there.
        {"receiver leg shorted to a sender", {"short TX0P RX1P"},
         {formatErrorLine(1, 1, "RX1P", 6), formatErrorLine(3, 1, "RX1P", 6), formatErrorLine(5, 1, "RX1P", 6),
          formatErrorLine(6, 1, "RX1P", 6), formatErrorLine(7, 1, "RX1P", 6), formatErrorLine(8, 1, "RX1P", 6)},
         {{"ReceiverP stuck-at 0", "RX1P", {"C3@RX1P", "U2@RX1P"}}}},
    };
    for (Family family : kBothFamilies) {
        SCOPED_TRACE(familyName(family));
        // Completed with warnings (12): nets that are only driven or only sensed, one cell for
        // both access ids.
        ASSERT_EQ(compile(family, "acboard.gen acboard.senthik"), 12) << readText(path("compile.log"));
        ASSERT_NE(readText(path("compile.log")).find("Compilation completed!"), std::string::npos);
        // The same test with a third configuration, EXTEST_TRAIN, that repeats the pulse vectors:
        // the same defects.
        writeText(path("acboard3.senthik"), withTrainConfiguration(readText(path("acboard.senthik"))));
        ASSERT_EQ(compile(family, "acboard.gen acboard3.senthik"), 12) << readText(path("compile.log"));
        for (const char* base : {"acboard", "acboard3"})
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(base) + ": " + c.name);
                controllersim::Simulator::instance().clear();
                controllers();
                for (const std::string& f : c.faults)
                    fault(f);
                const RunResult r = run(family, base);
                ASSERT_TRUE(r.ok);
                EXPECT_EQ(r.failTaps, c.lines.empty() ? 0u : 1u);
                const ErrorFile e = decode(family, base);
                if (base == std::string("acboard")) {
                    std::vector<std::string> lines = c.lines;
                    std::sort(lines.begin(), lines.end());
                    EXPECT_EQ(e.lines, lines) << e.text;
                }
                std::vector<Diagnosed> faults;
                std::string messages, dia;
                EXPECT_TRUE(diagnose(base, "acboard.xref", faults, messages, dia)) << messages;
                EXPECT_EQ(messages, "");
                EXPECT_EQ(faults, c.diagnosis) << dia;
                if (c.diagnosis.empty())
                    EXPECT_NE(dia.find("No defects - test passed"), std::string::npos) << dia;
                else
                    EXPECT_EQ(dia.find("No defects - test passed"), std::string::npos) << dia;
            }
    }
    // controller_demo runs the test on the board with both P senders open to the same diagnosis.
    const auto& twoOpen = *std::find_if(std::begin(cases), std::end(cases),
                                        [](const auto& c) { return std::string(c.name) == "two senders open"; });
    std::vector<std::string> arguments = {path("acboard.board"), path("acboard")};
    arguments.insert(arguments.end(), twoOpen.faults.begin(), twoOpen.faults.end());
    qvp::Process demo;
    ASSERT_TRUE(demo.start(CONTROLLER_DEMO, arguments)) << demo.errorText();
    EXPECT_EQ(demo.wait(), 1) << demo.output() << demo.errorOutput();
    std::vector<Diagnosed> faults;
    std::string messages, dia;
    EXPECT_TRUE(diagnose("acboard", "acboard.xref", faults, messages, dia)) << messages;
    EXPECT_EQ(faults, twoOpen.diagnosis) << dia;
}

// One access-table net of an INTER_DOT6 test of two ACVENDOR parts: driven ('W', the level of
// vector k), or received behind a capacitor ('A': its bias under EXTEST, the level under
// EXTEST_PULSE and EXTEST_TRAIN), DC-coupled ('D': the level always) or behind a capacitor from a
// plain output, which sends no edges ('K': its bias always).
struct Dot6Net {
    const char* name;
    const char* device;
    int cell;
    char kind;
    int (*level)(int k);
    char bias = 0; // 'H' or 'L' for kinds A and K
};

// The levels the tests drive in vector k of a configuration: A1 and A2 apart in every vector, B1
// and D2 alike with A1 in some, DL another order again.
int levelA1(int k) { return k % 2; }
int levelA2(int k) { return 1 - k % 2; }
int levelB(int k) { return (k / 2) % 2; }
int levelNotB(int k) { return 1 - (k / 2) % 2; }
int levelD(int k) { return ((k + 1) / 2) % 2; }
int levelNotD(int k) { return 1 - ((k + 1) / 2) % 2; }
int levelNotA1(int k) { return 1 - k % 2; }

// The INTER_DOT6 test of `design` (two ACVENDOR parts on TAP1, U2 nearest TDO) with the
// configurations given, each of `vectors` vectors.
std::string dot6Senthik(const char* design, const std::vector<std::string>& instructions, int vectors,
                        const std::vector<Dot6Net>& nets)
{
    std::string s = std::string("SYNTAX_VERSION 1.2\nDESIGN ") + design + "\nREVISION 1\nTEST INTER_DOT6\n";
    for (size_t c = 0; c < instructions.size(); ++c) {
        const std::string& ins = instructions[c];
        s += "CONFIG c" + std::to_string(c + 1) + " FREQ 10000\n    SERIAL_CHANNEL TAP1\n        U2 " + ins +
             " (0000000000000)\n        U1 " + ins + " (0000000000000)\n    END_CHANNEL\nEND_CONFIG\n";
    }
    s += "ACCESS_DESCRIPTION\n";
    for (size_t c = 0; c < instructions.size(); ++c)
        s += "    CONFIG c" + std::to_string(c + 1) + "\n        USE " + char('a' + c) + "\n    END_CONFIG\n";
    s += "END_DESCRIPTION\nACCESS_TABLE\n";
    for (const Dot6Net& n : nets) {
        for (size_t c = 0; c < instructions.size(); ++c)
            s += std::string(c ? "      " : n.name) + (c ? "" : std::string(6 - std::string(n.name).size(), ' ')) +
                 char('a' + c) + " TAP1 " + n.device + " " + std::to_string(n.cell) + (n.kind == 'W' ? " W" : " R") +
                 (c + 1 == instructions.size() ? " ;\n" : "\n");
    }
    s += "END_TABLE\nDATA\n";
    int number = 1;
    for (size_t c = 0; c < instructions.size(); ++c) {
        const bool pulsed = instructions[c] != "EXTEST";
        s += "USE_CONFIG c" + std::to_string(c + 1) + "\n";
        for (int k = 0; k < vectors; ++k) {
            std::string v;
            for (const Dot6Net& n : nets) {
                const int level = n.level(k);
                if (n.kind == 'W')
                    v += level ? '1' : '0';
                else if (n.kind == 'K' || (n.kind == 'A' && !pulsed))
                    v += n.bias;
                else
                    v += level ? 'H' : 'L';
            }
            s += std::to_string(number++) + " USE " + char('a' + c) + " (" + v + ")\n";
        }
        s += "END_CONFIG\n";
    }
    return s + "END_DATA\n";
}

// The INTER_DOT6 test of tests/data/dot6/acvendor.board with the configurations given, each of
// `vectors` vectors: every pair driven 0 and 1 in turn (the two-cell pair TB1 in pairs of
// vectors), the receivers expecting their bias under EXTEST (P high, N low) and their driver under
// EXTEST_PULSE and EXTEST_TRAIN. With `plain`, the plain output PL's path TPL-RPL is tested too.
std::string acVendorSenthik(const std::vector<std::string>& instructions, int vectors, bool plain)
{
    std::vector<Dot6Net> nets = {
        {"TA1P", "U1", 1, 'W', levelA1},      {"RA1P", "U2", 5, 'A', levelA1, 'H'}, {"RA1N", "U2", 6, 'A', levelNotA1, 'L'},
        {"TA2P", "U2", 1, 'W', levelA2},      {"RA2P", "U1", 5, 'A', levelA2, 'H'}, {"RA2N", "U1", 6, 'A', levelA1, 'L'},
        {"TB1P", "U1", 3, 'W', levelB},       {"TB1N", "U1", 4, 'W', levelNotB},    {"RB1P", "U2", 7, 'A', levelB, 'H'},
        {"RB1N", "U2", 8, 'A', levelNotB, 'L'}};
    if (plain) {
        nets.push_back({"TPL", "U1", 10, 'W', levelA1});
        nets.push_back({"RPL", "U2", 11, 'A', levelA1, 'H'});
    }
    return dot6Senthik("acvendor", instructions, vectors, nets);
}

// Pairs of vendor-style IEEE 1149.6 parts (a one-cell AC_1 driver with PORT_GROUPING, two-cell
// receivers, fail-safe bias) and a two-cell driver, in both directions: every fault gets one and
// the same defect, on nets of its own pair, whatever configurations (EXTEST with EXTEST_PULSE,
// EXTEST_TRAIN or both) and however many vectors the test holds; EXTEST_TRAIN runs as
// EXTEST_PULSE does, to the same error lines. A test of EXTEST alone names no sender-side defect.
TEST_F(Dot6EndToEnd, VendorPairsGetOneDefectWhateverTheConfigurations)
{
    board_ = "acvendor.board";
    const std::vector<std::vector<std::string>> sets = {
        {"EXTEST", "EXTEST_PULSE"}, {"EXTEST", "EXTEST_TRAIN"}, {"EXTEST", "EXTEST_PULSE", "EXTEST_TRAIN"}};
    // The pairs: their nets ("T" the driver side, "R" the receiver side), their devices.
    const struct {
        const char *tx, *rx, *txDevice, *rxDevice, *txPort, *rxPort;
        const char* capacitor;
    } pairs[] = {
        {"TA1", "RA1", "U1", "U2", "TXA", "RXA", "CA1"}, // one-cell driver, U1 to U2
        {"TA2", "RA2", "U2", "U1", "TXA", "RXA", "CA2"}, // one-cell driver, U2 to U1
        {"TB1", "RB1", "U1", "U2", "TXB", "RXB", "CB1"}, // two-cell driver
    };
    // Faults written with $T (driver nets), $R (receiver nets), $D/$E (driver/receiver device),
    // $P/$Q (driver/receiver port stem), $C (capacitor stem); the defect texts allowed and the
    // fault's net text.
    const struct {
        const char* name;
        std::vector<std::string> faults;
        std::vector<std::string> defects;
        std::string net;
        bool receiverSide;
    } faults[] = {
        {"RX P leg stuck at 0", {"stuck $RP 0"}, {"ReceiverP stuck-at 0"}, "$RP", true},
        {"RX N leg stuck at 1", {"stuck $RN 1"}, {"ReceiverN stuck-at 1"}, "$RN,...", true},
        {"both RX legs open", {"open $E.$QP", "open $E.$QN"}, {"Both receivers stuck-at 1"}, "$RP,...", true},
        {"RX legs shorted", {"short $RP $RN"}, {"Both receivers stuck-at 0", "Bridge or both paths open or stuck-at"},
         "", true},
        {"TX P leg open", {"open $D.$PP"}, {"PathP open sender"}, "$TP", false},
        {"TX N leg open", {"open $D.$PN"}, {"PathN open sender"}, "$TN", false},
        {"P capacitor open", {"capopen $CP"}, {"PathP open sender"}, "$TP", false},
        {"N capacitor open", {"capopen $CN"}, {"PathN open sender"}, "$TN", false},
        {"P capacitor bridged", {"capbridge $CP"}, {"PathP capacitor bridge"}, "$RP,...", false},
        {"N capacitor bridged", {"capbridge $CN"}, {"PathN capacitor bridge"}, "$RN,...", false},
        {"both capacitors bridged", {"capbridge $CP", "capbridge $CN"}, {"Both paths capacitor bridged"}, "$RP,...",
         false},
    };
    auto fill = [](std::string text, const auto& pair) {
        const std::pair<const char*, std::string> keys[] = {{"$T", pair.tx},       {"$R", pair.rx},
                                                            {"$D", pair.txDevice}, {"$E", pair.rxDevice},
                                                            {"$P", pair.txPort},   {"$Q", pair.rxPort},
                                                            {"$C", pair.capacitor}};
        for (const auto& [key, value] : keys)
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, 2, value);
        return text;
    };
    auto runCase = [&](Family family, const std::string& base, const std::vector<std::string>& boardFaults,
                       ErrorFile& e, std::vector<Diagnosed>& diagnosis, std::string& dia) {
        runDiagnosed(family, base, "acvendor.xref", boardFaults, e, diagnosis, dia);
    };
    for (Family family : kBothFamilies) {
        SCOPED_TRACE(familyName(family));
        // Each fault's diagnosis in the first set, and its error lines by set and vector count.
        std::map<std::string, std::vector<Diagnosed>> first;
        std::map<std::string, std::vector<std::string>> lines;
        for (int vectors : {4, 8})
            for (size_t set = 0; set < sets.size(); ++set) {
                const std::string base = "acv" + std::to_string(set) + "_" + std::to_string(vectors);
                SCOPED_TRACE(base);
                compilePassing(family, base, acVendorSenthik(sets[set], vectors, false), "acvendor.xref");
                ErrorFile e;
                std::vector<Diagnosed> diagnosis;
                std::string dia;
                for (const auto& pair : pairs)
                    for (const auto& f : faults) {
                        std::vector<std::string> boardFaults;
                        for (const std::string& text : f.faults)
                            boardFaults.push_back(fill(text, pair));
                        const std::string key = std::string(pair.tx) + ": " + f.name;
                        SCOPED_TRACE(key);
                        runCase(family, base, boardFaults, e, diagnosis, dia);
                        ASSERT_EQ(diagnosis.size(), 1u) << dia << ::testing::PrintToString(diagnosis);
                        const Diagnosed& d = diagnosis.front();
                        EXPECT_NE(std::find(f.defects.begin(), f.defects.end(), d.defect), f.defects.end()) << d.defect;
                        if (!f.net.empty()) {
                            EXPECT_EQ(d.net, fill(f.net, pair));
                        }
                        for (const std::string& pin : d.pins) {
                            const std::string net = pin.substr(pin.find('@') + 1);
                            EXPECT_TRUE(net.rfind(pair.tx, 0) == 0 || net.rfind(pair.rx, 0) == 0) << pin;
                        }
                        auto [at, added] = first.emplace(key, diagnosis);
                        if (!added) {
                            EXPECT_EQ(diagnosis, at->second) << "differs from the first configuration set";
                        }
                        // EXTEST_TRAIN in place of EXTEST_PULSE: the same failing cells.
                        const std::string linesKey = key + std::to_string(vectors);
                        if (set == 0) {
                            lines[linesKey] = e.lines;
                        } else if (set == 1) {
                            EXPECT_EQ(e.lines, lines[linesKey]);
                        }
                    }
            }
        // controller_demo runs what the family compiled to the same diagnosis.
        for (const auto& [pair, f] : {std::make_pair(pairs[0], faults[0]), std::make_pair(pairs[2], faults[5])}) {
            SCOPED_TRACE(std::string("controller_demo: ") + pair.tx + ": " + f.name);
            std::vector<std::string> arguments = {path("acvendor.board"), path("acv2_8")};
            for (const std::string& text : f.faults)
                arguments.push_back(fill(text, pair));
            fs::remove(path("acv2_8.err"));
            qvp::Process demo;
            ASSERT_TRUE(demo.start(CONTROLLER_DEMO, arguments)) << demo.errorText();
            EXPECT_EQ(demo.wait(), 1) << demo.output() << demo.errorOutput();
            std::vector<Diagnosed> diagnosis;
            std::string messages, dia;
            EXPECT_TRUE(diagnose("acv2_8", "acvendor.xref", diagnosis, messages, dia)) << messages;
            EXPECT_EQ(diagnosis, first[std::string(pair.tx) + ": " + f.name]) << dia;
        }
        // EXTEST alone: a receiver-side fault is named at the receivers (one leg stuck cannot be
        // told from both), a sender-side one is not seen.
        writeText(path("acx.senthik"), acVendorSenthik({"EXTEST"}, 4, false));
        ASSERT_TRUE(compiled(compile(family, "acvendor.gen acx.senthik"))) << readText(path("compile.log"));
        for (const auto& f : faults) {
            SCOPED_TRACE(std::string("EXTEST alone: ") + f.name);
            std::vector<std::string> boardFaults;
            for (const std::string& text : f.faults)
                boardFaults.push_back(fill(text, pairs[0]));
            ErrorFile e;
            std::vector<Diagnosed> diagnosis;
            std::string dia;
            runCase(family, "acx", boardFaults, e, diagnosis, dia);
            for (const Diagnosed& d : diagnosis) {
                EXPECT_EQ(d.defect.find("ender"), std::string::npos) << d.defect;
                if (f.receiverSide) {
                    EXPECT_EQ(d.defect.find("Receiver"), 0u) << d.defect;
                }
            }
            if (f.receiverSide) {
                EXPECT_EQ(diagnosis.size(), 1u) << dia;
            }
        }
    }
}

// A short between legs of two pairs (a bridge between adjacent lanes): the joined legs read one
// level, so wherever the test drives them apart one of them fails. Each pair alone would look like
// an open sender or an unknown defect of its own; the diagnosis names one defect, the short between
// the two nets, on one summary line. Between receiver legs of one bias and between sender legs no
// EXTEST vector fails (the capacitors keep the biases apart): the report adds that the sender legs
// joined capture alike, or, for sender legs of opposite bias, names the short at the senders.
// Between receiver legs of opposite bias the EXTEST vectors fail too. A test of EXTEST alone passes
// a short between legs of one bias and cannot tell the others from a stuck leg.
TEST_F(Dot6EndToEnd, ShortsBetweenPairsAreNamedAsOneShort)
{
    board_ = "acvendor.board";
    const std::vector<std::vector<std::string>> sets = {
        {"EXTEST", "EXTEST_PULSE"}, {"EXTEST", "EXTEST_TRAIN"}, {"EXTEST", "EXTEST_PULSE", "EXTEST_TRAIN"}};
    const struct {
        const char* name;
        const char* fault;
        const char* net;  // the fault's net text: the two nets shorted
        const char* line; // the DIA summary line after the defect text
        const char* also; // the line after it; null for none
    } shorts[] = {
        {"receiver P legs", "short RA1P RB1P", "RA1P,RB1P", "Board 'MAIN' Net 'RA1P' short to Net 'RB1P'",
         "(or a short between their senders' legs TA1P and TB1P: it captures alike)"},
        {"receiver N legs", "short RA1N RB1N", "RA1N,RB1N", "Board 'MAIN' Net 'RA1N' short to Net 'RB1N'",
         "(or a short between their senders' legs TA1N and TB1N: it captures alike)"},
        {"receiver P legs, pairs in both directions", "short RA1P RA2P", "RA1P,RA2P",
         "Board 'MAIN' Net 'RA1P' short to Net 'RA2P'",
         "(or a short between their senders' legs TA1P and TA2P: it captures alike)"},
        {"sender P legs", "short TA1P TB1P", "RA1P,RB1P", "Board 'MAIN' Net 'RA1P' short to Net 'RB1P'",
         "(or a short between their senders' legs TA1P and TB1P: it captures alike)"},
        {"sender N legs", "short TA2N TB1N", "RA2N,RB1N", "Board 'MAIN' Net 'RA2N' short to Net 'RB1N'",
         "(or a short between their senders' legs TA2N and TB1N: it captures alike)"},
        {"receiver P and N legs", "short RA1P RB1N", "RA1P,RB1N", "Board 'MAIN' Net 'RA1P' short to Net 'RB1N'",
         nullptr},
        // Sender legs of opposite bias (one lane's N beside the next lane's P): no EXTEST vector
        // fails, which no short between their receivers would give, so the short is at the senders.
        {"sender N and P legs", "short TA1N TB1P", "TA1N,TB1P", "Board 'MAIN' Net 'TA1N' short to Net 'TB1P'", nullptr},
        {"sender P and N legs", "short TA1P TB1N", "TA1P,TB1N", "Board 'MAIN' Net 'TA1P' short to Net 'TB1N'", nullptr},
    };
    for (Family family : kBothFamilies) {
        SCOPED_TRACE(familyName(family));
        for (int vectors : {4, 8})
            for (size_t set = 0; set < sets.size(); ++set) {
                const std::string base = "acs" + std::to_string(set) + "_" + std::to_string(vectors);
                SCOPED_TRACE(base);
                writeText(path(base + ".senthik"), acVendorSenthik(sets[set], vectors, false));
                ASSERT_TRUE(compiled(compile(family, "acvendor.gen " + base + ".senthik")))
                    << readText(path("compile.log"));
                for (const auto& sh : shorts) {
                    SCOPED_TRACE(sh.name);
                    controllersim::Simulator::instance().clear();
                    controllers();
                    fault(sh.fault);
                    ASSERT_TRUE(run(family, base).ok);
                    ASSERT_TRUE(decode(family, base).ok);
                    std::vector<Diagnosed> diagnosis;
                    std::string messages, dia;
                    EXPECT_TRUE(diagnose(base, "acvendor.xref", diagnosis, messages, dia)) << messages;
                    ASSERT_EQ(diagnosis.size(), 1u) << dia;
                    EXPECT_EQ(diagnosis.front().defect, "Short between pairs") << dia;
                    EXPECT_EQ(diagnosis.front().net, sh.net) << dia;
                    // One summary line names both nets; the next says what else captures alike.
                    const size_t at = dia.find("Short between pairs");
                    ASSERT_NE(at, std::string::npos) << dia;
                    const size_t end = dia.find('\n', at);
                    const std::string line = dia.substr(at, end - at);
                    EXPECT_EQ(line.substr(line.find("Board")), sh.line) << dia;
                    const size_t nextEnd = dia.find('\n', end + 1);
                    std::string next = dia.substr(end + 1, nextEnd - end - 1);
                    next.erase(0, next.find_first_not_of(' '));
                    if (sh.also)
                        EXPECT_EQ(next, sh.also) << dia;
                    else
                        EXPECT_EQ(next.find("captures alike"), std::string::npos) << dia;
                }
            }
        // Two legs of two pairs stuck, each on its own: they fail where they are expected alike
        // too, so each pair keeps its own defect.
        {
            controllersim::Simulator::instance().clear();
            controllers();
            fault("stuck RA1P 0");
            fault("stuck RB1P 0");
            ASSERT_TRUE(run(family, "acs2_8").ok);
            ASSERT_TRUE(decode(family, "acs2_8").ok);
            std::vector<Diagnosed> diagnosis;
            std::string messages, dia;
            EXPECT_TRUE(diagnose("acs2_8", "acvendor.xref", diagnosis, messages, dia)) << messages;
            ASSERT_EQ(diagnosis.size(), 2u) << dia;
            for (const Diagnosed& d : diagnosis)
                EXPECT_EQ(d.defect, "ReceiverP stuck-at 0") << dia;
        }
        // EXTEST alone: legs of one bias read it together and pass.
        writeText(path("acsx.senthik"), acVendorSenthik({"EXTEST"}, 4, false));
        ASSERT_TRUE(compiled(compile(family, "acvendor.gen acsx.senthik"))) << readText(path("compile.log"));
        controllersim::Simulator::instance().clear();
        controllers();
        fault("short RA1P RB1P");
        ASSERT_TRUE(run(family, "acsx").ok);
        EXPECT_EQ(decode(family, "acsx").errors, 0);
    }
}

// A plain output (a BC_2 cell, no AC pin) behind a coupling capacitor: EXTEST_PULSE and
// EXTEST_TRAIN drive it as EXTEST does, so its receiver keeps its bias and fails wherever the
// pulsed vectors expect the driven 0; the AC pairs beside it pass.
TEST_F(Dot6EndToEnd, PlainOutputSendsNoEdges)
{
    board_ = "acvendor.board";
    for (Family family : kBothFamilies) {
        SCOPED_TRACE(familyName(family));
        for (const char* pulse : {"EXTEST_PULSE", "EXTEST_TRAIN"}) {
            SCOPED_TRACE(pulse);
            writeText(path("acp.senthik"), acVendorSenthik({"EXTEST", pulse}, 4, true));
            ASSERT_TRUE(compiled(compile(family, "acvendor.gen acp.senthik"))) << readText(path("compile.log"));
            controllersim::Simulator::instance().clear();
            controllers();
            ASSERT_TRUE(run(family, "acp").ok);
            const ErrorFile e = decode(family, "acp");
            // Vectors 5 and 7 drive TPL 0: RPL (cell 11 of U2) reads its pull-up.
            EXPECT_EQ(e.lines, (std::vector<std::string>{formatErrorLine(5, 1, "RPL", 11),
                                                         formatErrorLine(7, 1, "RPL", 11)}))
                << e.text;
            std::vector<Diagnosed> diagnosis;
            std::string messages, dia;
            EXPECT_TRUE(diagnose("acp", "acvendor.xref", diagnosis, messages, dia)) << messages;
            ASSERT_EQ(diagnosis.size(), 1u) << dia;
            for (const std::string& pin : diagnosis.front().pins)
                EXPECT_TRUE(pin.find("@TPL") != std::string::npos || pin.find("@RPL") != std::string::npos) << pin;
        }
    }
}

// The INTER_DOT6 test of tests/data/dot6/acmixed.board (the chain of acvendor.gen): the AC pairs A1
// and A2 driven apart in every vector, B1 (biased P down, N up) and the DC pair D2 alike with A1 in
// some, the single-ended PL (behind the plain output: RPL keeps its pull-up) and DL (DC-coupled).
std::string acMixedSenthik(const std::vector<std::string>& instructions, int vectors)
{
    return dot6Senthik(
        "acvendor", instructions, vectors,
        {{"TA1P", "U1", 1, 'W', levelA1},      {"RA1P", "U2", 5, 'A', levelA1, 'H'}, {"RA1N", "U2", 6, 'A', levelNotA1, 'L'},
         {"TA2P", "U2", 1, 'W', levelA2},      {"RA2P", "U1", 5, 'A', levelA2, 'H'}, {"RA2N", "U1", 6, 'A', levelA1, 'L'},
         {"TB1P", "U1", 3, 'W', levelB},       {"TB1N", "U1", 4, 'W', levelNotB},    {"RB1P", "U2", 7, 'A', levelB, 'L'},
         {"RB1N", "U2", 8, 'A', levelNotB, 'H'}, {"TD2P", "U2", 3, 'W', levelD},     {"TD2N", "U2", 4, 'W', levelNotD},
         {"RD2P", "U1", 7, 'D', levelD},       {"RD2N", "U1", 8, 'D', levelNotD},    {"TPL", "U1", 10, 'W', levelA1},
         {"RPL", "U2", 11, 'K', levelA1, 'H'}, {"TDL", "U2", 10, 'W', levelNotB},    {"RDL", "U1", 11, 'D', levelNotB}});
}

std::string key(const Diagnosed& d)
{
    return ::testing::PrintToString(d);
}

std::vector<std::string> keys(const std::vector<Diagnosed>& faults)
{
    std::vector<std::string> out;
    for (const Diagnosed& d : faults)
        out.push_back(key(d));
    std::sort(out.begin(), out.end());
    return out;
}

// The nets an error file names as failing (the decoder's lines name each receive cell by its net).
std::set<std::string> failingNets(const ErrorFile& e)
{
    std::set<std::string> nets;
    for (const std::string& line : e.lines) {
        std::istringstream words(line);
        std::string word, tap, net;
        words >> word >> word >> tap >> net;
        nets.insert(net);
    }
    return nets;
}

// The error file of a run with the failures of two runs: the first one's file (or the second's,
// when the first has none) with the error lines of both, in vector order.
std::string mergedErrorFile(const ErrorFile& a, const ErrorFile& b)
{
    const ErrorFile& base = a.lines.empty() ? b : a;
    std::vector<std::string> lines = a.lines;
    lines.insert(lines.end(), b.lines.begin(), b.lines.end());
    std::sort(lines.begin(), lines.end());
    const size_t errors = base.text.find("\nERRORS ");
    const size_t end = base.text.find("END_ERRORS\n", errors);
    std::string text = base.text.substr(0, errors + 1) + "ERRORS " + std::to_string(lines.size()) + "\n";
    for (const std::string& line : lines)
        text += line + "\n";
    return text + base.text.substr(end);
}

// Every single defect of tests/data/dot6/acmixed.board's pairs and nets, every two of them on two
// pairs (A1 and A2, driven apart in every vector; A1 and B1, alike in some), and the shorts between
// their legs and to the driven nets beside them, under every set of configurations (EXTEST with
// EXTEST_PULSE, EXTEST_TRAIN or both, and EXTEST alone), eight vectors each, both families:
// - each single defect is named at its own pair, as the defect it reads as, and where that is not
//   the injected defect the captures-alike line names the injected one;
// - two defects on two pairs are each named as they are alone; where their captures are those of
//   a short between the pairs, the short is named too and every one of them says they capture
//   alike (never the short alone);
// - a short between legs of two AC pairs that fails both pairs is named a short (at the receivers,
//   or at the senders where only those fit, or at the receivers with the senders as captures-alike);
// - a short of a leg to another pair's sender or to a driven net (the DC pair, the single-ended
//   nets) names nets that failed, at the leg that failed.
// The pairs are on nets of their own, so two defects on two pairs fail as each does alone: the
// error file of a pair of defects is the union of theirs. The table diagnoses that union for every
// pair of defects (once for pairs whose unions are equal) and runs the board with both for one pair
// in 23 (and checks the two agree); the shorts run in one family a set, each in both families over
// the sets. So the product stays cheap.
TEST_F(Dot6EndToEnd, EveryDefectAndPairOfDefectsOnTheMixedBoardIsNamed)
{
    board_ = "acmixed.board";
    const std::vector<std::vector<std::string>> sets = {
        {"EXTEST", "EXTEST_PULSE"}, {"EXTEST", "EXTEST_TRAIN"}, {"EXTEST", "EXTEST_PULSE", "EXTEST_TRAIN"}, {"EXTEST"}};
    struct Pair {
        const char *name, *tx, *rx, *txDevice, *rxDevice, *txPort, *rxPort, *capacitor; // capacitor: null, DC
        int biasP; // the level P reads while nothing reaches it (the N leg the other)
    };
    const Pair a1{"A1", "TA1", "RA1", "U1", "U2", "TXA", "RXA", "CA1", 1},
        a2{"A2", "TA2", "RA2", "U2", "U1", "TXA", "RXA", "CA2", 1},
        b1{"B1", "TB1", "RB1", "U1", "U2", "TXB", "RXB", "CB1", 0},
        d2{"D2", "TD2", "RD2", "U2", "U1", "TXB", "RXB", nullptr, 1};
    // A defect of a pair: what (o sender pin open, c capacitor open, t sender leg stuck, r receiver
    // leg stuck, p receiver pin open, b capacitor bridged, s receiver legs shorted), leg, level.
    struct Kind {
        char what, leg;
        int level;
    };
    std::vector<Kind> kinds;
    for (char leg : {'P', 'N'}) {
        for (char what : {'o', 'c', 'p', 'b'})
            kinds.push_back({what, leg, 0});
        for (char what : {'t', 'r'})
            for (int level : {0, 1})
                kinds.push_back({what, leg, level});
    }
    kinds.push_back({'s', 'P', 0});
    auto faultText = [](const Pair& p, const Kind& k) {
        const std::string leg(1, k.leg), level = std::to_string(k.level);
        switch (k.what) {
        case 'o': return "open " + std::string(p.txDevice) + "." + p.txPort + leg;
        case 'c': return "capopen " + std::string(p.capacitor) + leg;
        case 't': return "stuck " + std::string(p.tx) + leg + " " + level;
        case 'r': return "stuck " + std::string(p.rx) + leg + " " + level;
        case 'p': return "open " + std::string(p.rxDevice) + "." + p.rxPort + leg;
        case 'b': return "capbridge " + std::string(p.capacitor) + leg;
        default: return "short " + std::string(p.rx) + "P " + p.rx + "N";
        }
    };
    auto applies = [](const Pair& p, const Kind& k) { return p.capacitor || (k.what != 'c' && k.what != 'b'); };
    // The defects a single defect may be named as, and a text its captures-alike line must hold
    // (empty: none asked); no defect where the test cannot see it.
    auto expected = [](const Pair& p, const Kind& k, bool pulsed) -> std::pair<std::vector<std::string>, std::string> {
        const std::string leg(1, k.leg);
        const int bias = k.leg == 'P' ? p.biasP : 1 - p.biasP; // the AC leg's bias, the DC leg's pull
        const std::string pulled = bias ? "up" : "down";
        auto stuck = [&](int level) { return "Receiver" + leg + " stuck-at " + std::to_string(level); };
        if (!p.capacitor) { // DC: every defect of one leg leaves the receiver leg at one level
            switch (k.what) {
            case 'o': return {{stuck(bias)}, "Path" + leg + " open sender, with " + leg + " pulled " + pulled};
            case 't': return {{stuck(k.level)}, "Sender" + leg + " stuck-at " + std::to_string(k.level)};
            case 'r': return {{stuck(k.level)}, ""};
            case 'p': return {{stuck(1)}, ""}; // an open input floats high
            default: return {{"Both receivers stuck-at 0"}, ""};
            }
        }
        const std::string noEdge = "Receiver" + leg + " stuck-at " + std::to_string(bias) + ", its bias with " + leg +
                                   " pulled " + pulled;
        auto readsOneLevel = [&](int level, const std::string& also) -> std::pair<std::vector<std::string>, std::string> {
            if (level != bias)
                return {{stuck(level)}, ""};
            if (!pulsed)
                return {{}, ""}; // its bias is what EXTEST expects
            return {{"Path" + leg + " open sender"}, also};
        };
        switch (k.what) {
        case 'o': case 'c': return readsOneLevel(bias, noEdge);
        case 't': return readsOneLevel(bias, "Sender" + leg + " stuck-at 0 or 1");
        case 'r': return readsOneLevel(k.level, noEdge);
        case 'p': return readsOneLevel(1, noEdge);
        case 'b': return {{"Path" + leg + " capacitor bridge"}, ""};
        default:
            if (!pulsed) // the leg biased high reads the low one
                return {{std::string("Receiver") + (p.biasP ? "P" : "N") + " stuck-at 0"}, ""};
            return {{"Both receivers stuck-at 0", "Bridge or both paths open or stuck-at"}, ""};
        }
    };
    // Shorts between legs of two AC pairs (receivers, senders) and of a leg to a driven net.
    std::vector<std::pair<std::string, std::string>> pairShorts, drivenShorts;
    const Pair* ac[] = {&a1, &a2, &b1};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = i + 1; j < 3; ++j)
            for (char x : {'P', 'N'})
                for (char y : {'P', 'N'})
                    for (bool senders : {false, true})
                        pairShorts.emplace_back(std::string(senders ? ac[i]->tx : ac[i]->rx) + x,
                                                std::string(senders ? ac[j]->tx : ac[j]->rx) + y);
    for (const Pair* p : ac)
        for (char x : {'P', 'N'}) {
            for (const char* net : {"TD2P", "TD2N", "RD2P", "RD2N", "TDL", "RDL", "TPL"})
                drivenShorts.emplace_back(std::string(p->rx) + x, net);
            for (const Pair* q : ac)
                if (q != p)
                    for (char y : {'P', 'N'})
                        drivenShorts.emplace_back(std::string(p->tx) + x, std::string(q->rx) + y);
        }

    auto runFaults = [&](Family family, const std::string& base, const std::vector<std::string>& boardFaults,
                         ErrorFile& e, std::vector<Diagnosed>& diagnosis, std::string& dia) {
        runDiagnosed(family, base, "acmixed.xref", boardFaults, e, diagnosis, dia);
    };
    auto diagnoseText = [&](const std::string& base, const std::string& errText, std::vector<Diagnosed>& diagnosis,
                            std::string& dia, bool report) {
        writeText(path(base + ".err"), errText);
        std::string messages;
        diagnosis.clear();
        EXPECT_TRUE(diagnose(base, "acmixed.xref", diagnosis, messages, dia, report)) << messages;
        EXPECT_EQ(messages, "");
    };
    // A fault names a failing net first, and where its defect names a leg, that net's.
    auto namesFailingLeg = [](const Diagnosed& d, const std::set<std::string>& failing) {
        const std::string first = d.net.substr(0, d.net.find(','));
        if (!failing.count(first))
            return false;
        for (const char* stem : {"Receiver", "Path", "Sender"})
            for (char leg : {'P', 'N'})
                if (d.defect.rfind(stem + std::string(1, leg), 0) == 0)
                    return first.back() == leg;
        return true;
    };
    auto countOf = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };

    size_t alikeShorts = 0, namedShorts = 0, comboRuns = 0;
    const int vectors = 8; // a configuration (the vendor table varies the count)
    for (size_t set = 0; set < sets.size(); ++set) {
        const bool pulsed = sets[set].size() > 1;
        const std::string base = "acm" + std::to_string(set) + "_" + std::to_string(vectors);
        SCOPED_TRACE(base);
        // Each family's program under a name of its own (the first family's diagnoses the unions).
        auto familyBase = [&base](Family family) { return base + (family == kBothFamilies[0] ? "" : "x"); };
        // Each single defect's error file (the first family's; the second's must equal it).
        std::map<std::pair<const Pair*, size_t>, ErrorFile> single;
        std::map<std::pair<const Pair*, size_t>, std::vector<Diagnosed>> singleDiagnosis;
        for (Family family : kBothFamilies) {
            SCOPED_TRACE(familyName(family));
            const std::string base = familyBase(family);
            compilePassing(family, base, acMixedSenthik(sets[set], vectors), "acmixed.xref");
            ErrorFile e;
            std::vector<Diagnosed> diagnosis;
            std::string dia;
            // Single defects.
            for (const Pair* p : {&a1, &a2, &b1, &d2})
                for (size_t k = 0; k < kinds.size(); ++k) {
                    if (!applies(*p, kinds[k]))
                        continue;
                    const std::string text = faultText(*p, kinds[k]);
                    SCOPED_TRACE(text);
                    runFaults(family, base, {text}, e, diagnosis, dia);
                    const auto [defects, also] = expected(*p, kinds[k], pulsed);
                    if (defects.empty()) {
                        EXPECT_TRUE(diagnosis.empty()) << dia;
                    } else if (diagnosis.size() != 1) {
                        ADD_FAILURE() << "not one defect\n" << dia;
                    } else {
                        EXPECT_NE(std::find(defects.begin(), defects.end(), diagnosis[0].defect), defects.end())
                            << dia;
                        for (const std::string& pin : diagnosis[0].pins) {
                            const std::string net = pin.substr(pin.find('@') + 1);
                            EXPECT_TRUE(net.rfind(p->tx, 0) == 0 || net.rfind(p->rx, 0) == 0) << pin;
                        }
                        if (!also.empty()) {
                            EXPECT_NE(dia.find(also), std::string::npos) << also << "\n" << dia;
                            EXPECT_NE(dia.find("it captures alike"), std::string::npos) << dia;
                        }
                    }
                    const auto at = std::make_pair(p, k);
                    if (family == kBothFamilies[0]) {
                        single[at] = e;
                        singleDiagnosis[at] = diagnosis;
                    } else {
                        EXPECT_EQ(e.lines, single[at].lines) << "the families' error lines differ";
                    }
                }
            // The single-ended DC net: an open sender leaves its receiver at its pull-down.
            runFaults(family, base, {"open U2.PL"}, e, diagnosis, dia);
            EXPECT_EQ(diagnosis.size(), 1u) << dia;
            EXPECT_EQ(diagnosis.empty() ? "" : diagnosis[0].defect, "Receiver stuck-at 0") << dia;
            EXPECT_NE(dia.find("(or Path open sender, with the net pulled down, or Sender stuck-at 0: it captures "
                               "alike)"),
                      std::string::npos)
                << dia;
            // The shorts, each in one family a set, in each family in two of the four sets (both
            // families read the board alike: their error lines agree on every single defect).
            const size_t familyIndex = family == kBothFamilies[0] ? 0 : 1;
            auto inThisFamily = [&](size_t n) { return (n + set + familyIndex) % 2 == 0; };
            // Shorts between legs of two AC pairs.
            for (size_t n = 0; n < pairShorts.size(); ++n) {
                if (!inThisFamily(n))
                    continue;
                const auto& [x, y] = pairShorts[n];
                SCOPED_TRACE("short " + x + " " + y);
                runFaults(family, base, {"short " + x + " " + y}, e, diagnosis, dia);
                const std::set<std::string> failing = failingNets(e);
                std::set<std::string> pairsFailing;
                for (const std::string& net : failing)
                    pairsFailing.insert(net.substr(1, 2));
                if (pairsFailing.size() < 2) {
                    for (const Diagnosed& d : diagnosis)
                        EXPECT_TRUE(namesFailingLeg(d, failing)) << key(d) << "\n" << dia;
                    continue;
                }
                const bool senders = x[0] == 'T';
                auto rxOf = [](std::string net) { return net.replace(0, 1, "R"); };
                const std::string rx1 = std::min(rxOf(x), rxOf(y)), rx2 = std::max(rxOf(x), rxOf(y));
                const std::string tx1 = std::min(x, y), tx2 = std::max(x, y);
                const auto shortFault = std::find_if(diagnosis.begin(), diagnosis.end(), [](const Diagnosed& d) {
                    return d.defect == "Short between pairs";
                });
                if (shortFault == diagnosis.end()) {
                    ADD_FAILURE() << "no short named\n" << dia;
                    continue;
                }
                ++namedShorts;
                if (!senders) {
                    EXPECT_EQ(shortFault->net, rx1 + "," + rx2) << dia;
                } else if (shortFault->net != tx1 + "," + tx2) {
                    EXPECT_EQ(shortFault->net, rx1 + "," + rx2) << dia;
                    EXPECT_TRUE(dia.find("senders' legs " + x + " and " + y) != std::string::npos ||
                                dia.find("senders' legs " + y + " and " + x) != std::string::npos)
                        << dia;
                }
                if (diagnosis.size() > 1) {
                    EXPECT_EQ(countOf(dia, "they capture alike"), 3u) << dia;
                }
            }
            // Shorts of a leg to another pair's sender or to a driven net.
            for (size_t n = 0; n < drivenShorts.size(); ++n) {
                if (!inThisFamily(n))
                    continue;
                const auto& [x, y] = drivenShorts[n];
                SCOPED_TRACE("short " + x + " " + y);
                runFaults(family, base, {"short " + x + " " + y}, e, diagnosis, dia);
                const std::set<std::string> failing = failingNets(e);
                EXPECT_EQ(diagnosis.empty(), failing.empty()) << dia;
                for (const Diagnosed& d : diagnosis)
                    EXPECT_TRUE(namesFailingLeg(d, failing)) << key(d) << "\n" << dia;
            }
        }
        // Two defects on two pairs: each named as alone; a short only as what captures alike.
        // Defects that fail a pair alike (an open sender pin, an open capacitor and a stuck sender
        // leg, say) give equal error files, diagnosed once.
        std::map<std::vector<std::string>, std::vector<Diagnosed>> diagnosed;
        for (const auto& [p, q] : {std::make_pair(&a1, &a2), std::make_pair(&a1, &b1)})
            for (size_t i = 0; i < kinds.size(); ++i)
                for (size_t j = 0; j < kinds.size(); ++j) {
                    const ErrorFile &ea = single[{p, i}], &eb = single[{q, j}];
                    const std::string name = faultText(*p, kinds[i]) + " + " + faultText(*q, kinds[j]);
                    SCOPED_TRACE(name);
                    std::vector<std::string> lines = ea.lines;
                    lines.insert(lines.end(), eb.lines.begin(), eb.lines.end());
                    std::sort(lines.begin(), lines.end());
                    const auto [known, added] = diagnosed.emplace(lines, std::vector<Diagnosed>{});
                    std::string dia;
                    if (added)
                        diagnoseText(base, mergedErrorFile(ea, eb), known->second, dia, false);
                    std::vector<Diagnosed> diagnosis = known->second;
                    std::vector<Diagnosed> alone = singleDiagnosis[{p, i}];
                    alone.insert(alone.end(), singleDiagnosis[{q, j}].begin(), singleDiagnosis[{q, j}].end());
                    std::vector<Diagnosed> named;
                    const Diagnosed* joined = nullptr;
                    for (const Diagnosed& d : diagnosis)
                        if (d.defect == "Short between pairs")
                            joined = &d;
                        else
                            named.push_back(d);
                    EXPECT_EQ(keys(named), keys(alone)) << dia;
                    if (joined && added) {
                        ++alikeShorts;
                        EXPECT_EQ(diagnosis.size(), 3u);
                        diagnoseText(base, mergedErrorFile(ea, eb), diagnosis, dia, true);
                        EXPECT_EQ(countOf(dia, "they capture alike"), 3u) << dia;
                    }
                    // The board run with both defects fails as the two alone do.
                    if ((i * kinds.size() + j) % 23 == set) {
                        for (Family family : kBothFamilies) {
                            ErrorFile e;
                            std::vector<Diagnosed> board;
                            runFaults(family, familyBase(family), {faultText(*p, kinds[i]), faultText(*q, kinds[j])}, e,
                                      board, dia);
                            EXPECT_EQ(e.lines, lines) << familyName(family);
                            EXPECT_EQ(keys(board), keys(diagnosis)) << familyName(family) << "\n" << dia;
                            ++comboRuns;
                        }
                    }
                }
    }
    // The product met what it was made for: pairs of defects that capture as a short, shorts named
    // between pairs, and board runs of pairs of defects.
    EXPECT_GT(alikeShorts, 0u);
    EXPECT_GT(namedShorts, 0u);
    EXPECT_GT(comboRuns, 0u);
}

} // namespace
