// What a wizard page may reach of the plug-in object that created it: the record of the wizard run
// and the record as it was before a modification, the pin pages' net list cache, generation of the
// application, the help title and (NAND) the Settings page that the host created last.
//
// The test template's QVTestWizardState<Record> implements the record and cache part for the test
// plug-ins; each plug-in object adds generation and the help title.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QVAppWizardPage2;
class QVMemoryBase;

// The net choices of one board, shared by the pin pages during a wizard run: the empty text first,
// then the nets that boundary scan reaches in natural order, and the widest text's width.
struct NetListStruct {
    QString board;
    QStringList* nets = nullptr; // owned by the cache
    int width = 0;
};
using NetListCache = QList<NetListStruct>;

class QVWizardPageOwner {
public:
    // The application open in the wizard run, null when none is.
    virtual QVMemoryBase* wizardCurrentRecord() const = 0;
    // The record as it was before a modification; null for a new application.
    virtual QVMemoryBase* wizardSavedRecord() const = 0;
    // The owner keeps the pointers; a record of another class than the owner's is kept as null.
    virtual void setWizardCurrentRecord(QVMemoryBase* record) = 0;
    virtual void setWizardSavedRecord(QVMemoryBase* record) = 0;
    // The net lists the pin pages cached during the run (entries are appended, never changed),
    // and freeing them.
    virtual NetListCache& wizardNetListCache() = 0;
    virtual void clearNetListCache() = 0;
    // Generates the application of the id (the plug-in object's own QViAppGen operation).
    virtual bool generateApplication(const QString& applicationId) = 0;
    // The title under which the pages register for help: the plug-in's module caption.
    virtual QString wizardHelpTitle() const = 0;
    // The Settings page that the host created last (NAND program only), else null.
    virtual QVAppWizardPage2* wizardSettingsPage() const { return nullptr; }

protected:
    ~QVWizardPageOwner() = default;
};
