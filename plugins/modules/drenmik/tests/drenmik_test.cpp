// The OPT editor plug-in in the host stand-in: its project items, the import of an OPT file through
// the prompter, and the creation of OPT and TPL files through the OPT creator loaded by name.
#include <lisvard/qvapplication.h>
#include "moduletestsupport.h"

#include <qvframework/qvihost.h>
#include <qvframework/qviplugin.h>
#include <qvhost/host.h>
#include <qvprompter/prompter.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <qvplatform/filesizelimit.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace {

// Caption shared by the message boxes of both commands, import and creation; the file chooser has
// a caption of its own.
const QString kCaption = QStringLiteral("Import OPT File");

// Loads an expected icon from the image folder. QImage's comparison treats images of different
// formats as unequal, so this and itemIcon both convert to ARGB32 before a test compares them.
QImage icon(const char* name)
{
    return QImage(QStringLiteral(QV_DRENMIK_IMAGES "/") + QLatin1String(name)).convertToFormat(QImage::Format_ARGB32);
}

// Answers the OPT dialog when it shows: probe count and TPL box set, then OK or Cancel.
class JorvelDialogAnswer : public QObject {
public:
    // Must be constructed before the action is fired and stay alive until it returns, because the
    // dialog opens and closes inside that call.
    JorvelDialogAnswer(int probes, bool tpl, bool accept) : m_probes(probes), m_tpl(tpl), m_accept(accept)
    {
        // The filter sits on the application because the dialog does not exist yet and cannot be
        // given a filter itself.
        qApp->installEventFilter(this);
    }
    ~JorvelDialogAnswer() override { qApp->removeEventFilter(this); }
    // Records each modal dialog as it shows and leaves the answer to a timer. Returning false on
    // every path lets the event go on to the dialog, which still shows normally.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() != QEvent::Show || !dialog || !dialog->isModal())
            return false;
        shown.append(dialog->objectName() + QLatin1Char(':') + dialog->windowTitle());
        // Turns null if the dialog is deleted before the timer fires, which the lambda checks
        // first.
        QPointer<QDialog> target(dialog);
        // The zero timer moves the click to a later turn of the event loop, so it does not close
        // the dialog in the middle of its own Show event. With this object as context, the call is
        // dropped if the answerer is destroyed first.
        QTimer::singleShot(0, this, [this, target] {
            if (!target)
                return;
            // Read before the test's own number is set, so it keeps the value the dialog opened
            // with.
            spinStart = target->findChild<QSpinBox*>(QStringLiteral("probesSpinBox"))->value();
            target->findChild<QSpinBox*>(QStringLiteral("probesSpinBox"))->setValue(m_probes);
            target->findChild<QCheckBox*>(QStringLiteral("createTPLCheckBox"))->setChecked(m_tpl);
            // A click on the real button goes through the form's connection to the overridden
            // slot, so the test covers that wiring as well as the result.
            target->findChild<QPushButton*>(m_accept ? QStringLiteral("okButton") : QStringLiteral("cancelButton"))->click();
        });
        return false;
    }
    // One "objectName:windowTitle" entry for each modal dialog shown; an empty list proves that
    // none was opened.
    QStringList shown;
    // Stays -1 until a dialog has been answered.
    int spinStart = -1;

private:
    int m_probes;
    bool m_tpl;
    bool m_accept;
};

