// Cortex-A/R cores behind a debug access port (debug/dap.h), optionally behind an ICEPick router.
//
// Access ports by number: memory ports of the types AHB (1), APB (2), AXI (4) and AHB5 (5), and
// non-memory ports (class 0), each with its IDR and BASE; a port may answer its IDR read with a
// bad acknowledge. Every memory port has its own map of 4 KB components; an address outside them
// is the processor's memory on an AHB, AXI or AHB5 port and absent on an APB port (the access
// faults: STICKYERR).
//
// Components: CoreSight ROM tables (entries at 0x000-0xEFC, bit 0 present, bits 31:12 the signed
// offset of the component; CIDR1 0x10), plain components (CIDR1 0x90, PIDR0/PIDR1 the part) and
// per core an ARMv7 debug block: CIDR1 0x90, PIDR0/1 the part, LAR (0xFB0: writes other than to
// LAR are ignored until 0xC5ACCE55 is written there), OSLAR/OSLSR (0x300/0x304: with an OS lock,
// OSLSR reads 0x1 plus bit 1 while locked; the lock starts set and blocks the DSCR, ITR and DRCR
// writes), DBGPRSR (0x314: bit 0 powered up, bit 2 held in reset; a powered core out of reset
// unless a knob says otherwise), DBGDSCR (0x088: bit 0 halted, 1 restarted, 6 sticky synchronous
// data abort, 8 sticky undefined instruction, 13 ITRen, 14 HDBGen, 21:20 ExtDCCmode, 24
// InstrCompl_l, 26/27 TXfull_l/RXfull_l, 29 TXfull, 30 RXfull), DBGITR (0x084: executes the word
// on the halted core when ITRen is set), DBGDTRRX (0x080) and DBGDTRTX (0x08C) with their full
// flags, DBGDRCR (0x090: bit 0 halts, bit 1 restarts, bit 2 clears the sticky exceptions),
// DBGDIDR (0x000), MIDR (0xD00: ARM, the part, r0p0) and DBGDEVTYPE (0xFCC: 0x15). In the fast
// DCC mode (ExtDCCmode 2) a DBGITR write only latches the word, and each DBGDTRTX read or DBGDTRRX
// write issues it again. The software lock (LAR/LSR) holds only for a block reached at a
// debug-bus address with bit 31 clear (software's side); the debugger's side (bit 31 set) is never
// locked and reads LSR 0. A load or store through DBGITR that faults on the bus sets the sticky
// abort and leaves its target as it was; a word the executor does not know sets the sticky
// undefined bit and does nothing. The words run on the ARM executor; MRC/MCR p14 c0 c5 move
// DBGDTRRX and DBGDTRTX, LDC p14 c5 loads a word into DBGDTRTX and STC p14 c5 stores DBGDTRRX
// (offset, pre- and post-indexed forms), MCR p15 c7 c5 4 (prefetch flush) does nothing; a word
// that does not write the PC leaves it where the core halted. The first core is the device's
// processor; further cores have processors of their own (registers and memory).
//
// ICEPick: a 6-bit instruction register of its own; ICEPICK_SETUP (000111, 8 bits) and
// ICEPICK_CONNECT (000010, 32 bits); 0x89 in the first and then 0xA0002108 in the second join
// the DAP behind it: the IR becomes 10 bits (the DAP's 4 lowest) and each data register one bit
// longer (the DAP's bits lowest). A TAP reset disconnects.
#pragma once

#include "armexecutor.h"
#include "dap.h"

#include <string>
#include <vector>

