// QVFolvaneParser: reads FOLVANE files, CCSI files and IMX-UBoot images into commands and header
// values, and writes FOLVANE and CCSI text.
#ifndef QVFOLVANEPARSER_H
#define QVFOLVANEPARSER_H

#include "folvane/qvifolvaneparser.h"
#include "qvfolvanecommand.h"

#include <kelmont/qvidentifiers.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

// Keeps what a read yields in one object: a command list, a symbol table and a set of header
// values, beside an error text and option bits. The readers fill this shared state and return a
// count or a success flag, after which the caller walks the commands with firstCommand and
// nextCommand or asks for single header values. The walk uses the one current position of the
// list, so two walks over the same parser cannot run side by side.
struct QVFolvaneSymbol
{
    QString name;
    QString value;
};

// The commands of a parser in file order, with a current position (-1: none).
class QVFolvaneCommandList
{
public:
    QList<QVFolvaneCommand *> items;
    qsizetype current = -1;
};

class QVFolvaneParser : public QViFolvaneParser
{
public:
    // Each value is a single bit, so several options can be held together in m_options.
    enum Option : quint32 { ErrorShowsFile = 0x1, ErrorShowsLine = 0x2, KeepEmptyLines = 0x4 };

    QVFolvaneParser();
    virtual ~QVFolvaneParser(); // after the interface slots
    // The list holds raw command pointers, so a copied parser would share its commands with the
    // first one.
    QVFolvaneParser(const QVFolvaneParser &) = delete;
    QVFolvaneParser &operator=(const QVFolvaneParser &) = delete;

    void *queryInterface(const QString &name) override;
    void destroy() override;
    // Hand the result back through deleteCommand of the same parser. Parsing an Init line also
    // changes the core, board and device values of the parser itself.
    QViFolvaneCommand *parseLine(const QString &line) override;
    void deleteCommand(QViFolvaneCommand *&command) override;
    quint32 parseFile(const QString &fileName, bool *error) override;
    bool isTextFile(const QString &fileName) override;
    quint32 readFolvane(const QString &fileName, bool *error) override;
    quint32 parseStream(QTextStream *stream, bool *error) override;
    bool isImxUBootFile(const QString &fileName) override;
    // A refused image gives 0, sets the error flag and leaves the command list empty, even if an
    // earlier read had filled it. The error pointer may be null.
    quint32 readImxUBoot(const QString &fileName, bool *error) override;
    void setErrorShowsFile(bool on) override;
    void setErrorShowsLine(bool on) override;
    void setKeepEmptyLines(bool on) override;
    void clear() override;
    QViFolvaneCommand *firstCommand() override;
    QViFolvaneCommand *nextCommand() override;
    QViFolvaneCommand *currentCommand() override;
    qint32 findCommand(QViFolvaneCommand *command) override;
    bool hasError() override;
    const QString &errorText() override;
    quint32 maxDisplayNameLength() override;
    bool hasSections() override;
    void clearValueList() override;
    void addSymbol(const QString &name, const QString &value) override;
    // Header values that the file does not name keep what they had before, so use a fresh parser
    // when old values must not show through.
    bool readCcsi(const QString &fileName) override;
    QString core() override;
    QString board() override;
    QString device() override;
    QString zorl() override;
    QString design() override;
    QString test() override;
    QString tap() override;
    quint32 boardCount() override;
    quint32 dataSize() override;
    quint32 addressSize() override;
    bool writeCcsi(const QString &fileName) override;
    bool writeFolvane(const QString &fileName, bool hex, bool withComment, int nameWidth, int addressWidth,
                      int dataWidth) override;
    bool writeFolvaneAsRead(const QString &fileName) override;
    // Old and new names are paired by index up to the end of the shorter list. True means that a
    // name matched, even when writing the file then failed, which is what writeFailed tells.
    bool renameBoards(const QString &ccsiFile, const QStringList &oldNames, const QStringList &newNames,
                      bool *writeFailed) override;
    bool removeByBoard(const QString &ccsiFile, const QStringList &boards, bool *removed) override;
    bool renameParts(const QString &ccsiFile, const QStringList &boards, const QStringList &oldParts,
                     const QStringList &newParts, bool *writeFailed) override;
    bool removeByPart(const QString &ccsiFile, const QStringList &boards, const QStringList &devices,
                      bool *removed) override;
    const QString &fileName() override;

    // Used by the commands and the readers of this library.
    quint32 options() const { return m_options; }
    const QString &currentFileName() const { return m_fileName; }
    // The value of the first symbol named name (exactly), or null when there is none.
    const QString *symbolValue(const QString &name) const;
    // What an Init call gives: the core, board and device header values.
    void setInitValues(const QString &core, const QString &board, const QString &device);

private:
    struct ReadState;
    QVFolvaneCommand *parseOneLine(const QString &line, ReadState *state);
    void clearFields();
    void clearCommands();
    void append(QVFolvaneCommand *command);
    void setOption(quint32 option, bool on);
    void setErrorText(const QString &text) { m_errorText = text; }
    bool writeText(const QString &fileName, bool asRead, bool hex, bool withComment, int nameWidth,
                   int addressWidth, int dataWidth);
    bool removeCcsi(const QString &ccsiFile, bool *removed);

    QString m_fileName;
    QString m_errorText;
    QVFolvaneCommandList m_commands;
    QList<QVFolvaneSymbol> m_symbols;
    // Maps a name to its index in m_symbols, for the first symbol of that name. The indices are
    // tied to that list, so the two have to be emptied together.
    QHash<QString, qsizetype> m_firstSymbol;
    QVPartIdentifier m_partIdentifier;
    QString m_core;
    QString m_zorl;
    QString m_design;
    QString m_test;
    QString m_tap;
    quint32 m_boardCount = 0;
    // Both sizes stay at 64 after a CCSI read that names no size and no known core.
    quint32 m_dataSize = 64;
    quint32 m_addressSize = 64;
    quint32 m_options = 0;
};

#endif // QVFOLVANEPARSER_H