// Gives each test a fresh application object, temporary project folder and prompter. The host is
// not made here: a test first writes the files it needs and then calls load, since the items take
// their colour from the files found at that time.
class DrenmikTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        projectPath = work.filePath(QStringLiteral("project"));
        QDir().mkpath(projectPath);
    }
    void TearDown() override
    {
        // The host is null when a test never loaded one or has reset it. Otherwise each interface
        // taken from a module must have been released by now, and the count has to be read before
        // the host goes.
        if (host) {
            EXPECT_EQ(host->outstandingReferences(), 0);
        }
        host.reset();
    }
    // A project of applications (XML records) with A1 current; the plug-in from pluginFolder.
    void load(const QString& records, const QString& current = QStringLiteral("A1"),
              const QString& pluginFolder = QStringLiteral(QV_BINARY_DIR "/plugins"))
    {
        // A second load in the same test replaces the host; the new one is constructed before the
        // old one is destroyed.
        host = std::make_unique<QVHost>();
        ASSERT_TRUE(host->loadPlugin(pluginFolder + QStringLiteral("/libdrenmik.so"))) << host->lastError().toStdString();
        // Both texts are filled in by a single arg call, so a percent sign with a digit inside the
        // records is not taken for a placeholder.
        const QString xml = QStringLiteral("<QVProject version=\"2.0.0.0.0\" current=\"%1\">"
                                           "<ProjectValue key=\"ApplicationsTitle\" value=\"Apps\"/>%2</QVProject>")
                                .arg(current, records);
        ASSERT_TRUE(host->loadProjectText(xml.toUtf8(), projectPath)) << host->lastError().toStdString();
    }
    // XML record of one application. The id serves as configuration name too, and appFile uses it
    // as the folder name. Nothing is escaped here, so a caller that wants markup characters in a
    // name has to pass entities in extra.
    static QString app(const char* id, bool flyingProbe, const QStringList& senthikFiles, const QString& extra = QString())
    {
        QString files;
        for (const QString& f : senthikFiles)
            files += QStringLiteral("<SenthikFile name=\"%1\" file=\"%1\"/>").arg(f);
        return QStringLiteral("<TestConfiguration id=\"%1\"><Application><Record class=\"QVApplication\" id=\"%1\" "
                              "cfg=\"%1\"><Options flyingProbe=\"%2\"/>%3%4</Record></Application></TestConfiguration>")
            .arg(QLatin1String(id), flyingProbe ? QStringLiteral("yes") : QStringLiteral("no"), files, extra);
    }
    // Path of a file in an application's folder: "A1" and "one.opt" give project/A1/one.opt under
    // the temporary folder, which is where the OPT file for one.sent is expected.
    QString appFile(const char* id, const char* name) const
    {
        return projectPath + QLatin1Char('/') + QLatin1String(id) + QLatin1Char('/') + QLatin1String(name);
    }
    // Fetches an action through the plug-in's QViActions interface, as null if the interface or
    // the action is not given. The interface is released before the return because TearDown
    // expects no outstanding reference; the action itself is not deleted here.
    QAction* action(const char* id)
    {
        void* p = nullptr;
        if (host->moduleInterface(QStringLiteral("drenmik"), QStringLiteral("QViActions"), &p) != 0 || !p)
            return nullptr;
        auto* actions = static_cast<QViActions*>(p);
        QAction* a = actions->action(QString::fromLatin1(id));
        actions->release();
        return a;
    }
    // The flying-probe item of an application, or one with id 0.
    qvhost::ProjectItem item(const char* id) const
    {
        // The path is the title followed by the application, as in {"Apps", "A1"}, so index 1 is
        // the id. With value, a shorter path yields an empty string instead of an out-of-range
        // access.
        for (const qvhost::ProjectItem& i : host->projectItems())
            if (i.path.value(1) == QLatin1String(id))
                return i;
        return {};
    }
    QImage itemIcon(const char* id) const
    {
        return host->itemIcon(item(id).id).convertToFormat(QImage::Format_ARGB32);
    }
    // Returns only when the command has finished, including its chooser, dialog and message boxes,
    // so the answers have to be queued beforehand. A failed ASSERT leaves this function but not
    // the calling test.
    void fire(const char* id)
    {
        QAction* a = action(id);
        ASSERT_TRUE(a);
        a->trigger();
    }

    // QApplication keeps references to argc and argv, so these must be members declared before it:
    // they are then initialized earlier and destroyed later.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication qapp{argc, argv};
    QTemporaryDir work;
    QString projectPath;
    QVScriptedPrompter prompter;
    std::unique_ptr<QVHost> host;
};

