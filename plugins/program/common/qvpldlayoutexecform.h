// The designer form of the JEDEC (AppRXMprogramexecform) and the SVF (AppSVFprogramexecform)
// program plug-ins' execution dialogs: the widget tree from each plug-in's .ui file, its texts, and
// in init the host's "PldProgrammer" instruments and the fifteen gang TAP sets. Its slots do nothing
// (OK closes accepted); the execution dialog gives them their work. Compiled into each of the two
// plug-ins, not into the common library: the plug-in names its form class in QV_PLD_LAYOUT_FORM and
// includes its uic header from its own "pldlayoutui.h".
#pragma once

#include "pldlayoutui.h"

#include <pldexecform.h>

#include <QDialog>

class QV_PLD_LAYOUT_FORM : public QDialog, public Ui::QV_PLD_LAYOUT_FORM {
    Q_OBJECT
public:
    explicit QV_PLD_LAYOUT_FORM(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                Qt::WindowFlags flags = {});
    ~QV_PLD_LAYOUT_FORM() override;

public slots:
    QV_PLD_EXEC_FORM_SLOTS

public:
    // The command builder, after the slots; the execution dialog gives it its work.
    virtual void updateCommandLine();

protected slots:
    virtual void languageChange();

private:
    // The host's "PldProgrammer" instruments, the fifteen gang TAP sets; Reset disabled.
    void init();
};
