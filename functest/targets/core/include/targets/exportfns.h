// The types of a processor library's exports as a caller resolves them by name (the run time, its
// stand-in vexatarget, the tests that load every library): Init and InitEx, the calls on a handle,
// the memory, register and block calls and GetErrorMessage.
#pragma once

#include <targets/runtimeservices.h>

#include <cstdint>

namespace targetexports {

using InitFn = int32_t (*)(void **, const RunTimeServices *, const char *, const char *);
using InitExFn = int32_t (*)(void **, const RunTimeServices *, const char *, const char *, const char *, int32_t);
using HandleFn = int32_t (*)(void *);
using CloseFn = int32_t (*)(void **);
using ReadFn = int32_t (*)(void *, uint32_t, uint32_t *);
using WriteFn = int32_t (*)(void *, uint32_t, uint32_t);
using OutFn = int32_t (*)(void *, uint32_t *);
using InFn = int32_t (*)(void *, uint32_t);
using BlockFn = int32_t (*)(void *, uint32_t, uint8_t *, uint32_t);
using MessageFn = int32_t (*)(void *, char *, int32_t);

} // namespace targetexports
