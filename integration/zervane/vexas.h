// The settings file a script step writes for the script's run time: which instrument at which
// address, the tester references, the TAP states at start and end, the frequency and the TAPs'
// output voltages and thresholds (in units of 100 mV).
#pragma once

#include <vintrel/vintrel.h>

#include <cstdint>
#include <string>

namespace zervane {

struct TapVoltageLevels {
    int32_t valid = 0;
    bool common = true;
    int32_t commonVoltage = -1;
    int32_t voltage[4] = {-1, -1, -1, -1};
    int32_t threshold[4] = {-1, -1, -1, -1};
};

struct VexasSettings {
    const char* controller = nullptr;
    int32_t frequency = 0;
    bool controllerReset = false;
    int32_t startState = 0;
    bool leaveTapsPowered = false;
    int32_t endState = 0;
    const char* ict = nullptr;
    const char* tplFile = nullptr;
    TapVoltageLevels levels;
};

// 0, or 1 after recording the error of the definition that fails.
int ParseVoltageLevels(QVTS_Handle context, TapVoltageLevels* levels, const char* text);
// The number of TAPs of an instrument word.
int GetInstrumentTapCount(const char* instrument);
// The file's path: the folder (else TEMP, else TMP, else none) and the controller text with the
// characters that file names cannot hold replaced, ending in ".vexas". Empty after recording an
// error (a controller text over 255 characters, a path over 511).
std::string VexasFilePath(QVTS_Handle context, const char* folder, const char* controller);
// 0 (also for an instrument without TAPs), or 2 after recording an error. The file is opened
// without following a link and must be a regular file of this user.
int WriteVexasFile(QVTS_Handle context, const VexasSettings& settings, const char* path);

} // namespace zervane
