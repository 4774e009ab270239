// qvhost: loads plug-ins and drives them as the host does, so that a person can watch a plug-in
// work and look at its widgets.
//
//   qvhost [--plugins DIR] [--project FILE] [--register] [--create MODULE:NAME [--key KEY=VALUE]...]
//          [--generate APPID] [--execute APPID [--infra] [--dialog-png FILE [--accept-dialog]]]
//          [--widget MODULE:ID --png FILE] [--settings-page MODULE [--png FILE]] [--controls [--layout]]
//          [--press BUTTON]... [--save FILE] [--calls] [--types] [--quiet]
//          [--wizard MODULE:ID (--new APPID [--template ID] | --modify APPID) [--png FILE] [--controls]
//           [--accept | --reject]]
//
// The plug-ins come from DIR (default: ../plugins beside the program). Log lines are printed as
// "page: text". --controls lists the named child widgets of --widget after it was laid out (and
// saved): "control: NAME CLASS x,y WxH shown|hidden enabled|disabled [TEXT]". The dialog that
// --execute shows is cancelled, or its OK pressed with --accept-dialog; --dialog-png saves it first
// (and lists its controls with --controls), and a run cancelled so is then not a failure. Before a
// dialog of --execute or --action is saved and answered, each --press button it shows enabled is
// pressed in turn (Options, then Details); a dialog that opens is saved as FILE-BUTTON.png, listed
// and rejected. --settings-page shows a
// module's preferences page as --widget shows a widget, then cancels it. Once the jobs of --execute
// or --action ended, a result the plug-in reported of a job as a failure, an error or a cancelled run
// ("Test Execution Failed", "Flash Execution:  Program - Error") makes the exit code 1; of a job the
// plug-in reported no result of, its exit code decides (low four bits 0 or 3 pass), and a cancelled
// job or one ended by a signal fails. The failing job is named on standard error.
//
// Menus and the project tree:
//   [--action MODULE:ID]... [--answer ANSWER]... [--tree] [--view-png FILE]
// --action fires a module's action as the host's menus do, in the order given; before each, every
// module's selectionChanged runs; a missing or disabled action fails the run. Jobs the actions start
// are waited for; a job that cannot start, and an action that asked for the job service or a process
// start and started nothing (unless --dialog-png without --accept-dialog only looks at its dialog),
// fail the run, whatever the action's id. A run action (Execute, Infra, ReExecute, ReInfra) that ran
// nothing fails whatever stopped it (a continuous run, Run, is waited for until it ends and judged
// then), a generation action (Generate, UpdateInfra) whose generation
// failed (its record, having told of its update, is not up to date) or did not happen fails, and
// after a failed generation nothing later of the command runs on that application. A run in the
// plug-in's own process that failed (an item status the plug-in set during the action that tells
// of a failed run, "Test Execution Failed") fails the run as a failing job does. A modal dialog that an action shows is saved with --dialog-png, listed with
// --controls, and accepted with --accept-dialog (its "okButton" or "btnOK"), else rejected. Every
// message box and chooser is answered from the --answer list ("yes", "no", "ok", "cancel",
// "file:PATH", "text:TEXT"; when none is left, the box's escape answer) and printed as
// "prompt: CAPTION | TEXT". --tree prints the project tree ("item ..." and "action ..." lines),
// --view-png saves the active window of the view area (and lists its controls with --controls).
//
// Wizard pages:
// --wizard drives a wizard page
// as the host's wizard does, through its page interface: newApplication (or modifyApplication),
// one turn of the event loop, then --png and --controls, then applyPage and acceptApplication with
// --accept, or rejectApplication (also when neither is given). --wizard may name several pages of
// one run (the element page first): each is started in order, page k is saved as FILE-k.png. The exit code is 0 when every step succeeded, 1 otherwise, and 2
// for a command line it cannot read (an unknown option, a stray argument, an option that names one
// thing given twice: --execute, --project, --save ...); nothing is started then.
#include <qvplatform/fileidentity.h>
#include <qvplatform/qtpaths.h>

#include <qvframework/qviapplication.h>
#include <qvframework/qvappwizardpage.h>
#include <qvhost/host.h>
#include <qvprompter/prompter.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QComboBox>
#include <QCommandLineParser>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

int failure(const QString& text)
{
    std::fprintf(stderr, "qvhost: %s\n", text.toLocal8Bit().constData());
    return 1;
}

// A failure after which the command does not go on: false.
bool stop(const QString& text)
{
    failure(text);
    return false;
}

// The registered types: "type: KEY module=MODULE icon=WxH", then one line per property
// ("property: KEY NAME=VALUE", a list as [a,b]) and per action ("action: KEY ID=TEXT").
void printTypes(QVHost& host)
{
    for (const QString& key : host.typeKeys()) {
        const QImage icon = host.typeIcon(key);
        std::printf("type: %s module=%s icon=%s\n", key.toLocal8Bit().constData(),
                    host.moduleOfType(key).toLocal8Bit().constData(),
                    icon.isNull() ? "none" : QStringLiteral("%1x%2").arg(icon.width()).arg(icon.height()).toLocal8Bit().constData());
        for (const char* name : {"Type", "Wizard", "WizardModify", "WizardProxyPage", "Category", "moduleName", "WizardVersion"}) {
            const QVariant value = host.typeProperty(key, QString::fromLatin1(name));
            if (!value.isValid())
                continue;
            const QString text = value.metaType().id() == QMetaType::QStringList
                                     ? QLatin1Char('[') + value.toStringList().join(QLatin1Char(',')) + QLatin1Char(']')
                                     : value.toString();
            std::printf("property: %s %s=%s\n", key.toLocal8Bit().constData(), name, text.toLocal8Bit().constData());
        }
        for (const QString& a : host.typeActions(key))
            std::printf("action: %s %s\n", key.toLocal8Bit().constData(), a.toLocal8Bit().constData());
    }
}

// The record of an application (null when the project has none).
QViApplication* recordOf(const QVHost& host, const QString& applicationId)
{
    for (const QString& cfg : host.testConfigurationIds()) {
        QViApplication* record = host.record(cfg);
        if (record && record->getApplicationId() == applicationId)
            return record;
    }
    return nullptr;
}

