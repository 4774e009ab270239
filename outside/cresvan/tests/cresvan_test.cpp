// The data reference of YOSTREL files and the family data through the library's entry points.
#include <cresvan/cresvan.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class CresvanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name go into the path so that test processes running side by side
        // cannot overwrite each other's files. Within one process the test name is enough, because
        // names are unique in a fixture.
        dir = std::filesystem::temp_directory_path() /
              ("cresvan_test_" + std::to_string(::getpid()) + "_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Returns the full path of the file it wrote, ready for the library. A second write to the
    // same name replaces the text, which the loops over bad inputs rely on.
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = (dir / name).string();
        // The temporary stream is flushed and closed at the end of this statement, so the library
        // finds the whole text on disk.
        std::ofstream(path) << text;
        return path;
    }
    // The entry point fills caller-owned buffers through pointers to pointers, so this wrapper
    // supplies both and hands the contents back as strings. key and data are overwritten even when
    // the call fails.
    int call(const std::string& yostrel, const std::string& jrf, std::string& key, std::string& data)
    {
        char keyBuffer[CRESVAN_TEXT_SIZE] = {};
        char dataBuffer[CRESVAN_TEXT_SIZE] = {};
        char* k = keyBuffer;
        char* d = dataBuffer;
        const int result = Cresvan_GetDataReference(yostrel.c_str(), jrf.c_str(), &k, &d);
        key = keyBuffer;
        data = dataBuffer;
        return result;
    }
    std::filesystem::path dir;
};

// A relative DATA name is resolved against the directory of the YOSTREL file: a.svf becomes
// dir/a.svf. A JRF line for the same key replaces it.
TEST_F(CresvanTest, ReferenceAndDataFile)
{
    const std::string yostrel = write("a.yostrel", "# program\nYOSTREL\nREFERENCE \"SVF Data\"\nDATA a.svf\n");
    std::string key, data;
    // Without a JRF line the default, beside the YOSTREL file.
    ASSERT_EQ(call(yostrel, (dir / "missing.jrf").string(), key, data), 0);
    EXPECT_EQ(key, "SVF Data");
    EXPECT_EQ(data, (dir / "a.svf").string());
    // The JRF line of the key (case ignored) wins; an absolute value stays.
    const std::string jrf = write("a.jrf", "\"other\"=\"x.svf\"\n\"svf data\" = \"/data/b.svf\"\n");
    ASSERT_EQ(call(yostrel, jrf, key, data), 0);
    EXPECT_EQ(data, "/data/b.svf");
    // The lines may stand behind the '!' of a pattern body's comments.
    const std::string body = write("p.yostrel", "! YOSTREL\n! REFERENCE \"JEDEC File\"\n!DATA p.jed\nACTION e\n");
    // An empty JRF path is accepted like a missing JRF file: the default beside the YOSTREL file
    // applies.
    ASSERT_EQ(call(body, "", key, data), 0);
    EXPECT_EQ(key, "JEDEC File");
    EXPECT_EQ(data, (dir / "p.jed").string());
}

// Each file breaks one requirement and leaves the rest intact, so a wrong result can be traced to
// that requirement.
TEST_F(CresvanTest, Failures)
{
    std::string key = "k", data = "d";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"no header", "REFERENCE r\nDATA a.svf\n"},
        {"no reference", "YOSTREL\nDATA a.svf\n"},
        {"no data", "YOSTREL\nREFERENCE r\n"},
        {"too long", "YOSTREL\nREFERENCE r\nDATA /" + std::string(300, 'x') + "\n"},
    };
    for (const auto& c : cases)
        EXPECT_NE(call(write("f.yostrel", c.text), "", key, data), 0) << c.name;
    EXPECT_NE(call((dir / "missing.yostrel").string(), "", key, data), 0);
    EXPECT_NE(Cresvan_GetDataReference(nullptr, nullptr, nullptr, nullptr), 0);
}

// ---- family data ------------------------------------------------------------------------------

std::vector<std::string> names(const char** list)
{
    // The list ends with a null pointer, so an empty list gives an empty vector; the list pointer
    // itself must not be null.
    std::vector<std::string> out;
    for (; *list; ++list)
        out.push_back(*list);
    return out;
}