TEST_F(DrenmikTest, TheItemIsBlueOnlyWhenEverySenthikFileHasItsOptFile)
{
    // Blue has both OPT files and Red lacks two.opt. Empty has no SENTHIK file at all and is still
    // expected red. None has its OPT file but no flying-probe test, so it gets no item.
    ASSERT_TRUE(writeFile(appFile("Blue", "one.opt"), "1"));
    ASSERT_TRUE(writeFile(appFile("Blue", "two.opt"), "2"));
    ASSERT_TRUE(writeFile(appFile("Red", "one.opt"), "1"));
    ASSERT_TRUE(writeFile(appFile("None", "one.opt"), "1"));
    load(app("Blue", true, {"one.sent", "two.sent"}) + app("Red", true, {"one.sent", "two.sent"}) +
         app("Empty", true, {}) + app("None", false, {"one.sent"}));
    struct Case {
        const char* id;
        const char* image; // null: no item
    };
    for (const Case& c : {Case{"Blue", "OptItemBlue.png"}, Case{"Red", "OptItemRed.png"}, Case{"Empty", "OptItemRed.png"},
                          Case{"None", nullptr}}) {
        SCOPED_TRACE(c.id);
        const qvhost::ProjectItem i = item(c.id);
        if (!c.image) {
            EXPECT_EQ(i.id, 0);
            continue;
        }
        ASSERT_NE(i.id, 0);
        EXPECT_EQ(i.parentNode, QStringLiteral("Applications"));
        EXPECT_EQ(i.path, QStringList({"Apps", QString::fromLatin1(c.id)}));
        EXPECT_EQ(i.module, QStringLiteral("Drenmik"));
        EXPECT_EQ(i.itemType, QStringLiteral("OptItem"));
        EXPECT_EQ(i.text, QStringLiteral("Flying Probes"));
        EXPECT_TRUE(i.actionId.isNull());
        EXPECT_EQ(i.flag, 1);
        EXPECT_EQ(itemIcon(c.id), icon(c.image));
    }
    QStringList commands;
    // Commands are registered for the item type and not for the single item: there are two entries
    // although three applications have an item.
    for (const qvhost::ItemAction& a : host->itemActions())
        commands.append(a.module + "/" + a.itemType + "/" + a.commandId + "=" + a.text);
    EXPECT_EQ(commands, QStringList({"Drenmik/OptItem/ImportOpt=Import Opt..", "Drenmik/OptItem/Jorvel=Create Opt"}));

    // Both commands for every privilege but "Operator".
    for (const char* privilege : {"", "Developer", "Technician", "operator", "Operator"}) {
        SCOPED_TRACE(privilege);
        host->setSetting(QStringLiteral("UserPrivilege"), QString::fromLatin1(privilege));
        // The comparison is case-sensitive, so "operator" in lower case still gets both actions,
        // as does an empty privilege.
        const bool given = QLatin1String(privilege) != QLatin1String("Operator");
        QAction* import = action("ImportOpt");
        QAction* create = action("Jorvel");
        EXPECT_EQ(import != nullptr, given);
        EXPECT_EQ(create != nullptr, given);
        if (given) {
            EXPECT_EQ(import->text(), QStringLiteral("&Import OPT File..."));
            EXPECT_EQ(create->objectName(), QStringLiteral("Create OPT File..."));
            EXPECT_TRUE(import->isEnabled() && create->isEnabled());
        }
        // An unknown id yields null whatever the privilege is.
        EXPECT_EQ(action("Other"), nullptr);
    }
    void* p = nullptr;
    ASSERT_EQ(host->moduleInterface(QStringLiteral("drenmik"), QStringLiteral("QViProject"), &p), 0);
    auto* project = static_cast<QViProject*>(p);
    // The answers depend on the item type: removing is true for "Application" and false for
    // "Board", while adding answers true for "Board" as well.
    EXPECT_TRUE(project->removeProjectItem(QStringLiteral("Application"), QStringLiteral("Blue")));
    EXPECT_FALSE(project->removeProjectItem(QStringLiteral("Board"), QStringLiteral("Blue")));
    EXPECT_TRUE(project->addProjectItems(QStringLiteral("Board"), QStringLiteral("Blue")));
    project->release();
    EXPECT_NE(item("Blue").id, 0); // removing changes nothing
}

