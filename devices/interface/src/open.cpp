// Interface strings, open and close, the library version, the register file QVCtrl.dat and the
// memory exports.
#include "internal.h"

#include <qvplatform/deviceio.h>
#include <qvplatform/ini.h>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace rostrel {

namespace {

// Request code that restoreShadows sends to a driver. The reply must hold at least 8 bytes: the
// error register in bytes 0 to 3, then the mode register in bytes 4 to 7, both with the low byte
// first.
constexpr std::uint32_t kKeptRegisters = 0x9C40643C;

constexpr std::size_t kMaxInterfaceString = 255;
constexpr std::size_t kMaxPrefix = 127;
constexpr std::size_t kMaxNetworkAddress = 31;

enum class Word { Pci, Usb, Isa, VxiPci, Eth, Fw, None };

// Upper-cases the text but not the word, so the word must be passed in capitals or digits: "usb1"
// matches "USB", but nothing would match "usb". A text shorter than the word fails before any
// character is read.
bool startsWithNoCase(std::string_view text, std::string_view word)
{
    if (text.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return true;
}

// The transport word at the start of the prefix, tried in the order of the table.
Word transportWord(std::string_view prefix, std::size_t* length)
{
    static const std::pair<const char*, Word> words[] = {{"PCI", Word::Pci},       {"USB", Word::Usb},
                                                         {"ISA", Word::Isa},       {"VXIPCI", Word::VxiPci},
                                                         {"ETH", Word::Eth},       {"FW", Word::Fw}};
    for (const auto& w : words) {
        if (startsWithNoCase(prefix, w.first)) {
            *length = std::strlen(w.first);
            return w.second;
        }
    }
    return Word::None;
}

// The interface number after the word: white space, then nothing (0) or one unsigned decimal
// number followed by nothing but white space.
bool parseInterfaceNumber(std::string_view text, std::uint32_t* number)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == text.size()) {
        *number = 0;
        return true;
    }
    // The limit is checked after every digit, so the value stays below 2^32 before the next
    // multiplication and 64 bits cannot overflow, however many digits follow. "4294967294" is
    // accepted and "4294967295" is refused.
    std::uint64_t value = 0;
    const std::size_t firstDigit = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + std::uint64_t(text[i] - '0');
        if (value > 0xFFFFFFFEull) // 0xFFFFFFFF means "no number" in the record
            return false;
        ++i;
    }
    // No digit at all, as in "-1" or "x", is an error. A text that was empty or blank has already
    // returned 0 above.
    if (i == firstDigit)
        return false;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i != text.size())
        return false;
    *number = static_cast<std::uint32_t>(value);
    return true;
}

void copyName(ControllerRecord& r, const char* text)
{
    std::snprintf(r.interfaceName, sizeof r.interfaceName, "%s", text);
}

// Opens a driver device by name: 0, 16 when it is open elsewhere, else 12.
std::uint32_t openDriverDevice(ControllerRecord& r, const std::string& name)
{
    qvp::deviceio::Device* device = nullptr;
    const int rc = qvp::deviceio::openDevice(name, &device);
    if (rc == EBUSY)
        return 16;
    if (rc != 0 || !device)
        return 12;
    r.deviceHandle = reinterpret_cast<std::uintptr_t>(device);
    return 0;
}

// Also serves the failure paths of JDI_OpenController, so it must cope with a record whose
// transport was never opened: kind -1, socket -1 and device handle 0 lead to no action. VXI is
// tested first because its device handle is not a driver device and must not reach closeDevice.
// The handles are reset after closing, so a later call does not close them twice.
void closeTransport(ControllerRecord& r)
{
    if (r.interfaceKind == kInterfaceVxi) {
        unbindVxi(r);
        r.deviceHandle = 0;
    } else if (r.socketHandle >= 0) {
        closeNetwork(r);
    } else if (r.deviceHandle && r.deviceHandle != kVxiDeviceHandle) {
        qvp::deviceio::closeDevice(reinterpret_cast<qvp::deviceio::Device*>(r.deviceHandle));
        r.deviceHandle = 0;
    }
}