// Flattens each record to name=value/flags with the flags in decimal, so that whole lists compare
// in one line: Blank Check, b and 0x0F become Blank Check=b/15. The list ends at the record whose
// name is null.
std::vector<std::string> procedures(const CresvanProcedure* list)
{
    std::vector<std::string> out;
    for (; list->name; ++list)
        out.push_back(std::string(list->name) + "=" + list->value + "/" + std::to_string(list->flags));
    return out;
}

using Names = std::vector<std::string>;

// Erase is declared twice and has procedures on both sides of another action's. It is expected
// once, at its first place, with both procedures in file order.
TEST_F(CresvanTest, Family11FromTheSvfDataFile)
{
    // Both comment forms, quoted and bare words, hex flags, CR LF; other lines (and other comments)
    // are the SVF file's own.
    const std::string svf = write("a.svf", "// a comment\r\n"
                                           "! CRESVAN ACTION \"Execute SVF\"\r\n"
                                           "//CRESVAN ACTION Erase\r\n"
                                           "! CRESVAN PROCEDURE Erase \"Blank Check\" b 0x0F\r\n"
                                           "SIR 8 TDI (01);\r\n"
                                           "! CRESVAN PROCEDURE \"Execute SVF\" Run \"\" 4\r\n"
                                           "! CRESVAN ACTION Erase\r\n"
                                           "! CRESVAN PROCEDURE Erase Verify v 2\r\n"
                                           "! CRESVAN ACTION Idle\r\n");
    const char** actions = nullptr;
    ASSERT_EQ(Cresvan_fam11Actions(svf.c_str(), &actions), 0);
    EXPECT_EQ(names(actions), Names({"Execute SVF", "Erase", "Idle"}));
    const CresvanProcedure* list = nullptr;
    ASSERT_EQ(Cresvan_fam11ActionProcedures(svf.c_str(), "Erase", &list), 0);
    // The later calls overwrite list, so this copy keeps the first answer for the check at the
    // end.
    const CresvanProcedure* erase = list;
    EXPECT_EQ(procedures(list), Names({"Blank Check=b/15", "Verify=v/2"}));
    ASSERT_EQ(Cresvan_fam11ActionProcedures(svf.c_str(), "Execute SVF", &list), 0);
    EXPECT_EQ(procedures(list), Names({"Run=/4"}));
    // An action without procedures is a success with an empty list, unlike an unknown action.
    ASSERT_EQ(Cresvan_fam11ActionProcedures(svf.c_str(), "Idle", &list), 0);
    EXPECT_TRUE(procedures(list).empty());
    // Earlier answers stay readable while the library is loaded.
    EXPECT_EQ(names(actions), Names({"Execute SVF", "Erase", "Idle"}));
    EXPECT_EQ(procedures(erase), Names({"Blank Check=b/15", "Verify=v/2"}));

    // A plain SVF file offers no actions.
    ASSERT_EQ(Cresvan_fam11Actions(QV_SHARED_DATA_DIR "/svf/hackrf_jellybean_xc2c64a_sgpio_if_passthrough.svf", &actions), 0);
    EXPECT_EQ(actions[0], nullptr);
}

// Each failing call must return nonzero and leave the out-pointer as it was; the two null checks
// at the end cover all the calls before them.
TEST_F(CresvanTest, Family11Failures)
{
    const std::string svf = write("a.svf", "! CRESVAN ACTION Erase\n");
    const char** actions = nullptr;
    const CresvanProcedure* list = nullptr;
    EXPECT_NE(Cresvan_fam11ActionProcedures(svf.c_str(), "Program", &list), 0); // unknown action
    EXPECT_NE(Cresvan_fam11Actions((dir / "missing.svf").c_str(), &actions), 0);
    EXPECT_NE(Cresvan_fam11ActionProcedures((dir / "missing.svf").c_str(), "Erase", &list), 0);
    EXPECT_NE(Cresvan_fam11Actions(nullptr, &actions), 0);
    EXPECT_NE(Cresvan_fam11Actions(svf.c_str(), nullptr), 0);
    EXPECT_NE(Cresvan_fam11ActionProcedures(svf.c_str(), nullptr, &list), 0);
    // Each line breaks the grammar in one way: no flags, trailing text after the number, a number
    // beyond 32 bits, no action name, an open quote, a word too many and an unknown keyword.
    for (const char* line : {"! CRESVAN PROCEDURE Erase Verify v", "! CRESVAN PROCEDURE Erase Verify v 2x",
                             "! CRESVAN PROCEDURE Erase Verify v 99999999999", "! CRESVAN ACTION",
                             "! CRESVAN ACTION \"unclosed", "! CRESVAN ACTION a b", "! CRESVAN OPTION x"}) {
        // The valid first line shows that one bad CRESVAN line spoils the whole file, even when an
        // action was already found.
        const std::string bad = write("bad.svf", std::string("! CRESVAN ACTION Erase\n") + line + "\n");
        EXPECT_NE(Cresvan_fam11Actions(bad.c_str(), &actions), 0) << line;
    }
    EXPECT_EQ(actions, nullptr);
    EXPECT_EQ(list, nullptr);
}

