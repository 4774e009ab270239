// The generated builders: record shapes, lists, choices, optional holders and their failures.
#include "edif_test_support.h"

#include <cstring>
#include <regex>

using namespace ediftest;

namespace {

// The three helpers below wrap one value for a builder and set only the member that fits it. The
// type code passed next to the word tells the builder which member to read, so the two must agree.
EdifWord ref(const void *p)
{
    EdifWord w;
    w.ref = const_cast<void *>(p);
    return w;
}
EdifWord text(const char *t)
{
    // The word only points at the caller's characters. The cast drops const to suit the member;
    // whether a copy is made is up to the builder that gets the word.
    EdifWord w;
    w.text = const_cast<char *>(t);
    return w;
}
EdifWord integer(intptr_t v)
{
    EdifWord w;
    w.value = v;
    return w;
}

const Message kCannotAllocate{EngineMessage_Error, 1, "Internal error EDIF_CANNOT_ALLOCATE"};

// Records belong to the pool, so tests do not free them one by one. Freeing everything after each
// test matters beyond leaks: the failure tests below count on starting with a pool that has no
// blocks.
class EdifStore : public testing::Test {
protected:
    void TearDown() override { edif_free_all(&c); }
    Context c;
};

TEST_F(EdifStore, GeneratedCodeCoversTheTable)
{
    // Each keyword of the table has a type code; the generated code declares one builder per
    // construct and auxiliary form that the tree keeps.
    for (int i = 0; i < EDIF_KEYWORD_COUNT; ++i) {
        // Codes are searched by name because they need not follow the order of the keyword table;
        // there are also codes for plain tokens such as EDIF_TYPE_INTEGER.
        bool found = false;
        for (int code = 0; code < EDIF_TYPE_COUNT && !found; ++code)
            found = std::strcmp(edif_type_name(code), edif_keyword_table[i]) == 0;
        EXPECT_TRUE(found) << edif_keyword_table[i];
    }
    const std::string header = readFile(std::string(EDIF_GENERATED_DIR) + "/ediftree.h");
    // Matches a declaration that returns a pointer and takes the context first, in exactly this
    // spacing. A change in how the header is laid out would alter the count as surely as a change
    // in the builders.
    const std::regex builder(R"(\*store_\w+\(EngineContext \*context)");
    const auto count = std::distance(std::sregex_iterator(header.begin(), header.end(), builder), std::sregex_iterator());
    EXPECT_EQ(count, 474);
    // The names end in "(" so that a longer name cannot stand in for a shorter one, which matters
    // most for the absent ones below.
    for (const char *name : {"store_edif_entry(", "store_edif_union_SEQ(", "store_cellNameDef(", "store_true(",
                             "store_transform_OPT5(", "store_mnm_ASS3(", "store_form_SEQ("})
        EXPECT_NE(header.find(name), std::string::npos) << name;
    // These have no record of their own. A design holds its name as an EIS_cellNameDef, for
    // example, and store_cell takes the cell type as a plain integer.
    for (const char *absent : {"store_designNameDef(", "store_miNoMaxDisplay_SEQ(", "store_cellType(",
                               "store_keywordAlias("})
        EXPECT_EQ(header.find(absent), std::string::npos) << absent;

    // The grammar has a rule for every keyword, and allows no conflict.
    const std::string grammar = readFile(std::string(EDIF_GENERATED_DIR) + "/edifParser.y");
    EXPECT_NE(grammar.find("\n%expect 0\n"), std::string::npos);
    // Looks for the keyword alone on a line with its token first in the rule below, such as "cell"
    // followed by "    : T_cell". The line feed in front keeps longer names that end in the same
    // word from matching.
    for (int i = 0; i < EDIF_KEYWORD_COUNT; ++i)
        EXPECT_NE(grammar.find(std::string("\n") + edif_keyword_table[i] + "\n    : T_" + edif_keyword_table[i]),
                  std::string::npos)
            << edif_keyword_table[i];
}

TEST_F(EdifStore, ListsAreNewestFirst)
{
    EIS_comment *a = store_comment(&c, nullptr);
    EIS_property *b = store_property(&c, nullptr, nullptr, nullptr);
    EIS_view *cc = store_view(&c, nullptr, 7, nullptr, nullptr);
    // Each call links a new entry in front of the list it is given and returns the new head. The
    // caller has to keep that result, as the old pointer then leads only to the older entries.
    EIS_cell_SEQ *list = store_cell_SEQ(&c, EDIF_TYPE_comment, ref(a), nullptr);
    list = store_cell_SEQ(&c, EDIF_TYPE_property, ref(b), list);
    list = store_cell_SEQ(&c, EDIF_TYPE_view, ref(cc), list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->utype, EDIF_TYPE_view);
    EXPECT_EQ(list->uval.ref, cc);
    EXPECT_EQ(list->next->uval.ref, b);
    EXPECT_EQ(list->next->next->uval.ref, a);
    EXPECT_EQ(list->next->next->next, nullptr);
    EXPECT_EQ(cc->viewType, 7);

    // A type outside the list's alternatives keeps its code but not its value.
    EIS_cell_SEQ *odd = store_cell_SEQ(&c, EDIF_TYPE_library, ref(a), list);
    EXPECT_EQ(odd->utype, EDIF_TYPE_library);
    EXPECT_EQ(odd->uval.ref, nullptr);
    EXPECT_EQ(odd->next, list);

    // A cell given no items has an empty list.
    EIS_cell *cell = store_cell(&c, nullptr, 0, nullptr);
    EXPECT_EQ(cell->cell_SEQ, nullptr);
}

TEST_F(EdifStore, TokensAreCopiedOrKept)
{
    char identifier[] = "AND2";
    EIS_nameDef *def = store_nameDef(&c, EDIF_TYPE_IDENTIFIER, text(identifier));
    ASSERT_NE(def, nullptr);
    EXPECT_NE(def->uval.text, identifier);
    // Changing the source after the call shows that the record has its own copy; with a shared
    // pointer the name would now read "XND2".
    identifier[0] = 'X';
    EXPECT_STREQ(def->uval.text, "AND2");

    EIS_rename *rename = store_rename(&c, nullptr, nullptr);
    // A record passed by reference is kept as the same pointer and not copied, unlike the text
    // above.
    EXPECT_EQ(store_nameDef(&c, EDIF_TYPE_rename, ref(rename))->uval.ref, rename);

    EXPECT_EQ(store_scaledInteger(&c, EDIF_TYPE_INTEGER, integer(25))->uval.value, 25);

    char string[] = "note";
    EIS_userData_SEQ *items = store_userData_SEQ(&c, EDIF_TYPE_STRING, text(string), nullptr);
    items = store_userData_SEQ(&c, EDIF_TYPE_INTEGER, integer(-7), items);
    EXPECT_EQ(items->uval.value, -7);
    EXPECT_NE(items->next->uval.text, string);
    EXPECT_STREQ(items->next->uval.text, "note");

    char author[] = "me";
    EIS_author *a = store_author(&c, author);
    author[0] = 'x';
    EXPECT_STREQ(a->text, "me");

    // This list has one kind of item, so its entries carry no type code and uval is the text
    // itself.
    EIS_comment_SEQ *lines = store_comment_SEQ(&c, "one", nullptr);
    EXPECT_STREQ(lines->uval, "one");
}

TEST_F(EdifStore, OptionalHolders)
{
    EIS_viewRef *view = store_viewRef(&c, nullptr, nullptr);
    EIS_instanceRef *instance = store_instanceRef(&c, nullptr, nullptr);
    EIS_portRef *port = store_portRef(&c, nullptr, nullptr);
    // Each row gives a type code, the pointer passed and the pointer expected back. In the last
    // row netRef is not one of the holder's choices: the code is stored, but the pointer to port
    // is dropped.
    const struct {
        int type;
        const void *value;
        const void *kept;
    } rows[] = {{EDIF_TYPE_instanceRef, instance, instance},
                {EDIF_TYPE_portRef, port, port},
                {EDIF_TYPE_viewRef, view, view},
                {EDIF_TYPE_netRef, port, nullptr}};
    for (const auto &row : rows) {
        EIS_portRef_OPT *holder = store_portRef_OPT(&c, row.type, ref(row.value));
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->utype, row.type);
        EXPECT_EQ(holder->uval.ref, row.kept) << edif_type_name(row.type);
    }
    // A single holder keeps its one part; the parser's integer for the enumerated ones.
    EXPECT_EQ(store_viewRef_OPT(&c, nullptr)->cellRef, nullptr);
    EXPECT_EQ(store_display_OPT2(&c, 5)->orientation, 5);
}

