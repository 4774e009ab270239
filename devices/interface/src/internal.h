// Internal operations of the device interface, shared by its source files. Each returns 0 on
// success and 1 on failure unless said otherwise.
#pragma once

#include <rostrel/controllerrecord.h>
#include <rostrel/rostrel.h>

#include <array>
#include <cstdint>
#include <string>

namespace qvp {
class Library;
}

// The bound VXI library (zero-filled when allocated, owned by the record).
struct VxiBinding {
    std::uint16_t logicalAddress;
    std::uint16_t interfaceIndex;
    std::uint32_t generation; // 1 with sessions, 0 the older library
    qvp::Library* library;
    // older generation
    void* oldSetAddress;
    void* oldReadRegister;
    void* oldWriteRegister;
    void* oldWriteImmAddr;
    void* oldReadImmAddr;
    void* oldWriteMemory;
    void* oldReadMemory;
    void* oldPresetImmMem;
    void* oldBoardValid;
    void* setVxiAddress;
    void* closeBoard;
    // session generation
    void* session;
    void* sesSetAddress;
    void* sesReadRegister;
    void* sesWriteRegister;
    void* sesWriteImmAddr;
    void* sesReadImmAddr;
    void* sesWriteMemory;
    void* sesReadMemory;
    void* sesPresetImmMem;
    void* sesBoardValid;
    void* openSession;
    void* closeSession;
    bool tokenTaken; // the older generation's single-open token is held
};

// An entry of the TAP information list (owned by the record).
struct TapInfo {
    std::uint32_t tapIndex; // 0-3
    std::int32_t voltage;   // tenths of a volt
    std::int32_t threshold;
    TapInfo* next;
};

namespace rostrel {

// Little-endian 32-bit words in the controller's records and packets.
inline void putU32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}
inline std::uint32_t getU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Controller types 1 to 3 are the members of the 58x2 family.
inline bool isMember58x2(std::int32_t type)
{
    return type >= 1 && type <= 3;
}

// The address whose read answers the controller's identification.
constexpr std::uint32_t kIdentify = 0x9C406478;

// Logical registers.
enum class Reg { Control = 0, Error = 1, Mode = 2, Config = 3, Pod = 11, Counter = 4, Divider = 6, Range = 7 };

// ---- registers (transport.cpp) ----
int readRegister(ControllerRecord& r, Reg reg, std::uint32_t* value);
int writeRegister(ControllerRecord& r, Reg reg, std::uint32_t value);
inline int readStatusRegister(ControllerRecord& r, std::uint32_t* v) { return readRegister(r, Reg::Control, v); }
inline int readErrorRegister(ControllerRecord& r, std::uint32_t* v) { return readRegister(r, Reg::Error, v); }
inline int readModeRegister(ControllerRecord& r, std::uint32_t* v) { return readRegister(r, Reg::Mode, v); }
inline int readConfigRegister(ControllerRecord& r, std::uint32_t* v) { return readRegister(r, Reg::Config, v); }
inline int readPodRegister(ControllerRecord& r, std::uint32_t* v) { return readRegister(r, Reg::Pod, v); }
inline int readContModeCounter(ControllerRecord& r, std::uint32_t* v) { return readRegister(r, Reg::Counter, v); }
inline int writeControlRegister(ControllerRecord& r, std::uint32_t v) { return writeRegister(r, Reg::Control, v); }
inline int writeErrorRegister(ControllerRecord& r, std::uint32_t v) { return writeRegister(r, Reg::Error, v); }
inline int writeModeRegister(ControllerRecord& r, std::uint32_t v) { return writeRegister(r, Reg::Mode, v); }
inline int writeConfigRegister(ControllerRecord& r, std::uint32_t v) { return writeRegister(r, Reg::Config, v); }
inline int writePodRegister(ControllerRecord& r, std::uint32_t v) { return writeRegister(r, Reg::Pod, v); }
inline int writeContModeCounter(ControllerRecord& r, std::uint32_t v) { return writeRegister(r, Reg::Counter, v); }

// A driver request; false when the driver refused it. *returned gets the output bytes.
bool driverRequest(ControllerRecord& r, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                   std::uint32_t outSize, std::uint32_t* returned = nullptr);

