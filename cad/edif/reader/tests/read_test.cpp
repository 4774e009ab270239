// Reading whole files: the parser's checks, the name check, the reader entry and the accessors.
#include "edif_test_support.h"
#include "edifreader.h"

#include <algorithm>
#include <set>

using namespace ediftest;

namespace {

// Result of one read, held as copies so a test can look at it after the context and its tree are
// gone. The counts start at -1, so a total that the reader did not write differs from a real count
// of 0.
struct Read {
    // The tests expect 1000 when the file was read to its end, even if errors were reported on the
    // way, 1 when reading stopped at an error, and 2 when nesting runs past the parser's stack.
    int result = 0;
    int errors = -1;
    int warnings = -1;
    // Taken from the context in the order they arrived there, with both kinds in one list, so its
    // size equals errors only when no warning was given.
    std::vector<std::string> messages; // errors and warnings as delivered
};

// Reads the file with a context that shows errors and warnings only.
Read readPath(Context &context, const char *path, int checkNames = 0)
{
    Read read;
    read.result = read_edif_netlist(&context, path, checkNames, &read.errors, &read.warnings);
    // This goes through all messages the context holds, not just those of this read. A test that
    // reads twice with one context has to clear it in between if it compares messages.
    for (const Message &m : context.messages)
        if (m.kind == EngineMessage_Error || m.kind == EngineMessage_Warning)
            read.messages.push_back(m.text);
    return read;
}

// Reads a text through a temporary file. The tree is freed before returning, so callers get the
// result, counts and messages; tests that look at records use readPath with a context of their
// own.
Read readText(const std::string &text, int checkNames = 0)
{
    Folder folder;
    Context context;
    const std::string path = folder.write("file.edf", text);
    Read read = readPath(context, path.c_str(), checkNames);
    edif_free_all(&context);
    return read;
}

std::string edif(const std::string &body, const char *version = "2 0 0", int keywordLevel = 0,
                 const std::string &aliases = "")
{
    return std::string("(edif f (edifVersion ") + version + ") (edifLevel 0) (keywordMap (keywordLevel " +
           std::to_string(keywordLevel) + ")" + aliases + ")\n" + body + ")";
}

std::string library(const std::string &name, const std::string &cells, int level = 0)
{
    return "(library " + name + " (edifLevel " + std::to_string(level) + ") (technology (numberDefinition))\n" + cells +
           ")\n";
}

// One cell on one line, so n cells move what follows down by n lines. Items are placed straight
// after the cellType and bring their own leading blank.
std::string cell(const std::string &name, const std::string &items = "")
{
    return "(cell " + name + " (cellType GENERIC)" + items + ")\n";
}

// Gives the file at the head of the root's list, or null when the root has no entry, as after a
// failed read. Tests use the null to see that no tree was left behind.
EIS_edif *rootEdif(EngineContext *context)
{
    EISRoot_SEQ *head = retrieve_EISRoot_EISRoot_SEQ(context, retrieve_EISRoot(context));
    return head ? head->edif : nullptr;
}

// Collects the elements of one type from a sequence. The lists hold the latest item of the file at
// their head, so walking next meets the items backwards and the result has to be turned round.
template <typename Element> std::vector<Element *> itemsOfType(Element *list, int type)
{
    std::vector<Element *> out;
    for (Element *e = list; e; e = e->next)
        if (e->utype == type)
            out.push_back(e);
    std::reverse(out.begin(), out.end()); // file order
    return out;
}

// Libraries, cells, views and ports of the tree, in file order, through the accessors.
std::vector<std::string> walk(EngineContext *c)
{
    std::vector<std::string> out;
    // Without a tree the walk returns an empty list, so a test sees a missing tree as a difference
    // and does not crash on it.
    EIS_edif *file = rootEdif(c);
    if (!file)
        return out;
    for (EIS_edif_SEQ *l : itemsOfType(file->edif_SEQ, EDIF_TYPE_library)) {
        auto *lib = static_cast<EIS_library *>(retrieve_edif_SEQ_uval(c, l, EDIF_TYPE_library));
        out.push_back("library " +
                      std::string(edif_nameDef_text(c, retrieve_libraryNameDef_nameDef(
                                                          c, retrieve_library_libraryNameDef(c, lib)))));
        for (EIS_library_SEQ *ce : itemsOfType(lib->library_SEQ, EDIF_TYPE_cell)) {
            auto *cellRecord = static_cast<EIS_cell *>(retrieve_library_SEQ_uval(c, ce, EDIF_TYPE_cell));
            out.push_back("cell " + std::string(edif_nameDef_text(c, cellRecord->cellNameDef->nameDef)));
            for (EIS_cell_SEQ *ve : itemsOfType(cellRecord->cell_SEQ, EDIF_TYPE_view)) {
                auto *view = static_cast<EIS_view *>(retrieve_cell_SEQ_uval(c, ve, EDIF_TYPE_view));
                out.push_back("view " + std::string(edif_nameDef_text(
                                            c, retrieve_viewNameDef_nameDef(c, retrieve_view_viewNameDef(c, view)))));
                EIS_interface_SEQ *items = nullptr;
                // The items come back through the out parameter. It starts as null, and
                // itemsOfType takes a null list as an empty one.
                retrieve_interface(c, view->interface, &items);
                for (EIS_interface_SEQ *pe : itemsOfType(items, EDIF_TYPE_port)) {
                    auto *port = static_cast<EIS_port *>(retrieve_interface_SEQ_uval(c, pe, EDIF_TYPE_port));
                    EIS_portNameDef *def = retrieve_port_portNameDef(c, port);
                    // A null answer for a plain name is written as "<array>", so such a port still
                    // shows in the list at its place.
                    const void *nameDef = retrieve_portNameDef_uval(c, def, EDIF_TYPE_nameDef);
                    out.push_back("port " + std::string(nameDef ? edif_nameDef_text(c, nameDef) : "<array>"));
                }
            }
        }
    }
    return out;
}

TEST(EdifRead, DxDesignerFile)
{
    // Names are the identifiers: the cell shown elsewhere as AND-2 is listed as AND_2. The order
    // is depth first, each library followed by its cells, their views and those views' ports.
    const std::vector<std::string> expected = {
        "library symbols", "cell AND_2", "view sym", "port A", "port B", "port Y_OUT",
        "library sheets",  "cell top",   "view schematic", "port IN1"};
    std::vector<std::string> trees[2];
    // The file is read once without and once with the name check. Messages are looked at only in
    // the first pass; the tree must be the same in both, since the check may report but not change
    // what is stored.
    for (int check = 0; check <= 1; ++check) {
        Context c;
        const Read read = readPath(c, fixture("dxdesigner.edf").c_str(), check);
        EXPECT_EQ(read.result, 1000);
        if (!check) {
            EXPECT_EQ(read.errors, 0);
            EXPECT_EQ(read.warnings, 0);
            // The streamed front() is evaluated only when the expectation fails, that is when
            // there is a message, so it does not touch an empty vector.
            EXPECT_TRUE(read.messages.empty()) << read.messages.front();
        }
        trees[check] = walk(&c.context);
        EXPECT_EQ(trees[check], expected) << "checkNames " << check;

        // A renamed object is known by the rename's identifier.
        EIS_edif *file = rootEdif(&c.context);
        // The fetch forms ignore case: "SYMBOLS" finds symbols here, and "and_2" and "y_out" below
        // find AND_2 and Y_OUT.
        EIS_library *symbols = fetch_library_from_edif_SEQ(&c.context, file->edif_SEQ, "SYMBOLS");
        ASSERT_NE(symbols, nullptr);
        EXPECT_NE(fetch_cell_from_library_SEQ(&c.context, symbols->library_SEQ, "and_2"), nullptr);
        EXPECT_EQ(find_cell_in_library_SEQ(&c.context, symbols->library_SEQ, "AND-2"), nullptr);
        EIS_cell *and2 = find_cell_in_library_SEQ(&c.context, symbols->library_SEQ, "AND_2");
        EIS_view *sym = fetch_view_from_cell_SEQ(&c.context, and2->cell_SEQ, "sym");
        ASSERT_NE(sym, nullptr);
        EIS_interface_SEQ *items = nullptr;
        retrieve_interface(&c.context, sym->interface, &items);
        // The search by name is handed the list from its first port onward, which
        // fetch_interface_SEQ finds by type.
        EXPECT_NE(fetch_port_from_interface_SEQ(&c.context, fetch_interface_SEQ(&c.context, items, EDIF_TYPE_port),
                                                "y_out"),
                  nullptr);
        edif_free_all(&c.context);
    }
    EXPECT_EQ(trees[0], trees[1]);
}

TEST(EdifRead, SharedSampleFiles)
{
    // These samples are optional: where the folder is absent the test is skipped and does not
    // fail.
    const std::filesystem::path folder = std::filesystem::path(QV_SHARED_DATA_DIR) / "edif";
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no shared EDIF samples";
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        // The comparison is by exact case and the iterator does not enter subfolders, so a file
        // named with .EDF or lying deeper is passed over.
        const std::string ext = entry.path().extension().string();
        if (ext != ".edf" && ext != ".edif" && ext != ".edn")
            continue;
        // A context per file keeps the messages and tree of one sample out of the next.
        Context c;
        const Read read = readPath(c, entry.path().c_str());
        EXPECT_EQ(read.result, 1000) << entry.path();
        EXPECT_EQ(read.errors, 0) << entry.path();
        EXPECT_FALSE(walk(&c.context).empty()) << entry.path();
        edif_free_all(&c.context);
    }
}

