// The IEEE 1532 program plug-in object (lomrith): the application type "PLD 1532 Program", whose
// applications program the programmable devices of the project's boards through their IEEE 1532
// data. Everything but the record class, the texts, the generation page and the run description
// is the programming plug-ins' common object.
#pragma once

#include "appiscprogramexecdlg.h"
#include "qvappiscprogramelementswizard.h"

#include <qvpldprogramplugin.h>

// The class factory: the framework's (one object, made on first use).
using AppISCProgramPIFactory = QVClassFactory;

class AppISCProgramPI : public QVPldProgramPlugInOf<QVPldProgramIsc, QVAppISCProgramElementsWizard,
                                                    QVAppISCProgramGenDlg, AppISCProgramExecDlg> {
    Q_OBJECT
public:
    static const QString kModuleCaption; // "Application PLD ISC Program Plugin"

    AppISCProgramPI();

    // Writes the dialog's run description (action, devices, the action's procedures) into the
    // application folder of the dialog's project path, test configuration and application. False,
    // with the record's error "Cannot write run description file '<path>'", when the ids do not
    // name one folder each, a value would break the file's lines, or the file cannot be written.
    static bool writeRunDescription(AppISCProgramExecDlg* dialog, QViApplication* record);

protected:
    // The program-control file ("<base>.zuv").
    QString runProgramFileName(QVPldProgramBase* record) const override;
    // The run description's name.
    void fillRunDialog(QVAppDlg* dialog, QVPldProgramBase* record, bool infrastructure) override;
    // The run description; no run without it.
    bool beforeRun(QVAppDlg* dialog, QVPldProgramBase* record) override;
    // The application runs the instrument's own player, not the programmer.
    bool applicationRunsProgrammer() const override { return false; }
};