TEST_F(EdifStore, RecordShapes)
{
    // The six values all differ, so two fields filled in the wrong order would show. The numbered
    // members follow the order of the arguments.
    EIS_timeStamp *stamp = store_timeStamp(&c, 2026, 12, 17, 4, 30, 59);
    ASSERT_NE(stamp, nullptr);
    const intptr_t fields[] = {stamp->integer, stamp->integer2, stamp->integer3,
                               stamp->integer4, stamp->integer5, stamp->integer6};
    EXPECT_EQ(std::vector<intptr_t>(std::begin(fields), std::end(fields)),
              (std::vector<intptr_t>{2026, 12, 17, 4, 30, 59}));

    // The time stamp above has already given the pool a block, so the next small record comes out
    // of the same one and the difference in headUsed is its size.
    const uint32_t before = edif_pool_info().headUsed;
    EIS_true *yes = store_true(&c);
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(sizeof *yes, sizeof(void *));
    // A record without parts still takes one pointer-sized slot, so it has an address of its own
    // and can be told from a null result.
    EXPECT_EQ(edif_pool_info().headUsed - before, sizeof(void *));
    EXPECT_EQ(yes->flag, 0);

    EIS_cellNameDef *designName = store_cellNameDef(&c, nullptr);
    EIS_design *design = store_design(&c, designName, nullptr, nullptr);
    EXPECT_EQ(design->designNameDef, designName);
    // Four pointer-sized slots, one for each argument of store_library after the context.
    EXPECT_EQ(sizeof(EIS_library), 4 * sizeof(void *));
    EXPECT_TRUE(c.messages.empty());
}

