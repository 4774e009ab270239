/*
 * Keeps the record of a vector debugger application in step with the project file and with the
 * design. Saving and loading convert the settings and the two lists to and from XML in a long or a
 * short form. Labels and vector cells are tied together by label name alone, and the n-th member
 * of a label owns the n-th character of each of its cells. Board and part changes therefore all
 * ask findMembers which members are affected, then change copies of both lists and store them
 * together at the end, because the lookup has to see the old labels throughout.
 */
#include "appactivetest.h"

#include <morvask/designboard.h>
#include <morvask/net.h>
#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QDomDocument>
#include <QDomElement>
#include <QFile>

#include <optional>

#include <algorithm>

AppActiveTest::AppActiveTest() : QVApplication() {}

AppActiveTest::AppActiveTest(const QString& id, const QViApplication* source) : QVApplication(id, source)
{
    // The cast gives null for a null source and for another kind of application. The record then
    // keeps the initial values from the class, such as a step size of 40.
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
    // Any bit left after masking out 0x10020 refuses the mask: 0x20 leaves 0 and is accepted, 0x21
    // leaves 1 and is refused. A mask of 0 is accepted. The cast keeps the bit operation unsigned
    // for negative values.
    return (static_cast<unsigned>(mask) & ~typeMask()) == 0;
}

void AppActiveTest::clearTestFiles()
{
    QVApplication::clearTestFiles();
    const QString vdf = getVdfFileName(true);
    // The name can be empty, and then there is no file to delete. The result of the removal is not
    // looked at, so a file that does not exist is no error here.
    if (!vdf.isEmpty())
        QFile::remove(vdf);
}

// ---- project data ---------------------------------------------------------------------------------

namespace {

// The element and attribute names of one name set.
struct Names {
    // The order of these fields is part of the format: kLong and kShort fill them by position. A
    // new field needs an entry at the same place in both tables, otherwise later names shift to
    // the wrong field or the last one stays null.
    const char* settings;
    const char* vectors;
    const char* usedLabels;
    const char* compare;
    const char* autoRestart;
    const char* showLabelView;
    const char* stepSize;
    const char* labelItems;
    const char* labelItem;
    const char* member;
    const char* labelName;
    const char* type;
    const char* notation;
    const char* open;
    const char* red;
    const char* green;
    const char* blue;
    const char* boardName;
    const char* netName;
    const char* terminal;
    const char* partName;
    const char* pinId;
    const char* pinNumber;
    const char* vectorItems;
    const char* vectorItem;
    const char* cell;
    const char* vectorNumber;
    const char* vectorData;
    const char* direction;
    const char* row;
    const char* col;
};

const Names kLong = {"ATSettings", "NrOfVectors", "NrOfUsedLabels", "Compare", "AutoRestart", "ShowLabelView",
                     "StepSize", "LabelItems", "LabelItem", "Label", "LabelName", "Type", "Notation", "Open",
                     "WaveColor.Red", "WaveColor.Green", "WaveColor.Blue", "BoardName", "NetName", "TerminalType",
                     "PartName", "PinId", "PinNumber", "VectorItems", "VectorItem", "Vector", "VectorNumber",
                     "VectorData", "Direction", "Row", "Col"};
// Letters repeat on purpose-neutral ground: "a" is a setting as well as a label or vector element.
// They do not clash because the reader looks them up at different levels, with the elements "a"
// inside "L" or "V" and the attribute "a" on "S".
const Names kShort = {"S", "v", "l", "c", "a", "s", "d", "L", "a", "A", "i", "t", "x", "o", "R", "G", "B", "b",
                      "n", "p", "k", "l", "m", "V", "a", "A", "n", "v", "d", "r", "c"};

QString name(const char* text)
{
    return QString::fromLatin1(text);
}

int intAttribute(const QDomElement& e, const char* attribute)
{
    // A missing attribute gives an empty string, and toInt turns that, like any text that is no
    // number, into 0. The short form relies on this when it leaves out zero values.
    return e.attribute(name(attribute)).toInt();
}

// Short form: an attribute only when its value is not 0 or empty.
void setIfNotZero(QDomElement& e, const char* attribute, int value)
{
    if (value != 0)
        e.setAttribute(name(attribute), value);
}

void setIfNotEmpty(QDomElement& e, const char* attribute, const QString& value)
{
    if (!value.isEmpty())
        e.setAttribute(name(attribute), value);
}

bool hasContent(const QDomElement& e)
{
    return e.hasAttributes() || e.hasChildNodes();
}

} // namespace

