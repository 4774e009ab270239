// The run time's service table over the simulated board: instructions, variables and scans of the
// processor libraries turned into operations of the scan-function table.
#include "vexa/vexaservices.h"

#include <boardsim/board.h>
#include <chaincapture/chaincapture.h>
#include <pirrel/pirrelsim.h>
#include <qvplatform/clock.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

namespace vexasim {

namespace {

enum : int32_t {
    kUnknownVariable = 10,
    kBadValue = 13,
    kUnknownDevice = 2217,
    kUnknownInstruction = 2219,
    kUnknownScope = 2227,
    kScanFailed = 2300,
    kChainBroken = 5030,
};

struct Instruction {
    std::string opcode; // bits, most significant first
};

struct DeviceState {
    boardsim::Device *device = nullptr;
    std::map<std::string, Instruction> defined;
    std::string selected = "BYPASS";
    std::string inIr;           // the opcode last shifted into the IR ("" unknown)
    boardsim::BitVector drOut;  // what the next scan shifts into the data register, by cell
    boardsim::BitVector capture; // the last data-register capture
    size_t nextLength = 0;       // the length of the next data-register scan (Service61), 0: the register's
    std::string irCapture;      // the last instruction-register capture, most significant first
    bool irAnswered = true;     // whether that capture shows 01 in its two bits nearest TDO
    std::string irExpected;     // what it should show, most significant first
    std::string lost;           // the first capture since the TAP's last verdict that did not answer
};

struct Variable {
    std::string scope, deviceName; // resolved at use: a definition names what the run time may not know
    DeviceState *device = nullptr;
    std::vector<size_t> cells; // the first listed cell takes the most significant digit
};

struct Injection {
    int32_t status;
    std::string text;
    int skip;
};

struct State {
    RunTimeServices table{};
    boardsim::Board *board = nullptr;
    SflHandle sfl = nullptr;
    std::map<std::string, std::unique_ptr<DeviceState>> devices; // by device name as given in the board
    std::map<std::string, Variable> variables;
    int32_t mode = 0, modeB = 0, modeC = 0, modeD = 0;
    int32_t pair81[2] = {0, 0};
    std::vector<std::string> log;
    std::map<std::string, std::deque<Injection>> injections;
    std::map<std::string, std::deque<std::string>> captures;
    std::map<int32_t, std::string> texts; // status -> text of the latest failure with it
    std::string textBuffer;
    size_t callsLeft = 0;                  // calls until the armed action runs
    std::function<void()> afterCallsAction;
    std::map<int, std::string> leadLost;   // per TAP: the first scan since its last verdict whose lead bits did not come out
};

State &S()
{
    static State s;
    return s;
}

std::string q(const char *text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

// One service call: logged with its arguments and status; an injected status answers first.
class Call {
public:
    Call(const char *name, std::string args) : name_(name), args_(std::move(args)) {}
    ~Call()
    {
        State &s = S();
        s.log.push_back(name_ + "(" + args_ + ")" + (hasResult_ ? " = " + result_ : std::string()));
        if (s.afterCallsAction && --s.callsLeft == 0) {
            std::function<void()> action = std::move(s.afterCallsAction);
            s.afterCallsAction = nullptr;
            action();
        }
    }
    bool injected(int32_t &status)
    {
        auto it = S().injections.find(name_);
        if (it == S().injections.end() || it->second.empty())
            return false;
        Injection &front = it->second.front();
        if (front.skip > 0) {
            --front.skip;
            return false;
        }
        status = front.status;
        if (!front.text.empty())
            S().texts[status] = front.text;
        else
            S().texts.erase(status);
        it->second.pop_front();
        return true;
    }
    int32_t done(int32_t status)
    {
        hasResult_ = true;
        result_ = std::to_string(status);
        return status;
    }
    int32_t fail(int32_t status, const std::string &text)
    {
        S().texts[status] = text;
        return done(status);
    }
    void result(const std::string &r)
    {
        hasResult_ = true;
        result_ = r;
    }

private:
    std::string name_, args_, result_;
    bool hasResult_ = false;
};

bool sameNoCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// The scope is the board's name; the empty scope names the one board.
bool scopeKnown(const char *scope) { return scope && (!*scope || scope == S().board->name()); }

DeviceState *deviceOf(const char *name)
{
    if (!name || !S().board)
        return nullptr;
    boardsim::Device *d = S().board->findDevice(name);
    if (!d)
        return nullptr;
    std::unique_ptr<DeviceState> &state = S().devices[d->name()];
    if (!state) {
        state = std::make_unique<DeviceState>();
        state->device = d;
    }
    return state.get();
}

// Scope and device of a call: 0 with the device, or the status of the unknown one.
int32_t locate(Call &call, const char *scope, const char *device, DeviceState *&out)
{
    if (!scopeKnown(scope))
        return call.fail(kUnknownScope, "unknown scope " + q(scope));
    out = deviceOf(device);
    if (!out)
        return call.fail(kUnknownDevice, "unknown device " + q(device));
    return 0;
}

// The opcode of an instruction of the device: a defined one, else the BSDL's by name (X as 0).
bool opcodeOf(DeviceState &d, const std::string &name, std::string &opcode)
{
    // BYPASS is all ones of the instruction register in force (its length may change).
    if (sameNoCase(name, "BYPASS")) {
        opcode.assign(static_cast<size_t>(d.device->irLength()), '1');
        return true;
    }
    for (const auto &[defined, ins] : d.defined)
        if (sameNoCase(defined, name)) {
            opcode = ins.opcode;
            return true;
        }
    for (const bevrik::Instruction &ins : d.device->bsdl().instructions)
        if (sameNoCase(ins.name, name) && !ins.opcodes.empty()) {
            opcode = ins.opcodes.front();
            std::replace(opcode.begin(), opcode.end(), 'X', '0');
            std::replace(opcode.begin(), opcode.end(), 'x', '0');
            return true;
        }
    return false;
}

std::string tableError()
{
    const char *text = SFL_OP(S().sfl, sfl_error_msg)();
    return std::string("scan failed: ") + (text ? text : "");
}

// The devices of a TAP, nearest TDO first (the order their bits leave the chain).
std::vector<boardsim::Device *> towardsTdi(int tap)
{
    std::vector<boardsim::Device *> list = S().board->tap(tap).devices();
    std::reverse(list.begin(), list.end());
    return list;
}

// Every scan shifts this bit ahead of the registers' own (it goes in first, so it passes every
// device and comes out last): a TDO held at 0 anywhere on the chain, even for this one scan,
// shows there. A TDO open (1) shows in the bypass bits of a data-register scan (each captures 0)
// and in the instruction captures. One bit only: debug logic that answers within the scan sees its
// answer that much later.
constexpr bool kLeadBits[] = {true};
constexpr size_t kLeadCount = sizeof kLeadBits / sizeof kLeadBits[0];

void prependLead(boardsim::BitVector &bits)
{
    bits.resize(kLeadCount);
    for (size_t i = 0; i < kLeadCount; ++i)
        bits.set(i, kLeadBits[i]);
}

// Whether the lead bits came out after the chain's own length bits; a loss is kept for the TAP's
// next verdict (the first one stays: it names where the chain went).
void checkLead(int tap, const char *reg, const boardsim::BitVector &out, size_t chainLength)
{
    std::string seen, shifted;
    for (size_t i = 0; i < kLeadCount; ++i) {
        seen += out.get(chainLength + i) ? '1' : '0';
        shifted += kLeadBits[i] ? '1' : '0';
    }
    std::string &lost = S().leadLost[tap];
    if (seen != shifted && lost.empty())
        lost = "TAP" + std::to_string(tap) + ": the chain does not pass data (" + reg + " scan: " + shifted +
               " shifted through came out as " + seen + ")";
}

// Shifts the instruction registers of a TAP: the selected instruction of each device, BYPASS for
// the others; only when something changed unless forced.
int32_t shiftIr(Call &call, int tap, bool force)
{
    std::vector<std::string> codes;
    bool changed = force;
    for (boardsim::Device *d : towardsTdi(tap)) {
        DeviceState &st = *deviceOf(d->name().c_str());
        std::string code;
        if (!opcodeOf(st, st.selected, code))
            opcodeOf(st, "BYPASS", code);
        changed = changed || code != st.inIr;
        codes.push_back(code);
    }
    if (!changed)
        return 0;
    // The chain as it is now, read before the scan captures: each device's instruction length in
    // force (a router that joined the debug port behind it is longer than its BSDL gives).
    std::vector<size_t> lengthsNow;
    for (boardsim::Device *d : towardsTdi(tap))
        lengthsNow.push_back(static_cast<size_t>(d->irLength()));
    std::vector<uint16_t> tdi, tdo;
    boardsim::BitVector bits;
    prependLead(bits);
    for (const std::string &code : codes)
        for (size_t i = code.size(); i-- > 0;) {
            bits.resize(bits.size() + 1);
            bits.set(bits.size() - 1, code[i] == '1');
        }
    tdi.assign((bits.size() + 15) / 16, 0);
    tdo.assign(tdi.size(), 0);
    bits.toWords16(tdi.data());
    if (SFL_OP(S().sfl, scan_ir)(static_cast<uint32_t>(tap), tdi.data(), static_cast<uint16_t>(bits.size()), tdo.data()))
        return call.fail(kScanFailed, tableError());
    const boardsim::BitVector out = boardsim::BitVector::fromWords16(tdo.data(), bits.size());
    // An opcode of another length than the instruction register in force (a model that switches
    // lengths, between two of them) leaves the lead bit elsewhere: not the run time's to judge.
    bool otherLength = false;
    for (size_t k = 0; k < codes.size(); ++k)
        otherLength = otherLength || codes[k].size() != lengthsNow[k];
    if (!otherLength)
        checkLead(tap, "IR", out, bits.size() - kLeadCount);
    // Every device's capture, by the one rule of the chain checks, at the length its register has
    // now: a lost TDO anywhere on the chain (or a device that is not there) shows in some device's
    // two bits nearest TDO. A scan shorter than the chain brings out the parts nearest TDO only; a
    // device whose part did not come out whole was not seen in it.
    const std::vector<size_t> at = chaincapture::partsSeen(lengthsNow, out.size());
    size_t k = 0, offset = 0;
    for (boardsim::Device *d : towardsTdi(tap)) {
        DeviceState &st = *deviceOf(d->name().c_str());
        const size_t length = lengthsNow[k];
        const bool seen = at[k] != std::string::npos;
        st.inIr = codes[k++];
        std::string capture; // the part that came out, most significant first
        for (size_t i = offset < out.size() ? std::min(length, out.size() - offset) : 0; i-- > 0;)
            capture += out.get(offset + i) ? '1' : '0';
        offset += length;
        st.irCapture = capture;
        const std::string expected = chaincapture::expected("", length);
        st.irAnswered = !seen || chaincapture::answers(expected, chaincapture::written(capture));
        st.irExpected = chaincapture::written(expected);
        if (!st.irAnswered && st.lost.empty())
            st.lost = "TAP" + std::to_string(tap) + ": device " + d->name() + " does not answer (IR capture " +
                      st.irCapture + ", expected " + st.irExpected + ")";
    }
    // A chain that did not answer has not taken what was shifted in either, and a scan of another
    // length than the chain now holds has put the other devices' opcodes out of place: what the
    // instruction registers hold is not known, and the next scan shifts them again.
    const std::vector<boardsim::Device *> chain = towardsTdi(tap);
    const bool displaced = otherLength && chain.size() > 1;
    if (displaced ||
        std::any_of(chain.begin(), chain.end(), [](boardsim::Device *d) { return !deviceOf(d->name().c_str())->irAnswered; }))
        for (boardsim::Device *d : chain)
            deviceOf(d->name().c_str())->inIr.clear();
    return 0;
}

// The run time's verdict on the chain of d since the TAP's last verdict: 0, or 5030 with a text
// that names the first loss. A loss is any scan in which a device other than d captured no 01 in
// its instruction register's two bits nearest TDO, or in which the lead bits did not come out: a
// loss that healed before the end of an operation still fails it. The verdict clears what it saw.
int32_t chainVerdict(Call &call, DeviceState &d)
{
    const int tap = d.device->tapNumber();
    std::string first;
    for (boardsim::Device *other : towardsTdi(tap)) {
        DeviceState &st = *deviceOf(other->name().c_str());
        if (&st != &d && first.empty())
            first = !st.lost.empty() || st.irAnswered
                        ? st.lost
                        : "TAP" + std::to_string(tap) + ": device " + other->name() + " does not answer (IR capture " +
                              st.irCapture + ", expected " + st.irExpected + ")";
        st.lost.clear();
    }
    // Lead bits that did not come out say only that the chain lost data somewhere: when the asked
    // device's own capture shows it now, that capture is the library's to judge.
    std::string &lead = S().leadLost[tap];
    if (first.empty() && d.irAnswered)
        first = lead;
    lead.clear();
    return first.empty() ? 0 : call.fail(kChainBroken, first);
}

// Shifts the data registers of a TAP; keep stores the capture.
int32_t shiftDr(Call &call, int tap, bool keep)
{
    boardsim::BitVector bits;
    prependLead(bits);
    bool otherLength = false;
    std::vector<std::pair<DeviceState *, size_t>> parts;
    for (boardsim::Device *d : towardsTdi(tap)) {
        DeviceState &st = *deviceOf(d->name().c_str());
        const size_t length = st.nextLength ? st.nextLength : static_cast<size_t>(d->dataRegisterLength());
        // A length of the library's own (Service61) other than the register's leaves the lead bit
        // inside the register or lets register bits out after it: not the run time's to judge.
        otherLength = otherLength || length != static_cast<size_t>(d->dataRegisterLength());
        st.nextLength = 0;
        st.drOut.resize(length);
        parts.emplace_back(&st, length);
        for (size_t i = 0; i < length; ++i) {
            bits.resize(bits.size() + 1);
            bits.set(bits.size() - 1, st.drOut.get(i));
        }
    }
    if (bits.size() == kLeadCount || bits.size() > 0xFFFF)
        return call.fail(kScanFailed, "scan of " + std::to_string(bits.size() - kLeadCount) + " bits");
    std::vector<uint16_t> tdi((bits.size() + 15) / 16, 0), tdo(tdi.size(), 0);
    bits.toWords16(tdi.data());
    S().board->tap(tap).expectLead(kLeadCount);
    if (SFL_OP(S().sfl, scan_dr)(static_cast<uint32_t>(tap), tdi.data(), static_cast<uint16_t>(bits.size()), tdo.data()))
        return call.fail(kScanFailed, tableError());
    const boardsim::BitVector out = boardsim::BitVector::fromWords16(tdo.data(), bits.size());
    if (!otherLength)
        checkLead(tap, "DR", out, bits.size() - kLeadCount);
    // A device whose instruction register holds BYPASS captures 0 in its one bit.
    size_t bit = 0;
    std::string &lost = S().leadLost[tap];
    for (auto &[st, length] : parts) {
        std::string bypass;
        if (lost.empty() && length == 1 && opcodeOf(*st, "BYPASS", bypass) && st->inIr == bypass && out.get(bit))
            lost = "TAP" + std::to_string(tap) + ": device " + st->device->name() +
                   " does not answer (its bypass bit came out as 1)";
        bit += length;
    }
    if (!keep)
        return 0;
    size_t at = 0;
    for (auto &[st, length] : parts) {
        st->capture.resize(length);
        for (size_t i = 0; i < length; ++i)
            st->capture.set(i, out.get(at + i));
        at += length;
    }
    return 0;
}

// Whether a device's IR, loaded by us, still holds another instruction than BYPASS, now selected.
bool bypassPending(DeviceState &st)
{
    std::string code;
    return !st.inIr.empty() && opcodeOf(st, "BYPASS", code) && code != st.inIr;
}

// The TAPs a scan covers: those with a device whose selected instruction is not BYPASS, or whose
// IR still has to be set to BYPASS.
std::vector<int> activeTaps()
{
    std::vector<int> taps;
    for (auto &[name, st] : S().devices)
        if ((!sameNoCase(st->selected, "BYPASS") || bypassPending(*st)) &&
            std::find(taps.begin(), taps.end(), st->device->tapNumber()) == taps.end())
            taps.push_back(st->device->tapNumber());
    std::sort(taps.begin(), taps.end());
    return taps;
}

// A scan: the IR when an instruction changed, then the DR; option n adds n TCKs in Run-Test/Idle,
// -1 shifts the IR only.
int32_t scan(Call &call, int32_t option, bool keep)
{
    for (int tap : activeTaps()) {
        if (const int32_t r = shiftIr(call, tap, false))
            return r;
        if (option == -1)
            continue;
        if (const int32_t r = shiftDr(call, tap, keep))
            return r;
        if (option > 0 && SFL_OP(S().sfl, wait_tck)(static_cast<uint32_t>(option)))
            return call.fail(kScanFailed, tableError());
    }
    return call.done(0);
}

// Bits of a value text: "0b" digits, "0x" digits or a decimal number; false for anything else.
bool valueBits(const char *text, std::vector<bool> &bits)
{
    if (!text || !*text)
        return false;
    const std::string t = text;
    bits.clear();
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'b' || t[1] == 'B')) {
        for (size_t i = 2; i < t.size(); ++i) {
            if (t[i] != '0' && t[i] != '1')
                return false;
            bits.push_back(t[i] == '1');
        }
        return true;
    }
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        for (size_t i = 2; i < t.size(); ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(t[i])))
                return false;
            const int v = std::isdigit(static_cast<unsigned char>(t[i])) ? t[i] - '0'
                                                                          : std::tolower(static_cast<unsigned char>(t[i])) - 'a' + 10;
            for (int b = 3; b >= 0; --b)
                bits.push_back((v >> b) & 1);
        }
        return true;
    }
    uint64_t v = 0;
    for (char c : t) {
        if (!std::isdigit(static_cast<unsigned char>(c)) || v > (UINT64_MAX - 9) / 10)
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    for (int b = 63; b >= 0; --b)
        bits.push_back((v >> b) & 1);
    return true;
}

