// The pod side of a simulated controller: the pod serial line bit-banged on register 2 (DAC, ADC,
// I/O pins, extender, parallel mode, identification device selection), the identification ROM
// codes read through register 3, the pod power register 11, the board loop of register 7, the
// test clock of registers 6 and 7, and the network parameter blocks and image updates.
#include <controllersim/controllersim.h>

#include <qvplatform/clock.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace controllersim {

namespace clk = qvp::clock;

namespace {

// Assembles the value lowest byte first, whatever the host's byte order. Each byte is widened to
// 32 bits before its shift, so a top byte of 0x80 or more does not overflow a signed int.
std::uint32_t getU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t getU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void putU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void putU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The bits as a number, first bit most significant.
std::uint32_t bitsValue(const std::vector<std::uint8_t>& bits, std::size_t from, std::size_t count)
{
    std::uint32_t v = 0;
    // Stops at the end of the vector, so a short transfer gives the number of the bits it has and
    // is not padded. The bits 1, 0, 1 give 5.
    for (std::size_t i = from; i < from + count && i < bits.size(); ++i)
        v = (v << 1) | (bits[i] & 1);
    return v;
}

// A transfer shorter than the prefix does not match, so callers may test a prefix before the bits
// are complete.
bool startsWith(const std::vector<std::uint8_t>& bits, std::initializer_list<int> prefix)
{
    if (bits.size() < prefix.size())
        return false;
    std::size_t i = 0;
    for (int b : prefix)
        if (bits[i++] != b)
            return false;
    return true;
}

// These are the first eleven bits of a transfer read as a number. Both begin with a one, so they
// cannot be confused with the level and pin commands, whose first bit is zero.
constexpr std::uint32_t kAdcOutput = 0x4DF;
constexpr std::uint32_t kAdcThreshold = 0x4CF;

std::uint8_t adcByte(int millivolts)
{
    // The clamp keeps the scaled value within a byte: 600 mV gives 600 * 255 / 4096 = 37, and 4096
    // mV or more gives 255.
    const int v = std::clamp(millivolts, 0, 4096) * 255 / 4096;
    return static_cast<std::uint8_t>(std::min(v, 255));
}

} // namespace

// CRC-8 taken least significant bit first, starting from zero; 0x8C is the polynomial 0x31 with
// its bits reversed. A single byte 0x01 gives 0x5E. Running it over a code together with its own
// CRC byte gives zero, which is how a reader can check a ROM code.
std::uint8_t romCrc8(const std::uint8_t* bytes, std::size_t count)
{
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t d = bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ d) & 1) != 0;
            crc = static_cast<std::uint8_t>(crc >> 1);
            if (mix)
                crc ^= 0x8C;
            d = static_cast<std::uint8_t>(d >> 1);
        }
    }
    return crc;
}

