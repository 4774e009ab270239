// The I/O pins page in an owner dialog against the host stand-in: the form, loading and storing
// the settings, typed numbers, TAP switching, the control rules, and "&Apply Now" from end to
// end with fakeexec as the instrument's "ExecBcu" utility.
#include <lisvard/qvapplication.h>
#include <qvframework/qvappdlg.h>
#include <qvframework/qvappiopinsdialog.h>
#include <qvframework/qvplugin.h>
#include <qvhost/host.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace qvio;

// A Qt message handler is a plain function pointer and cannot carry state, so the captured texts
// have to sit at namespace scope. They outlive a single test, which is why the list is cleared
// before use.
QStringList g_messages;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_messages << text;
}

// Adds nothing to QVAppDlg but its inherited constructors. Given a record and a settings map, it
// shows which of the two storeSettings() writes to.
class Dlg : public QVAppDlg {
public:
    using QVAppDlg::QVAppDlg;
};

// Builds the page inside a complete owner dialog for each test. The page works directly on block
// and record, so a test can change a word behind its back, ask it to refresh, and later read the
// outcome from the same objects.
class IOPinsPage : public ::testing::Test {
protected:
    // The host must be filled and its create hook installed before the page is built and wired. An
    // ASSERT that fails here skips the test body but not TearDown(), which therefore has to cope
    // with a half-built fixture.
    void SetUp() override
    {
        host = std::make_unique<QVHost>();
        host->setProjectPath(work.path());
        qvhost::Instrument qv1;
        qv1.name = QStringLiteral("QV1");
        qv1.kinds = QStringList{QStringLiteral("Tester")};
        qv1.address = QStringLiteral("usb:1");
        qv1.executables.insert(QStringLiteral("ExecBcu"), {QStringLiteral(QV_BINARY_DIR "/bin/fakeexec"), QString()});
        host->addInstrument(qv1);
        // A copy of QV1, so kind and address stay valid and only the program path leads nowhere.
        // "Gone" is thus found like any instrument, and the failure comes from starting its
        // program.
        qvhost::Instrument missing = qv1;
        missing.name = QStringLiteral("Gone");
        missing.executables[QStringLiteral("ExecBcu")].path = work.filePath(QStringLiteral("no-such-program"));
        host->addInstrument(missing);
        // The two entries that the Apply test expects in the execution log depend on this value.
        host->setInstrumentValue(QStringLiteral("ShowOutput"), QStringLiteral("yes"));
        __QViInstallCreateHook__(host->hostManager(), &QVHost::createProc);
        // The service comes back through an untyped pointer, so the cast below must name the same
        // interface as the requested string. The reference obtained here is given back in
        // TearDown().
        void* p = nullptr;
        ASSERT_EQ(host->service(QStringLiteral("QViInstrument"), &p), QVInterface::QViResultOk);
        instrument = static_cast<QViInstrument*>(p);

        // The owner: an execution dialog with OK and Cancel and the "I/O Pins" tab.
        owner = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(owner.get());
        auto* tabs = new QTabWidget(owner.get());
        layout->addWidget(tabs);
        auto* tab = new QWidget;
        tabs->addTab(tab, QStringLiteral("I/O Pins"));
        // The page is a child of the tab and so belongs to owner. It must not be deleted
        // separately, and the page pointer dangles once owner is reset.
        page = new QVAppIOPinsDialog(tab, "m_pIOPinsPage", 0);
        (new QVBoxLayout(tab))->addWidget(page);
        ok = new QPushButton(QStringLiteral("OK"), owner.get());
        ok->setObjectName(QStringLiteral("btnOK"));
        cancel = new QPushButton(QStringLiteral("Cancel"), owner.get());
        cancel->setObjectName(QStringLiteral("btnCancel"));
        layout->addWidget(ok);
        layout->addWidget(cancel);

        // The page keeps this pointer and writes its edits into the fixture's block. Tests that
        // fill the block directly call showAllTapsState() afterwards to bring the widgets into
        // line.
        page->setTapSettings(&block);
        page->setInstrumentInterface(instrument);
        page->setDialogButtons(ok, cancel);
        page->setApplication(&record);
        page->setInstrumentKind(QStringLiteral("Tester"));
        // The name is given as shown to a user, with the address in brackets. It still leads to
        // the instrument registered as plain "QV1", whose address then appears in the command as
        // -ausb:1.
        page->setInstrumentName(QStringLiteral("QV1 [usb:1]"));
        page->setWorkingDir(work.path());
        page->setMaxTaps(4);
    }
    // Tears down in dependency order: first the page, which uses the instrument and the services,
    // then the test's own reference, then the hook into the host. Only after that can the
    // reference count be expected to be 0, and it must be checked while the host still exists.
    void TearDown() override
    {
        owner.reset();
        // The pointer is still null if SetUp() stopped before the service was obtained.
        if (instrument)
            instrument->release();
        __QViInstallCreateHook__(nullptr, nullptr);
        // The environment belongs to the whole process, so a script left set here would also steer
        // fakeexec in later tests.
        qunsetenv("QV_FAKEEXEC_RECORD");
        qunsetenv("QV_FAKEEXEC_SCRIPT");
        EXPECT_EQ(host->outstandingReferences(), 0);
        host.reset();
    }
    // Takes the TAP number as shown to the user, 1 to 4, while the array starts at 0. The read
    // words are left alone, so a test can tell whether a run filled them.
    void setTap(int tap, std::uint32_t flags, std::int32_t control, std::int32_t data)
    {
        block.tap[tap - 1].word[WordFlags] = static_cast<std::int32_t>(flags);
        block.tap[tap - 1].word[WordWriteControl] = control;
        block.tap[tap - 1].word[WordWriteData] = data;
    }
    // Reduces the host's call log to the process service and cuts away everything up to and
    // including "QViMainProcess::". An entry ending in "QViMainProcess::start(1,...)" becomes
    // "start(1,...)", in the original order.
    QStringList processCalls() const
    {
        QStringList list;
        for (const QString& c : host->calls())
            if (c.contains(QLatin1String("QViMainProcess::")))
                list << c.section(QStringLiteral("QViMainProcess::"), 1);
        return list;
    }
    // The state after a finished run: nothing running and all three buttons usable again. It holds
    // only while some TAP still reads or writes, because Apply is off otherwise.
    void expectIdle()
    {
        EXPECT_FALSE(page->isRunning());
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_TRUE(page->ApplyButton->isEnabled());
    }

