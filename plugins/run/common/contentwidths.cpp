#include "contentwidths.h"

#include <QHeaderView>
#include <QListView>
#include <QPushButton>
#include <QStyleOption>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace {

// The frame and the vertical scroll bar a view needs beside its contents.
int viewChrome(const QAbstractScrollArea* view)
{
    return 2 * view->frameWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
}

} // namespace

void keepTreeColumnsWhole(QTreeView* tree)
{
    if (!tree)
        return;
    QHeaderView* header = tree->header();
    const bool stretch = header->stretchLastSection();
    header->setStretchLastSection(false);
    header->resizeSections(QHeaderView::ResizeToContents);
    tree->setMinimumWidth(header->length() + viewChrome(tree));
    header->setStretchLastSection(stretch);
}

void keepListItemsWhole(QListView* first, QListView* second)
{
    int widest = 0;
    for (QListView* list : {first, second})
        if (list)
            widest = std::max(widest, list->sizeHintForColumn(list->modelColumn()));
    for (QListView* list : {first, second})
        if (list)
            list->setMinimumWidth(widest + viewChrome(list));
}

void keepSmallButtonWhole(QPushButton* button, const QSize& maximum)
{
    if (!button)
        return;
    // What the style keeps around a button's contents, and what the text asks for within them.
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = QRect(QPoint(0, 0), maximum);
    option.text = button->text();
    const QSize contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).size();
    const QFontMetrics metrics = button->fontMetrics();
    const QSize text(metrics.horizontalAdvance(QString(button->text()).remove(QLatin1Char('&'))), metrics.height());
    button->setMaximumSize(maximum.expandedTo(text + maximum - contents));
}
