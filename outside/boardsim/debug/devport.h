// An MPC5xx/8xx PowerPC processor behind its serial-port interface module. The module is a device of
// its own in the chain (8-bit instruction register; IDCODE comes from its BSDL) with two registers of
// this model: FREQREG (00010011, 27 bits: the serial clock setting, kept) and SPIPROG (00100001, 74
// bits), whose Update-DR hands one frame to the processor's development port:
//
//   73 DATAVALID  72 RESET  71 FIFOEMPTY  70 CONTROL1  69 START  68 MODE  67 CONTROL
//   66..35 the word sent  34 READY  33..32 status  31..0 the word received
//
// At Update-DR the module drives the processor's reset from RESET (releasing it leaves the core in
// debug mode) and passes the frame only when DATAVALID differs from the frame passed before and
// START is set; a repeated frame is ignored. The exchange returns what the port shifts out, which is
// the answer to the frame before; the module keeps it for the next Capture-DR. So a capture shows the
// port's answer to the frame two before the one being sent. Capture-DR fills FIFOEMPTY (1: no
// processor answered), READY (1: the port is not ready), the status and the received word; the other
// cells hold what was last shifted in.
//
// The port: MODE 0 / CONTROL 0 is an instruction, 0 / 1 a data word, 1 / 1 a command (top bits:
// 0xC6000000 starts a block load, 0x86000000 ends it, the closing data word follows; 0 is a no-op).
// Answers: status 3 (nothing to return), 0 with the data of an mtspr 630 (DPDR), 1 for a sequencing
// error (a data word outside a block load, an instruction inside one, any frame while the core runs),
// 2 for an exception (a load or store on a faulting region, an instruction the executor does not
// know). Inside a block load each data word is stored at r30 + 4, r30 advancing (big-endian).
//
// The executor runs addis (lis), addi, ori, and, mtspr/mfspr of DPDR 630, IMMR 638 (read only),
// SRR0 26, ECR 148 and DER 149, lbz/lhz/lwz, lwzu, stb/sth/stw and rfi (the core runs from SRR0) on
// the processor's registers 0..31; memory is big-endian on the processor's bus.
#pragma once

#include <boardsim/board.h>
#include <boardsim/debuglogic.h>
#include <boardsim/processor.h>

#include "shiftregister.h"

#include <vector>

namespace boardsim::debug {

class DevPort : public DebugLogic {
public:
    // Knobs: no processor behind the module; the port never ready; the module loses the N-th frame it
    // would pass from now on (0: none). The IMMR value, the watchdog register's value and where it lies
    // (IMMR-based, MPC5xx or MPC8xx layout) are options of the board file.
    struct Knobs {
        bool noCpu = false;
        bool notReady = false;
        unsigned loseFrame = 0;
    };
    struct Options {
        uint32_t immr = 0;
        uint32_t sypcr = 0xFFFFFF0F;
        bool mpc8xx = false;
    };
    enum class Kind { Instruction, Data, Command, Other };
    struct Frame {
        Kind kind;
        uint32_t word;
    };
    static constexpr unsigned kFreqReg = 0x13, kSpiProg = 0x21;

    DevPort(Processor &core, const Options &options);

    Knobs &knobs() { return knobs_; }
    // The frames the port received, in order.
    const std::vector<Frame> &frames() const { return frames_; }
    void clearFrames() { frames_.clear(); }
    uint32_t frequency() const { return frequency_; }
    uint32_t dpdr() const { return dpdr_; }
    bool blockLoad() const { return download_; }
    // Where the core was let run from (rfi), in order.
    const std::vector<uint32_t> &starts() const { return starts_; }
    // The address of the watchdog register (system protection control).
    uint32_t sypcrAddress() const;

    bool updateIr(const BitVector &opcode) override;
    size_t drLength() const override { return selected_ == kFreqReg ? 27 : 74; }
    void captureDr() override;
    bool shiftDr(bool tdi) override { return shift_.shift(tdi); }
    void updateDr() override;
    void reset() override { selected_ = 0; }

private:
    struct Answer {
        unsigned status;
        uint32_t data;
    };
    Answer receive(const Frame &frame);
    Answer execute(uint32_t word);
    bool gpr(unsigned n, uint32_t *value) const;
    void setGpr(unsigned n, uint32_t value);
    bool readSpr(unsigned spr, uint32_t *value) const;
    bool writeSpr(unsigned spr, uint32_t value);

    Processor &core_;
    Options options_;
    Knobs knobs_;
    unsigned selected_ = 0;
    ShiftRegister shift_;
    ShiftRegister latched_; // cells 35..73 as last shifted in
    uint32_t frequency_ = 0;
    bool lastValid_ = false;
    bool inReset_ = false;
    Answer received_{3, 0}; // what the next capture shows
    Answer pending_{3, 0};  // what the port shifts out in the next exchange
    bool download_ = false, closing_ = false;
    uint32_t dpdr_ = 0, srr0_ = 0, ecr_ = 0, der_ = 0;
    std::vector<Frame> frames_;
    std::vector<uint32_t> starts_;
};

} // namespace boardsim::debug
