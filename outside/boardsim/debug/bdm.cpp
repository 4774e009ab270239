/*
 * Models a background debug module reached through a 35-bit scan register, one 16-bit command word
 * per scan. updateDr() passes the word to receive(), which gathers a command with its operands,
 * calls execute() once it is complete and queues the answers in out_. captureDr() shows the answer
 * chosen by the previous update. A result is therefore captured two scans after the last operand:
 * the scan between them takes it off the queue.
 */
#include "bdm.h"

namespace boardsim::debug {

namespace {

// Cells 0 to 15 hold the answer's data, 16 its status, 17 to 32 the command word, then control and
// reset.
enum : unsigned { kRst = 34, kControl = 33, kWord = 17, kStatus = 16 };

enum : uint16_t {
    kWrite = 0x1800,
    kRead = 0x1900,
    kFill = 0x1C00,
    kDump = 0x1D00,
    kWcreg = 0x2880,
    kRcreg = 0x2980,
    kWdmreg = 0x2C80,
    kRdmreg = 0x2D80,
    kGo = 0x0C00,
    kNop = 0x0000,
};

constexpr uint32_t kHaltBit = 0x10;

// Bytes of a memory command by its size field (0x00, 0x40, 0x80); 0 for none.
unsigned sizeOf(uint16_t word)
{
    switch (word & 0xC0u) {
    case 0x00:
        return 1;
    case 0x40:
        return 2;
    case 0x80:
        return 4;
    default:
        return 0;
    }
}

// The mask removes the size field: 0x1940 compares as 0x1900, a read of 2 bytes. A size field of
// 0xC0 makes the word no command.
bool memoryCommand(uint16_t word, uint16_t kind) { return (word & 0xFF3Fu) == kind && sizeOf(word) != 0; }

// Operand words a command takes; -1 for a word that is no command.
int operandsOf(uint16_t w)
{
    // Two address words, then one data word, or two for 4 bytes. Fill and dump carry no address
    // because they go on from the last one.
    if (memoryCommand(w, kWrite))
        return 2 + (sizeOf(w) == 4 ? 2 : 1);
    if (memoryCommand(w, kRead))
        return 2;
    if (memoryCommand(w, kFill))
        return sizeOf(w) == 4 ? 2 : 1;
    if (memoryCommand(w, kDump))
        return 0;
    if (w == kWcreg)
        return 4;
    if (w == kRcreg)
        return 2;
    if ((w & 0xFFF0u) == kWdmreg)
        return 2;
    if ((w & 0xFFF0u) == kRdmreg || w == kGo || w == kNop)
        return 0;
    return -1;
}

uint32_t swapBytes(uint32_t v, unsigned bytes)
{
    uint32_t out = 0;
    for (unsigned i = 0; i < bytes; ++i)
        out |= ((v >> (8 * i)) & 0xFFu) << (8 * (bytes - 1 - i));
    return out;
}

} // namespace

uint32_t BdmModule::controlRegister(uint16_t number) const
{
    // The program counter lives in the core; the other registers are a plain map in which an
    // unwritten one reads 0.
    if (number == kProgramCounter)
        return static_cast<uint32_t>(core_.pc());
    const auto it = control_.find(number);
    return it == control_.end() ? 0 : it->second;
}

uint32_t BdmModule::debugModuleRegister(unsigned number) const
{
    const auto it = debugModule_.find(number);
    const uint32_t v = it == debugModule_.end() ? 0 : it->second;
    // The halt bit shows whether the core is halted now, not what was last written to it.
    return number == 0 ? (v & ~kHaltBit) | (core_.halted() ? kHaltBit : 0) : v;
}

bool BdmModule::updateIr(const BitVector &opcode)
{
    selected_ = opcode.size() == 8 && opcode.toU64(0, 8) == kBdmRegister;
    return selected_;
}

void BdmModule::captureDr()
{
    shift_.assign(35);
    for (size_t i = kWord; i < 35; ++i)
        shift_.set(i, latched_.get(i));
    shift_.put(0, received_.data, 16);
    shift_.set(kStatus, received_.status);
}

void BdmModule::updateDr()
{
    for (size_t i = kWord; i < 35; ++i)
        latched_.set(i, shift_.get(i));
    const bool reset = shift_.get(kRst);
    // Only a change of the reset cell acts, and it drops queued answers and any half-received
    // command. The scan that releases reset still has its word taken as a command below.
    if (reset != inReset_) {
        inReset_ = reset;
        core_.setReset(reset);
        out_.clear();
        command_.clear();
        received_ = Answer{true, 0};
    }
    if (inReset_)
        return;
    const uint16_t word = static_cast<uint16_t>(shift_.field(kWord, 16));
    words_.push_back(word);
    // A word sent with the control cell set is recorded but never reaches receive(), so a command
    // in progress stays as it was.
    received_ = shift_.get(kControl) ? Answer{true, 0xFFFF} : receive(word);
}

BdmModule::Answer BdmModule::receive(uint16_t word)
{
    // While answers wait, the incoming word only fetches the next one and is itself discarded. A
    // new command can start once the queue is empty.
    if (!out_.empty()) {
        const Answer a = out_.front();
        out_.pop_front();
        return a;
    }
    // Chosen before the word is added: the first word of a command is answered with status clear,
    // its operands with status set and data 0.
    const Answer now = command_.empty() ? Answer{false, 0xFFFF} : Answer{true, 0x0000};
    command_.push_back(word);
    const int operands = operandsOf(command_.front());
    if (operands < 0) {
        out_.push_back(Answer{true, 0xFFFF});
        // A command without operands is complete, and runs, with its first word.
        command_.clear();
    } else if (command_.size() == static_cast<size_t>(operands) + 1) {
        execute();
        command_.clear();
    }
    return now;
}

// A result of 1, 2 or 4 bytes, high word first.
void BdmModule::result(uint32_t value, unsigned bytes)
{
    // One bad answer replaces the whole result, even one that would take two words.
    if (knobs_.badAnswers > 0) {
        --knobs_.badAnswers;
        out_.push_back(Answer{true, 0x0001});
        return;
    }
    if (bytes == 4)
        out_.push_back(Answer{false, static_cast<uint16_t>(value >> 16)});
    out_.push_back(Answer{false, static_cast<uint16_t>(bytes == 1 ? value & 0xFFu : value & 0xFFFFu)});
}

bool BdmModule::access(bool write, uint32_t address, unsigned bytes, uint32_t *value)
{
    // Both directions reverse the bytes, 0x1234 becoming 0x3412 on the bus, so a value written
    // reads back unchanged.
    if (write)
        return core_.busWrite(address, bytes, swapBytes(*value, bytes));
    uint64_t v = 0;
    if (!core_.busRead(address, bytes, &v))
        return false;
    *value = swapBytes(static_cast<uint32_t>(v), bytes);
    return true;
}

void BdmModule::execute()
{
    const uint16_t w = command_.front();
    auto operand = [&](size_t i) { return static_cast<uint32_t>(command_[i]); };
    auto longAt = [&](size_t i) { return operand(i) << 16 | operand(i + 1); };
    const unsigned bytes = sizeOf(w);
    // Four bytes are handled apart because a shift by 32 is undefined.
    const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    if (memoryCommand(w, kWrite) || memoryCommand(w, kFill)) {
        const bool fill = memoryCommand(w, kFill);
        // Fill steps by its own size from the last address read or written: after a 4-byte write
        // at 0x1000 it writes at 0x1004. The address moves on even if the access fails.
        lastAddress_ = fill ? lastAddress_ + bytes : longAt(1);
        const size_t data = fill ? 1 : 3;
        uint32_t value = (bytes == 4 ? longAt(data) : operand(data)) & mask;
        // A write that succeeds queues nothing, so the next word starts a new command at once.
        if (!access(true, lastAddress_, bytes, &value))
            out_.push_back(Answer{true, 0x0001});
    } else if (memoryCommand(w, kRead) || memoryCommand(w, kDump)) {
        lastAddress_ = memoryCommand(w, kDump) ? lastAddress_ + bytes : longAt(1);
        uint32_t value = 0;
        if (access(false, lastAddress_, bytes, &value))
            result(value, bytes);
        else
            out_.push_back(Answer{true, 0x0001});
    } else if (w == kWcreg) {
        // The register number is the low 12 bits of the second operand word; the first is not
        // used.
        const uint16_t number = static_cast<uint16_t>(operand(2) & 0xFFFu);
        if (number == kProgramCounter)
            core_.setPc(longAt(3));
        else
            control_[number] = longAt(3);
    } else if (w == kRcreg) {
        result(controlRegister(static_cast<uint16_t>(operand(2) & 0xFFFu)), 4);
    } else if ((w & 0xFFF0u) == kWdmreg) {
        const unsigned number = w & 0xFu;
        // The value is stored whole, and the halt bit also stops the core unless noHalt is set.
        // Clearing the bit does not start the core; kGo does that.
        debugModule_[number] = longAt(1);
        if (number == 0 && (longAt(1) & kHaltBit) && !knobs_.noHalt)
            core_.setHalted(true);
    } else if ((w & 0xFFF0u) == kRdmreg) {
        result(debugModuleRegister(w & 0xFu), 4);
    } else if (w == kGo) {
        core_.setHalted(false);
        // Records the address from which the core was let go.
        starts_.push_back(static_cast<uint32_t>(core_.pc()));
    }
}

} // namespace boardsim::debug
