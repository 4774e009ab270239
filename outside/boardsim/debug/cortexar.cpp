/*
 * Builds a debug access port with its access ports, buses and component blocks from board-file
 * words, and runs the debug registers of ARM cores behind it. A scan goes through CortexAr to the
 * DAP, from a memory port to its PortBus, and from there to the component at the address or to the
 * processor's bus. In a core's block, writes issue single instructions, and data passes between
 * debugger and core through the rx_ and tx_ words with their full flags. With an ICEPick in front,
 * the DAP joins the chain only after a set-up word and a connect word.
 */
#include "cortexar.h"

#include "boardline.h"

#include <cstdlib>
#include <map>
#include <sstream>

namespace boardsim::debug {

namespace {

// The CoreSight key works in opposite directions: written to 0xFB0 it opens the software lock,
// written to 0x300 it sets the OS lock.
constexpr uint32_t kUnlock = 0xC5ACCE55;
// DBGDIDR: 4 watchpoints, 6 breakpoints, 2 context comparators, v7 debug with the baseline CP14
// interface, security extensions.
constexpr uint32_t kDidr = 0x35141000;

// A CoreSight ROM table.
class RomTable : public Component {
public:
    explicit RomTable(std::vector<uint32_t> entries) : entries_(std::move(entries)) {}
    bool read(uint32_t offset, uint32_t *value) override
    {
        // Entries are 32-bit words from offset 0; past the last one the table reads 0, the end
        // mark for a debugger that walks it. Of the identification values, 0x10 at 0xFF4 marks the
        // class as a ROM table.
        if (offset < 0xF00)
            *value = offset / 4 < entries_.size() ? entries_[offset / 4] : 0;
        else
            *value = offset == 0xFF4 ? 0x10 : offset == 0xFF0 ? 0x0D : offset == 0xFF8 ? 0x05 : offset == 0xFFC ? 0xB1 : 0;
        return true;
    }

private:
    std::vector<uint32_t> entries_;
};

// Identification registers of a component with a part number.
bool identification(uint32_t offset, unsigned part, uint32_t *value)
{
    // The part number is split over two registers: 0xC09 reads as 0x09 at 0xFE0 and 0xBC at 0xFE4.
    // False means that the offset is no identification register and the caller has to answer it.
    switch (offset) {
    case 0xFE0: *value = part & 0xFFu; return true;
    case 0xFE4: *value = 0xB0u | ((part >> 8) & 0xFu); return true;
    case 0xFE8: *value = 0x0B; return true;
    case 0xFF0: *value = 0x0D; return true;
    case 0xFF4: *value = 0x90; return true;
    case 0xFF8: *value = 0x05; return true;
    case 0xFFC: *value = 0xB1; return true;
    default: return false;
    }
}

// A block whose every read makes the access scan that follows answer a bad acknowledge.
class RefusingComponent : public Component {
public:
    explicit RefusingComponent(Dap &dap) : dap_(dap) {}
    bool read(uint32_t, uint32_t *value) override
    {
        *value = 0;
        // The read itself succeeds with 0; the failure shows only in the acknowledge of a later
        // scan.
        dap_.failNextAck(0x4);
        return true;
    }

private:
    Dap &dap_;
};

// A component that can be identified by its part number but has no function: its other registers
// read 0.
class PlainComponent : public Component {
public:
    explicit PlainComponent(unsigned part) : part_(part) {}
    bool read(uint32_t offset, uint32_t *value) override
    {
        if (!identification(offset, part_, value))
            *value = 0;
        return true;
    }

private:
    unsigned part_;
};

// Board-file tokens of the chips whose layouts the library knows.
const std::map<std::string, std::string> kChips = {
    {"imx6", "ap 0 ahb ap 1 apb base 0x80000003 rom 1 0x80000000 0x00001003,0x00002003 "
             "core 1 0x80001000 0xC09 oslock core 1 0x80002000 0xC09 oslock memory 0x020D8000 0x01C00001"},
    {"imx6d", "ap 0 ahb ap 1 apb base 0x80000003 rom 1 0x80000000 0x00001003 core 1 0x80001000 0xC09 oslock "
              "core 1 0x02150000 0xC09 oslock memory 0x02140000 0x12345678"},
    {"imx6s", "ap 0 ahb ap 1 apb core 1 0x82150000 0xC09 oslock memory 0x020D8000 0x01C00001"},
    {"imx6l", "ap 0 ahb ap 1 apb base 0x80000003 rom 1 0x80000000 0x00001003,0x00002003 "
              "core 1 0x80001000 0xC07 oslock core 1 0x80002000 0xC07 oslock "
              "ap 2 apb base 0x80000002 rom 2 0x80000000 0x00001003 core 2 0x80001000 0xC07 oslock"},
    {"imx7d", "ap 0 ahb ap 1 apb base 0x80000003 rom 1 0x80000000 0x00010003 rom 1 0x80010000 0x00050003 "
              "rom 1 0x80060000 0x00001003,0x00002003,0x00003003,0x00004003,2,2,2,2,2,2,2,2,2,0x00005003 "
              "core 1 0x80061000 0xC07 oslock core 1 0x80062000 0xC07 oslock core 1 0x80063000 0xC07 oslock "
              "core 1 0x80064000 0xC07 oslock core 1 0x80065000 0xC07 oslock"},
    {"visconti5", "ap 0 apb base 0x80000003 rom 0 0x80000000 0x00001003,0x01803003,0x00002003 "
                  "core 0 0x80001000 0xC14 oslock core 0 0x80002000 0xC14 oslock"},
    {"traveo", "ap 0 ahb ap 1 apb base 0x80000003 rom 1 0x80000000 0 core 1 0x80090000 0xC15 oslock"},
    {"bcm63138", "ap 0 ahb ap 1 apb core 1 0x80030000 0xC09 oslock core 1 0x80034000 0xC09 oslock"},
};

} // namespace

// ---- the debug block of a core ----

CortexArDebug::CortexArDebug(Processor &core, unsigned part, bool osLock, bool external, const CortexArKnobs &knobs)
    : core_(core), arm_(core), part_(part), hasOsLock_(osLock), external_(external), knobs_(knobs), locked_(!external),
      osLocked_(osLock)
{
    // These hooks are the core's side of the data channel. An instruction that reads the receive
    // word empties it, unless rxStuck keeps the flag set. False tells the executor that the
    // register is not served here. The hooks capture this, so the object must stay at its address.
    arm_.readCp14 = [this](unsigned crn, unsigned crm, unsigned opc2, uint32_t *value) {
        if (crn == 0 && crm == 5 && opc2 == 0) { // DBGDTRRX
            *value = rx_;
            rxFull_ = knobs_.rxStuck;
            return true;
        }
        if (crn == 0 && crm == 1 && opc2 == 0) { // DBGDSCRint
            *value = dscr();
            return true;
        }
        return false;
    };
    arm_.writeCp14 = [this](unsigned crn, unsigned crm, unsigned opc2, uint32_t value) {
        if (crn == 0 && crm == 5 && opc2 == 0) { // DBGDTRTX
            // The word waits here until the debugger reads offset 0x08C, which clears the flag; a
            // second write before that replaces it.
            tx_ = value;
            txFull_ = true;
            return true;
        }
        return false;
    };
}

uint32_t CortexArDebug::dscr() const
{
    // Only the bits the debugger wrote are stored; the status bits are put together at each read
    // and so cannot go stale.
    uint32_t v = control_;
    v |= core_.halted() ? 1u : 0u;
    v |= restarted_ ? 2u : 0u;
    v |= dataAbort_ ? 1u << 6 : 0u;
    v |= undefined_ ? 1u << 8 : 0u;
    // Instructions finish within the write that issues them, so the completion bit is set at every
    // read unless the knob holds it back.
    v |= knobs_.noComplete ? 0u : 1u << 24;
    // The latched copies read what the flags are at the read.
    v |= txFull_ ? 1u << 29 | 1u << 26 : 0u;
    v |= rxFull_ ? 1u << 30 | 1u << 27 : 0u;
    return v;
}

bool CortexArDebug::transfer(uint32_t word)
{
    // LDC/STC p14, c5, [Rn] with an 8-bit word offset: P (24), U (23), W (21), L (20, load).
    if ((word & 0x0E400F00) != 0x0C000E00 || ((word >> 12) & 0xF) != 5 || !(word & (1u << 24) || word & (1u << 21)))
        return false;
    // For example, 0xECA05E01 is a store with P 0, U 1 and W 1: with r0 at 0x1000, rx_ goes to
    // 0x1000 and r0 becomes 0x1004.
    const unsigned rn = (word >> 16) & 0xF;
    // Without P the access uses the old base and the register is updated afterwards in any case.
    const bool pre = word & (1u << 24), up = word & (1u << 23), writeBack = word & (1u << 21) || !pre;
    const uint32_t base = arm_.reg(rn), offset = 4 * (word & 0xFF);
    const uint32_t moved = up ? base + offset : base - offset;
    const uint32_t at = pre ? moved : base;
    if (word & (1u << 20)) {
        uint64_t v = 0;
        // An abort returns before the write-back, so the base register keeps its value and the
        // debugger can repeat the transfer. True still means that the instruction was handled
        // here.
        if (!core_.busRead(at, 4, &v)) {
            dataAbort_ = true;
            return true;
        }
        tx_ = static_cast<uint32_t>(v);
        txFull_ = true;
    } else {
        if (!core_.busWrite(at, 4, rx_)) {
            dataAbort_ = true;
            return true;
        }
        rxFull_ = knobs_.rxStuck;
    }
    if (writeBack)
        arm_.setReg(rn, moved);
    return true;
}

void CortexArDebug::run(uint32_t word)
{
    itrLog_.push_back(word);
    // Kept because executing may move the program counter, while an instruction issued by the
    // debugger must not advance the halted program.
    const uint64_t pc = core_.pc();
    if (transfer(word))
        return;
    // There is no prefetch to flush in this model, so the instruction does nothing and does not
    // count as undefined.
    if ((word & 0x0FFF0FFF) == 0x0E070F95) // MCR p15, 0, Rd, c7, c5, 4: prefetch flush
        return;
    // A load or store that faults on the bus is a synchronous data abort: sticky until cleared.
    switch (arm_.execute(word, static_cast<uint32_t>(pc))) {
    case ArmExecutor::Outcome::BusFault: dataAbort_ = true; break;
    case ArmExecutor::Outcome::Undefined: undefined_ = true; break;
    default: break;
    }
    // A branch is the exception: it is how an issued instruction sets where the core resumes.
    if (!arm_.branched())
        core_.setPc(pc);
}

bool CortexArDebug::read(uint32_t offset, uint32_t *value)
{
    // Answered ahead of the block's own registers. Reads do not look at either lock, so a debugger
    // can identify a locked core.
    if (identification(offset, part_, value))
        return true;
    switch (offset) {
    case 0x000: *value = kDidr; break;
    case 0x080: *value = rx_; break;
    case 0x088: *value = dscr(); break;
    case 0x08C:
        *value = tx_;
        // The old word is taken and its flag cleared before the latched instruction runs again; in
        // the other order the flag of a newly loaded word would be lost. In this way each read can
        // fetch the next word of a block.
        txFull_ = false;
        if (fastMode() && issues())
            run(latched_);
        break;
    // Bit 0 tells that the OS lock exists and bit 1 that it is set: 3 while locked, 1 after
    // release, 0 for a core without one.
    case 0x304: *value = hasOsLock_ ? (1u | (osLocked_ ? 2u : 0u)) : 0u; break;
    case 0x314: *value = (knobs_.poweredDown ? 0u : 1u) | (knobs_.heldInReset ? 4u : 0u); break;
    // Part 0xC09 gives 0x410FC090.
    case 0xD00: *value = 0x410FC000u | (part_ & 0xFFFu) << 4; break; // MIDR: ARM, the part, r0p0
    // The debugger's own view shows no software lock (0); the other view shows 3 while locked and
    // 1 once opened.
    case 0xFB4: *value = external_ ? 0u : 0x1u | (locked_ ? 2u : 0u); break;
    case 0xFCC: *value = 0x15; break; // DBGDEVTYPE: processor debug logic of a core
    default: *value = 0; break;
    }
    return true;
}

bool CortexArDebug::write(uint32_t offset, uint32_t value)
{
    if (offset == 0xFB0) {
        // Handled before the lock test, since a locked block has to accept its own key. Any other
        // value locks it again, except in the external view, which never locks.
        locked_ = !external_ && value != kUnlock;
        return true;
    }
    // Writes stopped by a lock are dropped but still count as done, so the debugger sees no bus
    // error and must read the lock status to find out.
    if (locked_)
        return true;
    if (offset == 0x300) {
        // Reached only with the software lock open, so that one must be opened first. The key sets
        // the OS lock; any other value, 0 for example, releases it.
        osLocked_ = hasOsLock_ && value == kUnlock;
        return true;
    }
    if (osLocked_)
        return true;
    switch (offset) {
    case 0x080:
        // The word and its flag are in place before the latched instruction runs, because that
        // instruction may consume them.
        rx_ = value;
        rxFull_ = true;
        if (fastMode() && issues())
            run(latched_);
        break;
    case 0x084:
        // In fast mode the instruction is only stored here; later accesses to the data registers
        // run it, once for each word.
        latched_ = value;
        if (!fastMode() && issues())
            run(value);
        break;
    case 0x088:
        // Status bits in the written value are masked off, so a debugger may read the register,
        // change a control bit and write it all back.
        control_ = value & 0x0030E000u; // ExtDCCmode, MDBGen, HDBGen, ITRen
        break;
    case 0x090:
        // The three requests are taken in this order, so a write can clear old faults and restart
        // the core at once. Neither fault flag goes away by itself.
        if (value & 4u)
            dataAbort_ = undefined_ = false;
        if ((value & 1u) && !knobs_.noHalt)
            core_.setHalted(true);
        // A restart request counts only for a halted core; on a running one the restarted flag is
        // left as it is.
        if ((value & 2u) && core_.halted()) {
            core_.setHalted(false);
            restarted_ = true;
        }
        break;
    default:
        break;
    }
    return true;
}

// ---- ports and their buses ----

class CortexAr::PortBus : public MemoryBus {
public:
    // system tells whether addresses without a component reach the processor's memory; without it,
    // they fail.
    PortBus(Processor &core, bool system) : core_(core), system_(system) {}
    std::map<uint32_t, Component *> components; // by 4 KB block

