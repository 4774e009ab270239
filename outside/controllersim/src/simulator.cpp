#include <controllersim/controllersim.h>

#include "network.h"

#include <qvplatform/clock.h>
#include <qvplatform/deviceio_backend.h>
#include <standinkit/definitionwords.h>

#include <cerrno>
#include <cstdlib>
#include <array>
#include <cstring>
#include <fstream>
#include <sstream>

namespace controllersim {

namespace clk = qvp::clock;

namespace {

// Driver control codes (device type 0x9C40, buffered).
constexpr std::uint32_t kReadRegister = 0x9C406404;
constexpr std::uint32_t kWriteRegister = 0x9C406408;
constexpr std::uint32_t kWriteMemory = 0x9C406418;
constexpr std::uint32_t kReadMemory = 0x9C40641C;
constexpr std::uint32_t kKeptRegisters = 0x9C40643C;
constexpr std::uint32_t kIdentify = 0x9C406478;
constexpr std::uint32_t kOldWriteCounter = 0x9C406400;
constexpr std::uint32_t kOldWriteImmAddr = 0x9C40640C;
constexpr std::uint32_t kOldReadImmAddr = 0x9C406410;
constexpr std::uint32_t kWriteCounter = 0x9C406430;
constexpr std::uint32_t kReadCounter = 0x9C406434;
constexpr std::uint32_t kBoardPresent = 0x9C406424;
constexpr std::uint32_t kSendBlock = 0x9C406440;
constexpr std::uint32_t kExchangeBlock = 0x9C406444;
constexpr std::uint32_t kImageChunk = 0x9C406448;

std::uint32_t getU32(const void* p, std::size_t offset)
{
    std::uint8_t b[4];
    std::memcpy(b, static_cast<const std::uint8_t*>(p) + offset, 4);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

void putU32(void* p, std::size_t offset, std::uint32_t v)
{
    std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    std::memcpy(static_cast<std::uint8_t*>(p) + offset, b, 4);
}

// Memory bank of a transfer block: the kind with kinds 1 and 2 exchanged.
int kindOfBank(std::uint32_t bank)
{
    if (bank == 1)
        return 2;
    if (bank == 2)
        return 1;
    return bank <= 5 ? static_cast<int>(bank) : -1;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool parseNumber(std::string_view t, std::uint32_t* v)
{
    if (t.empty())
        return false;
    char* end = nullptr;
    const std::string s(t);
    errno = 0;
    const unsigned long long value = std::strtoull(s.c_str(), &end, 0);
    if (errno || *end || s[0] == '-' || value > 0xFFFFFFFFull)
        return false;
    *v = static_cast<std::uint32_t>(value);
    return true;
}

std::vector<std::string> splitList(const std::string& text, char separator)
{
    std::vector<std::string> items;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = text.find(separator, pos);
        items.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos)
            return items;
        pos = end + 1;
    }
}

// A 48-bit serial number in hexadecimal (with or without 0x), or "none" for a missing device.
bool parseIdNumber(const std::string& text, ControllerConfig* c, IdDevice device)
{
    const int d = int(device);
    if (text == "none") {
        c->idAbsent[d] = true;
        return true;
    }
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    if (digits.empty() || digits.size() > 12)
        return false;
    std::uint64_t v = 0;
    for (char ch : digits) {
        int x;
        if (ch >= '0' && ch <= '9')
            x = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            x = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            x = ch - 'A' + 10;
        else
            return false;
        v = v << 4 | std::uint64_t(x);
    }
    c->idNumbers[d] = v;
    return true;
}

int idDeviceOf(const std::string& name)
{
    static const char* names[kIdDevices] = {"controller", "transceiver", "pod1", "pod2", "pod3", "pod4"};
    for (int i = 0; i < kIdDevices; ++i)
        if (name == names[i])
            return i;
    return -1;
}

bool parseLine(const std::vector<std::string>& words, const std::string& baseFolder, ControllerConfig* c, std::string* why)
{
    c->name = words.empty() ? std::string() : words[0];
    const std::string transport = words.size() > 1 ? words[1] : std::string();
    if (transport.empty()) {
        *why = "a controller needs a name and a transport";
        return false;
    }
    static const std::pair<const char*, Transport> transports[] = {
        {"isa", Transport::Isa}, {"pci", Transport::Pci}, {"usb", Transport::Usb},
        {"fw", Transport::FireWire}, {"vxi", Transport::Vxi}, {"eth", Transport::Ethernet}};
    bool known = false;
    for (const auto& t : transports) {
        if (equalNoCase(transport, t.first)) {
            c->transport = t.second;
            known = true;
        }
    }
    if (!known) {
        *why = "unknown transport '" + transport + "'";
        return false;
    }
    for (std::size_t w = 2; w < words.size(); ++w) {
        const std::string& item = words[w];
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0) {
            *why = "expected key=value, found '" + item + "'";
            return false;
        }
        const std::string key = item.substr(0, eq);
        const std::string value = item.substr(eq + 1);
        std::uint32_t n = 0;
        auto byteValue = [&](std::uint8_t* target) {
            if (!parseNumber(value, &n) || n > 0xFF)
                return false;
            *target = static_cast<std::uint8_t>(n);
            return true;
        };
        bool ok = true;
        if (key == "type") {
            if (equalNoCase(value, "QV5820"))
                c->type = ControllerType::QV5820;
            else if (equalNoCase(value, "QV5802"))
                c->type = ControllerType::QV5802;
            else if (equalNoCase(value, "QV5812"))
                c->type = ControllerType::QV5812;
            else if (equalNoCase(value, "QV5822"))
                c->type = ControllerType::QV5822;
            else
                ok = false;
        } else if (key == "driver") {
            if (value == "current")
                c->driver = DriverGeneration::Current;
            else if (value == "old")
                c->driver = DriverGeneration::Old;
            else
                ok = false;
        } else if (key == "board") {
            c->board = (value.empty() || value[0] == '/' || baseFolder.empty()) ? value : baseFolder + "/" + value;
        } else if (key == "index") {
            ok = parseNumber(value, &n) && n <= 0xFFFF;
            c->vxiIndex = n;
        } else if (key == "address") {
            if (c->transport == Transport::Vxi) {
                ok = parseNumber(value, &n) && n <= 0xFFFF;
                c->vxiAddress = n;
            } else {
                c->address = value;
            }
        } else if (key == "flash") {
            ok = byteValue(&c->flashVersion);
        } else if (key == "epld") {
            ok = byteValue(&c->epldVersion) && n < 16;
        } else if (key == "member") {
            ok = parseNumber(value, &n) && n < 4;
            c->member = static_cast<int>(n);
        } else if (key == "pod") {
            ok = byteValue(&c->podCode) && n < 4;
        } else if (key == "podstatus") {
            ok = byteValue(&c->podStatus);
        } else if (key == "id") {
            ok = parseNumber(value, &n);
            c->identification = n;
        } else if (key == "button") {
            ok = parseNumber(value, &n) && n < 2;
            c->button = n == 1;
        } else if (key == "stopignored") {
            ok = parseNumber(value, &n) && n < 2;
            c->ignoreStop = n == 1;
        } else if (key == "present") {
            ok = parseNumber(value, &n) && n < 2;
            c->boardPresent = n == 1;
        } else if (key == "podext") {
            std::uint8_t code = 0;
            ok = byteValue(&code) && n < 4;
            c->podExtCode = code;
        } else if (key == "taps") {
            std::array<int, 4> kinds{};
            const auto items = splitList(value, ',');
            ok = items.size() == 4;
            for (std::size_t i = 0; ok && i < 4; ++i) {
                if (items[i] == "none")
                    kinds[i] = -1;
                else
                    ok = parseNumber(items[i], &n) && n < 4 && (kinds[i] = int(n), true);
            }
            c->tapKinds = kinds;
        } else if (key == "watchdog") {
            ok = parseNumber(value, &n) && n > 0;
            c->watchdogBytes = n;
        } else if (key == "wiring") {
            // The board TAP each pod TAP reaches: four entries, a board TAP number 1-4 or "none".
            std::array<int, 4> wiring{};
            const auto items = splitList(value, ',');
            ok = items.size() == 4;
            for (std::size_t i = 0; ok && i < 4; ++i) {
                if (items[i] == "none")
                    wiring[i] = 0;
                else
                    ok = parseNumber(items[i], &n) && n >= 1 && n <= 4 && (wiring[i] = int(n), true);
            }
            c->wiring = wiring;
        } else if (key == "serial" || key == "transceiver") {
            ok = parseIdNumber(value, c, key == "serial" ? IdDevice::Controller : IdDevice::Transceiver);
        } else if (key == "podserial") {
            const auto items = splitList(value, ',');
            ok = items.size() == 4;
            for (std::size_t i = 0; ok && i < 4; ++i)
                ok = parseIdNumber(items[i], c, IdDevice(int(IdDevice::Pod1) + int(i)));
        } else if (key == "badbyte" || key == "late") {
            const auto items = splitList(value, ':');
            int device = -1;
            ok = items.size() == 2 && (device = idDeviceOf(items[0])) >= 0 && parseNumber(items[1], &n);
            if (ok && key == "badbyte") {
                ok = n < 8;
                c->idFaults[device].badByte = int(n);
            } else if (ok) {
                ok = n < 1000;
                c->idFaults[device].lateReads = int(n);
            }
        } else if (key == "loop") {
            if (value == "echo")
                c->boardLoop = BoardLoop::Echo;
            else if (value == "rotate")
                c->boardLoop = BoardLoop::Rotate;
            else if (value == "invert")
                c->boardLoop = BoardLoop::Invert;
            else
                ok = false;
        } else if (key == "ip" || key == "dhcp" || key == "fpga" || key == "firmware" || key == "updatestatus") {
            ok = parseNumber(value, &n);
            std::uint32_t* target = key == "ip"     ? &c->network.ipAddress
                                    : key == "dhcp" ? &c->network.dhcp
                                    : key == "fpga" ? &c->network.fpgaVersion
                                    : key == "firmware" ? &c->network.firmwareVersion
                                                        : &c->updateStatus;
            *target = n;
        } else if (key == "mac") {
            const auto items = splitList(value, ':');
            std::uint32_t second = 0;
            ok = items.size() == 2 && parseNumber(items[0], &n) && parseNumber(items[1], &second);
            c->network.macFirst = n;
            c->network.macSecond = second;
        } else if (key == "updatesilent") {
            ok = parseNumber(value, &n) && n < 2;
            c->updateSilent = n == 1;
        } else if (key == "run") {
            std::string runError;
            ok = parseRunScript(value, &c->run, &runError);
        } else {
            *why = "unknown key '" + key + "'";
            return false;
        }
        if (!ok) {
            *why = "bad value for '" + key + "': '" + value + "'";
            return false;
        }
    }
    return true;
}

} // namespace