TEST_F(DrenmikTest, ImportCopiesTheChosenFileToEveryOptNameAndTurnsTheItemBlue)
{
    // The length is given because the literal contains a NUL: three letters, NUL, 0xff, CR, LF and
    // five letters make 12 bytes. A copy that treated them as text could cut or change them.
    const QByteArray bytes("opt\0\xff\r\nbytes", 12);
    const QString chosen = work.filePath(QStringLiteral("elsewhere/chosen.opt"));
    ASSERT_TRUE(writeFile(chosen, bytes));
    // Only one.opt exists beforehand, so the item starts red and the import has exactly one
    // overwrite question to ask.
    ASSERT_TRUE(writeFile(appFile("A1", "one.opt"), "old"));
    load(app("A1", true, {"one.sent", "two.sent"}));
    const int redItem = item("A1").id;
    ASSERT_EQ(itemIcon("A1"), icon("OptItemRed.png"));

    // Queued in the order of use: the file for the chooser, then Yes for one.opt. The missing
    // two.opt is written without a question, which the count of two prompts confirms.
    prompter.answerFile(chosen);
    prompter.answerButton(QVPrompter::Yes);
    fire("ImportOpt");
    EXPECT_EQ(readAll(appFile("A1", "one.opt")), bytes);
    EXPECT_EQ(readAll(appFile("A1", "two.opt")), bytes);
    ASSERT_EQ(prompter.prompts().size(), 2);
    const QVPrompter::Prompt& open = prompter.prompts()[0];
    EXPECT_EQ(open.kind, QVPrompter::Prompt::OpenFile);
    EXPECT_EQ(open.caption, QStringLiteral("Select an OPT File to Import"));
    EXPECT_EQ(open.directory, projectPath + QStringLiteral("/A1/"));
    EXPECT_EQ(open.filter, QStringLiteral("OPT Files (*.opt);;All Files (*.*)"));
    EXPECT_EQ(prompter.prompts()[1].caption, kCaption);
    EXPECT_EQ(prompter.prompts()[1].text, appFile("A1", "one.opt") + QStringLiteral(" already exists, Do you want to overwrite?"));
    // A refresh makes a new item instead of recolouring the old one, so the id must change; the
    // item count of one below shows that the red item is gone.
    EXPECT_EQ(item("A1").id != redItem && item("A1").id != 0, true);
    EXPECT_EQ(itemIcon("A1"), icon("OptItemBlue.png"));
    EXPECT_EQ(host->projectItems().size(), 1);

    // Choosing a destination itself skips it without a question; "No" for the other counts as done.
    prompter.clear();
    ASSERT_TRUE(writeFile(appFile("A1", "two.opt"), "kept"));
    // Another spelling of one.opt. No folder named sub is created, so the match has to come from
    // cleaning the path and not from opening it.
    prompter.answerFile(projectPath + QStringLiteral("/A1/./sub/../one.opt"));
    prompter.answerButton(QVPrompter::No);
    const int blueItem = item("A1").id;
    fire("ImportOpt");
    // The first prompt is the chooser and is skipped. The single question left concerns two.opt,
    // so one.opt was recognized as the source itself.
    EXPECT_EQ(prompter.texts().mid(1), QStringList{appFile("A1", "two.opt") + QStringLiteral(" already exists, Do you want to overwrite?")});
    EXPECT_EQ(readAll(appFile("A1", "two.opt")), QByteArray("kept"));
    EXPECT_NE(item("A1").id, blueItem);
    EXPECT_EQ(itemIcon("A1"), icon("OptItemBlue.png"));
}

