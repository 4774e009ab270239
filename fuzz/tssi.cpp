// SDF and SLF files; QV_FUZZ_SLF selects the SLF reader. What was read is written again.
#include "fuzzsupport.h"

#include "tssi/qvitssidata.h"

#include <QtCore/QString>

extern "C" QViTssiData *CreateQVTssiData(QVApplication *application);

// The model is filled by one read and written only if that read succeeds; the private folder takes
// both the input copy and the output.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QViTssiData *tssi = CreateQVTssiData(nullptr);
    if (!tssi)
        return 0;
    tssi->setStatementsAutoDelete(true);
#ifdef QV_FUZZ_SLF
    tssi->setVectorWidth(4);
    const QString in = QString::fromStdString(qvfuzz::writeInput("in.slf", data, size));
    // A refused file skips the vector steps and the write, but still reaches destroy() below.
    if (tssi->readSlf(in)) {
        tssi->expandVectors();
        tssi->numberVectors();
        tssi->markDuplicateVectors();
        tssi->writeSlf(QString::fromStdString(qvfuzz::privateDir() + "/out.slf"));
    }
#else
    const QString in = QString::fromStdString(qvfuzz::writeInput("in.sdf", data, size));
    if (tssi->readSdf(in))
        tssi->writeSdf(QString::fromStdString(qvfuzz::privateDir() + "/out.sdf"));
#endif
    // The object came from CreateQVTssiData, so it is given back through its own destroy().
    tssi->destroy();
    return 0;
}
