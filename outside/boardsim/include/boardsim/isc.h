// An IEEE 1532 (in-system configuration) device: a flash array programmed through the device's
// ISC instructions. The board file marks a device as ISC and names the roles of its
// instructions; their registers come from the device's BSDL (REGISTER_ACCESS).
//
// The model: the enable instruction puts the device into ISC mode, the disable instruction takes
// it out. In ISC mode, Update-DR of the erase instruction starts an erase (every word to ones),
// Update-DR of the program instruction starts programming the word at the address in the top
// address bits of the register with its low data bits (programming clears bits: word AND data),
// Update-DR of the address instruction loads the address register, and Capture-DR of the read
// instruction loads the register with the address and the word at the address register. An
// operation completes only once the device has been in Run-Test/Idle for its time: a number of
// TCKs and a time on the suite's clock; an operation that a new one interrupts is lost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace boardsim {

struct IscRoles {
    std::string enable = "ISC_ENABLE", disable = "ISC_DISABLE", erase = "ISC_ERASE", program = "ISC_PROGRAM",
                read = "ISC_READ", address = "ISC_ADDRESS_SHIFT";
};

struct IscTiming {
    uint64_t tck = 0;          // Run-Test/Idle TCKs needed
    uint64_t microseconds = 0; // time needed on the suite's clock
};

class IscModel {
public:
    IscModel(IscRoles roles, uint32_t words, uint32_t addressBits, uint32_t dataBits, IscTiming program, IscTiming erase);

    // Hooks of the device: instruction loaded (Update-IR), register updated (Update-DR; bit i of
    // the register in bits[i]), register about to be captured (Capture-DR; may change bits),
    // TCKs in Run-Test/Idle.
    void instructionLoaded(const std::string &name);
    void dataUpdated(const std::string &name, const std::vector<bool> &bits);
    void capture(const std::string &name, std::vector<bool> &bits);
    void idle(uint64_t tck);
    void reset(); // Test-Logic-Reset leaves ISC mode (unless stuck in it)

    bool iscMode() const { return mode_; }
    uint32_t word(uint32_t address) const;
    void setWord(uint32_t address, uint32_t value);
    uint32_t words() const { return static_cast<uint32_t>(array_.size()); }
    uint32_t completed() const { return completed_; } // operations completed so far

    // Faults: a bit of the array that always reads value; a device that never leaves ISC mode.
    void setStuckBit(uint32_t address, uint32_t bit, int value);
    void setStuckInIscMode(bool stuck) { stuckInMode_ = stuck; }
    void clearFaults();

private:
    enum class Op { None, Erase, Program };
    void finishIfDue();

    IscRoles roles_;
    uint32_t addressBits_, dataBits_;
    IscTiming programTime_, eraseTime_;
    std::vector<uint32_t> array_;
    bool mode_ = false;
    uint32_t address_ = 0;
    Op op_ = Op::None;
    uint32_t opAddress_ = 0, opData_ = 0;
    uint64_t opTck_ = 0;
    int64_t opStartUs_ = 0;
    uint32_t completed_ = 0;
    struct Stuck {
        uint32_t address, bit;
        int value;
    };
    std::vector<Stuck> stuck_;
    bool stuckInMode_ = false;
};

} // namespace boardsim
