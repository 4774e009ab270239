// The details form of the SVF and JEDEC runners: the programming operation (the family's action) and
// the action's optional procedures in two lists, included and excluded. The form's own slots only
// warn; the runner's details dialog gives them their work. The device slots are declared for the
// form's slot set, though this form has no device lists.
#pragma once

#include "ui_detailsform.h"

#include <QDialog>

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
