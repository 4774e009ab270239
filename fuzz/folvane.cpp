// FOLVANE command files and i.MX boot images (QV_FUZZ_IMX): read, every command rendered, and a
// FOLVANE file written back.
#include "fuzzsupport.h"

#include "folvane/qvifolvaneparser.h"

#include <QtCore/QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QViFolvaneParser *parser = CreateQVFolvaneParser();
    if (!parser)
        return 0;
    bool error = false;
#ifdef QV_FUZZ_IMX
    parser->readImxUBoot(QString::fromStdString(qvfuzz::writeInput("in.imx", data, size)), &error);
#else
    parser->setErrorShowsLine(true);
    parser->setKeepEmptyLines(true);
    parser->readFolvane(QString::fromStdString(qvfuzz::writeInput("in.fv", data, size)), &error);
#endif
    // Both calls below share this variable, and it is not reset between commands.
    qint32 chunk = 0;
    // The walk does not look at error, so whatever commands a failed read leaves in the parser are
    // rendered too.
    for (QViFolvaneCommand *c = parser->firstCommand(); c; c = parser->nextCommand()) {
        c->text(true, true, 20, -1, -1);
        c->addressDataBits(-1, 3, 5, &chunk);
        c->dataBits(3, &chunk);
    }
    parser->writeFolvaneAsRead(QString::fromStdString(qvfuzz::privateDir() + "/out.fv"));
    // Each input gets its own parser, so no commands carry over to the next one.
    parser->destroy();
    return 0;
}
