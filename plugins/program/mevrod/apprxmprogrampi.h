// The PLD JEDEC program plug-in object (mevrod): the application type "PLD JEDEC Program", whose applications
// program the programmable devices of the project's boards from JEDEC fuse files. Everything but the record
// class, the texts and the archive list is the programming plug-ins' common object.
#pragma once

#include "apprxmprogramexecdlg.h"

#include <qvpldprogramplugin.h>
#include <qvpldprogrampage.h>

// The device page "RXM targets" and its tree items.
using QVRXMCheckListItem = QVPldCheckListItem;
class QVAppRXMProgramElementsWizard : public QVPldPageWith<QVPldProgramRxm> {
    Q_OBJECT
public:
    explicit QVAppRXMProgramElementsWizard(QViAppGen* owner);
};

// The generation dialog: the common shell with the caption "JEDEC Program Application".
class QVAppRXMProgramGenDlg : public QVPldProgramGenDlg {
    Q_OBJECT
public:
    explicit QVAppRXMProgramGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                   Qt::WindowFlags flags = {});
};

// The class factory: the framework's (one object, made on first use).
using AppRXMProgramPIFactory = QVClassFactory;

class AppRXMProgramPI : public QVPldProgramPlugInOf<QVPldProgramRxm, QVAppRXMProgramElementsWizard,
                                                    QVAppRXMProgramGenDlg, AppRXMProgramExecDlg> {
    Q_OBJECT
public:
    static const QString kModuleCaption; // "Application PLD RXM Program Plugin"

    AppRXMProgramPI();

protected:
    void appendArchiveItems(QvArchiveItemList& items, QVPldProgramBase* record) override
    {
        appendPldProgramArchiveItems(items, record, QVPldArchiveKind::Jedec);
    }
};
