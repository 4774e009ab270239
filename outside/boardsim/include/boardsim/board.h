// The simulated board: the one model of boundary-scan hardware behind every stand-in that drives
// a TAP (the scan-function library, cable libraries, controllers, processor access).
//
// A board has one to four TAPs; each TAP is a chain of devices built from BSDL files, listed from
// the TAP's TDI to its TDO. Every TAP has the full IEEE 1149.1 controller state machine, shared
// by its devices (they see the same TCK, TMS and TRST). Each device has its instruction register
// with its capture value, BYPASS, DEVICE_ID (IDCODE, USERCODE), the boundary register and the
// other data registers its BSDL file names. Device pins join nets; a net carries pull-ups,
// pull-downs and an outside driver, and faults can be injected (open pin, short between nets,
// net stuck at 0 or 1, wrong IDCODE, broken chain).
//
// Scan data are packed 64 bits to a word, bit n of a shift (the n-th bit shifted, from 0) in bit
// n % 64 of word n / 64. Shifts move whole words; a shift of n bits costs O(n / 64) plus the
// capture and update work of the chain.
//
// The README of this folder documents the board file and the electrical model.
#pragma once

#include "boardsim/isc.h"

#include <bevrik/bsdl.h>
#include <boardsim/nand.h>
#include <boardsim/pmbus.h>
#include <boardsim/debuglogic.h>
#include <boardsim/processor.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace boardsim {

// ---------------------------------------------------------------------------------------------
// Packed bits.

// Copies n bits from src (starting at bit srcOff) to dst (starting at bit dstOff). The ranges
// must not overlap. Up to 64 bits (a register or a short scan, on every scan) are copied here,
// inline: one load of at most two words, at most two words written.
void copyManyBits(uint64_t *dst, size_t dstOff, const uint64_t *src, size_t srcOff, size_t n);
inline void copyBits(uint64_t *dst, size_t dstOff, const uint64_t *src, size_t srcOff, size_t n)
{
    if (n > 64) {
        copyManyBits(dst, dstOff, src, srcOff, n);
        return;
    }
    if (n == 0)
        return;
    const uint64_t m = n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
    const size_t sw = srcOff >> 6, sb = srcOff & 63;
    uint64_t v = src[sw] >> sb;
    if (sb != 0 && sb + n > 64) // reads no word past the last bit
        v |= src[sw + 1] << (64 - sb);
    v &= m;
    const size_t dw = dstOff >> 6, db = dstOff & 63;
    dst[dw] = (dst[dw] & ~(m << db)) | (v << db);
    if (db + n > 64) {
        const uint64_t high = (uint64_t(1) << (db + n - 64)) - 1;
        dst[dw + 1] = (dst[dw + 1] & ~high) | (v >> (64 - db));
    }
}
// Sets n bits of dst from bit off to value; those within one word (a bypass bit, a short scan)
// here, inline.
void fillManyBits(uint64_t *dst, size_t off, size_t n, bool value);
inline void fillBits(uint64_t *dst, size_t off, size_t n, bool value)
{
    const size_t db = off & 63;
    if (n == 0 || db + n > 64) {
        fillManyBits(dst, off, n, value);
        return;
    }
    const uint64_t m = (n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1) << db;
    uint64_t &w = dst[off >> 6];
    w = value ? (w | m) : (w & ~m);
}

class BitVector {
public:
    BitVector() = default;
    explicit BitVector(size_t bits, bool value = false) { resize(bits, value); }
    // From a text written most significant bit first (the last character is bit 0); characters
    // other than '1' give 0.
    static BitVector fromString(std::string_view msbFirst);
    // From 16-bit words as the scan-function table carries them.
    static BitVector fromWords16(const uint16_t *words, size_t bits);
    static BitVector fromU64(uint64_t value, size_t bits);

    std::string toString() const; // most significant bit first
    void toWords16(uint16_t *words) const; // writes (size() + 15) / 16 words
    uint64_t toU64(size_t offset = 0, size_t bits = 64) const;

