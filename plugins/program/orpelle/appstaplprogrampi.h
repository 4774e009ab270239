// The STAPL program plug-in object (orpelle): the application type "STAPL Program", whose applications
// program the programmable devices of the project's boards from a STAPL file. Everything but the record
// class, the texts, the archive list, the saving of a record and the names the STAPL player is given
// is the programming plug-ins' common object.
#pragma once

#include "appstaplprogramexecdlg.h"

#include <qvpldprogramplugin.h>
#include <qvpldprogrampage.h>

// The device page "STAPL targets" and its tree items.
using QVSTAPLCheckListItem = QVPldCheckListItem;
class QVAppSTAPLProgramElementsWizard : public QVPldPageWith<QVProgramStapl> {
    Q_OBJECT
public:
    explicit QVAppSTAPLProgramElementsWizard(QViAppGen* owner);
};

// The generation dialog: the common shell with the caption "STAPL Program Application".
class QVAppSTAPLProgramGenDlg : public QVPldProgramGenDlg {
    Q_OBJECT
public:
    explicit QVAppSTAPLProgramGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                   Qt::WindowFlags flags = {});
};

// The class factory: the framework's (one object, made on first use).
using AppSTAPLProgramPIFactory = QVClassFactory;

class AppSTAPLProgramPI : public QVPldProgramPlugInOf<QVProgramStapl, QVAppSTAPLProgramElementsWizard,
                                                      QVAppSTAPLProgramGenDlg, AppSTAPLProgramExecDlg> {
    Q_OBJECT
public:
    static const QString kModuleCaption; // "Application STAPL Program Plugin"

    AppSTAPLProgramPI();

    // Stores the item's settings as a run would fill the dialog, without showing it. Always 0.
    int instrumentOptions(const QString& applicationId, const QString&, bool infrastructure,
                          QVSettingsMap* settings) override
    {
        return storeItemSettings(applicationId, infrastructure, settings);
    }

protected:
    // The player runs in the application folder and is given the GEN and CON files relative to it,
    // and the STAPL file.
    void fillRunDialog(QVAppDlg* dialog, QVPldProgramBase* record, bool infrastructure) override;
    // The application runs the instrument's own player, not the programmer.
    bool applicationRunsProgrammer() const override { return false; }
    void appendArchiveItems(QvArchiveItemList& items, QVPldProgramBase* record) override
    {
        appendPldProgramArchiveItems(items, record, QVPldArchiveKind::Stapl);
    }
    bool rewritesJrfAfterRestore() const override { return false; }
    // saveApplication takes any record of the project. With the session value "SaveAsFromArchiver"
    // = "new" the record is written with "WorkDir" = "<test configuration>/<application>" (when both
    // are one folder name each) and keeps its own value afterwards.
    bool saveRecord(QViApplication* record, QDomElement& element, const QVProjectVersion& version) override;
};
