// The debug logic of an XScale core: SELDCSR (36 bits: bit 1 hold reset, bits 34..3 the debug
// control and status register with trap reset at bit 16 and halt mode at bit 30), LDIC (33 bits:
// line commands and parity-checked packets into the mini instruction cache), DBGRX and DBGTX (36
// bits) with their ready bits, and the reset line of the device.
//
// The opcodes follow the instruction register's length: 11 bits (PXA27x, PXA3xx) or 5 (PXA25x).
// Rules: a line command (low six bits 000011) names the line at the address in bits 32..6 shifted
// left by 5; the next eight packets fill it (a packet whose parity is not even over its 33 bits
// leaves its word out). LDIC captures what was shifted in last. When reset ends (the reset line
// released and hold reset clear) with trap reset and halt mode set, the core runs the handler from
// the mini instruction cache at address 0 with the ARM executor until it waits for a word in
// DBGRX; each word written to DBGRX (bit 35 set) runs it again. Coprocessor 14: c14 reads the
// ready flags (bit 31 a word in DBGRX, bit 28 DBGTX still full), c9 reads DBGRX, c8 writes DBGTX.
// A DBGTX capture shows bit 0 when a word waits there and takes the word. A load or store of the
// handler that faults on the bus (the processor's fault regions) is a data abort in special debug
// state: it changes nothing, sets the DCSR's sticky abort (bit 5, bit 8 of SELDCSR) and the handler
// goes on; a SELDCSR update with that bit 0 clears it.
#pragma once

#include "armexecutor.h"

#include <boardsim/board.h>

#include <map>

namespace boardsim::debug {

struct XScaleOptions {
    int flipWord = -1;      // this handler word is stored with bit 0 flipped in the cache
    bool txNeverReady = false; // DBGTX never shows a word
};

class XScaleDebug : public DebugLogic {
public:
    XScaleDebug(Processor &core, size_t irLength, XScaleOptions options);

    bool updateIr(const BitVector &opcode) override;
    size_t drLength() const override;
    void captureDr() override;
    bool shiftDr(bool tdi) override;
    void updateDr() override;
    void setLine(int line, int level) override;

    const std::map<uint32_t, uint32_t> &cache() const { return cache_; }
    unsigned lineCommands() const { return lineCommands_; }

private:
    enum class Selected { None, DbgRx, DbgTx, SelDcsr, Ldic };
    void resetChanged();
    void runHandler();

    Processor &core_;
    ArmExecutor arm_;
    XScaleOptions options_;
    size_t irLength_;
    Selected selected_ = Selected::None;
    BitVector reg_;
    uint64_t dcsrImage_ = 0;
    bool lineReset_ = false;
    std::map<uint32_t, uint32_t> cache_; // address -> word
    uint32_t line_ = 0;
    int packets_ = 0;
    unsigned lineCommands_ = 0;
    int wordIndex_ = 0;
    uint64_t ldic_ = 0;
    bool rxFull_ = false, txFull_ = false;
    uint32_t rx_ = 0, tx_ = 0;
    bool running_ = false, waiting_ = false;
    bool fetchMissed_ = false; // the handler ran off the cache
    bool stickyAbort_ = false;
};

} // namespace boardsim::debug
