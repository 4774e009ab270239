/*
 * Keeps each row's on state in m_on and mirrors it into the tree's check state. setOn changes the
 * state and enforces the radio rule; toggles from the list arrive in setData, which passes them to
 * setOn or restores the old display. showState does the mirroring. A proxy style, installed per
 * tree, recognises radio rows by a data role and draws their indicator.
 */
#include "qvmemorychecklistitem.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

namespace {

// Data role that marks a radio row for the indicator drawing.
constexpr int RadioRole = Qt::UserRole + 1001;

class RadioIndicatorStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_IndicatorItemViewItemCheck) {
            const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
            if (item && item->index.data(RadioRole).toBool()) {
                QStyleOptionButton radio;
                // Copies only the part common to all style options, so the rectangle and the state
                // flags carry over to the radio button.
                radio.QStyleOption::operator=(*option);
                QProxyStyle::drawPrimitive(PE_IndicatorRadioButton, &radio, painter, widget);
                return;
            }
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

} // namespace

QVMemoryCheckListItem::QVMemoryCheckListItem(QVMemoryCheckListItem* parent, const QString& text, Type type)
    : QTreeWidgetItem(parent, RttiValue), m_type(type)
{
    init(text);
}

QVMemoryCheckListItem::QVMemoryCheckListItem(QTreeWidgetItem* parent, const QString& text, Type type)
    : QTreeWidgetItem(parent, RttiValue), m_type(type)
{
    init(text);
}

QVMemoryCheckListItem::~QVMemoryCheckListItem()
{
    modes.clearAll();
}

void QVMemoryCheckListItem::init(const QString& text)
{
    setText(0, text);
    // A controller row gets no check state, and without one the view draws no indicator.
    if (m_type != Controller) {
        setFlags(flags() | Qt::ItemIsUserCheckable);
        if (m_type == RadioButton)
            QTreeWidgetItem::setData(0, RadioRole, true);
        showState();
    }
}

QVMemoryCheckListItem* QVMemoryCheckListItem::cast(QTreeWidgetItem* row)
{
    // The type number is the only check before the static_cast, so no other item class in these
    // trees may use RttiValue.
    return row && row->type() == RttiValue ? static_cast<QVMemoryCheckListItem*>(row) : nullptr;
}

void QVMemoryCheckListItem::showState()
{
    if (m_type == Controller)
        return;
    m_showing = true;
    // The qualified call goes past this class's setData, so the write is not taken for a click.
    QTreeWidgetItem::setData(0, Qt::CheckStateRole, m_on ? Qt::Checked : Qt::Unchecked);
    m_showing = false;
}

void QVMemoryCheckListItem::setOn(bool on)
{
    m_on = on;
    // If A is on and its sibling B is switched on, A is cleared and redrawn before B is shown. A
    // row without a parent item skips this, and switching a radio row off from code can leave the
    // group with none on.
    if (on && m_type == RadioButton && parent()) {
        QTreeWidgetItem* p = parent();
        for (int i = 0; i < p->childCount(); ++i) {
            QVMemoryCheckListItem* sibling = cast(p->child(i));
            if (sibling && sibling != this && sibling->m_type == RadioButton && sibling->m_on) {
                sibling->m_on = false;
                sibling->showState();
            }
        }
    }
    showState();
}

void QVMemoryCheckListItem::setData(int column, int role, const QVariant& value)
{
    if (column == 0 && role == Qt::CheckStateRole && !m_showing && m_type != Controller) {
        // The list toggles the row (click on the indicator, Space).
        const bool on = value.toInt() == Qt::Checked;
        if (m_type == RadioButton && !on)
            showState(); // a radio row is switched off only by a sibling
        else
            setOn(on);
        return;
    }
    QTreeWidgetItem::setData(column, role, value);
}

int QVMemoryCheckListItem::setModeSelected(int index, bool on)
{
    QVSelectionElement* mode = modes.at(index);
    // Other bits are kept: flags of 6 become 7 when on, and 7 becomes 6 when off.
    if (on)
        mode->flags |= 1;
    else
        mode->flags &= ~1;
    return mode->flags;
}

void qvUseRadioIndicators(QTreeWidget* tree)
{
    auto* style = new RadioIndicatorStyle;
    // setStyle does not take ownership, so the tree is made the parent and deletes the style with
    // itself.
    style->setParent(tree);
    tree->setStyle(style);
}
