// The shared error-file handling: placeholders rewritten in place (as the SVF player and the
// result decoder use them), replacing old files, and failures reported by status and errno.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "korvid/errorfile.h"

using korvid::ErrorFile;
using korvid::ErrorFileStatus;

namespace {
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TempName {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("errorfile_" + std::to_string(::getpid()) + "_" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".err"))
                           .string();
    ~TempName() { std::filesystem::remove(path); }
};
} // namespace

TEST(SharedErrorFile, PlaceholdersRewrittenInPlaceAndWritingGoesOnAtTheEnd)
{
    TempName name;
    {
        std::ofstream old(name.path);
        old << std::string(500, 'x'); // replaced, not overwritten in part
    }
    ErrorFile file;
    ASSERT_EQ(file.create(name.path), ErrorFileStatus::Ok);
    long status = -1, errors = -1;
    ASSERT_EQ(file.write("STATUS    "), ErrorFileStatus::Ok);
    ASSERT_EQ(file.placeholder("    ", status), ErrorFileStatus::Ok);
    ASSERT_EQ(file.writeLine(""), ErrorFileStatus::Ok);
    ASSERT_EQ(file.write("ERRORS    "), ErrorFileStatus::Ok);
    ASSERT_EQ(file.placeholder(std::string(32, ' ') + "\n", errors), ErrorFileStatus::Ok);
    EXPECT_EQ(status, 10);
    EXPECT_EQ(errors, 25);
    ASSERT_EQ(file.writeFormat("TAP%d\n", 1), ErrorFileStatus::Ok);
    ASSERT_EQ(file.rewriteAt(status, "FAIL"), ErrorFileStatus::Ok);
    ASSERT_EQ(file.rewriteAt(errors, "17"), ErrorFileStatus::Ok);
    ASSERT_EQ(file.writeLine("END_ERRORS"), ErrorFileStatus::Ok);
    ASSERT_EQ(file.close(), ErrorFileStatus::Ok);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(slurp(name.path), "STATUS    FAIL\nERRORS    17" + std::string(30, ' ') + "\nTAP1\nEND_ERRORS\n");
}

TEST(SharedErrorFile, Failures)
{
    ErrorFile file;
    EXPECT_EQ(file.write("x"), ErrorFileStatus::NotOpen);
    EXPECT_EQ(file.close(), ErrorFileStatus::Ok);
    EXPECT_EQ(file.create("/nonexistent-folder/x.err"), ErrorFileStatus::OpenFailed);
    EXPECT_EQ(file.lastError(), ENOENT);
    EXPECT_FALSE(file.lastErrorText().empty());

    ASSERT_EQ(file.create("/dev/full"), ErrorFileStatus::Ok);
    EXPECT_EQ(file.write("text that stays in the buffer"), ErrorFileStatus::Ok);
    EXPECT_EQ(file.flush(), ErrorFileStatus::FlushFailed);
    EXPECT_EQ(file.lastError(), ENOSPC);
}

TEST(SharedErrorFile, DiscardDeletesTheFile)
{
    TempName name;
    ErrorFile file;
    ASSERT_EQ(file.create(name.path), ErrorFileStatus::Ok);
    file.writeLine("SYNTAX_VERSION 1.3");
    file.discard();
    EXPECT_FALSE(std::filesystem::exists(name.path));
}
