// The details dialogs of the PLD JEDEC, SVF and STAPL programs: runpld's form and details logic
// over the application record (devices "board:part", the record's actions and procedure options),
// each with its record class, procedure record, texts and notices.
#pragma once

#include <pldetailsdlg.h>

#include <QString>
#include <QStringList>

#include <memory>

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

// The texts of one program's details dialog.
struct QVPldProgramDetailsTexts {
    const char* title;             // window title (translated in the form's context)
    const char* caption;           // of the notices
    const char* wrongRecordNotice; // the notices, translated in the general context
    const char* noDevicesNotice;
    const char* emptyAction;       // an action that counts as none, "" for none
    const char* moduleName;        // help registration
};

// What a program's details dialog is made of: the record as its device source (requiredClass:
// whether the record is of the program's record class, only then it gives actions), the texts of
// the dialog logic, the window title.
std::unique_ptr<QVPldDeviceSource> pldProgramRecordSource(const QVPldProgramDetailsTexts& texts, bool requiredClass,
                                                          QViApplication* application);
QVPldDetailsTexts pldProgramDetailsTexts(const QVPldProgramDetailsTexts& texts);
QString pldProgramDetailsTitle(const QVPldProgramDetailsTexts& texts);

// A program's details dialog over its record: the record source with the class check, the texts,
// the names of the included parts.
template <class Proc>
class QVPldProgramDetailsDlg : public QVPldDetailsDlg<Proc> {
public:
    // The record's names of the included parts, empty names left out.
    QStringList getIncludedPartNames() const
    {
        return QVPldRecordSource::partNames(m_application, this->getIncludedPartIds());
    }

protected:
    QVPldProgramDetailsDlg(const QVPldProgramDetailsTexts& texts, bool requiredClass, QViApplication* application,
                           const QStringList& includedDevices, const QString& action,
                           const QVProcList<Proc>& included, const QVProcList<Proc>& excluded)
        : QVPldDetailsDlg<Proc>(pldProgramRecordSource(texts, requiredClass, application), pldProgramDetailsTexts(texts),
                                includedDevices, action, included, excluded),
          m_application(application)
    {
        this->setWindowTitle(pldProgramDetailsTitle(texts));
    }

private:
    QViApplication* m_application;
};

class RXMProgramDetailsDlg : public QVPldProgramDetailsDlg<RXMProc> {
public:
    RXMProgramDetailsDlg(QViApplication* application, const QStringList& includedDevices, const QString& action,
                         const RXMProcList& included, const RXMProcList& excluded);
};

class SVFProgramDetailsDlg : public QVPldProgramDetailsDlg<SVFProc> {
public:
    SVFProgramDetailsDlg(QViApplication* application, const QStringList& includedDevices, const QString& action,
                         const SVFProcList& included, const SVFProcList& excluded);
};

class STAPLProgramDetailsDlg : public QVPldProgramDetailsDlg<STAPLProc> {
public:
    STAPLProgramDetailsDlg(QViApplication* application, const QStringList& includedDevices, const QString& action,
                           const STAPLProcList& included, const STAPLProcList& excluded);
};
