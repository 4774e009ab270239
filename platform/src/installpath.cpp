/*
 * Works out where the suite's settings, folders and temporary files are, from environment
 * variables and an INI settings file. Each call to settingValue finds and loads the settings file
 * again, so no value is cached here. writeSetting picks its file through the same
 * settingsFilePath, so reads and writes follow QV_SETTINGS alike.
 */
#include <qvplatform/installpath.h>

#include <qvplatform/ini.h>
#include <qvplatform/paths.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <system_error>

namespace qvp {
namespace {

constexpr std::string_view kPathsSection = "Paths";

// HOME wins over the password database; the result is empty when neither names a folder.
std::string homeFolder()
{
    std::string home = environmentValue("HOME");
    if (!home.empty())
        return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string environmentOrSetting(const char* variable, std::string_view key)
{
    std::string value = environmentValue(variable);
    // A variable that is set but empty counts as not set and falls through to the settings file.
    return value.empty() ? settingValue(kPathsSection, key) : value;
}

} // namespace

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string settingsFilePath()
{
    std::string file = environmentValue("QV_SETTINGS");
    if (!file.empty())
        return file;
    // Without a home folder joinPath gets an empty base, and the result is the relative
    // .config/qvsuite/settings.ini.
    return joinPath(homeFolder(), ".config/qvsuite/settings.ini");
}

std::string settingValue(std::string_view section, std::string_view key, std::string_view defaultValue)
{
    const std::string file = settingsFilePath();
    IniFile settings;
    if (!settings.load(file)) {
        // A name that leads to something other than a file (a FIFO, a device) or a file too large
        // to be settings is said once and not read; a missing file only means no settings.
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0) {
            // One flag serves the whole process, so later failed loads stay silent even if
            // QV_SETTINGS names another file by then.
            static std::once_flag said;
            std::call_once(said, [&] {
                std::fprintf(stderr, "Warning: the settings file is not read: %s\n", settings.errorText().c_str());
            });
        }
    }
    return settings.value(section, key, defaultValue);
}

bool writeSetting(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string file = settingsFilePath();
    const std::string folder = folderOf(file);
    if (!folder.empty()) {
        // A folder that cannot be created is not reported by itself; the result comes from
        // writeProfileString alone.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    return writeProfileString(file, section, key, value);
}

std::string bst64Folder() { return environmentOrSetting("BST64", "BST64"); }

std::string vov32Folder() { return environmentOrSetting("VOV32", "VOV32"); }

std::string installFolder()
{
    std::string folder = settingValue(kPathsSection, "InstallFolder");
    // Without the setting the install is the parent of the program's folder: /opt/qv/bin/tool
    // gives /opt/qv.
    return folder.empty() ? folderOf(programFolder()) : folder;
}

std::string tempFolder()
{
    for (const char* variable : {"TEMP", "TMPDIR"}) {
        std::string folder = environmentValue(variable);
        if (!folder.empty())
            return folder;
    }
    return "/tmp";
}

} // namespace qvp