// The module that registered the type of an application's record.
QString moduleOfApplication(QVHost& host, const QString& applicationId)
{
    QViApplication* record = recordOf(host, applicationId);
    return record ? host.moduleOfType(record->getClassName()) : QString();
}

// The interface `iid` of the module that a MODULE:ID text names; null when it names none or the
// module does not serve it.
void* moduleInterfaceOf(QVHost& host, const QString& spec, const QString& iid)
{
    const int colon = spec.indexOf(QLatin1Char(':'));
    void* p = nullptr;
    if (colon <= 0 || host.moduleInterface(spec.left(colon), iid, &p) != 0)
        return nullptr;
    return p;
}

// --layout: the widgets listed with --controls are also checked for cut texts and overlaps.
bool g_printLayout = false;

// The named descendants of a widget, one line each, with their place in the widget; with --layout
// then "layout: FAULT" per fault of QVHost::layoutFaults.
void printControls(QWidget* widget)
{
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (child->objectName().isEmpty() || child->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(child))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(child))
            text = l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(child))
            text = e->text();
        else if (auto* g = qobject_cast<QGroupBox*>(child))
            text = g->title();
        else if (auto* c = qobject_cast<QComboBox*>(child))
            text = c->currentText();
        const QRect r(child->mapTo(widget, QPoint(0, 0)), child->size());
        std::printf("control: %s %s %d,%d %dx%d %s %s%s%s\n", child->objectName().toLocal8Bit().constData(),
                    child->metaObject()->className(), r.x(), r.y(), r.width(), r.height(),
                    child->isVisibleTo(widget) ? "shown" : "hidden", child->isEnabled() ? "enabled" : "disabled",
                    text.isEmpty() ? "" : " ", text.toLocal8Bit().constData());
    }
    if (g_printLayout)
        for (const QString& fault : QVHost::layoutFaults(widget))
            std::printf("layout: %s\n", fault.toLocal8Bit().constData());
}

// Answers the modal dialogs that the --execute and --action steps show, once each dialog's own
// event loop runs: presses the --press buttons it shows enabled, in their order (a dialog that one
// opens is saved beside the first as FILE-BUTTON.png, listed and rejected in its turn, a look that
// changes nothing), saves the first dialog as a PNG when asked, lists its controls, then answers it.
class ModalDialogAnswerer : public QObject {
public:
    using Answer = std::function<void(QDialog*)>;
    ModalDialogAnswerer(const QString& png, bool controls, Answer answer, QStringList press = {})
        : m_png(png), m_controls(controls), m_answer(std::move(answer)), m_press(std::move(press))
    {
        qApp->installEventFilter(this);
    }
    ~ModalDialogAnswerer() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isModal())
            return false;
        QPointer<QDialog> target(dialog);
        QTimer::singleShot(0, this, [this, target] {
            if (!target)
                return;
            const QString pressed = m_pressing;
            if (!pressed.isEmpty()) {
                if (!m_png.isEmpty())
                    QVHost::saveWidgetPng(target, pressedPng(pressed));
                if (m_controls)
                    printControls(target);
                if (target)
                    target->reject();
                return;
            }
            for (const QString& name : std::as_const(m_press)) {
                auto* button = target ? target->findChild<QAbstractButton*>(name) : nullptr;
                if (!button || !button->isVisibleTo(target) || !button->isEnabled())
                    continue;
                m_pressing = name;
                button->click();
                m_pressing.clear();
            }
            if (!target)
                return;
            if (!m_png.isEmpty() && !saved)
                saved = QVHost::saveWidgetPng(target, m_png);
            if (m_controls)
                printControls(target);
            if (target) {
                ++answered;
                m_answer(target);
            }
        });
        return false;
    }
    bool saved = false;
    int answered = 0; // dialogs answered so far

private:
    // FILE.png of --dialog-png as FILE-BUTTON.png.
    QString pressedPng(const QString& button) const
    {
        QString png = m_png;
        const int dot = png.lastIndexOf(QLatin1Char('.'));
        png.insert(dot > png.lastIndexOf(QLatin1Char('/')) ? dot : png.size(), QLatin1Char('-') + button);
        return png;
    }
    QString m_png;
    bool m_controls;
    Answer m_answer;
    QStringList m_press;
    QString m_pressing; // the --press button whose dialog is open
};

// The answer to an action's dialog: its "okButton"/"btnOK" or "cancelButton"/"btnCancel" is
// pressed, and a dialog still open then is accepted or rejected.
ModalDialogAnswerer::Answer actionDialogAnswer(bool accept)
{
    return [accept](QDialog* dialog) {
        QPointer<QDialog> target(dialog);
        const QStringList names = accept ? QStringList{"okButton", "btnOK"} : QStringList{"cancelButton", "btnCancel"};
        QAbstractButton* button = nullptr;
        for (const QString& name : names)
            if (!button)
                button = target->findChild<QAbstractButton*>(name);
        if (button)
            button->click();
        if (target && target->isVisible()) {
            if (accept)
                target->accept();
            else
                target->reject();
        }
    };
}

// The answer to an execution dialog: with accept its "btnOK" is pressed (a dialog without one is
// accepted; one that stays open, having refused the OK, is rejected), else it is rejected.
ModalDialogAnswerer::Answer executionDialogAnswer(bool accept)
{
    return [accept](QDialog* dialog) {
        QPointer<QDialog> target(dialog);
        if (!accept) {
            target->reject();
            return;
        }
        if (auto* ok = target->findChild<QAbstractButton*>(QStringLiteral("btnOK"))) {
            ok->click();
            if (target && target->isVisible())
                target->reject();
        } else {
            target->accept();
        }
    };
}

// The first job (by id, those in skipped left out) whose end reads as a failure, an error or a
// cancelled run, said as a line for standard error; empty when there is none. A result line that the
// plug-in reported of the job decides ("Test Execution Failed", "Flash Execution:  Program - Error",
// "Execution Cancelled" fail; "Test Execution Passed", "... warnings found" pass). Of a job the
// plug-in reported no such line of, the job's end decides by the suite's rule for exit codes: low four
// bits 0 passed, 3 compiled with warnings, anything else failed (1) or erred; a cancelled job and one
// ended by a signal failed.
// A result text that tells of a failed, erred or cancelled run: of a job's end, or the status a
// plug-in gave an application's item after a run in its own process.
bool tellsOfFailure(const QString& text)
{
    static const QRegularExpression failing(QStringLiteral(
        "^(?:(?:Test|Flash) Execution (?:Failed|Error)|Flash Execution:  .* - (?:Failed|Error)|Execution Cancelled)$"));
    return failing.match(text.trimmed()).hasMatch();
}

