/*
 * Checks where the suite finds its folders and settings. A folder is looked up in the environment
 * first, then in the settings file, then by a built-in default. The fixture points QV_SETTINGS at
 * a file in a temporary folder, so the tests do not depend on the settings of the user who runs
 * them. Tests that need another settings file set the variable again for a limited scope.
 */
#include <qvplatform/installpath.h>
#include <qvplatform/paths.h>

#include "testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

namespace {

using qvptest::ScopedEnv;
using qvptest::TempDir;
using Env = std::optional<std::string>;

class InstallPathTest : public ::testing::Test {
protected:
    TempDir temp;
    std::string settings = temp.file("settings.ini");
    // Built from settings, which is built from temp, so the three members must keep this order.
    // The file itself exists only once a test writes it.
    ScopedEnv settingsEnv{"QV_SETTINGS", settings};
};

TEST_F(InstallPathTest, EnvironmentWinsOverTheSettingsFile)
{
    qvptest::writeFile(settings, "[Paths]\nBST64=/set/bst64\nVOV32 = /set/vov32\nInstallFolder=/set/install\n");
    struct Case {
        Env bst64;
        Env vov32;
        const char* expectedBst64;
        const char* expectedVov32;
    } const cases[] = {
        {std::nullopt, std::nullopt, "/set/bst64", "/set/vov32"},
        {"/env/bst64", std::nullopt, "/env/bst64", "/set/vov32"},
        {"", "/env/vov32", "/set/bst64", "/env/vov32"},
    };
    for (const Case& c : cases) {
        ScopedEnv bst("BST64", c.bst64);
        ScopedEnv vov("VOV32", c.vov32);
        EXPECT_EQ(qvp::bst64Folder(), c.expectedBst64);
        EXPECT_EQ(qvp::vov32Folder(), c.expectedVov32);
    }
    EXPECT_EQ(qvp::installFolder(), "/set/install");
}

TEST_F(InstallPathTest, DefaultsWithoutSettings)
{
    // Cleared because a value in the caller's environment would win over the default under test.
    ScopedEnv bst("BST64", std::nullopt);
    ScopedEnv vov("VOV32", std::nullopt);
    EXPECT_EQ(qvp::bst64Folder(), "");
    EXPECT_EQ(qvp::vov32Folder(), "");
    // Without a setting, the install folder is the one above the program's folder.
    EXPECT_EQ(qvp::installFolder(), qvp::folderOf(qvp::programFolder()));
    EXPECT_EQ(qvp::settingValue("Paths", "Anything", "fallback"), "fallback");
}

TEST_F(InstallPathTest, TempFolderFallsBack)
{
    struct Case {
        Env temp;
        Env tmpdir;
        const char* expected;
    } const cases[] = {
        {"/t/temp", "/t/tmpdir", "/t/temp"},
        {std::nullopt, "/t/tmpdir", "/t/tmpdir"},
        {"", "/t/tmpdir", "/t/tmpdir"},
        {std::nullopt, std::nullopt, "/tmp"},
    };
    for (const Case& c : cases) {
        ScopedEnv t("TEMP", c.temp);
        ScopedEnv d("TMPDIR", c.tmpdir);
        EXPECT_EQ(qvp::tempFolder(), c.expected);
    }
}

TEST_F(InstallPathTest, SettingsFileLocation)
{
    {
        // With QV_SETTINGS unset, the path is built from HOME. The block keeps both changes away
        // from the write below.
        ScopedEnv unset("QV_SETTINGS", std::nullopt);
        ScopedEnv home("HOME", std::string("/home/someone"));
        EXPECT_EQ(qvp::settingsFilePath(), "/home/someone/.config/qvsuite/settings.ini");
    }
    // Writing creates the file and the folders above it.
    const std::string nested = temp.file("a/b/settings.ini");
    ScopedEnv nestedEnv("QV_SETTINGS", nested);
    ASSERT_TRUE(qvp::writeSetting("Licence", "Server", "host:27000"));
    EXPECT_EQ(qvp::settingValue("licence", "server"), "host:27000");
    EXPECT_EQ(qvptest::readFile(nested), "[Licence]\nServer=host:27000\n");
}

} // namespace

// QV_SETTINGS naming a FIFO or a device: every program that loads a library by name reads it, so it
// must neither hang nor read without end; the settings give their defaults.
TEST_F(InstallPathTest, SettingsThatAreNoFileGiveTheDefaults)
{
    const std::string fifo = temp.file("settings.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& name : {fifo, std::string("/dev/zero")}) {
        ScopedEnv env("QV_SETTINGS", name);
        // Unset so that the lookup really goes to the settings name instead of stopping at the
        // environment.
        ScopedEnv bst("BST64", std::nullopt);
        EXPECT_EQ(qvp::bst64Folder(), "") << name;
        EXPECT_EQ(qvp::settingValue("Paths", "VOV32", "default"), "default") << name;
    }
}
