// Entry points: contexts, files, appending, headers, FileIsVuru, VuruDestroy, and the exports of
// the shared library.
#include "vurutest.h"

#include <dlfcn.h>

using namespace vurutest;

namespace {

// Calls the functions under both spellings without a context. Those that return a status give 8,
// whereas FileIsVuru gives 0, which is also its answer for a file of another kind.
TEST(VuruEntryPoints, MissingContext)
{
    EXPECT_EQ(VuruInitialize(nullptr), 8);
    EXPECT_EQ(VuruParse(nullptr, fixture("full.vuru").c_str()), 8);
    // The file is a valid one, so the 0 can come only from the missing context.
    EXPECT_EQ(FileIsVuru(nullptr, fixture("full.vuru").c_str()), 0);
    EXPECT_EQ(VuruSetProgName(nullptr, "x"), 8);
    // There is no result to compare; the test is that the call returns.
    VuruDestroy(nullptr);
    EXPECT_EQ(vuru_initialize(nullptr), 8);
    EXPECT_EQ(vuru_parse(nullptr, "x"), 8);
    EXPECT_EQ(file_is_vuru(nullptr, "x"), 0);
}

// All these paths give 4 and leave the tree empty. The error text tells whether there was no
// usable name, no file, or no content.
TEST(VuruEntryPoints, FilesThatCannotBeParsed)
{
    Folder folder;
    const std::string empty = folder.write("empty.vuru", "");
    // Not empty as a file, but a comment and blank lines yield no word, so it is refused with the
    // same message as the empty one.
    const std::string blank = folder.write("blank.vuru", "  * only a comment\n\n");
    const std::string missing = (folder.path() / "missing.vuru").string();
    // The paths are plain pointers so that a null can be listed. They point into the strings
    // above, which therefore have to outlive the table.
    const struct {
        const char *path;
        std::string error;
    } cases[] = {
        {nullptr, "Unspecified DSH file name"},
        {"stdin", "Unspecified DSH file name"},
        {missing.c_str(), "Unable to open DSH file '" + missing + "'"},
        {empty.c_str(), "Not an VURU file '" + empty + "'"},
        {blank.c_str(), "Not an VURU file '" + blank + "'"},
    };
    // A fresh context per case keeps the errors apart, so the comparison below also proves that
    // each failure is reported once.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        Context context(3);
        EXPECT_EQ(VuruParse(&context, c.path), 4);
        EXPECT_EQ(context.errors(), std::vector<std::string>{c.error});
        EXPECT_TRUE(treeEmpty(VuruGetInfo()));
    }
}

TEST(VuruEntryPoints, ReadingStepAtVerbosityFour)
{
    Context context(4);
    ASSERT_EQ(VuruParse(&context, fixture("full.vuru").c_str()), 0);
    // Stops the test before index 0 is used on an empty list.
    ASSERT_FALSE(context.messages.empty());
    EXPECT_EQ(context.messages[0].kind, EngineMessage_Progress);
    EXPECT_EQ(context.messages[0].text, "Reading file '" + fixture("full.vuru") + "'");
    VuruDestroy(&context);
}