QString failingJob(const QVHost& host, const QList<int>& skipped)
{
    static const QRegularExpression passing(QStringLiteral(
        "^(?:(?:Test|Flash) Execution Passed|Flash Execution:  .* - Passed|(?:Test|Flash) application compiled, warnings found)$"));
    const QMap<int, QStringList> results = host.jobResults();
    const QMap<int, QVHost::JobEnd> ends = host.jobEnds();
    for (auto it = ends.cbegin(); it != ends.cend(); ++it) {
        if (skipped.contains(it.key()))
            continue;
        bool reported = false;
        for (const QString& line : results.value(it.key())) {
            if (tellsOfFailure(line))
                return QStringLiteral("reported: %1").arg(line.trimmed());
            reported = reported || passing.match(line.trimmed()).hasMatch();
        }
        if (reported)
            continue;
        const QVHost::JobEnd& end = it.value();
        const QString job = QStringLiteral("job %1 (%2)").arg(it.key()).arg(end.program);
        if (end.state == 12)
            return QStringLiteral("%1 was cancelled").arg(job);
        if (end.state == 13)
            return QStringLiteral("%1 ended by a signal").arg(job);
        const int status = end.exitCode & 0xF;
        if (status != 0 && status != 3)
            return QStringLiteral("%1 %2 with exit code %3").arg(job, status == 1 ? QStringLiteral("failed") : QStringLiteral("erred"))
                .arg(end.exitCode);
    }
    return QString();
}

// A scripted prompter that prints each prompt it answers.
class PrintingPrompter : public QVScriptedPrompter {
public:
    int message(QWidget* parent, Icon icon, const QString& caption, const QString& text, int buttons,
                int defaultButton) override
    {
        print(caption, text);
        const int answer = QVScriptedPrompter::message(parent, icon, caption, text, buttons, defaultButton);
        constexpr int yesNoCancel = QVPrompter::Yes | QVPrompter::No | QVPrompter::Cancel;
        if (answer == QVPrompter::Cancel && (buttons & yesNoCancel) == yesNoCancel)
            ++cancelledQuestions;
        return answer;
    }
    QString openFileName(QWidget* parent, const QString& caption, const QString& start, const QString& filter) override
    {
        print(caption, start);
        return QVScriptedPrompter::openFileName(parent, caption, start, filter);
    }
    QString existingDirectory(QWidget* parent, const QString& caption, const QString& start) override
    {
        print(caption, start);
        return QVScriptedPrompter::existingDirectory(parent, caption, start);
    }
    QString text(QWidget* parent, const QString& caption, const QString& label, const QString& defaultText,
                 bool* ok) override
    {
        print(caption, label);
        return QVScriptedPrompter::text(parent, caption, label, defaultText, ok);
    }

