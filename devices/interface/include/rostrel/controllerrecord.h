// The record behind every device-interface handle. It belongs to the library from
// JDI_OpenController to JDI_CloseController; callers only pass its address around.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>

struct ControllerInfoBlock; // controller information block, built on request
struct TapInfo;             // TAP information list entry
struct VxiBinding;          // the bound VXI library of a VXI controller

namespace qvp::deviceio {
struct Device;
}

// Interface kinds.
enum : std::int32_t {
    kInterfaceIsa = 0,
    kInterfacePci = 1,
    kInterfaceUsb = 2,
    kInterfaceVxi = 3,
    kInterfaceEth = 4,
    kInterfaceFw = 5,
};

// The value of deviceHandle that marks an open VXI controller.
inline constexpr std::uintptr_t kVxiDeviceHandle = 1;

struct ControllerRecord {
    char interfaceName[256];        // the caller's interface string (two transports normalise it)
    std::uint8_t* tapTypes;         // one TAP kind code per TAP (tapCount entries), or null
    std::uint32_t interfaceNumber;  // the number after the transport word; 0xFFFFFFFF for VXI and TCP/IP
    std::uint32_t interfaceAux;     // 0xFFFFFFFF, never changed
    std::int32_t controllerType;    // -1 unknown, 0 QV5820 generation, 1 QV5802, 2 QV5812, 3 QV5822
    std::int32_t podType;           // -2 not yet identified
    std::uint32_t tapCount;
    std::int32_t interfaceKind;     // kInterface*, -1 until a transport is chosen
    std::uint32_t oldDriverInterface; // 1: no identification request (older counter requests, QVCtrl.dat)
    std::uint32_t family58x2;       // 1: opened through the QV58x2 path
    std::uint32_t controlRegister;  // shadows of registers 0-3 (values last written)
    std::uint32_t errorRegister;
    std::uint32_t modeRegister;
    std::uint32_t configRegister;
    std::uint32_t podStatus;        // last value read from register 11
    std::uint32_t statusValue;      // last values read from registers 0, 1 and 2
    std::uint32_t errorValue;
    std::uint32_t modeValue;
    std::uint32_t reserved1;
    std::uint32_t reserved2;
    std::int32_t tckFrequencyKHz;   // test clock, at least 1
    std::uint32_t register6Shadow;
    std::uint32_t register7Shadow;
    std::uint32_t podExtenderMode;  // 0xFFFFFFFF unknown
    std::atomic<std::int32_t> busyCount; // the busy gate: 1 free; -1 until the open has completed
    std::uint32_t transferChunk;    // largest data block per driver request or network message
    std::uint8_t epldVersion;       // cached versions, 0 = not yet read
    std::uint8_t flashVersion;
    std::uint8_t* transferBuffer;   // reusable driver transfer buffer
    std::uint32_t transferBufferSize;
    std::uint16_t settleAlarms[6];  // timer alarms of the settle slots 0, 1, 3, 7, 15, 31; 0 = none
    ControllerInfoBlock* controllerInfo;
    std::uintptr_t deviceHandle;    // the opened driver device (qvp::deviceio::Device*), or kVxiDeviceHandle
    sockaddr_in peerAddress;        // TCP/IP controller address (port 5802)
    VxiBinding* vxiBinding;
    int socketHandle;               // TCP/IP socket; -1 = none (0 is a valid descriptor here)
    TapInfo* tapInfoList;
    // TCP/IP: an answer was given up (a time-out or a short answer) while the connection stayed
    // open, so what arrives on it next may be the rest of that answer; the next command reconnects.
    bool answerLost;
};
