// The pin assignment page ("Pin Assignment"): one table row per device pin that the record's
// required port connection list names; the user gives each pin an assignment ("INDIRECT" or
// "INVERT" with a board and a net, "IGNORE" or "TAP") and the page writes the rows back into the
// list. Four classes, one per plug-in, share QVPinAssignment.
#pragma once

#include "qvpinlists.h"
#include "qvpintabs.h"
#include "qvwizardpageowner.h"

#include <istorn/qvmemoryelement.h>
#include <qvframework/qvappwizardpage.h>

#include <QList>
#include <QString>

class QAbstractButton;
class QTableWidget;

// What the four pin assignment pages share.
class QVPinAssignment {
public:
    // Table columns.
    enum Column { Icon, ElementBoard, Device, SubDevice, PinNr, PinId, Assignment, Board, Net };

    QVPinAssignment(QWidget* page, QVWizardPageOwner* owner, const char* title, QTableWidget* table);
    virtual ~QVPinAssignment();
    QVPinAssignment(const QVPinAssignment&) = delete;
    QVPinAssignment& operator=(const QVPinAssignment&) = delete;

    // Fills the table from the record's required list; modify empties the table first.
    void fillTable(bool modify);
    // Writes the rows when every row is valid; otherwise shows the box and changes nothing.
    bool writeTable();

    void clearSelection();
    void pTabChanged(int row, int column);
    void pasteClipboard();

    // The assignment code of a text of the Assignment cell, and the text of a code.
    static int assignmentCode(const QString& text);
    static QString assignmentText(int code);

    QVWizardPageOwner* owner;
    // The element of the row filled last (kept for the record's own use of the page).
    QVMemoryElement scratchElement;

protected:
    void setUpPage();

private:
    void applyEnablingRule(int row);
    void setNetChoices(int row, const QString& board, const QString& current, bool emptyBoardGetsNoEntries);

    QWidget* m_page;
    const char* m_title;
    QTableWidget* m_table;
    // The required entry each row was filled from.
    QList<QVPortConnection> m_rowSources;
};

class QVAppNANDFlashProgramPinAssignWizard : public QVAppNANDFlashProgramPinAssignTab, public QVAppWizardPage, public QVPinAssignment {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage)
public:
    explicit QVAppNANDFlashProgramPinAssignWizard(QVWizardPageOwner* owner, QWidget* parent = nullptr);
    ~QVAppNANDFlashProgramPinAssignWizard() override;

    void newApplication(const QString&, const QString&) override { fillTable(false); }
    bool applyPage(const QString&) override { return writeTable(); }
    void acceptApplication(const QString& applicationId) override;
    void rejectApplication(const QString& applicationId) override;
    void defaults(const QString&) override {}
    void modifyApplication(const QString&) override { fillTable(true); }

public slots:
    void clearSelection() { QVPinAssignment::clearSelection(); }
    void pTabChanged(int row, int column) { QVPinAssignment::pTabChanged(row, column); }
    void pasteClipboard() { QVPinAssignment::pasteClipboard(); }
};

class QVAppFlashTestPinAssignWizard : public QVAppFlashTestPinAssignTab, public QVAppWizardPage, public QVPinAssignment {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage)
public:
    explicit QVAppFlashTestPinAssignWizard(QVWizardPageOwner* owner, QWidget* parent = nullptr);
    ~QVAppFlashTestPinAssignWizard() override;

    void newApplication(const QString&, const QString&) override { fillTable(false); }
    bool applyPage(const QString&) override { return writeTable(); }
    void acceptApplication(const QString& applicationId) override;
    void rejectApplication(const QString& applicationId) override;
    void defaults(const QString&) override {}
    void modifyApplication(const QString&) override { fillTable(true); }

public slots:
    void clearSelection() { QVPinAssignment::clearSelection(); }
    void pTabChanged(int row, int column) { QVPinAssignment::pTabChanged(row, column); }
    void pasteClipboard() { QVPinAssignment::pasteClipboard(); }
};

class QVAppLogicTestPinAssignWizard : public QVAppLogicTestPinAssignTab, public QVAppWizardPage, public QVPinAssignment {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage)
public:
    explicit QVAppLogicTestPinAssignWizard(QVWizardPageOwner* owner, QWidget* parent = nullptr);
    ~QVAppLogicTestPinAssignWizard() override;

    void newApplication(const QString&, const QString&) override { fillTable(false); }
    bool applyPage(const QString&) override { return writeTable(); }
    void acceptApplication(const QString& applicationId) override;
    void rejectApplication(const QString& applicationId) override;
    void defaults(const QString&) override {}
    void modifyApplication(const QString&) override { fillTable(true); }

public slots:
    void clearSelection() { QVPinAssignment::clearSelection(); }
    void pTabChanged(int row, int column) { QVPinAssignment::pTabChanged(row, column); }
    void pasteClipboard() { QVPinAssignment::pasteClipboard(); }
};

class QVAppMemoryTestPinAssignWizard : public QVAppMemoryTestPinAssignTab, public QVAppWizardPage, public QVPinAssignment {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage)
public:
    explicit QVAppMemoryTestPinAssignWizard(QVWizardPageOwner* owner, QWidget* parent = nullptr);
    ~QVAppMemoryTestPinAssignWizard() override;

    void newApplication(const QString&, const QString&) override { fillTable(false); }
    bool applyPage(const QString&) override { return writeTable(); }
    void acceptApplication(const QString& applicationId) override;
    void rejectApplication(const QString& applicationId) override;
    void defaults(const QString&) override {}
    void modifyApplication(const QString&) override { fillTable(true); }

public slots:
    void clearSelection() { QVPinAssignment::clearSelection(); }
    void pTabChanged(int row, int column) { QVPinAssignment::pTabChanged(row, column); }
    void pasteClipboard() { QVPinAssignment::pasteClipboard(); }
};
