// The details dialog of the IEEE 1532 program plug-in: which programmable devices of the application
// take part in a run, the action, and which optional procedures of each action run. It is the PLD
// details dialog (form and device logic of runpld) over the application record: the devices are the
// record's chosen parts ("board:part"), the actions and procedures are those the IEEE 1532 program
// generator offers for the included parts.
#pragma once

#include <pldetailsdlg.h>

#include <QString>
#include <QStringList>

class QViApplication;

// The module name of the plug-in's help pages (its type property "moduleName").
inline constexpr char kIscModuleName[] = "Application PLD ISC Program Plugin";

class ISCProgramDetailsDlg : public ZUVPlayerDetailsDlg {
    Q_OBJECT
public:
    // application: the record, the caller's. A record that is not an IEEE 1532 program generator
    // offers its parts but no actions: each rebuild of the actions then says so in a message box.
    ISCProgramDetailsDlg(QViApplication* application, const QStringList& includedDevices, const QString& action,
                         const ProcList& includedProcedures, const ProcList& excludedProcedures);

    QStringList getIncludedDevices() const { return includedDevices(); }
    QString getAction() const { return action(); }
    ProcList getIncludedProcedures() const { return includedProcs(); }
    ProcList getExcludedProcedures() const { return excludedProcs(); }
    // The included devices that name a part of the record, in the record's part order.
    QStringList getIncludedPartIds() const;
    // The record's names of those parts (the names the programmer knows), empty names left out.
    QStringList getIncludedPartNames() const;

    // The same two for any device list over a record (the execution dialog's own lists).
    static QStringList includedPartIds(QViApplication* application, const QStringList& includedDevices);
    static QStringList includedPartNames(QViApplication* application, const QStringList& includedDevices);

private:
    QViApplication* m_application;
};
