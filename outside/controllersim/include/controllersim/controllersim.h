// controllersim: simulated Rapidor boundary-scan controllers.
//
// Controllers are listed in a small configuration file (see README.md) named by the environment
// variable QV_CONTROLLERSIM_CONFIG, or given to Simulator::load*() by a test. Each has the registers
// 0-3, the continuous-mode counter 4-5, the frequency registers 6-7 and the pod register 11, the six
// memories with their sizes by controller type and flash version, the memory address counters, run
// control with a scripted outcome, one lock (a second open fails busy) and a request log.
//
// The simulator is reached the way the device interface reaches a controller:
//  - driver transports (PCI, USB, ISA, FireWire): this library is a back-end of the device-I/O seam
//    (QvDevIo_Open / QvDevIo_Control / QvDevIo_Close, see qvplatform/deviceio_backend.h);
//  - VXI: the VXI library stand-in (nordavel) calls the Vxi* operations of a Controller;
//  - TCP/IP: startNetwork() listens on loopback and speaks the controller's network protocol. On the
//    virtual clock the server is a clock pump: it answers while the caller waits, in the caller's
//    thread. On the real clock serveNetwork() runs it.
// Faults can be injected per request: a refused request, a short or late answer, a silent or closed
// peer, or a hook that runs while a request is in progress.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#define CONTROLLERSIM_API __attribute__((visibility("default")))

namespace boardsim {
class Board;
}

