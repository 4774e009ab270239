/*
 * Supplies the table cells, sorted choice lists and net lookups that the pin pages build on. A
 * cell is either a choice box or a plain text item, and qvCellText reads both. A user's pick
 * reaches the page through the callback given to qvSetChoiceCell, while choices set from code do
 * not. Net lists are built once per board name and kept in the owner's cache.
 */
#include "qvpinlists.h"

#include "qvpagesupport.h"

#include <istorn/qvrecords.h>
#include <kelmont/qvidentifiers.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTableWidget>

#include <algorithm>

namespace {

// The run of digits of text at i: where it ends.
qsizetype digitRunEnd(const QString& text, qsizetype i)
{
    while (i < text.size() && text.at(i).isDigit())
        ++i;
    return i;
}

// Compares two digit runs by value (leading zeros left out), then by their digit count.
int compareRuns(const QString& a, qsizetype aBegin, qsizetype aEnd, const QString& b, qsizetype bBegin,
                qsizetype bEnd)
{
    qsizetype as = aBegin, bs = bBegin;
    // Stops before the last digit, so "000" still counts as 0.
    while (as < aEnd - 1 && a.at(as).digitValue() == 0)
        ++as;
    while (bs < bEnd - 1 && b.at(bs).digitValue() == 0)
        ++bs;
    // Without leading zeros the longer run is the larger number, so no conversion is needed and
    // long runs cannot overflow.
    if (aEnd - as != bEnd - bs)
        return aEnd - as < bEnd - bs ? -1 : 1;
    for (qsizetype i = 0; i < aEnd - as; ++i) {
        const int da = a.at(as + i).digitValue();
        const int db = b.at(bs + i).digitValue();
        if (da != db)
            return da < db ? -1 : 1;
    }
    // Equal values with different zeros still get an order: "7" comes before "007".
    if (aEnd - aBegin != bEnd - bBegin)
        return aEnd - aBegin < bEnd - bBegin ? -1 : 1;
    return 0;
}

} // namespace

// Orders "U2" before "U10": the letters are equal, then the run 2 is smaller than 10.
int qvNaturalCompare(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (true) {
        // The text that ends first comes first, so "A" precedes "A1".
        if (i >= a.size() || j >= b.size()) {
            const qsizetype ra = a.size() - i, rb = b.size() - j;
            return ra == rb ? 0 : (ra < rb ? -1 : 1);
        }
        const QChar ca = a.at(i), cb = b.at(j);
        if (ca.isDigit() || cb.isDigit()) {
            if (ca.isDigit() && cb.isDigit()) {
                const qsizetype ea = digitRunEnd(a, i), eb = digitRunEnd(b, j);
                if (const int c = compareRuns(a, i, ea, b, j, eb))
                    return c;
                i = ea;
                j = eb;
                continue;
            }
            return ca.unicode() < cb.unicode() ? -1 : 1; // one run is empty: the characters decide
        }
        if (ca != cb)
            return ca.unicode() < cb.unicode() ? -1 : 1;
        ++i;
        ++j;
    }
}

void qvNaturalSort(QStringList& list)
{
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return qvNaturalCompare(a, b) < 0; });
}

// Index 0 is the empty choice, meaning no board; without a record it is the only one.
QStringList qvBoardChoices(QVMemoryBase* record)
{
    QStringList boards;
    if (record)
        record->getBoardIdList(boards);
    qvNaturalSort(boards);
    boards.prepend(QString());
    return boards;
}

// The reference points into the cache, so use it before the next call, which may append and move
// the entries.
const NetListStruct& qvNetList(QVWizardPageOwner* owner, QVMemoryBase* record, QTableWidget* table,
                               const QString& board)
{
    NetListCache& cache = owner->wizardNetListCache();
    for (const NetListStruct& entry : cache)
        if (entry.board == board)
            return entry;

    NetListStruct entry;
    entry.board = board;
    entry.nets = new QStringList;
    // Starts from the title's width, so a board with short net names still leaves room for the
    // title.
    entry.width = qvTextWidth(table, QCoreApplication::translate("QVPinPages", "Net"));
    QVHeld<QViBoard> boardObject;
    // A board that is not found is cached too, with just the empty net.
    if (record && record->getBoardJTi(board, boardObject.out()) == 0 && boardObject) {
        const QString boardId = boardObject->id();
        for (const QString& net : boardObject->netNames()) {
            QStringList aliases;
            record->getNetAliasList(QVNetIdentifier(boardId, net).toString(), aliases);
            QVNetIdList connected;
            for (const QString& alias : std::as_const(aliases))
                connected.append(QVNetIdentifier::fromString(alias));
            // The test is made on all aliases of the net, but only the net's own name is listed.
            if (record->netIsBScanUseConnections(connected, false, nullptr)) {
                entry.nets->append(net);
                entry.width = qMax(entry.width, qvTextWidth(table, net));
            }
        }
    }
    qvNaturalSort(*entry.nets);
    entry.nets->prepend(QString());
    cache.append(entry);
    return cache.last();
}

