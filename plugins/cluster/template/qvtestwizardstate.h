// What the wizard pages of a test plug-in share while the user creates or modifies an application:
// the pages of the generation dialog, the record being edited and the record as it was before, and
// the net choices per board that the two pin pages cache. The logic, memory and flash test objects
// hold it; the memory cluster test's settings page keeps its own. The wizard pages reach it through
// QVWizardPageOwner.
#pragma once

#include <istorn/qvrecords.h>
#include <qvwizardpageowner.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

template <class Record>
class QVTestWizardState : public QVWizardPageOwner {
public:
    QVTestWizardState() = default;
    ~QVTestWizardState() { clearNetListCache(); }
    QVTestWizardState(const QVTestWizardState&) = delete;
    QVTestWizardState& operator=(const QVTestWizardState&) = delete;

    // Frees the net list of every cache entry and empties the cache (the pages call it when a
    // wizard run ends).
    void clearNetListCache() override
    {
        for (NetListStruct& entry : netListCache) {
            delete entry.nets;
            entry.nets = nullptr;
        }
        netListCache.clear();
    }

    QVMemoryBase* wizardCurrentRecord() const override { return currentRecord; }
    QVMemoryBase* wizardSavedRecord() const override { return savedRecord; }
    void setWizardCurrentRecord(QVMemoryBase* record) override { currentRecord = dynamic_cast<Record*>(record); }
    void setWizardSavedRecord(QVMemoryBase* record) override { savedRecord = dynamic_cast<Record*>(record); }
    NetListCache& wizardNetListCache() override { return netListCache; }

    // The pages of the generation dialog (the elements page only in the flash test). Null until the
    // plug-in builds its generation dialog.
    QWidget* elementsPage = nullptr;
    QWidget* pinAssignPage = nullptr;
    QWidget* pinFollowPage = nullptr;
    // The application open in a wizard run, and the record as it was before a modification.
    Record* currentRecord = nullptr;
    Record* savedRecord = nullptr;
    NetListCache netListCache;

protected:
    // Deletes the pin follow page, the pin assignment page and the elements page, in this order.
    void deletePages()
    {
        for (QWidget** page : {&pinFollowPage, &pinAssignPage, &elementsPage}) {
            delete *page;
            *page = nullptr;
        }
    }
};
