// The duplicate checks of the SDF reader: the first accepted net of each name (of each board and
// name in 2.0 files) and of each index.
//
// A file of a million nets looks up a million names and indices. The table keeps no copy of a
// key: a name entry holds the net's position in the list being read and the key's 32-bit hash,
// and the key is compared with that net only when the hashes agree. Indices, which files number
// mostly from 1 up, go into a plain array while they stay below a few times the number of nets,
// and into a hash beyond that. The boards of a file are few: each board text gives one shared
// string, so the nets of a board share its characters.
#ifndef TSSI_SDFNETTABLE_H
#define TSSI_SDFNETTABLE_H

#include <tssi/qvitssidata.h>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QLatin1StringView>
#include <QtCore/QString>

#include <vector>

namespace tssi {

class SdfNetTable
{
public:
    // The table looks keys up in nets, the list the reader appends the accepted nets to (at most
    // 2^31 - 1 of them).
    explicit SdfNetTable(const SdfNetList &nets);

    // Makes room for about this many nets.
    void reserve(qsizetype nets);

    // A board and name with its hash. The board is null in files without version 2.0.
    struct NameKey
    {
        const QString *board = nullptr;
        QLatin1StringView name;
        quint32 hash = 0;
    };

    // The key of a name without a board, and of a board text and name (the key's board is the
    // one string of that text, its bytes taken as Latin-1, valid until the next key with a
    // board). The key's entry starts loading, so that the memory access overlaps with reading
    // the rest of the net's line. The name's characters must outlive the key.
    NameKey nameKey(QLatin1StringView name) const;
    NameKey nameKey(QLatin1StringView boardText, QLatin1StringView name);
    // The position of the first accepted net of the key, -1 for none.
    qsizetype findName(const NameKey &key);
    // The position of the first accepted net of this index, -1 for none.
    qsizetype findIndex(qint32 index) const;

    // Enters the net at the end of the list under its board, name and index, which the last
    // findName and findIndex looked up and did not find.
    void addLast(qint32 index);

private:
    struct NameSlot
    {
        quint32 hash = 0;     // of the key; its low bits give the slot, also after growing
        qint32 position = -1; // of the net in the list; -1 for an empty slot
    };

    void growNames();
    void growIndices(qint32 index);

    const SdfNetList &m_nets;
    quint64 m_seed;

    std::vector<NameSlot> m_names; // open addressing, linear probing, at most half full
    qsizetype m_nameCount = 0;
    quint32 m_lastHash = 0;   // of the key findName last looked up
    qsizetype m_lastSlot = 0; // the empty slot where that search ended

    std::vector<qint32> m_indices;       // position + 1 by index, 0 for none
    QHash<qint32, qint32> m_farIndices;  // position by index, for indices beyond m_indices

    NameKey key(const QString &board, quint64 boardHash, QLatin1StringView name) const;

    const QString m_noBoard;
    quint64 m_noBoardHash;
    // Each board text's string and the hash of its characters; the last one looked up.
    struct Board
    {
        QString text;
        quint64 hash = 0;
    };
    QHash<QByteArray, Board> m_boards;
    QByteArray m_lastBoardText;
    Board m_lastBoard;
};

} // namespace tssi

#endif // TSSI_SDFNETTABLE_H
