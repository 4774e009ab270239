// The EmbeddedICE logic of an ARM9 core: SCAN_N (5 bits) selects scan chain 1 (67 bits: data word
// in cells 0-31, cell 33 breakpoint, cell 34 SYSSPEED, instruction word in cells 35-66 from its most
// significant bit) or chain 2 (38 bits, as on the ARM7) for INTEST; RESTART leaves debug state.
//
// Pipeline rules (fixed so that the debug library's stuffing sequences, and only they, work):
// - While INTEST selects chain 1, each TCK that stays in Run-Test/Idle is one core clock: the
//   instruction field last shifted is fetched, the fetched word decoded, the decoded word executed.
// - A load that executes takes the data field in the next clock (that clock fetches nothing); a store
//   drives its word into the data field of the captures until the next clock.
// - A word shifted with SYSSPEED set marks the instruction fetched before it for system speed;
//   RESTART runs the marked word on the bus; while the debug request (control bit 1) is set the
//   core is then back in debug state with status bit 7, else it runs (an access that faults on
//   the bus is aborted: back in debug state without bit 7, registers and memory as they were).
//   RESTART without a marked word lets the core run.
// - In Jazelle state a stuffed word executes in the clock that fetches it.
// - Status (chain 2 register 1): bit 0 debug acknowledge, bit 4 Thumb state, bit 5 Jazelle state,
//   bit 7 system-speed access over. In debug state LDM and STM move no memory (LDM takes the data
//   field), so the Jazelle switch words work.
#pragma once

#include "arm7.h"

namespace boardsim::debug {

class Arm9Ice : public EmbeddedIce {
public:
    Arm9Ice(Processor &core, Arm7Options options, bool jazelle);

    void captureDr() override;
    bool shiftDr(bool tdi) override;
    void updateDr() override;

private:
    void clock() override;
    void restart() override;
    uint32_t status() const override;

    BitVector reg_;
    uint32_t instruction_ = 0, data_ = 0;
    bool sysSpeed_ = false;
};

} // namespace boardsim::debug
