// The label tree of a test window: labels as top-level items, their nets and pins as children in bit
// order (first child = first, leftmost net). Labels are made from pins dropped from the host's views
// or empty for the user to name; nets move between labels by dragging; a label dragged onto the
// vector table or the name tree is shown there, and while it is shown it is frozen here.
#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QTreeWidget>

#include <memory>
#include <vector>

class ActiveTestView;
class AtNet;
class DataContainer;
class Label;
class QMimeData;

// What the design says about a net, as the record's queries answer it: its state, its signal type,
// the same two over the connected nets, and the controllability words (w0 holds four flag bytes).
struct NetFacts {
    int state = 0;
    int signalType = 0;
    int stateUseConnections = 0;
    int signalTypeUseConnections = 0;
    std::vector<qint32> words;
};

class LabelView : public QTreeWidget {
    Q_OBJECT
public:
    // An item's icon and the direction it gives (Label directions).
    struct IconChoice {
        int direction = 0;
        QPixmap icon;
    };

    explicit LabelView(QWidget* parent = nullptr, const char* name = nullptr);
    ~LabelView() override;

    void setDataContainer(DataContainer* store);
    DataContainer* dataContainer() const { return m_store; }
    // The window that holds the tree; found among the ancestors when not set.
    void setTestWindow(ActiveTestView* window) { m_window = window; }
    ActiveTestView* testWindow() const;

    bool addNet(const QString& name, const QString& board, int notation, bool newLabelForRename, bool addToCurrent,
                bool open, const QColor& colour);
    bool addPin(const QString& part, const QString& pinNumber, const QString& pinId, const QString& board,
                int notation, bool newLabelForRename, bool addToCurrent, bool open, const QColor& colour);
    void removeLabel(Label* label);
    Label* firstFreeLabel() const;
    bool pinExists(const QString& part, const QString& pinNumber, const QString& pinId, const QString& board) const;
    bool renameBoard(const QString& oldBoard, const QString& newBoard);
    bool removeBoard(const QString& board);

    // Icons by the design data of the window's application (none without its record).
    IconChoice pinIcon(const QString& part, const QString& pinNumber, const QString& pinId, const QString& board) const;
    IconChoice netIcon(const QString& name, const QString& board) const;
    // The icon tables: a pin by its type, signal direction and IEEE 1149.6 flag; a net by its facts.
    static IconChoice pinIconOf(int pinType, int signalDirection, bool dot6);
    static IconChoice netIconOf(const NetFacts& facts);

    // The drag this tree starts for item (null when it starts none; "Empty Label!" for a label
    // without nets). Remembers item as the dragged one.
    QMimeData* dragData(QTreeWidgetItem* item);
    // A net dragged within the tree dropped onto target; true when it moved.
    bool moveDroppedNet(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    // Pins dropped from the host's views ("QVProjectDrag", "x-pin"); true when the drop is accepted.
    bool dropPins(const QMimeData* mime);
    // Whether a drag entering the tree is accepted, by its first format.
    bool acceptsDrag(const QMimeData* mime, bool fromThisTree) const;

public slots:
    void slotSetToOneNet();
    void slotSetToZeroNet();
    void slotSetAlternately();
    void slotSetLabelWalkingOne();
    void slotSetLabelWalkingZero();
    void slotSetLabelCp();
    void slotSetAllNetsToOne();
    void slotSetAllNetsToZero();
    void slotDeleteNet();

signals:
    void setAllNetsToZero(Label*);
    void setAllNetsToOne(Label*);
    void setCp(Label*);
    void setWalkingOne(Label*);
    void setWalkingZero(Label*);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool addItem(bool pin, const QString& name, const QString& part, const QString& pinNumber, const QString& pinId,
                 const QString& board, int notation, bool newLabelForRename, bool addToCurrent, bool open,
                 const QColor& colour);
    AtNet* makeChild(Label* label, QTreeWidgetItem* after, bool pin, const QString& name, const QString& part,
                     const QString& pinNumber, const QString& pinId, const QString& board, int notation,
                     const QColor& colour, const IconChoice& icon);
    void labelUsed(const Label* label) const;
    // Keeps an item that left the tree alive until the tree ends: the store may still point to it.
    void keep(QTreeWidgetItem* item);
    bool hasApplicationRecord() const;
    bool boardOfApplication(const QString& board) const;
    Label* currentLabel() const;
    AtNet* currentNet() const;

    QPoint m_pressPosition;
    DataContainer* m_store = nullptr;
    QPointer<ActiveTestView> m_window;
    QTreeWidgetItem* m_dragged = nullptr;
    std::vector<std::unique_ptr<QTreeWidgetItem>> m_takenOut;
};