bool AppActiveTest::saveApplication(QDomElement& element, const QVProjectVersion& version)
{
    if (!QVApplication::saveApplication(element, version))
        return false;
    // A production save ends with the base data, so labels and vectors are not in such a file.
    // loadApplication has the matching early return.
    if (isProductionSave())
        return true;
    const bool shortNames = projectUsesShortNames(version);
    const Names& n = shortNames ? kShort : kLong;
    // New elements have to be created by the document that owns the target element, so it is
    // fetched from there.
    QDomDocument doc = element.ownerDocument();

    QDomElement settings = doc.createElement(name(n.settings));
    // The two arrays are parallel: a value and its attribute name share an index, and the loop
    // bound of 6 must grow with them. The flags become 0 or 1 as int.
    const int values[] = {m_vectorCount, m_usedLabels, m_compare, m_autoRestart, m_showLabelView, m_stepSize};
    const char* attributes[] = {n.vectors, n.usedLabels, n.compare, n.autoRestart, n.showLabelView, n.stepSize};
    for (int i = 0; i < 6; ++i) {
        if (shortNames)
            setIfNotZero(settings, attributes[i], values[i]);
        else
            settings.setAttribute(name(attributes[i]), values[i]);
    }
    // The long form writes all six attributes, so its element is added each time. In the short
    // form zeros are left out, and with six zeros there is no element at all.
    if (settings.hasAttributes())
        element.appendChild(settings);

    if (!shortNames) {
        // The long form is flat: headers and members are sibling elements, and their order in the
        // file is what ties a member to the header before it. The as_const keeps the loop from
        // detaching a list that is shared with another record.
        for (const QVLabelItem& item : std::as_const(m_labels)) {
            QDomElement e = doc.createElement(name(n.labelItem));
            e.setAttribute(name(n.labelName), item.labelName);
            e.setAttribute(name(n.type), item.type);
            e.setAttribute(name(n.notation), item.notation);
            e.setAttribute(name(n.open), item.open ? 1 : 0);
            e.setAttribute(name(n.red), item.waveColor.red());
            e.setAttribute(name(n.green), item.waveColor.green());
            e.setAttribute(name(n.blue), item.waveColor.blue());
            e.setAttribute(name(n.boardName), item.boardName);
            e.setAttribute(name(n.netName), item.netName);
            e.setAttribute(name(n.terminal), item.terminal ? 1 : 0);
            element.appendChild(e);
        }
        for (const QVVectorItem& cell : std::as_const(m_vectors)) {
            QDomElement e = doc.createElement(name(n.vectorItem));
            e.setAttribute(name(n.vectorNumber), cell.vectorNumber);
            e.setAttribute(name(n.labelName), cell.labelName);
            e.setAttribute(name(n.vectorData), cell.vectorData);
            e.setAttribute(name(n.direction), cell.direction);
            e.setAttribute(name(n.type), cell.type);
            e.setAttribute(name(n.row), cell.row);
            e.setAttribute(name(n.col), cell.col);
            element.appendChild(e);
        }
        return true;
    }

    // Labels: each header with the members that follow it; a member without a header is not written.
    QDomElement labels = doc.createElement(name(n.labelItems));
    // The label being built is held back until its end is known, because its members are still to
    // be added and it may turn out to be empty.
    QDomElement current;
    bool inLabel = false;
    auto closeLabel = [&]() {
        // A label with neither attributes nor members is dropped here. The flag is cleared in
        // either case, so a second call adds nothing twice.
        if (inLabel && hasContent(current))
            labels.appendChild(current);
        inLabel = false;
    };
    for (const QVLabelItem& item : std::as_const(m_labels)) {
        if (item.isHeader()) {
            // A new header ends the label before it. The last label has no header after it, which
            // is why closeLabel is called once more behind the loop.
            closeLabel();
            current = doc.createElement(name(n.labelItem));
            setIfNotEmpty(current, n.labelName, item.labelName);
            setIfNotZero(current, n.type, item.type);
            setIfNotZero(current, n.notation, item.notation);
            setIfNotZero(current, n.open, item.open ? 1 : 0);
            setIfNotZero(current, n.red, item.waveColor.red());
            setIfNotZero(current, n.green, item.waveColor.green());
            setIfNotZero(current, n.blue, item.waveColor.blue());
            inLabel = true;
            continue;
        }
        if (!inLabel)
            continue;
        QDomElement member = doc.createElement(name(n.member));
        // Boards are stored by index instead of by name. Index 0 is left out and read back as 0,
        // the first board; the max keeps a negative index out of the file.
        setIfNotZero(member, n.boardName, std::max(0, getBoardIndex(item.boardName)));
        // A pin member is stored as part, pin number and pin id without its net name, which the
        // reader puts together again from part and pin number. A net member stores the net name
        // even when empty, so its element has content and is kept.
        if (item.terminal) {
            setIfNotEmpty(member, n.partName, item.partName);
            setIfNotEmpty(member, n.pinNumber, item.pinNumber);
            setIfNotEmpty(member, n.pinId, item.pinId);
        } else {
            member.setAttribute(name(n.netName), item.netName);
        }
        if (hasContent(member))
            current.appendChild(member);
    }
    closeLabel();
    if (labels.hasChildNodes())
        element.appendChild(labels);

    // Vectors: one element per run of cells with the same vector number.
    QDomElement vectors = doc.createElement(name(n.vectorItems));
    // The optional separates "no run yet" from a run whose vector number is empty, so a first cell
    // with an empty number still opens a run.
    std::optional<QString> number;
    for (qsizetype i = 0; i < m_vectors.size(); ++i) {
        // Cells of the current run were already written by the inner loop. Only neighbours are
        // grouped: the numbers 1, 1, 2, 1 give three runs, not two.
        if (number && m_vectors[i].vectorNumber == *number)
            continue;
        number = m_vectors[i].vectorNumber;
        QDomElement run = doc.createElement(name(n.vectorItem));
        run.setAttribute(name(n.vectorNumber), *number);
        for (qsizetype j = i; j < m_vectors.size() && m_vectors[j].vectorNumber == *number; ++j) {
            // Row, column and type of a cell are not written in this form. Row and column are
            // implied by the place of the run and of the cell inside it, so the order of m_vectors
            // matters.
            QDomElement cell = doc.createElement(name(n.cell));
            cell.setAttribute(name(n.labelName), m_vectors[j].labelName);
            cell.setAttribute(name(n.vectorData), m_vectors[j].vectorData);
            setIfNotZero(cell, n.direction, m_vectors[j].direction);
            run.appendChild(cell);
        }
        vectors.appendChild(run);
    }
    if (vectors.hasChildNodes())
        element.appendChild(vectors);
    return true;
}

