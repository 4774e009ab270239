#include "iscprogramdetailsdlg.h"

#include <istorn/qvpldprogram.h>
#include <qvprompter/prompter.h>

#include <QCoreApplication>

#include <memory>

namespace {

// The record as the details dialog's device source.
class IscDeviceSource : public QVPldDeviceSource {
public:
    explicit IscDeviceSource(QViApplication* application)
        : m_base(dynamic_cast<QVPldProgramBase*>(application)), m_isc(dynamic_cast<QVPldProgramIsc*>(application))
    {
    }
    QStringList getDeviceList() const override
    {
        QStringList ids;
        if (m_base)
            m_base->getPldElementIdList(ids);
        return ids;
    }
    bool getActionList(const QStringList& devices, QStringList& actions) override
    {
        actions.clear();
        if (devices.isEmpty())
            return true;
        if (!m_isc) {
            QVPrompter::information(nullptr, QStringLiteral("PLD 1532 Program"),
                                    QCoreApplication::translate("ISCProgramDetailsDlg", "This is NOT an ISC application"));
            return false;
        }
        m_isc->getPldElementActionIdList(devices, actions);
        return true;
    }
    bool getActionProcedureList(const QString& action, QVPldProgramOptionList& procedures) override
    {
        procedures.clear();
        return m_isc && m_isc->getActionProcedureList(action, procedures);
    }

private:
    QVPldProgramBase* m_base;
    QVPldProgramIsc* m_isc;
};

} // namespace

ISCProgramDetailsDlg::ISCProgramDetailsDlg(QViApplication* application, const QStringList& includedDevices,
                                           const QString& action, const ProcList& includedProcedures,
                                           const ProcList& excludedProcedures)
    : ZUVPlayerDetailsDlg(std::make_unique<IscDeviceSource>(application), includedDevices, action, includedProcedures,
                          excludedProcedures, QString::fromLatin1(kIscModuleName)),
      m_application(application)
{
}

QStringList ISCProgramDetailsDlg::includedPartIds(QViApplication* application, const QStringList& includedDevices)
{
    QStringList ids;
    for (const QString& device : IscDeviceSource(application).getDeviceList())
        if (includedDevices.contains(device))
            ids.append(device);
    return ids;
}

QStringList ISCProgramDetailsDlg::includedPartNames(QViApplication* application, const QStringList& includedDevices)
{
    QStringList names;
    const auto* record = dynamic_cast<const QVPldProgramBase*>(application);
    if (!record)
        return names;
    for (const QString& id : includedPartIds(application, includedDevices)) {
        const QString name = record->getZorlDeviceName(id);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QStringList ISCProgramDetailsDlg::getIncludedPartIds() const
{
    return includedPartIds(m_application, includedDevices());
}

QStringList ISCProgramDetailsDlg::getIncludedPartNames() const
{
    return includedPartNames(m_application, includedDevices());
}
