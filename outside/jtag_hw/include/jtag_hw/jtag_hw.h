// The interface of the blaster cable libraries (libjtag_hw_<name>.so) as the blaster scan-function
// back-end calls them: get_supported_hardware(0) gives a driver table whose slots (8 bytes each)
// hold open at byte 72, close at 80, clock at 112, shift at 120, delay at 128 (may be null) and
// flush at 136. The back-end hands the library a callback table at open, through which the
// library reports the TDO of every queued clock, in order.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct CableCallbacks {
    std::uint32_t size; // 48
    // TDO bits of the current record: 32-bit words, bit count.
    void (*tdoData)(std::int32_t session, const std::uint32_t* words, std::uint32_t bits);
    void (*noop)(std::int32_t session);
    void (*tdoData2)(std::int32_t session, const std::uint32_t* words, std::uint32_t bits);
    // How many of the next n bits belong to the current record; bit 31 set: discard them.
    std::uint32_t (*bitCount)(std::int32_t session, std::uint32_t n);
    void (*lockBarrier)(std::int32_t session);
};

typedef std::int32_t (*CableOpen)(void** handle, const char* port, const CableCallbacks* callbacks, std::int32_t session);
typedef void (*CableClose)(void* handle);
typedef void (*CableClock)(void* handle, std::int32_t tms, std::int32_t tdi, std::uint32_t count, std::uint32_t count2);
typedef void (*CableShift)(void* handle, std::int32_t tms, const std::uint32_t* tdi, std::uint32_t count,
                           std::uint32_t count2);
typedef void (*CableDelay)(void* handle, std::uint32_t microseconds);
typedef std::int32_t (*CableFlush)(void* handle, std::int32_t one, std::int32_t session);

struct CableDriverTable {
    void* reserved[9];
    CableOpen open;   // 72
    CableClose close; // 80
    void* reserved2[3];
    CableClock clock; // 112
    CableShift shift; // 120
    CableDelay delay; // 128
    CableFlush flush; // 136
};

static_assert(sizeof(CableCallbacks) == 48);
static_assert(offsetof(CableDriverTable, open) == 72);
static_assert(offsetof(CableDriverTable, close) == 80);
static_assert(offsetof(CableDriverTable, clock) == 112);
static_assert(offsetof(CableDriverTable, shift) == 120);
static_assert(offsetof(CableDriverTable, delay) == 128);
static_assert(offsetof(CableDriverTable, flush) == 136);

typedef CableDriverTable* (*GetSupportedHardware)(std::int32_t index);
}
