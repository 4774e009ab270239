// The plug-in entry: the server module with its one command, and the options dialog whose Generate
// button runs the export.
#include "pendrak.h"
#include "ui_reportdialog.h"

#include <dxp/dialog.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace Pendrak {

namespace {

// The fields hold what one run needs: OnInitDialog stores the focused project's path, OnCommand
// handles the controls by number, and OnGenerate packs both into GenerateOptions for Generate.
class CReportDialog : public Dxp::CServerDialog {
public:
    CReportDialog() : CServerDialog(9)
    {
        m_ui.setupUi(this);
        setWindowTitle(QString::fromUtf8(kCaption));
    }

    ReportFields m_fields;
    std::u16string m_projectPath;

protected:
    bool OnInitDialog() override
    {
        // With no focused project the path stays empty, and the dialog still opens.
        if (Dxp::ObjectPtr project = AskObject(Workspace(), "FocusedProject")) {
            m_projectPath = Ask(project, "FullPath").text;
            m_ui.projectPath->setText(QString::fromStdU16String(m_projectPath));
        }
        return true;
    }

    void OnCommand(int id) override
    {
        // Check boxes 1006 and 1007 each switch their own edit field, 1009 and 1010; id 1 starts
        // the export.
        if (id == 1006)
            GetDlgItem(1009)->setEnabled(IsDlgButtonChecked(1006));
        else if (id == 1007)
            GetDlgItem(1010)->setEnabled(IsDlgButtonChecked(1007));
        else if (id == 1)
            OnGenerate();
    }

private:
    void OnGenerate()
    {
        // Ending the modal loop leaves the controls readable, because the dialog object lives in
        // CreateSnf until DoModal has returned.
        EndDialog(0);
        GenerateOptions options;
        options.projectPath = m_projectPath;
        options.quiet = IsDlgButtonChecked(1005);
        options.logfile = IsDlgButtonChecked(1006);
        options.logEdit = GetDlgItemText(1009).toStdU16String();
        options.outputfile = IsDlgButtonChecked(1007);
        options.outputEdit = GetDlgItemText(1010).toStdU16String();
        options.doNotCompile = IsDlgButtonChecked(1008);
        Generate(options, m_fields);
    }

    Ui::ReportDialog m_ui;
};

void CreateSnf(const char16_t *)
{
    CReportDialog dialog;
    dialog.DoModal();
}

class CPendrak : public Dxp::CServerModule {
public:
    CPendrak() : CServerModule(kModuleName) {}

protected:
    void RegisterCommands() override { CommandLauncher().RegisterCommand(u"CreateSnf", &CreateSnf, nullptr); }
    void *NewDocumentInstance(const char16_t *, const char16_t *) override { return nullptr; }
};

} // namespace

} // namespace Pendrak

// C linkage and default visibility keep the name findable for the host. The module is created and
// initialised on the first call; later calls give out the same automation interface.
extern "C" __attribute__((visibility("default"))) int PluginFactory(void *client, void **module)
{
    (void)client;
    // The host keeps the module for its whole life.
    static Pendrak::CPendrak *server = nullptr;
    if (!server) {
        server = new Pendrak::CPendrak;
        server->Initialise();
    }
    // A caller may pass null to have the module created without receiving its interface.
    if (module)
        *module = server->AutomationInterface();
    return 0;
}
