// The test window's run engine on the simulated board vexaboard (its GEN and VDF files written by the
// GEN/VDF writer): B1.U1.Q drives the net NQ, which B1.U2.A0 reads. The application Z1 uses the
// instrument SIM of kind "ActiveTester", whose scan library is "sim" with the board file in its
// interface text. Steps are made by calling the slots; the run timer is never waited for.
#include "zudotestsupport.h"

#include "window/activetestview.h"
#include "window/configbuttonwidget.h"
#include "window/label.h"
#include "window/testview.h"
#include "window/vectorview.h"

#include <kavren/vexa.h>
#include <pirrel/pirrelsim.h>

#include <QTimer>

#include <string>
#include <vector>

namespace zudo {
namespace {

const QString kBoardData = QStringLiteral(QV_VEXABOARD_DATA);

// Labels OUT (drives B1.U1.Q), IN (reads B1.U2.A0) and IO (B1.U1.Y, written in vector 3 and read in
// vector 4); the directions are set by the tests (the design of this project has no controllability).
const char* kProject = R"(<?xml version="1.0" encoding="UTF-8"?>
<QVProject version="2.0.0.0.0" current="Z1">
 <Board id="B1"/>
 <Instrument name="SIM" kinds="ActiveTester" interface="@INTERFACE@">
  <Executable key="ExecSfl" path="sim"/>
 </Instrument>
 <InstrumentValue key="MaxTaps.1" value="2"/>
 <TestConfiguration id="Z1"/>
 <Module name="Zudo">
  <A T="Z1">
   <Record class="AppActiveTest" id="Z1" cfg="Z1">
    <ExecParams><P k="InstrumentName" v="SIM"/>@PARAMS@</ExecParams>
   </Record>
   <S v="@COUNT@" l="3" s="1" d="40"/>
   <L>
    <a i="OUT" t="2"><A n="B1.U1.Q"/></a>
    <a i="IN" t="1"><A n="B1.U2.A0"/></a>
   </L>
   <V>
@VECTORS@
   </V>
  </A>
 </Module>
</QVProject>
)";

std::vector<std::string> callLog()
{
    std::vector<std::string> lines;
    for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i)
        lines.push_back(PirrelSim_CallLogLine(i));
    return lines;
}

// Data-register scans in the call log since it was last cleared.
int drScans()
{
    int n = 0;
    for (const std::string& l : callLog())
        n += l.find("_dr") != std::string::npos && l.rfind("scan", 0) == 0;
    return n;
}

class RunEngineTest : public ZudoTest {
protected:
    void SetUp() override
    {
        ZudoTest::SetUp();
        PirrelSim_SetCallLog(1);
        PirrelSim_ClearFaults();
        PirrelSim_ClearInjections();
        QDir().mkpath(root + QStringLiteral("/Z1"));
        for (const char* name : {"vexaboard.board", "dev_w.bsd"})
            ASSERT_TRUE(QFile::copy(kBoardData + QLatin1Char('/') + QLatin1String(name),
                                    root + QLatin1Char('/') + QLatin1String(name)));
        for (const char* ext : {"vdf", "gen"})
            ASSERT_TRUE(QFile::copy(kBoardData + QStringLiteral("/vexaboard.") + QLatin1String(ext),
                                    root + QStringLiteral("/Z1/Z1.") + QLatin1String(ext)));
    }
    void TearDown() override
    {
        windows.clear();
        EXPECT_FALSE(ActiveTestView::runInProgress());
        ZudoTest::TearDown();
    }

