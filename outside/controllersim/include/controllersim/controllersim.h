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

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#define CONTROLLERSIM_API __attribute__((visibility("default")))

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
//   Never:     the run never ends (status 3 for ever).
// A run whose phases are used up ends with error value 0.
struct RunPhase {
    enum class Kind { Running, Stop, End, Never };
    Kind kind = Kind::End;
    std::uint32_t value = 0;
};

// Parses "3,stop:1,2,end:0x30" or "never"; false (with the reason) on bad text.
CONTROLLERSIM_API bool parseRunScript(std::string_view text, std::vector<RunPhase>* phases, std::string* error);

struct ControllerConfig {
    std::string name;             // device name (driver transports) or a label (VXI, TCP/IP)
    Transport transport = Transport::Pci;
    ControllerType type = ControllerType::QV5822;
    DriverGeneration driver = DriverGeneration::Current;
    std::string board;            // board file the controller drives (absolute path, may be empty)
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
};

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

class Simulator;

class NetworkServer;

class CONTROLLERSIM_API Controller {
public:
    explicit Controller(ControllerConfig config);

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
    void setPodStatus(std::uint8_t value) { config_.podStatus = value; }
    void setButton(bool pressed) { config_.button = pressed; }

    // Logical register access (register numbers 0-3, 6, 7, 11; 4 and 5 the counter bytes).
    std::uint8_t readRegister(int reg);
    void writeRegister(int reg, std::uint8_t value);
    // Counter writes by counter index (0-3 memory counters, 4 immediate address, 5 the 32-bit one).
    void setCounter(int index, std::uint32_t value);
    // Moves bytes at the kind's counter; false (nothing moved) when they do not fit the memory.
    bool writeAtCounter(int kind, const std::uint8_t* data, std::uint32_t count);
    bool readAtCounter(int kind, std::uint8_t* data, std::uint32_t count);
    std::uint32_t identification() const;

private:
    friend class Simulator;
    friend class NetworkServer;
    enum class RunState { Idle, Running, Halted, Ended };
    std::uint8_t runStatusForPoll();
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
    Controller* findDevice(std::string_view deviceName); // driver transports, name without regard to case
    Controller* findVxi(unsigned index, unsigned logicalAddress);
    std::vector<Controller*> controllers();

    std::vector<Request> requests() const;
    void clearRequests();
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
    struct FaultState {
        Fault fault;
        int skipLeft = 0;
        int timesLeft = 0;
    };
    std::optional<Fault> takeFault(const std::string& operation, std::uint32_t code, int index);
    void log(Request request);
    void beginRequest(const Request& request);
    bool driverRead(Controller& c, std::uint32_t index, std::uint32_t* value);
    bool driverWrite(Controller& c, std::uint32_t index, std::uint32_t value);
    bool setOldCounter(Controller& c, std::uint32_t code, std::uint32_t value);

    mutable std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<Controller>> controllers_;
    std::vector<Request> log_;
    std::vector<FaultState> faults_;
    std::function<void(const Request&)> hook_;
    std::chrono::microseconds requestTime_{10};
    std::unique_ptr<NetworkServer> network_;
};

// Memory size table of the controllers (bytes) by type and flash version byte.
CONTROLLERSIM_API std::uint32_t memorySizeFor(ControllerType type, std::uint8_t flashVersion, int kind);

} // namespace controllersim