// One text with the outcome it must give. The messages are the full list in order, and the test
// also compares their number with the error count, so a case that causes a warning does not fit
// this table.
struct ParserCase {
    const char *name;
    std::string text;
    int result;
    std::vector<std::string> messages;
};

// The test library finds this by the argument's type, so it has to stay in the namespace of
// ParserCase. Failures then show the case's name.
void PrintTo(const ParserCase &c, std::ostream *out)
{
    *out << c.name;
}

std::vector<ParserCase> parserCases()
{
    const std::string lib = library("L", cell("C"));
    // Repeated names among more cells and libraries than a name table starts with: each repeat is
    // found (ignoring case) within its own list only, cells per library.
    std::string cells;
    for (int i = 0; i < 200; ++i)
        cells += cell("C" + std::to_string(i));
    // Library M repeats two names of L in the opposite case, C7 for c7 and c150 for C150. These
    // must not be reported, and because the spelling differs, a case-sensitive search from the end
    // for "(cell c7 " or "(cell C150 " still lands on the repeats in L.
    std::string many = library("L", cells + cell("c7") + cell("C150")) + library("M", cell("C7") + cell("c150"));
    for (int i = 0; i < 70; ++i)
        many += library("LIB" + std::to_string(i), cell("C0"));
    many += library("lib3", cell("C0"));
    const std::string manyText = edif(many);
    // The line of the last occurrence, and of a library's closing parenthesis two lines on, where
    // it is checked.
    auto lineOf = [&](const std::string &what, int later = 0) {
        const size_t at = manyText.rfind(what);
        return "line " + std::to_string(1 + later + std::count(manyText.begin(), manyText.begin() + at, '\n')) + ": ";
    };
    return {
        {"RepeatsAmongManyNames", manyText, 1000,
         {lineOf("(cell c7 ") + "Syntax error, Cell 'c7' already exists\n",
          lineOf("(cell C150 ") + "Syntax error, Cell 'C150' already exists\n",
          lineOf("(library lib3 ", 2) + "Syntax error, Library 'lib3' already exists\n"}},
        {"TextAfterTheEnd", edif(lib) + " (((( \x01 \"", 1000, {}},
        {"Version200", edif(lib, "2 0 0"), 1000, {}},
        {"Version199", edif(lib, "1 9 9"), 1000, {}},
        {"Version0200", edif(lib, "0 20 0"), 1000, {}},
        {"Version201", edif(lib, "2 0 1"), 1, {"line 1: EDIF Version 2 0 1 not supported\n"}},
        {"LevelOneInLibrary", edif(library("L", cell("C"), 1)), 1, {"line 2: EDIF level 1 not supported\n"}},
        {"LevelFive", edif(library("L", cell("C"), 5)), 1, {"line 2: EDIF level 5 does not exist\n"}},
        {"KeywordLevelTwo", "(edif f (edifVersion 2 0 0) (edifLevel 0) (keywordMap (keywordLevel 2)))", 1,
         {"line 1: Keyword level 2 not supported\n"}},
        {"AliasReadsAsItsKeyword", edif(library("L", "(part C (cellType GENERIC))"), "2 0 0", 1,
                                        " (keywordAlias part cell)"),
         1000, {}},
        {"AliasNeedsKeywordLevel", edif(lib, "2 0 0", 0, " (keywordAlias part cell)"), 1000,
         {"line 1: KeywordAlias may only be used with keywordLevel > 0\n"}},
        {"AliasOfKeyword", edif(lib, "2 0 0", 1, " (keywordAlias cell library)"), 1000,
         {"line 1: KeywordName 'cell' already exists as an EDIF keyword\n"}},
        {"AliasOfConstant", edif(lib, "2 0 0", 1, " (keywordAlias generic cell)"), 1000,
         {"line 1: KeywordName 'generic' already exists as an EDIF constant\n"}},
        {"AliasOfNoKeyword", edif(lib, "2 0 0", 1, " (keywordAlias part foo)"), 1000,
         {"line 1: KeywordName 'foo' has not been defined\n",
          "line 1: KeywordName reference 'foo' should be an EDIF keyword\n"}},
        {"AliasTwice", edif(lib, "2 0 0", 1, " (keywordAlias part cell) (keywordAlias PART view)"), 1000,
         {"line 1: KeywordName 'PART' has already been defined as a keywordAlias\n"}},
        {"StatusTwiceInCell", edif(library("L", cell("C", " (status) (status)"))), 1000,
         {"line 3: Syntax error, 'status' used more than once in construct 'cell'\n"}},
        {"LibrariesDifferingInCase", edif(library("lib", cell("C")) + library("LIB", cell("C"))), 1000,
         {"line 7: Syntax error, Library 'LIB' already exists\n"}},
        {"CellsOfOneName", edif(library("L", cell("C") + cell("c"))), 1000,
         {"line 4: Syntax error, Cell 'c' already exists\n"}},
        {"CellTypeRound", edif(library("L", "(cell C (cellType ROUND))")), 1,
         {"line 3: Syntax error, \"ROUND\" in construct 'cellType'\n"}},
        {"CellTypeInvalid", edif(library("L", "(cell C (cellType FOO))")), 1000,
         {"line 3: Syntax error, invalid constant 'FOO'\n"}},
        {"MissingParenthesis",
         "(edif f (edifVersion 2 0 0) (edifLevel 0) (keywordMap (keywordLevel 0))\n"
         "(library L (edifLevel 0) (technology (numberDefinition))\n(cell C (cellType GENERIC)",
         1, {"line 3: Syntax error in construct 'cell', probably missing ')'\n"}},
        {"WordNoKeyword", edif(library("L", "(cell C (cellType GENERIC) (foo 1))")), 1,
         {"line 3: Syntax error, \"foo\" in construct 'cell'\n"}},
        {"UnknownWordAtTop", "(foo)", 1, {"line 1: Syntax error, \"foo\" in construct 'form'\n"}},
        {"TextBeforeEdif", "x", 1, {"line 1: Syntax error, \"x\"\n"}},
        // A UTF-8 byte-order mark before the file is passed over.
        {"ByteOrderMarkFirst", "\xEF\xBB\xBF" + edif(lib), 1000, {}},
        // The offending token is quoted without the blanks and parenthesis read before it.
        {"KeywordAfterBlanks", edif(library("L", "(cell C (cellType GENERIC) \t (library M))")), 1,
         {"line 3: Syntax error, \"library\" in construct 'cell'\n"}},
        {"IntegerAfterBlanks", edif(library("L", "(cell C (cellType GENERIC)  12)")), 1,
         {"line 3: Syntax error, \"12\" in construct 'cell'\n"}},
        {"EndAfterBlanks", edif(library("L", "(cell C  )")), 1,
         {"line 3: Syntax error, \")\" in construct 'library'\n"}},
        {"StringWhereNoneGoes", edif(library("L", "(cell C  \"text\")")), 1,
         {"line 3: Syntax error, \"\"\" in construct 'cell'\n"}},
        {"EmptyFile", "", 1, {"line 1: Syntax error\n"}},
        {"OwnersOfNestedProperties",
         edif(library("L", cell("C", " (property P (string \"x\") (property Q (string \"y\") (owner \"a\")) (owner "
                                     "\"b\"))"))),
         1000, {}},
        {"TwoOwners", edif(library("L", cell("C", " (property P (string \"x\") (owner \"a\") (owner \"b\"))"))), 1000,
         {"line 3: Syntax error, 'owner' used more than once in construct 'property'\n"}},
        {"UserDataForms", edif(library("L", cell("C", " (userData DATA 1 \"s\" x (cell (view 2)))"))), 1000, {}},
        {"UserDataUnknownForm", edif(library("L", cell("C", " (userData DATA (thing 1))"))), 1000,
         {"line 3: KeywordName 'thing' has not been defined\n"}},
    };
}

