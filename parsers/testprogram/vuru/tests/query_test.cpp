// Query interface over a checked tree, stale cursors, buffers, the fast parse and the FLASH test.
#include "vurutest.h"

#include <cstring>
#include <dlfcn.h>

using namespace vurutest;

namespace {

// Text behind several tests, whose expected values are tied to it. Q1 holds at least one of each
// item queried, while Q2 and Q3 are empty and give the component walk somewhere to go. The stale
// cursor test also searches this text for "LENGTH 8" and relies on the first match being the
// boundary scan register, so an edit here can change results far below.
const char *const kQueryFile = R"(VURU
COMPONENT Q1
  PIN_LIST
    1 TDI TDI -
    (2, 3) BUS (0:1) OUT -
    4 TDO TDO -
  END PIN_LIST
  CELL BC_1 DATA_INPUTS PI DATA_OUTPUTS PO END CELL
  INSTRUCTION_REGISTER IR PURPOSE "p" LENGTH 2 CAPTURE 01
    INSTRUCTION_LIST
      EXTEST 00 BSR EXTERNAL -
      BYPASS 11 BYP SAMPLE -
      IDCODE 01 ID SAMPLE -
      USERCODE 10 UC SAMPLE -
    END INSTRUCTION_LIST
  END INSTRUCTION_REGISTER
  BOUNDARY_SCAN_REGISTER BSR PURPOSE "b" LENGTH 8
    CHAIN_LIST
      7 BC_1 - [12 13] [13 14] - 5 0
    END CHAIN_LIST
  END BOUNDARY_SCAN_REGISTER
  BYPASS_REGISTER BYP LENGTH 1 CAPTURE 0 END BYPASS_REGISTER
  IDENTIFICATION_REGISTER ID LENGTH 32 CAPTURE "0x0000001" END IDENTIFICATION_REGISTER
  USERCODE_REGISTER UC LENGTH 32 END USERCODE_REGISTER
  BIST_REGISTER BI LENGTH 3 END BIST_REGISTER
  DATA_REGISTER DR LENGTH 5 CAPTURE 00000 END DATA_REGISTER
  GLOBAL_FAMILY G TEST_FREQUENCY 10 20 - END GLOBAL_FAMILY
END COMPONENT
COMPONENT Q2 END COMPONENT
COMPONENT Q3 END COMPONENT
END VURU
)";

// Parses without checking: the queries read the tree as it stands.
struct Parsed {
    // Declared before the context, so it is destroyed after it: the destructor body runs first,
    // then the context goes, then the folder.
    Folder folder;
    Context context{3};
    explicit Parsed(const std::string &text)
    {
        VuruInitialize(&context);
        // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function and
        // cannot be used in a constructor. A failed parse therefore lets the test go on, with the
        // first reported error printed.
        EXPECT_EQ(VuruParse(&context, folder.write("q.vuru", text).c_str()), 0)
            << (context.errors().empty() ? "" : context.errors()[0]);
    }
    // Many queries take no context and read state shared by the whole process, so the tree has to
    // be gone before the next test parses its own.
    ~Parsed() { VuruDestroy(&context); }
};

// Makes a null result comparable: building a std::string from null is undefined, while "(null)"
// simply fails the comparison and still differs from an empty string.
std::string str(const char *s)
{
    return s ? s : "(null)";
}

TEST(VuruQuery, ComponentWalkAndDelete)
{
    Parsed p(kQueryFile);
    EXPECT_EQ(vuru_nr_components(), 3);
    // Parsing selects nothing: three components exist, yet none is current until a first, next or
    // open call succeeds.
    EXPECT_EQ(vuru_get_current_component_name(), nullptr);
    ASSERT_EQ(vuru_get_first_component(), 1);
    EXPECT_EQ(str(vuru_get_current_component_name()), "Q1");
    EXPECT_EQ(vuru_get_next_component(), 1);
    EXPECT_EQ(vuru_get_next_component(), 1);
    // Stepping past the last component returns 0 and leaves the cursor where it was, on Q3.
    EXPECT_EQ(vuru_get_next_component(), 0);
    EXPECT_EQ(str(vuru_get_current_component_name()), "Q3");
    // Names match without regard to case: "q2" opens Q2.
    EXPECT_EQ(vuru_open_component(&p.context, "q2"), 1);
    EXPECT_EQ(str(vuru_get_current_component_name()), "Q2");
    EXPECT_EQ(vuru_open_component(&p.context, "nope"), 0);
    EXPECT_EQ(vuru_open_component(&p.context, nullptr), 0);
    ASSERT_EQ(vuru_open_component(&p.context, "Q3"), 1);
    // Deleting Q3, the last of the three, makes the one before it current. The deletes that follow
    // need no new open, since a component stays current until the list is empty.
    EXPECT_EQ(vuru_delete_current_component(&p.context), 1);
    EXPECT_EQ(str(vuru_get_current_component_name()), "Q2");
    EXPECT_EQ(vuru_delete_current_component(&p.context), 1);
    EXPECT_EQ(vuru_delete_current_component(&p.context), 1);
    EXPECT_EQ(vuru_nr_components(), 0);
    EXPECT_EQ(vuru_get_current_component_entry(), nullptr);
    EXPECT_EQ(vuru_delete_current_component(&p.context), 0);
}

