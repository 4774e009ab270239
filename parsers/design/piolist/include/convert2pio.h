// Parallel-I/O conversion lists.
//
// A caller turns chosen parts into parallel I/O: their access lines then name a parallel-I/O device
// and pin instead of a TAP, a cell or a part pin. The list says which parts (devices) to convert and,
// per part, which of its pins become which parallel-I/O pin numbers. Readers fill such a list with
// the devices and pins they know; the caller completes it and hands it back for the conversion.
#ifndef QV_CONVERT2PIO_H
#define QV_CONVERT2PIO_H

#include <QtCore/QList>
#include <QtCore/QString>

// One pin of a device to convert.
class Convert2PIOPin
{
public:
    Convert2PIOPin() = default;
    explicit Convert2PIOPin(const QString &pin) : pinId(pin) {}

    bool operator==(const Convert2PIOPin &other) const = default;

    QString pinId;        // pin text of a TAP line, or the cell number in decimal for a parallel line
    QString pioPinNumber; // parallel-I/O pin number in decimal
    QString pinRemark;    // remark written after the converted line
};

// One device (part) of the conversion list.
class Convert2PIODevice
{
public:
    // deviceFlags bits: the part is already a parallel-I/O device; the part is to be converted.
    enum Flag { IsParallelIO = 1, Convert = 2 };

    Convert2PIODevice() = default;
    Convert2PIODevice(const QString &part, int flags) : partName(part), deviceFlags(flags) {}

    bool operator==(const Convert2PIODevice &other) const = default;

    QList<Convert2PIOPin> pins;
    QString reservedText1; // constructed empty; no reader or writer uses it
    QString reservedText2; // constructed empty; no reader or writer uses it
    QString partName;      // the part that the device stands for
    int deviceFlags = 0;
};

typedef QList<Convert2PIODevice> Convert2PIOList;

#endif // QV_CONVERT2PIO_H