    size_t size() const { return bits_; }
    bool empty() const { return bits_ == 0; }
    bool get(size_t i) const { return (w_[i >> 6] >> (i & 63)) & 1u; }
    void set(size_t i, bool v)
    {
        const uint64_t m = uint64_t(1) << (i & 63);
        w_[i >> 6] = v ? (w_[i >> 6] | m) : (w_[i >> 6] & ~m);
    }
    void resize(size_t bits, bool value = false)
    {
        // Inline for the common case on every scan: as many words as before, nothing to fill.
        if (!value && (bits + 63) / 64 == w_.size()) {
            bits_ = bits;
            if (bits & 63)
                w_[bits >> 6] &= (uint64_t(1) << (bits & 63)) - 1;
            return;
        }
        resizeWords(bits, value);
    }
    void clear() { resize(0); }
    // bits zeros, whatever the vector held before (its storage is kept).
    void assignZeros(size_t bits)
    {
        w_.assign((bits + 63) / 64, 0);
        bits_ = bits;
    }
    uint64_t *words() { return w_.data(); }
    const uint64_t *words() const { return w_.data(); }
    size_t wordCount() const { return w_.size(); }
    // Appends n bits from src (bit 0 first); src null appends ones.
    void append(const uint64_t *src, size_t n);
    bool operator==(const BitVector &o) const { return bits_ == o.bits_ && w_ == o.w_; }
    bool operator!=(const BitVector &o) const { return !(*this == o); }

private:
    void resizeWords(size_t bits, bool value);
    void trim();
    std::vector<uint64_t> w_;
    size_t bits_ = 0;
};

// ---------------------------------------------------------------------------------------------
// TAP controller states.

enum class TapState : uint8_t {
    TestLogicReset,
    RunTestIdle,
    SelectDrScan,
    CaptureDr,
    ShiftDr,
    Exit1Dr,
    PauseDr,
    Exit2Dr,
    UpdateDr,
    SelectIrScan,
    CaptureIr,
    ShiftIr,
    Exit1Ir,
    PauseIr,
    Exit2Ir,
    UpdateIr
};

// The state after one TCK with the given TMS (inline: a TAP takes it on every TCK).
constexpr TapState nextState(TapState s, bool tms)
{
    using S = TapState;
    switch (s) {
    case S::TestLogicReset: return tms ? S::TestLogicReset : S::RunTestIdle;
    case S::RunTestIdle: return tms ? S::SelectDrScan : S::RunTestIdle;
    case S::SelectDrScan: return tms ? S::SelectIrScan : S::CaptureDr;
    case S::CaptureDr: return tms ? S::Exit1Dr : S::ShiftDr;
    case S::ShiftDr: return tms ? S::Exit1Dr : S::ShiftDr;
    case S::Exit1Dr: return tms ? S::UpdateDr : S::PauseDr;
    case S::PauseDr: return tms ? S::Exit2Dr : S::PauseDr;
    case S::Exit2Dr: return tms ? S::UpdateDr : S::ShiftDr;
    case S::UpdateDr: return tms ? S::SelectDrScan : S::RunTestIdle;
    case S::SelectIrScan: return tms ? S::TestLogicReset : S::CaptureIr;
    case S::CaptureIr: return tms ? S::Exit1Ir : S::ShiftIr;
    case S::ShiftIr: return tms ? S::Exit1Ir : S::ShiftIr;
    case S::Exit1Ir: return tms ? S::UpdateIr : S::PauseIr;
    case S::PauseIr: return tms ? S::Exit2Ir : S::PauseIr;
    case S::Exit2Ir: return tms ? S::UpdateIr : S::ShiftIr;
    case S::UpdateIr: return tms ? S::SelectDrScan : S::RunTestIdle;
    }
    return S::TestLogicReset;
}

const char *stateName(TapState state);
// The TMS bits (bit 0 first) that take a TAP from one state to another on the shortest path;
// Test-Logic-Reset is always reached with five TMS high, from wherever the TAP is.
struct TmsPath {
    uint32_t bits = 0;
    int count = 0;
};
TmsPath tmsPath(TapState from, TapState to);

// ---------------------------------------------------------------------------------------------

class Board;
class Tap;
class BusDevice; // <bus/busdevice.h>

