// SVF scan execution: IR and DR scans with header, trailer and connection bits, compare, state
// moves, RUNTEST and the connection's sequences.
#include "svfrun.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace svf {

namespace {

// A piece has to be a multiple of 16 bits, because shift() steps its buffers by whole words after
// each one. It must also not exceed SFL_SHORT_SCAN_MAX, or the count of bits left could wrap below
// zero.
constexpr uint32_t kPieceBits = SFL_SCAN_PIECE_BITS;
constexpr size_t kPieceWords = SFL_SCAN_PIECE_BITS / 16;

// Rounds up, so 16 bits take 1 word, 17 take 2 and 0 take none.
size_t wordsOf(size_t bits)
{
    return (bits + 15) / 16;
}

// dst bits [offset, offset + length) = src bits [0, length); other bits of dst stay.
void copyBits(uint16_t *dst, size_t offset, const uint16_t *src, size_t length)
{
    // An empty vector may hand over a null pointer, which must not reach memcpy even for zero
    // bytes.
    if (length == 0)
        return;
    const unsigned shift = offset % 16;
    uint16_t *d = dst + offset / 16;
    const size_t full = length / 16;
    const unsigned rest = length % 16;
    // On a word boundary whole words are copied as they are, and only a partial last word is
    // merged to keep the bits above it.
    if (shift == 0) {
        std::memcpy(d, src, full * sizeof(uint16_t));
        if (rest) {
            const uint16_t m = static_cast<uint16_t>((1u << rest) - 1);
            d[full] = static_cast<uint16_t>((d[full] & ~m) | (src[full] & m));
        }
        return;
    }
    // Writes up to 16 bits that may straddle two words. With shift 4 and 16 bits the mask is
    // 0xFFFF0: bits 4 to 15 of d[k] and bits 0 to 3 of d[k + 1] are replaced.
    auto put = [&](size_t k, uint32_t value, unsigned bits) {
        const uint32_t m = ((1u << bits) - 1) << shift;
        const uint32_t v = (value << shift) & m;
        d[k] = static_cast<uint16_t>((d[k] & ~m) | v);
        // The next word is touched only when the mask reaches it; otherwise it may lie past the
        // end of the buffer.
        if (m >> 16)
            d[k + 1] = static_cast<uint16_t>((d[k + 1] & ~(m >> 16)) | (v >> 16));
    };
    for (size_t k = 0; k < full; ++k)
        put(k, src[k], 16);
    // Example: offset 20 and length 20 give shift 4, one full word and a rest of 4. The loop fills
    // bits 20 to 35 and this call fills bits 36 to 39.
    if (rest)
        put(full, src[full] & ((1u << rest) - 1), rest);
}

// dst bits [offset, offset + length) &= src bits [0, length).
void andBits(uint16_t *dst, size_t offset, const uint16_t *src, size_t length)
{
    const unsigned shift = offset % 16;
    uint16_t *d = dst + offset / 16;
    const size_t words = wordsOf(length);
    for (size_t k = 0; k < words; ++k) {
        // The bits of this word to clear, none beyond the length.
        uint32_t clear = static_cast<uint16_t>(~src[k]);
        // The inversion turns the unused high bits of the last source word into ones, which would
        // clear bits behind the range. For length 20 the second word keeps only bits 0 to 3.
        if (k + 1 == words && length % 16)
            clear &= (1u << (length % 16)) - 1;
        if (!clear)
            continue;
        // The shift is done in 32 bits so that what leaves the low word lands in the upper half,
        // for d[k + 1].
        clear <<= shift;
        d[k] = static_cast<uint16_t>(d[k] & ~clear);
        if (clear >> 16)
            d[k + 1] = static_cast<uint16_t>(d[k + 1] & ~(clear >> 16));
    }
}

// Goes bit by bit up to a word boundary, then by whole words, then bit by bit again. Offset 10 and
// length 30 mean 6 single bits, one word and 8 single bits.
void fillBits(uint16_t *dst, size_t offset, size_t length, bool one)
{
    for (size_t i = 0; i < length;) {
        const size_t b = offset + i;
        if (b % 16 == 0 && length - i >= 16) {
            dst[b / 16] = one ? 0xFFFF : 0;
            i += 16;
            continue;
        }
        if (one)
            dst[b / 16] = static_cast<uint16_t>(dst[b / 16] | (1u << (b % 16)));
        else
            dst[b / 16] = static_cast<uint16_t>(dst[b / 16] & ~(1u << (b % 16)));
        ++i;
    }
}

// Prepares a scratch buffer that grows but does not shrink, with at least two words even for one
// bit. Only the words asked for are filled, so older data may remain behind them. A later call on
// the same vector refills it and may move it, so pointers from an earlier call must not be used
// after that. Growing can throw bad_alloc, which the public entry points catch.
std::vector<uint16_t> &sized(std::vector<uint16_t> &v, size_t bits, uint16_t fill)
{
    const size_t words = std::max<size_t>(wordsOf(bits), 2);
    if (v.size() < words)
        v.resize(words);
    std::fill(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(words), fill);
    return v;
}

// Null means that a buffer is not in use and has to stay null from piece to piece; adding to it
// would make it look like a real one.
const uint16_t *advance(const uint16_t *p, size_t words)
{
    return p ? p + words : nullptr;
}
uint16_t *advance(uint16_t *p, size_t words)
{
    return p ? p + words : nullptr;
}

// One shift through the chunked wrappers. ir/compare/toPause select the operation pair.
int shift(Run &run, bool ir, bool compare, bool toPause, const uint16_t *tdi, uint32_t bits, uint16_t *capture,
          const uint16_t *expected, const uint16_t *mask)
{
    SflHandle t = run.sfl;
    const uint32_t tap = run.testerTap;
    int32_t r = SFL_DONE;
    // A long DR goes out in one call, without pieces. The compare flag is not looked at here: the
    // caller's choice of null pointers tells whether data is captured or compared.
    if (!ir && run.longDr) {
        r = toPause ? SFL_OP(t, scanLto_pause_dr)(tap, tdi, static_cast<int32_t>(bits), capture, expected, mask)
                    : SFL_OP(t, scanLdr)(tap, tdi, static_cast<int32_t>(bits), capture, expected, mask);
    } else {
        uint32_t left = bits;
        // Each piece before the last ends in the pause state, from which shifting can resume
        // without passing through Update. A failed piece ends the loop and its result is reported
        // below.
        while (r == SFL_DONE && left > SFL_SHORT_SCAN_MAX) {
            const auto n = static_cast<uint16_t>(kPieceBits);
            if (compare)
                r = ir ? SFL_OP(t, scan_to_pause_ir_cmp)(tap, tdi, n, nullptr, expected, mask)
                       : SFL_OP(t, scan_to_pause_dr_cmp)(tap, tdi, n, nullptr, expected, mask);
            else
                r = ir ? SFL_OP(t, scan_to_pause_ir)(tap, tdi, n, capture)
                       : SFL_OP(t, scan_to_pause_dr)(tap, tdi, n, capture);
            left -= kPieceBits;
            tdi = advance(tdi, kPieceWords);
            capture = advance(capture, kPieceWords);
            expected = advance(expected, kPieceWords);
            mask = advance(mask, kPieceWords);
        }
        // Only the last piece follows toPause: it ends in pause, or in the stop state set in the
        // controller.
        if (r == SFL_DONE) {
            const auto n = static_cast<uint16_t>(left);
            if (compare) {
                if (ir)
                    r = toPause ? SFL_OP(t, scan_to_pause_ir_cmp)(tap, tdi, n, nullptr, expected, mask)
                                : SFL_OP(t, scan_ir_cmp)(tap, tdi, n, nullptr, expected, mask);
                else
                    r = toPause ? SFL_OP(t, scan_to_pause_dr_cmp)(tap, tdi, n, nullptr, expected, mask)
                                : SFL_OP(t, scan_dr_cmp)(tap, tdi, n, nullptr, expected, mask);
            } else {
                if (ir)
                    r = toPause ? SFL_OP(t, scan_to_pause_ir)(tap, tdi, n, capture)
                                : SFL_OP(t, scan_ir)(tap, tdi, n, capture);
                else
                    r = toPause ? SFL_OP(t, scan_to_pause_dr)(tap, tdi, n, capture)
                                : SFL_OP(t, scan_dr)(tap, tdi, n, capture);
            }
        }
    }
    if (r != SFL_DONE) {
        svfError(run.ctx, ir ? "Error: Shift IR failed; %s" : "Error: Shift DR failed; %s", sflText(run, r).c_str());
        return kScanLibrary;
    }
    return 0;
}

// A connection pattern around the scan: plain shift, or compare form without expected data.
int shiftPattern(Run &run, bool ir, const Bits &bits, bool toPause)
{
    return shift(run, ir, run.controllerCompare, toPause, bits.w.data(), bits.length, nullptr, nullptr, nullptr);
}

// Joins header, statement data and trailer into one bit string and shifts it between the
// connection patterns, which go out as separate shifts joined through the pause state. The compare
// is done by the controller, or here on the captured bits. Mismatches found here go to the error
// file writer and the scan still returns 0.
int scanSvf(Run &run, bool ir, bool tdoGiven)
{
    // The order is the shift order: the header takes the lowest bits. Lengths 3, 10 and 2 give
    // offsets 0, 3 and 13 and a total of 15.
    const SegmentId ids[3] = {ir ? HIR : HDR, ir ? SIR : SDR, ir ? TIR : TDR};
    const Bits &before = ir ? run.irBefore : run.drBefore;
    const Bits &after = ir ? run.irAfter : run.drAfter;
    // Only the pause state of the same register counts. A DR scan that is to end in IRPAUSE takes
    // the stop state route.
    const bool endPause = ir ? run.endIr == IRPAUSE : run.endDr == DRPAUSE;
    const bool cmp = run.controllerCompare;

    if (!before.empty()) {
        if (const int r = shiftPattern(run, ir, before, true); r != 0)
            return r;
    }

    const Segment *segs[3];
    bool expects[3];
    size_t offsets[3];
    int count = 0, expecting = 0;
    bool anySmask = false, maskOnExpecting = false;
    size_t total = 0;
    for (int i = 0; i < 3; ++i) {
        const Segment &s = run.seg[ids[i]];
        // Empty segments are dropped so that a lone segment can be shifted from its own words
        // without a copy.
        if (s.length == 0)
            continue;
        segs[count] = &s;
        // For the SIR or SDR segment the caller decides, even if a TDO pattern is stored; header
        // and trailer go by their stored patterns.
        expects[count] = i == 1 ? tdoGiven : s.tdo.defined;
        offsets[count] = total;
        total += s.length;
        if (expects[count]) {
            ++expecting;
            if (s.mask.defined)
                maskOnExpecting = true;
        }
        if (s.smask.defined)
            anySmask = true;
        ++count;
    }
    const auto bits = static_cast<uint32_t>(total);

    // TDI.
    const uint16_t *tdi = nullptr;
    // A copy is needed to join segments or to apply SMASK, which must not alter the stored TDI.
    // Otherwise segs[0] is used directly, so at least one segment must have a length.
    if (count > 1 || anySmask) {
        uint16_t *buf = sized(run.tdiBuf, total, 0).data();
        for (int i = 0; i < count; ++i) {
            copyBits(buf, offsets[i], segs[i]->tdi.w.data(), segs[i]->length);
            // TDI bits whose SMASK bit is 0 are sent as 0.
            if (segs[i]->smask.defined)
                andBits(buf, offsets[i], segs[i]->smask.w.data(), segs[i]->length);
        }
        tdi = buf;
    } else {
        tdi = segs[0]->tdi.w.data();
    }

    // Expected data and the compare mask (bit 1 = compare).
    const uint16_t *expected = nullptr;
    const uint16_t *mask = nullptr;
    if (expecting > 0) {
        if (count > 1) {
            uint16_t *buf = sized(run.expBuf, total, 0).data();
            for (int i = 0; i < count; ++i)
                if (expects[i])
                    copyBits(buf, offsets[i], segs[i]->tdo.w.data(), segs[i]->length);
            expected = buf;
            // Without a mask every bit is compared, which is right only if all segments expect
            // data and none has its own mask. The controller compare is given one in any case.
            // Example: a 3-bit header without TDO before 10 unmasked expected bits gives 0x1FF8.
            if (maskOnExpecting || expecting < count || cmp) {
                uint16_t *m = sized(run.maskBuf, total, 0).data();
                for (int i = 0; i < count; ++i) {
                    if (!expects[i])
                        continue; // a segment without expected data is left out of the compare
                    if (segs[i]->mask.defined)
                        copyBits(m, offsets[i], segs[i]->mask.w.data(), segs[i]->length);
                    else
                        fillBits(m, offsets[i], segs[i]->length, true);
                }
                mask = m;
            }
        } else {
            expected = segs[0]->tdo.w.data();
            if (segs[0]->mask.defined)
                mask = segs[0]->mask.w.data();
            else if (cmp)
                mask = sized(run.maskBuf, total, 0xFFFF).data();
        }
    }

    // If a connection pattern follows, the main shift has to stop in pause so that the pattern
    // continues the same scan; the pattern then takes over the real end state.
    const bool mainPause = endPause || !after.empty();
    if (cmp) {
        if (const int r = shift(run, ir, true, mainPause, tdi, bits, nullptr, expected, mask); r != 0)
            return r;
    } else {
        // Nothing is captured when no segment expects data, and the compare below is skipped as
        // well.
        uint16_t *capture = expecting > 0 ? sized(run.capBuf, total, 0).data() : nullptr;
        if (const int r = shift(run, ir, false, mainPause, tdi, bits, capture, nullptr, nullptr); r != 0)
            return r;
        if (capture) {
            const size_t words = wordsOf(total);
            bool failed = false;
            for (size_t k = 0; k < words; ++k) {
                uint16_t d = static_cast<uint16_t>((capture[k] ^ expected[k]) & (mask ? mask[k] : 0xFFFF));
                // Bits of the last word past the scan length carry no result and must not count as
                // failures. For a total of 20, bits 0 to 3 remain.
                if (k + 1 == words && total % 16)
                    d = static_cast<uint16_t>(d & ((1u << (total % 16)) - 1));
                // The capture buffer is reused for the differences, so the error writers receive 1
                // for each failing bit, not the captured data.
                capture[k] = d;
                if (d)
                    failed = true;
            }
            if (failed) {
                if (run.flags & SVF_FLAG_ERROR_FILE_S12)
                    writeSvfScanErrorsS12(run, capture, words);
                else
                    writeSvfScanErrors(run, capture, words);
            }
        }
    }

    if (!after.empty()) {
        if (const int r = shiftPattern(run, ir, after, endPause); r != 0)
            return r;
    }
    // Without a pause the TAP rests in the controller's stop state, not necessarily in endIr or
    // endDr. setSvfStopState must therefore run before the scan for a new end state to take
    // effect.
    if (endPause)
        run.state = ir ? IRPAUSE : DRPAUSE;
    else
        run.state = run.stopState != NO_STATE ? run.stopState : IDLE;
    return 0;
}

// Plays the connection's init or term steps. The items of a step all end in pause and so form one
// scan; the move to Run-Test/Idle after the last item finishes it. The init flag only selects the
// message text.
int sequence(Run &run, const std::vector<CnnStep> &steps, bool init)
{
    for (const CnnStep &step : steps) {
        if (step.kind == 3) {
            svfError(run.ctx, "Error: TDIO not supported");
            return kGanging;
        }
        const bool ir = step.kind == 2;
        for (const CnnItem &item : step.items) {
            int r = 0;
            if (!item.isTap) {
                r = shiftPattern(run, ir, item.drive, true);
            } else if (!ir) {
                if (run.bypassLength == 0) {
                    svfError(run.ctx, init ? "Error: Bypass Register bits undefined for CNN Init"
                                           : "Error: Bypass Register bits undefined for CNN Terminate");
                    return kConnectionBits;
                }
                // The board TAP's own part of a DR step is filled with zeros over its bypass
                // length.
                const uint16_t *zeros = sized(run.zeroBuf, run.bypassLength, 0).data();
                r = shift(run, false, false, true, zeros, run.bypassLength, nullptr, nullptr, nullptr);
            } else {
                // The length from SvfInfo is the fallback, and once taken over it stays for later
                // steps.
                if (run.totalIrLength == 0)
                    run.totalIrLength = run.infoIrLength;
                if (run.totalIrLength == 0) {
                    svfError(run.ctx, init ? "Error: Instruction Register bits undefined for CNN Init"
                                           : "Error: Instruction Register bits undefined for CNN Terminate");
                    return kConnectionBits;
                }
                // All ones is the BYPASS instruction in JTAG. The buffer also serves the zeros
                // above, which works because sized() refills it on each use.
                const uint16_t *ones = sized(run.zeroBuf, run.totalIrLength, 0xFFFF).data();
                r = shift(run, true, false, true, ones, run.totalIrLength, nullptr, nullptr, nullptr);
            }
            if (r)
                return r;
        }
        const int32_t r = SFL_OP(run.sfl, move_to_state)(run.testerTap, SFL_STATE_RTI);
        if (r != SFL_DONE) {
            svfError(run.ctx, "Error: Unable to set TAP state; %s", sflText(run, r).c_str());
            return kScanLibrary;
        }
        run.state = IDLE;
    }
    return 0;
}

} // namespace

