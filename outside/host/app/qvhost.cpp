// qvhost: loads plug-ins and drives them as the host does, so that a person can watch a plug-in
// work and look at its widgets.
//
//   qvhost [--plugins DIR] [--project FILE] [--register] [--create MODULE:NAME [--key KEY=VALUE]...]
//          [--generate APPID] [--execute APPID [--infra] [--dialog-png FILE [--accept-dialog]]]
//          [--widget MODULE:ID --png FILE] [--controls [--layout]] [--save FILE] [--calls] [--types] [--quiet]
//          [--wizard MODULE:ID (--new APPID [--template ID] | --modify APPID) [--png FILE] [--controls]
//           [--accept | --reject]]
//
// The plug-ins come from DIR (default: ../plugins beside the program). Log lines are printed as
// "page: text". --controls lists the named child widgets of --widget after it was laid out (and
// saved): "control: NAME CLASS x,y WxH shown|hidden enabled|disabled [TEXT]". The dialog that
// --execute shows is cancelled, or its OK pressed with --accept-dialog; --dialog-png saves it first
// (and lists its controls with --controls), and a run cancelled so is then not a failure. Once the
// jobs of --execute or --action ended, a result the plug-in reported of a job as a failure, an error
// or a cancelled run ("Test Execution Failed", "Flash Execution:  Program - Error") makes the exit
// code 1; of a job the plug-in reported no result of, its exit code decides (low four bits 0 or 3
// pass), and a cancelled job or one ended by a signal fails. The failing job is named on standard
// error.
//
// Menus and the project tree:
//   [--action MODULE:ID]... [--answer ANSWER]... [--tree] [--view-png FILE]
// --action fires a module's action as the host's menus do, in the order given; before each, every
// module's selectionChanged runs; a missing or disabled action fails the run. Jobs the actions start
// are waited for; a job that cannot start, and an action that asked for the job service or a process
// start and started nothing (unless --dialog-png without --accept-dialog only looks at its dialog),
// fail the run, whatever the action's id. A run action (Execute, Infra, ReExecute, ReInfra) that ran
// nothing fails whatever stopped it, a generation action (Generate, UpdateInfra) whose generation
// failed or did not happen fails, and after a failed generation nothing later of the command runs
// on that application. A modal dialog that an action shows is saved with --dialog-png, listed with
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

