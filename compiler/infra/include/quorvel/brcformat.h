// The header of a BRC result-check file: the lines before its records, written by the compiler and
// read by everyone who reads the file (the result decoder, the check that a program and its BRC
// file are of one compile, the controller demo).
//
//   __BRC_SYNTAX_VERSION_5     (or _4)
//   <design name>
//   <test name> [kind words]   (infrastructure programs: "INFRA NOTRST MULTID", "IDENT MULTID", ...)
//   "<GEN file>"               syntax 5 only, each: the name in double quotes, or NONE
//   "<SENTHIK file>"
//   "<connection file>"
//
// and after it, in syntax 5, the TAP order: the board TAPs in the order of the program's TAP data,
// one a line between the words ORD and END.
//
// This header is self-contained (no library needed, the name rule of qvplatform/recordname.h is
// header only), as quorvel/bsxformat.h is for BSX files.
#pragma once

#include <qvplatform/recordname.h>

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::brc {

inline constexpr std::string_view kSyntaxVersion4 = "__BRC_SYNTAX_VERSION_4";
inline constexpr std::string_view kSyntaxVersion5 = "__BRC_SYNTAX_VERSION_5";
inline constexpr std::string_view kNoFile = "NONE";
inline constexpr std::string_view kTapOrderStart = "ORD";
inline constexpr std::string_view kTapOrderEnd = "END";
inline constexpr int kMaxTap = 200; // the highest board TAP a TAP order names

struct BrcHeader {
    int syntax = 5;                      // 4 or 5
    std::string design_name;             // first word of line 2
    std::string test_name;               // first word of line 3
    std::string test_line;               // line 3 as it stands: the test name and its kind words
    std::string gen_line{kNoFile};       // lines 4 to 6 as they stand (syntax 5)
    std::string senthik_line{kNoFile};
    std::string cnn_line{kNoFile};
};

// The number of header lines of a syntax: 6 for syntax 5, 3 for syntax 4.
constexpr std::size_t header_lines(int syntax)
{
    return syntax == 5 ? 6 : 3;
}

// The file-name line of a name: the name in double quotes, as it stands (qvplatform/recordname.h).
inline std::string file_line(const std::string& name)
{
    return qvp::quotedName(name);
}

// The name a file-name line gives, as its writer wrote it: without the blanks and carriage return
// around it, a quoted name whole between its double quotes (inner quotes, blanks and every byte
// kept), NONE as it stands.
inline std::string unquoted(const std::string& line)
{
    return qvp::nameAsWritten(line);
}

// Whether a file-name line names no file (NONE).
inline bool names_no_file(const std::string& line)
{
    return unquoted(line) == kNoFile;
}

// The file a file-name line names; empty for NONE.
inline std::string file_named(const std::string& line)
{
    return names_no_file(line) ? std::string() : unquoted(line);
}

namespace detail {
// The first word of a line: words are separated by blanks.
inline bool first_word(std::string_view line, std::string& out)
{
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return false;
    const std::size_t end = line.find(' ', start);
    out.assign(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    return true;
}
} // namespace detail

// The header's lines, each ended by a line feed (syntax 4: the first three only).
inline std::string encode_header(const BrcHeader& h)
{
    std::string text(h.syntax == 4 ? kSyntaxVersion4 : kSyntaxVersion5);
    text += "\n" + h.design_name + "\n" + h.test_line + "\n";
    if (h.syntax != 4)
        text += h.gen_line + "\n" + h.senthik_line + "\n" + h.cnn_line + "\n";
    return text;
}

// Takes line `index` (0 = the first line of the file, up to header_lines(h.syntax) - 1) into `h`.
// False when it does not read: a first line that is no BRC syntax version (the file is no BRC file
// of syntax 4 or 5), a design or test line without a word. The file-name lines are taken as they
// stand.
inline bool decode_header_line(std::size_t index, std::string_view line, BrcHeader& h)
{
    std::string word;
    switch (index) {
    case 0:
        if (!detail::first_word(line, word) || (word != kSyntaxVersion4 && word != kSyntaxVersion5))
            return false;
        h.syntax = word.back() - '0';
        return true;
    case 1: return detail::first_word(line, h.design_name);
    case 2:
        h.test_line.assign(line);
        return detail::first_word(line, h.test_name);
    case 3: h.gen_line.assign(line); return true;
    case 4: h.senthik_line.assign(line); return true;
    case 5: h.cnn_line.assign(line); return true;
    default: return false;
    }
}

// Reads the header from the start of a file, leaving `in` at the first line after it. Lines end
// in LF or CR LF. False when a line does not read or the file ends within the header.
inline bool decode_header(std::istream& in, BrcHeader& h)
{
    h = BrcHeader{};
    std::string line;
    for (std::size_t i = 0; i < header_lines(h.syntax); ++i) {
        if (!std::getline(in, line))
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!decode_header_line(i, line, h))
            return false;
    }
    return true;
}

// The TAP order's lines, each ended by a line feed.
inline std::string encode_tap_order(const std::vector<int>& taps)
{
    std::string text(kTapOrderStart);
    text += "\n";
    for (const int tap : taps)
        text += std::to_string(tap) + "\n";
    return text.append(kTapOrderEnd) + "\n";
}

namespace detail {
// A TAP number of the TAP order: decimal digits (a plus sign allowed), 1 to kMaxTap.
inline bool tap_number(std::string_view word, int& tap)
{
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    if (word.empty() || word.size() > 3)
        return false;
    tap = 0;
    for (const char c : word) {
        if (c < '0' || c > '9')
            return false;
        tap = tap * 10 + (c - '0');
    }
    return tap >= 1 && tap <= kMaxTap;
}
} // namespace detail

// Reads the TAPs of a TAP order whose ORD word was read, through its END: `next(word)` takes the
// next word of the file into a std::string and is false at its end. False when the file ends
// before END or a word is no TAP number (1 to kMaxTap); `taps` then holds those read before it.
template <class NextWord>
bool decode_tap_order(NextWord&& next, std::vector<int>& taps)
{
    taps.clear();
    std::string word;
    while (next(word)) {
        if (word == kTapOrderEnd)
            return true;
        int tap = 0;
        if (!detail::tap_number(word, tap))
            return false;
        taps.push_back(tap);
    }
    return false;
}

} // namespace quorvel::brc