namespace {
thread_local Controller* openedByThread = nullptr;
}

Controller* Simulator::openedInThisThread()
{
    return openedByThread;
}

void Simulator::forgetOpenedInThisThread()
{
    openedByThread = nullptr;
}

void Simulator::noteOpened(Controller* controller)
{
    openedByThread = controller;
}

Simulator& Simulator::instance()
{
    static Simulator* sim = [] {
        auto* s = new Simulator;
        if (const char* path = std::getenv("QV_CONTROLLERSIM_CONFIG"); path && *path) {
            std::string error;
            if (!s->loadFile(path, &error))
                std::fprintf(stderr, "controllersim: %s\n", error.c_str());
        }
        return s;
    }();
    return *sim;
}

Simulator::Simulator() = default;

Simulator::~Simulator()
{
    stopNetwork();
}

bool Simulator::loadFile(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = path + ": cannot be read";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string base = path;
    const std::size_t slash = base.rfind('/');
    base = slash == std::string::npos ? std::string() : base.substr(0, slash);
    if (!loadText(text.str(), base, error)) {
        if (error)
            *error = path + ":" + *error;
        return false;
    }
    return true;
}

bool Simulator::loadText(std::string_view text, const std::string& baseFolder, std::string* error)
{
    std::vector<std::unique_ptr<Controller>> loaded;
    std::size_t lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Words as the line gives them: a value in double quotes keeps its blanks and '#'.
        std::vector<std::string> words;
        std::string why;
        if (standinkit::definitionWords(line, words, &why) && words.empty())
            continue;
        ControllerConfig config;
        if (!why.empty() || !parseLine(words, baseFolder, &config, &why)) {
            if (error)
                *error = std::to_string(lineNumber) + ": " + why;
            return false;
        }
        for (const auto& other : loaded) {
            if (equalNoCase(other->name(), config.name)) {
                if (error)
                    *error = std::to_string(lineNumber) + ": controller '" + config.name + "' listed twice";
                return false;
            }
        }
        loaded.push_back(std::make_unique<Controller>(std::move(config)));
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const auto& c : loaded)
        c->setPodCommandLimit(podCommandLimit_);
    stopNetwork();
    controllers_ = std::move(loaded);
    return true;
}

