// The design walk, placed symbols and back-annotation on hand-written DxDesigner files.
#include "interp_test_support.h"

#include <gmock/gmock.h>

#include <functional>

using namespace interptest;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

namespace {

// Keeps the order of the model's own sheet list, so a matcher on the result checks the order of
// the walk as well as the keys.
std::vector<std::string> SheetKeys(Xnf::CSnfFile &model)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < model.m_sheets.GetCount(); ++i)
        out.push_back(model.m_sheets.ElementAt(i)->m_name.c_str());
    return out;
}

// Takes the pins in stored order and dereferences the symbol at once, so callers assert that the
// symbol was found before they pass it.
std::vector<std::string> PinNames(Xnf::CSymbol *symbol)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < symbol->m_pins.GetCount(); ++i)
        out.push_back(symbol->m_pins.ElementAt(i)->m_name.c_str());
    return out;
}

std::string Value(Xnf::CAttributeList &list, const char *name)
{
    Xnf::CAttribute *a = list.FindByNames(name, nullptr);
    return a ? a->m_value.c_str() : "<none>";
}

// Searches by attribute kind alone, with both names left null, so it works for a symbol's
// designator and for a pin's number whatever the attribute is called. When several IDs exist, it
// reports the one the list's search returns.
std::string IdOf(Xnf::CAttributeList &list)
{
    Xnf::CAttribute *a = list.FindByNamesAndId(nullptr, nullptr, Xnf::eATTR_ID);
    return a ? a->m_value.c_str() : "<none>";
}

} // namespace

