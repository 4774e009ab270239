#include "appactivetest.h"

#include <morvask/designboard.h>
#include <morvask/net.h>
#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QFile>

#include <algorithm>

AppActiveTest::AppActiveTest() : QVApplication() {}

AppActiveTest::AppActiveTest(const QString& id, const QViApplication* source) : QVApplication(id, source)
{
    if (const auto* other = dynamic_cast<const AppActiveTest*>(source)) {
        m_vectorCount = other->m_vectorCount;
        m_usedLabels = other->m_usedLabels;
        m_compare = other->m_compare;
        m_autoRestart = other->m_autoRestart;
        m_showLabelView = other->m_showLabelView;
        m_stepSize = other->m_stepSize;
        m_labels = other->m_labels;
        m_vectors = other->m_vectors;
    }
}

AppActiveTest::~AppActiveTest() = default;

bool AppActiveTest::acceptsTypeMask(int mask) const
{
    return (static_cast<unsigned>(mask) & ~typeMask()) == 0;
}

void AppActiveTest::clearTestFiles()
{
    QVApplication::clearTestFiles();
    const QString vdf = getVdfFileName(true);
    if (!vdf.isEmpty())
        QFile::remove(vdf);
}

bool AppActiveTest::saveApplication(QDomElement& element, const QVProjectVersion& version)
{
    return QVApplication::saveApplication(element, version);
}

bool AppActiveTest::loadApplication(const QDomElement& element, const QVProjectVersion& version)
{
    return QVApplication::loadApplication(element, version);
}

bool AppActiveTest::postLoadCheck(const QVProjectVersion& version)
{
    if (!QVApplication::postLoadCheck(version))
        return false;
    QVService<QViDatabase> database;
    if (!database)
        return true;
    for (qsizetype i = 0; i < m_labels.size(); ++i) {
        if (m_labels[i].terminal || m_labels[i].isHeader())
            continue;
        QVLabelItem item = m_labels[i];
        completeNetItem(database.get(), item);
        if (!(item == m_labels[i]))
            m_labels[i] = item;
    }
    return true;
}

void AppActiveTest::completeNetItem(QViDatabase* database, QVLabelItem& item) const
{
    if (!database)
        return;
    const DesignBoard* board = database->designBoard(item.boardName);
    if (!board)
        return;
    const DesignNet* net = board->net(item.netName, 1);
    if (!net || !(net->getFlags() & DesignNet::FlagDevicePin))
        return;
    const DesignPin* pin = net->firstPin();
    if (!pin)
        return;
    item.partName = pin->getPartName();
    item.pinNumber = pin->secondText();
    item.pinId = pin->firstText();
}

bool AppActiveTest::generateApplication()
{
    setContentsUpToDate(false);
    clearTestFiles();
    const bool result = writeVdfFile();
    if (result)
        setContentsUpToDate(true);
    setSpeedupPowerGroundAnalysis(false);
    emitSuccess(result);
    return result;
}

bool AppActiveTest::enableInfraGeneration() const
{
    return getBoardCount() >= 1 && !isProductionLoad();
}

bool AppActiveTest::enableExecution() const
{
    return isProductionLoad();
}

void AppActiveTest::getMinimalSaveVersion(quint64& version, int& reason) const
{
    const quint64 minimal = versionStringToNumber(QStringLiteral("5.0.0.0.0"));
    if (compareVersionNumbers(version, minimal) < 0) {
        version = minimal;
        reason = kMinimalSaveReason;
    }
}

// ---- finding members ------------------------------------------------------------------------

AppActiveTest::MemberMatch AppActiveTest::findMembers(const QString& labelName, const QString& boardId,
                                                      const QString* part) const
{
    MemberMatch match;
    int position = 0;
    for (qsizetype i = 0; i < m_labels.size(); ++i) {
        const QVLabelItem& item = m_labels[i];
        if (item.labelName != labelName)
            continue;
        const bool candidate = part ? (!item.boardName.isEmpty() || !item.partName.isEmpty()) : !item.isHeader();
        if (!candidate) {
            position = 0; // a header starts the label's bits
            continue;
        }
        const bool matches = item.boardName == boardId && (!part || item.partName == *part);
        if (matches) {
            match.positions.append(position);
            if (match.first < 0)
                match.first = static_cast<int>(i);
        } else {
            match.all = false;
        }
        ++position;
    }
    return match;
}

