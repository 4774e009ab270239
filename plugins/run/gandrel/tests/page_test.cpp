// The generation page through the host stand-in and the scripted prompter, as the host's wizard
// drives it; the associated flash application chooser; the forms' widget trees, and the page as
// qvhost shows it.
#include "gandreltestsupport.h"

#include <qvappflashplayerelementswizard.h>

#include <qvframework/qvappwizardpage.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaMethod>
#include <QProcess>
#include <QPushButton>

using namespace gandrel;

namespace {

// Drives the generation page as a wizard would: a test opens it with newApplication or
// modifyApplication, fills it, stores with applyPage, then ends with acceptApplication or
// rejectApplication. Widgets are found by object name through child, so renaming one in the form
// breaks these tests.
class PageTest : public runnertest::RunnerPageTest<HostTest> {
protected:
    QStringList operations()
    {
        // Keeps the row order of the list box, so a comparison with the result checks the sorting
        // as well as the names.
        QStringList list;
        auto* box = child<QListWidget>("operationsListBox");
        for (int i = 0; i < box->count(); ++i)
            list.append(box->item(i)->text());
        return list;
    }
    // Presses "..." with the folder as the user's choice.
    void browse(const QString& folder)
    {
        // The answer has to be queued before the click: click() runs the connected slot directly,
        // and the page asks for the folder inside that call.
        prompter.answerFile(folder);
        child<QPushButton>("browseButton")->click();
    }
    QString value(const QString& id, const char* key)
    {
        // Reads through the plug-in's interface instead of the widgets. While a page is open the
        // working copy stands under the id, so this shows what applyPage has stored even before
        // the application is accepted.
        return held<QViAppCreate>("QViAppCreate")->applicationValue(id, {}, QString::fromLatin1(key));
    }

};

// The whole path of a new application: open, choose a folder, store, accept, and then a second
// store that must be refused because accepting has ended the edit.
TEST_F(PageTest, NewStoreAcceptKeepsTheRecord)
{
    // The names are picked for their order and their endings. In plain character order "B" would
    // come before "a", so the expected a, B shows that case is ignored in sorting.
    // "c.Senthik.senthik" loses only its lower-case ending and stays "c.Senthik". The helper also
    // writes App.gen, which the page has to find from the folder's name.
    const QString folder = flashFolder("App", {{"B.senthik", senthikText(nullptr, "Program", nullptr, nullptr, nullptr)},
                                               {"a.senthik", senthikText("common.inc", "Erase", nullptr, nullptr, nullptr)},
                                               {"c.Senthik.senthik", "x"}});
    // The configuration must exist before newApplication; without it the page stays idle and
    // browsing or storing does nothing.
    host->createTestConfiguration("App");
    page->newApplication("App", QString());
    EXPECT_FALSE(child<QLineEdit>("GENlineEdit")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>("cbUseConFile")->isEnabled());

    browse(folder);
    // a before B; ".senthik" removed wherever it stands (case-sensitive).
    EXPECT_EQ(operations(), (QStringList{"a", "B", "c.Senthik"}));
    EXPECT_EQ(child<QLineEdit>("senthikPathLineEdit")->text(), folder);
    EXPECT_EQ(child<QLineEdit>("GENlineEdit")->text(), folder + "/App.gen");
    EXPECT_FALSE(child<QLineEdit>("GENlineEdit")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>("cbUseConFile")->isEnabled()); // no CON file
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts()[0].kind, QVPrompter::Prompt::Directory);
    EXPECT_EQ(prompter.prompts()[0].caption, "Choose Flash Applications directory");

