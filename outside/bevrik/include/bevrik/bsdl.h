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

// Memory of the model's long lists (pins, cells) and of the reader's own buffers. A block of
// 1 MiB and more is mapped on its own, aligned to 2 MiB and offered huge pages, so that filling it
// takes a fault per 2 MiB rather than one per 4 KiB page: a large description fills tens of MiB,
// and page by page the first touches of that memory cost more than the reading itself (on virtual
// machines above all). The offer is a hint; where the system declines it, nothing else changes.
// Smaller blocks come from the heap.
void *allocateBlock(size_t bytes);
void releaseBlock(void *data, size_t bytes);

template <class T>
struct BlockAllocator {
    using value_type = T;
    BlockAllocator() = default;
    template <class U>
    BlockAllocator(const BlockAllocator<U> &) noexcept
    {
    }
    T *allocate(size_t n) { return static_cast<T *>(allocateBlock(n * sizeof(T))); }
    void deallocate(T *p, size_t n) noexcept { releaseBlock(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const BlockAllocator<U> &) const noexcept
    {
        return true;
    }
};

enum class PortMode { None = 0, In = 1, Out = 2, InOut = 3, Buffer = 4, Linkage = 5 };

// Roles of TAP pins (bsdlGetPinFunction).
enum PinFunction { PinNone = 0, PinTdi = 1, PinTdo = 2, PinTck = 3, PinTms = 4, PinTrst = 5 };

// Boundary cell functions, numbered as the library's callers expect them.
// One byte each, as the other small fields of Cell: a large description holds hundreds of
// thousands of cells.
enum class CellFunction : uint8_t {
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
enum class DisableResult : uint8_t { None, Z, Weak0, Weak1, Pull0, Pull1, Keeper };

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

// The fields go from the widest to the narrowest, so that no padding is left between them.
struct Cell {
    std::string cellType; // BC_1 ...
    PortId port;
    int number = -1;
    int pin = -1;         // index into Device::pins, -1 without port
    int controlCell = -1; // -1 when none
    int line = 0;
    CellFunction function = CellFunction::Unknown;
    DisableResult disableResult = DisableResult::None;
    bool hasPort = false; // false for "*"
    char safe = 'X';      // '0', '1' or 'X'
    char disableValue = 'X';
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

// IEEE 1532 (in-system configuration) data of a description, read from its ISC_* attributes
// when the reading asks for them (see README for the notation).
enum IscStreamFlag : uint32_t {
    IscLiteral = 0x1,   // the value is a literal (hexadecimal text)
    IscVariable = 0x2,  // the stream is a variable
    IscDataFile = 0x4,  // the value comes from the ISC data file
    IscEcho = 0x8,      // the value is echoed to the output data file
    IscOpAdd = 0x10, IscOpSub = 0x20, IscOpShiftUp = 0x30, IscOpShiftDown = 0x40, IscOpNot = 0x50,
    IscOpMask = 0x70
};

struct IscStream {
    int length = 0;
    uint32_t flags = 0;
    std::string literal; // hexadecimal digits, most significant first ("" without literal)
    int variable = 0;
    int operand = 0;
};

struct IscCapture {
    int length = 0;
    bool hasExpected = false;
    IscStream expected;
    bool hasMask = false;
    IscStream mask;
    int save = 0;    // captured bits go to the output data file
    int count = 0;   // evaluated bits go to the output data file
    int options = 0; // 0x1 bits into the data CRC, 0x2 a failure asks for another loop pass
};

// Mark kinds of an activity: 0 a scan activity, 1 loop head, 2 loop end.
struct IscActivity {
    std::string instruction; // empty for loop marks
    int mark = 0;
    int maxPasses = 0;           // loop head: at most this many passes
    int unconditionalPasses = 0; // loop head: passes run whatever the compares say
    int waitTck = 0;
    int waitUs = 0;
    std::vector<IscStream> updates;
    std::vector<IscCapture> captures;
    int line = 0;
};

// Block codes: -1 initialize, -2 terminate, n > 0 repeat n times.
struct IscBlock {
    int code = -1;
    std::vector<IscActivity> activities;
};

enum IscFlowFlag : uint32_t { IscFlowUnprocessed = 0x20, IscFlowExitOnFailure = 0x40 };

struct IscFlow {
    std::string name; // as written ("flow_program")
    std::string dataName;
    uint32_t flags = 0;
    std::vector<IscBlock> blocks;
    int line = 0;
};

struct IscProcedure {
    std::string name; // as written ("proc_program")
    std::string dataName;
    std::vector<int> flows; // indexes into IscData::flows
    int line = 0;
};

enum IscProcFlag : uint32_t { IscProcOptional = 0x10, IscProcRecommended = 0x20, IscProcProprietary = 0x40 };

struct IscProcRef {
    std::string name; // as the action names it ("proc_verify")
    std::string dataName;
    uint32_t flags = 0;
    int procedure = -1; // index into IscData::procedures
};

struct IscAction {
    std::string name;
    std::string option;
    std::vector<IscProcRef> procedures;
    int line = 0;
};

struct IscData {
    bool present = false;     // some ISC_* attribute was read
    int pinBehavior = 0;      // 0 none, 1 HIGHZ, 2 CLAMP
    std::vector<PortId> fixedSystemPins;
    bool statusImplemented = false;
    bool hasStatus = false;
    std::string blankUsercode; // 32 characters of 0, 1, X; "" when not given
    bool hasSecurity = false;
    uint32_t security[5] = {0, 0, 0, 0, 0};
    std::vector<IscFlow> flows;
    std::vector<IscProcedure> procedures;
    std::vector<IscAction> actions;
    std::vector<std::string> illegalExit;
    std::vector<std::string> variables; // names of the flows' variables ($name); variable n is [n - 1]
    int findFlow(std::string_view name, std::string_view dataName) const;
    int findProcedure(std::string_view name, std::string_view dataName) const;
};
// A differential pair of PORT_GROUPING: the representative port (P) and the associated port (N).
// A boundary cell on the representative port stands for the pair: an output drives N with the
// complement of what it drives on P.
struct DifferentialPair {
    int positive = -1; // index into Device::pins
    int negative = -1;
    bool current = false; // Differential_Current (else Differential_Voltage)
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
    std::vector<Pin, BlockAllocator<Pin>> pins;

