// Internal operations of the device interface, shared by its source files. Each returns 0 on
// success and 1 on failure unless said otherwise.
#pragma once

#include <rostrel/controllerrecord.h>
#include <rostrel/rostrel.h>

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

namespace rostrel {

// Logical registers.
enum class Reg { Control = 0, Error = 1, Mode = 2, Config = 3, Pod = 11, Counter = 4 };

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
void discardStaleAnswer(ControllerRecord& r);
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

// ---- counters and versions (counters.cpp) ----
int writeCounterValue(ControllerRecord& r, std::uint32_t kind, std::uint32_t value);
int readCounterValue(ControllerRecord& r, std::uint32_t kind, std::uint32_t* value);
int readFlashVersion(ControllerRecord& r, std::uint8_t* version);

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