TEST(DxWalk, HierarchyFixtureBuildsSheetsDefinitionsAndSymbols)
{
    Conversion c;
    // Everything below reads the model this run fills, so a failed run has to end the test here
    // instead of producing a string of follow-on failures.
    ASSERT_EQ(c.Run(FixturePath("hierarchy.edf")), 0);
    EXPECT_EQ(c.model.Logger().GetErrorCount(), 0);

    // A superset match leaves room for other log lines and ignores their order. The sheet lines
    // show a title on the left and the key cell::view::page on the right; S1 of the block appears
    // there under its page name.
    EXPECT_THAT(c.Texts(4), IsSupersetOf({"LOG: Design name: (\"hierarchy\")", "LOG: Reading Library (\"lib\")",
                                          "LOG: GENERIC Cell (\"TOP\")", "LOG:   GRAPHIC View (\"TOPSYM\")",
                                          "LOG:   SCHEMATIC View (\"SCH\")",
                                          "LOG: \tAdded Sheet: (\"Power page\" = \"TOP::SCH::P1\")",
                                          "LOG: \tAdded Sheet: (\"S1\" = \"BLK::BLK::S1\")", "LOG: Generating Netlist"}));

    // Sheets: pages in reverse order of insertion, the block's page after the page that places it.
    EXPECT_THAT(SheetKeys(c.model), ElementsAre("TOP::SCH::P2", "TOP::SCH::P1", "BLK::BLK::S1"));
    // Both pages of the top view carry 1 and the page of the placed block carries 2: the number
    // belongs to one reading of a schematic view, not to a single page.
    EXPECT_EQ(c.Sheet("TOP::SCH::P1")->m_first, 1);
    EXPECT_EQ(c.Sheet("TOP::SCH::P2")->m_first, 1);
    EXPECT_EQ(c.Sheet("BLK::BLK::S1")->m_first, 2);
    EXPECT_STREQ(c.Sheet("TOP::SCH::P1")->m_title.c_str(), "Power page");

    // Definitions keyed library::cell::view, "DEVICE" = view name, pins in interface order.
    Xnf::CSymbolDef *res = c.model.m_symbolDefs.FindByName("lib::RES::RES");
    // An assertion rather than an expectation, because the lines after it dereference the
    // definition.
    ASSERT_NE(res, nullptr);
    Xnf::CAttribute *device = res->m_attributes.FindByNamesAndId(nullptr, nullptr, Xnf::eATTR_DEVICE);
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->m_name.c_str(), "DEVICE");
    EXPECT_STREQ(device->m_value.c_str(), "RES");
    ASSERT_EQ(res->m_pins.GetCount(), 2);
    EXPECT_STREQ(res->m_pins.ElementAt(0)->m_name.c_str(), "A");
    EXPECT_STREQ(res->m_pins.ElementAt(1)->m_name.c_str(), "B");
    // These are the numbers of the definition's own pins. The placed R1 below has "11" on the same
    // pin A, so the two checks together show that a placement's pin number is kept apart from its
    // definition's.
    EXPECT_EQ(IdOf(res->m_pins.ElementAt(0)->m_attributes), "1");
    EXPECT_EQ(IdOf(res->m_pins.ElementAt(1)->m_attributes), "2");
    EXPECT_EQ(Value(res->m_attributes, "Part_Description"), "Resistor 10k");
    // Schematic view and graphic view of the same cell each get a definition of their own, since
    // the view name is part of the key.
    EXPECT_NE(c.model.m_symbolDefs.FindByName("lib::TOP::SCH"), nullptr);
    EXPECT_NE(c.model.m_symbolDefs.FindByName("lib::TOP::TOPSYM"), nullptr);

    // A part with pins: key, reference key, definition, upper-case pins with "PinID", placement.
    Xnf::CSymbol *r1 = c.Symbol("TOP::SCH::P1", "lib::TOP::SCH::R1");
    // A symbol's key is the key of the view that places it followed by the instance name:
    // lib::TOP::SCH plus R1.
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(r1->m_kind, DXEDIF_PART);
    EXPECT_STREQ(r1->m_definition.c_str(), "lib::RES::RES");
    Xnf::CString reference;
    r1->Properties().NextText(reference);
    EXPECT_STREQ(reference.c_str(), "lib::TOP::SCH::R1");
    EXPECT_THAT(PinNames(r1), ElementsAre("A", "B"));
    // The pin's name is stored a second time as an attribute of kind eATTR_PINNAME, with display
    // 0, the same value an invisible style gives further down.
    Xnf::CAttribute *pinId = r1->PinAt(0)->Attributes().FindByNamesAndId("PinID", nullptr, Xnf::eATTR_PINNAME);
    ASSERT_NE(pinId, nullptr);
    EXPECT_STREQ(pinId->m_value.c_str(), "A");
    EXPECT_EQ(pinId->m_display, 0);
    EXPECT_EQ(IdOf(r1->PinAt(0)->Attributes()), "11");
    EXPECT_EQ(r1->m_rotation, 90.0);
    EXPECT_EQ(r1->m_mirror, 2);
    EXPECT_EQ(r1->m_x, 100.0);
    EXPECT_EQ(r1->m_y, 200.0);
    // The first designator display is the ID, the second a plain designator.
    ASSERT_GE(r1->m_attributes.GetCount(), 3);
    Xnf::CAttribute *first = r1->m_attributes.ElementAt(0);
    Xnf::CAttribute *second = r1->m_attributes.ElementAt(1);
    EXPECT_STREQ(first->m_name.c_str(), "DESIGNATOR");
    EXPECT_STREQ(first->m_value.c_str(), "R1");
    EXPECT_EQ(first->m_kind, Xnf::eATTR_ID);
    // The display value has three cases in these tests: 3 for a display with a visible style, 0
    // for one whose style is invisible, and -1 for a property without any display.
    EXPECT_EQ(first->m_display, 3);
    EXPECT_EQ(first->m_origin, EDIF_TYPE_designator);
    // LOWERLEFT with MYR90.
    EXPECT_EQ(first->m_alignment, 33);
    EXPECT_EQ(first->Angle(), 90.0);
    EXPECT_EQ(first->Mirror(), 2);
    EXPECT_EQ(first->Height(), 12.0);
    EXPECT_STREQ(second->m_name.c_str(), "DESIGNATOR");
    // One designator with two displays becomes two attributes of the same name. Just the first may
    // have kind eATTR_ID, otherwise a search by kind could meet two IDs on one symbol.
    EXPECT_EQ(second->m_kind, Xnf::eATTR_PLAIN);
    EXPECT_EQ(second->m_display, 0); // an invisible style
    EXPECT_EQ(Value(r1->m_attributes, "VALUE"), "10k");

    // A block: kind 0 with its sub-sheet; the block's part keyed below it; back-annotated ID.
    Xnf::CSymbol *b1 = c.Symbol("TOP::SCH::P1", "lib::TOP::SCH::B1");
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(b1->m_kind, DXEDIF_BLOCK);
    // The text is a sheet key, the same one that finds the block's page, so the link from block to
    // sub-sheet can be followed by name.
    EXPECT_STREQ(b1->SheetBelowText(), "BLK::BLK::S1");
    // Below a block the key is the block instance's key, one backslash, then the part's key in its
    // own view. The prefix keeps parts apart when the same block is placed more than once.
    Xnf::CSymbol *r9 = c.Symbol("BLK::BLK::S1", "lib::TOP::SCH::B1\\lib::BLK::BLK::R9");
    ASSERT_NE(r9, nullptr);
    EXPECT_EQ(r9->m_kind, DXEDIF_PART);
    EXPECT_EQ(IdOf(r9->m_attributes), "R9");

    // A power symbol gets a pin named by its instance.
    Xnf::CSymbol *gnd = c.Symbol("TOP::SCH::P1", "lib::TOP::SCH::GND1");
    ASSERT_NE(gnd, nullptr);
    EXPECT_EQ(gnd->m_kind, DXEDIF_GLOBAL_SYMBOL);
    EXPECT_THAT(PinNames(gnd), ElementsAre("GND1"));
    Xnf::CSymbolDef *gndDef = c.model.m_symbolDefs.FindByName("lib::GND::GND");
    ASSERT_NE(gndDef, nullptr);
    EXPECT_EQ(Value(gndDef->m_attributes, "Global Signal Name"), "GND");

    // Back-annotation: a new ID on a symbol without designator, a pin number on its pin.
    Xnf::CSymbol *c1 = c.Symbol("TOP::SCH::P2", "lib::TOP::SCH::C1");
    ASSERT_NE(c1, nullptr);
    // C1 has no designator of its own in the design, so the ID must be created, and it gets
    // display 3 like a designator that is shown.
    EXPECT_EQ(IdOf(c1->m_attributes), "C7");
    EXPECT_EQ(c1->m_attributes.FindByNamesAndId(nullptr, nullptr, Xnf::eATTR_ID)->m_display, 3);
    EXPECT_EQ(IdOf(c1->PinAt(0)->Attributes()), "5");
    // The second pin still has no ID, which shows that the annotation reaches the pin it names and
    // leaves its neighbour alone.
    EXPECT_EQ(IdOf(c1->PinAt(1)->Attributes()), "<none>");

    EXPECT_EQ(c.Symbol("TOP::SCH::P2", "lib::TOP::SCH::F1")->m_kind, DXEDIF_GRAPHIC_ONLY);
    EXPECT_EQ(c.Symbol("TOP::SCH::P2", "lib::TOP::SCH::RP1")->m_kind, DXEDIF_RIPPER);
    EXPECT_EQ(c.Symbol("TOP::SCH::P2", "lib::TOP::SCH::T1")->m_kind, DXEDIF_PART); // a TIE cell keeps its kind

    // The page size: two circles of radius 1.
    Xnf::CGraphic &border = c.Sheet("TOP::SCH::P1")->m_border;
    // The count is asserted first because the loop and the checks after it index the drawings
    // directly.
    ASSERT_EQ(border.GetCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        // The cast gives null for any drawing that is not a circle, so the assertion checks the
        // type before the radius and width are read.
        auto *circle = dynamic_cast<Xnf::CCircle *>(border.DrawingAt(i));
        ASSERT_NE(circle, nullptr);
        EXPECT_EQ(circle->m_radius, 1.0);
        EXPECT_EQ(circle->m_width, 1.0);
    }
    EXPECT_EQ(border.DrawingAt(1)->TypeId(), Xnf::eXNF_CIRCLE);
    // A static cast is enough here: the loop above has already ended the test if this drawing were
    // of another type.
    EXPECT_EQ(static_cast<Xnf::CCircle *>(border.DrawingAt(1))->m_cx, 1700.0);
}