TEST_F(DrenmikTest, AFailedImportKeepsTheOldFileAndTheRedItem)
{
    const QString chosen = work.filePath(QStringLiteral("chosen.opt"));
    ASSERT_TRUE(writeFile(chosen, "new bytes"));
    const QString locked = appFile("A1", "one.opt");
    ASSERT_TRUE(writeFile(locked, "old bytes"));
    // Replacing a file by renaming another over it needs no write permission on the old file, so
    // the plug-in itself has to look at these bits for the old bytes to survive.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    load(app("A1", true, {"one.sent", "two.sent"}) + app("A2", true, {}));
    const int redItem = item("A1").id;

    prompter.answerFile(chosen);
    prompter.answerButton(QVPrompter::Yes);
    fire("ImportOpt");
    // One failure brings two boxes after the question: the first from copyFile, naming the file it
    // could not open, the second from the import that called it.
    EXPECT_EQ(prompter.texts().mid(1), QStringList({locked + QStringLiteral(" already exists, Do you want to overwrite?"),
                                                    QStringLiteral("Can't open '%1'").arg(locked),
                                                    QStringLiteral("Import OPT file failed, %1 is not writable!").arg(locked)}));
    for (const QVPrompter::Prompt& p : prompter.prompts().mid(1))
        EXPECT_EQ(p.caption, kCaption);
    EXPECT_EQ(readAll(locked), QByteArray("old bytes"));
    EXPECT_EQ(readAll(appFile("A1", "two.opt")), QByteArray("new bytes")); // the walk went on
    // Both OPT files exist by now, so a refresh would have turned the item blue. The unchanged id
    // and the red icon show that one failed file is enough to suppress the refresh.
    EXPECT_EQ(item("A1").id, redItem);
    EXPECT_EQ(itemIcon("A1"), icon("OptItemRed.png"));

    struct Case {
        const char* current;
        QStringList answers; // files
        QStringList texts;   // the message boxes
    };
    // A2 is in the project but has no SENTHIK files, and a file is queued for its chooser.
    // "Nothing" matches no application and is queued no answer.
    const Case cases[] = {
        {"A2", {chosen}, {"Import OPT file failed\nPlease (re-)generate the application before importing an OPT file!"}},
        {"Nothing", {}, {"Import OPT file failed, invalid application"}},
        {"A1", {QString()}, {}}, // the chooser was cancelled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        host->setCurrentApplication(QString::fromLatin1(c.current));
        prompter.clear();
        for (const QString& a : c.answers) {
            // An empty string in the list stands for a cancelled chooser, unlike an empty list,
            // which queues nothing.
            if (a.isEmpty())
                prompter.answerCancel();
            else
                prompter.answerFile(a);
        }
        fire("ImportOpt");
        QStringList texts;
        for (const QVPrompter::Prompt& p : prompter.prompts())
            if (p.kind == QVPrompter::Prompt::Message) {
                texts.append(p.text);
                EXPECT_EQ(p.caption, kCaption);
                EXPECT_EQ(p.icon, QVPrompter::Warning);
            }
        EXPECT_EQ(texts, c.texts);
    }

    // An action handed out before the user became an operator does nothing.
    host->setCurrentApplication(QStringLiteral("A1"));
    // Both actions have to be fetched before the privilege changes, because afterwards action
    // returns null.
    QAction* import = action("ImportOpt");
    QAction* create = action("Jorvel");
    host->setSetting(QStringLiteral("UserPrivilege"), QStringLiteral("Operator"));
    prompter.clear();
    import->trigger();
    create->trigger();
    // The slots therefore check the privilege again when they run. No JorvelDialogAnswer is active
    // here, so a dialog opened by mistake would have nothing to close it.
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(DrenmikTest, CreateWritesOptAndTplThroughTheCreatorAndAsksBeforeOverwriting)
{
    const QString senthik = appFile("A1", "A1.sent");
    // QFile::copy does not create missing folders, so the application's folder is made first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(senthik).absolutePath()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_JORVEL_DATA "/golden.stk"), senthik));
    load(app("A1", true, {"A1.sent"}));
    const QString opt = appFile("A1", "A1.opt");
    const QString tpl = appFile("A1", "A1.tpl");
    {
        // The block removes this answerer before the cases below install their own; two filters at
        // once would both answer the same dialog.
        JorvelDialogAnswer answer(4, true, true);
        fire("Jorvel");
        EXPECT_EQ(answer.shown, QStringList{"JorvelDialog:Create OPT/TPL File"});
        EXPECT_EQ(answer.spinStart, 1);
    }
    // The OPT file must equal the golden file byte for byte, which is why the probe count of 4
    // matters here; the TPL file is checked by its beginning only.
    EXPECT_EQ(readAll(opt), readAll(QStringLiteral(QV_JORVEL_DATA "/golden.opt")));
    EXPECT_TRUE(readAll(tpl).startsWith("TEST_POINTS_LOGIC_LEVELS"));
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_TRUE(host->helpRegistrations().contains(QStringLiteral("Drenmik/Create OPT Dialog")));
    // A run without errors leaves the output page empty.
    EXPECT_TRUE(host->logPage(QStringLiteral("Output")).isEmpty());

    // Which files exist decides the question; "No" writes nothing.
    struct Case {
        bool tplBox, optExists, tplExists;
        const char* question; // null: none, and the creator runs
    };
    // An existing TPL file counts only when its box is ticked. In the fourth case both files exist
    // but the question names the OPT file alone, and in the last the old TPL file raises no
    // question.
    const Case cases[] = {
        {true, true, true, "OPT & TPL Files already exist, do you want to overwrite them?"},
        {true, false, true, "TPL File already exist, do you want to overwrite it?"},
        {true, true, false, "OPT File already exist, do you want to overwrite it?"},
        {false, true, true, "OPT File already exist, do you want to overwrite it?"},
        {false, false, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("tpl box %1, opt %2, tpl %3").arg(c.tplBox).arg(c.optExists).arg(c.tplExists).toStdString());
        // Both files are removed first, so each case starts from exactly the files it names and
        // not from what the previous one left.
        QFile::remove(opt);
        QFile::remove(tpl);
        if (c.optExists) {
            ASSERT_TRUE(writeFile(opt, "old opt"));
        }
        if (c.tplExists) {
            ASSERT_TRUE(writeFile(tpl, "old tpl"));
        }
        prompter.clear();
        // Queued in every case, though the last one asks no question and does not use it.
        prompter.answerButton(QVPrompter::No);
        JorvelDialogAnswer answer(2, c.tplBox, true);
        fire("Jorvel");
        if (c.question) {
            ASSERT_EQ(prompter.prompts().size(), 1);
            EXPECT_EQ(prompter.prompts()[0].caption, kCaption);
            EXPECT_EQ(prompter.prompts()[0].text, QString::fromLatin1(c.question));
            // readAll gives "<missing>" for a file that does not exist. In the second case this
            // shows that No to overwriting the TPL file also stops the new OPT file.
            EXPECT_EQ(readAll(opt), c.optExists ? QByteArray("old opt") : QByteArray("<missing>"));
        } else {
            EXPECT_TRUE(prompter.prompts().isEmpty());
            EXPECT_TRUE(readAll(opt).startsWith("<PROBE_GROUP_LIST>"));
        }
        // Holds for the last case too: the creator runs there with the box unticked and leaves the
        // old TPL file as it was.
        EXPECT_EQ(readAll(tpl), c.tplExists ? QByteArray("old tpl") : QByteArray("<missing>"));
    }

    // Cancel calls nothing.
    QFile::remove(opt);
    {
        JorvelDialogAnswer answer(3, true, false);
        fire("Jorvel");
    }
    EXPECT_FALSE(QFile::exists(opt));
}

TEST_F(DrenmikTest, TheCreatorsErrorsReachTheOutputPageEscaped)
{
    // The XML parser turns the entities into the name in<b>.sent. No such file is written, so the
    // creator fails and reports a name with markup characters in it.
    load(app("A1", true, {}, QStringLiteral("<FileName kind=\"sent\" name=\"in&lt;b&gt;.sent\"/>")));
    JorvelDialogAnswer answer(4, false, true);
    fire("Jorvel");
    const QStringList output = host->logPage(QStringLiteral("Output"));
    ASSERT_FALSE(output.isEmpty());
    for (const QString& line : output) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("<font color=\"#EF0000\">"))) << line.toStdString();
        // The output lines are markup themselves, so a raw <b> from the file name would be taken
        // as a tag; it has to arrive as entities again, which the check for the escaped name
        // confirms.
        EXPECT_FALSE(line.contains(QStringLiteral("<b>"))) << line.toStdString();
    }
    EXPECT_TRUE(output.join(QLatin1Char('\n')).contains(QStringLiteral("in&lt;b&gt;.sent"))) << output.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(appFile("A1", "A1.opt")));

    // An application without a SENTHIK file name cannot be given to the creator.
    load(app("A1", true, {}, QStringLiteral("<FileName kind=\"sent\" name=\"\"/>")));
    fire("Jorvel");
    // The prompter was not cleared since the start of the test, so this single text also proves
    // that the first run reported its errors on the output page without a message box.
    EXPECT_EQ(prompter.texts(), QStringList{"Create OPT/TPL file failed, invalid application"});
}