    // QApplication keeps references to argc and argv, so both are declared before it and outlive
    // it. The application in turn precedes the members that own widgets, since members are
    // destroyed in reverse order and widgets need a living application.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication qapp{argc, argv};
    QTemporaryDir work;
    std::unique_ptr<QVHost> host;
    QViInstrument* instrument = nullptr;
    QVApplication record{QStringLiteral("A1")};
    // A default block already has HeaderIoEnabled set. That is why the tests can run I/O without
    // touching that bit, and one case below has to clear it.
    InstrSettings block;
    std::unique_ptr<QDialog> owner;
    QVAppIOPinsDialog* page = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

TEST_F(IOPinsPage, TheFormAndItsPlaceholderSlots)
{
    // The bare form, without the page class on top, so that its own slots run and not the page's.
    QVAppIOPinsForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("I/O Pins"));
    EXPECT_EQ(form.objectName(), QStringLiteral("QVAppIOPinsForm"));
    EXPECT_EQ(form.buttonGroup19->title(), QStringLiteral("Parallel I/O Pins"));
    EXPECT_EQ(form.IOAllTaps->text(), QStringLiteral("All TAPs"));
    EXPECT_EQ(form.textLabelTap->text(), QStringLiteral("TAP:"));
    EXPECT_EQ(form.UseWriteIO->text(), QStringLiteral("Write I/O:"));
    EXPECT_EQ(form.UseReadIO->text(), QStringLiteral("Read I/O:"));
    EXPECT_EQ(form.textLabelControl->text(), QStringLiteral("Control:"));
    EXPECT_EQ(form.textLabelData->text(), QStringLiteral("Data:"));
    EXPECT_EQ(form.ApplyButton->text(), QStringLiteral("&Apply Now"));
    EXPECT_EQ(form.ApplyButton->shortcut(), QKeySequence(QStringLiteral("Alt+A")));
    EXPECT_EQ(form.IOTapNr->minimum(), 1);
    EXPECT_EQ(form.IOTapNr->maximum(), 4);
    EXPECT_EQ(form.IOTapNr->value(), 1);
    // Looks the widgets up by object name, which is independent of the member pointers used above.
    for (const char* name : {"buttonGroup19", "IOAllTaps", "IOTapNr", "UseWriteIO", "WriteIOControl", "WriteIOData",
                             "UseReadIO", "ReadIOControl", "ReadIOData", "ApplyButton"})
        EXPECT_NE(form.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;

    // The form's own slots only warn, each under its own name.
    const QtMessageHandler old = qInstallMessageHandler(keepMessage);
    // Each step below changes a widget from its initial state, because setChecked() and setValue()
    // emit no change signal when the value stays the same. The order of the steps is the order of
    // the expected messages.
    g_messages.clear();
    form.ApplyButton->click();
    form.IOAllTaps->setChecked(true);
    form.IOTapNr->setValue(2);
    form.UseReadIO->setChecked(true);
    form.UseWriteIO->setChecked(true);
    // The previous handler is restored before the comparison, so a failing check and later Qt
    // messages go to the normal output again.
    qInstallMessageHandler(old);
    EXPECT_EQ(g_messages, (QStringList{"QVAppIOPinsForm::OnApplyNow(): Not implemented yet",
                                       "QVAppIOPinsForm::OnIOAllTaps(): Not implemented yet",
                                       "QVAppIOPinsForm::OnIOTapNr(): Not implemented yet",
                                       "QVAppIOPinsForm::OnUseReadIO(): Not implemented yet",
                                       "QVAppIOPinsForm::OnUseWriteIO(): Not implemented yet"}));

    // The page: Apply off, read edits in the page's background, owner is the parent.
    EXPECT_EQ(page->objectName(), QStringLiteral("m_pIOPinsPage"));
    // The default block has no TAP that reads or writes, so there is nothing to apply.
    EXPECT_FALSE(page->ApplyButton->isEnabled());
    EXPECT_EQ(page->ReadIOControl->palette().color(QPalette::Base), page->palette().color(QPalette::Window));
    EXPECT_EQ(page->ReadIOData->palette().color(QPalette::Base), page->palette().color(QPalette::Window));
    EXPECT_EQ(page->owner, page->parentWidget());
    page->setMaxTaps(2);
    EXPECT_EQ(page->IOTapNr->maximum(), 2);
}

// Covers words above the signed 32-bit range, older signed texts and unreadable texts. Each must
// reach the block as the right bit pattern and go back to the record as unsigned decimal.
TEST_F(IOPinsPage, SettingsLoadAndStoreEveryWordUnchanged)
{
    record.setExecParamValue(QStringLiteral("IoPerTap"), QStringLiteral("1"));
    record.setExecParamValue(QStringLiteral("TapInfo1.IoPinWCtrl"), QStringLiteral("2147483648"));
    record.setExecParamValue(QStringLiteral("TapInfo1.IoPinWData"), QStringLiteral("4294967295"));
    // 2048 is the write flag alone; the 6144 of TAP 2 is 2048 + 4096, write and read together.
    record.setExecParamValue(QStringLiteral("TapInfo1.Flags"), QStringLiteral("2048"));
    record.setExecParamValue(QStringLiteral("TapInfo1.UseIoRead"), QStringLiteral("1")); // the flags decide
    record.setExecParamValue(QStringLiteral("TapInfo2.Flags"), QStringLiteral("6144"));
    record.setExecParamValue(QStringLiteral("TapInfo3.IoPinRCtrl"), QStringLiteral("-2147483648")); // older, signed
    record.setExecParamValue(QStringLiteral("TapInfo4.IoPinRData"), QStringLiteral("junk"));
    // A preset value shows that the unreadable text really stores 0 and does not merely leave the
    // word as it was.
    block.tap[3].word[WordReadData] = 77;
    page->loadSettings();

    EXPECT_TRUE(word(block.header[0]) & HeaderIoPerTap);
    EXPECT_EQ(word(block.tap[0].word[WordWriteControl]), 0x80000000u);
    EXPECT_EQ(word(block.tap[0].word[WordWriteData]), 0xFFFFFFFFu);
    EXPECT_EQ(tapFlags(block, 1), TapWriteIo);
    EXPECT_EQ(tapFlags(block, 2), TapWriteIo | TapReadIo);
    EXPECT_EQ(word(block.tap[2].word[WordReadControl]), 0x80000000u);
    EXPECT_EQ(block.tap[3].word[WordReadData], 0);
    // Shown: per TAP, TAP 1.
    EXPECT_FALSE(page->IOAllTaps->isChecked());
    // Control word 0x80000000 has only its top bit set, so the text is a 1 followed by 31 zeros.
    EXPECT_EQ(page->WriteIOControl->text(), QStringLiteral("0b1") + QString(31, QLatin1Char('0')));
    EXPECT_TRUE(page->UseWriteIO->isChecked());
    EXPECT_FALSE(page->UseReadIO->isChecked());
    EXPECT_TRUE(page->WriteIOControl->isEnabled());
    EXPECT_FALSE(page->ReadIOControl->isEnabled());
    EXPECT_TRUE(page->ApplyButton->isEnabled());
    // Showing the values stored nothing back.
    EXPECT_EQ(tapFlags(block, 2), TapWriteIo | TapReadIo);

    page->storeSettings();
    const QMap<QString, QString> p = record.execParams();
    EXPECT_EQ(p.value("IoPerTap"), "1");
    EXPECT_EQ(p.value("TapInfo1.IoPinWCtrl"), "2147483648");
    EXPECT_EQ(p.value("TapInfo1.IoPinWData"), "4294967295");
    // UseIoWrite and UseIoRead are derived from the flags when storing. The contradicting
    // UseIoRead "1" given for TAP 1 is therefore replaced by "0".
    EXPECT_EQ(p.value("TapInfo1.UseIoWrite"), "1");
    EXPECT_EQ(p.value("TapInfo1.UseIoRead"), "0");
    EXPECT_EQ(p.value("TapInfo2.UseIoRead"), "1");
    EXPECT_EQ(p.value("TapInfo2.Flags"), "6144");
    // The word loaded from "-2147483648" is written back in the unsigned form, so loading and
    // storing once converts an older record.
    EXPECT_EQ(p.value("TapInfo3.IoPinRCtrl"), "2147483648");
    EXPECT_EQ(p.value("TapInfo4.IoPinRData"), "0");
    EXPECT_EQ(p.value("TapInfo4.Flags"), "0");

    // A second page reads back the same words.
    InstrSettings again;
    // A page without parent, instrument or buttons is enough for loading; it needs only a block to
    // fill and an application record to read.
    QVAppIOPinsDialog second;
    second.setTapSettings(&again);
    second.setApplication(&record);
    second.loadSettings();
    for (int t = 0; t < 4; ++t)
        for (int w : {1, 6, 7, 8, 9})
            EXPECT_EQ(again.tap[t].word[w], block.tap[t].word[w]) << "TAP " << t + 1 << " word " << w;

    // Through an execution dialog in tester mode the settings go to its map, not the record.
    QVSettingsMap map;
    Dlg tester(&record, &map);
    page->setExecDialog(&tester);
    // Checking the box clears the per-TAP header bit, so the next store produces a value that
    // differs from the record. The "1" still in the record afterwards proves that only the map was
    // written.
    page->IOAllTaps->setChecked(true);
    page->storeSettings();
    EXPECT_EQ(map.value("IoPerTap"), "0");
    EXPECT_EQ(map.value("TapInfo1.IoPinWCtrl"), "2147483648");
    EXPECT_EQ(record.execParamValue("IoPerTap"), "1");
}

TEST_F(IOPinsPage, TypedNumbers)
{
    // Prefixes select the base as in C: 0b binary, 0x hexadecimal, a leading 0 octal. Text without
    // a readable number gives 0.
    const std::pair<const char*, std::int32_t> typed[] = {{"0b101", 5}, {"5", 5}, {"0x5", 5}, {"05", 5}, {"zz", 0}, {"0b11111", 31}};
    // With one set for all TAPs a single store must reach all four, which the inner loop relies
    // on.
    page->IOAllTaps->setChecked(true);
    for (const auto& [text, value] : typed) {
        page->WriteIOControl->setText(QLatin1String(text));
        page->WriteIOData->setText(QLatin1String(text));
        page->storeValues();
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(block.tap[t].word[WordWriteControl], value) << text;
            EXPECT_EQ(block.tap[t].word[WordWriteData], value) << text;
        }
        // Showing the values again rewrites the typed text in the page's own binary form, so "5",
        // "0x5" and "05" all turn into "0b0101".
        page->showTapValues();
        EXPECT_EQ(page->WriteIOControl->text(), numberText(static_cast<std::uint32_t>(value))) << text;
    }
}

