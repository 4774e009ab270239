/*
 * Runs the caller's writer on a stream, then flushes and appends the checksum; a failure closes
 * the stream, logs a fatal line and returns false.
 */
#include <xnf/sealedfile.h>

namespace Xnf {

bool WriteAndSeal(CStream &stream, CLogger &logger, const std::function<void()> &contents)
{
    try {
        contents();
        // Flushed inside the try, so that errors of buffered writes are caught before the
        // checksum.
        stream.Flush();
    } catch (const CStreamError &) {
        stream.Close();
        logger.Print(LogFatal, "Error occured while writing outputfile.");
        return false;
    }
    if (!stream.WriteChecksum()) {
        stream.Close();
        logger.Print(LogFatal, "Calculating checksum failed!");
        return false;
    }
    return true;
}

} // namespace Xnf
