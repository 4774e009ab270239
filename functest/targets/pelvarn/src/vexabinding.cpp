// Binds the library's run-time table to the run time that loads it, when the library is loaded.
#include <pelvarn/runtime.h>

#include <kavren/vexa.h>
#include <vexa/vexasim.h>

namespace {

// Gives the table slot a function of exactly its type, as function pointers do not convert between
// parameter types.
int setSingleTapMode(uint32_t tap, int mode) { return vexa_SetSingleTapMode(tap, mode); }

// The table is filled by position, so the entries must stay in the order of the Runtime members.
const pelvarn::Runtime kVexa{vexa_SetLastError,     vexa_GetLastError,      vexa_GetBoardList,  vexa_GetSingleTapMode,
                             setSingleTapMode,      vexa_SetIAMode,         vexa_GetIAMode,     vexa_SetFastMode,
                             vexa_GetFastMode,      vexa_FastModeSync,      vexa_DriveLow,      vexa_DriveHigh,
                             vexa_HighZ,            vexa_DriveVar,          vexa_GetVar,        vexa_AccessBoard,
                             vexa_AccessTap,        vexa_GetVarByAlias,     vexa_GetDeviceTap,  vexa_PrepareMultiScan,
                             vexa_DriveVarMultiScan, vexa_HighZMultiScan,   vexa_AccessBoardMultiScan,
                             vexa_GetVarMultiScan,  vexa_CheckChainInPlace};

// Defined after kVexa, so the table is ready when the constructor binds it; the destructor
// unbinds, leaving no pointer into an unloaded library.
struct Binder {
    Binder() { pelvarn::bindRuntime(&kVexa); }
    ~Binder() { pelvarn::bindRuntime(nullptr); }
} binder;

} // namespace
