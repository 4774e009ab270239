// File version texts. A library or program carries its version as a marker placed by
// QV_FILE_VERSION(a, b, c, d) in one of its source files:
//
//     #include <qvplatform/fileversion.h>
//     QV_FILE_VERSION(3, 1, 4, 15)
//
// which puts "QVFILEVERSION=3.1.4.15" into the section .qv_fileversion of the file.
// fileVersionText() finds the marker in any file (the first valid one counts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#define QV_FILE_VERSION_TEXT_(x) #x
#define QV_FILE_VERSION_TEXT(x) QV_FILE_VERSION_TEXT_(x)

#if defined(__has_attribute)
#if __has_attribute(retain)
#define QV_FILE_VERSION_RETAIN_ __attribute__((retain))
#endif
#endif
#ifndef QV_FILE_VERSION_RETAIN_
#define QV_FILE_VERSION_RETAIN_
#endif

// Each part is a number from 0 to 65535 (it may be a macro that expands to one).
#define QV_FILE_VERSION(a, b, c, d)                                                                              \
    [[maybe_unused]] __attribute__((used, section(".qv_fileversion"))) QV_FILE_VERSION_RETAIN_ static const char  \
        qv_file_version_marker_[] = "QVFILEVERSION=" QV_FILE_VERSION_TEXT(a) "." QV_FILE_VERSION_TEXT(           \
            b) "." QV_FILE_VERSION_TEXT(c) "." QV_FILE_VERSION_TEXT(d);

namespace qvp {

// "a.b.c.d" of the file's marker; "" when the file has none or cannot be read.
std::string fileVersionText(const std::string& path);

// The version packed as a<<48 | b<<32 | c<<16 | d; 0 when the file has none.
std::uint64_t fileVersionNumber(const std::string& path);

// "a.b.c.d" (four numbers of 0..65535) to the packed form; nullopt when the text is not one.
std::optional<std::uint64_t> parseFileVersion(std::string_view text);

// The packed form to "a.b.c.d".
std::string formatFileVersion(std::uint64_t version);

} // namespace qvp
