// The SVF player: library entries, messages and the course of one run.
#include "svfrun.h"

#include <qvplatform/fileidentity.h>
#include <qvplatform/clock.h>
#include <qvplatform/writefile.h>
#include <korvid/errorfile.h>

#include <sys/stat.h>

#include <string_view>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

// Plays one SVF source, a file or an array of lines, on a board through a table of SFL functions
// and reports how it went. Svf_Execute checks its arguments, clears away an earlier error file and
// builds a Run, the record the helpers share; Player::execute then prepares the controller, runs
// the statements, works out the verdict and puts controller settings back. The order matters: the
// connection fixes the tester TAP before the scan calls use it, and the TAPs are reset one by one
// before ganging joins them. The return value is 0 for a pass, 1 for failures found and 2 for a
// run that was refused or stopped, while the exact code goes into the context.
#define SVF_EXPORT extern "C" __attribute__((visibility("default")))

namespace svf {

const char *const kSvfLine = "SVF line";

namespace {

constexpr size_t kMessageSize = 1000; // longer texts are cut to 999 characters

// Common end of the four senders below, which differ in kind and level: errors are level 1,
// warnings 2, notes and progress 3. A message whose level is above the context's verbosity is
// dropped, so verbosity 2 lets errors and warnings through but no notes. With progressText set the
// text is the line number, and fmt and args are not touched.
void sendV(EngineContext *ctx, int kind, int level, int value, bool progressText, long line, const char *fmt,
           va_list args)
{
    if (!ctx || !ctx->messageCallback || ctx->verbosity < level)
        return;
    char text[kMessageSize];
    if (progressText)
        std::snprintf(text, sizeof text, "%ld", line);
    else
        std::vsnprintf(text, sizeof text, fmt, args);
    // The finished text is passed through "%s" so that a percent sign in it, for example from a
    // file name, is not read as a format again. The message number is drawn only here, so a
    // dropped message uses none up.
    EngineContext_Send(ctx, kind, level, EngineContext_NextNumber(), value, "%s", text);
}

} // namespace

void svfError(EngineContext *ctx, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    sendV(ctx, EngineMessage_Error, 1, 0, false, 0, fmt, args);
    va_end(args);
}

void svfWarning(EngineContext *ctx, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    sendV(ctx, EngineMessage_Warning, 2, 0, false, 0, fmt, args);
    va_end(args);
}

void svfNote(EngineContext *ctx, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    sendV(ctx, EngineMessage_Log, 3, 0, false, 0, fmt, args);
    va_end(args);
}

void svfProgress(EngineContext *ctx, long line)
{
    // sendV needs a va_list, but with progressText true it does not read it, which is also why a
    // null format is allowed here.
    va_list none{};
    sendV(ctx, EngineMessage_Progress, 3, static_cast<int>(line), true, line, nullptr, none);
}

// Unlike the senders above, this one takes its message number from the caller.
void cnnMessage(EngineContext *ctx, int kind, int level, int number, int progress, const char *fmt, ...)
{
    if (!ctx || !ctx->messageCallback)
        return;
    // Longer texts are cut to 299 characters.
    char text[300];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // Sent whatever the verbosity: a copy of the context lets the message through the level test
    // (the copy shares the caller's callback, user data and counters).
    EngineContext copy = *ctx;
    // The level is only raised, and only in the copy: with verbosity 0 and level 2 the copy gets
    // 2, while the caller's context keeps 0.
    if (copy.verbosity < level)
        copy.verbosity = level;
    EngineContext_Send(&copy, kind, level, number, progress, "%s", text);
}

// Meant for results other than SFL_DONE. Only SFL_FAILED asks the library for its text; everything
// else, SFL_DONE included, would read as not supported.
std::string sflText(const Run &run, int32_t result)
{
    if (result != SFL_FAILED)
        return "function not supported";
    const char *t = SFL_OP(run.sfl, sfl_error_msg)();
    // A std::string must not be built from a null pointer, so a missing text becomes an empty one.
    return t ? t : "";
}

// Turns a text of H and L into bits, one per character. "HLLH" gives length 4 and sets bits 3 and
// 0, so the first word is 9. A character other than 'H' counts as 0 and is not reported. A null
// text gives a default Bits, an empty one length 0.
Bits bitsFromHl(const char *text)
{
    Bits b;
    if (!text)
        return b;
    const size_t n = std::strlen(text);
    b.length = static_cast<uint32_t>(n);
    // Rounds up to whole 16-bit words and adds one spare zero word: 16 characters give 2 words, 17
    // give 3. Even an empty text therefore has one word.
    b.w.assign((n + 15) / 16 + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        const size_t bit = n - 1 - i; // the last character is bit 0
        if (text[i] == 'H')
            b.w[bit / 16] |= static_cast<uint16_t>(1u << (bit % 16));
    }
    return b;
}

// Closes the SVF file on the paths that leave execute early or by an exception. execute sets the
// pointer to null after closing the file itself, so it is not closed twice.
Run::~Run()
{
    if (svfFile)
        std::fclose(svfFile);
}

namespace {

// Fails the run: reports nothing more, stores the code, and answers 2.
struct Player {
    Run &run;
    explicit Player(Run &r) : run(r) {}

