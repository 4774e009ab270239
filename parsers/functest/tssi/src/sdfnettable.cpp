// The SDF reader's duplicate checks: names by hash with positions into the net list, indices in
// an array while they stay dense.
#include "sdfnettable.h"

#include <QtCore/QHashFunctions>

#include <cstring>

namespace tssi {

namespace {

constexpr quint64 kMultiplier = 0x9e3779b97f4a7c15ull;

quint64 mix(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// Eight bytes at a time; names and boards are short.
quint64 hashBytes(const void *data, std::size_t size, quint64 h)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    h ^= quint64(size) * kMultiplier;
    for (; size >= 8; size -= 8, p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    if (size > 0) {
        quint64 word = 0;
        std::memcpy(&word, p, size);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    return mix(h);
}

// The hash of a board's characters, the start of its names' hashes. A null board (files without
// version 2.0) and a board of no characters are the same key part, as they are equal strings.
quint64 hashOfBoard(const QString &board, quint64 seed)
{
    return hashBytes(board.constData(), std::size_t(board.size()) * sizeof(QChar), seed);
}

// Indices below this many per accepted net (plus a start) go into the array, which so stays
// within a few bytes per net however the file numbers its nets.
constexpr qsizetype kIndicesPerNet = 4;
constexpr qsizetype kIndicesAtStart = 4096;

} // namespace

SdfNetTable::SdfNetTable(const SdfNetList &nets)
    : m_nets(nets), m_seed(QHashSeed::globalSeed()), m_noBoardHash(hashOfBoard(QString(), m_seed))
{
    m_names.resize(1024);
}

void SdfNetTable::reserve(qsizetype nets)
{
    // A guess from the file size: beyond 4M slots (32 MiB) the table grows as the nets come.
    std::size_t size = m_names.size();
    while (qsizetype(size) < 2 * nets && size < (std::size_t(1) << 22))
        size *= 2;
    if (size > m_names.size() && m_nameCount == 0)
        m_names.assign(size, NameSlot());
}

SdfNetTable::NameKey SdfNetTable::key(const QString &board, quint64 boardHash, QLatin1StringView name) const
{
    NameKey key{&board, name, quint32(hashBytes(name.data(), std::size_t(name.size()), boardHash))};
    __builtin_prefetch(&m_names[key.hash & (m_names.size() - 1)]);
    return key;
}

SdfNetTable::NameKey SdfNetTable::nameKey(QLatin1StringView name) const
{
    return key(m_noBoard, m_noBoardHash, name);
}

SdfNetTable::NameKey SdfNetTable::nameKey(QLatin1StringView boardText, QLatin1StringView name)
{
    if (m_lastBoard.text.isNull() || QLatin1StringView(m_lastBoardText) != boardText) {
        m_lastBoardText = QByteArray(boardText.data(), boardText.size());
        auto it = m_boards.find(m_lastBoardText);
        if (it == m_boards.end()) {
            const QString text(boardText);
            it = m_boards.insert(m_lastBoardText, Board{text, hashOfBoard(text, m_seed)});
        }
        m_lastBoard = it.value();
    }
    return key(m_lastBoard.text, m_lastBoard.hash, name);
}

qsizetype SdfNetTable::findName(const NameKey &key)
{
    m_lastHash = key.hash;
    const std::size_t mask = m_names.size() - 1;
    for (std::size_t slot = m_lastHash & mask;; slot = (slot + 1) & mask) {
        const NameSlot &entry = m_names[slot];
        if (entry.position < 0) {
            m_lastSlot = qsizetype(slot);
            return -1;
        }
        if (entry.hash == m_lastHash) {
            const SdfNet *net = m_nets.at(entry.position);
            if (net->board == *key.board && net->name == key.name)
                return entry.position;
        }
    }
}

qsizetype SdfNetTable::findIndex(qint32 index) const
{
    if (index >= 0 && std::size_t(index) < m_indices.size())
        return qsizetype(m_indices[std::size_t(index)]) - 1;
    return m_farIndices.value(index, -1);
}

void SdfNetTable::addLast(qint32 index)
{
    const qint32 position = qint32(m_nets.size() - 1);

    if (2 * (m_nameCount + 1) > qsizetype(m_names.size())) {
        growNames();
        const std::size_t mask = m_names.size() - 1;
        std::size_t slot = m_lastHash & mask;
        while (m_names[slot].position >= 0)
            slot = (slot + 1) & mask;
        m_lastSlot = qsizetype(slot);
    }
    m_names[std::size_t(m_lastSlot)] = NameSlot{m_lastHash, position};
    ++m_nameCount;

    if (index >= 0 && std::size_t(index) >= m_indices.size()
        && qsizetype(index) < kIndicesPerNet * m_nets.size() + kIndicesAtStart)
        growIndices(index);
    if (index >= 0 && std::size_t(index) < m_indices.size())
        m_indices[std::size_t(index)] = position + 1;
    else
        m_farIndices.insert(index, position);
}

void SdfNetTable::growNames()
{
    std::vector<NameSlot> old(m_names.size() * 2);
    old.swap(m_names);
    const std::size_t mask = m_names.size() - 1;
    for (const NameSlot &entry : old) {
        if (entry.position < 0)
            continue;
        std::size_t slot = entry.hash & mask;
        while (m_names[slot].position >= 0)
            slot = (slot + 1) & mask;
        m_names[slot] = entry;
    }
}

void SdfNetTable::growIndices(qint32 index)
{
    const std::size_t limit = std::size_t(kIndicesPerNet * m_nets.size() + kIndicesAtStart);
    const std::size_t size = std::min(std::max(m_indices.size() * 2, std::size_t(index) + 1), limit);
    m_indices.resize(size, 0);
    // Far indices the array now covers move into it.
    m_farIndices.removeIf([this, size](QHash<qint32, qint32>::iterator it) {
        if (it.key() < 0 || std::size_t(it.key()) >= size)
            return false;
        m_indices[std::size_t(it.key())] = it.value() + 1;
        return true;
    });
}

} // namespace tssi
