// The name-list walks: apply an owner's per-name rename or remove operation to every position of
// parallel name lists.
//
// Each walk visits every position (it never stops at the first success) and answers true when
// any call answered true. The lists are walked in step from their first entries, as far as the
// shortest of them goes.
#ifndef QVNAMELISTS_NAMELISTS_H
#define QVNAMELISTS_NAMELISTS_H

#include <QtCore/QStringList>

#include <algorithm>

namespace qvnamelists {

// rename(oldName, newName) for each position of oldNames and newNames.
template <class Rename>
bool renameInNameLists(const QStringList &oldNames, const QStringList &newNames, Rename &&rename)
{
    const qsizetype count = std::min(oldNames.size(), newNames.size());
    bool any = false;
    for (qsizetype i = 0; i < count; ++i)
        if (rename(oldNames.at(i), newNames.at(i)))
            any = true;
    return any;
}

// remove(name) for each name, in list order.
template <class Remove>
bool removeFromNameLists(const QStringList &names, Remove &&remove)
{
    bool any = false;
    for (const QString &name : names)
        if (remove(name))
            any = true;
    return any;
}

// rename(owner, oldName, newName) for each position of the three lists.
template <class Rename>
bool renameQualifiedInNameLists(const QStringList &owners, const QStringList &oldNames, const QStringList &newNames,
                                Rename &&rename)
{
    const qsizetype count = std::min({owners.size(), oldNames.size(), newNames.size()});
    bool any = false;
    for (qsizetype i = 0; i < count; ++i)
        if (rename(owners.at(i), oldNames.at(i), newNames.at(i)))
            any = true;
    return any;
}

// remove(owner, name) for each position of the two lists.
template <class Remove>
bool removeQualifiedFromNameLists(const QStringList &owners, const QStringList &names, Remove &&remove)
{
    const qsizetype count = std::min(owners.size(), names.size());
    bool any = false;
    for (qsizetype i = 0; i < count; ++i)
        if (remove(owners.at(i), names.at(i)))
            any = true;
    return any;
}

} // namespace qvnamelists

#endif // QVNAMELISTS_NAMELISTS_H