// ---- memories (transport.cpp) ----
int writeMemoryData(ControllerRecord& r, std::uint32_t kind, std::uint32_t count, const void* data);
int readMemoryData(ControllerRecord& r, std::uint32_t kind, std::uint32_t count, void* data);
int writeMemoryAt(ControllerRecord& r, std::uint32_t kind, std::uint32_t address, std::uint32_t count, const void* data);
int readMemoryAt(ControllerRecord& r, std::uint32_t kind, std::uint32_t address, std::uint32_t count, void* data);

// ---- TCP/IP (network.cpp) ----
// Connects to the dotted address; the port is 5802 unless QV_ROSTREL_TCP_PORT names another.
int openNetwork(ControllerRecord& r, const char* address);
void closeNetwork(ControllerRecord& r);
int sendMessage(ControllerRecord& r, const void* data, std::uint32_t size); // sent whole
// Every command over TCP/IP starts here: after a given-up answer the connection is made anew (its
// late bytes would otherwise be taken for the next command's answer), then bytes already waiting
// are dropped. 1 when no connection can be made.
int beginCommand(ControllerRecord& r);
int receiveExact(ControllerRecord& r, void* buffer, std::uint32_t* count);
int exchangeRegisterCommand(ControllerRecord& r, std::uint8_t command[12]);
int sendRegisterCommand(ControllerRecord& r, const std::uint8_t command[12]);

// ---- VXI (vxi.cpp) ----
// Parses the text after "VXIPCI" and binds the library; the open error code (0 on success).
std::uint32_t bindVxi(ControllerRecord& r, const char* text);
void unbindVxi(ControllerRecord& r);
int vxiReadRegister(ControllerRecord& r, std::uint32_t reg, std::uint32_t* value);
int vxiWriteRegister(ControllerRecord& r, std::uint32_t reg, std::uint32_t value);
int vxiSetAddress(ControllerRecord& r, std::uint32_t code, std::uint32_t value);
int vxiWriteImmAddr(ControllerRecord& r, std::uint32_t value);
int vxiReadImmAddr(ControllerRecord& r, std::uint32_t* value);
int vxiWriteMemory(ControllerRecord& r, void* block);
int vxiReadMemory(ControllerRecord& r, void* block);
int vxiBoardValid(ControllerRecord& r, std::uint32_t* valid);

// ---- counters and versions (counters.cpp) ----
int writeCounterValue(ControllerRecord& r, std::uint32_t kind, std::uint32_t value);
int readFlashVersion(ControllerRecord& r, std::uint8_t* version);

int readCounterValue(ControllerRecord& r, std::uint32_t kind, std::uint32_t* value);

// ---- pod serial line, TAP levels and I/O pins (pod.cpp, pins.cpp) ----
// Selects TAP index t (0-3) on the pod serial line; sends one bit to it.
int selectTap(ControllerRecord& r, std::uint32_t tapIndex);
// Register 2 as read back, taken as the mode: a value with the serial select (bit 3) set is a pod
// serial transfer that a stopped client left half-finished, not a mode (its upper bits are the
// transfer's data, clock and TAP address, bit 0 the pod's data): it gives 0, and writing the mode
// back then ends the transfer. The pod-active bit is taken from register 11 by the callers.
std::uint32_t modeOfReadBack(std::uint32_t value);
int sendPodBit(ControllerRecord& r, std::uint32_t tapIndex, int bit);
int setTapLevels(ControllerRecord& r, std::uint32_t tapIndex, std::int32_t voltageMv, std::int32_t thresholdMv);
int readTapLevels(ControllerRecord& r, std::uint32_t tapIndex, std::uint32_t* voltageMv, std::uint32_t* thresholdMv);
int writeTapIoPins(ControllerRecord& r, std::uint32_t tapIndex, std::uint32_t enable, std::uint32_t level);
int readTapIoPins(ControllerRecord& r, std::uint32_t tapIndex, std::uint32_t* enable, std::uint32_t* level,
                  std::uint32_t* kind);
