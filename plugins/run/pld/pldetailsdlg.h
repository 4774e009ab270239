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
