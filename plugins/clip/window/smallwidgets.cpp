/*
 * Answers tool tip requests with an HTML description of the vector cell under the mouse, and
 * changes how a few style elements are painted. A tip request reaches eventFilter through the
 * viewport, maybeTip turns the position into text and a cell rectangle, and both go on to
 * QToolTip. Each style class picks out one element and hands the others to QProxyStyle. View and
 * table are held in QPointers, so a call after their destruction finds null.
 */
#include "window/smallwidgets.h"

#include "window/datacontainer.h"
#include "window/label.h"
#include "window/vectorview.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOption>
#include <QToolTip>

// Help events of a scroll area arrive at its viewport, so the filter sits there and not on the
// view. As a child of the view this object is deleted with it, and the creator need not keep the
// pointer.
ViewTip::ViewTip(QAbstractScrollArea* view) : QObject(view), m_view(view)
{
    if (view)
        view->viewport()->installEventFilter(this);
}

QString ViewTip::maybeTip(const QPoint& position, QRect* cell) const
{
    auto* table = qobject_cast<VectorView*>(m_view.data());
    // Cleared before the first return, so that an empty text always comes with an empty rectangle.
    if (cell)
        *cell = QRect();
    if (!table)
        return QString();
    // Both calls give -1 beyond the last row or column.
    const int row = table->rowAt(position.y());
    const int column = table->columnAt(position.x());
    if (row < 0 || column < 0)
        return QString();
    const QRect rect = table->visualRect(table->model()->index(row, column));
    if (rect.isEmpty())
        return QString();
    if (cell)
        *cell = rect;
    const QTableWidgetItem* columnHeader = table->horizontalHeaderItem(column);
    const QTableWidgetItem* rowHeader = table->verticalHeaderItem(row);
    // The header text is the key for findLabel below. Without a header or a matching label the tip
    // ends after its two heading lines.
    const QString labelName = columnHeader ? columnHeader->text() : QString();
    QString text = QStringLiteral("<html><body>") + tr("Label: ") + labelName.toHtmlEscaped() + QStringLiteral("<br>") +
                   tr("Vector: %1").arg(rowHeader ? rowHeader->text().toHtmlEscaped() : QString()) +
                   QStringLiteral("<br>");
    const DataContainer* store = table->dataContainer();
    if (const Label* label = store ? store->findLabel(labelName) : nullptr) {
        text += QStringLiteral("<br>") +
                tr("Number of Nets/Pins: %1", "Number of Nets/Pins (number)").arg(label->nets.size()) +
                QStringLiteral("<br>&nbsp;<br><table border=\"1\" cellpadding=\"0\" cellspacing=\"0\">") +
                QStringLiteral("<tr><td>") + tr("Net") + QStringLiteral("</td><td>") + tr("Board") +
                QStringLiteral("</td><td>") + tr("Value") + QStringLiteral("</td></tr>");
        // The table row is used as the vector index, so table rows and store vectors must stay in
        // step.
        for (const AtNet* net : label->nets)
            text += QStringLiteral("<tr><td>") + net->name().toHtmlEscaped() + QStringLiteral("</td><td>") +
                    net->board().toHtmlEscaped() + QStringLiteral("</td><td>") + QLatin1Char(net->value(row)) +
                    QStringLiteral("</td></tr>");
        text += QStringLiteral("</table>");
    }
    return text + QStringLiteral("</body></html>");
}

bool ViewTip::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && m_view && object == m_view->viewport()) {
        auto* help = static_cast<QHelpEvent*>(event);
        QRect cell;
        const QString text = maybeTip(help->pos(), &cell);
        // An empty text takes down the tip of the cell visited before. With the cell's rectangle
        // given, QToolTip hides the tip once the mouse leaves that cell.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, m_view->viewport(), cell);
        return true;
    }
    return QObject::eventFilter(object, event);
}

CustomStyleHeaderVectorView::CustomStyleHeaderVectorView(VectorView* table) : m_table(table) {}

void CustomStyleHeaderVectorView::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                              const QWidget* widget) const
{
    const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
    const DataContainer* store = m_table ? m_table->dataContainer() : nullptr;
    // Only the background of the section is replaced; Qt draws text and icon as a separate
    // element, so they still appear on the red.
    if (element == CE_HeaderSection && header && store && header->orientation == Qt::Vertical &&
        store->breakpoints.contains(header->section)) {
        painter->fillRect(header->rect, QColor(255, 0, 0));
        painter->save();
        painter->setPen(header->palette.color(QPalette::Dark));
        // A one pixel outline reaches one pixel beyond the given width and height, hence the -1,
        // which keeps it inside the section.
        painter->drawRect(header->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void CustomStyleRootDecoration::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                              const QWidget* widget) const
{
    if (element != PE_IndicatorBranch || !option) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The caller's option is const, so a copy gets the white palette. Several roles are set
    // because styles differ in the one they paint branches with.
    QStyleOption white(*option);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::Dark, QPalette::Mid,
                                     QPalette::ButtonText, QPalette::Shadow})
        white.palette.setColor(role, Qt::white);
    QProxyStyle::drawPrimitive(element, &white, painter, widget);
}

void CustomStyleRootDecorationOff::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                                 QPainter* painter, const QWidget* widget) const
{
    if (element == PE_IndicatorBranch)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