// Each row differs in the status block alone, with the same empty top cell behind it, so a changed
// result can come from nothing but the exporter check. No status, or a status without a program,
// passes; a known program without a version does not.
TEST(DxWalk, CheckExporterTable)
{
    const char *kNotDx = "FTL: This edif file is not a DxDesigner edif file, aborting conversion";
    const char *kNoVersion = "FTL: No version information found for this DxDesigner edif file, aborting conversion";
    const char *kWrong = "FTL: Wrong version information found for this DxDesigner edif file, aborting conversion";
    const char *kOld = "FTL: This version supports only edif files from EE7.9.3 or higher";
    // The rows pin down how versions compare. EE7.10.0 passes, so parts compare as numbers: as
    // text, "10" would sort before "9". EE6.99.99 fails because the major number decides first.
    // EE7.9.3 is the lowest accepted, but needs text after it: the bare "EE7.9.3" is refused as
    // wrong.
    struct Case {
        std::string status;
        int result;
        // Null means that no fatal message at all is expected, not that the message is left
        // unchecked.
        const char *fatal;
    } cases[] = {
        {"", 0, nullptr},
        {Status("(author \"x\")"), 0, nullptr},
        {Status("(program \"dxdesigner edif exporter\" (version \"EE7.9.5 x\"))"), 0, nullptr},
        {Status("(program \"DxDesigner Edif Exporter\" (version \"EE7.10.0 x\"))"), 0, nullptr},
        {Status("(program \"DxDesigner Edif Exporter\" (version \"EE7.9.3 x\"))"), 0, nullptr},
        {Status("(program \"DxDesigner Edif Exporter\" (version \"EE8.0.0 x\"))"), 0, nullptr},
        {Status("(program \"DxDesigner Edif Exporter\" (version \"EE7.9.2 x\"))"), -1, kOld},
        {Status("(program \"DxDesigner Edif Exporter\" (version \"EE6.99.99 x\"))"), -1, kOld},
        {Status("(program \"DxDesigner Edif Exporter\" (version \"EE7.9.3\"))"), -1, kWrong},
        {Status("(program \"DxDesigner Edif Exporter\" (version \"7.9.3 x\"))"), -1, kWrong},
        {Status("(program \"DxDesigner Edif Exporter\")"), -1, kNoVersion},
        {Status("(program \"xDX Designer Edif Exporter\" (version \"anything\"))"), 0, nullptr},
        {Status("(program \"xDX Designer Edif Exporter\")"), -1, kNoVersion},
        {Status("(program \"Other Exporter\" (version \"EE7.9.5 x\"))"), -1, kNotDx},
    };
    Folder folder;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.status);
        Conversion c;
        // The file is overwritten for every row and converted straight away by a new Conversion,
        // so no messages or sheets carry over from the row before.
        std::string path = folder.write("f.edf", EdifFile(k.status, "", TopCell("")));
        EXPECT_EQ(c.Run(path), k.result);
        if (k.fatal)
            EXPECT_THAT(c.Fatals(), ElementsAre(k.fatal));
        else
            EXPECT_TRUE(c.Fatals().empty());
    }
    // Option bit 1 skips the check.
    Conversion c;
    // Without the option a foreign program name ends in -1, as the last row of the table shows;
    // with it the same kind of file converts and returns 0.
    EXPECT_EQ(c.Run(folder.write("g.edf", EdifFile(Status("(program \"Other\")"), "", TopCell(""))), 1), 0);
}

