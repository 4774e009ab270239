/*
 * Turns a step's parameter text into a StepParameters record and does the byte work a modify-write
 * needs. The parser reads the type word, then takes items one by one, each value running to a
 * comma or to the next item's name. It checks numbers itself but keeps hex fields as text, because
 * their required size depends on an earlier read; hexBytes converts them once that is known.
 * Nothing here keeps state between calls.
 */
#include "steps.h"

#include <cctype>
#include <cstring>

namespace cormast {

namespace {

// The position of a word is its item number in parseStepParameters: the allowed test, the seen
// flags and the switch there all depend on this order.
const char* const kItems[] = {"length:", "start:", "data:", "mask:", "pec:"};

// The position must not lie beyond the end of the text, where compare would throw; the callers
// stay within it.
bool startsWith(const std::string& text, std::size_t at, const char* word)
{
    return text.compare(at, std::strlen(word), word) == 0;
}

// The end of an item's value: a ',' or the start of another item.
std::size_t valueEnd(const std::string& text, std::size_t at)
{
    // Since commas are optional, "data:01mask:FF" has to end the first value at the 'm', giving
    // "01".
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] == ',')
            return i;
        for (const char* item : kItems)
            if (startsWith(text, i, item))
                return i;
    }
    return text.size();
}

bool decimal(const std::string& value, std::uint64_t* out)
{
    if (value.empty())
        return false;
    std::uint64_t n = 0;
    for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        // Once past 2^40 the value stops growing, so it can't wrap to a small number that looks
        // valid, but the remaining characters are still checked.
        n = n > (std::uint64_t(1) << 40) ? n : n * 10 + static_cast<std::uint64_t>(c - '0'); // saturates far above any limit
    }
    *out = n;
    return true;
}

} // namespace

// The type is stored only after the whole text has been accepted; any early return therefore gives
// Unknown.
StepParameters parseStepParameters(const std::string& text)
{
    StepParameters p;
    StepType type;
    std::size_t at;
    if (startsWith(text, 0, "type:modify-write")) {
        type = StepType::ModifyWrite;
        at = std::strlen("type:modify-write");
    } else if (startsWith(text, 0, "type:read")) {
        type = StepType::Read;
        at = std::strlen("type:read");
    } else if (startsWith(text, 0, "type:program")) {
        type = StepType::Program;
        at = std::strlen("type:program");
    } else {
        return p;
    }
    bool seen[5] = {};
    while (at < text.size()) {
        if (text[at] == ',' || text[at] == ' ' || text[at] == '\t') {
            ++at;
            continue;
        }
        int item = -1;
        for (int i = 0; i < 5; ++i)
            if (startsWith(text, at, kItems[i]))
                item = i;
        const bool allowed = (item == 0 && type == StepType::Read) || (item == 1 && type == StepType::Program) ||
                             (item >= 2 && type == StepType::ModifyWrite);
        // An unknown word leaves item at -1, which is never allowed, so the flags are not indexed
        // with it.
        if (!allowed || seen[item])
            return StepParameters{};
        seen[item] = true;
        at += std::strlen(kItems[item]);
        const std::size_t end = valueEnd(text, at);
        std::string value = text.substr(at, end - at);
        // Only trailing blanks go. "length: 2" keeps its leading one and is refused as not
        // decimal.
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        at = end;
        switch (item) {
        case 0:
            if (!decimal(value, &p.length))
                return StepParameters{};
            break;
        case 1:
            if (!decimal(value, &p.start))
                return StepParameters{};
            break;
        case 2: p.data = value; break;
        case 3: p.mask = value; break;
        default:
            p.pec = value;
            // Set even for an empty value, so "pec:" alone still asks for a code.
            p.hasPec = true;
            break;
        }
    }
    p.type = type;
    return p;
}

bool hexBytes(const std::string& field, std::size_t n, std::vector<std::uint8_t>* out)
{
    out->assign(n, 0);
    if (field.empty())
        return true;
    for (char c : field)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    if (field.size() != 2 * n)
        return false;
    // Relies on the check above that each character is a hex digit: "5a" gives 5 << 4 | 10 = 0x5A.
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(static_cast<unsigned char>(c)) - 'a' + 10); };
    for (std::size_t k = 0; k < n; ++k)
        (*out)[k] = static_cast<std::uint8_t>(digit(field[2 * k]) << 4 | digit(field[2 * k + 1]));
    return true;
}

// Passing the CRC of earlier bytes as the seed continues it over these. From seed 0 the byte 0x01
// is shifted to 0x80, and the eighth shift drops the top bit and gives 0x07.
std::uint8_t crc8(const std::uint8_t* bytes, std::size_t count, std::uint8_t seed)
{
    std::uint8_t crc = seed;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

} // namespace cormast
