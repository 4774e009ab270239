// The file updater: its settings, the comparison of the modules' file pairs, the update with time
// stamps, the start of the compare program, and the whole command in the host stand-in.
#include "preferencesdlg.h"
#include "sarvikpi.h"

#include "moduletestsupport.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvhost/host.h>
#include <qvprompter/prompter.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <utime.h>

namespace {

// Writes a file and, when mtime is given, sets its modification time (access time 100 s earlier).
bool writeTimed(const QString& file, const QByteArray& bytes, time_t mtime = 0)
{
    // Missing parent folders are made first, so a test can name a file in a folder that does not
    // exist yet. A failure here is not checked on its own: the open below then fails and gives
    // false.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    // A short write counts as a failure, just like a file that cannot be opened.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    // The file has to be closed before its time is set: bytes still in the buffer would be written
    // at the close and move the modification time to now.
    f.close();
    // Zero stands for "leave the time of writing". With mtime 1000 the file gets modification time
    // 1000 and access time 900.
    if (mtime) {
        const struct utimbuf times {mtime - 100, mtime};
        return ::utime(QFile::encodeName(file).constData(), &times) == 0;
    }
    return true;
}

// One file pair as a test module reads it from its settings. The type is a free number that comes
// back in the "FilesUpdated" log, which shows that each module got its own entries.
struct Pair {
    QString source, applied;
    int type;
};

// Builds a settings text for the two test modules and the updater. The preferences go in as raw
// XML inside the sarvik element, so the caller passes a whole element or nothing.
QString modulesXml(const QList<Pair>& first, const QList<Pair>& second = {}, const QString& preferences = QString())
{
    // Paths are inserted without escaping, so a test must not use one that holds a quote, an
    // ampersand or an angle bracket.
    auto pairs = [](const QList<Pair>& list) {
        QString xml;
        for (const Pair& p : list)
            xml += QStringLiteral("<Pair source=\"%1\" applied=\"%2\" type=\"%3\"/>").arg(p.source, p.applied).arg(p.type);
        return xml;
    };
    // All three parts go in with a single arg() call, which fills the markers in one pass. Text
    // such as "%1 %2" inside the preferences is therefore not mistaken for a marker.
    return QStringLiteral("<QVSettings><Module name=\"qvfilesmodule\"><FilesModule>%1</FilesModule></Module>"
                          "<Module name=\"qvfilesmodule2\"><FilesModule>%2</FilesModule></Module>"
                          "<Module name=\"sarvik\">%3</Module></QVSettings>")
        .arg(pairs(first), pairs(second), preferences);
}

// Answers the update dialog when it shows: runs the given step on it, then presses a button.
class DialogDriver : public QObject {
public:
    // The filter sits on the application, so it sees the dialog although the test has no pointer
    // to it beforehand. It works as long as the driver lives, which is why tests put the driver in
    // a block around the command. The button name is kept as a bare pointer and must outlive the
    // driver, as a string literal does.
    DialogDriver(std::function<void(QDialog*)> step, const char* button) : m_step(std::move(step)), m_button(button)
    {
        qApp->installEventFilter(this);
    }
    ~DialogDriver() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Show events of child widgets and of non-modal windows pass by here; what counts is a
        // modal dialog. The result is false on both ways out, so the event still reaches its
        // receiver.
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() != QEvent::Show || !dialog || !dialog->isModal())
            return false;
        ++shown;
        // The dialog could be deleted before the timer fires; the guarded pointer is then null and
        // the step is skipped.
        QPointer<QDialog> target(dialog);
        // The step must not run inside the Show event, where the dialog is not fully up. A zero
        // timer puts it off until events are processed again. With the driver as context object,
        // the timer does nothing once the driver is gone.
        QTimer::singleShot(0, this, [this, target] {
            if (!target)
                return;
            m_step(target);
            // The button is found by its object name in the form. A name that is not there gives
            // null and crashes the test, so renaming a button in the form means changing the tests
            // too.
            target->findChild<QPushButton*>(QString::fromLatin1(m_button))->click();
        });
        return false;
    }
    // Tests expect exactly 1 here. A 0 means that the command returned without a dialog, in which
    // case the step never ran.
    int shown = 0;

private:
    std::function<void(QDialog*)> m_step;
    const char* m_button;
};