    // How often a question that offered Yes, No and Cancel was answered Cancel (or with its escape
    // answer, which is Cancel): the question whether to apply the changes of a modified application
    // before its run is the suite's one question of that form, and Cancel there stops the run.
    int cancelledQuestions = 0;

private:
    void print(const QString& caption, const QString& text)
    {
        std::printf("prompt: %s | %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        std::fflush(stdout);
    }
};

// What an action of the host's application commands is for, by its id: running the application
// (or its infrastructure test), generating it, or anything else.
enum class ActionPurpose { Run, Generate, Other };

// A run action that goes on by itself in the plug-in's own process once fired (a debugger's
// continuous run, stepping on its own timer), until it ends or fails: the host waits for its end.
bool runsOnItsOwn(const QString& id)
{
    return id == QLatin1String("Run");
}

ActionPurpose actionPurpose(const QString& id)
{
    if (runsOnItsOwn(id))
        return ActionPurpose::Run;
    for (const char* run : {"Execute", "Infra", "ReExecute", "ReInfra"})
        if (id == QLatin1String(run))
            return ActionPurpose::Run;
    for (const char* generate : {"Generate", "UpdateInfra"})
        if (id == QLatin1String(generate))
            return ActionPurpose::Generate;
    return ActionPurpose::Other;
}

// What a generation brings up to date, and so what a record whose generation failed is not: the
// infrastructure (the record's status) or the whole application (status, base and contents).
enum class Generation { None, Infrastructure, Application };

// What the command generates, on its own or before the run it starts.
Generation generationOf(const QString& actionId)
{
    for (const char* infra : {"Infra", "ReInfra", "UpdateInfra"})
        if (actionId == QLatin1String(infra))
            return Generation::Infrastructure;
    for (const char* application : {"Execute", "ReExecute", "Generate"})
        if (actionId == QLatin1String(application))
            return Generation::Application;
    return Generation::None;
}

// The applications whose generation failed since the host counted `from` record updates, by the
// generation's own result: every generation, successful or not, ends with the record telling the
// host of its update, and a record whose generation failed is not up to date in what it makes.
QStringList failedGenerationsSince(QVHost& host, qsizetype from, Generation what)
{
    QStringList failed;
    if (what == Generation::None)
        return failed;
    for (const QString& id : host.recordUpdates().mid(from)) {
        QViApplication* record = recordOf(host, id);
        if (!record || failed.contains(id))
            continue;
        const bool upToDate = record->isStatusUpToDate() &&
                              (what == Generation::Infrastructure || (record->isBaseUpToDate() && record->isContentsUpToDate()));
        if (!upToDate)
            failed.append(id);
    }
    return failed;
}

// Why a run that was asked for did not start, as far as the host knows: the executables the
// plug-ins asked an instrument for since `from` and did not get; "" when it knows of none.
QString notStartedReason(const QVHost& host, qsizetype from)
{
    const QStringList faults = host.executableFaults().mid(from);
    return faults.isEmpty() ? QString() : QStringLiteral(": ") + faults.join(QStringLiteral("; "));
}

// ---- the command line ----------------------------------------------------------------------------

struct Options {
    QCommandLineParser parser;
    const QCommandLineOption plugins{QStringLiteral("plugins"), QStringLiteral("Plug-in folder."), QStringLiteral("dir")};
    const QCommandLineOption project{QStringLiteral("project"), QStringLiteral("Project file to load."), QStringLiteral("file")};
    const QCommandLineOption registerTypes{QStringLiteral("register"), QStringLiteral("Register the plug-ins' types.")};
    const QCommandLineOption create{QStringLiteral("create"), QStringLiteral("Create an application through a module."),
                                    QStringLiteral("module:name")};
    const QCommandLineOption key{QStringLiteral("key"), QStringLiteral("A creation key of --create."), QStringLiteral("key=value")};
    const QCommandLineOption generate{QStringLiteral("generate"), QStringLiteral("Generate an application."), QStringLiteral("id")};
    const QCommandLineOption execute{QStringLiteral("execute"), QStringLiteral("Execute an application."), QStringLiteral("id")};
    const QCommandLineOption infra{QStringLiteral("infra"), QStringLiteral("Execute the infrastructure test.")};
    const QCommandLineOption widget{QStringLiteral("widget"), QStringLiteral("Widget MODULE:ID to create."), QStringLiteral("module:id")};
    const QCommandLineOption png{QStringLiteral("png"), QStringLiteral("Save the widget as this PNG file."), QStringLiteral("file")};
    const QCommandLineOption save{QStringLiteral("save"), QStringLiteral("Save the project to this file."), QStringLiteral("file")};
    const QCommandLineOption calls{QStringLiteral("calls"), QStringLiteral("Print every service call.")};
    const QCommandLineOption types{QStringLiteral("types"), QStringLiteral("Print the registered types.")};
    const QCommandLineOption controls{QStringLiteral("controls"), QStringLiteral("List the widget's named controls.")};
    const QCommandLineOption dialogPng{QStringLiteral("dialog-png"), QStringLiteral("Save the dialog of --execute as this PNG file."),
                                       QStringLiteral("file")};
    const QCommandLineOption acceptDialog{QStringLiteral("accept-dialog"), QStringLiteral("Press OK in the dialog of --execute.")};
    const QCommandLineOption wizard{QStringLiteral("wizard"), QStringLiteral("Wizard page MODULE:ID to drive."), QStringLiteral("module:id")};
    const QCommandLineOption newApp{QStringLiteral("new"), QStringLiteral("--wizard: start a new application."), QStringLiteral("appid")};
    const QCommandLineOption templateApp{QStringLiteral("template"), QStringLiteral("--wizard --new: the template application."),
                                         QStringLiteral("id")};
    const QCommandLineOption modify{QStringLiteral("modify"), QStringLiteral("--wizard: modify an application."), QStringLiteral("appid")};
    const QCommandLineOption accept{QStringLiteral("accept"), QStringLiteral("--wizard: apply the page and accept.")};
    const QCommandLineOption reject{QStringLiteral("reject"), QStringLiteral("--wizard: reject (the default).")};
    const QCommandLineOption quiet{QStringLiteral("quiet"), QStringLiteral("Do not print log lines.")};
    const QCommandLineOption layout{QStringLiteral("layout"), QStringLiteral("With --controls: list cut texts and overlapping widgets.")};
    const QCommandLineOption action{QStringLiteral("action"), QStringLiteral("Fire a module's action (repeatable)."), QStringLiteral("module:id")};
    const QCommandLineOption answer{QStringLiteral("answer"), QStringLiteral("Answer of the next message box or chooser (repeatable)."),
                                    QStringLiteral("answer")};
    const QCommandLineOption tree{QStringLiteral("tree"), QStringLiteral("Print the project tree.")};
    const QCommandLineOption viewPng{QStringLiteral("view-png"), QStringLiteral("Save the active view as this PNG file."), QStringLiteral("file")};
    const QCommandLineOption press{QStringLiteral("press"),
                                   QStringLiteral("Press this button of a dialog before it is answered (repeatable)."),
                                   QStringLiteral("button")};
    const QCommandLineOption settingsPage{QStringLiteral("settings-page"),
                                          QStringLiteral("Show a module's preferences page, then cancel it."), QStringLiteral("module")};

    bool isSet(const QCommandLineOption& o) const { return parser.isSet(o); }
    QString value(const QCommandLineOption& o) const { return parser.value(o); }
    QStringList values(const QCommandLineOption& o) const { return parser.values(o); }
};

// Reads the command line into `o`. -1 when the command can run; else the exit code it ends with
// (2 for a command line qvhost cannot read: nothing is started then).
int readCommandLine(Options& o)
{
    QCommandLineParser& parser = o.parser;
    parser.setApplicationDescription(QStringLiteral("Loads plug-ins and drives them as the host does."));
    parser.addHelpOption();
    for (const auto* option : {&o.plugins, &o.project, &o.registerTypes, &o.create, &o.key, &o.generate, &o.execute, &o.infra,
                               &o.widget, &o.png, &o.controls, &o.save, &o.calls, &o.types, &o.quiet, &o.dialogPng,
                               &o.acceptDialog, &o.wizard, &o.newApp, &o.templateApp, &o.modify, &o.accept, &o.reject,
                               &o.layout, &o.action, &o.answer, &o.tree, &o.viewPng, &o.press, &o.settingsPage})
        parser.addOption(*option);
    // A command line qvhost cannot read starts nothing and ends with 2, as the suite's programs do:
    // an unknown option, an option without its value, a stray argument, and an option that names one
    // thing given twice (which of the two was meant is not known).
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "qvhost: %s\n", parser.errorText().toLocal8Bit().constData());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "qvhost: unexpected argument '%s'\n", parser.positionalArguments().first().toLocal8Bit().constData());
        return 2;
    }
    for (const auto* option : {&o.plugins, &o.project, &o.create, &o.generate, &o.execute, &o.widget, &o.png, &o.save,
                               &o.dialogPng, &o.newApp, &o.templateApp, &o.modify, &o.viewPng, &o.settingsPage}) {
        if (parser.values(*option).size() > 1) {
            std::fprintf(stderr, "qvhost: --%s is given more than once (give it once)\n",
                         option->names().first().toLocal8Bit().constData());
            return 2;
        }
    }
    // Application ids become folder and file names of the project: one that names a path is refused
    // before anything is loaded or written.
    for (const QCommandLineOption* option : {&o.generate, &o.execute, &o.newApp, &o.modify, &o.templateApp}) {
        if (!parser.isSet(*option))
            continue;
        if (const QString why = QVHost::idPathFault(parser.value(*option)); !why.isEmpty()) {
            std::fprintf(stderr, "qvhost: --%s: the application id '%s' names a path (%s); ids become folder and file names of the project\n",
                         option->names().first().toLocal8Bit().constData(), parser.value(*option).toLocal8Bit().constData(),
                         why.toLocal8Bit().constData());
            return 2;
        }
    }
    if (parser.isSet(o.create)) {
        const QString name = parser.value(o.create).section(QLatin1Char(':'), 1);
        if (const QString why = QVHost::idPathFault(name); !why.isEmpty()) {
            std::fprintf(stderr, "qvhost: --create: the application name '%s' names a path (%s); ids become folder and file names of the project\n",
                         name.toLocal8Bit().constData(), why.toLocal8Bit().constData());
            return 2;
        }
    }
    // No picture may be saved over the project file (a link to it too), nor two into one file:
    // refused before anything is loaded or written (exit 2).
    qvp::RunFiles files;
    if (parser.isSet(o.project))
        files.input(qvp::toStdString(parser.value(o.project)));
    for (const QCommandLineOption* picture : {&o.png, &o.dialogPng, &o.viewPng})
        if (parser.isSet(*picture))
            files.output(qvp::toStdString(parser.value(*picture)));
    if (const std::string clash = files.clash(); !clash.empty()) {
        std::fprintf(stderr, "qvhost: %s\n", clash.c_str());
        return 2;
    }
    return -1;
}