// What an instruction does with the pins of its device.
enum class PinMode { Functional, Drive, HighZ };
enum class RegisterKind { Bypass, Boundary, DeviceId, Other };

class Device {
public:
    const std::string &name() const { return name_; }
    const bevrik::Device &bsdl() const { return *bsdl_; }
    int tapNumber() const { return tap_; }
    int position() const { return position_; } // 0 = nearest the TAP's TDI

    int irLength() const
    {
        return debug_ ? static_cast<int>(debug_->irLength(static_cast<size_t>(bsdl_->instructionLength)))
                      : bsdl_->instructionLength;
    }
    // True when an opcode of that many bits fits the device's instruction register (any of its
    // lengths when the debug logic changes it).
    bool opcodeLengthAllowed(int bits) const
    {
        return debug_ ? debug_->opcodeLengthAllowed(static_cast<size_t>(bits), static_cast<size_t>(bsdl_->instructionLength))
                      : bits == bsdl_->instructionLength;
    }
    // The debug logic behind some of the device's instructions (board file "debug"), null when none.
    DebugLogic *debugLogic() const { return debug_.get(); }
    void attachDebugLogic(std::unique_ptr<DebugLogic> logic) { debug_ = std::move(logic); }
    // True while an instruction of the debug logic is in force.
    bool debugSelected() const { return debugSelected_; }
    // The instruction in force ("BYPASS" for an opcode the device does not know).
    std::string instruction() const;
    int dataRegisterLength() const;
    PinMode pinMode() const;
    // The boundary register's update latches (bit i = cell i).
    const BitVector &boundaryLatches() const { return latches_; }
    // The values the DEVICE_ID register captures under IDCODE and USERCODE.
    uint32_t idcode() const { return idcodeFault_ ? faultIdcode_ : idcode_; }
    uint32_t usercode() const { return usercode_; }
    bool hasIdcode() const { return hasIdcode_; }
    // True when the device's TRST pin is on its TAP's TRST line, so that TRST resets it: when its
    // BSDL file has a TRST port, unless the board file's "trst" or "notrst" says otherwise.
    bool followsTrst() const { return followsTrst_; }
    // The IEEE 1532 model of an ISC device (board file "isc"), null for other devices.
    IscModel *isc() { return isc_.get(); }

private:
    friend class Board;
    friend class Tap;

    struct InstructionRt {
        std::string name;
        std::vector<std::pair<BitVector, BitVector>> opcodes; // value, care mask
        RegisterKind reg = RegisterKind::Bypass;
        int length = 1;
        int otherIndex = -1; // index into others_ for RegisterKind::Other
        PinMode mode = PinMode::Functional;
        bool usercode = false;
        bool updatesBoundary = false;
        bool pulses = false; // EXTEST_PULSE, EXTEST_TRAIN: the drivers send edges (AC-coupled nets pass them)
        BitVector captures; // CAPTURES pattern of an Other register (empty: keeps its contents)
    };
    static const InstructionRt kBypassRt; // what a device without a selected instruction answers as
    struct Driver {
        uint32_t dataCell;
        int32_t controlCell; // -1: always enabled
        bool disableValue;
        uint32_t terminal; // board-wide terminal number
        int8_t weak;       // pull when disabled: -1 none, 0, 1
        bool invert = false; // the N leg of a differential pair: the complement of the cell's latch
        bool ac = false;     // an AC pin's cell (AC_ cell type, or a pin of AIO_PIN_BEHAVIOR): sends edges
    };
    struct Input {
        uint32_t cell;
        uint32_t terminal;
    };

    void reset();                         // Test-Logic-Reset
    void captureIr(uint64_t *dst, size_t off) const;
    bool updateIr(const uint64_t *src, size_t off); // true when the pin mode changed
    void captureDr(uint64_t *dst, size_t off, const std::vector<uint8_t> &terminalLevels) const;
    // Before Capture-DR: the ISC model may load the selected register (a read of its array).
    void loadIscRegister();
    void updateDr(const uint64_t *src, size_t off);
    const InstructionRt &current() const;

