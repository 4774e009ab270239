// Records of the DIF, BIL and MIF readers: component items, pin pairs and packages (resistor packs
// of a DIF file, models of a MIF file), with the lists that hold them.
#ifndef DELVIK_QVIDIFRECORDS_H
#define DELVIK_QVIDIFRECORDS_H

#include "delvik/qvauxnode.h"
#include "qviauxparser.h"

#include <QtCore/QList>
#include <QtCore/QString>

// One component line. Type codes: 0 no type keyword, 1 "P", 2 "R", 3 "T", 4 "X", 5 "B", 6 "C".
// Kinds: 1 "CELL", 2 "INSTANCE".
class QV_AUXPARSER_VISIBLE qviDifItem
{
public:
    virtual int type() const = 0;
    virtual const QString &name() const = 0;
    virtual const QString &firstName() const = 0;
    virtual bool hasName() const = 0;
    virtual bool isCell() const = 0;
    virtual bool isInstance() const = 0;
    virtual bool isType(int type) const = 0;

protected:
    ~qviDifItem() = default;
};

// One pin pair. Kinds (the separator): 1 "-", 2 "=", 3 ">", 4 "~".
class QV_AUXPARSER_VISIBLE qviDifPinPair
{
public:
    virtual int kind() const = 0;
    virtual const QString &firstPin() const = 0;
    virtual const QString &secondPin() const = 0;
    virtual bool isKind(int kind) const = 0;
    virtual bool hasFirstPin() const = 0;
    virtual bool hasSecondPin() const = 0;

protected:
    ~qviDifPinPair() = default;
};

typedef qvAuxNode<qviDifPinPair> qviDifPinPairNode;

// A resistor pack of a DIF file or a model of a MIF file (which has a group).
class QV_AUXPARSER_VISIBLE qviDifPackage
{
public:
    virtual const QString &name() const = 0;
    virtual const QString &firstName() const = 0;
    virtual const QString &group() const = 0;
    virtual bool hasName() const = 0;
    virtual bool hasFirstName() const = 0;
    virtual bool hasGroup() const = 0;
    virtual qviDifPinPairNode pinPairsBegin() const = 0;
    virtual qviDifPinPairNode pinPairsEnd() const = 0;
    virtual int pinPairCount() const = 0;

protected:
    ~qviDifPackage() = default;
};

typedef qvAuxNode<qviDifItem> qviDifItemNode;
typedef qvAuxNode<qviDifPackage> qviDifPackageNode;

// The lists, in file order. The parser object that read them (pin pairs included) deletes the
// records with itself.
class qviDifItemList : public QList<qviDifItem *>
{
};

class qviDifPinPairList : public QList<qviDifPinPair *>
{
};

class qviDifPackageList : public QList<qviDifPackage *>
{
public:
    // The first package whose name equals name exactly, else null.
    virtual qviDifPackage *find(const QString &name) const = 0;
    // The first package whose first name and name equal the arguments exactly, else null.
    virtual qviDifPackage *find(const QString &firstName, const QString &name) const = 0;

protected:
    ~qviDifPackageList() = default;
};

#endif // DELVIK_QVIDIFRECORDS_H