// Queues the --answer list: every message box and chooser is answered from it (then with its
// escape answer) and printed, so the program never waits for a person. False for an answer it
// does not know.
bool queueAnswers(const Options& o, PrintingPrompter& prompter)
{
    for (const QString& a : o.values(o.answer)) {
        const QString lower = a.toLower();
        if (lower == QLatin1String("yes"))
            prompter.answerButton(QVPrompter::Yes);
        else if (lower == QLatin1String("no"))
            prompter.answerButton(QVPrompter::No);
        else if (lower == QLatin1String("ok"))
            prompter.answerButton(QVPrompter::Ok);
        else if (lower == QLatin1String("cancel"))
            prompter.answerCancel();
        else if (a.startsWith(QLatin1String("file:")))
            prompter.answerFile(a.mid(5));
        else if (a.startsWith(QLatin1String("text:")))
            prompter.answerText(a.mid(5));
        else
            return stop(QStringLiteral("unknown answer '%1'").arg(a));
    }
    return true;
}

// ---- the steps of a command --------------------------------------------------------------------------

// One command of qvhost as its steps run: the host, its prompter, what failed so far.
struct Command {
    const Options& o;
    QVHost& host;
    PrintingPrompter& prompter;
    int rc = 0;
    // The applications whose generation failed in this command: nothing later of the command runs
    // on what that generation should have made.
    QStringList failedGenerations;

    void fail(const QString& text) { rc = failure(text); }
    void noteFailedGenerations(const QStringList& ids)
    {
        for (const QString& id : ids)
            if (!id.isEmpty() && !failedGenerations.contains(id))
                failedGenerations.append(id);
    }
};

// Loads the plug-ins (naming those that did not load), registers them when the command needs their
// types, prints the types, and loads the project. False when the command cannot go on.
bool startHost(const Options& o, QVHost& host)
{
    host.setEchoLog(!o.isSet(o.quiet));
    const QString folder = o.isSet(o.plugins) ? o.value(o.plugins) : QVHost::defaultPluginFolder();
    if (folder.isEmpty())
        return stop(QStringLiteral("no plug-in folder"));
    const int loaded = host.loadPlugins(folder);
    std::printf("qvhost: %d plug-in(s) loaded from %s: %s\n", loaded, folder.toLocal8Bit().constData(),
                host.moduleNames().join(QStringLiteral(", ")).toLocal8Bit().constData());
    // A library that did not load is named with the reason; its module's project and settings
    // elements are kept as read.
    for (const QString& why : host.loadFailures())
        std::fprintf(stderr, "qvhost: plug-in not loaded: %s\n", why.toLocal8Bit().constData());
    if (o.isSet(o.registerTypes) || o.isSet(o.execute) || o.isSet(o.generate) || o.isSet(o.create) || o.isSet(o.wizard))
        host.registerModules();
    if (o.isSet(o.types))
        printTypes(host);
    if (o.isSet(o.project) && !host.loadProject(o.value(o.project)))
        return stop(host.lastError());
    return true;
}

// --create: an application made by a module from the --key settings. False when it was not made.
bool createApplication(Command& c)
{
    const Options& o = c.o;
    if (!o.isSet(o.create))
        return true;
    const QString spec = o.value(o.create);
    const QString name = spec.section(QLatin1Char(':'), 1);
    void* p = moduleInterfaceOf(c.host, spec, QStringLiteral("QViAppCreate"));
    if (!p)
        return stop(QStringLiteral("no module creates '%1'").arg(spec));
    QVSettingsMap keys;
    for (const QString& kv : o.values(o.key)) {
        const int eq = kv.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            static_cast<QViAppCreate*>(p)->release();
            return stop(QStringLiteral("a key is written KEY=VALUE: '%1'").arg(kv));
        }
        keys.insert(kv.left(eq), kv.mid(eq + 1));
    }
    auto* create = static_cast<QViAppCreate*>(p);
    QString created;
    const bool ok = create->createApplication(name, QString(), keys, &created);
    create->release();
    if (!ok)
        return stop(QStringLiteral("application '%1' was not created").arg(name));
    std::printf("qvhost: created application '%s'\n", created.toLocal8Bit().constData());
    return true;
}

// --generate: the application generated by the plug-in of its type, by the generation's result.
void generateApplication(Command& c)
{
    if (!c.o.isSet(c.o.generate))
        return;
    const QString id = c.o.value(c.o.generate);
    const QString module = moduleOfApplication(c.host, id);
    void* p = nullptr;
    if (module.isEmpty() || c.host.moduleInterface(module, QStringLiteral("QViAppGen"), &p) != 0 || !p) {
        c.fail(QStringLiteral("no plug-in generates application '%1'").arg(id));
        return;
    }
    auto* gen = static_cast<QViAppGen*>(p);
    if (!gen->generateApplication(id)) {
        c.fail(QStringLiteral("generation of '%1' failed").arg(id));
        c.noteFailedGenerations({id});
    }
    gen->release();
}

