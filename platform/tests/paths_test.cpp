/*
 * Pins down how the path functions clean, split and join text, and how a running program and a
 * loaded library are traced back to their files. The first two tests are tables of plain strings
 * and need none of those paths to exist. The last one depends on the build: QVP_BESIDE_LIB must
 * lie in the program's own folder, and QVP_SIBLING_LIB must be loadable.
 */
#include <qvplatform/library.h>
#include <qvplatform/paths.h>

#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
    const char* path;
    const char* normalized;
    const char* base;
    const char* stem;
    const char* extension;
    // Empty for a bare name but "/" for an entry right under the root, so the two stay apart.
    const char* folder;
};

TEST(PathsTest, SplitsPathsWithEitherSeparator)
{
    // Only the last dot splits off an extension, and a leading dot never does: ".bashrc" is all
    // stem, while ".config.ini" gives ".config" and "ini".
    const PathCase cases[] = {
        {"a/b/c.txt", "a/b/c.txt", "c.txt", "c", "txt", "a/b"},
        {"a\\b\\c.txt", "a/b/c.txt", "c.txt", "c", "txt", "a/b"},
        {"boards\\\\x//y.BSD", "boards/x/y.BSD", "y.BSD", "y", "BSD", "boards/x"},
        {"/top/file", "/top/file", "file", "file", "", "/top"},
        {"/c.txt", "/c.txt", "c.txt", "c", "txt", "/"},
        {"c.txt", "c.txt", "c.txt", "c", "txt", ""},
        {"dir/sub/", "dir/sub", "sub", "sub", "", "dir"},
        {"/", "/", "", "", "", "/"},
        {"", "", "", "", "", ""},
        {"a/archive.tar.gz", "a/archive.tar.gz", "archive.tar.gz", "archive.tar", "gz", "a"},
        {"home/.bashrc", "home/.bashrc", ".bashrc", ".bashrc", "", "home"},
        {"home/.config.ini", "home/.config.ini", ".config.ini", ".config", "ini", "home"},
        {"x/name.", "x/name.", "name.", "name", "", "x"},
        {"x/..", "x/..", "..", "..", "", "x"},
        {"./tool", "./tool", "tool", "tool", "", "."},
        {"dir.d/noext", "dir.d/noext", "noext", "noext", "", "dir.d"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(qvp::normalizePath(c.path), c.normalized);
        EXPECT_EQ(qvp::baseName(c.path), c.base);
        EXPECT_EQ(qvp::stem(c.path), c.stem);
        EXPECT_EQ(qvp::extension(c.path), c.extension);
        EXPECT_EQ(qvp::folderOf(c.path), c.folder);
    }
}

TEST(PathsTest, JoinsAndTellsAbsolutePaths)
{
    // An absolute second part replaces the folder, and a leading backslash counts as absolute, so
    // "a\" with "\b" gives "/b" and not "a/b".
    struct Case {
        const char* folder;
        const char* path;
        const char* joined;
    } const cases[] = {
        {"a", "b/c", "a/b/c"},
        {"a/", "b", "a/b"},
        {"a\\", "\\b", "/b"},
        {"a", "/abs", "/abs"},
        {"", "b\\c", "b/c"},
        {"a\\b", "", "a/b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvp::joinPath(c.folder, c.path), c.joined) << c.folder << " + " << c.path;

    EXPECT_TRUE(qvp::isAbsolutePath("/x"));
    EXPECT_TRUE(qvp::isAbsolutePath("\\x"));
    EXPECT_FALSE(qvp::isAbsolutePath("x/y"));
    // A drive letter does not make a path absolute; a leading separator does.
    EXPECT_FALSE(qvp::isAbsolutePath("C:\\x"));
    EXPECT_FALSE(qvp::isAbsolutePath(""));
}

TEST(PathsTest, FindsTheProgramAndTheModuleOfAnAddress)
{
    EXPECT_EQ(qvp::programFolder(), qvp::folderOf(QVP_BESIDE_LIB));
    EXPECT_EQ(qvp::baseName(qvp::programPath()), "qvplatform_test");

    qvp::Library library;
    ASSERT_TRUE(library.load(QVP_SIBLING_LIB)) << library.errorText();
    const void* inLibrary = library.resolve("qvp_test_sibling_value");
    ASSERT_NE(inLibrary, nullptr);
    EXPECT_EQ(qvp::modulePath(inLibrary), QVP_SIBLING_LIB);

    // Static storage puts the object in the program's own image; a local on the stack would belong
    // to no module.
    static const int inProgram = 0;
    EXPECT_EQ(qvp::modulePath(&inProgram), qvp::programPath());
    EXPECT_EQ(qvp::modulePath(nullptr), "");
}

} // namespace
