// DIF parser object: component items and resistor packs read from a DIF file.
#ifndef DELVIK_QVIDIFPARSER_H
#define DELVIK_QVIDIFPARSER_H

#include "delvik/qvidifrecords.h"

#include <QtCore/QStringList>

class QV_AUXPARSER_VISIBLE QViDifParser : public QViAuxParser
{
public:
    // Reads and checks a DIF file and appends its items and packs; true when no error was found.
    virtual bool parse(const QString &fileName) = 0;
    virtual bool hasVersion() const = 0;
    virtual QStringList::const_iterator messagesBegin() const = 0;
    virtual QStringList::const_iterator messagesEnd() const = 0;
    virtual int messageCount() const = 0;
    virtual qviDifItemNode itemsBegin() const = 0;
    virtual qviDifItemNode itemsEnd() const = 0;
    virtual int itemCount() const = 0;
    virtual qviDifPackageNode packagesBegin() const = 0;
    virtual qviDifPackageNode packagesEnd() const = 0;
    virtual qviDifPackage *findPackage(const QString &name) const = 0;
    virtual qviDifPackage *findPackage(const QString &firstName, const QString &name) const = 0;
    virtual int packageCount() const = 0;

protected:
    ~QViDifParser() = default;
};

#endif // DELVIK_QVIDIFPARSER_H
