/*
 * Applies edits of labels, vectors and values to the nets, where the values themselves live, and
 * announces changes through dataChanged with a reason number. The vector count kept here and the
 * value arrays in the nets are separate, so a vector edit changes both in one call. Value edits
 * run under the value lock, and the signal follows only after its release: QMutex is not
 * recursive, and a directly connected slot that took the lock would deadlock. While batch is set,
 * signals sent through emitUnlessBatch are held back; fillPattern uses this to report a whole
 * pattern once.
 */
#include "datacontainer.h"

#include <QMutexLocker>

DataContainer::DataContainer(DataContainerOwner* window) : QObject(nullptr), m_window(window) {}

DataContainer::~DataContainer() = default;

void DataContainer::markStale()
{
    if (m_window)
        m_window->markExpectedDataStale();
}

void DataContainer::emitUnlessBatch(int reason)
{
    if (!batch)
        emit dataChanged(reason);
}

// ---- vectors --------------------------------------------------------------------------------------

void DataContainer::nextVector()
{
    // With 3 vectors the sequence is 0, 1, 2, 0. An empty store stays at 0, because 0 < -1 fails,
    // and a current vector beyond the last also returns to 0.
    m_currentVector = m_currentVector < m_vectorCount - 1 ? m_currentVector + 1 : 0;
    emit dataChanged(5);
}

bool DataContainer::slotStep()
{
    // Advances and signals before the breakpoint test, so views have been told of the new vector
    // by the time the run stops on it. The result is true on a breakpoint even without a window.
    nextVector();
    if (!breakpoints.contains(m_currentVector))
        return false;
    if (m_window) {
        m_window->logMessage(QStringLiteral("<font color=\"#FF5129\">") + tr("Breakpoint encountered") +
                             QStringLiteral("</font><font color='black'></font>"));
        m_window->enableRunActions(true);
        m_window->stopRunTimer();
    }
    return true;
}

void DataContainer::addVectors(int count)
{
    m_vectorCount += count;
    markStale();
    for (Label* label : std::as_const(m_labels))
        if (!label->nets.isEmpty())
            label->appendVectors(count);
    emit dataChanged(3);
}

void DataContainer::appendVector()
{
    m_vectorCount += 1;
    for (Label* label : std::as_const(m_labels))
        if (!label->nets.isEmpty())
            label->appendVectors(1);
    emit dataChanged(6);
    markStale();
}

void DataContainer::insertVector(int index)
{
    // An index equal to the vector count is valid and adds the vector at the end.
    if (index < 0 || index > m_vectorCount)
        return;
    {
        // The lock covers only the shifting of the values; its block ends before the signal.
        QMutexLocker lock(&m_valueLock);
        for (Label* label : std::as_const(m_labels))
            if (!label->nets.isEmpty())
                label->insertVector(index);
    }
    m_vectorCount += 1;
    emit dataChanged(6);
    markStale();
}

void DataContainer::slotAddVector()
{
    m_vectorCount += 1;
    for (Label* label : std::as_const(m_labels))
        label->appendVectors(1);
    emit dataChanged(3);
    markStale();
}

// Later vectors move down one, so deleting 2 and 5 has to start with 5, or use 4 for the second.
// An index out of range removes nothing and sends no signal, yet still marks the expected data
// stale.
void DataContainer::deleteVector(int index)
{
    if (index >= 0 && index < m_vectorCount) {
        {
            QMutexLocker lock(&m_valueLock);
            for (Label* label : std::as_const(m_labels))
                label->removeVector(index);
        }
        m_vectorCount -= 1;
        emitUnlessBatch(2);
    }
    markStale();
}

void DataContainer::slotDeleteVector(int)
{
    emit dataChanged(2);
    markStale();
}

// ---- labels ---------------------------------------------------------------------------------------

quint32 DataContainer::labelNumber(Label* label)
{
    if (!label || !m_labels.contains(label))
        return 0;
    // A label gets its number on the first request and the same one afterwards. Numbers start at
    // 1, which leaves 0 free to mean "none".
    auto it = m_numbers.find(label);
    if (it == m_numbers.end())
        it = m_numbers.insert(label, m_nextNumber++);
    return it.value();
}

Label* DataContainer::labelOfNumber(quint32 number) const
{
    if (number == 0)
        return nullptr;
    // The hash is keyed by label, so finding a number means walking the entries. The pointer is
    // checked against the label list before it is handed out.
    for (auto it = m_numbers.cbegin(); it != m_numbers.cend(); ++it)
        if (it.value() == number)
            return m_labels.contains(it.key()) ? it.key() : nullptr;
    return nullptr;
}