void Simulator::clear()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    stopNetwork();
    controllers_.clear();
    log_.clear();
    logBytes_ = 0;
    faults_.clear();
    hook_ = nullptr;
}

Controller* Simulator::find(std::string_view name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& c : controllers_)
        if (equalNoCase(c->name(), name))
            return c.get();
    return nullptr;
}

Controller* Simulator::findDevice(std::string_view deviceName)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& c : controllers_) {
        const Transport t = c->config().transport;
        if (t != Transport::Vxi && t != Transport::Ethernet && equalNoCase(c->name(), deviceName))
            return c.get();
    }
    return nullptr;
}

Controller* Simulator::findVxi(unsigned index, unsigned logicalAddress)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& c : controllers_)
        if (c->config().transport == Transport::Vxi && c->config().vxiIndex == index
            && c->config().vxiAddress == logicalAddress)
            return c.get();
    return nullptr;
}

std::vector<Controller*> Simulator::controllers()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<Controller*> out;
    for (auto& c : controllers_)
        out.push_back(c.get());
    return out;
}

std::vector<Request> Simulator::requests() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return std::vector<Request>(log_.begin(), log_.end());
}

void Simulator::setRequestLimit(std::size_t limit)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    requestLimit_ = limit;
    trimLog();
}

void Simulator::setRequestByteLimit(std::size_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    requestByteLimit_ = bytes;
    trimLog();
}

