// nordavel: the VXI library through which a VXI controller is reached. Two generations exist:
//  - the session generation exports OpenSession/CloseSession, and every Drv* call takes the session;
//  - the older generation serves interface 0 only: set_vxi_address selects the controller,
//    close_board ends the connection, and the Drv* calls have no session argument.
// The declarations below are the entry points as their callers resolve them by name.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Register request: the register number, and the value (written, or filled in by a read).
typedef struct NordavelRegisterRequest {
    uint32_t reg;
    uint32_t value;
} NordavelRegisterRequest;

// Counter request of DrvSetAddress: the counter code and the value.
typedef struct NordavelAddressRequest {
    uint32_t code;
    uint32_t value;
} NordavelAddressRequest;

// Memory blocks are MemoryBlock records: u32 bank, u32 0, u32 byte count, the data, 4 bytes slack.

// Session generation.
typedef void* (*NordavelOpenSession)(uint16_t interfaceIndex, uint16_t logicalAddress);
typedef int (*NordavelCloseSession)(void* session);
typedef int (*NordavelSessionSetAddress)(void* session, NordavelAddressRequest* request);
typedef int (*NordavelSessionReadRegister)(void* session, NordavelRegisterRequest* request);
typedef int (*NordavelSessionWriteRegister)(void* session, NordavelRegisterRequest* request);
typedef int (*NordavelSessionWriteImmAddr)(void* session, uint32_t value);
typedef int (*NordavelSessionReadImmAddr)(void* session, uint32_t* value);
typedef int (*NordavelSessionWriteMemory)(void* session, void* block);
typedef int (*NordavelSessionReadMemory)(void* session, void* block);
typedef int (*NordavelSessionPresetImmMem)(void* session, uint32_t value, uint32_t count);
typedef int (*NordavelSessionBoardValid)(void* session, uint32_t* valid);

// Older generation.
typedef int (*NordavelSetVxiAddress)(uint16_t logicalAddress);
typedef void (*NordavelCloseBoard)(void);
typedef int (*NordavelSetAddress)(NordavelAddressRequest* request);
typedef int (*NordavelReadRegister)(NordavelRegisterRequest* request);
typedef int (*NordavelWriteRegister)(NordavelRegisterRequest* request);
typedef int (*NordavelWriteImmAddr)(uint32_t value);
typedef int (*NordavelReadImmAddr)(uint32_t* value);
typedef int (*NordavelWriteMemory)(void* block);
typedef int (*NordavelReadMemory)(void* block);
typedef int (*NordavelPresetImmMem)(uint32_t value, uint32_t count);
typedef int (*NordavelBoardValid)(uint32_t* valid, uint32_t reserved);

#ifdef __cplusplus
}
#endif