void DataContainer::removeLabel(Label* label)
{
    if (!label || !m_window)
        return;
    // List and number are cleared before the signal, so a slot that reads labels() no longer meets
    // the label. The item itself is not deleted here.
    m_labels.removeAll(label);
    m_numbers.remove(label);
    emit dataChanged(0);
    markStale();
}

void DataContainer::appendLabel(Label* label)
{
    if (!label || !m_window)
        return;
    m_labels.append(label);
    markStale();
}

void DataContainer::insertLabel(int index, Label* label)
{
    if (!label || !m_window)
        return;
    // Out-of-range positions are clamped: with 3 labels, -1 inserts at 0 and 99 at the end.
    m_labels.insert(std::clamp<qsizetype>(index, 0, m_labels.size()), label);
    markStale();
}

// Unlike removeLabel this works without a window, sends no signal and marks nothing stale. The
// number is dropped, so a label put back later gets a new one on request.
Label* DataContainer::takeLabel(int index)
{
    if (index < 0 || index >= m_labels.size())
        return nullptr;
    Label* label = m_labels.takeAt(index);
    m_numbers.remove(label);
    return label;
}

void DataContainer::moveLabelToEnd(Label* label)
{
    if (!label || !m_window)
        return;
    m_labels.removeAll(label);
    m_labels.append(label);
    markStale();
}

void DataContainer::moveLabel(int from, int to)
{
    if (from < 0 || from >= m_labels.size())
        return;
    // The label leaves the list before the target is applied, so "to" is its final position. With
    // A B C D, moving 0 to 2 gives B C A D. Its number survives the move.
    Label* label = m_labels.takeAt(from);
    m_labels.insert(std::clamp<qsizetype>(to, 0, m_labels.size()), label);
}

void DataContainer::moveLabel(Label* label, int to)
{
    if (!label)
        return;
    // A label that was not in the list is added by this call.
    m_labels.removeAll(label);
    m_labels.insert(std::clamp<qsizetype>(to, 0, m_labels.size()), label);
}

Label* DataContainer::findLabel(const QString& name) const
{
    // The first label in list order wins when names repeat.
    for (Label* label : m_labels)
        if (label->text(0) == name)
            return label;
    return nullptr;
}

Label* DataContainer::findLabelOfNet(const QString& netName, const QString& board) const
{
    for (Label* label : m_labels)
        if (label->findNet(netName, board))
            return label;
    return nullptr;
}

Label* DataContainer::findLabelOfItem(const QTreeWidgetItem* net) const
{
    return net ? findLabelOfNet(net->text(0), net->text(1)) : nullptr;
}

Label* DataContainer::findLabelOnBoard(const QString& name, const QString& board) const
{
    for (Label* label : m_labels)
        if (label->hasNetOnBoard(board) && label->text(0) == name)
            return label;
    return nullptr;
}

Label* DataContainer::findLabelOnBoard(const QString& name, const QString& board, bool& allOnBoard) const
{
    // The board test has to stand first: it fills allOnBoard for the label being examined, so on a
    // match the flag describes the returned label. Without a match it holds the result of the last
    // label, and in an empty store it stays untouched.
    for (Label* label : m_labels)
        if (label->netsOnBoard(board, allOnBoard) && label->text(0) == name)
            return label;
    return nullptr;
}

// ---- values ---------------------------------------------------------------------------------------

void DataContainer::setNetValues(Label* label, int vector, const QString& text)
{
    if (!label)
        return;
    {
        QMutexLocker lock(&m_valueLock);
        for (qsizetype k = 0; k < label->nets.size(); ++k) {
            // For four nets and the text "0x" the values become 0, X, 1, 1.
            const QChar c = k < text.size() ? text[k] : QLatin1Char('1');
            char value = '1';
            if (c == QLatin1Char('0'))
                value = '0';
            else if (c == QLatin1Char('X') || c == QLatin1Char('x'))
                value = 'X';
            else if (c == QLatin1Char('Z') || c == QLatin1Char('z'))
                value = 'Z';
            label->nets[k]->setValue(vector, value);
        }
    }
    emitUnlessBatch(4);
}

void DataContainer::fillNet(Label* label, AtNet* net, char value)
{
    if (!label || !net)
        return;
    {
        QMutexLocker lock(&m_valueLock);
        // A net with fewer values than the vector count does not grow, as setValue ignores
        // positions it does not have.
        for (int i = 0; i < m_vectorCount; ++i)
            net->setValue(i, value);
    }
    emitUnlessBatch(4);
}

void DataContainer::setNetValue(Label* label, AtNet* net, char value, int vector)
{
    if (!label || !net)
        return;
    {
        QMutexLocker lock(&m_valueLock);
        net->setValue(vector, value);
    }
    emitUnlessBatch(4);
}

