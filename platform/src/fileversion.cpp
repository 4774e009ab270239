#include <qvplatform/fileversion.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qvp {
namespace {

constexpr std::string_view kMarker = "QVFILEVERSION=";
// The longest version text, "65535.65535.65535.65535", and the NUL that ends it.
constexpr std::size_t kLongestText = 23;

// The file is read in pieces into one small buffer (a library file is large and its marker lies
// near the front): no buffer that grows with the file, and few fresh pages touched.
constexpr std::size_t kPiece = 16384;

std::optional<std::uint64_t> scanFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // A piece, and before it what a marker that the piece completes began with.
    char buffer[kPiece + kMarker.size() + kLongestText + 1];
    std::size_t held = 0;
    bool atEnd = false;
    std::optional<std::uint64_t> found;
    while (!atEnd && !found) {
        const ssize_t n = ::read(fd, buffer + held, kPiece);
        if (n < 0 && errno == EINTR)
            continue;
        atEnd = n <= 0;
        const std::string_view window(buffer, held + (n > 0 ? static_cast<std::size_t>(n) : 0));
        // Unless at the end, keep enough for a marker that the next piece completes.
        std::size_t keepFrom = window.size() >= kMarker.size() ? window.size() - (kMarker.size() - 1) : 0;
        for (std::size_t from = 0; !found;) {
            const std::size_t at = window.find(kMarker, from);
            if (at == std::string_view::npos)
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
                found = parseFileVersion(window.substr(start, end - start));
            from = at + 1;
        }
        held = window.size() - keepFrom;
        std::memmove(buffer, buffer + keepFrom, held);
    }
    ::close(fd);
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
