// The board-to-board generation dialog shell (QVAppBoard2BoardGenDlg.ui): a widget stack for the
// settings page and the Defaults, Ok and Cancel buttons; Cancel closes the shell.
#pragma once

#include "ui_QVAppBoard2BoardGenDlg.h"

#include <QDialog>

class QVAppBoard2BoardGenDlg : public QDialog, public Ui::QVAppBoard2BoardGenDlg {
    Q_OBJECT
public:
    QVAppBoard2BoardGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                           Qt::WindowFlags fl = {})
        : QDialog(parent, fl)
    {
        setupUi(this);
        if (name)
            setObjectName(QString::fromLatin1(name));
        setModal(modal);
        languageChange();
        resize(QSize(290, 187).expandedTo(minimumSizeHint()));
    }

public slots:
    virtual void Init() {}

protected slots:
    virtual void languageChange() { retranslateUi(this); }
};
