// The schematic import: the converter table, the pages, the command line a run starts (on fakeexec's
// record), the results, the checks before a run, the project data, and the whole import in the host.
#include "dulmar.h"

#include "moduletestsupport.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvhost/host.h>
#include <qvprompter/prompter.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The trailing slash lets useTable append a bare file name.
const QString kTables = QStringLiteral(QV_SOURCE_DIR "/data/");

// Drives the import dialog when it shows: runs the step, presses Ok, and once no conversion runs any
// more and the dialog is still open, cancels it.
class ImportDriver : public QObject {
public:
    // The filter sits on the application because the dialog to drive may not exist yet. The driver
    // has to be made before chooseDesign and live until it returns, since its timers run in the
    // event loop that chooseDesign waits in.
    ImportDriver(Dulmar* plugin, std::function<void(QDialog*)> step) : m_plugin(plugin), m_step(std::move(step))
    {
        qApp->installEventFilter(this);
    }
    // Taking the filter out at the end of the scope keeps this driver from answering the dialog of
    // a later run.
    ~ImportDriver() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // Show events of other widgets, such as message boxes or the log view, pass by untouched;
        // the object name decides which dialog is driven.
        if (event->type() != QEvent::Show || !dialog || dialog->objectName() != QLatin1String("LayscopeExtractorDlg"))
            return false;
        ++shown;
        QPointer<QDialog> target(dialog);
        // The work waits for the next turn of the event loop, so that the dialog has finished
        // handling its show event. With this driver as context the call is dropped if the driver
        // is gone by then, and the guarded pointer covers a dialog that went first.
        QTimer::singleShot(0, this, [this, target] {
            if (!target)
                return;
            if (m_step)
                m_step(target);
            auto* ok = target->findChild<QPushButton*>("ImportButton");
            // A click on a disabled button does nothing, so a step that leaves Ok off starts no
            // run.
            ok->click();
            // Both states are read straight after the click, before control is back in the event
            // loop, so a converter that was just started still counts as running.
            okAfterClick = ok->isEnabled();
            converting = m_plugin && m_plugin->isConverting();
            auto* timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this, target, timer] {
                // The dialog closed by itself, as it does after a successful import, so there is
                // nothing left to cancel.
                if (!target || !target->isVisible()) {
                    timer->deleteLater();
                    return;
                }
                // The dialog is still open with no run active: the input was refused or the
                // conversion failed. Cancelling it lets chooseDesign return; without this the test
                // would wait in the dialog forever.
                if (m_plugin && !m_plugin->isConverting()) {
                    timer->deleteLater();
                    target->reject();
                }
            });
            timer->start(20);
        });
        return false;
    }
    int shown = 0;
    bool okAfterClick = true; // Ok right after it was pressed
    bool converting = false;  // a conversion ran right after Ok was pressed

private:
    Dulmar* m_plugin;
    std::function<void(QDialog*)> m_step;
};

