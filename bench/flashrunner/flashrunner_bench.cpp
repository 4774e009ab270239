// The image checksum over a 256 MiB file and the conversion of an Intel hexadecimal file holding
// 16 MiB of data into a binary image. The files are written into a temporary folder at start.
#include <flashcommandline.h>

#include <enginecontext.h>
#include <yandric/tobin.h>

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The folder is created on the first call and shared by both generators and the conversion's
// output. As a function-local static, it is removed with its contents when the process ends
// normally.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A file of size bytes of a repeating pattern, written once.
QString imageFile(qint64 size)
{
    // The size is part of the name, so files of different sizes can't be mistaken for each other
    // by the exists check below.
    const QString path = folder().filePath(QStringLiteral("image_%1.bin").arg(size));
    if (QFile::exists(path))
        return path;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    QByteArray block(1 << 20, Qt::Uninitialized);
    // The cast keeps the low byte, so the pattern repeats every 256 bytes: 7, 38, 69 and so on.
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 31 + 7);
    // The last write is cut to what remains: 2.5 MiB would go out as 1 MiB, 1 MiB and 512 KiB.
    for (qint64 written = 0; written < size; written += block.size())
        f.write(block.constData(), qMin<qint64>(block.size(), size - written));
    return path;
}

// An Intel hexadecimal file with dataBytes of data in 32-byte records, an extended linear address
// record at every 64 KiB.
QString intelFile(qint64 dataBytes)
{
    const QString path = folder().filePath(QStringLiteral("image_%1.hex").arg(dataBytes));
    if (QFile::exists(path))
        return path;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    QByteArray text;
    char line[128];
    // 64 KiB is a multiple of 32, so no record crosses the boundary where the upper address
    // changes. A dataBytes that is not a multiple of 32 is rounded up to a whole record.
    for (qint64 address = 0; address < dataBytes; address += 32) {
        if (address % 0x10000 == 0) {
            const unsigned upper = unsigned(address >> 16);
            const unsigned sum = 2 + 4 + (upper >> 8) + (upper & 0xFF);
            // The checksum is the two's complement of the byte sum. Upper 1 gives sum 7 and the
            // line :020000040001F9. The outer mask turns 0x100 into 00 when the low byte of the
            // sum is zero.
            std::snprintf(line, sizeof line, ":02000004%04X%02X\n", upper, (0x100 - (sum & 0xFF)) & 0xFF);
            text += line;
        }
        const unsigned offset = unsigned(address & 0xFFFF);
        unsigned sum = 32 + (offset >> 8) + (offset & 0xFF);
        int n = std::snprintf(line, sizeof line, ":20%04X00", offset);
        for (int i = 0; i < 32; ++i) {
            const unsigned value = unsigned(address + i) & 0xFF;
            sum += value;
            n += std::snprintf(line + n, sizeof line - n, "%02X", value);
        }
        std::snprintf(line + n, sizeof line - n, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
        // Writing out at about 1 MiB keeps the whole text from piling up in memory.
        if (text.size() > (1 << 20)) {
            f.write(text);
            text.clear();
        }
    }
    text += ":00000001FF\n";
    f.write(text);
    return path;
}

void BM_ImageChecksum256MiB(benchmark::State& state)
{
    const QString path = imageFile(qint64(256) << 20);
    for (auto _ : state) {
        ImageChecksum checksum;
        checksum.fileName = path;
        quint32 crc = 0;
        if (checksum.compute(&crc) != 0)
            state.SkipWithError("checksum failed");
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * (qint64(256) << 20));
}
BENCHMARK(BM_ImageChecksum256MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConvertIntel16MiB(benchmark::State& state)
{
    // The parameters below hold bare pointers into these two arrays, so both must outlive the
    // loop.
    const QByteArray input = QFile::encodeName(intelFile(qint64(16) << 20));
    const QByteArray output = QFile::encodeName(folder().filePath(QStringLiteral("out.bin")));
    for (auto _ : state) {
        ToBinParameters p{};
        p.options = 0xBD;
        p.inputFile = input.constData();
        p.format = ToBin_FormatIntelHex;
        p.fillByte = 255;
        p.outputFile = output.constData();
        p.outputKind = 1;
        p.maxSize = 0x40000000;
        EngineContext context{};
        if (ToBin_Execute(&context, &p) != 0)
            state.SkipWithError("conversion failed");
    }
    // The rate counts the decoded data, not the hexadecimal text, which takes 76 characters for
    // every 32 bytes.
    state.SetBytesProcessed(state.iterations() * (qint64(16) << 20));
}
BENCHMARK(BM_ConvertIntel16MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
