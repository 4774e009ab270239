// Helpers of the engine tests: a context that collects messages, a private folder per test, files.
#pragma once

#include "enginecontext.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zolvane {
struct BitString;
struct ZolvaneInstance;
} // namespace zolvane

namespace zolvane::test {

struct Sent {
    int32_t kind, level, number, value;
    std::string text;
    bool hasText;
};

struct Collector {
    std::vector<Sent> sent;
    EngineContext ctx{};
    explicit Collector(int verbosity = 3);
    std::vector<std::string> texts(int32_t kind) const;
    std::string all() const; // every text, one per line
};

// A fresh folder of this test's own (removed first when it exists).
std::string privateFolder();
void writeFile(const std::string &path, const std::string &text);
std::string readFile(const std::string &path);

// Loads the BSDL access library of the build, so that the engine's load by name finds it.
void preloadBevrik();

// Uses the message file of the source tree.
void useMessageFile();


// ---- creation of instances on the fixture boards of tests/data/isc1532 ----

using Replacements = std::vector<std::pair<std::string, std::string>>;

std::string iscFixture(const std::string &name);
// text with each "from" replaced once by its "to" (a missing "from" fails the test)
std::string replaced(std::string text, const Replacements &changes);
// Bits of a bit string as a text of 0 and 1, bit 0 first.
std::string bits(const BitString &s);

// The creation of one instance, with the fixture board's files unless a test changes them.
struct Creation {
    Collector messages;
    std::string folder;
    std::string workFolder; // the folder when empty
    std::string gen = iscFixture("z2board.gen");
    std::string zolvane = iscFixture("z2board.zolvane");
    std::string con;
    std::string infoVersion = "20040512";
    std::string action = "program";
    std::string ganging;
    std::vector<std::string> options, filter;
    bool useFilter = false;
    uint32_t flags = 0;
    uint32_t frequency = 0;
    uint32_t startMode = 0, endState = 0;
    int32_t handle = 0;

    // A second creation in one test shares the first one's folder.
    explicit Creation(int verbosity = 3, const Creation *first = nullptr);
    ~Creation();
    Creation(const Creation &) = delete;
    Creation &operator=(const Creation &) = delete;

    // A copy of a fixture in the private folder with some texts replaced; the BSDL files of a
    // program-control file stay those of the fixture folder.
    std::string variant(const std::string &name, const Replacements &changes, const std::string &as = "");
    int32_t create();
    // The instance behind the handle, held while f looks at it.
    void inspect(const std::function<void(ZolvaneInstance &)> &f);
    std::string errors() const;
};

} // namespace zolvane::test
