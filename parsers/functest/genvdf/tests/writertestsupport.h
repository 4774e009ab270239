// Helpers of the writer tests: message capture, a project record over the fixtures, and a BSDL
// source over the real bevrik library whose operations a test can count, replace or take away.
#ifndef MORDIK_TESTS_WRITERTESTSUPPORT_H
#define MORDIK_TESTS_WRITERTESTSUPPORT_H

#include "writer.h"

#include <qvplatform/filesizelimit.h>
#include <qvplatform/library.h>

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Sets up an engine context that logs its messages, answers operation lookups by name, and turns
// editable project descriptions into the pointer records of ProjectData. Messages sent through the
// Capture's engine land in its list, which can then be filtered by kind. TestSource looks in its
// replacement map before the loaded library, and its read hook and counter are statics shared by
// all instances. A Project is filled first and built afterwards, because the built record points
// back into the Project's own strings and vectors.
struct Capture {
    Capture()
    {
        engine.messageCallback = &Capture::record;
        // The engine keeps the address of this object and of its counters, so a copied Capture
        // would still report into the original.
        engine.messageUserData = this;
        engine.counters = &counters;
        engine.verbosity = 4;
        engine.result = -1;
    }
    static int record(void *self, const EngineMessage *m)
    {
        // A null text is stored as an empty string, since building a std::string from a null
        // pointer is undefined.
        static_cast<Capture *>(self)->messages.emplace_back(m->kind, m->text ? m->text : "");
        return 0;
    }
    std::vector<std::string> texts(int kind) const
    {
        std::vector<std::string> out;
        for (const auto &m : messages)
            if (m.first == kind)
                out.push_back(m.second);
        return out;
    }
    EngineCounters counters{};
    EngineContext engine{};
    std::vector<std::pair<int, std::string>> messages;
};

// bevrik_64 from the build, with readBsdl counted; replaced maps names to other functions
// (null: the operation is missing).
class TestSource : public mordik::BsdlSource {
public:
    // The simulated failure reports error number 0; a failure of the real library leaves
    // *errorNumber untouched.
    bool load(int *errorNumber) override
    {
        if (failLoad) {
            *errorNumber = 0;
            return false;
        }
        return library.load(QV_BEVRIK_LIBRARY);
    }
    void *resolve(const char *name) override
    {
        // An entry wins even when its value is null, and an entry for "readBsdl" bypasses the
        // counting.
        auto it = replaced.find(name);
        if (it != replaced.end())
            return it->second;
        if (std::string(name) == "readBsdl") {
            // The real function is stored before the wrapper is handed out, because countedRead is
            // a plain function with no object to look it up in.
            realRead() = reinterpret_cast<ReadFn>(library.resolve(name));
            return reinterpret_cast<void *>(&countedRead);
        }
        return library.resolve(name);
    }
    void unload() override
    {
        library.unload();
        ++unloads;
    }
    std::string fileName() const override { return "libbevrik_64.so"; }

    using ReadFn = void *(*)(const char *, const char *, int32_t, int32_t, void *);
    static ReadFn &realRead()
    {
        static ReadFn f = nullptr;
        return f;
    }
    // The count runs on across tests in one process; reset it through the reference or compare
    // differences.
    static int &reads()
    {
        static int n = 0;
        return n;
    }
    static void *countedRead(const char *file, const char *option, int32_t a, int32_t b, void *ctx)
    {
        ++reads();
        return realRead()(file, option, a, b, ctx);
    }

    qvp::Library library;
    std::map<std::string, void *> replaced;
    bool failLoad = false;
    int unloads = 0;
};

// A file that cannot be opened gives an empty string, just like an empty file; fileExists tells
// the two apart.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool fileExists(const std::string &path) { return std::ifstream(path).good(); }

inline std::string fixture(const char *name) { return std::string(QV_SOURCE_DIR) + "/data/bsdl/" + name; }

// A project record that owns its strings.
struct Project {
    struct Part {
        std::string part, board, instruction, file, option;
        bool hasBoard = false, hasInstruction = false, hasOption = false;
        int excludeTrst = 0;
    };
    struct Chain {
        int tap;
        std::vector<Part> parts;
    };
    std::string design = "BOARD1", gen, vdf;
    std::vector<Chain> chains;
    int usePortNames = 1;

    // Each call rebuilds the records and invalidates the pointers of the previous one. Changing a
    // string or the chains afterwards also calls for a new build.
    ProjectData *build()
    {
        partRecords.clear();
        chainRecords.clear();
        partPointers.clear();
        chainPointers.clear();
        // Pointers to these elements are taken while the vector grows, so it must not reallocate:
        // all chains together may hold at most 64 parts.
        partRecords.reserve(64);
        for (Chain &c : chains) {
            std::vector<PartData *> pointers;
            for (Part &p : c.parts) {
                partRecords.push_back(PartData{p.excludeTrst, p.part.data(), p.hasBoard ? p.board.data() : nullptr,
                                               p.hasInstruction ? p.instruction.data() : nullptr, p.file.data(),
                                               p.hasOption ? p.option.data() : nullptr});
                pointers.push_back(&partRecords.back());
            }
            partPointers.push_back(std::move(pointers));
        }
        chainRecords.reserve(chains.size());
        // Runs after all pointer lists are in place. For sampleProject the part counts are 3, 1
        // and 1.
        for (size_t i = 0; i < chains.size(); ++i)
            chainRecords.push_back(ChainData{static_cast<int>(partPointers[i].size()), partPointers[i].data(), chains[i].tap});
        for (ChainData &c : chainRecords)
            chainPointers.push_back(&c);
        // An empty gen or vdf becomes null, while design is passed even when empty.
        record = ProjectData{design.data(), gen.empty() ? nullptr : gen.data(), vdf.empty() ? nullptr : vdf.data(),
                             static_cast<int>(chainPointers.size()), chainPointers.data(), usePortNames};
        return &record;
    }

    ProjectData record{};
    std::vector<PartData> partRecords;
    std::vector<ChainData> chainRecords;
    std::vector<std::vector<PartData *>> partPointers;
    std::vector<ChainData *> chainPointers;
};

// A null board or instruction clears its flag and reaches the record as null; "" sets the flag and
// arrives as an empty string.
inline Project::Part part(const char *name, const char *board, const char *file, const char *instruction = nullptr)
{
    Project::Part p;
    p.part = name;
    p.hasBoard = board != nullptr;
    p.board = board ? board : "";
    p.file = fixture(file);
    p.hasInstruction = instruction != nullptr;
    p.instruction = instruction ? instruction : "";
    return p;
}

// Two channels (three parts on TAP1, one BSDL file named by two of them, one part on TAP2 with an
// own instruction and no cells on pins) and a channel with TAP number 0.
inline Project sampleProject(const std::string &dir)
{
    Project p;
    p.gen = dir + "/out.gen";
    p.vdf = dir + "/out.vdf";
    p.chains.push_back({1, {part("U1", "B1", "dev_a.bsd"), part("U2", nullptr, "dev_b.bsd"),
                            part("U3", "B1", "dev_a.bsd", "SCRATCH")}});
    p.chains.push_back({2, {part("U4", nullptr, "dev_b.bsd", "SAMPLE")}});
    p.chains.push_back({0, {part("U5", nullptr, "dev_a.bsd")}});
    return p;
}

#endif
