// The designer form of the 1532 runner's execution dialog (uic from appZUVPlayerexecform.ui): the
// "Application" and "I/O Pins" pages and the three legacy pages "Controller", "Pod" and "TAP",
// which the dialog removes. Its slots are empty; the dialog gives them their work.
#pragma once

#include "ui_appZUVPlayerexecform.h"

#include <pldexecform.h>

#include <QDialog>

class appZUVPlayerexecform : public QDialog, public Ui::appZUVPlayerexecform {
    Q_OBJECT
public:
    explicit appZUVPlayerexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                  Qt::WindowFlags flags = {});
    ~appZUVPlayerexecform() override;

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
