// The processor-access dispatcher dalvorn as its callers see it: the processor list and the
// functions that reach a processor core through its debug logic.
//
// DALVORN_GetUProcList() hands out a null-terminated array of pointers to processor records; the
// caller gives it back through DALVORN_FreeUProcList() and may use it until then. Records keep this
// field order in the native layout.
//
// Every access function answers 0 when done, 1 when it failed and 2 when the access is unusable
// (fatal); after a failure DALVORN_GetErrorMessage(handle, &code) gives the reason and sets code
// to 0. Values travel as 64-bit words whatever the access width.
#pragma once

#include <cstdint>

struct DalvornUProc {
    void* reserved;           // not used by callers
    const char* key;          // the name a CCSI file gives as CORE, matched exactly
    const char* shortName;
    const char* description;
    const char* vendor;
    std::int32_t dataWidth;    // bits
    std::int32_t addressWidth; // bits
    std::uint32_t capabilities; // DALVORN_CAP_* bits: the access functions the core offers
};

// Capability bits of a processor record and the function each one stands for. DALVORN_Init,
// DALVORN_Close and DALVORN_GetErrorMessage serve every listed core.
enum : std::uint32_t {
    DALVORN_CAP_ENTER_DEBUG = 0x1,
    DALVORN_CAP_EXIT_DEBUG = 0x2,
    DALVORN_CAP_GET_DEBUG_ID = 0x4,
    DALVORN_CAP_WRITE_REGISTER = 0x8,
    DALVORN_CAP_READ_REGISTER = 0x10,
    DALVORN_CAP_WRITE_PC = 0x20,
    DALVORN_CAP_READ_PC = 0x40,
    DALVORN_CAP_WRITE_MEMORY8 = 0x80,
    DALVORN_CAP_WRITE_MEMORY16 = 0x100,
    DALVORN_CAP_WRITE_MEMORY32 = 0x200,
    DALVORN_CAP_WRITE_MEMORY = 0x400,
    DALVORN_CAP_LOAD_MEMORY = 0x800,
    DALVORN_CAP_SAVE_MEMORY = 0x1000,
    DALVORN_CAP_READ_MEMORY8 = 0x2000,
    DALVORN_CAP_READ_MEMORY16 = 0x4000,
    DALVORN_CAP_READ_MEMORY32 = 0x8000,
    DALVORN_CAP_READ_MEMORY = 0x10000,
    DALVORN_CAP_SET_BREAKPOINT = 0x20000,
    DALVORN_CAP_RUN_PROGRAM = 0x40000,
    DALVORN_CAP_WRITE_MEMORY64 = 0x80000,
    DALVORN_CAP_READ_MEMORY64 = 0x100000,
    DALVORN_CAP_ALL = 0x1FFFFF,
};

using DalvornHandle = void*;

using DalvornGetUProcListFunction = DalvornUProc** (*)();
using DalvornFreeUProcListFunction = void (*)(DalvornUProc**);
using DalvornInitFunction = std::int32_t (*)(DalvornHandle*, const char*, const char*, const char*);
using DalvornHandleFunction = std::int32_t (*)(DalvornHandle);
using DalvornReadFunction = std::int32_t (*)(DalvornHandle, std::uint64_t*);
using DalvornWriteFunction = std::int32_t (*)(DalvornHandle, std::uint64_t);
using DalvornReadRegisterFunction = std::int32_t (*)(DalvornHandle, std::uint32_t, std::uint64_t*);
using DalvornWriteRegisterFunction = std::int32_t (*)(DalvornHandle, std::uint32_t, std::uint64_t);
using DalvornReadMemoryFunction = std::int32_t (*)(DalvornHandle, std::uint64_t, std::uint64_t*);
using DalvornWriteMemoryFunction = std::int32_t (*)(DalvornHandle, std::uint64_t, std::uint64_t);
using DalvornLoadMemoryFunction = std::int32_t (*)(DalvornHandle, std::uint64_t, const std::uint8_t*, std::uint64_t);
using DalvornSaveMemoryFunction = std::int32_t (*)(DalvornHandle, std::uint64_t, std::uint8_t*, std::uint64_t);
using DalvornRunProgramFunction = std::int32_t (*)(DalvornHandle, std::uint64_t, const std::uint8_t*, std::uint64_t,
                                                   std::uint64_t, std::uint64_t);
