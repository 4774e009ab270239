/*
 * Checks how libraries are named, found, loaded and handed over. Small test libraries, whose paths
 * come from the build as QVP_ macros, are loaded from different places, and fileName tells which
 * copy was taken. The search order is tested with copies in temporary folders and with BST64,
 * VOV32 and the current folder changed for each case. Failures must leave the object unloaded and
 * name the file in errorText.
 */
#include <qvplatform/library.h>
#include <qvplatform/paths.h>

#include "testsupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using qvptest::ScopedCwd;
using qvptest::ScopedEnv;
using qvptest::TempDir;

TEST(LibraryTest, FileNamesOnThisPlatform)
{
    // A library name loses ".dll" in any case and gains "lib" and ".so", but keeps ".exe":
    // "bsxrun.exe" becomes "libbsxrun.exe.so". A program name loses only ".exe". Names that
    // already carry ".so", with or without a version number, and names with a folder stay as they
    // are.
    struct Case {
        const char* name;
        const char* library;
        const char* program;
    } const cases[] = {
        {"rostrel_64", "librostrel_64.so", "rostrel_64"},
        {"delvik.dll", "libdelvik.so", "delvik.dll"},
        {"Delvik.DLL", "libDelvik.so", "Delvik.DLL"},
        {"bsxrun.exe", "libbsxrun.exe.so", "bsxrun"},
        {"BSXRUN.EXE", "libBSXRUN.EXE.so", "BSXRUN"},
        {"libready.so", "libready.so", "libready.so"},
        {"libready.so.2", "libready.so.2", "libready.so.2"},
        {"dir/given", "dir/given", "dir/given"},
        {"dir.exe/given.exe", "dir.exe/given.exe", "dir.exe/given.exe"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvp::libraryFileName(c.name), c.library) << c.name;
        EXPECT_EQ(qvp::programFileName(c.name), c.program) << c.name;
    }
}

TEST(LibraryTest, MissingLibraryFailsCleanlyAndNamesTheFile)
{
    // Cleared so that folders set in the caller's environment take no part in the search.
    ScopedEnv bst("BST64", std::nullopt);
    ScopedEnv vov("VOV32", std::nullopt);
    qvp::Library library;
    EXPECT_FALSE(library.load("qvp_no_such_library"));
    EXPECT_FALSE(library.isLoaded());
    // The message must give the file name that was searched for, not the shorter name passed to
    // load.
    EXPECT_NE(library.errorText().find("'libqvp_no_such_library.so'"), std::string::npos) << library.errorText();
    EXPECT_EQ(library.fileName(), "");
    // Resolving without a loaded library gives null.
    EXPECT_EQ(library.resolve("anything"), nullptr);
}