// The registered types: "type: KEY module=MODULE icon=WxH", then one line per property
// ("property: KEY NAME=VALUE", a list as [a,b]) and per action ("action: KEY ID=TEXT").
void printTypes(QVHost& host)
{
    for (const QString& key : host.typeKeys()) {
        const QImage icon = host.typeIcon(key);
        std::printf("type: %s module=%s icon=%s\n", key.toLocal8Bit().constData(),
                    host.moduleOfType(key).toLocal8Bit().constData(),
                    icon.isNull() ? "none" : QStringLiteral("%1x%2").arg(icon.width()).arg(icon.height()).toLocal8Bit().constData());
        for (const char* name : {"Type", "Wizard", "WizardProxyPage", "Category", "moduleName", "WizardVersion"}) {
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

// The module that registered the type of an application's record.
QString moduleOfApplication(QVHost& host, const QString& applicationId)
{
    for (const QString& cfg : host.testConfigurationIds()) {
        QViApplication* record = host.record(cfg);
        if (record && record->getApplicationId() == applicationId)
            return host.moduleOfType(record->getClassName());
    }
    return QString();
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
// event loop runs: saves the first one as a PNG when asked, lists its controls, then answers it.
class ModalDialogAnswerer : public QObject {
public:
    using Answer = std::function<void(QDialog*)>;
    ModalDialogAnswerer(const QString& png, bool controls, Answer answer)
        : m_png(png), m_controls(controls), m_answer(std::move(answer))
    {
        qApp->installEventFilter(this);
    }
    ~ModalDialogAnswerer() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() != QEvent::Show || !dialog || !dialog->isModal())
            return false;
        QPointer<QDialog> target(dialog);
        QTimer::singleShot(0, this, [this, target] {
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
    QString m_png;
    bool m_controls;
    Answer m_answer;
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
QString failingJob(const QVHost& host, const QList<int>& skipped)
{
    static const QRegularExpression failing(QStringLiteral(
        "^(?:(?:Test|Flash) Execution (?:Failed|Error)|Flash Execution:  .* - (?:Failed|Error)|Execution Cancelled)$"));
    static const QRegularExpression passing(QStringLiteral(
        "^(?:(?:Test|Flash) Execution Passed|Flash Execution:  .* - Passed|(?:Test|Flash) application compiled, warnings found)$"));
    const QMap<int, QStringList> results = host.jobResults();
    const QMap<int, QVHost::JobEnd> ends = host.jobEnds();
    for (auto it = ends.cbegin(); it != ends.cend(); ++it) {
        if (skipped.contains(it.key()))
            continue;
        bool reported = false;
        for (const QString& line : results.value(it.key())) {
            if (failing.match(line.trimmed()).hasMatch())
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
        if (answer == QVPrompter::Cancel && text.endsWith(QLatin1String("apply changes?")))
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

    // Every prompt shown so far, "CAPTION | TEXT".
    QStringList shown;
    // How often "... is modified, apply changes?" was answered with Cancel (or its escape answer).
    int cancelledQuestions = 0;

private:
    void print(const QString& caption, const QString& text)
    {
        shown.append(caption + QStringLiteral(" | ") + text);
        std::printf("prompt: %s | %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        std::fflush(stdout);
    }
};

// The reports of a failed generation that the plug-ins gave so far, as a box or on the log page
// "Output": "Infrastructure generation failed", "Device\\Net analysis failed", "Application
// generation failed", "Project generation failed" (of an application or the project).
int generationFailureReports(const PrintingPrompter& prompter, const QVHost& host)
{
    static const QRegularExpression failed(
        QStringLiteral("(?:Infrastructure generation|Device\\\\Net analysis|Application generation|Project generation) failed"));
    int count = 0;
    for (const QStringList& texts : {prompter.shown, host.logPage(QStringLiteral("Output"))})
        for (const QString& text : texts)
            count += failed.match(text).hasMatch() ? 1 : 0;
    return count;
}

// What an action of the host's application commands is for, by its id: running the application
// (or its infrastructure test), generating it, or anything else.
enum class ActionPurpose { Run, Generate, Other };

ActionPurpose actionPurpose(const QString& id)
{
    for (const char* run : {"Execute", "Infra", "ReExecute", "ReInfra"})
        if (id == QLatin1String(run))
            return ActionPurpose::Run;
    for (const char* generate : {"Generate", "UpdateInfra"})
        if (id == QLatin1String(generate))
            return ActionPurpose::Generate;
    return ActionPurpose::Other;
}

// Why a run that was asked for did not start, as far as the host knows: the executables the
// plug-ins asked an instrument for since `from` and did not get; "" when it knows of none.
QString notStartedReason(const QVHost& host, qsizetype from)
{
    const QStringList faults = host.executableFaults().mid(from);
    return faults.isEmpty() ? QString() : QStringLiteral(": ") + faults.join(QStringLiteral("; "));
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

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loads plug-ins and drives them as the host does."));
    parser.addHelpOption();
    const QCommandLineOption pluginsOpt(QStringLiteral("plugins"), QStringLiteral("Plug-in folder."), QStringLiteral("dir"));
    const QCommandLineOption projectOpt(QStringLiteral("project"), QStringLiteral("Project file to load."), QStringLiteral("file"));
    const QCommandLineOption registerOpt(QStringLiteral("register"), QStringLiteral("Register the plug-ins' types."));
    const QCommandLineOption createOpt(QStringLiteral("create"), QStringLiteral("Create an application through a module."), QStringLiteral("module:name"));
    const QCommandLineOption keyOpt(QStringLiteral("key"), QStringLiteral("A creation key of --create."), QStringLiteral("key=value"));
    const QCommandLineOption generateOpt(QStringLiteral("generate"), QStringLiteral("Generate an application."), QStringLiteral("id"));
    const QCommandLineOption executeOpt(QStringLiteral("execute"), QStringLiteral("Execute an application."), QStringLiteral("id"));
    const QCommandLineOption infraOpt(QStringLiteral("infra"), QStringLiteral("Execute the infrastructure test."));
    const QCommandLineOption widgetOpt(QStringLiteral("widget"), QStringLiteral("Widget MODULE:ID to create."), QStringLiteral("module:id"));
    const QCommandLineOption pngOpt(QStringLiteral("png"), QStringLiteral("Save the widget as this PNG file."), QStringLiteral("file"));
    const QCommandLineOption saveOpt(QStringLiteral("save"), QStringLiteral("Save the project to this file."), QStringLiteral("file"));
    const QCommandLineOption callsOpt(QStringLiteral("calls"), QStringLiteral("Print every service call."));
    const QCommandLineOption typesOpt(QStringLiteral("types"), QStringLiteral("Print the registered types."));
    const QCommandLineOption controlsOpt(QStringLiteral("controls"), QStringLiteral("List the widget's named controls."));
    const QCommandLineOption dialogPngOpt(QStringLiteral("dialog-png"), QStringLiteral("Save the dialog of --execute as this PNG file."), QStringLiteral("file"));
    const QCommandLineOption acceptDialogOpt(QStringLiteral("accept-dialog"), QStringLiteral("Press OK in the dialog of --execute."));
    const QCommandLineOption wizardOpt(QStringLiteral("wizard"), QStringLiteral("Wizard page MODULE:ID to drive."), QStringLiteral("module:id"));
    const QCommandLineOption newOpt(QStringLiteral("new"), QStringLiteral("--wizard: start a new application."), QStringLiteral("appid"));
    const QCommandLineOption templateOpt(QStringLiteral("template"), QStringLiteral("--wizard --new: the template application."), QStringLiteral("id"));
    const QCommandLineOption modifyOpt(QStringLiteral("modify"), QStringLiteral("--wizard: modify an application."), QStringLiteral("appid"));
    const QCommandLineOption acceptOpt(QStringLiteral("accept"), QStringLiteral("--wizard: apply the page and accept."));
    const QCommandLineOption rejectOpt(QStringLiteral("reject"), QStringLiteral("--wizard: reject (the default)."));
    const QCommandLineOption quietOpt(QStringLiteral("quiet"), QStringLiteral("Do not print log lines."));
    const QCommandLineOption layoutOpt(QStringLiteral("layout"),
                                       QStringLiteral("With --controls: list cut texts and overlapping widgets."));
    for (const auto* o : {&pluginsOpt, &projectOpt, &registerOpt, &createOpt, &keyOpt, &generateOpt, &executeOpt, &infraOpt, &widgetOpt,
                          &pngOpt, &controlsOpt, &saveOpt, &callsOpt, &typesOpt, &quietOpt, &dialogPngOpt, &acceptDialogOpt, &wizardOpt,
                          &newOpt, &templateOpt, &modifyOpt, &acceptOpt, &rejectOpt, &layoutOpt})
        parser.addOption(*o);
    const QCommandLineOption actionOpt(QStringLiteral("action"), QStringLiteral("Fire a module's action (repeatable)."), QStringLiteral("module:id"));
    const QCommandLineOption answerOpt(QStringLiteral("answer"), QStringLiteral("Answer of the next message box or chooser (repeatable)."), QStringLiteral("answer"));
    const QCommandLineOption treeOpt(QStringLiteral("tree"), QStringLiteral("Print the project tree."));
    const QCommandLineOption viewPngOpt(QStringLiteral("view-png"), QStringLiteral("Save the active view as this PNG file."), QStringLiteral("file"));
    for (const auto* o : {&actionOpt, &answerOpt, &treeOpt, &viewPngOpt})
        parser.addOption(*o);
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
    for (const auto* o : {&pluginsOpt, &projectOpt, &createOpt, &generateOpt, &executeOpt, &widgetOpt, &pngOpt, &saveOpt,
                          &dialogPngOpt, &newOpt, &templateOpt, &modifyOpt, &viewPngOpt}) {
        if (parser.values(*o).size() > 1) {
            std::fprintf(stderr, "qvhost: --%s is given more than once (give it once)\n", o->names().first().toLocal8Bit().constData());
            return 2;
        }
    }
    g_printLayout = parser.isSet(layoutOpt);
    // Application ids become folder and file names of the project: one that names a path is refused
    // before anything is loaded or written.
    for (const QCommandLineOption* o : {&generateOpt, &executeOpt, &newOpt, &modifyOpt, &templateOpt}) {
        if (!parser.isSet(*o))
            continue;
        if (const QString why = QVHost::idPathFault(parser.value(*o)); !why.isEmpty()) {
            std::fprintf(stderr, "qvhost: --%s: the application id '%s' names a path (%s); ids become folder and file names of the project\n",
                         o->names().first().toLocal8Bit().constData(), parser.value(*o).toLocal8Bit().constData(),
                         why.toLocal8Bit().constData());
            return 2;
        }
    }
    if (parser.isSet(createOpt)) {
        const QString name = parser.value(createOpt).section(QLatin1Char(':'), 1);
        if (const QString why = QVHost::idPathFault(name); !why.isEmpty()) {
            std::fprintf(stderr, "qvhost: --create: the application name '%s' names a path (%s); ids become folder and file names of the project\n",
                         name.toLocal8Bit().constData(), why.toLocal8Bit().constData());
            return 2;
        }
    }
    // No picture may be saved over the project file (a link to it too), nor two into one file:
    // refused before anything is loaded or written (exit 2).
    {
        qvp::RunFiles files;
        if (parser.isSet(projectOpt))
            files.input(qvp::toStdString(parser.value(projectOpt)));
        for (const QCommandLineOption* picture : {&pngOpt, &dialogPngOpt, &viewPngOpt})
            if (parser.isSet(*picture))
                files.output(qvp::toStdString(parser.value(*picture)));
        if (const std::string clash = files.clash(); !clash.empty()) {
            std::fprintf(stderr, "qvhost: %s\n", clash.c_str());
            return 2;
        }
    }

    // The program never waits for a person: every message box and chooser is answered from the
    // --answer list (then with its escape answer) and printed.
    auto prompter = std::make_unique<PrintingPrompter>();
    {
        for (const QString& a : parser.values(answerOpt)) {
            const QString lower = a.toLower();
            if (lower == QLatin1String("yes"))
                prompter->answerButton(QVPrompter::Yes);
            else if (lower == QLatin1String("no"))
                prompter->answerButton(QVPrompter::No);
            else if (lower == QLatin1String("ok"))
                prompter->answerButton(QVPrompter::Ok);
            else if (lower == QLatin1String("cancel"))
                prompter->answerCancel();
            else if (a.startsWith(QLatin1String("file:")))
                prompter->answerFile(a.mid(5));
            else if (a.startsWith(QLatin1String("text:")))
                prompter->answerText(a.mid(5));
            else
                return failure(QStringLiteral("unknown answer '%1'").arg(a));
        }
    }

    QVHost host;
    host.setEchoLog(!parser.isSet(quietOpt));
    const QString folder = parser.isSet(pluginsOpt) ? parser.value(pluginsOpt) : QVHost::defaultPluginFolder();
    if (folder.isEmpty())
        return failure(QStringLiteral("no plug-in folder"));
    const int loaded = host.loadPlugins(folder);
    std::printf("qvhost: %d plug-in(s) loaded from %s: %s\n", loaded, folder.toLocal8Bit().constData(),
                host.moduleNames().join(QStringLiteral(", ")).toLocal8Bit().constData());
    // A library that did not load is named with the reason; its module's project and settings
    // elements are kept as read.
    for (const QString& failure : host.loadFailures())
        std::fprintf(stderr, "qvhost: plug-in not loaded: %s\n", failure.toLocal8Bit().constData());
    int rc = 0;

    if (parser.isSet(registerOpt) || parser.isSet(executeOpt) || parser.isSet(generateOpt) || parser.isSet(createOpt) ||
        parser.isSet(wizardOpt))
        host.registerModules();
    if (parser.isSet(typesOpt))
        printTypes(host);
    if (parser.isSet(projectOpt) && !host.loadProject(parser.value(projectOpt)))
        return failure(host.lastError());

    if (parser.isSet(createOpt)) {
        const QString spec = parser.value(createOpt);
        const int colon = spec.indexOf(QLatin1Char(':'));
        void* p = nullptr;
        if (colon <= 0 || host.moduleInterface(spec.left(colon), QStringLiteral("QViAppCreate"), &p) != 0 || !p)
            return failure(QStringLiteral("no module creates '%1'").arg(spec));
        QVSettingsMap keys;
        for (const QString& kv : parser.values(keyOpt)) {
            const int eq = kv.indexOf(QLatin1Char('='));
            if (eq <= 0)
                return failure(QStringLiteral("a key is written KEY=VALUE: '%1'").arg(kv));
            keys.insert(kv.left(eq), kv.mid(eq + 1));
        }
        auto* create = static_cast<QViAppCreate*>(p);
        QString created;
        const bool ok = create->createApplication(spec.mid(colon + 1), QString(), keys, &created);
        create->release();
        if (!ok)
            return failure(QStringLiteral("application '%1' was not created").arg(spec.mid(colon + 1)));
        std::printf("qvhost: created application '%s'\n", created.toLocal8Bit().constData());
    }


    // The applications whose generation failed in this command: nothing later of the command runs
    // on what that generation should have made.
    QStringList failedGenerations;
    if (parser.isSet(generateOpt)) {
        const QString id = parser.value(generateOpt);
        const QString module = moduleOfApplication(host, id);
        void* p = nullptr;
        if (module.isEmpty() || host.moduleInterface(module, QStringLiteral("QViAppGen"), &p) != 0 || !p) {
            rc = failure(QStringLiteral("no plug-in generates application '%1'").arg(id));
        } else {
            auto* gen = static_cast<QViAppGen*>(p);
            if (!gen->generateApplication(id)) {
                rc = failure(QStringLiteral("generation of '%1' failed").arg(id));
                failedGenerations.append(id);
            }
            gen->release();
        }
    }
    if (parser.isSet(executeOpt)) {
        const QString id = parser.value(executeOpt);
        const QString module = moduleOfApplication(host, id);
        void* p = nullptr;
        if (failedGenerations.contains(id)) {
            rc = failure(QStringLiteral("execution of '%1' was not started: its generation failed").arg(id));
        } else if (module.isEmpty() || host.moduleInterface(module, QStringLiteral("QViAppExec"), &p) != 0 || !p) {
            rc = failure(QStringLiteral("no plug-in executes application '%1'").arg(id));
        } else {
            auto* exec = static_cast<QViAppExec*>(p);
            // The dialog runs modally inside execute; it is answered once its event loop runs,
            // saved first with --dialog-png: the program never waits for a person.
            const bool looked = parser.isSet(dialogPngOpt);
            bool started = false;
            bool dialogSaved = true;
            const qsizetype faults = host.executableFaults().size();
            const int cancelled = prompter->cancelledQuestions;
            const int reportedFailures = generationFailureReports(*prompter, host);
            {
                ModalDialogAnswerer answerer(parser.value(dialogPngOpt), looked && parser.isSet(controlsOpt),
                                             executionDialogAnswer(parser.isSet(acceptDialogOpt)));
                started = exec->execute(id, id, true, parser.isSet(infraOpt));
                dialogSaved = !looked || answerer.saved;
            }
            exec->release();
            if (!dialogSaved)
                rc = failure(QStringLiteral("no dialog of '%1' was saved as '%2'").arg(id, parser.value(dialogPngOpt)));
            else if (!started && (!looked || parser.isSet(acceptDialogOpt)))
                rc = failure(QStringLiteral("execution of '%1' was not started%2")
                                 .arg(id, prompter->cancelledQuestions != cancelled ? QStringLiteral(": \"apply changes?\" was cancelled")
                                          : generationFailureReports(*prompter, host) != reportedFailures
                                              ? QStringLiteral(": the generation before it failed")
                                          : parser.isSet(acceptDialogOpt) ? notStartedReason(host, faults)
                                                                          : QString()));
            else if (started && !host.waitForJobs(10 * 60 * 1000))
                rc = failure(QStringLiteral("the job of '%1' did not end").arg(id));
            else if (const QString result = failingJob(host, {}); !result.isEmpty())
                rc = failure(QStringLiteral("execution of '%1': %2").arg(id, result));
        }
    }
    if (parser.isSet(widgetOpt)) {
        const QString spec = parser.value(widgetOpt);
        const int colon = spec.indexOf(QLatin1Char(':'));
        void* p = nullptr;
        if (colon <= 0 || host.moduleInterface(spec.left(colon), QStringLiteral("QViActions"), &p) != 0 || !p)
            return failure(QStringLiteral("no module for widget '%1'").arg(spec));
        auto* actions = static_cast<QViActions*>(p);
        std::unique_ptr<QWidget> widget(actions->createWidget(spec.mid(colon + 1)));
        actions->release();
        if (!widget)
            return failure(QStringLiteral("the module made no widget '%1'").arg(spec.mid(colon + 1)));
        if (parser.isSet(pngOpt) && !QVHost::saveWidgetPng(widget.get(), parser.value(pngOpt)))
            return failure(QStringLiteral("cannot write '%1'").arg(parser.value(pngOpt)));
        if (parser.isSet(controlsOpt)) {
            if (!parser.isSet(pngOpt)) {
                widget->resize(widget->sizeHint().expandedTo(QSize(200, 100)));
                widget->ensurePolished();
                widget->grab(); // lays the widget out
            }
            printControls(widget.get());
        }
    }
    if (parser.isSet(actionOpt)) {
        const QList<int> earlierJobs = host.jobEnds().keys();
        ModalDialogAnswerer answerer(parser.value(dialogPngOpt), parser.isSet(controlsOpt),
                                     actionDialogAnswer(parser.isSet(acceptDialogOpt)));
        // An action that meant to run something (it asked for the job service, or for a process
        // start) and started neither a job nor a process is a failure, whatever its id or the module
        // it handed the run to, unless --dialog-png only looked at its dialog; so is every job of an
        // action that could not start.
        const bool lookedOnly = parser.isSet(dialogPngOpt) && !parser.isSet(acceptDialogOpt);
        // An action whose purpose is to run the application (Execute, Infra, ReExecute, ReInfra)
        // fails when it started nothing, whatever stopped it: a rejected dialog, a cancelled
        // question, a failed step before the run. One that generates (Generate, UpdateInfra) fails
        // when a generation failure was reported or no record told of its generation. After a
        // failed generation of the current application no later action of the command is fired:
        // it would work on what the generation should have made.
        for (const QString& spec : parser.values(actionOpt)) {
            const int colon = spec.indexOf(QLatin1Char(':'));
            const QString application = host.currentApplication();
            if (colon > 0 && failedGenerations.contains(application)) {
                rc = failure(QStringLiteral("the action '%1' was not fired: the generation of '%2' failed before it")
                                 .arg(spec, application));
                continue;
            }
            const int started = host.jobsStarted() + host.processesStarted();
            const int executions = host.executionsShown();
            const int requests = host.runRequests();
            const qsizetype notStarted = host.jobStartFailures().size();
            const qsizetype faults = host.executableFaults().size();
            const qsizetype updates = host.recordUpdates().size();
            const int reportedFailures = generationFailureReports(*prompter, host);
            const int dialogs = answerer.answered;
            const int cancelled = prompter->cancelledQuestions;
            if (colon <= 0 || !host.triggerAction(spec.left(colon), spec.mid(colon + 1))) {
                rc = failure(colon <= 0 ? QStringLiteral("an action is written MODULE:ID: '%1'").arg(spec) : host.lastError());
                break;
            }
            const ActionPurpose purpose = actionPurpose(spec.mid(colon + 1));
            const QStringList failures = host.jobStartFailures().mid(notStarted);
            const int startedNow = host.jobsStarted() + host.processesStarted() - started;
            std::printf("qvhost: the action '%s' started %d job(s) and process(es)\n", spec.toLocal8Bit().constData(), startedNow);
            const bool generationFailed = generationFailureReports(*prompter, host) != reportedFailures;
            if (generationFailed && !application.isEmpty() && !failedGenerations.contains(application))
                failedGenerations.append(application);
            if (!failures.isEmpty())
                rc = failure(QStringLiteral("a job of the action '%1' was not started: %2").arg(spec, failures.first()));
            else if (purpose == ActionPurpose::Run && startedNow == 0 && host.executionsShown() == executions && !lookedOnly)
                rc = failure(QStringLiteral("the run of the action '%1' was not started%2")
                                 .arg(spec, generationFailed ? QStringLiteral(": the generation before it failed")
                                            : prompter->cancelledQuestions != cancelled ? QStringLiteral(": \"apply changes?\" was cancelled")
                                            : answerer.answered != dialogs && !parser.isSet(acceptDialogOpt)
                                                ? QStringLiteral(": its dialog was rejected")
                                                : notStartedReason(host, faults)));
            else if (purpose == ActionPurpose::Generate && generationFailed)
                rc = failure(QStringLiteral("the generation of the action '%1' failed").arg(spec));
            else if (purpose == ActionPurpose::Generate && host.recordUpdates().size() == updates)
                rc = failure(QStringLiteral("the action '%1' generated nothing").arg(spec));
            else if (host.runRequests() != requests && startedNow == 0 && !lookedOnly)
                rc = failure(QStringLiteral("the run that the action '%1' asked for was not started%2")
                                 .arg(spec, notStartedReason(host, faults)));
        }
        if (!host.waitForJobs(10 * 60 * 1000))
            rc = failure(QStringLiteral("a job of the actions did not end"));
        if (parser.isSet(dialogPngOpt) && !answerer.saved)
            rc = failure(QStringLiteral("no dialog of the actions was saved as '%1'").arg(parser.value(dialogPngOpt)));
        if (const QString result = failingJob(host, earlierJobs); !result.isEmpty())
            rc = failure(QStringLiteral("a job of the actions: %1").arg(result));
    }
    const QMap<int, QStringList> jobOutputs = host.jobOutputs();
    for (auto it = jobOutputs.cbegin(); it != jobOutputs.cend(); ++it)
        for (const QString& line : it.value())
            std::printf("job output %d: %s\n", it.key(), line.toLocal8Bit().constData());
    if (parser.isSet(treeOpt))
        for (const QString& line : host.projectTreeLines())
            std::printf("%s\n", line.toLocal8Bit().constData());
    if (parser.isSet(viewPngOpt)) {
        if (!QVHost::saveWidgetPng(host.activeView(), parser.value(viewPngOpt)))
            rc = failure(QStringLiteral("no active view was saved as '%1'").arg(parser.value(viewPngOpt)));
        else if (parser.isSet(controlsOpt))
            printControls(host.activeView());
    }
    if (parser.isSet(wizardOpt)) {
        if (parser.isSet(newOpt) == parser.isSet(modifyOpt))
            return failure(QStringLiteral("--wizard needs either --new APPID or --modify APPID"));
        // The pages of one wizard run, in their order (--wizard may be given once per page).
        struct WizardPage {
            std::unique_ptr<QWidget> widget;
            QVAppWizardPage* page1 = nullptr;
            QVAppWizardPage2* page2 = nullptr;
        };
        std::vector<WizardPage> pages;
        for (const QString& spec : parser.values(wizardOpt)) {
            const int colon = spec.indexOf(QLatin1Char(':'));
            void* p = nullptr;
            if (colon <= 0 || host.moduleInterface(spec.left(colon), QStringLiteral("QViActions"), &p) != 0 || !p)
                return failure(QStringLiteral("no module for wizard page '%1'").arg(spec));
            auto* actions = static_cast<QViActions*>(p);
            WizardPage page;
            page.widget.reset(actions->createWidget(spec.mid(colon + 1)));
            actions->release();
            if (!page.widget)
                return failure(QStringLiteral("the module made no page '%1'").arg(spec.mid(colon + 1)));
            page.page1 = qvWizardPage(page.widget.get());
            page.page2 = qvWizardPage2(page.widget.get());
            if (!page.page1 && !page.page2)
                return failure(QStringLiteral("'%1' is no wizard page").arg(spec));
            pages.push_back(std::move(page));
        }
        const bool isNew = parser.isSet(newOpt);
        const QString appId = parser.value(isNew ? newOpt : modifyOpt);
        const QString templ = parser.value(templateOpt);
        for (WizardPage& w : pages) {
            if (isNew)
                w.page1 ? w.page1->newApplication(appId, templ) : w.page2->newApplication(appId, templ);
            else
                w.page1 ? w.page1->modifyApplication(appId) : w.page2->modifyApplication(appId);
            // Work a page defers to the next turn of the event loop is done before the next page.
            QCoreApplication::processEvents();
        }
        for (std::size_t i = 0; i < pages.size(); ++i) {
            QString png = parser.value(pngOpt);
            if (pages.size() > 1 && !png.isEmpty()) {
                const int dot = png.lastIndexOf(QLatin1Char('.'));
                png.insert(dot > png.lastIndexOf(QLatin1Char('/')) ? dot : png.size(), QStringLiteral("-%1").arg(i + 1));
            }
            if (!png.isEmpty() && !QVHost::saveWidgetPng(pages[i].widget.get(), png))
                return failure(QStringLiteral("cannot write '%1'").arg(png));
            if (parser.isSet(controlsOpt))
                printControls(pages[i].widget.get());
        }
        if (parser.isSet(acceptOpt)) {
            bool refused = false;
            for (WizardPage& w : pages) {
                const bool applied = w.page1 ? w.page1->applyPage(appId) : w.page2->applyPage(appId);
                std::printf("qvhost: applyPage(%s) %s %s\n", appId.toLocal8Bit().constData(),
                            w.widget->metaObject()->className(), applied ? "true" : "false");
                refused = refused || !applied;
            }
            // A wizard stays on a page that refuses: nothing of the run is committed, and the
            // wizard that cannot go on is left as a cancelled one.
            if (refused) {
                rc = failure(QStringLiteral("a page refused; the application '%1' was not changed").arg(appId));
                for (WizardPage& w : pages)
                    w.page1 ? w.page1->rejectApplication(appId) : w.page2->rejectApplication(appId);
            } else {
                for (WizardPage& w : pages)
                    w.page1 ? w.page1->acceptApplication(appId) : w.page2->acceptApplication(appId, false);
            }
        } else {
            for (WizardPage& w : pages)
                w.page1 ? w.page1->rejectApplication(appId) : w.page2->rejectApplication(appId);
        }
    }
    if (parser.isSet(saveOpt) && !host.saveProject(parser.value(saveOpt)))
        rc = failure(host.lastError());
    if (parser.isSet(callsOpt))
        for (const QString& c : host.calls())
            std::printf("call: %s\n", c.toLocal8Bit().constData());
    if (host.outstandingReferences() != 0)
        std::printf("qvhost: %d service reference(s) not released\n", host.outstandingReferences());
    return rc;
}