// ---- boards ---------------------------------------------------------------------------------

namespace {

// X_<old> becomes X_<new>; any other name stays.
QString suffixRename(const QString& name, const QString& oldId, const QString& newId)
{
    const QString suffix = QLatin1Char('_') + oldId;
    if (oldId.isEmpty() || !name.endsWith(suffix))
        return name;
    return name.left(name.size() - oldId.size()) + newId;
}

// The two-pass rename of the host: through the steps when there are any, else straight.
template <class Rename>
bool renameInSteps(const QStringList& oldNames, const QStringList& newNames, const QStringList& steps, Rename rename)
{
    bool changed = false;
    const qsizetype n = std::min(oldNames.size(), newNames.size());
    if (!steps.isEmpty()) {
        for (qsizetype i = 0; i < n && i < steps.size(); ++i)
            if (!steps[i].isEmpty() && steps[i] != oldNames[i])
                changed |= rename(i, oldNames[i], steps[i]);
        for (qsizetype i = 0; i < n && i < steps.size(); ++i)
            if (!newNames[i].isEmpty() && newNames[i] != steps[i])
                changed |= rename(i, steps[i], newNames[i]);
        return changed;
    }
    for (qsizetype i = 0; i < n; ++i)
        if (!newNames[i].isEmpty() && newNames[i] != oldNames[i])
            changed |= rename(i, oldNames[i], newNames[i]);
    return changed;
}

} // namespace

bool AppActiveTest::removeBoards(QViDatabase*, const QStringList& oldIds, const QStringList& newIds)
{
    bool changed = false;
    for (qsizetype i = 0; i < oldIds.size() && i < newIds.size(); ++i)
        if (newIds[i].isEmpty())
            changed |= removeBoard(oldIds[i]);
    return changed;
}

bool AppActiveTest::renameBoards(QViDatabase* database, const QStringList& oldIds, const QStringList& newIds)
{
    if (!database)
        return false;
    QStringList steps;
    database->boardRenameSteps(oldIds, newIds, steps);
    return renameInSteps(oldIds, newIds, steps,
                         [this](qsizetype, const QString& from, const QString& to) { return renameBoard(from, to); });
}

bool AppActiveTest::renameBoard(const QString& oldId, const QString& newId)
{
    bool changed = false;
    QVVectorItemList vectors = m_vectors;
    for (QVVectorItem& v : vectors) {
        if (!findMembers(v.labelName, oldId).found())
            continue;
        const QString renamed = suffixRename(v.labelName, oldId, newId);
        if (renamed != v.labelName) {
            v.labelName = renamed;
            changed = true;
        }
    }
    // Every item of a label with a member on the board takes the label's new name, so that the
    // label's members on other boards stay with it.
    QVLabelItemList labels = m_labels;
    for (QVLabelItem& item : labels) {
        if (!findMembers(item.labelName, oldId).found())
            continue;
        const QString renamed = suffixRename(item.labelName, oldId, newId);
        if (renamed != item.labelName) {
            item.labelName = renamed;
            changed = true;
        }
        if (!item.isHeader() && item.boardName == oldId) {
            item.boardName = newId;
            changed = true;
        }
    }
    if (changed) {
        m_vectors = vectors;
        m_labels = labels;
    }
    return changed;
}

bool AppActiveTest::removeBoard(const QString& boardId)
{
    return removeMembers(boardId, nullptr);
}

bool AppActiveTest::removeVectorColumns(QVVectorItem& item, const QList<int>& positions)
{
    if (positions.isEmpty() || item.vectorData.isEmpty() || item.vectorData.size() < positions.size())
        return false;
    if (item.vectorData.size() == positions.size()) {
        item.vectorData = QString();
        return true;
    }
    QString kept;
    for (qsizetype i = 0; i < item.vectorData.size(); ++i)
        if (!positions.contains(static_cast<int>(i)))
            kept.append(item.vectorData[i]);
    if (kept == item.vectorData)
        return false;
    item.vectorData = kept;
    return true;
}