TEST(LibraryTest, ResolvesFunctionsAndNamesAMissingOne)
{
    qvp::Library library;
    ASSERT_TRUE(library.load("qvp_test_beside")) << library.errorText();
    auto answer = library.resolveFunction<int (*)()>("qvp_test_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);

    // A failed lookup gives null, and the message names both the function and the library, so the
    // reader knows where it was missing.
    EXPECT_EQ(library.resolve("qvp_no_such_function"), nullptr);
    EXPECT_NE(library.errorText().find("'qvp_no_such_function'"), std::string::npos) << library.errorText();
    EXPECT_NE(library.errorText().find("libqvp_test_beside.so"), std::string::npos) << library.errorText();
}

// Where a library is found: beside the program, then BST64, then VOV32, never the current folder.
TEST(LibraryTest, SearchOrderNeverIncludesTheCurrentFolder)
{
    // The place whose copy must win; Nowhere means that the load has to fail.
    enum class Place { Program, Bst64, Vov32, Nowhere };
    struct Case {
        const char* what;
        const char* name;     // library to load
        const char* source;   // file copied into the places below
        bool inBst64;
        bool inVov32;
        bool inCwd;
        bool bst64Relative;   // BST64 names a folder relative to the current folder
        Place expected;
    } const cases[] = {
        {"only in the current folder", "qvp_test_sibling", QVP_SIBLING_LIB, false, false, true, false, Place::Nowhere},
        {"BST64 before VOV32", "qvp_test_sibling", QVP_SIBLING_LIB, true, true, true, false, Place::Bst64},
        {"VOV32 when BST64 lacks it", "qvp_test_sibling", QVP_SIBLING_LIB, false, true, false, false, Place::Vov32},
        {"relative BST64 ignored", "qvp_test_sibling", QVP_SIBLING_LIB, true, false, false, true, Place::Nowhere},
        {"program folder before BST64", "qvp_test_beside", QVP_BESIDE_LIB, true, true, true, false, Place::Program},
        {"program folder with nothing set", "qvp_test_beside", QVP_BESIDE_LIB, false, false, false, false,
         Place::Program},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        const std::string cwd = temp.folder("cwd");
        // In the relative case the folder lies inside the current one, so "rel" would lead to a
        // real copy if relative values were followed. The load must still fail.
        const std::string bst = c.bst64Relative ? temp.folder("cwd/rel") : temp.folder("bst64");
        const std::string vov = temp.folder("vov32");
        const std::string file = qvp::libraryFileName(c.name);
        if (c.inBst64)
            qvptest::copyFile(c.source, bst + "/" + file);
        if (c.inVov32)
            qvptest::copyFile(c.source, vov + "/" + file);
        if (c.inCwd)
            qvptest::copyFile(c.source, cwd + "/" + file);
        // Declared after temp, so this guard and the environment guards are destroyed before the
        // temporary folder.
        ScopedCwd inCwd(cwd);
        ScopedEnv bstEnv("BST64", c.bst64Relative ? std::string("rel") : bst);
        ScopedEnv vovEnv("VOV32", vov);

        qvp::Library library;
        const bool loaded = library.load(c.name);
        // The copies have identical contents, so only the full path in fileName shows which place
        // was used.
        switch (c.expected) {
        case Place::Nowhere:
            EXPECT_FALSE(loaded) << library.fileName();
            // The closing quote directly after the name makes sure that the bare file name is
            // reported.
            EXPECT_NE(library.errorText().find("'" + file + "'"), std::string::npos) << library.errorText();
            break;
        case Place::Program:
            ASSERT_TRUE(loaded) << library.errorText();
            EXPECT_EQ(library.fileName(), QVP_BESIDE_LIB);
            break;
        case Place::Bst64:
            ASSERT_TRUE(loaded) << library.errorText();
            EXPECT_EQ(library.fileName(), bst + "/" + file);
            break;
        case Place::Vov32:
            ASSERT_TRUE(loaded) << library.errorText();
            EXPECT_EQ(library.fileName(), vov + "/" + file);
            break;
        }
    }
}

TEST(LibraryTest, LooksBesideTheLoadingLibrary)
{
    ScopedEnv bst("BST64", std::nullopt);
    ScopedEnv vov("VOV32", std::nullopt);
    // Not beside this program ...
    EXPECT_FALSE(qvp::Library().load("qvp_test_sibling"));

    // Has to stay loaded while loadSibling is in use, because that function's code lies inside it.
    qvp::Library elsewhere;
    ASSERT_TRUE(elsewhere.load(QVP_ELSEWHERE_LIB)) << elsewhere.errorText();
    auto loadSibling = elsewhere.resolveFunction<int (*)()>("qvp_test_load_sibling");
    ASSERT_NE(loadSibling, nullptr);
    // ... but beside the library that loads it, through its own copy of the loader ...
    EXPECT_EQ(loadSibling(), 7);
    // ... and beside the module whose address the caller gives.
    qvp::Library sibling;
    // The function's address lies in the library loaded from elsewhere, so the search starts in
    // that library's folder. The same name failed at the top of this test, when no address was
    // given.
    ASSERT_TRUE(sibling.load("qvp_test_sibling", reinterpret_cast<const void*>(loadSibling))) << sibling.errorText();
    EXPECT_EQ(sibling.fileName(), QVP_SIBLING_LIB);
}

TEST(LibraryTest, NamesThatAreFilesOrPaths)
{
    ScopedEnv bst("BST64", std::nullopt);
    // A bare file name goes through the search and is found beside the program; a full path is
    // loaded as given.
    struct Case {
        std::string name;
        std::string expectedFile;
    } const cases[] = {
        {"libqvp_test_beside.so", QVP_BESIDE_LIB},
        {QVP_SIBLING_LIB, QVP_SIBLING_LIB},
    };
    for (const Case& c : cases) {
        qvp::Library library;
        ASSERT_TRUE(library.load(c.name)) << library.errorText();
        EXPECT_EQ(library.fileName(), c.expectedFile);
    }
}

TEST(LibraryTest, BrokenLibraryFileFailsCleanly)
{
    TempDir temp;
    // The literal is split because "\x7fE" would be read as one longer hex escape. The length of
    // 19 is the first byte plus the 18 characters after it.
    qvptest::writeFile(temp.file("libqvp_broken.so"), std::string("\x7f" "ELF but not really", 19));
    // Puts the file on the search path, so that the load fails on its contents and not because it
    // was not found.
    ScopedEnv bst("BST64", temp.path());
    qvp::Library library;
    EXPECT_FALSE(library.load("qvp_broken"));
    EXPECT_FALSE(library.isLoaded());
    EXPECT_NE(library.errorText().find("'libqvp_broken.so'"), std::string::npos) << library.errorText();
}

TEST(LibraryTest, MovingKeepsOneOwner)
{
    qvp::Library first;
    ASSERT_TRUE(first.load("qvp_test_beside"));
    // After the move only second owns the library, so destroying first must not unload it.
    qvp::Library second(std::move(first));
    EXPECT_FALSE(first.isLoaded());
    qvp::Library third;
    ASSERT_TRUE(third.load(QVP_SIBLING_LIB));
    third = std::move(second); // unloads the sibling, takes over the other
    // Calling into the library shows that it is still loaded after two moves.
    auto answer = third.resolveFunction<int (*)()>("qvp_test_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(third.fileName(), QVP_BESIDE_LIB);
}

} // namespace

// Programs sit in bin/ (test programs in a folder of their own) and the suite's libraries in the
// lib/ folder beside it: that folder comes right after the program's own.
TEST(LibraryTest, LibFolderBesideTheProgramsFolderIsSearchedSecond)
{
    const std::vector<std::string> folders = qvp::suiteSearchFolders();
    // Stops the test here if the list is too short, since the next lines read the first two
    // entries.
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(folders[0], qvp::programFolder());
    // For a program in "/s/bin" the second folder is "/s/lib": up one level, then down into "lib".
    EXPECT_EQ(folders[1], qvp::normalizePath(qvp::joinPath(qvp::folderOf(qvp::programFolder()), "lib")));
}
