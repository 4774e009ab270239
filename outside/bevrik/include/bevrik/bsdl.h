// The BSDL reader behind the bevrik stand-in: reads an IEEE 1149.1 BSDL description into a
// device model (entity, generics, ports, pin map, TAP pins, instructions with opcodes and
// register access, capture patterns, IDCODE and USERCODE, boundary register cells).
//
// The reader is linear in the size of the file. Every problem is kept as a message with its
// line: errors make the description unusable (errorCount() > 0), warnings name what the reader
// does not support (for example the IEEE 1532 and IEEE 1149.6 extensions) and leave the rest.
//
// Bit patterns are kept as texts of '0', '1' and 'X' written most significant bit first, as the
// file writes them: the last character is the bit nearest TDO, shifted out first.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bevrik {

enum class PortMode { None = 0, In = 1, Out = 2, InOut = 3, Buffer = 4, Linkage = 5 };

// Roles of TAP pins (bsdlGetPinFunction).
enum PinFunction { PinNone = 0, PinTdi = 1, PinTdo = 2, PinTck = 3, PinTms = 4, PinTrst = 5 };

// Boundary cell functions, numbered as the library's callers expect them.
enum class CellFunction {
    Unknown = 0,
    Input = 1,
    Output2 = 2,
    Output3 = 3,
    Control = 4,
    ControlR = 5,
    Internal = 6,
    Clock = 7,
    Bidir = 8,
    BidirIn = 9,
    BidirOut = 10,
    ObserveOnly = 11
};

// What a disabled output does to its pin.
enum class DisableResult { None, Z, Weak0, Weak1, Pull0, Pull1, Keeper };

// A port or one element of a vector port.
struct PortId {
    std::string name;
    int indexed = 0; // 1 for an element of a vector port
    int index = 0;
};

struct Port {
    std::string name;
    PortMode mode = PortMode::None;
    bool vector = false;
    int first = 0; // range as declared: (first to last) or (first downto last)
    int last = 0;
    int line = 0;
    int width() const { return vector ? (first <= last ? last - first + 1 : first - last + 1) : 1; }
};

// One terminal of the device: a scalar port or one element of a vector port.
struct Pin {
    PortId port;
    std::string physical; // pin name from the selected pin map ("" when not mapped)
    PortMode mode = PortMode::None;
    int function = PinNone;
    int portIndex = 0; // index into Device::ports
};

struct Instruction {
    std::string name;
    std::vector<std::string> opcodes; // MSB first
    std::string registerName;         // "BYPASS", "BOUNDARY", "DEVICE_ID" or a register of the file
    int registerLength = 0;           // 0 when not known
    std::string captures;             // CAPTURES pattern from REGISTER_ACCESS, "" when none
    bool preload = false;
    bool isPrivate = false;
    int line = 0;
};

struct Cell {
    int number = -1;
    std::string cellType; // BC_1 ...
    bool hasPort = false; // false for "*"
    PortId port;
    int pin = -1; // index into Device::pins, -1 without port
    CellFunction function = CellFunction::Unknown;
    char safe = 'X';       // '0', '1' or 'X'
    int controlCell = -1;  // -1 when none
    char disableValue = 'X';
    DisableResult disableResult = DisableResult::None;
    int line = 0;
};

// IEEE 1149.6: an AC pin named by AIO_PIN_BEHAVIOR, with the boundary cells that read it.
struct AcPin {
    PortId port;
    int pin = -1;                // index into Device::pins
    std::vector<int> inputCells; // its input, clock and observe_only cells (indexes into Device::cells)
};

// One entry of AIO_PIN_BEHAVIOR: "ports : behaviour".
struct PinBehavior {
    std::vector<AcPin> pins;
    std::string behavior; // the text after the colon, blanks at both ends removed
    int line = 0;
};

struct Message {
    int line = 0; // 0 when the message is about the whole file
    bool error = false;
    std::string text;
};

struct Device {
    std::string fileName;
    std::string entity;
    std::string packageName; // the pin map constant that was used
    std::string conformance; // COMPONENT_CONFORMANCE
    std::vector<std::string> uses;
    std::map<std::string, std::string> generics; // upper-case name -> default text

    std::vector<Port> ports;
    std::vector<Pin> pins;

    int instructionLength = 0;
    std::string instructionCapture;
    std::vector<Instruction> instructions;
    std::vector<std::string> idcodes;   // 32-bit patterns
    std::vector<std::string> usercodes; // 32-bit patterns

    int boundaryLength = 0;
    std::vector<Cell> cells; // in file order

    double tckMax = 0.0; // Hz, 0 when not given
    std::string tckStop;  // LOW or BOTH
    bool standard1149_6 = false;             // AIO_COMPONENT_CONFORMANCE given
    std::vector<PinBehavior> pinBehaviors;   // AIO_PIN_BEHAVIOR of an IEEE 1149.6 device
    std::string designWarning;
    std::string compliancePatterns;

    std::vector<Message> messages;
    int errorCount() const;
    int warningCount() const;

    // Look-ups; names compared without regard to case. -1 when absent.
    int findPort(std::string_view name) const;
    int findPin(const PortId &id) const;
    int findPinByPhysical(std::string_view physical) const;
    int findInstruction(std::string_view name) const;
    int trstPin() const;

    // Look-up tables behind findPort, findPin and findPinByPhysical; buildIndex() refreshes
    // them after ports or pins change.
    void buildIndex();
    std::unordered_map<std::string, int> portIndex;     // upper-case port name -> port
    std::vector<int> pinBase;                            // first pin of each port
    std::unordered_map<std::string, int> physicalIndex; // upper-case pin name -> pin
};

// Reads a description from text. fileName is used in messages; package selects the pin map
// constant (empty: the PHYSICAL_PIN_MAP generic's default).
std::unique_ptr<Device> parseText(std::string_view text, const std::string &fileName,
                                  const std::string &package = std::string());

// Reads a file; null with *readError set when the file cannot be read.
std::unique_ptr<Device> parseFile(const std::string &path, const std::string &package = std::string(),
                                  std::string *readError = nullptr);

// Upper-case copy of an ASCII text.
std::string upper(std::string_view text);

} // namespace bevrik
