// The waves of a test window: one row per label and, below it, one row per net; the third column
// draws every vector's level, a collapsed label's bus value, the current vector band and a grid.
#pragma once

#include <QProxyStyle>
#include <QTreeWidget>
#include <QTreeWidgetItem>

class DataContainer;
class Label;
class QKeyEvent;
class QMouseEvent;
class QPainter;

class WaveViewItem : public QTreeWidgetItem {
public:
    WaveViewItem(QTreeWidget* view, QTreeWidgetItem* after, const QString& name);
    WaveViewItem(QTreeWidgetItem* parent, QTreeWidgetItem* after, const QString& name, const QString& board);
    bool isNetRow = false;
};

// The rows shared by the waves and the name tree: a label row (with its direction icon) after the
// last label row and its net rows (one row with the label's name for a label without nets); the
// first row by name (and board for a net row); a label row moved onto another; board renames and
// removals (a label row left without rows goes too).
namespace waverows {
QTreeWidgetItem* addRows(QTreeWidget* view, const Label* label, bool draggable);
QTreeWidgetItem* findRow(const QTreeWidget* view, const QString& name, const QString& board, bool child);
bool moveRow(QTreeWidget* view, const QString& movedName, const QString& targetName);
bool renameBoard(QTreeWidget* view, const DataContainer* store, const QString& oldBoard, const QString& newBoard);
bool removeBoard(QTreeWidget* view, const QString& board);
// '+' or Right opens a closed current item, '-' or Left closes an open one; true when it did.
bool openOrClose(QTreeWidget* view, QKeyEvent* event);
// The height of every row of the waves and the name tree, so that their rows stay side by side.
int rowHeight(const QWidget* view);
// Whether position (viewport) lies on the open/close control of an item that has children.
bool hitsExpandControl(const QTreeWidget* view, const QPoint& position);
// A left double click on an item opens or closes it (accepted); false for anything else.
bool toggleOnDoubleClick(QTreeWidget* view, QMouseEvent* event);
} // namespace waverows

class WaveView : public QTreeWidget {
    Q_OBJECT
public:
    explicit WaveView(QWidget* parent = nullptr);

    void setDataContainer(DataContainer* store) { m_store = store; }
    DataContainer* dataContainer() const { return m_store; }
    // The vector count read from the store at the last update.
    int vectorCount() const { return m_vectorCount; }

    // The width of one vector in pixels: 40 is 100 %, 0 to 320 are accepted.
    int pixelsPerVector = 40;

    // Adds the rows of label after the last label row; sets Label::inWaves when mark is true.
    void addLabel(Label* label, bool mark = true);
    void moveLabel(const QString& movedName, const QString& targetName);
    bool renameBoard(const QString& oldBoard, const QString& newBoard);
    bool removeBoard(const QString& board);
    // Column 2 as wide as all vectors, then a repaint.
    void relayout();
    // The first row in tree order: a net row (name and board) when child, else a label row by name.
    QTreeWidgetItem* findItem(const QString& name, const QString& board, bool child) const;

    // Column 2 of item inside rect (the row's full height).
    void paintWaves(QPainter* painter, const QRect& rect, const QTreeWidgetItem* item, bool selected) const;

public slots:
    void slotUpdateView(int reason);

signals:
    void zoomFactor(int pixels);

protected:
    void wheelEvent(QWheelEvent* event) override;
    // A press on an item's open/close control selects the item (under the store's value lock) and
    // neither opens nor closes it; a double click does.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    DataContainer* m_store = nullptr;
    int m_vectorCount = 0;
    int m_labelCount = 0;
    bool m_control = false;
    bool m_shift = false;
};

// The header of the waves: over the wave column, the vector numbers ("0001", "1" or "." as the width
// allows), a blue line before each vector and red under vectors with a breakpoint.
class CustomStyleHeaderWaveView : public QProxyStyle {
public:
    explicit CustomStyleHeaderWaveView(WaveView* view);
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    // The numbers of the vectors in the wave column's section rect.
    void paintVectorNumbers(QPainter* painter, const QRect& section) const;
    // The label of 0-based vector in a column w pixels wide: "0001", else "1", else ".", else none.
    static QString vectorNumberText(int vector, int w, const QFontMetrics& metrics);

private:
    WaveView* m_view;
};
