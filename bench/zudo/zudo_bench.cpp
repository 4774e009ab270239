// The project data of one vector debugger application with 64 labels of 8 nets over 10,000 vectors,
// saved and loaded in the short form; the decimal notation of a 64-net label over 10,000 vectors;
// and one refresh of the vector table over 10,000 vectors and 32 label columns of 8 nets shown in
// decimal (offscreen); and one paint of the waves of 32 collapsed labels of 8 nets over 10,000
// vectors at 4 pixels per vector.
//
//   zudo_bench        (reports the time of each)
#include "appactivetest.h"
#include "notation.h"
#include "window/datacontainer.h"
#include "window/vectorview.h"
#include "window/waveview.h"

#include <QApplication>
#include <QPainter>
#include <QTreeWidget>
#include <QDomDocument>
#include <QDomElement>

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kLabels = 64;
constexpr int kNets = 8;
constexpr int kVectors = 10000;
const QVProjectVersion kVersion(QStringLiteral("5.0.0.0.0"));

void fill(AppActiveTest& r)
{
    // The fixed seed gives the same cells on each run, so the save and load benchmarks work on
    // equal data.
    std::mt19937 random(7);
    for (int l = 0; l < kLabels; ++l) {
        QVLabelItem header;
        header.labelName = QStringLiteral("L%1").arg(l);
        // A label is one item with just its name, followed by one item for each net that repeats
        // the name and adds board and net. That makes 9 items a label and 576 in all.
        r.appendLabelItem(header);
        for (int n = 0; n < kNets; ++n) {
            QVLabelItem member = header;
            member.boardName = QStringLiteral("B1");
            member.netName = QStringLiteral("N%1_%2").arg(l).arg(n);
            r.appendLabelItem(member);
        }
    }
    for (int v = 0; v < kVectors; ++v)
        for (int l = 0; l < kLabels; ++l) {
            QVVectorItem cell;
            cell.vectorNumber = QString::number(v);
            cell.labelName = QStringLiteral("L%1").arg(l);
            QString data(kNets, QLatin1Char('0'));
            for (int n = 0; n < kNets; ++n)
                data[n] = QLatin1Char("01XZ"[random() % 4]);
            cell.vectorData = data;
            // Row and column repeat the vector number and the label's position as indexes, and
            // must agree with the two names set above.
            cell.row = v;
            cell.col = l;
            r.appendVectorItem(cell);
        }
    // The counts are set by hand to match the items appended above.
    r.setVectorCount(kVectors);
    r.setUsedLabelCount(kLabels);
}

void BM_SaveShortForm(benchmark::State& state)
{
    AppActiveTest r(QStringLiteral("Z"), nullptr);
    fill(r);
    for (auto _ : state) {
        // A new document for each pass keeps the saved output from piling up under one element;
        // creating and freeing it is part of the measured time.
        QDomDocument doc;
        QDomElement e = doc.createElement(QStringLiteral("A"));
        doc.appendChild(e);
        benchmark::DoNotOptimize(r.saveApplication(e, kVersion));
    }
}
BENCHMARK(BM_SaveShortForm)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadShortForm(benchmark::State& state)
{
    AppActiveTest source(QStringLiteral("Z"), nullptr);
    fill(source);
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("A"));
    doc.appendChild(e);
    // Saved once, outside the timed loop; all passes then load from this same element.
    source.saveApplication(e, kVersion);
    for (auto _ : state) {
        // Loading into a new object each time lets the size check below expect exactly 640,000
        // cells. Its construction and destruction are timed too.
        AppActiveTest r(QStringLiteral("Z"), nullptr);
        benchmark::DoNotOptimize(r.loadApplication(e, kVersion));
        if (r.vectorItems().size() != kVectors * kLabels)
            state.SkipWithError("not every cell came back");
    }
}
BENCHMARK(BM_LoadShortForm)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecimalNotation(benchmark::State& state)
{
    // One draw of the 64-bit generator supplies all nets of a value.
    std::mt19937_64 random(11);
    QList<QString> values;
    for (int v = 0; v < kVectors; ++v) {
        const quint64 bits = random();
        QString text(64, QLatin1Char('0'));
        // Bit b goes to character 63 - b, so the highest bit comes first: the value 5 ends in 101.
        for (int b = 0; b < 64; ++b)
            if ((bits >> b) & 1u)
                text[63 - b] = QLatin1Char('1');
        values.append(text);
    }
    for (auto _ : state)
        for (const QString& v : values)
            benchmark::DoNotOptimize(notation::toNotation(v, notation::Decimal));
}
BENCHMARK(BM_DecimalNotation)->Unit(benchmark::kMillisecond)->Iterations(3);