// Picks the transport from the prefix and opens it: 0 on success, 1 for an unknown word, a word
// not allowed here or a failed network connection, 10 for a bad number or an overlong address, and
// 12 or 16 from openDriverDevice. VXI returns what bindVxi gives. For "PCI0,5820" the caller
// passes the prefix "PCI0" and true, and the device name becomes "PCI5820_0"; "USB1" without the
// suffix gives "Usb58x2EX_1".
std::uint32_t openTransport(ControllerRecord& r, std::string_view prefix, bool qv5820)
{
    std::size_t wordLength = 0;
    const Word word = transportWord(prefix, &wordLength);
    const std::string_view rest = prefix.substr(wordLength);
    std::uint32_t number = 0;
    char name[64];
    // This check comes before any field is changed, so a refused word leaves the interface kind at
    // -1 and closeTransport has nothing to undo.
    switch (word) {
    case Word::None:
        return 1;
    case Word::Isa:
    case Word::VxiPci:
        if (!qv5820)
            return 1; // QV5820 controllers only
        break;
    default:
        break;
    }
    switch (word) {
    case Word::Pci:
        if (!parseInterfaceNumber(rest, &number))
            return 10;
        r.interfaceKind = kInterfacePci;
        r.transferChunk = 4096;
        r.interfaceNumber = number;
        if (qv5820) {
            // Without a number the record takes the full name, so "PCI,5820" and "PCI0,5820" share
            // one section in the register file. The blank test is needed since the number is 0 in
            // both cases.
            if (rest.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos)
                copyName(r, "PCI0,5820");
            std::snprintf(name, sizeof name, "PCI5820_%u", number);
        } else {
            std::snprintf(name, sizeof name, "PCI58X2EX_%u", number);
        }
        return openDriverDevice(r, name);
    case Word::Usb:
        if (!parseInterfaceNumber(rest, &number))
            return 10;
        r.interfaceKind = kInterfaceUsb;
        r.transferChunk = qv5820 ? 4096 : 131072;
        r.interfaceNumber = number;
        std::snprintf(name, sizeof name, qv5820 ? "Usb5820_%u" : "Usb58x2EX_%u", number);
        return openDriverDevice(r, name);
    case Word::Isa:
        if (!parseInterfaceNumber(rest, &number))
            return 10;
        r.interfaceKind = kInterfaceIsa;
        r.transferChunk = 4096;
        r.oldDriverInterface = 1;
        r.interfaceNumber = number;
        // Interface 0 has a device name without a number. Its record name is fixed too, so
        // "ISA,5820" and "isa0,5820" find the same saved registers.
        if (number == 0) {
            copyName(r, "ISA0,5820");
            std::snprintf(name, sizeof name, "isa5820");
        } else {
            std::snprintf(name, sizeof name, "isa5820_%u", number);
        }
        return openDriverDevice(r, name);
    case Word::Fw:
        if (!parseInterfaceNumber(rest, &number))
            return 10;
        r.interfaceKind = kInterfaceFw;
        r.transferChunk = 16384;
        r.interfaceNumber = number;
        std::snprintf(name, sizeof name, "Fw58x2_%u", number);
        return openDriverDevice(r, name);
    case Word::Eth: {
        // The text after the word goes to openNetwork untrimmed, and inet_pton accepts nothing but
        // a plain dotted IPv4 address. A blank before or after it, or a host name, therefore ends
        // in error 1, while more than 31 characters give 10.
        if (rest.size() > kMaxNetworkAddress)
            return 10;
        r.interfaceKind = kInterfaceEth;
        r.transferChunk = 8192;
        const std::string address(rest);
        return openNetwork(r, address.c_str()) ? 1 : 0;
    }
    case Word::VxiPci: {
        // The kind is set before bindVxi runs, so if binding fails, closeTransport still calls
        // unbindVxi on this record.
        r.interfaceKind = kInterfaceVxi;
        r.transferChunk = 4096;
        r.interfaceNumber = 0xFFFFFFFF;
        r.oldDriverInterface = 1;
        const std::string text(rest);
        return bindVxi(r, text.c_str());
    }
    case Word::None:
        break;
    }
    return 1;
}