// Each block takes the reason of the header in force when it is parsed. Component X comes after r1
// and keeps it, although r2 later replaces the header in the tree; Y and Z come after r2.
TEST(VuruEntryPoints, SecondParseAppendsAndLaterHeaderReplaces)
{
    Folder folder;
    const std::string first = folder.write("first.vuru", "VURU\n"
                                                         "VURU_HEADER CREATION_LOG \"d\" \"a\" \"t\" \"r1\" END VURU_HEADER\n"
                                                         "COMPONENT X END COMPONENT\n"
                                                         "VURU_HEADER CREATION_LOG \"d\" \"a\" \"t\" \"r2\" END VURU_HEADER\n"
                                                         "BOARD Y PIN_FAMILY PF SETUP_TIME 1 END PIN_FAMILY END BOARD\n"
                                                         "COMPONENT Z END COMPONENT\n"
                                                         "END VURU\n");
    // This file has no header, so it shows whether the r2 of the first file leaks into W.
    const std::string second = folder.write("second.vuru", "VURU COMPONENT W END COMPONENT PIN_FAMILY Q HOLD_TIME 1 "
                                                           "END PIN_FAMILY END VURU\n");
    Context context(3);
    ASSERT_EQ(VuruInitialize(&context), 0);
    ASSERT_EQ(VuruParse(&context, first.c_str()), 0);
    // Fetched once and used after the second parse and after VuruDestroy as well: the tree stays
    // in place and just its contents change.
    VuruTree *tree = VuruGetInfo();
    EXPECT_EQ(text(tree->header->creationLog->reason), "r2");
    EXPECT_EQ(text(item<VuruComponent>(tree->components, 0)->reference), "r1");
    EXPECT_EQ(text(item<VuruBoard>(tree->boards, 0)->reference), "r2");
    EXPECT_EQ(text(item<VuruComponent>(tree->components, 1)->reference), "r2");

    // The reference is cleared at the start of each parse; the tree keeps growing.
    ASSERT_EQ(VuruParse(&context, second.c_str()), 0);
    // X and Z from the first file plus W from the second. The new entry goes to the end, so the
    // indexes read earlier remain valid.
    ASSERT_EQ(tree->components->count, 3);
    EXPECT_EQ(text(item<VuruComponent>(tree->components, 2)->name), "W");
    EXPECT_EQ(text(item<VuruComponent>(tree->components, 2)->reference), "(null)");
    // PF was defined inside board Y, yet it is kept in the list of the tree and not with the
    // board. It has index 0, which puts Q at index 1.
    ASSERT_EQ(tree->pinFamilies->count, 2);
    EXPECT_EQ(text(item<VuruPinFamily>(tree->pinFamilies, 1)->name), "Q");
    // The header itself stays in the tree; what the second parse cleared is the reference given to
    // new blocks.
    EXPECT_EQ(text(tree->header->creationLog->reason), "r2");

    // One call releases the blocks of both files.
    VuruDestroy(&context);
    EXPECT_TRUE(treeEmpty(tree));
    VuruDestroy(&context); // on an empty tree
    EXPECT_TRUE(treeEmpty(tree));
}

