// Helpers of the engine tests: a context that collects messages, a private folder per test, files.
#pragma once

#include "enginecontext.h"

#include <string>
#include <vector>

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

} // namespace zolvane::test
