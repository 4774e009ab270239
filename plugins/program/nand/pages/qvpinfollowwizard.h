// The pin follow page ("Pin Follow Assignment"): each row ties one pin of one of the application's
// memory elements to a net that the pin follows, "EQUAL" or "INVERTED". The page edits the record's
// follow port connection list. Four classes, one per plug-in, share QVPinFollow.
#pragma once

#include "qvpinlists.h"
#include "qvpintabs.h"
#include "qvwizardpageowner.h"

#include <istorn/qvmemoryelement.h>
#include <qvframework/qvapp.h>
#include <qvframework/qvappwizardpage.h>

#include <QList>
#include <QString>

#include <optional>

class QTableWidget;

// What the four pin follow pages share.
class QVPinFollow {
public:
    // Table columns.
    enum Column { Icon, Board, Net, Assignment, ElementBoard, Device, SubDevice, PinNr, PinId };

    // page is the derived object itself, used as context for the paste shortcut and as parent of
    // messages. The table must exist already.
    QVPinFollow(QWidget* page, QVWizardPageOwner* owner, const char* title, QTableWidget* table);
    virtual ~QVPinFollow();
    // The callbacks in the table cells hold this object's address, so a copy's table would still
    // call the original.
    QVPinFollow(const QVPinFollow&) = delete;
    QVPinFollow& operator=(const QVPinFollow&) = delete;

    // newApplication: element columns as plain texts; modifyApplication: as choice lists.
    void fillTable(bool modify);
    // Writes the rows when every row is valid; otherwise shows the box and changes nothing.
    bool writeTable();

    void addPin();
    // Acts on the table's current row and does nothing without one.
    void removePin();
    // Takes the cell whose choice changed. Rows outside the table and columns that nothing depends
    // on are ignored.
    void fTabChanged(int row, int column);
    // Takes effect only if the current row is also selected and the clipboard text, in upper case,
    // is one of its nets.
    void pasteClipboard();

    // fillTable, writeTable, addPin and fTabChanged accept null here and then do nothing; the
    // private helpers do not check it.
    QVWizardPageOwner* owner;
    // The element of the row filled or written last.
    QVMemoryElement scratchElement;

protected:
    void setUpPage();

private:
    void fillFollowCells(int row, const QVPortConnection& entry);
    // addPin leaves subdevice out, because with firstCurrent the given names are not used.
    void fillElementChoices(int row, const QString& board, const QString& device, bool sorted, bool firstCurrent,
                            const QString& subdevice = QString());
    // entries is passed by value because it may be sorted in place.
    QString setElementChoice(int row, int column, QStringList entries, const QString& current, bool sorted,
                             bool firstCurrent);
    QStringList elementBoards() const;
    QStringList elementDevices(const QString& board) const;
    QStringList elementSubdevices(const QString& board, const QString& device) const;
    // Empty if no element of the record has the three names in the row.
    QVMemoryElementList matchingElements(int row) const;
    // chosenColumn must be PinNr or PinId; the value in that column decides the other.
    void pairPins(int row, int chosenColumn);

    QWidget* m_page;
    // Not owned and not translated yet.
    const char* m_title;
    QTableWidget* m_table;
    // The follow entry each row was filled from; none for an added row.
    QList<std::optional<QVPortConnection>> m_rowSources;
};

// The order of the bases matters: the tab comes first, so its table exists when the QVPinFollow
// constructor receives it.
class QVAppNANDFlashProgramPinFollowWizard : public QVAppNANDFlashProgramPinFollowTab, public QVAppWizardPage2, public QVApp, public QVPinFollow {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2 QVApp)
public:
    explicit QVAppNANDFlashProgramPinFollowWizard(QVWizardPageOwner* owner, QWidget* parent = nullptr);
    ~QVAppNANDFlashProgramPinFollowWizard() override;

    // The arguments are not needed, since the rows come from the owner's current record.
    void newApplication(const QString&, const QString&) override { fillTable(false); }
    bool applyPage(const QString&) override { return writeTable(); }
    void acceptApplication(const QString& applicationId, bool generate) override;
    void rejectApplication(const QString& applicationId) override;
    // There are no defaults to set, so the table keeps its rows.
    void defaults(const QString&) override {}
    void modifyApplication(const QString&) override { fillTable(true); }

