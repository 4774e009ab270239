/*
 * Checks how a four-part version is found in a file's bytes and turned into text or a 64-bit
 * number. Built libraries and this program serve as real inputs, while blobs written to a
 * temporary folder put a marker at chosen offsets or in malformed shapes. The last test takes
 * parsing and formatting alone, without a file.
 */
#include <qvplatform/fileversion.h>
#include <qvplatform/paths.h>

#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

using qvptest::TempDir;

TEST(FileVersionTest, ReadsTheVersionABuiltLibraryCarries)
{
    EXPECT_EQ(qvp::fileVersionText(QVP_BESIDE_LIB), "3.1.4.15");
    EXPECT_EQ(qvp::fileVersionNumber(QVP_BESIDE_LIB), (3ull << 48) | (1ull << 32) | (4ull << 16) | 15ull);
}

TEST(FileVersionTest, FilesWithoutAVersionGiveNothing)
{
    // This program holds the scanner's own search text, but no version; a folder cannot be read.
    TempDir folder;
    for (const std::string& file : {qvp::programPath(), std::string(QVP_SIBLING_LIB), std::string("/nonexistent/x"),
                                    folder.path()}) {
        EXPECT_EQ(qvp::fileVersionText(file), "") << file;
        EXPECT_EQ(qvp::fileVersionNumber(file), 0u) << file;
    }
}

// Made at run time, so that this program itself carries no marker but the scanner's search text.
std::string marker(const std::string& version) { return std::string("QVFILE") + "VERSION=" + version; }
// Built by count, since a "\0" literal would convert to an empty string and leave the markers
// unended.
std::string nul(1, '\0');

TEST(FileVersionTest, FindsTheMarkerWhereverItLies)
{
    TempDir temp;
    // Around the sizes a reader is likely to read in, so a marker split between two reads is met.
    for (const std::size_t offset : {std::size_t(0), std::size_t(4090), std::size_t(16384 - 20), std::size_t(16384 - 3),
                                     std::size_t(16384), std::size_t(65536 - 20), std::size_t(65536 - 3),
                                     std::size_t(65536), std::size_t(131072 - 27), std::size_t(1 << 20)}) {
        const std::string file = temp.file("blob");
        // The filler is the marker's own first letter, so the search meets false starts right up
        // to it. Marker and version take 26 bytes: at 16384 - 20 the boundary falls after
        // "65535.", at 131072 - 27 right after the ending NUL.
        qvptest::writeFile(file, std::string(offset, 'Q') + marker("65535.0.7.12") + nul + std::string(10, '\0'));
        EXPECT_EQ(qvp::fileVersionText(file), "65535.0.7.12") << "at " << offset;
    }
}

TEST(FileVersionTest, SkipsInvalidMarkers)
{
    // A rejected marker must not end the search: the nested case is found only if it resumes
    // inside the rejected text.
    struct Case {
        std::string bytes;
        const char* expected;
    } const cases[] = {
        {marker("1.2.3") + nul + marker("4.5.6.7") + nul, "4.5.6.7"},
        {marker("70000.1.1.1") + nul, ""},
        {marker("1.2.3.4.5") + nul, ""},
        {marker("1.2.3.4x") + nul, ""},
        {marker(marker("9.8.7.6")) + nul, "9.8.7.6"},
        {marker("1.2.3.4"), ""}, // not ended
    };
    TempDir temp;
    for (const Case& c : cases) {
        qvptest::writeFile(temp.file("blob"), c.bytes);
        EXPECT_EQ(qvp::fileVersionText(temp.file("blob")), c.expected) << c.bytes;
    }
}

TEST(FileVersionTest, ParsesAndFormatsVersionTexts)
{
    struct Case {
        const char* text;
        std::optional<std::uint64_t> packed;
    } const cases[] = {
        {"1.2.3.4", 0x0001000200030004ull},
        {"65535.65535.65535.65535", 0xFFFFFFFFFFFFFFFFull},
        {"0.0.0.0", 0ull},
        {"1.2.3", std::nullopt},
        {"1.2.3.65536", std::nullopt},
        {"1..2.3", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvp::parseFileVersion(c.text), c.packed) << c.text;
        if (c.packed) {
            EXPECT_EQ(qvp::formatFileVersion(*c.packed), c.text);
        }
    }
}

} // namespace
