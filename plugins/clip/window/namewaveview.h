// The name tree beside the waves: the same rows as the waves, showing the names. Labels dropped on
// it from the label tree join the table, the waves and the tree; label rows dragged within it move
// the label everywhere; its menus set test patterns and wave colours.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QTreeWidget>

class DataContainer;
class Label;
class QMenu;
class VectorView;
class WaveView;

class NameWaveView : public QTreeWidget {
    Q_OBJECT
public:
    explicit NameWaveView(QWidget* parent = nullptr);

    void setDataContainer(DataContainer* store);
    void setVectorView(VectorView* table) { m_table = table; }
    void setWaveView(WaveView* waves) { m_waves = waves; }

    void addLabel(Label* label);
    void moveLabel(const QString& movedName, const QString& targetName);
    bool renameBoard(const QString& oldBoard, const QString& newBoard);
    bool removeBoard(const QString& board);

    // A label row of this tree dropped onto target (the row chosen while dragging): the row, the
    // table column, the store's label and the wave row move; false (nothing changes) when the target
    // is missing or either row is a net row.
    bool moveDroppedRow(QTreeWidgetItem* dragged, QTreeWidgetItem* target);

    // The popup of a label row, filled for label (created once, reused).
    QMenu* labelMenu(const Label* label);
    // The popup of a net row (the caller deletes it).
    QMenu* netMenu(const QTreeWidgetItem* netRow);

public slots:
    void slotUpdateView(int reason);
    void slotWaveViewContextMenu(const QPoint& position);
    void slotSetAllNetsToZero();
    void slotSetAllNetsToOne();
    void slotSetLabelCp();
    void slotSetLabelWalkingOne();
    void slotSetLabelWalkingZero();
    void slotSetNetsToInvert();
    void slotSetWaveColor();

signals:
    void setAllNetsToZero(Label* label);
    void setAllNetsToOne(Label* label);
    void setCp(Label* label);
    void setWalkingOne(Label* label);
    void setWalkingZero(Label* label);
    void setNetsToInvert(Label* label);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Label* currentLabel() const;

    DataContainer* m_store = nullptr;
    VectorView* m_table = nullptr;
    WaveView* m_waves = nullptr;
    int m_labelCount = 0;
    int m_vectorCount = 0;
    bool m_skipNextUpdate = false;
    QPoint m_pressPosition;
    QTreeWidgetItem* m_dragged = nullptr;
    QMenu* m_labelMenu = nullptr;
};
