// The logic test's target page: the user chooses the logic devices (targets) of the application
// and, for each, the tests to run on it. A device tree (boards, their "Logic Devices", devices, a
// device's sub-parts under a container row) on the left, a one-column check table of the selected
// target's tests on the right. In Banking mode several sub-parts of one device can be chosen
// together; in Single Logic mode one target at a time (the "Type" group that switches modes is
// hidden, so pages start and stay in Banking mode unless it is shown).
#pragma once

#include "ui_qvapplogictestelementstab.h"

#include "qvlogicchecklistitem.h"

#include <qvwizardpageowner.h>

#include <istorn/qvmemoryelement.h>
#include <qvframework/qvapp.h>
#include <qvframework/qvappwizardpage.h>

#include <QList>
#include <QPoint>
#include <QWidget>

class QMenu;

// The form: names, layouts and texts of the page's widgets, no logic.
class QVAppLogicTestElementsTab : public QWidget, public Ui::QVAppLogicTestElementsTab {
    Q_OBJECT
public:
    explicit QVAppLogicTestElementsTab(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

public slots:
    virtual void languageChange();
};

class QVAppLogicTestElementsWizard : public QVAppLogicTestElementsTab, public QVAppWizardPage2, public QVApp {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2 QVApp)
public:
    explicit QVAppLogicTestElementsWizard(QVWizardPageOwner* owner, QWidget* parent = nullptr);
    ~QVAppLogicTestElementsWizard() override;

    void newApplication(const QString& AppId, const QString& templateId) override;
    bool applyPage(const QString& AppId) override;
    void acceptApplication(const QString& AppId, bool generate) override;
    void rejectApplication(const QString& AppId) override;
    void modifyApplication(const QString& AppId) override;

    // The table's context menu: "&Select All" and "&Deselect All" when the table has rows, else
    // empty. Built apart from its run so that it can be read without showing it.
    Q_INVOKABLE QMenu* buildContextMenu();


public slots:
    // Does nothing (the wizard page operation, also a slot).
    void defaults(const QString&) override {}
    void partmodeChanged(int row, int col);
    void progmodeChanged();
    void itemClicked(QTreeWidgetItem* item);
    void showSelectedDevices();
    void contextMenu(int row, int col, const QPoint& pos);
    void SelectAllTests();
    void DeselectAllTests();

private:
    QVMemoryBase* current() const;
    void buildTree(const QVMemoryElementList* chosen);
    QTreeWidgetItem* boardItem(const QString& board) const;
    QVLogicCheckListItem* deviceItem(const QString& board, const QString& device) const;
    QVLogicCheckListItem* targetItem(const QString& board, const QString& device, const QString& subpart) const;
    // Board, device and sub-part names of a level 1 or 2 row.
    QVMemoryElement elementOf(QVLogicCheckListItem* item) const;
    void showTests(QVLogicCheckListItem* item);
    void setAllTests(bool on);
    void switchExclusive(QVLogicCheckListItem* clicked);

    QVWizardPageOwner* m_owner;
    int m_mode = 1; // 1 Banking, 0 Single Logic
    QVLogicCheckList m_checkedItems;
    QTreeWidgetItem* m_root = nullptr;
    bool m_filling = false;
};
