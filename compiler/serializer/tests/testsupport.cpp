/*
 * Gives every serializer test a fresh temporary folder as its current folder, reset compiler state
 * and a temporary file as console. A test passes its writer calls to capture(), which runs them
 * between opening and closing the section files and returns the bytes of each file. The hex
 * helpers turn those bytes and the expected texts into one form for comparison. Options, messages
 * and serializer state are process-wide, so tests cannot run side by side in one process.
 */
#include "testsupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qvtest {

// Words are split at any white space. A word that is not hexadecimal makes std::stoul throw, and a
// value above FF keeps only its low eight bits.
Bytes hexBytes(const std::string& text)
{
    Bytes out;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        out.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    return out;
}

std::string hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            s += ' ';
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

std::string hexText(const std::string& text)
{
    return hex(hexBytes(text));
}

std::string repeatHex(const std::string& byte, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? " " : "") + byte;
    return s;
}

// A file that cannot be opened gives an empty result, just like an empty file; use fileExists() to
// tell them apart.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path)
{
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void SerializerTest::SetUp()
{
    previous_ = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "qvserXXXXXX").string();
    // mkdtemp replaces the X characters in place, so `pattern` holds the real folder name
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    std::filesystem::current_path(folder_);
    quorvel::reset_compiler_options();
    quorvel::reset_messages();
    quorvel::Quorvel_bsx_reset();
    console_ = std::tmpfile();
    ASSERT_NE(console_, nullptr);
    quorvel::set_console_stream(console_);
}

void SerializerTest::TearDown()
{
    quorvel::Quorvel_bsx_reset();
    // Detached before the file is closed, so that no later message goes to a closed stream.
    quorvel::set_console_stream(nullptr);
    // Null when SetUp stopped at an earlier assertion.
    if (console_)
        std::fclose(console_);
    // Leave the folder before it is deleted, or the next test would start in a folder that is
    // gone.
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

std::string SerializerTest::console()
{
    std::fflush(console_);
    std::rewind(console_);
    std::string s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, console_)) > 0)
        s.append(buf, n);
    // Back to the end, so that later messages are appended and the next call returns the whole
    // text again.
    std::fseek(console_, 0, SEEK_END);
    return s;
}

quorvel::BsxRunState SerializerTest::defaultRun()
{
    quorvel::BsxRunState run;
    run.used_taps = 5; // TAPs 1 and 3: T = 5, S1 = 1, S3 = 4, A = 5
    return run;
}

Streams SerializerTest::capture(const std::function<void()>& body, const quorvel::BsxRunState& run)
{
    using namespace quorvel;
    Quorvel_bsx_set_run_state(run);
    EXPECT_EQ(Quorvel_bsx_open_temp_files(true), 0);
    body();
    // Closed before reading, so that buffered bytes are in the files.
    Quorvel_bsx_close_temp_files();
    Streams s;
    s.tpm1 = readFile(Quorvel_bsx_temp_file_names()[kSectionTpm1]);
    s.tpm2 = readFile(Quorvel_bsx_temp_file_names()[kSectionTpm2]);
    s.dvm = readFile(Quorvel_bsx_temp_file_names()[kSectionDvm]);
    s.evm = readFile(Quorvel_bsx_temp_file_names()[kSectionEvm]);
    s.xvm = readFile(Quorvel_bsx_temp_file_names()[kSectionXvm]);
    return s;
}

// A failed assertion leaves only this function; the calling test goes on. An empty `senthik` keeps
// the SENTHIK name as it was.
void SerializerTest::setInputFiles(const std::string& gen, const std::string& senthik)
{
    using namespace quorvel;
    ASSERT_EQ(split_command_line_file(gen, ".gen", g_options.gen_file), 0);
    ASSERT_EQ(build_file_name(g_options.gen_file, g_options.gen_name, ".gen"), 0);
    if (!senthik.empty()) {
        ASSERT_EQ(split_command_line_file(senthik, ".senthik", g_options.senthik_file), 0);
        ASSERT_EQ(build_file_name(g_options.senthik_file, g_options.senthik_name, ".senthik"), 0);
    }
}

} // namespace qvtest
