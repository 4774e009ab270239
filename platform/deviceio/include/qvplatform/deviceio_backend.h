// What a device-I/O back-end library exports (C entry points, default visibility):
//
//   int QvDevIo_Open(const char* name, void** device);
//       0 with *device set, or an errno value (ENOENT no such device, EBUSY open elsewhere).
//   int QvDevIo_Control(void* device, uint32_t code, const void* in, uint32_t inSize,
//                       void* out, uint32_t outSize, uint32_t* returned);
//       0 when the request was carried out (with *returned the bytes written to out), else an
//       errno value (the driver refused the request).
//   void QvDevIo_Close(void* device);
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*QvDevIoOpenFunction)(const char* name, void** device);
typedef int (*QvDevIoControlFunction)(void* device, uint32_t code, const void* in, uint32_t inSize, void* out,
                                      uint32_t outSize, uint32_t* returned);
typedef void (*QvDevIoCloseFunction)(void* device);

#ifdef __cplusplus
}
#endif