    std::string name_;
    std::shared_ptr<const bevrik::Device> bsdl_;
    int tap_ = 0;
    int position_ = 0;
    uint32_t terminalBase_ = 0;
    BitVector irCapture_;
    std::vector<InstructionRt> instructions_;
    int bypassIndex_ = -1;
    int idcodeIndex_ = -1;
    int current_ = -1;
    // The last opcode (IR of at most 64 bits) decoded by updateIr and the instruction it chose.
    uint64_t lastOpcode_ = 0;
    int lastSelected_ = -1;
    bool lastOpcodeValid_ = false;
    bool iscNoted_ = false; // the note on an ISC instruction of a device without ISC logic was given
    // ISC devices: the names of every instruction that the loaded opcode selects (the one in
    // force first), and those of the last opcode decoded.
    std::vector<std::string> loadedNames_, lastNames_;
    BitVector latches_;
    std::vector<BitVector> others_;
    std::vector<Driver> drivers_;
    std::vector<Input> inputs_;
    uint32_t idcode_ = 0, usercode_ = 0, faultIdcode_ = 0;
    bool hasIdcode_ = false, idcodeFault_ = false;
    bool broken_ = false;
    bool brokenLevel_ = true; // what a broken TDO feeds on: 1 (open) or 0 (held low)
    bool followsTrst_ = true;
    std::unique_ptr<IscModel> isc_;
    Board *board_ = nullptr;
    std::unique_ptr<DebugLogic> debug_;
    bool debugSelected_ = false;
};

class Tap {
public:
    int number() const { return number_; }
    TapState state() const { return state_; }
    const std::vector<Device *> &devices() const { return devices_; }
    bool hasTrst() const { return hasTrst_; }
    uint64_t tckCount() const { return tck_; }

    // One TCK with the given TMS and TDI; returns the TDO seen before the edge (1 while TDO is
    // not driven).
    bool clock(bool tms, bool tdi);
    // count TCKs with the TMS bits (bit 0 first) and TDI high.
    void clockTms(uint32_t tmsBits, int count);
    // count TCKs with TMS low (TDI high), or high in Test-Logic-Reset: a stable state stays.
    void idle(uint64_t count);
    // Time in the present state that the caller waited without the suite's clock moving (a
    // controller's wait that the simulation skips): in Run-Test/Idle it counts for the devices'
    // timed operations, as the TCKs of idle() do.
    void waited(uint64_t nanoseconds);
    // TRST: the devices on the TAP's TRST line (Device::followsTrst) go to Test-Logic-Reset at
    // once; the others stay where they are. False when the TAP has no TRST line. While some devices
    // of the TAP stand elsewhere than the others (devicesApart()), each follows TMS from its own
    // state, and state() is the state of the devices that took the TRST.
    bool trst();
    bool devicesApart() const { return !apart_.empty(); }
    // The state of one device of the TAP (index in devices(), TDI first).
    TapState deviceState(size_t index) const { return apart_.empty() ? state_ : apart_.at(index).state; }
    // count TCKs (count >= 1) with TMS low, the last one with TMS lastTms; tdi null shifts ones,
    // tdo null drops TDO. In Shift-DR or Shift-IR this is the shift of count bits.
    void shift(const uint64_t *tdi, uint64_t *tdo, size_t count, bool lastTms);
    // Bits a driver shifts ahead of the registers' own in the coming data-register scan (they go
    // in first, pass every device and come out at TDO, so the driver sees the chain pass data):
    // debug logic that counts its bits within the scan counts them in its lead-in. Taken by the
    // next Capture-DR.
    void expectLead(size_t bits) { expectedLead_ = bits; }

    // A scan that does not fit the chain: the first instruction or data-register scan since the
    // last clearScanMisfit() that reached its update with another number of bits than the chain
    // between TDI and TDO holds (the devices' instruction registers, or the data registers their
    // instructions select). A program made for another chain (a device more or less, another
    // instruction length) shifts so. Not kept for a TAP on a multidrop bus, a data-register scan
    // through debug logic, or a data-register cycle that shifts no bits (Capture-DR to Update-DR
    // without Shift-DR fits every chain).
    struct ScanMisfit {
        bool instruction = false;
        size_t shifted = 0; // bits the scan shifted
        size_t chain = 0;   // bits of the chain
    };
    const std::optional<ScanMisfit> &scanMisfit() const { return misfit_; }
    void clearScanMisfit() { misfit_.reset(); }

