// The scan operations of a run: bit strings into the table's 16-bit words, long scans cut into
// pieces, compare failures, ganging, resets of undetermined TAPs, the start and finish lists and
// the Run-Test/Idle waits. Every failure goes out as a " Error #ISnn" text.
#pragma once

#include "bitstring.h"
#include "enginecontext.h"

#include <scanfunction/sfl.h>

#include <cstdint>
#include <vector>

namespace zolvane {

struct ZolvaneInstance;
struct RunRecord;
struct ScanItem;
struct TesterChannel;

// Results of the scan operations.
enum ScanResult : int { Scan_Done = 0, Scan_OutOfMemory = 2, Scan_NotSupported = 27, Scan_Failed = 308 };

enum : uint32_t { kIrPiece = 65528, kDrPiece = 65280 };

// The scan layer of one run: the instance (its context, flags and run record) and the table.
// A tester TAP below 1 stands for a test run: nothing reaches the table.
class ScanLayer {
public:
    ScanLayer(ZolvaneInstance &instance, SflHandle table) : inst_(instance), table_(table) {}

    // capture: when given, receives the bits the scan shifted out (none in a test run)
    int shiftIr(int32_t tap, const BitString &ir, bool endInPause, BitString *capture = nullptr);
    // capture: receives the shifted-out bits (null: none). expected/mask: compare in the
    // controller (mask bit 1 compares the bit; no expected string: no compare).
    int shiftDr(int32_t tap, const BitString &tdi, BitString *capture, const BitString *expected,
                const BitString *mask, bool endInPause);
    int shiftTdio(int32_t tap, const BitString &bits);
    // Reads and clears the compare failures; ORs them into the run's compare-failure word (a
    // ganged run reads a mask of failing tester TAPs; otherwise a count of failing scans, which
    // names the tester TAP that was scanned).
    int fetchCompareErrors(uint32_t scannedTap = 0);
    // Ganging of every channel of the run switched on, and off again (own masks restored).
    int gangingOn();
    int gangingOff();
    int resetUndeterminedTaps();
    int runScanItems(const std::vector<ScanItem> &items);
    // The Run-Test/Idle wait of a channel: 0 done, 1 handed to the controller or a timer (the
    // channel resumes later), 2 failure.
    int runIdleWait(TesterChannel &channel, uint32_t tck, uint32_t microseconds);
    int enterPauseDr(int32_t tap);

    bool testRun() const;
    SflHandle table() const { return table_; }

private:
    // Reads a table answer: 0 done; otherwise sends the text with the table's reason (failed) or
    // message 27 (not offered) and gives 308 or 27.
    int answer(int32_t result, const char *failed, const char *notSupported, int number = -1);
    int shiftInPieces(int32_t tap, const BitString &bits, Sfl_scan_ir_fn piece, const char *pieceFailed,
                      const char *pieceNotSupported, Sfl_scan_ir_fn last, const char *lastFailed,
                      const char *lastNotSupported, BitString *capture = nullptr);

    ZolvaneInstance &inst_;
    SflHandle table_;
};

// Packs bits [from, from + count) of a bit string into 16-bit words (bit 0 of word 0 first).
void packWords(const BitString &bits, uint32_t from, uint32_t count, std::vector<uint16_t> &words);

} // namespace zolvane
