// The PLD details dialogs: which devices of the scan chain take part in a PLD programming run, which
// action runs, and which of that action's optional procedures run. One modal dialog logic over the
// form DetailsForm for every procedure record; a plug-in hands it a device source (its program
// data), its texts (notices, module name for the help registration) and its current choices, and
// takes the four values back after OK.
#pragma once

#include "ui_detailsform.h"

#include <pldprocedures.h>

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

// An information box of the details dialogs (through the prompter, no parent).
void QVPldDetailsNotice(const QString& caption, const QString& text);
// The help registration of a details dialog ("Details Dialog").
void registerDetailsHelp(const QString& moduleName, QWidget* dialog);

class DetailsForm : public QDialog, public Ui::DetailsForm {
    Q_OBJECT
public:
    explicit DetailsForm(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                         Qt::WindowFlags flags = {});

public slots:
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnAddDevices();
    virtual void OnRemoveDevices();
    virtual void OnAddProcs();
    virtual void OnRemoveProcs();
    virtual void OnOperation();
    virtual void OnDevicesIncluded();

protected slots:
    virtual void languageChange();
};

// What a details dialog says and registers. Empty notices are not shown.
struct QVPldDetailsTexts {
    QString caption;          // of the notices
    QString noDevicesNotice;  // shown at every rebuild while no device is included
    QString emptyAction;      // an action that counts as none ("Execute SVF"); empty: none
    QString moduleName;       // for the help registration
};

// The device and action logic of the details dialogs, whatever their procedure record: the devices
// of the source split by the included keys (unknown keys kept, never shown), the actions of the
// included devices, the chosen action. The procedure lists are QVPldDetailsDlg's. The form's
// virtual slots are overridden here, so the class needs no meta-object of its own.
class QVPldDetailsBase : public DetailsForm {
public:
    QStringList getIncludedDeviceKeys() const { return m_includedDevices; }
    QString getSelectedAction() const { return m_action; }
    // The included device keys that name a device of the source, in the source's order.
    QStringList getIncludedPartIds() const;

    void OnOK() override { done(1); }
    void OnCancel() override { done(0); }
    void OnAddDevices() override;
    void OnRemoveDevices() override;
    void OnOperation() override;
    void OnDevicesIncluded() override;

protected:
    // source stays the caller's (may be null: no devices, no actions).
    QVPldDetailsBase(QVPldDeviceSource* source, const QVPldDetailsTexts& texts, const QStringList& includedDevices,
                     const QString& action);
    // The dialog keeps source until it is destroyed.
    QVPldDetailsBase(std::unique_ptr<QVPldDeviceSource> source, const QVPldDetailsTexts& texts,
                     const QStringList& includedDevices, const QString& action);

    // Fills the lists (devices, actions, procedures) and registers the help; the derived constructor
    // calls it once its procedure lists hold the caller's choices.
    void start();
    QVPldDeviceSource* deviceSource() const { return m_source; }
    // The action shown, the empty one for the texts' emptyAction.
    QString currentAction() const;
    // The actions the Operation box offers, in order.
    QStringList offeredActions() const;
    // Files the procedures of the offered actions and shows those of the current action.
    virtual void initProcedureLists() = 0;

private:
    void fillDeviceLists();
    void initActions();

    std::unique_ptr<QVPldDeviceSource> m_ownedSource;
    QVPldDeviceSource* m_source;
    QVPldDetailsTexts m_texts;
    QStringList m_allDevices;
    QStringList m_includedDevices;
    QString m_action;
};

// The details dialog over a procedure record Proc (ISCProc; RXMProc and SVFProc with the option's
// symbol; STAPLProc with its kind): QVProcedureLists files, shows and moves the procedures.
// A source's getActionList answers false (after its own notice) when it cannot give the actions
// of included devices; the actions and procedures shown then stay.
template <class Proc>
class QVPldDetailsDlg : public QVPldDetailsBase {
public:
    QVPldDetailsDlg(std::unique_ptr<QVPldDeviceSource> source, const QVPldDetailsTexts& texts,
                    const QStringList& includedDevices, const QString& action, const QVProcList<Proc>& included,
                    const QVProcList<Proc>& excluded)
        : QVPldDetailsBase(std::move(source), texts, includedDevices, action)
    {
        init(included, excluded);
    }
    QVPldDetailsDlg(QVPldDeviceSource* source, const QVPldDetailsTexts& texts, const QStringList& includedDevices,
                    const QString& action, const QVProcList<Proc>& included, const QVProcList<Proc>& excluded)
        : QVPldDetailsBase(source, texts, includedDevices, action)
    {
        init(included, excluded);
    }

    QVProcList<Proc> getIncludedProcs() const { return m_procs.included; }
    QVProcList<Proc> getExcludedProcs() const { return m_procs.excluded; }
    // The kind a STAPL procedure takes when it is moved (-1 for records without a kind).
    int lookupProcKind(const QString& action, const QString& name) const { return m_procs.lookupProcKind(action, name); }

    void OnAddProcs() override
    {
        m_procs.moveSelected(ProceduresExcluded, currentAction(), true);
        showActionProcedures();
    }
    void OnRemoveProcs() override
    {
        m_procs.moveSelected(ProceduresIncluded, currentAction(), false);
        showActionProcedures();
    }

protected:
    void initProcedureLists() override
    {
        m_procs.initProcedureLists(offeredActions(), deviceSource());
        showActionProcedures();
    }

private:
    void init(const QVProcList<Proc>& included, const QVProcList<Proc>& excluded)
    {
        m_procs.included = included;
        m_procs.excluded = excluded;
        start();
    }
    void showActionProcedures() { m_procs.showActionProcedures(currentAction(), ProceduresIncluded, ProceduresExcluded); }

    QVProcedureLists<Proc> m_procs;
};

// The IEEE 1532 players' details dialog (ISCProc records, no notices of its own).
class ZUVPlayerDetailsDlg : public QVPldDetailsDlg<ISCProc> {
    Q_OBJECT
public:
    // source stays the caller's; moduleName: the plug-in's, for the help registration.
    ZUVPlayerDetailsDlg(QVPldDeviceSource* source, const QStringList& includedDevices, const QString& action,
                        const ProcList& includedProcs, const ProcList& excludedProcs, const QString& moduleName);

    QStringList includedDevices() const { return getIncludedDeviceKeys(); }
    QString action() const { return getSelectedAction(); }
    ProcList includedProcs() const { return getIncludedProcs(); }
    ProcList excludedProcs() const { return getExcludedProcs(); }

protected:
    // The same over a source that the dialog keeps until it is destroyed (a plug-in's view of its
    // program data made for this dialog).
    ZUVPlayerDetailsDlg(std::unique_ptr<QVPldDeviceSource> source, const QStringList& includedDevices,
                        const QString& action, const ProcList& includedProcs, const ProcList& excludedProcs,
                        const QString& moduleName);
};