class EdifParser : public testing::TestWithParam<ParserCase> {};

// Comparing the whole message list also catches extra reports after the first one, for example a
// second error set off by the recovery from the first.
TEST_P(EdifParser, ResultAndMessages)
{
    const ParserCase &c = GetParam();
    const Read read = readText(c.text);
    EXPECT_EQ(read.result, c.result);
    EXPECT_EQ(read.messages, c.messages);
    EXPECT_EQ(read.errors, static_cast<int>(c.messages.size()));
}

// The case name becomes part of the test's name, so it has to be unique in the table and consist
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Edif, EdifParser, testing::ValuesIn(parserCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(EdifRead, BuildersCopyTextsAgainAfterAParse)
{
    // While a parse runs the builders keep the scanner's texts; after it, read whole or abandoned,
    // a builder called directly copies its text again.
    for (const std::string &text : {edif(library("L", cell("C"))), std::string("(edif f (cell")}) {
        Context c;
        Folder folder;
        const std::string path = folder.write("file.edf", text);
        // The result is left unchecked because the two texts differ in it: the first is read
        // whole, the second breaks off inside a cell.
        readPath(c, path.c_str());
        char author[] = "me";
        EIS_author *record = store_author(&c.context, author);
        ASSERT_NE(record, nullptr);
        // This compares addresses, not contents. The record must own its text, since the local
        // array ends with this pass of the loop while the record stays in the context.
        EXPECT_NE(record->text, author);
        EXPECT_STREQ(record->text, "me");
        edif_free_all(&c.context);
    }
}

TEST(EdifRead, ReferencesToOneNameShareTheirRecords)
{
    // Every reference to one identifier is one nameRef record, and the name reference form around
    // it one record too; an identifier of another case is another name.
    Context c;
    Folder folder;
    // D1 and D2 name cell C and D3 names c, all in library L, so one file shows a shared cell
    // name, a different one and a library name shared across both.
    const std::string designs = "(design D1 (cellRef C (libraryRef L))) (design D2 (cellRef C (libraryRef L)))"
                                " (design D3 (cellRef c (libraryRef L)))";
    // The cells C and c count as a repeat and cause an error, but both are stored and the read
    // still ends with 1000, so only the result is checked.
    ASSERT_EQ(readPath(c, folder.write("designs.edf", edif(library("L", cell("C") + cell("c")) + designs)).c_str())
                  .result,
              1000);
    std::vector<EIS_design *> found;
    for (EIS_edif_SEQ *item : itemsOfType(rootEdif(&c.context)->edif_SEQ, EDIF_TYPE_design))
        found.push_back(static_cast<EIS_design *>(item->uval.ref));
    ASSERT_EQ(found.size(), 3u);
    const auto cellName = [](EIS_design *d) { return d->cellRef->cellNameRef; };
    const auto libraryName = [](EIS_design *d) { return d->cellRef->cellRef_OPT->libraryRef->libraryNameRef; };
    // Pointers are compared here: equal means one record used twice, not two records with equal
    // text. The texts are checked separately below.
    EXPECT_EQ(cellName(found[0]), cellName(found[1]));
    EXPECT_NE(cellName(found[0]), cellName(found[2]));
    EXPECT_EQ(libraryName(found[0]), libraryName(found[2]));
    EXPECT_STREQ(cellName(found[1])->nameRef->uval.text, "C");
    EXPECT_STREQ(cellName(found[2])->nameRef->uval.text, "c");
    EXPECT_STREQ(libraryName(found[2])->nameRef->uval.text, "L");
    EXPECT_STREQ(edif_nameDef_text(&c.context, found[1]->designNameDef->nameDef), "D2");
    edif_free_all(&c.context);

    // Many names between two references of one name: each reference still carries its own text.
    std::string many;
    // The 12000 designs go round 5000 cell names, so two references to one name lie 5000 designs
    // apart: D3, D5003 and D10003 all refer to C3. The cells themselves do not exist, which
    // matters only to the name check, and that is off.
    for (int i = 0; i < 12000; ++i)
        many += "(design D" + std::to_string(i) + " (cellRef C" + std::to_string(i % 5000) + " (libraryRef L)))\n";
    ASSERT_EQ(readPath(c, folder.write("many.edf", edif(library("L", cell("C")) + many)).c_str()).result, 1000);
    int checked = 0;
    for (EIS_edif_SEQ *item : itemsOfType(rootEdif(&c.context)->edif_SEQ, EDIF_TYPE_design)) {
        EIS_design *d = static_cast<EIS_design *>(item->uval.ref);
        const std::string name = edif_nameDef_text(&c.context, d->designNameDef->nameDef);
        // The expected name is worked out from the design's own number: D7003 gives 7003 % 5000 =
        // 2003, so its reference must read C2003. A record shared with the wrong name would show
        // up here.
        ASSERT_EQ(cellName(d)->nameRef->uval.text, "C" + std::to_string(std::stoi(name.substr(1)) % 5000)) << name;
        ASSERT_STREQ(libraryName(d)->nameRef->uval.text, "L");
        ++checked;
    }
    // Without this count, a list that lost designs would pass the loop above unnoticed.
    EXPECT_EQ(checked, 12000);
    edif_free_all(&c.context);
}

// A reader may give back the slabs behind its walk: what it reads after that point does not share
// a reference record made before it (the sanitizer build poisons what went back, other builds
// unmap it here, so a shared record left behind would be read after it went).
TEST(EdifRead, SharedReferencesStayWithinWhatIsReadTogether)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kDesigns = 3000; // a slab is one block
#else
    constexpr int kDesigns = 120000; // slabs of 2 MiB past the first 1.6 MB
#endif
    Context c;
    Folder folder;
    std::string designs;
    for (int i = 0; i < kDesigns; ++i)
        designs += "(design D" + std::to_string(i) + " (cellRef C (libraryRef L)))\n";
    ASSERT_EQ(readPath(c, folder.write("far.edf", edif(library("L", cell("C")) + designs)).c_str()).result, 1000);
    // The pointers are gathered before anything is given back, because itemsOfType follows the
    // list to its end and would otherwise run into the returned slabs.
    std::vector<EIS_design *> found;
    for (EIS_edif_SEQ *item : itemsOfType(rootEdif(&c.context)->edif_SEQ, EDIF_TYPE_design))
        found.push_back(static_cast<EIS_design *>(item->uval.ref));
    ASSERT_EQ(found.size(), static_cast<size_t>(kDesigns));
    const size_t middle = found.size() / 2;
    // Gives back slabs from the one holding the first design up to the middle design. From here on
    // only designs after the middle may be read.
    edif_pool_give_back(&c.context, edif_pool_slab_number(found.front()), found[middle]);
    // If nothing had been given back, the loop below would read memory that was there all along
    // and prove nothing.
    ASSERT_GT(edif_pool_info().slabsGivenBack, 0);
    std::set<const void *> shared;
    for (size_t i = middle + 1; i < found.size(); ++i) {
        // Reading the text follows the whole chain from design to name, so a link into a returned
        // slab anywhere on it is hit.
        ASSERT_STREQ(found[i]->cellRef->cellNameRef->nameRef->uval.text, "C");
        ASSERT_STREQ(found[i]->cellRef->cellRef_OPT->libraryRef->libraryNameRef->nameRef->uval.text, "L");
        shared.insert(found[i]->cellRef->cellNameRef);
    }
    // The bound is under 1 record per 100 designs: 1500 / 100 = 15 with the sanitizer and 60000 /
    // 100 = 600 without. With no sharing the set would hold one record for each design visited.
    EXPECT_LT(shared.size(), (found.size() - middle) / 100); // still shared within a slab
    edif_free_all(&c.context);
}