// Gives each test a temporary folder with a project (p), a converter folder (VOV32), a temp folder
// and a start-up folder that holds the converter table. SetUp prepares the environment and the
// host, the test then calls make() for the plug-in, and TearDown takes it all apart in the reverse
// order.
class DulmarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        root = work.path();
        ASSERT_TRUE(QDir().mkpath(root + "/VOV32") && QDir().mkpath(root + "/tmp") && QDir().mkpath(root + "/p"));
        // The link gives fakeexec the program name conv, under which the plug-in starts it from
        // the converter folder.
        ASSERT_TRUE(QFile::link(QStringLiteral(QV_BINARY_DIR "/bin/fakeexec"), root + "/VOV32/conv"));
        // The variables are set in the test process itself: the plug-in reads them there and the
        // converter it starts inherits them.
        qputenv("VOV32", (root + "/VOV32").toLocal8Bit());
        qputenv("TEMP", (root + "/tmp").toLocal8Bit());
        record = root + "/record";
        script = root + "/script";
        qputenv("QV_FAKEEXEC_RECORD", record.toLocal8Bit());
        qputenv("QV_FAKEEXEC_SCRIPT", script.toLocal8Bit());
        // This default script ends well but writes no design, so a run with it counts as failed.
        // Tests that need a result write their own script first.
        ASSERT_TRUE(writeFile(script, "stdout converted\nexit 0\n"));
        host = std::make_unique<QVHost>();
        host->setProjectPath(root + "/p");
        host->setSetting("StartupPath", root + "/startup");
        useTable("converters.xml");
        // Needed because the tests construct Dulmar directly instead of letting the host load it.
        // It has to be in place before make().
        __QViInstallCreateHook__(host->hostManager(), &QVHost::createProc);
    }
    void TearDown() override
    {
        // The plug-in goes first, so that it can give its references back while the host is still
        // there; the count below must then be zero.
        pi.reset();
        __QViInstallCreateHook__(nullptr, nullptr);
        // The host is null when a failed assertion ended SetUp early, as TearDown runs even then.
        if (host) {
            EXPECT_EQ(host->outstandingReferences(), 0);
        }
        host.reset();
        for (const char* v : {"VOV32", "TEMP", "QV_FAKEEXEC_RECORD", "QV_FAKEEXEC_SCRIPT"})
            qunsetenv(v);
    }
    void useTable(const char* name)
    {
        const QString target = root + "/startup/plugins/LayscopeExtractorCfg.xml";
        QFile::remove(target);
        if (name) {
            // A failed assertion in a helper leaves just the helper, not the test that called it.
            ASSERT_TRUE(writeFile(target, readAll(kTables + QLatin1String(name))));
        }
    }
    void make()
    {
        pi = std::make_unique<Dulmar>();
        // From here on the host's call list holds nothing from the construction, just what the
        // test itself causes.
        host->clearCalls();
    }
    QStringList items(QComboBox* box) const
    {
        // The texts keep the order of the box, so comparing the list checks order and duplicates
        // as well as content.
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list.append(box->itemText(i));
        return list;
    }
    // Picks an entry as a user would. Setting an index by code does not emit activated, so the
    // slots are called by hand. The type goes first because the formats offered depend on it. A
    // text that is not in the box gives index -1, which leaves nothing selected.
    void choose(const QString& type, const QString& format)
    {
        QComboBox* t = pi->dialog()->importType;
        t->setCurrentIndex(t->findText(type));
        pi->slotImportTypeChanged(t->currentIndex());
        QComboBox* f = pi->dialog()->importFormat;
        f->setCurrentIndex(f->findText(format));
        pi->slotImportFormatChanged(f->currentIndex());
    }
    // The arguments fakeexec was started with, the program first.
    QStringList recorded()
    {
        QStringList args;
        // Cutting off the four characters of "arg=" keeps the rest of the line whole, so "arg=two
        // words" comes back as the single entry "two words".
        for (const QString& line : QString::fromLocal8Bit(readAll(record)).split('\n'))
            if (line.startsWith("arg="))
                args.append(line.mid(4));
        // With the record gone, the next read cannot return this run's arguments again.
        QFile::remove(record);
        return args;
    }
    QStringList output() const { return host->logPage("Output"); }

    // QApplication keeps referring to argc and argv for its whole life, so they are members
    // declared before it and outlive it.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
    QTemporaryDir work;
    QString root, record, script;
    QVScriptedPrompter prompter;
    std::unique_ptr<QVHost> host;
    std::unique_ptr<Dulmar> pi;
};

