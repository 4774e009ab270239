/*
 * Runs a two-column tree in which Label rows hold AtNet rows, and turns menu slots, keys and drops
 * into changes of the tree and of the shared DataContainer. addNet, addPin and dropPins lead to
 * addItem, which picks the label and lets makeChild build the row with an icon drawn from the
 * design data. A drag runs through startDrag, dragData, dragMoveEvent and dropEvent: dragData
 * stores the dragged row, dragMoveEvent marks the target by selecting it, and the drop inside the
 * tree reads both. Rows taken out go to keep instead of being deleted, since the store may still
 * point to them. The label slots only emit signals, so they reach the store once setDataContainer
 * has connected them.
 */
#include "window/labelview.h"

#include "window/activetestview.h"
#include "window/datacontainer.h"
#include "window/label.h"
#include "window/labeldrag.h"

#include <kelmont/qvidentifiers.h>
#include <lisvard/qvapplication.h>
#include <morvask/designboard.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvprompter/prompter.h>

#include <contentwidths.h>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

namespace {

QPixmap image(const char* key, const char* file)
{
    return cachedImage(QLatin1String(key), QLatin1String(file));
}

// Pairs an icon with its direction so that each line of the icon tables gives both: 1 for inputs,
// 2 for outputs, 3 for both, 0 where the icon gives no direction.
LabelView::IconChoice choice(int direction, const char* key, const char* file)
{
    return {direction, image(key, file)};
}

QString caption()
{
    return QStringLiteral("Zudo");
}

} // namespace

LabelView::LabelView(QWidget* parent, const char* name) : QTreeWidget(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setColumnCount(2);
    setHeaderLabels({tr("Label / Pin"), tr("Board")});
    header()->setSectionResizeMode(1, QHeaderView::Fixed);
    header()->setSectionsClickable(false);
    // The board column is hidden but still carries data: renameBoard and removeBoard find their
    // rows by its text.
    setColumnHidden(1, true);
    // Child order is the bit order and rows are inserted at chosen positions, so the view must not
    // reorder them.
    setSortingEnabled(false);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    // The triggers act only on items with the editable flag. addItem sets it on labels and
    // makeChild clears it on nets, so a double click renames a label but not a net.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    // Labels and nets carry long names: the tree keeps the width the splitter gives it, and a name
    // it cuts shows whole as its tip.
    qvFitColumnsToView(this);
}

LabelView::~LabelView()
{
    // Items still in the tree go with it; the kept ones go here, after it let go of its own.
    clear();
}

// Call it once per store: each call adds connections and removes none, so a second call with the
// same store would run each slot twice per signal. A null store is allowed; methods that need one
// test m_store first.
void LabelView::setDataContainer(DataContainer* store)
{
    m_store = store;
    if (!store)
        return;
    connect(this, &LabelView::setAllNetsToZero, store, &DataContainer::slotSetAllNetsToZero);
    connect(this, &LabelView::setAllNetsToOne, store, &DataContainer::slotSetAllNetsToOne);
    connect(this, &LabelView::setCp, store, &DataContainer::slotSetLabelCp);
    connect(this, &LabelView::setWalkingZero, store, &DataContainer::slotSetLabelWalkingZero);
    connect(this, &LabelView::setWalkingOne, store, &DataContainer::slotSetLabelWalkingOne);
}

ActiveTestView* LabelView::testWindow() const
{
    // m_window is a QPointer, so it turns null when the window is destroyed and the search among
    // the ancestors takes over.
    if (m_window)
        return m_window;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* window = qobject_cast<ActiveTestView*>(w))
            return window;
    return nullptr;
}

// ---- icons ----------------------------------------------------------------------------------------

