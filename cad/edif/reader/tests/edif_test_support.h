// Helpers of the EDIF reader tests: a context that records what it delivers, and files in a
// private folder.
#pragma once

#include "edifmessage.h"
#include "edifscanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ediftest {

struct Message {
    int32_t kind;
    int32_t level;
    std::string text;
    bool operator==(const Message &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const Message &m)
{
    return out << "{" << m.kind << ", " << m.level << ", \"" << m.text << "\"}";
}

// What every allocation failure of the reader reports first.
inline const Message kNoMemory{EngineMessage_Error, 0, "Memory allocation error"};

// A context whose messages are kept; its counters count delivered errors and warnings.
struct Context {
    std::vector<Message> messages;
    EngineCounters counters{};
    EngineContext context{};

    explicit Context(int verbosity = 4)
    {
        context.messageCallback = &Context::receive;
        context.messageUserData = this;
        context.counters = &counters;
        context.verbosity = verbosity;
    }
    EngineContext *operator&() { return &context; }

    static int receive(void *user, const EngineMessage *message)
    {
        static_cast<Context *>(user)->messages.push_back({message->kind, message->level, message->text});
        return 0;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const Message &m : messages)
            out.push_back(m.text);
        return out;
    }
    void clear()
    {
        messages.clear();
        counters = EngineCounters{};
    }
};

// A private folder for one test's files, removed at the end.
class Folder {
public:
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "edifXXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            throw std::runtime_error("mkdtemp");
        path_ = buffer.data();
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string write(const std::string &name, const std::string &content) const
    {
        const std::filesystem::path file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out << content;
        return file.string();
    }

private:
    std::filesystem::path path_;
};

inline std::string fixture(const std::string &name)
{
    return std::string(QV_SOURCE_DIR) + "/data/edif/" + name;
}

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace ediftest
