/*
 * Runs the device and action half of the PLD details dialogs. Included device keys are split
 * against the source's device list, the included devices determine the actions offered, and the
 * chosen action determines the procedures shown. A change at one level rebuilds the levels below
 * it: fillDeviceLists ends in initActions, which normally ends in OnOperation and so in the
 * derived initProcedureLists. The chosen keys and action live in members rather than in the
 * widgets, so the lists can be cleared and refilled at any time. A derived constructor must call
 * start once its procedure choices are set.
 */
#include "pldetailsdlg.h"

#include <contentwidths.h>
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
    // Without the help service the dialog simply goes unregistered.
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(moduleName, QStringLiteral("Details Dialog"), dialog);
}

DetailsForm::DetailsForm(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setupUi(this);
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("DetailsForm"));
    setModal(modal);
    languageChange();
    // The form opens at 349 by 474 at least, and larger where its layout needs it.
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

// start is not called here: it reaches the pure virtual initProcedureLists, which has an
// implementation only once the derived constructor runs.
QVPldDetailsBase::QVPldDetailsBase(QVPldDeviceSource* source, const QVPldDetailsTexts& texts,
                                   const QStringList& includedDevices, const QString& action)
    : DetailsForm(nullptr, "DetailsForm", false), m_source(source), m_texts(texts), m_includedDevices(includedDevices),
      m_action(action)
{
}

QVPldDetailsBase::QVPldDetailsBase(std::unique_ptr<QVPldDeviceSource> source, const QVPldDetailsTexts& texts,
                                   const QStringList& includedDevices, const QString& action)
    : QVPldDetailsBase(source.get(), texts, includedDevices, action)
{
    // The delegated constructor has already stored the raw pointer. Moving the unique_ptr
    // transfers ownership but not the object, so m_source stays valid as long as the dialog.
    m_ownedSource = std::move(source);
}

void QVPldDetailsBase::start()
{
    if (m_source)
        m_allDevices = m_source->getDeviceList();
    fillDeviceLists();
    registerDetailsHelp(m_texts.moduleName, this);
}

QStringList QVPldDetailsBase::getIncludedPartIds() const
{
    QStringList ids;
    // Walking the source's list gives its order and drops unknown keys: with devices A, B, C and
    // keys C, X, A the result is A, C.
    for (const QString& device : m_allDevices)
        if (m_includedDevices.contains(device))
            ids.append(device);
    return ids;
}

QString QVPldDetailsBase::currentAction() const
{
    const QString action = Operation->currentText();
    return !m_texts.emptyAction.isEmpty() && action == m_texts.emptyAction ? QString() : action;
}

QStringList QVPldDetailsBase::offeredActions() const
{
    QStringList actions;
    for (int i = 0; i < Operation->count(); ++i)
        actions.append(Operation->itemText(i));
    return actions;
}

void QVPldDetailsBase::fillDeviceLists()
{
    DevicesIncluded->clear();
    DevicesExcluded->clear();
    for (const QString& device : std::as_const(m_allDevices))
        (m_includedDevices.contains(device) ? DevicesIncluded : DevicesExcluded)->addItem(device);
    // "board:device" items are told apart by their ends: both lists show the longest whole.
    keepListItemsWhole(DevicesExcluded, DevicesIncluded);
    initActions();
}

void QVPldDetailsBase::initActions()
{
    const QStringList devices = getIncludedPartIds();
    QStringList actions;
    // Without a source the read counts as successful and leaves the action list empty.
    const bool read = !m_source || m_source->getActionList(devices, actions);
    if (devices.isEmpty()) {
        if (!m_texts.noDevicesNotice.isEmpty())
            QVPldDetailsNotice(m_texts.caption, m_texts.noDevicesNotice);
    } else if (!read) {
        // The source has said why; the actions and procedures shown stay as they were.
        return;
    }
    // Filling the list would run OnOperation for its first entry before the stored action is chosen.
    Operation->blockSignals(true);
    Operation->clear();
    Operation->addItems(actions);
    // A stored action that is no longer offered gives way to the first entry: with "Verify" stored
    // and "Erase", "Program" offered, OnOperation below stores "Erase".
    if (!m_action.isEmpty() && actions.contains(m_action))
        Operation->setCurrentIndex(actions.indexOf(m_action));
    Operation->blockSignals(false);
    // Called by hand because the blocked signals announced nothing; it brings m_action and the
    // procedure lists in line with the box.
    OnOperation();
}

void QVPldDetailsBase::OnOperation()
{
    m_action = Operation->currentText();
    initProcedureLists();
}

void QVPldDetailsBase::OnAddDevices()
{
    for (const QListWidgetItem* item : DevicesExcluded->selectedItems())
        m_includedDevices.append(item->text());
    // The rebuild deletes the list items, so it must wait until their texts have been copied.
    fillDeviceLists();
}

void QVPldDetailsBase::OnRemoveDevices()
{
    // removeAll also drops repeated entries of a key, which would otherwise keep the device
    // included.
    for (const QListWidgetItem* item : DevicesIncluded->selectedItems())
        m_includedDevices.removeAll(item->text());
    fillDeviceLists();
}

void QVPldDetailsBase::OnDevicesIncluded()
{
    // At least one device has to stay included: of three, two selected can be removed, but
    // selecting all three disables the button.
    RemoveDevices->setEnabled(DevicesIncluded->selectedItems().size() < DevicesIncluded->count());
}

ZUVPlayerDetailsDlg::ZUVPlayerDetailsDlg(QVPldDeviceSource* source, const QStringList& includedDevices,
                                         const QString& action, const ProcList& includedProcs,
                                         const ProcList& excludedProcs, const QString& moduleName)
    : QVPldDetailsDlg<ISCProc>(source, QVPldDetailsTexts{{}, {}, {}, moduleName}, includedDevices, action,
                               includedProcs, excludedProcs)
{
}

ZUVPlayerDetailsDlg::ZUVPlayerDetailsDlg(std::unique_ptr<QVPldDeviceSource> source, const QStringList& includedDevices,
                                         const QString& action, const ProcList& includedProcs,
                                         const ProcList& excludedProcs, const QString& moduleName)
    : QVPldDetailsDlg<ISCProc>(std::move(source), QVPldDetailsTexts{{}, {}, {}, moduleName}, includedDevices,
                               action, includedProcs, excludedProcs)
{
}