// One plug-in object loads several tables in turn, so each step also checks that a reload replaces
// the lists of the load before.
TEST_F(DulmarTest, TheTableOffersAvailableConvertersOnceAndReportsBadFiles)
{
    make();
    ASSERT_TRUE(pi->loadConverterTable());
    // EDIF has two formats in the table but stands in the type list once.
    EXPECT_EQ(items(pi->dialog()->importType), QStringList({"Layscope Schematic", "EDIF", "Info"}));
    choose("EDIF", "EDIF 2 (*.edf)");
    EXPECT_EQ(items(pi->dialog()->importFormat), QStringList({"EDIF 2 (*.edf)", "EDIF 3 (*.edf)"}));
    // The box is on when there is something to choose, here two formats. With the single SNF
    // format further down it is off.
    EXPECT_TRUE(pi->dialog()->importFormat->isEnabled());
    EXPECT_EQ(pi->converters().size(), 7); // unavailable converters stay in the list
    // A remembered type that is no longer offered falls back to the native entry.
    QDomDocument doc;
    // The attributes snf, sn and sf carry the program, type name and format of the schematic
    // choice. The root's name does not matter, since load gets the element and looks for Settings
    // below it.
    ASSERT_TRUE(doc.setContent(QStringLiteral("<P><Settings snf=\"notthere\" sn=\"Missing\" sf=\"Gone\"/></P>")));
    QDomElement parent = doc.documentElement();
    pi->load(parent);
    ASSERT_TRUE(pi->loadConverterTable());
    EXPECT_EQ(pi->dialog()->importType->currentText(), QStringLiteral("Layscope Schematic"));
    EXPECT_EQ(pi->dialog()->importFormat->currentText(), QStringLiteral("SNF (*.snf)"));
    EXPECT_FALSE(pi->dialog()->importFormat->isEnabled());

    // Without VOV32 no program converter is offered.
    qunsetenv("VOV32");
    pi->loadConverterTable();
    // Info stays because its entry does not depend on a program in the converter folder.
    EXPECT_EQ(items(pi->dialog()->importType), QStringList({"Layscope Schematic", "Info"}));
    qputenv("VOV32", (root + "/VOV32").toLocal8Bit());

    useTable("layout_only.xml");
    ASSERT_TRUE(pi->loadConverterTable());
    // A table without schematic converters is no error: the load succeeds, the list is empty and
    // nothing is prompted.
    EXPECT_EQ(items(pi->dialog()->importType), QStringList());
    EXPECT_TRUE(prompter.prompts().isEmpty());

    const QString path = root + "/startup/plugins/LayscopeExtractorCfg.xml";
    struct Case {
        const char* name;
        QByteArray content; // empty: no file
        QString text;
    };
    const Case cases[] = {
        {"none", {}, "Cannot open file " + path},
        {"broken", "<LayscopeExtractors>\n<Schematic", "Parsing error for file " + path + "\n"},
        {"other root", "<Converters/>", "Corrupt or incorrect file " + path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        if (!c.content.isEmpty()) {
            ASSERT_TRUE(writeFile(path, c.content));
        }
        // Cleared for every case, so that the count of one below stands for this load alone.
        prompter.clear();
        EXPECT_FALSE(pi->loadConverterTable());
        ASSERT_EQ(prompter.prompts().size(), 1);
        EXPECT_EQ(prompter.prompts()[0].caption, QStringLiteral("Layscope Extractor"));
        EXPECT_EQ(prompter.prompts()[0].icon, QVPrompter::Critical);
        // Just the start is compared, because the parser's own description follows the line break
        // in the "broken" case.
        EXPECT_TRUE(prompter.prompts()[0].text.startsWith(c.text)) << prompter.prompts()[0].text.toStdString();
        // A failed load leaves no converters behind, not even those of the table loaded before.
        EXPECT_TRUE(pi->converters().isEmpty());
    }
}

// The table that comes with the suite lies where the build's host leads the plug-in (plugins below
// the host program's folder): a plain start of qvhost with a project prompts nothing, and the
// table offers its converters.
TEST_F(DulmarTest, TheBuildsOwnTableIsFoundAndOffersItsConverters)
{
    QProcess qvhost;
    // With the channels merged, readAll also returns what the host wrote to its error output.
    qvhost.setProcessChannelMode(QProcess::MergedChannels);
    qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                 {"--plugins", QV_BINARY_DIR "/plugins", "--project", QV_SOURCE_DIR "/../../../../outside/host/tests/data/project.xml"});
    ASSERT_TRUE(qvhost.waitForFinished(120000));
    const QString said = QString::fromLocal8Bit(qvhost.readAll());
    EXPECT_EQ(qvhost.exitCode(), 0) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("prompt: "))) << said.toStdString();

    // From here the table is read from the plugins folder below the build's bin folder, not from
    // the one SetUp wrote.
    host->setSetting("StartupPath", QStringLiteral(QV_BINARY_DIR "/bin"));
    qputenv("VOV32", QV_BINARY_DIR "/bin");
    make();
    ASSERT_TRUE(pi->loadConverterTable());
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_EQ(items(pi->dialog()->importType), QStringList({"Layscope Schematic"}));
    EXPECT_FALSE(pi->converters().isEmpty());
}