namespace {

QColor colorOf(const QDomElement& e, const Names& n)
{
    // QColor becomes invalid when a component lies outside 0 to 255, so each one is limited first:
    // 300 is read as 255 and -5 as 0.
    return QColor(std::clamp(intAttribute(e, n.red), 0, 255), std::clamp(intAttribute(e, n.green), 0, 255),
                  std::clamp(intAttribute(e, n.blue), 0, 255));
}

QString pinNetName(const QVLabelItem& item)
{
    // Part "U1" with pin number "5" gives "U1.5", the same form that partRename expects for pin
    // members.
    return item.partName + QLatin1Char('.') + item.pinNumber;
}

} // namespace

bool AppActiveTest::loadApplication(const QDomElement& element, const QVProjectVersion& version)
{
    if (!QVApplication::loadApplication(element, version))
        return false;
    // This return comes before the lists are cleared, so a production load leaves settings, labels
    // and vectors as they were.
    if (isProductionLoad())
        return true;
    const bool shortNames = projectUsesShortNames(version);
    const bool version1999 = compareVersion(version, versionStringToNumber(QStringLiteral("1.9.9.9"))) == 0;
    const Names& n = shortNames ? kShort : kLong;
    m_vectors.clear();
    m_labels.clear();

    // Entries are appended in file order, which keeps members behind their header and cells in
    // their sequence. Tags that match no name, such as those of other data in the element, are
    // passed over.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == name(n.settings)) {
            m_vectorCount = intAttribute(child, n.vectors);
            m_usedLabels = intAttribute(child, n.usedLabels);
            m_compare = intAttribute(child, n.compare) != 0;
            m_autoRestart = intAttribute(child, n.autoRestart) != 0;
            m_showLabelView = intAttribute(child, n.showLabelView) != 0;
            m_stepSize = intAttribute(child, n.stepSize);
        } else if (tag == name(n.labelItems)) {
            for (QDomElement h = child.firstChildElement(); !h.isNull(); h = h.nextSiblingElement()) {
                QVLabelItem header;
                header.labelName = h.attribute(name(n.labelName));
                header.type = intAttribute(h, n.type);
                header.notation = intAttribute(h, n.notation);
                header.open = intAttribute(h, n.open) != 0;
                header.waveColor = colorOf(h, n);
                m_labels.append(header);
                for (QDomElement m = h.firstChildElement(); !m.isNull(); m = m.nextSiblingElement()) {
                    // A short form member carries no label name or colour of its own and takes
                    // both from its header. Type, notation and open stay at their initial values.
                    QVLabelItem member;
                    member.labelName = header.labelName;
                    member.waveColor = header.waveColor;
                    member.boardName = getBoardId(intAttribute(m, n.boardName));
                    member.netName = m.attribute(name(n.netName));
                    member.partName = m.attribute(name(n.partName));
                    // A part name is what marks a pin member in the short form; there is no
                    // separate flag. The missing net name is then rebuilt, for example "U1.5".
                    if (!member.partName.isEmpty()) {
                        member.terminal = true;
                        member.pinNumber = m.attribute(name(n.pinNumber));
                        member.pinId = m.attribute(name(n.pinId));
                        if (member.netName.isEmpty())
                            member.netName = pinNetName(member);
                    }
                    m_labels.append(member);
                }
            }
        } else if (tag == name(n.labelItem)) {
            QVLabelItem item;
            item.labelName = child.attribute(name(n.labelName));
            item.type = intAttribute(child, n.type);
            item.notation = intAttribute(child, n.notation);
            item.open = intAttribute(child, n.open) != 0;
            item.waveColor = colorOf(child, n);
            item.boardName = child.attribute(name(n.boardName));
            item.netName = child.attribute(name(n.netName));
            if (version1999) {
                item.terminal = intAttribute(child, n.terminal) != 0;
                if (item.terminal && !item.netName.isEmpty()) {
                    item.partName = item.netName.section(QLatin1Char('.'), 0, 0);
                    item.pinNumber = item.netName.section(QLatin1Char('.'), 1, 1);
                    item.pinId = pinIdOnBoard(item.boardName, item.partName, item.pinNumber);
                }
            } else {
                item.partName = child.attribute(name(n.partName));
                if (!item.partName.isEmpty()) {
                    item.terminal = true;
                    item.pinNumber = child.attribute(name(n.pinNumber));
                    item.pinId = child.attribute(name(n.pinId));
                    if (item.netName.isEmpty())
                        item.netName = pinNetName(item);
                }
            }
            m_labels.append(item);
        } else if (tag == name(n.vectorItems)) {
            int group = 0;
            // The counters restore what the short form leaves out: the third cell of the second
            // run gets row 1 and column 2.
            for (QDomElement run = child.firstChildElement(); !run.isNull(); run = run.nextSiblingElement(), ++group) {
                int col = 0;
                for (QDomElement c = run.firstChildElement(); !c.isNull(); c = c.nextSiblingElement(), ++col) {
                    QVVectorItem cell;
                    cell.vectorNumber = run.attribute(name(n.vectorNumber));
                    cell.labelName = c.attribute(name(n.labelName));
                    cell.vectorData = c.attribute(name(n.vectorData));
                    cell.direction = intAttribute(c, n.direction);
                    cell.row = group;
                    cell.col = col;
                    m_vectors.append(cell);
                }
            }
        } else if (tag == name(n.vectorItem)) {
            QVVectorItem cell;
            cell.vectorNumber = child.attribute(name(n.vectorNumber));
            cell.labelName = child.attribute(name(n.labelName));
            cell.vectorData = child.attribute(name(n.vectorData));
            cell.type = intAttribute(child, n.type);
            cell.direction = intAttribute(child, n.direction);
            cell.row = intAttribute(child, n.row);
            cell.col = intAttribute(child, n.col);
            m_vectors.append(cell);
        }
    }
    return true;
}

