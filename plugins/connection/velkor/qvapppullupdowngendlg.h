// The pull-up/down generation dialog shell (QVAppPullUpDownGenDlg.ui): a widget stack for the
// settings page and the Defaults, Ok and Cancel buttons; Cancel closes the shell.
#pragma once

#include "ui_QVAppPullUpDownGenDlg.h"

#include <QDialog>

class QVAppPullUpDownGenDlg : public QDialog, public Ui::QVAppPullUpDownGenDlg {
    Q_OBJECT
public:
    QVAppPullUpDownGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                           Qt::WindowFlags fl = {})
        : QDialog(parent, fl)
    {
        setupUi(this);
        if (name)
            setObjectName(QString::fromLatin1(name));
        setModal(modal);
        languageChange();
        resize(QSize(290, 147).expandedTo(minimumSizeHint()));
    }

public slots:
    virtual void Init() {}

protected slots:
    virtual void languageChange() { retranslateUi(this); }
};