void Simulator::setPodCommandLimit(std::size_t limit)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    podCommandLimit_ = limit;
    for (const auto& c : controllers_)
        c->setPodCommandLimit(limit);
}

void Simulator::trimLog()
{
    while (!log_.empty() && ((requestLimit_ && log_.size() > requestLimit_) ||
                             (requestByteLimit_ && logBytes_ > requestByteLimit_))) {
        logBytes_ -= log_.front().input.size();
        log_.pop_front();
    }
}

void Simulator::clearRequests()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    log_.clear();
    logBytes_ = 0;
}

void Simulator::addFault(const Fault& fault)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    faults_.push_back({fault, fault.skip, fault.times});
}

void Simulator::clearFaults()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    faults_.clear();
}

void Simulator::setHook(std::function<void(const Request&)> hook)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    hook_ = std::move(hook);
}

void Simulator::setRequestTime(std::chrono::microseconds time)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    requestTime_ = time;
}

std::optional<Fault> Simulator::takeFault(const std::string& operation, std::uint32_t code, int index)
{
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        const Fault& f = it->fault;
        if ((!f.operation.empty() && f.operation != operation) || (f.code && f.code != code)
            || (f.index >= 0 && f.index != index))
            continue;
        if (it->skipLeft > 0) {
            --it->skipLeft;
            continue;
        }
        Fault fired = f;
        if (it->timesLeft > 0 && --it->timesLeft == 0)
            faults_.erase(it);
        return fired;
    }
    return std::nullopt;
}

void Simulator::log(Request request)
{
    request.timeUs = clk::nowUs();
    logBytes_ += request.input.size();
    log_.push_back(std::move(request));
    trimLog();
}

void Simulator::beginRequest(const Request& request)
{
    std::function<void(const Request&)> hook;
    std::chrono::microseconds cost;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        hook = hook_;
        cost = requestTime_;
    }
    if (hook)
        hook(request);
    if (clk::isVirtual() && cost.count() > 0)
        clk::advance(cost);
}

// ---- driver transports ------------------------------------------------------------------------

int Simulator::openDevice(std::string_view name, Controller** controller)
{
    *controller = nullptr;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Controller* c = findDevice(name);
    Request r;
    r.device = std::string(name);
    r.operation = "open";
    r.action = Action::Open;
    if (!c) {
        r.refused = true;
        log(r);
        return ENOENT;
    }
    r.transport = c->config().transport;
    if (c->open_) {
        r.refused = true;
        log(r);
        return EBUSY;
    }
    c->open_ = true;
    log(r);
    *controller = c;
    noteOpened(c);
    return 0;
}

