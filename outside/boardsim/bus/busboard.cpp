// Bus devices on the board's nets: attaching them, telling them the changes of their nets, taking
// their drives into the electrical model, and the VCD trace of chosen nets.
#include "busstate.h"
#include "i2c.h"
#include "spi.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace boardsim {

// Checks everything before touching the board, so a false return changes nothing; the device was
// handed over either way and is destroyed. nets holds one net number per line, in the device's own
// line order. An empty name skips the duplicate check, so several unnamed devices can coexist, and
// busDevice() does not find them.
bool Board::attachBusDevice(const std::string &name, std::unique_ptr<BusDevice> device, const std::vector<int> &nets)
{
    if (!device || nets.size() != device->lineCount() || (!name.empty() && busDevice(name)))
        return false;
    for (int net : nets)
        if (net < 0 || net >= netCount())
            return false;
    if (!bus_)
        bus_ = std::make_unique<BusState>();
    // The log is a member of the heap-allocated BusState, so this address stays the same while the
    // devices vector grows.
    device->setTransferLog(&bus_->transferLog);
    // The empty `seen` marks a device that settleBus() has yet to give its starting levels. Drives
    // start at -1, so a first answer other than -1 counts as a change.
    bus_->devices.push_back({name, std::move(device), nets, {}, std::vector<int>(nets.size(), -1)});
    // settleBus() looks up netNode_ by net number, so it needs an entry there for each net.
    if (netNode_.size() == nets_.size()) // not while the board file is still being read
        settleBus();
    return true;
}

namespace {
// Base 0 takes the base from the prefix: "0x50" is 80, "010" is 8 and "80" is 80. On failure
// `value` is left alone.
bool number(const std::string &text, uint64_t max, uint64_t &value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // errno catches overflow and *end catches trailing characters, as in "12k". The minus sign
    // needs its own test because strtoull accepts it and negates: "-18446744073709551615" would
    // come back as 1, within the limit.
    if (errno || *end || text[0] == '-' || v > max)
        return false;
    value = v;
    return true;
}
} // namespace

// i2c NAME SCLNET SDANET [address A] [tenbit] [size N] [wordbytes 1|2] [page N]: an I2C EEPROM on
// the two nets; the first device on a pair of nets brings the bus monitor of that pair along.
bool Board::busLine(const std::vector<std::string> &w, std::string *error)
{
    // Writes through `error` without a test, so the caller must pass a valid pointer; the same
    // holds for spiLine().
    auto bad = [&](const std::string &why) {
        *error = why;
        return false;
    };
    if (w[0] == "spi")
        return spiLine(w, error);
    if (w.size() < 4)
        return bad("'i2c NAME SCLNET SDANET [address A] [tenbit] [size N] [wordbytes 1|2] [page N]' expected");
    const int scl = findNet(w[2]), sda = findNet(w[3]);
    if (scl < 0 || sda < 0)
        return bad("unknown net '" + (scl < 0 ? w[2] : w[3]) + "'");
    if (scl == sda)
        return bad("SCL and SDA must be two nets");
    if (busDevice(w[1]))
        return bad("a bus device '" + w[1] + "' exists already");
    I2cEeprom::Config c;
    // Range-checked only after the loop, because "tenbit" may follow the address: "address 0x150
    // tenbit" is accepted, while 0x150 alone exceeds 0x7F.
    uint64_t address = c.address;
    std::string addressText = "0x50";
    for (size_t i = 4; i < w.size(); ++i) {
        uint64_t v = 0;
        // Guards each look at w[i + 1]. An option whose value is missing or out of range matches
        // no branch and ends in the error at the bottom, named by its option word.
        const bool hasValue = i + 1 < w.size();
        if (w[i] == "tenbit") {
            c.tenBit = true;
        } else if (w[i] == "address" && hasValue && number(w[i + 1], 0x3FF, v)) {
            address = v;
            addressText = w[++i];
        } else if (w[i] == "size" && hasValue && number(w[i + 1], 1u << 24, v) && v > 0) {
            c.size = static_cast<uint32_t>(v);
            ++i;
        } else if (w[i] == "wordbytes" && hasValue && (w[i + 1] == "1" || w[i + 1] == "2")) {
            c.wordAddressBytes = w[i + 1] == "1" ? 1 : 2;
            ++i;
        } else if (w[i] == "page" && hasValue && number(w[i + 1], 1u << 16, v) && v > 0) {
            c.pageSize = static_cast<uint32_t>(v);
            ++i;
        } else {
            return bad("bad i2c option '" + w[i] + "' (address A, tenbit, size N, wordbytes 1|2, page N)");
        }
    }
    if (address > (c.tenBit ? 0x3FFu : 0x7Fu))
        return bad("I2C address " + addressText + " out of range");
    c.address = static_cast<uint16_t>(address);
    // A monitor counts only if its nets are the same two in the same order. It is attached ahead
    // of the EEPROM, so it comes earlier in the device list and is told of each change first.
    bool monitored = false;
    if (bus_)
        for (const auto &a : bus_->devices)
            monitored = monitored || (a.nets == std::vector<int>{scl, sda} && dynamic_cast<I2cMonitor *>(a.device.get()));
    if (!monitored)
        attachBusDevice("", std::make_unique<I2cMonitor>(), {scl, sda});
    attachBusDevice(w[1], std::make_unique<I2cEeprom>(c), {scl, sda});
    return true;
}

