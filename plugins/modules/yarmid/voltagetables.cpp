/*
 * Shows voltages in table cells and edits them there. A double click reaches beginEdit, which asks
 * the cell for an editor and remembers its position; endEdit gives the editor back to the cell,
 * lets the table check the row, tells the window and closes the editor. The spin boxes in the
 * editors hold whole hundredths or thousandths of a volt and convert between these, typed text and
 * doubles. The analog table's range type and the usage table's group directions are shared state,
 * read when an editor opens, a row is checked or a type is chosen.
 */
#include "voltagetables.h"

#include "iocfile.h"
#include "yarmidwindow.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QRegularExpression>
#include <QStyle>

#include <cmath>

// ---- spin boxes ---------------------------------------------------------------------------------

namespace {

// The cast drops the fraction toward zero: 0.05 with two decimals gives 5, but 0.29 comes to
// 28.999... and gives 28. The derived boxes add half a step in their own setDoubleValue.
int scaled(double x, int decimals)
{
    return static_cast<int>(x * std::pow(10.0, decimals));
}

} // namespace

// The limits and the step are in volts and become scaled integers. The range is set before the
// value, because setValue clamps to it. The validator keeps these limits even when a cell later
// narrows the range.
DoubleSpinBoxBase::DoubleSpinBoxBase(double min, double max, double step, int decimals, QWidget* parent,
                                     const char* name)
    : QSpinBox(parent), m_decimals(decimals), m_validator(new QDoubleValidator(min, max, decimals, this))
{
    if (name)
        setObjectName(QLatin1String(name));
    m_validator->setLocale(QLocale::c());
    m_validator->setNotation(QDoubleValidator::StandardNotation);
    setRange(scaled(min, decimals), scaled(max, decimals));
    setSingleStep(scaled(step, decimals));
    setValue(scaled(min, decimals));
}

QString DoubleSpinBoxBase::mapValueToText(int v) const
{
    return QString::asprintf(QStringLiteral("%.%1f").arg(m_decimals).toLatin1().constData(),
                             v / std::pow(10.0, m_decimals));
}

int DoubleSpinBoxBase::mapTextToValue(const QString& text) const
{
    return static_cast<int>(text.trimmed().toFloat() * std::pow(10.0, m_decimals));
}

// Reads the shown text, not value(), so the box's range is not applied to digits just typed. A
// caller that wants the clamped value calls interpretText first, as setContentFromEditor does.
double DoubleSpinBoxBase::doubleValue() const
{
    return mapTextToValue(cleanText()) / std::pow(10.0, m_decimals);
}

void DoubleSpinBoxBase::setDoubleValue(double x)
{
    setValue(scaled(x, m_decimals));
}

QValidator::State DoubleSpinBoxBase::validate(QString& text, int& pos) const
{
    // Text that may still become a number is taken as it stands: the mapping brings it into range.
    return m_validator->validate(text, pos) == QValidator::Invalid ? QValidator::Invalid : QValidator::Acceptable;
}

namespace {

// With these zeros gone, the length of the integer part counts significant digits: "007.5" becomes
// "7.5", and "0.5" becomes ".5" with an empty integer part.
const QRegularExpression& leadingZeros()
{
    static const QRegularExpression re(QStringLiteral("^[0]*"));
    return re;
}

// The part after the first "." up to a second "." reads as a non-zero integer.
bool nonZeroFraction(const QString& text)
{
    return text.section(QLatin1Char('.'), 1, 1).toInt() != 0;
}

} // namespace

DoubleSpinBox2Dec::DoubleSpinBox2Dec(QWidget* parent, const char* name)
    : DoubleSpinBoxBase(0, 99999, 0.05, 2, parent, name)
{
}