TEST(EdifRead, DuplicatesAreStoredToo)
{
    Folder folder;
    Context c;
    // Three kinds of repeat in one file: two statuses at the top level, two in cell C, and
    // libraries lib and LIB that differ in case alone. Each is an error, yet the read must end
    // with 1000.
    const std::string path =
        folder.write("dup.edf", edif("(status) " + library("lib", cell("C", " (status) (status)")) +
                                     library("LIB", cell("D")) + "(status)"));
    ASSERT_EQ(readPath(c, path.c_str()).result, 1000);
    EIS_edif *file = rootEdif(&c.context);
    EXPECT_EQ(itemsOfType(file->edif_SEQ, EDIF_TYPE_library).size(), 2u);
    // Taken by position, since a search by name that ignores case could mean either of the two
    // libraries.
    EIS_library *first = static_cast<EIS_library *>(itemsOfType(file->edif_SEQ, EDIF_TYPE_library)[0]->uval.ref);
    EIS_cell *cellC = find_cell_in_library_SEQ(&c.context, first->library_SEQ, "C");
    ASSERT_NE(cellC, nullptr);
    EXPECT_EQ(itemsOfType(cellC->cell_SEQ, EDIF_TYPE_status).size(), 2u);
    // GENERIC is stored as 0, so the -1 of an invalid cell type in the next test cannot be
    // mistaken for it.
    EXPECT_EQ(cellC->cellType, 0);
    // The second status of the file is the one a fetch by type finds first.
    EIS_edif_SEQ *status = fetch_edif_SEQ(&c.context, file->edif_SEQ, EDIF_TYPE_status);
    // itemsOfType returns file order, so [1] is the later status. It stands nearer the head of the
    // list and is met first.
    EXPECT_EQ(status, itemsOfType(file->edif_SEQ, EDIF_TYPE_status)[1]);
    edif_free_all(&c.context);
}

