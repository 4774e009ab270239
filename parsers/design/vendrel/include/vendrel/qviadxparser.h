// ADX parser object: the adapter cross-reference (UUT pin to adapter pin, without boards), with the
// exchange of adapter devices and pins through a parallel-I/O conversion list.
#ifndef VENDREL_QVIADXPARSER_H
#define VENDREL_QVIADXPARSER_H

#include "convert2pio.h"
#include "vendrel/qviadpparser.h"

class QV_AUXPARSER_VISIBLE QViAdxParser : public QViAuxParser
{
public:
    // Reads an ADX file, adding its entries, and rebuilds the connection list. False on any error.
    virtual bool parse(const QString &fileName) = 0;
    // Writes what the object holds, with the renamings of convertToParallelIO.
    virtual bool write(const QString &fileName) = 0;
    virtual void addConnection(const QVAdpConnection &connection) = 0;
    virtual void setConnections(const QList<QVAdpConnection> &connections) = 0;
    virtual void getConnections(QList<QVAdpConnection> &connections) = 0;
    virtual bool hasEntries() = 0;
    // One device per adapter device name, in order of first use (the list is emptied first).
    virtual bool extractAdapterDeviceList(Convert2PIOList &list) = 0;
    // Appends the adapter pins of each entry to the list's device of that name.
    virtual bool extractAdapterPinList(Convert2PIOList &list) = 0;
    virtual bool extractAdapterDeviceAndPinList(Convert2PIOList &list) = 0;
    // Renames the adapter devices and pins of the entries whose device the list marks for
    // conversion; the next write writes the result.
    virtual bool convertToParallelIO(const Convert2PIOList &list) = 0;

protected:
    ~QViAdxParser() = default;
};

#endif // VENDREL_QVIADXPARSER_H