// A variable's cells: "[hi..lo]" or "[n]" after the device's name.
bool parseCells(const std::string &cells, std::string &device, std::vector<size_t> &out)
{
    const size_t open = cells.rfind('[');
    if (open == std::string::npos || open == 0 || cells[open - 1] != '.' || cells.back() != ']')
        return false;
    const std::string owner = cells.substr(0, open - 1);
    const size_t dot = owner.rfind('.');
    device = dot == std::string::npos ? owner : owner.substr(dot + 1);
    const std::string range = cells.substr(open + 1, cells.size() - open - 2);
    const size_t dots = range.find("..");
    char *end = nullptr;
    const unsigned long first = std::strtoul(range.c_str(), &end, 10);
    unsigned long last = first;
    if (dots != std::string::npos) {
        if (end != range.c_str() + dots)
            return false;
        last = std::strtoul(range.c_str() + dots + 2, &end, 10);
    }
    if (*end || first > 100000 || last > 100000)
        return false;
    out.clear();
    for (unsigned long c = first;; c = first > last ? c - 1 : c + 1) {
        out.push_back(c);
        if (c == last)
            break;
    }
    return true;
}

int32_t define(Call &call, const char *variable, const char *cells)
{
    int32_t status = 0;
    if (call.injected(status))
        return call.done(status);
    if (!variable || !cells)
        return call.fail(kUnknownVariable, "no variable or cells given");
    std::string device;
    Variable v;
    if (!parseCells(cells, device, v.cells))
        return call.fail(kBadValue, "bad cells " + q(cells));
    const size_t open = std::string(cells).rfind('[');
    const std::string owner = std::string(cells).substr(0, open - 1);
    const size_t dot = owner.rfind('.');
    v.scope = dot == std::string::npos ? "" : owner.substr(0, dot);
    v.deviceName = device;
    S().variables[variable] = v;
    return call.done(0);
}

