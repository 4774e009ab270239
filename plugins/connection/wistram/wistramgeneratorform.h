// The IEEE 1149.6 generation dialog shell (WistramGeneratorForm.ui): a widget stack for the settings
// page and the Defaults, Ok and Cancel buttons; Cancel rejects the shell.
#pragma once

#include "ui_WistramGeneratorForm.h"

#include <QDialog>

class WistramGeneratorForm : public QDialog, public Ui::WistramGeneratorForm {
    Q_OBJECT
public:
    WistramGeneratorForm(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false, Qt::WindowFlags fl = {})
        : QDialog(parent, fl)
    {
        setupUi(this);
        if (name)
            setObjectName(QString::fromLatin1(name));
        setModal(modal);
        languageChange();
        resize(QSize(284, 198).expandedTo(minimumSizeHint()));
    }

protected slots:
    virtual void languageChange() { retranslateUi(this); }
};