void Simulator::closeDevice(Controller* controller)
{
    if (!controller)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    controller->open_ = false;
    // An update whose client lets the controller go before its last byte is lost, as on a real one.
    controller->interruptUpdates();
    Request r;
    r.device = controller->name();
    r.transport = controller->config().transport;
    r.operation = "close";
    r.action = Action::Close;
    log(r);
}

bool Simulator::driverRead(Controller& c, std::uint32_t index, std::uint32_t* value)
{
    switch (c.config().transport) {
    case Transport::Isa:
        if (index <= 2) {
            *value = c.readRegister(int(index));
            return true;
        }
        if (index == 3 || index == 4) { // the ISA board keeps the continuous-mode counter at 3 and 4
            *value = c.readRegister(int(index) + 1);
            return true;
        }
        if (index == 30 || index == 31) { // and the clock registers at 30 and 31
            *value = c.readRegister(int(index) - 24);
            return true;
        }
        return false;
    case Transport::FireWire:
        if (index == 0) {
            const std::uint32_t r0 = c.readRegister(0), r1 = c.readRegister(1), r2 = c.readRegister(2),
                                r3 = c.readRegister(3);
            *value = r0 | r1 << 8 | r2 << 16 | r3 << 24;
            return true;
        }
        if (index == 4) { // registers 4-7: the continuous-mode counter, then the clock registers
            *value = std::uint32_t(c.contModeCounter()) | std::uint32_t(c.readRegister(6)) << 16
                     | std::uint32_t(c.readRegister(7)) << 24;
            return true;
        }
        if (index == 8) {
            *value = std::uint32_t(c.readRegister(11)) << 24;
            return true;
        }
        return false;
    default:
        if (index <= 7 || index == 11) {
            *value = c.readRegister(int(index));
            return true;
        }
        return false;
    }
}

bool Simulator::driverWrite(Controller& c, std::uint32_t index, std::uint32_t value)
{
    const auto byte = static_cast<std::uint8_t>(value);
    if (c.config().transport == Transport::Isa) {
        if (index <= 2 || index == 11) {
            c.writeRegister(int(index), byte);
            return true;
        }
        if (index == 3 || index == 4) {
            c.writeRegister(int(index) + 1, byte);
            return true;
        }
        if (index == 30 || index == 31) {
            c.writeRegister(int(index) - 24, byte);
            return true;
        }
        return false;
    }
    if (index <= 7 || index == 11) {
        c.writeRegister(int(index), byte);
        return true;
    }
    return false;
}

bool Simulator::setOldCounter(Controller& c, std::uint32_t code, std::uint32_t value)
{
    // Old-driver counter codes: memory kinds 1 and 2 exchanged, as the memory banks.
    switch (code) {
    case 0: c.setCounter(0, value); return true;
    case 1: c.setCounter(2, value); return true;
    case 2: c.setCounter(1, value); return true;
    case 3: c.setCounter(3, value); return true;
    case 5: c.setCounter(5, value); return true;
    default: return false;
    }
}