    bool read(uint32_t address, unsigned bytes, uint32_t *value) override
    {
        // Components win over memory at the same address. They are read as whole words, and a
        // narrow read cuts its part out: two bytes at offset 2 are the word shifted right by 16
        // and masked with 0xFFFF. The full width is kept apart because a shift by 32 is undefined.
        if (Component *c = at(address)) {
            uint32_t word = 0;
            const bool ok = c->read(address & 0xFFCu, &word);
            *value = bytes == 4 ? word : (word >> (8 * (address & 3u))) & ((1u << (8 * bytes)) - 1);
            return ok;
        }
        if (!system_) {
            *value = 0;
            return false;
        }
        uint64_t v = 0;
        const bool ok = core_.busRead(address, bytes, &v);
        *value = static_cast<uint32_t>(v);
        return ok;
    }
    bool write(uint32_t address, unsigned bytes, uint32_t value) override
    {
        // A byte or halfword write to a component is accepted and has no effect; its registers
        // take whole words only.
        if (Component *c = at(address))
            return bytes == 4 ? c->write(address & 0xFFCu, value) : true;
        if (!system_)
            return false;
        return core_.busWrite(address, bytes, value);
    }

private:
    Component *at(uint32_t address) const
    {
        // The low 12 bits are dropped to find the block, which is why configure insists on 4 KB
        // boundaries: a component entered elsewhere would never be found.
        auto it = components.find(address & ~0xFFFu);
        return it == components.end() ? nullptr : it->second;
    }
    Processor &core_;
    bool system_;
};

// A port whose IDR read makes the next access scan answer a bad acknowledge.
class FailingIdrPort : public AccessPort {
public:
    FailingIdrPort(Dap &dap, uint32_t idr, uint32_t base) : AccessPort(idr, base), dap_(dap) {}
    bool read(uint8_t reg, uint32_t *value) override
    {
        if (reg == 0xFC)
            dap_.failNextAck(0x4);
        return AccessPort::read(reg, value);
    }

private:
    Dap &dap_;
};

// The bus is on the heap, so its address holds when ports_ grows with a later port.
struct CortexAr::Port {
    std::unique_ptr<PortBus> bus;
};

CortexAr::CortexAr(Processor &core, bool icePick) : core_(core), icePick_(icePick) {}

// Defined here because Port has to be a complete type where its owning pointers are destroyed.
CortexAr::~CortexAr() = default;

CortexAr::Port *CortexAr::port(unsigned number)
{
    // Null also for a number that was declared without a memory bus, which lets the callers reject
    // it with one test.
    return number < ports_.size() ? ports_[number].get() : nullptr;
}

bool CortexAr::configure(const std::vector<std::string> &options, std::string *error)
{
    // The first pass replaces each "chip NAME" by the words of its layout; the second reads all
    // words alike. Options after a chip can therefore add to its ports.
    std::vector<std::string> w;
    for (const std::string &o : options) {
        if (!w.empty() && w.back() == "chip") {
            auto it = kChips.find(o);
            if (it == kChips.end()) {
                *error = "unknown chip '" + o + "'";
                return false;
            }
            // Removes the word "chip", whose place the layout's words take.
            w.pop_back();
            std::istringstream tokens(it->second);
            for (std::string t; tokens >> t;)
                w.push_back(t);
            continue;
        }
        w.push_back(o);
    }
    // What earlier words have set up stays in place on failure, so a model whose configure failed
    // must be thrown away.
    auto fail = [&](const std::string &text) {
        *error = text;
        return false;
    };
    // False also when the word is missing, so the branches need no length check of their own for
    // numbers.
    auto value = [&](size_t i, uint64_t max, uint64_t &out) { return i < w.size() && parseNumber(w[i], max, out); };
    for (size_t i = 0; i < w.size(); ++i) {
        const std::string &o = w[i];
        uint64_t n = 0, a = 0, v = 0;
        if (o == "ap") {
            if (!value(i + 1, 255, n) || i + 2 >= w.size())
                return fail("'ap N TYPE' expected");
            const std::string type = w[i + 2];
            const std::map<std::string, uint32_t> idrs = {{"ahb", 0x24770011}, {"apb", 0x24770002}, {"axi", 0x24770004},
                                                          {"ahb5", 0x24770005}, {"jtag", 0x24760010}};
            if (!idrs.count(type))
                return fail("bad access port type '" + type + "' (ahb, apb, axi, ahb5, jtag)");
            // A base of all ones tells the debugger that the port has no ROM table, which holds
            // unless a "base" word follows.
            uint64_t idr = idrs.at(type), base = 0xFFFFFFFF;
            bool failIdr = false;
            size_t j = i + 3;
            // The port's options may come in any order. One with a bad number ends the loop and is
            // then reported by the outer loop as a bad option.
            while (j < w.size()) {
                if (w[j] == "idr" && value(j + 1, 0xFFFFFFFF, idr))
                    j += 2;
                else if (w[j] == "base" && value(j + 1, 0xFFFFFFFF, base))
                    j += 2;
                else if (w[j] == "failidr")
                    j += 1, failIdr = true;
                else
                    break;
            }
            // One less, because the outer loop adds one: for "ap 0 ahb ap 1 apb" j stops at 3, i
            // becomes 2 and the next round starts at the second "ap".
            i = j - 1;
            if (ports_.size() <= n)
                ports_.resize(n + 1);
            // These ports get no bus, so a later "rom", "core" or "refuse" on them is turned down.
            if (type == "jtag" || failIdr) {
                if (failIdr)
                    dap_.addAp(static_cast<unsigned>(n), std::make_unique<FailingIdrPort>(dap_, static_cast<uint32_t>(idr),
                                                                                          static_cast<uint32_t>(base)));
                else
                    dap_.addAp(static_cast<unsigned>(n),
                               std::make_unique<AccessPort>(static_cast<uint32_t>(idr), static_cast<uint32_t>(base)));
                continue;
            }
            ports_[n] = std::make_unique<Port>();
            // An APB port reaches components only; the other memory port types also reach the
            // processor's bus.
            ports_[n]->bus = std::make_unique<PortBus>(core_, type != "apb");
            dap_.addAp(static_cast<unsigned>(n),
                       std::make_unique<MemAp>(*ports_[n]->bus, static_cast<uint32_t>(idr), static_cast<uint32_t>(base)));
        } else if (o == "refuse") {
            Port *p = value(i + 1, 255, n) ? port(static_cast<unsigned>(n)) : nullptr;
            if (!p || !value(i + 2, 0xFFFFFFFF, a) || (a & 0xFFF))
                return fail("'refuse AP ADDRESS' expected (a memory port, ADDRESS on a 4 KB boundary)");
            // components_ owns the block and the bus map keeps a plain pointer to it, so blocks
            // must not be removed while the ports are in use.
            components_.push_back(std::make_unique<RefusingComponent>(dap_));
            p->bus->components[static_cast<uint32_t>(a)] = components_.back().get();
            i += 2;
        } else if (o == "rom" || o == "core" || o == "component") {
            // Ports are looked up as the words are read, so an "ap" line has to come before the
            // blocks placed on it.
            if (!value(i + 1, 255, n) || !value(i + 2, 0xFFFFFFFF, a) || (a & 0xFFF) || i + 3 >= w.size())
                return fail("'" + o + " AP ADDRESS ...' expected (ADDRESS on a 4 KB boundary)");
            Port *p = port(static_cast<unsigned>(n));
            if (!p)
                return fail("access port " + std::to_string(n) + " is not a memory port");
            std::unique_ptr<Component> c;
            if (o == "rom") {
                std::vector<uint32_t> entries;
                std::istringstream list(w[i + 3]);
                // "0x00001003,0x00002003" gives the words at offsets 0 and 4. An empty entry is an
                // error, since parseNumber refuses an empty word.
                for (std::string e; std::getline(list, e, ',');) {
                    if (!parseNumber(e, 0xFFFFFFFF, v))
                        return fail("bad ROM table entry '" + e + "'");
                    entries.push_back(static_cast<uint32_t>(v));
                }
                c = std::make_unique<RomTable>(std::move(entries));
                i += 3;
            } else {
                uint64_t part = 0;
                if (!value(i + 3, 0xFFF, part))
                    return fail("bad part number '" + w[i + 3] + "'");
                i += 3;
                if (o == "component") {
                    c = std::make_unique<PlainComponent>(static_cast<unsigned>(part));
                } else {
                    // The word is optional, so it is looked at ahead and skipped only when it is
                    // there.
                    const bool osLock = i + 1 < w.size() && w[i + 1] == "oslock";
                    i += osLock ? 1 : 0;
                    Processor *cpu = &core_;
                    // The first core is the board's processor. Each further one gets a processor
                    // of its own with the same identification and register count, so halting one
                    // core leaves the others running.
                    if (!cores_.empty()) {
                        extraCores_.push_back(std::make_unique<Processor>(core_.device(), core_.debugId(), core_.registerCount()));
                        cpu = extraCores_.back().get();
                    }
                    // Address bit 31 on the debug bus marks the debugger's accesses (PADDRDBG31).
                    auto debug = std::make_unique<CortexArDebug>(*cpu, static_cast<unsigned>(part), osLock,
                                                                 (a & 0x80000000u) != 0, knobs_);
                    // The plain pointer is noted while debug still holds the object; after the
                    // move it would be null.
                    cores_.push_back(debug.get());
                    c = std::move(debug);
                }
            }
            // Entered before the move below for the same reason: c is empty once components_ owns
            // the block.
            p->bus->components[static_cast<uint32_t>(a)] = c.get();
            components_.push_back(std::move(c));
        } else if (o == "memory") {
            if (!value(i + 1, 0xFFFFFFFF, a) || !value(i + 2, 0xFFFFFFFF, v))
                return fail("'memory ADDRESS VALUE' expected");
            // Memory and register presets go to the first core's processor only.
            core_.write(a, v, 4);
            i += 2;
        } else if (o == "register") {
            // Stops at 14, so the program counter cannot be preset as register 15.
            if (!value(i + 1, 14, n) || !value(i + 2, 0xFFFFFFFF, v))
                return fail("'register N VALUE' expected (N 0 to 14)");
            core_.writeRegister(static_cast<unsigned>(n), v);
            i += 2;
        } else if (o == "waits" && value(i + 1, 1000000, n)) {
            dap_.knobs().waits = static_cast<unsigned>(n);
            ++i;
        } else if (o == "ack" && i + 1 < w.size() && w[i + 1].size() == 3 &&
                   w[i + 1].find_first_not_of("01") == std::string::npos) {
            // The text is read as binary with the highest bit first: "010" gives 2.
            dap_.knobs().forcedAck = static_cast<int>(std::strtoul(w[i + 1].c_str(), nullptr, 2));
            ++i;
        } else if (o == "nopowerack") {
            dap_.knobs().noPowerAck = true;
        } else if (o == "nohalt") {
            knobs_.noHalt = true;
        } else if (o == "powereddown") {
            knobs_.poweredDown = true;
        } else if (o == "inreset") {
            knobs_.heldInReset = true;
        } else if (o == "nocomplete") {
            knobs_.noComplete = true;
        } else if (o == "rxstuck") {
            knobs_.rxStuck = true;
        } else if (o == "chip") {
            // The first pass consumes the word together with its name, so one that is left over
            // stood at the very end.
            return fail("'chip NAME' expected");
        } else {
            return fail("bad cortexar option '" + o +
                        "' (chip NAME, ap N TYPE [idr V] [base V] [failidr], rom AP ADDRESS ENTRIES, core AP ADDRESS PART "
                        "[oslock], component AP ADDRESS PART, refuse AP ADDRESS, memory ADDRESS VALUE, register N VALUE, waits N, ack BITS, nopowerack, "
                        "nohalt, nocomplete, rxstuck, powereddown, inreset)");
        }
    }
    return true;
}

// ---- the ICEPick in front ----

size_t CortexAr::irLength(size_t bsdlLength) const { return icePick_ && connected_ ? bsdlLength + 4 : bsdlLength; }

bool CortexAr::opcodeLengthAllowed(size_t bits, size_t bsdlLength) const
{
    // Behind an ICEPick: its own opcodes, the joined ones, and the DAP's alone.
    return bits == bsdlLength || (icePick_ && (bits == bsdlLength + 4 || bits == 4));
}

void CortexAr::captureIr(BitVector &bits)
{
    // Until the DAP is connected the captured bits pass unchanged.
    if (!(icePick_ && connected_))
        return;
    // The DAP's capture 0001 in the low bits, the ICEPick's above it.
    BitVector joined(bits.size());
    joined.set(0, true);
    // The ICEPick's bits move up by four: its bit 0 comes out as bit 4, right after the DAP's
    // four.
    for (size_t i = 4; i < bits.size(); ++i)
        joined.set(i, bits.get(i - 4));
    bits = joined;
}

bool CortexAr::updateIr(const BitVector &opcode)
{
    if (!icePick_)
        return dap_.selectOpcode(static_cast<unsigned>(opcode.toU64(0, 4)));
    if (connected_) {
        // The ICEPick in BYPASS, the DAP's opcode in the low four bits.
        selected_ = Pick::Dap;
        // The result is not used: even with an opcode the DAP does not know, the joined register
        // is served here and not by the chain.
        dap_.selectOpcode(static_cast<unsigned>(opcode.toU64(0, 4)));
        return true;
    }
    const uint64_t code = opcode.toU64(0, opcode.size());
    // The whole opcode must match; any other one leaves the data register to the chain.
    selected_ = code == 0x07 ? Pick::Setup : code == 0x02 ? Pick::Connect : Pick::None;
    return selected_ != Pick::None;
}

size_t CortexAr::drLength() const
{
    if (!icePick_)
        return dap_.drLength();
    switch (selected_) {
    case Pick::Setup: return 8;
    case Pick::Connect: return 32;
    // The extra bit is the ICEPick's bypass bit, which stays in the path in front of the DAP.
    case Pick::Dap: return dap_.drLength() + 1;
    default: return 1;
    }
}

void CortexAr::captureDr()
{
    if (!icePick_ || selected_ == Pick::Dap) {
        dap_.captureDr();
        // A bypass register captures 0, so the DAP receives a 0 on the first clock of the scan.
        bypassBit_ = false;
        return;
    }
    // Fixed for the scan, because shiftDr needs it to place the incoming bit at the top.
    pickLength_ = drLength();
    pickReg_ = 0;
}

bool CortexAr::shiftDr(bool tdi)
{
    if (!icePick_)
        return dap_.shiftDr(tdi);
    if (selected_ == Pick::Dap) {
        // The DAP gets the bit of the clock before: for the input b0, b1, b2 it sees 0, b0, b1.
        // Storing tdi first would remove that delay, and the scan would be one bit too short.
        const bool out = dap_.shiftDr(bypassBit_);
        bypassBit_ = tdi;
        return out;
    }
    const bool out = pickReg_ & 1u;
    // Bits enter at the top and move down, so after a full scan of 8 the first bit sits at bit 0.
    pickReg_ = (pickReg_ >> 1) | (uint64_t(tdi) << (pickLength_ - 1));
    return out;
}

void CortexAr::updateDr()
{
    if (!icePick_ || selected_ == Pick::Dap) {
        dap_.updateDr();
        return;
    }
    // The set-up word 0x89 has to be stored by an earlier scan before the connect word is
    // accepted. From then on the instruction register is four bits longer, and it stays so until
    // reset.
    if (selected_ == Pick::Setup)
        setup_ = static_cast<uint32_t>(pickReg_);
    else if (selected_ == Pick::Connect && pickReg_ == 0xA0002108 && setup_ == 0x89)
        connected_ = true;
}

void CortexAr::reset()
{
    // The DAP leaves the chain again, so both words must be sent anew. Ports, components and knobs
    // from the board file remain.
    dap_.reset();
    selected_ = Pick::None;
    connected_ = false;
    setup_ = 0;
}

std::unique_ptr<DebugLogic> makeCortexAr(Processor &core, int irLength, const std::vector<std::string> &options,
                                         std::string *error)
{
    // "icepick" is recognized only as the first word; configure does not know it and is given the
    // words after it.
    const bool icePick = !options.empty() && options.front() == "icepick";
    if (irLength != (icePick ? 6 : 4)) {
        *error = icePick ? "the cortexar model behind an ICEPick needs a device with a 6-bit instruction register"
                         : "the cortexar model needs a device with a 4-bit instruction register";
        return nullptr;
    }
    auto model = std::make_unique<CortexAr>(core, icePick);
    // On a bad option the half-built model is destroyed here and the caller gets null with the
    // error text.
    if (!model->configure(std::vector<std::string>(options.begin() + (icePick ? 1 : 0), options.end()), error))
        return nullptr;
    return model;
}

} // namespace boardsim::debug