    // Conveniences for tests and simple drivers.
    void goTo(TapState state);
    BitVector scanIr(const BitVector &tdi, TapState end = TapState::RunTestIdle);
    BitVector scanDr(const BitVector &tdi, TapState end = TapState::RunTestIdle);

    // Multidrop bus (board file "multidrop"): the TAP whose connector drives the bus (the first
    // drop), null when the TAP is on no bus. Driving a drop other than the first does nothing
    // (TDO 1): it has no connector of its own.
    const Tap *busHead() const { return busHead_; }
    // The drop's address (text form: the first character is the last bit shifted), "" off a bus.
    const std::string &busAddress() const { return address_; }
    // True while the drop takes part in DR scans and drives TDO (always true off a bus).
    bool selected() const { return selected_; }

private:
    friend class Board;
    enum class Shifting { None, Ir, Dr };

    // The TAP's own controller, devices and chain; the public calls add the bus on top.
    bool clockOwn(bool tms, bool tdi);
    void clockTmsOwn(uint32_t tmsBits, int count);
    void idleOwn(uint64_t count);
    void shiftOwn(const uint64_t *tdi, uint64_t *tdo, size_t count, bool lastTms);
    bool trstOwn();
    void waitedOwn(uint64_t nanoseconds);
    // One TCK of the whole bus (called on its first drop).
    bool busClock(bool tms, bool tdi);
    // Devices apart (after a TRST that reached only some of them): one TCK for each device from its
    // own state, each with its own register between TDI and TDO; back to the shared controller once
    // every device stands in one state outside a scan.
    void setApart();
    bool apartClock(bool tms, bool tdi);
    void apartCapture(size_t k, bool ir);
    void apartEnter(size_t k, TapState next, bool &pinsChanged, bool &updated);
    // A drop of a multidrop bus that is not selected: its devices follow TMS, no register moves.
    void apartFollow(bool tms);
    void joinIfTogether();
    bool onBusBehindHead() const { return busHead_ && busHead_ != this; }

    void enter(TapState next);
    void capture(bool ir);
    void update(bool ir);
    // Folds the bits shifted since the last capture into the chain (inline: it is asked on every
    // way out of a shift state, mostly with nothing to fold).
    void materialize()
    {
        if (!slowDr_ && shifted_ != 0)
            foldShifted();
    }
    void foldShifted();
    void tdoBits(uint64_t *tdo, size_t from, size_t n) const;
    void layout(bool ir);
    // The cuts of the register chain from the devices' broken TDOs as they stand now.
    void cutChain();
    // A fault set or cleared: a shift in flight (or paused) goes on with the chain as it is now,
    // from the next bit on; the bits shifted so far keep the chain they went through.
    void faultsChanged();

    Board *board_ = nullptr;
    int number_ = 0;
    bool hasTrst_ = true;
    TapState state_ = TapState::TestLogicReset;
    uint64_t tck_ = 0;
    std::vector<Device *> devices_;

    // A data-register shift through debug logic goes bit by bit through each device's register.
    bool stepDr(bool tdi);
    void runTestIdle(uint64_t tcks);
    bool slowDr_ = false;
    size_t expectedLead_ = 0; // expectLead's bits for the next data-register scan
    std::vector<BitVector> regs_; // per device (TDI order) during a bit-by-bit shift

    // The register chain between TDI and TDO while a shift is in flight. Bit 0 is nearest TDO.
    Shifting shifting_ = Shifting::None;
    BitVector chain_;
    std::vector<size_t> offsets_;  // per device (TDI order), bit offset in chain_
    std::vector<size_t> lengths_;  // per device
    std::vector<size_t> cuts_;     // chain offsets below which the chain is fed by a broken TDO
    std::vector<bool> cutLevels_;  // per cut, the level that broken TDO feeds
    BitVector tdiBuf_; // bits shifted in since the chain was last materialized
    size_t shifted_ = 0;
    BitVector scratch_;
    size_t scanBits_ = 0; // bits shifted since the last capture
    std::optional<ScanMisfit> misfit_;