TEST(VuruQuery, InstructionsRegistersPinsAndCells)
{
    Parsed p(kQueryFile);
    ASSERT_EQ(vuru_open_component(&p.context, "Q1"), 1);
    // The larger of the two values in TEST_FREQUENCY 10 20.
    EXPECT_DOUBLE_EQ(vuru_get_current_component_highest_frequency(), 20.0);
    EXPECT_EQ(str(vuru_get_current_component_extest_instruction()), "00");
    // No instruction was stepped to here: the EXTEST lookup just above is what leaves its entry
    // selected, so this line depends on the order of the calls.
    EXPECT_EQ(str(vuru_get_current_component_register_selected()), "BSR");
    EXPECT_EQ(str(vuru_get_current_component_bypass_instruction()), "11");
    EXPECT_EQ(str(vuru_get_current_component_ident_instruction()), "01");
    EXPECT_EQ(vuru_get_current_component_clamp_instruction(), nullptr);
    // Q1 has no CLAMP instruction, and the failed lookup leaves no instruction selected, although
    // the lookups before it succeeded.
    EXPECT_EQ(vuru_get_current_component_current_instruction_code(), nullptr);
    EXPECT_EQ(vuru_get_current_component_first_instruction(), VuruInstr_Extest);
    EXPECT_EQ(vuru_get_current_component_next_instruction(), VuruInstr_Bypass);
    EXPECT_EQ(str(vuru_get_current_component_current_instruction_name()), "BYPASS");
    EXPECT_EQ(vuru_get_current_component_instruction_register_length(), 2);
    EXPECT_EQ(str(vuru_get_current_component_instruction_register_capture_code()), "01");

    // Expected length and capture by register name. "bsr" checks that case is ignored, and a
    // register declared without CAPTURE yields null. IR yields null here too, although its own
    // query above returns "01". An unknown name gives length 0 and null.
    const struct {
        const char *name;
        int32_t length;
        const char *capture;
    } registers[] = {{"bsr", 8, nullptr}, {"BYP", 1, "0"}, {"ID", 32, "0x0000001"}, {"BI", 3, nullptr},
                     {"IR", 2, nullptr},  {"UC", 32, nullptr}, {"DR", 5, "00000"}, {"NONE", 0, nullptr}};
    for (const auto &r : registers) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(vuru_get_current_component_register_length(&p.context, r.name), r.length);
        EXPECT_EQ(str(vuru_get_current_component_register_capture_code(&p.context, r.name)), str(r.capture));
    }

    // The kind word of the register each instruction selects.
    char buffer[VURU_QUERY_BUFFER_SIZE];
    // Steps follow the order of INSTRUCTION_LIST, starting again from its first entry: EXTEST
    // selects BSR, hence BSREG, then BYP, ID and UC follow.
    const struct {
        int32_t (*step)();
        const char *word;
    } kinds[] = {{vuru_get_current_component_first_instruction, "BSREG"},
                 {vuru_get_current_component_next_instruction, "BPREG"},
                 {vuru_get_current_component_next_instruction, "IDREG"},
                 {vuru_get_current_component_next_instruction, "UCREG"}};
    for (const auto &k : kinds) {
        k.step();
        EXPECT_EQ(str(vuru_get_current_component_register_type_selected(&p.context, buffer)), k.word);
    }

    // Pins: the walk stops at the bus.
    EXPECT_EQ(vuru_nr_current_component_pins(), 3);
    EXPECT_EQ(str(vuru_get_current_component_first_pin_name()), "TDI");
    EXPECT_EQ(vuru_get_current_component_current_pin_direction(&p.context), 1);
    // The bus entry (2, 3) comes next and ends the walk with null, so TDO behind it is not
    // reached. The count of 3 above is of list entries, not of the four pin numbers.
    EXPECT_EQ(vuru_get_current_component_next_pin_name(), nullptr);
    EXPECT_EQ(str(vuru_get_current_component_pin_nr(&p.context, "tdi")), "1");
    EXPECT_EQ(vuru_get_current_component_tap_pin_name(&p.context, VuruPin_Tdo), nullptr);
    EXPECT_EQ(vuru_get_current_component_trst_available(&p.context), 0);

    // The chain cell at position 7: inputs 12 13, outputs 13 14, control cell 5.
    ASSERT_EQ(vuru_get_current_component_first_cell(&p.context), 1);
    EXPECT_EQ(vuru_get_current_component_current_cell_position(&p.context), 7);
    EXPECT_EQ(vuru_get_current_component_current_cell_CD_output(&p.context), 5);
    // The value is the character '0' from the file, not the number zero.
    EXPECT_EQ(vuru_get_current_component_current_cell_CD_value(&p.context), '0');
    // Null at the start, so a slot left unfilled shows up as "(null)" in the comparison below.
    const char *names[8] = {};
    int32_t functions[8] = {};
    // Inputs 12 13 and outputs 13 14 make three entries, not four: 13 is in both lists and is
    // reported once, with a function code of its own (6, against 1 for the input 12 and 3 for the
    // output 14). The final 8 is the room in both arrays.
    ASSERT_EQ(vuru_get_current_component_current_cell_function_list(&p.context, names, functions, 8), 3);
    EXPECT_EQ(str(names[0]) + str(names[1]) + str(names[2]), "121314");
    EXPECT_EQ(functions[0], 1);
    EXPECT_EQ(functions[1], 6);
    EXPECT_EQ(functions[2], 3);
    EXPECT_EQ(vuru_get_current_component_next_cell(&p.context), 0);
}