// --execute: the application run by the plug-in of its type. The dialog runs modally inside
// execute; it is answered once its event loop runs, saved first with --dialog-png: the program
// never waits for a person. A run that did not start is named with what stopped it; the jobs of
// one that started are waited for and judged.
void executeApplication(Command& c)
{
    const Options& o = c.o;
    if (!o.isSet(o.execute))
        return;
    const QString id = o.value(o.execute);
    const QString module = moduleOfApplication(c.host, id);
    void* p = nullptr;
    if (c.failedGenerations.contains(id)) {
        c.fail(QStringLiteral("execution of '%1' was not started: its generation failed").arg(id));
        return;
    }
    if (module.isEmpty() || c.host.moduleInterface(module, QStringLiteral("QViAppExec"), &p) != 0 || !p) {
        c.fail(QStringLiteral("no plug-in executes application '%1'").arg(id));
        return;
    }
    auto* exec = static_cast<QViAppExec*>(p);
    const bool looked = o.isSet(o.dialogPng);
    bool started = false;
    bool dialogSaved = true;
    const qsizetype faults = c.host.executableFaults().size();
    const qsizetype updates = c.host.recordUpdates().size();
    const int cancelled = c.prompter.cancelledQuestions;
    {
        ModalDialogAnswerer answerer(o.value(o.dialogPng), looked && o.isSet(o.controls),
                                     executionDialogAnswer(o.isSet(o.acceptDialog)), o.values(o.press));
        started = exec->execute(id, id, true, o.isSet(o.infra));
        dialogSaved = !looked || answerer.saved;
    }
    exec->release();
    const QStringList failedGenerations =
        failedGenerationsSince(c.host, updates, o.isSet(o.infra) ? Generation::Infrastructure : Generation::Application);
    if (!dialogSaved)
        c.fail(QStringLiteral("no dialog of '%1' was saved as '%2'").arg(id, o.value(o.dialogPng)));
    else if (!started && (!looked || o.isSet(o.acceptDialog)))
        c.fail(QStringLiteral("execution of '%1' was not started%2")
                   .arg(id, c.prompter.cancelledQuestions != cancelled ? QStringLiteral(": \"apply changes?\" was cancelled")
                            : !failedGenerations.isEmpty()              ? QStringLiteral(": the generation before it failed")
                            : o.isSet(o.acceptDialog)                   ? notStartedReason(c.host, faults)
                                                                        : QString()));
    else if (started && !c.host.waitForJobs(10 * 60 * 1000))
        c.fail(QStringLiteral("the job of '%1' did not end").arg(id));
    else if (const QString result = failingJob(c.host, {}); !result.isEmpty())
        c.fail(QStringLiteral("execution of '%1': %2").arg(id, result));
}

// --widget: a module's widget, saved as a PNG and its controls listed. False when there is none
// or it could not be saved.
bool showWidget(Command& c)
{
    const Options& o = c.o;
    if (!o.isSet(o.widget))
        return true;
    const QString spec = o.value(o.widget);
    auto* actions = static_cast<QViActions*>(moduleInterfaceOf(c.host, spec, QStringLiteral("QViActions")));
    if (!actions)
        return stop(QStringLiteral("no module for widget '%1'").arg(spec));
    const QString id = spec.section(QLatin1Char(':'), 1);
    std::unique_ptr<QWidget> widget(actions->createWidget(id));
    actions->release();
    if (!widget)
        return stop(QStringLiteral("the module made no widget '%1'").arg(id));
    if (o.isSet(o.png) && !QVHost::saveWidgetPng(widget.get(), o.value(o.png)))
        return stop(QStringLiteral("cannot write '%1'").arg(o.value(o.png)));
    if (o.isSet(o.controls)) {
        if (!o.isSet(o.png)) {
            widget->resize(widget->sizeHint().expandedTo(QSize(200, 100)));
            widget->ensurePolished();
            widget->grab(); // lays the widget out
        }
        printControls(widget.get());
    }
    return true;
}

// --settings-page: a module's page of the preferences dialog, saved with --png and listed with
// --controls as the dialog shows it, then cancelled. False when the module has none or it could
// not be saved.
bool showSettingsPage(Command& c)
{
    const Options& o = c.o;
    if (!o.isSet(o.settingsPage))
        return true;
    const QString module = o.value(o.settingsPage);
    QViSettingsPage* page = c.host.settingsPage(module);
    QWidget* widget = page ? page->widget() : nullptr;
    if (!widget)
        return stop(QStringLiteral("the module '%1' has no preferences page").arg(module));
    bool ok = true;
    if (o.isSet(o.png) && !QVHost::saveWidgetPng(widget, o.value(o.png)))
        ok = stop(QStringLiteral("cannot write '%1'").arg(o.value(o.png)));
    else if (o.isSet(o.controls))
        printControls(widget);
    c.host.cancelSettingsPage(module);
    return ok;
}

// What the host had counted before an action was fired: what the action did is what rose.
struct ActionWatch {
    explicit ActionWatch(const QVHost& host, int dialogs, int cancelled)
        : started(host.jobsStarted() + host.processesStarted()), executions(host.executionsShown()),
          requests(host.runRequests()), notStarted(host.jobStartFailures().size()),
          faults(host.executableFaults().size()), updates(host.recordUpdates().size()), calls(host.calls().size()),
          dialogs(dialogs), cancelled(cancelled)
    {
    }
    int started, executions, requests;
    qsizetype notStarted, faults, updates, calls;
    int dialogs, cancelled;
};

// The failing status that a plug-in gave an application's item during an action (a run in its own
// process that failed), or an empty text.
QString failedItemStatus(const QVHost& host, qsizetype callsBefore)
{
    static const QString marker = QStringLiteral("::setItemStatus(");
    const QStringList calls = host.calls().mid(callsBefore);
    QStringList applications;
    for (const QString& call : calls)
        if (const qsizetype at = call.indexOf(marker); at >= 0) {
            const qsizetype from = at + marker.size();
            const QString application = call.mid(from, call.indexOf(QLatin1Char(','), from) - from);
            if (!applications.contains(application))
                applications.append(application);
        }
    for (const QString& application : std::as_const(applications)) {
        const QString status = host.itemStatus(application).section(QLatin1Char('|'), 2);
        if (tellsOfFailure(status))
            return QStringLiteral("%1: %2").arg(application, status);
    }
    return QString();
}

