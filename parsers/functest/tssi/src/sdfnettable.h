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

    // The one string of a board text (its bytes taken as Latin-1).
    const QString &board(QLatin1StringView text);

    // The position of the first accepted net of this board and name, -1 for none. The board is
    // null in files without version 2.0.
    qsizetype findName(const QString &board, QLatin1StringView name);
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

    quint64 nameHash(const QString &board, QLatin1StringView name) const;
    void growNames();
    void growIndices(qint32 index);

    const SdfNetList &m_nets;
    quint64 m_seed;

    std::vector<NameSlot> m_names; // open addressing, linear probing, at most half full
    qsizetype m_nameCount = 0;
    quint32 m_lastHash = 0; // of the key findName last looked up
    qsizetype m_lastSlot = 0; // the empty slot where that search ended

    std::vector<qint32> m_indices;       // position + 1 by index, 0 for none
    QHash<qint32, qint32> m_farIndices;  // position by index, for indices beyond m_indices

    QHash<QByteArray, QString> m_boards;
    QByteArray m_lastBoardText;
    QString m_lastBoard;
};

} // namespace tssi

#endif // TSSI_SDFNETTABLE_H