    // Changes only the context, which may be null; controller settings are put back by the
    // separate calls below.
    int fail(int code)
    {
        if (run.ctx) {
            run.ctx->result = code;
            run.ctx->busy = 0;
        }
        return 2;
    }

    void gangingOff()
    {
        if (run.gangMask)
            SFL_OP(run.sfl, set_ganging)(run.testerTap, 0);
    }

    // Does something only if the library accepted the idle state in step 9. Clearing the flag
    // makes a second call harmless.
    void restoreTckIdle()
    {
        if (run.tckIdleSet) {
            SFL_OP(run.sfl, scan_set_tck_idle_state)(SFL_TCK_RESTORE);
            SFL_OP(run.sfl, wait_tck)(1);
            run.tckIdleSet = false;
        }
    }

    // A run that stopped: what it wrote goes.
    void removeErrorFile() { run.err.discard(); }

    bool readInfo();
    int execute();
};

// Fills the run record from the caller's info and from what the library says about the controller,
// before the board is touched. It returns false only for a bad ganging text, which is why execute
// answers kGanging.
bool Player::readInfo()
{
    SvfInfo *info = run.info;
    run.flags = info->flags;
    if (run.flags & SVF_FLAG_LINE_ARRAY)
        run.lines = static_cast<const char *const *>(info->svfSource);
    else
        run.svfName = static_cast<const char *>(info->svfSource);
    run.bypassLength = info->bypassLength;
    run.infoIrLength = info->irLength;
    // Both TAPs start out the same; a CNN file can replace the tester TAP later.
    run.boardTap = run.testerTap = info->tap;
    run.maxTck = run.currentTck = info->tckFrequency;

    const SflControllerInfo *ci = nullptr;
    const bool haveInfo = SFL_OP(run.sfl, sfl_get_controller_info)(&ci) == SFL_DONE && ci;
    // The idle state is left alone only if the library reports a valid controller type whose
    // secondType is not 6. Without that information it is handled.
    run.tckIdleHandled = !(haveInfo && (ci->flags & SFL_INFO_CONTROLLER_TYPE_VALID) && ci->secondType != 6);
    bool offersLong = false;
    if (haveInfo) {
        if ((ci->flags & SFL_INFO_CAPABILITIES_VALID) && (ci->capabilities1 & 2u) && (ci->capabilities2 & 2u))
            offersLong = true;
        if (ci->flags & SFL_INFO_CURRENT_TCK_VALID)
            run.startTck = ci->currentTck;
    }
    // -1 stands for a controller frequency that is not known.
    run.controllerTck = run.startTck ? static_cast<int64_t>(run.startTck) : -1;
    // Either the controller's capabilities or the caller's flag is enough, but the version test
    // further down overrules both.
    run.longDr = offersLong || (run.flags & SVF_FLAG_LONG_DR_SCANS);
    // The caller leaves the speed to the controller. If its frequency is known it becomes both
    // current value and limit; otherwise the limit is the largest 32-bit signed number and the
    // current value stays 0.
    if (run.flags & SVF_FLAG_CONTROLLER_FREQUENCY) {
        if (run.startTck) {
            run.maxTck = run.currentTck = run.startTck;
        } else {
            run.maxTck = 0x7FFFFFFF;
            run.currentTck = 0;
        }
    }
    if (info->ganging) {
        uint32_t mask = 0;
        bool bad = false;
        // Each digit names one TAP and sets bit digit minus 1: "135" gives 1 + 4 + 16 = 21. A
        // repeated digit changes nothing. A '0', a space or a comma makes the text invalid, and so
        // does an empty text, since its mask stays 0.
        for (const char *p = info->ganging; *p; ++p) {
            if (*p < '1' || *p > '9') {
                bad = true;
                break;
            }
            mask |= 1u << (*p - '1');
        }
        if (bad || mask == 0) {
            svfError(run.ctx, "Error: Incorrect ganging parameter '%s'", info->ganging);
            return false;
        }
        run.gangMask = mask;
    }
    // A line array writes no error file; the compare mode still follows the name given.
    if (info->errorFile && !(run.flags & SVF_FLAG_LINE_ARRAY) && !run.gangMask)
        run.errorName = info->errorFile;
    if (run.gangMask && info->errorFile)
        svfWarning(run.ctx, "Warning: No ERROR file generated");
    // With ganging, or when no error file is named, the controller counts the compare errors and
    // step 18 reads them.
    run.controllerCompare = run.gangMask != 0 || info->errorFile == nullptr;
    run.version = GetSflFileVersion(run.sfl);
    if (run.version < SFL_VERSION_LONG_SCANS)
        run.longDr = false;
    run.correctionOn = true;
    run.lastPollMs = qvp::clock::nowMs();
    return true;
}

// Takes the run through its numbered steps. Up to step 15 a failure returns at once; from step 16
// on the result code decides between the clean-up of a stopped run and the verdict.
int Player::execute()
{
    SflHandle t = run.sfl;
    EngineContext *ctx = run.ctx;

    // 4: the run record.
    if (!readInfo())
        return fail(kGanging);

    // 5: PIO.
    if (run.flags & SVF_FLAG_PIO) {
        if (run.version < SFL_VERSION_POD_SIGNAL_TAP) {
            svfError(ctx, "Error: PIRREL does not support PIO and VPPE / USER0 / USER1");
            svfError(ctx, "PIRREL version 1.7 or higher is required");
            return fail(kBadCall);
        }
        if (run.info->pioMappingFile) {
            const int r = readPioMapping(ctx, run.info->pioMappingFile, run.mapping);
            if (r != 0)
                return fail(r);
        }
        addPodSignals(run);
    }

    // 6: connection.
    if (run.info->connection) {
        // The flag tells what the untyped connection pointer is: a record in memory, or the name
        // of a CNN file. The record leaves the tester TAP as the caller gave it.
        if (run.flags & SVF_FLAG_CONNECTION_RECORD) {
            const auto *c = static_cast<const SvfConnection *>(run.info->connection);
            run.irBefore = bitsFromHl(c->irBefore);
            run.irAfter = bitsFromHl(c->irAfter);
            run.drBefore = bitsFromHl(c->drBefore);
            run.drAfter = bitsFromHl(c->drAfter);
            run.trstRestricted = (c->flags & SVF_CONNECTION_TRST_RESTRICTED) != 0;
            run.resetToIdle = (c->flags & SVF_CONNECTION_RESET_TO_IDLE) != 0;
        } else {
            bool second = false;
            run.cnn = readSvfCnnFile(static_cast<const char *>(run.info->connection), ctx, &second);
            if (!run.cnn) {
                svfWarning(ctx, "Error parsing CNN file");
                return fail(kConnectionFile);
            }
            if (second) {
                svfWarning(ctx, "Error: More than 1 tester TAP specified in CNN file");
                return fail(kConnectionFile);
            }
            if (checkSvfCnnBoardTap(*run.cnn, run.boardTap) != 0) {
                svfWarning(ctx, "Error: Board TAP not specified or not unique in CNN file");
                return fail(kConnectionFile);
            }
            run.cnnFile = true;
            // Must come before the tap copy below, which the later scan calls use.
            run.testerTap = run.cnn->testerTap;
            svfWarning(ctx, "Note: Board TAP%d connected to tester TAP%d", static_cast<int>(run.boardTap),
                       static_cast<int>(run.testerTap));
            applySvfCnn(run);
        }
    }
    // Copied only now because the CNN file may have changed the tester TAP.
    const uint32_t tap = run.testerTap;

    // 7: buffering.
    if (!(run.flags & SVF_FLAG_NO_BUFFERING)) {
        // Asks first and switches buffering on only for the answer 0xFFFFFFFF, so another setting
        // already in force is kept.
        if (static_cast<uint32_t>(SFL_OP(t, scan_set_buffering)(SFL_BUFFERING_ASK)) == 0xFFFFFFFFu)
            SFL_OP(t, scan_set_buffering)(SFL_BUFFERING_ON);
    }

    // 8: frequency.
    if (!(run.flags & SVF_FLAG_CONTROLLER_FREQUENCY)) {
        // The call is skipped when the controller already runs at the wanted frequency. A startTck
        // of 0 means unknown, so the frequency is then set in any case.
        if (run.startTck == 0 || run.currentTck != run.startTck) {
            const int32_t r = SFL_OP(t, set_scan_frequency)(run.currentTck);
            // Only SFL_FAILED ends the run. If the function is not supported, the run goes on at
            // the controller's own speed.
            if (r == SFL_FAILED) {
                svfError(ctx, "Error: Setting frequency %d kHz failed; %s", static_cast<int>(run.currentTck),
                         sflText(run, r).c_str());
                return fail(kScanLibrary);
            }
            // The frequency read at the start no longer holds once a new one was accepted.
            if (r == SFL_DONE)
                run.controllerTck = -1;
        }
    }

    // 9: TCK idle state.
    if (run.tckIdleHandled) {
        const int32_t r = SFL_OP(t, scan_set_tck_idle_state)(SFL_TCK_STOPPED_LOW);
        if (r == SFL_FAILED) {
            svfError(ctx, "Error: Unable to set TCK idle state; %s", sflText(run, r).c_str());
            return fail(kScanLibrary);
        }
        // If the call is not supported the run goes on, and the flag stays false so that nothing
        // is restored later.
        run.tckIdleSet = r == SFL_DONE;
    }

    // 10: start state.
    if (run.info->startMode == 2) {
        if (run.gangMask) {
            for (uint32_t n = 1; n <= 32; ++n)
                if (run.gangMask & (1u << (n - 1)))
                    SFL_OP(t, scan_assume_state)(n, SFL_STATE_RTI);
        } else {
            SFL_OP(t, scan_assume_state)(tap, SFL_STATE_RTI);
        }
        run.state = IDLE;
    } else {
        if (run.gangMask) {
            for (uint32_t n = 1; n <= 32; ++n) {
                // Bit n - 1 stands for TAP n, the same layout as in readInfo. Each TAP is reset by
                // itself, as ganging is not on yet.
                if (!(run.gangMask & (1u << (n - 1))))
                    continue;
                const int32_t r = SFL_OP(t, tms_reset)(n);
                if (r != SFL_DONE) {
                    svfError(ctx, "Error: Resetting TAP%d failed; %s", static_cast<int>(n), sflText(run, r).c_str());
                    restoreTckIdle();
                    return fail(kScanLibrary);
                }
            }
        } else {
            const int32_t r = SFL_OP(t, tms_reset)(tap);
            if (r != SFL_DONE) {
                svfError(ctx, "Error: Resetting TAP failed; %s", sflText(run, r).c_str());
                restoreTckIdle();
                return fail(kScanLibrary);
            }
        }
        run.state = RESET;
    }

    // 11: ganging.
    if (run.gangMask) {
        // Ganging cannot be replaced by anything else, so here an unsupported call ends the run
        // just as a failed one does.
        const int32_t r = SFL_OP(t, set_ganging)(tap, run.gangMask);
        if (r == SFL_FAILED) {
            svfError(ctx, "Error: Enable ganging mode mode failed; %s", sflText(run, r).c_str());
            return fail(kGanging);
        }
        if (r != SFL_DONE) {
            svfError(ctx, "Error: Ganging mode is not supported on the used controller");
            return fail(kGanging);
        }
    }

    // 12: the controller's compare.
    if (run.controllerCompare && SFL_OP(t, clear_cmp_errors)() == SFL_NOT_SUPPORTED)
        run.controllerCompare = false;

    // 13: TRST at start.
    if (run.flags & SVF_FLAG_START_TRST) {
        // The TMS reset follows only if TRST worked, and r then holds the result of whichever call
        // failed. Unlike the frequency, an unsupported call is an error here, because the caller
        // asked for this reset.
        int32_t r = SFL_OP(t, trst_reset)(tap);
        if (r == SFL_DONE)
            r = SFL_OP(t, tms_reset)(tap);
        if (r != SFL_DONE) {
            svfError(ctx, "Error: Resetting TAP failed; %s", sflText(run, r).c_str());
            gangingOff();
            restoreTckIdle();
            return fail(kScanLibrary);
        }
        run.state = RESET;
    }

    // 14: the connection's initialisation sequence.
    if (const int r = runCnnInit(run); r != 0) {
        gangingOff();
        restoreTckIdle();
        return fail(r);
    }

    // 15: files.
    if (!run.lines) {
        run.svfFile = std::fopen(run.svfName.c_str(), "rb");
        // A folder opens for reading on this system but holds no text: it is no SVF file.
        struct stat st;
        if (run.svfFile && (::fstat(::fileno(run.svfFile), &st) != 0 || S_ISDIR(st.st_mode))) {
            std::fclose(run.svfFile);
            run.svfFile = nullptr;
        }
        if (!run.svfFile) {
            // The connection's initialisation has already run, so its closing sequence runs before
            // ganging and the idle state are undone.
            runCnnTerm(run);
            svfError(ctx, "Error: Unable to open file '%s'", run.svfName.c_str());
            gangingOff();
            restoreTckIdle();
            return fail(kFileError);
        }
    }
    if (!run.errorName.empty()) {
        // The SVF file is still open if this fails; the Run destructor closes it.
        if (const int r = createSvfErrorFile(run); r != 0) {
            gangingOff();
            restoreTckIdle();
            return fail(r);
        }
    }

    // 16: the statements.
    svfNote(ctx, "Start executing SVF File");
    // kOk and kBitsFailed both mean that the statements ran to the end; any other code means that
    // the run stopped.
    int result = runSvfStatements(run);
    // The caller gets back the frequency in force after the last statement, also when the run
    // stopped.
    run.info->tckFrequency = run.currentTck;
    if (run.svfFile) {
        std::fclose(run.svfFile);
        run.svfFile = nullptr;
    }
    // The error file of a run whose statements all ran takes its place; a stopped run's goes.
    if (run.err.isOpen()) {
        if (result != kOk && result != kBitsFailed)
            run.err.discard();
        else if (finishSvfErrorFile(run) != 0)
            run.errorWriteFailed = true;
    }
    // An error file that could not be written completely fails a run whose statements ran.
    if ((result == kOk || result == kBitsFailed) && run.errorWriteFailed)
        result = kWriteError;

    // 17: a run that stopped. The earlier error file went when the run started; the run's own
    // unfinished one goes with its temporary.
    if (result != kOk && result != kBitsFailed) {
        // A write error also arrives here, and for it the block above called finishSvfErrorFile
        // instead of discard.
        removeErrorFile();
        runCnnTerm(run);
        gangingOff();
        restoreTckIdle();
        // The result is not looked at: the run has already failed, and its own code is what the
        // caller should see.
        SFL_OP(t, tms_reset)(tap);
        return fail(result);
    }

    // 18: the verdict.
    int verdict = result == kBitsFailed ? kBitsFailed : kOk;
    // Skipped if step 12 found that the controller cannot compare; the count in errorCount then
    // decides PASS or FAIL.
    if (run.controllerCompare) {
        uint32_t n = 0;
        if (SFL_OP(t, get_cmp_errors)(&n) == SFL_DONE && n != 0) {
            // With ganging the number is taken as a mask of failing TAPs. Otherwise it only shows
            // that something failed, so errorCount becomes 1 and not n.
            if (run.gangMask)
                run.info->failingTapMask = n;
            else
                run.errorCount = 1;
            verdict = kFailuresFound;
            // Clears the controller's errors so that they are not left for a later run.
            SFL_OP(t, clear_cmp_errors)();
        }
    }
    if (!run.gangMask)
        svfNote(ctx, "STATUS\t%s", run.errorCount != 0 ? "FAIL" : "PASS");
    if (!run.controllerCompare)
        svfNote(ctx, "ERRORS\t%ld", run.errorCount);
    // An endState of 0 in the info means to stay in the state the statements ended in. The value
    // is taken before runCnnTerm, so a change of run.state made there would show in the comparison
    // below.
    const uint32_t endState = run.info->endState != 0 ? run.info->endState : sflCode(run.state);

    // 19: end of the run.
    runCnnTerm(run);
    // A stop state other than IDLE would outlast this run in the library, so it is set back to
    // run-test/idle first.
    if (run.stopState != NO_STATE && run.stopState != IDLE)
        SFL_OP(t, scan_set_stop_state)(SFL_STATE_RTI, 0);
    if (endState != sflCode(run.state) && endState != 0)
        SFL_OP(t, move_to_state)(tap, endState);
    // A failure here is reported but does not change the verdict, which is already settled.
    if (run.flags & SVF_FLAG_END_TRST) {
        const int32_t r = SFL_OP(t, trst_reset)(tap);
        if (r != SFL_DONE)
            svfError(ctx, "Error: Resetting TAP failed; %s", sflText(run, r).c_str());
    }
    gangingOff();
    restoreTckIdle();
    // Needs a known start frequency, and is skipped if the run ended at that same frequency.
    if ((run.flags & SVF_FLAG_RESTORE_FREQUENCY) && run.startTck && run.startTck != run.currentTck)
        SFL_OP(t, set_scan_frequency)(run.startTck);
    if (!(run.flags & SVF_FLAG_NO_BUFFERING)) {
        // Switching buffering off also flushes what is still waiting, so it comes after the last
        // scan calls. A failed flush is only reported.
        const int32_t r = SFL_OP(t, scan_set_buffering)(SFL_BUFFERING_OFF);
        if (r == SFL_FAILED)
            svfError(ctx, "Error: Flushing buffers failed; %s", sflText(run, r).c_str());
    }

    // 20.
    if (ctx) {
        ctx->result = verdict;
        ctx->busy = 0;
    }
    // Both kBitsFailed and kFailuresFound give 1; the context tells them apart.
    return verdict == kOk ? 0 : 1;
}

} // namespace
} // namespace svf