TEST_F(DulmarTest, PagesFollowTheConverterAndRememberEntriesPerProgram)
{
    make();
    pi->loadConverterTable();
    choose("EDIF", "EDIF 2 (*.edf)");
    // The page is fetched once and used for the whole test, because EDIF 2 and the native entry
    // share file page 1.
    LayscopeExtractorFilePage* page = pi->filePage(1);
    EXPECT_EQ(pi->dialog()->visibleFilePage(), 1);
    EXPECT_EQ(pi->dialog()->visibleOptionPage(), 2);
    // The arrays count from 0 but tick(), isRowHidden() and the hide slots count rows from 1:
    // caption[0] is row 1 and edit[1] is row 2. Rows 1 and 2 have labels, rows 3 and 4 tick boxes.
    EXPECT_EQ(qobject_cast<QLabel*>(page->caption[0])->text(), QStringLiteral("Work folder:"));
    EXPECT_EQ(qobject_cast<QLabel*>(page->caption[1])->text(), QStringLiteral("Design file:"));
    EXPECT_EQ(page->tick(3)->text(), QStringLiteral("Include file:"));
    EXPECT_TRUE(page->tick(3)->isChecked());
    EXPECT_TRUE(page->isRowHidden(4));
    EXPECT_FALSE(page->isRowHidden(1));
    EXPECT_EQ(page->filter[0], QStringLiteral("EDIF (*.edf)"));
    LayscopeExtractorOptionType2Widget* options = pi->optionPage2();
    EXPECT_EQ(options->option[0]->text(), QStringLiteral("Verbose"));
    EXPECT_FALSE(options->optionEdit[0]->isHidden()); // item 2 holds [option]
    EXPECT_FALSE(options->option[2]->isHidden());
    EXPECT_TRUE(options->optionEdit[2]->isHidden());  // item 4 holds none
    EXPECT_TRUE(options->option[3]->isHidden());
    EXPECT_TRUE(options->option[2]->isChecked());
    options->option[0]->setChecked(false);
    // The value field follows its tick box, so a value can be typed just while the option takes
    // part in the run.
    EXPECT_FALSE(options->optionEdit[0]->isEnabled());
    options->option[0]->setChecked(true);
    EXPECT_TRUE(options->optionEdit[0]->isEnabled());

    // A note converter: title, and the text's \n as line breaks; Ok and View Log off.
    choose("Info", "About");
    EXPECT_EQ(pi->dialog()->visibleFilePage(), 3);
    EXPECT_EQ(pi->notePage()->note->title(), QStringLiteral("About this"));
    EXPECT_EQ(pi->notePage()->text->text(), QStringLiteral("Line one<br />Line two"));
    EXPECT_FALSE(pi->dialog()->importButton->isEnabled());
    EXPECT_FALSE(pi->dialog()->logViewButton->isEnabled());

    // Entries are remembered per program at a run and come back after switching converters.
    choose("EDIF", "EDIF 2 (*.edf)");
    page->edit[1]->setText("/d/in.edf");
    page->tick(3)->setChecked(false);
    options->optionEdit[0]->setText("loud");
    // Called directly in place of a run; the path typed above need not exist, as the texts are
    // stored as they are.
    pi->storeParameterValues();
    choose("Layscope Schematic", "SNF (*.snf)");
    // The native entry shows the same page object, so the EDIF path would still stand here if the
    // switch did not reset the fields.
    EXPECT_EQ(page->edit[1]->text(), QString());
    choose("EDIF", "EDIF 2 (*.edf)");
    EXPECT_EQ(page->edit[1]->text(), QStringLiteral("/d/in.edf"));
    // The table ticks this row by default, as checked above, so an unticked box shows that the
    // remembered state wins over the default.
    EXPECT_FALSE(page->tick(3)->isChecked());
    EXPECT_EQ(options->optionEdit[0]->text(), QStringLiteral("loud"));
    // The values lie below an element named after the program, not after the type or format.
    EXPECT_EQ(pi->valuesDocument().documentElement().tagName(), QStringLiteral("conv"));

    // Kind 2 forgets them and answers null.
    EXPECT_TRUE(pi->chooseDesign(2, "x").isNull());
    EXPECT_FALSE(pi->valuesDocument().hasChildNodes());
}

