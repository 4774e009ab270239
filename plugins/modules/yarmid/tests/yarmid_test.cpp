// The editor in the host stand-in: the plug-in object's commands and rights, the window's loading,
// checking and saving, the tables' in-cell editors, closing, host renames, deleting, the named
// interface on files, and the whole command through qvhost.
#include "iocfile.h"
#include "voltagetables.h"
#include "voltagewidget.h"
#include "yarmidpi.h"
#include "yarmidwindow.h"

#include "moduletestsupport.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvhost/host.h>
#include <qvprompter/prompter.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDomElement>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The boards and parts stand out of order, B2 before B1 and U5 before U3, so that a test can tell
// sorted pages from project order. Three parts have the VORA mark; U1 lacks it and must get no
// page. B9 has no parts but exists as a board, which lets a rename to B9 be accepted.
const char* kBoards = "<Board id=\"B2\"><Part name=\"U3\" model=\"v\" vora=\"yes\"/></Board>"
                      "<Board id=\"B1\"><Part name=\"U5\" model=\"v\" vora=\"yes\"/><Part name=\"U1\" model=\"c\"/>"
                      "<Part name=\"U3\" model=\"v\" vora=\"yes\"/></Board><Board id=\"B9\"/>";

class YarmidTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application's own folder A1 is made in advance because the tests write the IOC file
        // there directly.
        ASSERT_TRUE(work.isValid());
        projectPath = work.filePath(QStringLiteral("project"));
        ASSERT_TRUE(QDir().mkpath(projectPath + QStringLiteral("/A1")));
    }
    void TearDown() override
    {
        // The plug-in goes first, while the host it works with still exists; then the hook is
        // taken out, so that nothing points at the host when it is destroyed. Tests that never
        // called load() have no host and no hook to remove.
        pi.reset();
        if (host) {
            __QViInstallCreateHook__(nullptr, nullptr);
            host.reset();
        }
    }
    // With vora false the project is the same but the application's option says no. An ASSERT that
    // fails here leaves load() and not the test, which then runs on without a plug-in. Before a
    // second call the test must reset pi, since the first host is destroyed here.
    void load(const QString& boards = QLatin1String(kBoards), bool vora = true)
    {
        host = std::make_unique<QVHost>();
        const QString xml =
            QStringLiteral("<QVProject version=\"2.0.0.0.0\" current=\"A1\"><ProjectValue key=\"ApplicationsTitle\" "
                           "value=\"Apps\"/>%1<TestConfiguration id=\"A1\"><Application><Record class=\"QVApplication\" "
                           "id=\"A1\" cfg=\"A1\"><Options vora=\"%2\"/></Record></Application></TestConfiguration>"
                           "</QVProject>")
                .arg(boards, vora ? QStringLiteral("yes") : QStringLiteral("no"));
        ASSERT_TRUE(host->loadProjectText(xml.toUtf8(), projectPath)) << host->lastError().toStdString();
        // The hook is in place before the plug-in is constructed, so that interfaces created
        // through the framework from then on come from this host.
        __QViInstallCreateHook__(host->hostManager(), &QVHost::createProc);
        pi.reset(new YarmidPI);
    }
    QString iocFile() const { return iocFilePath(QStringLiteral("A1")); }
    YarmidWindow* open()
    {
        // Runs the same slot as the user's command. When no window opened, value(0) on the empty
        // list gives a null pointer instead of failing, and tests check for it.
        pi->slotOpenYarmid();
        return pi->windows().value(0);
    }
    QStringList output() const { return host->logPage(QStringLiteral("Output")); }
    // Names the section S1, S2 and so on, which the reader accepts as well as VORA.1. Keys that
    // are not given in extra read as their defaults, and extra must bring its own line breaks.
    static QByteArray section(int n, const QString& board, const QString& device, const QByteArray& extra = {})
    {
        return "[S" + QByteArray::number(n) + "]\nBoard=" + board.toUtf8() + "\nDevice=" + device.toUtf8() + "\n" +
               extra;
    }

    // The plug-in's release at the end of the test deletes it.
    struct Release {
        void operator()(YarmidPI* p) const { p->release(); }
    };
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // members stand before app: they are built earlier and destroyed later.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
    QTemporaryDir work;
    QString projectPath;
    std::unique_ptr<QVHost> host;
    std::unique_ptr<YarmidPI, Release> pi;
    // Takes the place of message boxes, so no test waits for a user. It records the prompts it
    // gets, and a test sets the answer before the step that asks.
    QVScriptedPrompter prompter;
};

