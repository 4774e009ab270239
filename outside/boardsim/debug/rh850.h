// The debug logic of an RH850 microcontroller: an 8-bit instruction register whose instructions
// each put one 32-bit register of the JTAG control unit (JCU), the debug unit (DBG), the memory
// access unit (MAU) or the external debug control (EXT_DCU) in the chain. A register is captured
// at Capture-DR and written at Update-DR; read-only registers ignore the write, the ID inputs
// capture 0.
//
// Unlocking: with the JCU connected (JCU_CTRL bits 1..0 = 3), writing 1 to EXT_DCU_OPEN_DBG_CMD
// compares EXT_DCU_ID_IN0..IN3 with the model's 128-bit ID code (IN0 the first eight of its 32
// hexadecimal digits) and sets EXT_DCU_OPEN_DBG_STAT to 1 on a match, else 0.
//
// Memory: while unlocked and MAU_ENBL bits 1..0 are 3, an Update-DR of MAU_WD under a write control
// word in MAU_CTRL writes 8, 16 or 32 bits at MAU_RWA, and a Capture-DR of MAU_RD under a read
// control word reads them (right-aligned). Control words: read 8/16/32 bits 0x81080000,
// 0x91080000, 0xA1080000, write 0xC1080000, 0xD1080000, 0xE1080000 (F1x); the D1x words have
// 0x0 in place of the 0x1 (0x80080000 ...). MAU_STAT: bit 0 the last access was done, bit 1 it was
// refused. DBG_VER captures the processor's debug ID, IDCODE the device's.
#pragma once

#include <boardsim/board.h>
#include <boardsim/debuglogic.h>
#include <boardsim/processor.h>

#include "shiftregister.h"

#include <array>
#include <map>

namespace boardsim::debug {

class Rh850 : public DebugLogic {
public:
    // Knobs: the ID code (four words, IN0 first); the value of MAU_VER; the control words of the
    // D1x (else the F1x) are the ones served.
    struct Knobs {
        std::array<uint32_t, 4> idCode{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        uint32_t mauVersion = 0x00000010;
        bool d1x = false;
    };

    Rh850(Processor &core, uint32_t deviceIdcode) : core_(core), deviceIdcode_(deviceIdcode) {}

    Knobs &knobs() { return knobs_; }
    bool unlocked() const { return unlocked_; }
    bool mauEnabled() const { return (value(kMauEnable) & 3) == 3; }
    // The value a register holds (by its opcode), as the debugger last wrote it.
    uint32_t value(unsigned opcode) const;
    // Every Update-DR of the ID inputs, in order (the words that reached the model).
    const std::vector<std::pair<unsigned, uint32_t>> &idInputLog() const { return idInputs_; }

    static constexpr unsigned kJcuControl = 0x07, kMauControl = 0xA2, kMauEnable = 0xAF;

    bool updateIr(const BitVector &opcode) override;
    size_t drLength() const override { return 32; }
    void captureDr() override;
    bool shiftDr(bool tdi) override { return shift_.shift(tdi); }
    void updateDr() override;
    void reset() override { selected_ = -1; }

private:
    uint32_t capture(unsigned opcode);
    // Width in bytes and direction of a control word of the served variant; 0 for any other.
    unsigned accessBytes(uint32_t control, bool *write) const;

    Processor &core_;
    uint32_t deviceIdcode_;
    Knobs knobs_;
    int selected_ = -1;
    ShiftRegister shift_;
    std::map<unsigned, uint32_t> registers_;
    bool unlocked_ = false;
    uint32_t status_ = 0;
    std::vector<std::pair<unsigned, uint32_t>> idInputs_;
};

} // namespace boardsim::debug