namespace controllersim {

enum class Transport { Isa, Pci, Usb, FireWire, Vxi, Ethernet };
enum class ControllerType { QV5820 = 0, QV5802 = 1, QV5812 = 2, QV5822 = 3 };
enum class DriverGeneration { Current, Old };

CONTROLLERSIM_API const char* transportName(Transport transport);

// One step of a scripted run. A run starts when register 0 is written with bits 0-1 set and moves
// through its phases as register 0 is read (each read is one poll):
//   Running n: the next n polls read status 3;
//   Stop k:    the next poll and all after it read status k (1 or 2) until the run is started again;
//   End v:     the run ends: polls read 0 and register 1 reads v;
//   Error v:   register 1 reads v from now on while the run goes on (takes no poll): a watchdog
//              (bit 2) or failing TAPs (bits 4-7) seen while running or at the next stop point;
//   Never:     the run never ends (status 3 for ever).
// A run whose phases are used up ends with error value 0.
struct RunPhase {
    enum class Kind { Running, Stop, End, Error, Never };
    Kind kind = Kind::End;
    std::uint32_t value = 0;
};

// Parses "3,err:0x10,stop:1,2,end:0x30" or "never"; false (with the reason) on bad text.
CONTROLLERSIM_API bool parseRunScript(std::string_view text, std::vector<RunPhase>* phases, std::string* error);

// The identification devices of a controller: its own ROM code, the transceiver's and one per pod TAP.
enum class IdDevice { Controller = 0, Transceiver = 1, Pod1 = 2, Pod2 = 3, Pod3 = 4, Pod4 = 5 };
constexpr int kIdDevices = 6;

// An injected identification fault: one byte read corrupted (its bit 6 flipped), and reads that come
// before the first byte (the pod's device is not ready: they read 0xFF) after each selection.
struct IdFault {
    int badByte = -1;  // index 0-7 of the corrupted byte, -1 none
    int lateReads = 0; // reads of 0xFF before byte 0
};

// What register 7's upper four bits read back after a write (the board loop of QV5820 pods):
// Echo as written (no loop), Rotate rotated left by one (a loop board), Invert inverted.
enum class BoardLoop { Echo, Rotate, Invert };

// Network parameters of a QV58x2 controller (the 12-byte parameter blocks and FireWire requests).
struct NetworkSettings {
    std::uint32_t ipAddress = 0x0500000A; // 10.0.0.5 as the controller stores it
    std::uint32_t macFirst = 0x00A0B0C0;
    std::uint32_t macSecond = 0x0000D0E0;
    std::uint32_t dhcp = 0;
    std::uint32_t fpgaVersion = 0x0105;
    std::uint32_t firmwareVersion = 0x0203;
};

struct ControllerConfig {
    std::string name;             // device name (driver transports) or a label (VXI, TCP/IP)
    Transport transport = Transport::Pci;
    ControllerType type = ControllerType::QV5822;
    DriverGeneration driver = DriverGeneration::Current;
    std::string board;            // board file the controller drives (absolute path, may be empty)
    std::array<int, 4> wiring = {1, 2, 3, 4}; // board TAP reached by pod TAP 1-4 (0: none)
    std::uint64_t watchdogBytes = std::uint64_t(1) << 27; // program bytes a run may execute without ending or halting
    unsigned vxiIndex = 0;        // VXI interface index
    unsigned vxiAddress = 8;      // VXI logical address
    std::string address = "127.0.0.1"; // TCP/IP address the controller listens on (loopback)
    std::uint8_t flashVersion = 0x21;
    std::uint8_t epldVersion = 2;
    int member = -1;              // register 3 bits 2-3; -1: from the type (QV5822 0, QV5802 1, QV5812 2)
    std::uint8_t podCode = 1;     // register 3 bits 0-1
    std::uint8_t podStatus = 0;   // register 11 as read
    std::optional<std::uint32_t> identification; // answer of the identification request
    bool button = false;          // register 2 bit 0 as read
    bool boardPresent = true;     // answer of the board-present question
    std::vector<RunPhase> run;
    bool ignoreStop = false;      // a running program does not stop when the host clears the run bits
    // Pod side.
    std::optional<std::uint8_t> podExtCode;  // register 3 pod code while the extender is switched
    std::optional<std::array<int, 4>> tapKinds; // kind code 0-3 per TAP, -1 a TAP that does not answer;
                                             // default by pod code: 1 all 0, 2 and 3 all 1, 0 none
    std::optional<std::uint64_t> idNumbers[kIdDevices]; // 48-bit serial numbers; default from the name
    bool idAbsent[kIdDevices] = {};          // the device is missing: its reads give 0xFF
    IdFault idFaults[kIdDevices];
    BoardLoop boardLoop = BoardLoop::Echo;
    bool parallelInput = false;              // register 2 bit 0 while a TAP is in parallel mode
    // Network parameters and updates.
    NetworkSettings network;
    std::uint32_t updateStatus = 0;          // status of an update whose length and CRC are right
    bool updateSilent = false;               // a TCP/IP controller never answers an update
};

// One transfer on the pod serial line (register 2), as the pod decoded it when it ended.
struct PodCommand {
    enum class Kind {
        OutputLevel,       // DAC output level (19 bits: 0, 0, (0x6400 + level) x 4)
        ThresholdLevel,    // DAC threshold level ((0x6800 + level) x 4)
        MeasureOutput,     // ADC command 0x4DF and 8 bits out
        MeasureThreshold,  // ADC command 0x4CF and 8 bits out
        PinWrite,          // 0,1,0,0,0,0 and 8 pin bits
        PinExchange,       // 0,1,0,0,1 and 10 bits exchanged
        Extender,          // 1,1,0 at TAP address 3
        ParallelOn,        // 1,0,1
        ParallelOff,       // 0,0,0
        SelectTransceiver, // 1,1,1 at TAP address 0
        SelectPodId,       // 0,1,1
        Unknown
    };
    Kind kind = Kind::Unknown;
    int tap = 0;                     // 1-4 from the TAP address
    std::vector<std::uint8_t> bits;  // data bits clocked in, in order
    std::uint32_t value = 0;         // level, or the pin bits
    std::int64_t selectUs = 0;       // clock time of the select write
    std::int64_t firstClockUs = 0;   // clock time of the first clock edge (0: none)
};

// A firmware or FPGA update as the controller received it.
struct UpdateRecord {
    Transport transport = Transport::Usb;
    std::uint16_t target = 0;        // 2 firmware, 1 FPGA; 0 for a FireWire zero block
    std::uint32_t length = 0;        // announced length
    std::uint16_t crc = 0;           // announced CRC-16
    std::uint8_t option1 = 0, option2 = 0;
    std::vector<std::uint8_t> image; // bytes received (dropped for an image not kept, see below)
    bool imageKept = true;           // false: refused (announced beyond updateImageLimit()), or dropped later
    bool overrun = false;            // more bytes came than announced
    std::uint32_t chunks = 0;        // USB chunk requests
    bool complete = false;           // the status has been decided
    bool interrupted = false;        // stopped before it was complete (a new update began, or its
                                     // client let the controller go): its image is dropped
    std::uint32_t status = 0;        // 0 accepted, 1 wrong length, 2 wrong CRC, else updateStatus
    std::uint64_t serial = 0;        // the update's place among the updates of every controller
};

// The update images a process keeps in all (64 MiB unless set otherwise): an update that announces
// more is refused (its bytes are taken and dropped, and it is answered with status 1), and the
// images of the oldest complete updates, of whichever controller, are dropped (their records stay)
// when a new one would pass the bound.
constexpr std::uint64_t kMaxUpdateImages = std::uint64_t(64) << 20;
CONTROLLERSIM_API std::uint64_t updateImageLimit();
CONTROLLERSIM_API void setUpdateImageLimit(std::uint64_t bytes);

// CRC-16 of an update image as the controller checks it (XMODEM form over the image's whole
// little-endian 32-bit words, each word from its most significant byte down).
CONTROLLERSIM_API std::uint16_t imageCrc16(const std::uint8_t* image, std::size_t length);
// The 1-Wire ROM CRC-8 over the bytes.
CONTROLLERSIM_API std::uint8_t romCrc8(const std::uint8_t* bytes, std::size_t count);

// What a request did, as the simulator understood it.
enum class Action {
    None, ReadRegister, WriteRegister, WriteCounter, ReadCounter, WriteMemory, ReadMemory, Identify,
    KeptRegisters, Open, Close, Other
};

// One request as it reached the simulator.
struct Request {
    std::string device;             // controller name
    Transport transport = Transport::Pci;
    std::string operation;          // "control", a VXI entry point name, "message" (TCP/IP), "open", "close"
    std::uint32_t code = 0;         // control code (driver), message operation (TCP/IP)
    std::vector<std::uint8_t> input; // request bytes (driver input, VXI request, TCP/IP message header)
    std::uint32_t inputSize = 0;    // size given for the input (driver)
    std::uint32_t outputSize = 0;   // size given for the output (driver)
    bool refused = false;
    Action action = Action::None;
    int index = -1;                 // register index/number, counter kind or code, or memory kind
    std::uint32_t value = 0;        // value written or read
    std::uint32_t count = 0;        // bytes of a memory transfer, registers of a TCP/IP command
    std::int64_t timeUs = 0;        // clock time of the request
};

enum class FaultKind {
    Refuse,      // driver and VXI: the request is refused; TCP/IP: as Silent
    ShortAnswer, // only `bytes` bytes of the answer are given (the rest is lost)
    LateAnswer,  // `bytes` bytes now, the rest after `delay` (TCP/IP)
    Silent,      // TCP/IP: the command is carried out but not answered
    ClosePeer    // TCP/IP: the controller closes the connection instead of answering
};

// A fault applies to the requests that match it: operation ("" any), code (0 any) and index (-1 any,
// for TCP/IP the first register or memory code). It lets `skip` matching requests pass, then fires
// `times` times (-1: for ever).
struct Fault {
    FaultKind kind = FaultKind::Refuse;
    std::string operation;
    std::uint32_t code = 0;
    int index = -1;
    int skip = 0;
    int times = 1;
    std::uint32_t bytes = 0;
    std::chrono::milliseconds delay{0};
};

// What the last program run of a controller that drives its board did (interpreted runs).
struct ProgramStats {
    std::uint64_t bytes = 0;       // program bytes executed
    std::uint64_t tcks = 0;        // TCK cycles given on the pod (waits in TCK cycles included)
    std::uint64_t scanBits = 0;    // data bytes executed (one scan bit each)
    std::uint64_t compares = 0;    // TDO bits compared (not masked)
    std::uint64_t failures = 0;    // compared bits that differed
    std::uint32_t stops = 0;       // halts at stop points
    double frequencyKHz = 0;       // test clock at the start (recorded, not timed)
    std::int64_t waitNs = 0;       // virtual time the waits took
    std::string fault;             // why the run ended with the watchdog, "" when it did not
};

class Simulator;

class NetworkServer;

class CONTROLLERSIM_API Controller {
public:
    explicit Controller(ControllerConfig config);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    const ControllerConfig& config() const { return config_; }
    const std::string& name() const { return config_.name; }
    bool isOpen() const { return open_; }