// Gives each test a fresh work folder, a host with the two test modules loaded, and room for one
// updater object made in this program. The object is not made by SetUp: its constructor writes
// default settings to the host, and tests need to place their own values around that moment.
class SarvikTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        root = work.path();
        // Both program folders point into the work folder, where nothing is installed. A compare
        // program on the real machine can therefore not change the expected defaults, and a test
        // makes one "found" by writing a file there.
        qputenv("ProgramFiles", (root + "/pf").toLocal8Bit());
        qputenv("ProgramFiles(x86)", (root + "/pf86").toLocal8Bit());
        ASSERT_TRUE(QDir().mkpath(root + "/tmp"));
        // The compare of two models makes its work folder below TEMP. A private one lets a test
        // check that nothing is left behind in it.
        qputenv("TEMP", (root + "/tmp").toLocal8Bit());
        host = std::make_unique<QVHost>();
        ASSERT_TRUE(QDir().mkpath(root + "/startup"));
        host->setSetting("StartupPath", root + "/startup");
        for (const char* m : {"qvfilesmodule", "qvfilesmodule2"})
            ASSERT_TRUE(host->loadPlugin(QStringLiteral(QV_BINARY_DIR "/plugins/lib%1.so").arg(QLatin1String(m))));
        // This test program plays the file updater, with the host behind its create hook.
        __QViInstallCreateHook__(host->hostManager(), &QVHost::createProc);
    }
    // The order matters. The updater goes first, while the host it uses is still there, then the
    // hook, and after that the reference count has to be zero: a reference still counted at this
    // point was never released.
    void TearDown() override
    {
        pi.reset();
        __QViInstallCreateHook__(nullptr, nullptr);
        // TearDown also runs when an assertion in SetUp failed, possibly before the host was made.
        if (host) {
            EXPECT_EQ(host->outstandingReferences(), 0);
        }
        host.reset();
    }
    void makeObject() { pi = std::make_unique<SarvikPI>(); }
    QTableWidget* table() const { return pi->dialog()->table; }
    // Finds a row by the full source path in column 0. The result is -1 when there is none, and
    // item() then gives null, so callers that use the item directly rely on the row being there.
    int rowOf(const QString& source) const
    {
        for (int r = 0; r < table()->rowCount(); ++r)
            if (table()->item(r, 0) && table()->item(r, 0)->text() == source)
                return r;
        return -1;
    }
    // Lists the rows that the filter left visible, in table order. Filtered rows stay in the table
    // as hidden ones, so rowCount() alone does not tell what the user sees.
    QStringList visibleSources() const
    {
        QStringList list;
        for (int r = 0; r < table()->rowCount(); ++r)
            if (!table()->isRowHidden(r))
                list.append(table()->item(r, 0)->text());
        return list;
    }
    QString title() const { return table()->horizontalHeaderItem(0)->text(); }
    QStringList output() const { return host->logPage(QStringLiteral("Output")); }

    // QApplication keeps references to argc and argv, so they are members declared before it and
    // outlive it. Members are destroyed in reverse order, which also puts the updater and the host
    // before the application should TearDown not have cleared them.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
    QTemporaryDir work;
    QString root;
    QVScriptedPrompter prompter;
    std::unique_ptr<QVHost> host;
    std::unique_ptr<SarvikPI> pi;
};