TEST(EdifRead, InvalidCellTypeIsMinusOne)
{
    Folder folder;
    Context c;
    ASSERT_EQ(readPath(c, folder.write("t.edf", edif(library("L", "(cell C (cellType FOO))"))).c_str()).result, 1000);
    EIS_library *lib = fetch_library_from_edif_SEQ(&c.context, rootEdif(&c.context)->edif_SEQ, "L");
    // The cell is kept although its type was an invalid constant, and -1 marks the type as
    // unknown.
    EXPECT_EQ(find_cell_in_library_SEQ(&c.context, lib->library_SEQ, "C")->cellType, -1);
    edif_free_all(&c.context);
}

TEST(EdifRead, NestingPastTheParserStack)
{
    std::string deep;
    // The 6000 parentheses stay open on purpose: the parser has to give up on depth before it gets
    // to where they are missing, which would end with 1 and not 2.
    for (int i = 0; i < 6000; ++i)
        deep += "(integer ";
    const Read read = readText(edif(library("L", cell("C", " (property P " + deep))));
    EXPECT_EQ(read.result, 2);
    EXPECT_EQ(read.messages.size(), 1u);
}

TEST(EdifNames, DefinitionsAndReferences)
{
    const std::string sym = "(cell AND2 (cellType GENERIC) (view sym (viewType GRAPHIC) (interface (port A) (port B))))\n";
    const std::string top = "(cell top (cellType GENERIC) (view sch (viewType SCHEMATIC) (interface)\n"
                            "(contents (instance U1 (viewRef sym (cellRef AND2 (libraryRef L))))\n"
                            "(net N (joined (portRef A (instanceRef U1)) (portRef Z (instanceRef U1))))\n"
                            "(instance U2 (viewRef sym (cellRef AND2 (libraryRef NOLIB)))))))\n";
    // Cell and2 is reported twice, first by the name check and then by the parser's own test for
    // repeats. Port A of U1 is found through the instance's view, so only Z is reported.
    Read read = readText(edif(library("L", sym + cell("and2") + top)), 1);
    EXPECT_EQ(read.result, 1000);
    EXPECT_EQ(read.messages, (std::vector<std::string>{
                                 "line 4: CellName 'and2' already used in libraryName-scope ('L', line 2)\n",
                                 "line 4: Syntax error, Cell 'and2' already exists\n",
                                 "line 7: PortName 'Z' not found in instanceName-scope ('U1', line 6)\n",
                                 "line 8: LibraryName 'NOLIB' not found in edifFileName-scope ('f', line 1)\n"}));
    // The check reports only when asked for.
    read = readText(edif(library("L", sym + cell("and2") + top)), 0);
    EXPECT_EQ(read.messages, std::vector<std::string>{"line 4: Syntax error, Cell 'and2' already exists\n"});
}

