// The designer form of the SVF runner's execution dialog (AppYOSTRELSvfPlayerexecform) and, built
// with QV_YOSTREL_JEDEC, of the JEDEC runner's (AppYOSTRELJedecPlayerexecform): the widget tree from
// the .ui file of each build, its texts, and in init the host's "PldProgrammer" instruments and the
// fifteen gang TAP sets. Its slots do nothing (OK closes accepted); the execution dialog gives them
// their work.
#pragma once

#ifdef QV_YOSTREL_JEDEC
#include "ui_appYOSTRELJedecPlayerexecform.h"
#define QV_YOSTREL_EXECFORM AppYOSTRELJedecPlayerexecform
#else
#include "ui_appYOSTRELSvfPlayerexecform.h"
#define QV_YOSTREL_EXECFORM AppYOSTRELSvfPlayerexecform
#endif

#include <pldexecform.h>

#include <QDialog>

class QV_YOSTREL_EXECFORM : public QDialog, public Ui::QV_YOSTREL_EXECFORM {
    Q_OBJECT
public:
    explicit QV_YOSTREL_EXECFORM(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                 Qt::WindowFlags flags = {});
    ~QV_YOSTREL_EXECFORM() override;

public slots:
    QV_PLD_EXEC_FORM_SLOTS

public:
    // The command builder, after the slots; the execution dialog gives it its work.
    virtual void buildCommandLine();

protected slots:
    virtual void languageChange();

private:
    void init();
};

using QVYostrelExecForm = QV_YOSTREL_EXECFORM;