TEST(VuruQuery, RegisterKindsAndNotFound)
{
    // Three RUNBIST entries differ only in the register they select: a BIST register, a data
    // register, and ZZ, which is declared nowhere. The parse alone accepts that name.
    const std::string file = "VURU\nCOMPONENT K\n  INSTRUCTION_REGISTER IR LENGTH 2\n    INSTRUCTION_LIST\n"
                             "      RUNBIST 00 BI INTERNAL -\n      RUNBIST 01 DR INTERNAL -\n"
                             "      RUNBIST 10 ZZ INTERNAL -\n    END INSTRUCTION_LIST\n  END INSTRUCTION_REGISTER\n"
                             "  BIST_REGISTER BI LENGTH 3 END BIST_REGISTER\n"
                             "  DATA_REGISTER DR LENGTH 5 END DATA_REGISTER\nEND COMPONENT\nEND VURU\n";
    Parsed p(file);
    ASSERT_EQ(vuru_get_first_component(), 1);
    char buffer[VURU_QUERY_BUFFER_SIZE];
    // With no instruction selected the return value is null, but the buffer is still written, so
    // callers have to test the result and not the text.
    EXPECT_EQ(vuru_get_current_component_register_type_selected(&p.context, buffer), nullptr);
    EXPECT_STREQ(buffer, "NOT_FOUND");
    const char *words[] = {"BISTREG", "DREG"};
    vuru_get_current_component_first_instruction();
    for (const char *w : words) {
        EXPECT_EQ(str(vuru_get_current_component_register_type_selected(&p.context, buffer)), w);
        // The step after the second word lands on the third entry, the one naming ZZ, which the
        // checks after the loop need.
        vuru_get_current_component_next_instruction();
    }
    EXPECT_EQ(vuru_get_current_component_register_type_selected(&p.context, buffer), nullptr);
    EXPECT_STREQ(buffer, "NOT_FOUND");
}

