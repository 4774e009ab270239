// MIF ("Live Models") parser object: models in model groups, each model a package whose pin pairs
// are joined by one of four separators.
#ifndef DELVIK_QVIMIFPARSER_H
#define DELVIK_QVIMIFPARSER_H

#include "delvik/qvidifrecords.h"

#include <QtCore/QStringList>

class QV_AUXPARSER_VISIBLE QViMifParser : public QViAuxParser
{
public:
    // Reads and checks a MIF file and appends its models; true when no error was found.
    virtual bool parse(const QString &fileName) = 0;
    // A new, independent object with copies of the version, file name, messages and every model
    // with its pin pairs; null when memory runs out. Delete it with destroy().
    virtual QViMifParser *clone() const = 0;
    virtual bool hasVersion() const = 0;
    virtual QStringList::const_iterator messagesBegin() const = 0;
    virtual QStringList::const_iterator messagesEnd() const = 0;
    virtual int messageCount() const = 0;
    virtual qviDifPackageNode itemsBegin() const = 0;
    virtual qviDifPackageNode itemsEnd() const = 0;
    virtual qviDifPackage *findModel(const QString &name) const = 0;
    virtual qviDifPackage *findModel(const QString &firstName, const QString &name) const = 0;
    virtual int itemCount() const = 0;
    virtual qviDifPackage *findModelByName(const QString &name) const = 0;
    // firstModel() sets the current position to the first model and returns it; nextModel() moves
    // on and returns the next one; both return null past the end. Finding and itemsBegin() leave
    // the position alone.
    virtual qviDifPackage *firstModel() = 0;
    virtual qviDifPackage *nextModel() = 0;

protected:
    ~QViMifParser() = default;
};

#endif // DELVIK_QVIMIFPARSER_H