    // The project with the given OUT and IN values per vector ("1 0" ...), extra execution
    // parameters and interface text.
    void openProject(const QStringList& vectors, const QString& params = QString(),
                     const QString& interface = QStringLiteral("board=@ROOT@/vexaboard.board"))
    {
        QString rows;
        for (int i = 0; i < vectors.size(); ++i) {
            const QStringList v = vectors[i].split(QLatin1Char(' '));
            rows += QStringLiteral("    <a n=\"%1\"><A i=\"OUT\" v=\"%2\"/><A i=\"IN\" v=\"%3\"/></a>\n")
                        .arg(i + 1, 4, 10, QLatin1Char('0'))
                        .arg(v.value(0), v.value(1));
        }
        QString text = QString::fromUtf8(kProject);
        text.replace(QStringLiteral("@INTERFACE@"), interface)
            .replace(QStringLiteral("@PARAMS@"), params)
            .replace(QStringLiteral("@COUNT@"), QString::number(vectors.size()))
            .replace(QStringLiteral("@VECTORS@"), rows)
            .replace(QStringLiteral("@ROOT@"), root);
        QFile f(root + QStringLiteral("/zudo_run_project.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        open(true, "zudo_run_project.xml");
    }
    ActiveTestView* openWindow()
    {
        auto window = std::make_unique<ActiveTestView>(nullptr, pi.get(), "Zudo", false);
        window->setApplicationId(QStringLiteral("Z1"));
        window->initFromRecord();
        DataContainer* store = window->dataContainer();
        store->findLabel(QStringLiteral("OUT"))->setDirection(DirectionOutput);
        store->findLabel(QStringLiteral("IN"))->setDirection(DirectionInput);
        windows.push_back(std::move(window));
        return windows.back().get();
    }
    static QString values(ActiveTestView* window, const char* label)
    {
        const Label* l = window->dataContainer()->findLabel(QLatin1String(label));
        QString text;
        for (int i = 0; i < window->dataContainer()->vectorCount(); ++i)
            text += QLatin1Char(l->nets.first()->value(i));
        return text;
    }
    QStringList log() const { return host->logPage(QStringLiteral("Zudo")); }
    bool logHas(const QString& text) const
    {
        for (const QString& line : log())
            if (line.contains(text))
                return true;
        return false;
    }

    std::vector<std::unique_ptr<ActiveTestView>> windows;
};

TEST_F(RunEngineTest, SingleStepsDriveOutputsAndReadInputsUntilTheLastVectorStopsTheRun)
{
    openProject({QStringLiteral("1 0"), QStringLiteral("0 1"), QStringLiteral("X 1")});
    ActiveTestView* window = openWindow();
    ASSERT_EQ(window->dataContainer()->vectorCount(), 3);

    PirrelSim_ClearCallLog();
    window->slotSingleStep();
    ASSERT_TRUE(window->ownsRun()) << log().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(host->itemStatus(QStringLiteral("Z1")), QStringLiteral("Zudo (Single)|6|Executing..."));
    EXPECT_TRUE(host->isExecuting());
    EXPECT_TRUE(logHas(QStringLiteral("DATA processing starting")));
    EXPECT_EQ(window->dataContainer()->currentVector(), 1);

    PirrelSim_ClearCallLog();
    window->slotSingleStep();
    const int drivingStep = drScans();
    EXPECT_EQ(window->dataContainer()->currentVector(), 2);
    EXPECT_TRUE(host->isExecuting());

    // "X" drives nothing: only the capture scan before the read.
    PirrelSim_ClearCallLog();
    window->slotSingleStep();
    const int readingStep = drScans();
    EXPECT_GT(readingStep, 0);
    EXPECT_EQ(drivingStep, 2 * readingStep) << "a drive waits for its own scan; a second scan captures";

    // What U2 read: the value driven in the same vector; "X" leaves U1 driving the last value.
    EXPECT_EQ(values(window, "IN"), QStringLiteral("100"));
    EXPECT_FALSE(ActiveTestView::runInProgress());
    EXPECT_TRUE(logHas(QStringLiteral("DATA processing completed")));
    EXPECT_EQ(window->dataContainer()->currentVector(), 0);
    EXPECT_FALSE(host->isExecuting());
    EXPECT_EQ(host->itemStatus(QStringLiteral("Z1")), QStringLiteral("Zudo|0|"));
}

} // namespace
} // namespace zudo