TEST_F(EdifStore, FailedRecordIsReportedThreeTimes)
{
    // The pool is empty here, so even a small record needs a new block and meets the failure at
    // once.
    edif_pool_fail_next_block();
    EXPECT_EQ(store_cell(&c, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(c.messages, (std::vector<Message>{kNoMemory, kCannotAllocate, kCannotAllocate}));
    EXPECT_EQ(c.counters.errorCount, 3);
    // The failed request leaves no block behind in the pool.
    EXPECT_EQ(edif_pool_info().blocks, 0);
}

TEST_F(EdifStore, RecordWithoutItsTextCopy)
{
    // The record fits the rest of the block; the text copy needs a block that cannot be had.
    ASSERT_NE(edif_malloc(&c, edif_pool_payload - sizeof(void *)), nullptr);
    // Set only after the allocation above, which needs a block itself and leaves room for one
    // pointer. The author record fills that room, and the copy of "someone" then has to ask for a
    // new block.
    edif_pool_fail_next_block();
    EIS_author *author = store_author(&c, "someone");
    // The record comes back although its text is missing, so a non-null result does not mean that
    // its text is there.
    ASSERT_NE(author, nullptr);
    EXPECT_EQ(author->text, nullptr);
    EXPECT_EQ(c.messages, (std::vector<Message>{kNoMemory, kCannotAllocate, kCannotAllocate}));
}

TEST_F(EdifStore, LibraryAndCellItemNames)
{
    EdifWord id = text("LIB_0");
    // A rename holds an identifier and a string. The lookup below goes from the library through
    // both name records to this one and must return the identifier "LIB_0", not "lib<0>".
    EIS_rename *rename = store_rename(&c, store_rename_ASS(&c, EDIF_TYPE_IDENTIFIER, id),
                                      store_rename_ASS2(&c, EDIF_TYPE_STRING, text("lib<0>")));
    EIS_library *library = store_library(
        &c, store_libraryNameDef(&c, store_nameDef(&c, EDIF_TYPE_rename, ref(rename))), nullptr, nullptr, nullptr);
    EXPECT_STREQ(edif_library_item_name(EDIF_TYPE_library, library), "LIB_0");
    // The type code decides how the item is read, so a code that does not fit gives null even
    // though the item has a name.
    EXPECT_EQ(edif_library_item_name(EDIF_TYPE_design, library), nullptr);
    EXPECT_EQ(edif_library_item_name(EDIF_TYPE_library, nullptr), nullptr);

    EIS_cell *cell = store_cell(&c, store_cellNameDef(&c, store_nameDef(&c, EDIF_TYPE_IDENTIFIER, text("NAND"))), 0,
                                nullptr);
    EXPECT_STREQ(edif_cell_item_name(EDIF_TYPE_cell, cell), "NAND");
    EXPECT_EQ(edif_cell_item_name(EDIF_TYPE_view, cell), nullptr);
    // The chain of names may break at either level: here the cell has no name record, and in the
    // next check the name record is empty. Both give null, and the last check shows that no
    // message is sent for it.
    EXPECT_EQ(edif_cell_item_name(EDIF_TYPE_cell, store_cell(&c, nullptr, 0, nullptr)), nullptr);
    EXPECT_EQ(edif_cell_item_name(EDIF_TYPE_cell, store_cell(&c, store_cellNameDef(&c, nullptr), 0, nullptr)),
              nullptr);
    EXPECT_TRUE(c.messages.empty());
}

} // namespace
