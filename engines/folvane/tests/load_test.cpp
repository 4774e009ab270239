// The player loaded from a folder of its own, beside a parser or processor-access library that
// lacks its entry points. This program does not link the player.
#include "folvanetest.h"

#include <qvplatform/library.h>

#include <filesystem>

using namespace folvanetest;

namespace {

const std::string kLibDir = std::string(QV_BINARY_DIR) + "/lib";

class LoadedPlayer : public PlayerTest {
protected:
    // Links the player and the named libraries into a private folder; a pair (name, file) links
    // another library file under the name.
    void load(const std::vector<std::pair<std::string, std::string>> &links)
    {
        unsetenv("BST64");
        unsetenv("VOV32");
        // A folder name of its own per test: the loader knows files by the paths they were loaded from.
        const std::filesystem::path folder =
            dir / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(kLibDir + "/libfolvane_64.so", folder / "libfolvane_64.so");
        for (const auto &[name, target] : links)
            std::filesystem::create_symlink(kLibDir + "/" + target, folder / name);
        ASSERT_TRUE(player.load((folder / "libfolvane_64.so").string())) << player.errorText();
        execute = player.resolveFunction<ExecuteFunction>("Folvane_Execute");
        ASSERT_NE(execute, nullptr);
    }
    qvp::Library player;
};

TEST_F(LoadedPlayer, AParserLibraryWithoutItsFactoryIsNotLoaded)
{
    load({{"libhestrik_64.so", "libkelmont_64.so"}, {"libdalvorn_64.so", "libdalvorn_64.so"}});
    EXPECT_EQ(run("ReadPC()\n"), 2);
    EXPECT_EQ(errors(), std::vector<std::string>{"Unable to load 'libhestrik_64.so'"});
    EXPECT_EQ(VexaSim_CallLogCount(), 0);
}

TEST_F(LoadedPlayer, AProcessorLibraryWithoutItsListBindsNothing)
{
    load({{"libhestrik_64.so", "libhestrik_64.so"}, {"libkelmont_64.so", "libkelmont_64.so"},
          {"libdalvorn_64.so", "libkelmont_64.so"}});
    EXPECT_EQ(run("ReadPC()\n"), 2);
    EXPECT_EQ(errors(), std::vector<std::string>{"Cannot open dalvorn.dll"});
    EXPECT_EQ(DalvornSim_CallLogCount(), 0);
    EXPECT_EQ(VexaSim_CallLogLine(VexaSim_CallLogCount() - 1), std::string("vexa_CloseVexa() = 0"));
}

} // namespace