Variable *variableOf(Call &call, const char *name, int32_t &status)
{
    if (!name) {
        status = call.fail(kUnknownVariable, "no variable given");
        return nullptr;
    }
    auto it = S().variables.find(name);
    if (it == S().variables.end()) {
        status = call.fail(kUnknownVariable, "unknown variable " + q(name));
        return nullptr;
    }
    Variable &v = it->second;
    if (!v.device && (status = locate(call, v.scope.c_str(), v.deviceName.c_str(), v.device)) != 0)
        return nullptr;
    return &v;
}

int32_t setBits(Call &call, Variable &v, const std::vector<bool> &digits)
{
    const size_t n = v.cells.size();
    for (size_t i = 0; i < n; ++i) {
        // The last digit goes to the last listed cell; missing high digits are 0.
        const size_t fromEnd = n - 1 - i;
        const bool bit = fromEnd < digits.size() ? digits[digits.size() - 1 - fromEnd] : false;
        const size_t cell = v.cells[i];
        if (v.device->drOut.size() <= cell)
            v.device->drOut.resize(cell + 1);
        v.device->drOut.set(cell, bit);
    }
    if (S().mode == 1)
        return scan(call, 0, true);
    return call.done(0);
}

std::string captured(const Variable &v)
{
    std::string text = "0b";
    for (size_t cell : v.cells)
        text += cell < v.device->capture.size() && v.device->capture.get(cell) ? '1' : '0';
    return text;
}