    // Devices apart: per device (TDI order) its own state and the register it captured.
    struct ApartDevice {
        TapState state = TapState::TestLogicReset;
        Shifting captured = Shifting::None;
        BitVector reg;
    };
    std::vector<ApartDevice> apart_; // empty while the devices share state_

    // Multidrop bus: the first drop holds every drop (itself first) in drops_.
    Tap *busHead_ = nullptr;
    std::vector<Tap *> drops_;
    std::string address_;    // this drop's address
    std::string port_;       // the address port's bits (index 0 nearest TDI)
    bool selected_ = true;
    bool irUpdateBlocked_ = false; // the drop's address did not match at this Update-IR
};

enum class FaultKind { OpenPin, Short, StuckAt, WrongIdcode, BrokenChain, EraseFailure, WriteFailure, StuckArrayBit, StuckInIsc, BusHold,
                       CapacitorOpen, CapacitorBridged };

struct Fault {
    FaultKind kind;
    std::string text; // the fault as the board file writes it
};

class Board {
public:
    // Reads a board file; null with *error set ("file(line): text") when it cannot be built.
    static std::unique_ptr<Board> fromFile(const std::string &path, std::string *error);
    // The same from text; relative BSDL paths are taken from baseDir.
    static std::unique_ptr<Board> fromText(std::string_view text, const std::string &baseDir,
                                           const std::string &fileName, std::string *error);
    ~Board();

    const std::string &name() const { return name_; }
    int tapCount() const { return static_cast<int>(taps_.size()); }
    Tap &tap(int number) { return *taps_.at(static_cast<size_t>(number - 1)); } // 1-based
    int deviceCount() const { return static_cast<int>(devices_.size()); }
    Device &device(int index) { return *devices_.at(static_cast<size_t>(index)); }
    Device *findDevice(std::string_view name);

    // Nets.
    int netCount() const { return static_cast<int>(nets_.size()); }
    const std::string &netName(int net) const { return nets_.at(static_cast<size_t>(net)).name; }
    int findNet(std::string_view name) const;
    // The level on a net (0 or 1) as the pins on it see it now.
    int netLevel(int net);
    // The level at a device pin ("U1.PA0", "U1.D(3)" or "U1@B2"); -1 when the pin is unknown.
    int pinLevel(std::string_view pinRef);
    // An outside driver on a net: -1 releases it, 0 or 1 drives it.
    void setNetDrive(int net, int value);
    int netDrive(int net) const { return nets_.at(static_cast<size_t>(net)).drive; }

    // Faults in the syntax of the board file's fault lines without the word "fault"
    // ("open U1.PA0", "short N1 N2", "stuck N1 0", "idcode U2 0x12345678", "broken U2", "broken U2 0").
    bool addFault(std::string_view fault, std::string *error);
    // Whether addFault would take the fault; the board does not change.
    bool checkFault(std::string_view fault, std::string *error);
    void clearFaults();
    const std::vector<Fault> &faults() const { return faults_; }

    // Pod connections: the net wired to PIO pin 1..4 or pod signal 0..2 (USER0, USER1, VPP_E) of a
    // TAP, -1 when none.
    int pioNet(int tap, int pin) const;
    int podSignalNet(int tap, int signal) const;

    // The NAND flash attached to a TAP (board file "nand"), null when none.
    NandFlash *nand(int tap);
    // The PMBus device attached to a TAP (board file "pmbus"), null when none.
    PmbusDevice *pmbus(int tap);
    // The processor core behind a device's debug logic (board file "processor"), null when none.
    Processor *processor(std::string_view device);
    // Drives a line of a device's debug logic; false for an unknown device or one without logic.
    bool setDeviceLine(std::string_view device, int line, int level);

    // The level a floating net reads (board file "float").
    int floatLevel() const { return float_; }

    // Coupling capacitors (board file "capacitor NAME NET NET"): the index of a capacitor by name,
    // -1 when none (a series resistor, "resistor NAME NET NET", is none).
    int findCapacitor(std::string_view name) const;

