// Hooks of the dalvorn stand-in for tests: the call log and injected faults.
#pragma once

#include <cstdint>

#define DALVORNSIM_API __attribute__((visibility("default")))

extern "C" {
// One line per access function: "DALVORN_WriteMemory32LL(0x1000, 0xff) = 0" (numbers in
// hexadecimal, texts in double quotes, out-values after "->").
DALVORNSIM_API std::int32_t DalvornSim_CallLogCount(void);
DALVORNSIM_API const char* DalvornSim_CallLogLine(std::int32_t index); // valid until the log changes
DALVORNSIM_API void DalvornSim_ClearCallLog(void);

// The (skip + 1)-th next call of the function (its export name) answers result without running.
// 0 when armed, 1 for an unknown name.
DALVORNSIM_API std::int32_t DalvornSim_InjectResult(const char* function, std::int32_t result, std::int32_t skip);
// Memory reads see the data bit stuck at level (0 or 1); a bit of -1 removes the fault.
DALVORNSIM_API void DalvornSim_SetStuckDataBit(std::int32_t bit, std::int32_t level);
// While set, DALVORN_GetErrorMessage cannot retrieve a text: it leaves the code as it was.
DALVORNSIM_API void DalvornSim_SetErrorTextLost(std::int32_t lost);
// Clears the log, the injections and the faults.
DALVORNSIM_API void DalvornSim_Reset(void);
}