// Limits the text first and converts last. More than five integer digits become 99999, and so does
// 99999 with a non-zero fraction: "99999.05" gives 9999900. Empty text and zeros alone count as 0.
int DoubleSpinBox2Dec::mapTextToValue(const QString& input) const
{
    QString text = input.trimmed();
    text.remove(leadingZeros());
    if (text.isEmpty())
        text = QStringLiteral("0.00");
    const QString integer = text.section(QLatin1Char('.'), 0, 0);
    if (integer.size() > 5)
        text = QStringLiteral("99999.00");
    if (text.contains(QLatin1Char('.'))) {
        if (integer == QLatin1String("99999") && nonZeroFraction(text))
            text = QStringLiteral("99999.00");
        text += QLatin1String("00");
    }
    // Half a hundredth makes the truncating cast round: "3.3" gives 330.5 and so 330.
    return static_cast<int>((text.toDouble() + 0.005) * 100);
}

void DoubleSpinBox2Dec::setDoubleValue(double x)
{
    setValue(static_cast<int>((x + 0.005) * 100));
}

DoubleSpinBox3Dec::DoubleSpinBox3Dec(QWidget* parent, const char* name)
    : DoubleSpinBoxBase(-15, 30, 1, 3, parent, name)
{
}

// Returns thousandths, limited by rangeMode: 0 to 30 V in mode 1, -15 to 15 V in mode 2, and 0 for
// any other mode. The mode must be set before text is read: "-5" is 0 in mode 1 and -5000 in mode
// 2.
int DoubleSpinBox3Dec::mapTextToValue(const QString& input) const
{
    QString text = input.trimmed();
    text.remove(leadingZeros());
    if (text.isEmpty())
        text = QStringLiteral("0.000");
    const QString integer = text.section(QLatin1Char('.'), 0, 0);
    const bool negative = integer.startsWith(QLatin1Char('-'));
    if (rangeMode == 1) {
        if (negative)
            text = QStringLiteral("0.000");
        else if (integer.size() > 2)
            text = QStringLiteral("30.000");
        if (text.contains(QLatin1Char('.'))) {
            if (text.section(QLatin1Char('.'), 0, 0) == QLatin1String("30") && nonZeroFraction(text))
                text = QStringLiteral("30.000");
            text += QLatin1String("000");
        }
        // "31" passes the text checks, having two digits and no dot; qBound brings its 31000 down
        // to 30000.
        return qBound(0, static_cast<int>((text.toDouble() + 0.0005) * 1000), 30000);
    }
    if (rangeMode == 2) {
        // The minus sign counts as a character: "-12" passes, and "-123" becomes -15 V.
        if (negative && integer.size() > 3)
            text = QStringLiteral("-15.000");
        else if (!negative && integer.size() > 2)
            text = QStringLiteral("15.000");
        if (text.contains(QLatin1Char('.'))) {
            const QString whole = text.section(QLatin1Char('.'), 0, 0);
            if (whole == QLatin1String("15") && nonZeroFraction(text))
                text = QStringLiteral("15.000");
            else if (whole == QLatin1String("-15") && nonZeroFraction(text))
                text = QStringLiteral("-15.000");
            text += QLatin1String("000");
        }
        const double v = text.toDouble();
        // The cast goes toward zero, so the half step points away from it: "-7.25" gives -7250.5
        // and then -7250. Adding it instead would end at -7249.
        const int result = static_cast<int>(negative ? (v - 0.0005) * 1000 : (v + 0.0005) * 1000);
        return qBound(-15000, result, 15000);
    }
    return 0;
}

void DoubleSpinBox3Dec::setDoubleValue(double x)
{
    setValue(static_cast<int>(x >= 0 ? (x + 0.0005) * 1000 : (x - 0.0005) * 1000));
}

// ---- cells --------------------------------------------------------------------------------------

VoltageCell::VoltageCell(const QString& text, int pointSize, int minWidth, int height, bool rightAligned)
    : m_pointSize(pointSize), m_minWidth(minWidth), m_height(height)
{
    setFlags(Qt::ItemIsEnabled);
    if (rightAligned)
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setCellText(text);
}

// Changes text and size hint together, because setRowCells sizes the columns by these hints. A
// later change of text does not resize the column by itself.
void VoltageCell::setCellText(const QString& text)
{
    setText(text);
    QFont f;
    f.setPointSize(m_pointSize);
    setSizeHint(QSize(qMax(QFontMetrics(f).horizontalAdvance(text), m_minWidth) + 40, m_height));
}

