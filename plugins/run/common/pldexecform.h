// What the execution forms of the PLD programmer share: their slot lists, in the order the host and
// the tests see them, and the slots' empty bodies. QV_PLD_EXEC_FORM_* serve the SVF and JEDEC
// runners' forms and the PLD program plug-ins' JEDEC and SVF forms, QV_ISC_EXEC_FORM_* the IEEE 1532
// forms (runner and program plug-in). The forms are designer forms (uic), each in its own folder;
// each class declares the slot list under "public slots:" and defines the bodies in its source.
#pragma once

#include <qvtestexecform.h>

// The first slots of every form, the command and output toggles, the erase, blank check, verify and
// security choices with the action, the programmer options, then the TAPs, the operation mode,
// the details and the infrastructure operation.
#define QV_PLD_EXEC_FORM_SLOTS                                                                           \
    QV_TEST_EXEC_FORM_FIRST_SLOTS                                                                        \
    virtual void OnShowCommand();                                                                        \
    virtual void OnShowOutput();                                                                         \
    virtual void OnErase();                                                                              \
    virtual void OnBlankChk();                                                                           \
    virtual void OnVerify();                                                                             \
    virtual void OnApplySecurity();                                                                      \
    virtual void OnSecurityInput();                                                                      \
    virtual void OnSecurityUser();                                                                       \
    virtual void OnSecurityUserValue();                                                                  \
    virtual void OnOperation();                                                                          \
    QV_TEST_EXEC_FORM_OPTION_SLOTS                                                                       \
    virtual void OnAllTaps();                                                                            \
    virtual void OnOperMode();                                                                           \
    virtual void OnDetails();                                                                            \
    virtual void OnInfraOperation();

// The bodies: OK closes the form accepted, the others do nothing (the execution dialog gives them
// their work).
#define QV_PLD_EXEC_FORM_EMPTY_SLOTS(Form)                                                               \
    void Form::OnOK() { done(1); }                                                                       \
    void Form::OnCancel() {}                                                                             \
    QV_TEST_EXEC_FORM_FIRST_EMPTY_SLOTS(Form)                                                            \
    void Form::OnShowCommand() {}                                                                        \
    void Form::OnShowOutput() {}                                                                         \
    void Form::OnErase() {}                                                                              \
    void Form::OnBlankChk() {}                                                                           \
    void Form::OnVerify() {}                                                                             \
    void Form::OnApplySecurity() {}                                                                      \
    void Form::OnSecurityInput() {}                                                                      \
    void Form::OnSecurityUser() {}                                                                       \
    void Form::OnSecurityUserValue() {}                                                                  \
    void Form::OnOperation() {}                                                                          \
    QV_TEST_EXEC_FORM_OPTION_EMPTY_SLOTS(Form)                                                           \
    void Form::OnAllTaps() {}                                                                            \
    void Form::OnOperMode() {}                                                                           \
    void Form::OnDetails() {}                                                                            \
    void Form::OnInfraOperation() {}

// The slots of the IEEE 1532 programmer forms (the 1532 runner's and the 1532 program plug-in's), in
// their order: the first slots of every form, the command and output toggles, the details and the
// action, the programmer options, then the TAPs, the three stop choices and the infrastructure
// operation.
#define QV_ISC_EXEC_FORM_SLOTS                                                                           \
    QV_TEST_EXEC_FORM_FIRST_SLOTS                                                                        \
    virtual void OnShowCommand();                                                                        \
    virtual void OnShowOutput();                                                                         \
    virtual void OnDetails();                                                                            \
    virtual void OnOperation();                                                                          \
    QV_TEST_EXEC_FORM_OPTION_SLOTS                                                                       \
    virtual void OnAllTaps();                                                                            \
    virtual void OnStopConcErr();                                                                        \
    virtual void OnStopCRCErr();                                                                         \
    virtual void OnNoExec();                                                                             \
    virtual void OnInfraOperation();

// Their empty bodies, all but OnOK's: what OK does on the bare form is each form's own.
#define QV_ISC_EXEC_FORM_EMPTY_SLOTS(Form)                                                               \
    void Form::OnCancel() {}                                                                             \
    QV_TEST_EXEC_FORM_FIRST_EMPTY_SLOTS(Form)                                                            \
    void Form::OnShowCommand() {}                                                                        \
    void Form::OnShowOutput() {}                                                                         \
    void Form::OnDetails() {}                                                                            \
    void Form::OnOperation() {}                                                                          \
    QV_TEST_EXEC_FORM_OPTION_EMPTY_SLOTS(Form)                                                           \
    void Form::OnAllTaps() {}                                                                            \
    void Form::OnStopConcErr() {}                                                                        \
    void Form::OnStopCRCErr() {}                                                                         \
    void Form::OnNoExec() {}                                                                             \
    void Form::OnInfraOperation() {}
