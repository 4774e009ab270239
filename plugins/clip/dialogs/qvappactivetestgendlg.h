// The generation dialog: a widget stack that the plug-in object fills with its generation page,
// over the row "&Defaults", "&Ok", "&Cancel". Ok accepts and Cancel rejects; no logic of its own.
#pragma once

#include "ui_qvappactivetestgendlg.h"

#include <QDialog>

class QDomDocument;

class QVAppActiveTestGenDlg : public QDialog, public Ui::QVAppActiveTestGenDlg {
    Q_OBJECT
public:
    QVAppActiveTestGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                          Qt::WindowFlags flags = {});

public slots:
    virtual void Init(QDomDocument*) {}
};
