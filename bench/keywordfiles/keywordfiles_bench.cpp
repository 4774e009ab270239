// Reading time of ADP, ADX and GEN files with n devices and pins; the fitted complexity should be
// O(N): keywordfiles_bench --benchmark_filter=.
#include "adpfile.h"
#include "genfile.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The directory is made on the first call and shared by the three benchmarks; the static's
// destructor removes it with its files at program exit.
QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Opening with WriteOnly truncates, so each size replaces the previous file of that name. The
// QFile destructor closes and flushes before the caller reads the file; the path comes back
// encoded as the char string the readers take.
QByteArray writeFile(const QString &name, const QByteArray &content)
{
    const QString path = folder().filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return QFile::encodeName(path);
}

// Both loops derive the board from i % 7, so each pin line names a device that the IC list
// declares: i = 15 gives "B1 U15 T2" and "J1 15 B1 U15 A1".
QByteArray adpFile(int64_t n)
{
    QByteArray text = "ADPVERSION 2.2\nTEST_ADAPTER\nIC_LIST TAP\n";
    for (int64_t i = 0; i < n; ++i)
        text += "B" + QByteArray::number(i % 7) + " U" + QByteArray::number(i) + " T" + QByteArray::number(i % 13) + "\n";
    text += "END_IC_LIST\nPINLIST\n";
    for (int64_t i = 0; i < n; ++i)
        text += "J1 " + QByteArray::number(i) + " B" + QByteArray::number(i % 7) + " U" + QByteArray::number(i) + " A1\n";
    return text + "END_PINLIST\nEND_TEST_ADAPTER\n";
}

QByteArray genFile(int64_t n)
{
    QByteArray text = "SYNTAX_VERSION 1.3\nDESIGN d\nREVISION r\nCHANNEL_DEF SERIAL TAP1 a TCK1 b; TMS1 c; TDO1 d; TDI1 e; "
                      "FREQ1 f END_DEF\nSERIAL_CHANNEL TAP1\n";
    // The length must equal the 200 declared after BSR below; built once, it is appended for each
    // of the n devices.
    const QByteArray vector(200, '0');
    for (int64_t i = 0; i < n; ++i)
        text += "U" + QByteArray::number(i) + " TRST IR_LENGTH 4 IR_CAPTURE (0001)\n BYPASS 1111 BYPASS 1 (0)\n"
                " EXTEST 0000 BSR 200 (" + vector + ");\n";
    return text + "END_CHANNEL\n";
}

MessageSink &sink()
{
    // The sink keeps this address, so the context has to live as long as the sink: both are
    // static.
    static NldbContext context{};
    static MessageSink sink{&context, nullptr, nullptr};
    return sink;
}

void BM_AdpRead(benchmark::State &state)
{
    // Generated before the loop, so writing the file is not timed; creating and destroying the
    // model is.
    const QByteArray name = writeFile("b.adp", adpFile(state.range(0)));
    for (auto _ : state) {
        AdpModel *model = nullptr;
        AdpModel_Create(&sink(), &model);
        benchmark::DoNotOptimize(AdpFile_Read(&sink(), model, name.constData()));
        AdpModel_Destroy(&sink(), &model);
    }
    state.SetComplexityN(state.range(0));
}
// Sizes run are 1024, 4096, 16384 and 65536.
BENCHMARK(BM_AdpRead)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

void BM_AdxRead(benchmark::State &state)
{
    QByteArray text = "TEST_ADAPTER_XREF\n";
    // Device and pin names are unique, while the J names repeat after 50: i = 51 gives "U51 1 J1
    // A51".
    for (int64_t i = 0; i < state.range(0); ++i)
        text += "U" + QByteArray::number(i) + " 1 J" + QByteArray::number(i % 50) + " A" + QByteArray::number(i) + "\n";
    const QByteArray name = writeFile("b.adx", text + "END_TEST_ADAPTER_XREF\n");
    for (auto _ : state) {
        AdxModel *model = nullptr;
        AdxModel_Create(&sink(), &model);
        benchmark::DoNotOptimize(AdxFile_Read(&sink(), model, name.constData()));
        AdxModel_Destroy(&sink(), &model);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AdxRead)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

void BM_GenRead(benchmark::State &state)
{
    const QByteArray name = writeFile("b.gen", genFile(state.range(0)));
    for (auto _ : state) {
        // Data and reader state start fresh in each iteration, so nothing carries over from the
        // previous read; the reader gets the path through data.fileName.
        GenData data;
        GenData_Init(&data, &sink());
        GenReaderState reader;
        GenReaderState_Init(&reader);
        GenText_Set(&data, &data.fileName, name.constData());
        benchmark::DoNotOptimize(GenFile_Read(&data, &reader));
        GenData_Free(&data);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GenRead)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity();

} // namespace

BENCHMARK_MAIN();