QString AppActiveTest::pinIdOnBoard(const QString& boardName, const QString& part, const QString& pinNumber) const
{
    QVService<QViDatabase> database;
    if (!database)
        return QString();
    const QString boardId = boardName.isEmpty() ? getBoardId(0) : boardName;
    const DesignBoard* board = database->designBoard(boardId);
    DesignPinRecord record;
    // An unknown board or pin is an ordinary result and gives an empty id, so the caller can go on
    // loading.
    if (!board || !board->pinRecord(part, QString(), pinNumber, record))
        return QString();
    return record.secondText;
}

bool AppActiveTest::postLoadCheck(const QVProjectVersion& version)
{
    if (!QVApplication::postLoadCheck(version))
        return false;
    QVService<QViDatabase> database;
    // Without a database the nets cannot be completed, but the loaded record is still usable, so
    // the check passes.
    if (!database)
        return true;
    for (qsizetype i = 0; i < m_labels.size(); ++i) {
        // Headers have no net, and pin members already carry their own part and pin, so just the
        // net members are looked up.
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
    const DesignPin* pin = board ? board->devicePin(item.netName) : nullptr;
    // When the board is unknown or the net gives no device pin, the item keeps the values it had.
    // On success terminal stays unset, so the item is still treated as a net when a part is
    // renamed.
    if (!pin)
        return;
    item.partName = pin->getPartName();
    item.pinNumber = pin->secondText();
    item.pinId = pin->firstText();
}

bool AppActiveTest::generateApplication()
{
    // The flag is cleared before any file is touched and set again after a successful write. A
    // failed write therefore leaves the record marked as out of date. The old files go first, so
    // that no earlier VDF file remains in that case.
    setContentsUpToDate(false);
    clearTestFiles();
    const bool result = writeVdfFile();
    if (result)
        setContentsUpToDate(true);
    setSpeedupPowerGroundAnalysis(false);
    // Success and failure are both reported, after the flag has its final value.
    emitSuccess(result);
    return result;
}

bool AppActiveTest::enableInfraGeneration() const
{
    // Generation needs at least one board and a project that was not loaded for production.
    // Execution, in enableExecution, is tied to the opposite load state.
    return getBoardCount() >= 1 && !isProductionLoad();
}

bool AppActiveTest::enableExecution() const
{
    return isProductionLoad();
}

void AppActiveTest::getMinimalSaveVersion(quint64& version, int& reason) const
{
    const quint64 minimal = versionStringToNumber(QStringLiteral("5.0.0.0.0"));
    // The version is only ever raised. A caller that already needs a higher one keeps it together
    // with its own reason.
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
        // Without a part, each item that has a board counts as a member. With a part, an item that
        // has a part name counts too, even when its board name is empty.
        const bool candidate = part ? (!item.boardName.isEmpty() || !item.partName.isEmpty()) : !item.isHeader();
        if (!candidate) {
            position = 0; // a header starts the label's bits
            continue;
        }
        // For a label with members on B1, B2 and B1, a search for B1 gives positions 0 and 2 with
        // all set to false; if all three were on B1 it would give 0, 1 and 2 with all still true.
        const bool matches = item.boardName == boardId && (!part || item.partName == *part);
        if (matches) {
            match.positions.append(position);
            if (match.first < 0)
                match.first = static_cast<int>(i);
        } else {
            match.all = false;
        }
        // Members that do not match are counted as well, since they occupy a character in the
        // vector data too.
        ++position;
    }
    // Without any member the result has all still true and first at -1, so callers test found()
    // before they use all.
    return match;
}

