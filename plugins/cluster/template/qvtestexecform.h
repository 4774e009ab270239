// What the four execution dialog forms share: the end of their construction (the texts, the
// smallest initial size, the tab order of the buttons) and init (the tester instruments and the
// fifteen gang TAP sets). Each form is a designer form (uic) in its plug-in's folder; its class
// derives from QDialog and the generated Ui class and declares the slots in its own order.
#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class QComboBox;
class QDialog;
class QWidget;


// init of every form: the host's instruments of the kind (by default "Tester"; none without
// QViInstrument) appended to instrument; gangMode cleared and filled with gangTapSets().
void initTestExecForm(QComboBox* instrument, QComboBox* gangMode, const char* kind = nullptr);

// The option and command toggles of the dialogs: shows the parts, or hides them (when one still
// shows) and lowers the dialog's smallest height and its height by their heights.
void showDialogParts(QDialog* dialog, const QList<QWidget*>& parts, bool on);

// "&Properties": refills combo with the host's instruments of kind (every one for an empty kind;
// signals blocked) and selects the first entry that begins with name (letter case ignored).
class QViInstrument;
void relistInstruments(QComboBox* combo, QViInstrument* instruments, const QString& name,
                       const QString& kind = QString());

// The dialogs' show choices ("ShowOptions", "ShowCommand", "ShowOutput"), kept across dialogs as
// instrument properties "yes" and "no"; without the instrument service nothing is kept and every
// choice is off.
void setShowProperty(QViInstrument* instruments, const char* key, bool on);
bool showProperty(QViInstrument* instruments, const char* key);

// After laying out and languageChange: the size hint, but at least smallest; tab order OK, Cancel,
// Reset.
void finishTestExecForm(QDialog* form, QSize smallest, QWidget* ok, QWidget* cancel, QWidget* reset);

// After setupUi, which names the form after its class: the object name it had before (a caller's
// name stays), and the contents of every group box with a layout kept at the top.
void keepTestExecFormName(QDialog* form, const QString& objectName);

// The empty bodies of the slots of QV_TEST_EXEC_FORM_FIRST_SLOTS but OnOK and OnCancel, whose work
// differs between the forms.
#define QV_TEST_EXEC_FORM_FIRST_EMPTY_SLOTS(Form)                                                         \
    void Form::OnFreqExt() {}                                                                            \
    void Form::OnInternal() {}                                                                           \
    void Form::OnExternal() {}                                                                           \
    void Form::OnFreqCombo() {}                                                                          \
    void Form::OnFreqSlider(int) {}                                                                      \
    void Form::OnUseGang() {}                                                                            \
    void Form::OnGang() {}                                                                               \
    void Form::OnInstrument() {}                                                                         \
    void Form::OnPrecompiled() {}                                                                        \
    void Form::OnVerbose() {}                                                                            \
    void Form::OnMode() {}                                                                               \
    void Form::OnShow() {}                                                                               \
    void Form::OnFreqSet() {}

// The empty bodies of the slots of QV_TEST_EXEC_FORM_OPTION_SLOTS.
#define QV_TEST_EXEC_FORM_OPTION_EMPTY_SLOTS(Form)                                                        \
    void Form::OnUseVerbose() {}                                                                         \
    void Form::OnNoLogo() {}                                                                             \
    void Form::OnOtherParams() {}                                                                        \
    void Form::OnPod1237() {}                                                                            \
    void Form::OnPod1247() {}                                                                            \
    void Form::OnUsr0() {}                                                                               \
    void Form::OnUsr1() {}                                                                               \
    void Form::OnAw() {}                                                                                 \
    void Form::OnVppE() {}                                                                               \
    void Form::OnReady() {}                                                                              \
    void Form::OnAssumePowered() {}                                                                      \
    void Form::OnLeavePowered() {}                                                                       \
    void Form::OnSetStartState() {}                                                                      \
    void Form::OnOptions() {}                                                                            \
    void Form::OnProperties() {}                                                                         \
    void Form::OnAssumeStateBefore() {}                                                                  \
    void Form::OnForceStateAfter() {}                                                                    \
    void Form::OnStartStatesCb() {}                                                                      \
    void Form::OnEndStatesCb() {}                                                                        \
    void Form::OnSetOutput() {}                                                                          \
    void Form::OnTapNr() {}                                                                              \
    void Form::OnOutputLevel() {}                                                                        \
    void Form::OnInputThreshold() {}