    // Bus devices (bus/, board file "i2c", "spi"): models on nets that see every change of their nets
    // and drive them back. Attaching settles the board with the device on it; false when the name
    // is taken or a net is unknown.
    bool attachBusDevice(const std::string &name, std::unique_ptr<BusDevice> device, const std::vector<int> &nets);
    BusDevice *busDevice(std::string_view name);
    // What the bus monitors decoded ("S", "0xA0", "ACK", "P", ...), in order.
    const std::vector<std::string> &transferLog() const;
    void clearTransferLog();
    // Writes the levels of the nets as a VCD trace to path, one time step per board update that
    // changes one of them; an empty path ends the trace. False (with *error) for an unknown net or
    // a file that cannot be written.
    bool traceVcd(const std::string &path, const std::vector<std::string> &nets, std::string *error);

private:
    friend class Tap;
    friend class Device;
    struct Net {
        std::string name;
        std::vector<uint32_t> terminals;
        int pull = -1;  // -1 none, 0 down, 1 up
        int drive = -1; // outside driver
        int stuck = -1; // fault
    };
    class Loader;

    struct BusState;
    // A coupling capacitor between two nets (accoupling.cpp): DC levels stay on their side, the
    // edges of a pulsing driver pass; open passes nothing, bridged joins the nets.
    struct Capacitor {
        std::string name;
        int nets[2];
        bool open = false, bridged = false;
        bool series = false; // a series resistor: its nets are one node, no fault applies
    };
    Board() = default;
    bool capacitorLine(const std::vector<std::string> &words, std::string *error);
    bool capacitorFault(const std::vector<std::string> &words, Fault &fault, std::string *error, bool apply);
    void clearCapacitorFaults();
    // After the levels are resolved: the side of a capacitor that nothing drives takes the level
    // of a side that a pulsing driver drives.
    void passEdges();
    // Tells the bus devices the changes of their nets and takes in their answers until the
    // levels stay, writing the trace as it goes.
    void settleBus();
    void traceStep(bool force);
    bool busLine(const std::vector<std::string> &words, std::string *error);
    bool spiLine(const std::vector<std::string> &words, std::string *error);
    bool busFault(const std::vector<std::string> &words, Fault &fault, std::string *error, bool apply);
    void clearBusFaults();
    void rebuildNodes();
    void resolve();
    void driveChanged() { dirty_ = true; }
    const std::vector<uint8_t> &terminalLevels();
    bool parseFault(std::string_view text, Fault &fault, std::string *error, bool apply);
    int terminalOf(std::string_view ref, std::string *error) const;

    std::string name_;
    int float_ = 1;
    std::vector<std::unique_ptr<Tap>> taps_;
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<Net> nets_;
    std::unordered_map<std::string, int> netIndex_;
    std::vector<Fault> faults_;
    std::vector<int> pio_;       // tap * 4 + pin - 1 -> net
    std::vector<int> podSignal_; // tap * 3 + signal -> net
    std::vector<std::pair<int, int>> shorts_;
    std::vector<Capacitor> capacitors_;
    std::vector<std::unique_ptr<NandFlash>> nands_; // per TAP, null when none
    std::vector<std::unique_ptr<PmbusDevice>> pmbus_; // per TAP, null when none
    std::vector<std::unique_ptr<Processor>> processors_;

    // Electrical model: terminals (device pins) joined into nodes.
    uint32_t terminalCount_ = 0;
    std::vector<int32_t> terminalNet_;   // -1 when on no net
    std::vector<uint8_t> terminalOpen_;
    std::vector<uint32_t> terminalNode_;
    std::vector<uint32_t> netNode_;
    std::vector<int8_t> nodePull_, nodeDrive_, nodeStuck_;
    std::vector<uint32_t> drive0_, drive1_, weak0_, weak1_;
    std::vector<uint8_t> nodeLevel_;
    std::vector<uint8_t> terminalLevel_;
    bool dirty_ = true;
    std::unique_ptr<BusState> bus_;
};

} // namespace boardsim