TEST_F(DulmarTest, TheCommandLineHasOneArgumentPerTemplateWord)
{
    make();
    const QString p = root + "/p";
    struct Case {
        const char* name;
        QString designFile;
        bool include;
        QString verbose; // null: unticked
        QStringList args; // after the program; empty: nothing started
    };
    // The converter writes the design beside the output under a name of its own.
    const QString staged = p + "/.a_b.import.snf";
    // Ticking a row adds its part of the template: in the second case "-v" with its value, and
    // "-i", whose "[file]" stays as written because row 3 has no text. The blank in "two words"
    // does not split the argument. The last case must stop before any program starts.
    const Case cases[] = {
        {"base", "/d/in.edf", false, QString(), {"/d/in.edf", "-log", p + "/a_b.snf.log", "-o", staged, "-q"}},
        {"include ticked, value with blanks", "/d/in.edf", true, "two words",
         {"/d/in.edf", "-v", "two words", "-log", p + "/a_b.snf.log", "-i", "[file]", "-o", staged, "-q"}},
        {"empty row keeps [file]", "", false, QString(), {"[file]", "-log", p + "/a_b.snf.log", "-o", staged, "-q"}},
        {"double quote refused", "/d/in.edf", false, "say \"hi\"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.clear();
        QFile::remove(record);
        // The list counts from 0 and writearg from 1. In "base" the staged path has index 4 and so
        // is argument 5; in the second case it moves from index 8 to argument 9. For the refused
        // case the result is 0, which goes unused because nothing is started.
        const qsizetype out = c.args.indexOf(staged) + 1;
        ASSERT_TRUE(writeFile(script, "writearg " + QByteArray::number(out) + " SNF\nexit 0\n"));
        ImportDriver driver(pi.get(), [&](QDialog*) {
            choose("EDIF", "EDIF 2 (*.edf)");
            LayscopeExtractorFilePage* page = pi->filePage(1);
            page->edit[1]->setText(c.designFile);
            page->tick(3)->setChecked(c.include);
            // A null text means unticked, which is not the same as an empty value.
            pi->optionPage2()->option[0]->setChecked(!c.verbose.isNull());
            pi->optionPage2()->optionEdit[0]->setText(c.verbose);
        });
        // The slash in the design name becomes an underscore, so the design lands in the project
        // folder itself as a_b.snf and not in a subfolder.
        const QString result = pi->chooseDesign(0, "a/b");
        host->waitForJobs();
        if (c.args.isEmpty()) {
            EXPECT_TRUE(result.isNull());
            // No record means that the converter was never started.
            EXPECT_FALSE(QFile::exists(record));
            ASSERT_EQ(prompter.prompts().size(), 1);
            EXPECT_EQ(prompter.prompts()[0].caption, QStringLiteral("Layscope Extractor"));
            continue;
        }
        EXPECT_EQ(result, p + "/a_b.snf");
        const QStringList args = recorded();
        EXPECT_EQ(args, c.args);
    }
    // ",," makes no item: the third item is the second.
    ImportDriver driver(pi.get(), [&](QDialog*) {
        choose("EDIF", "EDIF 3 (*.edf)");
        LayscopeExtractorFilePage* page = pi->filePage(2);
        // On file page 2 the second row takes an ID instead of a file, so a plain word is a valid
        // entry.
        page->edit[1]->setText("board7");
        page->edit[3]->setText("/n/net.txt");
        page->tick(4)->setChecked(true);
    });
    pi->chooseDesign(0, "b");
    host->waitForJobs();
    EXPECT_EQ(recorded(), QStringList({"board7", "/n/net.txt"}));
    EXPECT_TRUE(host->calls().filter("startProcess(").value(0).contains(root + "/VOV32/conv"));
}

TEST_F(DulmarTest, ResultsGoToTheLogAndDecideWhetherTheDialogCloses)
{
    make();
    auto run = [&](const char* design) {
        ImportDriver driver(pi.get(), [&](QDialog*) {
            // The tick boxes stay at the table's defaults, include on and verbose off. The
            // arguments are then the input, "-log", the log path, "-i", "[file]", "-o" and the
            // staged design, which makes the design the seventh.
            choose("EDIF", "EDIF 2 (*.edf)");
            pi->filePage(1)->edit[1]->setText("/d/<in>.edf");
        });
        const QString result = pi->chooseDesign(0, QString::fromLatin1(design));
        host->waitForJobs();
        return result;
    };
    // Argument 7 (after "-o") names the design the converter writes.
    ASSERT_TRUE(writeFile(script, "writearg 7 SNF\nstdout line one\nstdout line two\nexit 3\n"));
    {
        // While the conversion runs, Ok is off and a second run is refused.
        ImportDriver driver(pi.get(), [&](QDialog*) {
            choose("EDIF", "EDIF 2 (*.edf)");
            pi->filePage(1)->edit[1]->setText("/d/in.edf");
        });
        EXPECT_EQ(pi->chooseDesign(0, "first"), root + "/p/first.snf");
        host->waitForJobs();
        EXPECT_TRUE(driver.converting);
        EXPECT_FALSE(driver.okAfterClick);
        // Ok comes back once the run has ended; the plug-in keeps the dialog after it closes.
        EXPECT_TRUE(pi->dialog()->importButton->isEnabled());
    }
    // The output page collects the lines of all runs, so each run's lines are cut out by position.
    const int before = int(output().size());
    // Exit code 3 counts as success just as 0 does, provided that a design was written.
    EXPECT_EQ(run("ok"), root + "/p/ok.snf");
    QStringList out = output().mid(before);
    // A run logs three lines: the start, the outcome and the finish.
    ASSERT_EQ(out.size(), 3);
    EXPECT_TRUE(out[0].contains("Converting &#x27;EDIF&#x27; design to Layscope Schematic") ||
                out[0].contains("Converting 'EDIF' design to Layscope Schematic"))
        << out[0].toStdString();
    EXPECT_TRUE(out[1].contains(": Conversion successful</font>"));
    EXPECT_TRUE(out[2].startsWith("<font color=\"#000000\">Finished: "));
    // The run before printed the same two lines; seeing them once shows that the console text
    // starts afresh with each run.
    EXPECT_EQ(pi->consoleText(), QStringLiteral("line one\nline two\n"));
    ASSERT_EQ(host->jobOutputs().size(), 2);
    EXPECT_EQ(host->jobOutputs().last(), QStringList({"line one", "line two"}));

    ASSERT_TRUE(writeFile(script, "exit 1\n"));
    EXPECT_TRUE(run("bad").isNull());
    // Skips the three lines of the good run, leaving those of the failed one.
    out = output().mid(before + 3);
    ASSERT_EQ(out.size(), 3);
    EXPECT_TRUE(out[1].startsWith("<font color=\"#EF0000\">") &&
                out[1].contains("<b>Conversion failed: Please view the log file for details</b>"));
    EXPECT_TRUE(pi->outputPath().isNull());

    // View Log: the console text, or the log file when the converter wrote one.
    auto viewLog = [&] {
        QString title, text;
        // viewlog() blocks until the log window closes, so the reader is queued beforehand and
        // runs inside that window's event loop, where it takes the texts and closes the window.
        QTimer::singleShot(0, [&] {
            auto* log = qApp->activeModalWidget() ? qobject_cast<LogViewDlg*>(qApp->activeModalWidget()) : nullptr;
            if (!log)
                return;
            title = log->windowTitle();
            text = log->shownText();
            log->accept();
        });
        pi->dialog()->viewlog();
        return QStringList{title, text};
    };
    // The failed run printed nothing and left no log file, so the empty console text is shown.
    EXPECT_EQ(viewLog(), QStringList({"Log View - Console output", ""}));
    // The test writes the log file in the converter's place. The same call now prefers the file
    // over the console text.
    ASSERT_TRUE(writeFile(pi->logPath(), "converter log\n"));
    EXPECT_EQ(viewLog(), QStringList({"Log View - " + pi->logPath(), "converter log\n"}));
}

// A run that fails, or ends well without writing a design, keeps the earlier design byte for byte:
// no success is logged, no path is answered and nothing of the run is left beside it.
TEST_F(DulmarTest, AFailedReimportKeepsTheEarlierDesign)
{
    make();
    const QString design = root + "/p/board.snf";
    const QByteArray earlier("SNF earlier design\n");
    ASSERT_TRUE(writeFile(design, earlier));
    auto run = [&] {
        ImportDriver driver(pi.get(), [&](QDialog*) {
            choose("EDIF", "EDIF 2 (*.edf)");
            pi->filePage(1)->edit[1]->setText("/d/in.edf");
        });
        const qsizetype before = output().size();
        const QString result = pi->chooseDesign(0, "board");
        // Waiting first makes sure that the run's last log lines are in before they are read.
        host->waitForJobs();
        return std::make_pair(result, output().mid(before).join(QLatin1Char('\n')));
    };
    struct Case {
        const char* name;
        QByteArray script; // argument 7 (after "-o") names the design the converter writes
    };
    // The cases fail for different reasons: a bad exit code despite some output, a good code
    // without a file, and a good code with a file that is empty. 137 is the code a shell reports
    // for a program ended by signal 9 (128 + 9).
    const Case cases[] = {
        {"exit code 1 after a partial write", "writearg 7 SNF part\nexit 1\n"},
        {"exit code 0 and no design", "stdout done\nexit 0\n"},
        {"exit code 3 and an empty design", "writearg 7 \nexit 3\n"},
        {"the converter is killed", "writearg 7 SNF part\nexit 137\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(script, c.script));
        const auto [result, log] = run();
        EXPECT_TRUE(result.isEmpty());
        EXPECT_TRUE(pi->outputPath().isEmpty());
        EXPECT_EQ(readAll(design), earlier);
        EXPECT_TRUE(log.contains("Conversion failed: Please view the log file for details")) << log.toStdString();
        EXPECT_FALSE(log.contains("Conversion successful")) << log.toStdString();
        // The staged file's name starts with a dot, so without the Hidden flag a leftover would go
        // unnoticed.
        EXPECT_EQ(QDir(root + "/p").entryList(QDir::Files | QDir::Hidden), QStringList{"board.snf"});
    }
    ASSERT_TRUE(writeFile(script, "exit 0\n"));
    const QString said = run().second;
    // The message names the design's final path, not the staging name that the converter was
    // given.
    EXPECT_TRUE(said.contains("The converter wrote no design file '" + design + "'")) << said.toStdString();

    // A good run replaces it.
    ASSERT_TRUE(writeFile(script, "writearg 7 SNF new design\nexit 0\n"));
    const auto [result, log] = run();
    EXPECT_EQ(result, design);
    EXPECT_EQ(readAll(design), QByteArray("SNF new design"));
    // The staged file was moved over the old design, not copied, so one file remains.
    EXPECT_EQ(QDir(root + "/p").entryList(QDir::Files | QDir::Hidden), QStringList{"board.snf"});
}

TEST_F(DulmarTest, ChecksBeforeARunStopWithTheirMessage)
{
    make();
    auto attempt = [&](std::function<void()> before) {
        prompter.clear();
        QFile::remove(record);
        if (before)
            before();
        ImportDriver driver(pi.get(), [&](QDialog*) {
            choose("EDIF", "EDIF 2 (*.edf)");
            pi->filePage(1)->edit[1]->setText("/d/in.edf");
        });
        pi->chooseDesign(0, "board");
        host->waitForJobs();
        // Gives the text of the first prompt, or a null string when the run went ahead without
        // one.
        return prompter.texts().value(0);
    };
    // The write checks on the project and temp folders must not overwrite or remove a user's own
    // file of this name.
    ASSERT_TRUE(writeFile(root + "/p/temp.dummy", "user file"));
    ASSERT_TRUE(writeFile(root + "/tmp/temp.dummy", "user file"));
    // This run passes the checks but its converter writes no design. Such a failure goes to the
    // log and not to a prompt, hence no text.
    EXPECT_EQ(attempt(nullptr), QString());
    EXPECT_EQ(readAll(root + "/p/temp.dummy"), QByteArray("user file"));
    EXPECT_EQ(readAll(root + "/tmp/temp.dummy"), QByteArray("user file"));

    host->refuseService("QViDatabase");
    EXPECT_EQ(attempt(nullptr), QStringLiteral("Please create or open a project."));
    host->refuseService("QViDatabase", false);
    ASSERT_TRUE(QFile::setPermissions(root + "/p", QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EXPECT_EQ(attempt(nullptr), "No write permission for project folder:\n" + root + "/p");
    // Write permission has to come back for the steps below and for removing the temporary folder.
    QFile::setPermissions(root + "/p", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("TEMP", (root + "/nothere").toLocal8Bit());
    EXPECT_EQ(attempt(nullptr), "Unable to write to temp folder (does not exist):\n" + root + "/nothere");
    qputenv("TEMP", (root + "/tmp").toLocal8Bit());
    // attempt() removes the record before it starts, so this speaks for the last refused run, the
    // one with the missing temp folder.
    EXPECT_FALSE(QFile::exists(record));

    // The native entry gives back row 2's file at once, or asks for one.
    {
        // The inner scope ends this driver before the next one is made; otherwise both would act
        // on the same dialog.
        ImportDriver native(pi.get(), [&](QDialog*) {
            choose("Layscope Schematic", "SNF (*.snf)");
            pi->filePage(1)->edit[1]->setText(root + "/d/./x.snf");
        });
        // The path comes back cleaned, with "/./" reduced to "/". The file itself need not exist.
        EXPECT_EQ(pi->chooseDesign(0, "board"), root + "/d/x.snf");
    }
    prompter.clear();
    ImportDriver empty(pi.get(), [&](QDialog*) {
        choose("Layscope Schematic", "SNF (*.snf)");
        // Cleared by hand, because the page outlives the run before and could still show its path.
        pi->filePage(1)->edit[1]->clear();
    });
    // After the message the dialog stays open and the driver cancels it, which gives the null
    // answer.
    EXPECT_TRUE(pi->chooseDesign(0, "board").isNull());
    EXPECT_EQ(prompter.texts(), QStringList{"Please enter a Layscope Schematic input file"});
}

TEST_F(DulmarTest, ProjectDataFollowsTheVersionRule)
{
    make();
    pi->loadConverterTable();
    choose("EDIF", "EDIF 2 (*.edf)");
    // The "Settings" element a save appends (null when none).
    auto saved = [&](const char* version) {
        // The project version decides what save() writes, so it is set before each save.
        host->setProjectVersion(QString::fromLatin1(version));
        QDomDocument doc;
        QDomElement parent = doc.createElement("Dulmar");
        doc.appendChild(parent);
        pi->save(parent);
        // DOM nodes are reference counted, so the element can still be read after its document has
        // gone out of scope.
        return parent.firstChildElement("Settings");
    };
    EXPECT_TRUE(saved("3.1.0.1").isNull());
    QDomElement settings = saved("3.1.0.0");
    ASSERT_FALSE(settings.isNull());
    EXPECT_EQ(settings.attribute("snf"), QStringLiteral("conv"));
    EXPECT_EQ(settings.attribute("sn"), QStringLiteral("EDIF"));
    EXPECT_EQ(settings.attribute("sf"), QStringLiteral("EDIF 2 (*.edf)"));
    // No layout converter was chosen, so the layout attributes are left out.
    EXPECT_FALSE(settings.hasAttribute("bnf"));
    EXPECT_FALSE(settings.hasChildNodes());
    pi->storeParameterValues();
    settings = saved("3.1.0.1");
    ASSERT_FALSE(settings.isNull());
    const QDomElement conv = settings.firstChildElement("conv");
    // Every row of the page is stored, even the hidden row 4, and likewise all five options. The
    // attribute t holds the page's number, here option page 2.
    EXPECT_EQ(conv.elementsByTagName("FileParm").count(), 4);
    EXPECT_EQ(conv.elementsByTagName("OptionParm").count(), 5);
    EXPECT_EQ(conv.firstChildElement("OptionParm").attribute("t"), QStringLiteral("2"));
    choose("Layscope Schematic", "SNF (*.snf)");
    EXPECT_FALSE(saved("3.1.0.1").hasAttribute("snf")); // the native entry is not written

    QDomDocument doc;
    // Settings is found although another element comes before it. Of two elements for the same
    // program the first is kept and the second dropped.
    ASSERT_TRUE(doc.setContent(QStringLiteral("<P><Other/><Settings bnf=\"conv\" bn=\"Board\" bf=\"Board (*.brd)\">"
                                              "<conv><FileParm t=\"1\" f=\"first\"/></conv><conv><FileParm t=\"1\" f=\"second\"/></conv>"
                                              "</Settings></P>")));
    QDomElement parent = doc.documentElement();
    pi->load(parent);
    const QDomElement kept = pi->valuesDocument().firstChildElement("conv");
    EXPECT_EQ(kept.firstChildElement("FileParm").attribute("f"), QStringLiteral("first"));
    EXPECT_TRUE(kept.nextSiblingElement().isNull());
}

// The plug-in in the host stand-in: chooseDesign through its interface, the dialog off screen (saved
// as a PNG), the fakeexec converter, and the path of the written file.
TEST_F(DulmarTest, TheHostGetsTheWrittenDesignThroughTheInterface)
{
    // Here the host loads the plug-in library itself, so the hook for directly built objects is
    // taken out first. The fixture's pi stays null in this test.
    __QViInstallCreateHook__(nullptr, nullptr);
    ASSERT_TRUE(host->loadPlugin(QStringLiteral(QV_BINARY_DIR "/plugins/libdulmar.so")));
    ASSERT_TRUE(writeFile(script, "writearg 7 SNF\nexit 0\n"));
    void* p = nullptr;
    ASSERT_EQ(host->moduleInterface("Dulmar", "QViLayscopeExtractor", &p), 0);
    // The cast from void* is right only because the query returns the pointer of exactly this
    // interface; Dulmar has several bases, whose addresses differ within the object.
    auto* extractor = static_cast<QViLayscopeExtractor*>(p);
    const QString png = root + "/dulmar.png";
    bool saved = false;
    // Does the same job as ImportDriver but without a plug-in pointer, which this test does not
    // have. It never cancels the dialog, so the import has to succeed for chooseDesign to return.
    class Step : public QObject {
    public:
        std::function<void(QDialog*)> step;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* d = qobject_cast<QDialog*>(watched);
            if (event->type() == QEvent::Show && d && d->objectName() == QLatin1String("LayscopeExtractorDlg")) {
                QPointer<QDialog> target(d);
                QTimer::singleShot(0, this, [this, target] {
                    if (target)
                        step(target);
                });
            }
            return false;
        }
    } step;
    step.step = [&](QDialog* dialog) {
        auto* type = dialog->findChild<QComboBox*>("ImportType");
        type->setCurrentIndex(type->findText("EDIF"));
        // Emitted by hand, since setCurrentIndex does not send the signal that a user's pick does.
        emit type->activated(type->currentIndex());
        auto* files = dialog->findChild<QStackedWidget*>("FileStack");
        // Searching below the current page cannot pick up a field of the same name on another
        // page.
        files->currentWidget()->findChild<QLineEdit*>("Edit2")->setText("/d/in.edf");
        // The picture is taken before Ok is pressed, because the dialog closes once the import
        // succeeds.
        saved = QVHost::saveWidgetPng(dialog, png);
        EXPECT_EQ(QVHost::layoutFaults(dialog).join(QLatin1Char('\n')).toStdString(), "");
        dialog->findChild<QPushButton*>("ImportButton")->click();
    };
    qApp->installEventFilter(&step);
    const QString result = extractor->chooseDesign(0, "board");
    qApp->removeEventFilter(&step);
    // Gives back the reference that moduleInterface handed out; TearDown expects none to be left.
    extractor->release();
    EXPECT_EQ(result, root + "/p/board.snf");
    EXPECT_EQ(readAll(result), QByteArray("SNF"));
    EXPECT_TRUE(saved);
    EXPECT_GE(QImage(png).height(), 541);
}

} // namespace
