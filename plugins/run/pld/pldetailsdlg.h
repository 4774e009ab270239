// The PLD details dialog: which devices of the scan chain take part in a PLD programming run, which
// action runs, and which of that action's optional procedures run. One modal dialog over the form
// DetailsForm; the plug-in hands it a device source (its program data) and its module name (for
// the help registration) and takes the four values back after OK.
#pragma once

#include "ui_detailsform.h"

#include <pldprocedures.h>

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <type_traits>

#include <QListWidget>
#include <QSignalBlocker>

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

class ZUVPlayerDetailsDlg : public DetailsForm {
    Q_OBJECT
public:
    // source stays the caller's; moduleName: the plug-in's, for the help registration.
    ZUVPlayerDetailsDlg(QVPldDeviceSource* source, const QStringList& includedDevices, const QString& action,
                        const ProcList& includedProcs, const ProcList& excludedProcs, const QString& moduleName);

    QStringList includedDevices() const { return m_includedDevices; }
    QString action() const { return m_action; }
    ProcList includedProcs() const { return m_procs.included; }
    ProcList excludedProcs() const { return m_procs.excluded; }

public slots:
    void OnOK() override { done(1); }
    void OnCancel() override { done(0); }
    void OnAddDevices() override;
    void OnRemoveDevices() override;
    void OnAddProcs() override;
    void OnRemoveProcs() override;
    void OnOperation() override;
    void OnDevicesIncluded() override;

protected:
    // The same over a source that the dialog keeps until it is destroyed (a plug-in's view of its
    // program data made for this dialog).
    ZUVPlayerDetailsDlg(std::unique_ptr<QVPldDeviceSource> source, const QStringList& includedDevices,
                        const QString& action, const ProcList& includedProcs, const ProcList& excludedProcs,
                        const QString& moduleName);

private:
    void showDevices();
    void initActions();
    void initProcedureLists();
    void showActionProcedures();

    std::unique_ptr<QVPldDeviceSource> m_ownedSource;
    QVPldDeviceSource* m_source;
    QStringList m_allDevices;
    QStringList m_includedDevices;
    QString m_action;
    QVProcedureLists<ISCProc> m_procs;
};

// The details dialog logic of the PLD JEDEC, SVF and STAPL programs, over the same form and a device
// source, for a procedure record Proc (RXMProc, SVFProc: filed by the bits 1 and 0 with the
// option's symbol; STAPLProc: filed by the bits 3 and 4 with its kind from the bits 0 and 1). The
// form's virtual slots are overridden here, so the class needs no meta-object of its own.
struct QVPldDetailsTexts {
    QString caption;          // of the notices
    QString noDevicesNotice;  // shown at every rebuild while no device is included
    QString emptyAction;      // an action that counts as none ("Execute SVF"); empty: none
    QString moduleName;       // for the help registration
};

template <class Proc>
class QVPldDetailsDlg : public DetailsForm {
public:
    // source: kept by the dialog. Its getActionList answers false (after its own notice) when the
    // record cannot give actions; the actions shown then stay.
    QVPldDetailsDlg(std::unique_ptr<QVPldDeviceSource> source, const QVPldDetailsTexts& texts,
                    const QStringList& includedDevices, const QString& action, const QVProcList<Proc>& included,
                    const QVProcList<Proc>& excluded)
        : DetailsForm(nullptr, "DetailsForm", false), m_source(std::move(source)), m_texts(texts),
          m_includedDevices(includedDevices), m_action(action)
    {
        m_procs.included = included;
        m_procs.excluded = excluded;
        m_allDevices = m_source->getDeviceList();
        fillDeviceLists();
        registerDetailsHelp(texts.moduleName, this);
    }

    QStringList getIncludedDeviceKeys() const { return m_includedDevices; }
    QString getSelectedAction() const { return m_action; }
    QVProcList<Proc> getIncludedProcs() const { return m_procs.included; }
    QVProcList<Proc> getExcludedProcs() const { return m_procs.excluded; }
    // The included device keys that name a device of the source, in the source's order.
    QStringList getIncludedPartIds() const
    {
        QStringList ids;
        for (const QString& device : m_allDevices)
            if (m_includedDevices.contains(device))
                ids.append(device);
        return ids;
    }

