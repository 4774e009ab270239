// What the two parts of the stop clean-up share (stopcleanup.cpp, in every module that writes
// temporaries, and stopinstall.cpp, only in a program that installs the handlers).
#pragma once

#include <string>

namespace qvp::stopcleanup {

// The registrar a program with the stop clean-up exports, so that the libraries it loads (each with
// its own copy of this library) register their names with the program's handlers:
// registrar(path, 0) registers path and answers its slot (0 when none was taken, or when the
// program's handlers are not installed); registrar(nullptr, slot) forgets that slot.
inline constexpr char kRegistrar[] = "qvp_stop_cleanup_register_v1";
using Registrar = int (*)(const char* path, int slot);

// This copy's handler, and whether this copy installed it.
void stopped(int signal);
void markInstalled();
bool installedHere();
// This copy's own slots.
int takeSlot(const char* path);
void freeSlot(int slot);

} // namespace qvp::stopcleanup
