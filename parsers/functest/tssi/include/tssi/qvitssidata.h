// The SDF/SLF data object of lanthor as the host sees it: the records of SDF nets and SLF
// statements, whose fields the host reads and writes directly, and the interface QViTssiData,
// whose operations the host calls by their place in the table.
//
// The order of the record fields and of the 52 operations is part of the interface; never change
// it. The object is created by CreateQVTssiData and deleted only through destroy().
#ifndef TSSI_QVITSSIDATA_H
#define TSSI_QVITSSIDATA_H

#include <qviauxparser.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QVApplication;

// One net (signal) of an SDF file.
class QV_AUXPARSER_VISIBLE SdfNet
{
public:
    enum : quint32 { Input = 0x1, Output = 0x2, ReadFromFile = 0x4 };

    SdfNet(const QString &boardName, const QString &netName, qint32 netIndex, bool input, bool output)
        : name(netName), board(boardName), index(netIndex),
          flags(ReadFromFile | (input ? Input : 0u) | (output ? Output : 0u))
    {
    }

    QString name;
    QString board;    // null for nets of files without version 2.0
    QString comment;  // written after "#" at the end of the net's line
    qint32 index = 0; // position of the net's value in the vectors, from 1
    qint32 partner = 0; // 1-based index of the complementary net, 0 = none (set by the host)
    quint32 flags = 0;
};

// The values of one vector line.
class QV_AUXPARSER_VISIBLE SlfVector
{
public:
    SlfVector(qint32 vectorNumber, qint32 vectorId, const QString &vectorValues)
        : number(vectorNumber), id(vectorId), values(vectorValues)
    {
    }

    qint32 number = 0; // running number of the vector line in the file, from 1
    qint32 id = 0;     // vector id written in the file
    QString values;    // one character per signal position, upper case
};

// One statement of an SLF file: a vector, a WAIT, the start or the end of a LOOP, or a comment line.
class QV_AUXPARSER_VISIBLE SlfStatement
{
public:
    enum : quint32 {
        Vector = 0x0001,
        Wait = 0x0002,
        Loop = 0x0004,
        StopOnError = 0x0008,
        StopOnNoError = 0x0010,
        EndLoop = 0x0020,
        Duplicate = 0x1000,
        Excluded = 0x2000,
        Expanded = 0x4000
    };

    explicit SlfStatement(SlfVector *statementVector = nullptr)
        : vector(statementVector), flags(statementVector ? Vector : 0u)
    {
    }
    // A copy holds a copy of the vector: every statement owns its vector.
    SlfStatement(const SlfStatement &other)
        : waitTime(other.waitTime), waitUnit(other.waitUnit), loopCount(other.loopCount),
          vector(other.vector ? new SlfVector(*other.vector) : nullptr), flags(other.flags),
          comment(other.comment)
    {
    }
    SlfStatement &operator=(const SlfStatement &) = delete;
    ~SlfStatement() { delete vector; }

    quint32 waitTime = 0;
    qint32 waitUnit = 0; // 1 NS, 2 US, 3 MS, 4 S, 5 TCK
    qint64 loopCount = 0;
    SlfVector *vector = nullptr; // owned
    quint32 flags = 0;
    QString comment;
};

// The lists of the object. The object owns the records in them (see the operations below).
typedef QList<SdfNet *> SdfNetList;
typedef QList<SlfStatement *> SlfStatementList;

class QV_AUXPARSER_VISIBLE QViTssiData : public QViAuxParser
{
public:
    // 0 queryInterface: the object for "QViTssiData", else null. 1 destroy.

