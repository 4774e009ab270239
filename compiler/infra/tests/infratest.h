// Test support of the infrastructure-part tests: a private folder per test, a fresh run, and the
// console captured.
#pragma once

#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/probegroups.h"
#include "quorvel/senthikmodel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace qvtest {

// Gives each test a new folder and reset compiler state, since options, messages and models are
// process-wide and leftovers of one test would otherwise reach the next. Tests put their input
// there with write, then run a reader through capture, which hands back both the status and the
// printed text.
inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class InfraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "infra_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = std::filesystem::absolute(pattern).string();
        quorvel::reset_compiler_options();
        quorvel::reset_messages();
        quorvel::reset_senthik_model();
        quorvel::probe_groups() = quorvel::ProbeGroups{};
        quorvel::reset_opt_model();
    }
    void TearDown() override
    {
        quorvel::set_console_stream(nullptr);
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Runs `run` with the console going to a file; answers the status and fills `console`.
    int capture(const std::function<int()>& run, std::string& console)
    {
        std::FILE* f = std::tmpfile();
        quorvel::set_console_stream(f);
        const int status = run();
        quorvel::flush_console();
        std::fflush(f);
        std::rewind(f);
        console.clear();
        // An int keeps EOF apart from the byte 0xFF, which a char could confuse with it.
        int c = 0;
        while ((c = std::getc(f)) != EOF)
            console.push_back(static_cast<char>(c));
        // Detached before the close, so that later output cannot reach a closed stream.
        quorvel::set_console_stream(nullptr);
        std::fclose(f);
        return status;
    }

    std::string dir_;
};

} // namespace qvtest
