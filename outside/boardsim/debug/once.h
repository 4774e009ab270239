// The debug logic of an MPC5xxx/SPC5 microcontroller: the chip's JTAG controller (5-bit
// instruction register) whose ACCESS_ONCE (10001) puts the core's OnCE TAP in the chain. The OnCE
// instruction register has 10 bits (R/W, GO, EX, then the 7-bit register select); its capture is
// the OnCE status, "0000001001" while the core is in debug mode, "0000000001" otherwise. All ones
// (bypass with GO and EX) lets the core run and hands the chain back to the JTAG controller; a TAP
// reset does the same.
//
// OnCE registers: OCR (select 0x12, 32 bits): a write with bit 0 (the first bit shifted in) set
// requests debug mode, which the core enters at once. The Nexus port (select 0x7C): scans alternate
// between an 8-bit register select (register index in bits 7..1, bit 0 set for a write) and the
// 32-bit data of that register. Like every data register, each holds the last bits shifted in at
// Update-DR, whatever the scan's length (the bits of other devices on the chain pass through it
// first); a scan of another length than the register's is counted. Nexus registers: RWCS (7: bit 31 starts an access,
// bit 30 write, bits 29..27 the size 0/1/2 for 8/16/32 bits, and as read back bit 1 ERR, bit 0 DV),
// RWA (9), RWD (10). A read starts when RWCS is written; a write when RWD is written after a write
// RWCS. An access sets DV when a read brought data and ERR when its bus access faulted (it changed
// nothing); the next RWCS write clears both. Memory is big-endian: RWD holds the bytes at RWA most
// significant first (right-aligned for 8 and 16 bits).
#pragma once

#include <boardsim/board.h>
#include <boardsim/debuglogic.h>
#include <boardsim/processor.h>

#include "shiftregister.h"

#include <vector>

namespace boardsim::debug {

class Once : public DebugLogic {
public:
    // Knob: the core never reaches debug mode.
    struct Knobs {
        bool noDebugMode = false;
    };
    // One Nexus register access as the port served it.
    struct NexusAccess {
        unsigned index;
        bool write;
        uint32_t value;
    };

    explicit Once(Processor &core) : core_(core) {}

    Knobs &knobs() { return knobs_; }
    bool onceSelected() const { return once_; }
    bool debugMode() const { return core_.halted(); }
    const std::vector<NexusAccess> &nexusLog() const { return log_; }
    unsigned oddLengthScans() const { return oddLength_; }

    size_t irLength(size_t bsdlLength) const override { return once_ ? 10 : bsdlLength; }
    bool opcodeLengthAllowed(size_t bits, size_t bsdlLength) const override { return bits == bsdlLength || bits == 10; }
    void captureIr(BitVector &bits) override;
    bool updateIr(const BitVector &opcode) override;
    size_t drLength() const override;
    void leadIn(size_t bits) override { lead_ = bits; }
    void captureDr() override;
    bool shiftDr(bool tdi) override;
    void updateDr() override;
    void reset() override;

private:
    enum class Register { None, Ocr, Nexus };
    void leave();
    uint32_t nexusRead(unsigned index) const;
    void nexusWrite(unsigned index, uint32_t value);

    Processor &core_;
    Knobs knobs_;
    bool once_ = false;
    Register selected_ = Register::None;
    bool selectPhase_ = true; // the Nexus port waits for a register select
    unsigned index_ = 0;
    bool write_ = false;
    ShiftRegister shift_;
    size_t shifted_ = 0;
    size_t lead_ = 0; // bits of the scan before the register's own
    uint32_t ocr_ = 0, rwcs_ = 0, rwa_ = 0, rwd_ = 0;
    bool writeArmed_ = false;
    unsigned oddLength_ = 0;
    std::vector<NexusAccess> log_;
};

} // namespace boardsim::debug