TEST_F(DrenmikTest, AMissingOrForeignCreatorLibraryIsNamedAndNothingIsAsked)
{
    ::unsetenv("BST64");
    ::unsetenv("VOV32");
    struct Case {
        const char* folder;
        // Whether a libjorvel.so that loads but lacks the creator's entry point is put beside the
        // plug-in; this leads to the longer message about the version.
        bool decoy;
        const char* text;
    };
    for (const Case& c : {Case{"alone", false, "Unable to load 'libjorvel.so'"},
                          Case{"withdecoy", true, "Unable to load 'libjorvel.so': Invalid or incorrect version"}}) {
        SCOPED_TRACE(c.folder);
        const QString folder = work.filePath(QString::fromLatin1(c.folder));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The plug-in is copied into a folder of its own, so that the real creator does not lie
        // beside it.
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_BINARY_DIR "/plugins/libdrenmik.so"), folder + "/libdrenmik.so"));
        if (c.decoy) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(QV_DECOY_DIR "/libjorvel.so"), folder + "/libjorvel.so"));
        }
        load(app("A1", true, {"A1.sent"}), QStringLiteral("A1"), folder);
        prompter.clear();
        JorvelDialogAnswer answer(4, false, true);
        fire("Jorvel");
        // The library is checked before the dialog opens, so the user is not asked for values that
        // could not be used.
        EXPECT_TRUE(answer.shown.isEmpty());
        ASSERT_EQ(prompter.prompts().size(), 1);
        EXPECT_EQ(prompter.prompts()[0].icon, QVPrompter::Critical);
        EXPECT_EQ(prompter.prompts()[0].caption, kCaption);
        EXPECT_EQ(prompter.prompts()[0].text, QString::fromLatin1(c.text));
        // Ends this round's host before the next folder is used; after the last round TearDown
        // finds a null host and skips its reference check.
        host.reset();
    }
}

