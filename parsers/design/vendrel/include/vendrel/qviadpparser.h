// ADP parser object: the adapter devices (grouped into TAP and PAR lists) and the connections
// between UUT pins and adapter pins of an ADP adapter file.
#ifndef VENDREL_QVIADPPARSER_H
#define VENDREL_QVIADPPARSER_H

#include "qviauxparser.h"

#include <QtCore/QList>
#include <QtCore/QString>

// One adapter device.
class QVAdpDevice
{
public:
    // Equal when board and name are equal, case-sensitively (two empty texts count as equal).
    bool operator==(const QVAdpDevice &other) const { return board == other.board && name == other.name; }

    QString board;
    QString name;
    QString type;
    int mode = 0;      // 0 none, 1 PUT_IN_BYPASS, 2 PUT_IN_EXTEST
    int tapNumber = 0; // number of the device's TAP list (from 1, in file order), -1 in a PAR list
};

// One connection between a UUT pin and an adapter pin.
class QVAdpConnection
{
public:
    QString uutBoard;
    QString uutDevice;
    QString uutPinNr;
    bool uutPinIsNumber = true;
    QString adpBoard;
    QString adpDevice;
    QString adpPinId;
    bool adpPinIsNumber = false;
};

class QV_AUXPARSER_VISIBLE QViAdpParser : public QViAuxParser
{
public:
    // Reads an ADP file into the object's model (adding to what it holds) and rebuilds the device
    // and connection lists from the whole model. False on any error; the lists then stay as they were.
    virtual bool parse(const QString &fileName) = 0;
    // Writes what the object holds: its devices, connections and flags, with the version text and
    // per-device pin-numbering keywords of the files read.
    virtual bool write(const QString &fileName) = 0;
    virtual void addDevice(const QVAdpDevice &device) = 0;
    virtual bool containsDevice(const QVAdpDevice &device) = 0;
    virtual void setDevices(const QList<QVAdpDevice> &devices) = 0;
    virtual void getDevices(QList<QVAdpDevice> &devices) = 0;
    virtual void addConnection(const QVAdpConnection &connection) = 0;
    virtual void setConnections(const QList<QVAdpConnection> &connections) = 0;
    virtual void getConnections(QList<QVAdpConnection> &connections) = 0;
    virtual void setUseBoardTypes(bool on) = 0;
    virtual bool useBoardTypes() = 0;
    virtual void setUutBoardColumn(bool on) = 0;
    virtual bool uutBoardColumn() = 0;
    virtual void setAdpBoardColumn(bool on) = 0;
    virtual bool adpBoardColumn() = 0;

protected:
    ~QViAdpParser() = default;
};

#endif // VENDREL_QVIADPPARSER_H