// The empty bodies of the form slots (the dialogs override them); OnOK and OnCancel close the form
// with result 1 and 0.
#define QV_TEST_EXEC_FORM_SLOTS(Form)                                                                    \
    void Form::OnOK() { done(1); }                                                                       \
    void Form::OnCancel() { done(0); }                                                                   \
    QV_TEST_EXEC_FORM_FIRST_EMPTY_SLOTS(Form)                                                            \
    QV_TEST_EXEC_FORM_OPTION_EMPTY_SLOTS(Form)                                                           \
    void Form::OnAllTaps() {}                                                                            \
    void Form::OnShowOutput() {}                                                                         \
    void Form::OnShowCommand() {}                                                                        \
    void Form::OnInfraOperation() {}                                                                     \
    void Form::buildCommandLine() {}                                                                     \
    void Form::languageChange() { retranslateUi(this); }

// The slots that every form begins with, in their order: the clock, gang, instrument and run
// choices, OK and Cancel.
#define QV_TEST_EXEC_FORM_FIRST_SLOTS                                                                     \
    virtual void OnOK();                                                                                 \
    virtual void OnFreqExt();                                                                            \
    virtual void OnInternal();                                                                           \
    virtual void OnExternal();                                                                           \
    virtual void OnFreqCombo();                                                                          \
    virtual void OnFreqSlider(int);                                                                      \
    virtual void OnUseGang();                                                                            \
    virtual void OnGang();                                                                               \
    virtual void OnInstrument();                                                                         \
    virtual void OnPrecompiled();                                                                        \
    virtual void OnVerbose();                                                                            \
    virtual void OnMode();                                                                               \
    virtual void OnShow();                                                                               \
    virtual void OnCancel();                                                                             \
    virtual void OnFreqSet();

// The slots of the programmer options (verbosity, pod, power, TAP states, I/O levels), in their
// order: every form has them as one run, some with other slots before it.
#define QV_TEST_EXEC_FORM_OPTION_SLOTS                                                                    \
    virtual void OnUseVerbose();                                                                         \
    virtual void OnNoLogo();                                                                             \
    virtual void OnOtherParams();                                                                        \
    virtual void OnPod1237();                                                                            \
    virtual void OnPod1247();                                                                            \
    virtual void OnUsr0();                                                                               \
    virtual void OnUsr1();                                                                               \
    virtual void OnAw();                                                                                 \
    virtual void OnVppE();                                                                               \
    virtual void OnReady();                                                                              \
    virtual void OnAssumePowered();                                                                      \
    virtual void OnLeavePowered();                                                                       \
    virtual void OnSetStartState();                                                                      \
    virtual void OnOptions();                                                                            \
    virtual void OnProperties();                                                                         \
    virtual void OnAssumeStateBefore();                                                                  \
    virtual void OnForceStateAfter();                                                                    \
    virtual void OnStartStatesCb();                                                                      \
    virtual void OnEndStatesCb();                                                                        \
    virtual void OnSetOutput();                                                                          \
    virtual void OnTapNr();                                                                              \
    virtual void OnOutputLevel();                                                                        \
    virtual void OnInputThreshold();

// The slots of every form up to OnAllTaps, in their order (the forms differ only after it).
#define QV_TEST_EXEC_FORM_COMMON_SLOTS                                                                    \
    QV_TEST_EXEC_FORM_FIRST_SLOTS                                                                        \
    QV_TEST_EXEC_FORM_OPTION_SLOTS                                                                       \
    virtual void OnAllTaps();

// The overrides of the programmer option slots in an execution dialog: the options that the I/O pins
// page follows run pinsAndCommand (the page and the command line), the I/O levels run commandOnly
// (the command line). The dialog gives the other slots their work itself.
#define QV_EXEC_DLG_OPTION_SLOTS(pinsAndCommand, commandOnly)                                             \
    void OnUseVerbose() override { pinsAndCommand; }                                                     \
    void OnNoLogo() override { pinsAndCommand; }                                                         \
    void OnOtherParams() override { pinsAndCommand; }                                                    \
    void OnPod1237() override { pinsAndCommand; }                                                        \
    void OnPod1247() override { pinsAndCommand; }                                                        \
    void OnUsr0() override { pinsAndCommand; }                                                           \
    void OnUsr1() override { pinsAndCommand; }                                                           \
    void OnAw() override { pinsAndCommand; }                                                             \
    void OnVppE() override { pinsAndCommand; }                                                           \
    void OnReady() override { pinsAndCommand; }                                                          \
    void OnAssumePowered() override { pinsAndCommand; }                                                  \
    void OnLeavePowered() override { pinsAndCommand; }                                                   \
    void OnAssumeStateBefore() override { pinsAndCommand; }                                              \
    void OnForceStateAfter() override { pinsAndCommand; }                                                \
    void OnStartStatesCb() override { pinsAndCommand; }                                                  \
    void OnEndStatesCb() override { pinsAndCommand; }                                                    \
    void OnSetOutput() override { pinsAndCommand; }                                                      \
    void OnTapNr() override { pinsAndCommand; }                                                          \
    void OnAllTaps() override { pinsAndCommand; }                                                        \
    void OnOutputLevel() override { commandOnly; }                                                       \
    void OnInputThreshold() override { commandOnly; }