// ---- the services ----

int32_t selectInstructionForAll(const char *name)
{
    Call call("SelectInstructionForAll", q(name));
    int32_t status = 0;
    if (call.injected(status))
        return call.done(status);
    if (!name)
        return call.fail(kUnknownInstruction, "no instruction given");
    bool any = false;
    for (int i = 0; i < S().board->deviceCount(); ++i) {
        DeviceState &st = *deviceOf(S().board->device(i).name().c_str());
        std::string code;
        if (opcodeOf(st, name, code)) {
            st.selected = name;
            any = true;
        }
    }
    if (!any)
        return call.fail(kUnknownInstruction, "unknown instruction " + q(name));
    return call.done(0);
}

int32_t defineInstruction(const char *scope, const char *device, const char *name, const char *opcode, int32_t length,
                          const char *registerName)
{
    Call call("DefineInstruction", q(scope) + ", " + q(device) + ", " + q(name) + ", " + q(opcode) + ", " +
                                       std::to_string(length) + ", " + q(registerName));
    int32_t status = 0;
    if (call.injected(status))
        return call.done(status);
    DeviceState *d = nullptr;
    if (const int32_t r = locate(call, scope, device, d))
        return r;
    if (!name || !opcode || std::strspn(opcode, "01") != std::strlen(opcode) ||
        !d->device->opcodeLengthAllowed(static_cast<int>(std::strlen(opcode))))
        return call.fail(kBadValue, "bad instruction " + q(name) + " with opcode " + q(opcode));
    d->defined[name] = Instruction{opcode};
    return call.done(0);
}