// Three groups: a parsed tree with one pointer cut, no tree at all, and intact files whose design
// names a library or cell that does not exist. Each must return -1 with exactly one fatal message.
TEST(DxWalk, DesignFailuresAbortWithTheirMessages)
{
    using Mutation = std::function<void(EIS_edif *)>;
    // Walks the linked list of top-level entries to the design entry. Both returns are cast to the
    // same pointer type because a lambda without a declared return type needs them to agree.
    auto design = [](EIS_edif *edif) {
        for (EIS_edif_SEQ *e = edif->edif_SEQ; e; e = e->next)
            if (e->utype == EDIF_TYPE_design)
                return static_cast<EIS_design *>(e->uval.ref);
        return static_cast<EIS_design *>(nullptr);
    };
    // The rows follow the path from the file to the top cell, cutting it one step further along
    // each time. As every earlier pointer is still intact, the message must come from the check
    // for that very step.
    struct Case {
        const char *fatal;
        // The mutations capture the lookup above by reference, which holds because it lives in the
        // same scope as the table and outlasts it.
        Mutation mutate;
    } cases[] = {
        {"The edif sequence pointer from the edif struct seems to be NULL, aborting conversion",
         [](EIS_edif *e) { e->edif_SEQ = nullptr; }},
        {"The cellRef pointer from the design struct seems to be NULL, aborting conversion",
         [&](EIS_edif *e) { design(e)->cellRef = nullptr; }},
        {"The cellnameRef pointer from the cellRef struct seems to be NULL, aborting conversion",
         [&](EIS_edif *e) { design(e)->cellRef->cellNameRef = nullptr; }},
        {"The nameRef pointer from the cellRef struct seems to be NULL, aborting conversion",
         [&](EIS_edif *e) { design(e)->cellRef->cellNameRef->nameRef = nullptr; }},
        {"The cellRef_OPT pointer from the cellRef struct seems to be NULL, aborting conversion",
         [&](EIS_edif *e) { design(e)->cellRef->cellRef_OPT = nullptr; }},
        {"The libraryRef pointer from the cellRef_OPT struct seems to be NULL, aborting conversion",
         [&](EIS_edif *e) { design(e)->cellRef->cellRef_OPT->libraryRef->libraryNameRef = nullptr; }},
        {"The nameRef pointer from the libraryNameRef struct seems to be NULL, aborting conversion",
         [&](EIS_edif *e) { design(e)->cellRef->cellRef_OPT->libraryRef->libraryNameRef->nameRef = nullptr; }},
    };
    Folder folder;
    std::string path = folder.write("f.edf", EdifFile(kGoodStatus, "", TopCell("")));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.fatal);
        Conversion c;
        // Read anew for every row, since the mutation damages the tree and a shared one would keep
        // the cuts of earlier rows.
        EIS_edif *edif = c.Read(path);
        ASSERT_NE(edif, nullptr);
        k.mutate(edif);
        // Calls the interpreter directly instead of Run, because the tree has to be changed
        // between reading and interpreting.
        EXPECT_EQ(c.interpreter.Interpret(&c.model, edif, &c.context, 0), -1);
        EXPECT_THAT(c.Fatals(), ElementsAre(std::string("FTL: ") + k.fatal));
    }
    {
        Conversion c;
        EXPECT_EQ(c.interpreter.Interpret(&c.model, nullptr, &c.context, 0), -1);
        EXPECT_THAT(c.Fatals(), ElementsAre("FTL: The edif struct pointer seems to be NULL, aborting conversion"));
    }
    // The second row writes the library as LIB although its key elsewhere is lib, and it still
    // gets as far as the missing cell: the library is found ignoring case.
    struct FileCase {
        std::string design;
        const char *fatal;
    } files[] = {
        {"(design d (cellRef TOP (libraryRef nolib)))", "FTL: Top library not found in edif file, aborting conversion"},
        {"(design d (cellRef NOCELL (libraryRef LIB)))", "FTL: Top cell not found in edif file, aborting conversion"},
    };
    for (const FileCase &k : files) {
        Conversion c;
        EXPECT_EQ(c.Run(folder.write("g.edf", EdifFile(kGoodStatus, "", TopCell(""), k.design))), -1);
        EXPECT_THAT(c.Fatals(), ElementsAre(k.fatal));
    }
}

