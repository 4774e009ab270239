// The debug access port of an ARM core as a JTAG-DP sees it: the DPACC, APACC and ABORT
// instructions on a 4-bit instruction register, the debug port's registers and its access ports.
//
// DPACC and APACC select a 35-bit register: bit 0 RnW, bits 2:1 A[3:2], bits 34:3 the data word.
// Capture-DR loads the acknowledge into bits 2:0 (OK 0b010, WAIT 0b001) and the result of the
// latest read into bits 34:3; Update-DR performs the request unless the capture answered WAIT (or
// an acknowledge is forced), in which case the request is dropped. An AP read's result therefore
// arrives with the next accepted scan (posted reads); RDBUFF reads as zero and exists for that
// next scan. AP accesses are done at once; the WAIT knob makes the next N scans after each AP
// access answer WAIT.
//
// Debug port registers: DPIDR (0x0, read), CTRL/STAT (0x4: the power-up and reset requests with
// acknowledges that follow them, sticky flags cleared by writing 1, STICKYERR set by a faulting AP
// access and blocking further AP accesses until cleared), SELECT (0x8: AP in bits 31:24, bank in
// bits 7:4), RDBUFF (0xC). ABORT with bit 0 set cancels the WAITs still to come.
//
// The JTAG-to-SWD interface module, when fitted, sits in front: opcode 0010 captures its 32-bit
// identification, opcode 1100 takes 16 bits, and only after 0xE79E arrived there does the DAP
// answer (before, its scans capture zeros and do nothing).
#pragma once

#include <boardsim/board.h>

#include <map>
#include <memory>

namespace boardsim::debug {

// The bus behind a memory access port; bytes is 1, 2 or 4 and the address is aligned to it.
// False: the access faulted.
class MemoryBus {
public:
    virtual ~MemoryBus() = default;
    virtual bool read(uint32_t address, unsigned bytes, uint32_t *value) = 0;
    virtual bool write(uint32_t address, unsigned bytes, uint32_t value) = 0;
};

// The Processor's own bus (its bus log keeps every access).
class ProcessorBus : public MemoryBus {
public:
    explicit ProcessorBus(Processor &core) : core_(core) {}
    bool read(uint32_t address, unsigned bytes, uint32_t *value) override;
    bool write(uint32_t address, unsigned bytes, uint32_t value) override;

private:
    Processor &core_;
};

// An access port: registers by address 0x00 to 0xFC. IDR (0xFC) and BASE (0xF8) read as given,
// the rest reads 0 and ignores writes. False: the access faulted.
class AccessPort {
public:
    AccessPort(uint32_t idr, uint32_t base) : idr_(idr), base_(base) {}
    virtual ~AccessPort() = default;
    virtual bool read(uint8_t reg, uint32_t *value);
    virtual bool write(uint8_t reg, uint32_t value);
    uint32_t idr() const { return idr_; }

protected:
    uint32_t idr_, base_;
};

// A memory access port: CSW (size in bits 2:0, 0 byte, 1 halfword, 2 word; address increment in
// bits 5:4, any non-zero value single: the TAR steps by the size and wraps inside its 1 KB block),
// TAR, DRW on the byte lanes of the address, the banked registers BD0-BD3 (0x10-0x1C: the word at
// TAR with bits 3:0 from the register), CFG (0). The CSW reads back as written with DeviceEn
// (bit 6) set, its increment field as 0b01 when non-zero (no packed transfers).
class MemAp : public AccessPort {
public:
    MemAp(MemoryBus &bus, uint32_t idr, uint32_t base) : AccessPort(idr, base), bus_(bus) {}
    bool read(uint8_t reg, uint32_t *value) override;
    bool write(uint8_t reg, uint32_t value) override;
    uint32_t csw() const { return csw_; }
    uint32_t tar() const { return tar_; }

private:
    unsigned size() const;
    void step();

    MemoryBus &bus_;
    uint32_t csw_ = 0x02, tar_ = 0;
};

struct DapKnobs {
    unsigned waits = 0;      // scans answered WAIT after each AP access
    int forcedAck = -1;      // 0-7: every DPACC/APACC capture shows it and the request is dropped
    bool noPowerAck = false; // CTRL/STAT never shows the power-up acknowledges
};

class Dap : public DebugLogic {
public:
    explicit Dap(uint32_t dpidr = 0x4BA00477) : dpidr_(dpidr) {}

    // Access port N (0-255); a number without one reads 0 everywhere.
    void addAp(unsigned number, std::unique_ptr<AccessPort> ap) { aps_[number] = std::move(ap); }
    AccessPort *ap(unsigned number) const;
    // Fits the interface module with its identification.
    void fitModule(uint32_t id)
    {
        module_ = true;
        moduleId_ = id;
    }
    bool moduleSwitched() const { return switched_; }
    DapKnobs &knobs() { return knobs_; }
    // The next DPACC/APACC capture shows this acknowledge and drops its request (a port's way
    // of refusing an access).
    void failNextAck(unsigned ack) { oneShotAck_ = static_cast<int>(ack & 7u); }

    uint32_t ctrlStat() const;
    uint32_t select() const { return select_; }
    // DPACC and APACC scans so far (captures).
    uint64_t accessScans() const { return accessScans_; }

    bool updateIr(const BitVector &opcode) override;
    size_t drLength() const override;
    void captureDr() override;
    bool shiftDr(bool tdi) override
    {
        const bool out = reg_ & 1u;
        reg_ = (reg_ >> 1) | (uint64_t(tdi) << (length_ - 1));
        return out;
    }
    void updateDr() override;
    void reset() override { selected_ = Selected::None; }

    // The same by 4-bit opcode, for a model that puts the DAP behind another TAP.
    bool selectOpcode(unsigned opcode);

private:
    enum class Selected { None, Abort, Dpacc, Apacc, ModuleId, ModuleConnect };
    bool answering() const { return !module_ || switched_; }
    uint32_t dpRead(unsigned address);
    void dpWrite(unsigned address, uint32_t value);

    uint32_t dpidr_;
    std::map<unsigned, std::unique_ptr<AccessPort>> aps_;
    DapKnobs knobs_;
    bool module_ = false, switched_ = false;
    uint32_t moduleId_ = 0;
    Selected selected_ = Selected::None;
    uint64_t reg_ = 0; // the data register, bit 0 nearest TDO
    size_t length_ = 1;
    bool dropRequest_ = false;
    bool readOk_ = false;
    int oneShotAck_ = -1;
    unsigned waitsLeft_ = 0;
    uint32_t readResult_ = 0;
    uint32_t ctrl_ = 0, sticky_ = 0, select_ = 0;
    uint64_t accessScans_ = 0;
};

} // namespace boardsim::debug
