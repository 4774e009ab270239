// The vectors of a test window, shown either as the vector table (page 1) or as the waves with the
// name tree beside them (page 2); the two trees keep scroll position, open rows and selection in step.
#pragma once

#include <QWidget>

class DataContainer;
class Label;
class NameWaveView;
class QSplitter;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class VectorView;
class WaveView;

class TestView : public QWidget {
    Q_OBJECT
public:
    explicit TestView(QWidget* parent = nullptr);

    void setDataContainer(DataContainer* store);
    // Shows label in the table, the waves and the name tree.
    void addLabel(Label* label);
    int currentVector() const;
    void clearCompareMarks();
    // The first item in tree order: with child, a net row by name and board; else a label row by name.
    static QTreeWidgetItem* findItem(const QTreeWidget* view, const QString& name, const QString& board, bool child);

    VectorView* vectorView() const { return m_table; }
    WaveView* waveView() const { return m_waves; }
    NameWaveView* nameView() const { return m_names; }
    QStackedWidget* widgetStack() const { return m_stack; }
    // 1 while the table is shown, 2 while the waves are.
    int displayMode = 1;

public slots:
    void slotSwitch();
    void slotUpdateView(int reason);
    void expandWaveViewItem(QTreeWidgetItem* item);
    void collapseWaveViewItem(QTreeWidgetItem* item);
    void selectionChangedWaveViewItem();
    void expandNameWaveViewItem(QTreeWidgetItem* item);
    void collapseNameWaveViewItem(QTreeWidgetItem* item);
    void selectionChangedNameWaveViewItem();

private:
    static QTreeWidgetItem* match(const QTreeWidget* view, const QTreeWidgetItem* item);

    QStackedWidget* m_stack;
    QWidget* m_page1;
    QWidget* m_page2;
    VectorView* m_table;
    QSplitter* m_splitter;
    NameWaveView* m_names;
    WaveView* m_waves;
};