// m_type is the accepted type, which the next editor starts with; the cell's text is what is
// shown. setTypeText changes the text and an open editor, setType changes m_type, so forcing a
// type takes both.
VoltageUsageTypeComboBoxTableItem::VoltageUsageTypeComboBoxTableItem(VoltageUsageTable* table, const QString& type)
    : VoltageCell(type, 16, 0, 30), m_table(table), m_type(type)
{
}

QWidget* VoltageUsageTypeComboBoxTableItem::createEditor(QWidget* parent)
{
    if (m_fixed)
        return nullptr;
    auto* box = new QComboBox(parent);
    box->addItems({QStringLiteral("Analog"), QStringLiteral("Digital")});
    QFont f = box->font();
    f.setPointSize(16);
    box->setFont(f);
    box->setCurrentText(m_type);
    // textActivated comes from a user's choice, not from setCurrentText: the direction follows the
    // choice while the editor is open, and setTypeText does not set off the slot.
    QObject::connect(box, &QComboBox::textActivated, m_table, &VoltageUsageTable::slotTypeChanged);
    m_editor = box;
    return box;
}

void VoltageUsageTypeComboBoxTableItem::setContentFromEditor(QWidget* editor)
{
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        m_type = box->currentText();
        setCellText(m_type);
    }
}

void VoltageUsageTypeComboBoxTableItem::setTypeText(const QString& text)
{
    if (m_editor)
        m_editor->setCurrentText(text);
    setCellText(text);
}

VoltageSpinComboTableItem::VoltageSpinComboTableItem(int decimals, int minWidth)
    : VoltageCell(QString(), 16, minWidth, 30), m_decimals(decimals)
{
}

void VoltageSpinComboTableItem::setValue(double value, const QString& unit)
{
    m_value = value;
    m_unit = unit;
    if (m_spin)
        m_spin->setDoubleValue(value);
    if (m_unitBox)
        m_unitBox->setCurrentText(unit);
    setCellText(QStringLiteral("%1 %2").arg(QString::number(value, 'f', m_decimals), unit));
}

// The container becomes the parent of spin and the unit selector and deletes them with itself. The
// caller sets the range first, because setDoubleValue clamps: a stored -5 V opens as 0 in a box
// limited to 0 to 30 V.
QWidget* VoltageSpinComboTableItem::makeEditor(QWidget* parent, DoubleSpinBoxBase* spin)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    spin->setParent(box);
    QFont f = spin->font();
    f.setPointSize(16);
    spin->setFont(f);
    auto* unitBox = new QComboBox(box);
    unitBox->addItem(QStringLiteral("V"));
    layout->addWidget(spin, 1);
    layout->addWidget(unitBox);
    box->setFocusProxy(spin);
    m_spin = spin;
    m_unitBox = unitBox;
    spin->setDoubleValue(m_value);
    unitBox->setCurrentText(m_unit);
    return box;
}

void VoltageSpinComboTableItem::setContentFromEditor(QWidget* editor)
{
    if (!editor || !m_spin || !m_unitBox || m_spin->parentWidget() != editor)
        return;
    // Commits the typed text and clamps it, so that doubleValue reads the corrected text.
    m_spin->interpretText();
    m_unit = m_unitBox->currentText();
    takeValue(m_spin->doubleValue());
    setCellText(QStringLiteral("%1 %2").arg(QString::number(m_value, 'f', m_decimals), m_unit));
}

// The range type is read when the editor opens, so one already open keeps its limits when the page
// switches the range. The limits are in thousandths: 30000 is 30 V.
QWidget* AnalogVoltageGenerationSpinComboTableItem::createEditor(QWidget* parent)
{
    auto* spin = new DoubleSpinBox3Dec;
    spin->rangeMode = m_table->rangeType;
    if (m_table->rangeType == 1)
        spin->setRange(0, 30000);
    else if (m_table->rangeType == 2)
        spin->setRange(-15000, 15000);
    return makeEditor(parent, spin);
}

void AnalogVoltageGenerationSpinComboTableItem::setValid(bool valid)
{
    m_valid = valid;
    // An out-of-range value is drawn in red.
    setForeground(valid ? QBrush() : QBrush(Qt::red));
}