// Decides the generation and member of the controller; false when it cannot be identified.
bool identify(ControllerRecord& r)
{
    switch (r.interfaceKind) {
    case kInterfaceIsa:
    case kInterfaceVxi:
        r.controllerType = 0;
        r.oldDriverInterface = 1;
        break;
    case kInterfaceEth:
    case kInterfaceFw:
        r.controllerType = 1;
        r.oldDriverInterface = 0;
        break;
    default: {
        std::uint8_t in[4] = {}, out[4] = {};
        std::uint32_t returned = 0;
        // A request that fails or returns fewer than 4 bytes is not an error: the controller is
        // taken as type 0 with the old driver interface, whose registers are kept in the file.
        if (!driverRequest(r, kIdentify, in, 4, out, 4, &returned) || returned < 4) {
            r.controllerType = 0; // a driver without the request
            r.oldDriverInterface = 1;
            break;
        }
        // The low byte comes first, and the upper half selects the type: bytes 00 00 30 90 give
        // 0x90300000, thus 0x9030 and type 1. Any other upper half than 0x9030 or 0x9050 makes the
        // open fail with 12.
        const std::uint32_t id = std::uint32_t(out[0]) | std::uint32_t(out[1]) << 8 | std::uint32_t(out[2]) << 16
                                 | std::uint32_t(out[3]) << 24;
        if ((id >> 16) == 0x9030) {
            r.controllerType = 1;
            r.oldDriverInterface = 0;
        } else if ((id >> 16) == 0x9050) {
            r.controllerType = 0;
            r.oldDriverInterface = 0;
        } else {
            r.controllerType = -1;
            return false;
        }
        break;
    }
    }
    // Type 1 is provisional here. Bits 2 and 3 of the configuration register choose the final type
    // from the table: a value of 0x00 gives 3, 0x04 gives 1, 0x08 gives 2 and 0x0C gives 1. If the
    // register cannot be reached, the open fails.
    if (r.controllerType == 1) {
        std::uint32_t value = 0;
        if (writeConfigRegister(r, 0) || readConfigRegister(r, &value))
            return false;
        static const std::int32_t members[4] = {3, 1, 2, 1};
        r.controllerType = members[(value >> 2) & 3];
    }
    return true;
}

// The leading decimal digits of a text (0 when there are none).
std::uint32_t leadingNumber(const std::string& text)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < text.size() && i < 127 && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        v = v * 10 + std::uint32_t(text[i] - '0');
    return v;
}

// Fills the record's copies of the error and mode registers from one of three sources: the
// controller itself for a nonzero type, the driver for type 0 with the newer driver interface, and
// the register file for the old one. It must follow identify, which sets both fields tested here.
// Failures are not reported, and the open goes on.
void restoreShadows(ControllerRecord& r)
{
    if (r.controllerType != 0) {
        if (readErrorRegister(r, &r.errorRegister) || readModeRegister(r, &r.modeRegister)
            || readPodRegister(r, &r.podStatus))
            return;
        // Bit 5 of the error register copy is replaced by bit 7 of the pod status: a status of
        // 0x80 sets 0x20, and a status of 0x00 clears it.
        r.errorRegister = (r.errorRegister & ~0x20u) | ((r.podStatus >> 7) & 1) << 5;
        // A client stopped inside a pod serial transfer leaves register 2 in its transfer state and
        // the pod holding the bits it got (an extender switch, say, sent but not ended). Before
        // anything detects the pod, the line is brought back to a known state: the transfer is ended
        // (the pod decodes what it holds; a switched extender is found by the pod detection) and the
        // mode is the pod-active bit alone.
        const bool inTransfer = (r.modeRegister & 0x08) != 0;
        // Bit 6 of the pod status becomes bit 0 of the mode: a status of 0x40 gives 0x01.
        r.modeRegister = (modeOfReadBack(r.modeRegister) & ~0x01u) | ((r.podStatus >> 6) & 1);
        if (inTransfer)
            writeModeRegister(r, r.modeRegister); // a failure shows at the next request
        return;
    }
    if (!r.oldDriverInterface) {
        std::uint8_t buffer[8] = {};
        std::uint32_t returned = 0;
        if (driverRequest(r, kKeptRegisters, buffer, 8, buffer, 8, &returned) && returned >= 8) {
            r.errorRegister = std::uint32_t(buffer[0]) | std::uint32_t(buffer[1]) << 8 | std::uint32_t(buffer[2]) << 16
                              | std::uint32_t(buffer[3]) << 24;
            r.modeRegister = std::uint32_t(buffer[4]) | std::uint32_t(buffer[5]) << 8 | std::uint32_t(buffer[6]) << 16
                             | std::uint32_t(buffer[7]) << 24;
        } else {
            r.errorRegister = 0;
            r.modeRegister = 0;
        }
        return;
    }
    const std::string file = registerFilePath();
    if (file.empty()) {
        r.errorRegister = 0;
        r.modeRegister = 0;
        return;
    }
    const std::string section = registerFileSection(r.interfaceName);
    // The fallback text begins with a letter, so leadingNumber turns it into 0: a missing entry
    // yields a zero register.
    r.errorRegister = leadingNumber(qvp::readProfileString(file, section, "Register1", "Register1=0"));
    r.modeRegister = leadingNumber(qvp::readProfileString(file, section, "Register2", "Register2=0"));
}

