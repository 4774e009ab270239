// The generation page through the host stand-in and the scripted prompter, as the host's wizard
// drives it; the forms' widget trees, and the page as qvhost shows it.
#include "hobrixtestsupport.h"

#include <qvappzuvplayerelementswizard.h>

#include <qvframework/qvappwizardpage.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QProcess>
#include <QPushButton>

using namespace hobrix;
using QVBuild::AppZUVPlayer;

namespace {

class PageTest : public runnertest::RunnerPageTest<HostTest> {
protected:
    // Lists the entries in box order and keeps duplicates and empty texts, so a comparison also
    // checks how many there are.
    QStringList zuvEntries()
    {
        QStringList list;
        auto* box = child<QComboBox>("PPCcomboBox");
        for (int i = 0; i < box->count(); ++i)
            list.append(box->itemText(i));
        return list;
    }
    // Presses "..." with the file as the user's choice.
    void browse(const QString& file)
    {
        // The answer has to be queued first: click() runs the connected slot before it returns,
        // and the file dialog is asked for in there.
        prompter.answerFile(file);
        child<QPushButton>("PPCbrowseButton")->click();
    }
    // Null stands for an unknown id as well as for a record of another class. Look the record up
    // again after each page call, because editing puts a different object under the same id.
    AppZUVPlayer* stored(const QString& id) { return dynamic_cast<AppZUVPlayer*>(host->record(id)); }
};

TEST_F(PageTest, NewBrowseStoreAcceptKeepsTheRecord)
{
    const QString F = zuvFolder(work.filePath("ext"));
    // The CON file must be there before the ZUV file is chosen. It is what enables the check box
    // below; the edit test has no such file and finds the box disabled.
    ASSERT_TRUE(writeFile(F + "/board.con", "CON"));
    host->createTestConfiguration("App");
    page->newApplication("App", QString());
    EXPECT_FALSE(child<QLineEdit>("GENlineEdit")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>("cbUseConFile")->isEnabled());

    browse(F + "/board.zuv");
    browse(F + "/board.zuv");
    // ASSERT, because the next line indexes the list and must not run on an empty one.
    ASSERT_EQ(prompter.prompts().size(), 2);
    // The first prompt is the one to look at: no file had been chosen before it, so its start
    // directory is empty.
    const QVPrompter::Prompt& chooser = prompter.prompts()[0];
    EXPECT_EQ(chooser.kind, QVPrompter::Prompt::OpenFile);
    EXPECT_EQ(chooser.caption, "Choose a ZOLVANE file");
    EXPECT_EQ(chooser.filter, "ZUV files (*.zuv)");
    EXPECT_TRUE(chooser.directory.isEmpty());
    // The same file chosen twice is listed twice.
    EXPECT_EQ(zuvEntries(), QStringList({F + "/board.zuv", F + "/board.zuv"}));
    // The ZUV entry is an absolute path, but the GEN field shows the bare file name.
    EXPECT_EQ(child<QLineEdit>("GENlineEdit")->text(), "board.gen");
    EXPECT_TRUE(child<QCheckBox>("cbUseConFile")->isEnabled());
    // A CON file only makes the option available; ticking it is left to the user, which the next
    // line does.
    EXPECT_FALSE(child<QCheckBox>("cbUseConFile")->isChecked());
    child<QCheckBox>("cbUseConFile")->setChecked(true);

    ASSERT_TRUE(page->applyPage("App"));
    page->acceptApplication("App");
    // Fetched only after accepting, so this is the record that stays in the host.
    AppZUVPlayer* record = stored("App");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->zuvFile, F + "/board.zuv");
    EXPECT_EQ(record->genFile, "board.gen");
    EXPECT_TRUE(record->usesConFile());
    EXPECT_EQ(record->inIds, QStringList({"u1.isc", "u2.isc"})); // the ZUV data were read
    EXPECT_EQ(prompter.unansweredCount(), 0);
}

