// What the pin assignment and pin follow pages share: the natural order of names, the board list,
// the net list of a board with its cache, the choice cells of their tables and the paste rule.
#pragma once

#include "qvwizardpageowner.h"

#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QTableWidget;
class QVMemoryBase;

// Natural order: digit runs compare by their value (fewer digits first at equal values, so "1"
// before "01"), everything else by character code; "A2" < "A10", "B1" < "a1", "9A" < "10". Runs of
// any length compare without overflow. Negative, zero or positive like a comparison function.
int qvNaturalCompare(const QString& a, const QString& b);
void qvNaturalSort(QStringList& list);

// The project's boards in natural order, the empty text first.
QStringList qvBoardChoices(QVMemoryBase* record);

// The net choices of a board: the owner's cached list, or a new one (the empty text first, then
// the board's nets that boundary scan reaches, in natural order) that is added to the cache.
// width: the widest of the header text "Net" and the net names in the table's font.
const NetListStruct& qvNetList(QVWizardPageOwner* owner, QVMemoryBase* record, QTableWidget* table,
                               const QString& board);

// Called with (row, column) when the user picks an entry of a choice cell.
using QVChoiceChanged = std::function<void(int row, int column)>;

// Puts a new, not editable choice list into a cell: the entries, the entry equal to current
// chosen (else the first). Only the user's pick reports a change.
QComboBox* qvSetChoiceCell(QTableWidget* table, int row, int column, const QStringList& entries,
                           const QString& current, const QVChoiceChanged& changed);
QComboBox* qvChoiceCell(QTableWidget* table, int row, int column);
// Puts a plain, not editable item into a cell.
void qvSetTextCell(QTableWidget* table, int row, int column, const QString& text);
// The shown text of a cell: the choice list's current entry, or the item's text; empty when the
// cell holds neither.
QString qvCellText(QTableWidget* table, int row, int column);
// Chooses the entry equal to text; the empty text with no such entry chooses nothing.
void qvChoose(QComboBox* box, const QString& text);

// Text width in the table's font.
int qvTextWidth(QTableWidget* table, const QString& text);
// Asks for a column at least width wide; the table fits its columns within its visible width
// (qvWantColumnWidth).
void qvWidenColumn(QTableWidget* table, int column, int width);

// Ctrl+V: with a cell of the current row selected, chooses in that row's net cell the entry equal
// to the clipboard text in upper case.
void qvPasteNet(QTableWidget* table, int netColumn);
