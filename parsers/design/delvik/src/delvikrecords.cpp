/*
 * Expands net ranges into member names, formats ranges as text and fills and searches the package
 * list. A net reference passes its text, count and members on to its range when it has one. New
 * packages and pin pairs come from pools owned by the package list; the finds first bring its name
 * indexes up to date, while first() and next() move a separate current position.
 */
#include "delvikrecords.h"

#include <limits>

qint64 qvNifRange::count() const
{
    // Without numbers, or with a single number, the range stands for one net.
    if (first < 0 || last < 0)
        return 1;
    // Both numbers count, in either order: 0:7 and 7:0 each give 8. The 64-bit sum matters for
    // 0:2147483647, whose 2147483648 nets exceed a qint32.
    return qAbs(qint64(last) - qint64(first)) + 1;
}

QString qvNifRange::member(qint64 i) const
{
    if (i < 0 || i >= count())
        return QString();
    if (first < 0)
        return prefix + suffix;
    // Members rise from the lower number whatever the written order, so member 0 of "DATA 7:0" is
    // DATA0.
    const qint64 number = (last < 0 ? first : qMin(first, last)) + i;
    return prefix + QString::number(number) + suffix;
}

QString qvNifRange::text() const
{
    const QString tail = suffix.isNull() ? QStringLiteral("-") : suffix;
    if (first < 0)
        return QStringLiteral("%1 - %2").arg(prefix, tail);
    if (last < 0)
        return QStringLiteral("%1 %2 %3").arg(prefix, QString::number(first), tail);
    return QStringLiteral("%1 %2:%3 %4").arg(prefix, QString::number(first), QString::number(last), tail);
}

const qvNifNetName &qvNifNetName::none()
{
    static const qvNifNetName unset;
    return unset;
}

QString qvNifNetName::text() const
{
    return range ? range->text() : name;
}

int qvNifNetName::count() const
{
    if (!range)
        return 0;
    // Capped, since the largest range has one net more than an int can hold.
    return int(qMin<qint64>(range->count(), std::numeric_limits<int>::max()));
}

QString qvNifNetName::member(int i) const
{
    return range ? range->member(i) : QString();
}

qvDifPackage *qvDifPackageList::appendPackage()
{
    qvDifPackage *added = m_packages.make();
    if (!added)
        return nullptr;
    append(added);
    m_current = size() - 1;
    return added;
}

qvDifPinPair *qvDifPackageList::appendPinPair(qvDifPackage *package)
{
    qvDifPinPair *pair = m_pinPairs.make();
    if (pair)
        package->pinPairs.append(pair);
    return pair;
}

void qvDifPackageList::updateIndex() const
{
    // m_indexed outlives the call, so only packages appended since the last find are visited. A
    // package indexed before its names were filled in would stay under the old ones.
    for (; m_indexed < size(); ++m_indexed) {
        const qviDifPackage *package = at(m_indexed);
        // The first package of a name wins; later duplicates never replace its position.
        if (!m_byName.contains(package->name()))
            m_byName.insert(package->name(), m_indexed);
        const auto both = qMakePair(package->firstName(), package->name());
        if (!m_byBothNames.contains(both))
            m_byBothNames.insert(both, m_indexed);
    }
}

qviDifPackage *qvDifPackageList::find(const QString &name) const
{
    updateIndex();
    const auto it = m_byName.constFind(name);
    return it == m_byName.cend() ? nullptr : at(*it);
}

qviDifPackage *qvDifPackageList::find(const QString &firstName, const QString &name) const
{
    updateIndex();
    const auto it = m_byBothNames.constFind(qMakePair(firstName, name));
    return it == m_byBothNames.cend() ? nullptr : at(*it);
}

qviDifPackage *qvDifPackageList::first()
{
    m_current = isEmpty() ? -1 : 0;
    return m_current < 0 ? nullptr : at(m_current);
}

qviDifPackage *qvDifPackageList::next()
{
    if (m_current < 0 || m_current + 1 >= size()) {
        // Past the end the position is unset, so further calls keep returning null until first()
        // or an append sets it again.
        m_current = -1;
        return nullptr;
    }
    return at(++m_current);
}