void DataContainer::setNetAlternately(Label* label, AtNet* net)
{
    if (!label || !net)
        return;
    {
        QMutexLocker lock(&m_valueLock);
        // Even vectors get '0' and odd ones '1', so the net starts low.
        for (int i = 0; i < m_vectorCount; ++i)
            net->setValue(i, (i % 2) ? '1' : '0');
    }
    emit dataChanged(4);
}

void DataContainer::setColor(const QString& labelName, const QString& netName, const QString& board, const QColor& c)
{
    Label* label = findLabel(labelName);
    if (!label)
        return;
    // Without a net name and a board the colour belongs to the label itself.
    if (netName.isEmpty() && board.isEmpty()) {
        label->waveColor = c;
        return;
    }
    if (AtNet* net = label->findNet(netName, board))
        net->waveColor = c;
}

QColor DataContainer::color(const QString& labelName, const QString& netName, const QString& board) const
{
    const Label* label = findLabel(labelName);
    // An invalid QColor tells the caller that the label or net was not found.
    if (!label)
        return QColor();
    if (netName.isEmpty() && board.isEmpty())
        return label->waveColor;
    const AtNet* net = label->findNet(netName, board);
    return net ? net->waveColor : QColor();
}

// ---- patterns -------------------------------------------------------------------------------------

template <class Value>
void DataContainer::fillPattern(Label* label, Value value)
{
    // The callable receives the row, the net's position, the number of nets, the first row of the
    // pattern and the current value, and returns the new character.
    if (!label || !m_window)
        return;
    const QList<int> selected = m_window->selectedRows();
    QList<int> rows = selected;
    if (rows.isEmpty())
        for (int i = 0; i < m_vectorCount; ++i)
            rows.append(i);
    // Patterns count from the first selected row. The selection is ascending, so i - base is never
    // negative, which the remainder and the unsigned count in the patterns rely on.
    const int base = selected.isEmpty() ? 0 : selected.first();
    const int n = static_cast<int>(label->nets.size());
    // Holds back the reason 4 that setNetValue would otherwise send for each value; one signal
    // follows after the loops, even for a label without nets.
    batch = true;
    if (n > 0) {
        for (int i : std::as_const(rows))
            for (int j = 0; j < n; ++j) {
                AtNet* net = label->nets[j];
                setNetValue(label, net, value(i, j, n, base, net->value(i)), i);
            }
    }
    batch = false;
    emit dataChanged(4);
}

void DataContainer::slotSetAllNetsToZero(Label* label)
{
    fillPattern(label, [](int, int, int, int, char) { return '0'; });
}

void DataContainer::slotSetAllNetsToOne(Label* label)
{
    fillPattern(label, [](int, int, int, int, char) { return '1'; });
}

void DataContainer::slotSetLabelWalkingOne(Label* label)
{
    // With 4 nets and base 5, row 5 sets net 0, row 7 net 2, and row 9 wraps to net 0. Gaps in the
    // selection count too: rows 2 and 5 set nets 0 and 3.
    fillPattern(label, [](int i, int j, int n, int base, char) { return j == (i - base) % n ? '1' : '0'; });
}

void DataContainer::slotSetLabelWalkingZero(Label* label)
{
    fillPattern(label, [](int i, int j, int n, int base, char) { return j == (i - base) % n ? '0' : '1'; });
}

void DataContainer::slotSetLabelCp(Label* label)
{
    fillPattern(label, [](int i, int j, int, int base, char) {
        // Binary count with net 0 as the lowest bit: five rows after the base, 101 sets nets 0 and
        // 2. Shifting a 32-bit value by 32 or more is undefined, so nets from position 32 on get
        // '0'.
        const unsigned count = static_cast<unsigned>(i - base);
        return j < 32 && ((count >> j) & 1u) ? '1' : '0';
    });
}

void DataContainer::slotSetNetsToInvert(Label* label)
{
    // Only '0' and '1' swap; X and Z stay as they are.
    fillPattern(label, [](int, int, int, int, char current) {
        if (current == '0')
            return '1';
        if (current == '1')
            return '0';
        return current;
    });
}

// ---- expected data --------------------------------------------------------------------------------

CopyDataContainer::~CopyDataContainer() = default;

CLabel* CopyDataContainer::findLabel(const QString& name) const
{
    // Qt compares a null string equal to an empty one, so without this test a null name could
    // match a label whose name is empty. The container keeps ownership of the result.
    if (name.isNull())
        return nullptr;
    for (const auto& label : m_labels)
        if (label->name == name)
            return label.get();
    return nullptr;
}