// There is nothing to prepare: the state of a run lives in the Run that Svf_Execute builds for
// each call.
SVF_EXPORT int Svf_Init(void)
{
    return 0;
}

SVF_EXPORT int Svf_Exit(void)
{
    return 0;
}

SVF_EXPORT int Svf_Execute(SflHandle table, EngineContext *context, SvfInfo *info)
{
    using namespace svf;
    // The context may be null too, and svfError accepts that. busy is not set yet, so only the
    // result is stored.
    if (!info) {
        svfError(context, "Error: Bad SvfInfo parameter in Svf_Execute() call");
        if (context)
            context->result = kBadCall;
        return 2;
    }
    // Cleared before the other checks, so a refused run does not show the mask of an earlier one.
    info->failingTapMask = 0;
    if (info->errorFile) {
        // Only an error file or an empty file is replaced or removed, never the SVF file, a folder,
        // a device or any other file. One that passes goes now, before anything is read or the
        // board is touched: whatever ends this run (a refusal, an error, a stop, a kill), no
        // earlier verdict is left under the name; the run's own whole file takes its place when the
        // statements have all run.
        const char *svfName = (info->flags & SVF_FLAG_LINE_ARRAY) ? nullptr : static_cast<const char *>(info->svfSource);
        // An empty refusal means that the file may be used. For a line array the name is checked
        // as well, but nothing is removed, as such a run writes no error file.
        std::string refusal = korvid::errorFileRefusal(info->errorFile, svfName);
        if (refusal.empty() && !(info->flags & SVF_FLAG_LINE_ARRAY))
            qvp::removeEarlierErrorFile(info->errorFile, {svfName ? std::string(svfName) : std::string()}, &refusal);
        if (!refusal.empty()) {
            svfError(context, "Error: Unable to open file '%s': %s", info->errorFile, refusal.c_str());
            if (context)
                context->result = kFileError;
            return 2;
        }
    }
    if (context)
        context->busy = 1;
    // readInfo builds a string from svfSource and calls through the table, so both must be
    // present. If both are missing, the missing SVF file is the one reported.
    if (!info->svfSource || !table) {
        svfError(context, info->svfSource ? "Error: Bad SvfInfo parameter in Svf_Execute() call"
                                          : "Error: No SVF file specified");
        if (context) {
            context->result = kBadCall;
            context->busy = 0;
        }
        return 2;
    }
    try {
        // Built inside the try block, so that its destructor has run before a handler below
        // reports the failure.
        Run run;
        run.ctx = context;
        run.sfl = table;
        run.info = info;
        Player player(run);
        return player.execute();
    } catch (const std::bad_alloc &) {
        // The run record is gone: a file this run began went with it (the earlier one went when the
        // run started).
        svfError(context, "Error: Unable to allocate memory");
        if (context) {
            context->result = kNoMemory;
            context->busy = 0;
        }
    } catch (...) {
        // Other exceptions end here without a message: the caller sees kInternal in the context
        // and the return value 2. busy is cleared because execute did not get as far as doing it.
        if (context) {
            context->result = kInternal;
            context->busy = 0;
        }
    }
    return 2;
}