TEST(DxWalk, ArrayNamesAbortUnlessAllowedAndNetlistViewsOnlyWarn)
{
    Folder folder;
    const std::string cells = "(cell RES (cellType GENERIC) (view RES (viewType SCHEMATIC) (interface (port A))))\n" +
                              TopCell("(instance (array U 2) (viewRef RES (cellRef RES)))");
    // Both runs below read this one file, so the option is the sole difference between the abort
    // and the success.
    std::string path = folder.write("array.edf", EdifFile(kGoodStatus, "", cells));
    {
        Conversion c;
        EXPECT_EQ(c.Run(path), -1);
        EXPECT_THAT(c.Fatals(), ElementsAre("FTL: keyword array is not supported, aborting conversion"));
    }
    {
        Conversion c;
        EXPECT_EQ(c.Run(path, DXEDIF_ALLOW_ARRAYS), 0);
        // An allowed array contributes no name: the instance (array U 2) becomes a symbol whose
        // key ends right after the last "::", without the U.
        EXPECT_NE(c.Symbol("TOP::SCH::P1", "lib::TOP::SCH::"), nullptr);
    }
    // The same cell has a netlist view and a schematic view, to show that passing over the first
    // does not stop the second from being read.
    const std::string netlist =
        "(cell TOP (cellType GENERIC) (view NL (viewType NETLIST) (interface (port A)))"
        " (view SCH (viewType SCHEMATIC) (interface) (contents (page P1))))";
    Conversion c;
    EXPECT_EQ(c.Run(folder.write("netlist.edf", EdifFile(kGoodStatus, "", netlist))), 0);
    // An exact match, so the netlist view must give one warning and nothing else in the conversion
    // may warn.
    EXPECT_THAT(c.Texts(1), ElementsAre("WAR:   NETLIST_NEW View (\"NL\")"));
    EXPECT_EQ(c.model.m_symbolDefs.FindByName("lib::TOP::NL"), nullptr);
    // The single sheet is P1 of the schematic view; the netlist view adds neither a sheet nor a
    // definition.
    EXPECT_EQ(c.model.m_sheets.GetCount(), 1);
}