TEST_F(PageTest, StoreReportsWhatIsMissingGenFirst)
{
    // Passing nullptr leaves board.gen out, so the case with board.zuv fails on a GEN file that
    // does not exist.
    const QString F = zuvFolder(work.filePath("ext"), nullptr);
    ASSERT_TRUE(writeFile(F + "/empty.zuv", ""));
    ASSERT_TRUE(writeFile(F + "/empty.gen", ""));
    // This GEN file has content but no ZUV file of the same name, so the checks get past GEN and
    // reach the ZUV file. The last case pairs it with empty.zuv to reach the content check.
    ASSERT_TRUE(writeFile(F + "/lost.gen", "GEN"));
    host->createTestConfiguration("App");
    page->newApplication("App", QString());
    auto* combo = child<QComboBox>("PPCcomboBox");
    auto* gen = child<QLineEdit>("GENlineEdit");
    const struct {
        QString zuv, gen, message;
    } cases[] = {
        {"", "", "Please select ZUV File"},
        // The GEN file is checked before the ZUV file is looked at.
        {F + "/board.zuv", "board.gen", "Cannot read GEN File"},
        {F + "/empty.zuv", "empty.gen", "Incorrect GEN File"},
        {F + "/lost.zuv", "lost.gen", "Cannot read ZUV File"},
        {F + "/empty.zuv", "lost.gen", "Incorrect ZUV File"},
    };
    // Each case changes one step in the chain of checks. With empty.zuv and empty.gen both files
    // are bad, yet only the GEN message may appear, which pins the order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The box is not editable, so its text is set through its entries: the first one added to
        // an empty box becomes current, and with none the current text is empty.
        combo->clear();
        if (!c.zuv.isEmpty())
            combo->addItem(c.zuv);
        // The field is read-only for the user only; setText still works from code.
        gen->setText(c.gen);
        // Without this the lists below would also hold the messages of the earlier cases.
        prompter.clear();
        EXPECT_FALSE(page->applyPage("App"));
        EXPECT_EQ(prompter.captions(), QStringList({"ZUV Runner"}));
        // Comparing with a list of one also fails when a second message follows the first.
        EXPECT_EQ(prompter.texts(), QStringList({c.message}));
    }
    // The values were written before the checks.
    EXPECT_EQ(stored("App")->zuvFile, F + "/empty.zuv");
}

