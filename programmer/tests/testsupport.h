// Helpers of the programmer's unit tests: a fresh folder to work in and captured console output.
#pragma once

#include "yostrel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace yostreltest {

// A new empty folder, made the current one for the test's lifetime.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/yostrel_test_XXXXXX";
        path_ = ::mkdtemp(pattern);
        char cwd[4096];
        old_ = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
        if (::chdir(path_.c_str()) != 0)
            ADD_FAILURE() << "cannot enter " << path_;
    }
    ~TempFolder()
    {
        if (::chdir(old_.c_str()) != 0)
            return;
        const std::string command = "rm -rf '" + path_ + "'";
        if (std::system(command.c_str()) != 0)
            return;
    }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_, old_;
};

inline void writeFile(const std::string &name, const std::string &text)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readFile(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets a file's modification time to `seconds` after a fixed point, so that tests order files.
inline void setTime(const std::string &name, long seconds)
{
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = 1600000000 + seconds;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, name.c_str(), times, 0);
}

// Console output of the programmer, captured for the test's lifetime.
class Captured {
public:
    Captured()
    {
        stream_ = ::open_memstream(&buffer_, &size_);
        saved_ = yostrel::console();
        yostrel::console() = yostrel::ConsoleState();
        yostrel::console().out = stream_;
    }
    ~Captured()
    {
        yostrel::console() = saved_;
        std::fclose(stream_);
        std::free(buffer_);
    }
    std::string text()
    {
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

private:
    char *buffer_ = nullptr;
    size_t size_ = 0;
    std::FILE *stream_ = nullptr;
    yostrel::ConsoleState saved_;
};

} // namespace yostreltest
