// Net names in the pin lists of a DPC file, written by the compilers and read by the parallel-pin
// execution: one rule for both sides.
//
// An item of a pin list is "<pin id> <net name>"; a list ends at the first ")", items end at ",",
// the id ends at a blank, and the command's text at a double quote. A name holding any of these
// (as CAD tools name unnamed nets: "Net-(U1-Pad2)") has those characters written as "%XX"
// (two upper-case hex digits), as do control characters and a "%" followed by two hex digits; every other character
// stands as it is, so the names of earlier DPC files read back unchanged.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace wendrak {

// The longest pin list the reader takes, and so the longest item ("<pin id> <name>").
constexpr std::size_t kDpcListLimit = 255;
// The longest name a pin-list item carries for any pin id (of up to ten digits).
constexpr std::size_t kDpcLongestEncodedName = kDpcListLimit - 11;
// The longest net name of a tester pin that its failure line in the parallel-pin result file
// ("VECTOR %4d  PAR <net> <pin>") carries for any vector and pin number (ten digits each): the
// result decoder reads lines of at most 255 characters.
constexpr std::size_t kDpeLongestName = 255 - (7 + 10 + 6 + 1 + 10);

inline bool dpcIsHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

inline std::string encodeDpcName(std::string_view name)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool escape = c <= 0x20 || c == 0x7F || c == ')' || c == ',' || c == '"'
                            || (c == '%' && i + 2 < name.size() && dpcIsHexDigit(name[i + 1]) && dpcIsHexDigit(name[i + 2]));
        if (escape) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

inline std::string decodeDpcName(std::string_view text)
{
    auto value = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(static_cast<unsigned char>(c)) - 'A' + 10); };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && dpcIsHexDigit(text[i + 1]) && dpcIsHexDigit(text[i + 2])) {
            out += static_cast<char>(value(text[i + 1]) * 16 + value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace wendrak
