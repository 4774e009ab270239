// A store with an owner that records what it is told, and labels of nets in a tree, for the tests
// of the store and its views.
#pragma once

#include "zudotestsupport.h"

#include "window/datacontainer.h"
#include "window/label.h"

#include <QTreeWidget>

namespace zudo {

// Gives the store tests an owner and labels without a window. RecordingOwner writes its
// notifications as short texts into calls, in the order they come, and answers selectedRows from a
// list the test sets. StoreTest builds labels in its own tree and collects the reason numbers of a
// store that was passed to watch().
class RecordingOwner : public DataContainerOwner {
public:
    void markExpectedDataStale() override { calls.append(QStringLiteral("stale")); }
    void logMessage(const QString& html) override { calls.append(QStringLiteral("log ") + html); }
    void enableRunActions(bool on) override { calls.append(QStringLiteral("runActions %1").arg(on)); }
    void stopRunTimer() override { calls.append(QStringLiteral("stopTimer")); }
    QList<int> selectedRows() const override { return selection; }
    void waitForStep() override { calls.append(QStringLiteral("wait")); }

    QStringList calls;
    QList<int> selection;
};

class StoreTest : public ZudoTest {
protected:
    // A label of n nets with vectors values each ('0').
    Label* makeLabel(const QString& name, int n, int vectors, const QList<int>& directions = {})
    {
        // Each label goes behind the last one in the tree, so the tree keeps the order of
        // creation.
        auto* label = new Label(&tree, tree.topLevelItemCount() ? tree.topLevelItem(tree.topLevelItemCount() - 1) : nullptr);
        label->setText(0, name);
        QTreeWidgetItem* after = nullptr;
        for (int k = 0; k < n; ++k) {
            auto* net = after ? new AtNet(label, after) : new AtNet(label);
            net->setText(0, QStringLiteral("%1%2").arg(name).arg(k));
            net->setText(1, QStringLiteral("B1"));
            // A list shorter than n is fine: value() gives 0 for the missing entries.
            net->direction = directions.value(k);
            net->appendVectors(vectors);
            after = net;
        }
        // Called once the net items are in place, as it fills label->nets from them.
        label->refreshNets();
        return label;
    }
    QString column(const Label* label, int net) const
    {
        QString text;
        const AtNet* a = label->nets[net];
        for (int i = 0; i < a->valueCount; ++i)
            text.append(QLatin1Char(a->value(i)));
        return text;
    }
    void watch(DataContainer& store)
    {
        // The lambda writes into this fixture, so a watched store must not outlive it.
        QObject::connect(&store, &DataContainer::dataChanged, [this](int reason) { reasons.append(reason); });
    }

    // Owns the labels and their nets. They stay alive when a store drops them or ends before the
    // fixture does.
    QTreeWidget tree;
    RecordingOwner owner;
    QList<int> reasons;
};

} // namespace zudo
