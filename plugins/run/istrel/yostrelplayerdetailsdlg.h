// The details dialog of the SVF runner (YOSTRELSvfPlayerDetailsDlg) and, built from the same source
// with QV_YOSTREL_JEDEC, of the JEDEC runner (YOSTRELJedecPlayerDetailsDlg): the user picks the action
// of the PLD family and moves each action's optional procedures between the included and the excluded
// list. The family data comes from the runner's record; the execution dialog hands in its operation
// and its two lists and takes them back after OK.
#pragma once

#include "detailsform.h"
#include "yostrelplayer.h"

#include <pldprocedures.h>

#include <QString>

#ifdef QV_YOSTREL_JEDEC
using QVYostrelProc = RXMProc;
class YOSTRELJedecPlayerDetailsDlg : public DetailsForm {
#else
using QVYostrelProc = SVFProc;
class YOSTRELSvfPlayerDetailsDlg : public DetailsForm {
#endif
    Q_OBJECT
public:
    using ProcList = QVProcList<QVYostrelProc>;

    // application stays the caller's; operation: the action chosen so far.
#ifdef QV_YOSTREL_JEDEC
    YOSTRELJedecPlayerDetailsDlg(QVBuild::QVYostrelRecord* application, const QString& operation,
                                 const ProcList& included, const ProcList& excluded);
#else
    YOSTRELSvfPlayerDetailsDlg(QVBuild::QVYostrelRecord* application, const QString& operation,
                               const ProcList& included, const ProcList& excluded);
#endif

    QString getAction() const { return m_action; }
    ProcList getIncludedProcedures() const { return m_procs.included; }
    ProcList getExcludedProcedures() const { return m_procs.excluded; }

public slots:
    void OnOK() override { done(1); }
    void OnCancel() override { done(0); }
    void OnAddProcs() override;
    void OnRemoveProcs() override;
    void OnOperation() override;

protected:
    void initActions();
    void initProcedureLists();
    void showActionProcedures();

private:
    // The action of a combo box text: in the SVF runner "Execute SVF" is no action.
    static QString actionOf(const QString& text);

    QVBuild::QVYostrelRecord* m_application;
    QString m_action;
    QVProcedureLists<QVYostrelProc> m_procs;
};

#ifdef QV_YOSTREL_JEDEC
using QVYostrelDetailsDlg = YOSTRELJedecPlayerDetailsDlg;
#else
using QVYostrelDetailsDlg = YOSTRELSvfPlayerDetailsDlg;
#endif