// Fires one --action and judges it by what it did. False when it could not be fired (the command's
// actions stop there).
bool fireAction(Command& c, const QString& spec, const ModalDialogAnswerer& answerer, bool lookedOnly)
{
    QVHost& host = c.host;
    const int colon = spec.indexOf(QLatin1Char(':'));
    const QString application = host.currentApplication();
    if (colon > 0 && c.failedGenerations.contains(application)) {
        c.fail(QStringLiteral("the action '%1' was not fired: the generation of '%2' failed before it").arg(spec, application));
        return true;
    }
    const ActionWatch before(host, answerer.answered, c.prompter.cancelledQuestions);
    if (colon <= 0 || !host.triggerAction(spec.left(colon), spec.mid(colon + 1))) {
        c.fail(colon <= 0 ? QStringLiteral("an action is written MODULE:ID: '%1'").arg(spec) : host.lastError());
        return false;
    }
    const QString id = spec.mid(colon + 1);
    const ActionPurpose purpose = actionPurpose(id);
    // A run of the plug-in's own that steps on by itself is judged once it has ended.
    if (runsOnItsOwn(id) && host.executionsShown() != before.executions && !host.waitWhileExecuting(10 * 60 * 1000)) {
        c.fail(QStringLiteral("the run of the action '%1' did not end").arg(spec));
        return true;
    }
    const QStringList failures = host.jobStartFailures().mid(before.notStarted);
    const int startedNow = host.jobsStarted() + host.processesStarted() - before.started;
    std::printf("qvhost: the action '%s' started %d job(s) and process(es)\n", spec.toLocal8Bit().constData(), startedNow);
    const QStringList failedGenerations = failedGenerationsSince(host, before.updates, generationOf(id));
    const bool generationFailed = !failedGenerations.isEmpty();
    if (generationFailed)
        c.noteFailedGenerations(QStringList{application} + failedGenerations);
    if (!failures.isEmpty())
        c.fail(QStringLiteral("a job of the action '%1' was not started: %2").arg(spec, failures.first()));
    else if (purpose == ActionPurpose::Run && startedNow == 0 && host.executionsShown() == before.executions && !lookedOnly)
        c.fail(QStringLiteral("the run of the action '%1' was not started%2")
                   .arg(spec, generationFailed ? QStringLiteral(": the generation before it failed")
                              : c.prompter.cancelledQuestions != before.cancelled
                                  ? QStringLiteral(": \"apply changes?\" was cancelled")
                              : answerer.answered != before.dialogs && !c.o.isSet(c.o.acceptDialog)
                                  ? QStringLiteral(": its dialog was rejected")
                                  : notStartedReason(host, before.faults)));
    else if (purpose == ActionPurpose::Generate && generationFailed)
        c.fail(QStringLiteral("the generation of the action '%1' failed").arg(spec));
    else if (purpose == ActionPurpose::Generate && host.recordUpdates().size() == before.updates)
        c.fail(QStringLiteral("the action '%1' generated nothing").arg(spec));
    else if (host.runRequests() != before.requests && startedNow == 0 && !lookedOnly)
        c.fail(QStringLiteral("the run that the action '%1' asked for was not started%2").arg(spec, notStartedReason(host, before.faults)));
    else if (const QString status = failedItemStatus(host, before.calls); !status.isEmpty())
        c.fail(QStringLiteral("the run of the action '%1' failed (%2)").arg(spec, status));
    return true;
}

// --action: each action fired in turn, then their jobs waited for and judged.
void fireActions(Command& c)
{
    const Options& o = c.o;
    if (!o.isSet(o.action))
        return;
    const QList<int> earlierJobs = c.host.jobEnds().keys();
    ModalDialogAnswerer answerer(o.value(o.dialogPng), o.isSet(o.controls), actionDialogAnswer(o.isSet(o.acceptDialog)),
                                 o.values(o.press));
    // An action that meant to run something (it asked for the job service, or for a process
    // start) and started neither a job nor a process is a failure, whatever its id or the module
    // it handed the run to, unless --dialog-png only looked at its dialog; so is every job of an
    // action that could not start.
    const bool lookedOnly = o.isSet(o.dialogPng) && !o.isSet(o.acceptDialog);
    // An action whose purpose is to run the application (Execute, Infra, ReExecute, ReInfra, and
    // Run, a run that steps on by itself in the plug-in's process and is waited for) fails when it
    // started nothing, whatever stopped it: a rejected dialog, a cancelled
    // question, a failed step before the run. One that generates (Generate, UpdateInfra) fails
    // when its generation failed or no record told of its generation. After a failed generation
    // of the current application no later action of the command is fired: it would work on what
    // the generation should have made.
    for (const QString& spec : o.values(o.action))
        if (!fireAction(c, spec, answerer, lookedOnly))
            break;
    if (!c.host.waitForJobs(10 * 60 * 1000))
        c.fail(QStringLiteral("a job of the actions did not end"));
    if (o.isSet(o.dialogPng) && !answerer.saved)
        c.fail(QStringLiteral("no dialog of the actions was saved as '%1'").arg(o.value(o.dialogPng)));
    if (const QString result = failingJob(c.host, earlierJobs); !result.isEmpty())
        c.fail(QStringLiteral("a job of the actions: %1").arg(result));
}

// What the jobs handed over, the project tree (--tree) and the active view (--view-png).
void printResults(Command& c)
{
    const Options& o = c.o;
    const QMap<int, QStringList> jobOutputs = c.host.jobOutputs();
    for (auto it = jobOutputs.cbegin(); it != jobOutputs.cend(); ++it)
        for (const QString& line : it.value())
            std::printf("job output %d: %s\n", it.key(), line.toLocal8Bit().constData());
    if (o.isSet(o.tree))
        for (const QString& line : c.host.projectTreeLines())
            std::printf("%s\n", line.toLocal8Bit().constData());
    if (o.isSet(o.viewPng)) {
        if (!QVHost::saveWidgetPng(c.host.activeView(), o.value(o.viewPng)))
            c.fail(QStringLiteral("no active view was saved as '%1'").arg(o.value(o.viewPng)));
        else if (o.isSet(o.controls))
            printControls(c.host.activeView());
    }
}