// ---- boards ---------------------------------------------------------------------------------

namespace {

// X_<old> becomes X_<new>; any other name stays.
QString suffixRename(const QString& name, const QString& oldId, const QString& newId)
{
    // The underscore belongs to the comparison: with old id "B1" and new id "B2", "CLK_B1" becomes
    // "CLK_B2", while "CLKB1" is left alone.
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
    // Lists of different length are handled up to the shorter one, so no index runs past an end.
    const qsizetype n = std::min(oldNames.size(), newNames.size());
    // Intermediate names keep a swap apart. To exchange A and B, a direct pass would turn A into B
    // and then both into A. With steps X and Y, A and B first become X and Y, and then B and A.
    if (!steps.isEmpty()) {
        for (qsizetype i = 0; i < n && i < steps.size(); ++i)
            if (!steps[i].isEmpty() && steps[i] != oldNames[i])
                changed |= rename(i, oldNames[i], steps[i]);
        for (qsizetype i = 0; i < n && i < steps.size(); ++i)
            if (!newNames[i].isEmpty() && newNames[i] != steps[i])
                changed |= rename(i, steps[i], newNames[i]);
        return changed;
    }
    // An empty new name stands for a removal and is skipped here; removeBoards and removeParts
    // deal with those entries.
    for (qsizetype i = 0; i < n; ++i)
        if (!newNames[i].isEmpty() && newNames[i] != oldNames[i])
            changed |= rename(i, oldNames[i], newNames[i]);
    return changed;
}

} // namespace

