/*
 * Connects the shared details dialog to an application record and translates device lists into
 * part ids and part names. The names are derived in two steps: the given list is first reduced to
 * devices the record knows, then those ids are looked up as names.
 */
#include "iscprogramdetailsdlg.h"

#include <istorn/qvpldprogram.h>
#include <qvplddetailsdialogs.h>

#include <QCoreApplication>

#include <memory>

namespace {

// The record as the details dialog's device source: only an IEEE 1532 program record gives actions.
std::unique_ptr<QVPldDeviceSource> iscSource(QViApplication* application)
{
    // The cast also yields null for a null application, so that case offers no actions either.
    return std::make_unique<QVPldRecordSource>(
        application, dynamic_cast<QVPldProgramIsc*>(application) != nullptr, QStringLiteral("PLD 1532 Program"),
        QCoreApplication::translate("ISCProgramDetailsDlg", "This is NOT an ISC application"));
}

} // namespace

// The base dialog takes over the device source, while the record is only pointed to and must
// outlive this dialog, because the part queries read it again later.
ISCProgramDetailsDlg::ISCProgramDetailsDlg(QViApplication* application, const QStringList& includedDevices,
                                           const QString& action, const ProcList& includedProcedures,
                                           const ProcList& excludedProcedures)
    : ZUVPlayerDetailsDlg(iscSource(application), includedDevices, action, includedProcedures,
                          excludedProcedures, QString::fromLatin1(kIscModuleName)),
      m_application(application)
{
}

QStringList ISCProgramDetailsDlg::includedPartIds(QViApplication* application, const QStringList& includedDevices)
{
    QStringList ids;
    // Looping over the record's list, not the given one, sets the order and drops unknown devices:
    // with record parts a:1, a:2, b:1 and the given list b:1, x:9, a:1 the result is a:1, b:1.
    for (const QString& device : QVPldRecordSource(application, false, QString(), QString()).getDeviceList())
        if (includedDevices.contains(device))
            ids.append(device);
    return ids;
}

QStringList ISCProgramDetailsDlg::includedPartNames(QViApplication* application, const QStringList& includedDevices)
{
    return QVPldRecordSource::partNames(application, includedPartIds(application, includedDevices));
}

QStringList ISCProgramDetailsDlg::getIncludedPartIds() const
{
    return includedPartIds(m_application, includedDevices());
}

QStringList ISCProgramDetailsDlg::getIncludedPartNames() const
{
    return includedPartNames(m_application, includedDevices());
}