LabelView::IconChoice LabelView::pinIconOf(int pinType, int signalDirection, bool dot6)
{
    switch (pinType) {
    case 1: return dot6 ? choice(1, "bst_port_I_DOT6", "NEinputPinDot6.png") : choice(1, "bst_port_I", "NEinputPin.png");
    case 2:
    case 3:
    case 7: return dot6 ? choice(2, "bst_port_O_DOT6", "NEoutputPinDot6.png") : choice(2, "bst_port_O", "NEoutputPin.png");
    case 4:
    case 5: return dot6 ? choice(3, "bst_port_IO_Dot6", "NEioPinDot6.png") : choice(3, "bst_port_IO", "NEioPin.png");
    case 9: return choice(0, "pwr_port", "NEpwrPin.png");
    case 10: return choice(0, "gnd_port", "NEgndPin.png");
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return choice(0, "tap_port", "NEtapPin.png");
    default: break;
    }
    switch (signalDirection) {
    case 1: return choice(0, "insignal_port", "NEinputSignalPin.png");
    case 2: return choice(0, "outsignal_port", "NEoutputSignalPin.png");
    case 3: return choice(0, "iosignal_port", "NEioSignalPin.png");
    default: return choice(0, "def_port", "NEsignalPin.png");
    }
}

// The checks run in order of precedence: power, ground and no-use nets, then nets with flag bytes,
// then tap nets, and last the plain nets by direction. Moving a check changes the icon of nets
// that meet more than one.
LabelView::IconChoice LabelView::netIconOf(const NetFacts& facts)
{
    if (facts.state == 0) {
        int type = facts.signalType;
        // The type found over the connections stands in only when the net itself has type 0 and
        // the connections' state is 0 too. With signalType 0, stateUseConnections 0 and
        // signalTypeUseConnections 2 the net gets the ground icon. A type not listed below falls
        // through to the words.
        if (type == 0 && facts.stateUseConnections == 0)
            type = facts.signalTypeUseConnections;
        if (type == 1)
            return choice(0, "red_key_net_pwr", "NEpwrNet.png");
        if (type == 2)
            return choice(0, "red_key_net_gnd", "NEgndNet.png");
        if (type == 8 || type == 9)
            return choice(0, "red_key_net_nouse", "NEnouseNet.png");
    }
    // Words past the end read as 0, so facts without words end at the plain signal net icon
    // instead of reading out of range.
    const auto w = [&](size_t i) { return i < facts.words.size() ? facts.words[i] : 0; };
    const IconChoice other = choice(0, "blue_key_net", "NEsignalNet.png");
    if (w(0) != 0) // any of the four flag bytes
        return other;
    if (w(6) > 0 || w(7) > 0 || w(8) > 0)
        return choice(0, "yellow_key_net", "NETapNet.png");
    // Words 11 and 14 count for both directions. Word 9 alone gives an input, words 9 and 13
    // together give direction 3, and word 11 alone gives direction 3 as well.
    const bool in = w(9) > 0 || w(11) > 0 || w(12) > 0 || w(14) > 0;
    const bool out = w(10) > 0 || w(11) > 0 || w(13) > 0 || w(14) > 0;
    const bool in6 = w(18) > 0 || w(20) > 0;
    const bool out6 = w(19) > 0 || w(20) > 0;
    if (!in && !out)
        return other;
    // Reached only when words 9 to 14 gave a direction, so words 18 to 20 alone leave the plain
    // icon. Once one of them is set, they alone choose the direction: words 9 and 19 give the
    // output icon with direction 2.
    if (in6 || out6) {
        if (in6 && out6)
            return choice(3, "6_key_net_io", "NVuruDot6IONet.png");
        return in6 ? choice(1, "6_key_net_i", "NVuruDot6InNet.png") : choice(2, "6_key_net_o", "NVuruDot6OutNet.png");
    }
    if (in && out)
        return choice(3, "green_key_net_io", "NVuruIONet.png");
    return in ? choice(1, "green_key_net_i", "NVuruInNet.png") : choice(2, "green_key_net_o", "NVuruOutNet.png");
}