// Calls the library only when the wanted state differs from the one last set. A failure is
// reported but not returned; stopState then keeps its old value, so the next call tries again.
void setSvfStopState(Run &run, bool ir)
{
    const int want = ir ? run.endIr : run.endDr;
    if (want == run.stopState)
        return;
    const int32_t r = SFL_OP(run.sfl, scan_set_stop_state)(sflCode(want), 0);
    if (r != SFL_DONE) {
        svfError(run.ctx, "Error: Setting stop state failed; %s", sflText(run, r).c_str());
        return;
    }
    run.stopState = want;
}

// Growing the scratch buffers may throw. The exception becomes kNoMemory here without a message,
// unlike in runCnnInit and runCnnTerm, which print one.
int scanSvfIr(Run &run, bool tdoGiven)
{
    try {
        return scanSvf(run, true, tdoGiven);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
}

int scanSvfDr(Run &run, bool tdoGiven)
{
    try {
        return scanSvf(run, false, tdoGiven);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
}

// Only stable states lead to a library call; the states between them are just recorded. The path
// DRSELECT, DRCAPTURE, DREXIT1, DRPAUSE makes a single move, with code 3.
int moveSvfStates(Run &run, const int *path, int count)
{
    for (int i = 0; i < count; ++i) {
        run.state = path[i];
        if (isStable(path[i])) {
            const int32_t r = SFL_OP(run.sfl, move_to_state)(run.testerTap, sflCode(path[i]));
            if (r != SFL_DONE) {
                svfError(run.ctx, "%s %6ld : Error\t: unable to set TAP state; %s", kSvfLine, run.lineNumber,
                         sflText(run, r).c_str());
                return kScanLibrary;
            }
        }
    }
    // A path has to end in a stable state. With a count of 0 this tests the current state instead.
    if (!isStable(run.state)) {
        svfError(run.ctx, "%s %6ld : Error\t: illegal state transition", kSvfLine, run.lineNumber);
        return kState;
    }
    return 0;
}

// Goes to the run state, issues the clocks, waits for whatever part of the minimum time they did
// not cover, then goes to the end state.
int runSvfRuntest(Run &run)
{
    // Makes the abort poll read the clock on the next line, since the wait may have taken long.
    run.waited = true;
    if (run.runState != run.state) {
        if (const int r = moveSvfStates(run, &run.runState, 1); r != 0)
            return r;
        // The move into the run state is counted as one of the clocks: a count of 100 then waits
        // for 99. A count of 0 stays 0.
        if (run.runCount > 0)
            --run.runCount;
    }
    uint64_t timeUs = 0;
    if (run.runCount > 0) {
        const int32_t r = SFL_OP(run.sfl, wait_tck)(static_cast<uint32_t>(run.runCount));
        if (r != SFL_DONE) {
            svfError(run.ctx, "Error: Wait TCK failed; %s", sflText(run, r).c_str());
            return kScanLibrary;
        }
        // The controller is asked once and the answer kept. If it gives no valid frequency,
        // currentTck is used.
        if (run.controllerTck < 0) {
            const SflControllerInfo *ci = nullptr;
            if (SFL_OP(run.sfl, sfl_get_controller_info)(&ci) == SFL_DONE && ci &&
                (ci->flags & SFL_INFO_CURRENT_TCK_VALID))
                run.controllerTck = ci->currentTck;
            else
                run.controllerTck = run.currentTck;
        }
        // The factor 1000 gives microseconds for a frequency in kHz: 10000 clocks at 1000 take
        // 10000 us. With an unknown frequency of 0 the time stays 0, so the full minimum time is
        // waited.
        if (run.controllerTck > 0)
            timeUs = static_cast<uint64_t>(run.runCount) * 1000u / static_cast<uint64_t>(run.controllerTck);
    }
    // Only the remainder is waited: a minimum of 15000 us after 10000 us of clocks leaves 5000 us.
    if (run.minTimeUs > timeUs) {
        const uint64_t wait = run.minTimeUs - timeUs;
        // Clamped because a plain cast would wrap a very long wait into a short one.
        const int32_t r = SFL_OP(run.sfl, wait_time)(wait > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(wait),
                                                     SFL_UNIT_US);
        if (r != SFL_DONE) {
            svfError(run.ctx, "Error: Wait time failed; %s", sflText(run, r).c_str());
            return kScanLibrary;
        }
    }
    if (run.runEndState != run.state)
        return moveSvfStates(run, &run.runEndState, 1);
    return 0;
}

// Without a connection there is nothing to do and the result is 0. The catch is needed because the
// board TAP items grow the scratch buffer.
int runCnnInit(Run &run)
{
    if (!run.cnn)
        return 0;
    try {
        return sequence(run, run.cnn->init, true);
    } catch (const std::bad_alloc &) {
        svfError(run.ctx, "Error: Unable to allocate memory");
        return kNoMemory;
    }
}

// Same walk as runCnnInit over the term steps. It shares the bypass and IR lengths in run, so a
// length learned during init is still known here.
int runCnnTerm(Run &run)
{
    if (!run.cnn)
        return 0;
    try {
        return sequence(run, run.cnn->term, false);
    } catch (const std::bad_alloc &) {
        svfError(run.ctx, "Error: Unable to allocate memory");
        return kNoMemory;
    }
}

} // namespace svf