    int instructionLength = 0;
    std::string instructionCapture;
    std::vector<Instruction> instructions;
    std::vector<std::string> idcodes;   // 32-bit patterns
    std::vector<std::string> usercodes; // 32-bit patterns

    int boundaryLength = 0;
    std::vector<Cell, BlockAllocator<Cell>> cells; // in file order

    double tckMax = 0.0; // Hz, 0 when not given
    std::string tckStop;  // LOW or BOTH
    bool standard1149_6 = false;             // AIO_COMPONENT_CONFORMANCE given
    std::vector<PinBehavior> pinBehaviors;   // AIO_PIN_BEHAVIOR of an IEEE 1149.6 device
    std::vector<DifferentialPair> differentialPairs; // PORT_GROUPING
    std::string designWarning;
    std::string compliancePatterns;
    IscData isc; // filled when the reading asks for the IEEE 1532 attributes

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
    // Pins by physical name, without regard to case: an open hash table of the names' hashes with
    // the pins (see findPinByPhysical).
    std::vector<uint64_t, BlockAllocator<uint64_t>> physicalIndex;
};

// Reads a description from text. fileName is used in messages; package selects the pin map
// constant (empty: the PHYSICAL_PIN_MAP generic's default).
// readIsc: read the IEEE 1532 attributes into Device::isc (a malformed one is an error with its
// line); otherwise they are left out with a warning each.
std::unique_ptr<Device> parseText(std::string_view text, const std::string &fileName,
                                  const std::string &package = std::string(), bool readIsc = false);

// Reads a whole file into text; false, with "cannot open the file" or "cannot read the file" in
// *error, when it cannot be read (a folder cannot be read).
bool readWholeFile(const std::string &path, std::string &text, std::string *error);

// Reads a file; null with *readError set when the file cannot be read.
std::unique_ptr<Device> parseFile(const std::string &path, const std::string &package = std::string(),
                                  std::string *readError = nullptr, bool readIsc = false);

// A ZOLVANE program-control file: the board TAPs with their components in chain order (TDI
// first) and the program parts. Component descriptions are read with their IEEE 1532 data.
struct ProgramComponent {
    std::string name;
    std::string bsdlFile;        // as written
    std::string bsdlPath;        // resolved against the folder of the program-control file
    std::string holdInstruction; // held while other components are programmed
    std::string holdValue;       // its register value ("" when not given)
    int line = 0;
    std::unique_ptr<Device> device; // null when the file could not be read
};

struct ProgramTap {
    int number = 0;
    std::vector<ProgramComponent> components;
    int line = 0;
};

struct ProgramPart {
    std::string name;
    int kind = 1;
    std::string component;
    std::string dataFile;   // reference as written, "" when none
    std::string outputFile; // reference as written, "" when none
    int tap = -1;           // index into ProgramControl::taps
    int componentIndex = -1;
    int line = 0;
};

struct ProgramMessage {
    std::string file;
    int line = 0;
    bool error = false;
    std::string text;
};

struct ProgramControl {
    std::string fileName;
    std::string design;
    std::string revision;
    int frequency = 0; // kHz, 0 when not given
    std::vector<ProgramTap> taps;
    std::vector<ProgramPart> parts;
    std::vector<ProgramMessage> messages; // its own and those of the component descriptions
    int errorCount() const;
};

// True when the text is a program-control file (its first word is ZOLVANE_PROGRAM_CONTROL).
bool isProgramControlText(std::string_view text);

// Reads a program-control text; fileName names it in messages and gives the folder that
// relative component files are read from.
std::unique_ptr<ProgramControl> parseProgramControl(std::string_view text, const std::string &fileName);

// Upper-case copy of an ASCII text.
std::string upper(std::string_view text);

// ASCII texts equal without regard to case.
bool equalNoCase(std::string_view a, std::string_view b);

// Reader helpers shared by the BSDL and program-control readers: a refused character as messages
// name it (printable ones quoted, others by value, "0x1A"), and whether the byte at i is a DOS
// end-of-file byte 0x1A followed only by blanks, further 0x1A and NUL bytes (the text ends there).
std::string unexpectedCharacter(char c);
bool isDosEndOfFile(std::string_view src, size_t i);

} // namespace bevrik
