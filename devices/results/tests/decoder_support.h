// Test support for the result decoder: a scratch folder per test, files in and out, the
// messages the decoder sends, and DecodeInfo records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "enginecontext.h"
#include "korvid/korvid.h"

namespace korvidtest {

struct Message {
    int32_t kind;
    int32_t level;
    int32_t number;
    std::string text;
    int32_t value;
    int32_t busyDuringCall;
};

// Captures every message through a context; busy is recorded as seen from inside the callback.
class MessageLog {
public:
    MessageLog();
    EngineContext context{};
    std::vector<Message> messages;
    bool has(int32_t code) const;
    std::string codes() const; // "110 117" for messages of these codes
};

class Scratch {
public:
    Scratch();
    ~Scratch();
    std::string path(const std::string& name) const;
    std::string write(const std::string& name, const std::string& text) const;
    std::string writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string copyFixture(const std::string& fixture, const std::string& name = std::string()) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::filesystem::path dir_;
};

std::string fixture(const std::string& name);
std::string readFile(const std::string& path);

// A DecodeInfo with names whose storage the record keeps.
struct Info {
    std::string err, brc, evm, rvm, rpp, source;
    DecodeInfo info{};
    int32_t status = 1;
    uint32_t flags = 0;
    DecodeInfo* get();
};

// The header of an error file as the decoder writes it for a test of a syntax-5 description.
std::string headerV5(const std::string& flags, const std::string& design, const std::string& test,
                     const std::string& gen, const std::string& senthik, const std::string& cnn);

} // namespace korvidtest