// The page keeps the TAP it shows in currentTap. On a switch the widgets must be stored under the
// old number before the new TAP is shown; in the other order the edits would land in the wrong
// TAP.
TEST_F(IOPinsPage, SwitchingTheTapStoresIntoTheTapShownBefore)
{
    setTap(2, TapReadIo, 9, 10);
    block.header[0] |= static_cast<std::int32_t>(HeaderIoPerTap);
    page->showAllTapsState();
    EXPECT_FALSE(page->IOAllTaps->isChecked());
    // isVisibleTo() asks whether the widget would show if the page did, so it works here although
    // the owner window was never shown.
    EXPECT_TRUE(page->IOTapNr->isVisibleTo(page));
    // TAP 2 reads: Apply is on although TAP 1 (shown) does nothing.
    EXPECT_TRUE(page->ApplyButton->isEnabled());

    page->UseWriteIO->setChecked(true);
    EXPECT_TRUE(page->WriteIOControl->isEnabled());
    page->WriteIOControl->setText(QStringLiteral("0b11"));
    page->WriteIOData->setText(QStringLiteral("0x10"));
    // Changing the number is what triggers the store: TAP 1 receives 0b11 = 3 and 0x10 = 16, then
    // the 9 and 10 of TAP 2 appear as 0b1001 and 0b1010.
    page->IOTapNr->setValue(2);
    EXPECT_EQ(tapFlags(block, 1), TapWriteIo);
    EXPECT_EQ(block.tap[0].word[WordWriteControl], 3);
    EXPECT_EQ(block.tap[0].word[WordWriteData], 16);
    EXPECT_EQ(page->currentTap, 2);
    EXPECT_EQ(page->WriteIOControl->text(), QStringLiteral("0b1001"));
    EXPECT_EQ(page->WriteIOData->text(), QStringLiteral("0b1010"));
    EXPECT_FALSE(page->UseWriteIO->isChecked());
    EXPECT_TRUE(page->UseReadIO->isChecked());
    EXPECT_FALSE(page->WriteIOControl->isEnabled());
    EXPECT_TRUE(page->ReadIOControl->isEnabled());
    EXPECT_EQ(tapFlags(block, 2), TapReadIo); // untouched by the switch

    // Only the shown TAP does something and its boxes are cleared: Apply goes off... 
    page->IOTapNr->setValue(1);
    // Going back to TAP 2 on the next line stores the cleared box into TAP 1. After that TAP 2's
    // read box is the last thing keeping Apply on.
    page->UseWriteIO->setChecked(false);
    page->IOTapNr->setValue(2);
    page->UseReadIO->setChecked(false);
    EXPECT_EQ(tapFlags(block, 1), 0u);
    EXPECT_FALSE(page->ApplyButton->isEnabled());
    // ...and on again with a box of the shown TAP.
    page->UseWriteIO->setChecked(true);
    EXPECT_TRUE(page->ApplyButton->isEnabled());

    // "All TAPs" hides the TAP choice and stores one set for all four.
    page->WriteIOControl->setText(QStringLiteral("7"));
    // TAP 2 is shown at this moment, with write checked and control 7. Its values become the
    // common set, so the other three TAPs take over both.
    page->IOAllTaps->setChecked(true);
    EXPECT_FALSE(page->IOTapNr->isVisibleTo(page));
    EXPECT_FALSE(page->textLabelTap->isVisibleTo(page));
    EXPECT_FALSE(word(block.header[0]) & HeaderIoPerTap);
    for (int t = 1; t <= 4; ++t) {
        EXPECT_EQ(tapFlags(block, t), TapWriteIo) << t;
        EXPECT_EQ(block.tap[t - 1].word[WordWriteControl], 7) << t;
    }
}