    // Sizes of the memories (bytes) by the controller type and flash version; 0 for other kinds.
    std::uint32_t memorySize(int kind) const;
    // Memory contents as the controller holds them (zero where nothing was written).
    std::vector<std::uint8_t> memory(int kind, std::uint32_t address, std::uint32_t count) const;
    void setMemory(int kind, std::uint32_t address, const std::vector<std::uint8_t>& data);
    // Address counters 0-3, the immediate-address counter (4) and the 32-bit counter (5).
    std::uint32_t counter(int index) const;
    // Register values as last written (0-3, 6, 7, 11), and the continuous-mode counter.
    std::uint8_t writtenRegister(int index) const;
    std::uint16_t contModeCounter() const { return contCounter_; }
    std::uint32_t errorValue() const { return errorValue_; }
    bool running() const { return runState_ == RunState::Running || runState_ == RunState::Halted; }
    int runsStarted() const { return runsStarted_; }

    void setRunScript(std::vector<RunPhase> run) { config_.run = std::move(run); }

    // ---- program execution on the simulated board ----
    // A controller with a board file and no run script executes its program memory on the board
    // when it is started (README.md, "Program execution"); otherwise it plays its run script.
    bool interprets() const { return !config_.board.empty() && config_.run.empty(); }
    // The board, loaded at first use; null (with the reason) when the file cannot be read.
    boardsim::Board* board(std::string* error = nullptr);
    // Faults on the board in the board file's syntax ("short N1 N2"); false with the reason.
    bool addBoardFault(std::string_view fault, std::string* error);
    void clearBoardFaults();
    const ProgramStats& programStats() const { return stats_; }
    // A controller that goes on running when the host stops it (register 0 run bits cleared).
    void setIgnoreStop(bool ignore) { config_.ignoreStop = ignore; }
    // Register 11 as the controller would read it now: sets the power state (bits 0-1), the pod-active
    // latch (bit 6) and the TAP supply latch (bit 7).
    void setPodStatus(std::uint8_t value);
    void setButton(bool pressed) { config_.button = pressed; }
    void setIdentification(std::optional<std::uint32_t> answer) { config_.identification = answer; }