    // Storing writes the widgets' values into the record and accepting then keeps that record, so
    // the order of these two calls matters.
    EXPECT_TRUE(page->applyPage("App"));
    page->acceptApplication("App");
    auto* record = dynamic_cast<QVApplication*>(host->record("App"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getClassName(), "AppFlashPlayer");
    // All three files count, even the one that holds just "x" and describes no operation.
    EXPECT_EQ(record->getSenthikFileList().size(), 3);
    EXPECT_EQ(value("App", "SenthikFilePath"), folder);
    // The page is idle again: storing does nothing.
    EXPECT_FALSE(page->applyPage("App"));
}

// Covers both ways to cancel: an edit must bring back the very object that was there before, and a
// new application must leave no record behind.
TEST_F(PageTest, CancelPutsTheStoredRecordBackOrLeavesNone)
{
    const QString folder = flashFolder("flash1", {{"a.senthik", senthikText(nullptr, "A", nullptr, nullptr, nullptr)}});
    const QString id = create("Flash", folder);
    // Kept to compare object identity. The stored record has to survive the edit, since rejecting
    // must put back this same pointer and not an equal copy.
    QViApplication* original = host->record(id);
    page->modifyApplication(id);
    EXPECT_NE(host->record(id), original); // the working copy stands in its place
    EXPECT_EQ(operations(), QStringList{"a"});
    EXPECT_EQ(child<QLineEdit>("GENlineEdit")->text(), folder + "/flash1.gen");
    page->rejectApplication(id);
    EXPECT_EQ(host->record(id), original);

    host->createTestConfiguration("New");
    page->newApplication("New", QString());
    // The new record is already in the host while the page is open, so rejecting has to take it
    // out again; the null lookup below checks that.
    ASSERT_NE(host->record("New"), nullptr);
    page->rejectApplication("New");
    EXPECT_EQ(host->record("New"), nullptr);
}

// Three failed stores in a row on one open page, each stopped by a different condition: no folder
// chosen, no GEN file in the folder, and a GEN file of zero bytes.
TEST_F(PageTest, StoreReportsWhatIsMissing)
{
    const QString noGen = flashFolder("nogen", {}, false);
    const QString emptyGen = flashFolder("empty", {}, false);
    // A file that exists but is empty must give "Incorrect GEN File", while the folder without any
    // file gives "Cannot read GEN File".
    ASSERT_TRUE(writeFile(emptyGen + "/empty.gen", ""));
    host->createTestConfiguration("App");
    page->newApplication("App", QString());

    EXPECT_FALSE(page->applyPage("App"));
    // The record is unchanged: no folder, no GEN file.
    EXPECT_EQ(value("App", "GenFileName"), "");
    EXPECT_EQ(value("App", "SenthikFilePath"), "");

    browse(noGen);
    EXPECT_FALSE(page->applyPage("App"));
    browse(emptyGen);
    EXPECT_FALSE(page->applyPage("App"));
    // The values were stored before the test of the GEN file.
    EXPECT_EQ(value("App", "SenthikFilePath"), emptyGen);
    // A store that returns false can still have changed the working copy. Callers must therefore
    // reject to get rid of the values, as the end of this test does.
    EXPECT_EQ(value("App", "GenFileName"), emptyGen + "/empty.gen");

    QStringList shown;
    // The prompter also records the two directory choices made by browse, so only the message
    // boxes are picked out; three of them must remain, in the order of the failed stores.
    for (const QVPrompter::Prompt& p : prompter.prompts())
        if (p.kind == QVPrompter::Prompt::Message)
            shown.append(p.caption + " | " + p.text);
    EXPECT_EQ(shown, (QStringList{"Flash Runner | Please select the SENTHIK Path", "Flash Runner | Cannot read GEN File",
                                  "Flash Runner | Incorrect GEN File"}));
    page->rejectApplication("App");
}

TEST_F(PageTest, UseConFileIsOfferedOnlyForAReadableConFile)
{
    // Both folders get a valid GEN file from the helper, so the only difference between them is
    // the CON file: zero bytes here, three bytes in the other.
    const QString empty = flashFolder("empty", {});
    ASSERT_TRUE(writeFile(empty + "/empty.con", ""));
    const QString full = flashFolder("full", {});
    ASSERT_TRUE(writeFile(full + "/full.con", "CON"));
    // The record's flag decides the shown state, also while the box is disabled; storing keeps it.
    const QString id = create("Flash", empty, true);
    page->modifyApplication(id);
    auto* box = child<QCheckBox>("cbUseConFile");
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(box->isChecked());
    // Choosing a folder with a usable CON file enables the box but does not touch its tick, which
    // still comes from the record created with "yes".
    browse(full);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(box->isChecked());
    // The user's choice wins over the file: the CON file of the new folder is readable, yet the
    // stored value must become "no".
    box->setChecked(false);
    EXPECT_TRUE(page->applyPage(id));
    page->acceptApplication(id);
    EXPECT_EQ(value(id, "UseConFile"), "no");
    EXPECT_EQ(value(id, "SenthikFilePath"), full);
}

// An application loaded with a GEN path relative to the project must show full paths on the page
// and be saved with them.
TEST_F(PageTest, EditOfAProjectRelativeGenFileStoresItAbsolute)
{
    const QString folder = flashFolder("flash1", {{"a.senthik", senthikText(nullptr, "A", nullptr, nullptr, nullptr)}});
    // The parameters carry no senthikPath on purpose. The folder has to be derived from the GEN
    // file: with the project in P, "flash1/flash1.gen" becomes P/flash1/flash1.gen and the folder
    // P/flash1.
    const QByteArray xml = "<QVProject version=\"1.0.0.0.0\"><TestConfiguration id=\"A\"/><Module name=\"gandrel\">"
                           "<application cfgID=\"A\"><Record class=\"AppFlashPlayer\" id=\"A\" cfg=\"A\"/>"
                           "<parameters genFile=\"flash1/flash1.gen\"/></application></Module></QVProject>";
    ASSERT_TRUE(host->loadProjectText(xml, projectPath)) << host->lastError().toStdString();
    page->modifyApplication("A");
    EXPECT_EQ(child<QLineEdit>("senthikPathLineEdit")->text(), folder);
    EXPECT_EQ(child<QLineEdit>("GENlineEdit")->text(), folder + "/flash1.gen");
    // Nothing is edited between opening and storing, so a plain open, store and accept is enough
    // to put both absolute paths into the project document.
    EXPECT_TRUE(page->applyPage("A"));
    page->acceptApplication("A");
    const QString saved = QString::fromUtf8(host->projectXml());
    EXPECT_TRUE(saved.contains("senthikPath=\"" + folder + "\"")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("genFile=\"" + folder + "/flash1.gen\"")) << saved.toStdString();
}

// Every entry point of the page is called while no edit is open. Clicks and stores must have no
// effect, and only the slot that resets the widgets may change what is shown.
TEST_F(PageTest, AnIdlePageOnlyClearsItsWidgets)
{
    const QString folder = flashFolder("flash1", {{"a.senthik", senthikText(nullptr, "A", nullptr, nullptr, nullptr)}});
    // No test configuration "App": the page stays idle.
    page->newApplication("App", QString());
    // No answer is queued here: an idle page must not ask for a folder at all, which the empty
    // prompt list confirms.
    child<QPushButton>("browseButton")->click();
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_FALSE(page->applyPage("App"));
    // Neither call has an edit to finish; the test just requires that both return normally.
    page->acceptApplication("App");
    page->rejectApplication("App");
    // A record of another type cannot be edited.
    host->createTestConfiguration("Other");
    // A plain QVApplication has an id the host can find but not the runner's type, so the page
    // must refuse to open it and remain idle.
    ASSERT_TRUE(host->addRecord("Other", new QVApplication("Other")));
    page->modifyApplication("Other");
    EXPECT_FALSE(page->applyPage("Other"));

    auto* wizard = dynamic_cast<QVAppFlashPlayerElementsWizard*>(widget.get());
    ASSERT_NE(wizard, nullptr);
    // The widget is filled directly, past the idle page, so that the reset below has entries and a
    // text to remove.
    wizard->listSenthikFiles(folder);
    child<QLineEdit>("GENlineEdit")->setText("x.gen");
    // The slot is called by name. invokeMethod returns false when no slot matches the name and
    // argument type, so the assertion also fails if the slot is renamed.
    ASSERT_TRUE(QMetaObject::invokeMethod(widget.get(), "defaults", Q_ARG(QString, "App")));
    EXPECT_TRUE(operations().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("GENlineEdit")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("senthikPathLineEdit")->text().isEmpty());
}

TEST_F(PageTest, HelpAndSlots)
{
    EXPECT_TRUE(host->calls().join('\n').contains("registerHelp(Application Flash Runner Plugin,Generation Dialog)"))
        << host->calls().join('\n').toStdString();
    const QMetaObject* mo = widget->metaObject();
    EXPECT_STREQ(mo->className(), "QVAppFlashPlayerElementsWizard");
    QStringList own;
    // Starting at methodOffset skips inherited methods, and the type filter skips signals. The
    // signatures are in Qt's normalized form, where a const QString& parameter reads as QString,
    // so any added, renamed or reordered slot changes the list.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        if (mo->method(i).methodType() == QMetaMethod::Slot)
            own.append(QString::fromLatin1(mo->method(i).methodSignature()));
    EXPECT_EQ(own, (QStringList{"defaults(QString)", "on_browseButton_click()"}));
}

// ---- forms and chooser (built into the test) -------------------------------------------------

QStringList g_messages;
// A Qt message handler is a bare function and cannot carry state, so the texts go into the list at
// file level, which a test has to clear before it starts collecting.
void collectMessages(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_messages.append(text);
}

// These tests create the forms directly and do not load the plug-in; the base class serves for the
// project folder and the work folder.
class FormTest : public HostTest {};

TEST_F(FormTest, FormSlotsOnlyWarn)
{
    QVAppFlashPlayerElementsTab tab;
    QVAssociatedFlashAppForm form;
    g_messages.clear();
    // Installed after the forms are built, so messages from their construction are not counted.
    // The previous handler is put back before the comparison; otherwise later tests would write
    // their messages into this list.
    const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
    QMetaObject::invokeMethod(&tab, "on_browseButton_click");
    QMetaObject::invokeMethod(&tab, "on_GENbrowseButton_click");
    QMetaObject::invokeMethod(&tab, "on_GENcomboBox_activate", Q_ARG(QString, "x"));
    QMetaObject::invokeMethod(&form, "slotFlashAppSelectionChanged");
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_messages,
              (QStringList{"QVAppFlashPlayerElementsTab::on_browseButton_click(): Not implemented yet",
                           "QVAppFlashPlayerElementsTab::on_GENbrowseButton_click(): Not implemented yet",
                           "QVAppFlashPlayerElementsTab::on_GENcomboBox_activate(const QString&): Not implemented yet",
                           "QVAssociatedFlashAppForm::slotFlashAppSelectionChanged(): Not implemented yet"}));
}