// Follows one click through both runs, write first and then read, up to the result file, the
// widgets and the stored settings.
TEST_F(IOPinsPage, ApplyNowRunsWriteThenReadAndShowsTheResults)
{
    const QString recordFile = work.filePath(QStringLiteral("runs.txt"));
    const QString script = work.filePath(QStringLiteral("script.txt"));
    QFile s(script);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    // The doubled backslashes put the two characters \n into the script, which keeps the whole
    // write command on one script line. Only the last one is a real line end.
    s.write("write iopins.dat ioctrl1=0x1F\\niodata1=7\\nioctrl3=2\\niodata2=0x80000000\\n\n");
    s.close();
    qputenv("QV_FAKEEXEC_RECORD", QFile::encodeName(recordFile));
    qputenv("QV_FAKEEXEC_SCRIPT", QFile::encodeName(script));

    block.header[0] |= static_cast<std::int32_t>(HeaderIoPerTap);
    // The second -L number stays unset, so half of the first is used and the commands carry
    // -L10,5.
    block.header[4] = 10;
    setTap(1, TapWriteIo | TapReadIo, 5, 3);
    setTap(2, 0, 0, 0);
    // The same pair as TAP 1, so both share one option, -uo5,3,13. Only TAP 1 also reads, hence
    // -ui,1 in the second run.
    setTap(3, TapWriteIo, 5, 3);
    // Of these parameters only -nr reaches the two commands; -tck and its number do not appear
    // there.
    page->setOtherParams(QStringLiteral(" -tck 5 -nr"));
    page->showAllTapsState();
    owner->show();
    ASSERT_TRUE(page->ApplyButton->isEnabled());

    // The click returns while the first run is still going, so the locked state can be checked
    // before any event of the process is handled.
    page->ApplyButton->click();
    EXPECT_TRUE(page->isRunning());
    EXPECT_FALSE(page->ApplyButton->isEnabled());
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    page->updateControls(); // the owner refreshing the page does not re-enable Apply
    EXPECT_FALSE(page->ApplyButton->isEnabled());
    EXPECT_FALSE(owner->close()); // the window cannot be closed meanwhile
    EXPECT_TRUE(owner->isVisible());

    ASSERT_TRUE(host->waitForJobs(60000));

    const QString bcu = QStringLiteral(QV_BINARY_DIR "/bin/fakeexec");
    const QString write = bcu + QStringLiteral(" -ausb:1 -M -L10,5 -uo5,3,13 -nr");
    const QString read = bcu + QStringLiteral(" -ausb:1 -M -L10,5 -ui,1 -nr");
    // The 1 directly before ProcessReady is the mark that Qt's SLOT() macro puts in front of a
    // slot signature. The receiver is registered again before each of the two starts.
    const QString slot = QStringLiteral("setReceiver(1,1ProcessReady( QVmJob *, const QString &, int ))");
    EXPECT_EQ(processCalls(), (QStringList{slot, "start(1," + work.path() + "," + write + ",true)", slot,
                                           "start(1," + work.path() + "," + read + ",true)"}));
    QFile runs(recordFile);
    ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
    // The temporary directory may be reached through a symbolic link, while a process reports its
    // resolved directory, so the expected path is resolved too.
    const QString cwd = QStringLiteral("cwd=") + QDir(work.path()).canonicalPath();
    EXPECT_EQ(QString::fromLocal8Bit(runs.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{cwd, "arg=-ausb:1", "arg=-M", "arg=-L10,5", "arg=-uo5,3,13", "arg=-nr", "end", cwd,
                           "arg=-ausb:1", "arg=-M", "arg=-L10,5", "arg=-ui,1", "arg=-nr", "end"}));

    // The read words of TAPs 1 to 4, the shown TAP's texts, the controls and the stored settings.
    EXPECT_EQ(block.tap[0].word[WordReadControl], 31);
    EXPECT_EQ(block.tap[0].word[WordReadData], 7);
    // TAPs 2 and 3 have no read flag, yet their words are filled: the result file decides what is
    // taken over, not the flags.
    EXPECT_EQ(block.tap[2].word[WordReadControl], 2);
    EXPECT_EQ(word(block.tap[1].word[WordReadData]), 0x80000000u);
    EXPECT_EQ(page->ReadIOControl->text(), QStringLiteral("0b11111"));
    EXPECT_EQ(page->ReadIOData->text(), QStringLiteral("0b0111"));
    expectIdle();
    EXPECT_EQ(record.execParamValue(QStringLiteral("TapInfo1.IoPinRCtrl")), QStringLiteral("31"));
    EXPECT_EQ(record.execParamValue(QStringLiteral("TapInfo2.IoPinRData")), QStringLiteral("2147483648"));
    EXPECT_EQ(record.execParamValue(QStringLiteral("IoPerTap")), QStringLiteral("1"));
    EXPECT_EQ(host->logPage(QStringLiteral("Execution Log")).size(), 2); // ShowOutput "yes": the two ends
    EXPECT_TRUE(owner->close());
}