TEST_F(PageTest, EditThenCancelRestoresTheStoredRecord)
{
    const QString F = zuvFolder(work.filePath("ext"));
    const QString id = create("Zuv", F + "/board.zuv");
    AppZUVPlayer* original = stored(id);
    // Set on the record directly, since the page offers the option only where a CON file exists.
    // The page must then show the box ticked but disabled.
    original->flags |= AppZUVPlayer::kUseConFile; // shown on although no CON file exists
    auto* combo = child<QComboBox>("PPCcomboBox");
    // An entry from before must survive, with the edited file added to it and made current.
    combo->addItem("earlier.zuv");

    page->modifyApplication(id);
    // From here on the host returns the copy, while the original object must stay alive for a
    // later reject.
    EXPECT_NE(stored(id), original); // the working copy
    EXPECT_EQ(stored(id)->zuvFile, F + "/board.zuv");
    EXPECT_EQ(combo->currentText(), F + "/board.zuv");
    EXPECT_EQ(child<QLineEdit>("GENlineEdit")->text(), "board.gen");
    EXPECT_FALSE(child<QCheckBox>("cbUseConFile")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>("cbUseConFile")->isChecked());
    // Changes the copy only; the original is checked for its old path after the reject.
    stored(id)->zuvFile = "changed.zuv";
    page->rejectApplication(id);
    // Compares addresses: the very same object has to come back, not an equal one.
    EXPECT_EQ(stored(id), original);
    EXPECT_EQ(original->zuvFile, F + "/board.zuv");

    // A new application renames the current entry to the empty text; defaults removes them all.
    host->createTestConfiguration("New");
    // The box holds "earlier.zuv" and the path of board.zuv, which is current. Only the current
    // one becomes empty, so two entries remain.
    page->newApplication("New", QString());
    EXPECT_EQ(zuvEntries(), QStringList({"earlier.zuv", ""}));
    page->rejectApplication("New");
    // Rejecting a new application leaves no record behind, as there was no earlier one to restore.
    EXPECT_EQ(stored("New"), nullptr);
    // Called by name through the meta-object, which returns false if the slot is missing or its
    // signature changes.
    ASSERT_TRUE(QMetaObject::invokeMethod(widget.get(), "defaults", Q_ARG(QString, "New")));
    EXPECT_TRUE(zuvEntries().isEmpty());

    // An idle page stores nothing and opens no file dialog.
    EXPECT_FALSE(page->applyPage("New"));
    child<QPushButton>("PPCbrowseButton")->click();
    // The prompter was not cleared in this test, so this covers all the steps above too, not just
    // the click.
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(PageTest, HelpAndSlots)
{
    EXPECT_TRUE(host->calls().join('\n').contains("registerHelp(Application ZUV Runner Plugin,Generation Dialog)"))
        << host->calls().join('\n').toStdString();
    const QMetaObject* mo = widget->metaObject();
    // Starting at methodOffset() leaves out inherited slots. The rest come in declaration order
    // with normalized signatures, so "const QString&" reads "QString", and reordering the slots
    // changes the list.
    QStringList own;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        if (mo->method(i).methodType() == QMetaMethod::Slot)
            own.append(QString::fromLatin1(mo->method(i).methodSignature()));
    EXPECT_EQ(own, (QStringList{"defaults(QString)", "on_zuvBrowseButton_click()", "on_PPCcomboBox_activated(QString)",
                                "languageChange()"}));
}

// ---- forms ----------------------------------------------------------------------------------

QStringList g_messages;
// A Qt message handler is a plain function pointer and cannot capture anything, hence the global
// list.
void collectMessages(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_messages.append(text);
}

// Needs no page, since its tests construct the forms directly.
class FormTest : public HostTest {};

TEST_F(FormTest, FormSlotsOnlyWarn)
{
    QVAppZUVPlayerGenCfgWidget form;
    g_messages.clear();
    // Installed after the form is built, so messages from its construction are not collected.
    const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
    QMetaObject::invokeMethod(&form, "on_genBrowseButton_click");
    QMetaObject::invokeMethod(&form, "on_zuvBrowseButton_click");
    QMetaObject::invokeMethod(&form, "on_iniBrowseButton_click");
    QMetaObject::invokeMethod(&form, "on_GENcomboBox_activate", Q_ARG(QString, "x"));
    form.PPCcomboBox->addItem("a.zuv");
    // Emits the signal by hand, because changing the box from code does not send it. The last
    // expected message thus proves that the form connects the slot itself.
    form.PPCcomboBox->textActivated("a.zuv");
    // Restored before the checks, so that later output goes to the usual handler again.
    qInstallMessageHandler(previous);
    const QString prefix = "QVAppZUVPlayerGenCfgWidget::";
    EXPECT_EQ(g_messages, (QStringList{prefix + "on_genBrowseButton_click(): Not implemented yet",
                                       prefix + "on_zuvBrowseButton_click(): Not implemented yet",
                                       prefix + "on_iniBrowseButton_click(): Not implemented yet",
                                       prefix + "on_GENcomboBox_activate(const QString&): Not implemented yet",
                                       prefix + "on_PPCcomboBox_activated(const QString&): Not implemented yet"}));
}

TEST_F(FormTest, WidgetTrees)
{
    QVAppZUVPlayerGenCfgWidget form;
    EXPECT_EQ(form.objectName(), "QVAppZUVPlayerGenCfgWidget");
    EXPECT_EQ(form.windowTitle(), "Settings");
    // Lower bounds only, as fonts and style can make the layout need more room.
    EXPECT_GE(form.width(), 595);
    EXPECT_GE(form.height(), 295);
    EXPECT_EQ(form.buttonGroup15->title(), "Files");
    EXPECT_EQ(form.textLabel1->text(), "ZUV File:");
    EXPECT_EQ(form.textLabel2->text(), "GEN File:");
    EXPECT_EQ(form.PPCbrowseButton->text(), "...");
    EXPECT_EQ(form.cbUseConFile->text(), "Use CON File");
    EXPECT_FALSE(form.PPCcomboBox->isEditable());
    EXPECT_TRUE(form.GENlineEdit->isReadOnly());
    EXPECT_EQ(form.QVAppZUVPlayerGenCfgWidgetLayout->spacing(), 6);
    EXPECT_EQ(form.QVAppZUVPlayerGenCfgWidgetLayout->contentsMargins(), QMargins(11, 11, 11, 11));

    QVAppZUVPlayerGenDlg dialog;
    EXPECT_EQ(dialog.objectName(), "QVAppZUVPlayerGenDlg");
    EXPECT_EQ(dialog.windowTitle(), "ZUV Runner");
    EXPECT_GE(dialog.width(), 523);
    EXPECT_GE(dialog.height(), 412);
    EXPECT_EQ(dialog.QVAppZUVPlayerGenDlgLayout->spacing(), 0);
    EXPECT_EQ(dialog.QVAppZUVPlayerGenDlgLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(dialog.ActionLayout->spacing(), 11);
    // A bare dialog shows its placeholder page; the plug-in test finds the generation page raised
    // here instead.
    EXPECT_EQ(dialog.frame->currentWidget()->objectName(), "WStackPage");
    const struct {
        QPushButton* button;
        const char* text;
        const char* key;
    } buttons[] = {{dialog.Default, "&Defaults", "Alt+D"}, {dialog.Ok, "&Ok", "Alt+O"}, {dialog.Cancel, "&Cancel", "Alt+C"}};
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->text(), b.text);
        // Setting a button's text also resets its shortcut from the ampersand, so text and key
        // have to be checked together.
        EXPECT_EQ(b.button->shortcut(), QKeySequence(b.key));
    }
    EXPECT_TRUE(dialog.Ok->isDefault());
    // The dialog is never shown, but a click still sets the result, and the Cancel click then
    // overwrites it.
    dialog.Ok->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    dialog.Cancel->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
}