// The first word decides, in any mix of case and after comments. VURU in quotes is a string and
// not the word, and a VURU that comes second does not count.
TEST(VuruEntryPoints, FileIsVuru)
{
    Folder folder;
    const struct {
        const char *content;
        int32_t result;
    } cases[] = {
        {"vuru\nBOARD", 1},
        {"* comment\n  VuRu", 1},
        {"FLASH\n", 0},
        {"\"VURU\"", 0},
        {"", 0},
        {"BOARD VURU", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        Context context(3);
        EXPECT_EQ(FileIsVuru(&context, folder.write("f.vuru", c.content).c_str()), c.result);
        // Reads the file written by the line before, so the order of the two lines matters.
        EXPECT_EQ(file_is_vuru(&context, (folder.path() / "f.vuru").c_str()), c.result);
        // The function is a question, so a no is not an error and must not leave a message behind.
        EXPECT_TRUE(context.messages.empty());
    }
    Context context(3);
    // VuruParse reports an error for these same three kinds of path; here they are simply not VURU
    // files.
    EXPECT_EQ(FileIsVuru(&context, nullptr), 0);
    EXPECT_EQ(FileIsVuru(&context, "stdin"), 0);
    EXPECT_EQ(FileIsVuru(&context, (folder.path() / "missing").c_str()), 0);
    EXPECT_TRUE(context.messages.empty());
}

TEST(VuruEntryPoints, SyntaxErrorCountAndInitialize)
{
    // Set under one spelling and then under the other, to show that both reach the same kind of
    // counter access. The 3 that remains is also the start value for the parse below.
    VuruSetSyntaxErrors(7);
    EXPECT_EQ(VuruGetSyntaxErrors(), 7);
    vuru_set_syntax_errors(3);
    EXPECT_EQ(vuru_get_syntax_errors(), 3);
    Context context(3);
    ASSERT_EQ(VuruParse(&context, fixture("full.vuru").c_str()), 0);
    // A parse starts its own count, so the 3 set above is gone.
    EXPECT_EQ(VuruGetSyntaxErrors(), 0);
    // Copies just the pointers. VuruInitialize is about to forget them, and without this copy
    // nothing could release the blocks any more.
    VuruTree saved = *VuruGetInfo();
    // VuruInitialize empties the slots without freeing what they held.
    EXPECT_EQ(VuruInitialize(&context), 0);
    EXPECT_TRUE(treeEmpty(vuru_get_info()));
    *VuruGetInfo() = saved;
    // The slots have been put back, so this releases what the parse built.
    VuruDestroy(&context);
}

// ---- The shared library ----

const char *const exportedNames[] = {
    "VuruInitialize", "VuruParse", "FileIsVuru", "VuruGetInfo", "VuruGetSyntaxErrors", "VuruSetSyntaxErrors",
    "VuruSetProgName", "VuruDestroy", "vuru_initialize", "vuru_parse", "file_is_vuru", "vuru_get_info",
    "vuru_get_syntax_errors", "vuru_set_syntax_errors", "vuru_set_prog_name", "vuru_destroy", "VuruCheck",
    "vuru_check",
    "vuru_nr_components",
    "vuru_get_first_component",
    "vuru_get_next_component",
    "vuru_get_current_component_entry",
    "vuru_get_current_component_name",
    "vuru_open_component",
    "vuru_delete_current_component",
    "vuru_get_current_component_bsd_ref",
    "vuru_get_current_component_standard",
    "vuru_get_current_component_highest_frequency",
    "vuru_get_current_component_extest_instruction",
    "vuru_get_current_component_bypass_instruction",
    "vuru_get_current_component_clamp_instruction",
    "vuru_get_current_component_highz_instruction",
    "vuru_get_current_component_ident_instruction",
    "vuru_get_current_component_sample_preload_instruction",
    "vuru_get_current_component_first_instruction",
    "vuru_get_current_component_next_instruction",
    "vuru_get_current_component_current_instruction_code",
    "vuru_get_current_component_current_instruction_name",
    "vuru_current_component_instruction2text",
    "vuru_get_current_component_register_selected",
    "vuru_get_current_component_register_type_selected",
    "vuru_get_current_component_instruction_register_length",
    "vuru_get_current_component_instruction_register_capture_code",
    "vuru_open_current_component_boundary_scan_register",
    "vuru_get_current_component_boundary_scan_register_length",
    "vuru_get_current_component_usercode_register_capture_code",
    "vuru_get_current_component_idcode_register_capture_code",
    "vuru_get_current_component_register_length",
    "vuru_get_current_component_register_capture_code",
    "vuru_nr_current_component_pins",
    "vuru_get_current_component_first_pin_name",
    "vuru_get_current_component_next_pin_name",
    "vuru_get_current_component_first_pin_nr",
    "vuru_get_current_component_next_pin_nr",
    "vuru_get_current_component_current_pin_name",
    "vuru_get_current_component_current_pin_nr",
    "vuru_get_current_component_current_pin_direction",
    "vuru_find_current_component_pin",
    "vuru_find_current_component_pin_name",
    "vuru_get_current_component_pin_nr",
    "vuru_get_current_component_tap_pin_name",
    "vuru_get_current_component_pin_id",
    "vuru_get_current_component_pin_id_special",
    "vuru_get_current_component_trst_available",
    "vuru_get_current_component_pin_type",
    "vuru_get_current_component_pin_name_by_position",
    "vuru_get_current_component_first_cell",
    "vuru_get_current_component_next_cell",
    "vuru_get_current_component_current_cell_position",
    "vuru_get_current_component_current_cell_name",
    "vuru_get_current_component_current_cell_CD_output",
    "vuru_get_current_component_current_cell_CD_value",
    "vuru_get_current_component_current_cell_function_list",
    "vuru_fast_parse",
    "vuru_fast_parse_info",
    "vuru_free_fast_parse_component_name",
    "vuru_free_fast_parse_component_names",
    "file_is_flash",
};

// Tests the built library from outside: the entry points can be found, internal names cannot, a
// parse works through it, and the symbol table holds nothing beyond the list above.
TEST(VuruLibrary, LoadsByBothNamesAndExportsOnlyItsEntryPoints)
{
    for (const char *name : {"liberkastin.so", "liberkastin_64.so"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(QV_BINARY_DIR) + "/lib/" + name;
        // RTLD_NOW resolves the functions at once, so an undefined one makes the load fail here
        // instead of at some later call. RTLD_LOCAL keeps the symbols out of the global scope, so
        // that they are reached through this handle.
        void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        for (const char *symbol : exportedNames)
            EXPECT_NE(dlsym(library, symbol), nullptr) << symbol;
        // These names are used inside the parser. If one were exported, it could clash with the
        // same name in a program that loads the library.
        for (const char *hidden : {"vuruyyparse", "vuruyylex", "vuruyylval", "mkboard", "VuruLexer_NextToken",
                                   "TokenReader_Create", "EngineContext_Error", "vuruTree"})
            EXPECT_EQ(dlsym(library, hidden), nullptr) << hidden;

        // A parse through the loaded library.
        auto parse = reinterpret_cast<int32_t (*)(EngineContext *, const char *)>(dlsym(library, "vuru_parse"));
        // The tree is asked for through the library as well, so that parse, info and destroy all
        // work on the same one. The casts are not verified by the compiler, so the signatures must
        // be kept in step with the header by hand.
        auto info = reinterpret_cast<VuruTree *(*)()>(dlsym(library, "VuruGetInfo"));
        auto destroy = reinterpret_cast<void (*)(EngineContext *)>(dlsym(library, "VuruDestroy"));
        Context context(3);
        EXPECT_EQ(parse(&context, fixture("full.vuru").c_str()), 0);
        // The count would grow if blocks of an earlier parse were still in the tree, since parses
        // append.
        EXPECT_EQ(info()->components->count, 2);
        // Has to come before dlclose, because the code that releases the tree is unmapped with the
        // library.
        destroy(&context);
        dlclose(library);
    }

    // The dynamic symbol table holds exactly the entry points.
    const std::string command = "nm -D --defined-only " + std::string(QV_BINARY_DIR) + "/lib/liberkastin_64.so";
    // popen starts a shell, so it succeeds even where nm is not installed; that shows only in the
    // exit status further down.
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> defined;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        std::string entry(line);
        // Removes the newline that fgets keeps. A line of nothing but a newline becomes empty,
        // because npos plus 1 is 0.
        entry.erase(entry.find_last_not_of("\n") + 1);
        // nm prints the address, the type letter and then the name, so the name is what follows
        // the last blank.
        defined.push_back(entry.substr(entry.rfind(' ') + 1));
    }
    const int status = pclose(pipe);
    // Skips only if the command failed and gave no names. Any output at all is compared, so a
    // partial list is not passed over.
    if (status != 0 && defined.empty())
        GTEST_SKIP() << "nm is not available";
    std::vector<std::string> expected(std::begin(exportedNames), std::end(exportedNames));
    // Both lists are sorted the same way, since the order of nm depends on its own rules. The
    // comparison then catches a missing name, an extra one and a duplicate.
    std::sort(expected.begin(), expected.end());
    std::sort(defined.begin(), defined.end());
    EXPECT_EQ(defined, expected);
}

} // namespace