bool AppActiveTest::removeMembers(const QString& boardId, const QString* part)
{
    bool changed = false;
    bool removedVector = false;
    QVVectorItemList vectors;
    for (QVVectorItem v : std::as_const(m_vectors)) {
        const MemberMatch match = findMembers(v.labelName, boardId, part);
        if (!match.found()) {
            vectors.append(v);
            continue;
        }
        if (match.all) {
            removedVector = true;
            changed = true;
            continue;
        }
        changed |= removeVectorColumns(v, match.positions);
        vectors.append(v);
    }
    if (removedVector) {
        for (int r = 0; r <= m_vectorCount; ++r) {
            int col = 0;
            for (QVVectorItem& v : vectors)
                if (v.row == r)
                    v.col = col++;
            if (r == 0)
                m_usedLabels = col;
        }
    }

    QVLabelItemList labels;
    for (const QVLabelItem& item : std::as_const(m_labels)) {
        const bool onIt = item.boardName == boardId && (!part || item.partName == *part);
        bool drop = !item.isHeader() && onIt;
        if (!drop) {
            const MemberMatch match = findMembers(item.labelName, boardId, part);
            drop = match.found() && match.all;
        }
        if (drop)
            changed = true;
        else
            labels.append(item);
    }
    if (changed) {
        m_vectors = vectors;
        m_labels = labels;
    }
    return changed;
}

// ---- parts ----------------------------------------------------------------------------------

bool AppActiveTest::removeParts(QViDatabase*, const QStringList& boards, const QStringList& oldNames,
                                const QStringList& newNames)
{
    bool changed = false;
    for (qsizetype i = 0; i < oldNames.size() && i < newNames.size(); ++i)
        if (newNames[i].isEmpty())
            changed |= removePart(boards.value(i), oldNames[i]);
    return changed;
}

bool AppActiveTest::renameParts(QViDatabase* database, const QStringList& boards, const QStringList& oldNames,
                                const QStringList& newNames)
{
    if (!database)
        return false;
    QStringList steps;
    database->partRenameSteps(boards, oldNames, newNames, steps);
    return renameInSteps(oldNames, newNames, steps, [this, &boards](qsizetype i, const QString& from, const QString& to) {
        return renamePart(boards.value(i), from, to);
    });
}

bool AppActiveTest::removePart(const QString& boardId, const QString& part)
{
    return removeMembers(boardId, &part);
}

QString AppActiveTest::partRename(const QString& name, bool terminal, const QString& oldPart, const QString& newPart,
                                  bool chainOnly) const
{
    QString renamed = name;
    if (terminal) {
        const QString prefix = oldPart + QLatin1Char('.');
        if (!oldPart.isEmpty() && renamed.startsWith(prefix))
            renamed = newPart + renamed.mid(oldPart.size());
    } else {
        Net::createNewNCNetName(renamed, oldPart, newPart, chainOnly);
    }
    return renamed;
}

bool AppActiveTest::renamePart(const QString& boardId, const QString& oldPart, const QString& newPart)
{
    const bool chainOnly = isBoardChainOnly(boardId);
    bool changed = false;
    auto labelRename = [&](const MemberMatch& match, const QString& current) {
        const QVLabelItem& member = m_labels[match.first];
        return partRename(current, member.terminal, oldPart, newPart, chainOnly);
    };
    QVVectorItemList vectors = m_vectors;
    for (QVVectorItem& v : vectors) {
        const MemberMatch match = findMembers(v.labelName, boardId, &oldPart);
        if (!match.found())
            continue;
        const QString renamed = labelRename(match, v.labelName);
        if (renamed != v.labelName) {
            v.labelName = renamed;
            changed = true;
        }
    }
    // The label keeps one name over all its items; a member on the part gets the new part and the
    // part rename of its own net name (a pin member's net name is "<part>.<pin>").
    QVLabelItemList labels = m_labels;
    for (QVLabelItem& item : labels) {
        const MemberMatch match = findMembers(item.labelName, boardId, &oldPart);
        if (!match.found())
            continue;
        const QString renamed = labelRename(match, item.labelName);
        if (renamed != item.labelName) {
            item.labelName = renamed;
            changed = true;
        }
        if (!item.isHeader() && item.boardName == boardId && item.partName == oldPart) {
            item.partName = newPart;
            item.netName = partRename(item.netName, item.terminal, oldPart, newPart, chainOnly);
            changed = true;
        }
    }
    if (changed) {
        m_vectors = vectors;
        m_labels = labels;
    }
    return changed;
}