int Simulator::control(Controller* controller, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, std::uint32_t* returned)
{
    *returned = 0;
    if (!controller)
        return EBADF;
    Request r;
    r.device = controller->name();
    r.transport = controller->config().transport;
    r.operation = "control";
    r.code = code;
    r.inputSize = inSize;
    r.outputSize = outSize;
    if (in && inSize)
        r.input.assign(static_cast<const std::uint8_t*>(in), static_cast<const std::uint8_t*>(in) + std::min<std::uint32_t>(inSize, 64));
    beginRequest(r);

    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Controller& c = *controller;
    const bool current = c.config().driver == DriverGeneration::Current;
    int index = -1;
    if ((code == kReadRegister || code == kWriteRegister) && inSize >= 4)
        index = static_cast<int>(getU32(in, 0));
    const std::optional<Fault> fault = takeFault("control", code, index);
    if (fault && fault->kind == FaultKind::Refuse) {
        r.refused = true;
        r.index = index;
        log(r);
        return EIO;
    }

    bool ok = false;
    std::uint32_t produced = 0;
    switch (code) {
    case kReadRegister: {
        r.action = Action::ReadRegister;
        std::uint32_t value = 0;
        if (inSize >= 8 && outSize >= 8 && driverRead(c, getU32(in, 0), &value)) {
            r.index = index;
            r.value = value;
            putU32(out, 0, getU32(in, 0));
            putU32(out, 4, value);
            produced = 8;
            ok = true;
        }
        break;
    }
    case kWriteRegister:
        r.action = Action::WriteRegister;
        if (inSize >= 8) {
            r.index = index;
            r.value = getU32(in, 4);
            ok = driverWrite(c, getU32(in, 0), r.value);
        }
        break;
    case kWriteMemory:
        r.action = Action::WriteMemory;
        if (inSize >= 12) {
            const int kind = kindOfBank(getU32(in, 0));
            const std::uint32_t count = getU32(in, 8);
            r.index = kind;
            r.count = count;
            if (kind >= 0 && std::uint64_t(count) + 12 <= inSize)
                ok = c.writeAtCounter(kind, static_cast<const std::uint8_t*>(in) + 12, count);
        }
        break;
    case kReadMemory:
        r.action = Action::ReadMemory;
        if (inSize >= 12) {
            const int kind = kindOfBank(getU32(in, 0));
            const std::uint32_t count = getU32(in, 8);
            r.index = kind;
            r.count = count;
            if (kind >= 0 && std::uint64_t(count) + 12 <= outSize) {
                std::vector<std::uint8_t> data(count);
                ok = c.readAtCounter(kind, data.data(), count);
                if (ok) {
                    std::memmove(out, in, 12);
                    if (count)
                        std::memcpy(static_cast<std::uint8_t*>(out) + 12, data.data(), count);
                    produced = count + 12;
                }
            }
        }
        break;
    case kIdentify:
        r.action = Action::Identify;
        if (current && outSize >= 4) {
            r.value = c.identification();
            putU32(out, 0, r.value);
            produced = 4;
            ok = true;
        }
        break;
    case kKeptRegisters:
        r.action = Action::KeptRegisters;
        if (current && outSize >= 8) {
            putU32(out, 0, c.writtenRegister(1));
            putU32(out, 4, c.writtenRegister(2));
            produced = 8;
            ok = true;
        }
        break;
    case kOldWriteCounter:
        r.action = Action::WriteCounter;
        if (inSize >= 8) {
            r.index = static_cast<int>(getU32(in, 0));
            r.value = getU32(in, 4);
            ok = setOldCounter(c, getU32(in, 0), r.value);
        }
        break;
    case kOldWriteImmAddr:
        r.action = Action::WriteCounter;
        r.index = 4;
        if (inSize >= 4) {
            r.value = getU32(in, 0);
            c.setCounter(4, r.value);
            ok = true;
        }
        break;
    case kOldReadImmAddr:
        r.action = Action::ReadCounter;
        r.index = 0;
        if (outSize >= 4) {
            r.value = c.counter(4);
            putU32(out, 0, r.value);
            produced = 4;
            ok = true;
        }
        break;
    case kWriteCounter:
        r.action = Action::WriteCounter;
        if (current && inSize >= 8 && getU32(in, 0) <= 5) {
            r.index = static_cast<int>(getU32(in, 0));
            r.value = getU32(in, 4);
            c.setCounter(r.index, r.value);
            ok = true;
        }
        break;
    case kReadCounter:
        r.action = Action::ReadCounter;
        if (current && inSize >= 8 && outSize >= 8 && getU32(in, 0) <= 2) {
            r.index = static_cast<int>(getU32(in, 0));
            static const int counterOfReadKind[3] = {4, 3, 5};
            r.value = c.counter(counterOfReadKind[r.index]);
            putU32(out, 0, getU32(in, 0));
            putU32(out, 4, r.value);
            produced = 8;
            ok = true;
        }
        break;
    case kSendBlock:
    case kExchangeBlock:
    case kImageChunk:
        r.action = Action::Other;
        ok = parameterRequest(c, code, static_cast<const std::uint8_t*>(in), inSize, static_cast<std::uint8_t*>(out),
                              outSize, &produced);
        break;
    case kBoardPresent:
        r.action = Action::Other;
        if (outSize >= 4) {
            putU32(out, 0, c.config().boardPresent ? 1 : 0);
            produced = 4;
            ok = true;
        }
        break;
    default:
        r.action = Action::Other;
        break;
    }
    if (ok && fault && fault->kind == FaultKind::ShortAnswer)
        produced = std::min(produced, fault->bytes);
    r.refused = !ok;
    log(r);
    *returned = produced;
    return ok ? 0 : EIO;
}

