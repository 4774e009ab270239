// GEN parser object: the boundary-scan chains of a board read from a GEN file, written back, and
// exchanged with a parallel-I/O conversion list.
#ifndef GEMVASK_QVIGENPARSER_H
#define GEMVASK_QVIGENPARSER_H

#include "convert2pio.h"
#include "qviauxparser.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

class QV_AUXPARSER_VISIBLE QViGenParser : public QViAuxParser
{
public:
    // Writes the data set without the devices marked as parallel I/O (and channels left without
    // devices). True on success.
    virtual bool write(const QString &fileName, const QString &generatorName, const QString &generatorVersion) = 0;
    // One device per device name of the data set (skipped ones included); the list is emptied first.
    virtual bool extractDeviceList(Convert2PIOList &list) = 0;
    // Marks the first GEN device of each list device to convert as skipped.
    virtual bool removeParallelIODevices(const Convert2PIOList &list) = 0;
    virtual bool clearRemovedDevices() = 0;
    // The TAP texts of the parallel channels and of the channels without a device left; their count.
    virtual int getFreeTapNames(QStringList &names) = 0;
    virtual bool hasData() = 0;
    virtual bool hasState() = 0;
    // Reads a GEN file, adding to the data set. True on success.
    virtual bool read(const QString &fileName) = 0;

protected:
    ~QViGenParser() = default;
};

#endif