using DalvornGetErrorMessageFunction = const char* (*)(DalvornHandle, std::int32_t*);

#define DALVORN_API __attribute__((visibility("default")))

extern "C" {
DALVORN_API DalvornUProc** DALVORN_GetUProcList(void);
DALVORN_API void DALVORN_FreeUProcList(DalvornUProc** list);

// Opens the access to a core of the list on a device of a board; *handle is null after a failure.
DALVORN_API std::int32_t DALVORN_Init(DalvornHandle* handle, const char* core, const char* board, const char* device);
// Ends the access (a null handle is accepted).
DALVORN_API std::int32_t DALVORN_Close(DalvornHandle handle);
DALVORN_API std::int32_t DALVORN_EnterDebug(DalvornHandle handle);
DALVORN_API std::int32_t DALVORN_ExitDebug(DalvornHandle handle);
DALVORN_API std::int32_t DALVORN_GetDebugIDLL(DalvornHandle handle, std::uint64_t* id);
DALVORN_API std::int32_t DALVORN_ReadPCLL(DalvornHandle handle, std::uint64_t* pc);
DALVORN_API std::int32_t DALVORN_WritePCLL(DalvornHandle handle, std::uint64_t pc);
DALVORN_API std::int32_t DALVORN_SetBreakpointLL(DalvornHandle handle, std::uint64_t address);
DALVORN_API std::int32_t DALVORN_ReadRegisterLL(DalvornHandle handle, std::uint32_t reg, std::uint64_t* value);
DALVORN_API std::int32_t DALVORN_WriteRegisterLL(DalvornHandle handle, std::uint32_t reg, std::uint64_t value);
// Memory in 8, 16, 32 and 64-bit accesses and in the core's own data width (plain names).
DALVORN_API std::int32_t DALVORN_ReadMemory8LL(DalvornHandle handle, std::uint64_t address, std::uint64_t* value);
DALVORN_API std::int32_t DALVORN_ReadMemory16LL(DalvornHandle handle, std::uint64_t address, std::uint64_t* value);
DALVORN_API std::int32_t DALVORN_ReadMemory32LL(DalvornHandle handle, std::uint64_t address, std::uint64_t* value);
DALVORN_API std::int32_t DALVORN_ReadMemory64LL(DalvornHandle handle, std::uint64_t address, std::uint64_t* value);
DALVORN_API std::int32_t DALVORN_ReadMemoryLL(DalvornHandle handle, std::uint64_t address, std::uint64_t* value);
DALVORN_API std::int32_t DALVORN_WriteMemory8LL(DalvornHandle handle, std::uint64_t address, std::uint64_t value);
DALVORN_API std::int32_t DALVORN_WriteMemory16LL(DalvornHandle handle, std::uint64_t address, std::uint64_t value);
DALVORN_API std::int32_t DALVORN_WriteMemory32LL(DalvornHandle handle, std::uint64_t address, std::uint64_t value);
DALVORN_API std::int32_t DALVORN_WriteMemory64LL(DalvornHandle handle, std::uint64_t address, std::uint64_t value);
DALVORN_API std::int32_t DALVORN_WriteMemoryLL(DalvornHandle handle, std::uint64_t address, std::uint64_t value);
DALVORN_API std::int32_t DALVORN_LoadMemoryLL(DalvornHandle handle, std::uint64_t address, const std::uint8_t* data,
                                              std::uint64_t length);
DALVORN_API std::int32_t DALVORN_SaveMemoryLL(DalvornHandle handle, std::uint64_t address, std::uint8_t* buffer,
                                              std::uint64_t size);
// Loads the image at address, runs it from start and halts at stop (or at the breakpoint).
DALVORN_API std::int32_t DALVORN_RunProgramLL(DalvornHandle handle, std::uint64_t address, const std::uint8_t* data,
                                              std::uint64_t length, std::uint64_t start, std::uint64_t stop);
// The reason of the handle's last failure (of the last failed Init for a null handle).
DALVORN_API const char* DALVORN_GetErrorMessage(DalvornHandle handle, std::int32_t* code);
}