// The limits are hundredths, 1.05 V to 3.60 V; a stored value outside them opens at the nearer
// end.
QWidget* DigitalVoltageGenerationSpinComboTableItem::createEditor(QWidget* parent)
{
    auto* spin = new DoubleSpinBox2Dec;
    spin->setRange(105, 360);
    return makeEditor(parent, spin);
}

// Stores what roundVoltageText makes of the two-decimal text, so the cell can show another level
// than the one typed.
void DigitalVoltageGenerationSpinComboTableItem::takeValue(double value)
{
    m_value = roundVoltageText(QString::number(value, 'f', 2)).toDouble();
}

// ---- tables -------------------------------------------------------------------------------------

VoltageTableBase::VoltageTableBase(const QStringList& columns, QWidget* parent) : QTableWidget(0, columns.size(), parent)
{
    setHorizontalHeaderLabels(columns);
    for (int c = 0; c < columns.size(); ++c)
        horizontalHeaderItem(c)->setToolTip(columns[c]);
    QFont f = viewport()->font();
    f.setPointSize(16);
    viewport()->setFont(f);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    setViewportMargins(0, 0, 0, 0);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { slotShowContextMenu(rowAt(p.y()), columnAt(p.x()), mapToGlobal(p)); });
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) { beginEdit(row, col); });
    // Leaving the edited cell accepts its edit. Without the test m_editRow >= 0, the -1 for no
    // previous cell would match the -1 for no edit.
    connect(this, &QTableWidget::currentCellChanged, this, [this](int, int, int oldRow, int oldCol) {
        if (oldRow == m_editRow && oldCol == m_editCol && m_editRow >= 0)
            endEdit(m_editRow, m_editCol, true);
    });
}

