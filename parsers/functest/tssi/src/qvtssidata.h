// QVTssiData: the SDF/SLF data object that CreateQVTssiData hands the host.
#ifndef TSSI_QVTSSIDATA_H
#define TSSI_QVTSSIDATA_H

#include <tssi/qvitssidata.h>

// Holds the nets of an SDF file and the statements of an SLF file in memory, together with the
// messages that reading and writing produce. A read fills a list and sets its valid flag, and the
// matching write refuses to run while that flag is false. The rename and remove operations go
// through a full cycle on one file: read it, change the nets, and write it back only if something
// changed. Nets and statements are held by pointer and deleted with the object, which the host
// ends through destroy. Messages are shared by both formats, and a completed parse of either
// replaces them.
class QVTssiData final : public QViTssiData
{
public:
    explicit QVTssiData(QVApplication *application);

    void *queryInterface(const QString &name) override;
    void destroy() override;

    // The iterators point into the live list, so a read or write that adds or replaces messages
    // makes them unusable.
    QStringList::const_iterator messagesBegin() const override { return messages.cbegin(); }
    QStringList::const_iterator messagesEnd() const override { return messages.cend(); }
    void setNoSdfVersion() override { sdfVersion = QString(); }
    void setSdfVersion101() override { sdfVersion = QStringLiteral("1.0.1"); }
    void setSdfVersion20() override { sdfVersion = QStringLiteral("2.0"); }
    // No version means a null string, not merely an empty one, which is why setNoSdfVersion
    // assigns QString().
    bool hasNoSdfVersion() const override { return sdfVersion.isNull(); }
    bool isSdfVersion101() const override { return sdfVersion == QLatin1String("1.0.1"); }
    // Any version other than 1.0.1 counts as 2.0, so exactly one of the three version queries is
    // true at any time.
    bool isSdfVersion20() const override { return !hasNoSdfVersion() && !isSdfVersion101(); }
    void addDeviceUnderTest(const QString &board, const QString &device) override;
    bool readSdf(const QString &fileName) override;
    bool writeSdf(const QString &fileName) override;
    bool isSdfValid() const override { return sdfValid; }
    bool isSdfRead() const override { return sdfRead; }
    unsigned netCount() const override { return unsigned(nets.size()); }
    // Takes ownership: the net must come from new and must not be in the list of another object.
    // Its name and index are not checked against the nets already present.
    void appendNet(SdfNet *net) override { nets.append(net); }
    SdfNetList::const_iterator netsBegin() const override { return nets.cbegin(); }
    SdfNetList::const_iterator netsEnd() const override { return nets.cend(); }
    SdfNet *netAt(unsigned position) override;
    bool readSlf(const QString &fileName) override;
    bool writeSlf(const QString &fileName) override;
    bool isSlfValid() const override { return slfValid; }
    bool isSlfRead() const override { return slfRead; }
    qint32 vectorWidth() const override { return width; }
    void setVectorWidth(qint32 value) override { width = value; }
    char driveState(char value) const override;
    char expectState(char value) const override;
    char strictDriveState(char value) const override;
    char strictExpectState(char value) const override;
    bool sameVectorValues(const QString &values, const SlfVector *vector) const override;
    bool isDriveValue(char value) const override;
    bool isExpectValue(char value) const override;
    bool isUndeterminedValue(char value) const override;
    bool isHighImpedanceValue(char value) const override;
    QString waitUnitName(qint32 unitCode) const override;
    qint32 waitUnitCode(const QString &unitName) const override;
    SlfStatementList::const_iterator statementsBegin() const override { return statements.cbegin(); }
    SlfStatementList::const_iterator statementsEnd() const override { return statements.cend(); }
    void appendStatementsOf(QViTssiData *other) override;
    // The destructor deletes the statement whatever the auto-delete setting, so it must come from
    // new and belong to one object only.
    void appendStatement(SlfStatement *statement) override { statements.append(statement); }
    void clearStatements() override;
    unsigned statementCount() const override { return unsigned(statements.size()); }
    bool hasNoStatements() const override { return statements.isEmpty(); }
    void setStatementsAutoDelete(bool on) override { statementsAutoDelete = on; }
    void expandVectors() override;
    qint32 numberVectors() override;
    void markDuplicateVectors() override;
    bool renameBoards(const QString &sdfFileName, const QStringList &oldNames, const QStringList &newNames,
                      bool *writeFailed) override;
    bool removeBoards(const QString &sdfFileName, const QStringList &boardNames, bool *writeFailed) override;
    bool renameDevices(const QString &sdfFileName, const QStringList &boards, const QStringList &oldNames,
                       const QStringList &newNames, bool *writeFailed) override;
    bool removeDevices(const QString &sdfFileName, const QStringList &boards, const QStringList &deviceNames,
                       bool *writeFailed) override;

    // The per-name operations of the walks of renameBoards, removeBoards, renameDevices and
    // removeDevices.
    bool renameEntryName(const QString &oldName, const QString &newName);
    // Deletes the matching nets, so pointers obtained earlier from netAt or the net iterators may
    // dangle afterwards.
    bool removeEntriesByName(const QString &name);
    bool renameNCNetNames(const QString &board, const QString &oldName, const QString &newName);
    bool removeNCNetEntries(const QString &board, const QString &name);

private:
    // Private, so that outside code cannot delete the object or put it on the stack; destroy is
    // the way to end it.
    ~QVTssiData();

    // Replaces the statement list; the statements left out are destroyed when auto-delete is on.
    void replaceStatements(SlfStatementList &&replacement);
    // Takes the nets for which remove is true out of the list and destroys them.
    template <class Predicate>
    bool removeNetsIf(Predicate &&remove);
    // Writes data to the file (empty name: standard output); false with the message on failure.
    bool writeOutput(const QString &fileName, const QByteArray &data);
    QByteArray deviceUnderTestLines() const;
    // The frame of renameBoards ... removeDevices: read, walk, write back.
    template <class Walk>
    bool updateSdfFile(const QString &sdfFileName, bool *writeFailed, Walk &&walk);

    QStringList messages;
    QString sdfVersion;
    // Parallel to dutDevices: the same position in both describes one device under test.
    QStringList dutBoards;
    QStringList dutDevices;
    // Set by any attempt to read, even a failed one; sdfValid tells whether it succeeded.
    bool sdfRead = false;
    bool sdfValid = true;
    SdfNetList nets;
    bool slfRead = false;
    // Starts true, so statements appended by hand can be written without a read before.
    bool slfValid = true;
    qint32 width = 0;
    SlfStatementList statements;
    // Decides whether statements are destroyed when the list is cleared or replaced. While it is
    // off, whoever holds their pointers has to delete them.
    bool statementsAutoDelete = false;
    // Not owned, and may be null; the device operations then change nothing.
    QVApplication *application;
};

#endif // TSSI_QVTSSIDATA_H
