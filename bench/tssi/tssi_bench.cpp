// Timed run of the SDF/SLF data object: an SLF file of many wide vectors is generated, read,
// its duplicates marked and its N values expanded. Prints the CPU time of each step.
#include <tssi/qvitssidata.h>

#include <qvplatform/library.h>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "benchargs.h"

namespace {

// CPU time used by the whole process so far, so only the difference of two calls means anything.
// Time spent waiting for the disk is not in it.
double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<long> numbers;
    // A code of zero or more ends the run with that exit code; a negative one means the numbers
    // were read and the run goes on.
    if (const int code = benchargs::readNumbers(argc, argv, "tssi_bench [vectors [values]]", 2, numbers); code >= 0)
        return code;
    const int vectors = static_cast<int>(benchargs::numberOr(numbers, 0, 100000));
    const int width = static_cast<int>(benchargs::numberOr(numbers, 1, 256));

    // The build's library folder, unless the caller names another one.
    setenv("BST64", TSSI_BENCH_LIB_DIR, 0);
    qvp::Library library;
    if (!library.load("lanthor")) {
        std::fprintf(stderr, "%s\n", library.errorText().c_str());
        return 1;
    }
    auto create = library.resolveFunction<CreateQVTssiDataFunction>("CreateQVTssiData");
    if (!create) {
        std::fprintf(stderr, "%s\n", library.errorText().c_str());
        return 1;
    }

    // Every eighth vector repeats an earlier one by value class; every sixteenth holds an N.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.slf"));
    {
        QByteArray text;
        // With 100,000 vectors the longest line is six digits, a space, the values and a newline,
        // width + 8 bytes; the spare bytes cover the WAIT lines. The cast comes first so that the
        // product is not computed in int.
        text.reserve(qsizetype(vectors) * (width + 12));
        std::string values(size_t(width), '0');
        const char alphabet[] = "01HLXZ";
        unsigned seed = 12345;
        for (int i = 1; i <= vectors; ++i) {
            // Skipping the fill leaves the previous vector's values in place: vector 8 equals
            // vector 7, vector 16 equals vector 15.
            if (i % 8 != 0) {
                for (char &c : values) {
                    // The fixed seed and the unsigned wraparound give the same file on every run.
                    // The index comes from the higher bits because the low bits of such a
                    // generator repeat after short periods.
                    seed = seed * 1103515245u + 12345u;
                    c = alphabet[(seed >> 16) % 6];
                }
                // Vectors 1, 17, 33 and so on get the N, at a position that moves with i. None of
                // them directly precedes a multiple of 8, so no repeated vector carries an N.
                if (i % 16 == 1)
                    values[size_t(i) % size_t(width)] = 'N';
            }
            text += QByteArray::number(i) + ' ' + QByteArray::fromStdString(values) + '\n';
            if (i % 1000 == 0)
                text += "WAIT 10 US\n";
        }
        // The end of this block closes the file and flushes it, so the text is complete before
        // readSlf opens the path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    QViTssiData *data = create(nullptr);
    data->setStatementsAutoDelete(true);
    data->setVectorWidth(width);
    for (int i = 1; i <= width; ++i)
        data->appendNet(new SdfNet(QString(), QStringLiteral("N%1").arg(i), i, true, true));

    // The steps share one data object and each works on what the one before left, so a time holds
    // only for this order.
    double t0 = cpuSeconds();
    const bool read = data->readSlf(path);
    const double tRead = cpuSeconds() - t0;
    t0 = cpuSeconds();
    data->markDuplicateVectors();
    const double tMark = cpuSeconds() - t0;
    t0 = cpuSeconds();
    data->expandVectors();
    const double tExpand = cpuSeconds() - t0;
    t0 = cpuSeconds();
    const int numbered = data->numberVectors();
    const double tNumber = cpuSeconds() - t0;

    std::printf("vectors %d x %d values: read %s in %.3f s, mark duplicates %.3f s, expand %.3f s, "
                "number %.3f s; %u statements, %d numbered vectors\n",
                vectors, width, read ? "ok" : "FAILED", tRead, tMark, tExpand, tNumber, data->statementCount(),
                numbered);
    data->destroy();
    return read ? 0 : 1;
}
