#include "pldetailsdlg.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <qvprompter/prompter.h>

#include <QtGlobal>

void QVPldDetailsNotice(const QString& caption, const QString& text)
{
    QVPrompter::information(nullptr, caption, text);
}

void registerDetailsHelp(const QString& moduleName, QWidget* dialog)
{
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(moduleName, QStringLiteral("Details Dialog"), dialog);
}

DetailsForm::DetailsForm(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setupUi(this);
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("DetailsForm"));
    setModal(modal);
    languageChange();
    resize(minimumSizeHint().expandedTo(QSize(349, 474)));
}

void DetailsForm::OnOK()
{
    qWarning("DetailsForm::OnOK(): Not implemented yet");
}

void DetailsForm::OnCancel()
{
    qWarning("DetailsForm::OnCancel(): Not implemented yet");
}

void DetailsForm::OnAddDevices()
{
    qWarning("DetailsForm::OnAddDevices(): Not implemented yet");
}

void DetailsForm::OnRemoveDevices()
{
    qWarning("DetailsForm::OnRemoveDevices(): Not implemented yet");
}

void DetailsForm::OnAddProcs()
{
    qWarning("DetailsForm::OnAddProcs(): Not implemented yet");
}

void DetailsForm::OnRemoveProcs()
{
    qWarning("DetailsForm::OnRemoveProcs(): Not implemented yet");
}

void DetailsForm::OnOperation()
{
    qWarning("DetailsForm::OnOperation(): Not implemented yet");
}

void DetailsForm::OnDevicesIncluded()
{
    qWarning("DetailsForm::OnDevicesIncluded(): Not implemented yet");
}

void DetailsForm::languageChange()
{
    retranslateUi(this);
}

ZUVPlayerDetailsDlg::ZUVPlayerDetailsDlg(QVPldDeviceSource* source, const QStringList& includedDevices,
                                         const QString& action, const ProcList& includedProcs,
                                         const ProcList& excludedProcs, const QString& moduleName)
    : DetailsForm(nullptr, "DetailsForm", false), m_source(source), m_includedDevices(includedDevices), m_action(action)
{
    m_procs.included = includedProcs;
    m_procs.excluded = excludedProcs;
    if (m_source)
        m_allDevices = m_source->getDeviceList();
    showDevices();
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(moduleName, QStringLiteral("Details Dialog"), this);
}

ZUVPlayerDetailsDlg::ZUVPlayerDetailsDlg(std::unique_ptr<QVPldDeviceSource> source, const QStringList& includedDevices,
                                         const QString& action, const ProcList& includedProcs,
                                         const ProcList& excludedProcs, const QString& moduleName)
    : ZUVPlayerDetailsDlg(source.get(), includedDevices, action, includedProcs, excludedProcs, moduleName)
{
    m_ownedSource = std::move(source);
}

void ZUVPlayerDetailsDlg::showDevices()
{
    DevicesIncluded->clear();
    DevicesExcluded->clear();
    for (const QString& device : std::as_const(m_allDevices))
        (m_includedDevices.contains(device) ? DevicesIncluded : DevicesExcluded)->addItem(device);
    initActions();
}

void ZUVPlayerDetailsDlg::initActions()
{
    QStringList devices;
    for (const QString& device : std::as_const(m_allDevices))
        if (m_includedDevices.contains(device))
            devices.append(device);
    QStringList actions;
    // A source that cannot name the actions of chosen devices has said why; the actions and
    // procedures shown stay as they were.
    if (m_source && !m_source->getActionList(devices, actions) && !devices.isEmpty())
        return;
    // Filling the list would run OnOperation for its first entry before the stored action is chosen.
    Operation->blockSignals(true);
    Operation->clear();
    Operation->addItems(actions);
    if (!m_action.isEmpty() && actions.contains(m_action))
        Operation->setCurrentIndex(actions.indexOf(m_action));
    Operation->blockSignals(false);
    OnOperation();
}

void ZUVPlayerDetailsDlg::OnOperation()
{
    m_action = Operation->currentText();
    initProcedureLists();
}

void ZUVPlayerDetailsDlg::initProcedureLists()
{
    QStringList actions;
    for (int i = 0; i < Operation->count(); ++i)
        actions.append(Operation->itemText(i));
    m_procs.initProcedureLists(actions, m_source);
    showActionProcedures();
}

void ZUVPlayerDetailsDlg::showActionProcedures()
{
    m_procs.showActionProcedures(Operation->currentText(), ProceduresIncluded, ProceduresExcluded);
}

void ZUVPlayerDetailsDlg::OnAddDevices()
{
    for (const QListWidgetItem* item : DevicesExcluded->selectedItems())
        m_includedDevices.append(item->text());
    showDevices();
}

void ZUVPlayerDetailsDlg::OnRemoveDevices()
{
    for (const QListWidgetItem* item : DevicesIncluded->selectedItems())
        m_includedDevices.removeAll(item->text());
    showDevices();
}

void ZUVPlayerDetailsDlg::OnAddProcs()
{
    m_procs.moveSelected(ProceduresExcluded, Operation->currentText(), true);
    showActionProcedures();
}

void ZUVPlayerDetailsDlg::OnRemoveProcs()
{
    m_procs.moveSelected(ProceduresIncluded, Operation->currentText(), false);
    showActionProcedures();
}

void ZUVPlayerDetailsDlg::OnDevicesIncluded()
{
    RemoveDevices->setEnabled(DevicesIncluded->selectedItems().size() < DevicesIncluded->count());
}
