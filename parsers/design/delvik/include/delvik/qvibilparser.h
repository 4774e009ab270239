// BIL parser object: component lines and the bypass ("BP"), program ("BG") and "BB" entries of a
// BIL file.
#ifndef DELVIK_QVIBILPARSER_H
#define DELVIK_QVIBILPARSER_H

#include "delvik/qvidifrecords.h"

#include <QtCore/QStringList>

// A "BB" entry.
class QV_AUXPARSER_VISIBLE qviBilBoth
{
public:
    virtual const QString &name() const = 0;
    virtual const QString &firstName() const = 0;
    virtual bool hasName() const = 0;
    virtual bool isCell() const = 0;
    virtual bool isInstance() const = 0;

protected:
    ~qviBilBoth() = default;
};

// A "BP" entry. Modes: 1 "HIGHZ", 2 "BYPASS", 3 a named instruction.
class QV_AUXPARSER_VISIBLE qviBilBypass
{
public:
    virtual int mode() const = 0;
    virtual const QString &name() const = 0;
    virtual const QString &firstName() const = 0;
    virtual const QString &instruction() const = 0;
    virtual bool hasName() const = 0;
    virtual bool isCell() const = 0;
    virtual bool isInstance() const = 0;
    virtual bool isMode(int mode) const = 0;
    virtual bool isInstruction(const QString &text) const = 0;

protected:
    ~qviBilBypass() = default;
};

// A "BG" entry. Program types: 1 ISC, 2 RXM; the index is the number after the three letters.
class QV_AUXPARSER_VISIBLE qviBilProgram
{
public:
    virtual const QString &name() const = 0;
    virtual const QString &firstName() const = 0;
    virtual bool hasName() const = 0;
    virtual bool isCell() const = 0;
    virtual bool isInstance() const = 0;
    virtual const QString &parameter() const = 0;
    virtual const QString &subParameter() const = 0;
    virtual int programType() const = 0;
    virtual int programIndex() const = 0;
    virtual bool isProgramType(int type) const = 0;
    virtual bool isProgramIndex(int index) const = 0;
    virtual bool hasParameter() const = 0;
    virtual bool hasSubParameter() const = 0;

protected:
    ~qviBilProgram() = default;
};

typedef qvAuxNode<qviBilBoth> qviBilBothNode;
typedef qvAuxNode<qviBilBypass> qviBilBypassNode;
typedef qvAuxNode<qviBilProgram> qviBilProgramNode;

class qviBilBothList : public QList<qviBilBoth *>
{
};

class qviBilBypassList : public QList<qviBilBypass *>
{
};

class qviBilProgramList : public QList<qviBilProgram *>
{
};

class QV_AUXPARSER_VISIBLE QViBilParser : public QViAuxParser
{
public:
    // Reads and checks a BIL file and appends its entries; true when no error was found.
    virtual bool parse(const QString &fileName) = 0;
    virtual bool hasVersion() const = 0;
    virtual QStringList::const_iterator messagesBegin() const = 0;
    virtual QStringList::const_iterator messagesEnd() const = 0;
    virtual int messageCount() const = 0;
    virtual qviDifItemNode itemsBegin() const = 0;
    virtual qviDifItemNode itemsEnd() const = 0;
    virtual int itemCount() const = 0;
    virtual qviBilBypassNode bypassesBegin() const = 0;
    virtual qviBilBypassNode bypassesEnd() const = 0;
    virtual int bypassCount() const = 0;
    virtual qviBilProgramNode programsBegin() const = 0;
    virtual qviBilProgramNode programsEnd() const = 0;
    virtual int programCount() const = 0;
    virtual qviBilBothNode bothsBegin() const = 0;
    virtual qviBilBothNode bothsEnd() const = 0;
    virtual int bothCount() const = 0;

protected:
    ~QViBilParser() = default;
};

#endif // DELVIK_QVIBILPARSER_H