int exchangeTapIoPins(ControllerRecord& r, std::uint32_t tapIndex, std::uint32_t mask10, std::uint32_t value10,
                      std::uint32_t* samples10);
int setPodExtender(ControllerRecord& r, std::uint32_t mode);
void freeTapInfoList(ControllerRecord& r);

// ---- identification (identification.cpp) ----
int readControllerSerial(ControllerRecord& r, std::uint32_t* first, std::uint32_t* second);
int readTransceiverSerial(ControllerRecord& r, std::uint32_t* first, std::uint32_t* second);
int readPodSerial(ControllerRecord& r, std::uint32_t tapIndex, std::uint32_t* first, std::uint32_t* second);
int readEpldVersion(ControllerRecord& r, std::uint32_t* version);

// ---- information (information.cpp) ----
int memorySizeOf(ControllerRecord& r, std::uint32_t kind, std::uint32_t* bytes);
void freeControllerInfo(ControllerRecord& r);
// The controller type by the generation probe of the open (-1 unknown; false when a register access
// failed).
bool probeControllerType(ControllerRecord& r, std::int32_t* type);
// Pod type from register 3 (QV58x2) or the board-present question (QV5820), as a device
// information record is completed; false on failure.
bool refreshDevicePodType(ControllerRecord& r, DeviceInfo& device);

// ---- pod power, detection and reset (power.cpp) ----
int detectPod(ControllerRecord& r);
int detectPodType(ControllerRecord& r);
int detectTapTypes(ControllerRecord& r);
int checkBoardLoop(ControllerRecord& r, std::uint32_t* state);
int resetController(ControllerRecord& r);
int runResetProgram(ControllerRecord& r);
// The 123 bytes that the reset loads into program memory and runs.
const std::array<std::uint8_t, 123>& resetProgram();

// ---- test clock (frequency.cpp) ----
int setClockHz(ControllerRecord& r, std::uint32_t clockMode, std::uint32_t hertz);
int checkClockHz(ControllerRecord& r, std::uint32_t clockMode, std::uint32_t hertz);
int readClockKHz(ControllerRecord& r, std::uint32_t* kHz);
inline int readClockDivider(ControllerRecord& r, std::uint32_t* v) { return readRegister(r, Reg::Divider, v); }
inline int readClockRange(ControllerRecord& r, std::uint32_t* v) { return readRegister(r, Reg::Range, v); }
inline int writeClockDivider(ControllerRecord& r, std::uint32_t v) { return writeRegister(r, Reg::Divider, v); }
inline int writeClockRange(ControllerRecord& r, std::uint32_t v) { return writeRegister(r, Reg::Range, v); }

// ---- network settings (netsettings.cpp) ----
std::uint16_t imageCrc16(const std::uint8_t* image, std::uint32_t length);

// ---- settle slots (runcontrol.cpp) ----
int startSettle(ControllerRecord& r, std::int16_t alarmsAvailable, int slot);
int waitSettle(ControllerRecord& r, int slot);
// startSettle with the timer library's current count of free alarms.
int startSettleNow(ControllerRecord& r, int slot);
std::uint32_t slotTimeUs(const ControllerRecord& r, int slot);

// ---- the register file of older controllers (open.cpp) ----
std::string registerFilePath();      // "" when no state folder can be found
std::string registerFileSection(const char* interfaceName);

// ---- records (open.cpp) ----
// Frees what the information functions hung on the record (block, TAP kinds, TAP list).
void releaseInformation(ControllerRecord& r);

// The busy gate around an export's work: 2 null handle, 3 busy, else the work's result. Nothing
// thrown inside leaves the export (an exception gives failCode).
template <class Work>
std::uint32_t gated(JDI_HANDLE handle, std::uint32_t failCode, Work&& work)
{
    if (!handle)
        return 2;
    if (handle->busyCount.fetch_sub(1) != 1) {
        handle->busyCount.fetch_add(1);
        return 3;
    }
    std::uint32_t rc;
    try {
        rc = work(*handle);
    } catch (...) {
        rc = failCode;
    }
    handle->busyCount.fetch_add(1);
    return rc;
}

} // namespace rostrel

#define JDI_EXPORT extern "C" JDI_API
