// Helpers of the KXL reader and writer tests: a scratch folder, files in and out, message filters.
#ifndef QV_KXL_TEST_SUPPORT_H
#define QV_KXL_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nldb_test_support.h"

// Gives the KXL tests their file access, message filters and a ready database. A test takes paths
// from a ScratchDir, runs parse or write on a KxlSession, then compares file contents read back as
// strings and the message texts picked by kind. Messages of successive calls on one session pile
// up in the same log, so a test that needs a clean log opens a new session.
inline std::string kxlData(const std::string &name)
{
    return std::string(QV_SOURCE_DIR) + "/data/" + name;
}

inline std::string readFile(const std::string &path)
{
    // Binary mode keeps line ends as they are, which the byte comparisons need. A file that cannot
    // be opened gives an empty string, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
struct ScratchDir {
    std::string path;
    ScratchDir()
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/kxltest.XXXXXX";
        const char *made = mkdtemp(pattern);
        path = made ? made : "/tmp";
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
};

inline std::vector<std::string> textsOfKind(const MessageLog &log, int32_t kind)
{
    std::vector<std::string> out;
    for (const auto &m : log.messages)
        if (m.kind == kind)
            out.push_back(m.text);
    return out;
}

inline std::vector<std::string> errorsOf(const MessageLog &log)
{
    return textsOfKind(log, EngineMessage_Error);
}

inline std::vector<std::string> warningsOf(const MessageLog &log)
{
    return textsOfKind(log, EngineMessage_Warning);
}

// A database with its recording context.
struct KxlSession {
    TestContext tc;
    NldbDatabase *db = nullptr;
    // tc is declared before db, so the context exists when the database is created, and the
    // destructor body frees the database while the context is still alive.
    explicit KxlSession(int32_t warningMode = 1) : tc(4, warningMode) { db = NLDB_InitDatabase(&tc.ctx); }
    ~KxlSession() { NLDB_FreeDatabase(&tc.ctx, &db); }
    int32_t parse(const std::string &path) { return NLDB_KxlParse(&tc.ctx, db, path.c_str(), 0); }
    int32_t write(const std::string &path, uint32_t options)
    {
        return NLDB_KxlCreateFile(&tc.ctx, db, path.c_str(), options);
    }
    std::vector<std::string> errors() const { return errorsOf(tc.log); }
    std::vector<std::string> warnings() const { return warningsOf(tc.log); }
};

#endif