// The query returns 0 on success, and the record is tested as well, so a successful call that
// hands out nothing still counts as no record.
bool LabelView::hasApplicationRecord() const
{
    QVService<QViDatabase> database;
    QVHeld<QViApplication> record;
    return m_store && database && database->application(m_store->applicationId, 1, record.out()) == 0 && record;
}

// True only when the application's own record knows the board. pinIcon, addItem and the drop code
// ask this before they read the board's design.
bool LabelView::boardOfApplication(const QString& board) const
{
    QVService<QViDatabase> database;
    QVHeld<QViApplication> record;
    if (!m_store || !database || database->application(m_store->applicationId, 1, record.out()) != 0 || !record)
        return false;
    QVHeld<QViBoard> held;
    return record->getBoardJTi(board, held.out()) == 0 && held;
}

LabelView::IconChoice LabelView::pinIcon(const QString& part, const QString& pinNumber, const QString& pinId,
                                         const QString& board) const
{
    // A board outside the application gives an empty choice: direction 0 and a null pixmap. The
    // row is still made, only without an icon.
    if (!boardOfApplication(board))
        return {};
    QVService<QViDatabase> database;
    const DesignBoard* design = database ? database->designBoard(board) : nullptr;
    DesignPinRecord pin;
    if (!design || !design->pinRecord(part, pinId, pinNumber, pin))
        return {};
    return pinIconOf(pin.type, pin.direction, pin.ac);
}

LabelView::IconChoice LabelView::netIcon(const QString& name, const QString& board) const
{
    QVService<QViDatabase> database;
    QVHeld<QViApplication> held;
    if (!m_store || !database || database->application(m_store->applicationId, 1, held.out()) != 0 || !held)
        return {};
    // The net queries below are called on the concrete QVApplication, so a record of another class
    // gives an empty choice.
    const auto* record = dynamic_cast<const QVApplication*>(held.get());
    if (!record)
        return {};
    const QVNetIdentifier net(board, name);
    // The aliases come back as text and are parsed into identifiers, because the queries over
    // connections take a list of identifiers.
    QStringList aliasTexts;
    record->getNetAliasList(net.toString(), aliasTexts);
    QVNetIdList aliases;
    for (const QString& text : aliasTexts)
        aliases.append(QVNetIdentifier::fromString(text));
    NetFacts facts;
    facts.state = record->getNetState(net);
    // netIconOf reads these three facts only for state 0, so for other states the queries are
    // spared and the facts stay 0.
    if (facts.state == 0) {
        facts.signalType = record->getNetSignalType(net);
        facts.stateUseConnections = record->getNetStateUseConnections(aliases);
        facts.signalTypeUseConnections = record->getNetSignalTypeUseConnections(aliases);
    }
    QVControlabilityInfo info;
    record->getNetControlabilityUseConnections(aliases, info, true, true);
    facts.words.assign(std::begin(info.words), std::end(info.words));
    return netIconOf(facts);
}

// ---- adding ---------------------------------------------------------------------------------------

void LabelView::labelUsed(const Label* label) const
{
    QVPrompter::information(nullptr, caption(),
                            tr("Label: \"%1\" used!", "Label Name (string)").arg(label->name()));
}

// Builds one net or pin row under label. A given after is passed on as the row to follow; null is
// for a label that has no children yet. The caller has already checked that the label is not in
// the table.
AtNet* LabelView::makeChild(Label* label, QTreeWidgetItem* after, bool pin, const QString& name, const QString& part,
                            const QString& pinNumber, const QString& pinId, const QString& board, int notation,
                            const QColor& colour, const IconChoice& icon)
{
    auto* net = after ? new AtNet(label, after) : new AtNet(label);
    net->setFlags((net->flags() | Qt::ItemIsDragEnabled) & ~Qt::ItemIsEditable);
    net->setIcon(0, QIcon(icon.icon));
    net->setText(0, name);
    net->setIcon(1, QIcon(image("ATboard", "ATboard.png")));
    net->setText(1, board);
    net->waveColor = colour;
    net->direction = icon.direction;
    // A pin's part, number and id are known from the caller, while a net row has to fill its pin
    // data itself.
    if (pin) {
        net->isPin = true;
        net->partName = part;
        net->pinNumber = pinNumber;
        net->pinId = pinId;
    } else {
        net->fillPinInfo();
    }
    // Runs after the row is in the tree and its fields are set, as moveDroppedNet also does after
    // its inserts.
    label->refreshNets();
    label->notation = notation;
    return net;
}

