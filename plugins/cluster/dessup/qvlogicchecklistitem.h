// A row of the logic test page's device tree.
#pragma once

#include <qvmemorychecklistitem.h>

#include <QList>
#include <QString>

// A row of the device tree: a board (level 0), a device or the container of a device's sub-parts
// (level 1) or a sub-part (level 2). The check-list behaviour is the memory pages' row; here
// `kind` is the level, `typeText` the device type (also column 1), `modes` the target's tests
// (empty until the target is first shown) and `secondText` the element's second text.
class QVLogicCheckListItem : public QVMemoryCheckListItem {
public:
    using QVMemoryCheckListItem::QVMemoryCheckListItem;

    int level() const { return kind; }
    QVSelectionElementList& tests() { return modes; }
    QString secondText;

    static QVLogicCheckListItem* cast(QTreeWidgetItem* row)
    {
        return static_cast<QVLogicCheckListItem*>(QVMemoryCheckListItem::cast(row));
    }
};
using QVLogicCheckList = QList<QVLogicCheckListItem*>;
