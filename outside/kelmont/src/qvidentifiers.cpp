/*
 * Implements identifiers that pair a board with a part or net name, and the lists that hold them.
 * Both kinds share joinId and splitId for their text form, and both compare by board first and
 * then by name. The lists search with the identifiers' exact operator==, so names that differ in
 * case count as different entries.
 */
#include "kelmont/qvidentifiers.h"

#include <tuple>

namespace {
QString joinId(const QString& board, const QString& name)
{
    return board.isEmpty() ? name : board + QLatin1Char('.') + name;
}

// Only the first dot separates: "cpu.U1.3" gives "cpu" and "U1.3". Text without a dot is all name,
// with an empty board. A round trip through joinId therefore needs a board without dots and, when
// the board is empty, a name without dots.
std::pair<QString, QString> splitId(const QString& text)
{
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {QString(), text};
    return {text.left(dot), text.mid(dot + 1)};
}
} // namespace

QVPartIdentifier::QVPartIdentifier(const QString& board, const QString& part) : m_board(board), m_part(part) {}

QString QVPartIdentifier::toString() const
{
    return joinId(m_board, m_part);
}

QVPartIdentifier QVPartIdentifier::fromString(const QString& text)
{
    const auto [board, part] = splitId(text);
    return QVPartIdentifier(board, part);
}

bool QVPartIdentifier::renameBoardId(const QString& oldName, const QString& newName)
{
    // Renaming to the same name returns false, so true always means that the value changed.
    if (m_board != oldName || m_board == newName)
        return false;
    m_board = newName;
    return true;
}

bool QVPartIdentifier::renameId(const QString& board, const QString& oldPart, const QString& newPart)
{
    if (m_board != board || m_part != oldPart || m_part == newPart)
        return false;
    m_part = newPart;
    return true;
}

bool QVPartIdentifier::isBoardId(const QString& name, bool caseSensitive) const
{
    if (name.isEmpty() && m_board.isEmpty())
        return true;
    return caseSensitive ? name == m_board : name.toLower() == m_board.toLower();
}

bool QVPartIdentifier::operator<(const QVPartIdentifier& o) const
{
    // Uses the same two fields as operator==, so neither of two identifiers sorts before the other
    // exactly when they are equal.
    return std::tie(m_board, m_part) < std::tie(o.m_board, o.m_part);
}

QVNetIdentifier::QVNetIdentifier(const QString& board, const QString& net) : m_board(board), m_net(net) {}

QString QVNetIdentifier::toString() const
{
    return joinId(m_board, m_net);
}

QVNetIdentifier QVNetIdentifier::fromString(const QString& text)
{
    const auto [board, net] = splitId(text);
    return QVNetIdentifier(board, net);
}

bool QVNetIdentifier::operator<(const QVNetIdentifier& o) const
{
    return std::tie(m_board, m_net) < std::tie(o.m_board, o.m_net);
}

bool QVNetIdList::containsNet(const QString& board, const QString& net) const
{
    return contains(QVNetIdentifier(board, net));
}

bool QVNetIdList::appendUnique(const QVNetIdentifier& id)
{
    // Searches the whole list on each call, so the cost of an append grows with its length.
    if (contains(id))
        return false;
    append(id);
    return true;
}

QString QVDot6NetIdentifier::getNet(int number) const
{
    // Numbers start at 1 while the array starts at 0: net 7 is m_nets[6].
    return number >= 1 && number <= NetCount ? m_nets[number - 1] : QString();
}

void QVDot6NetIdentifier::setNet(int number, const QString& net)
{
    if (number >= 1 && number <= NetCount)
        m_nets[number - 1] = net;
}

bool QVPartIdList::containsPart(const QString& board, const QString& part) const
{
    return contains(QVPartIdentifier(board, part));
}

bool QVPartIdList::appendUnique(const QVPartIdentifier& id)
{
    if (contains(id))
        return false;
    append(id);
    return true;
}