// Picks the place for a new row in three steps: the current label if it is selected or forced by
// addToCurrent, else a new label if no fitting net is selected, else the spot after the selected
// net. Returns false when the label found is in the table or the selected net has no label;
// nothing is added then.
bool LabelView::addItem(bool pin, const QString& name, const QString& part, const QString& pinNumber,
                        const QString& pinId, const QString& board, int notation, bool newLabelForRename,
                        bool addToCurrent, bool open, const QColor& colour)
{
    const IconChoice icon = pin ? pinIcon(part, pinNumber, pinId, board) : netIcon(name, board);
    // A stored pin comes back without its id: the design's pin record of the part and pin number
    // gives it again, so that the next store writes it.
    QString id = pinId;
    if (pin && id.isEmpty() && boardOfApplication(board)) {
        QVService<QViDatabase> database;
        DesignPinRecord record;
        if (const DesignBoard* design = database ? database->designBoard(board) : nullptr;
            design && design->pinRecord(part, QString(), pinNumber, record))
            id = record.secondText;
    }
    // Current and selected can differ: dragMoveEvent changes only the selection, so during a drop
    // the current item may be a row the user is not pointing at. That is why a current label must
    // also be selected unless addToCurrent is set.
    Label* current = dynamic_cast<Label*>(currentItem());
    auto* selected = dynamic_cast<AtNet*>(selectedItems().value(0));

    if (current && (current->isSelected() || addToCurrent) && !newLabelForRename) {
        if (current->inTable) {
            labelUsed(current);
            return false;
        }
        makeChild(current, current->childCount() ? current->child(current->childCount() - 1) : nullptr, pin, name,
                  part, pinNumber, id, board, notation, colour, icon);
        return true;
    }
    // A pin does not join a label through a selected net row that is not a pin; it starts a new
    // label. A net may follow either kind of row.
    if (!selected || (pin && !selected->isPin)) {
        auto* label = new Label(this, topLevelItemCount() ? topLevelItem(topLevelItemCount() - 1) : nullptr);
        label->setText(0, name);
        label->setExpanded(open);
        label->waveColor = colour;
        label->setIcon(0, QIcon(labelIcon(DirectionUnknown)));
        // The editable flag has to be set before editItem below, which opens no editor on an item
        // without it.
        label->setFlags(label->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
        // A label made for renaming starts without nets, and the given name is only the text its
        // editor opens with. An invisible tree skips the editor.
        if (newLabelForRename) {
            setCurrentItem(label);
            if (isVisible())
                editItem(label, 0);
        } else {
            makeChild(label, nullptr, pin, name, part, pinNumber, id, board, notation, colour, icon);
            label->setExpanded(open);
        }
        // The store learns of the label only after its first row is in place.
        if (m_store)
            m_store->appendLabel(label);
        return true;
    }
    Label* parentLabel = selected->label();
    if (!parentLabel)
        return false;
    if (parentLabel->inTable) {
        labelUsed(parentLabel);
        return false;
    }
    // With a fitting net selected, newLabelForRename makes no new label; it only decides whether
    // open is applied to the existing one.
    if (newLabelForRename)
        parentLabel->setExpanded(open);
    makeChild(parentLabel, selected, pin, name, part, pinNumber, id, board, notation, colour, icon);
    return true;
}

bool LabelView::addNet(const QString& name, const QString& board, int notation, bool newLabelForRename,
                       bool addToCurrent, bool open, const QColor& colour)
{
    return addItem(false, name, QString(), QString(), QString(), board, notation, newLabelForRename, addToCurrent,
                   open, colour);
}

bool LabelView::addPin(const QString& part, const QString& pinNumber, const QString& pinId, const QString& board,
                       int notation, bool newLabelForRename, bool addToCurrent, bool open, const QColor& colour)
{
    // The row text joins part and number, so part U1 and pin 7 show as "U1.7". A label newly made
    // for the pin gets the same text.
    return addItem(true, part + QLatin1Char('.') + pinNumber, part, pinNumber, pinId, board, notation,
                   newLabelForRename, addToCurrent, open, colour);
}

// ---- removing -------------------------------------------------------------------------------------

void LabelView::keep(QTreeWidgetItem* item)
{
    if (item)
        m_takenOut.emplace_back(item);
}

// A label shown in the table is refused with a message. The row is kept, not deleted, before the
// store is told, so the pointer passed to the store is still valid.
void LabelView::removeLabel(Label* label)
{
    if (!label)
        return;
    if (label->inTable) {
        QVPrompter::information(nullptr, caption(), tr("Label: \"%1\" used!", "%1 = Label Name").arg(label->name()));
        return;
    }
    // The index is -1 for a label that is not a top-level row here; then only the store drops it.
    const int index = indexOfTopLevelItem(label);
    if (index >= 0)
        keep(takeTopLevelItem(index));
    if (m_store)
        m_store->removeLabel(label);
}

// Goes through the labels in the store's order and returns the first that has nets and is not in
// the table, or null.
Label* LabelView::firstFreeLabel() const
{
    if (!m_store)
        return nullptr;
    for (Label* label : m_store->labels())
        if (!label->inTable && !label->nets.isEmpty())
            return label;
    return nullptr;
}

// Compares part, pin number and board over all labels; the pin id is ignored, since stored pins
// can lack it. Net rows do not count, even if their text looks like a pin.
bool LabelView::pinExists(const QString& part, const QString& pinNumber, const QString&, const QString& board) const
{
    if (!m_store)
        return false;
    for (const Label* label : m_store->labels())
        for (const AtNet* net : label->nets)
            if (net->isPin && net->partName == part && net->pinNumber == pinNumber && net->board() == board)
                return true;
    return false;
}

bool LabelView::renameBoard(const QString& oldBoard, const QString& newBoard)
{
    if (!m_store)
        return false;
    bool changed = false;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = topLevelItem(i);
        // The label is looked up by the text its row shows and the old board, so this must happen
        // before the row text is replaced.
        if (const Label* label = m_store->findLabelOnBoard(row->text(0), oldBoard)) {
            row->setText(0, label->nameAfterBoardRename(oldBoard, newBoard));
            changed = true;
        }
        for (int k = 0; k < row->childCount(); ++k)
            if (row->child(k)->text(1) == oldBoard) {
                row->child(k)->setText(1, newBoard);
                changed = true;
            }
    }
    if (changed) {
        resizeColumnToContents(0);
        resizeColumnToContents(1);
    }
    return changed;
}

