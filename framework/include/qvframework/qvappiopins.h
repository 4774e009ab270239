// The parallel I/O pins of an instrument, without widgets: the number texts of the I/O pins page,
// the options that hand the chosen I/O values and -L numbers to the instrument's utility
// ("ExecBcu"), the utility's command line and the reading of its result file "iopins.dat".
// QVAppIOPinsDialog (qvappiopinsdialog.h) is the page built on these.
#pragma once

#include "qvappdlg.h"

#include <QString>

#include <cstdint>

class QViInstrument;

namespace qvio {

// Header word 0 flags.
constexpr std::uint32_t HeaderPerTapL = 0x20;        // per-TAP -L option
constexpr std::uint32_t HeaderIoPerTap = 0x40;       // I/O values per TAP (clear: one set for all)
constexpr std::uint32_t HeaderReadThroughUw = 0x8000; // TAPs marked TapReadThroughUw read through -uw
constexpr std::uint32_t HeaderIoEnabled = 0x10000000; // bit 28: I/O options and the two-number -L form
// TAP word 1 flags.
constexpr std::uint32_t TapWriteIo = 0x800;
constexpr std::uint32_t TapReadIo = 0x1000;
constexpr std::uint32_t TapReadThroughUw = 0x2000;

// TAP record words.
enum TapWord { WordFlags = 1, WordL1 = 2, WordL2 = 3, WordWriteControl = 6, WordWriteData = 7,
               WordReadControl = 8, WordReadData = 9, WordUw3 = 10 };

// The I/O option of a utility run.
enum Mode { ModeRead = 2, ModeWrite = 3, ModeWriteRead = 4 };

// The longest utility command that is run.
constexpr int MaxCommandLength = 511;

inline std::uint32_t word(const std::int32_t w) { return static_cast<std::uint32_t>(w); }
inline std::uint32_t tapFlags(const InstrSettings& s, int tap) { return word(s.tap[tap - 1].word[WordFlags]); }

// "0b" and the value in binary, at least four digits: 0 -> "0b0000", 5 -> "0b0101".
QString numberText(std::uint32_t value);
// A typed value: binary after "0b" or "0B", otherwise as C's "%i" reads it (decimal, 0x hex,
// leading 0 octal, optional sign); a text that does not start with a number, or a number beyond
// 32 bits, is 0. Trailing text after the number is ignored, as "%i" ignores it.
std::uint32_t parseNumber(const QString& text);
// A stored setting: decimal, unsigned (0 to 4294967295) or, as older settings hold them, signed
// (down to -2147483648); anything else is 0.
std::uint32_t parseStored(const QString& text);
// The stored form of a word: unsigned decimal, so every 32-bit value reads back unchanged.
QString storedText(std::int32_t value);
// The digits of the TAPs 1 to 4 of a mask (bit 0 = TAP 1) in ascending order; "<none>" for none.
QString tapListText(unsigned mask);

// The -L option (empty when noLOption). Header bit 28 clear: " -L<w4>" when word 4 is above 0.
// Bit 28 and HeaderPerTapL: one " -L<a>,<b>[,<taps>]" per distinct pair of TAP words 2 and 3 among
// the TAPs 1 to maxTaps whose word 2 is above 0, in order of first appearance (no TAP list when the
// group holds all of TAPs 1 to 4). TAP lists can only name TAPs 1 to 4: a group without any of
// them cannot be written and is left out, so at most four groups are written. Bit 28 alone:
// " -L<w4>,<w5>" (half of word 4 when word 5 is negative) when word 4 is above 0.
QString lOption(const InstrSettings& settings, int maxTaps, bool noLOption);
// The I/O option of a mode (empty without header bit 28): ModeRead " -ui[,<taps>]",
// ModeWrite " -uo<ctrl>,<data>[,<taps>]" per group, ModeWriteRead " -uw<a>,<b>,<c>[,<taps>]" per
// group.
QString ioOption(const InstrSettings& settings, int mode);

// What the utility command is built from.
struct UtilityTarget {
    QViInstrument* instrument = nullptr;
    QString instrumentName;
    QString instrumentKind;
    int maxTaps = 4;
    bool noLOption = false;
};
// The utility command of a mode: the "ExecBcu" program of the instrument, " -a<address>" (at most
// 64 characters) when the instrument has an address, " -M", the -L option and the I/O option.
// Empty without an instrument, a name, an I/O option or a program, when the program path cannot be
// one word of a command line (a double quote), or when the command would be longer than
// MaxCommandLength (it is never cut).
QString utilityCommand(const UtilityTarget& target, const InstrSettings& settings, int mode);

// The result file of the utility in a working directory: <dir>/iopins.dat; empty when the
// directory is empty (the utility's directory is then unknown).
QString resultFileName(const QString& workingDir);
// Reads "ioctrl<n>=<number>" and "iodata<n>=<number>" lines (n = TAP 1 to 4, number as "%i"):
// ioctrl sets TAP word 8, iodata word 9. Other lines, and the part of a line beyond 127
// characters, are ignored. Returns false when the file cannot be opened (nothing changes);
// *changed (when given) receives a mask with bit 2*(n-1) for TAP n's control and 2*(n-1)+1 for its
// data.
bool readResultFile(const QString& fileName, InstrSettings& settings, unsigned* changed = nullptr);

} // namespace qvio
