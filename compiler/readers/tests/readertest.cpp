/*
 * Runs one reader of the compiler in process and collects its status, console text and log text
 * for a test to compare. A read puts the file name in the options and hands the reader to capture,
 * which runs it with a log and a temporary console stream open. Models and options are global
 * state of the library: SetUp clears them through resetRun, whereas capture clears the messages
 * alone, so several runs in one test build on each other.
 */
#include "readertest.h"

#include "quorvel/designmodel.h"
#include "quorvel/keywordreader.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/senthikmodel.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qvtest {

const std::string kWarningNote = "\n Note: Warnings are displayed once per type\n"
                                 " (complete warnings are written to the log file if the -l option is defined)\n";

std::string fixture(const std::string& name)
{
    return std::string(QV_FIXTURE_DIR) + "/" + name;
}

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

void ReaderTest::SetUp()
{
    char pattern[] = "compiler_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // mkdtemp has replaced the X characters in place, so pattern names the new folder. The
    // absolute path stays valid if the current directory changes.
    dir_ = std::filesystem::absolute(pattern).string();
    resetRun();
}

void ReaderTest::resetRun()
{
    quorvel::senthik_close_file();
    quorvel::reset_compiler_options();
    quorvel::reset_messages();
    quorvel::reset_keyword_reader();
    quorvel::release_vector_buffer();
    quorvel::reset_design_model();
    quorvel::reset_senthik_model();
    quorvel::probe_groups() = quorvel::ProbeGroups{};
}

void ReaderTest::TearDown()
{
    // A successful SENTHIK read leaves its file open, so it is closed before its folder is
    // removed.
    quorvel::senthik_close_file();
    quorvel::close_log_file();
    quorvel::set_console_stream(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string ReaderTest::write(const std::string& name, const std::string& text)
{
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

Captured ReaderTest::capture(const std::function<int()>& run)
{
    quorvel::reset_messages();
    const std::string logPath = dir_ + "/run.log";
    EXPECT_TRUE(quorvel::open_log_file(logPath));
    std::FILE* console = std::tmpfile();
    quorvel::set_console_stream(console);
    Captured c;
    c.status = run();
    quorvel::flush_console();
    // The log is closed before slurp reads it, so that buffered text is on disk. The console is
    // detached before fclose, which would otherwise leave the library with a closed stream.
    quorvel::close_log_file();
    quorvel::set_console_stream(nullptr);
    std::rewind(console);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, console)) > 0)
        c.console.append(buffer, n);
    std::fclose(console);
    c.log = slurp(logPath);
    return c;
}

Captured ReaderTest::readGen(const std::string& path)
{
    quorvel::g_options.gen_name = path;
    return capture([] { return quorvel::gen_read_file(); });
}

Captured ReaderTest::readGenText(const std::string& text)
{
    return readGen(write("case.gen", text));
}

Captured ReaderTest::readSenthik(const std::string& path)
{
    quorvel::g_options.senthik_name = path;
    return capture([] { return quorvel::senthik_read_file(); });
}

Captured ReaderTest::readSenthikText(const std::string& text)
{
    return readSenthik(write("case.senthik", text));
}

} // namespace qvtest