TEST_F(YarmidTest, NoVoraPartWarnsAndOpensNoWindow)
{
    // The one part lacks the VORA mark, so the board exists but offers nothing to edit. The
    // message names the application, not the board.
    load(QStringLiteral("<Board id=\"B1\"><Part name=\"U1\" model=\"c\"/></Board>"));
    EXPECT_EQ(open(), nullptr);
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts()[0].caption, "Yarmid");
    EXPECT_EQ(prompter.prompts()[0].text,
              "Yarmid can't be opened.\nNo boards available containing devices of type 'VORA' in 'A1'.");
    EXPECT_TRUE(host->views().isEmpty());
}

TEST_F(YarmidTest, ItemsActionsAndRights)
{
    load(QLatin1String(kBoards), false);
    // The call answers true although no item is made, so its result does not tell whether the tree
    // changed; the host's item list does.
    EXPECT_TRUE(pi->addProjectItems(QStringLiteral("Application"), QStringLiteral("A1")));
    EXPECT_TRUE(host->projectItems().isEmpty());
    // The plug-in must be released before load() replaces the host it was made with.
    pi.reset();
    load();
    // The item only under an application with VORA functionality.
    EXPECT_TRUE(pi->addProjectItems(QStringLiteral("Application"), QStringLiteral("A1")));
    ASSERT_EQ(host->projectItems().size(), 1);
    EXPECT_EQ(host->projectItems()[0].path, QStringList({"Apps", "A1"}));
    EXPECT_NE(pi->action(QStringLiteral("OpenEditor")), nullptr);
    EXPECT_NE(pi->action(QStringLiteral("DeleteIOConfiguration")), nullptr);
    EXPECT_EQ(pi->action(QStringLiteral("Other")), nullptr);

    // An operator gets no action, and one handed out before does nothing.
    QAction* openAction = pi->action(QStringLiteral("OpenEditor"));
    // The file has to exist: without a file or a window the delete slot does nothing anyway, and
    // the checks below would prove nothing about the operator's rights.
    ASSERT_TRUE(writeFile(iocFile(), "[X]\n"));
    host->setSetting(QStringLiteral("UserPrivilege"), QStringLiteral("Operator"));
    EXPECT_EQ(pi->action(QStringLiteral("OpenEditor")), nullptr);
    EXPECT_EQ(pi->action(QStringLiteral("DeleteIOConfiguration")), nullptr);
    openAction->trigger();
    pi->slotDeleteIOC();
    EXPECT_TRUE(pi->windows().isEmpty());
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_TRUE(QFile::exists(iocFile()));

    // A production load: no actions, the open action disabled, the slots do nothing.
    host->setSetting(QStringLiteral("UserPrivilege"), QString());
    host->setProjectValue(QStringLiteral("ProjectLoadType"), QStringLiteral("Production"));
    EXPECT_EQ(pi->action(QStringLiteral("OpenEditor")), nullptr);
    // The action handed out earlier is brought up to date here; until then it may still look
    // enabled.
    pi->selectionChanged();
    EXPECT_FALSE(openAction->isEnabled());
    pi->slotOpenYarmid();
    EXPECT_TRUE(pi->windows().isEmpty());
}

TEST_F(YarmidTest, LogLinesEscapeOutsideTexts)
{
    load();
    // Both the application name and the message come from outside the log's markup, so both carry
    // characters that would otherwise be read as tags. The last argument false gives the black
    // line. The time between the two parts checked is left out, as it varies.
    YarmidPI::logApplicationMessage(QStringLiteral("A<1>"), QStringLiteral("board <b>&"), false);
    ASSERT_EQ(output().size(), 1);
    EXPECT_TRUE(output()[0].startsWith("<font color='black'>")) << output()[0].toStdString();
    EXPECT_TRUE(output()[0].endsWith(": Application 'A&lt;1&gt;': board &lt;b&gt;&amp;</font>"))
        << output()[0].toStdString();
}

TEST_F(YarmidTest, OpensPagesInKeyOrderWithDefaults)
{
    load();
    YarmidWindow* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "I/O Configuration Editor - Application 'A1'");
    QStringList labels;
    for (int i = 0; i < w->voltageTabWidget->count(); ++i)
        labels << w->voltageTabWidget->tabText(i);
    // The order follows board and then device, not the project text, which has B2 first and U5
    // before U3. U1 is missing because it is no VORA part.
    EXPECT_EQ(labels, QStringList({"B1 - U3", "B1 - U5", "B2 - U3"}));
    // No file yet: modified, Save enabled.
    EXPECT_TRUE(w->isModified());
    EXPECT_TRUE(w->saveButton->isEnabled());
    // In the usage table column 1 holds the type and column 2 the direction. Both channel groups
    // default to IN, where the type is fixed to Analog, so all 8 rows are fixed.
    VoltageWidget* page = w->voltageTabWidget->page(0);
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(page->voltageUsageTable->item(row, 1)->text(), "Analog");
        EXPECT_EQ(page->voltageUsageTable->item(row, 2)->text(), "IN");
        EXPECT_TRUE(page->voltageUsageTable->typeCell(row)->isFixed());
        EXPECT_EQ(page->analogVoltageTable->item(row, 1)->text(), "0.000 V");
    }
    EXPECT_EQ(page->digitalVoltageTable->item(2, 1)->text(), "3.30 V");
    // A second request activates the open window.
    pi->slotOpenYarmid();
    EXPECT_EQ(pi->windows().size(), 1);
}

