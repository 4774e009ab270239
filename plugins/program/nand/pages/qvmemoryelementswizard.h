// The memory element selection pages: the first page of the host's wizard for the NAND flash
// program, flash test and memory test applications. The page shows, per board, the memory devices
// that the record offers, lets the user pick one device (NAND) or a bank of devices with identical
// models (flash and memory test) and a mode for them, and writes the picked devices into the record.
// It also opens the record of the wizard run (a new record, or a working copy of the one being
// modified) and keeps or restores it when the wizard ends.
//
// The three pages share QVMemoryElementSelection and differ only as QVMemoryElementsVariant says.
#pragma once

#include "qvelementtabs.h"
#include "qvmemorychecklistitem.h"
#include "qvwizardpageowner.h"

#include <istorn/qvrecords.h>
#include <qvframework/qvapp.h>
#include <qvframework/qvappwizardpage.h>

#include <QList>
#include <QString>

class QAbstractButton;
class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;
class QViApplication;

// What differs between the three element pages.
struct QVMemoryElementsVariant {
    enum Kind { NandProgram, FlashTest, MemoryTest };
    Kind kind;
    const char* context;      // the page's class name: translation context
    const char* groupText;    // "Flash Devices" or "Memory Devices"
    const char* warningTitle; // title of the box that lists the elements that are gone
    // A record of the variant's class (application id, template or null), one reference.
    QVMemoryBase* (*createRecord)(const QString& applicationId, const QViApplication* templ);
    // The application as a record of the variant's class, or null.
    QVMemoryBase* (*castRecord)(QViApplication* application);
};

// The state and operations that the three element pages share.
class QVMemoryElementSelection {
public:
    QVMemoryElementSelection(QWidget* page, QVWizardPageOwner* owner, const QVMemoryElementsVariant& variant,
                             QTreeWidget* list, QComboBox* modeBox, QAbstractButton* singleButton,
                             QAbstractButton* bankingButton);
    virtual ~QVMemoryElementSelection();
    QVMemoryElementSelection(const QVMemoryElementSelection&) = delete;
    QVMemoryElementSelection& operator=(const QVMemoryElementSelection&) = delete;

    // ---- wizard run ----
    void openNewApplication(const QString& applicationId, const QString& templateId);
    void openModifiedApplication(const QString& applicationId);
    // False without a current record, and when the record refused a checked row's element.
    bool applySelection(const QString& applicationId);
    void acceptSelection(const QString& applicationId, bool generate);
    void rejectSelection(const QString& applicationId);

    // ---- the tree ----
    // Builds the tree and restores the record's stored selection, reporting what is gone.
    void showSelectedDevices();
    // The tree without a previous selection (after a change of the selection mode).
    void rebuildDeviceTree();
    void itemClicked(QTreeWidgetItem* row);
    void selectionChanged(QTreeWidgetItem* row);
    void partmodeChanged(int index);
    void progmodeChanged();
    void updateDatabits();

    // The element a device or subdevice row stands for (board, device, subdevice from the tree, the
    // row's model and type; no settings).
    QVMemoryElement elementOf(const QVMemoryCheckListItem* row) const;
    const QVMemoryElementsVariant& variant() const { return m_variant; }

    QVWizardPageOwner* owner;
    int bankingMode;
    QList<QVMemoryCheckListItem*> checkedItems;
    QTreeWidgetItem* rootItem = nullptr;
    QString scratchBoardName;

protected:
    // The common steps of construction: records cleared, banking mode, "Type" group hidden, list
    // and splitter sizes, help registration.
    void setUpPage(QWidget* typeGroup);
    QString translate(const char* text) const;

private:
    void buildTree(const QVMemoryElementList* previous);
    void showDeviceModes(const QString& board, const QString& device, const QString& subdevice, const QString& type);
    QVMemoryCheckListItem* findBankLeader(const QVMemoryElement& element);
    QTreeWidgetItem* boardRow(const QString& board) const;
    QVMemoryCheckListItem* deviceRow(const QString& board, const QString& device) const;
    QVMemoryCheckListItem* elementRow(const QString& board, const QString& device, const QString& subdevice) const;

