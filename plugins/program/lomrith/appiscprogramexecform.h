// The designer form of the IEEE 1532 program plug-in's execution dialog (uic from
// appiscprogramexecform.ui): the "Application" and "I/O Pins" pages and the three legacy pages
// "Controller", "Pod" and "TAP", which the dialog removes. Its slots are empty but OnOK (closes with
// 1); the dialog gives them their work.
#pragma once

#include "ui_appiscprogramexecform.h"

#include <pldexecform.h>

#include <QDialog>

class appiscprogramexecform : public QDialog, public Ui::appiscprogramexecform {
    Q_OBJECT
public:
    explicit appiscprogramexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                  Qt::WindowFlags flags = {});
    ~appiscprogramexecform() override;

public slots:
    QV_ISC_EXEC_FORM_SLOTS

public:
    // The command builder, after the slots.
    virtual void buildCommandLine();

protected slots:
    virtual void languageChange();

private:
    // The host's "PldProgrammer" instruments, the fifteen gang TAP sets; Reset disabled.
    void init();
};