bool LabelView::removeBoard(const QString& board)
{
    bool changed = false;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = topLevelItem(i);
        // Runs backwards because takeChild moves the later rows up. With rows 1 and 2 of three on
        // the board, 2 goes first and 1 keeps its index.
        for (int k = row->childCount() - 1; k >= 0; --k)
            if (row->child(k)->text(1) == board) {
                auto* net = dynamic_cast<AtNet*>(row->child(k));
                // The label drops the net from its own list before the row leaves the tree, the
                // same order as in slotDeleteNet.
                if (auto* label = dynamic_cast<Label*>(row); label && net)
                    label->removeNet(net);
                keep(row->takeChild(k));
                changed = true;
            }
    }
    // A second pass takes out labels without children, including those that were empty before the
    // call. It runs backwards for the same reason as above.
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        if (topLevelItem(i)->childCount() == 0) {
            keep(takeTopLevelItem(i));
            changed = true;
        }
    if (changed) {
        resizeColumnToContents(0);
        resizeColumnToContents(1);
    }
    return changed;
}

// ---- menu slots -----------------------------------------------------------------------------------

Label* LabelView::currentLabel() const
{
    // The cast gives null both when nothing is current and when a net row is current, so the label
    // slots do nothing on a net; currentNet works the other way round.
    return dynamic_cast<Label*>(currentItem());
}

