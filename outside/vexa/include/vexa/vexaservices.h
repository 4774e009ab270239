// The run time's service table for the processor libraries, over the scan-function library's open
// session and its simulated board: the board is the one scope, its devices are known by name with
// their BSDL instructions beside the defined ones, and variables are views on cells of a device's
// data register. One table per process. The README of this folder fixes the rules.
#pragma once

#include <targets/runtimeservices.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexasim {

// The table, bound to the session pirrel has open now. Resets the TAPs of the board and forgets
// every definition, selection, variable, mode, injection and the call log. Null without a board.
const RunTimeServices *attachServices(int32_t version = 4);

// The call log: one line per service call, "SetVariableText("U1.TRANSLATOR_DATA", "0b1") = 0".
const std::vector<std::string> &serviceLog();
void clearServiceLog();

// The (skip + 1)-th next call of the service (its table name) answers status without running;
// GetErrorText then gives text for it (none when text is empty).
void injectStatus(const std::string &service, int32_t status, const std::string &text = "", int skip = 0);
// The next GetVariableText of the variable (its full name) answers text with status 0.
void injectCapture(const std::string &variable, const std::string &text);
// action runs once, right after the count-th service call from now has ended (0: at once), so a
// test can change the board between two calls of an export (a fault that sets in after K calls).
// A new attach, or a new afterCalls, drops one that has not run.
void afterCalls(size_t count, std::function<void()> action);

} // namespace vexasim
