// Install-path look-ups. The tools keep these in environment variables and in one settings file.
//
// The settings file is a private-profile INI file named by the environment variable QV_SETTINGS,
// by default $HOME/.config/qvsuite/settings.ini. Keys in section [Paths]:
//   BST64          folder of the 64-bit tools (the environment variable BST64 wins)
//   VOV32          folder of the 32-bit tools (the environment variable VOV32 wins)
//   InstallFolder  the suite's install folder (default: the folder above the running program's)
// Other components keep their own sections in the same file through settingValue()/writeSetting().
#pragma once

#include <string>
#include <string_view>

namespace qvp {

// The value of an environment variable; empty when unset.
std::string environmentValue(const char* name);

// The settings file in use (QV_SETTINGS, else $HOME/.config/qvsuite/settings.ini).
std::string settingsFilePath();

// A value of the settings file; defaultValue when the file, section or key is missing.
std::string settingValue(std::string_view section, std::string_view key, std::string_view defaultValue = {});

// Writes a value into the settings file, creating the file and its folders when needed.
bool writeSetting(std::string_view section, std::string_view key, std::string_view value);

// BST64 / VOV32 folders: the environment variable, else [Paths] of the settings file, else empty.
std::string bst64Folder();
std::string vov32Folder();

// [Paths] InstallFolder of the settings file, else the folder above the running program's folder.
std::string installFolder();

// The folder for temporary files: TEMP, else TMPDIR, else /tmp.
std::string tempFolder();

} // namespace qvp
