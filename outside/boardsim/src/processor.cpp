/*
 * Simulates a processor as a debugger sees it: registers, sparse memory and a run that executes no
 * instructions. Plain reads and writes go straight to memory, while the bus calls also check the
 * fault ranges and log each access.
 */
#include "boardsim/processor.h"

#include <algorithm>

namespace boardsim {

Processor::Processor(std::string device, uint64_t debugId, unsigned registerCount)
    : device_(std::move(device)), debugId_(debugId), registers_(registerCount, 0)
{
}

bool Processor::readRegister(unsigned number, uint64_t *value) const
{
    if (number >= registers_.size())
        return false;
    *value = registers_[number];
    return true;
}

bool Processor::writeRegister(unsigned number, uint64_t value)
{
    if (number >= registers_.size())
        return false;
    registers_[number] = value;
    return true;
}

// Memory never written reads as 0, and reading creates no page.
uint8_t Processor::byteAt(uint64_t address) const
{
    auto it = pages_.find(address / kPage);
    return it == pages_.end() ? 0 : it->second[address % kPage];
}

// Little-endian, at most 8 bytes: 0x34 followed by 0x12 reads as 0x1234.
uint64_t Processor::read(uint64_t address, unsigned bytes) const
{
    uint64_t value = 0;
    for (unsigned i = 0; i < bytes && i < 8; ++i)
        value |= uint64_t(byteAt(address + i)) << (8 * i);
    return value;
}

void Processor::write(uint64_t address, uint64_t value, unsigned bytes)
{
    uint8_t data[8];
    for (unsigned i = 0; i < 8; ++i)
        data[i] = static_cast<uint8_t>(value >> (8 * i));
    writeBlock(address, data, bytes < 8 ? bytes : 8);
}

void Processor::readBlock(uint64_t address, uint8_t *out, size_t count) const
{
    for (size_t i = 0; i < count; ++i)
        out[i] = byteAt(address + i);
}

void Processor::writeBlock(uint64_t address, const uint8_t *data, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const uint64_t a = address + i;
        std::vector<uint8_t> &page = pages_[a / kPage];
        // The lookup has just created an empty page if there was none; it must be sized before the
        // store below.
        if (page.empty())
            page.assign(kPage, 0);
        page[a % kPage] = data[i];
    }
}

void Processor::run(uint64_t address, const uint8_t *image, size_t count, uint64_t start, uint64_t stop)
{
    writeBlock(address, image, count);
    ++runs_;
    // The end is exclusive: for a run from 0x100 to 0x120, a breakpoint at 0x110 stops it there,
    // while one outside the range has no effect.
    pc_ = breakpoint_ && *breakpoint_ >= start && *breakpoint_ < stop ? *breakpoint_ : stop;
    halted_ = true;
}

bool Processor::faulting(uint64_t address, unsigned bytes) const
{
    // Both ends are inclusive: 4 bytes at 0x1000 reach 0x1003, so a range starting there already
    // faults. A length of 0 is checked as one byte.
    const uint64_t last = address + (bytes ? bytes - 1 : 0);
    for (const auto &[first, end] : faults_)
        if (address <= end && last >= first)
            return true;
    return false;
}

bool Processor::busRead(uint64_t address, unsigned bytes, uint64_t *value)
{
    const bool fault = faulting(address, bytes);
    *value = fault ? 0 : read(address, bytes);
    // A faulting read delivers 0 and is logged with that value.
    busLog_.push_back({false, address, bytes, *value, fault});
    return !fault;
}

bool Processor::busWrite(uint64_t address, unsigned bytes, uint64_t value)
{
    const bool fault = faulting(address, bytes);
    // Logged before the outcome matters, so a refused write still shows the value it carried,
    // though memory stays unchanged.
    busLog_.push_back({true, address, bytes, value, fault});
    if (!fault)
        write(address, value, bytes);
    return !fault;
}

void Processor::setReset(bool asserted)
{
    // Only the step into reset clears state and counts; asserting it again does nothing more.
    // Memory, fault ranges and the bus log survive.
    if (asserted && !inReset_) {
        ++resets_;
        std::fill(registers_.begin(), registers_.end(), 0);
        pc_ = 0;
        breakpoint_.reset();
        halted_ = false;
    }
    inReset_ = asserted;
}

} // namespace boardsim
