// The debug logic of a C28x DSP: a 38-bit instruction register whose updates carry the debugger's
// requests (bits 37..32 a 6-bit command, bits 31..0 a data word) and whose capture answers with a
// 6-bit ministatus above the data of the last read. The all-ones value is BYPASS: it ends the
// command shifted before it, which takes effect then.
//
// Commands: 61, 62 and 59 carry the debug set-up values (the enable sequence (61, 99),
// (61, 0x604A), (62, 0x4AA), (59, 0x80FF), (59, 0x80000000) halts the core; (59, 0x83FF) lets it
// run again); 51 latches the value of the next write; 49/50 write 16/32 bits, 53/54 read 16/32 bits
// at the space or'ed with the address: registers 0x7A000000 (register 0x140 is the program
// counter), memory 0x79000000 with 16-bit word addresses (word A holds bytes 2A and 2A+1 of the
// processor's little-endian memory). The identification is the 32-bit memory word at 0x882.
//
// The ministatus is 0b000010 (good) while the core is halted, 0b000001 otherwise and after an
// access the bus refused. Completing the enable sequence puts register 11 into the capture's data.
#pragma once

#include <boardsim/board.h>
#include <boardsim/debuglogic.h>
#include <boardsim/processor.h>

#include <optional>

namespace boardsim::debug {

class C28x : public DebugLogic {
public:
    static constexpr uint32_t kRegisterSpace = 0x7A000000;
    static constexpr uint32_t kMemorySpace = 0x79000000;
    static constexpr uint32_t kProgramCounter = 0x140;
    static constexpr uint32_t kIdentification = 0x882;
    static constexpr unsigned kGood = 0x02, kBad = 0x01;

    // Knobs: the first badAttempts enable sequences leave the core running (bad ministatus);
    // alwaysBad shows a bad ministatus in every capture.
    struct Knobs {
        unsigned badAttempts = 0;
        bool alwaysBad = false;
    };

    explicit C28x(Processor &core);

    Knobs &knobs() { return knobs_; }
    bool debugEnabled() const { return enabled_; }
    unsigned enableAttempts() const { return attempts_; }

    void captureIr(BitVector &bits) override;
    bool updateIr(const BitVector &opcode) override;
    size_t drLength() const override { return 1; }
    bool shiftDr(bool tdi) override { return tdi; }

private:
    void execute(unsigned command, uint32_t data);
    void access(unsigned command, uint32_t target);

    Processor &core_;
    Knobs knobs_;
    bool enabled_ = false;
    unsigned attempts_ = 0;
    unsigned setupStep_ = 0;
    uint32_t writeValue_ = 0;
    uint32_t captured_ = 0;
    bool faulted_ = false;
    std::optional<std::pair<unsigned, uint32_t>> pending_;
};

} // namespace boardsim::debug