// spi NAME SCKNET MOSINET MISONET SSNET [mode 0-3] [cshigh] [lsb] [id HEX] [size N]
// spi NAME SCKNET DATANET SSNET threewire [...]: an SPI flash on the nets.
bool Board::spiLine(const std::vector<std::string> &w, std::string *error)
{
    auto bad = [&](const std::string &why) {
        *error = why;
        return false;
    };
    const char *usage = "'spi NAME SCKNET MOSINET MISONET SSNET [mode 0-3] [cshigh] [lsb] [id HEX] [size N]' or "
                        "'spi NAME SCKNET DATANET SSNET threewire ...' expected";
    // These words end the list of nets, so a net with one of these names cannot be used on an spi
    // line.
    auto option = [](const std::string &word) {
        return word == "mode" || word == "cshigh" || word == "lsb" || word == "id" || word == "size" || word == "threewire";
    };
    std::vector<int> nets;
    size_t i = 2;
    for (; i < w.size() && !option(w[i]); ++i) {
        const int net = findNet(w[i]);
        if (net < 0)
            return bad("unknown net '" + w[i] + "'");
        nets.push_back(net);
    }
    SpiFlash::Config c;
    for (; i < w.size(); ++i) {
        uint64_t v = 0;
        const bool hasValue = i + 1 < w.size();
        if (w[i] == "mode" && hasValue && number(w[i + 1], 3, v)) {
            c.mode = static_cast<int>(v);
            ++i;
        } else if (w[i] == "cshigh") {
            c.csActiveHigh = true;
        } else if (w[i] == "lsb") {
            c.lsbFirst = true;
        } else if (w[i] == "threewire") {
            c.threeWire = true;
        } else if (w[i] == "id" && hasValue && number(w[i + 1], 0xFFFFFF, v)) {
            c.id = static_cast<uint32_t>(v);
            ++i;
        } else if (w[i] == "size" && hasValue && number(w[i + 1], 1u << 24, v) && v >= 4096) {
            c.size = static_cast<uint32_t>(v);
            ++i;
        } else {
            return bad("bad spi option '" + w[i] + "' (mode 0-3, cshigh, lsb, id HEX, size N of at least 4096)");
        }
    }
    // Checked after the options because "threewire" decides between three and four nets. Since
    // nets are read from index 2, passing this also proves that w[1], the name, exists.
    if (nets.size() != (c.threeWire ? 3u : 4u))
        return bad(usage);
    for (size_t a = 0; a < nets.size(); ++a)
        for (size_t b = a + 1; b < nets.size(); ++b)
            if (nets[a] == nets[b])
                return bad("the lines of an SPI device must be different nets");
    if (busDevice(w[1]))
        return bad("a bus device '" + w[1] + "' exists already");
    attachBusDevice(w[1], std::make_unique<SpiFlash>(c), nets);
    return true;
}

// i2chold NAME: the I2C slave holds SDA low as if stopped in the middle of a byte it sends.
bool Board::busFault(const std::vector<std::string> &w, Fault &fault, std::string *error, bool apply)
{
    // The cast gives null both for an unknown name and for a device of another type, so the two
    // share one message.
    auto *slave = w.size() == 2 ? dynamic_cast<I2cEeprom *>(busDevice(w[1])) : nullptr;
    if (!slave) {
        if (error)
            *error = w.size() == 2 ? "'" + w[1] + "' is no I2C device" : "'i2chold DEVICE' expected";
        return false;
    }
    // Set even when `apply` is false: such a call checks the line and fills in the fault without
    // disturbing the device.
    fault.kind = FaultKind::BusHold;
    if (apply)
        slave->holdSdaLow();
    return true;
}

// Goes through every I2C EEPROM, held or not. settleBus() is not called here, so a changed drive
// reaches the nets when it next runs.
void Board::clearBusFaults()
{
    if (bus_)
        for (auto &a : bus_->devices)
            if (auto *slave = dynamic_cast<I2cEeprom *>(a.device.get()))
                slave->releaseSda();
}

BusDevice *Board::busDevice(std::string_view name)
{
    if (bus_)
        for (auto &a : bus_->devices)
            if (!a.name.empty() && a.name == name)
                return a.device.get();
    return nullptr;
}

// Refers to the live log, which later transfers and clearTransferLog() change. The static empty
// list keeps the reference valid on a board without bus state.
const std::vector<std::string> &Board::transferLog() const
{
    static const std::vector<std::string> none;
    return bus_ ? bus_->transferLog : none;
}

void Board::clearTransferLog()
{
    if (bus_)
        bus_->transferLog.clear();
}