TEST_F(FormTest, WidgetTrees)
{
    QVAppFlashPlayerElementsTab tab;
    EXPECT_EQ(tab.objectName(), "QVAppFlashPlayerElementsTab");
    EXPECT_EQ(tab.windowTitle(), "Select Flash Applications");
    // Lower bounds and not exact sizes, because a layout may need more room with another font or
    // style.
    EXPECT_GE(tab.width(), 576);
    EXPECT_GE(tab.height(), 434);
    EXPECT_EQ(tab.textLabel2->text(), "Operations:");
    EXPECT_EQ(tab.textLabel1->text(), "SENTHIK Path:");
    EXPECT_EQ(tab.textLabel4->text(), "GEN File:");
    EXPECT_EQ(tab.browseButton->text(), "...");
    EXPECT_EQ(tab.cbUseConFile->text(), "Use CON File");
    EXPECT_EQ(tab.operationsListBox->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_TRUE(tab.senthikPathLineEdit->isReadOnly());
    EXPECT_TRUE(tab.GENlineEdit->isReadOnly());
    EXPECT_EQ(tab.QVAppFlashPlayerElementsTabLayout->spacing(), 6);
    EXPECT_EQ(tab.QVAppFlashPlayerElementsTabLayout->contentsMargins(), QMargins(11, 11, 11, 11));

    QVAssociatedFlashAppDialog chooser(nullptr, "AssociatedFlashAppDlg", true);
    EXPECT_EQ(chooser.objectName(), "AssociatedFlashAppDlg");
    EXPECT_EQ(chooser.windowTitle(), "Associated Flash Application");
    EXPECT_TRUE(chooser.isModal());
    EXPECT_GE(chooser.width(), 340);
    EXPECT_GE(chooser.height(), 250);
    EXPECT_EQ(chooser.textLabel1->text(), "Path:");
    EXPECT_EQ(chooser.textLabel2->text(), "Select Associated Flash Application:");
    EXPECT_EQ(chooser.okButton->text(), "&OK");
    EXPECT_EQ(chooser.okButton->shortcut(), QKeySequence("Alt+O"));
    EXPECT_TRUE(chooser.okButton->isDefault());
    EXPECT_EQ(chooser.cancelButton->text(), "&Cancel");
    EXPECT_EQ(chooser.cancelButton->shortcut(), QKeySequence("Alt+C"));
    EXPECT_TRUE(chooser.pathLineEdit->isReadOnly());
    // Tab order: path, list, OK, Cancel.
    const QList<QWidget*> stops = {chooser.pathLineEdit, chooser.flashAppListBox, chooser.okButton,
                                   chooser.cancelButton};
    QList<QWidget*> order;
    // The focus chain is a ring that also holds widgets other than these four, hence the filter.
    // The path field is met again on each round, so the loop ends after four rounds at the latest
    // even if another stop is not in the chain.
    for (QWidget* w = chooser.pathLineEdit; order.size() < stops.size(); w = w->nextInFocusChain())
        if (stops.contains(w))
            order.append(w);
    EXPECT_EQ(order, stops);

    const QString png = work.filePath("chooser.png");
    chooser.setFolder(projectPath);
    EXPECT_TRUE(QVHost::saveWidgetPng(&chooser, png));
    EXPECT_TRUE(QFileInfo(png).size() > 0);
    // Compared as joined text so that a failure prints the reported faults themselves.
    EXPECT_EQ(QVHost::layoutFaults(&chooser).join(QLatin1Char('\n')).toStdString(), "");
}

TEST_F(FormTest, ChooserListsSelectsAndAccepts)
{
    // Here the ending is matched without regard to case and only the last one is cut:
    // "A.x.SENTHIK" becomes "A.x", while "c.txt" is left out.
    const QString folder = flashFolder("flash1", {{"b.senthik", "x"}, {"A.x.SENTHIK", "x"}, {"c.txt", "x"}}, false);
    // A directory with a matching name is listed like a file, so an entry in the chooser does not
    // prove that a file exists.
    QDir(folder).mkdir("Dir.senthik");
    QVAssociatedFlashAppDialog chooser(nullptr, "AssociatedFlashAppDlg", true);
    chooser.setFolder(folder);
    EXPECT_EQ(chooser.pathLineEdit->text(), folder);
    QStringList entries;
    for (int i = 0; i < chooser.flashAppListBox->count(); ++i)
        entries.append(chooser.flashAppListBox->item(i)->text());
    EXPECT_EQ(entries, (QStringList{"A.x", "b", "Dir"}));

    // Nothing selected: OK stays disabled and is ignored.
    EXPECT_FALSE(chooser.okButton->isEnabled());
    // Called directly because click() does nothing on a disabled button. A result of 0 is also
    // QDialog's starting value, so it means that the dialog was not accepted.
    chooser.slotOkButtonClicked();
    EXPECT_EQ(chooser.result(), 0);

    EXPECT_FALSE(chooser.selectFile("missing"));
    EXPECT_TRUE(chooser.selectedFile().isEmpty());
    // The entry "b" is found although "B" is asked for. Until OK is pressed the chooser reports
    // the caller's spelling, afterwards the spelling of the list.
    EXPECT_TRUE(chooser.selectFile("B"));
    EXPECT_EQ(chooser.selectedFile(), "B"); // the name as passed
    EXPECT_EQ(chooser.flashAppListBox->currentItem()->text(), "b");
    EXPECT_TRUE(chooser.okButton->isEnabled());
    chooser.okButton->click();
    EXPECT_EQ(chooser.result(), int(QDialog::Accepted));
    EXPECT_EQ(chooser.selectedFile(), "b"); // OK takes the entry's text
}

// ---- qvhost shows the page -------------------------------------------------------------------

TEST_F(PageTest, QvhostDrivesThePage)
{
    const QString folder = flashFolder("flash1", {{"a.senthik", senthikText(nullptr, "A", nullptr, nullptr, nullptr)}});
    ASSERT_TRUE(writeFile(folder + "/flash1.con", "CON"));
    const QString id = create("Flash", folder, true);
    const QString project = work.filePath("project.xml");
    // The other process shares no memory with this test, so the record reaches it only through the
    // saved project and the files in the folder.
    ASSERT_TRUE(host->saveProject(project));
    const QString png = work.filePath("page.png");
    QProcess qvhost;
    // Both output channels are merged, so the checks below and the failure texts see everything
    // the program printed.
    qvhost.setProcessChannelMode(QProcess::MergedChannels);
    qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                 {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--wizard",
                  "gandrel:settings", "--modify", id, "--png", png, "--controls", "--layout", "--accept"});
    // Gives up after 60 seconds; the result is also false when the program could not be started,
    // so a missing binary fails here and not at the exit code.
    ASSERT_TRUE(qvhost.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(qvhost.readAll());
    EXPECT_EQ(qvhost.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("applyPage(Flash) QVAppFlashPlayerElementsWizard true")) << out.toStdString();
    for (const QString& line : {QString("control: senthikPathLineEdit QLineEdit"), QString("control: operationsListBox QListWidget"),
                                QString("control: browseButton QPushButton"), QString("control: cbUseConFile QCheckBox"),
                                QString("control: GENlineEdit QLineEdit")})
        EXPECT_TRUE(out.contains(line)) << line.toStdString() << "\n" << out.toStdString();
    EXPECT_TRUE(QFileInfo(png).size() > 0);
    EXPECT_FALSE(out.contains("layout: ")) << out.toStdString();
}

} // namespace
