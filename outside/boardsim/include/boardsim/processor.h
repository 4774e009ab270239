// A processor core reached through a device's debug logic: its debug ID, registers, program
// counter, sparse memory, one breakpoint and program runs. It models what the core holds, not
// the debug protocol: whoever drives the TAP (the processor-access stand-in) decides which
// operation a request stands for and calls the model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace boardsim {

// One access of the processor's bus as the bus log keeps it.
struct BusAccess {
    bool write;
    uint64_t address;
    unsigned bytes;
    uint64_t value;
    bool faulted;
};

class Processor {
public:
    Processor(std::string device, uint64_t debugId, unsigned registerCount);

    const std::string &device() const { return device_; }
    uint64_t debugId() const { return debugId_; }
    unsigned registerCount() const { return static_cast<unsigned>(registers_.size()); }

    // Debug state: the core is halted under the debugger's control.
    bool halted() const { return halted_; }
    void setHalted(bool halted) { halted_ = halted; }

    // False for a register number the core does not have.
    bool readRegister(unsigned number, uint64_t *value) const;
    bool writeRegister(unsigned number, uint64_t value);
    uint64_t pc() const { return pc_; }
    void setPc(uint64_t pc) { pc_ = pc; }

    // Memory, little-endian; bytes never written read 0. bytes is 1 to 8.
    uint64_t read(uint64_t address, unsigned bytes) const;
    void write(uint64_t address, uint64_t value, unsigned bytes);
    void readBlock(uint64_t address, uint8_t *out, size_t count) const;
    void writeBlock(uint64_t address, const uint8_t *data, size_t count);

    // Bus accesses of 1, 2, 4 or 8 bytes, kept in the bus log; an access touching a faulting region
    // fails (false) and changes nothing.
    bool busRead(uint64_t address, unsigned bytes, uint64_t *value);
    bool busWrite(uint64_t address, unsigned bytes, uint64_t value);
    const std::vector<BusAccess> &busLog() const { return busLog_; }
    void clearBusLog() { busLog_.clear(); }
    // Addresses first to last (inclusive) fault on the bus.
    void addFaultRegion(uint64_t first, uint64_t last) { faults_.push_back({first, last}); }

    // The reset line: asserting it resets the core (registers, PC, breakpoint, debug state);
    // memory keeps its contents.
    void setReset(bool asserted);
    bool inReset() const { return inReset_; }
    unsigned resetCount() const { return resets_; }

    const std::optional<uint64_t> &breakpoint() const { return breakpoint_; }
    void setBreakpoint(uint64_t address) { breakpoint_ = address; }

    // Loads a program image at address and runs it from start; the core halts at the breakpoint
    // when one lies in [start, stop), else at stop, and the PC holds where it halted.
    void run(uint64_t address, const uint8_t *image, size_t count, uint64_t start, uint64_t stop);
    unsigned runCount() const { return runs_; }

private:
    static constexpr uint64_t kPage = 4096;
    uint8_t byteAt(uint64_t address) const;

    std::string device_;
    uint64_t debugId_;
    std::vector<uint64_t> registers_;
    uint64_t pc_ = 0;
    bool halted_ = false;
    std::optional<uint64_t> breakpoint_;
    unsigned runs_ = 0;
    bool faulting(uint64_t address, unsigned bytes) const;
    std::vector<BusAccess> busLog_;
    std::vector<std::pair<uint64_t, uint64_t>> faults_;
    bool inReset_ = false;
    unsigned resets_ = 0;
    std::unordered_map<uint64_t, std::vector<uint8_t>> pages_;
};

} // namespace boardsim
