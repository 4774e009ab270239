// A compiled program (BSX) and the files its results are decoded with: the result-decoding file
// (BRC) and the expected memory (EVM), which the compiler writes beside it in one compile. A program
// copied beside the files of another compile would be decoded with that compile's names; whoever
// runs a program and decodes its results checks first that the three agree in all they share.
#pragma once

#include <string>

namespace korvid {

// Why `bsx`, `brc` and `evm` are not of one compile, or empty when they agree in all they share: the
// EVM file is a byte copy of the program's EVM section; the GEN and SENTHIK files the program names
// are those the BRC file names; without a connection file the BRC file decodes the TAPs the program
// uses. A file that cannot be read, or a program the reader does not know (not in its own byte
// order), is left to the readers that follow: nothing is said of it here.
std::string companionsMismatch(const std::string& bsx, const std::string& brc, const std::string& evm);

// The one refusal text of such a run: the files, why, and what to do.
std::string companionsRefusal(const std::string& bsx, const std::string& brc, const std::string& evm,
                              const std::string& why);

} // namespace korvid
