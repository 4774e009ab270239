#include <qvplatform/fileversion.h>

#include <cstdio>

namespace qvp {
namespace {

constexpr std::string_view kMarker = "QVFILEVERSION=";
// The longest version text, "65535.65535.65535.65535", and the NUL that ends it.
constexpr std::size_t kLongestText = 23;

std::optional<std::uint64_t> scanFile(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return std::nullopt;
    std::string window;
    char buffer[65536];
    bool atEnd = false;
    std::optional<std::uint64_t> found;
    while (!atEnd && !found) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        atEnd = n == 0;
        window.append(buffer, n);
        // Unless at the end, keep enough for a marker that the next chunk completes.
        std::size_t keepFrom = window.size() >= kMarker.size() ? window.size() - (kMarker.size() - 1) : 0;
        for (std::size_t from = 0; !found;) {
            const std::size_t at = window.find(kMarker, from);
            if (at == std::string::npos)
                break;
            const std::size_t start = at + kMarker.size();
            if (!atEnd && window.size() - start <= kLongestText) {
                keepFrom = at;
                break;
            }
            std::size_t end = start;
            while (end < window.size() && end - start <= kLongestText && window[end] != '\0')
                ++end;
            if (end < window.size() && window[end] == '\0')
                found = parseFileVersion(std::string_view(window).substr(start, end - start));
            from = at + 1;
        }
        window.erase(0, keepFrom);
    }
    std::fclose(f);
    return found;
}

} // namespace

std::optional<std::uint64_t> parseFileVersion(std::string_view text)
{
    std::uint64_t packed = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
        std::uint32_t value = 0;
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 5)
            value = value * 10 + static_cast<std::uint32_t>(text[digits++] - '0');
        if (digits == 0 || value > 0xFFFF)
            return std::nullopt;
        text.remove_prefix(digits);
        packed = (packed << 16) | value;
    }
    if (!text.empty())
        return std::nullopt;
    return packed;
}

std::string formatFileVersion(std::uint64_t version)
{
    return std::to_string((version >> 48) & 0xFFFF) + "." + std::to_string((version >> 32) & 0xFFFF) + "."
           + std::to_string((version >> 16) & 0xFFFF) + "." + std::to_string(version & 0xFFFF);
}

std::string fileVersionText(const std::string& path)
{
    const std::optional<std::uint64_t> version = scanFile(path);
    return version ? formatFileVersion(*version) : std::string();
}

std::uint64_t fileVersionNumber(const std::string& path) { return scanFile(path).value_or(0); }

} // namespace qvp
