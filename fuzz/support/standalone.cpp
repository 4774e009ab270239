// A harness without libFuzzer (the regular builds): runs the harness once over every file named
// on the command line, or every file of a folder named there; a name that does not exist (sample
// files of ../shared/data on a machine without them) is skipped with a note. Exit code 0 when
// at least one input ran and each ran to its end; a fault stops the process through the
// sanitizers, as under the fuzzer.
//
// -dict=FILE first reads the harness's dictionary by libFuzzer's rules (a dictionary libFuzzer
// refuses keeps the harness from running at all under scripts/fuzz): exit code 1 with the line
// libFuzzer would name, also for an entry longer than the 64 bytes libFuzzer keeps (it drops
// such an entry without a word).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

// One entry as libFuzzer reads it: optional blanks and a name, then a quoted text in which only
// \\, \" and \xNN are escapes and every byte is printable or white space.
bool parseEntry(const std::string &line, std::string &out)
{
    out.clear();
    if (line.empty())
        return false;
    size_t l = 0, r = line.size() - 1;
    while (l < r && std::isspace(static_cast<unsigned char>(line[l])))
        ++l;
    while (r > l && std::isspace(static_cast<unsigned char>(line[r])))
        --r;
    if (r - l < 2 || line[r] != '"')
        return false;
    --r;
    while (l < r && line[l] != '"')
        ++l;
    if (l >= r)
        return false;
    ++l;
    for (size_t pos = l; pos <= r; ++pos) {
        const unsigned char v = static_cast<unsigned char>(line[pos]);
        if (!std::isprint(v) && !std::isspace(v))
            return false;
        if (v != '\\') {
            out.push_back(static_cast<char>(v));
            continue;
        }
        if (pos + 1 <= r && (line[pos + 1] == '\\' || line[pos + 1] == '"')) {
            out.push_back(line[pos + 1]);
            ++pos;
        } else if (pos + 3 <= r && line[pos + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(line[pos + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(line[pos + 3]))) {
            out.push_back(static_cast<char>(std::strtol(line.substr(pos + 2, 2).c_str(), nullptr, 16)));
            pos += 3;
        } else {
            return false;
        }
    }
    return true;
}

bool checkDictionary(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in || text.empty()) {
        std::fprintf(stderr, "ParseDictionaryFile: file does not exist or is empty (%s)\n", file.c_str());
        return false;
    }
    std::istringstream lines(text);
    std::string line, entry;
    int number = 0, entries = 0;
    while (std::getline(lines, line, '\n')) {
        ++number;
        size_t pos = 0;
        while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos])))
            ++pos;
        if (pos == line.size() || line[pos] == '#')
            continue;
        if (!parseEntry(line, entry)) {
            std::fprintf(stderr, "ParseDictionaryFile: error in line %d\n\t\t%s\n(%s)\n", number, line.c_str(), file.c_str());
            return false;
        }
        if (entry.size() > 64) {
            std::fprintf(stderr, "%s line %d: an entry of %zu bytes (libFuzzer keeps at most 64)\n", file.c_str(), number,
                         entry.size());
            return false;
        }
        ++entries;
    }
    std::printf("dictionary: %d entries\n", entries);
    return true;
}

int runOne(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize && LLVMFuzzerInitialize(&argc, &argv) != 0)
        return 1;
    int failed = 0, inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option.rfind("-dict=", 0) == 0) {
            if (!checkDictionary(option.substr(6)))
                return 1;
            continue;
        }
        const std::filesystem::path arg = argv[i];
        std::error_code ec;
        if (!std::filesystem::exists(arg, ec)) {
            std::printf("skipped (not found): %s\n", argv[i]);
            continue;
        }
        if (std::filesystem::is_directory(arg, ec)) {
            std::vector<std::filesystem::path> files;
            for (const auto &e : std::filesystem::recursive_directory_iterator(arg))
                if (e.is_regular_file())
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto &f : files) {
                failed += runOne(f);
                ++inputs;
            }
        } else {
            failed += runOne(arg);
            ++inputs;
        }
    }
    std::printf("%d input(s) run, %d unreadable\n", inputs, failed);
    return failed == 0 && inputs > 0 ? 0 : 1;
}
