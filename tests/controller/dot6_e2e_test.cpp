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
                                 "acvendor.bsd", "acvendor.board", "acvendor.gen", "acvendor.xref"})
            fs::copy_file(data + name, path(name));
        board_ = "acboard.board";
        tapMask_ = 1;
    }

    // The diagnosis of the decoder's error file; false with the messages when it does not run.
    bool diagnose(const std::string& base, const std::string& xref, std::vector<Diagnosed>& faults,
                  std::string& messages, std::string& dia)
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
}

// The INTER_DOT6 test of tests/data/dot6/acvendor.board with the configurations given, each of
// `vectors` vectors: every pair driven 0 and 1 in turn (the two-cell pair TB1 in pairs of
// vectors), the receivers expecting their bias under EXTEST (P high, N low) and their driver under
// EXTEST_PULSE and EXTEST_TRAIN. With `plain`, the plain output PL's path TPL-RPL is tested too.
std::string acVendorSenthik(const std::vector<std::string>& instructions, int vectors, bool plain)
{
    struct Net {
        const char* name;
        const char* device;
        int cell;
        bool drives;
    };
    std::vector<Net> nets = {{"TA1P", "U1", 1, true},  {"RA1P", "U2", 5, false}, {"RA1N", "U2", 6, false},
                             {"TA2P", "U2", 1, true},  {"RA2P", "U1", 5, false}, {"RA2N", "U1", 6, false},
                             {"TB1P", "U1", 3, true},  {"TB1N", "U1", 4, true},  {"RB1P", "U2", 7, false},
                             {"RB1N", "U2", 8, false}};
    if (plain) {
        nets.push_back({"TPL", "U1", 10, true});
        nets.push_back({"RPL", "U2", 11, false});
    }
    std::string s = "SYNTAX_VERSION 1.2\nDESIGN acvendor\nREVISION 1\nTEST INTER_DOT6\n";
    for (size_t c = 0; c < instructions.size(); ++c) {
        const std::string& ins = instructions[c];
        s += "CONFIG c" + std::to_string(c + 1) + " FREQ 10000\n    SERIAL_CHANNEL TAP1\n        U2 " + ins +
             " (0000000000000)\n        U1 " + ins + " (0000000000000)\n    END_CHANNEL\nEND_CONFIG\n";
    }
    s += "ACCESS_DESCRIPTION\n";
    for (size_t c = 0; c < instructions.size(); ++c)
        s += "    CONFIG c" + std::to_string(c + 1) + "\n        USE " + char('a' + c) + "\n    END_CONFIG\n";
    s += "END_DESCRIPTION\nACCESS_TABLE\n";
    for (const Net& n : nets) {
        for (size_t c = 0; c < instructions.size(); ++c)
            s += std::string(c ? "      " : n.name) + (c ? "" : std::string(6 - std::string(n.name).size(), ' ')) +
                 char('a' + c) + " TAP1 " + n.device + " " + std::to_string(n.cell) + (n.drives ? " W" : " R") +
                 (c + 1 == instructions.size() ? " ;\n" : "\n");
    }
    s += "END_TABLE\nDATA\n";
    int number = 1;
    for (size_t c = 0; c < instructions.size(); ++c) {
        const bool pulsed = instructions[c] != "EXTEST";
        s += "USE_CONFIG c" + std::to_string(c + 1) + "\n";
        for (int k = 0; k < vectors; ++k) {
            const int a1 = k % 2, a2 = 1 - k % 2, b = (k / 2) % 2;
            auto sent = [](int v) { return v ? '1' : '0'; };
            auto read = [&](int v, bool p) { return pulsed ? (v ? 'H' : 'L') : (p ? 'H' : 'L'); };
            std::string v;
            v += sent(a1), v += read(a1, true), v += read(1 - a1, false);
            v += sent(a2), v += read(a2, true), v += read(1 - a2, false);
            v += sent(b), v += sent(1 - b), v += read(b, true), v += read(1 - b, false);
            if (plain)
                v += sent(a1), v += read(a1, true);
            s += std::to_string(number++) + " USE " + char('a' + c) + " (" + v + ")\n";
        }
        s += "END_CONFIG\n";
    }
    return s + "END_DATA\n";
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
        controllersim::Simulator::instance().clear();
        controllers();
        for (const std::string& f : boardFaults)
            fault(f);
        const RunResult r = run(family, base);
        ASSERT_TRUE(r.ok);
        e = decode(family, base);
        ASSERT_TRUE(e.ok) << e.text;
        std::string messages;
        diagnosis.clear();
        EXPECT_TRUE(diagnose(base, "acvendor.xref", diagnosis, messages, dia)) << messages;
        EXPECT_EQ(messages, "");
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
                writeText(path(base + ".senthik"), acVendorSenthik(sets[set], vectors, false));
                ASSERT_TRUE(compiled(compile(family, "acvendor.gen " + base + ".senthik")));
                ASSERT_NE(readText(path("compile.log")).find("Compilation completed!"), std::string::npos)
                    << readText(path("compile.log"));
                ErrorFile e;
                std::vector<Diagnosed> diagnosis;
                std::string dia;
                runCase(family, base, {}, e, diagnosis, dia);
                EXPECT_EQ(e.errors, 0) << e.text;
                EXPECT_TRUE(diagnosis.empty());
                EXPECT_NE(dia.find("No defects - test passed"), std::string::npos) << dia;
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
// joined capture alike. Between legs of opposite bias the EXTEST vectors fail too. A test of EXTEST
// alone passes a short between legs of one bias and cannot tell the others from a stuck leg.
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

} // namespace
