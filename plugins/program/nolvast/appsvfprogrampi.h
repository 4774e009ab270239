// The PLD SVF program plug-in object (nolvast): the application type "PLD SVF Program", whose applications
// program the programmable devices of the project's boards from SVF files. Everything but the record
// class, the texts and the archive list is the programming plug-ins' common object.
#pragma once

#include "appsvfprogramexecdlg.h"

#include <qvpldprogramplugin.h>
#include <qvpldprogrampage.h>

// The device page "SVF targets" and its tree items.
using QVSVFCheckListItem = QVPldCheckListItem;
class QVAppSVFProgramElementsWizard : public QVPldPageWith<QVPldProgramSvf> {
    Q_OBJECT
public:
    explicit QVAppSVFProgramElementsWizard(QViAppGen* owner);
};

// The generation dialog: the common shell with the caption "SVF program application".
class QVAppSVFProgramGenDlg : public QVPldProgramGenDlg {
    Q_OBJECT
public:
    explicit QVAppSVFProgramGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                   Qt::WindowFlags flags = {});
};

// The class factory: the framework's (one object, made on first use).
using AppSVFProgramPIFactory = QVClassFactory;

class AppSVFProgramPI : public QVPldProgramPlugInOf<QVPldProgramSvf, QVAppSVFProgramElementsWizard,
                                                    QVAppSVFProgramGenDlg, AppSVFProgramExecDlg> {
    Q_OBJECT
public:
    static const QString kModuleCaption; // "Application SVF Program Plugin"

    AppSVFProgramPI();

protected:
    void appendArchiveItems(QvArchiveItemList& items, QVPldProgramBase* record) override
    {
        appendPldProgramArchiveItems(items, record, QVPldArchiveKind::Svf);
    }
};
