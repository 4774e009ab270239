// Identifiers of parts and nets of a project: a board id with a part or net name.
#pragma once

#include <QList>
#include <QString>

#define KELMONT_EXPORT __attribute__((visibility("default")))

class KELMONT_EXPORT QVPartIdentifier {
public:
    QVPartIdentifier() = default;
    QVPartIdentifier(const QString& board, const QString& part);
    QString getBoard() const { return m_board; }
    QString getPart() const { return m_part; }
    void setBoard(const QString& board) { m_board = board; }
    void setPart(const QString& part) { m_part = part; }
    bool isEmpty() const { return m_board.isEmpty() && m_part.isEmpty(); }
    // Renames the board id from oldName to newName when it equals oldName exactly; true when the
    // board id changed.
    bool renameBoardId(const QString& oldName, const QString& newName);
    // Renames the part id from oldPart to newPart when the board id equals board and the part id
    // equals oldPart (both exactly); true when the part id changed.
    bool renameId(const QString& board, const QString& oldPart, const QString& newPart);
    // True when name is the board id (two empty texts are equal); without caseSensitive the
    // lower-case forms are compared.
    bool isBoardId(const QString& name, bool caseSensitive) const;
    // "board.part"; a board that is empty gives the part alone.
    QString toString() const;
    // The reverse of toString(): splits at the first '.'.
    static QVPartIdentifier fromString(const QString& text);
    bool operator==(const QVPartIdentifier& o) const { return m_board == o.m_board && m_part == o.m_part; }
    bool operator!=(const QVPartIdentifier& o) const { return !(*this == o); }
    bool operator<(const QVPartIdentifier& o) const;

private:
    QString m_board;
    QString m_part;
};

class KELMONT_EXPORT QVPartIdList : public QList<QVPartIdentifier> {
public:
    QVPartIdList() = default;
    // True when the list holds a part of that board and name.
    bool containsPart(const QString& board, const QString& part) const;
    // Appends the part unless the list holds it already; true when appended.
    bool appendUnique(const QVPartIdentifier& id);
};

class KELMONT_EXPORT QVNetIdentifier {
public:
    QVNetIdentifier() = default;
    QVNetIdentifier(const QString& board, const QString& net);
    QString getBoard() const { return m_board; }
    QString getNet() const { return m_net; }
    void setBoard(const QString& board) { m_board = board; }
    void setNet(const QString& net) { m_net = net; }
    bool isEmpty() const { return m_board.isEmpty() && m_net.isEmpty(); }
    QString toString() const;
    static QVNetIdentifier fromString(const QString& text);
    bool operator==(const QVNetIdentifier& o) const { return m_board == o.m_board && m_net == o.m_net; }
    bool operator!=(const QVNetIdentifier& o) const { return !(*this == o); }
    bool operator<(const QVNetIdentifier& o) const;

private:
    QString m_board;
    QString m_net;
};

class KELMONT_EXPORT QVNetIdList : public QList<QVNetIdentifier> {
public:
    QVNetIdList() = default;
    // True when the list holds a net of that board and name.
    bool containsNet(const QString& board, const QString& net) const;
    // Appends the net unless the list holds it already; true when appended.
    bool appendUnique(const QVNetIdentifier& id);
};

// The IEEE 1149.6 identity of a net: the key of its differential (or single-ended) channel, the
// seven nets that make it up (net 1 to net 7), flag bits and the single-ended mark. An identifier
// without a key belongs to no such channel (isEmpty).
class KELMONT_EXPORT QVDot6NetIdentifier {
public:
    enum { NetCount = 7 };
    QVDot6NetIdentifier() = default;
    QString getKey() const { return m_key; }
    void setKey(const QString& key) { m_key = key; }
    // Net 1 to net 7; any other number gives a null text or is ignored.
    QString getNet(int number) const;
    void setNet(int number, const QString& net);
    unsigned int getFlags() const { return m_flags; }
    void setFlags(unsigned int flags) { m_flags = flags; }
    bool isSinglePos() const { return m_singlePos; }
    void setSinglePos(bool single) { m_singlePos = single; }
    bool isEmpty() const { return m_key.isEmpty(); }
    // Back to the empty identifier.
    void clear() { *this = QVDot6NetIdentifier(); }

private:
    QString m_key;
    QString m_nets[NetCount];
    unsigned int m_flags = 0;
    bool m_singlePos = false;
};