AtNet* LabelView::currentNet() const
{
    return dynamic_cast<AtNet*>(currentItem());
}

void LabelView::slotSetToOneNet()
{
    // Net commands call the store directly and need a net that has a label. Label commands further
    // down emit signals instead.
    if (AtNet* net = currentNet(); net && net->label() && m_store)
        m_store->fillNet(net->label(), net, '1');
}

void LabelView::slotSetToZeroNet()
{
    if (AtNet* net = currentNet(); net && net->label() && m_store)
        m_store->fillNet(net->label(), net, '0');
}

void LabelView::slotSetAlternately()
{
    if (AtNet* net = currentNet(); net && net->label() && m_store)
        m_store->setNetAlternately(net->label(), net);
}

void LabelView::slotSetLabelWalkingOne()
{
    // Emitting does not need m_store: without a store nothing is connected and the command has no
    // effect.
    if (Label* label = currentLabel())
        emit setWalkingOne(label);
}

void LabelView::slotSetLabelWalkingZero()
{
    if (Label* label = currentLabel())
        emit setWalkingZero(label);
}

void LabelView::slotSetLabelCp()
{
    if (Label* label = currentLabel())
        emit setCp(label);
}

void LabelView::slotSetAllNetsToOne()
{
    if (Label* label = currentLabel())
        emit setAllNetsToOne(label);
}

void LabelView::slotSetAllNetsToZero()
{
    if (Label* label = currentLabel())
        emit setAllNetsToZero(label);
}

void LabelView::slotDeleteNet()
{
    AtNet* net = currentNet();
    if (!net || !m_store)
        return;
    // The label is taken from the store, so a net whose label the store does not know is left
    // alone.
    Label* label = m_store->findLabelOfItem(net);
    if (!label)
        return;
    if (label->inTable) {
        QVPrompter::information(nullptr, caption(), tr("Remove Label first before removing pin!"));
        return;
    }
    // The net leaves the label's list first and the tree second, and keep then owns it. A label
    // that loses its last net here stays in the tree, empty.
    label->removeNet(net);
    keep(label->takeChild(label->indexOfChild(net)));
}

// ---- keys and dragging ----------------------------------------------------------------------------

void LabelView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        if (currentLabel()) {
            // Deleting a label is left to the window, whereas a net is deleted here. Without a
            // window the key does nothing to the label.
            if (ActiveTestView* window = testWindow())
                window->slotDeleteLabel();
            event->accept();
        } else if (currentNet()) {
            slotDeleteNet();
            event->accept();
        }
    }
    QTreeWidget::keyPressEvent(event);
}

void LabelView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPosition = event->position().toPoint();
    QTreeWidget::mousePressEvent(event);
}

void LabelView::mouseMoveEvent(QMouseEvent* event)
{
    // While the left button is down the base class does not see the move, so its own drag start
    // and drag selection stay out of the way.
    if (!(event->buttons() & Qt::LeftButton)) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    // The distance is the sum of both axes and must exceed the limit: with a limit of 10, 6 right
    // and 5 down make 11 and start a drag, while 5 and 5 do not.
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() > QApplication::startDragDistance())
        startDrag(Qt::MoveAction);
}

