// Helpers of the support library tests: a private folder, whole-file reads, the bytes a stream
// holds, and the text a dump prints.
#pragma once

#include <xnf/logger.h>
#include <xnf/stream.h>

#ifdef QV_SNFREAD
#include <qvplatform/process.h>
#endif

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace xnftest {

using Bytes = std::vector<unsigned char>;

class TempDir {
public:
    TempDir()
    {
        std::string pattern = "/tmp/xnf_test_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

inline Bytes ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes an open stream holds so far.
inline Bytes StreamBytes(Xnf::CStream &stream)
{
    FILE *file = stream.Handle();
    std::fflush(file);
    long end = std::ftell(file);
    std::rewind(file);
    Bytes bytes(static_cast<size_t>(end));
    if (end > 0 && std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        ADD_FAILURE() << "read back failed";
    std::fseek(file, end, SEEK_SET);
    return bytes;
}

// Writes through a fresh stream in a private folder and answers the bytes.
inline Bytes Written(const std::function<void(Xnf::CStream &)> &write, bool littleEndian = true)
{
    TempDir dir;
    Xnf::CStream stream;
    EXPECT_TRUE(stream.Open(dir.file("out.bin").c_str(), 'w', littleEndian));
    write(stream);
    return StreamBytes(stream);
}

// The text a dump prints to a C stream.
inline std::string Printed(const std::function<void(FILE *)> &print)
{
    FILE *file = std::tmpfile();
    print(file);
    std::fflush(file);
    long end = std::ftell(file);
    std::rewind(file);
    std::string text(static_cast<size_t>(end), '\0');
    if (end > 0 && std::fread(text.data(), 1, text.size(), file) != text.size())
        ADD_FAILURE() << "read back failed";
    std::fclose(file);
    return text;
}

// The messages a logger kept, in order.
inline std::vector<std::string> Kept(Xnf::CLogger &logger)
{
    std::vector<std::string> kept;
    for (int i = 0; i < logger.KeptMessages().GetCount(); ++i)
        kept.push_back(logger.KeptMessages().ElementAt(i).GetBuffer());
    return kept;
}

#ifdef QV_SNFREAD
// Runs the independent reader snfread.py on a written file.
struct ReaderRun {
    int exitCode;
    std::string out, err;
};

inline ReaderRun SnfRead(const std::string &path)
{
    qvp::Process process;
    EXPECT_TRUE(process.start(QV_PYTHON3, {QV_SNFREAD, path})) << process.errorText();
    process.closeInput();
    process.waitForFinished(-1);
    return {process.exitCode(), process.output(), process.errorOutput()};
}
#endif

} // namespace xnftest