    // Logical register access (register numbers 0-3, 6, 7, 11; 4 and 5 the counter bytes).
    std::uint8_t readRegister(int reg);
    void writeRegister(int reg, std::uint8_t value);
    // Counter writes by counter index (0-3 memory counters, 4 immediate address, 5 the 32-bit one).
    void setCounter(int index, std::uint32_t value);
    // Moves bytes at the kind's counter; false (nothing moved) when they do not fit the memory.
    bool writeAtCounter(int kind, const std::uint8_t* data, std::uint32_t count);
    bool readAtCounter(int kind, std::uint8_t* data, std::uint32_t count);
    std::uint32_t identification() const;

    // ---- pod ----
    // Register 11 state: power 0 off, 1 first stage, 3 on; the pod-active and TAP supply latches.
    int powerState() const { return power_; }
    bool podActive() const { return podActive_; }
    bool tapSupply() const { return tapSupply_; }
    // The pod answers on its serial line: a QV5820 pod always, a QV58x2 pod when fully powered.
    bool podPowered() const;
    // Kind code of a TAP (1-4) on the pin read, -1 when it does not answer.
    int tapKindCode(int tap) const;
    // Every completed pod transfer since the last clear (only the latest ones while a limit is set).
    const std::deque<PodCommand>& podCommands() const { return podCommands_; }
    void clearPodCommands() { podCommands_.clear(); }
    // Keeps only the latest transfers in podCommands() (0, the default: all of them).
    void setPodCommandLimit(std::size_t limit);
    // DAC levels of a TAP (1-4) as last programmed (output level: (mV - 600) / 4; threshold: mV / 4).
    int outputLevel(int tap) const { return tap >= 1 && tap <= 4 ? dacOutput_[tap - 1] : -1; }
    int thresholdLevel(int tap) const { return tap >= 1 && tap <= 4 ? dacThreshold_[tap - 1] : -1; }
    // The ADC bytes a TAP measures: from its DAC levels unless set here.
    void setMeasurement(int tap, std::uint8_t voltage, std::uint8_t threshold);
    std::uint8_t measuredVoltage(int tap) const;
    std::uint8_t measuredThreshold(int tap) const;
    // I/O pins of a TAP (1-4): enable bits (1 drives) and levels, bit i pin i.
    std::uint8_t pinEnable(int tap) const { return tap >= 1 && tap <= 4 ? pinEnable_[tap - 1] : 0; }
    std::uint8_t pinLevel(int tap) const { return tap >= 1 && tap <= 4 ? pinLevel_[tap - 1] : 0; }
    void setPins(int tap, std::uint8_t enable, std::uint8_t level);
    bool extenderSwitched() const { return extender_; }
    // A transfer on the serial line is open (register 2 was last written with the serial select):
    // the pod holds its bits until a write without the select ends it, whoever writes next.
    bool serialTransferOpen() const { return transferActive_; }
    bool parallelMode(int tap) const { return tap >= 1 && tap <= 4 && parallel_[tap - 1]; }
    void setParallelInput(bool level) { config_.parallelInput = level; }

