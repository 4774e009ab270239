/*
 * Builds the details dialogs of three program kinds from one set of helpers. Each constructor
 * hands its table of texts and the result of a class check to the shared template, which makes a
 * device source, the dialog texts and the window title from them. The device source then answers
 * from the application record which devices, actions and procedures there are. It keeps a plain
 * pointer to that record and never deletes it, so the application must outlive the dialog.
 */
#include "qvplddetailsdialogs.h"

#include <istorn/qvpldprogram.h>

#include <QCoreApplication>

#include <memory>

namespace {

// Translates at the time of the call, so the tables below can be plain constants that exist before
// any translator is installed.
QString notice(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

// The entries follow the field order of the struct. All are plain strings, so two swapped ones
// would still compile.
const QVPldProgramDetailsTexts kRxmTexts{"JEDEC Device Details", "PLD JEDEC Program", "This is NOT a JEDEC application.",
                                         "No PLD devices included for this application.", "",
                                         "Application PLD RXM Program Plugin"};
// "Execute SVF" must match the entry that the execution dialog adds when the record has no
// actions, because that dialog passes its current operation text on as the action.
const QVPldProgramDetailsTexts kSvfTexts{"SVF Device Details", "PLD SVF Program", "This is NOT an SVF application.",
                                         "No PLD devices included for this application", "Execute SVF",
                                         "Application SVF Program Plugin"};
const QVPldProgramDetailsTexts kStaplTexts{"STAPL Device Details", "STAPL Program", "This is NOT a STAPL application.",
                                           "No STAPL devices included for this application.", "",
                                           "Application STAPL Program Plugin"};

} // namespace

std::unique_ptr<QVPldDeviceSource> pldProgramRecordSource(const QVPldProgramDetailsTexts& texts, bool requiredClass,
                                                          QViApplication* application)
{
    return std::make_unique<QVPldRecordSource>(application, requiredClass, QString::fromLatin1(texts.caption),
                                               notice(texts.wrongRecordNotice));
}

QVPldDetailsTexts pldProgramDetailsTexts(const QVPldProgramDetailsTexts& texts)
{
    return {QString::fromLatin1(texts.caption), notice(texts.noDevicesNotice), QString::fromLatin1(texts.emptyAction),
            QString::fromLatin1(texts.moduleName)};
}

QString pldProgramDetailsTitle(const QVPldProgramDetailsTexts& texts)
{
    return QCoreApplication::translate("DetailsForm", texts.title);
}

// The cast gives null for a null application or another class, and the methods below allow for
// that. The class check is kept apart: a record can list its devices and still be refused its
// actions.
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

// No devices is a success with no actions and no notice, so a wrong record stays silent until a
// device is included.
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

// The result can be shorter than partIds, so positions in the two lists need not correspond.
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
    : QVPldProgramDetailsDlg<RXMProc>(kRxmTexts, dynamic_cast<QVPldProgramRxm*>(application) != nullptr, application,
                                      includedDevices, action, included, excluded)
{
}

SVFProgramDetailsDlg::SVFProgramDetailsDlg(QViApplication* application, const QStringList& includedDevices,
                                           const QString& action, const SVFProcList& included,
                                           const SVFProcList& excluded)
    : QVPldProgramDetailsDlg<SVFProc>(kSvfTexts, dynamic_cast<QVPldProgramSvf*>(application) != nullptr, application,
                                      includedDevices, action, included, excluded)
{
}

STAPLProgramDetailsDlg::STAPLProgramDetailsDlg(QViApplication* application, const QStringList& includedDevices,
                                               const QString& action, const STAPLProcList& included,
                                               const STAPLProcList& excluded)
    : QVPldProgramDetailsDlg<STAPLProc>(kStaplTexts, dynamic_cast<QVProgramStapl*>(application) != nullptr,
                                        application, includedDevices, action, included, excluded)
{
}