    virtual QStringList::const_iterator messagesBegin() const = 0;             // 2
    virtual QStringList::const_iterator messagesEnd() const = 0;               // 3
    virtual void setNoSdfVersion() = 0;                                         // 4
    virtual void setSdfVersion101() = 0;                                        // 5
    virtual void setSdfVersion20() = 0;                                         // 6
    virtual bool hasNoSdfVersion() const = 0;                                   // 7
    virtual bool isSdfVersion101() const = 0;                                   // 8
    virtual bool isSdfVersion20() const = 0;                                    // 9
    virtual void addDeviceUnderTest(const QString &board, const QString &device) = 0; // 10
    virtual bool readSdf(const QString &fileName) = 0;                          // 11
    virtual bool writeSdf(const QString &fileName) = 0;                         // 12
    virtual bool isSdfValid() const = 0;                                        // 13
    virtual bool isSdfRead() const = 0;                                         // 14
    virtual unsigned netCount() const = 0;                                      // 15
    virtual void appendNet(SdfNet *net) = 0;                                    // 16
    virtual SdfNetList::const_iterator netsBegin() const = 0;                   // 17
    virtual SdfNetList::const_iterator netsEnd() const = 0;                     // 18
    virtual SdfNet *netAt(unsigned position) = 0;                               // 19
    virtual bool readSlf(const QString &fileName) = 0;                          // 20
    virtual bool writeSlf(const QString &fileName) = 0;                         // 21
    virtual bool isSlfValid() const = 0;                                        // 22
    virtual bool isSlfRead() const = 0;                                         // 23
    virtual qint32 vectorWidth() const = 0;                                     // 24
    virtual void setVectorWidth(qint32 width) = 0;                              // 25
    virtual char driveState(char value) const = 0;                              // 26
    virtual char expectState(char value) const = 0;                             // 27
    virtual char strictDriveState(char value) const = 0;                        // 28
    virtual char strictExpectState(char value) const = 0;                       // 29
    virtual bool sameVectorValues(const QString &values, const SlfVector *vector) const = 0; // 30
    virtual bool isDriveValue(char value) const = 0;                            // 31
    virtual bool isExpectValue(char value) const = 0;                           // 32
    virtual bool isUndeterminedValue(char value) const = 0;                     // 33
    virtual bool isHighImpedanceValue(char value) const = 0;                    // 34
    virtual QString waitUnitName(qint32 unitCode) const = 0;                    // 35
    virtual qint32 waitUnitCode(const QString &unitName) const = 0;             // 36
    virtual SlfStatementList::const_iterator statementsBegin() const = 0;       // 37
    virtual SlfStatementList::const_iterator statementsEnd() const = 0;         // 38
    // Appends copies of the other object's statements (and their vectors).
    virtual void appendStatementsOf(QViTssiData *other) = 0;                    // 39
    virtual void appendStatement(SlfStatement *statement) = 0;                  // 40
    virtual void clearStatements() = 0;                                         // 41
    virtual unsigned statementCount() const = 0;                                // 42
    virtual bool hasNoStatements() const = 0;                                   // 43
    virtual void setStatementsAutoDelete(bool on) = 0;                          // 44
    virtual void expandVectors() = 0;                                           // 45
    virtual qint32 numberVectors() = 0;                                         // 46
    virtual void markDuplicateVectors() = 0;                                    // 47
    virtual bool renameBoards(const QString &sdfFileName, const QStringList &oldNames,
                              const QStringList &newNames, bool *writeFailed) = 0; // 48
    virtual bool removeBoards(const QString &sdfFileName, const QStringList &boardNames,
                              bool *writeFailed) = 0;                           // 49
    virtual bool renameDevices(const QString &sdfFileName, const QStringList &boards,
                               const QStringList &oldNames, const QStringList &newNames,
                               bool *writeFailed) = 0;                          // 50
    virtual bool removeDevices(const QString &sdfFileName, const QStringList &boards,
                               const QStringList &deviceNames, bool *writeFailed) = 0; // 51

protected:
    QViTssiData() = default;
    ~QViTssiData() = default;
};

// The library's one export. The record may be null when renameDevices and removeDevices are
// never used.
extern "C" typedef QViTssiData *(*CreateQVTssiDataFunction)(QVApplication *application);

#endif // TSSI_QVITSSIDATA_H