    // ---- identification ----
    // The 8-byte ROM code of a device: family 0x01, the 48-bit number least significant byte first,
    // the CRC-8.
    std::array<std::uint8_t, 8> romCode(IdDevice device) const;
    void setIdFault(IdDevice device, IdFault fault) { config_.idFaults[int(device)] = fault; }

    // ---- clock ----
    // The test clock that registers 6 and 7 give now, in kHz (exact, not rounded).
    double clockKHz() const;
    void setBoardLoop(BoardLoop loop) { config_.boardLoop = loop; }

    // ---- network parameters and updates ----
    NetworkSettings& network() { return config_.network; }
    const std::vector<UpdateRecord>& updates() const { return updates_; }
    void setUpdateStatus(std::uint32_t status, bool silent)
    {
        config_.updateStatus = status;
        config_.updateSilent = silent;
    }

private:
    friend class Simulator;
    friend class NetworkServer;
    enum class RunState { Idle, Running, Halted, Ended };
    std::uint8_t runStatusForPoll();
    struct Machine;
    // Starts (fresh) or continues (after a stop point) the interpreted program.
    void runProgram(bool fresh, unsigned runMode);
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<boardsim::Board> board_;
    std::string boardError_;
    bool boardTried_ = false;
    ProgramStats stats_;
    std::int64_t busyUntilNs_ = 0; // interpreted run: status 3 until the virtual clock reaches this
    std::vector<std::uint8_t>& memoryStore(int kind);

    ControllerConfig config_;
    bool open_ = false;
    std::uint8_t written_[16] = {};
    std::uint16_t contCounter_ = 0;
    std::uint32_t counters_[6] = {};
    std::uint32_t errorValue_ = 0;
    std::vector<std::uint8_t> memories_[6];
    RunState runState_ = RunState::Idle;
    std::size_t phase_ = 0;
    std::uint32_t pollsInPhase_ = 0;
    std::uint8_t haltStatus_ = 0;
    int runsStarted_ = 0;

