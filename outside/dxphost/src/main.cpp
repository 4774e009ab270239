// dxphost: loads a plug-in of the CAD host, runs one of its commands on a project described in XML
// and prints what reached the messages panel.
//   dxphost <plug-in library> <project.xml> [--command <name>] [--script "<step>;<step>..."] [--grab <png>]
//           [--layout]
// --layout lists each dialog's named controls once it is initialised ("control: NAME CLASS x,y WxH
// TEXT") and what a user would see broken in it ("layout: FAULT", the host's own layout check).
// With no display and no --script a dialog is cancelled (nobody could answer it): the run says so
// on stderr and ends with 1.
#include <qvplatform/fileidentity.h>

#include <dxp/dialog.h>
#include <dxp/dxp.h>
#include <qvhost/host.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <QApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    // Dialogs are drawn off screen when there is no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const char *usage =
        "usage: dxphost <plug-in> <project.xml> [--command name] [--script steps] [--grab png] [--layout]\n";
    std::string plugin, project, command = "CreateSnf", grab;
    QStringList script;
    bool scripted = false, layout = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (!std::strcmp(arg, "--command") && i + 1 < argc)
            command = argv[++i];
        else if (!std::strcmp(arg, "--script") && i + 1 < argc) {
            script = QString::fromUtf8(argv[++i]).split(';', Qt::SkipEmptyParts);
            scripted = true;
        } else if (!std::strcmp(arg, "--grab") && i + 1 < argc)
            grab = argv[++i];
        else if (!std::strcmp(arg, "--layout"))
            layout = true;
        else if (arg[0] == '-') {
            std::fprintf(stderr, "dxphost: unknown option %s\n%s", arg, usage);
            return 2;
        } else if (plugin.empty())
            plugin = arg;
        else if (project.empty())
            project = arg;
        else {
            std::fprintf(stderr, "dxphost: unexpected argument %s\n", arg);
            return 2;
        }
    }
    if (plugin.empty() || project.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    // The picture of the dialog is none of the files read: refused before anything is loaded.
    if (const std::string clash = qvp::RunFiles().input(project).input(plugin).output(grab).clash(); !clash.empty()) {
        std::fprintf(stderr, "dxphost: %s\n", clash.c_str());
        return 2;
    }
    // The host loads its workspace manager before any plug-in.
    const QString manager = QCoreApplication::applicationDirPath() + "/../lib/libWorkspaceManager.so";
    if (!dlopen(QFile::encodeName(QDir::cleanPath(manager)).constData(), RTLD_NOW | RTLD_GLOBAL)) {
        std::fprintf(stderr, "dxphost: %s\n", dlerror());
        return 1;
    }
    std::string error;
    Dxp::ObjectPtr workspace = Dxp::LoadWorkspace(project, error);
    if (!workspace) {
        std::fprintf(stderr, "dxphost: %s\n", error.c_str());
        return 1;
    }
    Dxp::SetCurrentWorkspace(workspace);

    void *library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "dxphost: %s\n", dlerror());
        return 1;
    }
    auto factory = reinterpret_cast<DxpPluginFactory>(dlsym(library, "PluginFactory"));
    if (!factory) {
        std::fprintf(stderr, "dxphost: no PluginFactory in %s\n", plugin.c_str());
        return 1;
    }
    void *automation = nullptr;
    const int answer = factory(Dxp::Client().get(), &automation);
    std::printf("PluginFactory: %d\n", answer);
    auto *module = static_cast<Dxp::CServerModule *>(automation);
    if (answer != 0 || !module)
        return 1;
    std::printf("Module: %s\n", Dxp::Utf8(module->ModuleName()).c_str());
    for (const auto &name : module->CommandLauncher().Commands())
        std::printf("Command: %s\n", Dxp::Utf8(name).c_str());

    if (scripted)
        Dxp::CServerDialog::SetScript(script);
    if (!grab.empty())
        Dxp::CServerDialog::SetGrabPath(QString::fromStdString(grab));
    if (layout)
        Dxp::CServerDialog::SetInitialisedHook([](Dxp::CServerDialog &dialog) {
            for (QWidget *child : dialog.findChildren<QWidget *>()) {
                if (child->objectName().isEmpty() || child->objectName().startsWith(QLatin1String("qt_")))
                    continue;
                QString text;
                if (auto *b = qobject_cast<QAbstractButton *>(child))
                    text = b->text();
                else if (auto *l = qobject_cast<QLabel *>(child))
                    text = l->text();
                else if (auto *e = qobject_cast<QLineEdit *>(child))
                    text = e->text();
                const QPoint at = child->mapTo(&dialog, QPoint(0, 0));
                std::printf("control: %s %s %d,%d %dx%d%s%s\n", qPrintable(child->objectName()),
                            child->metaObject()->className(), at.x(), at.y(), child->width(), child->height(),
                            text.isEmpty() ? "" : " ", qPrintable(text));
            }
            for (const QString &fault : qvhost::QVHost::layoutFaults(&dialog))
                std::printf("layout: %s\n", qPrintable(fault));
            std::fflush(stdout);
        });
    if (!module->CommandLauncher().Launch(Dxp::Utf16(command), u"")) {
        std::fprintf(stderr, "dxphost: no command %s\n", command.c_str());
        return 1;
    }
    const QStringList unanswered = Dxp::CServerDialog::Unanswered();
    for (const QString &caption : unanswered)
        std::fprintf(stderr, "dxphost: dialog '%s' cancelled: there is no display to show it on; give its answers "
                             "with --script\n", qPrintable(caption));
    // A command that reported a fatal error or an error in the panel has failed, whatever it did.
    bool failed = false;
    if (Dxp::ObjectPtr messages = workspace->Get("MessageManager").obj)
        for (const auto &entry : Dxp::PanelEntries(*messages)) {
            std::printf("Panel: %s\n", entry.parameter.c_str());
            failed = failed || entry.parameter.find("Class = [Fatal]") != std::string::npos ||
                     entry.parameter.find("Class = [Error]") != std::string::npos;
        }
    std::fflush(stdout);
    return failed || !unanswered.isEmpty() ? 1 : 0;
}
