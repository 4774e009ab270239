/*
 * Works on its own copies of the caller's two procedure lists, so a cancelled dialog leaves the
 * caller's data as it was. The constructor stores the copies before it fills the action box,
 * because filling ends in OnOperation, which needs them. A change of action brings the lists up to
 * date for every entry of the box and then shows the current one; the add and remove slots move
 * the selected entries and show the result.
 */
#include "yostrelplayerdetailsdlg.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

namespace {

#ifdef QV_YOSTREL_JEDEC
const char kModuleName[] = "Application YOSTREL Jedec Runner Plugin";
#else
const char kModuleName[] = "Application YOSTREL Svf Runner Plugin";
#endif

} // namespace

QVYostrelDetailsDlg::
#ifdef QV_YOSTREL_JEDEC
    YOSTRELJedecPlayerDetailsDlg
#else
    YOSTRELSvfPlayerDetailsDlg
#endif
    (QVBuild::QVYostrelRecord* application, const QString& operation, const ProcList& included,
     const ProcList& excluded)
    : DetailsForm(nullptr, "DetailsForm", false), m_application(application), m_action(operation)
{
    m_procs.included = included;
    m_procs.excluded = excluded;
    initActions();
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QString::fromLatin1(kModuleName), QStringLiteral("Details Dialog"), this);
}

QString QVYostrelDetailsDlg::actionOf(const QString& text)
{
#ifndef QV_YOSTREL_JEDEC
    if (text == QLatin1String("Execute SVF"))
        return QString();
#endif
    return text;
}

void QVYostrelDetailsDlg::initActions()
{
    QStringList actions;
    if (m_application) {
#ifdef QV_YOSTREL_JEDEC
        m_application->getFamilyActions(actions);
#else
        m_application->getFam11Actions(actions);
#endif
    }
    // Filling a combo box that the user cannot edit sends neither of the two signals that run
    // OnOperation, so it runs once, below.
    Operation->clear();
    Operation->addItems(actions);
    // An action that the family data does not offer is ignored: the first entry stays current, and
    // OnOperation then replaces m_action with its text.
    if (!m_action.isEmpty() && actions.contains(m_action))
        Operation->setCurrentIndex(actions.indexOf(m_action));
    OnOperation();
}

void QVYostrelDetailsDlg::OnOperation()
{
    m_action = Operation->currentText();
    initProcedureLists();
}

void QVYostrelDetailsDlg::initProcedureLists()
{
    // The actions of all entries are passed on, not just the current one, since the two lists hold
    // the procedures of different actions side by side.
    QStringList actions;
    for (int i = 0; i < Operation->count(); ++i)
        actions.append(actionOf(Operation->itemText(i)));
    m_procs.initProcedureLists(actions, [this](const QString& action, QVPldProgramOptionList& procedures) {
        if (!m_application)
            return;
#ifdef QV_YOSTREL_JEDEC
        m_application->getFamilyActionProcedures(action, procedures);
#else
        m_application->getFam11ActionProcedures(action, procedures);
#endif
    });
    showActionProcedures();
}

void QVYostrelDetailsDlg::showActionProcedures()
{
    m_procs.showActionProcedures(actionOf(Operation->currentText()), ProceduresIncluded, ProceduresExcluded);
}

void QVYostrelDetailsDlg::OnAddProcs()
{
    m_procs.moveSelected(ProceduresExcluded, actionOf(Operation->currentText()), true);
    showActionProcedures();
}

void QVYostrelDetailsDlg::OnRemoveProcs()
{
    m_procs.moveSelected(ProceduresIncluded, actionOf(Operation->currentText()), false);
    showActionProcedures();
}