// ---- VXI --------------------------------------------------------------------------------------

int Simulator::vxiOpen(unsigned index, unsigned logicalAddress, Controller** controller)
{
    *controller = nullptr;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Controller* c = findVxi(index, logicalAddress);
    Request r;
    r.device = c ? c->name() : "vxi:" + std::to_string(index) + ":" + std::to_string(logicalAddress);
    r.transport = Transport::Vxi;
    r.operation = "open";
    r.action = Action::Open;
    r.index = static_cast<int>(logicalAddress);
    r.refused = !c || c->open_;
    log(r);
    if (r.refused)
        return c ? EBUSY : ENOENT;
    c->open_ = true;
    *controller = c;
    noteOpened(c);
    return 0;
}

void Simulator::vxiClose(Controller* controller)
{
    closeDevice(controller);
}

namespace {
Request vxiRequest(Controller* c, const char* operation, Action action, int index, std::uint32_t value)
{
    Request r;
    r.device = c ? c->name() : std::string();
    r.transport = Transport::Vxi;
    r.operation = operation;
    r.action = action;
    r.index = index;
    r.value = value;
    return r;
}
} // namespace

int Simulator::vxiReadRegister(Controller* c, std::uint32_t reg, std::uint32_t* value)
{
    Request r = vxiRequest(c, "DrvReadRegister", Action::ReadRegister, int(reg), 0);
    beginRequest(r);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    bool ok = c && !takeFault(r.operation, 0, r.index);
    if (ok) {
        switch (reg) {
        case 8: r.value = c->readRegister(0) | std::uint32_t(c->readRegister(1)) << 8; break;
        case 10: r.value = c->readRegister(2) | std::uint32_t(c->readRegister(3)) << 8; break;
        case 12: r.value = c->contModeCounter(); break;
        case 14: r.value = c->readRegister(6) | std::uint32_t(c->readRegister(7)) << 8; break;
        case 18: r.value = c->readRegister(11); break;
        default: ok = false; break;
        }
    }
    r.refused = !ok;
    log(r);
    if (ok)
        *value = r.value;
    return ok ? 0 : -1;
}

int Simulator::vxiWriteRegister(Controller* c, std::uint32_t reg, std::uint32_t value)
{
    Request r = vxiRequest(c, "DrvWriteRegister", Action::WriteRegister, int(reg), value);
    beginRequest(r);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    bool ok = c && !takeFault(r.operation, 0, r.index);
    if (ok) {
        switch (reg) {
        case 8: // error register in the upper byte, control in the lower
            c->writeRegister(1, std::uint8_t(value >> 8));
            c->writeRegister(0, std::uint8_t(value));
            break;
        case 10: // configuration in the upper byte, mode in the lower
            c->writeRegister(2, std::uint8_t(value));
            c->writeRegister(3, std::uint8_t(value >> 8));
            break;
        case 12:
            c->writeRegister(4, std::uint8_t(value));
            c->writeRegister(5, std::uint8_t(value >> 8));
            break;
        case 14: // clock range in the upper byte, divider in the lower
            c->writeRegister(6, std::uint8_t(value));
            c->writeRegister(7, std::uint8_t(value >> 8));
            break;
        case 18:
            c->writeRegister(11, std::uint8_t(value >> 8));
            break;
        default:
            ok = false;
            break;
        }
    }
    r.refused = !ok;
    log(r);
    return ok ? 0 : -1;
}

int Simulator::vxiSetAddress(Controller* c, std::uint32_t code, std::uint32_t value)
{
    Request r = vxiRequest(c, "DrvSetAddress", Action::WriteCounter, int(code), value);
    beginRequest(r);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const bool ok = c && !takeFault(r.operation, 0, r.index) && setOldCounter(*c, code, value);
    r.refused = !ok;
    log(r);
    return ok ? 0 : -1;
}

