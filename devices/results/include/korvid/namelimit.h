// The result decoder's limit on the names it forms other names from (the BRC name and the names
// formed from it, the EVM, RPP and QV5820 source RVM names), counted in characters: a name in
// UTF-8 counts each of its letters once (a "ü" is one character, not two bytes); any byte that
// starts no UTF-8 sequence counts as one. Callers check their names with it before a run, so that a
// name too long is said before the run and not after it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvid {

constexpr std::size_t kNameLimit = 256;

// The length of a UTF-8 sequence that starts at `at`, or 1 for a byte that starts none.
inline std::size_t sequenceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 1;
    if (n == 1 || lead > 0xF4 || at + n > text.size())
        return 1;
    for (std::size_t i = 1; i < n; ++i)
        if ((byte(at + i) & 0xC0) != 0x80)
            return 1;
    return n;
}

// The characters of a name.
inline std::size_t nameCharacters(std::string_view name)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < name.size(); at += sequenceLength(name, at))
        ++count;
    return count;
}

// The first `count` characters of a name (the whole name when it is shorter).
inline std::string firstCharacters(std::string_view name, std::size_t count)
{
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < name.size(); ++n)
        at += sequenceLength(name, at);
    return std::string(name.substr(0, at));
}

} // namespace korvid