TEST(DxWalk, SheetKeysStayUniqueForRepeatedPagesAndBlocks)
{
    Folder folder;
    // Two kinds of repetition in one design: three pages called P1 in the top view, and one block
    // placed twice from the first of them.
    const std::string cells =
        "(cell BLK (cellType GENERIC) (view BLK (viewType SCHEMATIC) (interface)"
        "  (contents (page S1))))\n"
        "(cell TOP (cellType GENERIC) (view SCH (viewType SCHEMATIC) (interface)"
        "  (contents (page P1 (instance B1 (viewRef BLK (cellRef BLK))) (instance B2 (viewRef BLK (cellRef BLK))))"
        "            (page P1) (page P1))))";
    Conversion c;
    ASSERT_EQ(c.Run(folder.write("f.edf", EdifFile(kGoodStatus, "", cells))), 0);
    // A key met again gets a counter: P1, P1_1, P1_2. The list holds the top pages last to first,
    // then the block's pages the same way, so B2's S1_1 comes before B1's S1.
    EXPECT_THAT(SheetKeys(c.model),
                ElementsAre("TOP::SCH::P1_2", "TOP::SCH::P1_1", "TOP::SCH::P1", "BLK::BLK::S1_1", "BLK::BLK::S1"));
    // These pages have no title of their own, so the title follows the page name with its suffix.
    EXPECT_STREQ(c.Sheet("TOP::SCH::P1_2")->m_title.c_str(), "P1_2");
    Xnf::CSymbol *b1 = c.Symbol("TOP::SCH::P1", "lib::TOP::SCH::B1");
    Xnf::CSymbol *b2 = c.Symbol("TOP::SCH::P1", "lib::TOP::SCH::B2");
    // Each block must point to the sheet made for its own placement. If both named S1, the second
    // copy's sheet could not be reached from its block.
    EXPECT_STREQ(b1->SheetBelowText(), "BLK::BLK::S1");
    EXPECT_STREQ(b2->SheetBelowText(), "BLK::BLK::S1_1");
    // Each placement reads the block's pages with a schematic index of its own.
    EXPECT_EQ(c.Sheet("BLK::BLK::S1")->m_first, 2);
    // The top view has index 1, B1's reading 2 and B2's reading 3.
    EXPECT_EQ(c.Sheet("BLK::BLK::S1_1")->m_first, 3);
}

TEST(DxWalk, AViewThatPlacesItselfAbortsTheConversion)
{
    // Reading the pages of such a view would place it again without end.
    const std::string block = "(cell BLK (cellType GENERIC) (view BLK (viewType SCHEMATIC) (interface)"
                              "  (contents (page S1 (instance X (viewRef BLK (cellRef BLK)))))))\n";
    // A and B form a loop of two: V of A places W of B, which places V again. The loop is noticed
    // when V comes round a second time, so the message names V of A and not W.
    const std::string a = "(cell A (cellType GENERIC) (view V (viewType SCHEMATIC) (interface)"
                          "  (contents (page S1 (instance X (viewRef W (cellRef B)))))))\n";
    const std::string b = "(cell B (cellType GENERIC) (view W (viewType SCHEMATIC) (interface)"
                          "  (contents (page S1 (instance Y (viewRef V (cellRef A)))))))\n";
    // Loops of different shape: a block within itself, two blocks within each other, and the top
    // view within itself. Placing one view twice side by side is no loop, as the test before this
    // one shows.
    const struct {
        const char *name;
        std::string cells;
        const char *fatal;
    } cases[] = {
        {"block places itself", block + TopCell("(instance B1 (viewRef BLK (cellRef BLK)))"),
         "FTL: View (\"BLK\") of cell (\"BLK\") places itself, aborting conversion"},
        {"blocks place each other", a + b + TopCell("(instance B1 (viewRef V (cellRef A)))"),
         "FTL: View (\"V\") of cell (\"A\") places itself, aborting conversion"},
        {"top places itself", TopCell("(instance T1 (viewRef SCH (cellRef TOP)))"),
         "FTL: View (\"SCH\") of cell (\"TOP\") places itself, aborting conversion"},
    };
    Folder folder;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        Conversion c;
        EXPECT_EQ(c.Run(folder.write("f.edf", EdifFile(kGoodStatus, "", k.cells))), -1);
        EXPECT_THAT(c.Fatals(), ElementsAre(k.fatal));
    }
}