    // pod serial line
    void podLine(std::uint8_t value);
    void endTransfer();
    bool podOutput() const;
    void podReset();
    void initPodStatus(std::uint8_t value);
    std::uint8_t readIdByte();
    // network parameter blocks: set (0x4000) or get (0x2000); false for an unknown block
    bool parameterBlock(std::uint8_t block[12]);
    // FireWire parameter requests (layout in README.md); false when refused
    bool fireWireParameter(bool set, const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                           std::uint32_t outSize, std::uint32_t* produced);
    UpdateRecord& beginUpdate(Transport transport, const std::uint8_t header[12]);
    void appendUpdateImage(UpdateRecord& update, const std::uint8_t* data, std::size_t count);
    void finishUpdate(UpdateRecord& update);
    void dropUpdateImage(UpdateRecord& update);
    // The updates not complete yet stop for good: their images are dropped.
    void interruptUpdates();
    // Every controller of the process, whose oldest images make room for a new one of any of them.
    static void keepTrack(Controller* controller, bool alive);

    int power_ = 0;
    bool podActive_ = false;
    bool tapSupply_ = false;
    bool transferActive_ = false;
    int transferTap_ = 0;
    bool clockHigh_ = false;
    std::vector<std::uint8_t> transferBits_;
    std::int64_t transferSelectUs_ = 0;
    std::int64_t transferFirstClockUs_ = 0;
    std::deque<PodCommand> podCommands_;
    std::size_t podCommandLimit_ = 0;
    int dacOutput_[4] = {675, 675, 675, 675};
    int dacThreshold_[4] = {375, 375, 375, 375};
    int measuredOverride_[4][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
    std::uint8_t pinEnable_[4] = {};
    std::uint8_t pinLevel_[4] = {};
    bool extender_ = false;
    bool parallel_[4] = {};
    int idSelected_ = -1; // IdDevice of register 3 selector 7, -1 none
    int idPointer_ = 0;
    int idLateLeft_ = 0;
    std::vector<UpdateRecord> updates_;
};

class NetworkServer;

class CONTROLLERSIM_API Simulator {
public:
    // The process-wide simulator; at its first use it loads the file named by QV_CONTROLLERSIM_CONFIG.
    static Simulator& instance();

    Simulator();
    ~Simulator();

    // Replaces the controllers by those of a configuration file or text (relative board paths are
    // taken from baseFolder). False with the reason (file and line) on bad input; nothing changes then.
    bool loadFile(const std::string& path, std::string* error);
    bool loadText(std::string_view text, const std::string& baseFolder, std::string* error);
    void clear();

    Controller* find(std::string_view name);
    // The controller that the calling thread's last successful open acted on (a driver device or a
    // VXI controller), null when it opened none since forgetOpenedInThisThread(). A caller that
    // opened through the device interface learns so which simulated controller it holds, whatever
    // other threads open meanwhile. (A network connection is accepted by whichever thread pumps the
    // server: networkControllerOf tells its controller.)
    static Controller* openedInThisThread();
    static void forgetOpenedInThisThread();
    // The TCP/IP controller that this process serves at the other end of a client's connected
    // socket, null when it serves none there. A client of a network controller learns so which one
    // it reached, whichever thread's wait let the server accept the connection (the server may
    // accept connections while another thread pumps it, or in a serving thread of its own).
    Controller* networkControllerOf(int clientSocket);
    Controller* findDevice(std::string_view deviceName); // driver transports, name without regard to case
    Controller* findVxi(unsigned index, unsigned logicalAddress);
    std::vector<Controller*> controllers();

