// An IEEE 1532 (in-system configuration) device: a flash array programmed through the device's
// ISC instructions. The board file marks a device as ISC and names the roles of its
// instructions; their registers come from the device's BSDL (REGISTER_ACCESS).
//
// The model: the enable instruction puts the device into ISC mode, the disable instruction takes
// it out. An erase sets every word to ones; programming clears bits (word AND data). An
// operation completes only once the device has been in Run-Test/Idle for its time: a number of
// TCKs and a time on the suite's clock; an operation that a new one interrupts is lost. Words
// (rows) have any width the board file gives, hundreds of bits like a CPLD's rows.
//
// The device tells the model every instruction name that the loaded opcode selects: a role is
// in force when any of them names it, so an opcode that a file gives to several instructions
// (ISC_DISABLE sharing BYPASS's opcode) acts as each of them.
//
// Two ways of addressing the array:
// - binary (addressbits=N): Update-DR of the erase instruction starts an erase, Update-DR of the
//   program instruction starts programming the word at the address in the top address bits of
//   its register with the low data bits, Update-DR of the address instruction loads the address,
//   and Capture-DR of the read instruction loads the register with the address above the word;
// - one-hot (onehot): the address register selects the row of its single set bit, counted from
//   its top bit (the top bit is row 0; no bit or several bits select no row). Update-DR of the data
//   instruction holds the data; the erase and program instructions start their operation at
//   Update-IR (programming the held data into the selected row) and again at an Update-DR of
//   their own register (a program register as wide as the data brings its own data). Capture-DR
//   of the read instruction loads the selected row's word into the low bits (0 without a row).
// Capture-DR of the status instruction loads bit 0 = ISC mode and bit 1 = the last operation
// started was lost (interrupted before its time), unless its BSDL gives fixed CAPTURES.
//
// Time in Run-Test/Idle is the time on the suite's clock plus the waits that the scan layer was
// asked for there (a controller's wait for a time or a TCK count): the simulation skips such a
// wait, the device still has its time.
//
// Two traits of real parts: a row read by the read instruction may come out in the reverse bit
// order of its programming (reversed read-out), and a part may hold one extra row beside its array
// that the program and read instructions reach while the enable instruction's register last held
// a given value; that row is all ones at power-up and erased with the array.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace boardsim {

struct IscRoles {
    std::string enable = "ISC_ENABLE", disable = "ISC_DISABLE", erase = "ISC_ERASE", program = "ISC_PROGRAM",
                read = "ISC_READ", address = "ISC_ADDRESS_SHIFT", data = "ISC_DATA_SHIFT", status = "ISC_STATUS_READ";
};

// Traits of a part beyond its array (see above).
struct IscTraits {
    bool reversedReadout = false; // a read gives the row's bits in the reverse order
    bool hasExtraRow = false;     // one extra row, reached while the enable register holds extraRowKey
    uint64_t extraRowKey = 0;
};

struct IscTiming {
    uint64_t tck = 0;          // Run-Test/Idle TCKs needed
    uint64_t microseconds = 0; // time needed on the suite's clock
};

class IscModel {
public:
    // The most bits the array may hold (words x dataBits), so that a board file cannot ask for
    // more memory than a test machine has.
    static constexpr uint64_t kMaxArrayBits = uint64_t{1} << 28;

    IscModel(IscRoles roles, uint32_t words, uint32_t addressBits, uint32_t dataBits, IscTiming program, IscTiming erase,
             bool oneHot = false, IscTraits traits = {});

    // Hooks of the device, each with the names of every instruction the loaded opcode selects:
    // instruction loaded (Update-IR), register updated (Update-DR; bit i of the register in
    // bits[i]), register about to be captured (Capture-DR; may change bits), TCKs in Run-Test/Idle.
    using Names = std::vector<std::string>;
    void instructionLoaded(const Names &names);
    void dataUpdated(const Names &names, const std::vector<bool> &bits);
    void capture(const Names &names, std::vector<bool> &bits);
    void idle(uint64_t tck);
    // Time spent in Run-Test/Idle that the suite's clock did not see (a wait the scan layer skipped).
    void waited(uint64_t nanoseconds);
    void reset(); // Test-Logic-Reset leaves ISC mode (unless stuck in it)

    bool iscMode() const { return mode_; }
    uint32_t dataBits() const { return dataBits_; }
    // A word as it reads (stuck bits applied), bit i of the word in element i; dataBits() bits,
    // zeros for an address outside the array.
    std::vector<bool> row(uint32_t address) const;
    // Its low 32 bits.
    uint32_t word(uint32_t address) const;
    uint32_t words() const { return words_; }
    // The extra row as it reads (all dataBits() bits; empty without one).
    std::vector<bool> extraRow() const;
    uint32_t completed() const { return completed_; } // operations completed so far

    // Faults: a bit of the array that always reads value; a device that never leaves ISC mode.
    void setStuckBit(uint32_t address, uint32_t bit, int value);
    void setStuckInIscMode(bool stuck) { stuckInMode_ = stuck; }
    void clearFaults();

private:
    enum class Op { None, Erase, Program };
    using Row = std::vector<uint64_t>; // stride_ words, bit i of the word in bit i % 64 of word i / 64
    void finishIfDue();
    bool extraRowSelected() const { return traits_.hasExtraRow && enableValue_ == traits_.extraRowKey; }
    void start(Op op, uint32_t address, const Row &data);
    void drop(); // an operation not yet done is lost
    Row dataOf(const std::vector<bool> &bits) const; // the low dataBits() bits
    void erased(uint64_t *row) const;

    IscRoles roles_;
    uint32_t words_, addressBits_, dataBits_, stride_;
    IscTiming programTime_, eraseTime_;
    IscTraits traits_;
    std::vector<uint64_t> array_; // words_ rows of stride_ words
    Row extra_;                   // the extra row (traits_.hasExtraRow)
    uint64_t enableValue_ = 0;    // what the enable instruction's register last held (low 64 bits)
    bool mode_ = false;
    uint32_t address_ = 0;     // binary: the address; one-hot: the selected row (words() when none)
    bool oneHot_ = false;
    Row data_;                 // one-hot: the data held for programming
    bool lost_ = false;        // the last operation started was lost
    Op op_ = Op::None;
    uint32_t opAddress_ = 0;
    bool opExtra_ = false;    // the operation programs the extra row
    uint64_t opWaitedNs_ = 0; // skipped waits since the operation started
    Row opData_;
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
