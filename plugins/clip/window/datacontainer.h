// A test window's store: the order of its labels, the vector count, the current vector, the
// breakpoints, the value lock and the one signal through which every view learns of changes. The
// labels themselves are items of the window's label tree; the store keeps pointers.
#pragma once

#include "label.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// What the store asks of the window that owns it. Without an owner the store does nothing where it
// needs a window.
class DataContainerOwner {
public:
    // The expected data no longer matches the values (compare off, reload disabled).
    virtual void markExpectedDataStale() = 0;
    // A line for the plug-in's log page.
    virtual void logMessage(const QString& html) = 0;
    // The run and edit actions of the plug-in.
    virtual void enableRunActions(bool on) = 0;
    virtual void stopRunTimer() = 0;
    // The rows selected in the vector table, ascending.
    virtual QList<int> selectedRows() const = 0;
    // Returns once no run step is in progress.
    virtual void waitForStep() = 0;

protected:
    ~DataContainerOwner() = default;
};

class DataContainer : public QObject {
    Q_OBJECT
public:
    explicit DataContainer(DataContainerOwner* window);
    ~DataContainer() override;

    DataContainerOwner* window() const { return m_window; }
    void setWindow(DataContainerOwner* window) { m_window = window; }

    // ---- vectors ----
    int vectorCount() const { return m_vectorCount; }
    void setVectorCount(int count) { m_vectorCount = count; }
    int currentVector() const { return m_currentVector; }
    void setCurrentVector(int vector) { m_currentVector = vector; }
    // current + 1 below the last vector, else 0; emits 5.
    void nextVector();
    void addVectors(int count);
    void appendVector();
    // One vector inserted at index (0 to the vector count): the values from there move down one.
    // Reports reason 6 (the caller inserted the table row).
    void insertVector(int index);
    void deleteVector(int index);

    // ---- labels ----
    const QList<Label*>& labels() const { return m_labels; }
    void removeLabel(Label* label);
    void appendLabel(Label* label);
    void insertLabel(int index, Label* label);
    Label* takeLabel(int index);
    void moveLabelToEnd(Label* label);
    void moveLabel(int from, int to);
    void moveLabel(Label* label, int to);
    Label* findLabel(const QString& name) const;
    Label* findLabelOfNet(const QString& netName, const QString& board) const;
    Label* findLabelOfItem(const QTreeWidgetItem* net) const;
    Label* findLabelOnBoard(const QString& name, const QString& board) const;
    Label* findLabelOnBoard(const QString& name, const QString& board, bool& allOnBoard) const;
    // The number of a label of the store for drags: handed out on first request, unique within the
    // store, never reused, dropped with the label; 0 for a label that is not in the store.
    quint32 labelNumber(Label* label);
    // The store's label of a number, or null.
    Label* labelOfNumber(quint32 number) const;

    // ---- values ----
    // Net k gets character k of text ("0"; "X"/"x" as "X"; "Z"/"z" as "Z"; anything else and every
    // position past the text "1").
    void setNetValues(Label* label, int vector, const QString& text);
    void fillNet(Label* label, AtNet* net, char value);
    void setNetValue(Label* label, AtNet* net, char value, int vector);
    void setNetAlternately(Label* label, AtNet* net);
    void setColor(const QString& labelName, const QString& netName, const QString& board, const QColor& color);
    QColor color(const QString& labelName, const QString& netName, const QString& board) const;

    // ---- state ----
    QList<int> breakpoints;
    QString applicationId;
    bool batch = false;
    bool loading = false;
    QMutex& valueLock() { return m_valueLock; }

signals:
    void dataChanged(int reason);

public slots:
    void slotAddVector();
    // Tells the views that a vector was deleted; changes no data.
    void slotDeleteVector(int index);
    // Advances; true when the new current vector is a breakpoint (the window is told).
    bool slotStep();
    void slotSetAllNetsToZero(Label* label);
    void slotSetAllNetsToOne(Label* label);
    void slotSetLabelWalkingOne(Label* label);
    void slotSetLabelWalkingZero(Label* label);
    void slotSetLabelCp(Label* label);
    void slotSetNetsToInvert(Label* label);

private:
    void markStale();
    void emitUnlessBatch(int reason);
    // Runs a pattern over the selected vectors (all without a selection) as one batch.
    template <class Value>
    void fillPattern(Label* label, Value value);

    QMutex m_valueLock;
    QList<Label*> m_labels;
    QHash<Label*, quint32> m_numbers;
    quint32 m_nextNumber = 1;
    int m_vectorCount = 0;
    int m_currentVector = 0;
    DataContainerOwner* m_window = nullptr;
};

// The expected data: copies of the shown labels' values.
class CopyDataContainer {
public:
    CopyDataContainer() = default;
    virtual ~CopyDataContainer();
    CopyDataContainer(const CopyDataContainer&) = delete;
    CopyDataContainer& operator=(const CopyDataContainer&) = delete;

    void append(std::unique_ptr<CLabel> label) { m_labels.push_back(std::move(label)); }
    CLabel* findLabel(const QString& name) const;
    const std::vector<std::unique_ptr<CLabel>>& labels() const { return m_labels; }

private:
    std::vector<std::unique_ptr<CLabel>> m_labels;
};
