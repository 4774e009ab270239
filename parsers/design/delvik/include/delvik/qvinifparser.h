// NIF parser object: marks of single nets (power, ground, levels to drive, sense or assume, nets
// to remove or disconnect, pairs of equal or inverse nets) read from a NIF file.
#ifndef DELVIK_QVINIFPARSER_H
#define DELVIK_QVINIFPARSER_H

#include "delvik/qvauxnode.h"
#include "qviauxparser.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

// One statement of a NIF file: a kind and one or two net references.
//
// Kinds: 1 assume 0, 2 assume 1, 3 drive 0, 4 drive 1, 5 sense 0, 6 sense 1, 7 GND, 8 PWR,
// 9 PWRNEG, 10 PWRREF, 11 remove, 12 disconnect, 13 "=" (source equals target, one way),
// 14 EQ (equal both ways), 15 "=" NOT (source is the inverse of target).
// Forms of a reference: 1 a range (a prefix with numbers and a suffix), 2 a single name, 0 unset.
class QV_AUXPARSER_VISIBLE qviNifItem
{
public:
    virtual int kind() const = 0;
    virtual const QString &sourceName() const = 0;
    virtual const QString &sourceDevice() const = 0;
    virtual const QString &targetName() const = 0;
    virtual const QString &targetDevice() const = 0;
    // The reference as text: the range's text form when it has a range, else its name.
    virtual QString sourceText() const = 0;
    virtual QString targetText() const = 0;
    virtual int sourceForm() const = 0;
    virtual int targetForm() const = 0;
    virtual bool isKind(int kind) const = 0;
    virtual bool hasSourceName() const = 0;
    virtual bool hasSourceDevice() const = 0;
    virtual bool hasTargetName() const = 0;
    virtual bool hasTargetDevice() const = 0;
    virtual bool sourceIsRange() const = 0;
    virtual bool sourceIsName() const = 0;
    // Number of members of the source range; 0 without a range.
    virtual int sourceCount() const = 0;
    // Member i (from 0) of the range; a null string without a range or past its end.
    virtual QString sourceMember(int i) const = 0;
    virtual QString targetMember(int i) const = 0;

protected:
    ~qviNifItem() = default;
};

typedef qvAuxNode<qviNifItem> qviNifItemNode;

class QV_AUXPARSER_VISIBLE QViNifParser : public QViAuxParser
{
public:
    // Reads a NIF file and appends its items; true when neither the lexer nor the grammar found
    // an error. The messages of the last parse are in the message list.
    virtual bool parse(const QString &fileName) = 0;
    // True when the version text is set and is neither "1.0" nor "1.1".
    virtual bool isVersion2() const = 0;
    virtual QStringList::const_iterator messagesBegin() const = 0;
    virtual QStringList::const_iterator messagesEnd() const = 0;
    virtual int messageCount() const = 0;
    virtual qviNifItemNode itemsBegin() const = 0;
    virtual qviNifItemNode itemsEnd() const = 0;
    virtual int itemCount() const = 0;
    // True when the version text is set and is neither "1.0" nor "2.0".
    virtual bool hasExtendedKeywords() const = 0;

protected:
    ~QViNifParser() = default;
};

#endif // DELVIK_QVINIFPARSER_H
