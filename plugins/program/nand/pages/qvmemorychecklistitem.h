// One row of the element pages' device tree: a board, a device (also a device that owns
// subdevices) or a subdevice, with the texts of the memory element it stands for and the device's
// operating modes.
//
// Rows are check-list rows of three kinds: radio buttons and check boxes show an indicator, a
// controller row shows none; every row keeps an on state. A radio row that is switched on switches
// its radio siblings off, and a click never switches it off. The list's own toggles (a click on the
// indicator, the Space key) come in through setData and follow the same rules.
#pragma once

#include <istorn/qvmemoryelement.h>

#include <QString>
#include <QTreeWidgetItem>

class QTreeWidget;

class QVMemoryCheckListItem : public QTreeWidgetItem {
public:
    // The check-list types, with the values of the check-list rows they stand for.
    enum Type { RadioButton = 0, CheckBox = 1, Controller = 2 };
    // The row type that the pages accept as a QVMemoryCheckListItem.
    static constexpr int RttiValue = 1001;

    QVMemoryCheckListItem(QVMemoryCheckListItem* parent, const QString& text, Type type);
    QVMemoryCheckListItem(QTreeWidgetItem* parent, const QString& text, Type type);
    ~QVMemoryCheckListItem() override;
    QVMemoryCheckListItem(const QVMemoryCheckListItem&) = delete;
    QVMemoryCheckListItem& operator=(const QVMemoryCheckListItem&) = delete;

    int rtti() const { return RttiValue; }
    Type checkType() const { return m_type; }
    bool isOn() const { return m_on; }
    void setOn(bool on);

    // In the mode at index, sets bit 0 of the flags when on, else clears it; the new flags. The
    // index must be a position of modes.
    int setModeSelected(int index, bool on);

    // The row as a QVMemoryCheckListItem, or null for a plain row (and for null).
    static QVMemoryCheckListItem* cast(QTreeWidgetItem* row);

    void setData(int column, int role, const QVariant& value) override;

    int kind = 0; // 0 board, 1 device, 2 subdevice
    QString modelName;
    QString typeText;
    QVSelectionElementList modes;

private:
    void init(const QString& text);
    void showState();

    Type m_type;
    bool m_on = false;
    bool m_showing = false;
};

// Radio rows of the tree draw their indicator as a radio button.
void qvUseRadioIndicators(QTreeWidget* tree);
