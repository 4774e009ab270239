// The I/O configuration file of an application: one section per VORA device with the 25 keys of a
// record, read and written through CIniFile; the checks and number formats the editor applies to the
// stored values; and the look-ups of the file's path and of the application's boards.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One VORA device. The fields are kept in key order (see iocKeys()).
struct IOCFileContent {
    QString board;          // Board
    QString device;         // Device
    QString configType;     // ConfigType
    QString analogVoltage;  // AnalogVoltage
    QString chan0127VoltageD;
    QString chan2850VoltageD;
    QString chan5164VoltageD;
    QString chan5760Mode;
    QString chan6164Mode;
    QString outType[8];     // Chan57OutType .. Chan64OutType
    QString voltageA[8];    // Chan57VoltageA .. Chan64VoltageA

    // The field of key index i (0 to 24, in the order of iocKeys()).
    QString& field(int i);
    const QString& field(int i) const { return const_cast<IOCFileContent*>(this)->field(i); }
    bool operator==(const IOCFileContent& o) const;
};
using IOCFileContentList = QList<IOCFileContent>;

// The 25 keys in the order they are written, and the default that reading uses for each.
const QStringList& iocKeys();
const QStringList& iocDefaults();

// Fills records from the file, one per section in the order of first appearance; false (and no
// records) when the file cannot be opened.
bool readIocFile(const QString& path, IOCFileContentList& records);
// Replaces the file with the records (sections VORA.1, VORA.2, ...). The new file is written beside
// the old one and put in its place only when complete; false, with the old file left, when it cannot
// be written, also when the old file has no write permission bits.
bool writeIocFile(const QString& path, const IOCFileContentList& records);

// The record's IOC file (full path) of an application; empty without a record.
QString iocFilePath(const QString& applicationId);
bool iocFileExists(const QString& applicationId);
// True when the application's record has a board of that id.
bool applicationHasBoard(const QString& applicationId, const QString& boardId);

// A stored value as the editor takes it: the text to use and whether the stored one was acceptable.
struct IOCCheck {
    QString text;
    bool accepted = false;
};
IOCCheck checkConfigType(const QString& text);
IOCCheck checkRangeType(const QString& text);
IOCCheck checkDigitalVoltage(const QString& text);
IOCCheck checkAnalogVoltage(const QString& text);
IOCCheck checkChannelMode(const QString& text);
IOCCheck checkOutputType(const QString& text);

// Millivolts of a voltage text brought to a multiple of 50 mV ("%d.%1d%1d%1d"; 25 mV above a
// multiple goes down).
int parseVoltage(const QString& text);
// A digital voltage rounded to 0.05 V with two decimals; a negative value gives "3.30".
QString roundVoltageText(const QString& text);

// Names of boards and devices compare exactly; a null and an empty name are alike.
bool namesMatch(const QString& a, const QString& b);

// The list operations of the plug-in's named interface on a file: true when the file was read and a
// record matched; written becomes true (never false) when the changed records were written back.
bool iocRenameBoards(const QString& path, const QStringList& oldBoards, const QStringList& newBoards, bool* written);
bool iocRemoveBoards(const QString& path, const QStringList& boards, bool* written);
bool iocRenameDevices(const QString& path, const QStringList& boards, const QStringList& oldDevices,
                      const QStringList& newDevices, bool* written);
bool iocRemoveDevices(const QString& path, const QStringList& boards, const QStringList& devices, bool* written);
