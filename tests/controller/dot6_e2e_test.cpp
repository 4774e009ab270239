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

#include <algorithm>
#include <filesystem>
#include <fstream>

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

class Dot6EndToEnd : public EndToEnd {
protected:
    void SetUp() override
    {
        EndToEnd::SetUp();
        const std::string data = std::string(QV_SOURCE_DIR) + "/../data/dot6/";
        for (const char* name : {"acpair.bsd", "acboard.board", "acboard.gen", "acboard.senthik", "acboard.xref"})
            fs::copy_file(data + name, path(name));
        board_ = "acboard.board";
        tapMask_ = 1;
    }

    // The diagnosis of the decoder's error file; false with the messages when it does not run.
    bool diagnose(std::vector<Diagnosed>& faults, std::string& messages, std::string& dia)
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
        diag.setSenthikFileName(QString::fromStdString(path("acboard.senthik")));
        diag.setErrFileName(QString::fromStdString(path("acboard.err")));
        diag.setXRefFileName(QString::fromStdString(path("acboard.xref")));
        diag.setDiaFileName(QString::fromStdString(path("acboard.dia")));
        fs::remove(path("acboard.dia"));
        const bool ok = diag.doDiagnosis(&reporter);
        for (unsigned f = 0; f < diag.getFaultCount(); ++f) {
            QString defect, net;
            diag.getFaultStrings(f, defect, net);
            Diagnosed d{defect.toStdString(), net.toStdString(), {}};
            for (unsigned r = 0; r < diag.getNumberOfRows(false, f); ++r)
                d.pins.push_back(diag.getText(f, r, 3).toStdString() + "@" + diag.getText(f, r, 2).toStdString());
            faults.push_back(d);
        }
        dia = readText(path("acboard.dia"));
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
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            controllersim::Simulator::instance().clear();
            controllers();
            for (const std::string& f : c.faults)
                fault(f);
            const RunResult r = run(family, "acboard");
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.failTaps, c.lines.empty() ? 0u : 1u);
            const ErrorFile e = decode(family, "acboard");
            std::vector<std::string> lines = c.lines;
            std::sort(lines.begin(), lines.end());
            EXPECT_EQ(e.lines, lines) << e.text;
            std::vector<Diagnosed> faults;
            std::string messages, dia;
            EXPECT_TRUE(diagnose(faults, messages, dia)) << messages;
            EXPECT_EQ(messages, "");
            EXPECT_EQ(faults, c.diagnosis) << dia;
            if (c.diagnosis.empty())
                EXPECT_NE(dia.find("No defects - test passed"), std::string::npos) << dia;
            else
                EXPECT_EQ(dia.find("No defects - test passed"), std::string::npos) << dia;
        }
    }
}

} // namespace