QComboBox* qvChoiceCell(QTableWidget* table, int row, int column)
{
    return qobject_cast<QComboBox*>(table->cellWidget(row, column));
}

namespace {

// A choice cell that elides its current text when its column is narrower than the text (long board,
// net and device names), and shows the whole text as its tip.
class ChoiceBox : public QComboBox {
public:
    // Connected before any entries are added, so the first text sets the tip as well.
    ChoiceBox()
    {
        setProperty("elidesText", true);
        connect(this, &QComboBox::currentTextChanged, this, [this](const QString& text) { setToolTip(text); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        // Only the painted copy is shortened; currentText() still returns the whole name.
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

} // namespace

QComboBox* qvSetChoiceCell(QTableWidget* table, int row, int column, const QStringList& entries,
                           const QString& current, const QVChoiceChanged& changed)
{
    auto* box = new ChoiceBox;
    box->setEditable(false);
    box->addItems(entries);
    const int at = box->findText(current, Qt::MatchExactly);
    // With entries "", "A" and "B", the text "B" gives index 2 and an unknown "C" gives 0; an
    // empty list gives -1.
    box->setCurrentIndex(at >= 0 ? at : (entries.isEmpty() ? -1 : 0));
    table->setCellWidget(row, column, box);
    // activated comes from user picks only. The row is searched for at that moment because removed
    // rows shift it: a box made in row 3 sits in row 2 once row 1 is gone.
    QObject::connect(box, &QComboBox::activated, table, [table, box, column, changed](int) {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->cellWidget(r, column) == box) {
                changed(r, column);
                return;
            }
    });
    return box;
}

void qvSetTextCell(QTableWidget* table, int row, int column, const QString& text)
{
    // qvCellText looks at the box first, so one left here would hide the new text.
    table->removeCellWidget(row, column);
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    table->setItem(row, column, item);
}

QString qvCellText(QTableWidget* table, int row, int column)
{
    if (QComboBox* box = qvChoiceCell(table, row, column))
        return box->currentText();
    if (QTableWidgetItem* item = table->item(row, column))
        return item->text();
    return QString();
}

// A text that is not listed leaves the choice as it was, except the empty text, which clears it.
void qvChoose(QComboBox* box, const QString& text)
{
    if (!box)
        return;
    const int at = box->findText(text, Qt::MatchExactly);
    if (at >= 0)
        box->setCurrentIndex(at);
    else if (text.isEmpty())
        box->setCurrentIndex(-1);
}

int qvTextWidth(QTableWidget* table, const QString& text)
{
    return table->fontMetrics().horizontalAdvance(text);
}

void qvWidenColumn(QTableWidget* table, int column, int width)
{
    // The column is asked for the width; the table fits its columns within its visible width.
    qvWantColumnWidth(table, column, width);
}

void qvPasteNet(QTableWidget* table, int netColumn)
{
    const int row = table->currentRow();
    QComboBox* net = row >= 0 ? qvChoiceCell(table, row, netColumn) : nullptr;
    if (!net)
        return;
    const QModelIndexList selected = table->selectionModel()->selectedIndexes();
    // The current row can be unselected, and then nothing is pasted.
    const bool rowSelected =
        std::any_of(selected.begin(), selected.end(), [row](const QModelIndex& i) { return i.row() == row; });
    if (!rowSelected)
        return;
    // The clipboard text is put in upper case and must match a whole entry.
    const int at = net->findText(QGuiApplication::clipboard()->text().toUpper(), Qt::MatchExactly);
    if (at >= 0)
        net->setCurrentIndex(at);
}