QMimeData* LabelView::dragData(QTreeWidgetItem* item)
{
    // Stored before the checks, so it is replaced even when no drag starts. dropEvent later passes
    // it to moveDroppedNet.
    m_dragged = item;
    if (!item || !m_store)
        return nullptr;
    if (auto* label = dynamic_cast<Label*>(item)) {
        if (label->inTable)
            return nullptr;
        if (label->nets.isEmpty()) {
            QVPrompter::information(nullptr, caption(), tr("Empty Label!"));
            return nullptr;
        }
        LabelDragData data;
        data.applicationId = m_store->applicationId;
        data.labelNumber = m_store->labelNumber(label);
        data.netCount = static_cast<qint32>(label->nets.size());
        auto* mime = new QMimeData;
        mime->setData(QLatin1String(kLabelDragFormat), writeLabelDrag(data, true));
        return mime;
    }
    // A net may be dragged only out of a label that is not in the table, which is why
    // moveDroppedNet checks only the target label. The caller owns the returned data.
    auto* parentLabel = dynamic_cast<Label*>(item->parent());
    if (!parentLabel || parentLabel->inTable || parentLabel->nets.isEmpty())
        return nullptr;
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kNetDragFormat), writeNetDrag(m_store->applicationId, item->text(0)));
    return mime;
}

void LabelView::startDrag(Qt::DropActions)
{
    QTreeWidgetItem* item = currentItem();
    // dragData returns null for a null item, so past the check below item is valid. The QDrag then
    // takes over the data.
    QMimeData* mime = dragData(item);
    if (!mime)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    if (auto* label = dynamic_cast<Label*>(item))
        drag->setPixmap(labelIcon(label->direction));
    else if (!item->icon(0).isNull())
        drag->setPixmap(item->icon(0).pixmap(16, 16));
    // exec returns only after the drop is done, so a drop within this tree runs during this call,
    // while m_dragged is still current.
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

bool LabelView::acceptsDrag(const QMimeData* mime, bool fromThisTree) const
{
    if (!mime || !m_store)
        return false;
    // Only the first format counts. Data without formats gives an empty text, which matches none
    // of the cases.
    const QString format = mime->formats().value(0);
    QString app;
    if (format == QLatin1String(kNetDragFormat))
        return readDragApplicationId(mime->data(format), app) && app == m_store->applicationId;
    if (format == QLatin1String(kPinDragFormat))
        return readDragApplicationId(mime->data(format), app) && app == m_store->applicationId;
    if (format == QLatin1String(kProjectDragFormat) && !fromThisTree) {
        PinDragData data;
        if (!readProjectDrag(mime->data(format), data) || data.applicationId != m_store->applicationId ||
            data.type != 8 || data.pins.isEmpty() || !boardOfApplication(data.pins[0].board))
            return false;
        // Only the first pin is judged, and its board must belong to the application. Types 1 to 5
        // and 7 pass, the same types that have a direction in pinIconOf; type 9, a power pin, is
        // turned away.
        QVService<QViDatabase> database;
        const DesignBoard* design = database ? database->designBoard(data.pins[0].board) : nullptr;
        DesignPinRecord pin;
        if (!design || !design->pinRecord(data.pins[0].part, data.pins[0].pinId, data.pins[0].pinNumber, pin))
            return false;
        return (pin.type >= 1 && pin.type <= 5) || pin.type == 7;
    }
    return false;
}

void LabelView::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsDrag(event->mimeData(), event->source() == this))
        event->acceptProposedAction();
    else
        event->ignore();
}

void LabelView::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // The selection serves as the drop mark: dropEvent and addItem read it to find the target.
    // Over empty space it stays empty, so a moved net is refused and a dropped pin gets a new
    // label.
    clearSelection();
    if (item) {
        item->setSelected(true);
        scrollToItem(item);
    }
    event->acceptProposedAction();
}

