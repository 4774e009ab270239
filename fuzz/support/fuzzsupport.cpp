/*
 * Turns an input held in memory into a file that a reader can open by its path. Each write asks
 * for the folder first, and the first request creates it. Failing to make the folder or open a
 * file aborts the process.
 */
#include "fuzzsupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qvfuzz {

namespace {

struct Folder {
    std::string path;
    Folder()
    {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qvfuzz.XXXXXX";
        // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
        if (!mkdtemp(pattern.data())) {
            std::perror("qvfuzz: cannot make a private folder");
            std::abort();
        }
        path = pattern;
    }
    ~Folder()
    {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

const std::string &privateDir()
{
    static Folder folder;
    return folder.path;
}

std::string writeInput(const std::string &name, const uint8_t *data, size_t size)
{
    const std::string path = privateDir() + "/" + name;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::abort();
    }
    // An empty input skips fwrite and leaves an empty file.
    if (size && std::fwrite(data, 1, size, f) != size) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fclose(f);
    return path;
}

} // namespace qvfuzz