int32_t selectInstruction(const char *scope, const char *device, const char *name)
{
    Call call("SelectInstruction", q(scope) + ", " + q(device) + ", " + q(name));
    int32_t status = 0;
    if (call.injected(status))
        return call.done(status);
    DeviceState *d = nullptr;
    if (const int32_t r = locate(call, scope, device, d))
        return r;
    std::string code;
    if (!name || !opcodeOf(*d, name, code))
        return call.fail(kUnknownInstruction, "unknown instruction " + q(name));
    d->selected = name;
    if (S().mode == 1) {
        if (const int32_t r = shiftIr(call, d->device->tapNumber(), true))
            return r;
    }
    return call.done(0);
}

int32_t setDeviceLine(const char *scope, const char *device, int32_t line, int32_t level)
{
    Call call("SetDeviceLine", q(scope) + ", " + q(device) + ", " + std::to_string(line) + ", " + std::to_string(level));
    int32_t status = 0;
    if (call.injected(status))
        return call.done(status);
    DeviceState *d = nullptr;
    if (const int32_t r = locate(call, scope, device, d))
        return r;
    S().board->setDeviceLine(d->device->name(), line, level);
    return call.done(0);
}

int32_t defineGroup(const char *variable, const char *cells)
{
    Call call("DefineGroup", q(variable) + ", " + q(cells));
    return define(call, variable, cells);
}