// Creates the path one level at a time: "/a/b" makes "/a" and then "/a/b". Starting at position 1
// skips the leading slash, which would give an empty name. A level that exists already is
// accepted, and new ones are open to their owner alone.
bool makeFolders(const std::string& path)
{
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            const std::string part = path.substr(0, pos);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

// Counterpart of the file branch in restoreShadows: same path, same section and decimal values
// that leadingNumber reads back. Without a usable folder nothing is saved. The result of
// makeFolders is ignored, since a missing folder makes the write itself fail.
void saveShadows(ControllerRecord& r)
{
    const std::string file = registerFilePath();
    if (file.empty())
        return;
    makeFolders(file.substr(0, file.rfind('/')));
    const std::string section = registerFileSection(r.interfaceName);
    // Both registers in one step: a write that fails leaves the two earlier values, never one of each.
    qvp::writeProfileStrings(file, section,
                             {{"Register1", std::to_string(r.errorRegister)}, {"Register2", std::to_string(r.modeRegister)}});
}

// Does not close the transport, so closeTransport must run first once anything has been opened.
// The transfer buffer goes back through free and the record through delete, so they must be
// allocated with malloc and new respectively.
void freeRecord(ControllerRecord* r)
{
    releaseInformation(*r);
    std::free(r->transferBuffer);
    delete r;
}

} // namespace

// Relative paths in either variable are ignored, so the file never depends on the current folder.
// With HOME set to "/home/u" and no XDG_STATE_HOME the result is
// "/home/u/.local/state/qvsuite/QVCtrl.dat". An empty result means there is no place for the file,
// and both callers then go without it.
std::string registerFilePath()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string folder;
    if (state && state[0] == '/') {
        folder = state;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return std::string();
        folder = std::string(home) + "/.local/state";
    }
    return folder + "/qvsuite/QVCtrl.dat";
}

std::string registerFileSection(const char* interfaceName)
{
    // Characters that would end the section header, start a key or a new line, and blanks that a
    // reader would trim, are written as %XX, so no interface string can add sections or keys.
    std::string section;
    const std::size_t length = std::strlen(interfaceName);
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(interfaceName[i]);
        const bool edgeBlank = (c == ' ' || c == '\t') && (i == 0 || i + 1 == length);
        // The percent sign is escaped as well, so two different names cannot produce the same
        // section: " a]" becomes "%20a%5D", while "PCI0,5820" stays as it is. Blanks inside the
        // name are kept.
        if (c < 0x20 || c == 0x7F || c == '%' || c == '[' || c == ']' || c == '=' || c == ';' || edgeBlank) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            section += hex;
        } else {
            section += static_cast<char>(c);
        }
    }
    return section;
}

