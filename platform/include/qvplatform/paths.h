// Path helpers. Paths read from stored files may use '\\' or '/' as separators; every path these
// helpers return uses '/'. There are no drive letters on this platform.
#pragma once

#include <string>
#include <string_view>

namespace qvp {

// Separators become '/', runs of separators become one, a trailing separator is dropped ("/" stays).
// "." and ".." components are kept as they are.
std::string normalizePath(std::string_view path);

// The last component with its extension: "a\\b\\c.txt" -> "c.txt"; "/" -> "".
std::string baseName(std::string_view path);

// The last component without its last extension: "a/c.tar.gz" -> "c.tar"; ".bashrc" -> ".bashrc".
std::string stem(std::string_view path);

// The last extension without its dot: "c.txt" -> "txt", "c" -> "", ".bashrc" -> "",
// ".config.ini" -> "ini", "name." -> "".
std::string extension(std::string_view path);

// The parent folder: "a/b/c.txt" -> "a/b", "c.txt" -> "", "/c.txt" -> "/".
std::string folderOf(std::string_view path);

// "a" + "b/c" -> "a/b/c"; an absolute second part is returned alone; an empty part is skipped.
std::string joinPath(std::string_view folder, std::string_view path);

// True for paths that start with a separator.
bool isAbsolutePath(std::string_view path);

// The current folder. When it was removed (getcwd() fails while the process still stands in it),
// its former name as the shell gave it ($PWD, when that names no other folder that is there) or as
// the system keeps it (/proc/self/cwd, without its " (deleted)"), and *removed is set; empty when
// nothing tells it.
std::string currentFolder(bool* removed = nullptr);

// The running program's file and folder (from /proc/self/exe); empty when they cannot be read.
std::string programPath();
std::string programFolder();

// The file and folder of the module (shared library or program) that contains the code or data at
// the given address; empty when the address is in no loaded module.
std::string modulePath(const void* address);
std::string moduleFolder(const void* address);

} // namespace qvp
