/*
 * Sets up and runs the surroundings for vector generation tests: a temporary current folder, a
 * captured console, and compiler state held in globals that is reset around a test. A test calls
 * load() first, which fills the models from generated texts, then open(), which hands the
 * connection model's run state to the serializer, and finally close(), which returns the written
 * section bytes. The text builders supply input for load(), and hex() turns stream bytes into
 * readable text.
 */
#include "vectortest.h"

#include "quorvel/configops.h"
#include "quorvel/connectionmodel.h"
#include "quorvel/designmodel.h"
#include "quorvel/keywordreader.h"
#include "quorvel/messages.h"
#include "quorvel/netchecks.h"
#include "quorvel/options.h"
#include "quorvel/senthikmodel.h"
#include "quorvel/vectors.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qvtest {

// Bytes 0A and FF give "0A FF"; an empty vector gives an empty string.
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

std::string boardGen(int taps)
{
    std::string s = "SYNTAX_VERSION 1.2\nDESIGN vt\nREVISION 1\n";
    // Definitions follow `taps` without a limit, while the channel blocks below end at TAP3, so
    // `taps` must stay within 1 to 3 for the two to match.
    for (int t = 1; t <= taps; ++t)
        s += "CHANNEL_DEF SERIAL TAP" + std::to_string(t) + " FREQ 1000 END_DEF\n";
    s += "SERIAL_CHANNEL TAP1\nU1 NOTRST\n    IR_LENGTH 2 IR_CAPTURE (01)\n"
         "    EXTEST 00 BSREG 6 (000000)\n    SAMPLE/PRELOAD 01 BSREG 6 (000000)\n"
         "    IDCODE 10 IDREG 32 (00000000000000000000000000000001)\n    BYPASS 11 BPREG 1 (0)\n    ;\nEND_CHANNEL\n";
    if (taps >= 2)
        s += "SERIAL_CHANNEL TAP2\nU2 NOTRST\n    IR_LENGTH 3 IR_CAPTURE (001)\n"
             "    EXTEST 000 BSREG 4 (0000)\n    SAMPLE/PRELOAD 001 BSREG 4 (0000)\n    BYPASS 111 BPREG 1 (0)\n    ;\n"
             "END_CHANNEL\n";
    if (taps >= 3)
        s += "SERIAL_CHANNEL TAP3\nU3 NOTRST\n    IR_LENGTH 2 IR_CAPTURE (01)\n"
             "    EXTEST 00 BSREG 3 (000)\n    SAMPLE/PRELOAD 01 BSREG 3 (000)\n    BYPASS 11 BPREG 1 (0)\n    ;\n"
             "END_CHANNEL\n";
    return s;
}

// The arguments are pasted in unchanged, so a non-empty one must end with a newline; otherwise the
// keyword after it would join its last line.
std::string senthikText(const std::string& configs, const std::string& access, const std::string& table)
{
    return "SYNTAX_VERSION 1.2\nDESIGN vt\nTEST vtest\n" + configs + "ACCESS_DESCRIPTION\n" + access +
           "END_DESCRIPTION\nACCESS_TABLE\n" + table + "END_TABLE\nDATA\nEND_DATA\n";
}

void VectorTest::SetUp()
{
    previous_ = std::filesystem::current_path().string();
    // mkdtemp replaces the X characters in place, so it needs this writable string, which
    // afterwards holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "qvvecXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    std::filesystem::current_path(folder_);
    console_ = std::tmpfile();
    ASSERT_NE(console_, nullptr);
    // Comes last because it hands console_ to the compiler, so the stream must exist by then.
    resetRun();
}

void VectorTest::TearDown()
{
    using namespace quorvel;
    Quorvel_bsx_reset();
    senthik_close_file();
    close_log_file();
    // Detached before fclose, so the compiler does not keep a pointer to a closed stream.
    set_console_stream(nullptr);
    if (console_)
        std::fclose(console_);
    // Leaves the folder before deleting it; the error_code overload keeps a failed removal from
    // throwing out of the teardown.
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void VectorTest::resetRun()
{
    using namespace quorvel;
    senthik_close_file();
    reset_compiler_options();
    reset_messages();
    reset_keyword_reader();
    release_vector_buffer();
    reset_design_model();
    reset_senthik_model();
    probe_groups() = ProbeGroups{};
    reset_connection_model();
    reset_net_check_results();
    reset_config_state();
    reset_vector_state();
    Quorvel_bsx_reset();
    // Attached again at the end, so whatever is printed after the reset lands in the stream that
    // console() reads.
    set_console_stream(console_);
}

void VectorTest::load(const std::string& gen, const std::string& senthik, const std::string& cnn)
{
    using namespace quorvel;
    auto write = [&](const char* name, const std::string& text) {
        const std::string path = folder_ + "/" + name;
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and the file closed before a reader opens it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    g_options.mode = RunMode::Test;
    g_options.gen_name = write("vt.gen", gen);
    g_options.senthik_name = write("vt.senthik", senthik);
    // console() is evaluated only on failure and adds the compiler's messages to the report. A
    // failed ASSERT leaves load() but not the calling test.
    ASSERT_EQ(gen_read_file(), 0) << console();
    ASSERT_EQ(senthik_read_file(), 0) << console();
    ASSERT_EQ(check_nets_and_access_ids(), 0) << console();
    if (!cnn.empty()) {
        ASSERT_EQ(cnn_read_file(write("vt.cnn", cnn)), 0) << console();
        drop_unused_board_taps();
    } else {
        ASSERT_EQ(apply_default_channel_map(), 0) << console();
    }
    compute_config_dr_lengths();
    ASSERT_EQ(allocate_tap_vectors(), 0) << console();
    console(); // progress lines and warnings of the readers
}

void VectorTest::open()
{
    using namespace quorvel;
    Quorvel_bsx_set_run_state(connection_bsx_run_state());
    ASSERT_EQ(Quorvel_bsx_open_temp_files(true), 0);
    Quorvel_bsx_begin_program();
}

Streams VectorTest::close()
{
    using namespace quorvel;
    // Closed before reading, so that the files are complete when slurp opens them. A file that
    // can't be opened reads as empty bytes.
    Quorvel_bsx_close_temp_files();
    auto slurp = [](Section s) {
        std::ifstream in(Quorvel_bsx_temp_file_names()[s], std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The initializer is positional: the order must match the members of Streams.
    return Streams{slurp(kSectionTpm1), slurp(kSectionTpm2), slurp(kSectionDvm), slurp(kSectionEvm),
                   slurp(kSectionXvm)};
}

std::size_t VectorTest::tpm1Size() const
{
    return quorvel::Quorvel_bsx_section_size(quorvel::kSectionTpm1);
}

std::string VectorTest::console()
{
    // Both buffers must be emptied before the rewind, first the compiler's and then stdio's, or
    // the tail of the text would be missing.
    quorvel::flush_console();
    std::fflush(console_);
    std::rewind(console_);
    std::string s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, console_)) > 0)
        s.append(buf, n);
    std::fclose(console_);
    // A fresh file serves as the clearing step; the compiler must be given it at once, since its
    // old stream has just been closed.
    console_ = std::tmpfile();
    quorvel::set_console_stream(console_);
    return s;
}

} // namespace qvtest
