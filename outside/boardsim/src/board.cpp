// The board: its file, its devices built from BSDL descriptions, its nets and faults, and the
// electrical model that turns the drivers on each net into the level its pins see.
#include <boardsim/board.h>

#include "../debug/arm7.h"
#include "../debug/arm9.h"
#include "../debug/boardline.h"
#include "../debug/cerberus.h"
#include "../debug/cortexar.h"
#include "../debug/cortexm.h"
#include "../debug/ejtag.h"
#include "../debug/emulation.h"
#include "../debug/interfacemodules.h"
#include "../debug/microcontrollers.h"
#include "../debug/translator.h"
#include "../debug/xscale.h"
#include "../bus/busstate.h"

#include <qvplatform/fileidentity.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

namespace boardsim {

namespace {

// Parses a board description line by line into TAPs, devices, nets and attached models, then
// computes the 0 or 1 that each device pin sees. The loader applies device-side lines at once but
// holds net, bus and fault lines back until the terminals are numbered, then runs them in three
// passes. rebuildNodes() merges nets into electrical nodes and must follow a change of shorts,
// opens or stuck levels; resolve() then fills in the levels. dirty_ links the two: changes raise
// it, and the level queries resolve only while it is set. Faults are written into the nets,
// devices and flashes themselves, so clearFaults() undoes them there.
std::string upperText(std::string_view t)
{
    std::string s(t);
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Device and instruction names are matched through this, so "U1" and "u1" are one device.
bool sameNoCase(std::string_view a, std::string_view b)
{
    return upperText(a) == upperText(b);
}

// Splits at runs of white space. A blank line gives an empty list, which run() and parseFault()
// test for before they look at w[0]. There is no quoting, so a path must not contain blanks.
std::vector<std::string> words(std::string_view line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])))
            ++j;
        if (j > i)
            out.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// ${NAME} in a path is replaced by the environment variable NAME.
bool expandPath(const std::string &in, std::string &out, std::string &error)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        // Only "${" opens a variable; a lone '$' is copied as it stands. The value goes straight
        // to the output and is not scanned again, so a "${" inside it stays literal.
        if (in[i] == '$' && i + 1 < in.size() && in[i + 1] == '{') {
            const size_t close = in.find('}', i + 2);
            if (close == std::string::npos) {
                error = "'}' missing in '" + in + "'";
                return false;
            }
            const std::string name = in.substr(i + 2, close - i - 2);
            const char *value = std::getenv(name.c_str());
            // An unset variable stops the load, whereas one set to an empty text is accepted and
            // adds nothing.
            if (!value) {
                error = "environment variable " + name + " is not set";
                return false;
            }
            out += value;
            // Leaves i on the closing brace; the loop's own ++i steps over it.
            i = close;
            continue;
        }
        out += in[i];
    }
    return true;
}

// Takes the first character as the highest bit and counts everything except '1', an X included, as
// 0. "1X01" runs through 1, 2, 4 and ends at 9. Of a pattern longer than 32 characters the last 32
// remain.
uint32_t patternValue(const std::string &pattern)
{
    uint32_t v = 0;
    for (char c : pattern)
        v = (v << 1) | (c == '1' ? 1u : 0u);
    return v;
}