TEST_F(CresvanTest, FamilyTable)
{
    // Every family of the table offers actions, the procedures of each of its actions, and options.
    const struct {
        const char* id;
        std::size_t actions, options;
    } families[] = {{"5", 2, 0}, {"04", 4, 2}, {"10", 3, 1}, {"13", 1, 0}, {"20", 4, 2}, {"21", 4, 2}, {"30", 5, 3}, {"31", 2, 0}};
    for (const auto& f : families) {
        SCOPED_TRACE(f.id);
        const char** actions = nullptr;
        // ASSERT ends the test here because names() would otherwise read through a null pointer.
        ASSERT_EQ(Cresvan_familyActions(f.id, &actions), 0);
        const Names list = names(actions);
        EXPECT_EQ(list.size(), f.actions);
        for (const std::string& action : list) {
            const CresvanProcedure* procs = nullptr;
            ASSERT_EQ(Cresvan_familyActionProcedures(f.id, action.c_str(), &procs), 0) << action;
            EXPECT_FALSE(procedures(procs).empty()) << action;
        }
        const CresvanOption* options = nullptr;
        ASSERT_EQ(Cresvan_familyProgramOptions(f.id, &options), 0);
        std::size_t count = 0;
        for (; options[count].name; ++count)
            EXPECT_NE(options[count].value, nullptr);
        EXPECT_EQ(count, f.options);
    }
    const CresvanProcedure* procs = nullptr;
    // The full list of one action pins names, values, flags and order, which the counts above do
    // not.
    ASSERT_EQ(Cresvan_familyActionProcedures("30", "Program", &procs), 0);
    EXPECT_EQ(procedures(procs), Names({"Erase=e/4", "Blank Check=b/2", "Program=p/4", "Verify=v/2",
                                        "Write Protect=w/1", "Read Protect=s/1"}));

    // Unknown families (11 comes from its data file only) and actions.
    const char** actions = nullptr;
    const CresvanOption* options = nullptr;
    // 3 and 300 stand around the known id 30, so a match by prefix would show here.
    for (const char* id : {"11", "", "3", "300"}) {
        EXPECT_NE(Cresvan_familyActions(id, &actions), 0) << id;
        EXPECT_NE(Cresvan_familyProgramOptions(id, &options), 0) << id;
        EXPECT_NE(Cresvan_familyActionProcedures(id, "Program", &procs), 0) << id;
    }
    EXPECT_NE(Cresvan_familyActionProcedures("30", "program", &procs), 0);
    EXPECT_NE(Cresvan_familyActions(nullptr, &actions), 0);
    EXPECT_NE(Cresvan_familyProgramOptions("30", nullptr), 0);
}

TEST(CresvanExports, TheLibraryAndItsBuildWithoutEntryPoints)
{
    const char* entries[] = {"Cresvan_GetDataReference", "Cresvan_fam11Actions", "Cresvan_fam11ActionProcedures",
                             "Cresvan_familyProgramOptions", "Cresvan_familyActions", "Cresvan_familyActionProcedures"};
    // RTLD_LOCAL keeps the symbols of the two libraries out of the global scope, so neither can
    // satisfy a lookup meant for the other.
    void* full = dlopen(QV_BINARY_DIR "/lib/libcresvan.so", RTLD_NOW | RTLD_LOCAL);
    // A null handle must not reach dlsym, which on Linux takes it as a search of the default scope
    // and could find the names elsewhere.
    ASSERT_NE(full, nullptr) << dlerror();
    void* none = dlopen(QV_BINARY_DIR "/lib/cresvan_noentry/libcresvan.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(none, nullptr) << dlerror();
    for (const char* entry : entries) {
        EXPECT_NE(dlsym(full, entry), nullptr) << entry;
        EXPECT_EQ(dlsym(none, entry), nullptr) << entry;
    }
    dlclose(none);
    dlclose(full);
}

} // namespace
