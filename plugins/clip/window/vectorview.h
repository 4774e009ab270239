// The vector table of a test view: one row per vector of the store, one column per label shown,
// each cell the label's value in that vector in the label's notation. The table keeps no values:
// it rewrites its cells from the store whenever the store reports a change, and edits go back to
// the store through the notation conversion.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableWidget>

class DataContainer;
class NameWaveView;
class QMenu;
class WaveView;
class Label;
class QMimeData;

// A cell: the text it draws (the item's own text stays empty), the positions of compare mismatches,
// the label's notation when it was made, and its direction (0 none, 1 write, 2 read).
class VectorViewItem : public QTableWidgetItem {
public:
    explicit VectorViewItem(int notation);
    QString cellText() const { return m_cellText; }
    void setCellText(const QString& text);
    void clearMismatches() { mismatches.clear(); }

    QList<int> mismatches;
    int notation = 0;
    int direction = 0;

private:
    QString m_cellText;
};

// A copied cell: its text, direction, column and place among the copied vectors, and beside the
// text the label's net values, which a paste writes back (the text need not convert back).
struct ClipBoardVectorItem {
    QString value;
    int direction = 0;
    int column = -1;
    int vectorIndex = -1;
    QString bits;
};

class VectorView : public QTableWidget {
    Q_OBJECT
public:
    explicit VectorView(QWidget* parent = nullptr, const char* name = nullptr);
    ~VectorView() override;

    void setDataContainer(DataContainer* store);
    DataContainer* dataContainer() const { return m_store; }
    // The waves and the name tree of the same test view: they follow drops and column moves.
    void setWaveView(WaveView* waves) { m_waves = waves; }
    void setNameWaveView(NameWaveView* names) { m_names = names; }

    // The text of a row header: i + 1, at least four digits.
    static QString rowHeaderText(int row);
    void refreshView();
    // Shows a label as the last column.
    void addLabelColumn(Label* label);
    // The label of a column, by its header text; null when none.
    Label* labelOfColumn(int column) const;
    VectorViewItem* cell(int row, int column) const;
    void adjustColumnWidth(int column);
    void adjustColumnWidths();
    void clearCompareMarks();
    bool renameBoard(const QString& oldBoard, const QString& newBoard);
    bool removeBoard(const QString& board);
    // The end of an edit of a cell with text: a value that converts to the label's width goes to the
    // store (and, when accept is true, into the cell); anything else is dropped. True when stored.
    bool commitText(int row, int column, const QString& text, bool accept);
    // Read becomes write and back on a cell of a bidirectional label.
    void toggleCellDirection(int row, int column);
    // A cell's direction (1 write, 2 read) with its icon; nothing for a missing cell.
    void setCellDirection(int row, int column, int direction);
    // The end of an edit with the cell's own text (after a paste); nothing for a missing cell.
    void commitCell(int row, int column, bool accept, bool replace);
    // The selected rows below vectorRows, ascending, into selectedRows; and whether they follow
    // each other without a gap.
    void collectSelectedRows();
    bool selectionIsContiguous() const;
    // The menus, built for the table's current state (the label menu is kept and reused; the
    // others belong to the caller).
    QMenu* buildVectorMenu(bool onRow);
    QMenu* buildLabelMenu(const Label* label);
    QMenu* buildCellMenu(const Label* label);
    // The vectors the add-vectors dialog asked for.
    void addMultipleVectors(int count);
    // Moves a column with its header and cells to another index (the column order is the store's
    // label order, so the columns are moved, not only their header sections).
    void moveColumn(int from, int to);

    // The load path of a stored application: the headers of a cell's row and column, and its value
    // (bits, one character per net) and direction. Both do nothing for a label the store lacks or a
    // row or column the table does not have.
    void setLabelHeaders(const QString& rowText, const QString& labelName, int row, int column);
    void setCellValue(const QString& labelName, const QString& bits, int direction, int row, int column);

    int labelCount = 0;
    int vectorRows = 0;
    int clickedRow = 0;
    int menuColumn = 0;
    QList<ClipBoardVectorItem> clipboard;
    int clipVectorCount = 0;
    QList<int> selectedRows;

public slots:
    void slotUpdateView(int reason);
    void slotBinaryNotation();
    void slotHexNotation();
    void slotOctalNotation();
    void slotDecimalNotation();
    void slotVectorContextMenu(const QPoint& position);
    void slotLabelContextMenu(const QPoint& position);
    void slotVectorContextIIMenu(const QPoint& position);
    void slotSetLabelWalkingOne();
    void slotSetLabelWalkingZero();
    void slotSetLabelCp();
    void slotSetAllNetsToOne();
    void slotSetAllNetsToZero();
    void slotAddVector();
    void slotAddMultipleVectors();
    void slotCutVector();
    void slotCopyVector();
    void slotPasteVector();
    void slotDeleteVector();
    void slotDeleteLabel();
    void slotSaveExpectedData();
    void slotReloadExpectedData();
    void slotSetAllToWrite();
    void slotSetAllToRead();
    void slotSetNetsToInvert();
    // A click into a cell (position in contents coordinates): the left button on the direction icon
    // of a bidirectional label's cell switches the cell between read and write.
    void cellClicked(int row, int column, int button, const QPoint& position);

signals:
    void setAllNetsToZero(Label*);
    void setAllNetsToOne(Label*);
    void setCp(Label*);
    void setWalkingOne(Label*);
    void setWalkingZero(Label*);
    void setNetsToInvert(Label*);

private slots:
    void horizontalHeaderIndexChanged(int section, int from, int to);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    // Label drops: accepted when the first format is "x-label" and its data name a label of this
    // store's application that is not in the table yet; the label becomes the last column.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class VectorViewDelegate;
    // The label a drag's data name, when the table takes it; null otherwise.
    Label* droppableLabel(const QMimeData* mime) const;
    QString cellValue(const Label* label, int row) const;
    void setHeaderOfLabel(int column, const Label* label);
    // The label of the menu's column, or null.
    Label* menuLabel() const;
    void setNotation(int code);
    void setAllDirections(int direction);
    void pasteVector(int k, bool oneVector);
    void setUpdates(bool on);
    // The store has a window: it is asked to wait for a step to end; false without one.
    bool readyForMenu() const;

    QMenu* m_labelMenu = nullptr;

    DataContainer* m_store = nullptr;
    WaveView* m_waves = nullptr;
    NameWaveView* m_names = nullptr;
};

// Edits and draws the cells: the editor opens only for a store with a window; the end of an edit,
// also by Escape, hands the typed text to VectorView::commitText; mismatching characters are
// highlighted.
class VectorViewDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit VectorViewDelegate(VectorView* view);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    VectorView* m_view;
};
