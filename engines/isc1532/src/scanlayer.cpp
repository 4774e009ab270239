/*
 * Drives the tester TAPs through the SFL function table: IR, DR and TDIO scans, compare errors,
 * ganging, start and finish lists, and idle waits. Streams are packed into 16-bit words, cut into
 * pieces whose length fits a 16-bit count, and captured words are joined again into one bit
 * string. Results of the table's calls mostly pass through one routine that turns a code into an
 * error text and a scan status. The run record is shared state: its flag 0x200 marks a test run,
 * 0x100 turns ganging on, and compare failures gather in it. Mismatches of compare scans stay in
 * SFL until they are fetched and cleared.
 */
#include "scanlayer.h"

#include "instance.h"
#include "messages.h"

#include <tovrel.h>

#include <qvplatform/clock.h>

#include <cstdio>

namespace zolvane {

// Bit from + i lands in word i / 16 at bit i % 16, lowest bit first, so from need not lie on a
// word or byte boundary. With from = 100 and count = 20, two words result and bit 117 becomes bit
// 1 of the second.
void packWords(const BitString &bits, uint32_t from, uint32_t count, std::vector<uint16_t> &words)
{
    words.assign((count + 15) / 16, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = from + i;
        // Positions past the end of the stream stay 0. shiftDr relies on this when it scans
        // without TDI data or with an expected value or mask shorter than the scan.
        if (at < bits.bits && bits.get(at))
            words[i / 16] = static_cast<uint16_t>(words[i / 16] | (1u << (i % 16)));
    }
}

namespace {

// Appends to out instead of replacing it, so successive pieces join in scan order. The caller
// therefore has to empty out before the first piece.
void unpackWords(const std::vector<uint16_t> &words, uint32_t count, BitString &out)
{
    const uint32_t at = out.bits;
    out.bits += count;
    out.data.resize((out.bits + 7) / 8, 0);
    for (uint32_t i = 0; i < count; ++i)
        out.set(at + i, (words[i / 16] >> (i % 16)) & 1u);
}

} // namespace

// The functions that ask this return before they touch the tester. The shift functions and
// enterPauseDr do not ask; for them a TAP number below 1 means there is nothing to drive.
bool ScanLayer::testRun() const
{
    return inst_.run.runFlags & 0x200;
}

// Result 0 is success and sends no text, 1 is a failure explained by SFL's own message, and any
// other code counts as not supported and takes message 27. With number at 0 or above, the format
// must hold an integer conversion followed by %s; with a negative number it must hold %s alone.
int ScanLayer::answer(int32_t result, const char *failed, const char *notSupported, int number)
{
    if (result == 0)
        return Scan_Done;
    char text[kMessageTextMax + 1];
    const char *reason = nullptr;
    if (result == 1) {
        reason = SFL_OP(table_, sfl_error_msg)();
        if (!reason)
            reason = "";
    } else {
        reason = messageText(27);
    }
    const char *format = result == 1 ? failed : notSupported;
    if (number >= 0)
        std::snprintf(text, sizeof text, format, number, reason);
    else
        std::snprintf(text, sizeof text, format, reason);
    // The finished text goes through "%s" so that a percent sign in SFL's reason is not read as a
    // conversion.
    sendError(inst_.context, "%s", text);
    return result == 1 ? Scan_Failed : Scan_NotSupported;
}

// IR and TDIO scans: pieces of 65,528 bits by one operation while more than 65,535 bits
// remain, then the rest by another.
int ScanLayer::shiftInPieces(int32_t tap, const BitString &bits, Sfl_scan_ir_fn piece, const char *pieceFailed,
                             const char *pieceNotSupported, Sfl_scan_ir_fn last, const char *lastFailed,
                             const char *lastNotSupported, BitString *capture)
{
    // Emptied before the TAP check, so without a TAP the caller gets an empty capture here,
    // whereas shiftDr returns zeros of the scan length.
    if (capture)
        *capture = BitString();
    if (tap < 1)
        return Scan_Done;
    std::vector<uint16_t> words, out;
    uint32_t at = 0;
    auto send = [&](Sfl_scan_ir_fn fn, uint32_t count) {
        out.assign(words.size(), 0);
        const int32_t r = fn(static_cast<uint32_t>(tap), words.data(), static_cast<uint16_t>(count),
                             capture ? out.data() : nullptr);
        if (r == 0 && capture)
            unpackWords(out, count, *capture);
        return r;
    };
    // The count is handed over as 16 bits, hence the limit of 65,535. A stream of 70,000 bits goes
    // out as 65,528 and then 4,472; one of 65,530 goes out whole by the last operation. The
    // subtraction cannot wrap, because a piece is shorter than what remains.
    while (bits.bits - at > 65535) {
        // 65,528 is no multiple of 16, so the next piece starts in the middle of a word of the
        // whole stream; packing afresh from at aligns it again.
        packWords(bits, at, kIrPiece, words);
        if (const int r = answer(send(piece, kIrPiece), pieceFailed, pieceNotSupported))
            return r;
        at += kIrPiece;
    }
    const uint32_t rest = bits.bits - at;
    packWords(bits, at, rest, words);
    return answer(send(last, rest), lastFailed, lastNotSupported);
}

// Pieces before the last always stop in Pause-IR, from which IEEE 1149.1 lets shifting resume
// without passing Capture-IR or Update-IR. endInPause only selects the operation and error texts
// of the last piece.
int ScanLayer::shiftIr(int32_t tap, const BitString &ir, bool endInPause, BitString *capture)
{
    const char *const pieceFailed = " Error #IS07 : IR scan operation to IRPAUSE failed, %s";
    const char *const pieceNotSupported = " Error #IS08 : IR scan operation to IRPAUSE not supported, %s";
    if (endInPause)
        return shiftInPieces(tap, ir, SFL_OP(table_, scan_to_pause_ir), pieceFailed, pieceNotSupported,
                             SFL_OP(table_, scan_to_pause_ir), " Error #IS09 : IR scan operation to IRPAUSE failed, %s",
                             " Error #IS10 : IR scan operation to IRPAUSE not supported, %s", capture);
    return shiftInPieces(tap, ir, SFL_OP(table_, scan_to_pause_ir), pieceFailed, pieceNotSupported, SFL_OP(table_, scan_ir),
                         " Error #IS11 : IR scan operation failed, %s", " Error #IS12 : IR scan operation not supported, %s",
                         capture);
}

// Scans, optionally captures and optionally compares in one pass. The return value tells whether
// the operations worked, not whether the bits matched; mismatches are picked up by
// fetchCompareErrors. A null mask compares every bit.
int ScanLayer::shiftDr(int32_t tap, const BitString &tdi, BitString *capture, const BitString *expected,
                       const BitString *mask, bool endInPause)
{
    // The length comes from tdi, else from the size the caller gave capture, else from expected.
    // It has to be settled before capture is emptied below. Without tdi bits, zeros are shifted
    // in.
    uint32_t length = tdi.bits;
    if (!length && capture)
        length = capture->bits;
    if (!length && expected)
        length = expected->bits;
    if (capture)
        *capture = BitString();
    if (tap < 1) {
        if (capture)
            *capture = BitString(length); // a test run reads zeros
        return Scan_Done;
    }
    const bool compare = expected && expected->bits > 0;
    std::vector<uint16_t> in, out, exp, msk;
    uint32_t at = 0;
    // Handles one piece at position at and moves at on. Only the last piece may leave the pause
    // state, so last and endInPause together choose among the operations, each with its own error
    // numbers.
    auto piece = [&](uint32_t count, bool last) -> int {
        packWords(tdi, at, count, in);
        out.assign(in.size(), 0);
        uint16_t *tdo = capture ? out.data() : nullptr;
        const uint32_t t = static_cast<uint32_t>(tap);
        const uint16_t n = static_cast<uint16_t>(count);
        int r;
        if (compare) {
            packWords(*expected, at, count, exp);
            if (mask) {
                packWords(*mask, at, count, msk);
            } else {
                // Stands in for the missing mask. Only the first count bits are read, so the
                // surplus bits set in the final byte do no harm.
                BitString ones(count);
                for (auto &b : ones.data)
                    b = 0xFF;
                packWords(ones, 0, count, msk);
            }
            if (!last)
                r = answer(SFL_OP(table_, scan_to_pause_dr_cmp)(t, in.data(), n, tdo, exp.data(), msk.data()),
                           " Error #IS13 : DR scan compare operation to DRPAUSE failed, %s",
                           " Error #IS14 : DR scan compare operation to DRPAUSE not supported, %s");
            else if (endInPause)
                r = answer(SFL_OP(table_, scan_to_pause_dr_cmp)(t, in.data(), n, tdo, exp.data(), msk.data()),
                           " Error #IS17 : DR scan compare operation to DRPAUSE failed, %s",
                           " Error #IS18 : DR scan compare operation to DRPAUSE not supported, %s");
            else
                r = answer(SFL_OP(table_, scan_dr_cmp)(t, in.data(), n, tdo, exp.data(), msk.data()),
                           " Error #IS19 : DR scan compare operation failed, %s",
                           " Error #IS20 : DR scan compare operation not supported, %s");
        } else {
            if (!last)
                r = answer(SFL_OP(table_, scan_to_pause_dr)(t, in.data(), n, tdo),
                           " Error #IS15 : DR scan operation to DRPAUSE failed, %s",
                           " Error #IS16 : DR scan operation to DRPAUSE not supported, %s");
            else if (endInPause)
                r = answer(SFL_OP(table_, scan_to_pause_dr)(t, in.data(), n, tdo),
                           " Error #IS21 : DR scan operation to DRPAUSE failed, %s",
                           " Error #IS22 : DR scan operation to DRPAUSE not supported, %s");
            else
                r = answer(SFL_OP(table_, scan_dr)(t, in.data(), n, tdo), " Error #IS23 : DR scan operation failed, %s",
                           " Error #IS24 : DR scan operation not supported, %s");
        }
        if (r == 0 && capture)
            unpackWords(out, count, *capture);
        at += count;
        return r;
    };
    // The comparison is strict, so a length of exactly kDrPiece goes out as one last piece, and a
    // longer scan never ends with an empty one.
    while (length - at > kDrPiece)
        if (const int r = piece(kDrPiece, false))
            return r;
    return piece(length - at, true);
}

int ScanLayer::shiftTdio(int32_t tap, const BitString &bits)
{
    return shiftInPieces(tap, bits, SFL_OP(table_, scan_tdio), " Error #IS25 : TDIO scan operation failed, %s",
                         " Error #IS26 : TDIO scan operation not supported, %s", SFL_OP(table_, scan_tdio),
                         " Error #IS27 : TDIO scan operation failed, %s",
                         " Error #IS28 : TDIO scan operation not supported, %s");
}

// Adds SFL's error word to the run's failures and then clears it in SFL, so the next fetch reports
// only newer mismatches. If reading fails, nothing is cleared.
int ScanLayer::fetchCompareErrors(uint32_t scannedTap)
{
    if (testRun())
        return Scan_Done;
    uint32_t word = 0;
    if (const int r = answer(SFL_OP(table_, get_cmp_errors)(&word), " Error #IS03 : retrieving compare errors failed, %s",
                             " Error #IS04 : retrieving compare errors not supported, %s"))
        return r;
    // With ganging, or with scannedTap 0, the word is taken over bit by bit. Otherwise any
    // non-zero word is charged to the scanned TAP alone: word 0x1 with scannedTap 3 sets just the
    // bits of testerTapMask(3).
    inst_.run.compareFailures |= (inst_.run.runFlags & 0x100) || !scannedTap ? word : word ? testerTapMask(scannedTap) : 0;
    return answer(SFL_OP(table_, clear_cmp_errors)(), " Error #IS05 : clearing compare errors failed, %s",
                  " Error #IS06 : clearing compare errors not supported, %s");
}

// Gives each channel's leading TAP the mask of all TAPs it is to drive. Returns 0 also when there
// is nothing to do, and 2 on an error.
int ScanLayer::gangingOn()
{
    if (!(inst_.run.runFlags & 0x100) || testRun())
        return 0;
    for (size_t i = inst_.run.channels.size(); i > 0; --i) {
        const TesterChannel &c = inst_.run.channels[i - 1];
        if (answer(SFL_OP(table_, set_ganging)(c.tapNumber, c.tapMask), " Error #IS29 : enabling ganging TAPs failed, %s",
                   " Error #IS29 : enabling ganging TAPs failed, %s"))
            return 2;
    }
    return 0;
}

// Undoes gangingOn under the same conditions. For a channel led by TAP 1 whose mask covers TAPs 1,
// 2 and 3, TAPs 2 and 3 are restored first and TAP 1 last.
int ScanLayer::gangingOff()
{
    if (!(inst_.run.runFlags & 0x100) || testRun())
        return 0;
    // Works in two steps: the mask is cleared, then set to the TAP's own bit. A clearing that
    // fails with SFL error number 64 is tolerated and the second step still runs; other failures
    // are reported and give false.
    auto restore = [&](uint32_t tap) -> bool {
        const int32_t off = SFL_OP(table_, set_ganging)(tap, 0);
        if (off == 0 || (off == 1 && SFL_OP(table_, sfl_error_nbr)() == 64))
            return answer(SFL_OP(table_, set_ganging)(tap, testerTapMask(tap)),
                          " Error #IS30 : disabling ganging TAPs failed, %s",
                          " Error #IS30 : disabling ganging TAPs failed, %s") == 0;
        return answer(off, " Error #IS30 : disabling ganging TAPs failed, %s",
                      " Error #IS30 : disabling ganging TAPs failed, %s") == 0;
    };
    for (size_t i = inst_.run.channels.size(); i > 0; --i) {
        const TesterChannel &c = inst_.run.channels[i - 1];
        for (uint32_t n = 1; n <= 32; ++n)
            if ((c.tapMask & testerTapMask(n)) && n != c.tapNumber && !restore(n))
                return 2;
        if (!restore(c.tapNumber))
            return 2;
    }
    return 0;
}

// Looks only at the TAPs in the run's mask and resets those whose state reads 0; TAPs in another
// state are left where they are.
int ScanLayer::resetUndeterminedTaps()
{
    if (testRun())
        return 0;
    for (uint32_t n = 1; n <= 32; ++n) {
        if (!(inst_.run.tapMask & testerTapMask(n)))
            continue;
        uint32_t state = 0;
        if (answer(SFL_OP(table_, scan_get_state)(n, &state), " Error #IS31 : getting TAP state of tester TAP%d failed, %s",
                   " Error #IS31 : getting TAP state of tester TAP%d failed, %s", static_cast<int>(n)))
            return 2;
        if (state == 0 && answer(SFL_OP(table_, tms_reset)(n), " Error #IS32 : resetting tester TAP%d failed, %s",
                                 " Error #IS32 : resetting tester TAP%d failed, %s", static_cast<int>(n)))
            return 2;
    }
    return 0;
}

// Runs a list in order between gangingOn and gangingOff and stops at the first failing item. Scan
// statuses are folded into 0 for success and 2 for an error, and an item of unknown type is passed
// over.
int ScanLayer::runScanItems(const std::vector<ScanItem> &items)
{
    if (testRun())
        return 0;
    if (gangingOn())
        return 2;
    for (const ScanItem &item : items) {
        const int32_t tap = static_cast<int32_t>(item.tap);
        int r = 0;
        switch (item.type) {
        case ScanItem_Reset:
            r = answer(SFL_OP(table_, tms_reset)(item.tap), " Error #IS33 : resetting tester TAP%d failed, %s",
                       " Error #IS33 : resetting tester TAP%d failed, %s", tap);
            break;
        case ScanItem_State:
            // An item without bits has no state byte to read, so it falls back to 2, the code
            // runIdleWait uses for IDLE.
            r = answer(SFL_OP(table_, move_to_state)(item.tap, item.bits.bits ? item.bits.data[0] : 2),
                       " Error #IS34 : changing TAP state of tester TAP%d failed, %s",
                       " Error #IS34 : changing TAP state of tester TAP%d failed, %s", tap);
            break;
        case ScanItem_IrBypassed:
            r = shiftIr(tap, item.bits, true);
            break;
        case ScanItem_Ir:
            r = shiftIr(tap, item.bits, false);
            break;
        case ScanItem_Dr:
            r = shiftDr(tap, item.bits, nullptr, nullptr, nullptr, false);
            break;
        case ScanItem_Tdio:
            r = shiftTdio(tap, item.bits);
            break;
        default:
            break;
        }
        if (r)
            return 2;
    }
    return gangingOff();
}

// Returns 0 when the wait is over, 2 on an error, and 1 when the alarm is still pending or a full
// buffer of short waits has just been flushed. Frequencies are in kHz and times in microseconds.
int ScanLayer::runIdleWait(TesterChannel &ch, uint32_t tck, uint32_t us)
{
    if (testRun())
        return 0;
    const ProgramControlData &pcd = inst_.pcd;
    const uint32_t f = inst_.run.maxFrequency;
    uint64_t extra = 0;
    // A long TCK wait on a controller of class 2 or 3 is turned into time (never with no
    // frequency known).
    if (tck > 1 && (pcd.controllerClass == 2 || pcd.controllerClass == 3) && tck >= 21 && f > 0) {
        // Above a million ticks the time is taken in whole milliseconds and capped at 2,000,000 of
        // them: 2,000,000 ticks at 3,000 kHz give 666 ms, so extra is 666,000. Smaller counts are
        // converted only if they last over 20,000 ns. At 10,000 kHz a tick is 100 ns, so 500 ticks
        // become 50 us, while 200 ticks stay ticks.
        if (tck > 1000000) {
            extra = std::min<uint64_t>(tck / f, 2000000) * 1000;
            tck = 0;
        } else if (static_cast<uint64_t>(tck) * (1000000 / f) > 20000) {
            extra = static_cast<uint64_t>(tck) * 1000 / f;
            tck = 0;
        }
    }
    const int32_t tap = static_cast<int32_t>(ch.tapNumber);
    if (answer(SFL_OP(table_, move_to_state)(ch.tapNumber, 2),
               " Error #IS37 : changing state of tester TAP%d to state IDLE failed, %s",
               " Error #IS37 : changing state of tester TAP%d to state IDLE failed, %s", tap))
        return 2;
    // A count of 0 or 1 sends no tick wait, which is also how a count converted to time above is
    // skipped.
    if (tck > 1 && answer(SFL_OP(table_, wait_tck)(tck), " Error #IS38 : wait TCK of %d ticks failed, %s",
                          " Error #IS38 : wait TCK of %d ticks failed, %s", static_cast<int>(tck)))
        return 2;
    const uint64_t w = us + extra;
    if (w == 0)
        return 0;
    const bool stoppedLow = pcd.flags & 0x80;
    // Ticks that were turned into time still need a running clock, so a TCK that idles low is set
    // free for the wait. The short path below stops it again; the alarm path returns with it still
    // running.
    if (extra > 0 && stoppedLow &&
        answer(SFL_OP(table_, scan_set_tck_idle_state)(0), " Error #IS39 : changing TCK idle state to free running failed, %s",
               " Error #IS39 : changing TCK idle state to free running failed, %s"))
        return 2;
    const bool buffered = pcd.flags & 0x1;
    // Waits under 100 us are left to SFL, except on class 1 controllers with an interface type
    // other than 3. All others are timed by an alarm on the host.
    if ((pcd.controllerClass != 1 || pcd.interfaceType == 3) && w < 100) {
        if (answer(SFL_OP(table_, wait_time)(static_cast<uint32_t>(w), 2), " Error #IS40 : wait time of %d us failed, %s",
                   " Error #IS40 : wait time of %d us failed, %s", static_cast<int>(w)))
            return 2;
        if (extra > 0 && stoppedLow &&
            answer(SFL_OP(table_, scan_set_tck_idle_state)(1),
                   " Error #IS41 : changing TCK idle state to stopped low failed, %s",
                   " Error #IS41 : changing TCK idle state to stopped low failed, %s"))
            return 2;
        // Sums the short waits of the channel; -1 marks a fresh flush and counts as 0. With
        // buffering on, waits of 90 us reach 50,040 at the 556th, which triggers the flush and the
        // return of 1.
        ch.accumulatedWait = (ch.accumulatedWait < 0 ? 0 : ch.accumulatedWait) + static_cast<int32_t>(w);
        if (buffered && ch.accumulatedWait > 50000) {
            // Buffering mode 4 is tried first and mode 2 is the fallback; only the result of the
            // second attempt is reported.
            int32_t r = SFL_OP(table_, scan_set_buffering)(4);
            if (r != 0)
                r = SFL_OP(table_, scan_set_buffering)(2);
            if (answer(r, " Error #IS42 : flusing SFL buffer failed, %s", " Error #IS42 : flusing SFL buffer failed, %s"))
                return 2;
            ch.accumulatedWait = -1;
            return 1;
        }
        return 0;
    }
    // Buffered operations have to reach the tester before the host starts timing, or the alarm
    // could run out while the scans ahead of the wait are still queued.
    if (buffered && answer(SFL_OP(table_, scan_set_buffering)(2), " Error #IS43 : flusing SFL buffer failed, %s",
                           " Error #IS43 : flusing SFL buffer failed, %s"))
        return 2;
    // Allocated on the channel's first long wait and kept in the channel for later ones.
    if (!ch.alarm) {
        ch.alarm = hrt_alarm_alloc(HRT_UNIT_MICROSECONDS);
        if (!ch.alarm) {
            sendError(inst_.context, " Error #IS44 : %s", messageText(511));
            return 2;
        }
    }
    // The sum is held in 64 bits, since us plus extra can exceed 32; the alarm count is limited to
    // the largest 32-bit value instead of wrapping to a short wait.
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(w, 0xFFFFFFFFu));
    hrt_alarm_set(ch.alarm, count, 0);
    // (read after the set: the alarm has expired by then, so a scheduler that sleeps until it
    // finds it expired)
    ch.alarmDueUs = qvp::clock::nowUs() + count;
    return hrt_alarm_check(ch.alarm) == 0 ? 1 : 0;
}

// Moves the TAP to state 3 unless it is already there. Returns 1 on an error, unlike the 2 of the
// functions above, and treats every non-zero SFL result as a failure without telling "not
// supported" apart.
int ScanLayer::enterPauseDr(int32_t tap)
{
    if (tap < 1)
        return 0;
    uint32_t state = 0;
    if (SFL_OP(table_, scan_get_state)(static_cast<uint32_t>(tap), &state) != 0) {
        const char *reason = SFL_OP(table_, sfl_error_msg)();
        sendError(inst_.context, "%s: %s %s", inst_.pcd.operation.c_str(), "", reason ? reason : "");
        return 1;
    }
    if (state == 3)
        return 0;
    if (SFL_OP(table_, move_to_state)(static_cast<uint32_t>(tap), 3) != 0) {
        sendError(inst_.context, "%s: %s %s", inst_.pcd.operation.c_str(), "", messageText(308));
        return 1;
    }
    return 0;
}

} // namespace zolvane