// A page of one wizard run (--wizard may be given once per page).
struct WizardPage {
    std::unique_ptr<QWidget> widget;
    QVAppWizardPage* page1 = nullptr;
    QVAppWizardPage2* page2 = nullptr;

    void start(bool isNew, const QString& appId, const QString& templ)
    {
        if (isNew)
            page1 ? page1->newApplication(appId, templ) : page2->newApplication(appId, templ);
        else
            page1 ? page1->modifyApplication(appId) : page2->modifyApplication(appId);
    }
    bool apply(const QString& appId) { return page1 ? page1->applyPage(appId) : page2->applyPage(appId); }
    void acceptApplication(const QString& appId)
    {
        page1 ? page1->acceptApplication(appId) : page2->acceptApplication(appId, false);
    }
    void rejectApplication(const QString& appId)
    {
        page1 ? page1->rejectApplication(appId) : page2->rejectApplication(appId);
    }
};

// The pages of --wizard, in their order. False (with the failure printed) when one cannot be made.
bool makeWizardPages(Command& c, std::vector<WizardPage>& pages)
{
    for (const QString& spec : c.o.values(c.o.wizard)) {
        auto* actions = static_cast<QViActions*>(moduleInterfaceOf(c.host, spec, QStringLiteral("QViActions")));
        if (!actions)
            return stop(QStringLiteral("no module for wizard page '%1'").arg(spec));
        const QString id = spec.section(QLatin1Char(':'), 1);
        WizardPage page;
        page.widget.reset(actions->createWidget(id));
        actions->release();
        if (!page.widget)
            return stop(QStringLiteral("the module made no page '%1'").arg(id));
        page.page1 = qvWizardPage(page.widget.get());
        page.page2 = qvWizardPage2(page.widget.get());
        if (!page.page1 && !page.page2)
            return stop(QStringLiteral("'%1' is no wizard page").arg(spec));
        pages.push_back(std::move(page));
    }
    return true;
}

// --png and --controls of the wizard's pages: page k of several is saved as FILE-k.png.
bool showWizardPages(Command& c, std::vector<WizardPage>& pages)
{
    for (std::size_t i = 0; i < pages.size(); ++i) {
        QString png = c.o.value(c.o.png);
        if (pages.size() > 1 && !png.isEmpty()) {
            const int dot = png.lastIndexOf(QLatin1Char('.'));
            png.insert(dot > png.lastIndexOf(QLatin1Char('/')) ? dot : png.size(), QStringLiteral("-%1").arg(i + 1));
        }
        if (!png.isEmpty() && !QVHost::saveWidgetPng(pages[i].widget.get(), png))
            return stop(QStringLiteral("cannot write '%1'").arg(png));
        if (c.o.isSet(c.o.controls))
            printControls(pages[i].widget.get());
    }
    return true;
}

// --wizard: the pages started, shown, then applied and accepted (--accept) or rejected. False
// when the command cannot go on.
bool driveWizard(Command& c)
{
    const Options& o = c.o;
    if (!o.isSet(o.wizard))
        return true;
    if (o.isSet(o.newApp) == o.isSet(o.modify))
        return stop(QStringLiteral("--wizard needs either --new APPID or --modify APPID"));
    std::vector<WizardPage> pages;
    if (!makeWizardPages(c, pages))
        return false;
    const bool isNew = o.isSet(o.newApp);
    const QString appId = o.value(isNew ? o.newApp : o.modify);
    for (WizardPage& w : pages) {
        w.start(isNew, appId, o.value(o.templateApp));
        // Work a page defers to the next turn of the event loop is done before the next page.
        QCoreApplication::processEvents();
    }
    if (!showWizardPages(c, pages))
        return false;
    if (!o.isSet(o.accept)) {
        for (WizardPage& w : pages)
            w.rejectApplication(appId);
        return true;
    }
    bool refused = false;
    for (WizardPage& w : pages) {
        const bool applied = w.apply(appId);
        std::printf("qvhost: applyPage(%s) %s %s\n", appId.toLocal8Bit().constData(), w.widget->metaObject()->className(),
                    applied ? "true" : "false");
        refused = refused || !applied;
    }
    // A wizard stays on a page that refuses: nothing of the run is committed, and the wizard that
    // cannot go on is left as a cancelled one.
    if (refused) {
        c.fail(QStringLiteral("a page refused; the application '%1' was not changed").arg(appId));
        for (WizardPage& w : pages)
            w.rejectApplication(appId);
    } else {
        for (WizardPage& w : pages)
            w.acceptApplication(appId);
    }
    return true;
}

// --save, --calls and the service references the plug-ins kept.
void finish(Command& c)
{
    if (c.o.isSet(c.o.save) && !c.host.saveProject(c.o.value(c.o.save)))
        c.fail(c.host.lastError());
    if (c.o.isSet(c.o.calls))
        for (const QString& call : c.host.calls())
            std::printf("call: %s\n", call.toLocal8Bit().constData());
    if (c.host.outstandingReferences() != 0)
        std::printf("qvhost: %d service reference(s) not released\n", c.host.outstandingReferences());
}

} // namespace

int main(int argc, char** argv)
{
    // A write beyond a file-size limit fails (and is reported) like one on a full disk instead of
    // ending the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    // Widgets are drawn off screen when there is no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qvhost"));

    Options options;
    if (const int code = readCommandLine(options); code >= 0)
        return code;
    g_printLayout = options.isSet(options.layout);
    auto prompter = std::make_unique<PrintingPrompter>();
    if (!queueAnswers(options, *prompter))
        return 1;
    QVHost host;
    if (!startHost(options, host))
        return 1;
    Command command{options, host, *prompter, 0, {}};
    if (!createApplication(command))
        return 1;
    generateApplication(command);
    executeApplication(command);
    if (!showWidget(command) || !showSettingsPage(command))
        return 1;
    fireActions(command);
    printResults(command);
    if (!driveWizard(command))
        return 1;
    finish(command);
    return command.rc;
}