TEST(VuruQuery, LongUserNameFillsTheBufferOnly)
{
    const std::string name(600, 'U');
    Parsed p("VURU\nCOMPONENT L\n  INSTRUCTION_REGISTER IR LENGTH 2\n    INSTRUCTION_LIST\n      " + name +
             " 00 - SAMPLE -\n    END INSTRUCTION_LIST\n  END INSTRUCTION_REGISTER\nEND COMPONENT\nEND VURU\n");
    ASSERT_EQ(vuru_get_first_component(), 1);
    ASSERT_EQ(vuru_get_current_component_first_instruction(), VuruInstr_User);
    // One byte more than the query may use, filled with '#': the last one shows whether the copy
    // ran past the stated size.
    std::vector<char> buffer(VURU_QUERY_BUFFER_SIZE + 1, '#');
    ASSERT_EQ(vuru_current_component_instruction2text(&p.context, VuruInstr_User, buffer.data()), buffer.data());
    // The 600-character name is cut to the buffer size less one, leaving room for the terminator.
    EXPECT_EQ(std::strlen(buffer.data()), VURU_QUERY_BUFFER_SIZE - 1u);
    EXPECT_EQ(buffer[VURU_QUERY_BUFFER_SIZE], '#');
    // A standard instruction gives its own word even while the current entry is a user one.
    EXPECT_STREQ(vuru_current_component_instruction2text(&p.context, VuruInstr_Extest, buffer.data()), "EXTEST");
}

// The "nothing selected" answers differ by query: null for pointers, 0 for lengths and counts, -1
// for the cell position and -1.0 for the frequency.
void expectEmptyCursors(EngineContext *context)
{
    char buffer[VURU_QUERY_BUFFER_SIZE];
    const char *names[2];
    int32_t functions[2];
    EXPECT_EQ(vuru_get_current_component_entry(), nullptr);
    EXPECT_EQ(vuru_get_current_component_current_instruction_code(), nullptr);
    EXPECT_EQ(vuru_get_current_component_register_selected(), nullptr);
    EXPECT_EQ(vuru_get_current_component_current_pin_name(), nullptr);
    EXPECT_EQ(vuru_get_current_component_current_cell_name(context), nullptr);
    EXPECT_EQ(vuru_get_current_component_current_cell_position(context), -1);
    EXPECT_EQ(vuru_get_current_component_boundary_scan_register_length(), 0);
    EXPECT_EQ(vuru_get_current_component_current_cell_function_list(context, names, functions, 2), 0);
    EXPECT_EQ(vuru_get_current_component_register_type_selected(context, buffer), nullptr);
    EXPECT_EQ(vuru_current_component_instruction2text(context, 1, buffer), nullptr);
    EXPECT_DOUBLE_EQ(vuru_get_current_component_highest_frequency(), -1.0);
}

// Sets the component, instruction, pin and cell cursors, so that a later clearing has something to
// clear. The ASSERT returns from this helper only; the calling test carries on.
void selectEverything(EngineContext *context)
{
    ASSERT_EQ(vuru_open_component(context, "Q1"), 1);
    vuru_get_current_component_first_instruction();
    vuru_get_current_component_first_pin_name();
    vuru_get_current_component_first_cell(context);
}

TEST(VuruQuery, StaleCursorsAreCleared)
{
    {
        Parsed p(kQueryFile);
        selectEverything(&p.context);
        ASSERT_EQ(vuru_delete_current_component(&p.context), 1);
        // Deleting the component has to drop the cursors into it as well, since the entries they
        // pointed at went with it.
        EXPECT_EQ(vuru_get_current_component_current_instruction_code(), nullptr);
        EXPECT_EQ(vuru_get_current_component_current_cell_position(&p.context), -1);
        // The destructor of Parsed calls VuruDestroy again at the end of the block, so a second
        // call on the same context must be harmless.
        VuruDestroy(&p.context);
        expectEmptyCursors(&p.context);
        EXPECT_EQ(vuru_nr_components(), 0);
        EXPECT_EQ(vuru_get_first_component(), 0);
    }
    {
        // The first "LENGTH 8" in the text is the boundary scan register's. The replaced span is 8
        // characters, the same as its replacement, so nothing else shifts.
        Parsed p(std::string(kQueryFile).replace(std::string(kQueryFile).find("LENGTH 8"), 8, "LENGTH 9"));
        selectEverything(&p.context);
        // Here the check does not return 0, and afterwards no component is current, although one
        // was selected just before. The exact count depends on the whole of kQueryFile.
        EXPECT_EQ(VuruCheck(&p.context), 4u);
        expectEmptyCursors(&p.context);
    }
}