// Frees what has been collected about the controller and its taps but keeps the record and its
// connection. The pointer and the count are cleared together so that no count outlives its array.
void releaseInformation(ControllerRecord& r)
{
    freeControllerInfo(r);
    std::free(r.tapTypes);
    r.tapTypes = nullptr;
    r.tapCount = 0;
    freeTapInfoList(r);
}

} // namespace rostrel

using namespace rostrel;

// Opens in a fixed order: defaults, transport, identification, then registers, because each step
// uses what the one before it set. On failure the result is null and the error holds the code: 10
// for a bad string, 11 when memory runs out or an exception is thrown, 12 for a controller that
// cannot be identified, or the code from openTransport. A returned record belongs to the caller
// until JDI_CloseController.
JDI_EXPORT JDI_HANDLE JDI_OpenController(const char* interfaceString, uint32_t* error)
{
    if (!error)
        return nullptr; // nowhere to report to: nothing is opened
    *error = 0;
    if (!interfaceString) {
        *error = 10;
        return nullptr;
    }
    // Looks at no more than 256 characters, so an overlong string is refused without searching for
    // its end. 255 characters are still accepted.
    const std::size_t length = ::strnlen(interfaceString, kMaxInterfaceString + 1);
    if (length > kMaxInterfaceString) {
        *error = 10;
        return nullptr;
    }
    ControllerRecord* r = new (std::nothrow) ControllerRecord{};
    if (!r) {
        *error = 11;
        return nullptr;
    }
    try {
        // The kind and the socket must have their "nothing open" values before anything can fail,
        // since closeTransport decides by them what to close.
        r->tapTypes = nullptr;
        r->interfaceNumber = 0xFFFFFFFF;
        r->interfaceAux = 0xFFFFFFFF;
        r->controllerType = -1;
        r->podType = -2;
        r->tapCount = 0;
        r->interfaceKind = -1;
        r->oldDriverInterface = 1;
        r->tckFrequencyKHz = 1;
        r->podExtenderMode = 0xFFFFFFFF;
        r->busyCount.store(-1);
        r->transferChunk = 1024;
        r->socketHandle = -1;
        r->answerLost = false;
        copyName(*r, interfaceString);

        const std::string_view whole(interfaceString, length);
        // The last comma splits the string. What follows it counts just when it starts with
        // "5820"; any other suffix is dropped, so "USB1,x" opens like "USB1".
        const std::size_t comma = whole.rfind(',');
        const std::string_view prefix = comma == std::string_view::npos ? whole : whole.substr(0, comma);
        const bool qv5820 = comma != std::string_view::npos && startsWithNoCase(whole.substr(comma + 1), "5820");
        if (prefix.size() > kMaxPrefix) {
            *error = 10;
            freeRecord(r);
            return nullptr;
        }
        const std::uint32_t rc = openTransport(*r, prefix, qv5820);
        if (rc != 0) {
            closeTransport(*r);
            *error = rc;
            freeRecord(r);
            return nullptr;
        }
        r->family58x2 = qv5820 ? 0 : 1;
        if (!identify(*r)) {
            closeTransport(*r);
            *error = 12;
            freeRecord(r);
            return nullptr;
        }
        restoreShadows(*r);
    } catch (...) {
        // String building can throw at any step above, so the transport may or may not be open
        // here; closeTransport handles both.
        closeTransport(*r);
        *error = 11;
        freeRecord(r);
        return nullptr;
    }
    // Set last: the count stays at -1 for as long as the record is still being opened.
    r->busyCount.store(1);
    return r;
}

// Frees the record, so the handle must not be used again after a return of 0. A null handle gives
// 2.
JDI_EXPORT uint32_t JDI_CloseController(JDI_HANDLE handle)
{
    if (!handle)
        return 2;
    ControllerRecord& r = *handle;
    // The waits get the record while its transport is still open, so they must come before
    // closeTransport.
    for (int slot : {7, 0, 3, 1, 15, 31})
        waitSettle(r, slot);
    closeTransport(r);
    // The same condition under which restoreShadows reads the file. Saving needs just the fields
    // of the record, so it can follow the closing of the transport, but it must come before
    // freeRecord.
    if (r.controllerType == 0 && r.oldDriverInterface == 1) {
        // An exception while saving is swallowed, so the record is still freed and the close
        // returns 0.
        try {
            saveShadows(r);
        } catch (...) {
        }
    }
    freeRecord(handle);
    return 0;
}

