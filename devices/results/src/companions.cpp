#include "korvid/companions.h"

#include <quorvel/brcformat.h>
#include <quorvel/bsxformat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace korvid {

namespace {

bool readWhole(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The last part of a file name as a file stores it ("\" and "/" both separate folders).
std::string lastPart(std::string name)
{
    const std::size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string tapList(const std::set<int>& taps)
{
    std::string text;
    for (int t : taps)
        text += (text.empty() ? "" : " ") + std::to_string(t);
    return text.empty() ? "none" : text;
}

} // namespace

std::string companionsMismatch(const std::string& bsx, const std::string& brc, const std::string& evm)
{
    std::string program;
    if (!readWhole(bsx, program))
        return std::string();
    quorvel::bsx::BsxHeader header;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(program.data());
    if (!quorvel::bsx::decode_header(bytes, program.size(), header) ||
        (header.magic != quorvel::bsx::kQV58x2.magic && header.magic != quorvel::bsx::kQV5820.magic))
        return std::string();

    // The expected memory: a byte copy of the program's EVM section.
    if (std::string expected; readWhole(evm, expected)) {
        const std::uint64_t end = std::uint64_t(header.evm_offset) + header.evm_size;
        if (end <= program.size() && program.compare(header.evm_offset, header.evm_size, expected) != 0)
            return "the EVM file " + evm + " is not the expected memory of the program " + bsx + " (" +
                   std::to_string(expected.size()) + " bytes, the program's " + std::to_string(header.evm_size) +
                   ")";
    }

    // The BRC file: the GEN, SENTHIK and connection files its header names, then the TAP order.
    std::ifstream in(brc, std::ios::binary);
    quorvel::brc::BrcHeader named;
    if (!in || !quorvel::brc::decode_header(in, named) || named.syntax != 5)
        return std::string();
    const std::string genLine = quorvel::brc::unquoted(named.gen_line);
    const std::string senthikLine = quorvel::brc::unquoted(named.senthik_line);
    const std::string genName(header.gen_name, strnlen(header.gen_name, sizeof header.gen_name));
    const std::string senthikName(header.senthik_name, strnlen(header.senthik_name, sizeof header.senthik_name));
    if (!genName.empty() && lastPart(genName) != lastPart(genLine))
        return "the BRC file " + brc + " is of the GEN file " + genLine + ", the program " + bsx + " of " + genName;
    if (!senthikName.empty() && lastPart(senthikName) != lastPart(senthikLine))
        return "the BRC file " + brc + " is of the SENTHIK file " + senthikLine + ", the program " + bsx + " of " +
               senthikName;
    // Without a connection file tester TAP n is board TAP n: the BRC file's TAP order lists the TAPs
    // the program uses.
    if (!quorvel::brc::names_no_file(named.cnn_line))
        return std::string();
    const auto nextWord = [&in](std::string& word) { return static_cast<bool>(in >> word); };
    std::string word;
    std::vector<int> order;
    // A TAP order that does not read is the result decoder's to refuse.
    if (!nextWord(word) || word != quorvel::brc::kTapOrderStart || !quorvel::brc::decode_tap_order(nextWord, order))
        return std::string();
    const std::set<int> decoded(order.begin(), order.end());
    std::set<int> used;
    for (int tap = 1; tap <= 4; ++tap)
        if (header.tap_word >> (tap - 1) & 1u)
            used.insert(tap);
    // A program that uses no TAP is no program the runners take: theirs is the refusal.
    if (!used.empty() && decoded != used)
        return "the BRC file " + brc + " decodes TAP " + tapList(decoded) + ", the program " + bsx + " uses TAP " +
               tapList(used);
    return std::string();
}

std::string companionsRefusal(const std::string& bsx, const std::string& brc, const std::string& evm,
                              const std::string& why)
{
    return bsx + ", " + brc + " and " + evm + " are not of one compile: " + why + "; re-compile the test";
}

} // namespace korvid