TEST(EdifNames, PropertiesOfAnonymousOwners)
{
    // A circle has no name, so two properties P on it have no named owner to clash in.
    const std::string circle = "(cell C (cellType GENERIC) (view v (viewType GRAPHIC) (interface (symbol (figure F "
                               "(circle (pt 0 0) (pt 1 1) (property P (integer 1)) (property P (integer 2))))))))";
    const Read read = readText(edif(library("L", circle)), 1);
    EXPECT_EQ(read.result, 1000);
    // Only complaints about property names are ruled out; other messages would not fail this part.
    for (const std::string &m : read.messages)
        EXPECT_EQ(m.find("PropertyName"), std::string::npos) << m;
    // On a cell, which does have a name, the same pair is reported, and P and p count as one name.
    const Read twice = readText(edif(library("L", cell("C", " (property P (integer 1)) (property p (integer 2))"))), 1);
    EXPECT_EQ(twice.messages,
              std::vector<std::string>{"line 3: PropertyName 'p' already used in cellName-scope ('C', line 3)\n"});
}

TEST(EdifNames, ScopesDeeperThanTheStack)
{
    std::string nested, closing;
    // Each property opens a scope inside the one before, so 300 of them go well past 255. The
    // limit must be reported once, not again for each deeper level, and the read still finishes.
    for (int i = 0; i < 300; ++i) {
        nested += "(property P" + std::to_string(i) + " (integer 1) ";
        closing += ")";
    }
    const Read read = readText(edif(library("L", cell("C", nested + closing))), 1);
    EXPECT_EQ(read.result, 1000);
    EXPECT_EQ(read.messages, std::vector<std::string>{"line 3: Name scopes nested deeper than 255 levels\n"});
}