bool LabelView::moveDroppedNet(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
{
    if (!target)
        return false;
    // The target may be a label or one of its nets; either way this gives the label that receives
    // the net.
    auto* targetLabel = dynamic_cast<Label*>(target->parent() ? target->parent() : target);
    if (targetLabel && targetLabel->inTable) {
        labelUsed(targetLabel);
        return false;
    }
    auto* net = dynamic_cast<AtNet*>(dragged);
    if (!net || dragged == target || !targetLabel)
        return false;
    auto* sourceLabel = dynamic_cast<Label*>(net->parent());
    if (!sourceLabel)
        return false;
    const bool wasOpen = targetLabel->isExpanded();
    // Three cases: a net of the same label reorders, a net of another label puts the moved one
    // before it, and a label row, even the net's own, takes it as first child. takeChild gives up
    // ownership, so an insert must follow each time.
    if (target->parent() == sourceLabel) {
        const int i = sourceLabel->indexOfChild(net);
        const int j = sourceLabel->indexOfChild(target);
        sourceLabel->takeChild(i);
        if (j == 0) {
            sourceLabel->insertChild(0, net);
        } else {
            // After the target when moved down, before it (after the item above it) when moved up.
            const int at = sourceLabel->indexOfChild(target) + (i < j ? 1 : 0);
            sourceLabel->insertChild(at, net);
        }
    } else if (target->parent()) {
        sourceLabel->takeChild(sourceLabel->indexOfChild(net));
        targetLabel->insertChild(targetLabel->indexOfChild(target), net);
    } else {
        sourceLabel->takeChild(sourceLabel->indexOfChild(net));
        targetLabel->insertChild(0, net);
    }
    targetLabel->setExpanded(wasOpen || targetLabel == sourceLabel);
    clearSelection();
    net->setSelected(true);
    // Both labels refresh, because the move changes the order or number of nets in each.
    sourceLabel->refreshNets();
    targetLabel->refreshNets();
    return true;
}

bool LabelView::dropPins(const QMimeData* mime)
{
    if (!mime || !m_store)
        return false;
    const QString format = mime->formats().value(0);
    PinDragData data;
    const QColor green(0, 180, 0);
    if (format == QLatin1String(kProjectDragFormat)) {
        if (!testWindow() || !hasApplicationRecord() || !readProjectDrag(mime->data(format), data) ||
            data.applicationId != m_store->applicationId)
            return false;
        bool accepted = false;
        // Pins on boards outside the application are skipped, and a pin that some label already
        // holds refuses the drop. If all pins are skipped the result is false.
        for (const PinDragRecord& pin : std::as_const(data.pins)) {
            if (!boardOfApplication(pin.board))
                continue;
            if (pinExists(pin.part, pin.pinNumber, pin.pinId, pin.board))
                return false;
            accepted = true;
            addPin(pin.part, pin.pinNumber, pin.pinId, pin.board, 0, false, false, true, green);
        }
        return accepted;
    }
    if (format == QLatin1String(kPinDragFormat)) {
        if (!readPinDrag(mime->data(format), data) || data.applicationId != m_store->applicationId)
            return false;
        // With type 8 the first existing pin ends the loop. With other types the last record gives
        // the result: an existing pin followed by a new one returns true.
        bool accepted = false;
        for (const PinDragRecord& pin : std::as_const(data.pins)) {
            // Each record decides anew: an existing pin refuses the drop, an added one accepts it.
            accepted = !pinExists(pin.part, pin.pinNumber, pin.pinId, pin.board);
            if (accepted)
                addPin(pin.part, pin.pinNumber, pin.pinId, pin.board, 0, false, false, true, green);
            else if (data.type == 8)
                break;
        }
        return accepted;
    }
    return false;
}

void LabelView::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    // A drag from this tree can only move a net; a label dropped back onto its own tree is
    // ignored. Drags from elsewhere go to dropPins.
    if (event->source() == this) {
        QString app;
        const QString format = mime->formats().value(0);
        if (!m_store || !readDragApplicationId(mime->data(format), app) || app != m_store->applicationId) {
            event->ignore();
            return;
        }
        if (format == QLatin1String(kNetDragFormat) && moveDroppedNet(m_dragged, selectedItems().value(0)))
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    if (dropPins(mime))
        event->acceptProposedAction();
    else
        event->ignore();
}
