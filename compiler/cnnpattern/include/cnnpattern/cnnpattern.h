// What each character of a connection-file pattern means: the bit it drives into TDI and the TDO
// value it expects. One home for every reader of CON and CNN files in the suite (the compilers'
// connection reader and their infrastructure tests, the SVF player, the scan-access core and so
// the functional-test interface and the vector debugger, the IEEE 1532 engine), so that one file
// shifts the same bits whichever of them runs it.
//
//   character        drives   expects
//   0 6              0        0
//   1 7              0        1
//   8                1        0
//   9                1        1
//   H 5              1        -
//   L 2 3 4          0        -
//   X                the don't-care value (0 unless a reader is told otherwise)   -
//
// So '1' is a compare, not a one: a path device meant to sit in BYPASS is written with H (drive 1)
// or 9 (drive 1, expect 1), never with 1. Letters are read without regard to case. A pattern carries
// expected values only when it holds one of 0, 1, 6, 7, 8, 9; its other characters then expect
// nothing ('X'). Only the compilers' infrastructure tests compare them; the other readers shift the
// drive bits and leave the expected ones. Readers that accept only the characters of the grammar
// (`kCharacters`) refuse the others with their own messages; a reader that takes any character gives
// a character outside the grammar the meaning of L.
//
// The order of a pattern's characters on the scan path (which one is shifted first) is each
// reader's own; everything here is per character, in the order written.
#ifndef QV_CNNPATTERN_H
#define QV_CNNPATTERN_H

#include <string>
#include <string_view>

namespace cnnpattern {

// The characters of the pattern grammar, in the form the readers list them.
inline constexpr std::string_view kCharacters = "0123456789HLX";

// What a character drives.
enum class Drive : char { Zero = '0', One = '1', DontCare = 'X' };

constexpr char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether c (either case) is a character of the pattern grammar.
constexpr bool isPatternCharacter(char c)
{
    return c != '\0' && kCharacters.find(upper(c)) != std::string_view::npos;
}

constexpr Drive drive(char c)
{
    switch (upper(c)) {
    case 'H':
    case '5':
    case '8':
    case '9':
        return Drive::One;
    case 'X':
        return Drive::DontCare;
    default:
        return Drive::Zero;
    }
}

// The drive bit of c ('0' or '1'), the don't-care character giving dontCare.
constexpr char driveBit(char c, char dontCare = '0')
{
    const Drive d = drive(c);
    return d == Drive::DontCare ? dontCare : static_cast<char>(d);
}

constexpr bool drivesOne(char c, char dontCare = '0')
{
    return driveBit(c, dontCare) == '1';
}

// The TDO value c expects: '0', '1', or 'X' for none.
constexpr char expectedBit(char c)
{
    switch (c) {
    case '0':
    case '6':
    case '8':
        return '0';
    case '1':
    case '7':
    case '9':
        return '1';
    default:
        return 'X';
    }
}

// Whether a pattern that holds c carries expected values.
constexpr bool makesExpected(char c)
{
    return expectedBit(c) != 'X';
}

constexpr bool hasExpected(std::string_view pattern)
{
    for (char c : pattern)
        if (makesExpected(c))
            return true;
    return false;
}

// Whether every character of a non-empty pattern drives 1 (a stretch of instruction registers
// loaded with all ones: BYPASS).
constexpr bool allDriveOne(std::string_view pattern, char dontCare = '0')
{
    if (pattern.empty())
        return false;
    for (char c : pattern)
        if (!drivesOne(c, dontCare))
            return false;
    return true;
}

// The drive bits of a pattern, one per character in the order written.
inline std::string driveBits(std::string_view pattern, char dontCare = '0')
{
    std::string bits(pattern.size(), '0');
    for (std::size_t i = 0; i < pattern.size(); ++i)
        bits[i] = driveBit(pattern[i], dontCare);
    return bits;
}

// The expected values of a pattern, one per character in the order written ('X' for none); empty
// when the pattern carries none.
inline std::string expectedBits(std::string_view pattern)
{
    if (!hasExpected(pattern))
        return {};
    std::string bits(pattern.size(), 'X');
    for (std::size_t i = 0; i < pattern.size(); ++i)
        bits[i] = expectedBit(pattern[i]);
    return bits;
}

} // namespace cnnpattern

#endif