    void OnOK() override { done(1); }
    void OnCancel() override { done(0); }
    void OnAddDevices() override
    {
        for (const QListWidgetItem* item : DevicesExcluded->selectedItems())
            m_includedDevices.append(item->text());
        fillDeviceLists();
    }
    void OnRemoveDevices() override
    {
        for (const QListWidgetItem* item : DevicesIncluded->selectedItems())
            m_includedDevices.removeAll(item->text());
        fillDeviceLists();
    }
    void OnAddProcs() override { move(ProceduresExcluded, true); }
    void OnRemoveProcs() override { move(ProceduresIncluded, false); }
    void OnOperation() override
    {
        m_action = Operation->currentText();
        initProcedureLists();
    }
    void OnDevicesIncluded() override
    {
        RemoveDevices->setEnabled(DevicesIncluded->selectedItems().size() < DevicesIncluded->count());
    }

    // The kind of a STAPL procedure moved between the lists: the excluded record's unless -1, else
    // the included record's, else -1.
    int lookupProcKind(const QString& action, const QString& name) const
    {
        for (const Proc& p : m_procs.excluded)
            if (p.getAction() == action && p.getProc() == name) {
                if (kindOf(p) != -1)
                    return kindOf(p);
                break;
            }
        for (const Proc& p : m_procs.included)
            if (p.getAction() == action && p.getProc() == name)
                return kindOf(p);
        return -1;
    }

private:
    static constexpr bool kStapl = std::is_same_v<Proc, STAPLProc>;
    static int kindOf(const Proc& p)
    {
        if constexpr (kStapl)
            return p.procKind();
        else
            return -1;
    }
    QString currentAction() const
    {
        const QString action = Operation->currentText();
        return !m_texts.emptyAction.isEmpty() && action == m_texts.emptyAction ? QString() : action;
    }
    void fillDeviceLists()
    {
        DevicesIncluded->clear();
        DevicesExcluded->clear();
        for (const QString& device : m_allDevices)
            (m_includedDevices.contains(device) ? DevicesIncluded : DevicesExcluded)->addItem(device);
        initActions();
    }
    void initActions()
    {
        const QStringList devices = getIncludedPartIds();
        QStringList actions;
        if (devices.isEmpty())
            QVPldDetailsNotice(m_texts.caption, m_texts.noDevicesNotice);
        else if (!m_source->getActionList(devices, actions))
            return;
        {
            const QSignalBlocker block(Operation);
            Operation->clear();
            Operation->addItems(actions);
            if (!m_action.isEmpty() && actions.contains(m_action))
                Operation->setCurrentIndex(actions.indexOf(m_action));
        }
        OnOperation();
    }
    void initProcedureLists()
    {
        int kind = -1;
        for (int i = 0; i < Operation->count(); ++i) {
            const QString action = Operation->itemText(i);
            if (action.isEmpty())
                continue;
            QVPldProgramOptionList options;
            m_source->getActionProcedureList(action, options);
            for (const QVPldProgramOption& o : std::as_const(options)) {
                if constexpr (kStapl) {
                    if (o.type & 1)
                        kind = 0;
                    else if (o.type & 2)
                        kind = 1;
                }
                if (QVProcList<Proc>::contains(m_procs.excluded, action, o.name) ||
                    QVProcList<Proc>::contains(m_procs.included, action, o.name))
                    continue;
                const int in = kStapl ? 8 : 2;
                const int out = kStapl ? 16 : 1;
                if (o.type & in)
                    m_procs.included.append(make(action, o.name, o.value, kind));
                else if (o.type & out)
                    m_procs.excluded.append(make(action, o.name, o.value, kind));
            }
        }
        showActionProcedures();
    }
    static Proc make(const QString& action, const QString& name, const QString& symbol, int kind)
    {
        if constexpr (kStapl)
            return Proc(action, name, kind);
        else
            return Proc(action, name, symbol);
    }
    void showActionProcedures() { m_procs.showActionProcedures(currentAction(), ProceduresIncluded, ProceduresExcluded); }
    void move(QListWidget* from, bool toIncluded)
    {
        const QString action = currentAction();
        QVProcList<Proc>& target = toIncluded ? m_procs.included : m_procs.excluded;
        QVProcList<Proc>& source = toIncluded ? m_procs.excluded : m_procs.included;
        for (int i = 0; i < from->count(); ++i) {
            const QListWidgetItem* item = from->item(i);
            if (!item->isSelected())
                continue;
            const Proc moved = make(action, item->text(), QString(), lookupProcKind(action, item->text()));
            target.append(moved);
            source.removeAll(moved);
        }
        showActionProcedures();
    }

    std::unique_ptr<QVPldDeviceSource> m_source;
    QVPldDetailsTexts m_texts;
    QStringList m_allDevices;
    QStringList m_includedDevices;
    QString m_action;
    QVProcedureLists<Proc> m_procs;
};
