/*
 * Carries vector edits from a label to its nets, stores one character per vector in each net, and
 * makes detached copies of those values. Label operations work on the nets list, not on the tree's
 * children, so refreshNets has to run after children change. AtNet keeps a value count beside its
 * byte array, and each edit here changes the two together. AtNet and CNet read through the same
 * helper, so live and copied values follow the same rules.
 */
#include "label.h"

#include <morvask/designboard.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QPixmapCache>

namespace {

bool isValueChar(char c)
{
    switch (c) {
    case '0':
    case '1':
    case 'X':
    case 'x':
    case 'Z':
    case 'z': return true;
    default: return false;
    }
}

char readValue(const QByteArray& values, int count, int index)
{
    // Both limits are tested because AtNet holds its count apart from the array. Compare the
    // result with static_cast<char>(0xFF): where char is signed, it does not equal the integer
    // 0xFF.
    if (index < 0 || index >= count || index >= values.size())
        return static_cast<char>(0xFF);
    const char c = values[index];
    return isValueChar(c) ? c : '0';
}

int netDirection(int direction)
{
    // Numbers outside the enum become DirectionUnknown.
    return direction >= DirectionInput && direction <= DirectionOther ? direction : DirectionUnknown;
}

} // namespace

QPixmap cachedImage(const QString& key, const QString& imageName)
{
    QPixmap pixmap;
    // The key alone decides a hit, so two images under one key would show whichever was cached
    // first. An evicted entry is simply loaded again.
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap(QStringLiteral(":/Zudo/images/") + imageName);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap labelIcon(int direction)
{
    switch (direction) {
    case DirectionInput: return cachedImage(QStringLiteral("label_IN"), QStringLiteral("ATlabelInput.png"));
    case DirectionOutput: return cachedImage(QStringLiteral("label_OUT"), QStringLiteral("ATlabelOutput.png"));
    case DirectionBidirectional: return cachedImage(QStringLiteral("label_IO"), QStringLiteral("ATlabelIO.png"));
    default: return cachedImage(QStringLiteral("label_Q"), QStringLiteral("ATlabelQuestion.png"));
    }
}

// ---- Label ----------------------------------------------------------------------------------------

Label::Label(QTreeWidget* view, QTreeWidgetItem* after) : QTreeWidgetItem(view, after) {}

void Label::setDirection(int newDirection)
{
    direction = newDirection;
    setIcon(0, QIcon(labelIcon(direction)));
}

void Label::refreshNets()
{
    nets.clear();
    for (int i = 0; i < childCount(); ++i) {
        auto* net = dynamic_cast<AtNet*>(child(i));
        if (!net)
            continue;
        nets.append(net);
        // Only an unknown or bidirectional label takes over a net's direction; any other direction
        // is kept. Starting from unknown, nets with 0, 3, 1 lead to 3 and then settle at 1, while
        // hadBidirectionalNet stays 1.
        if (direction == DirectionUnknown || direction == DirectionBidirectional) {
            setDirection(netDirection(net->direction));
            if (direction == DirectionBidirectional)
                hadBidirectionalNet = 1;
        }
    }
}

void Label::removeNet(AtNet* item)
{
    // The item remains a child of the label, so a refreshNets before it leaves the tree would list
    // it again.
    nets.removeAll(item);
    // Each net overwrites the one before, so the last decides. With no nets left the old direction
    // stays.
    for (const AtNet* net : std::as_const(nets))
        direction = netDirection(net->direction);
    setDirection(direction);
}

void Label::appendVectors(int count)
{
    for (AtNet* net : std::as_const(nets))
        net->appendVectors(count);
}

bool Label::removeVector(int index)
{
    for (AtNet* net : std::as_const(nets))
        net->removeVector(index);
    return true;
}

void Label::insertVector(int index)
{
    for (AtNet* net : std::as_const(nets))
        net->insertVector(index);
}

AtNet* Label::findNet(const QString& netName, const QString& board) const
{
    // Name and board must both match, since the same net name can occur on several boards.
    for (AtNet* net : nets)
        if (net->text(0) == netName && net->text(1) == board)
            return net;
    return nullptr;
}

int Label::netIndex(const QString& netName, const QString& board) const
{
    for (qsizetype i = 0; i < nets.size(); ++i)
        if (nets[i]->text(0) == netName && nets[i]->text(1) == board)
            return static_cast<int>(i);
    return -1;
}

bool Label::hasNetOnBoard(const QString& board) const
{
    for (const AtNet* net : nets)
        if (net->isOnBoard(board))
            return true;
    return false;
}

bool Label::netsOnBoard(const QString& board, bool& all, QList<int>* positions) const
{
    // For nets on boards A, B, A and a search for A, the result is true, all is false, and 0 and 2
    // are appended. Existing entries in positions are not cleared.
    all = true;
    bool some = false;
    for (qsizetype i = 0; i < nets.size(); ++i) {
        if (nets[i]->isOnBoard(board)) {
            some = true;
            if (positions)
                positions->append(static_cast<int>(i));
        } else {
            all = false;
        }
    }
    return some;
}

QString Label::nameAfterBoardRename(const QString& oldBoard, const QString& newBoard) const
{
    const QString label = text(0);
    // An empty old board is refused, as otherwise any name ending in an underscore would match.
    // "CLK_B1" with B1 renamed to TOP keeps its first 4 characters and becomes "CLK_TOP"; "CLKB1"
    // is unchanged.
    if (oldBoard.isEmpty() || !label.endsWith(QLatin1Char('_') + oldBoard))
        return label;
    return label.left(label.size() - oldBoard.size()) + newBoard;
}

void Label::startRename(int column)
{
    if (QTreeWidget* view = treeWidget())
        view->editItem(this, column);
}

// ---- AtNet ----------------------------------------------------------------------------------------

AtNet::AtNet(Label* label) : QTreeWidgetItem()
{
    // Passing the label to the base constructor would append the item at the end, so it is
    // inserted at 0 afterwards. The label must not be null.
    label->insertChild(0, this);
}

AtNet::AtNet(Label* label, QTreeWidgetItem* after) : QTreeWidgetItem(label, after) {}

Label* AtNet::label() const
{
    // Null while the net is detached or sits under another kind of item.
    return dynamic_cast<Label*>(parent());
}

void AtNet::appendVectors(int count)
{
    if (count <= 0)
        return;
    values.append(count, '0');
    valueCount += count;
}

bool AtNet::removeVector(int index)
{
    if (index >= 0 && index < valueCount) {
        values.remove(index, 1);
        --valueCount;
    }
    return true;
}

void AtNet::insertVector(int index)
{
    // An index equal to the count appends.
    if (index < 0 || index > valueCount)
        return;
    values.insert(index, '0');
    ++valueCount;
}

char AtNet::value(int index) const
{
    return readValue(values, valueCount, index);
}

void AtNet::setValue(int index, char c)
{
    // The character is stored unchecked; value() later reports one that is no value character as
    // '0'.
    if (index >= 0 && index < valueCount)
        values[index] = c;
}

// Each early return leaves the three pin fields as they were.
void AtNet::fillPinInfo()
{
    if (isPin)
        return;
    QVService<QViDatabase> database;
    if (!database)
        return;
    const DesignBoard* board = database->designBoard(text(1));
    const DesignPin* pin = board ? board->devicePin(text(0)) : nullptr;
    if (!pin)
        return;
    partName = pin->getPartName();
    pinNumber = pin->secondText();
    pinId = pin->firstText();
}

// ---- copies ---------------------------------------------------------------------------------------

char CNet::value(int index) const
{
    return readValue(values, static_cast<int>(values.size()), index);
}

CLabel::CLabel(const QString& labelName, const Label* label) : name(labelName)
{
    if (!label)
        return;
    for (const AtNet* net : label->nets) {
        auto copy = std::make_unique<CNet>(net->text(0), net->text(1));
        // Reading through value() turns characters that are no value characters into '0' in the
        // copy. A null label gives a named copy without nets.
        for (int i = 0; i < net->values.size(); ++i)
            copy->appendValue(net->value(i));
        nets.push_back(std::move(copy));
    }
}

CLabel::~CLabel() = default;

CNet* CLabel::findNet(const QString& netName) const
{
    if (netName.isEmpty())
        return nullptr;
    // Boards are not compared, so the first of several nets with this name is returned.
    for (const auto& net : nets)
        if (net->name == netName)
            return net.get();
    return nullptr;
}