JDI_EXPORT uint32_t JDI_LibraryVersion(JDI_HANDLE handle)
{
    return gated(handle, 10, [](ControllerRecord&) -> std::uint32_t { return JDI_LIBRARY_VERSION; });
}

JDI_EXPORT uint32_t JDI_LibraryVersionEx(JDI_HANDLE handle, uint32_t* version)
{
    // A null handle is left to gated, so its answer takes precedence over the missing version
    // pointer.
    if (handle && !version)
        return 10;
    return gated(handle, 10, [&](ControllerRecord&) -> std::uint32_t {
        *version = JDI_LIBRARY_VERSION;
        return 0;
    });
}

// ---- memory exports ---------------------------------------------------------------------------

namespace {

// A null pointer is accepted when the count is 0, as no data is moved then.
bool badBuffer(uint32_t count, const void* data)
{
    return count != 0 && data == nullptr;
}

} // namespace

// Kinds 0 to 5 are accepted. A wrong argument and a failed transfer both return 10, so the caller
// cannot tell them apart; the other memory exports follow the same rule.
JDI_EXPORT uint32_t JDI_WriteCtrlMemory(JDI_HANDLE handle, uint32_t kind, uint32_t address, uint32_t count,
                                        const void* data)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (kind > 5 || badBuffer(count, data))
            return 10;
        return writeMemoryAt(r, kind, address, count, data) ? 10 : 0;
    });
}

// Passes no address on: it uses writeMemoryData where JDI_WriteCtrlMemory uses writeMemoryAt.
JDI_EXPORT uint32_t JDI_WriteCtrlMemoryNa(JDI_HANDLE handle, uint32_t kind, uint32_t count, const void* data)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (kind > 5 || badBuffer(count, data))
            return 10;
        return writeMemoryData(r, kind, count, data) ? 10 : 0;
    });
}

JDI_EXPORT uint32_t JDI_ReadCtrlMemory(JDI_HANDLE handle, uint32_t kind, uint32_t address, uint32_t count, void* data)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (kind > 5 || badBuffer(count, data))
            return 10;
        // The result memory is read one address further on.
        return readMemoryAt(r, kind, kind == 5 ? address + 1 : address, count, data) ? 10 : 0;
    });
}

JDI_EXPORT uint32_t JDI_ReadCtrlMemoryNa(JDI_HANDLE handle, uint32_t kind, uint32_t count, void* data)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (kind > 5 || badBuffer(count, data))
            return 10;
        return readMemoryData(r, kind, count, data) ? 10 : 0;
    });
}

// The unnamed second argument is ignored, here and in the three exports below.
JDI_EXPORT uint32_t JDI_WriteMemory(JDI_HANDLE handle, uint32_t, uint32_t kind, uint32_t address, uint32_t count,
                                    const void* data)
{
    return JDI_WriteCtrlMemory(handle, kind, address, count, data);
}

// Cannot simply forward to JDI_ReadCtrlMemory, which moves the address for kind 5: address 4 is
// read at 4 here and at 5 there.
JDI_EXPORT uint32_t JDI_ReadMemory(JDI_HANDLE handle, uint32_t, uint32_t kind, uint32_t address, uint32_t count,
                                   void* data)
{
    return gated(handle, 10, [&](ControllerRecord& r) -> std::uint32_t {
        if (kind > 5 || badBuffer(count, data))
            return 10;
        return readMemoryAt(r, kind, address, count, data) ? 10 : 0;
    });
}

JDI_EXPORT uint32_t JDI_WriteMemoryEx(JDI_HANDLE handle, uint32_t, uint32_t kind, uint32_t count, const void* data)
{
    return JDI_WriteCtrlMemoryNa(handle, kind, count, data);
}

JDI_EXPORT uint32_t JDI_ReadMemoryEx(JDI_HANDLE handle, uint32_t, uint32_t kind, uint32_t count, void* data)
{
    return JDI_ReadCtrlMemoryNa(handle, kind, count, data);
}