TEST(EdifReader, Entry)
{
    Folder folder;
    Context c;
    // A null path has to be turned away with a counted error and a message, before any file is
    // opened.
    Read read = readPath(c, nullptr);
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(read.errors, 1);
    EXPECT_EQ(read.messages, std::vector<std::string>{"Unspecified EDIF netlist file name\n"});

    // A good read, then a missing file: the earlier tree is gone.
    const std::string good = folder.write("good.edf", edif(library("L", cell("C"))));
    // Empties the collected messages so that the next comparison sees those of one read. The tree
    // is untouched by it.
    c.clear();
    ASSERT_EQ(readPath(c, good.c_str()).result, 1000);
    EXPECT_NE(rootEdif(&c.context), nullptr);
    c.clear();
    // The suffix is added to the path of a file that was written, which gives a name beside it in
    // the same folder that does not exist.
    const std::string missing = folder.write("x", "") + "-missing.edf";
    read = readPath(c, missing.c_str());
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(read.errors, 1);
    EXPECT_EQ(read.messages, std::vector<std::string>{"Unable to open EDIF netlist file '" + missing + "'\n"});
    EXPECT_EQ(rootEdif(&c.context), nullptr);
    // No blocks in the pool means the earlier tree's memory was released too, not merely unhooked
    // from the root.
    EXPECT_EQ(edif_pool_info().blocks, 0);

    // Warnings only, an over-long identifier, a syntax error.
    c.clear();
    // A line break inside a string is worth a warning: it is counted apart from the errors and
    // leaves the result at 1000.
    read = readPath(c, folder.write("warn.edf", edif(library("L", cell("C", " (comment \"a\nb\")")))).c_str());
    EXPECT_EQ(read.result, 1000);
    EXPECT_EQ(read.errors, 0);
    EXPECT_EQ(read.warnings, 1);
    c.clear();
    // The 300-character identifier is counted as one error, but the read goes on to the end.
    read = readPath(c, folder.write("long.edf", edif(library("L", cell(std::string(300, 'c'))))).c_str());
    EXPECT_EQ(read.result, 1000);
    EXPECT_EQ(read.errors, 1);
    c.clear();
    read = readPath(c, folder.write("bad.edf", edif(library("L", "(cell C (cellType ROUND))"))).c_str());
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(read.errors, 1);
    // A syntax error leaves neither a partial tree nor the tree of the file read before it.
    EXPECT_EQ(rootEdif(&c.context), nullptr);
    EXPECT_EQ(edif_pool_info().blocks, 0);

    // A second file replaces the first in the root.
    c.clear();
    ASSERT_EQ(readPath(c, good.c_str()).result, 1000);
    const std::string other = folder.write("other.edf", "(edif g (edifVersion 2 0 0) (edifLevel 0) (keywordMap "
                                                        "(keywordLevel 0)))");
    ASSERT_EQ(readPath(c, other.c_str()).result, 1000);
    EISRoot_SEQ *head = retrieve_EISRoot_EISRoot_SEQ(&c.context, retrieve_EISRoot(&c.context));
    ASSERT_NE(head, nullptr);
    // The list must hold one file: reading the second has to replace the entry, not add another in
    // front of it.
    EXPECT_EQ(head->next, nullptr);
    EXPECT_STREQ(edif_nameDef_text(&c.context, head->edif->edifFileNameDef->nameDef), "g");
    edif_free_all(&c.context);
}

