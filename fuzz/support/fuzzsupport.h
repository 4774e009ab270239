// Shared by the fuzz harnesses: a private folder for the files a reader needs on disk, and the
// input as text. The folder is made once per process under $TMPDIR (never the working folder)
// and removed when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvfuzz {

// The process's private folder (created on first use).
const std::string &privateDir();

// Writes data to <privateDir>/name (replacing it) and answers the full path.
std::string writeInput(const std::string &name, const uint8_t *data, size_t size);

inline std::string_view text(const uint8_t *data, size_t size)
{
    return std::string_view(reinterpret_cast<const char *>(data), size);
}

} // namespace qvfuzz
