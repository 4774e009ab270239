// The details dialogs of the PLD JEDEC, SVF and STAPL programs: runpld's form and details logic
// over the application record (devices "board:part", the record's actions and procedure options),
// each with its record class, procedure record, texts and notices.
#pragma once

#include <pldetailsdlg.h>

#include <QString>
#include <QStringList>

class QViApplication;

// The record of a details dialog as its device source: the wrong-record notice (under caption)
// when the record is not of the required class and devices are included.
class QVPldRecordSource : public QVPldDeviceSource {
public:
    QVPldRecordSource(QViApplication* application, bool requiredClass, const QString& caption,
                      const QString& wrongRecordNotice);
    QStringList getDeviceList() const override;
    bool getActionList(const QStringList& devices, QStringList& actions) override;
    bool getActionProcedureList(const QString& action, QVPldProgramOptionList& procedures) override;
    // The record's names of the devices that name a part of it, empty names left out.
    static QStringList partNames(QViApplication* application, const QStringList& partIds);

private:
    class QVPldProgramBase* m_record;
    bool m_required;
    QString m_caption;
    QString m_notice;
};

class RXMProgramDetailsDlg : public QVPldDetailsDlg<RXMProc> {
public:
    RXMProgramDetailsDlg(QViApplication* application, const QStringList& includedDevices, const QString& action,
                         const RXMProcList& included, const RXMProcList& excluded);
    QStringList getIncludedPartNames() const { return QVPldRecordSource::partNames(m_application, getIncludedPartIds()); }

private:
    QViApplication* m_application;
};

class SVFProgramDetailsDlg : public QVPldDetailsDlg<SVFProc> {
public:
    SVFProgramDetailsDlg(QViApplication* application, const QStringList& includedDevices, const QString& action,
                         const SVFProcList& included, const SVFProcList& excluded);
    QStringList getIncludedPartNames() const { return QVPldRecordSource::partNames(m_application, getIncludedPartIds()); }

private:
    QViApplication* m_application;
};

class STAPLProgramDetailsDlg : public QVPldDetailsDlg<STAPLProc> {
public:
    STAPLProgramDetailsDlg(QViApplication* application, const QStringList& includedDevices, const QString& action,
                           const STAPLProcList& included, const STAPLProcList& excluded);
    QStringList getIncludedPartNames() const { return QVPldRecordSource::partNames(m_application, getIncludedPartIds()); }

private:
    QViApplication* m_application;
};
