#include "qvplddetailsdialogs.h"

#include <istorn/qvpldprogram.h>

#include <QCoreApplication>

#include <memory>

namespace {

QString notice(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

template <class Record>
std::unique_ptr<QVPldDeviceSource> source(QViApplication* application, const char* caption, const char* wrong)
{
    return std::make_unique<QVPldRecordSource>(application, dynamic_cast<Record*>(application) != nullptr,
                                               QString::fromLatin1(caption), notice(wrong));
}

QVPldDetailsTexts texts(const char* caption, const char* noDevices, const char* emptyAction, const char* module)
{
    QVPldDetailsTexts t;
    t.caption = QString::fromLatin1(caption);
    t.noDevicesNotice = notice(noDevices);
    t.emptyAction = QString::fromLatin1(emptyAction);
    t.moduleName = QString::fromLatin1(module);
    return t;
}

} // namespace

QVPldRecordSource::QVPldRecordSource(QViApplication* application, bool requiredClass, const QString& caption,
                                     const QString& wrongRecordNotice)
    : m_record(dynamic_cast<QVPldProgramBase*>(application)), m_required(requiredClass), m_caption(caption),
      m_notice(wrongRecordNotice)
{
}

QStringList QVPldRecordSource::getDeviceList() const
{
    QStringList ids;
    if (m_record)
        m_record->getPldElementIdList(ids);
    return ids;
}

bool QVPldRecordSource::getActionList(const QStringList& devices, QStringList& actions)
{
    actions.clear();
    if (devices.isEmpty())
        return true;
    if (!m_required || !m_record) {
        QVPldDetailsNotice(m_caption, m_notice);
        return false;
    }
    m_record->getPldElementActionIdList(devices, actions);
    return true;
}

bool QVPldRecordSource::getActionProcedureList(const QString& action, QVPldProgramOptionList& procedures)
{
    procedures.clear();
    return m_record && m_record->getActionProcedureList(action, procedures);
}

QStringList QVPldRecordSource::partNames(QViApplication* application, const QStringList& partIds)
{
    QStringList names;
    if (const auto* record = dynamic_cast<const QVPldProgramBase*>(application))
        for (const QString& id : partIds)
            if (const QString name = record->getZorlDeviceName(id); !name.isEmpty())
                names.append(name);
    return names;
}

RXMProgramDetailsDlg::RXMProgramDetailsDlg(QViApplication* application, const QStringList& includedDevices,
                                           const QString& action, const RXMProcList& included,
                                           const RXMProcList& excluded)
    : QVPldDetailsDlg<RXMProc>(source<QVPldProgramRxm>(application, "PLD JEDEC Program", "This is NOT a JEDEC application."),
                               texts("PLD JEDEC Program", "No PLD devices included for this application.", "",
                                     "Application PLD RXM Program Plugin"),
                               includedDevices, action, included, excluded),
      m_application(application)
{
    setWindowTitle(QCoreApplication::translate("DetailsForm", "JEDEC Device Details"));
}

SVFProgramDetailsDlg::SVFProgramDetailsDlg(QViApplication* application, const QStringList& includedDevices,
                                           const QString& action, const SVFProcList& included,
                                           const SVFProcList& excluded)
    : QVPldDetailsDlg<SVFProc>(source<QVPldProgramSvf>(application, "PLD SVF Program", "This is NOT an SVF application."),
                               texts("PLD SVF Program", "No PLD devices included for this application", "Execute SVF",
                                     "Application SVF Program Plugin"),
                               includedDevices, action, included, excluded),
      m_application(application)
{
    setWindowTitle(QCoreApplication::translate("DetailsForm", "SVF Device Details"));
}

STAPLProgramDetailsDlg::STAPLProgramDetailsDlg(QViApplication* application, const QStringList& includedDevices,
                                               const QString& action, const STAPLProcList& included,
                                               const STAPLProcList& excluded)
    : QVPldDetailsDlg<STAPLProc>(source<QVProgramStapl>(application, "STAPL Program", "This is NOT a STAPL application."),
                                 texts("STAPL Program", "No STAPL devices included for this application.", "",
                                       "Application STAPL Program Plugin"),
                                 includedDevices, action, included, excluded),
      m_application(application)
{
    setWindowTitle(QCoreApplication::translate("DetailsForm", "STAPL Device Details"));
}