TEST(EdifAccessors, EdgeCases)
{
    Folder folder;
    Context c;
    // Cell V holds view GRAPHIC, property P and view graphic in that order, which makes two views
    // equal apart from case with another kind of item between them. Cell E has a property and no
    // view.
    const std::string text =
        edif(library("L", "(cell V (cellType GENERIC) (view GRAPHIC (viewType GRAPHIC) (interface)) (property P "
                          "(integer 1)) (view graphic (viewType GRAPHIC) (interface)))\n" +
                              cell("E", " (property Q (integer 2))")));
    ASSERT_EQ(readPath(c, folder.write("views.edf", text).c_str()).result, 1000);
    // Drops what the read reported about the repeated view name, so the checks below see messages
    // from the accessors alone.
    c.clear();
    EIS_edif *file = rootEdif(&c.context);
    EIS_library *lib = fetch_library_from_edif_SEQ(&c.context, file->edif_SEQ, "l");
    EIS_cell *v = fetch_cell_from_library_SEQ(&c.context, lib->library_SEQ, "v");
    // "Graphic" matches both views when case is ignored. The later one in the file is met first,
    // so the result must spell its name in lower case.
    EIS_view *later = fetch_view_from_cell_SEQ(&c.context, v->cell_SEQ, "Graphic");
    ASSERT_NE(later, nullptr);
    EXPECT_STREQ(edif_nameDef_text(&c.context, later->viewNameDef->nameDef), "graphic");

    // Type -4: the first item of the file; the uval accessor does not compare the element's type.
    EIS_cell_SEQ *first = fetch_cell_SEQ(&c.context, v->cell_SEQ, -4);
    EXPECT_EQ(first->utype, EDIF_TYPE_view);
    EIS_cell_SEQ *property = fetch_cell_SEQ(&c.context, v->cell_SEQ, EDIF_TYPE_property);
    // A property element asked for as a view still hands over its reference, so callers must look
    // at utype first. Asking for a library, which is not among a cell's items, gives null without
    // a message.
    EXPECT_EQ(retrieve_cell_SEQ_uval(&c.context, property, EDIF_TYPE_view), property->uval.ref);
    EXPECT_EQ(retrieve_cell_SEQ_uval(&c.context, property, EDIF_TYPE_library), nullptr);
    EXPECT_TRUE(c.messages.empty());

    // A cell without views: the fetch reports once, the find form is silent.
    EIS_cell *e = fetch_cell_from_library_SEQ(&c.context, lib->library_SEQ, "E");
    EXPECT_EQ(fetch_view_from_cell_SEQ(&c.context, e->cell_SEQ, "x"), nullptr);
    // The comparison covers the whole list, so a second report, or one left from an earlier call,
    // would fail it.
    EXPECT_EQ(c.texts(), std::vector<std::string>{"Internal error EDIF_VIEW_NOT_FOUND"});
    c.clear();
    EXPECT_EQ(find_view_in_cell_SEQ(&c.context, e->cell_SEQ, "x"), nullptr);
    EXPECT_TRUE(c.messages.empty());

    // A missing node: one internal error, a null or 0 result, not in the reader's totals.
    edif_reset_totals();
    EXPECT_EQ(retrieve_view_SEQ_utype(&c.context, nullptr), 0);
    EXPECT_EQ(c.texts(), std::vector<std::string>{"Internal error EDIF_NULL_POINTER_SPECIFIED"});
    EXPECT_EQ(edif_error_total(), 0);
    edif_free_all(&c.context);
}

} // namespace