TEST_F(DrenmikTest, TheHostProgramListsTheItemsAndFiresTheImportByModuleName)
{
    const QString chosen = work.filePath(QStringLiteral("chosen.opt"));
    ASSERT_TRUE(writeFile(chosen, "chosen"));
    ASSERT_TRUE(QDir().mkpath(projectPath + QStringLiteral("/A1")));
    const QString project = work.filePath(QStringLiteral("project/project.xml"));
    ASSERT_TRUE(writeFile(project, QStringLiteral("<QVProject current=\"A1\"><ProjectValue key=\"ApplicationsTitle\" "
                                                  "value=\"Apps\"/>%1</QVProject>")
                                       .arg(app("A1", true, {"one.sent"}))
                                       .toUtf8()));
    QProcess qvhost;
    // Runs the import in a separate process, with the chooser's answer given on the command line.
    // The action is addressed as Drenmik, the module name the items carry, and not by the
    // lower-case name passed to moduleInterface. As one.opt does not exist yet, no answer for an
    // overwrite question is needed.
    qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                 {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--quiet", "--tree",
                  "--action", "Drenmik:ImportOpt", "--answer", "file:" + chosen});
    ASSERT_TRUE(qvhost.waitForFinished(60000));
    // Both streams are joined so that a failed check prints everything the program said.
    const QString output = QString::fromLocal8Bit(qvhost.readAllStandardOutput() + qvhost.readAllStandardError());
    ASSERT_EQ(qvhost.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(readAll(appFile("A1", "one.opt")), QByteArray("chosen"));
    EXPECT_TRUE(output.contains(QStringLiteral("prompt: Select an OPT File to Import | ") + projectPath + "/A1/"))
        << output.toStdString();
    // The tree is printed after the actions: the refreshed item is blue.
    EXPECT_TRUE(output.contains(QStringLiteral("item 2 Applications/Apps/A1 Drenmik:OptItem 'Flying Probes' 16x16 #0000ff")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("action Drenmik:OptItem ImportOpt 'Import Opt..'"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("action Drenmik:OptItem Jorvel 'Create Opt'"))) << output.toStdString();
}

// A full disk (a file-size limit) during the import: no destination is left cut, an earlier one
// stays as it was; a FIFO in place of a destination is not opened (no hang) and stays a FIFO.
TEST_F(DrenmikTest, AShortCopyOrAFifoKeepsWhatStoodUnderTheOptName)
{
    const QByteArray bytes(8192, 'o');
    const QString chosen = work.filePath(QStringLiteral("chosen.opt"));
    ASSERT_TRUE(writeFile(chosen, bytes));
    ASSERT_TRUE(writeFile(appFile("A1", "one.opt"), "old"));
    // Opening a FIFO for writing normally blocks until a reader appears, and this test has none.
    ASSERT_EQ(mkfifo(QFile::encodeName(appFile("A1", "two.opt")).constData(), 0644), 0);
    load(app("A1", true, {"one.sent", "two.sent"}));
    prompter.answerFile(chosen);
    for (int i = 0; i < 3; ++i) // overwrite one.opt, the warning of its failure, overwrite two.opt
        prompter.answerButton(QVPrompter::Yes);
    {
        // The limit is half of the 8192 bytes to copy, so writing fails after it has begun and not
        // at the start. The block confines the limit object to the import.
        const qvp::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.set());
        fire("ImportOpt");
    }
    // The cut copy was a separate file beside one.opt and never took its place, so the old content
    // is whole.
    EXPECT_EQ(readAll(appFile("A1", "one.opt")), QByteArray("old"));
    EXPECT_TRUE(prompter.texts().contains(QStringLiteral("Can't open '%1'").arg(appFile("A1", "two.opt"))))
        << prompter.texts().join(QLatin1Char('|')).toStdString();
    struct stat info {};
    // lstat examines the name without opening it, so the check itself cannot block on the FIFO.
    ASSERT_EQ(::lstat(QFile::encodeName(appFile("A1", "two.opt")).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // QDir::System is needed to list the FIFO, and QDir::Hidden would reveal a leftover temporary
    // file whose name starts with a dot.
    const QStringList left = QDir(projectPath + QStringLiteral("/A1")).entryList(QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : left)
        EXPECT_TRUE(name == QStringLiteral("one.opt") || name == QStringLiteral("two.opt") || name.endsWith(QStringLiteral(".sent")))
            << name.toStdString();
}

} // namespace