bool AppActiveTest::removeBoards(QViDatabase*, const QStringList& oldIds, const QStringList& newIds)
{
    bool changed = false;
    // Only entries with an empty new id are removed. The |= evaluates its right side each time, so
    // later boards are still removed after an earlier one has changed the record.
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
    // The loops change copies, because findMembers reads m_labels. If the labels were renamed in
    // place, the lookup for later items of the same label would no longer find all its members.
    QVVectorItemList vectors = m_vectors;
    for (QVVectorItem& v : vectors) {
        if (!findMembers(v.labelName, oldId).found())
            continue;
        const QString renamed = suffixRename(v.labelName, oldId, newId);
        // A label name without the board suffix stays, so a label named by the user can keep its
        // name while its member below still moves to the new board id.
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
        // Both lists are replaced together, so no cell is left with a label name that the labels
        // no longer have.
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
    // Data shorter than the number of positions cannot hold a character for each removed member,
    // so it is left as it is.
    if (positions.isEmpty() || item.vectorData.isEmpty() || item.vectorData.size() < positions.size())
        return false;
    // With as many positions as characters nothing would remain, so the data is emptied in one
    // step.
    if (item.vectorData.size() == positions.size()) {
        item.vectorData = QString();
        return true;
    }
    QString kept;
    // The characters are copied in order without the removed positions: "10X1" with positions 0
    // and 2 becomes "01". Positions past the end have no effect, and then the result is false.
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
    // The cell is taken by value because its data may be shortened before it goes into the new
    // list; m_vectors stays untouched until the end.
    for (QVVectorItem v : std::as_const(m_vectors)) {
        const MemberMatch match = findMembers(v.labelName, boardId, part);
        if (!match.found()) {
            vectors.append(v);
            continue;
        }
        // When every member of the label goes, the cell goes with it. Otherwise the cell stays and
        // loses just the characters of the removed members.
        if (match.all) {
            removedVector = true;
            changed = true;
            continue;
        }
        changed |= removeVectorColumns(v, match.positions);
        vectors.append(v);
    }
    // Dropped cells leave gaps in the column numbers. Each row is renumbered from 0 in list order:
    // columns 0 and 2 become 0 and 1. The count of row 0 then becomes the number of used labels,
    // here 2.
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
        // A matching member is dropped by itself. A header has no board to match, so it is dropped
        // through findMembers once all members of its label are going.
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
    // QList::value gives an empty string when there are fewer boards than part names, so a short
    // board list causes no access past its end.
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
    // The index is passed along because a part name is only meaningful together with its board,
    // and the board stays the same in both passes.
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
        // The dot ends the part name, so a rename of "U1" to "U7" turns "U1.5" into "U7.5" but
        // leaves "U10.5" alone.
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
        // The first matching member decides which naming rule applies to the label. Cells and
        // label items use the same lookup in the unchanged m_labels, so both arrive at the same
        // new name. The index is valid because callers test found() first.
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
        // Members of the same label on other parts take the new label name above, but keep their
        // own part and net name.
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