TEST(DxWalk, BlocksThatMultiplyTheirPagesStopAtTheSheetLimit)
{
    // Each level places the level below twice: 18 levels ask for 2^18 - 1 sheets from a 4 KB file.
    std::string cells = "(cell C0 (cellType GENERIC) (view V (viewType SCHEMATIC) (interface) (contents (page S))))\n";
    // A level has one page plus two copies of the level below, so the sheets go 1, 3, 7 and so on
    // up to 262143 for C17. No view contains itself, so the check for self-placement does not step
    // in and the limit has to.
    for (int level = 1; level < 18; ++level) {
        const std::string below = "(viewRef V (cellRef C" + std::to_string(level - 1) + "))";
        cells += "(cell C" + std::to_string(level) + " (cellType GENERIC) (view V (viewType SCHEMATIC) (interface)" +
                 " (contents (page S (instance A " + below + ") (instance B " + below + ")))))\n";
    }
    cells += TopCell("(instance T (viewRef V (cellRef C17)))");
    Folder folder;
    Conversion c;
    EXPECT_EQ(c.Run(folder.write("f.edf", EdifFile(kGoodStatus, "", cells))), -1);
    // Exactly one message, although the limit is hit deep inside nested blocks: the abort must
    // pass up through all levels without being reported again.
    EXPECT_THAT(c.Fatals(), ElementsAre("FTL: More than 100000 sheets, aborting conversion"));
}

TEST(DxWalk, PropertyValueKindsAndRepeatedProperties)
{
    Folder folder;
    const std::string cells =
        "(cell RES (cellType GENERIC) (view RES (viewType SCHEMATIC) (interface (port A))))\n" +
        TopCell("(instance U1 (viewRef RES (cellRef RES))"
                " (property B (boolean (false))) (property T (boolean (true)))"
                " (property I (integer 42)) (property N (number (e 15 -1))) (property M (number 7))"
                " (property PT (point (pt 1 -2))) (property S (string \"text\"))"
                " (property SD (string (stringDisplay \"shown\" (display VIS (origin (pt 3 4))) (display HID))))"
                " (property ID (integer (integerDisplay 9 (display VIS))))"
                " (property BD (boolean (booleanDisplay (true) (display VIS))))"
                " (property MISSING (string (stringDisplay \"x\" (display NOSUCHSTYLE))))"
                " (property SD (string \"new\"))"
                " (property S (string \"again\")))");
    Conversion c;
    // VIS is a visible style with text height 8 and HID an invisible one. NOSUCHSTYLE is left
    // undefined on purpose, for the property MISSING.
    ASSERT_EQ(c.Run(folder.write("f.edf",
                                 EdifFile(kGoodStatus, "(figureGroup VIS (textHeight 8)) (figureGroup HID (visible (false)))",
                                          cells))),
              0);
    Xnf::CSymbol *u1 = c.Symbol("TOP::SCH::P1", "lib::TOP::SCH::U1");
    ASSERT_NE(u1, nullptr);
    std::vector<std::string> got;
    for (int32_t i = 0; i < u1->m_attributes.GetCount(); ++i) {
        Xnf::CAttribute *a = u1->m_attributes.ElementAt(i);
        // Joins name, value and display so that one match covers content and order. S is rewritten
        // in its old place, SD keeps its two entries, one per display, and MISSING leaves no entry
        // because its style is unknown. Numbers stay as written: (e 15 -1) is not worked out.
        got.push_back(std::string(a->m_name.c_str()) + "=" + a->m_value.c_str() + "@" + std::to_string(a->m_display));
    }
    // SD's two displays both take the repeated value, the last attribute of the list included.
    EXPECT_THAT(got, ElementsAre("B=false@-1", "T=true@-1", "I=42@-1", "N=e 15 -1@-1", "M=7@-1", "PT=1 -2@-1",
                                 "S=again@-1", "SD=new@3", "SD=new@0", "ID=9@3", "BD=true@3"));
    // Entry 7 is SD's first display. Its position (3, 4) and the style's height remain although
    // the value was replaced by "new", so a repeated property changes the value and not the
    // display.
    EXPECT_EQ(u1->m_attributes.ElementAt(7)->X(), 3.0);
    EXPECT_EQ(u1->m_attributes.ElementAt(7)->Height(), 8.0);
}