TEST_F(YarmidTest, LoadReportsInvalidValuesAndShowsTheRest)
{
    load();
    // The first record belongs to B9 and U7, which have no page, so its bad type must not be
    // reported. The second mixes valid values, one bad type and a voltage off the 0.05 V grid.
    ASSERT_TRUE(writeFile(iocFile(), section(1, "B9", "U7", "Chan57OutType=Bad\n") +
                                         section(2, "B1", "U3",
                                                 "ConfigType=VORA\nChan5760Mode=OUT\nChan57OutType=Digital\n"
                                                 "Chan64OutType=Foo\nChan6164Mode=OUT\nChan2850VoltageD=3.37\n"
                                                 "Chan58VoltageA=2.5\n")));
    YarmidWindow* w = open();
    ASSERT_TRUE(w);
    // Resetting a bad value to its default is not a change by the user, so the window opens
    // unmodified and the file keeps the bad text until something else leads to a save.
    EXPECT_FALSE(w->isModified());
    // Only the record with a page is checked; one line for the bad output type.
    ASSERT_EQ(output().size(), 1);
    // The time is matched by its shape, while the anchors at both ends pin the rest of the line,
    // including the empty black element that closes it.
    const QRegularExpression line(QStringLiteral(
        "^<font color='red'>\\d\\d:\\d\\d:\\d\\d: Application 'A1': Error: configuration contains an invalid value, "
        "'Chan64OutType' reset to default!</font><font color='black'></font>$"));
    EXPECT_TRUE(line.match(output()[0]).hasMatch()) << output()[0].toStdString();
    VoltageWidget* page = w->findDevicePage(QStringLiteral("B1"), QStringLiteral("U3"));
    ASSERT_TRUE(page);
    // A row is the channel number less 57, so row 7 is Chan64. Its type Foo falls back to Analog,
    // and an analog channel of an OUT group shows OUT; row 0 is Digital in an OUT group and shows
    // I/O instead.
    EXPECT_EQ(page->voltageUsageTable->item(7, 1)->text(), "Analog");
    EXPECT_EQ(page->voltageUsageTable->item(7, 2)->text(), "OUT");
    EXPECT_EQ(page->voltageUsageTable->item(0, 1)->text(), "Digital");
    EXPECT_EQ(page->voltageUsageTable->item(0, 2)->text(), "I/O");
    // 3370 mV lies 20 mV above 3350 and goes down to 3.35. Such rounding is accepted, which is why
    // the log has no line for it.
    EXPECT_EQ(page->digitalVoltageTable->item(1, 1)->text(), "3.35 V");
    EXPECT_EQ(page->analogVoltageTable->item(1, 1)->text(), "2.500 V");
}

TEST_F(YarmidTest, OutOfRangeStopsTheSaveAndValidSaveWritesTabOrder)
{
    load();
    // -5 V is within the bipolar range but below the unipolar one, so switching the range alone
    // makes a stored value invalid.
    const QByteArray stored = section(1, "B1", "U5", "AnalogVoltage=Bipolar\nChan57VoltageA=-5\n");
    ASSERT_TRUE(writeFile(iocFile(), stored));
    YarmidWindow* w = open();
    ASSERT_TRUE(w);
    VoltageWidget* page = w->findDevicePage(QStringLiteral("B1"), QStringLiteral("U5"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->analogVoltageTable->allValid());
    page->voltageRangeTypeComboBox->setCurrentText(QStringLiteral("Unipolar"));
    // Setting the text in code does not send textActivated, which Qt keeps for a choice by the
    // user, so the test sends it itself.
    emit page->voltageRangeTypeComboBox->textActivated(QStringLiteral("Unipolar"));
    EXPECT_FALSE(page->analogVoltageTable->allValid());
    EXPECT_TRUE(w->isModified());
    w->saveButton->click();
    // A refused save leaves the file byte for byte, and Save stays enabled so that the user can
    // correct the value and try again.
    EXPECT_EQ(readAll(iocFile()), stored);
    EXPECT_TRUE(w->saveButton->isEnabled());
    ASSERT_FALSE(output().isEmpty());
    EXPECT_TRUE(output().last().contains(
        "Error: Invalid I/O Configuration, some values on VORA: B1 - U5 are out of range"));

    emit page->voltageRangeTypeComboBox->textActivated(QStringLiteral("Bipolar"));
    page->voltageRangeTypeComboBox->setCurrentText(QStringLiteral("Bipolar"));
    w->saveButton->click();
    EXPECT_FALSE(w->saveButton->isEnabled());
    EXPECT_TRUE(output().last().contains("<font color='black'>"));
    EXPECT_TRUE(output().last().contains("I/O Configuration has been saved successfully"));
    IOCFileContentList records;
    ASSERT_TRUE(readIocFile(iocFile(), records));
    // The file had one record, but the save writes one for each of the three pages, in tab order:
    // the stored B1 U5 moves to second place behind the new record of B1 U3.
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].board + records[0].device, "B1U3");
    EXPECT_EQ(records[1].board + records[1].device, "B1U5");
    EXPECT_EQ(records[1].analogVoltage, "Bipolar");
    // The stored text -5 comes back in the three-decimal form of the table.
    EXPECT_EQ(records[1].voltageA[0], "-5.000");
    EXPECT_EQ(records[2].board + records[2].device, "B2U3");
    // The section was called S1 before; a save numbers the sections anew as VORA.n.
    EXPECT_TRUE(readAll(iocFile()).startsWith("[VORA.1]\nBoard=B1\nDevice=U3\n"));
}