// ---- qvhost shows the page -------------------------------------------------------------------

TEST_F(PageTest, QvhostDrivesThePage)
{
    const QString F = zuvFolder(work.filePath("ext"));
    const QString id = create("Zuv", F + "/board.zuv");
    const QString project = work.filePath("project.xml");
    // qvhost is a process of its own and sees nothing of this host, so the application must reach
    // it through a file.
    ASSERT_TRUE(host->saveProject(project));
    const QString png = work.filePath("page.png");
    QProcess qvhost;
    // Puts error output into the same text, so that it appears in the failure messages below.
    qvhost.setProcessChannelMode(QProcess::MergedChannels);
    qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                 {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--wizard",
                  "hobrix:settings", "--modify", id, "--png", png, "--controls", "--layout", "--accept"});
    // Gives the process up to 60 seconds, and ends the test here if it does not finish.
    ASSERT_TRUE(qvhost.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(qvhost.readAll());
    EXPECT_EQ(qvhost.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("applyPage(Zuv) QVAppZUVPlayerElementsWizard true")) << out.toStdString();
    for (const QString& line : {QString("control: PPCcomboBox QComboBox"), QString("control: PPCbrowseButton QPushButton"),
                                QString("control: GENlineEdit QLineEdit"), QString("control: cbUseConFile QCheckBox")})
        EXPECT_TRUE(out.contains(line)) << line.toStdString() << "\n" << out.toStdString();
    // A missing file has size 0 too, so this covers both a picture that was not written and an
    // empty one.
    EXPECT_TRUE(QFileInfo(png).size() > 0);
    EXPECT_FALSE(out.contains("layout: ")) << out.toStdString();
}

} // namespace