// Brings nets and devices to a common state by repeated rounds: resolve levels, report changes,
// collect drives. A call arriving while the loop runs returns at once, as `settling` is set.
void Board::settleBus()
{
    if (!bus_ || bus_->settling)
        return;
    BusState &b = *bus_;
    b.settling = true;
    // Each round is one board update: the devices see what changed, then their answers go into
    // the model. A device that keeps answering a change with another (an oscillation) is cut off
    // after a bounded number of rounds.
    for (int round = 0; round < 64; ++round) {
        if (dirty_)
            resolve();
        // Traced after resolving and before the devices react, so each round that changes a traced
        // net gets its own time step.
        traceStep(false);
        for (auto &a : b.devices) {
            // First contact: the device gets all its levels in one call instead of a series of
            // changes.
            if (a.seen.empty()) {
                for (int net : a.nets)
                    a.seen.push_back(nodeLevel_[netNode_[static_cast<size_t>(net)]]);
                a.device->linesChanged(a.seen.data());
                continue;
            }
            // Lines that change in the same round are reported one by one, in line order. With
            // nets {SCL, SDA}, a fall of both from 1,1 is told as 0,1 and then 0,0, so SDA does
            // not appear to fall while SCL is high, which would be an I2C START.
            for (size_t i = 0; i < a.nets.size(); ++i) {
                const int level = nodeLevel_[netNode_[static_cast<size_t>(a.nets[i])]];
                if (level != a.seen[i]) {
                    a.seen[i] = level;
                    a.device->linesChanged(a.seen.data());
                }
            }
        }
        bool changed = false;
        for (auto &a : b.devices)
            for (size_t i = 0; i < a.drives.size(); ++i) {
                // Drives are polled only after all devices have seen this round's levels, so no
                // device's answer reaches another before the next round. Polling also picks up a
                // drive that changed without any net changing.
                const int drive = a.device->lineDrive(i);
                if (drive != a.drives[i]) {
                    a.drives[i] = drive;
                    changed = true;
                }
            }
        if (!changed)
            break;
        // Also set in the last round, so the drives of a cut-off oscillation are still resolved
        // later.
        dirty_ = true;
    }
    b.settling = false;
}

// Needs bus_ to exist. With `force` a time step is written even if no traced net changed.
void Board::traceStep(bool force)
{
    BusState &b = *bus_;
    if (!b.vcd)
        return;
    std::string changes;
    for (size_t i = 0; i < b.traceNets.size(); ++i) {
        const int level = netLevel(b.traceNets[i]);
        if (level != b.traceSeen[i]) {
            b.traceSeen[i] = level;
            // A value change is the level followed by the net's one-character identifier: level 1
            // on the third net gives "1#".
            changes += std::to_string(level) + static_cast<char>('!' + i) + "\n";
        }
    }
    if (changes.empty() && !force)
        return;
    // Time counts the steps written, not real time; a round without traced changes takes none.
    std::fprintf(b.vcd, "#%llu\n%s", static_cast<unsigned long long>(++b.time), changes.c_str());
}

// Ends a running trace first, so a request that then fails leaves no trace running. An empty path
// only stops the trace.
bool Board::traceVcd(const std::string &path, const std::vector<std::string> &nets, std::string *error)
{
    auto bad = [&](const std::string &why) {
        if (error)
            *error = why;
        return false;
    };
    // Made even for a board without bus devices, because settleBus() returns early without it and
    // would trace nothing.
    if (!bus_)
        bus_ = std::make_unique<BusState>();
    BusState &b = *bus_;
    if (b.vcd) {
        // One more time step, so that the last levels last one step in the trace.
        traceStep(true);
        std::fclose(b.vcd);
        b.vcd = nullptr;
    }
    if (path.empty())
        return true;
    std::vector<int> ids;
    for (const std::string &n : nets) {
        const int id = findNet(n);
        if (id < 0)
            return bad("unknown net '" + n + "'");
        ids.push_back(id);
    }
    // Identifiers are single characters from '!' (33) on, so the 90th net gets 'z' (122). Nets are
    // checked before the file is opened, so a bad request does not truncate an existing one.
    if (ids.empty() || ids.size() > 90)
        return bad("1 to 90 nets expected");
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return bad("cannot write '" + path + "': " + std::strerror(errno));
    std::fprintf(f, "$timescale 1 us $end\n$scope module board $end\n");
    for (size_t i = 0; i < ids.size(); ++i)
        std::fprintf(f, "$var wire 1 %c %s $end\n", static_cast<char>('!' + i), nets[i].c_str());
    std::fprintf(f, "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
    b.traceNets = ids;
    // Runs parallel to traceNets and holds the levels last written, which traceStep() compares
    // against.
    b.traceSeen.clear();
    for (size_t i = 0; i < ids.size(); ++i) {
        const int level = netLevel(ids[i]);
        b.traceSeen.push_back(level);
        std::fprintf(f, "%d%c\n", level, static_cast<char>('!' + i));
    }
    std::fprintf(f, "$end\n");
    // Turns traceStep() on, once the header and starting levels are written. Time 0 matches the
    // "#0" above, so the next step is "#1".
    b.vcd = f;
    b.time = 0;
    return true;
}

} // namespace boardsim