// Each case spoils one precondition of a run. Apply must then leave no job behind, keep the
// buttons usable and take nothing from the result file.
TEST_F(IOPinsPage, NothingRunsYetThePageStaysUsable)
{
    owner->show();
    setTap(1, TapWriteIo | TapReadIo, 1, 2);
    page->showAllTapsState();
    struct Case {
        const char* name;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {"no process service", [&] { host->refuseService(QStringLiteral("QViMainProcess")); }},
        {"header bit 28 clear", [&] { block.header[0] &= ~static_cast<std::int32_t>(HeaderIoEnabled); }},
        {"no instrument name", [&] { page->setInstrumentName(QString()); }},
        {"the utility cannot be started", [&] { page->setInstrumentName(QStringLiteral("Gone")); }},
    };
    // A result file left from an earlier run. If a failed Apply still read it, TAP 1's control
    // word would become 9 and the check for 0 below would catch it.
    QFile stale(resultFileName(work.path()));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("ioctrl1=9\n");
    stale.close();
    for (const Case& c : cases) {
        c.setUp();
        page->ApplyButton->click();
        EXPECT_FALSE(page->isRunning()) << c.name;
        EXPECT_TRUE(cancel->isEnabled()) << c.name;
        EXPECT_TRUE(ok->isEnabled()) << c.name;
        EXPECT_TRUE(page->ApplyButton->isEnabled()) << c.name;
        EXPECT_EQ(block.tap[0].word[WordReadControl], 0) << c.name; // no run: no result read
        // The settings are stored even when nothing can be started: 6144 is write and read for TAP
        // 1. The first case proves the storing; the later ones show that the value survives.
        EXPECT_EQ(record.execParamValue(QStringLiteral("TapInfo1.Flags")), QStringLiteral("6144")) << c.name;
        EXPECT_EQ(host->activeJobs(), 0) << c.name;
        // Undoes all three kinds of change whichever case has just run, so the next case again has
        // exactly one thing wrong.
        host->refuseService(QStringLiteral("QViMainProcess"), false);
        block.header[0] |= static_cast<std::int32_t>(HeaderIoEnabled);
        page->setInstrumentName(QStringLiteral("QV1"));
    }
    EXPECT_TRUE(owner->close());
}

} // namespace