int Simulator::vxiWriteImmAddr(Controller* c, std::uint32_t value)
{
    Request r = vxiRequest(c, "DrvWriteImmAddr", Action::WriteCounter, 4, value);
    beginRequest(r);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const bool ok = c && !takeFault(r.operation, 0, r.index);
    if (ok)
        c->setCounter(4, value);
    r.refused = !ok;
    log(r);
    return ok ? 0 : -1;
}

int Simulator::vxiReadImmAddr(Controller* c, std::uint32_t* value)
{
    Request r = vxiRequest(c, "DrvReadImmAddr", Action::ReadCounter, 0, 0);
    beginRequest(r);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const bool ok = c && !takeFault(r.operation, 0, r.index);
    if (ok) {
        r.value = c->counter(4);
        *value = r.value;
    }
    r.refused = !ok;
    log(r);
    return ok ? 0 : -1;
}

int Simulator::vxiWriteMemory(Controller* c, const void* block)
{
    const int kind = kindOfBank(getU32(block, 0));
    const std::uint32_t count = getU32(block, 8);
    Request r = vxiRequest(c, "DrvWriteMemory", Action::WriteMemory, kind, 0);
    r.count = count;
    beginRequest(r);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const bool ok = c && !takeFault(r.operation, 0, r.index) && kind >= 0
                    && c->writeAtCounter(kind, static_cast<const std::uint8_t*>(block) + 12, count);
    r.refused = !ok;
    log(r);
    return ok ? 0 : -1;
}

int Simulator::vxiReadMemory(Controller* c, void* block)
{
    const int kind = kindOfBank(getU32(block, 0));
    const std::uint32_t count = getU32(block, 8);
    Request r = vxiRequest(c, "DrvReadMemory", Action::ReadMemory, kind, 0);
    r.count = count;
    beginRequest(r);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const bool ok = c && !takeFault(r.operation, 0, r.index) && kind >= 0
                    && c->readAtCounter(kind, static_cast<std::uint8_t*>(block) + 12, count);
    r.refused = !ok;
    log(r);
    return ok ? 0 : -1;
}

int Simulator::vxiPresetImmMem(Controller* c, std::uint32_t value, std::uint32_t count)
{
    Request r = vxiRequest(c, "DrvPresetImmMem", Action::WriteMemory, 2, value);
    r.count = count;
    beginRequest(r);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    bool ok = c && !takeFault(r.operation, 0, r.index);
    if (ok) {
        // Fills image memory from the immediate address with the value's low byte.
        const std::uint32_t start = c->counter(4);
        ok = std::uint64_t(start) + count <= c->memorySize(2);
        if (ok)
            c->setMemory(2, start, std::vector<std::uint8_t>(count, std::uint8_t(value)));
    }
    r.refused = !ok;
    log(r);
    return ok ? 0 : -1;
}

int Simulator::vxiBoardValid(Controller* c, std::uint32_t* valid)
{
    Request r = vxiRequest(c, "DrvBoardValid", Action::Other, -1, 0);
    beginRequest(r);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const bool ok = c && !takeFault(r.operation, 0, r.index);
    if (ok) {
        r.value = c->config().boardPresent ? 1 : 0;
        *valid = r.value;
    }
    r.refused = !ok;
    log(r);
    return ok ? 0 : -1;
}

} // namespace controllersim

// ---- device-I/O back-end entry points -----------------------------------------------------------

extern "C" __attribute__((visibility("default"))) int QvDevIo_Open(const char* name, void** device)
{
    if (!name || !device)
        return EINVAL;
    controllersim::Controller* c = nullptr;
    const int rc = controllersim::Simulator::instance().openDevice(name, &c);
    *device = c;
    return rc;
}

extern "C" __attribute__((visibility("default"))) int QvDevIo_Control(void* device, uint32_t code, const void* in,
                                                                      uint32_t inSize, void* out, uint32_t outSize,
                                                                      uint32_t* returned)
{
    uint32_t dummy = 0;
    return controllersim::Simulator::instance().control(static_cast<controllersim::Controller*>(device), code, in,
                                                        inSize, out, outSize, returned ? returned : &dummy);
}

extern "C" __attribute__((visibility("default"))) void QvDevIo_Close(void* device)
{
    controllersim::Simulator::instance().closeDevice(static_cast<controllersim::Controller*>(device));
}
