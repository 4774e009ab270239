// The generation dialog shell of the connection test plug-ins (QVAppInterGenDlg.ui): a widget stack
// for the settings page and the Defaults, Ok and Cancel buttons.
#pragma once

#include "ui_QVAppInterGenDlg.h"

#include <QDialog>

class QDomDocument;

class QVAppInterGenDlg : public QDialog, public Ui::QVAppInterGenDlg {
    Q_OBJECT
public:
    QVAppInterGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false, Qt::WindowFlags fl = {})
        : QDialog(parent, fl)
    {
        setupUi(this);
        if (name)
            setObjectName(QString::fromLatin1(name));
        setModal(modal);
        languageChange();
    }

public slots:
    virtual void Init(QDomDocument*) {}

protected slots:
    virtual void languageChange() { retranslateUi(this); }
};