TEST(VuruFastParse, ComponentNames)
{
    Folder folder;
    Context context;
    // COMPONENT X sits behind the '*' and is skipped as a comment up to the end of the line. The
    // quoted name keeps its space and loses its quotes, so the file yields two names: my part and
    // B2.
    const std::string two = folder.write("two.vuru", "VURU * comment COMPONENT X\nCOMPONENT \"my part\" END COMPONENT\n"
                                                     "COMPONENT B2 PIN_LIST END PIN_LIST END COMPONENT END VURU\n");
    char *first = vuru_fast_parse(&context, two.c_str());
    EXPECT_EQ(str(first), "my part");
    vuru_free_fast_parse_component_name(&context, first);
    char **names = nullptr;
    ASSERT_EQ(vuru_fast_parse_info(&context, two.c_str(), &names), 2);
    EXPECT_EQ(str(names[0]), "my part");
    EXPECT_EQ(str(names[1]), "B2");
    // The array and its strings are released together, with the count that the parse returned.
    vuru_free_fast_parse_component_names(&context, 2, names);

    // Contains the word COMPONENT but does not begin with VURU, so no name may be taken from it.
    const std::string other = folder.write("other.txt", "FLASH COMPONENT A\n");
    EXPECT_EQ(vuru_fast_parse(&context, other.c_str()), nullptr);
    // A non-null starting value, so the test can tell that a result of 0 leaves the caller's
    // pointer alone.
    char *untouched[1] = {nullptr};
    char **array = untouched;
    EXPECT_EQ(vuru_fast_parse_info(&context, other.c_str(), &array), 0);
    EXPECT_EQ(array, untouched);
    EXPECT_EQ(file_is_flash(&context, other.c_str()), 1);
    EXPECT_EQ(file_is_flash(&context, two.c_str()), 0);
    // A null, empty or missing path is answered with 0, the same as a file of another kind.
    EXPECT_EQ(file_is_flash(&context, nullptr), 0);
    EXPECT_EQ(file_is_flash(&context, ""), 0);
    EXPECT_EQ(file_is_flash(&context, (folder.path() / "missing").c_str()), 0);
}

// An outside caller: load the library by name and drive it through its exports.
TEST(VuruLibraryCaller, ParseCheckQueryDestroy)
{
    // RTLD_NOW resolves the library's undefined symbols at load, so a missing one fails here and
    // not at some later call. RTLD_LOCAL keeps its exports out of global lookup, leaving dlsym on
    // this handle as the way to reach them.
    void *library = dlopen((std::string(QV_BINARY_DIR) + "/lib/liberkastin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // The compiler cannot check these casts against the library. When an export's signature
    // changes, the matching type here has to be changed by hand.
    auto init = reinterpret_cast<int32_t (*)(EngineContext *)>(dlsym(library, "VuruInitialize"));
    auto parse = reinterpret_cast<int32_t (*)(EngineContext *, const char *)>(dlsym(library, "VuruParse"));
    auto check = reinterpret_cast<uint32_t (*)(EngineContext *)>(dlsym(library, "VuruCheck"));
    auto count = reinterpret_cast<int32_t (*)()>(dlsym(library, "vuru_nr_components"));
    auto open = reinterpret_cast<int32_t (*)(EngineContext *, const char *)>(dlsym(library, "vuru_open_component"));
    auto extest = reinterpret_cast<const char *(*)()>(dlsym(library, "vuru_get_current_component_extest_instruction"));
    auto destroy = reinterpret_cast<void (*)(EngineContext *)>(dlsym(library, "VuruDestroy"));
    // dlsym gives null for a name that is not exported, so all seven are tested before the first
    // call.
    ASSERT_TRUE(init && parse && check && count && open && extest && destroy);
    Context context(4);
    EXPECT_EQ(init(&context), 0);
    ASSERT_EQ(parse(&context, fixture("valid.vuru").c_str()), 0);
    EXPECT_EQ(check(&context), 0u);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(open(&context, "dev1"), 1);
    EXPECT_EQ(str(extest()), "00");
    destroy(&context);
    EXPECT_EQ(count(), 0);
    // Looks for one exact message among all those collected, because its place in the list does
    // not matter.
    bool sawCheck = false;
    for (const Message &m : context.messages)
        sawCheck = sawCheck || m.text == "VURU semantic check on \"DEV1\"";
    EXPECT_TRUE(sawCheck);
    // Comes last: the function pointers taken above are invalid once the library is unloaded.
    dlclose(library);
}

} // namespace