TEST(DxWalk, RepeatedPropertyUpdatesTheLastAttributeOfTheList)
{
    Folder folder;
    const std::string cells = "(cell RES (cellType GENERIC) (view RES (viewType SCHEMATIC) (interface (port A))))\n" +
                              TopCell("(instance U1 (viewRef RES (cellRef RES))"
                                      " (property P (string \"old\")) (property P (string \"new\")))");
    Conversion c;
    ASSERT_EQ(c.Run(folder.write("f.edf", EdifFile(kGoodStatus, "", cells))), 0);
    Xnf::CAttributeList &list = c.Symbol("TOP::SCH::P1", "lib::TOP::SCH::U1")->m_attributes;
    // With a single entry, the attribute to update is also the last of the list. A search that
    // stopped one short would miss it and add a second P, making the count 2.
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list.ElementAt(0)->m_value.c_str(), "new");
}

// An instance finds the cell it places by name ignoring case (no instance spells it as the cell
// does), in the library it names, and a name met again finds the same cell; a missing cell builds
// nothing. The definitions
// take the found cell's own names, and their pins show which cell's interface was read.
TEST(DxWalk, InstancesFindTheirCellsIgnoringCaseInTheirLibrary)
{
    // Both libraries get a cell PART with a view V, differing in ports alone, so the pins of a
    // definition reveal which library it was read from.
    auto part = [](const std::string &ports) {
        return "(cell PART (cellType GENERIC) (view V (viewType SCHEMATIC) (interface " + ports + ")))\n";
    };
    // The text closes the library that the file helper opened and starts a second one, left open
    // so that the helper's own closing bracket ends it. I3 repeats the spelling of I1, and I6 that
    // of I5, to cover names met again.
    const std::string cells =
        part("(port A)") + "(cell FILLER (cellType GENERIC) (view V (viewType SCHEMATIC) (interface (port Z))))\n" +
        TopCell("(instance I1 (viewRef V (cellRef part))) (instance I2 (viewRef V (cellRef pArt)))"
                " (instance I3 (viewRef V (cellRef part))) (instance I4 (viewRef V (cellRef NONE)))"
                " (instance I5 (viewRef V (cellRef Part (libraryRef other))))"
                " (instance I6 (viewRef V (cellRef Part (libraryRef other))))") +
        ")\n(library other (edifLevel 0) (technology (numberDefinition))\n" + part("(port B) (port C)");
    Folder folder;
    Conversion c;
    // The result is 0 although I4 places a cell that does not exist: a missing cell does not abort
    // the conversion.
    ASSERT_EQ(c.Run(folder.write("f.edf", EdifFile(kGoodStatus, "", cells))), 0);
    auto pins = [&](const char *key) {
        std::vector<std::string> out;
        Xnf::CSymbolDef *definition = c.model.m_symbolDefs.FindByName(key);
        if (!definition)
            return std::vector<std::string>{"<none>"};
        for (int32_t i = 0; i < definition->m_pins.GetCount(); ++i)
            out.push_back(definition->m_pins.ElementAt(i)->m_name.c_str());
        return out;
    };
    EXPECT_THAT(pins("lib::PART::V"), ElementsAre("A"));
    EXPECT_THAT(pins("other::PART::V"), ElementsAre("B", "C"));
    // The first two are spellings used by instances, which must not become keys. NONE has no cell,
    // and FILLER has one that no instance places, so neither gets a definition.
    for (const char *key : {"lib::part::V", "other::Part::V", "lib::NONE::V", "lib::FILLER::V"})
        EXPECT_THAT(pins(key), ElementsAre("<none>")) << key;
}