int32_t defineVariable(const char *variable, const char *cells)
{
    Call call("DefineVariable", q(variable) + ", " + q(cells));
    return define(call, variable, cells);
}

// The modes are only kept (mode 1 makes each set and get scan at once).
#define VEXA_MODE(Set, Get, field)                                                                  \
    int32_t Set(int32_t mode)                                                                      \
    {                                                                                              \
        Call call(#Set, std::to_string(mode));                                                     \
        S().field = mode;                                                                          \
        return call.done(0);                                                                       \
    }                                                                                              \
    int32_t Get()                                                                                  \
    {                                                                                              \
        Call call(#Get, "");                                                                       \
        call.result(std::to_string(S().field));                                                    \
        return S().field;                                                                          \
    }
VEXA_MODE(SetMode, GetMode, mode)
VEXA_MODE(SetModeB, GetModeB, modeB)
VEXA_MODE(SetModeC, GetModeC, modeC)
VEXA_MODE(SetModeD, GetModeD, modeD)

int32_t scanService()
{
    Call call("Scan", "");
    int32_t status = 0;
    if (call.injected(status))
        return call.done(status);
    return scan(call, 0, true);
}

int32_t service18()
{
    Call call("Service18", "");
    int32_t status = 0;
    if (call.injected(status))
        return call.done(status);
    return scan(call, 0, false);
}

void service19() { Call call("Service19", ""); }
void service20() { Call call("Service20", ""); }

int32_t waitTcks(int32_t count)
{
    Call call("Wait", std::to_string(count));
    int32_t status = 0;
    if (call.injected(status))
        return call.done(status);
    if (count > 0 && SFL_OP(S().sfl, wait_tck)(static_cast<uint32_t>(count)))
        return call.fail(kScanFailed, tableError());
    return call.done(0);
}

int32_t setVariableInt(const char *variable, int32_t value)
{
    Call call("SetVariableInt", q(variable) + ", " + std::to_string(value));
    int32_t status = 0;
    if (call.injected(status))
        return call.done(status);
    Variable *v = variableOf(call, variable, status);
    if (!v)
        return status;
    std::vector<bool> digits;
    for (int b = 31; b >= 0; --b)
        digits.push_back((static_cast<uint32_t>(value) >> b) & 1u);
    return setBits(call, *v, digits);
}

int32_t setVariableText(const char *variable, const char *value)
{
    Call call("SetVariableText", q(variable) + ", " + q(value));
    int32_t status = 0;
    if (call.injected(status))
        return call.done(status);
    Variable *v = variableOf(call, variable, status);
    if (!v)
        return status;
    std::vector<bool> digits;
    if (!valueBits(value, digits))
        return call.fail(kBadValue, "bad value " + q(value));
    return setBits(call, *v, digits);
}

// A get: in mode 1 it scans first; an injected capture answers instead.
const char *getText(Call &call, const char *variable, int32_t *status)
{
    int32_t s = 0;
    auto finish = [&](const char *text, int32_t st) {
        if (status)
            *status = st;
        call.result(std::to_string(st) + (text ? " " + q(text) : std::string()));
        return text;
    };
    if (call.injected(s))
        return finish(nullptr, s);
    if (!variable) {
        S().texts[kUnknownVariable] = "no variable given";
        return finish(nullptr, kUnknownVariable);
    }
    auto injected = S().captures.find(variable);
    if (injected != S().captures.end() && !injected->second.empty()) {
        S().textBuffer = injected->second.front();
        injected->second.pop_front();
        return finish(S().textBuffer.c_str(), 0);
    }
    Variable *v = variableOf(call, variable, s);
    if (!v)
        return finish(nullptr, s);
    if (S().mode == 1 && (s = scan(call, 0, true)) != 0)
        return finish(nullptr, s);
    S().textBuffer = captured(*v);
    return finish(S().textBuffer.c_str(), 0);
}

const char *getVariableText(const char *variable, int32_t *status)
{
    Call call("GetVariableText", q(variable));
    return getText(call, variable, status);
}

int32_t getVariableInt(const char *variable, int32_t *status)
{
    Call call("GetVariableInt", q(variable));
    const char *text = getText(call, variable, status);
    uint64_t v = 0;
    for (const char *p = text ? text + 2 : ""; *p; ++p)
        v = (v << 1) | static_cast<uint64_t>(*p == '1');
    return static_cast<int32_t>(v);
}

int32_t getInstructionLength(const char *scope, const char *device, int32_t *status)
{
    Call call("GetInstructionLength", q(scope) + ", " + q(device));
    int32_t s = 0;
    DeviceState *d = nullptr;
    if (!call.injected(s))
        s = locate(call, scope, device, d);
    if (s == 0) {
        // The run time answers from the chain in its reset state: it brings the device's TAP to
        // Test-Logic-Reset first, where a router has let go of the debug port it joined on connect,
        // and answers the length the instruction register has there, the device's own (its BSDL's).
        // So a library that tells a router by its length finds it in every session, also when an
        // earlier session left the port joined. The reset puts every instruction register of the
        // TAP in IDCODE or BYPASS: what the next scan shifts is not known to be there.
        const int tap = d->device->tapNumber();
        if (SFL_OP(S().sfl, tms_reset)(static_cast<uint32_t>(tap)))
            s = call.fail(kScanFailed, tableError());
        for (boardsim::Device *other : towardsTdi(tap))
            deviceOf(other->name().c_str())->inIr.clear();
    }
    if (status)
        *status = s;
    call.done(s);
    return s ? 0 : d->device->irLength();
}

void service51(int32_t *count, int32_t *status)
{
    Call call("Service51", "");
    if (count)
        *count = S().board->name().empty() ? 0 : 1;
    if (status)
        *status = 0;
}

int32_t scanWithOption(int32_t option)
{
    Call call("ScanWithOption", std::to_string(option));
    int32_t status = 0;
    if (call.injected(status))
        return call.done(status);
    return scan(call, option, true);
}

// The length of the device's next data-register scan.
int32_t service61(const char *scope, const char *device, int32_t bits)
{
    Call call("Service61", q(scope) + ", " + q(device) + ", " + std::to_string(bits));
    int32_t status = 0;
    if (call.injected(status))
        return call.done(status);
    DeviceState *d = nullptr;
    if (const int32_t r = locate(call, scope, device, d))
        return r;
    if (bits <= 0 || bits > 0xFFFF)
        return call.fail(kBadValue, "bad scan length " + std::to_string(bits));
    d->nextLength = static_cast<size_t>(bits);
    return call.done(0);
}

const char *service62(const char *scope, const char *device, int32_t *status)
{
    Call call("Service62", q(scope) + ", " + q(device));
    int32_t s = 0;
    DeviceState *d = nullptr;
    if (!call.injected(s)) {
        s = locate(call, scope, device, d);
        if (s == 0)
            s = chainVerdict(call, *d);
    }
    if (status)
        *status = s;
    if (s) {
        call.done(s);
        return nullptr;
    }
    S().textBuffer = d->irCapture;
    call.result("0 " + q(S().textBuffer.c_str()));
    return S().textBuffer.c_str();
}

int32_t delay(int32_t microseconds)
{
    Call call("Delay", std::to_string(microseconds));
    if (microseconds > 0)
        qvp::clock::sleepUs(microseconds);
    return call.done(0);
}

// The bits (binary digits, "0b" optional, as many as the instruction register has) go into the
// device's instruction register, the others in BYPASS; the named instruction stays selected, so the
// next scan shifts its opcode again.
int32_t scanInstructionData(const char *scope, const char *device, const char *name, const char *bits)
{
    Call call("ScanInstructionData", q(scope) + ", " + q(device) + ", " + q(name) + ", " + q(bits));
    int32_t status = 0;
    if (call.injected(status))
        return call.done(status);
    DeviceState *d = nullptr;
    if (const int32_t r = locate(call, scope, device, d))
        return r;
    std::string code;
    if (!name || !opcodeOf(*d, name, code))
        return call.fail(kUnknownInstruction, "unknown instruction " + q(name));
    std::string digits = bits ? bits : "";
    if (digits.rfind("0b", 0) == 0)
        digits = digits.substr(2);
    if (digits.empty() || digits.find_first_not_of("01") != std::string::npos ||
        digits.size() != static_cast<size_t>(d->device->irLength()))
        return call.fail(kBadValue, "bad instruction bits " + q(bits));
    d->defined["\x01raw"] = Instruction{digits};
    d->selected = "\x01raw";
    const int32_t r = shiftIr(call, d->device->tapNumber(), true);
    d->selected = name;
    d->defined.erase("\x01raw");
    return r ? r : call.done(0);
}

int32_t getErrorText(char *buffer, int32_t status)
{
    Call call("GetErrorText", std::to_string(status));
    auto it = S().texts.find(status);
    if (!buffer || it == S().texts.end())
        return call.done(1);
    const size_t n = std::min(it->second.size(), size_t(RTS_ERROR_TEXT_SIZE - 1));
    std::memcpy(buffer, it->second.data(), n);
    buffer[n] = '\0';
    return call.done(0);
}

int32_t service76(void *device)
{
    Call call("Service76", device ? "device" : "null");
    int32_t status = 0;
    if (call.injected(status))
        return call.done(status);
    auto *d = static_cast<DeviceState *>(device);
    if (!d)
        return call.fail(kUnknownDevice, "no device handle");
    if (const int32_t r = shiftIr(call, d->device->tapNumber(), true))
        return r;
    if (SFL_OP(S().sfl, wait_tck)(1))
        return call.fail(kScanFailed, tableError());
    return call.done(0);
}

int32_t scanOnDevice(const char *name, void *device, int32_t option)
{
    Call call(name, std::string(device ? "device" : "null") + ", " + std::to_string(option));
    int32_t status = 0;
    if (call.injected(status))
        return call.done(status);
    if (!device)
        return call.fail(kUnknownDevice, "no device handle");
    return scan(call, option, true);
}
int32_t service78(void *device, int32_t option) { return scanOnDevice("Service78", device, option); }
int32_t service79(void *device, int32_t option) { return scanOnDevice("Service79", device, option); }

void *getDeviceHandle(const char *scope, const char *device, int32_t *status)
{
    Call call("GetDeviceHandle", q(scope) + ", " + q(device));
    int32_t s = 0;
    DeviceState *d = nullptr;
    if (!call.injected(s))
        s = locate(call, scope, device, d);
    if (status)
        *status = s;
    call.done(s);
    return s ? nullptr : d;
}

int32_t service81(int32_t first, int32_t second)
{
    Call call("Service81", std::to_string(first) + ", " + std::to_string(second));
    S().pair81[0] = first;
    S().pair81[1] = second;
    return call.done(0);
}

int32_t service82(int32_t *first, int32_t *second)
{
    Call call("Service82", "");
    if (first)
        *first = S().pair81[0];
    if (second)
        *second = S().pair81[1];
    return call.done(0);
}

int32_t service83(int32_t value)
{
    Call call("Service83", std::to_string(value));
    return call.done(0);
}

} // namespace

const RunTimeServices *attachServices(int32_t version)
{
    State &s = S();
    s.devices.clear();
    s.variables.clear();
    s.injections.clear();
    s.captures.clear();
    s.afterCallsAction = nullptr;
    s.leadLost.clear();
    s.texts.clear();
    s.log.clear();
    s.mode = s.modeB = s.modeC = s.modeD = 0;
    s.board = static_cast<boardsim::Board *>(PirrelSim_SessionBoard(&s.sfl));
    if (!s.board)
        return nullptr;
    for (int tap = 1; tap <= s.board->tapCount(); ++tap)
        SFL_OP(s.sfl, tms_reset)(static_cast<uint32_t>(tap));
    RunTimeServices &t = s.table;
    t = RunTimeServices{};
    t.version = version;
    t.SelectInstructionForAll = selectInstructionForAll;
    t.DefineInstruction = defineInstruction;
    t.SelectInstruction = selectInstruction;
    t.SetDeviceLine = setDeviceLine;
    t.DefineGroup = defineGroup;
    t.DefineVariable = defineVariable;
    t.SetMode = SetMode;
    t.GetMode = GetMode;
    t.SetModeB = SetModeB;
    t.GetModeB = GetModeB;
    t.Scan = scanService;
    t.Service18 = service18;
    t.Service19 = service19;
    t.Service20 = service20;
    t.Wait = waitTcks;
    t.SetVariableInt = setVariableInt;
    t.SetVariableText = setVariableText;
    t.GetVariableInt = getVariableInt;
    t.GetVariableText = getVariableText;
    t.GetInstructionLength = getInstructionLength;
    t.Service51 = service51;
    t.ScanWithOption = scanWithOption;
    t.Service61 = service61;
    t.Service62 = service62;
    t.SetModeC = SetModeC;
    t.GetModeC = GetModeC;
    t.SetModeD = SetModeD;
    t.GetModeD = GetModeD;
    t.Delay = delay;
    t.ScanInstructionData = scanInstructionData;
    t.GetErrorText = getErrorText;
    t.Service76 = service76;
    t.Service78 = service78;
    t.Service79 = service79;
    t.GetDeviceHandle = getDeviceHandle;
    t.Service81 = service81;
    t.Service82 = service82;
    t.Service83 = service83;
    return &t;
}

const std::vector<std::string> &serviceLog() { return S().log; }
void clearServiceLog() { S().log.clear(); }

void injectStatus(const std::string &service, int32_t status, const std::string &text, int skip)
{
    S().injections[service].push_back(Injection{status, text, skip});
}

void injectCapture(const std::string &variable, const std::string &text) { S().captures[variable].push_back(text); }

void afterCalls(size_t count, std::function<void()> action)
{
    State &s = S();
    s.afterCallsAction = nullptr;
    if (count == 0) {
        if (action)
            action();
        return;
    }
    s.callsLeft = count;
    s.afterCallsAction = std::move(action);
}

} // namespace vexasim
