// The designer form of the IEEE 1149.6 execution dialog (WistramExecutorForm.ui, through uic): the
// widgets, their texts and connections, and the slots that WistramExecutorDialog gives their work.
// The TCK Set box and the TCK slider reach OnFrequencySet() and OnFrequencySlider(int), which do
// what OnFreqSet() and OnFreqSlider(int) do in the other forms.
#pragma once

#include "ui_WistramExecutorForm.h"

#include <qvtestexecform.h>

#include <QDialog>

class WistramExecutorForm : public QDialog, public Ui::WistramExecutorForm {
    Q_OBJECT
public:
    static constexpr bool kFlash = false;

    explicit WistramExecutorForm(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                 Qt::WindowFlags fl = {});
    ~WistramExecutorForm() override;

public slots:
    virtual void OnOK();
    virtual void OnFreqExt();
    virtual void OnInternal();
    virtual void OnExternal();
    virtual void OnFreqCombo();
    virtual void OnUseGang();
    virtual void OnGang();
    virtual void OnInstrument();
    virtual void OnPrecompiled();
    virtual void OnVerbose();
    virtual void OnMode();
    virtual void OnShow();
    virtual void OnCancel();
    QV_TEST_EXEC_FORM_OPTION_SLOTS
    virtual void OnShowOutput();
    virtual void OnShowCommand();
    virtual void OnAllTaps();
    virtual void OnFrequencySet() { OnFreqSet(); }
    virtual void OnFrequencySlider(int value) { OnFreqSlider(value); }
    virtual void OnInfraOperation();

public:
    virtual void buildCommandLine();
    // What the frequency slots do; the dialog gives them their work under these names.
    virtual void OnFreqSet();
    virtual void OnFreqSlider(int);

protected slots:
    virtual void languageChange();

private:
    void init();
};