// Drive is the mode in which resolve() lets the boundary latches reach the nets; a device in HighZ
// or Functional mode adds no drivers there. An instruction not listed here counts as Functional.
PinMode modeOf(const std::string &instruction)
{
    const std::string n = upperText(instruction);
    if (n == "EXTEST" || n == "EXTEST_PULSE" || n == "EXTEST_TRAIN" || n == "CLAMP" || n == "INTEST" || n == "RUNBIST")
        return PinMode::Drive;
    if (n == "HIGHZ")
        return PinMode::HighZ;
    return PinMode::Functional;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Loader

class Board::Loader {
public:
    Loader(Board &b, std::string fileName, std::string baseDir) : b_(b), file_(std::move(fileName)), base_(std::move(baseDir)) {}

    bool run(std::string_view text, std::string *error);

private:
    // Puts the file name and the current line number in front, and returns false so that a handler
    // can end with "return fail(...)". The text waits in error_ until run() copies it to the
    // caller.
    bool fail(const std::string &text)
    {
        error_ = file_ + "(" + std::to_string(line_) + "): " + text;
        return false;
    }
    bool device(const std::vector<std::string> &w);
    bool net(const std::vector<std::string> &w);
    bool nand(const std::vector<std::string> &w);
    bool pmbus(const std::vector<std::string> &w);
    bool processor(const std::vector<std::string> &w);
    bool debug(const std::vector<std::string> &w);
    bool cerberus(Device &device, Processor &core, const std::vector<std::string> &w);
    bool isc(const std::vector<std::string> &w);
    bool multidrop(const std::vector<std::string> &w);
    std::shared_ptr<const bevrik::Device> bsdl(const std::string &path, const std::string &package);

    Board &b_;
    std::string file_, base_, error_;
    // Number of the line being handled. run() sets it back for each deferred line, so that an
    // error names the place where the line was written.
    int line_ = 0;
    // Number of the latest 'tap' line, 0 before the first one; 'device' lines join this TAP.
    int tap_ = 0;
    // Parsed descriptions by path and upper-case package. Several devices of one type share a
    // single read-only description through it.
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const bevrik::Device>> cache_;
};

// isc DEVICE [enable=I] [disable=I] [erase=I] [program=I] [read=I] [address=I] [data=I] [status=I]
//     words=N [addressbits=N | onehot] databits=N [programtime=TCK/US] [erasetime=TCK/US]
//     [readout=reversed] [extrarow=V]
bool Board::Loader::isc(const std::vector<std::string> &w)
{
    if (w.size() < 2)
        return fail("'isc DEVICE words=N addressbits=N databits=N ...' expected");
    Device *d = b_.findDevice(w[1]);
    if (!d)
        return fail("unknown device '" + w[1] + "'");
    if (d->isc_)
        return fail("'isc' for device '" + w[1] + "' is given twice");
    IscRoles roles;
    uint64_t words = 0, addressBits = 0, dataBits = 0;
    IscTiming program, erase;
    IscTraits traits;
    bool oneHot = false;
    // Needs both halves of TCK/US: "100/50" gives tck 100 and microseconds 50, and a text without
    // the slash is refused.
    auto timing = [&](const std::string &v, IscTiming &t) {
        const size_t slash = v.find('/');
        return slash != std::string::npos && parseNumber(v.substr(0, slash), 0xFFFFFFFFu, t.tck) &&
               parseNumber(v.substr(slash + 1), 0xFFFFFFFFu, t.microseconds);
    };
    for (size_t i = 2; i < w.size(); ++i) {
        const size_t eq = w[i].find('=');
        const std::string key = eq == std::string::npos ? w[i] : w[i].substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
        // Starts out as "a value was given", which is the only test the instruction roles get
        // here; the other words replace it with a test of their own.
        bool ok = !value.empty();
        // The one word without a value. It has to leave the loop body here, as the test of ok
        // below would refuse it.
        if (w[i] == "onehot") {
            oneHot = true;
            continue;
        }
        if (key == "enable")
            roles.enable = value;
        else if (key == "disable")
            roles.disable = value;
        else if (key == "erase")
            roles.erase = value;
        else if (key == "program")
            roles.program = value;
        else if (key == "read")
            roles.read = value;
        else if (key == "address")
            roles.address = value;
        else if (key == "data")
            roles.data = value;
        else if (key == "status")
            roles.status = value;
        else if (key == "words")
            ok = parseNumber(value, 1u << 24, words) && words > 0;
        else if (key == "addressbits")
            ok = parseNumber(value, 24, addressBits);
        else if (key == "databits")
            ok = parseNumber(value, 0xFFFFFFFFu, dataBits) && dataBits > 0;
        else if (key == "programtime")
            ok = timing(value, program);
        else if (key == "erasetime")
            ok = timing(value, erase);
        else if (key == "readout")
            ok = (traits.reversedReadout = value == "reversed") || value == "direct";
        else if (key == "extrarow")
            ok = (traits.hasExtraRow = parseNumber(value, ~uint64_t{0}, traits.extraRowKey));
        else
            return fail("unknown ISC word '" + key + "'");
        if (!ok)
            return fail("bad value of '" + key + "'");
    }
    // Both are 0 until given, and a given 0 was refused in the loop, so 0 here means that the word
    // was left out.
    if (!words || !dataBits)
        return fail("'isc' needs words=N and databits=N");
    if (oneHot && addressBits)
        return fail("'isc' takes addressbits=N or onehot, not both");
    // words is at most 2^24 and dataBits is below 2^32, so the 64-bit product stays below 2^56 and
    // cannot wrap before the comparison.
    if (words * dataBits > IscModel::kMaxArrayBits)
        return fail("'isc' array of " + std::to_string(words) + " words of " + std::to_string(dataBits) +
                    " bits is larger than " + std::to_string(IscModel::kMaxArrayBits) + " bits");
    d->isc_ = std::make_unique<IscModel>(roles, static_cast<uint32_t>(words), static_cast<uint32_t>(addressBits),
                                         static_cast<uint32_t>(dataBits), program, erase, oneHot, traits);
    // Seeds the list with the instruction that is current now, since the device was reset in
    // device(), before this model was attached.
    d->loadedNames_.assign(1, d->current().name);
    return true;
}

// Returns the cached description, or parses the file and caches the result. Null means that fail()
// has stored the reason already, so the caller only has to return false. A description with errors
// never enters the cache, so naming it again would parse it again.
std::shared_ptr<const bevrik::Device> Board::Loader::bsdl(const std::string &path, const std::string &package)
{
    auto key = std::make_pair(path, upperText(package));
    auto it = cache_.find(key);
    if (it != cache_.end())
        return it->second;
    // Seen for what it is before the reader opens it: a FIFO would hold the open until a writer
    // comes, a folder would read as nothing.
    if (const std::string why = qvp::inputRefusal(path); why == "not a regular file" || why == "a folder") {
        fail("BSDL file '" + path + "': " + why);
        return nullptr;
    }
    // Any other reason that inputRefusal() gives is not acted on here; parseFile() then reports
    // its own text.
    std::string readError;
    std::shared_ptr<bevrik::Device> d = bevrik::parseFile(path, package, &readError);
    if (!d) {
        fail("BSDL file '" + path + "': " + readError);
        return nullptr;
    }
    if (d->errorCount() > 0) {
        // Reports the first message that is an error and passes over plain warnings before it, as
        // error_ holds one text only.
        for (const bevrik::Message &m : d->messages)
            if (m.error) {
                fail("BSDL file '" + path + "' has errors; line " + std::to_string(m.line) + ": " + m.text);
                break;
            }
        return nullptr;
    }
    cache_.emplace(key, d);
    return d;
}

// Builds one device from its description and appends it to the TAP of the latest 'tap' line. Every
// check that can refuse the line comes before the board is touched, so the second half only fills
// in the Device: terminals, registers, instructions, cells and drivers, and at the end its reset.
bool Board::Loader::device(const std::vector<std::string> &w)
{
    if (tap_ == 0)
        return fail("'device' before the first 'tap'");
    if (w.size() < 3)
        return fail("'device NAME BSDL-FILE' expected");
    const std::string &name = w[1];
    // terminalOf() splits a pin reference at the first of these characters, so a device whose name
    // held one could not be found by it.
    if (name.find_first_of(".@") != std::string::npos)
        return fail("device name '" + name + "' must not hold '.' or '@'");
    if (b_.findDevice(name))
        return fail("device '" + name + "' is given twice");
    std::string path, why;
    if (!expandPath(w[2], path, why))
        return fail(why);
    // A relative path counts from the loader's base folder, which fromFile() sets to the folder of
    // the board file.
    if (!path.empty() && path[0] != '/')
        path = base_ + "/" + path;
    std::string package;
    bool idSet = false, userSet = false;
    uint64_t id = 0, user = 0;
    // Whether the device's TRST pin is on the TAP's TRST line: by default when its BSDL file
    // has a TRST port; "trst" or "notrst" says so for the board (a pin tied off, a port the
    // file leaves out).
    std::optional<bool> followsTrst;
    for (size_t i = 3; i < w.size(); i += 2) {
        if (w[i] == "trst" || w[i] == "notrst") {
            if (followsTrst)
                return fail("'trst' or 'notrst' is given twice for device '" + name + "'");
            followsTrst = w[i] == "trst";
            --i; // a word without a value
            continue;
        }
        if (i + 1 >= w.size())
            return fail("value of '" + w[i] + "' missing");
        if (w[i] == "package")
            package = w[i + 1];
        else if (w[i] == "idcode") {
            if (!parseNumber(w[i + 1], 0xFFFFFFFFu, id))
                return fail("idcode '" + w[i + 1] + "' is not a 32-bit number");
            idSet = true;
        } else if (w[i] == "usercode") {
            if (!parseNumber(w[i + 1], 0xFFFFFFFFu, user))
                return fail("usercode '" + w[i + 1] + "' is not a 32-bit number");
            userSet = true;
        } else
            return fail("unknown device option '" + w[i] + "'");
    }
    auto desc = bsdl(path, package);
    if (!desc)
        return false;

    auto dev = std::unique_ptr<Device>(new Device());
    Device &d = *dev;
    d.name_ = name;
    d.bsdl_ = desc;
    d.board_ = &b_;
    d.tap_ = tap_;
    Tap &tap = *b_.taps_[static_cast<size_t>(tap_ - 1)];
    // Taken before the device is appended, so the first device of a TAP has position 0.
    d.position_ = static_cast<int>(tap.devices_.size());
    // Terminals are numbered across the whole board, one run per device and one number per pin. If
    // the first device has 44 pins, it owns terminals 0 to 43 and the next device's base is 44.
    d.terminalBase_ = b_.terminalCount_;
    b_.terminalCount_ += static_cast<uint32_t>(desc->pins.size());
    d.irCapture_ = BitVector::fromString(desc->instructionCapture);
    d.followsTrst_ = followsTrst ? *followsTrst : desc->trstPin() >= 0;
    d.latches_.resize(static_cast<size_t>(desc->boundaryLength));
    // The latches start from the description's safe values; a safe character other than '1' sets
    // nothing.
    for (const bevrik::Cell &c : desc->cells)
        if (c.safe == '1')
            d.latches_.set(static_cast<size_t>(c.number), true);

    // A register that REGISTER_ACCESS names for several instructions is one register: data
    // shifted in under one of them is read back under another.
    std::map<std::pair<std::string, int>, int> shared;
    for (const bevrik::Instruction &ins : desc->instructions) {
        Device::InstructionRt rt;
        rt.name = ins.name;
        for (const std::string &op : ins.opcodes) {
            // An opcode becomes a value and a mask of the bits that count, because an X matches
            // either level. "01X1" gives value 0101 and mask 1101. The last character is bit 0 in
            // both.
            BitVector value = BitVector::fromString(op);
            BitVector care(op.size());
            for (size_t i = 0; i < op.size(); ++i)
                care.set(i, op[op.size() - 1 - i] != 'X');
            rt.opcodes.emplace_back(std::move(value), std::move(care));
        }
        rt.mode = modeOf(ins.name);
        rt.pulses = sameNoCase(ins.name, "EXTEST_PULSE") || sameNoCase(ins.name, "EXTEST_TRAIN");
        if (ins.registerName == "BOUNDARY") {
            rt.reg = RegisterKind::Boundary;
            rt.length = desc->boundaryLength;
        } else if (ins.registerName == "DEVICE_ID") {
            rt.reg = RegisterKind::DeviceId;
            rt.length = 32;
            // USERCODE uses the same 32-bit register kind as IDCODE; this flag tells the two
            // apart.
            rt.usercode = sameNoCase(ins.name, "USERCODE");
        } else if (ins.registerName != "BYPASS" && !ins.registerName.empty() && ins.registerLength > 0) {
            rt.reg = RegisterKind::Other;
            rt.length = ins.registerLength;
            // emplace leaves an existing entry alone, so a second instruction with the same
            // register name and length gets the first one's index and adds no register. The same
            // name with another length becomes a register of its own.
            auto [at, added] = shared.emplace(std::make_pair(upperText(ins.registerName), ins.registerLength),
                                              static_cast<int>(d.others_.size()));
            rt.otherIndex = at->second;
            if (added)
                d.others_.emplace_back(static_cast<size_t>(ins.registerLength));
            if (!ins.captures.empty())
                rt.captures = BitVector::fromString(ins.captures);
        } // else: BYPASS, or a register of unknown length, which acts as a bypass bit
        // The index is read before the push_back below, so it is the place this instruction is
        // about to take.
        if (sameNoCase(ins.name, "BYPASS"))
            d.bypassIndex_ = static_cast<int>(d.instructions_.size());
        if (sameNoCase(ins.name, "IDCODE"))
            d.idcodeIndex_ = static_cast<int>(d.instructions_.size());
        d.instructions_.push_back(std::move(rt));
    }
    // The description's first pattern is only the default: an idcode on the board line replaces
    // it, and also gives an IDCODE to a device whose description has none. The user code below
    // follows the same order.
    if (!desc->idcodes.empty()) {
        d.hasIdcode_ = true;
        d.idcode_ = patternValue(desc->idcodes.front());
    }
    if (idSet) {
        d.hasIdcode_ = true;
        d.idcode_ = static_cast<uint32_t>(id);
    }
    if (!desc->usercodes.empty())
        d.usercode_ = patternValue(desc->usercodes.front());
    if (userSet)
        d.usercode_ = static_cast<uint32_t>(user);

    // The AC pins: only their cells send edges under EXTEST_PULSE and EXTEST_TRAIN.
    std::set<int> acPins;
    for (const bevrik::PinBehavior &behavior : desc->pinBehaviors)
        for (const bevrik::AcPin &pin : behavior.pins)
            acPins.insert(pin.pin);
    for (const bevrik::Cell &c : desc->cells) {
        if (c.pin < 0)
            continue;
        const uint32_t terminal = d.terminalBase_ + static_cast<uint32_t>(c.pin);
        using F = bevrik::CellFunction;
        // A Bidir cell passes both this test and the next, so it samples its pin and drives it as
        // well.
        const bool observes = c.function == F::Input || c.function == F::Clock || c.function == F::ObserveOnly ||
                              c.function == F::BidirIn || c.function == F::Bidir;
        const bool drives = c.function == F::Output2 || c.function == F::Output3 || c.function == F::BidirOut ||
                            c.function == F::Bidir;
        if (observes)
            d.inputs_.push_back({static_cast<uint32_t>(c.number), terminal});
        if (drives) {
            // Level left on the pin when the control cell switches this driver off; resolve()
            // counts it among the weak drivers. -1 means that a disabled driver leaves nothing
            // behind.
            int8_t weak = -1;
            if (c.disableResult == bevrik::DisableResult::Weak0 || c.disableResult == bevrik::DisableResult::Pull0)
                weak = 0;
            else if (c.disableResult == bevrik::DisableResult::Weak1 || c.disableResult == bevrik::DisableResult::Pull1)
                weak = 1;
            Device::Driver drv{static_cast<uint32_t>(c.number), c.controlCell, c.disableValue == '1', terminal, weak};
            // Marks the cells whose edges passEdges() sends across capacitors: the pin is listed
            // as an AC pin, or the cell type has at least one character after the prefix AC_.
            drv.ac = acPins.count(c.pin) != 0 || (c.cellType.size() > 3 && sameNoCase(c.cellType.substr(0, 3), "AC_"));
            d.drivers_.push_back(drv);
        }
    }
    // A differential pair (PORT_GROUPING) whose N leg has no driving cell of its own: the P leg's
    // cells drive N with the complement.
    for (const bevrik::DifferentialPair &pair : desc->differentialPairs) {
        const uint32_t p = d.terminalBase_ + static_cast<uint32_t>(pair.positive);
        const uint32_t n = d.terminalBase_ + static_cast<uint32_t>(pair.negative);
        bool nDriven = false;
        for (const Device::Driver &drv : d.drivers_)
            nDriven = nDriven || drv.terminal == n;
        if (nDriven)
            continue;
        // The count is fixed first because the loop appends to the vector it walks; otherwise it
        // would visit its own additions. The complement is a copy for a similar reason, since
        // push_back may move the elements.
        const size_t count = d.drivers_.size();
        for (size_t i = 0; i < count; ++i)
            if (d.drivers_[i].terminal == p) {
                Device::Driver complement = d.drivers_[i];
                complement.terminal = n;
                complement.invert = true;
                d.drivers_.push_back(complement);
            }
    }
    d.reset();
    // The TAP keeps a plain pointer while devices_ owns the object. Moving the unique_ptr does not
    // move the Device itself, so the pointer stays valid.
    tap.devices_.push_back(&d);
    b_.devices_.push_back(std::move(dev));
    return true;
}

// Runs in pass 0, once terminalNet_ has its size. A pin can be on one net only, and the net joins
// the table and the name index at the very end. A line refused halfway leaves pins marked, but the
// load ends there and fromText() drops the board.
bool Board::Loader::net(const std::vector<std::string> &w)
{
    if (w.size() < 2)
        return fail("'net NAME PIN ...' expected");
    if (b_.findNet(w[1]) >= 0)
        return fail("net '" + w[1] + "' is given twice");
    Net n;
    n.name = w[1];
    const int index = static_cast<int>(b_.nets_.size());
    for (size_t i = 2; i < w.size(); ++i) {
        // The pull words may stand anywhere among the pins, and the last one counts. A 'pull' line
        // for this net replaces either, as it is handled in a later pass.
        if (w[i] == "pullup") {
            n.pull = 1;
            continue;
        }
        if (w[i] == "pulldown") {
            n.pull = 0;
            continue;
        }
        std::string why;
        const int t = b_.terminalOf(w[i], &why);
        if (t < 0)
            return fail(why);
        // A pin is marked with this net's index before the net is added, so a pin named twice
        // in this one line (by the same spelling, or by its name and by its number) finds the
        // index of a net not yet in the table.
        const int on = b_.terminalNet_[static_cast<size_t>(t)];
        if (on == index)
            return fail("pin " + w[i] + " is named twice on net '" + n.name + "'");
        if (on >= 0)
            return fail("pin " + w[i] + " is already on net '" + b_.nets_[static_cast<size_t>(on)].name + "'");
        b_.terminalNet_[static_cast<size_t>(t)] = index;
        n.terminals.push_back(static_cast<uint32_t>(t));
    }
    b_.netIndex_.emplace(n.name, index);
    b_.nets_.push_back(std::move(n));
    return true;
}

// nand TAP DATA SPARE PAGES BLOCKS [id B,B,...] [bad N,N,...]
bool Board::Loader::nand(const std::vector<std::string> &w)
{
    uint64_t tap = 0, data = 0, spare = 0, pages = 0, blocks = 0;
    // The spare size may be 0, the other numbers may not. The upper limits keep each value within
    // the 32-bit fields of the geometry filled in below.
    if (w.size() < 6 || !parseNumber(w[1], 4, tap) || tap == 0 || !parseNumber(w[2], 1u << 30, data) || data == 0 ||
        !parseNumber(w[3], 1u << 20, spare) || !parseNumber(w[4], 1u << 20, pages) || pages == 0 ||
        !parseNumber(w[5], 1u << 24, blocks) || blocks == 0)
        return fail("'nand TAP DATA SPARE PAGES BLOCKS [id B,B,...] [bad N,N,...]' expected");
    // 'nand' lines are applied as they are read, so the TAP must be declared further up in the
    // file.
    if (tap > b_.taps_.size())
        return fail("the board has no TAP " + w[1]);
    // Grows only as far as this TAP needs. A flash on TAP 3 alone leaves two null slots before it,
    // which nand() hands out as null and clearFaults() skips.
    if (b_.nands_.size() < tap)
        b_.nands_.resize(tap);
    if (b_.nands_[tap - 1])
        return fail("TAP " + w[1] + " has a NAND flash already");
    // Reads numbers separated by commas, each checked against max. For "1,2" the items start at 0
    // and 2, then pos becomes 4 and passes the size of 3, which ends the loop. An empty item, as
    // after a trailing comma, goes to parseNumber like any other.
    auto list = [&](const std::string &text, uint64_t max, std::vector<uint64_t> &out) {
        size_t pos = 0;
        while (pos <= text.size()) {
            size_t comma = text.find(',', pos);
            if (comma == std::string::npos)
                comma = text.size();
            uint64_t v = 0;
            if (!parseNumber(text.substr(pos, comma - pos), max, v))
                return false;
            out.push_back(v);
            pos = comma + 1;
        }
        return true;
    };
    std::vector<uint64_t> id, bad;
    for (size_t i = 6; i < w.size(); i += 2) {
        if (i + 1 >= w.size() || (w[i] != "id" && w[i] != "bad"))
            return fail("unknown NAND option '" + w[i] + "' (id, bad)");
        // An ID byte may go up to 0xFF and a bad block number up to the last block, blocks - 1. An
        // option given twice adds to its list.
        if (!list(w[i + 1], w[i] == "id" ? 0xFF : blocks - 1, w[i] == "id" ? id : bad))
            return fail("bad NAND " + w[i] + " list '" + w[i + 1] + "'");
    }
    NandGeometry g;
    g.pageData = static_cast<uint32_t>(data);
    g.pageSpare = static_cast<uint32_t>(spare);
    g.pagesPerBlock = static_cast<uint32_t>(pages);
    g.blocks = static_cast<uint32_t>(blocks);
    auto flash = std::make_unique<NandFlash>(g, std::vector<uint8_t>(id.begin(), id.end()));
    for (uint64_t b : bad)
        flash->setBadMark(static_cast<uint32_t>(b), true);
    b_.nands_[tap - 1] = std::move(flash);
    return true;
}

// pmbus TAP ADDRESS [CODE=HEXBYTES ...]
bool Board::Loader::pmbus(const std::vector<std::string> &w)
{
    uint64_t tap = 0, address = 0;
    if (w.size() < 3 || !parseNumber(w[1], 4, tap) || tap == 0 || !parseNumber(w[2], 0x7F, address))
        return fail("'pmbus TAP ADDRESS [CODE=HEXBYTES ...]' expected");
    if (tap > b_.taps_.size())
        return fail("the board has no TAP " + w[1]);
    if (b_.pmbus_.size() < tap)
        b_.pmbus_.resize(tap);
    if (b_.pmbus_[tap - 1])
        return fail("TAP " + w[1] + " has a PMBus device already");
    auto device = std::make_unique<PmbusDevice>(static_cast<uint8_t>(address));
    for (size_t i = 3; i < w.size(); ++i) {
        const size_t eq = w[i].find('=');
        uint64_t code = 0;
        const std::string hex = eq == std::string::npos ? "" : w[i].substr(eq + 1);
        // An odd number of digits is refused here. "CODE=" with nothing after it passes and sets
        // the register to no bytes.
        bool ok = eq != std::string::npos && parseNumber(w[i].substr(0, eq), 0xFF, code) && hex.size() % 2 == 0;
        std::vector<uint8_t> bytes;
        for (size_t k = 0; ok && k < hex.size(); k += 2) {
            uint64_t v = 0;
            // Both characters must be hex digits before the pair goes to parseNumber with 0x in
            // front. Bytes are kept in the order of the text, so "0x8B=1234" stores 0x12 and then
            // 0x34.
            ok = std::isxdigit(static_cast<unsigned char>(hex[k])) && std::isxdigit(static_cast<unsigned char>(hex[k + 1])) &&
                 parseNumber("0x" + hex.substr(k, 2), 0xFF, v);
            bytes.push_back(static_cast<uint8_t>(v));
        }
        if (!ok)
            return fail("bad PMBus register '" + w[i] + "' (CODE=HEXBYTES)");
        device->setRegister(static_cast<uint8_t>(code), std::move(bytes));
    }
    b_.pmbus_[tap - 1] = std::move(device);
    return true;
}

// processor DEVICE [debugid V] [registers N]
bool Board::Loader::processor(const std::vector<std::string> &w)
{
    // After two fixed words the options come in pairs, so a complete line has an even number of
    // words. This is also what makes w[i + 1] valid in the loop below.
    if (w.size() < 2 || w.size() % 2 != 0)
        return fail("'processor DEVICE [debugid V] [registers N]' expected");
    Device *device = b_.findDevice(w[1]);
    if (!device)
        return fail("unknown device '" + w[1] + "'");
    if (b_.processor(w[1]))
        return fail("device '" + w[1] + "' has a processor already");
    // Without options the core takes the device's IDCODE as its debug ID and has 16 registers.
    uint64_t debugId = device->idcode(), registers = 16;
    // 'fault' may be given several times. The regions wait here because the processor is built
    // only after every option has passed.
    std::vector<std::pair<uint64_t, uint64_t>> faults;
    for (size_t i = 2; i < w.size(); i += 2) {
        if (w[i] == "fault") {
            const size_t dots = w[i + 1].find("..");
            uint64_t first = 0, last = 0;
            if (dots == std::string::npos || !parseNumber(w[i + 1].substr(0, dots), UINT64_MAX, first) ||
                !parseNumber(w[i + 1].substr(dots + 2), UINT64_MAX, last) || last < first)
                return fail("bad fault region '" + w[i + 1] + "' (FIRST..LAST)");
            faults.emplace_back(first, last);
        } else if (w[i] == "debugid") {
            if (!parseNumber(w[i + 1], UINT64_MAX, debugId))
                return fail("bad debug ID '" + w[i + 1] + "'");
        } else if (w[i] == "registers") {
            if (!parseNumber(w[i + 1], 1024, registers) || registers == 0)
                return fail("bad register count '" + w[i + 1] + "' (1 to 1024)");
        } else {
            return fail("unknown processor option '" + w[i] + "' (debugid, registers, fault)");
        }
    }
    auto p = std::make_unique<Processor>(device->name(), debugId, static_cast<unsigned>(registers));
    for (const auto &[first, last] : faults)
        p->addFaultRegion(first, last);
    b_.processors_.push_back(std::move(p));
    return true;
}

// debug DEVICE MODEL OPTIONS...: the debug logic behind the device's instructions, a front end on
// the device's processor.
bool Board::Loader::debug(const std::vector<std::string> &w)
{
    if (w.size() < 3)
        return fail("'debug DEVICE MODEL ...' expected");
    Device *device = b_.findDevice(w[1]);
    if (!device)
        return fail("unknown device '" + w[1] + "'");
    if (device->debugLogic())
        return fail("device '" + w[1] + "' has debug logic already");
    // The front end is given a reference to this processor, so it has to exist first. The board
    // holds processors by pointer, and adding more of them later does not move it.
    Processor *bus = b_.processor(w[1]);
    if (!bus)
        return fail("device '" + w[1] + "' has no processor (a 'processor' line comes first)");
    if (w[2] == "translator") {
        // debug DEVICE translator opcode BITS [rounds N]
        std::string opcode;
        uint64_t rounds = 1;
        // The condition comes down to i < w.size(), so an option left without its value still
        // enters the loop and is reported by name.
        for (size_t i = 3; i + 1 < w.size() + 1; i += 2) {
            if (i + 1 >= w.size())
                return fail("value of '" + w[i] + "' missing");
            // The opcode must consist of 0 and 1 and be exactly as long as the instruction
            // register. A known option with a bad value falls through to the same message as an
            // unknown one.
            if (w[i] == "opcode" && w[i + 1].find_first_not_of("01") == std::string::npos &&
                w[i + 1].size() == static_cast<size_t>(device->irLength()))
                opcode = w[i + 1];
            else if (w[i] == "rounds" && parseNumber(w[i + 1], 1000000, rounds))
                continue;
            else
                return fail("bad translator option '" + w[i] + " " + w[i + 1] + "' (opcode BITS of the IR length, rounds N)");
        }
        if (opcode.empty())
            return fail("the translator needs 'opcode BITS'");
        device->attachDebugLogic(
            std::make_unique<debug::Translator>(*bus, BitVector::fromString(opcode), static_cast<unsigned>(rounds)));
        return true;
    }
    if (w[2] == "arm7" || w[2] == "arm9") {
        // debug DEVICE arm7|arm9 [ack N] [thumb] [jazelle] [stuck] [nocomplete]
        debug::Arm7Options o;
        bool jazelle = false;
        for (size_t i = 3; i < w.size(); ++i) {
            uint64_t n = 0;
            if (w[i] == "ack" && i + 1 < w.size() && parseNumber(w[i + 1], 1000000, n)) {
                o.ackAfter = static_cast<unsigned>(n);
                ++i;
            } else if (w[i] == "thumb") {
                o.thumb = true;
            } else if (w[i] == "jazelle" && w[2] == "arm9") {
                jazelle = true;
            } else if (w[i] == "stuck") {
                // Implies thumb unless jazelle has been named already; a jazelle that comes later
                // is settled after the loop.
                o.stuck = true;
                o.thumb = o.thumb || !jazelle;
            } else if (w[i] == "nocomplete") {
                o.neverComplete = true;
            } else {
                return fail("bad " + w[2] + " option '" + w[i] + "' (ack N, thumb, jazelle, stuck, nocomplete)");
            }
        }
        // Jazelle rules out Thumb whatever the order of the words: "stuck jazelle" sets thumb in
        // the loop and clears it here, while "jazelle stuck" never sets it.
        if (jazelle)
            o.thumb = false;
        if (w[2] == "arm7")
            device->attachDebugLogic(std::make_unique<debug::Arm7Ice>(*bus, o));
        else
            device->attachDebugLogic(std::make_unique<debug::Arm9Ice>(*bus, o, jazelle));
        return true;
    }
    if (w[2] == "xscale") {
        // debug DEVICE xscale [flip N] [txnever]
        debug::XScaleOptions o;
        for (size_t i = 3; i < w.size(); ++i) {
            uint64_t n = 0;
            if (w[i] == "flip" && i + 1 < w.size() && parseNumber(w[i + 1], 56, n)) {
                o.flipWord = static_cast<int>(n);
                ++i;
            } else if (w[i] == "txnever") {
                o.txNeverReady = true;
            } else {
                return fail("bad xscale option '" + w[i] + "' (flip N, txnever)");
            }
        }
        if (device->irLength() != 11 && device->irLength() != 5)
            return fail("the xscale model needs an instruction register of 11 or 5 bits");
        device->attachDebugLogic(std::make_unique<debug::XScaleDebug>(*bus, static_cast<size_t>(device->irLength()), o));
        return true;
    }
    if (w[2] == "ejtag") {
        // debug DEVICE ejtag [nodebugsegment] [noprocessoraccess] [nodebugmode] [storeelsewhere]
        auto model = std::make_unique<debug::Ejtag>(*bus);
        // The words set the knobs of a model that is not yet attached, so a bad word simply lets
        // it go and leaves the device without debug logic.
        for (size_t i = 3; i < w.size(); ++i) {
            if (w[i] == "nodebugsegment")
                model->knobs().noDebugSegment = true;
            else if (w[i] == "noprocessoraccess")
                model->knobs().noProcessorAccess = true;
            else if (w[i] == "nodebugmode")
                model->knobs().noDebugMode = true;
            else if (w[i] == "storeelsewhere")
                model->knobs().storeElsewhere = true;
            else
                return fail("bad ejtag option '" + w[i] + "' (nodebugsegment, noprocessoraccess, nodebugmode, storeelsewhere)");
        }
        if (device->irLength() != 5)
            return fail("the ejtag model needs a device with a 5-bit instruction register");
        device->attachDebugLogic(std::move(model));
        return true;
    }
    if (w[2] == "emulation") {
        // debug DEVICE emulation [unit] [linked] [inreset] [noemulation]
        bool unit = false, linked = false;
        debug::Emulation::Knobs knobs;
        for (size_t i = 3; i < w.size(); ++i) {
            if (w[i] == "unit")
                unit = true;
            else if (w[i] == "linked")
                linked = true;
            else if (w[i] == "inreset")
                knobs.coreInReset = true;
            else if (w[i] == "noemulation")
                knobs.noEmulation = true;
            else
                return fail("bad emulation option '" + w[i] + "' (unit, linked, inreset, noemulation)");
        }
        if (device->irLength() != 5)
            return fail("the emulation model needs a device with a 5-bit instruction register");
        auto model = std::make_unique<debug::Emulation>(*bus, unit, linked);
        model->knobs() = knobs;
        device->attachDebugLogic(std::move(model));
        return true;
    }
    if (w[2] == "cortexm" || w[2] == "cortexar") {
        std::string why;
        // Both factories take the words after the model name. A null result means that they were
        // refused, with the reason in why.
        auto model = (w[2] == "cortexm" ? debug::makeCortexM : debug::makeCortexAr)(*bus, device->irLength(), std::vector<std::string>(w.begin() + 3, w.end()), &why);
        if (!model)
            return fail(why);
        device->attachDebugLogic(std::move(model));
        return true;
    }
    if (w[2] == "cerberus")
        return cerberus(*device, *bus, w);
    std::unique_ptr<DebugLogic> made;
    std::string why;
    // A true result means that the model name belongs to that factory, even when its options were
    // bad; made is then null and why holds the reason. Only when both return false is the name
    // unknown.
    if (debug::makeMicrocontrollerLogic(w, *bus, *device, made, why) ||
        debug::makeInterfaceModuleLogic(w, *bus, *device, made, why)) {
        if (!made)
            return fail(why);
        device->attachDebugLogic(std::move(made));
        return true;
    }
    return fail("unknown debug model '" + w[2] + "' (translator, arm7, arm9, xscale, ejtag, emulation, c28x, rh850, once, cerberus, cortexm, cortexar, devport, bdm)");
}

// debug DEVICE cerberus c166|tricore [wait N] [never] [nohalt]
bool Board::Loader::cerberus(Device &device, Processor &core, const std::vector<std::string> &w)
{
    debug::CerberusOptions o;
    // The size is tested first because w[3] must exist before it is compared; the options start at
    // the fifth word.
    if (w.size() < 4 || (w[3] != "c166" && w[3] != "tricore"))
        return fail("'debug DEVICE cerberus c166|tricore [wait N] [never] [nohalt]' expected");
    o.tricore = w[3] == "tricore";
    for (size_t i = 4; i < w.size(); ++i) {
        uint64_t n = 0;
        if (w[i] == "wait" && i + 1 < w.size() && parseNumber(w[i + 1], 40, n)) {
            o.waitBits = static_cast<unsigned>(n);
            ++i;
        } else if (w[i] == "never") {
            o.neverEnds = true;
        } else if (w[i] == "nohalt") {
            o.neverHalts = true;
        } else {
            return fail("bad cerberus option '" + w[i] + "' (wait N up to 40, never, nohalt)");
        }
    }
    if (device.irLength() != 8)
        return fail("the cerberus model needs a device with an 8-bit instruction register");
    device.attachDebugLogic(std::make_unique<debug::Cerberus>(core, device, o));
    return true;
}

// "multidrop TAP=ADDRESS ...": the TAPs become the drops of one bus on the first one's connector.
bool Board::Loader::multidrop(const std::vector<std::string> &w)
{
    if (w.size() < 2)
        return fail("'multidrop TAP=ADDRESS ...' expected");
    // The first TAP named is the head of the bus: every drop's busHead_ points to it, its own
    // included, and it alone receives the list of drops. For "2=00 1=01" the head is TAP 2.
    std::vector<Tap *> drops;
    for (size_t i = 1; i < w.size(); ++i) {
        const size_t eq = w[i].find('=');
        uint64_t n = 0;
        if (eq == std::string::npos || !parseNumber(w[i].substr(0, eq), 4, n) || n == 0)
            return fail("'" + w[i] + "': TAP=ADDRESS expected");
        if (n > b_.taps_.size())
            return fail("the board has no TAP " + w[i].substr(0, eq));
        Tap &tap = *b_.taps_[static_cast<size_t>(n - 1)];
        const std::string address = w[i].substr(eq + 1);
        if (address.empty() || address.find_first_not_of("01") != std::string::npos)
            return fail("the address of TAP " + std::to_string(n) + " must be a string of 0 and 1");
        if (!drops.empty() && address.size() != drops.front()->address_.size())
            return fail("the addresses of a bus must have one length");
        // busHead_ is set in this same loop, so a TAP named twice on one line is caught here just
        // like one taken by an earlier line.
        if (tap.busHead_)
            return fail("TAP " + std::to_string(n) + " is a drop of a bus already");
        tap.busHead_ = drops.empty() ? &tap : drops.front();
        tap.address_ = address;
        tap.port_ = address;
        drops.push_back(&tap);
    }
    drops.front()->drops_ = drops;
    return true;
}

// Applies device-side lines while reading and stores the others with their line numbers. After the
// last line it checks the TAPs, joins the buses, sizes the terminal tables and works through the
// stored lines. error must not be null, which fromText() ensures. The first bad line ends the load
// with a half-built board that the caller has to drop.
bool Board::Loader::run(std::string_view text, std::string *error)
{
    std::vector<std::pair<int, std::vector<std::string>>> later; // net, pull, drive, pio, fault lines
    std::vector<std::pair<int, std::vector<std::string>>> buses; // multidrop lines, once every TAP is known
    size_t pos = 0;
    // With <= a last line without a newline is still read, and a text that ends in a newline
    // yields one more empty line, which is skipped. For "a\nb" pos goes 0, 2, 4 and the loop ends.
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++line_;
        const size_t hash = line.find('#');
        if (hash != std::string_view::npos)
            line = line.substr(0, hash);
        std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        const std::string &k = w[0];
        if (k == "board") {
            // In the returns below, the comma expression runs fail() first, which fills error_,
            // then copies that text to the caller and yields false.
            if (w.size() > 2)
                return fail("'board NAME' expected"), *error = error_, false;
            b_.name_ = w.size() == 2 ? w[1] : std::string(); // "board" alone: an unnamed board
        } else if (k == "float") {
            if (w.size() != 2 || (w[1] != "0" && w[1] != "1"))
                return fail("'float 0' or 'float 1' expected"), *error = error_, false;
            b_.float_ = w[1] == "1" ? 1 : 0;
        } else if (k == "tap") {
            uint64_t n = 0;
            if (w.size() < 2 || w.size() > 3 || !parseNumber(w[1], 4, n) || n == 0)
                return fail("'tap N [notrst]' with N from 1 to 4 expected"), *error = error_, false;
            // Accepts only the next number in turn, which makes taps_[n - 1] TAP n; the lookups by
            // TAP number depend on that.
            if (static_cast<size_t>(n) != b_.taps_.size() + 1)
                return fail("TAPs must be given in order 1, 2, 3, 4"), *error = error_, false;
            if (w.size() == 3 && w[2] != "notrst")
                return fail("unknown TAP option '" + w[2] + "'"), *error = error_, false;
            auto tap = std::unique_ptr<Tap>(new Tap());
            tap->board_ = &b_;
            tap->number_ = static_cast<int>(n);
            // A line of two words gives the TAP a TRST line; a third word has been checked to be
            // "notrst" and takes it away.
            tap->hasTrst_ = w.size() == 2;
            b_.taps_.push_back(std::move(tap));
            tap_ = static_cast<int>(n);
        } else if (k == "device") {
            if (!device(w))
                return *error = error_, false;
        } else if (k == "nand") {
            if (!nand(w))
                return *error = error_, false;
        } else if (k == "pmbus") {
            if (!pmbus(w))
                return *error = error_, false;
        } else if (k == "processor") {
            if (!processor(w))
                return *error = error_, false;
        } else if (k == "debug") {
            if (!debug(w))
                return *error = error_, false;
        } else if (k == "isc") {
            if (!isc(w))
                return *error = error_, false;
        } else if (k == "net" || k == "pull" || k == "drive" || k == "pio" || k == "podsignal" || k == "fault" || k == "i2c" || k == "spi" ||
                   k == "capacitor" || k == "resistor") {
            later.emplace_back(line_, std::move(w));
        } else if (k == "multidrop") {
            buses.emplace_back(line_, std::move(w));
        } else {
            return fail("unknown keyword '" + k + "'"), *error = error_, false;
        }
    }
    if (b_.taps_.empty())
        return fail("the board has no TAP"), *error = error_, false;
    for (auto &tap : b_.taps_)
        if (tap->devices_.empty()) {
            return fail("TAP " + std::to_string(tap->number_) + " has no device"), *error = error_, false;
        }
    for (auto &[ln, w] : buses) {
        line_ = ln;
        if (!multidrop(w))
            return *error = error_, false;
    }
    // Sized only now, when the numbers of terminals and TAPs are final. -1 stands for a pin, PIO
    // pin or pod signal on no net. Each TAP has four PIO slots and three pod signal slots.
    b_.terminalNet_.assign(b_.terminalCount_, -1);
    b_.terminalOpen_.assign(b_.terminalCount_, 0);
    b_.pio_.assign(b_.taps_.size() * 4, -1);
    b_.podSignal_.assign(b_.taps_.size() * 3, -1);
    // Nets first, then the bus devices on them, then what refers to either.
    for (int pass = 0; pass < 3; ++pass) {
        for (auto &[ln, w] : later) {
            line_ = ln;
            const std::string &k = w[0];
            // Gives each line its pass: 0 for nets, 1 for bus devices, capacitors and resistors, 2
            // for the rest. A 'pull' line may therefore stand above the 'net' line it refers to.
            // Within a pass the file order holds, so the later of two 'pull' lines for one net
            // counts.
            if ((k == "net" ? 0 : k == "i2c" || k == "spi" || k == "capacitor" || k == "resistor" ? 1 : 2) != pass)
                continue;
            if (k == "net") {
                if (!net(w))
                    return *error = error_, false;
            } else if (k == "capacitor" || k == "resistor") {
                std::string why;
                if (!b_.capacitorLine(w, &why))
                    return fail(why), *error = error_, false;
            } else if (k == "i2c" || k == "spi") {
                std::string why;
                if (!b_.busLine(w, &why))
                    return fail(why), *error = error_, false;
            } else if (k == "pull" || k == "drive") {
                if (w.size() != 3)
                    return fail("'" + k + " NET VALUE' expected"), *error = error_, false;
                const int n = b_.findNet(w[1]);
                if (n < 0)
                    return fail("unknown net '" + w[1] + "'"), *error = error_, false;
                Net &net = b_.nets_[static_cast<size_t>(n)];
                if (k == "pull") {
                    if (w[2] != "up" && w[2] != "down" && w[2] != "none")
                        return fail("'pull NET up|down|none' expected"), *error = error_, false;
                    net.pull = w[2] == "up" ? 1 : w[2] == "down" ? 0 : -1;
                } else {
                    if (w[2] != "0" && w[2] != "1" && w[2] != "z")
                        return fail("'drive NET 0|1|z' expected"), *error = error_, false;
                    net.drive = w[2] == "z" ? -1 : w[2] == "1" ? 1 : 0;
                }
            } else if (k == "pio" || k == "podsignal") {
                uint64_t tap = 0, pin = 0;
                if (w.size() != 4 || !parseNumber(w[1], 4, tap) || tap == 0)
                    return fail("'" + k + " TAP PIN NET' expected"), *error = error_, false;
                if (tap > b_.taps_.size())
                    return fail("the board has no TAP " + w[1]), *error = error_, false;
                const int n = b_.findNet(w[3]);
                if (n < 0)
                    return fail("unknown net '" + w[3] + "'"), *error = error_, false;
                if (k == "pio") {
                    if (!parseNumber(w[2], 4, pin) || pin == 0)
                        return fail("PIO pin must be 1 to 4"), *error = error_, false;
                    // Four slots per TAP: pin 3 of TAP 2 lands in slot (2 - 1) * 4 + 3 - 1 = 6,
                    // the same sum that pioNet() uses.
                    b_.pio_[static_cast<size_t>((tap - 1) * 4 + pin - 1)] = n;
                } else {
                    const std::string s = upperText(w[2]);
                    const int sig = s == "USER0" ? 0 : s == "USER1" ? 1 : s == "VPP_E" ? 2 : -1;
                    if (sig < 0)
                        return fail("pod signal must be USER0, USER1 or VPP_E"), *error = error_, false;
                    // Three slots per TAP: USER1 of TAP 2 lands in slot (2 - 1) * 3 + 1 = 4, where
                    // podSignalNet() looks for it.
                    b_.podSignal_[static_cast<size_t>((tap - 1) * 3 + static_cast<uint64_t>(sig))] = n;
                }
            } else if (k == "fault") {
                std::string text;
                // addFault() takes a text and splits it itself, so the words after the keyword are
                // joined again with single blanks.
                for (size_t i = 1; i < w.size(); ++i)
                    text += (i > 1 ? " " : "") + w[i];
                std::string why;
                if (!b_.addFault(text, &why))
                    return fail(why), *error = error_, false;
            }
        }
    }
    // Needed without fault lines too: this sizes the node tables that resolve() writes to, and
    // addFault() has done so only if the file held a fault.
    b_.rebuildNodes();
    b_.settleBus();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Board

Board::~Board() = default;

// Returns null as soon as the loader refuses a line, so a caller never gets a half-built board.
// fileName stands in front of the error texts and is the board's name until a 'board' line
// replaces it. An empty baseDir means the working directory.
std::unique_ptr<Board> Board::fromText(std::string_view text, const std::string &baseDir, const std::string &fileName,
                                       std::string *error)
{
    // Lets the loader write through error without testing it when the caller passed none.
    std::string dummy;
    if (!error)
        error = &dummy;
    auto board = std::unique_ptr<Board>(new Board());
    board->name_ = fileName;
    Loader loader(*board, fileName, baseDir.empty() ? "." : baseDir);
    if (!loader.run(text, error))
        return nullptr;
    return board;
}

std::unique_ptr<Board> Board::fromFile(const std::string &path, std::string *error)
{
    // Acts on the same two reasons as the BSDL reader; with any other reason the open below
    // decides.
    if (const std::string why = qvp::inputRefusal(path); why == "not a regular file" || why == "a folder") {
        if (error)
            *error = path + ": cannot open the board file: " + why;
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = path + ": cannot open the board file";
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const size_t slash = path.rfind('/');
    // For "boards/a.txt" the folder is "boards", and without a slash it is ".". A slash at
    // position 0 needs its own case, because substr(0, 0) would be empty and lose the root folder.
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string text = ss.str();
    // Removes carriage returns so that files with CRLF line ends read alike. Line numbers are not
    // affected, as run() counts '\n' only.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return fromText(text, dir, path, error);
}

// At most one device can match, because device() refuses a name that differs from an earlier one
// only in case. Returns null for an unknown name; the board keeps ownership.
Device *Board::findDevice(std::string_view name)
{
    for (auto &d : devices_)
        if (sameNoCase(d->name_, name))
            return d.get();
    return nullptr;
}

// Net names are matched exactly, unlike device names. Returns -1 when there is no such net.
int Board::findNet(std::string_view name) const
{
    auto it = netIndex_.find(std::string(name));
    return it == netIndex_.end() ? -1 : it->second;
}

// Turns a pin reference into a board-wide terminal number: the device's base plus the pin's index
// in its description, so base 44 and index 5 give 49. Returns -1 on failure and writes the reason
// only if error is not null.
int Board::terminalOf(std::string_view ref, std::string *error) const
{
    // The first separator counts; since device names hold neither character, a later one belongs
    // to the pin part. The test below refuses a reference in which either half would be empty.
    const size_t at = ref.find_first_of(".@");
    if (at == std::string_view::npos || at == 0 || at + 1 >= ref.size()) {
        if (error)
            *error = "pin '" + std::string(ref) + "' must be written DEVICE.PORT, DEVICE.PORT(INDEX) or DEVICE@PIN";
        return -1;
    }
    const std::string devName(ref.substr(0, at));
    const Device *dev = nullptr;
    for (const auto &d : devices_)
        if (sameNoCase(d->name_, devName))
            dev = d.get();
    if (!dev) {
        if (error)
            *error = "unknown device '" + devName + "' in '" + std::string(ref) + "'";
        return -1;
    }
    std::string_view rest = ref.substr(at + 1);
    int pin = -1;
    // '@' looks the pin up by its package pin, '.' by its port name with an optional index.
    if (ref[at] == '@') {
        pin = dev->bsdl_->findPinByPhysical(rest);
    } else {
        bevrik::PortId id;
        const size_t open = rest.find('(');
        if (open != std::string_view::npos) {
            // rest has at least one character, as the test at the top demanded one after the
            // separator, so back() is allowed.
            if (rest.back() != ')') {
                if (error)
                    *error = "')' missing in '" + std::string(ref) + "'";
                return -1;
            }
            uint64_t idx = 0;
            // For "D(3)" open is 1 and the length is 4 - 1 - 2 = 1, which leaves "3".
            if (!parseNumber(std::string(rest.substr(open + 1, rest.size() - open - 2)), 1000000, idx)) {
                if (error)
                    *error = "index of '" + std::string(ref) + "' is not a number";
                return -1;
            }
            id.name = std::string(rest.substr(0, open));
            id.indexed = 1;
            id.index = static_cast<int>(idx);
        } else {
            id.name = std::string(rest);
        }
        pin = dev->bsdl_->findPin(id);
    }
    if (pin < 0) {
        if (error)
            *error = "device '" + dev->name_ + "' has no pin '" + std::string(rest) + "'";
        return -1;
    }
    return static_cast<int>(dev->terminalBase_) + pin;
}

// Checks a fault text and, with apply set, carries it out. For the kinds handled in this function
// the checks come before the change, so a refused text alters nothing. Opens, shorts and stuck
// levels show up only after rebuildNodes(), which addFault() calls.
bool Board::parseFault(std::string_view text, Fault &fault, std::string *error, bool apply)
{
    const std::vector<std::string> w = words(text);
    auto bad = [&](const std::string &why) {
        if (error)
            *error = why;
        return false;
    };
    if (w.empty())
        return bad("empty fault");
    fault.text.clear();
    // The fault is stored with single blanks between its words, whatever spacing the caller used.
    for (size_t i = 0; i < w.size(); ++i)
        fault.text += (i ? " " : "") + w[i];
    const std::string &k = w[0];
    if (k == "open") {
        if (w.size() != 2)
            return bad("'open DEVICE.PIN' expected");
        const int t = terminalOf(w[1], error);
        if (t < 0)
            return false;
        fault.kind = FaultKind::OpenPin;
        if (apply)
            terminalOpen_[static_cast<size_t>(t)] = 1;
    } else if (k == "short") {
        if (w.size() != 3)
            return bad("'short NET NET' expected");
        const int a = findNet(w[1]), b = findNet(w[2]);
        if (a < 0 || b < 0)
            return bad("unknown net '" + (a < 0 ? w[1] : w[2]) + "'");
        if (a == b)
            return bad("a net cannot be shorted to itself");
        // The pair is kept as net indexes and turned into shared nodes by rebuildNodes(). Shorts
        // add up: A to B and B to C put all three nets on one node.
        fault.kind = FaultKind::Short;
        if (apply)
            shorts_.emplace_back(a, b);
    } else if (k == "stuck") {
        if (w.size() != 3 || (w[2] != "0" && w[2] != "1"))
            return bad("'stuck NET 0|1' expected");
        const int n = findNet(w[1]);
        if (n < 0)
            return bad("unknown net '" + w[1] + "'");
        // The level is set on the net, but the whole node takes it, so nets shorted to this one
        // are stuck as well.
        fault.kind = FaultKind::StuckAt;
        if (apply)
            nets_[static_cast<size_t>(n)].stuck = w[2] == "1" ? 1 : 0;
    } else if (k == "idcode") {
        uint64_t v = 0;
        if (w.size() != 3 || !parseNumber(w[2], 0xFFFFFFFFu, v))
            return bad("'idcode DEVICE VALUE' expected");
        Device *d = findDevice(w[1]);
        if (!d)
            return bad("unknown device '" + w[1] + "'");
        fault.kind = FaultKind::WrongIdcode;
        if (apply) {
            // The device's own IDCODE stays untouched beside the faulty one, so dropping the flag
            // is all that clearFaults() needs to do.
            d->idcodeFault_ = true;
            d->faultIdcode_ = static_cast<uint32_t>(v);
        }
    } else if (k == "broken") {
        if ((w.size() != 2 && w.size() != 3) || (w.size() == 3 && w[2] != "0" && w[2] != "1"))
            return bad("'broken DEVICE [0|1]' expected");
        Device *d = findDevice(w[1]);
        if (!d)
            return bad("unknown device '" + w[1] + "'");
        fault.kind = FaultKind::BrokenChain;
        if (apply) {
            d->broken_ = true;
            // A line without a level means 1.
            d->brokenLevel_ = w.size() == 2 || w[2] == "1";
        }
    } else if (k == "erasefail" || k == "writefail") {
        uint64_t tap = 0, block = 0;
        if (w.size() != 3 || !parseNumber(w[1], 4, tap) || !parseNumber(w[2], 0xFFFFFFFFu, block))
            return bad("'" + k + " TAP BLOCK' expected");
        // TAP 0 passes the number test above but has no flash, so it ends in the same message as a
        // TAP without one.
        NandFlash *flash = nand(static_cast<int>(tap));
        if (!flash)
            return bad("TAP " + w[1] + " has no NAND flash");
        if (block >= flash->geometry().blocks)
            return bad("the NAND flash on TAP " + w[1] + " has no block " + w[2]);
        fault.kind = k == "erasefail" ? FaultKind::EraseFailure : FaultKind::WriteFailure;
        if (apply) {
            if (k == "erasefail")
                flash->setEraseFailure(static_cast<uint32_t>(block), true);
            else
                flash->setWriteFailure(static_cast<uint32_t>(block), true);
        }
    } else if (k == "stuckbit") {
        uint64_t word = 0, bit = 0;
        // Looks the device up only when the number of words is right, since w[1] may not exist on
        // a shorter line. The count is tested again before d is used.
        Device *d = w.size() == 5 ? findDevice(w[1]) : nullptr;
        if (w.size() != 5 || !parseNumber(w[2], 0xFFFFFFu, word) || !parseNumber(w[3], 0xFFFFFFFFu, bit) ||
            (w[4] != "0" && w[4] != "1"))
            return bad("'stuckbit DEVICE WORD BIT 0|1' expected");
        if (!d || !d->isc_)
            return bad("'" + w[1] + "' is no ISC device");
        if (word >= d->isc_->words() || bit >= d->isc_->dataBits())
            return bad("'stuckbit': " + w[1] + " has " + std::to_string(d->isc_->words()) + " words of " +
                       std::to_string(d->isc_->dataBits()) + " bits");
        fault.kind = FaultKind::StuckArrayBit;
        if (apply)
            d->isc_->setStuckBit(static_cast<uint32_t>(word), static_cast<uint32_t>(bit), w[4] == "1");
    } else if (k == "stuckisc") {
        Device *d = w.size() == 2 ? findDevice(w[1]) : nullptr;
        if (w.size() != 2)
            return bad("'stuckisc DEVICE' expected");
        if (!d || !d->isc_)
            return bad("'" + w[1] + "' is no ISC device");
        fault.kind = FaultKind::StuckInIsc;
        if (apply)
            d->isc_->setStuckInIscMode(true);
    } else if (k == "i2chold") {
        if (!busFault(w, fault, error, apply))
            return false;
    } else if (k == "capopen" || k == "capbridge") {
        if (!capacitorFault(w, fault, error, apply))
            return false;
    } else {
        return bad("unknown fault '" + k + "' (open, short, stuck, idcode, broken, erasefail, writefail, stuckbit, stuckisc, i2chold, "
                   "capopen or capbridge)");
    }
    return true;
}

// TAPs count from 1. Null comes back for a number out of range as well as for an empty slot, so
// callers need a single test.
NandFlash *Board::nand(int tap)
{
    return tap >= 1 && static_cast<size_t>(tap) <= nands_.size() ? nands_[static_cast<size_t>(tap - 1)].get() : nullptr;
}

// The loader allows one processor per device, so the first match is the only one. Null means that
// the device has none or does not exist.
Processor *Board::processor(std::string_view device)
{
    for (auto &p : processors_)
        if (sameNoCase(p->device(), device))
            return p.get();
    return nullptr;
}

// False means either an unknown device or one without debug logic. Otherwise line and level are
// handed on as they are, and their meaning is up to the model.
bool Board::setDeviceLine(std::string_view device, int line, int level)
{
    Device *d = findDevice(device);
    if (!d || !d->debugLogic())
        return false;
    d->debugLogic()->setLine(line, level);
    return true;
}

// Works like nand(): null for a TAP number out of range and for a slot that was left empty.
PmbusDevice *Board::pmbus(int tap)
{
    return tap >= 1 && static_cast<size_t>(tap) <= pmbus_.size() ? pmbus_[static_cast<size_t>(tap - 1)].get() : nullptr;
}

// The fault is applied and recorded, then the TAPs are told and the nodes rebuilt, since an open,
// a short or a bridged capacitor changes which pins share a node. A refused text returns early and
// leaves the fault list as it was.
bool Board::addFault(std::string_view text, std::string *error)
{
    Fault f{FaultKind::OpenPin, {}};
    if (!parseFault(text, f, error, true))
        return false;
    faults_.push_back(f);
    for (auto &t : taps_)
        t->faultsChanged();
    rebuildNodes();
    settleBus();
    return true;
}

// With apply false the checks run without the change, and the local Fault is thrown away, so the
// fault list does not grow.
bool Board::checkFault(std::string_view text, std::string *error)
{
    Fault f{FaultKind::OpenPin, {}};
    return parseFault(text, f, error, false);
}

// Faults leave their marks in nets, terminals, devices, flashes, bus devices and capacitors, so
// each place has to be cleared here; a new kind of fault needs its own step. The rebuild at the
// end separates shorted nets again. Series resistors keep their nets joined, as they are part of
// the board and no fault.
void Board::clearFaults()
{
    faults_.clear();
    shorts_.clear();
    std::fill(terminalOpen_.begin(), terminalOpen_.end(), 0);
    for (Net &n : nets_)
        n.stuck = -1;
    for (auto &d : devices_) {
        d->idcodeFault_ = false;
        d->broken_ = false;
        if (d->isc_)
            d->isc_->clearFaults();
    }
    for (auto &flash : nands_)
        if (flash)
            flash->clearFailures();
    clearBusFaults();
    clearCapacitorFaults();
    for (auto &t : taps_)
        t->faultsChanged();
    rebuildNodes();
    settleBus();
}

// Works out from the nets, shorts, capacitors and open pins which of them share a node, numbers
// the nodes from 0 and sizes the per-node tables to match. The levels are only set to 0 here;
// dirty_ makes the next query call resolve(), which computes them.
void Board::rebuildNodes()
{
    // Nets joined by shorts become one node.
    std::vector<int> parent(nets_.size());
    // Each net starts as its own parent, which makes it the root of a group of one.
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = static_cast<int>(i);
    // Follows the parents up to the root of the group. On the way it points each visited net at
    // its grandparent, which shortens later searches.
    auto find = [&](int x) {
        while (parent[static_cast<size_t>(x)] != x) {
            parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
            x = parent[static_cast<size_t>(x)];
        }
        return x;
    };
    // Joins the roots, not the two nets, so that earlier joins survive. With shorts 0-1 and 0-2,
    // parent[0] becomes 1, then find(0) gives 1 and parent[1] becomes 2, and all three nets share
    // root 2.
    for (auto [a, b] : shorts_)
        parent[static_cast<size_t>(find(a))] = find(b);
    for (const Capacitor &c : capacitors_) // a bridged capacitor or a resistor passes DC: its nets are one node
        if ((c.bridged || c.series) && !c.open)
            parent[static_cast<size_t>(find(c.nets[0]))] = find(c.nets[1]);
    netNode_.assign(nets_.size(), 0);
    // Nodes are numbered in the order in which a first net of each group appears. Four nets with 0
    // and 2 shorted get nodes 0, 1, 0 and 2.
    std::vector<int> rootNode(nets_.size(), -1);
    uint32_t nodes = 0;
    for (size_t i = 0; i < nets_.size(); ++i) {
        const int r = find(static_cast<int>(i));
        if (rootNode[static_cast<size_t>(r)] < 0)
            rootNode[static_cast<size_t>(r)] = static_cast<int>(nodes++);
        netNode_[i] = static_cast<uint32_t>(rootNode[static_cast<size_t>(r)]);
    }
    terminalNode_.assign(terminalCount_, 0);
    for (uint32_t t = 0; t < terminalCount_; ++t) {
        // An open pin keeps its entry in terminalNet_, so clearing the open flag and rebuilding is
        // enough to put it back on its net.
        const int net = terminalNet_[t];
        if (net >= 0 && !terminalOpen_[t])
            terminalNode_[t] = netNode_[static_cast<size_t>(net)];
        else
            terminalNode_[t] = nodes++; // an open pin or a pin on no net is a node of its own
    }
    nodePull_.assign(nodes, -1);
    nodeStuck_.assign(nodes, -1);
    nodeDrive_.assign(nodes, -1);
    for (size_t i = 0; i < nets_.size(); ++i) {
        const uint32_t n = netNode_[i];
        // Several nets of one node may each bring a pull or a stuck level, while -1 brings
        // nothing. A pull-up and a pull-down on shorted nets give 0.
        auto merge = [](int8_t &slot, int v) {
            if (v < 0)
                return;
            slot = slot < 0 ? static_cast<int8_t>(v) : static_cast<int8_t>(std::min<int>(slot, v)); // 0 wins
        };
        merge(nodePull_[n], nets_[i].pull);
        merge(nodeStuck_[n], nets_[i].stuck);
    }
    drive0_.assign(nodes, 0);
    drive1_.assign(nodes, 0);
    weak0_.assign(nodes, 0);
    weak1_.assign(nodes, 0);
    nodeLevel_.assign(nodes, 0);
    terminalLevel_.assign(terminalCount_, 0);
    dirty_ = true;
}

// Computes all levels afresh: counts the strong and weak drivers of each node, picks one level per
// node, lets edges pass the capacitors and copies the result to the terminals. It writes into
// tables sized by rebuildNodes(), which must have run since nets or shorts last changed.
void Board::resolve()
{
    const size_t nodes = nodeLevel_.size();
    std::fill(drive0_.begin(), drive0_.end(), 0);
    std::fill(drive1_.begin(), drive1_.end(), 0);
    std::fill(weak0_.begin(), weak0_.end(), 0);
    std::fill(weak1_.begin(), weak1_.end(), 0);
    // A level that the board puts on a net counts as a strong driver, equal in rank to a device
    // output.
    for (size_t i = 0; i < nets_.size(); ++i)
        if (nets_[i].drive >= 0)
            ++(nets_[i].drive ? drive1_ : drive0_)[netNode_[i]];
    for (auto &dp : devices_) {
        const Device &d = *dp;
        if (d.pinMode() != PinMode::Drive)
            continue;
        const uint64_t *l = d.latches_.words();
        // Cell i is bit i % 64 of word i / 64, so cell 70 is bit 6 of word 1.
        auto bit = [l](uint32_t i) { return ((l[i >> 6] >> (i & 63)) & 1u) != 0; };
        for (const Device::Driver &drv : d.drivers_) {
            const uint32_t node = terminalNode_[drv.terminal];
            // A driver without a control cell is always on. With one, it is on while the control
            // latch differs from the disabling value: if disableValue is true, a latch of 0
            // switches it on.
            const bool enabled = drv.controlCell < 0 || bit(static_cast<uint32_t>(drv.controlCell)) != drv.disableValue;
            // invert flips the data latch for the second leg of a differential pair, so a latch of
            // 1 counts there as a 0 driver. A disabled driver counts only if it has a weak level.
            if (enabled)
                ++(bit(drv.dataCell) != drv.invert ? drive1_ : drive0_)[node];
            else if (drv.weak >= 0)
                ++(drv.weak ? weak1_ : weak0_)[node];
        }
    }
    // Several drivers on one node: a 0 wins (wired-AND), as does a pull-down over a pull-up.
    // Bus devices: an open-drain pull is a 0 driver like any other.
    if (bus_)
        for (const auto &a : bus_->devices)
            for (size_t i = 0; i < a.nets.size(); ++i)
                if (const int drive = a.device->lineDrive(i); drive >= 0)
                    ++(drive ? drive1_ : drive0_)[netNode_[static_cast<size_t>(a.nets[i])]];
    // The first claim that applies wins: stuck level, strong 0, strong 1, weak or pulled 0, weak
    // or pulled 1, and last the board's float level. One output at 1, another at 0 and a pull-up
    // give 0; the same node stuck at 1 reads 1.
    for (size_t n = 0; n < nodes; ++n) {
        int level;
        if (nodeStuck_[n] >= 0)
            level = nodeStuck_[n];
        else if (drive0_[n])
            level = 0;
        else if (drive1_[n])
            level = 1;
        else if (weak0_[n] || nodePull_[n] == 0)
            level = 0;
        else if (weak1_[n] || nodePull_[n] == 1)
            level = 1;
        else
            level = float_;
        nodeLevel_[n] = static_cast<uint8_t>(level);
    }
    // Has to follow the loop above, because passEdges() reads the finished node levels and driver
    // counts, and to come before the copy below, which would otherwise miss the levels it changes.
    if (!capacitors_.empty())
        passEdges();
    for (uint32_t t = 0; t < terminalCount_; ++t)
        terminalLevel_[t] = nodeLevel_[terminalNode_[t]];
    dirty_ = false;
}

// Hands out the board's own table, not a snapshot: a later resolve() or rebuildNodes() overwrites
// it under a reference that a caller has kept.
const std::vector<uint8_t> &Board::terminalLevels()
{
    if (dirty_)
        resolve();
    return terminalLevel_;
}

// -1 stands for a net number out of range, never for an undriven net, which reads its pull or the
// float level.
int Board::netLevel(int net)
{
    if (net < 0 || static_cast<size_t>(net) >= nets_.size())
        return -1;
    if (dirty_)
        resolve();
    return nodeLevel_[netNode_[static_cast<size_t>(net)]];
}

// A reference that names no pin gives -1, and its error text is dropped because null is passed for
// it. A pin that is open or on no net has a node of its own, so it reads the float level unless
// its own device drives it.
int Board::pinLevel(std::string_view ref)
{
    const int t = terminalOf(ref, nullptr);
    if (t < 0)
        return -1;
    return terminalLevels()[static_cast<size_t>(t)];
}

// Any negative value means no drive and any positive one means 1, which leaves the three values
// that resolve() expects. A drive does not change which nets share a node, so dirty_ is enough and
// no rebuild is needed.
void Board::setNetDrive(int net, int value)
{
    if (net < 0 || static_cast<size_t>(net) >= nets_.size())
        return;
    nets_[static_cast<size_t>(net)].drive = value < 0 ? -1 : (value ? 1 : 0);
    dirty_ = true;
    settleBus();
}

// -1 means a TAP or pin out of range as well as a pin that no 'pio' line has tied to a net.
int Board::pioNet(int tap, int pin) const
{
    if (tap < 1 || tap > tapCount() || pin < 1 || pin > 4)
        return -1;
    return pio_[static_cast<size_t>((tap - 1) * 4 + pin - 1)];
}

// Signals are numbered as the loader stores them: 0 for USER0, 1 for USER1 and 2 for VPP_E. -1
// also stands for a signal on no net.
int Board::podSignalNet(int tap, int signal) const
{
    if (tap < 1 || tap > tapCount() || signal < 0 || signal > 2)
        return -1;
    return podSignal_[static_cast<size_t>((tap - 1) * 3 + signal)];
}

} // namespace boardsim