namespace boardsim::debug {

struct CortexArKnobs {
    bool noHalt = false;        // DBGDRCR halt requests are not taken
    bool noComplete = false;    // InstrCompl_l never set, no word runs
    bool rxStuck = false;       // RXfull_l stays set
    bool poweredDown = false;   // DBGPRSR shows the core powered down
    bool heldInReset = false;   // DBGPRSR shows the core held in reset
};

// A 4 KB block on a memory port's bus; offset is 0-0xFFC, the access a word.
class Component {
public:
    virtual ~Component() = default;
    virtual bool read(uint32_t offset, uint32_t *value) = 0;
    virtual bool write(uint32_t offset, uint32_t value)
    {
        (void)offset;
        (void)value;
        return true;
    }
};

class CortexArDebug : public Component {
public:
    // external: the block is reached at debug-bus addresses with bit 31 set, the debugger's side.
    CortexArDebug(Processor &core, unsigned part, bool osLock, bool external, const CortexArKnobs &knobs);
    bool read(uint32_t offset, uint32_t *value) override;
    bool write(uint32_t offset, uint32_t value) override;

    uint32_t dscr() const;
    bool softwareLocked() const { return locked_; }
    bool osLocked() const { return osLocked_; }
    // Words run through DBGITR, in order.
    const std::vector<uint32_t> &itrLog() const { return itrLog_; }
    Processor &core() { return core_; }

private:
    void run(uint32_t word);
    // LDC/STC p14 c5: a word between memory and the DCC; false when the word is not one.
    bool transfer(uint32_t word);
    bool fastMode() const { return ((control_ >> 20) & 3u) == 2u; }
    // True when a word given to DBGITR runs: the core halted with ITRen set.
    bool issues() const { return core_.halted() && (control_ & (1u << 13)) && !knobs_.noComplete; }

    Processor &core_;
    ArmExecutor arm_;
    unsigned part_;
    bool hasOsLock_;
    bool external_;
    const CortexArKnobs &knobs_;
    bool locked_, osLocked_;
    uint32_t control_ = 0; // DSCR bits 13, 14 and the other writable ones
    bool restarted_ = true;
    uint32_t rx_ = 0, tx_ = 0;
    bool rxFull_ = false, txFull_ = false;
    bool dataAbort_ = false, undefined_ = false;
    uint32_t latched_ = 0; // the word DBGITR holds in the fast mode
    std::vector<uint32_t> itrLog_;
};

// The DAP with its ports, components and cores (and the ICEPick in front when fitted).
class CortexAr : public DebugLogic {
public:
    CortexAr(Processor &core, bool icePick);
    ~CortexAr() override;

    Dap &dap() { return dap_; }
    CortexArKnobs &knobs() { return knobs_; }
    // Board-file tokens after "cortexar"; false with *error set.
    bool configure(const std::vector<std::string> &options, std::string *error);
    // The cores in the order the board file gave them.
    CortexArDebug *core(size_t i) { return i < cores_.size() ? cores_[i] : nullptr; }
    bool icePickConnected() const { return connected_; }

    size_t irLength(size_t bsdlLength) const override;
    bool opcodeLengthAllowed(size_t bits, size_t bsdlLength) const override;
    void captureIr(BitVector &bits) override;
    bool updateIr(const BitVector &opcode) override;
    size_t drLength() const override;
    void captureDr() override;
    bool shiftDr(bool tdi) override;
    void updateDr() override;
    void reset() override;

private:
    class PortBus;
    struct Port;
    Port *port(unsigned number);

    Processor &core_;
    bool icePick_;
    CortexArKnobs knobs_;
    Dap dap_;
    std::vector<std::unique_ptr<Port>> ports_;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<std::unique_ptr<Processor>> extraCores_;
    std::vector<CortexArDebug *> cores_;
    // ICEPick state.
    enum class Pick { None, Setup, Connect, Dap } selected_ = Pick::None;
    bool connected_ = false;
    uint32_t setup_ = 0;
    uint64_t pickReg_ = 0;
    size_t pickLength_ = 1;
    bool bypassBit_ = false;
};

std::unique_ptr<DebugLogic> makeCortexAr(Processor &core, int irLength, const std::vector<std::string> &options,
                                         std::string *error);

} // namespace boardsim::debug
