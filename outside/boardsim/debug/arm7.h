// The EmbeddedICE logic of an ARM7 core: SCAN_N (4 bits) selects scan chain 1 (33 bits: BREAKPT,
// then the data-bus word, most significant first) or chain 2 (38 bits: data word, register
// address, read/write bit) for INTEST; RESTART leaves debug state.
//
// Pipeline rules (fixed so that the debug library's stuffing sequences, and only they, work):
// - While INTEST selects chain 1, each TCK that stays in Run-Test/Idle is one core clock. A clock
//   moves the three-stage pipeline: the word last shifted into chain 1 is fetched, the fetched word
//   is decoded, the decoded word executes.
// - A load that executes takes the bus word in the next clock as its data (no fetch then); a store
//   drives its word for the next Capture-DR of chain 1 (its next clock fetches nothing either).
// - A word stuffed with BREAKPT set marks the next fetched word for system speed; RESTART runs the
//   marked word on the bus, then the core is back in debug state with status bits 0 and 3 set. An
//   access that faults on the bus (a fault region of the processor) is aborted: back in debug
//   state with bit 0 only, registers and memory as they were.
//   RESTART without a marked word lets the core run.
// - Chain 2: Update-DR with the write bit writes the register, without it asks for the register the
//   next Capture-DR returns. Register 0 debug control (bit 1 halts the core), register 1 debug status
//   (bit 0 debug acknowledge, bit 3 system-speed access over, bit 4 Thumb state).
#pragma once

#include "armexecutor.h"

#include <boardsim/board.h>

namespace boardsim::debug {

struct Arm7Options {
    unsigned ackAfter = 1;   // the n-th status read after a halt request shows the acknowledge (0: never)
    bool thumb = false;      // the core halts in Thumb state
    bool stuck = false;      // ... and stays there
    bool neverComplete = false; // system-speed accesses never finish
};

// What the ARM7 and ARM9 logic share: SCAN_N, INTEST and RESTART, the pipeline clocks in
// Run-Test/Idle, and the EmbeddedICE registers of chain 2 with the halt request and the
// acknowledge that comes after the set number of status reads.
class EmbeddedIce : public DebugLogic {
public:
    EmbeddedIce(Processor &core, Arm7Options options, size_t scanNLength, size_t chain1Length);

    bool updateIr(const BitVector &opcode) override;
    size_t drLength() const override;
    void runTestIdle(uint64_t tcks) override;
    void reset() override;

    ArmExecutor &executor() { return arm_; }

protected:
    enum class Selected { None, ScanN, Intest, Restart };
    struct Stage {
        bool valid = false;
        uint32_t word = 0;
        bool systemSpeed = false;
    };
    virtual void clock() = 0;
    virtual void restart() = 0;
    virtual uint32_t status() const = 0;
    // Chain 2: the value a capture shows for the register asked for (counting status reads), and
    // an update (a write, or the address the next capture answers).
    uint32_t chain2Capture();
    void chain2Update(bool write, unsigned address, uint32_t data);

    Processor &core_;
    ArmExecutor arm_;
    Arm7Options options_;
    size_t scanNLength_, chain1Length_;
    Selected selected_ = Selected::None;
    unsigned chain_ = 0;
    Stage fetch_, decode_;
    int pendingLoad_ = -1;
    bool storing_ = false;
    uint32_t storeWord_ = 0;
    uint32_t control_ = 0;
    unsigned readAddress_ = 0;
    bool readPending_ = false;
    unsigned statusReads_ = 0;
    bool acked_ = false;
    bool systemSpeedDone_ = false;
};

class Arm7Ice : public EmbeddedIce {
public:
    Arm7Ice(Processor &core, Arm7Options options);

    void captureDr() override;
    bool shiftDr(bool tdi) override;
    void updateDr() override;

private:
    void clock() override;
    void restart() override;
    uint32_t status() const override;

    uint64_t reg_ = 0;
    size_t length_ = 1;
    uint32_t busWord_ = 0;
    bool busBreak_ = false;
    bool markNext_ = false;
};

} // namespace boardsim::debug