// Stands in for the window that owns a DataContainer: its callbacks do nothing and no row is
// selected, so no window work enters the measured times.
class NoWindow : public DataContainerOwner {
public:
    void markExpectedDataStale() override {}
    void logMessage(const QString&) override {}
    void enableRunActions(bool) override {}
    void stopRunTimer() override {}
    QList<int> selectedRows() const override { return {}; }
    void waitForStep() override {}
};

constexpr int kColumns = 32;

// 32 labels of 8 random nets over 10,000 vectors, in decimal, in the store.
void fillStore(DataContainer& store, QTreeWidget& tree)
{
    std::mt19937 random(3);
    for (int l = 0; l < kColumns; ++l) {
        auto* label = new Label(&tree, nullptr);
        label->setText(0, QStringLiteral("L%1").arg(l));
        label->notation = notation::Decimal;
        for (int n = 0; n < kNets; ++n) {
            auto* net = new AtNet(label);
            net->setText(0, QStringLiteral("N%1_%2").arg(l).arg(n));
            // Makes room for the vectors before setValue addresses them by index.
            net->appendVectors(kVectors);
            for (int v = 0; v < kVectors; ++v)
                net->setValue(v, (random() & 1) ? '1' : '0');
        }
        // Called when the label has all its nets and their values, and before the store receives
        // it.
        label->refreshNets();
        store.appendLabel(label);
    }
    store.setVectorCount(kVectors);
}

void BM_RefreshView(benchmark::State& state)
{
    NoWindow owner;
    DataContainer store(&owner);
    QTreeWidget tree;
    VectorView view;
    view.setDataContainer(&store);
    fillStore(store, tree);
    const QList<Label*> labels = store.labels(); // a column moves its label within the store's list
    for (Label* label : labels)
        view.addLabelColumn(label);
    // Sets both the table's row count and the view's own count, since no window is there to do it.
    view.setRowCount(kVectors);
    view.vectorRows = kVectors;
    for (auto _ : state)
        view.refreshView();
}
BENCHMARK(BM_RefreshView)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PaintWaves(benchmark::State& state)
{
    constexpr int kPixels = 4;
    constexpr int kRowHeight = 16;
    NoWindow owner;
    DataContainer store(&owner);
    QTreeWidget tree;
    WaveView view;
    view.setDataContainer(&store);
    fillStore(store, tree);
    for (Label* label : store.labels())
        view.addLabel(label);
    view.pixelsPerVector = kPixels;
    // Follows the change of pixelsPerVector, so the update sees the new scale.
    view.slotUpdateView(0);
    // One row high, and one pixel wider than 10,000 * 4, so that x = 40,000, the end of the last
    // vector, still lies inside the image.
    QImage image(kVectors * kPixels + 1, kRowHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        // Each row is painted over the same strip, one after the other, so a pass costs 32
        // full-width rows and the image shows just the last.
        for (int row = 0; row < view.topLevelItemCount(); ++row)
            view.paintWaves(&painter, image.rect(), view.topLevelItem(row), false);
    }
}
BENCHMARK(BM_PaintWaves)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the QApplication, whose constructor chooses the platform plugin; without it
    // the run would need a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets need a live QApplication, so it is created before the benchmarks run. It also takes
    // Qt's own options out of argv before the benchmark library reads the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