void VoltageTableBase::setRowCells(int row, const QList<VoltageCell*>& cells)
{
    setRowHeight(row, 30);
    for (int c = 0; c < cells.size(); ++c) {
        // Rows 4 to 7 take the header's background colour.
        if ((row / 4) % 2 == 1)
            cells[c]->setBackground(horizontalHeader()->palette().color(QPalette::Button));
        setItem(row, c, cells[c]);
        resizeColumnToContents(c);
    }
    // The table keeps the width of its columns (and of a vertical scroll bar), so that the
    // splitters never cut a column and its title at the table's visible edge.
    setMinimumWidth(horizontalHeader()->length() + 2 * frameWidth() +
                    style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    setCurrentCell(row, 0);
}

bool VoltageTableBase::beginEdit(int row, int col)
{
    VoltageCell* c = cell(row, col);
    if (!c)
        return false;
    // One edit is open at a time: the other cell's is accepted first, even if this cell then makes
    // no editor.
    if (m_editRow >= 0 && (m_editRow != row || m_editCol != col))
        endEdit(m_editRow, m_editCol, true);
    QWidget* editor = c->createEditor(viewport());
    if (!editor)
        return false;
    setCellWidget(row, col, editor);
    editor->setFocus();
    m_editRow = row;
    m_editCol = col;
    return true;
}

// The order matters: the cell takes the content before afterEdit, so the check sees the new value,
// and hasOpenEditor is asked before dropEditor clears the pointers it looks at. A row without an
// editor passes through with its content kept and the window not told, as endAllEdits needs.
void VoltageTableBase::endEdit(int row, int col, bool accept)
{
    VoltageCell* c = cell(row, col);
    if (!c)
        return;
    QWidget* editor = cellWidget(row, col);
    if (accept && editor)
        c->setContentFromEditor(editor);
    if (col == 1) {
        afterEdit(row);
        if (m_window && c->hasOpenEditor())
            m_window->setModified(true);
    }
    c->dropEditor();
    if (editor)
        removeCellWidget(row, col);
    if (m_editRow == row && m_editCol == col)
        m_editRow = m_editCol = -1;
}

VoltageUsageTable::VoltageUsageTable(QWidget* parent, const char* name)
    : VoltageTableBase({tr("Channel"), tr("Type"), tr("Direction")}, parent)
{
    if (name)
        setObjectName(QLatin1String(name));
}

void VoltageUsageTable::addRow(const VoltageRowInfo& info)
{
    const int row = rowCount();
    insertRow(row);
    setRowCells(row, {new VoltageTableItem(info.channel), new VoltageUsageTypeComboBoxTableItem(this, info.type),
                      new VoltageTableItem(info.direction)});
}

VoltageUsageTypeComboBoxTableItem* VoltageUsageTable::typeCell(int row) const
{
    return dynamic_cast<VoltageUsageTypeComboBoxTableItem*>(item(row, 1));
}

void VoltageUsageTable::endEdit(int row, int col, bool accept)
{
    VoltageTableBase::endEdit(row, col, accept);
}

// Column 1 is the one whose cells make editors in this table.
void VoltageUsageTable::endAllEdits()
{
    for (int row = 0; row < rowCount(); ++row)
        endEdit(row, 1, true);
}

void VoltageUsageTable::slotTypeChanged(const QString& text)
{
    // The signal carries no row, so the edited one is used, or else the current one. Choosing
    // Analog in row 5, which holds channel 62, shows direction6164.
    const int row = m_editRow >= 0 ? m_editRow : currentRow();
    auto* direction = cell(row, 2);
    if (!direction)
        return;
    if (text == QLatin1String("Digital"))
        direction->setCellText(QStringLiteral("I/O"));
    else if (text == QLatin1String("Analog"))
        direction->setCellText(row < 4 ? direction5760 : direction6164);
}

AnalogVoltageTable::AnalogVoltageTable(QWidget* parent, const char* name)
    : VoltageTableBase({tr("Channel"), tr("Output Voltage")}, parent)
{
    if (name)
        setObjectName(QLatin1String(name));
}

void AnalogVoltageTable::addRow(const VoltageRowInfo& info)
{
    const int row = rowCount();
    insertRow(row);
    auto* value = new AnalogVoltageGenerationSpinComboTableItem(this);
    value->setValue(info.value, info.unit);
    setRowCells(row, {new AnalogVoltageTableItem(info.channel), value});
}

AnalogVoltageGenerationSpinComboTableItem* AnalogVoltageTable::valueCell(int row) const
{
    return dynamic_cast<AnalogVoltageGenerationSpinComboTableItem*>(item(row, 1));
}

// Judges the stored value, not the text of an open editor. 20 V is valid for type 1 but not for
// type 2, -5 V the other way round. A missing cell or another type returns false and leaves the
// mark alone.
bool AnalogVoltageTable::checkRow(int row, int type)
{
    auto* c = valueCell(row);
    if (!c || (type != 1 && type != 2))
        return false;
    const double v = c->value();
    const bool valid = type == 1 ? (v >= 0 && v <= 30) : (v >= -15 && v <= 15);
    c->setValid(valid);
    return valid;
}

void AnalogVoltageTable::recheckAll(int type)
{
    for (int row = 0; row < rowCount(); ++row)
        checkRow(row, type);
    viewport()->update();
}

// Relies on the marks left by checkRow; a row not yet checked counts as valid.
bool AnalogVoltageTable::allValid() const
{
    for (int row = 0; row < rowCount(); ++row)
        if (auto* c = valueCell(row); c && !c->isValid())
            return false;
    return true;
}

DigitalVoltageTable::DigitalVoltageTable(QWidget* parent, const char* name)
    : VoltageTableBase({tr("Channel"), tr("Voltage Level")}, parent)
{
    if (name)
        setObjectName(QLatin1String(name));
}

void DigitalVoltageTable::addRow(const VoltageRowInfo& info)
{
    const int row = rowCount();
    insertRow(row);
    auto* value = new DigitalVoltageGenerationSpinComboTableItem;
    value->setValue(info.value, info.unit);
    setRowCells(row, {new DigitalVoltageTableItem(info.channel), value});
}

DigitalVoltageGenerationSpinComboTableItem* DigitalVoltageTable::valueCell(int row) const
{
    return dynamic_cast<DigitalVoltageGenerationSpinComboTableItem*>(item(row, 1));
}
