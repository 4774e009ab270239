// The test window's run engine on the simulated board vexaboard (its GEN and VDF files written by the
// GEN/VDF writer): B1.U1.Q drives the net NQ, which B1.U2.A0 reads. The application Z1 uses the
// instrument SIM of kind "ActiveTester", whose scan library is "sim" with the board file in its
// interface text. Steps are made by calling the slots; the run timer is never waited for.
#include "zudotestsupport.h"

#include "bypassboards.h"

#include "window/activetestview.h"
#include "window/configbuttonwidget.h"
#include "window/label.h"
#include "window/testview.h"
#include "window/vectorview.h"

#include <kavren/vexa.h>
#include <pirrel/pirrelsim.h>

#include <QProcess>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace zudo {
namespace {

const QString kBoardData = QStringLiteral(QV_VEXABOARD_DATA);

// Labels OUT (drives B1.U1.Q), IN (reads B1.U2.A0) and IO (B1.U1.DATA(0) on the pulled-down net
// ND0; its cells read unless a vector says "w"). The design makes OUT an output and IN an input; the
// tests set the directions themselves as well.
const char* kProject = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<QVProject version="2.0.0.0.0" current="Z1">
 <Board id="B1">
  <Net name="B1.U1.Q" bscan="yes" ctl="0 0 0 0 0 0 0 0 0 0 1"/>
  <Net name="B1.U2.A0" bscan="yes" ctl="0 0 0 0 0 0 0 0 0 1"/>
 </Board>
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
   <S v="@COUNT@" l="4" s="1" d="40"/>
   <L>
    <a i="OUT" t="2"><A n="B1.U1.Q"/></a>
    <a i="IN" t="1"><A n="B1.U2.A0"/></a>
    <a i="IO" t="3"><A n="B1.U1.DATA(0)"/></a>
   </L>
   <V>
@VECTORS@
   </V>
  </A>
 </Module>
</QVProject>
)xml";

std::vector<std::string> callLog()
{
    std::vector<std::string> lines;
    for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i)
        lines.push_back(PirrelSim_CallLogLine(i));
    return lines;
}

