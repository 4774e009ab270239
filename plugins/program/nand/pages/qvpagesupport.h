// What every wizard page of this library shares: the end of a wizard run (the same for every page
// that holds the run's records through its owner), help registration and the page images.
#pragma once

#include <contentwidths.h>

#include <QIcon>

#include <functional>
#include <QString>

class QAbstractItemView;
class QTreeWidget;
class QTreeWidgetItem;
class QViApplication;
class QVMemoryBase;
class QVMemoryElement;
class QVWizardPageOwner;
class QWidget;

// Makes a page's record: a new one for the application id from a template (or none), and the
// page's record class of an application (null when it is of another class).
using QVPageRecordFactory = QVMemoryBase* (*)(const QString& applicationId, const QViApplication* templ);
using QVPageRecordCast = QVMemoryBase* (*)(QViApplication* application);

// The start of a new application: with the host's database and the test configuration of the
// application id, a new record (from the template application when the database finds it; with
// showAll, a template of the listed types also sets "Show") becomes the owner's current record
// and joins the configuration. A record the configuration refuses is released and the pointer
// cleared. Nothing happens without the database or the configuration.
void qvOpenNewRecord(QVWizardPageOwner* owner, const QString& applicationId, const QString& templateId,
                     QVPageRecordFactory create, bool showAll);
// The start of a modification: the configuration's application, when it is of the page's class,
// becomes the saved record and a working copy takes its place in the configuration. A refused
// copy is released and the original put back (released when it cannot go back either); both
// pointers are then cleared.
void qvOpenRecordCopy(QVWizardPageOwner* owner, const QString& applicationId, QVPageRecordCast cast,
                      QVPageRecordFactory create);

// Space on the list's current row toggles a check or radio row and then counts as a click on the
// row (pressed), as the list's own "space pressed" signal did.
void qvOnSpacePressed(QTreeWidget* list, std::function<void(QTreeWidgetItem*)> pressed);

// The first child of a row whose column-0 text is text (exact), or null.
QTreeWidgetItem* qvChildWithText(QTreeWidgetItem* parent, const QString& text);
// The line that names an earlier choice which is no longer available:
// "Device 'U1', subpart 'A' on board 'B1'" (without ", subpart ..." when there is none).
QString qvMissingTargetLine(const QVMemoryElement& element);

// Accepting: with generate, the owner generates the application first; then the net list cache is
// emptied, the saved record deleted and both record pointers cleared. The current record stays
// with its test configuration.
void qvAcceptWizardRun(QVWizardPageOwner* owner, const QString& applicationId, bool generate);

// Rejecting (nothing happens without a current record): the working copy leaves its test
// configuration and the saved record goes back into it. When the copy cannot name its
// configuration, the configuration of the application id is used (the application id is also the
// configuration's id), and the copy is dropped only when that configuration holds it. The saved
// record is deleted only when no configuration takes it back. Then the cache is emptied and both
// pointers are cleared.
void qvRejectWizardRun(QVWizardPageOwner* owner, const QString& applicationId);
// The record part of rejecting, for a page that holds its records itself: the working copy leaves
// its configuration (found as above) and the saved record (may be null) goes back into it.
void qvRestoreSavedRecord(QViApplication* current, QViApplication* saved, const QString& applicationId);

// A new record made from a template application of one of the connection or cluster test types
// (bits 0x100, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000) shows all vectors and nets: its execution
// parameter "Show" becomes "All vectors, All nets".
void qvShowAllFromTemplate(QViApplication* templ, QViApplication* record);

// Registers a page for help under the owner's help title, when the host grants QViWhatsThis.
void qvRegisterPageHelp(QVWizardPageOwner* owner, const QString& pageName, QWidget* page);

// The widest that a pin table (pin assignment, pin follow) asks to be for its columns.
inline constexpr int kQvPinTableWidest = kQvWidestList;

// An image of the pages' collection by name ("BoardInstance.png", "none.png", ...).
QIcon qvPageIcon(const char* name);

// The wait cursor for the scope of an operation (shown only when there is a GUI application).
class QVWaitCursor {
public:
    QVWaitCursor();
    ~QVWaitCursor();
    QVWaitCursor(const QVWaitCursor&) = delete;
    QVWaitCursor& operator=(const QVWaitCursor&) = delete;

private:
    bool m_on;
};