std::uint16_t imageCrc16(const std::uint8_t* image, std::size_t length)
{
    std::uint16_t crc = 0;
    // Only whole words enter the CRC: of a 10-byte image the first 8 bytes count. An empty image
    // gives 0.
    for (std::size_t word = 0; word + 4 <= length; word += 4) {
        for (int k = 3; k >= 0; --k) { // the little-endian word from its top byte down
            crc = static_cast<std::uint16_t>(crc ^ (image[word + std::size_t(k)] << 8));
            // CRC-16 with polynomial 0x1021, top bit first, starting from zero. The cast discards
            // the bit shifted out at the top.
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

// ---- register 11 ------------------------------------------------------------------------------

void Controller::initPodStatus(std::uint8_t value)
{
    // The status byte packs three things: the power state in bits 0 and 1, the active flag in bit
    // 6 and the supply flag in bit 7. A value of 0xC3 sets power_ to 3 and both flags to true.
    power_ = value & 3;
    podActive_ = (value & 0x40) != 0;
    tapSupply_ = (value & 0x80) != 0;
}

// Stores the raw byte in the configuration as well as the fields derived from it, so that the two
// stay in step.
void Controller::setPodStatus(std::uint8_t value)
{
    config_.podStatus = value;
    initPodStatus(value);
}

// Both low bits of the status must be set; 1 or 2 alone is not powered. A QV5820 counts as powered
// whatever its status byte says.
bool Controller::podPowered() const
{
    return config_.type == ControllerType::QV5820 || power_ == 3;
}

// Kinds configured per TAP win over the one derived from the pod code. A result of -1 means that
// nothing answers there: podOutput() leaves the line high and endTransfer() changes no levels or
// pins.
int Controller::tapKindCode(int tap) const
{
    if (tap < 1 || tap > 4)
        return -1;
    if (config_.tapKinds)
        return (*config_.tapKinds)[std::size_t(tap - 1)];
    switch (config_.podCode & 3) {
    case 1: return 0;
    case 2:
    case 3: return 1;
    default: return -1; // a fixed-level pod has no serial electronics
    }
}

// Drops a transfer in progress without decoding or recording it. DAC values, pin states and
// measurement overrides survive the reset.
void Controller::podReset()
{
    transferActive_ = false;
    transferBits_.clear();
    extender_ = false;
    std::fill(std::begin(parallel_), std::end(parallel_), false);
    idSelected_ = -1;
}

// ---- the pod serial line -----------------------------------------------------------------------

void Controller::podLine(std::uint8_t value)
{
    // One register write carries all the lines at once. For example 0x78 has select, data and
    // clock high and addresses TAP 2, since bits 6 and 7 hold the TAP number less one.
    const bool select = (value & 0x08) != 0;
    const bool data = (value & 0x10) != 0;
    const bool clock = (value & 0x20) != 0;
    const int tap = ((value >> 6) & 3) + 1;
    if (!select) {
        if (transferActive_)
            endTransfer();
        // The clock level is followed while deselected too, so edge detection starts from the true
        // level.
        clockHigh_ = clock;
        return;
    }
    if (transferActive_ && tap != transferTap_)
        endTransfer(); // another TAP address: a new transfer begins
    // The write that opens a transfer clocks nothing in, even if its clock bit is high: it only
    // records the level, and the next low-to-high change gives the first bit. After a change of
    // TAP this runs in the same write, because endTransfer() has cleared transferActive_.
    if (!transferActive_) {
        transferActive_ = true;
        transferTap_ = tap;
        transferBits_.clear();
        transferSelectUs_ = clk::nowUs();
        transferFirstClockUs_ = 0;
        clockHigh_ = clock;
        return;
    }
    if (clock && !clockHigh_) { // a rising edge clocks the data bit in
        if (transferBits_.empty())
            transferFirstClockUs_ = clk::nowUs();
        transferBits_.push_back(data ? 1 : 0);
    }
    clockHigh_ = clock;
}

// The answer depends only on how many bits the current transfer has clocked in so far, so reading
// the line repeatedly between clocks gives the same bit and advances nothing.
bool Controller::podOutput() const
{
    if (!podPowered())
        return true; // the data line idles high
    const int kind = tapKindCode(transferTap_);
    if (kind < 0)
        return true;
    const std::size_t n = transferBits_.size();
    // Bits 0 and 1 of the answer are the kind, 2 to 5 the enables of pins 0 to 3 and 6 to 9 their
    // levels. With 9 bits clocked in, i is 4 and the line shows the inverted enable of pin 2. The
    // states shown are the old ones, as the new ones are applied when the transfer ends.
    if (n >= 5 && n < 15 && startsWith(transferBits_, {0, 1, 0, 0, 1})) {
        // Pin read: the kind code, the inverted enables and the levels, one bit before each clock.
        const int i = static_cast<int>(n - 5);
        const int t = transferTap_ - 1;
        if (i == 0)
            return (kind >> 1) & 1;
        if (i == 1)
            return kind & 1;
        if (i < 6)
            return !((pinEnable_[t] >> (i - 2)) & 1);
        return (pinLevel_[t] >> (i - 6)) & 1;
    }
    // The command takes 11 bits and one more clock comes before the first result bit. At n = 12
    // the shift is 7, at n = 19 it is 0; a result of 37 (0x25) therefore shows a one at n = 14.
    if (n >= 12 && n <= 19) {
        const std::uint32_t command = bitsValue(transferBits_, 0, 11);
        if (command == kAdcOutput || command == kAdcThreshold) {
            const std::uint8_t byte = command == kAdcOutput ? measuredVoltage(transferTap_) : measuredThreshold(transferTap_);
            return (byte >> (19 - n)) & 1; // most significant bit after the first clock
        }
    }
    return true;
}

// Decodes a finished transfer by its length and leading bits, applies it and logs it. podLine()
// calls this on deselection or a change of TAP, so a command takes effect only then. Commands that
// are not recognized, or that the pod does not answer, are logged too but change nothing.
void Controller::endTransfer()
{
    transferActive_ = false;
    const std::vector<std::uint8_t> bits = std::move(transferBits_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly; podOutput()
    // counts on its size.
    transferBits_.clear();
    if (bits.empty())
        return;
    PodCommand cmd;
    cmd.tap = transferTap_;
    cmd.bits = bits;
    cmd.selectUs = transferSelectUs_;
    cmd.firstClockUs = transferFirstClockUs_;
    const int t = transferTap_ - 1;
    // Levels and pins need power and serial electronics on this TAP. The three-bit commands
    // further down need power only.
    const bool answers = podPowered() && tapKindCode(transferTap_) >= 0;
    const std::size_t n = bits.size();
    if (n == 19 && startsWith(bits, {0, 0})) {
        // Seven command bits, ten value bits and two trailing bits that are ignored. The bits
        // 0011001 1000000000 00 give command 0x19 and value 512.
        const std::uint32_t word = bitsValue(bits, 0, 19) >> 2;
        if ((word >> 10) == 0x19) {
            cmd.kind = PodCommand::Kind::OutputLevel;
            cmd.value = word & 0x3FF;
            if (answers)
                dacOutput_[t] = static_cast<int>(cmd.value);
        } else if ((word >> 10) == 0x1A) {
            cmd.kind = PodCommand::Kind::ThresholdLevel;
            cmd.value = word & 0x3FF;
            if (answers)
                dacThreshold_[t] = static_cast<int>(cmd.value);
        }
    } else if (n >= 11 && bitsValue(bits, 0, 11) == kAdcOutput) {
        // Any length from 11 bits up is accepted, because the client keeps clocking to read the
        // result. The logged value is the measurement at the end of the transfer.
        cmd.kind = PodCommand::Kind::MeasureOutput;
        cmd.value = measuredVoltage(transferTap_);
    } else if (n >= 11 && bitsValue(bits, 0, 11) == kAdcThreshold) {
        cmd.kind = PodCommand::Kind::MeasureThreshold;
        cmd.value = measuredThreshold(transferTap_);
    } else if (n == 14 && startsWith(bits, {0, 1, 0, 0, 0, 0})) {
        cmd.kind = PodCommand::Kind::PinWrite;
        // The logged value has the first bit as its most significant, while the stored masks have
        // pin 0 in bit 0. The bits 0111 1000 are logged as 0x78 but store enable 1 and level 1: an
        // enable is sent inverted, so zero turns the pin on.
        cmd.value = bitsValue(bits, 6, 8);
        if (answers) {
            std::uint8_t enable = 0, level = 0;
            for (int pin = 0; pin < 4; ++pin) {
                enable |= static_cast<std::uint8_t>((bits[std::size_t(6 + pin)] ? 0 : 1) << pin);
                level |= static_cast<std::uint8_t>(bits[std::size_t(10 + pin)] << pin);
            }
            pinEnable_[t] = enable;
            pinLevel_[t] = level;
        }
    } else if (n == 15 && startsWith(bits, {0, 1, 0, 0, 1})) {
        cmd.kind = PodCommand::Kind::PinExchange;
        // The logged value includes the two kind bits sent; the enables start after them at bit 7
        // and the levels at bit 11.
        cmd.value = bitsValue(bits, 5, 10);
        if (answers) { // the kind bits cannot be changed
            std::uint8_t enable = 0, level = 0;
            for (int pin = 0; pin < 4; ++pin) {
                enable |= static_cast<std::uint8_t>((bits[std::size_t(7 + pin)] ? 0 : 1) << pin);
                level |= static_cast<std::uint8_t>(bits[std::size_t(11 + pin)] << pin);
            }
            pinEnable_[t] = enable;
            pinLevel_[t] = level;
        }
    } else if (n == 3) {
        const std::uint32_t v = bitsValue(bits, 0, 3);
        const bool powered = podPowered();
        // Some of these codes count on one TAP only. Sent on another TAP, they are logged without
        // being given a kind here and have no effect.
        if (v == 7 && transferTap_ == 1) {
            cmd.kind = PodCommand::Kind::SelectTransceiver;
            if (powered) {
                idSelected_ = int(IdDevice::Transceiver);
                // Selecting a device restarts its configured count of late reads, which
                // readIdByte() uses up.
                idLateLeft_ = config_.idFaults[idSelected_].lateReads;
            }
        } else if (v == 3) {
            cmd.kind = PodCommand::Kind::SelectPodId;
            if (powered) {
                // Each TAP address selects its own pod device, counted on from Pod1.
                idSelected_ = int(IdDevice::Pod1) + t;
                idLateLeft_ = config_.idFaults[idSelected_].lateReads;
            }
        } else if (v == 6 && transferTap_ == 4) {
            cmd.kind = PodCommand::Kind::Extender;
            if (powered)
                extender_ = !extender_;
        } else if (v == 5) {
            cmd.kind = PodCommand::Kind::ParallelOn;
            if (powered)
                parallel_[t] = true;
        } else if (v == 0) {
            cmd.kind = PodCommand::Kind::ParallelOff;
            if (powered)
                parallel_[t] = false;
        }
    }
    podCommands_.push_back(std::move(cmd));
    // A limit of zero means that the log is unbounded; otherwise the oldest entry makes room for
    // the new one.
    if (podCommandLimit_ && podCommands_.size() > podCommandLimit_)
        podCommands_.pop_front();
}

// Lowering the limit trims the log at once to its newest entries. Zero lifts the limit and removes
// nothing.
void Controller::setPodCommandLimit(std::size_t limit)
{
    podCommandLimit_ = limit;
    if (limit && podCommands_.size() > limit)
        podCommands_.erase(podCommands_.begin(), podCommands_.end() - long(limit));
}

// Fixes both measurements of a TAP, which from then on no longer follow the DAC values. A TAP
// outside 1 to 4 is ignored.
void Controller::setMeasurement(int tap, std::uint8_t voltage, std::uint8_t threshold)
{
    if (tap < 1 || tap > 4)
        return;
    measuredOverride_[tap - 1][0] = voltage;
    measuredOverride_[tap - 1][1] = threshold;
}

std::uint8_t Controller::measuredVoltage(int tap) const
{
    if (tap < 1 || tap > 4)
        return 0;
    // A negative entry means no override, which is why the table holds a wider type than the byte
    // it returns.
    if (measuredOverride_[tap - 1][0] >= 0)
        return static_cast<std::uint8_t>(measuredOverride_[tap - 1][0]);
    // The output starts at 600 mV and rises 4 mV per DAC step: 0 measures as 37, 512 as 2648 mV or
    // 164, and from 874 on the result stays at 255.
    return adcByte(600 + 4 * dacOutput_[tap - 1]);
}

std::uint8_t Controller::measuredThreshold(int tap) const
{
    if (tap < 1 || tap > 4)
        return 0;
    if (measuredOverride_[tap - 1][1] >= 0)
        return static_cast<std::uint8_t>(measuredOverride_[tap - 1][1]);
    // The threshold has no offset, so a DAC value of 1023 is 4092 mV and measures as 254.
    return adcByte(4 * dacThreshold_[tap - 1]);
}

void Controller::setPins(int tap, std::uint8_t enable, std::uint8_t level)
{
    if (tap < 1 || tap > 4)
        return;
    pinEnable_[tap - 1] = enable & 15;
    pinLevel_[tap - 1] = level & 15;
}

// ---- identification ----------------------------------------------------------------------------

std::array<std::uint8_t, 8> Controller::romCode(IdDevice device) const
{
    const int d = int(device);
    std::uint64_t number;
    if (config_.idNumbers[d]) {
        number = *config_.idNumbers[d];
    } else { // a number of its own for every controller and device
        // Hashes the controller name and device number by xor and multiplication, wrapping in 64
        // bits. The same name gives the same numbers in every run; changing either constant
        // changes every number that is not configured.
        number = 1469598103934665603ull;
        const std::string key = config_.name + ":" + std::to_string(d);
        for (unsigned char ch : key)
            number = (number ^ ch) * 1099511628211ull;
        // Keeps the low bit set, so the six bytes sent are never all zero.
        number |= 1;
    }
    std::array<std::uint8_t, 8> code{};
    code[0] = 0x01;
    // Only the low 48 bits are sent, lowest byte first: 0x123456 becomes 56 34 12 00 00 00.
    for (int i = 0; i < 6; ++i)
        code[std::size_t(1 + i)] = static_cast<std::uint8_t>(number >> (8 * i));
    code[7] = romCrc8(code.data(), 7);
    return code;
}

std::uint8_t Controller::readIdByte()
{
    // A 6 in register 3 reads the controller's own device; any other value reads the one last
    // selected over the pod line. With none selected, or an absent device, the result is 0xFF.
    const int d = written_[3] == 6 ? int(IdDevice::Controller) : idSelected_;
    if (d < 0 || config_.idAbsent[d])
        return 0xFF;
    if (idLateLeft_ > 0) {
        // A late read does not move the pointer, so with two late reads the third read still gets
        // byte 0.
        --idLateLeft_;
        return 0xFF; // not ready yet
    }
    if (idPointer_ >= 8)
        return 0xFF;
    std::uint8_t b = romCode(IdDevice(d))[std::size_t(idPointer_)];
    // Flips one bit of the byte as read, after the CRC was computed, so the reader's CRC check
    // fails whichever of the eight bytes is chosen.
    if (config_.idFaults[d].badByte == idPointer_)
        b ^= 0x40;
    ++idPointer_;
    return b;
}

// ---- clock -------------------------------------------------------------------------------------

double Controller::clockKHz() const
{
    const unsigned divider = written_[6];
    const unsigned range = written_[7];
    if (config_.type == ControllerType::QV5820) {
        // Range 7 is a fixed 100 kHz; below it each step halves the clock. Divider 156 with range
        // 0 gives 100 * (256 - 156) = 10000 kHz.
        const unsigned r = range & 7;
        if (r == 7)
            return 100.0;
        return 100.0 * (256.0 - divider) / double(1u << r);
    }
    // Code 15 falls back to its low three bits and so acts as 7. Divider 99 gives 20000 kHz with
    // code 0 and 156.25 kHz with code 15.
    const unsigned code = (range & 15) < 15 ? (range & 15) : (range & 7);
    return (divider + 1.0) * 200.0 / double(1u << code);
}

// ---- network parameters and updates ------------------------------------------------------------

bool Controller::parameterBlock(std::uint8_t block[12])
{
    // The block holds the operation at byte 0, the parameter at 2 and two 32-bit values at 4 and
    // 8. A read fills the values in place; a parameter without a second value gets zero there.
    const std::uint16_t op = getU16(block);
    const std::uint16_t parameter = getU16(block + 2);
    NetworkSettings& n = config_.network;
    if (op == 0x4000) {
        const std::uint32_t value = getU32(block + 4);
        switch (parameter) {
        case 4: n.macFirst = value; n.macSecond = getU32(block + 8); return true;
        case 8: n.ipAddress = value; return true;
        case 16: n.dhcp = value; return true;
        default: return false; // versions cannot be set
        }
    }
    if (op == 0x2000) {
        std::uint32_t first = 0, second = 0;
        switch (parameter) {
        case 1: first = n.fpgaVersion; break;
        case 2: first = n.firmwareVersion; break;
        case 4: first = n.macFirst; second = n.macSecond; break;
        case 8: first = n.ipAddress; break;
        case 16: first = n.dhcp; break;
        default: return false;
        }
        putU32(block + 4, first);
        putU32(block + 8, second);
        return true;
    }
    return false;
}

bool Controller::fireWireParameter(bool set, const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                                   std::uint32_t outSize, std::uint32_t* produced)
{
    if (inSize < 12)
        return false;
    const std::uint16_t op = getU16(in);
    const std::uint16_t code = getU16(in + 2);
    const std::uint32_t length = getU32(in + 4);
    struct Item {
        std::uint16_t code;
        std::uint32_t length;
    };
    static const Item items[] = {{0x400, 2}, {0x402, 2}, {0x404, 6}, {0x410, 4}, {0x414, 1}};
    const Item* item = nullptr;
    for (const Item& i : items)
        if (i.code == code)
            item = &i;
    // The length must match the item exactly, and it is tested before the sum 12 + length, so a
    // huge announced length cannot wrap around.
    if (!item || length != item->length || inSize < 12 + length || op != (set ? 0x4000 : 0x2000))
        return false;
    NetworkSettings& n = config_.network;
    // Zeroed and larger than the longest item, so a 1-byte value can be read as a 32-bit one with
    // its upper bytes zero.
    std::uint8_t payload[8] = {};
    if (set) {
        std::memcpy(payload, in + 12, length);
        const std::uint32_t value = getU32(payload);
        switch (code) {
        case 0x404: n.macFirst = value; n.macSecond = getU16(payload + 4); return true;
        case 0x410: n.ipAddress = value; return true;
        case 0x414: n.dhcp = payload[0]; return true;
        default: return false;
        }
    }
    if (!out || outSize < 12 + length)
        return false;
    switch (code) {
    case 0x400: putU32(payload, n.fpgaVersion & 0xFFFF); break;
    case 0x402: putU32(payload, n.firmwareVersion & 0xFFFF); break;
    case 0x404: putU32(payload, n.macFirst); putU16(payload + 4, static_cast<std::uint16_t>(n.macSecond)); break;
    case 0x410: putU32(payload, n.ipAddress); break;
    case 0x414: payload[0] = static_cast<std::uint8_t>(n.dhcp); break;
    }
    // The request header is echoed before the value. memmove allows input and output to be the
    // same buffer; the payload has already been built apart from both.
    std::memmove(out, in, 12);
    std::memcpy(out + 12, payload, length);
    *produced = 12 + length;
    return true;
}

namespace {
// Image bytes held by the updates of every controller of the process, and their bound.
std::atomic<std::uint64_t> g_updateImageBytes{0};
std::atomic<std::uint64_t> g_updateImageLimit{kMaxUpdateImages};
// The controllers whose images count, under their lock, and the running number of their updates
// (made on first use and never destroyed: a controller may begin or end among the other statics).
struct Controllers {
    std::mutex mutex;
    std::vector<Controller*> list;
    std::uint64_t updateSerial = 0;
};
Controllers& controllers()
{
    static Controllers* all = new Controllers;
    return *all;
}
} // namespace

// Adding twice or removing an absent controller does nothing. A controller must be taken off the
// list before it ends, because beginUpdate() follows these pointers to find images to drop.
void Controller::keepTrack(Controller* controller, bool alive)
{
    Controllers& all = controllers();
    std::lock_guard<std::mutex> lock(all.mutex);
    const auto at = std::find(all.list.begin(), all.list.end(), controller);
    if (alive && at == all.list.end())
        all.list.push_back(controller);
    else if (!alive && at != all.list.end())
        all.list.erase(at);
}

std::uint64_t updateImageLimit()
{
    return g_updateImageLimit;
}

// Lowering the limit frees nothing by itself; images are dropped when the next update begins.
void setUpdateImageLimit(std::uint64_t bytes)
{
    g_updateImageLimit = bytes;
}

void Controller::dropUpdateImage(UpdateRecord& u)
{
    g_updateImageBytes -= u.image.size();
    // Swapping with an empty vector releases the memory, which clear() would not. The record
    // itself stays, with its length, CRC and status.
    std::vector<std::uint8_t>().swap(u.image);
    u.imageKept = false;
}

void Controller::interruptUpdates()
{
    // The mutex is not recursive, so beginUpdate() has to call this before it takes the lock
    // itself.
    std::lock_guard<std::mutex> lock(controllers().mutex);
    for (UpdateRecord& u : updates_) {
        if (u.complete || u.interrupted)
            continue;
        u.interrupted = true;
        dropUpdateImage(u);
    }
}

UpdateRecord& Controller::beginUpdate(Transport transport, const std::uint8_t header[12])
{
    // An earlier update that never got its last byte never will: its image is no longer kept.
    interruptUpdates();
    UpdateRecord u;
    u.transport = transport;
    // Header layout: target at byte 2, image length at 4, CRC at 8 and one option byte each at 10
    // and 11.
    u.target = getU16(header + 2);
    u.length = getU32(header + 4);
    u.crc = getU16(header + 8);
    u.option1 = header[10];
    u.option2 = header[11];
    const std::uint64_t limit = g_updateImageLimit;
    Controllers& all = controllers();
    std::lock_guard<std::mutex> lock(all.mutex);
    // Numbered across all controllers, so that the serials tell which image is oldest whoever
    // holds it.
    u.serial = ++all.updateSerial;
    if (u.length > limit) {
        u.imageKept = false; // refused: nothing of it is kept, and it is answered as a wrong length
    } else {
        // The oldest complete images first, of whichever controller holds them: one controller's
        // past updates never leave another without room.
        while (g_updateImageBytes + u.length > limit) {
            UpdateRecord* oldest = nullptr;
            for (Controller* c : all.list)
                for (UpdateRecord& old : c->updates_)
                    if (old.complete && !old.image.empty() && (!oldest || old.serial < oldest->serial))
                        oldest = &old;
            // What remains belongs to updates still arriving, which are not dropped. The new
            // update is then recorded without its image and ends with status 1.
            if (!oldest)
                break;
            // Dropping a finished image does not alter its result, since finishUpdate() leaves
            // complete records alone.
            dropUpdateImage(*oldest);
        }
        u.imageKept = g_updateImageBytes + u.length <= limit;
    }
    updates_.push_back(std::move(u));
    return updates_.back();
}

void Controller::appendUpdateImage(UpdateRecord& u, const std::uint8_t* data, std::size_t count)
{
    if (!u.imageKept)
        return;
    // Never more than announced: the rest would be a wrong length anyway.
    const std::size_t room = u.length > u.image.size() ? u.length - u.image.size() : 0;
    // With 10 bytes announced, 8 held and 5 arriving, 2 are kept and the update is marked as
    // overrun.
    const std::size_t n = std::min(room, count);
    u.image.insert(u.image.end(), data, data + n);
    g_updateImageBytes += n;
    if (n < count)
        u.overrun = true;
}

// Settles the status once; later calls keep it. Status 1 means a wrong length or an image not
// kept, 2 a wrong CRC, otherwise the configured status applies. The length is tested first, so the
// CRC is only computed over a full image.
void Controller::finishUpdate(UpdateRecord& u)
{
    if (u.complete)
        return;
    u.complete = true;
    if (!u.imageKept || u.overrun || u.image.size() != u.length)
        u.status = 1;
    else if (imageCrc16(u.image.data(), u.image.size()) != u.crc)
        u.status = 2;
    else
        u.status = config_.updateStatus;
}

} // namespace controllersim

namespace controllersim {

bool Simulator::parameterRequest(Controller& c, std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize,
                                 std::uint8_t* out, std::uint32_t outSize, std::uint32_t* produced)
{
    constexpr std::uint32_t kSendBlock = 0x9C406440;
    constexpr std::uint32_t kExchangeBlock = 0x9C406444;
    constexpr std::uint32_t kImageChunk = 0x9C406448;
    const Transport transport = c.config().transport;
    // Serves USB and FireWire controllers only; a QV5820 is refused on either.
    if (c.config().type == ControllerType::QV5820 || (transport != Transport::Usb && transport != Transport::FireWire))
        return false;
    if (transport == Transport::FireWire) {
        if (code == kSendBlock) {
            // The record is complete from the start and has no image, so it is neither interrupted
            // nor considered when room is needed.
            if (in && inSize == 12 && std::all_of(in, in + 12, [](std::uint8_t b) { return b == 0; })) {
                UpdateRecord u; // the update request of the FireWire driver: a block of zeros
                u.transport = Transport::FireWire;
                u.complete = true;
                c.updates_.push_back(std::move(u));
                return true;
            }
            return in && c.fireWireParameter(true, in, inSize, nullptr, 0, produced);
        }
        if (code == kExchangeBlock)
            return in && c.fireWireParameter(false, in, inSize, out, outSize, produced);
        return false;
    }
    // Requests are worked on in a copy, so the caller's input stays unchanged and the output is
    // written only on success.
    std::uint8_t block[12] = {};
    switch (code) {
    case kSendBlock:
        if (!in || inSize < 12)
            return false;
        // Starts the USB update sequence: this header, then image chunks, then an exchange with no
        // input that fetches the status.
        if (getU16(in) == 0x8000) {
            c.beginUpdate(Transport::Usb, in);
            return true;
        }
        std::memcpy(block, in, 12);
        return getU16(block) == 0x4000 && c.parameterBlock(block);
    case kExchangeBlock:
        if (!out || outSize < 12)
            return false;
        if (inSize == 0) { // the status of the update just sent
            if (c.updates_.empty() || c.updates_.back().transport != Transport::Usb)
                return false;
            UpdateRecord& u = c.updates_.back();
            // Asking for the status is what ends the update, so an image still short at this point
            // gets status 1. Asking again returns the same status.
            c.finishUpdate(u);
            putU16(block, 0x8000);
            putU16(block + 2, u.target);
            putU32(block + 4, u.status);
        } else {
            if (!in || inSize < 12)
                return false;
            std::memcpy(block, in, 12);
            if (getU16(block) != 0x2000 || !c.parameterBlock(block))
                return false;
        }
        std::memcpy(out, block, 12);
        *produced = 12;
        return true;
    case kImageChunk: {
        if (!in || inSize < 12 || c.updates_.empty() || c.updates_.back().complete
            || c.updates_.back().transport != Transport::Usb)
            return false;
        const std::uint32_t count = getU32(in + 8);
        // The data starts at byte 12 and four more bytes must follow it, so 512 image bytes need
        // an input of at least 528. The 64-bit sum keeps a huge count from wrapping past the
        // check.
        if (std::uint64_t(count) + 16 > inSize)
            return false;
        UpdateRecord& u = c.updates_.back();
        c.appendUpdateImage(u, in + 12, count);
        // Counts each accepted chunk, including those whose bytes are not kept.
        ++u.chunks;
        return true;
    }
    default:
        return false;
    }
}

} // namespace controllersim
