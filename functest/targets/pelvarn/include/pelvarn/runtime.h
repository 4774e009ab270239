// The run-time operations the serial protocol extensions call. The library calls them only through
// this table, so a process binds it once to the run time that loaded the library.
#pragma once

#include <cstdint>

namespace pelvarn {

struct Runtime {
    void (*SetLastError)(const char *text, int code);
    const char *(*GetLastError)(int *code);
    const char *(*GetBoardList)(int *count, int *code);
    int (*GetSingleTapMode)(int *tap, int *mode);
    int (*SetSingleTapMode)(uint32_t tap, int mode);
    void (*SetIAMode)(int mode);
    int (*GetIAMode)();
    void (*SetFastMode)(int on);
    int (*GetFastMode)();
    int (*FastModeSync)();
    int (*DriveLow)(const char *pin);
    int (*DriveHigh)(const char *pin);
    int (*HighZ)(const char *pin);
    int (*DriveVar)(const char *pin, int level);
    int (*GetVar)(const char *pin, int *code);
    int (*AccessBoard)();
    int (*AccessTap)(int tap);
    const char *(*GetVarByAlias)(const char *pin, int *code);
    int (*GetDeviceTap)(const char *board, const char *device, int *code);
    int (*PrepareMultiScan)(uint32_t steps, const char *pinList);
    int (*DriveVarMultiScan)(const char *pin, uint32_t first, uint32_t count, int level);
    int (*HighZMultiScan)(const char *pin, uint32_t first, uint32_t count);
    int (*AccessBoardMultiScan)(uint32_t steps, uint32_t chains);
    int (*GetVarMultiScan)(const char *pin, uint32_t step, int *code);
    // The chain check of a TAP in the middle of a run (its instruction again, whose capture must
    // show every device's instruction capture); null when the run time has none.
    int (*CheckChain)(uint32_t tap);
};

// The table in use. Until one is bound every operation answers 8 (run time not initialised).
const Runtime &runtime();
// Binds the table (null: back to the unbound one). The table must outlive its use.
void bindRuntime(const Runtime *table);

} // namespace pelvarn