// A save writes back what the user changed and nothing else: the record of a device without a page,
// a direction the selector does not offer ("I/O") and a digital type in an input group (shown as
// analog) stay as the file held them.
TEST_F(YarmidTest, ASaveChangesOnlyWhatTheUserChanged)
{
    load();
    // Four records for three pages: B7 U9 stands second and has no page. The order also differs
    // from a plain list of pages, which makes a lost or moved record visible in the comparison by
    // lines.
    IOCFileContentList stored(4);
    const char* names[4][2] = {{"B1", "U3"}, {"B7", "U9"}, {"B1", "U5"}, {"B2", "U3"}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 25; ++k)
            stored[i].field(k) = k == 0 ? QString::fromLatin1(names[i][0]) : k == 1 ? QString::fromLatin1(names[i][1])
                                                                                    : iocDefaults()[k];
    stored[0].chan5760Mode = QStringLiteral("I/O");
    stored[1].voltageA[3] = QStringLiteral("12.000");
    // Index 4 is Chan61OutType, and the group 61 to 64 is still IN by default, so the page shows
    // this channel as Analog while the file says Digital.
    stored[2].outType[4] = QStringLiteral("Digital");
    ASSERT_TRUE(writeIocFile(iocFile(), stored));
    // The starting file is made by writeIocFile itself, so a save that changes one value can be
    // compared line by line without differences of layout.
    const QList<QByteArray> before = readAll(iocFile()).split('\n');
    YarmidWindow* w = open();
    ASSERT_TRUE(w);
    VoltageWidget* page = w->findDevicePage(QStringLiteral("B2"), QStringLiteral("U3"));
    ASSERT_TRUE(page);
    page->voltageRangeTypeComboBox->setCurrentText(QStringLiteral("Bipolar"));
    emit page->voltageRangeTypeComboBox->textActivated(QStringLiteral("Bipolar"));
    w->saveButton->click();
    ASSERT_FALSE(output().isEmpty());
    EXPECT_TRUE(output().last().contains("I/O Configuration has been saved successfully")) << output().last().toStdString();
    const QList<QByteArray> after = readAll(iocFile()).split('\n');
    // Equal counts are required before the loop, which uses one index for both lists.
    ASSERT_EQ(after.size(), before.size());
    QStringList changed;
    for (qsizetype i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            changed << QString::fromUtf8(before[i] + " -> " + after[i]);
    EXPECT_EQ(changed, QStringList{"AnalogVoltage=Unipolar -> AnalogVoltage=Bipolar"});
    // Counts the section headers in front of the changed line. The fourth one belongs to B2 U3,
    // the page that was edited, so the value landed in the right record and the order was kept.
    const int sectionOfChange = int(readAll(iocFile()).left(readAll(iocFile()).indexOf("AnalogVoltage=Bipolar")).count('['));
    EXPECT_EQ(sectionOfChange, 4);

    // A second save of the unchanged window writes the same file again.
    emit page->voltageRangeTypeComboBox->textActivated(QStringLiteral("Bipolar"));
    // The signal sent just before repeats the current choice. It is there to enable Save again,
    // since clicking a disabled button does nothing and the comparison would then pass without a
    // save.
    const QByteArray once = readAll(iocFile());
    w->saveButton->click();
    EXPECT_EQ(readAll(iocFile()), once);
}

TEST_F(YarmidTest, EditorsBringTypedValuesIntoRange)
{
    // The tab widget is used alone, without load(), as the editing of cells needs neither project
    // nor host.
    VoltageTabWidget tabs;
    VoltageWidget* page = tabs.addDevicePage(QStringLiteral("B1 - U3"), QStringLiteral("B1"), QStringLiteral("U3"));
    struct Case {
        const char* range;
        const char* typed;
        const char* shown;
    };
    // The range decides the limit: unipolar brings 31 down to 30 and -1 up to 0, and bipolar
    // brings -16 up to -15. 2.5 is inside and merely gains its decimals.
    const Case cases[] = {{"Unipolar", "31", "30.000 V"}, {"Bipolar", "-16", "-15.000 V"},
                          {"Unipolar", "-1", "0.000 V"},  {"Bipolar", "2.5", "2.500 V"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        page->applyRangeType(QString::fromLatin1(c.range));
        AnalogVoltageTable* table = page->analogVoltageTable;
        ASSERT_TRUE(table->beginEdit(2, 1));
        // The text goes into the spin box's line edit, as typing would put it there. Setting the
        // value through the spin box would limit it at once and leave the end of the edit
        // untested.
        table->valueCell(2)->spinBox()->findChild<QLineEdit*>()->setText(QString::fromLatin1(c.typed));
        table->endEdit(2, 1, true);
        EXPECT_EQ(table->item(2, 1)->text(), QString::fromLatin1(c.shown));
        // Once the edit has ended the editor must be gone from the cell, leaving the item's text
        // to be shown.
        EXPECT_EQ(table->cellWidget(2, 1), nullptr);
    }
    DigitalVoltageTable* digital = page->digitalVoltageTable;
    ASSERT_TRUE(digital->beginEdit(0, 1));
    // 3330 mV lies 30 mV above 3300, more than half a step, and so goes up to 3.35.
    digital->valueCell(0)->spinBox()->findChild<QLineEdit*>()->setText(QStringLiteral("3.33"));
    digital->endEdit(0, 1, true);
    EXPECT_EQ(digital->item(0, 1)->text(), "3.35 V");
    EXPECT_DOUBLE_EQ(digital->valueCell(0)->value(), 3.35);
}

TEST_F(YarmidTest, UsageTypesFollowTheDirections)
{
    VoltageTabWidget tabs;
    VoltageWidget* page = tabs.addDevicePage(QStringLiteral("B1 - U3"), QStringLiteral("B1"), QStringLiteral("U3"));
    VoltageUsageTable* usage = page->voltageUsageTable;
    EXPECT_FALSE(usage->beginEdit(1, 1)); // fixed: no editor
    // The selector covers channels 57 to 60, which are rows 0 to 3. Row 4 is channel 61 of the
    // other group, whose direction is still IN, so it must stay fixed.
    page->applyDirection5760(QStringLiteral("OUT"));
    for (int row = 0; row < 4; ++row) {
        EXPECT_FALSE(usage->typeCell(row)->isFixed());
        EXPECT_EQ(usage->item(row, 2)->text(), "OUT");
    }
    EXPECT_TRUE(usage->typeCell(4)->isFixed());
    ASSERT_TRUE(usage->beginEdit(1, 1));
    QComboBox* box = usage->typeCell(1)->editor();
    ASSERT_TRUE(box);
    box->setCurrentText(QStringLiteral("Digital"));
    emit box->textActivated(QStringLiteral("Digital"));
    // The direction cell follows the choice while the editor is still open, before the edit is
    // ended.
    EXPECT_EQ(usage->item(1, 2)->text(), "I/O");
    box->setCurrentText(QStringLiteral("Analog"));
    emit box->textActivated(QStringLiteral("Analog"));
    EXPECT_EQ(usage->item(1, 2)->text(), "OUT");
    box->setCurrentText(QStringLiteral("Digital"));
    emit box->textActivated(QStringLiteral("Digital"));
    // Ends the open editor, so that the next check reads the type from the table's item and not
    // from the box.
    usage->endAllEdits();
    EXPECT_EQ(usage->item(1, 1)->text(), "Digital");
    // Going back to IN overrides the user's Digital, because an input group allows no type but
    // Analog.
    page->applyDirection5760(QStringLiteral("IN"));
    EXPECT_EQ(usage->item(1, 1)->text(), "Analog");
    EXPECT_EQ(usage->item(1, 2)->text(), "IN");
    EXPECT_TRUE(usage->typeCell(1)->isFixed());
}

TEST_F(YarmidTest, OnlyAnOpenEditorMarksTheWindowModified)
{
    load();
    // Without this file the window would open as modified and the checks below could show nothing.
    ASSERT_TRUE(writeFile(iocFile(), section(1, "B1", "U3")));
    YarmidWindow* w = open();
    ASSERT_TRUE(w);
    VoltageWidget* page = w->voltageTabWidget->page(0);
    EXPECT_FALSE(w->isModified());
    // No editor is open in these three cells, so ending an edit there has nothing to take over and
    // must not count as a change.
    page->analogVoltageTable->endEdit(0, 1, true);
    page->voltageUsageTable->endEdit(0, 1, true);
    page->digitalVoltageTable->endEdit(0, 1, true);
    EXPECT_FALSE(w->isModified());
    ASSERT_TRUE(page->digitalVoltageTable->beginEdit(0, 1));
    // The value is the same as before; an edit that was open and is ended this way marks the
    // window modified even so.
    page->digitalVoltageTable->endEdit(0, 1, true);
    EXPECT_TRUE(w->isModified());
}

TEST_F(YarmidTest, ClosingSavesAsksOrDrops)
{
    load();
    // No file yet: written without asking.
    YarmidWindow* w = open();
    ASSERT_TRUE(w);
    // The window was modified from the start since there was no file, yet closing writes the
    // defaults without a question.
    w->close(true);
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_TRUE(pi->windows().isEmpty());
    const QByteArray saved = readAll(iocFile());
    EXPECT_TRUE(saved.startsWith("[VORA.1]\n"));

    // Modified with a file, answered No: the bytes stay.
    w = open();
    ASSERT_TRUE(w);
    // Sending the signal is enough to count as a change, even though the selector itself was not
    // moved.
    emit w->voltageTabWidget->page(0)->directionChannel5760ComboBox->textActivated(QStringLiteral("OUT"));
    EXPECT_TRUE(w->isModified());
    // The answer has to be set before close(), which asks within the call.
    prompter.answerButton(QVPrompter::No);
    w->close(true);
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts()[0].caption, "Yarmid");
    EXPECT_EQ(prompter.prompts()[0].text, "I/O Configuration of Application: 'A1' has been modified.\nDo you want "
                                          "to save the current I/O Configuration?");
    EXPECT_EQ(readAll(iocFile()), saved);

    // After the plug-in's project save a change is dropped on close, without a question.
    w = open();
    ASSERT_TRUE(w);
    QDomElement none;
    // The change is made after this save, so finding the old bytes at the end shows that it was
    // dropped and not written late.
    EXPECT_TRUE(static_cast<QViDatabasePersist*>(pi.get())->save(none));
    emit w->voltageTabWidget->page(0)->directionChannel6164ComboBox->textActivated(QStringLiteral("OUT"));
    EXPECT_TRUE(w->isModified());
    w->close(true);
    // The one prompt is the question from the step before; the count must not grow.
    EXPECT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(readAll(iocFile()), saved);
}

TEST_F(YarmidTest, HostRenamesReachOpenWindowsWithoutModifying)
{
    load();
    ASSERT_TRUE(writeFile(iocFile(), section(1, "B1", "U5", "Chan2850VoltageD=2.50\n")));
    YarmidWindow* w = open();
    ASSERT_TRUE(w);
    // The new names come first and the old ones second, and for parts a third list gives the
    // board. So B1 becomes B9, and U3 becomes U8 on B2 alone.
    host->notify(BoardIdsChanged, {{"B9"}, {"B1"}});
    host->notify(PartNamesChanged, {{"U8"}, {"U3"}, {"B2"}});
    // No event loop runs in the test, so posted events are delivered by hand; without this the
    // checks could run before the windows have taken the new names.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(w->isModified());
    EXPECT_EQ(w->findDevicePage(QStringLiteral("B1"), QStringLiteral("U5")), nullptr);
    VoltageWidget* renamed = w->findDevicePage(QStringLiteral("B9"), QStringLiteral("U5"));
    ASSERT_TRUE(renamed);
    // The renamed page is the same one with its stored 2.50 V, not a new page with the default
    // 3.30.
    EXPECT_EQ(renamed->digitalVoltageTable->item(1, 1)->text(), "2.50 V");
    EXPECT_TRUE(w->findDevicePage(QStringLiteral("B2"), QStringLiteral("U8")));
    EXPECT_EQ(w->voltageTabWidget->tabText(1), "B1 - U5"); // labels keep their first text
    // A board the application does not have renames nothing.
    host->notify(BoardIdsChanged, {{"B7"}, {"B2"}});
    // Here B7 is the new id and B2 the old one. The application does have B2, so it is the new id
    // that is looked up and missing.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(w->findDevicePage(QStringLiteral("B2"), QStringLiteral("U8")));
}

TEST_F(YarmidTest, DeleteAsksRemovesTheFileAndClosesWithoutSaving)
{
    load();
    // Neither file nor window: nothing asked.
    pi->slotDeleteIOC();
    EXPECT_TRUE(prompter.prompts().isEmpty());

    ASSERT_TRUE(writeFile(iocFile(), section(1, "B1", "U3")));
    YarmidWindow* w = open();
    ASSERT_TRUE(w);
    // An unsaved change is put in on purpose: if closing after the delete still saved or asked,
    // the file would be back or a third prompt would appear.
    emit w->voltageTabWidget->page(0)->directionChannel6164ComboBox->textActivated(QStringLiteral("OUT"));
    prompter.answerButton(QVPrompter::No);
    pi->slotDeleteIOC();
    // Answering No keeps both the file and the open window.
    EXPECT_TRUE(QFile::exists(iocFile()));
    EXPECT_EQ(pi->windows().size(), 1);

    prompter.answerButton(QVPrompter::Yes);
    pi->slotDeleteIOC();
    ASSERT_EQ(prompter.prompts().size(), 2);
    EXPECT_EQ(prompter.prompts()[1].text, "I/O Configuration of Application: 'A1' will be deleted.\nAre you sure "
                                          "you want to delete this I/O Configuration?");
    EXPECT_FALSE(QFile::exists(iocFile()));
    EXPECT_TRUE(pi->windows().isEmpty());
}

TEST_F(YarmidTest, NamedInterfaceChangesFiles)
{
    load();
    void* p = nullptr;
    ASSERT_EQ(pi->queryInterface(QStringLiteral("QViYarmid"), &p), 0);
    // The pointer came out as void*, so it must be cast to exactly the interface that was asked
    // for by name. A result of 0 from queryInterface means success, and the release() at the end
    // of the test gives the interface back.
    auto* yarmid = static_cast<QViYarmid*>(p);
    const QString file = work.filePath(QStringLiteral("n.ioc"));
    // U5 is on both B1 and B2, so a qualified operation has to tell the boards apart. The last two
    // records have an empty board name, for the removal that passes a null string.
    const QByteArray base = section(1, "B1", "U5") + section(2, "B2", "U5") + section(3, "", "U1") + section(4, "", "U2");

    struct Case {
        const char* name;
        std::function<bool(bool*)> op;
        bool answer;
        QString boards; // board.device of the records written, or "unchanged"
    };
    // A rename to an empty name or to the same name counts as no match: the answer is false and
    // the file is not rewritten. Removing the null string matches the records with an empty board,
    // as null and empty names are alike, and leaves B1.U5 and B2.U5.
    const Case cases[] = {
        {"rename to empty", [&](bool* w) { return yarmid->renameInNameLists(file, {"B1"}, {""}, w); }, false, "unchanged"},
        {"rename to itself", [&](bool* w) { return yarmid->renameInNameLists(file, {"B1"}, {"B1"}, w); }, false, "unchanged"},
        {"rename a board", [&](bool* w) { return yarmid->renameInNameLists(file, {"B1"}, {"B3"}, w); }, true,
         "B3.U5 B2.U5 .U1 .U2"},
        {"qualified rename", [&](bool* w) { return yarmid->renameQualifiedInNameLists(file, {"B2"}, {"U5"}, {"U6"}, w); },
         true, "B1.U5 B2.U6 .U1 .U2"},
        {"remove empty boards", [&](bool* w) { return yarmid->removeFromNameLists(file, {QString()}, w); }, true,
         "B1.U5 B2.U5"},
        {"remove a device", [&](bool* w) { return yarmid->removeQualifiedFromNameLists(file, {"B1"}, {"U5"}, w); },
         true, "B2.U5 .U1 .U2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(file, base));
        // Starts as false because the functions set it to true at most and never back, so a true
        // left from the case before would hide a missing write.
        bool written = false;
        EXPECT_EQ(c.op(&written), c.answer);
        EXPECT_EQ(written, c.answer);
        if (c.boards == QLatin1String("unchanged")) {
            // Comparing bytes also catches a needless rewrite, which would rename the sections S1
            // to S4 into VORA.n.
            EXPECT_EQ(readAll(file), base);
            continue;
        }
        IOCFileContentList records;
        ASSERT_TRUE(readIocFile(file, records));
        QStringList names;
        for (const IOCFileContent& r : records)
            names << r.board + QLatin1Char('.') + r.device;
        EXPECT_EQ(names.join(QLatin1Char(' ')), c.boards);
    }
    // A missing file: false, written left alone.
    bool written = true;
    EXPECT_FALSE(yarmid->removeFromNameLists(work.filePath(QStringLiteral("none.ioc")), {"B1"}, &written));
    EXPECT_TRUE(written);
    // Reset by hand for the check of the protected file below; the call in between passes a null
    // pointer, which must be accepted.
    written = false;
    EXPECT_FALSE(yarmid->removeFromNameLists(work.filePath(QStringLiteral("none.ioc")), {"B1"}, nullptr));
    // A file without write permission bits: matched, not written, bytes unchanged.
    ASSERT_TRUE(writeFile(file, base));
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    // The two results part here: the answer is true since a record matched, while written stays
    // false since the file was not replaced.
    EXPECT_TRUE(yarmid->renameInNameLists(file, {"B1"}, {"B3"}, &written));
    EXPECT_FALSE(written);
    EXPECT_EQ(readAll(file), base);
    yarmid->release();
}

TEST_F(YarmidTest, QvhostOpensTheEditorAndTheProjectSaveWritesTheFile)
{
    // The project goes to disk because the editor runs in a separate process this time; load() and
    // the in-process host are not used.
    const QString project = work.filePath(QStringLiteral("project/project.xml"));
    ASSERT_TRUE(writeFile(project, QStringLiteral("<QVProject current=\"A1\"><ProjectValue key=\"ApplicationsTitle\" "
                                                  "value=\"Apps\"/>%1<TestConfiguration id=\"A1\"><Application><Record "
                                                  "class=\"QVApplication\" id=\"A1\" cfg=\"A1\"><Options vora=\"yes\"/>"
                                                  "</Record></Application></TestConfiguration></QVProject>")
                                       .arg(QLatin1String(kBoards))
                                       .toUtf8()));
    const QString png = work.filePath(QStringLiteral("w.png"));
    QProcess qvhost;
    qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                 {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--quiet", "--action",
                  "Yarmid:OpenEditor", "--view-png", png, "--controls", "--layout", "--save",
                  work.filePath(QStringLiteral("project/p2.xml"))});
    ASSERT_TRUE(qvhost.waitForFinished(60000));
    // Both output streams are joined, so the searches below cover errors as well and a failure
    // shows the whole text.
    const QString out = QString::fromLocal8Bit(qvhost.readAllStandardOutput() + qvhost.readAllStandardError());
    ASSERT_EQ(qvhost.exitCode(), 0) << out.toStdString();
    // A new configuration must be saved without a question, since nobody is there to answer one.
    EXPECT_FALSE(out.contains(QStringLiteral("prompt:"))) << out.toStdString();
    EXPECT_TRUE(QFile::exists(png));
    // Every header and value whole, nothing on top of another.
    EXPECT_FALSE(out.contains(QStringLiteral("layout: "))) << out.toStdString();
    // The project is saved under another name, but the IOC file belongs in the folder of the
    // application beside the opened project. It must equal the reference file byte for byte.
    EXPECT_EQ(readAll(projectPath + QStringLiteral("/A1/A1.ioc")),
              readAll(QStringLiteral(QV_SOURCE_DIR "/data/new_three_devices.ioc")));
}

// Three devices of boards with long ids, as qvhost opens the editor: every tab shows its board and
// device whole, once the scrolling bar shows it (none elided), and the editor stays within its
// screen (the layout table opens it with 45 devices of longer names).
TEST_F(YarmidTest, QvhostShowsTheTabsOfThreeLongBoardNamesWhole)
{
    const QString project = work.filePath(QStringLiteral("project/project.xml"));
    ASSERT_TRUE(writeFile(
        project, QByteArray("<QVProject current=\"A1\"><ProjectValue key=\"ApplicationsTitle\" value=\"Apps\"/>"
                            "<Board id=\"MAINBOARD_REV_C_0042\"><Part name=\"U3_VORA_CHANNELS\" model=\"v\" vora=\"yes\"/></Board>"
                            "<Board id=\"BACKPLANE_REV_B_0017\"><Part name=\"U5_VORA_CHANNELS\" model=\"v\" vora=\"yes\"/></Board>"
                            "<Board id=\"POWERSTAGE_REV_A_09\"><Part name=\"U9_VORA_CHANNELS\" model=\"v\" vora=\"yes\"/></Board>"
                            "<TestConfiguration id=\"A1\"><Application><Record class=\"QVApplication\" id=\"A1\" "
                            "cfg=\"A1\"><Options vora=\"yes\"/></Record></Application></TestConfiguration></QVProject>")));
    QProcess qvhost;
    qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                 {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--quiet", "--action",
                  "Yarmid:OpenEditor", "--view-png", work.filePath(QStringLiteral("w.png")), "--controls", "--layout"});
    ASSERT_TRUE(qvhost.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(qvhost.readAllStandardOutput() + qvhost.readAllStandardError());
    ASSERT_EQ(qvhost.exitCode(), 0) << out.toStdString();
    // Shows that the tab widget was really listed; without it, missing layout lines could also
    // mean that no editor opened.
    EXPECT_TRUE(out.contains(QStringLiteral("control: voltageTabWidget"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("layout: "))) << out.toStdString();
}

} // namespace