    QWidget* m_page;
    QVMemoryElementsVariant m_variant;
    QTreeWidget* m_list;
    QComboBox* m_modeBox;
    QAbstractButton* m_singleButton;
    QAbstractButton* m_bankingButton;
};

class QVAppNANDFlashProgramElementsWizard : public QVAppNANDFlashProgramElementsTab,
                                            public QVAppWizardPage,
                                            public QVApp,
                                            public QVMemoryElementSelection {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage QVApp)
public:
    explicit QVAppNANDFlashProgramElementsWizard(QVWizardPageOwner* owner, QWidget* parent = nullptr);
    ~QVAppNANDFlashProgramElementsWizard() override;

    void newApplication(const QString& applicationId, const QString& templateId) override;
    bool applyPage(const QString& applicationId) override;
    void acceptApplication(const QString& applicationId) override;
    void rejectApplication(const QString& applicationId) override;
    void modifyApplication(const QString& applicationId) override;

public slots:
    void defaults(const QString&) override {}
    void partmodeChanged(int index) { QVMemoryElementSelection::partmodeChanged(index); }
    void itemClicked(QTreeWidgetItem* row) { QVMemoryElementSelection::itemClicked(row); }
    void selectionChanged(QTreeWidgetItem* row) { QVMemoryElementSelection::selectionChanged(row); }
    void showSelectedDevices() { QVMemoryElementSelection::showSelectedDevices(); }
};

class QVAppFlashTestElementsWizard : public QVAppFlashTestElementsTab,
                                     public QVAppWizardPage2,
                                     public QVApp,
                                     public QVMemoryElementSelection {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2 QVApp)
public:
    explicit QVAppFlashTestElementsWizard(QVWizardPageOwner* owner, QWidget* parent = nullptr);
    ~QVAppFlashTestElementsWizard() override;

    void newApplication(const QString& applicationId, const QString& templateId) override;
    bool applyPage(const QString& applicationId) override;
    void acceptApplication(const QString& applicationId, bool generate) override;
    void rejectApplication(const QString& applicationId) override;
    void modifyApplication(const QString& applicationId) override;

public slots:
    void defaults(const QString&) override {}
    void partmodeChanged(int index) { QVMemoryElementSelection::partmodeChanged(index); }
    void progmodeChanged() { QVMemoryElementSelection::progmodeChanged(); }
    void itemClicked(QTreeWidgetItem* row) { QVMemoryElementSelection::itemClicked(row); }
    void showSelectedDevices() { QVMemoryElementSelection::showSelectedDevices(); }
};

class QVAppMemoryTestElementsWizard : public QVAppMemoryTestElementsTab,
                                      public QVAppWizardPage2,
                                      public QVApp,
                                      public QVMemoryElementSelection {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2 QVApp)
public:
    explicit QVAppMemoryTestElementsWizard(QVWizardPageOwner* owner, QWidget* parent = nullptr);
    ~QVAppMemoryTestElementsWizard() override;

    void newApplication(const QString& applicationId, const QString& templateId) override;
    bool applyPage(const QString& applicationId) override;
    void acceptApplication(const QString& applicationId, bool generate) override;
    void rejectApplication(const QString& applicationId) override;
    void modifyApplication(const QString& applicationId) override;

public slots:
    void defaults(const QString&) override {}
    void partmodeChanged(int index) { QVMemoryElementSelection::partmodeChanged(index); }
    void progmodeChanged() { QVMemoryElementSelection::progmodeChanged(); }
    void itemClicked(QTreeWidgetItem* row) { QVMemoryElementSelection::itemClicked(row); }
    void showSelectedDevices() { QVMemoryElementSelection::showSelectedDevices(); }
};