public slots:
    // The wrappers exist because slots must belong to a QObject class. The base name has to be
    // written out, or the call would go back to the wrapper without end.
    void addPin() { QVPinFollow::addPin(); }
    void removePin() { QVPinFollow::removePin(); }
    // The choice boxes do not pass through this slot; their callbacks call the QVPinFollow method
    // directly.
    void fTabChanged(int row, int column) { QVPinFollow::fTabChanged(row, column); }
    void pasteClipboard() { QVPinFollow::pasteClipboard(); }
};

// Differs from the other three pages in its tab base and its title only; the behaviour is in
// QVPinFollow.
class QVAppFlashTestPinFollowWizard : public QVAppFlashTestPinFollowTab, public QVAppWizardPage2, public QVApp, public QVPinFollow {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2 QVApp)
public:
    explicit QVAppFlashTestPinFollowWizard(QVWizardPageOwner* owner, QWidget* parent = nullptr);
    ~QVAppFlashTestPinFollowWizard() override;

    void newApplication(const QString&, const QString&) override { fillTable(false); }
    // False means that the record's list was left unchanged.
    bool applyPage(const QString&) override { return writeTable(); }
    void acceptApplication(const QString& applicationId, bool generate) override;
    void rejectApplication(const QString& applicationId) override;
    void defaults(const QString&) override {}
    void modifyApplication(const QString&) override { fillTable(true); }

public slots:
    void addPin() { QVPinFollow::addPin(); }
    void removePin() { QVPinFollow::removePin(); }
    void fTabChanged(int row, int column) { QVPinFollow::fTabChanged(row, column); }
    void pasteClipboard() { QVPinFollow::pasteClipboard(); }
};

// A change to the follow logic belongs in QVPinFollow, otherwise the four pages drift apart.
class QVAppLogicTestPinFollowWizard : public QVAppLogicTestPinFollowTab, public QVAppWizardPage2, public QVApp, public QVPinFollow {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2 QVApp)
public:
    explicit QVAppLogicTestPinFollowWizard(QVWizardPageOwner* owner, QWidget* parent = nullptr);
    ~QVAppLogicTestPinFollowWizard() override;

    void newApplication(const QString&, const QString&) override { fillTable(false); }
    bool applyPage(const QString&) override { return writeTable(); }
    void acceptApplication(const QString& applicationId, bool generate) override;
    void rejectApplication(const QString& applicationId) override;
    void defaults(const QString&) override {}
    // Fills the table anew from the record, so rows edited but not applied are replaced.
    void modifyApplication(const QString&) override { fillTable(true); }

public slots:
    void addPin() { QVPinFollow::addPin(); }
    void removePin() { QVPinFollow::removePin(); }
    void fTabChanged(int row, int column) { QVPinFollow::fTabChanged(row, column); }
    void pasteClipboard() { QVPinFollow::pasteClipboard(); }
};

// Q_INTERFACES lists the two wizard interfaces only; QVPinFollow is a plain C++ base and cannot be
// reached through qobject_cast.
class QVAppMemoryTestPinFollowWizard : public QVAppMemoryTestPinFollowTab, public QVAppWizardPage2, public QVApp, public QVPinFollow {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2 QVApp)
public:
    explicit QVAppMemoryTestPinFollowWizard(QVWizardPageOwner* owner, QWidget* parent = nullptr);
    ~QVAppMemoryTestPinFollowWizard() override;

    void newApplication(const QString&, const QString&) override { fillTable(false); }
    bool applyPage(const QString&) override { return writeTable(); }
    void acceptApplication(const QString& applicationId, bool generate) override;
    void rejectApplication(const QString& applicationId) override;
    void defaults(const QString&) override {}
    void modifyApplication(const QString&) override { fillTable(true); }

public slots:
    // Hides the base method of the same name, so the button connections in the constructor refer
    // to this slot.
    void addPin() { QVPinFollow::addPin(); }
    void removePin() { QVPinFollow::removePin(); }
    void fTabChanged(int row, int column) { QVPinFollow::fTabChanged(row, column); }
    void pasteClipboard() { QVPinFollow::pasteClipboard(); }
};
