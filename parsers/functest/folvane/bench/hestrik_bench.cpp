// Reading and writing large FOLVANE files: the time per line must stay flat as files grow (the
// reported complexity should come out as O(N)).
#include "folvane/qvifolvaneparser.h"

#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

// Generates FOLVANE files of growing size and times three operations on them: reading a file,
// writing it back and parsing one very long line. fileOf() makes each size once in a shared
// temporary directory, and the benchmarks take their size from state.range(0). Each benchmark
// makes its own parser, keeps that setup outside the timed loop and ends with destroy().
QTemporaryDir &scratch()
{
    // Built on first use and removed with its files at normal exit, so the generated files last
    // for all benchmarks.
    static QTemporaryDir dir;
    return dir;
}

// A file of about `lines` lines: sections, loops, waits, calls of every shape and comments.
QString fileOf(qint64 lines)
{
    const QString name = scratch().filePath(QStringLiteral("bench_%1.fv").arg(lines));
    // A size is asked for by the read and the write benchmark, and the library may call each
    // several times.
    if (QFile::exists(name))
        return name;
    QFile out(name);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    const QByteArray block = "SECTION = INIT\n"
                             "  WriteMemory32(0x40000000, 0xdeadbeef)   # set up\n"
                             "  LOOP = 3 STOP = ERROR\n"
                             "    TestMemory16(BASE, 0x1234, 0x00ff)\n"
                             "  END_LOOP\n"
                             "  WAIT = 10 US\n"
                             "END_SECTION\n"
                             "LoadMemory(0x1000, \"image,1.bin\")\n"
                             "RunProgram(0x8000, \"prog.elf\", 0x8000, 0x8100) ! run\n"
                             "# a comment line\n";
    // The block holds ten lines, so the count is rounded up: 1024 asks for 103 blocks, 1030 lines.
    for (qint64 written = 0; written < lines; written += 10)
        out.write(block);
    return name;
}

void readFolvane(benchmark::State &state)
{
    const QString file = fileOf(state.range(0));
    QViFolvaneParser *parser = CreateQVFolvaneParser();
    parser->addSymbol("BASE", "0x40000004");
    for (auto _ : state) {
        bool error = false;
        benchmark::DoNotOptimize(parser->readFolvane(file, &error));
    }
    state.SetComplexityN(state.range(0));
    parser->destroy();
}
// The sizes run 1024, 4096, 32768, 262144 and 524288.
BENCHMARK(readFolvane)->RangeMultiplier(8)->Range(1 << 10, 1 << 19)->Unit(benchmark::kMillisecond)->Complexity();

void writeFolvane(benchmark::State &state)
{
    const QString file = fileOf(state.range(0));
    QViFolvaneParser *parser = CreateQVFolvaneParser();
    parser->addSymbol("BASE", "0x40000004");
    bool error = false;
    // Read once before the loop, so that only writing is timed.
    parser->readFolvane(file, &error);
    const QString out = scratch().filePath(QStringLiteral("out.fv"));
    for (auto _ : state)
        benchmark::DoNotOptimize(parser->writeFolvane(out, true, true, 0, -1, -1));
    state.SetComplexityN(state.range(0));
    parser->destroy();
}
BENCHMARK(writeFolvane)->RangeMultiplier(8)->Range(1 << 10, 1 << 19)->Unit(benchmark::kMillisecond)->Complexity();

// One very long line: a comment after a call, and a call with a long quoted file name.
void longLine(benchmark::State &state)
{
    // The line has 2N letters and 23 fixed characters: 8215 for N = 4096.
    const QString line = QStringLiteral("LoadMemory(0x10, \"") + QString(state.range(0), QLatin1Char('a'))
        + QStringLiteral("\") # ") + QString(state.range(0), QLatin1Char('b'));
    QViFolvaneParser *parser = CreateQVFolvaneParser();
    for (auto _ : state) {
        QViFolvaneCommand *command = parser->parseLine(line);
        benchmark::DoNotOptimize(command);
        // Deleting inside the loop keeps memory level, and its cost is part of the measured time.
        parser->deleteCommand(command);
    }
    state.SetComplexityN(state.range(0));
    parser->destroy();
}
BENCHMARK(longLine)->RangeMultiplier(8)->Range(1 << 12, 1 << 21)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