// The first line of the call log that starts with the operation, or -1.
int lineOf(const std::string& operation, std::string* line = nullptr)
{
    const std::vector<std::string> lines = callLog();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(operation, 0) == 0) {
            if (line)
                *line = lines[i];
            return static_cast<int>(i);
        }
    return -1;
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

    // The project with the given OUT, IN and IO values per vector ("1 0", "X 0 1w" ...), extra
    // execution parameters and interface text.
    void openProject(const QStringList& vectors, const QString& params = QString(),
                     const QString& interface = QStringLiteral("board=@ROOT@/vexaboard.board"))
    {
        QString rows;
        for (int i = 0; i < vectors.size(); ++i) {
            const QStringList v = vectors[i].split(QLatin1Char(' '));
            QString io = v.value(2, QStringLiteral("0"));
            const bool writes = io.endsWith(QLatin1Char('w'));
            io.remove(QLatin1Char('w'));
            rows += QStringLiteral("    <a n=\"%1\"><A i=\"OUT\" v=\"%2\"/><A i=\"IN\" v=\"%3\"/>"
                                   "<A i=\"IO\" v=\"%4\" d=\"%5\"/></a>\n")
                        .arg(i + 1, 4, 10, QLatin1Char('0'))
                        .arg(v.value(0), v.value(1), io, writes ? QStringLiteral("1") : QStringLiteral("2"));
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
        store->findLabel(QStringLiteral("IO"))->setDirection(DirectionBidirectional);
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
    // A text in the log lines written since the mark.
    bool logHas(const QString& text) const
    {
        const QStringList lines = log();
        for (int i = logMark; i < lines.size(); ++i)
            if (lines[i].contains(text))
                return true;
        return false;
    }
    int logMark = 0;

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

TEST_F(RunEngineTest, ReadBitsThatDifferFromTheExpectedDataAreMarkedOnlyWhereTheCopyHasValues)
{
    openProject({QStringLiteral("1 1"), QStringLiteral("0 0"), QStringLiteral("1 1")});
    ActiveTestView* window = openWindow();
    window->saveDataContainer();
    window->dataContainer()->addVectors(1); // after saving: not compared
    window->configButtons()->compareCheckBox->setChecked(true);
    ASSERT_EQ(window->dataContainer()->vectorCount(), 4);
    VectorView* table = window->testView()->vectorView();
    int in = -1;
    for (int column = 0; column < table->columnCount(); ++column)
        if (table->horizontalHeaderItem(column) &&
            table->horizontalHeaderItem(column)->text() == QStringLiteral("IN"))
            in = column;
    ASSERT_GE(in, 0) << table->columnCount();

    window->slotSingleStep(); // opens the run: faults can be placed on the board now
    ASSERT_EQ(PirrelSim_AddFault("stuck NQ 0"), 0);
    window->slotSingleStep();
    window->slotSingleStep();
    window->slotSingleStep();
    EXPECT_FALSE(ActiveTestView::runInProgress());
    EXPECT_EQ(values(window, "IN"), QStringLiteral("1000"));
    const QList<QList<int>> expected{{}, {}, {0}, {}};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(table->cell(row, in)->mismatches, expected[row]) << "vector " << row;
}

TEST_F(RunEngineTest, ContinuousRunsPauseAtBreakpointsResumeThereAndWrapWithAutoLoop)
{
    openProject({QStringLiteral("1 0"), QStringLiteral("1 0"), QStringLiteral("1 0"), QStringLiteral("1 0"),
                 QStringLiteral("1 0"), QStringLiteral("1 0")});
    ActiveTestView* window = openWindow();
    DataContainer* store = window->dataContainer();
    store->breakpoints.append(4);
    window->slotRun();
    ASSERT_TRUE(window->ownsRun());
    EXPECT_TRUE(window->runTimer()->isActive());
    EXPECT_EQ(window->runTimer()->interval(), 250);
    EXPECT_EQ(host->itemStatus(QStringLiteral("Z1")), QStringLiteral("Zudo (Continuous)|6|Executing..."));
    for (int i = 0; i < 4; ++i)
        window->slotStep();
    EXPECT_EQ(store->currentVector(), 4);
    EXPECT_FALSE(window->runTimer()->isActive());
    EXPECT_TRUE(window->ownsRun());
    EXPECT_TRUE(logHas(QStringLiteral("Breakpoint encountered")));
    EXPECT_EQ(values(window, "IN"), QStringLiteral("111100")) << "vector 4 is not processed yet";

    window->slotRun(); // Continue: the breakpoint it starts on is processed
    EXPECT_TRUE(window->runTimer()->isActive());
    window->slotStep();
    EXPECT_EQ(store->currentVector(), 5);
    EXPECT_EQ(values(window, "IN"), QStringLiteral("111110"));
    store->breakpoints.clear();

    window->configButtons()->autoRestartCheckBox->setChecked(true);
    window->configButtons()->compareCheckBox->setChecked(true);
    window->saveDataContainer();
    window->configButtons()->compareCheckBox->setChecked(true);
    window->slotStep(); // the last vector: wraps
    EXPECT_TRUE(window->ownsRun());
    EXPECT_EQ(store->currentVector(), 0);
    VectorViewItem* marked = window->testView()->vectorView()->cell(2, 0);
    for (int i = 0; i < 5; ++i) {
        marked->mismatches = {0};
        window->slotStep();
    }
    EXPECT_EQ(store->currentVector(), 5);
    EXPECT_TRUE(marked->mismatches.isEmpty()) << "the marks of the pass go when the last vector comes up";
    window->slotStop();
    EXPECT_FALSE(ActiveTestView::runInProgress());
    EXPECT_FALSE(window->runTimer()->isActive());
    EXPECT_TRUE(logHas(QStringLiteral("DATA processing completed")));
}

TEST_F(RunEngineTest, ABidirectionalLabelDrivesScansReadsAndReleasesThenTurnsAroundToRead)
{
    // IO writes 1 in vector 3 and reads in vector 4; OUT drives only in vector 3.
    openProject({QStringLiteral("X 0"), QStringLiteral("X 0"), QStringLiteral("X 0"), QStringLiteral("1 0 1w"),
                 QStringLiteral("X 0 1"), QStringLiteral("X 0")});
    ActiveTestView* window = openWindow();
    window->dataContainer()->setCurrentVector(1);
    window->slotSingleStep(); // vector 1: opens the run
    PirrelSim_ClearCallLog();
    window->slotSingleStep(); // vector 2: reads only
    const int readScans = drScans();
    ASSERT_GT(readScans, 0);
    PirrelSim_ClearCallLog();
    window->slotSingleStep(); // vector 3
    EXPECT_EQ(drScans(), 2 * readScans) << "drive scan and capture scan";
    EXPECT_EQ(PirrelSim_NetLevel("ND0"), 1) << "the release waits for the next scan";
    EXPECT_EQ(values(window, "IN").mid(3, 1), QStringLiteral("1"));

    PirrelSim_ClearCallLog();
    window->slotSingleStep(); // vector 4: turnaround scan, capture scan, read
    EXPECT_EQ(drScans(), 2 * readScans);
    EXPECT_EQ(PirrelSim_NetLevel("ND0"), 0) << "released: the pull-down holds the net";
    EXPECT_EQ(values(window, "IO").mid(4, 1), QStringLiteral("0"));

    PirrelSim_ClearCallLog();
    window->slotSingleStep(); // vector 5: nothing pending
    EXPECT_EQ(drScans(), readScans);
    window->slotStop();
}

// IO writes 1 in a vector and the next vector run reads it, whichever row that is: the pull-down's 0
// is read, never the pin's own drive. (The row after the written one writes too, so a look at the
// next row alone would not release IO.)
TEST_F(RunEngineTest, ABidirectionalLabelLeftDrivingIsReleasedBeforeAnyVectorThatReadsIt)
{
    const struct {
        const char* what;
        QStringList vectors;
        int writeRow, readRow;
        std::function<void(ActiveTestView*)> next; // from the written row to the one that reads
    } cases[] = {
        {"Restart", {QStringLiteral("X 0 1"), QStringLiteral("X 0 1w"), QStringLiteral("X 0 1w")}, 1, 0,
         [](ActiveTestView* w) {
             w->slotRestart();
             w->slotSingleStep();
         }},
        {"a jump to another vector",
         {QStringLiteral("X 0 1"), QStringLiteral("X 0 1w"), QStringLiteral("X 0 1w"), QStringLiteral("X 0 1"),
          QStringLiteral("X 0 1w")},
         1, 3,
         [](ActiveTestView* w) {
             w->dataContainer()->setCurrentVector(3);
             w->slotSingleStep();
         }},
        {"the wrap of Auto Loop", {QStringLiteral("X 0 1"), QStringLiteral("X 0 1w")}, 1, 0,
         [](ActiveTestView* w) { w->slotSingleStep(); }},
        {"a breakpoint", {QStringLiteral("X 0 1"), QStringLiteral("X 0 1w"), QStringLiteral("X 0 1"), QStringLiteral("X 0 1w")},
         1, 2,
         [](ActiveTestView* w) {
             w->slotRun(); // Continue from the breakpoint the single step stopped at
             w->slotStep();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openProject(c.vectors);
        ActiveTestView* window = openWindow();
        if (QString::fromLatin1(c.what).contains(QStringLiteral("Auto Loop")))
            window->configButtons()->autoRestartCheckBox->setChecked(true);
        if (QString::fromLatin1(c.what).contains(QStringLiteral("breakpoint")))
            window->dataContainer()->breakpoints.append(c.readRow);
        for (int row = 0; row <= c.writeRow; ++row)
            window->slotSingleStep();
        ASSERT_TRUE(window->ownsRun());
        EXPECT_EQ(PirrelSim_NetLevel("ND0"), 1) << "IO drives its 1";
        c.next(window);
        EXPECT_EQ(values(window, "IO").mid(c.readRow, 1), QStringLiteral("0"));
        EXPECT_EQ(PirrelSim_NetLevel("ND0"), 0) << "released: the pull-down holds the net";
        window->configButtons()->autoRestartCheckBox->setChecked(false);
        window->slotStop();
        windows.clear();
    }
}

TEST_F(RunEngineTest, RunSettingsDecideTheCallsThatOpenARun)
{
    // Voltages reach the controller in one call for all TAPs set; the board takes 0 to 5.0 V, so a
    // level of 60 opens only in the fine unit (60 mV), not in the coarse one (6.0 V). Each step first
    // stores the execution settings through the dialog, whose defaults hold the per-TAP flag
    // 0x10000000 when no "Flags" are stored yet.
    const std::string board = "open_sfl(\"board=" + root.toStdString() + "/vexaboard.board\")";
    struct Case {
        const char* params;
        const char* interface; // null: the board file
        bool opens;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {R"(<P k="Flags" v="65536"/><P k="TckkHz" v="2500"/>)", nullptr, true, {"set_scan_frequency(2500)"}, {}},
        {R"(<P k="Flags" v="0"/><P k="TckkHz" v="2500"/>)", nullptr, true, {}, {"set_scan_frequency(2500)"}},
        {R"(<P k="Flags" v="0"/><P k="Level" v="33"/><P k="Threshold" v="15"/>)", nullptr, true,
         {"set_multi_tap_millivoltage(2)"}, {}},
        {R"(<P k="Flags" v="0"/><P k="Level" v="60"/><P k="Threshold" v="15"/>)", nullptr, false, {}, {}},
        {R"(<P k="Flags" v="8388608"/><P k="Level" v="60"/><P k="Threshold" v="15"/>)", nullptr, true,
         {"set_multi_tap_millivoltage(2)"}, {}},
        {R"(<P k="Flags" v="268435456"/><P k="TapInfo1.Flags" v="131072"/><P k="TapInfo1.Level" v="60"/>)"
         R"(<P k="TapInfo2.TapNr" v="2"/><P k="TapInfo2.Level" v="33"/><P k="TapInfo2.Threshold" v="15"/>)"
         R"(<P k="Level" v="60"/>)",
         nullptr, true, {"set_multi_tap_millivoltage(1)"}, {}},
        {R"(<P k="Flags" v="268435456"/><P k="TapInfo1.TapNr" v="1"/><P k="TapInfo1.Level" v="60"/>)", nullptr,
         false, {}, {}},
        {R"(<P k="Flags" v="0"/><P k="Level" v="0"/><P k="Threshold" v="15"/>)", nullptr, true, {}, {"voltage"}},
        {"", nullptr, true, {board}, {}},
        {"", "", true, {"open_sfl(\"LPT\")"}, {}},
    };
    auto indexOf = [](const std::string& text) {
        const std::vector<std::string> lines = callLog();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        if (!c.interface)
            openProject({QStringLiteral("1 0")}, QLatin1String(c.params));
        else
            openProject({QStringLiteral("1 0")}, QLatin1String(c.params), QLatin1String(c.interface));
        qputenv("PIRREL_BOARD", (root + QStringLiteral("/vexaboard.board")).toLocal8Bit());
        ActiveTestView* window = openWindow();
        PirrelSim_ClearCallLog();
        logMark = log().size();
        window->slotSingleStep();
        qunsetenv("PIRREL_BOARD");
        EXPECT_FALSE(ActiveTestView::runInProgress());
        EXPECT_EQ(logHas(QStringLiteral("DATA processing completed")), c.opens)
            << log().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(logHas(QStringLiteral("(Code:")), !c.opens);
        const int opened = indexOf("open_sfl(");
        for (const std::string& text : c.present) {
            const int at = indexOf(text);
            EXPECT_GE(at, opened) << text << ::testing::PrintToString(callLog());
            EXPECT_GE(at, 0) << text;
        }
        for (const std::string& text : c.absent)
            EXPECT_EQ(indexOf(text), -1) << text;
        windows.clear();
        pi.reset();
        host->clearProject();
    }
}

TEST_F(RunEngineTest, StepsWithoutVectorsOrOutOfRangeAreHandledAndOpenFailuresLeaveNoRun)
{
    {
        openProject({});
        ActiveTestView* window = openWindow();
        PirrelSim_ClearCallLog();
        window->slotSingleStep();
        window->slotRun();
        EXPECT_EQ(log().filter(QStringLiteral(": Execute failed")).size(), 2);
        EXPECT_EQ(PirrelSim_CallLogCount(), 0);
        EXPECT_FALSE(window->runTimer()->isActive());
        windows.clear();
        pi.reset();
        host->clearProject();
    }
    {
        openProject({QStringLiteral("1 0"), QStringLiteral("0 0"), QStringLiteral("1 0")});
        ActiveTestView* window = openWindow();
        window->dataContainer()->setCurrentVector(7);
        window->slotSingleStep();
        EXPECT_TRUE(logHas(QStringLiteral("Current vector out of scope, set to the first vector")));
        EXPECT_EQ(window->dataContainer()->currentVector(), 1);
        EXPECT_EQ(values(window, "IN"), QStringLiteral("100"));
        window->slotStop();
        windows.clear();
        pi.reset();
        host->clearProject();
    }
    // A board file that does not load: the core's text, escaped, with the code; no run; a
    // continuous start switches Auto Loop off.
    openProject({QStringLiteral("1 0")}, QString(), QStringLiteral("board=@ROOT@/missing&lt;1&gt;.board"));
    ActiveTestView* window = openWindow();
    window->configButtons()->autoRestartCheckBox->setChecked(true);
    ASSERT_TRUE(window->autoLoop);
    window->slotRun();
    EXPECT_FALSE(ActiveTestView::runInProgress());
    EXPECT_FALSE(window->runTimer()->isActive());
    EXPECT_FALSE(window->autoLoop);
    EXPECT_FALSE(window->configButtons()->autoRestartCheckBox->isChecked());
    const QStringList errors = log().filter(QStringLiteral("<font color='red'><b>"));
    ASSERT_EQ(errors.size(), 1) << log().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors.first().contains(QStringLiteral("missing&lt;1&gt;.board"))) << errors.first().toStdString();
    EXPECT_FALSE(errors.first().contains(QStringLiteral("missing<1>"))) << errors.first().toStdString();
    EXPECT_TRUE(errors.first().contains(QStringLiteral(" (Code:"))) << errors.first().toStdString();
    window->slotSingleStep();
    EXPECT_FALSE(ActiveTestView::runInProgress());
}

// A lost TDO reads every input as 1 (TDO open) or as 0 (TDO held low), which expected data of all
// ones or all zeros would pass, and keeps the drives off the board: the step's chain check aborts
// the run with the scan-chain error instead, whether the chain was broken from the start or after
// a good step, and also in a window that only drives (no input shown, so no read phase).
TEST_F(RunEngineTest, ALostTdoAbortsTheRunInsteadOfReadingAllOnes)
{
    const struct {
        const char *fault;
        QString vector; // every vector drives and expects this
    } losses[] = {{"broken U1", QStringLiteral("1 1")}, {"broken U1 0", QStringLiteral("0 0")}};
    for (const auto &loss : losses)
        for (bool fromTheStart : {true, false})
            for (bool driveOnly : {false, true}) {
            SCOPED_TRACE(std::string(loss.fault) + (fromTheStart ? ", broken from the start" : ", broken part-way") +
                         (driveOnly ? ", a window that only drives" : ""));
            windows.clear();
            if (fromTheStart) {
                QFile board(root + QStringLiteral("/vexaboard.board"));
                ASSERT_TRUE(board.open(QIODevice::Append));
                board.write(QByteArray("fault ") + loss.fault + "\n");
            }
            openProject({loss.vector, loss.vector, loss.vector});
            ActiveTestView* window = openWindow();
            if (driveOnly) {
                window->dataContainer()->findLabel(QStringLiteral("IN"))->inTable = false;
                window->dataContainer()->findLabel(QStringLiteral("IO"))->inTable = false;
            }
            window->saveDataContainer();
            window->configButtons()->compareCheckBox->setChecked(true);
            logMark = static_cast<int>(log().size());
            window->slotSingleStep();
            if (!fromTheStart) {
                ASSERT_TRUE(window->ownsRun()) << log().join(QLatin1Char('\n')).toStdString();
                EXPECT_FALSE(logHas(QStringLiteral("(Code:")));
                ASSERT_EQ(PirrelSim_AddFault(loss.fault), 0);
                window->slotSingleStep();
            }
            EXPECT_FALSE(ActiveTestView::runInProgress());
            EXPECT_TRUE(logHas(QStringLiteral("(Code:5030)"))) << log().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(logHas(QStringLiteral("TAP1: device"))) << log().join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(logHas(QStringLiteral("DATA processing completed")));
            PirrelSim_ClearFaults();
            ASSERT_TRUE(QFile::remove(root + QStringLiteral("/vexaboard.board")));
            ASSERT_TRUE(QFile::copy(kBoardData + QStringLiteral("/vexaboard.board"),
                                    root + QStringLiteral("/vexaboard.board")));
        }
}

// Boards written by the GEN/VDF writer whose chains hold devices kept in BYPASS beside A and B
// (bypassboards.h): OUT (B1.A.Q) drives 1, 0, 1, 0 and the inverse, which IN (B1.B.A) reads; then
// OUT2 (B1.B.Q) drives the same to IN2 (B1.A.A). The nets float to 1; a good board passes.
TEST_F(RunEngineTest, ANetBetweenTwoExtestDevicesFollowsTheDriveBesideDevicesInBypass)
{
    const QString pattern = QStringLiteral("10100101");
    QString rows;
    for (int i = 0; i < 2 * pattern.size(); ++i) {
        const bool first = i < pattern.size();
        const QChar level = pattern[i % pattern.size()];
        rows += QStringLiteral("    <a n=\"%1\"><A i=\"OUT\" v=\"%2\"/><A i=\"IN\" v=\"0\"/><A i=\"OUT2\" v=\"%3\"/>"
                               "<A i=\"IN2\" v=\"0\"/></a>\n")
                    .arg(i + 1, 4, 10, QLatin1Char('0'))
                    .arg(first ? level : QLatin1Char('X'), first ? QLatin1Char('X') : level);
    }
    QString text = QString::fromUtf8(kProject);
    text.replace(QStringLiteral("@INTERFACE@"), QStringLiteral("board=@ROOT@/bp.board"))
        .replace(QStringLiteral("@PARAMS@"), QString())
        .replace(QStringLiteral("@COUNT@"), QString::number(2 * pattern.size()))
        .replace(QStringLiteral("@VECTORS@"), rows)
        .replace(QStringLiteral("@ROOT@"), root)
        .replace(QStringLiteral("<a i=\"OUT\" t=\"2\"><A n=\"B1.U1.Q\"/></a>"),
                 QStringLiteral("<a i=\"OUT\" t=\"2\"><A n=\"B1.A.Q\"/></a><a i=\"OUT2\" t=\"2\"><A n=\"B1.B.Q\"/></a>"))
        .replace(QStringLiteral("<a i=\"IN\" t=\"1\"><A n=\"B1.U2.A0\"/></a>"),
                 QStringLiteral("<a i=\"IN\" t=\"1\"><A n=\"B1.B.A\"/></a><a i=\"IN2\" t=\"1\"><A n=\"B1.A.A\"/></a>"))
        .replace(QStringLiteral("    <a i=\"IO\" t=\"3\"><A n=\"B1.U1.DATA(0)\"/></a>\n"), QString());
    const std::string base = (root + QStringLiteral("/Z1/Z1")).toStdString();
    for (const bypassboards::Shape& shape : bypassboards::shapes()) {
        SCOPED_TRACE(shape.label);
        QFile::remove(root + QStringLiteral("/Z1/Z1.con"));
        for (const char* suffix : {".cnn", "RTI.cnn"})
            QFile::remove(root + QStringLiteral("/Z1/Z1") + QLatin1String(suffix));
        ASSERT_TRUE(bypassboards::writeProject(shape, {base + ".gen", base + ".vdf", (root + QStringLiteral("/bp.board")).toStdString(),
                                                       base + ".con"},
                                               "B1"));
        QFile project(root + QStringLiteral("/zudo_run_project.xml"));
        ASSERT_TRUE(project.open(QIODevice::WriteOnly | QIODevice::Truncate));
        project.write(text.toUtf8());
        project.close();
        open(true, "zudo_run_project.xml");
        auto window = std::make_unique<ActiveTestView>(nullptr, pi.get(), "Zudo", false);
        window->setApplicationId(QStringLiteral("Z1"));
        window->initFromRecord();
        DataContainer* store = window->dataContainer();
        for (const char* label : {"OUT", "OUT2"})
            store->findLabel(QLatin1String(label))->setDirection(DirectionOutput);
        for (const char* label : {"IN", "IN2"})
            store->findLabel(QLatin1String(label))->setDirection(DirectionInput);
        logMark = static_cast<int>(log().size());
        for (int i = 0; i < 2 * pattern.size(); ++i)
            window->slotSingleStep();
        EXPECT_FALSE(logHas(QStringLiteral("(Code:"))) << log().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(values(window.get(), "IN").left(pattern.size()), pattern);
        EXPECT_EQ(values(window.get(), "IN2").mid(pattern.size()), pattern);
        EXPECT_FALSE(ActiveTestView::runInProgress());
        window.reset();
        pi.reset();
        host->clearProject();
    }
}

// A board whose tester TAPs do not lead to the board TAPs of their numbers: tester TAP1 drives board
// TAP2 (U3) and tester TAP2 board TAP1 (U2, U1), there behind an instrument U9 (not in the GEN
// file) kept in BYPASS by its connection path. The application's connection data, as CNN files or
// as the CON file they are made from, map the scans and the chain checks: the reads come from
// U2 and a TDO lost on either tester TAP is found there (tester TAP3, which no path leads to, is
// left alone). Connection data the core cannot apply refuse the run with its reason before any
// data scan: when opening, or at the first scan for a multidrop path that no device is behind.
TEST_F(RunEngineTest, ConnectionDataMapTheTesterTapsOrRefuseTheRun)
{
    const QString swapped = QStringLiteral("SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1\nTAP2\nEND_TESTER_CHANNEL\n"
                                           "TESTER_CHANNEL TAP2\nTAP1\nEND_TESTER_CHANNEL\n");
    const QString throughU9 = QStringLiteral("CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1\nTAP2\n"
                                             "END_TESTER_CHANNEL\nTESTER_CHANNEL TAP2\nIR_SHIFT\nHHH TAP1\n"
                                             "END_IR_SHIFT\nDR_SHIFT\n0 TAP1\nEND_DR_SHIFT\nEND_TESTER_CHANNEL\n");
    const QString multidrop = QStringLiteral("SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1\nMULTIDROP 3x\nINIT_DROP D1\n"
                                             "IR 01\nEND_INIT_DROP\nINFRA_SHIFT_PER_DROP D1\nEND_INFRA_SHIFT\n"
                                             "TERM_DROP D1\nEND_TERM_DROP\nBROADCAST_VECTOR\nDR 11\n"
                                             "END_BROADCAST_VECTOR\nEND_TESTER_CHANNEL\nTESTER_CHANNEL TAP2\nTAP1\n"
                                             "END_TESTER_CHANNEL\n");
    const QString dropsOnTap3 = QStringLiteral("TESTER_CHANNEL TAP3\nMULTIDROP 3x\nINIT_DROP D1\nIR 01\nEND_INIT_DROP\n"
                                               "INFRA_SHIFT_PER_DROP D1\nEND_INFRA_SHIFT\nTERM_DROP D1\nEND_TERM_DROP\n"
                                               "BROADCAST_VECTOR\nDR 11\nEND_BROADCAST_VECTOR\nEND_TESTER_CHANNEL\n");
    const struct {
        const char* name;
        bool instrument;   // U9 ahead of U2 and U1
        QString data;      // the CON file's text, or the CNN files'
        bool con;
        const char* fault; // a lost TDO placed after the first step, or null: the run is refused
        const char* text;  // the log's text for the fault or the refusal
    } cases[] = {
        {"swapped channels", false, swapped, false, "broken U1", "TAP2: device B1.U1 does not answer"},
        {"swapped channels", false, swapped, false, "broken U3 0", "TAP1: device B1.U3 does not answer"},
        {"an instrument ahead", true, throughU9, true, "broken U9", "TAP2: the bits shifted in do not come out"},
        {"an instrument ahead", true, throughU9, true, "broken U2 0", "TAP2: device B1.U2 does not answer"},
        {"a multidrop channel", false, multidrop, false, nullptr,
         "Tester TAP1: Multi-drop configuration in CON file not supported. The tester TAP of device U1_B1 cannot "
         "be found. (Code:48)"},
        {"a multidrop channel after the board's", false, swapped + dropsOnTap3, false, nullptr,
         "Multi-drop configuration in CON file not supported. (Code:46)"},
        {"a file that does not read", false, QStringLiteral("SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1\nTAP2 TAP9\n"),
         false, nullptr, "line 3: Mismatched token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + (c.fault ? c.fault : "refused"));
        QFile board(root + QStringLiteral("/wired.board"));
        ASSERT_TRUE(board.open(QIODevice::WriteOnly | QIODevice::Truncate));
        board.write(QByteArray("board vexaboard\ntap 1\n  device U3 dev_w.bsd\ntap 2\n") +
                    (c.instrument ? "  device U9 dev_w.bsd\n" : "") +
                    "  device U2 dev_w.bsd\n  device U1 dev_w.bsd\ntap 3\n  device U7 dev_w.bsd\n"
                    "net NQ U1.Q U2.A0\nnet NY U1.Y U3.A0\nnet NOE U2.OE U3.OE pullup\n"
                    "net ND0 U1.DATA(0) U2.DATA(0) U3.DATA(0) pulldown\n");
        board.close();
        for (const char* suffix : {".con", ".cnn", "RTI.cnn"})
            QFile::remove(root + QStringLiteral("/Z1/Z1") + QLatin1String(suffix));
        const std::vector<const char*> files =
            c.con ? std::vector<const char*>{".con"} : std::vector<const char*>{".cnn", "RTI.cnn"};
        for (const char* suffix : files) {
            QFile file(root + QStringLiteral("/Z1/Z1") + QLatin1String(suffix));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.data.toLatin1());
        }
        openProject({QStringLiteral("1 0"), QStringLiteral("0 1"), QStringLiteral("X 1")}, QString(),
                    QStringLiteral("board=@ROOT@/wired.board"));
        ActiveTestView* window = openWindow();
        logMark = static_cast<int>(log().size());
        PirrelSim_ClearCallLog();
        window->slotSingleStep();
        if (!c.fault) {
            EXPECT_FALSE(ActiveTestView::runInProgress());
            EXPECT_TRUE(logHas(QLatin1String(c.text))) << log().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(drScans(), 0) << "no data scanned";
            EXPECT_EQ(values(window, "IN"), QStringLiteral("X11")) << "nothing read: the row is marked so";
        } else {
            window->slotSingleStep();
            window->slotSingleStep();
            EXPECT_FALSE(ActiveTestView::runInProgress());
            EXPECT_FALSE(logHas(QStringLiteral("(Code:"))) << log().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(values(window, "IN"), QStringLiteral("100")) << "U2 reads what U1 drives";

            logMark = static_cast<int>(log().size());
            window->slotSingleStep();
            ASSERT_TRUE(window->ownsRun()) << log().join(QLatin1Char('\n')).toStdString();
            ASSERT_EQ(PirrelSim_AddFault(c.fault), 0);
            window->slotSingleStep();
            EXPECT_FALSE(ActiveTestView::runInProgress());
            EXPECT_TRUE(logHas(QStringLiteral("(Code:5030)"))) << log().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(logHas(QLatin1String(c.text))) << log().join(QLatin1Char('\n')).toStdString();
            PirrelSim_ClearFaults();
        }
        windows.clear();
        pi.reset();
        host->clearProject();
    }
}

// A TDO lost for the one data scan of a step's read and back before the chain checks after it:
// the step never puts the lost bits into the table; it fails with the scan-chain error that names
// the TAP and the scan, and the run stops. OUT drives B1.U2.A0 (IN) the other way than the lost TDO
// reads (0 under an open TDO, 1 under one held low) in the first vector; the second drives nothing,
// so the read's scan is the step's only data scan. Two chains: vexaboard's TAP1 (U2 nearest TDI,
// U1 nearest TDO) and tester TAP2 of a connection path that reaches them behind U9, an instrument
// the GEN file does not describe, held in BYPASS by the path (U9 ahead of U2, U1 behind it).
TEST_F(RunEngineTest, AReadWhoseDataScanLostItsTdoIsNeverTheLostBits)
{
    const QString con = QStringLiteral("CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1\nTAP2\n"
                                       "END_TESTER_CHANNEL\nTESTER_CHANNEL TAP2\nIR_SHIFT\nHHH TAP1\n"
                                       "END_IR_SHIFT\nDR_SHIFT\n0 TAP1\nEND_DR_SHIFT\nEND_TESTER_CHANNEL\n");
    const std::string lead = "the bits shifted in do not come out after ";
    // The path's lead bits are one longer (its second piece shifts one bit): 1, 0, 1.
    const std::string u9 = "TAP2: the chain loses data between the connection path's device at DR_SHIFT vector 1 "
                           "and TDO (data scan of EXTEST: the connection path's device at DR_SHIFT vector 1 read 1, not 0; "
                           "the lead bits read 111, not 101)";
    const struct
    {
        bool path;        // behind U9 over the connection path (tester TAP2), else vexaboard's TAP1
        const char* lost; // the device whose TDO is lost
        bool low;         // held low, else open
        std::string text; // the step's error
    } cases[] = {
        {false, "U1", false, "TAP1: " + lead + "18 data bits (data scan of EXTEST: the lead bits read 11, not 01)"},
        {false, "U1", true, "TAP1: " + lead + "18 data bits (data scan of EXTEST: the lead bits read 00, not 01)"},
        {false, "U2", false, "TAP1: " + lead + "18 data bits (data scan of EXTEST: the lead bits read 11, not 01)"},
        {false, "U2", true, "TAP1: " + lead + "18 data bits (data scan of EXTEST: the lead bits read 00, not 01)"},
        {true, "U9", false, u9},
        {true, "U9", true, "TAP2: " + lead + "19 data bits (data scan of EXTEST: the lead bits read 000, not 101)"},
        {true, "U2", false, u9},
        {true, "U2", true, "TAP2: " + lead + "19 data bits (data scan of EXTEST: the lead bits read 000, not 101)"},
        {true, "U1", false, u9},
        {true, "U1", true, "TAP2: " + lead + "19 data bits (data scan of EXTEST: the lead bits read 100, not 101)"},
    };
    for (const auto& c : cases) {
        const std::string fault = std::string("broken ") + c.lost + (c.low ? " 0" : "");
        SCOPED_TRACE(std::string(c.path ? "behind U9, " : "TAP1, ") + fault);
        QFile::remove(root + QStringLiteral("/Z1/Z1.con"));
        for (const char* suffix : {".cnn", "RTI.cnn"})
            QFile::remove(root + QStringLiteral("/Z1/Z1") + QLatin1String(suffix));
        if (c.path) {
            QFile board(root + QStringLiteral("/wired.board"));
            ASSERT_TRUE(board.open(QIODevice::WriteOnly | QIODevice::Truncate));
            board.write("board vexaboard\ntap 1\n  device U3 dev_w.bsd\ntap 2\n  device U9 dev_w.bsd\n"
                        "  device U2 dev_w.bsd\n  device U1 dev_w.bsd\nnet NQ U1.Q U2.A0\nnet NY U1.Y U3.A0\n"
                        "net NOE U2.OE U3.OE pullup\nnet ND0 U1.DATA(0) U2.DATA(0) U3.DATA(0) pulldown\n");
            board.close();
            QFile file(root + QStringLiteral("/Z1/Z1.con"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(con.toLatin1());
        }
        const QString truth = c.low ? QStringLiteral("1") : QStringLiteral("0");
        openProject({truth + QLatin1Char(' ') + truth, QStringLiteral("X ") + truth}, QString(),
                    c.path ? QStringLiteral("board=@ROOT@/wired.board") : QStringLiteral("board=@ROOT@/vexaboard.board"));
        ActiveTestView* window = openWindow();
        logMark = static_cast<int>(log().size());
        window->slotSingleStep();
        ASSERT_TRUE(window->ownsRun()) << log().join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(values(window, "IN"), truth + truth);
        // The read's data scan: both tester TAPs go to Pause-DR, TAP1 first; the path shifts its
        // data in two pieces (the board TAP's bits, then U9's), the first of which loses the TDO.
        ASSERT_EQ(PirrelSim_FaultDuring("scan_to_pause_dr", c.path ? 1 : 0, fault.c_str()), 0);
        window->slotSingleStep();
        EXPECT_EQ(values(window, "IN"), truth + QStringLiteral("X")) << "the lost bits were read, or the row not marked";
        EXPECT_FALSE(ActiveTestView::runInProgress());
        EXPECT_TRUE(logHas(QString::fromStdString("Error: Scan chain broken\n" + c.text + " (Code:5030)")))
            << log().join(QLatin1Char('\n')).toStdString();
        PirrelSim_ClearInjections();
        windows.clear();
        pi.reset();
        host->clearProject();
    }
}

TEST_F(RunEngineTest, AScanErrorInAStepAbortsTheRun)
{
    openProject({QStringLiteral("1 0"), QStringLiteral("0 0"), QStringLiteral("1 0")});
    ActiveTestView* window = openWindow();
    window->slotRun();
    ASSERT_TRUE(window->ownsRun());
    window->slotStep();
    ASSERT_GE(lineOf("scan_to_pause_dr"), 0);
    ASSERT_EQ(PirrelSim_InjectError("scan_to_pause_dr", 9, 9, 0), 0);
    window->slotStep();
    EXPECT_FALSE(ActiveTestView::runInProgress());
    EXPECT_FALSE(window->runTimer()->isActive());
    EXPECT_FALSE(host->isExecuting());
    EXPECT_EQ(host->itemStatus(QStringLiteral("Z1")), QStringLiteral("Zudo|0|Test Execution Failed"));
    EXPECT_EQ(values(window, "IN"), QStringLiteral("1X0")) << "the failed step's row is marked as not read";
    EXPECT_EQ(log().filter(QStringLiteral("(Code:")).size(), 1);
    EXPECT_FALSE(logHas(QStringLiteral("DATA processing completed")));
}

TEST_F(RunEngineTest, ClosingTheWindowDuringARunStopsItAndStoresTheData)
{
    openProject({QStringLiteral("1 0"), QStringLiteral("0 0"), QStringLiteral("1 0")});
    ActiveTestView* window = openWindow();
    window->slotRun();
    window->slotStep();
    ASSERT_EQ(values(window, "IN"), QStringLiteral("100"));
    window->close();
    EXPECT_FALSE(ActiveTestView::runInProgress());
    const QStringList lines = log();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].contains(QStringLiteral("ZuzaZira Error: Running process, Stopped!")));
    EXPECT_TRUE(lines.last().contains(QStringLiteral("DATA processing completed")));
    QString stored;
    for (const QVVectorItem& item : record("Z1")->vectorItems())
        if (item.labelName == QStringLiteral("IN") && item.row == 0)
            stored = item.vectorData;
    EXPECT_EQ(stored, QStringLiteral("1"));
}

TEST_F(RunEngineTest, AnotherWindowLeavesTheOpenRunAlone)
{
    openProject({QStringLiteral("1 0"), QStringLiteral("0 0"), QStringLiteral("1 0")});
    ActiveTestView* first = openWindow();
    ActiveTestView* second = openWindow();
    first->slotSingleStep();
    ASSERT_TRUE(first->ownsRun());
    PirrelSim_ClearCallLog();
    second->slotSingleStep();
    second->slotRun();
    second->slotStep();
    second->slotStop();
    EXPECT_EQ(PirrelSim_CallLogCount(), 0);
    EXPECT_FALSE(second->runTimer()->isActive());
    EXPECT_EQ(second->dataContainer()->currentVector(), 0);
    second->close();
    EXPECT_TRUE(first->ownsRun());
    first->slotSingleStep();
    EXPECT_EQ(first->dataContainer()->currentVector(), 2);
    first->slotStop();
    EXPECT_FALSE(ActiveTestView::runInProgress());
}

// The host program on the run project: the editor opened, `steps` single steps (or, with run, the
// continuous run, which steps on its own timer), the project saved. Its exit code and output, and
// the IN values of the saved vectors.
struct HostRun {
    int exitCode = -1;
    QByteArray output;
    QStringList read;
};
HostRun runHost(const QString& root, int steps, bool continuous = false)
{
    HostRun run;
    const QString saved = root + QStringLiteral("/saved.xml");
    QStringList args{"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--quiet", "--register", "--project",
                     root + QStringLiteral("/zudo_run_project.xml"), "--action", "Zudo:OpenEditor"};
    for (int i = 0; i < steps; ++i)
        args += {"--action", "Zudo:Single Step"};
    if (continuous)
        args += {"--action", "Zudo:Run"};
    args += {"--save", saved};
    QProcess qvhost;
    qvhost.setProcessChannelMode(QProcess::MergedChannels);
    qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"), args);
    if (!qvhost.waitForFinished(60000))
        return run;
    run.output = qvhost.readAll();
    run.exitCode = qvhost.exitStatus() == QProcess::NormalExit ? qvhost.exitCode() : -1;
    QDomDocument doc;
    if (!doc.setContent(readFile(saved)))
        return run;
    const QDomElement vectors = doc.documentElement()
                                    .firstChildElement(QStringLiteral("Module"))
                                    .firstChildElement(QStringLiteral("A"))
                                    .firstChildElement(QStringLiteral("V"));
    for (QDomElement v = vectors.firstChildElement(); !v.isNull(); v = v.nextSiblingElement())
        for (QDomElement cell = v.firstChildElement(); !cell.isNull(); cell = cell.nextSiblingElement())
            if (cell.attribute(QStringLiteral("i")) == QStringLiteral("IN"))
                run.read.append(cell.attribute(QStringLiteral("v")));
    return run;
}

// Two single steps, or the continuous run (which steps on its own timer), on a board whose U1 does
// not answer: the steps fail (5030), the host program ends with a failing exit code, and the saved
// row of the failed step is marked as not read.
TEST_F(RunEngineTest, TheHostProgramReportsAFailedStep)
{
    QFile board(root + QStringLiteral("/broken.board"));
    ASSERT_TRUE(board.open(QIODevice::WriteOnly));
    board.write(readFile(root + QStringLiteral("/vexaboard.board")) + "fault broken U1\n");
    board.close();
    openProject({QStringLiteral("1 0"), QStringLiteral("0 0"), QStringLiteral("1 0")}, QString(),
                QStringLiteral("board=@ROOT@/broken.board"));
    for (const bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "continuous run" : "single steps");
        const HostRun run = runHost(root, continuous ? 0 : 2, continuous);
        EXPECT_EQ(run.exitCode, 1) << run.output.constData();
        EXPECT_TRUE(run.output.contains("Test Execution Failed")) << run.output.constData();
        EXPECT_EQ(run.read, (QStringList{"X", "0", "0"})) << run.output.constData();
    }
}

// Three single steps, or the continuous run, which runs every vector and ends: the program ends by
// their verdict and the project is saved with the bits read.
TEST_F(RunEngineTest, TheHostProgramStepsTheOpenWindowAndSavesTheReadBits)
{
    openProject({QStringLiteral("1 0"), QStringLiteral("0 0"), QStringLiteral("1 0")});
    for (const bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "continuous run" : "single steps");
        const HostRun run = runHost(root, continuous ? 0 : 3, continuous);
        ASSERT_EQ(run.exitCode, 0) << run.output.constData();
        EXPECT_EQ(run.read, (QStringList{"1", "0", "1"})) << run.output.constData();
    }
}

} // namespace
} // namespace zudo