TEST_F(SarvikTest, SettingsLoadWithTheirDefaultsAndTheCompareProgramFound)
{
    makeObject();
    // The defaults reach the host values when the object is made.
    EXPECT_EQ(host->setting("Changed"), QStringLiteral("1"));
    // These values come from the constructor alone; no settings have been loaded yet.
    EXPECT_EQ(host->setting("Missing"), QStringLiteral("1"));
    EXPECT_EQ(host->setting("All"), QStringLiteral("0"));
    EXPECT_EQ(host->setting("DiffEditorParms"), QStringLiteral("%1 %2")); // no compare program here

    const QString pf = root + "/pf/WinMerge/WinMergeU";
    const QString pf86 = root + "/pf86/WinMerge/WinMergeU";
    struct Case {
        const char* name;
        QString attributes;
        bool inPf, inPf86;
        QStringList values; // Changed, Missing, All, DiffEditor, DiffEditorParms
    };
    // The rows fix these rules. An empty or absent DiffEditor starts a search, where the first
    // program folder wins over the x86 one. A saved program is kept even if it does not exist. An
    // empty or absent template becomes the long one when there is a program. Without a program the
    // template is "%1 %2", even when another was saved. All="yes" does not count as on.
    const Case cases[] = {
        {"changed off", "Changed=\"0\" Missing=\"1\"", false, false, {"0", "1", "0", "", "%1 %2"}},
        {"both off", "Changed=\"0\" Missing=\"0\" All=\"yes\"", false, false, {"0", "0", "0", "", "%1 %2"}},
        {"x86 only", "DiffEditor=\"\" DiffEditorParms=\"\"", false, true, {"1", "1", "0", pf86, "/e /wl /wr %1 %2"}},
        {"both found", "DiffEditor=\"\"", true, true, {"1", "1", "0", pf, "/e /wl /wr %1 %2"}},
        {"saved program missing", "DiffEditor=\"/gone/tool\"", false, false, {"1", "1", "0", "/gone/tool", "/e /wl /wr %1 %2"}},
        {"saved both", "DiffEditor=\"/gone/tool\" DiffEditorParms=\"-a %2 %1\"", false, false,
         {"1", "1", "0", "/gone/tool", "-a %2 %1"}},
        {"template replaced", "DiffEditorParms=\"-a %1 %2\"", false, false, {"1", "1", "0", "", "%1 %2"}},
        {"no element", QString(), false, false, {"1", "1", "0", "", "%1 %2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The programs of the case before must go, or "saved program missing" would run with the
        // files of "both found" still in place.
        QFile::remove(pf);
        QFile::remove(pf86);
        if (c.inPf) {
            ASSERT_TRUE(writeTimed(pf, "tool"));
        }
        if (c.inPf86) {
            ASSERT_TRUE(writeTimed(pf86, "tool"));
        }
        QDomDocument doc;
        // A null string leaves the PreferencesDlg element out altogether, which is a different
        // case from an element that lacks some attributes.
        ASSERT_TRUE(doc.setContent(c.attributes.isNull() ? QStringLiteral("<Module/>")
                                                         : QStringLiteral("<Module><PreferencesDlg %1/></Module>").arg(c.attributes)));
        QDomElement element = doc.documentElement();
        // The same object loads all the cases in turn, so an absent attribute has to return to its
        // default and not keep the last value. After "both off", for example, "x86 only" expects
        // Changed and Missing to be 1 again.
        ASSERT_TRUE(pi->loadSettings(element));
        QStringList values;
        for (const char* key : {"Changed", "Missing", "All", "DiffEditor", "DiffEditorParms"})
            values.append(host->setting(QString::fromLatin1(key)));
        EXPECT_EQ(values, c.values);
        // The page shows them; at least one of Changed and Missing stays on.
        auto* page = static_cast<PreferencesDlg*>(pi->settingsPage());
        // In the case "both off" the host values stay 0 and 0, but the page ticks Missing because
        // Changed is off. In the other cases the box shows the host value.
        EXPECT_EQ(page->missingCheckBox->isChecked(), c.values[1] == "1" || !page->changedCheckBox->isChecked());
        EXPECT_TRUE(page->changedCheckBox->isChecked() || page->missingCheckBox->isChecked());
        EXPECT_EQ(page->diffEditorEdit->text(), c.values[3]);
    }

    // The page applies its widgets to the host values; Default searches the program again.
    auto* page = static_cast<PreferencesDlg*>(pi->settingsPage());
    EXPECT_EQ(page->title(), QStringLiteral("Sarvik"));
    EXPECT_FALSE(page->icon().isNull());
    // With All on, the choice between changed and missing files has no effect, so the page
    // disables the Changed box; Default below enables it again.
    page->allCheckBox->setChecked(true);
    page->diffEditorEdit->setText("/opt/cmp");
    page->apply();
    EXPECT_EQ(host->setting("All"), QStringLiteral("1"));
    EXPECT_EQ(host->setting("DiffEditor"), QStringLiteral("/opt/cmp"));
    EXPECT_FALSE(page->changedCheckBox->isEnabled());
    // The button writes to the host values at once, without apply(). The program field becomes
    // empty because the last case removed both program files, and so the template falls back to
    // "%1 %2".
    page->defaultButton->click();
    EXPECT_EQ(host->setting("All"), QStringLiteral("0"));
    EXPECT_EQ(host->setting("DiffEditor"), QString());
    EXPECT_EQ(page->parametersEdit->text(), QStringLiteral("%1 %2"));
    EXPECT_TRUE(page->changedCheckBox->isEnabled());
    QDomDocument doc;
    QDomElement parent = doc.createElement("Module");
    doc.appendChild(parent);
    ASSERT_TRUE(pi->saveSettings(parent));
    const QDomElement saved = parent.firstChildElement("PreferencesDlg");
    EXPECT_EQ(saved.attribute("Changed"), QStringLiteral("1"));
    EXPECT_EQ(saved.attribute("DiffEditorParms"), QStringLiteral("%1 %2"));

    // The action, and its enabling by the database and the load type.
    ASSERT_TRUE(pi->action("ShowSarvik"));
    EXPECT_EQ(pi->action("ShowSarvik")->text(), QStringLiteral("&Update Models..."));
    EXPECT_EQ(pi->action("Other"), nullptr);
    // The enabled state is refreshed by this call, so it is repeated after each change of the host
    // below.
    pi->selectionChanged();
    EXPECT_TRUE(pi->action("ShowSarvik")->isEnabled());
    host->setProjectValue("ProjectLoadType", "Production");
    pi->selectionChanged();
    EXPECT_FALSE(pi->action("ShowSarvik")->isEnabled());
    // The load type is cleared first, so that the refused database is the one reason left for the
    // action to be off.
    host->setProjectValue("ProjectLoadType", "");
    host->refuseService("QViDatabase");
    pi->selectionChanged();
    EXPECT_FALSE(pi->action("ShowSarvik")->isEnabled());
}

TEST_F(SarvikTest, PairsCompareByTimeThenBytesAndTheFilterDecidesWhatIsShown)
{
    const time_t t = 1700000000;
    const QString lib = root + "/lib/", prj = root + "/prj/";
    // Equal times settle a pair without a look at the bytes: "same-time" holds AAA and BBB and
    // still counts as unchanged. When the times differ the bytes decide, so "same-bytes" is
    // unchanged despite its 10 seconds and "changed" is not.
    ASSERT_TRUE(writeTimed(lib + "same-time", "AAA", t) && writeTimed(prj + "same-time", "BBB", t));
    ASSERT_TRUE(writeTimed(lib + "same-bytes", "same", t) && writeTimed(prj + "same-bytes", "same", t + 10));
    ASSERT_TRUE(writeTimed(lib + "changed", "one", t) && writeTimed(prj + "changed", "two", t + 10));
    ASSERT_TRUE(writeTimed(lib + "no-applied", "x", t));
    ASSERT_TRUE(writeTimed(prj + "no-source", "x", t));
    // Six pairs go in and five come out: the last one has no applied path and is left out of the
    // list.
    ASSERT_TRUE(host->loadSettingsText(modulesXml({{lib + "same-time", prj + "same-time", 1},
                                                   {lib + "same-bytes", prj + "same-bytes", 1},
                                                   {lib + "changed", prj + "changed", 2}},
                                                  {{lib + "no-applied", prj + "no-applied", 3},
                                                   {lib + "no-source", prj + "no-source", 3},
                                                   {lib + "changed", QString(), 3}})
                                           .toUtf8()));
    makeObject();
    // Collecting only fetches the pairs from the modules; their states are computed by
    // compareFiles(), which therefore has to come second.
    ASSERT_TRUE(pi->collectFiles());
    void* p = nullptr;
    // The object has several interface bases at different addresses. The cast from void* below is
    // right only because the name asked for is that of the very class it casts to. The caller owns
    // one reference and gives it back with release().
    ASSERT_EQ(pi->queryInterfaceByName("QViSarvik", &p), 0);
    // The result is 3: one changed pair and two with a missing file. The two unchanged pairs do
    // not count.
    EXPECT_EQ(static_cast<QViSarvik*>(p)->compareFiles(), 3);
    static_cast<QViSarvik*>(p)->release();
    QStringList states;
    for (const QvUpdaterFileItem& f : pi->fileList())
        states.append(QFileInfo(f.sourcePath).fileName() + "=" + QString::number(f.state) + "@" + f.moduleName);
    EXPECT_EQ(states, QStringList({"same-time=0@qvfilesmodule", "same-bytes=0@qvfilesmodule", "changed=1@qvfilesmodule",
                                   "no-applied=4@qvfilesmodule2", "no-source=4@qvfilesmodule2"}));

    SarvikDlg* dlg = pi->dialog();
    struct Case {
        bool changed, missing, all;
        const char* title;
        QStringList shown;
    };
    const Case cases[] = {
        {true, true, true, "All Files", {"same-time", "same-bytes", "changed", "no-applied", "no-source"}},
        {true, true, false, "Files changed + missing", {"changed", "no-applied", "no-source"}},
        {true, false, false, "Files changed", {"changed"}},
        {false, true, false, "Files missing", {"no-applied", "no-source"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        dlg->allCheckBox->setChecked(c.all);
        // Both boxes are switched on before the wanted values are set, so the dialog never passes
        // through a state with both off. Going straight from the third case (changed only) to the
        // fourth (missing only) would do so, as Changed is cleared first.
        dlg->changedCheckBox->setChecked(true);
        dlg->missingCheckBox->setChecked(true);
        dlg->changedCheckBox->setChecked(c.changed);
        dlg->missingCheckBox->setChecked(c.missing);
        EXPECT_EQ(title(), QString::fromLatin1(c.title));
        QStringList shown;
        for (const QString& s : visibleSources())
            shown.append(QFileInfo(s).fileName());
        EXPECT_EQ(shown, c.shown);
    }
    // Missing rows in red bold, changed ones on light yellow.
    auto* missing = table()->item(rowOf(lib + "no-applied"), 0);
    EXPECT_EQ(missing->foreground().color(), QColor(Qt::red));
    EXPECT_TRUE(missing->font().bold());
    EXPECT_EQ(table()->item(rowOf(lib + "changed"), 0)->background().color(), QColor("#ffffbb"));

    // A filter change drops the ticks; an empty list keeps the old title.
    pi->slotSelectAll();
    auto* check = dynamic_cast<TableCheckItem*>(table()->item(rowOf(lib + "no-source"), 0));
    ASSERT_TRUE(check && check->isOn());
    EXPECT_FALSE(dynamic_cast<TableCheckItem*>(table()->item(rowOf(lib + "changed"), 0))->isOn()); // hidden
    dlg->changedCheckBox->setChecked(true);
    EXPECT_FALSE(dynamic_cast<TableCheckItem*>(table()->item(rowOf(lib + "no-source"), 0))->isOn());
    ASSERT_TRUE(host->loadSettingsText(modulesXml({}).toUtf8()));
    ASSERT_TRUE(pi->collectFiles());
    // The title was "Files changed + missing" before this tick. With rows in the table it would
    // turn into "All Files"; with none it stays.
    dlg->allCheckBox->setChecked(true);
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_EQ(title(), QStringLiteral("Files changed + missing"));

    // The tool tip names both files and their times, or says which one is missing.
    ASSERT_TRUE(host->loadSettingsText(modulesXml({{lib + "no-applied", prj + "no-applied", 1},
                                                   {lib + "no-source", prj + "no-source", 1}})
                                           .toUtf8()));
    pi->collectFiles();
    // The tip is asked for by row number, so the table has to be filled from the new list first.
    pi->UpdateFiles();
    // The library file exists and the project copy does not. The two checks cover the text before
    // and after the date; the date itself is not compared.
    const QString noApplied = pi->toolTip()->tipText(rowOf(lib + "no-applied"));
    EXPECT_TRUE(noApplied.startsWith("<table border='0'><tr><td>Original&nbsp;file: </td><td>" + lib + "no-applied</td></tr>"
                                     "<tr><td>Modify&nbsp;date: </td><td>"))
        << noApplied.toStdString();
    EXPECT_TRUE(noApplied.endsWith("<tr><td colspan='2'>&nbsp;</td></tr><tr><td>Applied&nbsp;file: </td><td>" + prj +
                                   "no-applied</td></tr><tr><td>Error: </td><td>File&nbsp;could&nbsp;not&nbsp;be&nbsp;found!"
                                   "</td></tr></table>"))
        << noApplied.toStdString();
    // A lost library file is a warning, while a lost project file, as above, is an error.
    EXPECT_TRUE(pi->toolTip()->tipText(rowOf(lib + "no-source")).contains("<tr><td>Warning: </td>"));
}

TEST_F(SarvikTest, UpdateCopiesTickedRowsWithTheirTimesAndTellsEachModuleItsOwnPairs)
{
    const time_t t = 1600000000;
    const QString lib = root + "/lib/", prj = root + "/prj/";
    // The project copy is 50 seconds newer than the library file and is replaced all the same: a
    // pair counts as changed when times and bytes differ, whichever file is newer.
    ASSERT_TRUE(writeTimed(lib + "a.model", "new a", t) && writeTimed(prj + "a.model", "old a", t + 50));
    ASSERT_TRUE(writeTimed(lib + "b.model", "new b", t + 5));
    ASSERT_TRUE(writeTimed(lib + "locked", "new locked", t) && writeTimed(prj + "locked", "old locked", t + 50));
    // Replacing a file by renaming another over it needs write permission on the folder, not on
    // the file. This file would thus be overwritten if its own permission bits were not looked at.
    ASSERT_TRUE(QFile::setPermissions(prj + "locked", QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // Source and target of this pair are one file. It is ticked like the others, yet it must
    // appear neither in the update log nor as an error.
    ASSERT_TRUE(writeTimed(lib + "same", "same path", t));
    ASSERT_TRUE(host->loadSettingsText(modulesXml({{lib + "a.model", prj + "a.model", 7}, {lib + "locked", prj + "locked", 7}},
                                                  {{lib + "b.model", prj + "sub/b.model", 8}, {lib + "same", lib + "same", 8}})
                                           .toUtf8()));
    // Showing all files makes the unchanged pair visible too, so that "select all" ticks it.
    host->setSetting("Changed", "1");
    host->setSetting("Missing", "1");
    host->setSetting("All", "1");
    makeObject();
    // The object's own defaults went to the host values; the run reads them again.
    host->setSetting("All", "1");
    {
        DialogDriver driver([this](QDialog*) { pi->slotSelectAll(); }, "updateButton");
        pi->slotShowSarvik();
        EXPECT_EQ(driver.shown, 1);
    }
    EXPECT_EQ(readAll(prj + "a.model"), QByteArray("new a"));
    // The folder "sub" did not exist before; the update made it.
    EXPECT_EQ(readAll(prj + "sub/b.model"), QByteArray("new b"));
    EXPECT_EQ(readAll(prj + "locked"), QByteArray("old locked"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(prj + "a.model").constData(), &st), 0);
    EXPECT_EQ(st.st_mtime, t);
    ASSERT_EQ(::stat(QFile::encodeName(prj + "sub/b.model").constData(), &st), 0);
    // The two sources differ by 5 seconds, so each copy has to carry the time of its own source.
    EXPECT_EQ(st.st_mtime, t + 5);
    EXPECT_EQ(host->logPage("FilesUpdated"),
              QStringList({"qvfilesmodule: 7 " + lib + "a.model -> " + prj + "a.model",
                           "qvfilesmodule2: 8 " + lib + "b.model -> " + prj + "sub/b.model"}));
    ASSERT_EQ(output().size(), 1);
    EXPECT_TRUE(output()[0].contains("<b>Unable to copy file (writing failed): " + prj + "locked</b>")) << output()[0].toStdString();
    EXPECT_TRUE(output()[0].startsWith("<font color=\"#EF0000\">"));
    EXPECT_TRUE(QDir(prj).entryList(QDir::Files | QDir::Hidden).filter(".sarvik").isEmpty()); // no temporary left

    // Cancel copies nothing.
    ASSERT_TRUE(writeTimed(prj + "a.model", "changed again", t + 90));
    DialogDriver cancel([this](QDialog*) { pi->slotSelectAll(); }, "cancelButton");
    pi->slotShowSarvik();
    EXPECT_EQ(readAll(prj + "a.model"), QByteArray("changed again"));
}

// Two ticked rows that copy different originals over one project file: which one the user meant
// is not known, so that file is left alone and the log says so; the other rows are still copied.
// One original ticked for one project file by two modules is copied once and both are told.
TEST_F(SarvikTest, OneProjectFileTickedForTwoOriginalsIsNotCopied)
{
    const time_t t = 1600000000;
    const QString lib = root + "/lib/", prj = root + "/prj/";
    for (const char* name : {"x1", "x2", "shared", "other"})
        ASSERT_TRUE(writeTimed(lib + name, QByteArray("new ") + name, t));
    for (const char* name : {"x", "shared", "other"})
        ASSERT_TRUE(writeTimed(prj + name, QByteArray("old ") + name, t + 50));
    // "sub/../x" and "x" are different texts for one file. The folder "sub" does not exist, so the
    // path has to be cleaned as text before the two are compared.
    ASSERT_TRUE(host->loadSettingsText(
        modulesXml({{lib + "x1", prj + "x", 1}, {lib + "shared", prj + "shared", 1}, {lib + "other", prj + "other", 1}},
                   {{lib + "x2", prj + "sub/../x", 2}, {lib + "shared", prj + "shared", 2}})
            .toUtf8()));
    host->setSetting("All", "1");
    makeObject();
    host->setSetting("All", "1");
    {
        DialogDriver driver([this](QDialog*) { pi->slotSelectAll(); }, "updateButton");
        pi->slotShowSarvik();
        EXPECT_EQ(driver.shown, 1);
    }
    EXPECT_EQ(readAll(prj + "x"), QByteArray("old x"));
    EXPECT_EQ(readAll(prj + "shared"), QByteArray("new shared"));
    EXPECT_EQ(readAll(prj + "other"), QByteArray("new other"));
    // The entries are grouped by module, in the order the modules were loaded, and each module
    // sees its pairs in list order. Neither x1 nor x2 is reported, since neither was copied.
    EXPECT_EQ(host->logPage("FilesUpdated"),
              QStringList({"qvfilesmodule: 1 " + lib + "shared -> " + prj + "shared",
                           "qvfilesmodule: 1 " + lib + "other -> " + prj + "other",
                           "qvfilesmodule2: 2 " + lib + "shared -> " + prj + "shared"}));
    ASSERT_EQ(output().size(), 1);
    EXPECT_TRUE(output()[0].startsWith("<font color=\"#EF0000\">"));
    // The message gives the cleaned path of the project file and both originals, so the user can
    // see which row to untick.
    EXPECT_TRUE(output()[0].contains("Not copied: the project file " + prj + "x is ticked for more than one original file (" +
                                     lib + "x1, " + lib + "x2)"))
        << output()[0].toStdString();
}

// Project files are known by the file a path leads to: two paths through a linked folder are one
// file (two originals for it: neither is copied), and a project copy that is a link stays a link,
// the file it names taking the original's bytes and time.
TEST_F(SarvikTest, ProjectFilesAreComparedByTheFileTheyLeadToAndALinkedCopyStaysALink)
{
    const time_t t = 1600000000;
    const QString lib = root + "/lib/", prj = root + "/prj/", store = root + "/store/";
    for (const char* name : {"y1", "y2", "z"})
        ASSERT_TRUE(writeTimed(lib + name, QByteArray("new ") + name, t));
    ASSERT_TRUE(writeTimed(prj + "y", "old y", t + 50));
    ASSERT_TRUE(writeTimed(store + "z", "old z", t + 50));
    // "linked/y" and "prj/y" differ even as cleaned texts; only following the link shows that they
    // are one file.
    ASSERT_TRUE(QFile::link(prj, root + "/linked"));
    // A rename onto this path would replace the link by a plain file and leave the stored file
    // old. The copy therefore has to go to the file the link leads to.
    ASSERT_TRUE(QFile::link(store + "z", prj + "z"));
    ASSERT_TRUE(host->loadSettingsText(
        modulesXml({{lib + "y1", prj + "y", 1}, {lib + "z", prj + "z", 1}}, {{lib + "y2", root + "/linked/y", 2}}).toUtf8()));
    host->setSetting("All", "1");
    makeObject();
    host->setSetting("All", "1");
    {
        DialogDriver driver([this](QDialog*) { pi->slotSelectAll(); }, "updateButton");
        pi->slotShowSarvik();
        EXPECT_EQ(driver.shown, 1);
    }
    EXPECT_EQ(readAll(prj + "y"), QByteArray("old y"));
    EXPECT_EQ(QFileInfo(prj + "z").symLinkTarget(), QFileInfo(store + "z").absoluteFilePath());
    EXPECT_EQ(readAll(store + "z"), QByteArray("new z"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(store + "z").constData(), &st), 0);
    EXPECT_EQ(st.st_mtime, t);
    // The module is told the path it gave, with the link in it, and not the path of the stored
    // file.
    EXPECT_EQ(host->logPage("FilesUpdated"), QStringList({"qvfilesmodule: 1 " + lib + "z -> " + prj + "z"}));
    ASSERT_EQ(output().size(), 1);
    EXPECT_TRUE(output()[0].contains("Not copied: the project file ")) << output()[0].toStdString();
    EXPECT_TRUE(QDir(prj).entryList(QDir::Files | QDir::Hidden).filter(".z").isEmpty()); // no temporary left
    // The temporary file is made beside the file really written, which is in this folder, so
    // leftovers are looked for here as well.
    EXPECT_TRUE(QDir(store).entryList(QDir::Files | QDir::Hidden) == QStringList{"z"});
}

TEST_F(SarvikTest, TheCompareProgramGetsTheTemplatesArgumentsOrTheModelsChangeLogs)
{
    const QString lib = root + "/lib/", prj = root + "/prj/";
    const QString model = QStringLiteral("<Model name=\"M\"><ChangeLog>%1</ChangeLog></Model>");
    ASSERT_TRUE(writeTimed(lib + "a.model", model.arg("library log").toUtf8(), 1000));
    ASSERT_TRUE(writeTimed(prj + "a.model", model.arg("project log").toUtf8(), 2000));
    ASSERT_TRUE(writeTimed(lib + "plain.txt", "1", 1000) && writeTimed(prj + "plain.txt", "2", 2000));
    ASSERT_TRUE(host->loadSettingsText(
        modulesXml({{lib + "plain.txt", prj + "plain.txt", 1}, {lib + "a.model", prj + "a.model", 1}}).toUtf8()));
    makeObject();
    pi->collectFiles();
    pi->compareFiles();
    // Ticking the box changes the filter and so fills the table, which rowOf() needs. The signal
    // comes only from a real change, and All is off by default.
    pi->dialog()->allCheckBox->setChecked(true);
    const QString record = root + "/record", script = root + "/script";
    qputenv("QV_FAKEEXEC_RECORD", record.toLocal8Bit());
    qputenv("QV_FAKEEXEC_SCRIPT", script.toLocal8Bit());
    // Gives the arguments that the fake program wrote down, one "arg=" line each. The record is
    // removed after reading, so arguments of an earlier run cannot pass for those of the next.
    auto recorded = [&] {
        QStringList args;
        for (const QString& line : QString::fromLocal8Bit(readAll(record)).split('\n'))
            if (line.startsWith("arg="))
                args.append(line.mid(4));
        QFile::remove(record);
        return args;
    };
    // Sets the program and template, selects the row and starts the compare. The pair reaches
    // slotDiff() through the table's selection, so the old selection is cleared first.
    auto compare = [&](const char* program, const char* parms, const QString& source) {
        host->setSetting("DiffEditor", QString::fromLatin1(program));
        host->setSetting("DiffEditorParms", QString::fromLatin1(parms));
        table()->clearSelection();
        table()->selectRow(rowOf(source));
        pi->slotDiff();
    };
    const char* fakeexec = QV_BINARY_DIR "/bin/fakeexec";

    ASSERT_TRUE(writeTimed(script, "exit 0\n"));
    compare(fakeexec, "/e /wl /wr %1 %2", lib + "plain.txt");
    EXPECT_EQ(recorded(), QStringList({"/e", "/wl", "/wr", lib + "plain.txt", prj + "plain.txt"}));
    // A marker is replaced only when it is an argument by itself: "-x%1" is passed on as it
    // stands. The double space does not produce an empty argument.
    compare(fakeexec, "-x%1  %2", lib + "plain.txt");
    EXPECT_EQ(recorded(), QStringList({"-x%1", prj + "plain.txt"}));

    // Models: the change logs in a private work folder, which is gone afterwards.
    ASSERT_TRUE(writeTimed(script, ("copyarg 1 " + root + "/first.txt\ncopyarg 2 " + root + "/second.txt\nexit 0\n").toLocal8Bit()));
    compare(fakeexec, "%1 %2", lib + "a.model");
    const QStringList args = recorded();
    ASSERT_EQ(args.size(), 2);
    const QString tmp = root + "/tmp/qvdiff-";
    // The full path of each model is repeated below the work folder. Both files are called
    // a.model, so their logs would otherwise fall on the same name.
    EXPECT_TRUE(args[0].startsWith(tmp) && args[0].endsWith(lib + "a.model/ChangeLog.txt")) << args[0].toStdString();
    EXPECT_TRUE(args[1].startsWith(tmp) && args[1].endsWith(prj + "a.model/ChangeLog.txt")) << args[1].toStdString();
    // The log text in the model has no line end; the written file gets one.
    EXPECT_EQ(readAll(root + "/first.txt"), QByteArray("library log\n"));
    EXPECT_EQ(readAll(root + "/second.txt"), QByteArray("project log\n"));
    EXPECT_TRUE(QDir(root + "/tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // Nothing has been reported so far, so the two messages counted below belong to the two
    // failing starts.
    EXPECT_TRUE(output().isEmpty());

    // No program, and a program that cannot start.
    compare("", "%1 %2", lib + "plain.txt");
    compare("/nonexistent/compare", "%1 %2", lib + "plain.txt");
    ASSERT_EQ(output().size(), 2);
    EXPECT_TRUE(output()[0].contains(
        "<b>No file compare application defined. See: File -&gt; Preferences -&gt; Sarvik settings.</b>"));
    EXPECT_TRUE(output()[1].contains("<b>Failed to execute: /nonexistent/compare</b>"));
    // The environment belongs to the whole test program, so later tests would inherit these two
    // variables.
    qunsetenv("QV_FAKEEXEC_RECORD");
    qunsetenv("QV_FAKEEXEC_SCRIPT");
}

// The compare tool ends while the host processes events (here: inside a timer that closes the tool's
// input and lets its end be taken in); the wait must still return.
TEST_F(SarvikTest, TheWaitForTheCompareToolEndsWhenTheToolEndsWhileEventsAreProcessed)
{
    const QString script = root + "/script";
    // The script makes the tool wait until its input is closed, so it cannot end before the timer
    // below has run.
    ASSERT_TRUE(writeTimed(script, "wait\nexit 0\n"));
    qputenv("QV_FAKEEXEC_SCRIPT", script.toLocal8Bit());
    QProcess process;
    process.start(QStringLiteral(QV_BINARY_DIR "/bin/fakeexec"), {});
    ASSERT_TRUE(process.waitForStarted());
    bool endedInTimer = false;
    // The timer fires only once waitForTool() processes events. Its inner loop then takes in the
    // finished signal, so the signal is already over when control returns to the wait. A wait that
    // relied on catching that signal itself would hang; it has to look at the process state.
    QTimer::singleShot(0, [&] {
        process.closeWriteChannel();
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // Without this check the loop could wait for a signal that has already been sent.
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        endedInTimer = process.state() == QProcess::NotRunning;
    });
    SarvikPI::waitForTool(process);
    qunsetenv("QV_FAKEEXEC_SCRIPT");
    // This shows that the end did come inside the timer; otherwise the test would pass without
    // touching the case it is about.
    EXPECT_TRUE(endedInTimer);
    EXPECT_EQ(process.state(), QProcess::NotRunning);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
}

TEST_F(SarvikTest, FoldersAreMadeAndRemovedWithoutFollowingLinks)
{
    const QString deep = root + "/a/b/c";
    EXPECT_TRUE(SarvikPI::makePath(deep, true));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    // With false the last part is taken for a file name: the folders x and y are made, file.txt is
    // not.
    EXPECT_TRUE(SarvikPI::makePath(root + "/x/y/file.txt", false));
    EXPECT_TRUE(QFileInfo(root + "/x/y").isDir());
    EXPECT_FALSE(QFileInfo::exists(root + "/x/y/file.txt"));
    ASSERT_TRUE(writeTimed(root + "/outside/keep.txt", "keep"));
    // The link lies inside the tree and leads out of it. Removing the tree has to delete the link
    // and leave the file behind it alone.
    ASSERT_TRUE(QFile::link(root + "/outside", root + "/a/link"));
    // A folder listing leaves out hidden files unless asked for them, and one left over would keep
    // its folder from being removed.
    ASSERT_TRUE(writeTimed(root + "/a/b/.hidden", "h"));
    // False is the good result here, as it means that nothing remained. A folder that never
    // existed gives false for the same reason.
    EXPECT_FALSE(SarvikPI::removeTree(root + "/a"));
    EXPECT_FALSE(QFileInfo::exists(root + "/a"));
    EXPECT_EQ(readAll(root + "/outside/keep.txt"), QByteArray("keep"));
    EXPECT_FALSE(SarvikPI::removeTree(root + "/none"));
}

// The whole command in the host stand-in: sarvik, prendel and the two test modules loaded as
// plug-ins; the dialog is shown off screen (saved as a PNG), every row ticked and updated.
TEST_F(SarvikTest, TheHostRunsUpdateModelsAndAppliesTheLocationPage)
{
    // Here the updater comes from its own plug-in library, so this program gives up that part: it
    // makes no object and takes its create hook out.
    pi.reset();
    __QViInstallCreateHook__(nullptr, nullptr);
    for (const char* m : {"sarvik", "prendel"})
        ASSERT_TRUE(host->loadPlugin(QStringLiteral(QV_BINARY_DIR "/plugins/lib%1.so").arg(QLatin1String(m))));
    // A model file of a long name with non-ASCII letters, which the table cuts and its tip shows whole.
    const QString lib = root + "/lib/Überwachung_der_Spannungsversorgung_für_die_Ausgangsstufe_der_Rückwand/",
                  prj = root + "/prj/";
    // With All off, the rows appear because the first pair is changed and the second has no
    // project copy.
    ASSERT_TRUE(writeTimed(lib + "one.model", "one", 1000) && writeTimed(prj + "one.model", "old", 2000));
    ASSERT_TRUE(writeTimed(lib + "two.model", "two", 3000));
    ASSERT_TRUE(host->loadSettingsText(modulesXml({{lib + "one.model", prj + "one.model", 1}},
                                                  {{lib + "two.model", prj + "two.model", 2}},
                                                  "<PreferencesDlg Changed=\"1\" Missing=\"1\" All=\"0\"/>")
                                           .toUtf8()));
    const QString png = root + "/sarvik.png";
    {
        DialogDriver driver(
            [&](QDialog* dialog) {
                EXPECT_TRUE(QVHost::saveWidgetPng(dialog, png));
                EXPECT_EQ(QVHost::layoutFaults(dialog).join(QLatin1Char('\n')).toStdString(), "");
                // No updater object is at hand in this test, so the table is found by its object
                // name and the rows are ticked directly instead of through slotSelectAll().
                auto* t = dialog->findChild<QTableWidget*>("fileTable");
                for (int r = 0; r < t->rowCount(); ++r)
                    t->item(r, 0)->setCheckState(Qt::Checked);
            },
            "updateButton");
        // The call returns after the dialog has closed, so the files and logs can be checked right
        // away.
        ASSERT_TRUE(host->triggerAction("sarvik", "ShowSarvik")) << host->lastError().toStdString();
        EXPECT_EQ(driver.shown, 1);
    }
    EXPECT_GE(QImage(png).width(), 724);
    EXPECT_EQ(readAll(prj + "one.model"), QByteArray("one"));
    EXPECT_EQ(readAll(prj + "two.model"), QByteArray("two"));
    EXPECT_EQ(host->logPage("FilesUpdated"), QStringList({"qvfilesmodule: 1 " + lib + "one.model -> " + prj + "one.model",
                                                          "qvfilesmodule2: 2 " + lib + "two.model -> " + prj + "two.model"}));

    // The value has to be in place before the page is applied: applying writes the folder to
    // ModelLocations.cfg in the startup folder made by SetUp and marks the model index as out of
    // date.
    host->setSetting("BsdlLibPath", root + "/bsdl");
    ASSERT_TRUE(host->applySettingsPage("prendel"));
    EXPECT_TRUE(readAll(root + "/startup/ModelLocations.cfg").contains("<location hash=\"0\" type=\"2\">" + (root + "/bsdl").toUtf8()));
    EXPECT_EQ(host->setting("ModelIndexUpToDate"), QStringLiteral("no"));
    EXPECT_TRUE(host->settingsXml().contains("<PreferencesDlg"));
}

} // namespace
