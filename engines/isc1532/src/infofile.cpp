// The entries that work without an instance: the info file of a ZOLVANE file and the two
// data-file checks.
#include <zolvane/zolvane.h>

#include "bsdlbinding.h"
#include "iscdata.h"
#include "messages.h"

#include <qvplatform/writefile.h>

#include <cstdio>
#include <string>

namespace zolvane {
namespace {

// Lowers the verbosity of a context for the length of a call.
class QuietContext {
public:
    // Takes two levels off the verbosity without going below 0: 5 becomes 3, 3 becomes 1, 2
    // becomes 0. A null context is left alone, and the destructor restores the old level on each
    // way out of the call.
    explicit QuietContext(EngineContext *ctx) : ctx_(ctx)
    {
        if (ctx_) {
            saved_ = ctx_->verbosity;
            ctx_->verbosity = saved_ < 3 ? 0 : saved_ - 2;
        }
    }
    ~QuietContext()
    {
        if (ctx_)
            ctx_->verbosity = saved_;
    }

private:
    EngineContext *ctx_;
    int32_t saved_ = 0;
};

// The sections of the info file; 0, 3 (bad count) or 19 (a write, position query or seek failed).
int writeInfo(FILE *f, const BsdlFunctions &fn, BsdlHandle h, const BsdlIscProcedure *&held)
{
    auto ok = [](int n) { return n >= 0; };
    const int32_t parts = fn.bsdlYostrelNbrOfProgParts(h);
    if (parts < 0)
        return 3;
    if (!ok(std::fprintf(f, "[DEVICES]\nDEVICES=%d\n", parts)))
        return 19;
    int index = 0;
    for (const BsdlYostrelProgPart *p = fn.bsdlYostrelFirstProgPart(h); p; p = fn.bsdlYostrelNextProgPart(h))
        if (!ok(std::fprintf(f, "DEVICE%d=%s\n", ++index, p->name ? p->name : "")))
            return 19;
    // The parts are walked a second time from the start, since the numbered list above has to be
    // complete before the sections begin.
    for (const BsdlYostrelProgPart *p = fn.bsdlYostrelFirstProgPart(h); p; p = fn.bsdlYostrelNextProgPart(h)) {
        const char *part = p->name ? p->name : "";
        const int32_t actions = fn.bsdlIscNbrOfActions(h);
        if (actions < 0)
            return 3;
        if (!ok(std::fprintf(f, "\n[ACTIONS.%s]\nACTIONS=%d\n", part, actions)))
            return 19;
        index = 0;
        for (const BsdlIscAction *a = fn.bsdlIscFirstAction(h); a; a = fn.bsdlIscNextAction(h)) {
            const int n = a->option ? std::fprintf(f, "ACTION%d=%s(%s)\n", ++index, a->name, a->option)
                                    : std::fprintf(f, "ACTION%d=%s\n", ++index, a->name);
            if (!ok(n))
                return 19;
        }
        for (const BsdlIscAction *a = fn.bsdlIscFirstAction(h); a; a = fn.bsdlIscNextAction(h)) {
            const int n = a->option ? std::fprintf(f, "\n[OPTIONS.%s.%s(%s)]\n", part, a->name, a->option)
                                    : std::fprintf(f, "\n[OPTIONS.%s.%s]\n", part, a->name);
            if (!ok(n) || !ok(std::fprintf(f, "OPTIONS=")))
                return 19;
            // The number of options is known only after the procedures are walked, so four blanks
            // are reserved here and overwritten later. They hold counts up to 9999; 12 options
            // leave "OPTIONS=12" and two blanks.
            const long placeholder = std::ftell(f);
            if (placeholder < 0 || !ok(std::fprintf(f, "    \n")))
                return 19;
            int options = 0;
            for (const BsdlIscProcedure *p = fn.bsdlIscFirstProc(h); p; p = fn.bsdlIscNextProc(h)) {
                // Remembers the procedure last reached, so that createInfoFile can free it, also
                // after an early return from this loop.
                held = p;
                // Procedures with neither bit are not options and take no number. With both bits
                // set, 0x10 wins below and the line says OPTIONAL.
                if (!(p->flags & 0x30))
                    continue;
                const bool data = p->dataName && *p->dataName;
                if (!ok(std::fprintf(f, "OPTION%d=%s%s%s%s,%s\n", ++options, p->name, data ? "(" : "",
                                     data ? p->dataName : "", data ? ")" : "",
                                     (p->flags & 0x10) ? "OPTIONAL" : "RECOMMENDED")))
                    return 19;
            }
            // Goes back to the blanks, writes the count and returns to the end, where the next
            // section must start. The flushes make a write error show up here.
            if (std::fflush(f) != 0 || std::fseek(f, placeholder, SEEK_SET) != 0 || !ok(std::fprintf(f, "%d", options)) ||
                std::fflush(f) != 0 || std::fseek(f, 0, SEEK_END) != 0)
                return 19;
        }
    }
    // Text still in the buffer can fail as well, so the last flush decides whether the file counts
    // as whole.
    return std::fflush(f) == 0 ? 0 : 19;
}

} // namespace

// Returns 0 when the file is in place, 2 when the ZOLVANE file cannot be read, has errors or gives
// a negative count, 19 when the output cannot be opened, and 3 when writing or committing it
// fails.
int32_t createInfoFile(const char *zolvaneFile, const char *outputFile, EngineContext *ctx)
{
    QuietContext quiet(ctx);
    const std::string zolvane = zolvaneFile ? zolvaneFile : "";
    const std::string output = outputFile ? outputFile : "";
    BsdlBinding bsdl;
    BsdlHandle h = nullptr;
    if (bsdl.load(ctx))
        h = bsdl.read(zolvane.c_str(), ctx);
    if (!h || bsdl.fn().bsdlGetNumErrors(h) != 0) {
        sendError(ctx, "'%s' %s", zolvane.c_str(), messageText(3));
        return 2;
    }
    // Written beside the file and renamed over it when whole: a failed write keeps an earlier
    // file, and a place that takes no file whole (a folder, a FIFO) is refused before writing.
    qvp::StreamBeside out(output);
    FILE *f = out.get();
    if (!f) {
        sendError(ctx, "'%s' %s", output.c_str(), messageText(2));
        return 19;
    }
    const BsdlIscProcedure *held = nullptr;
    const int code = writeInfo(f, bsdl.fn(), h, held);
    // Must come before unload(), as the freeing function belongs to the binding.
    if (held)
        bsdl.fn().bsdlIscFreeProc(held);
    bsdl.unload();
    // A commit that fails after a good write falls through to the write error below and gives 3.
    if (code == 0 && out.commit()) {
        sendError(ctx, "'%s' created", baseName(output).c_str());
        return 0;
    }
    // Not committed: what was written goes with the stream.
    if (code == 3) {
        sendError(ctx, "'%s' %s", baseName(zolvane).c_str(), messageText(3));
        return 2;
    }
    sendError(ctx, "'%s' %s", baseName(output).c_str(), messageText(19));
    return 3;
}

// Gives 4 when the library semaphore is not obtained, otherwise 0 for a matching CRC or 2 for a
// failed check.
int32_t checkCrc(const char *dataFile, EngineContext *ctx)
{
    if (!takeOrReport(librarySemaphore(), ctx, 203))
        return 4;
    const int32_t r = checkIscDataFileCrc(dataFile, ctx);
    librarySemaphore().give();
    return r;
}

// Checks the CRC and the syntax separately: 1 when the file cannot be parsed, whatever its CRC,
// otherwise the CRC result (0 or 2), and 4 when the semaphore is not obtained.
int32_t checkData(const char *dataFile, EngineContext *ctx)
{
    if (!takeOrReport(librarySemaphore(), ctx, 204))
        return 4;
    const int32_t crc = checkIscDataFileCrc(dataFile, ctx);
    // Read without the CRC check, so that a wrong CRC does not keep the syntax from being checked
    // and is not reported twice.
    IscDataFile *file = readIscDataFile(ctx, dataFile, IscRead_NoCrcCheck);
    const bool readable = file != nullptr;
    freeIscDataFile(file);
    librarySemaphore().give();
    return readable ? crc : 1;
}

} // namespace zolvane