    std::vector<Request> requests() const;
    void clearRequests();
    // Keeps only the latest requests in the log (0, the default: all of them). A server that runs
    // for long sets a bound so that its memory stays flat.
    void setRequestLimit(std::size_t limit);
    // Keeps the request bytes of the log (the sum of the kept requests' inputs) within this many,
    // dropping the oldest requests first (0, the default: no bound).
    void setRequestByteLimit(std::size_t bytes);
    // Keeps only the latest decoded pod transfers of every controller, those loaded later too
    // (Controller::setPodCommandLimit; 0, the default: all of them).
    void setPodCommandLimit(std::size_t limit);
    void addFault(const Fault& fault);
    void clearFaults();
    // Runs at the start of every request, before the simulator acts on it.
    void setHook(std::function<void(const Request&)> hook);
    // Clock time each driver or VXI request takes on the virtual clock (default 10 microseconds).
    void setRequestTime(std::chrono::microseconds time);

    // Driver transports: the device-I/O back-end operations (errno results).
    int openDevice(std::string_view name, Controller** controller);
    int control(Controller* controller, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                std::uint32_t outSize, std::uint32_t* returned);
    void closeDevice(Controller* controller);

    // VXI: the operations behind the VXI library. Results: 0 done, non-zero refused.
    int vxiOpen(unsigned index, unsigned logicalAddress, Controller** controller);
    void vxiClose(Controller* controller);
    int vxiReadRegister(Controller* c, std::uint32_t reg, std::uint32_t* value);
    int vxiWriteRegister(Controller* c, std::uint32_t reg, std::uint32_t value);
    int vxiSetAddress(Controller* c, std::uint32_t code, std::uint32_t value);
    int vxiWriteImmAddr(Controller* c, std::uint32_t value);
    int vxiReadImmAddr(Controller* c, std::uint32_t* value);
    int vxiWriteMemory(Controller* c, const void* block);
    int vxiReadMemory(Controller* c, void* block);
    int vxiPresetImmMem(Controller* c, std::uint32_t value, std::uint32_t count);
    int vxiBoardValid(Controller* c, std::uint32_t* valid);

    // TCP/IP: listens for every TCP/IP controller on its loopback address and the port (0: a free
    // port chosen by the system; all controllers then share it). Returns the port, or 0 with the reason.
    int startNetwork(int port, std::string* error);
    void stopNetwork();
    // Does the pending network work (accept, read, answer, send late answers); true when it did any.
    bool pumpNetwork();
    // Serves the network on the real clock until stop() returns true (asked at least every 100 ms).
    void serveNetwork(const std::function<bool()>& stop);

private:
    friend class NetworkServer;
    static void noteOpened(Controller* controller);
    struct FaultState {
        Fault fault;
        int skipLeft = 0;
        int timesLeft = 0;
    };
    std::optional<Fault> takeFault(const std::string& operation, std::uint32_t code, int index);
    void log(Request request);
    void trimLog(); // drops the oldest requests beyond the limits
    void beginRequest(const Request& request);
    bool driverRead(Controller& c, std::uint32_t index, std::uint32_t* value);
    bool driverWrite(Controller& c, std::uint32_t index, std::uint32_t value);
    bool setOldCounter(Controller& c, std::uint32_t code, std::uint32_t value);
    // Network parameter blocks and updates over the driver (USB, FireWire).
    bool parameterRequest(Controller& c, std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize,
                          std::uint8_t* out, std::uint32_t outSize, std::uint32_t* produced);

    mutable std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<Controller>> controllers_;
    std::deque<Request> log_;
    std::size_t requestLimit_ = 0;
    std::size_t requestByteLimit_ = 0;
    std::size_t logBytes_ = 0; // request bytes the log holds
    std::size_t podCommandLimit_ = 0;
    std::vector<FaultState> faults_;
    std::function<void(const Request&)> hook_;
    std::chrono::microseconds requestTime_{10};
    std::unique_ptr<NetworkServer> network_;
};

// Memory size table of the controllers (bytes) by type and flash version byte.
CONTROLLERSIM_API std::uint32_t memorySizeFor(ControllerType type, std::uint8_t flashVersion, int kind);

} // namespace controllersim
