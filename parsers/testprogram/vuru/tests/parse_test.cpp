// Whole files through VuruParse: the values of the tree, read through VuruGetInfo.
#include "vurutest.h"

#include <functional>

using namespace vurutest;

namespace {

class VuruFullFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VuruInitialize(&context), 0);
        ASSERT_EQ(VuruParse(&context, fixture("full.vuru").c_str()), 0) << ::testing::PrintToString(context.texts());
        // Belongs to the parser, not to the fixture: it is fetched after a successful parse and
        // not read after VuruDestroy in TearDown.
        tree = VuruGetInfo();
    }
    void TearDown() override { VuruDestroy(&context); }

    VuruBoard *board() { return item<VuruBoard>(tree->boards, 0); }
    VuruComponent *component() { return item<VuruComponent>(tree->components, 0); }
    VuruSequence *boardSequence() { return item<VuruSequence>(board()->testSequences, 0); }
    VuruBitl *bitl(int i) { return item<VuruBitl>(boardSequence()->instructions, i); }
    // For instructions whose operand is a list of elements. In the board sequence that excludes
    // number 7, whose operand is a VuruPpa, and number 8, whose operand is plain text; the cast
    // here does not check the kind.
    VuruBitlOperand *operand(int instruction, int element)
    {
        return item<VuruBitlOperand>(static_cast<VuruList *>(bitl(instruction)->operand), element);
    }
    // netlistMaps is a list of lists: the first lookup picks the map, the second the entry in it.
    // pinLists below is built the same way.
    VuruNetMapEntry *mapEntry(int i) { return item<VuruNetMapEntry>(item<VuruList>(board()->netlistMaps, 0), i); }
    VuruPin *componentPin(int i) { return item<VuruPin>(item<VuruList>(component()->pinLists, 0), i); }
    VuruInstruction *instruction(int i)
    {
        return item<VuruInstruction>(item<VuruInstructionRegister>(component()->instructionRegisters, 0)->instructions, i);
    }
    VuruChainCell *chainCell(int i)
    {
        return item<VuruChainCell>(item<VuruBoundaryScanRegister>(component()->boundaryScanRegisters, 0)->chain, i);
    }
    VuruCellMode *mode(int i) { return item<VuruCellMode>(item<VuruCell>(component()->cells, 0)->modes, i); }

    // Keeps a list that is absent apart from one that is empty: null prints as "(null list)", an
    // empty list as an empty string.
    static std::string joined(const VuruList *list)
    {
        if (!list)
            return "(null list)";
        std::string out;
        for (int i = 0; i < list->count; ++i)
            out += (i ? "," : "") + text(static_cast<const char *>(list->items[i]));
        return out;
    }
    // Prints the form, the name and then the index if there is one. D(3) becomes "1:D[3]" and
    // D(1:3) becomes "2:D[3/1/3]", where the item reads kind/first/last. The remaining form has no
    // index part, as in "3:D".
    static std::string ref(const VuruPinRef *r)
    {
        if (!r)
            return "(null ref)";
        std::string out = std::to_string(r->form) + ":" + text(r->name);
        // The form decides which member of index is valid, so the list is touched only for
        // VuruPinRef_IndexList.
        if (r->form == VuruPinRef_OneIndex)
            out += "[" + std::to_string(r->index.index) + "]";
        if (r->form == VuruPinRef_IndexList) {
            out += "[";
            for (int i = 0; i < r->index.indices->count; ++i) {
                // Items are printed as numbers without a look at their kind; lists that may hold
                // names go through indices() instead.
                auto *x = static_cast<VuruIndexItem *>(r->index.indices->items[i]);
                out += (i ? "," : "") + std::to_string(x->kind) + "/" + std::to_string(x->value.integer) + "/" +
                       std::to_string(x->last);
            }
            out += "]";
        }
        return out;
    }
    // Like the index part of ref(), but a name item prints as kind/name, for instance "2/A",
    // because its value holds a text and no number. A null list gives an empty string.
    static std::string indices(const VuruList *list)
    {
        std::string out;
        for (int i = 0; list && i < list->count; ++i) {
            auto *x = static_cast<VuruIndexItem *>(list->items[i]);
            out += (i ? "," : "") + std::to_string(x->kind) + "/" +
                   (x->kind == VuruIndex_Name ? text(x->value.name)
                                              : std::to_string(x->value.integer) + "/" + std::to_string(x->last));
        }
        return out;
    }

    Context context{3};
    VuruTree *tree = nullptr;
};

struct Row {
    const char *what;
    // Run in the loop at the end of the test, not while the table is built, so a failure is
    // reported under the name of its own row.
    std::function<std::string()> got;
    const char *want;
};

TEST_F(VuruFullFile, TreeValues)
{
    // Kinds, forms and types are expected as bare digits, so a changed enumerator value shows up
    // here as well. Values within a row are separated by bars, and "(null)" stands for a pointer
    // that was left unset.
    const std::vector<Row> rows = {
        // Header and references
        {"header reason", [&] { return text(tree->header->creationLog->reason); }, "first reason"},
        {"change logs", [&] { return std::to_string(tree->header->changeLogs->count); }, "2"},
        {"second change log", [&] { return text(item<VuruLog>(tree->header->changeLogs, 1)->author); }, "C. Author"},
        {"board reference", [&] { return text(board()->reference); }, "first reason"},
        {"component reference", [&] { return text(component()->reference); }, "first reason"},
        {"board header", [&] { return text(board()->header->creationLog->reason); }, "board header reason"},
        {"board header keeps no change log", [&] { return std::to_string(board()->header->changeLogs->count); }, "0"},
        // Keyword-spelled labels
        {"board named TAP", [&] { return text(board()->name); }, "TAP"},
        {"component named BYPASS", [&] { return text(component()->name); }, "BYPASS"},
        {"data register named BYPASS",
         [&] { return text(item<VuruDataRegister>(component()->dataRegisters, 0)->name); }, "BYPASS"},
        {"TAP element named TDI", [&] { return text(operand(0, 0)->tap); }, "TDI"},
        {"sequence named CMT", [&] { return text(boardSequence()->name); }, "CMT"},
        {"chain cell named CELL", [&] { return text(chainCell(1)->cell); }, "CELL"},
        {"preload target SAMPLE",
         [&] { return text(item<VuruBistRegister>(component()->bistRegisters, 0)->preload->register_); }, "SAMPLE"},
        {"instruction register BYPASS", [&] { return text(instruction(1)->register_); }, "BYPASS"},
        {"instruction registers", [&] { return joined(instruction(1)->registers); }, "BOUNDARY,BYPASS"},
        // Board chain
        {"board chain TAP lines", [&] {
             // The TCK line is named "TCK net": the space shows that a name can hold text which a
             // bare word, ending at the space, could not.
             auto *c = item<VuruBoardChain>(board()->chains, 0);
             return text(c->name) + "|" + text(c->tdi) + "|" + text(c->tdo) + "|" + text(c->tms) + "|" +
                    text(c->tck) + "|" + text(c->trst);
         }, "BOARD|TDI2|J1_TDO|TMS|TCK net|TRST_N"},
        {"part chain entry", [&] {
             // The entry gives no TRST line and keeps a null pointer; the TRST_N of the board
             // chain is not copied into it.
             auto *e = item<VuruPartChainEntry>(item<VuruBoardChain>(board()->chains, 0)->partChain, 0);
             return std::to_string(e->position) + "|" + text(e->part) + "|" + text(e->component) + "|" +
                    text(e->tms) + "|" + text(e->tck) + "|" + text(e->trst);
         }, "1|U1|IN|TMS|TCK|(null)"},
        // Pin references
        {"D(3)", [&] { return ref(mapEntry(0)->pin); }, "1:D[3]"},
        {"D(1:3)", [&] { return ref(mapEntry(1)->pin); }, "2:D[3/1/3]"},
        {"D(1,2)", [&] { return ref(mapEntry(2)->pin); }, "2:D[1/1/0,1/2/0]"},
        {"D", [&] { return ref(mapEntry(3)->pin); }, "3:D"},
        {"12", [&] { return ref(mapEntry(4)->pin); }, "3:12"},
        {"-", [&] { return ref(mapEntry(5)->pin); }, "3:(null)"},
        {"TDI(0)", [&] { return ref(mapEntry(6)->pin); }, "1:TDI[0]"},
        {"nets", [&] { return joined(mapEntry(1)->nets); }, "N1,N2,N3"},
        {"keyword nets", [&] { return joined(mapEntry(4)->nets) + "|" + joined(mapEntry(2)->nets); }, "IN,OUT|BOARD"},
        {"keyword labels of registers, families and sequences", [&] {
             // Nine labels in one row, joined by spaces in the order of the lines below. Each is
             // spelled like a word of the language but has to arrive as an ordinary name.
             VuruComponent *c = component();
             return text(item<VuruBoundaryScanRegister>(c->boundaryScanRegisters, 0)->name) + " " +
                    text(item<VuruIdRegister>(c->idRegisters, 0)->name) + " " +
                    text(item<VuruBistRegister>(c->bistRegisters, 0)->name) + " " +
                    text(item<VuruSequence>(c->testSequences, 0)->name) + " " +
                    text(item<VuruGlobalFamily>(c->globalFamilies, 0)->name) + " " +
                    text(item<VuruPartChainEntry>(item<VuruBoardChain>(board()->chains, 0)->partChain, 1)->part) +
                    " " + joined(mapEntry(7)->nets) + " " + text(operand(2, 1)->tap) + " " +
                    joined(instruction(2)->registers);
         }, "CHAIN_LIST USERCODE RUNBIST TEST_SEQUENCE GLOBAL_FAMILY BOARD OUT,IN TDO OUT"},
        // BITL instructions
        {"kinds", [&] {
             // One number for each instruction, in file order. The 100 at the end of the expected
             // text is no kind but the step of the list.
             std::string out;
             for (int i = 0; i < boardSequence()->instructions->count; ++i)
                 out += std::to_string(bitl(i)->kind) + " ";
             return out + std::to_string(boardSequence()->instructions->step);
         }, "1 3 10 4 5 6 7 8 9 100"},
        {"RST keeps no register word", [&] {
             // The TAP is given as a number but stored as the text "2". number stays 0 and value
             // stays null, as the element has nothing else to keep.
             return text(operand(0, 1)->tap) + "|" + std::to_string(operand(0, 1)->number) + "|" +
                    text(operand(0, 1)->value);
         }, "2|0|(null)"},
        {"WTN count", [&] { return text(operand(1, 0)->value); }, "100"},
        {"bits joined", [&] { return std::to_string(operand(2, 0)->number) + "|" + text(operand(2, 0)->value); },
         "8|0101HLX"},
        {"hex bits", [&] { return text(operand(2, 1)->value); }, "1F"},
        {"binary bits", [&] { return text(operand(5, 0)->value); }, "101"},
        {"TAP named TAP", [&] { return text(operand(4, 0)->tap); }, "TAP"},
        {"comment", [&] { return text(static_cast<const char *>(bitl(8)->operand)); }, "a comment"},
        {"PPA serial group", [&] {
             // Instruction 7 has kind 8, and its operand is a VuruPpa where the others so far had
             // a list. The TDO numbers 1,2 are kept as text, and the TMS list, which is absent, is
             // null and not empty.
             auto *g = item<VuruSerialGroup>(static_cast<VuruPpa *>(bitl(7)->operand)->serialGroups, 0);
             return text(g->name) + "|" + joined(g->tdi) + "|" + joined(g->tdo) + "|" + joined(g->tms);
         }, "TDI|IN,B,OUT|1,2|(null list)"},
        {"PPA parallel groups", [&] {
             VuruList *groups = static_cast<VuruPpa *>(bitl(7)->operand)->parallelGroups;
             // The group names 7 and PG show that a number and a word are both kept as text. The
             // pins are full pin references, so F(1:2) comes out as "2:F[3/1/2]".
             auto *g = item<VuruParallelGroup>(groups, 0);
             auto *h = item<VuruParallelGroup>(groups, 1);
             return text(g->name) + "|" + ref(item<VuruPinRef>(g->pins, 0)) + "|" + ref(item<VuruPinRef>(g->pins, 1)) +
                    "|" + text(h->name) + "|" + ref(item<VuruPinRef>(h->pins, 0));
         }, "7|1:TDO[3]|3:IN|PG|2:F[3/1/2]"},
        {"illegal vectors", [&] {
             // Illegal vectors use the same VuruSequence type as test sequences. Its first
             // instruction has kind 3, the kind that instruction 1 of the board sequence has too.
             auto *s = item<VuruSequence>(board()->illegalVectors, 0);
             return text(s->name) + "|" + std::to_string(item<VuruBitl>(s->instructions, 0)->kind);
         }, "PPA|3"},
        // Families
        {"pin families in file order", [&] {
             // Each name is followed by a space, so the expected text ends in one.
             std::string out;
             for (int i = 0; i < tree->pinFamilies->count; ++i)
                 out += text(item<VuruPinFamily>(tree->pinFamilies, i)->name) + " ";
             return out;
         }, "LVTTL IN PIN_FAMILY "},
        {"pin family values", [&] {
             // Figures that were not given print as "(null)", which keeps them apart from a real
             // zero. Here tplh has a minimum of 1 and a maximum of 3.5 but no typical value, and
             // iol is missing altogether.
             auto *f = item<VuruPinFamily>(tree->pinFamilies, 0);
             return real(f->setupTime) + "|" + real(f->holdTime) + "|" + real(f->tplh.minimum) + "|" +
                    real(f->tplh.typical) + "|" + real(f->tplh.maximum) + "|" + real(f->tphl.typical) + "|" +
                    real(f->iil) + "|" + real(f->iih) + "|" + real(f->iol) + "|" + real(f->voh) + "|" +
                    real(f->vcc.maximum);
         }, "2.5|2|1|(null)|3.5|2e-09|-0.001|0.001|(null)|2.4|3.6"},
        {"global family", [&] {
             // The final "11" is two flags printed without a separator: tckStopAtOne, then
             // tckStopAtOneGiven.
             auto *g = item<VuruGlobalFamily>(board()->globalFamilies, 0);
             return text(g->name) + "|" + real(g->testFrequency.minimum) + "|" + real(g->testFrequency.typical) +
                    "|" + real(g->clockFrequency.maximum) + "|" + real(g->temperatureRange.minimum) + "|" +
                    std::to_string(g->tckStopAtOne) + std::to_string(g->tckStopAtOneGiven);
         }, "STANDARD|1|(null)|3e+06|-40|11"},
        {"component global family", [&] {
             // "01" is a stated no: the value is 0 but the second flag is 1. Without that flag it
             // could not be told from a family that says nothing about the clock.
             auto *g = item<VuruGlobalFamily>(component()->globalFamilies, 0);
             return std::to_string(g->tckStopAtOne) + std::to_string(g->tckStopAtOneGiven);
         }, "01"},
        // Component
        {"standard", [&] { return std::to_string(component()->standard); }, "2"},
        {"component header", [&] { return text(component()->header->creationLog->reason); }, "component header"},
        {"pins", [&] {
             std::string out;
             // Stops after three pins because these have a single number. The next two are buses,
             // for which numbers holds lists and numbers.number must not be read.
             for (int i = 0; i < 3; ++i) {
                 VuruPin *p = componentPin(i);
                 // Printed as number/name/type/family/form. The second pin has neither a name nor
                 // a family, and both stay null.
                 out += text(p->numbers.number) + "/" + text(p->name) + "/" + std::to_string(p->type) + "/" +
                        text(p->family) + "/" + std::to_string(p->form) + " ";
             }
             return out;
         }, "1/TDI/10/LVTTL/3 2/(null)/2/(null)/3 IN/IN/4/CELL/3 "},
        {"bus pins", [&] {
             // The first bus has the numbers 1, 2 and 3 as single items (1/1/0,1/2/0,1/3/0) and
             // its indices as one range from 0 to 2 (3/0/2). The second mixes kinds: the name A
             // and the range 5 to 7, then the index 0 and the range 1 to 2.
             VuruPin *a = componentPin(3);
             VuruPin *b = componentPin(4);
             return text(a->name) + "|" + std::to_string(a->form) + "|" + indices(a->numbers.busNumbers) + "|" +
                    indices(a->numbers.busIndices) + "|" + std::to_string(a->type) + "|" + text(b->name) + "|" +
                    indices(b->numbers.busNumbers) + "|" + indices(b->numbers.busIndices) + "|" + text(b->family);
         }, "BOARD|1|1/1/0,1/2/0,1/3/0|3/0/2|3|BUS|2/A,3/5/7|1/0/0,3/1/2|(null)"},
        {"cell", [&] {
             // The first cell has all of its lists filled; initUpdate is a text, not a number, and
             // the 8 at the end is the number of modes that the rows below go through.
             auto *c = item<VuruCell>(component()->cells, 0);
             return text(c->name) + "|" + text(c->initUpdate) + "|" + joined(c->dataInputs) + "|" +
                    joined(c->dataOutputs) + "|" + joined(c->dataSelect) + "|" + std::to_string(c->modes->count);
         }, "CELL|0|PI,IN|OUT|MODE1,MODE2|8"},
        {"empty mode list", [&] {
             // An empty mode list is a list with count 0, not a null pointer, so its count can be
             // read without a check.
             return std::to_string(item<VuruCell>(component()->cells, 1)->modes->count);
         }, "0"},
        {"mode kinds", [&] {
             // The kinds are not consecutive: after 1 to 6 come 64 and 32. The last mode, of kind
             // 32, is the one that carries a name of its own, CUSTOM.
             std::string out;
             for (int i = 0; i < 8; ++i)
                 out += std::to_string(mode(i)->kind) + " ";
             return out + text(mode(7)->name);
         }, "1 2 3 4 5 6 64 32 CUSTOM"},
        {"mode select and capture", [&] {
             // Selects come first, then captures as kind and text run together: 4PI is kind 4 with
             // the text PI. A mode without a capture has a null pointer, so mode 4 is tested
             // before anything is read from it.
             return text(mode(0)->select) + "|" + text(mode(1)->select) + "|" + text(mode(3)->select) + "|" +
                    std::to_string(mode(1)->capture->kind) + "|" + std::to_string(mode(2)->capture->kind) +
                    text(mode(2)->capture->text) + "|" + std::to_string(mode(3)->capture->kind) +
                    text(mode(3)->capture->text) + "|" + (mode(4)->capture ? "tag" : "null");
         }, "(null)|1|x|2|4PI|55|null"},
        {"mode outputs", [&] {
             // An output list can hold null entries, and they count. "3:16-" is three outputs of
             // kind 1, kind 6 and null; "1-" is a list whose single entry is null.
             VuruList *o = mode(1)->outputs;
             auto kind = [](VuruTag *t) { return t ? std::to_string(t->kind) : std::string("-"); };
             return std::to_string(o->count) + ":" + kind(item<VuruTag>(o, 0)) + kind(item<VuruTag>(o, 1)) +
                    kind(item<VuruTag>(o, 2)) + "|" + std::to_string(mode(5)->outputs->count) +
                    kind(item<VuruTag>(mode(5)->outputs, 0)) + "|" + kind(item<VuruTag>(mode(7)->outputs, 0));
         }, "3:16-|1-|1"},
        {"instruction register", [&] {
             // The capture value is kept as written, 0101, although the lexer reads such a number
             // as octal 65. The status values are texts as well, so 10 is not turned into a
             // number.
             auto *r = item<VuruInstructionRegister>(component()->instructionRegisters, 0);
             return text(r->name) + "|" + text(r->purpose) + "|" + std::to_string(r->length) + "|" +
                    text(r->captureValue) + "|" + std::to_string(r->captureStatus->count) + "|" +
                    text(item<VuruCaptureStatus>(r->captureStatus, 1)->value) + "=" +
                    text(item<VuruCaptureStatus>(r->captureStatus, 1)->description);
         }, "IDCODE|instructions|4|0101|2|10=bad"},
        {"instruction kinds", [&] {
             // In these 13 instructions a user name goes with kind 8 and is null for the other
             // kinds. SAMPLE and HIZ show up as user names here, each with kind 8.
             std::string out;
             for (int i = 0; i < 13; ++i)
                 out += std::to_string(instruction(i)->kind) + text(instruction(i)->userName) + " ";
             return out;
         }, "1(null) 2(null) 3(null) 3(null) 4(null) 5(null) 6(null) 7(null) 9(null) 10(null) 8SAMPLE 8HIZ "
            "8MYINSTR "},
        {"instruction modes", [&] {
             // A sample of the mode kinds. The name is set for kind 32 alone, the same number that
             // marks the named mode of the cell above.
             std::string out;
             for (int i : {0, 1, 2, 9, 12})
                 out += std::to_string(instruction(i)->modeKind) + text(instruction(i)->modeName) + " ";
             // The first instruction has no registers but still owns a list: joined() gives an
             // empty text and the count is 0, hence "||0" in the expected text.
             return out + text(instruction(3)->code) + "|" + joined(instruction(0)->registers) + "|" +
                    std::to_string(instruction(0)->registers->count) + "|" + joined(instruction(12)->registers);
         }, "2(null) 64(null) 3(null) 6(null) 32CUSTOMMODE 0011||0|A,B"},
        {"chain cells", [&] {
             // A dash inside the lists is stored as the text "-" and keeps its place: the inputs
             // are IN, 2 and -, and the control cells are - and 1.
             VuruChainCell *c = chainCell(1);
             return std::to_string(c->position) + "|" + ref(c->pin) + "|" + joined(c->inputs) + "|" +
                    joined(c->outputs) + "|" + joined(c->functions) + "|" + joined(c->controlCells) + "|" +
                    joined(c->disableValues);
         }, "1|3:TDI|IN,2,-|OUT|X,Y|-,1|0,X"},
        {"chain cell without pin", [&] {
             // The same dash is treated differently by field: for the pin it gives a reference
             // with a null name, while in the input and disable lists it stays the text "-".
             VuruChainCell *c = chainCell(2);
             return ref(c->pin) + "|" + joined(c->inputs) + "|" + joined(c->disableValues);
         }, "3:(null)|-|-"},
        {"chain cell after an index list", [&] {
             // The pin is D(1:2). The fields after it still land in their places, so the end of
             // the index list is not mistaken for the end of a field.
             VuruChainCell *c = chainCell(4);
             return ref(c->pin) + "|" + joined(c->inputs) + "|" + joined(c->outputs);
         }, "2:D[3/1/2]|IN|OUT"},
        {"registers", [&] {
             // "BYPASS10" is the name, the length 1 and the capture value 0 run together, and
             // "PRELOAD32" is a name with the length 32. USERCODE registers share the
             // VuruIdRegister type with the ID registers.
             auto *bypass = item<VuruBypassRegister>(component()->bypassRegisters, 0);
             auto *id = item<VuruIdRegister>(component()->idRegisters, 0);
             auto *uc = item<VuruIdRegister>(component()->usercodeRegisters, 0);
             return text(bypass->name) + std::to_string(bypass->length) + text(bypass->captureValue) + "|" +
                    text(id->manufacturer) + "|" + text(id->partNumber) + "|" + text(id->version) + "|" +
                    joined(id->concatenation) + "|" + text(uc->name) + std::to_string(uc->length);
         }, "BYPASS10|0F|1234|1|VERSION,PART,MANUF|PRELOAD32"},
        {"BIST register", [&] {
             // The clock is a full pin reference, here with one index, and prints through ref()
             // like the pins of the net map.
             auto *r = item<VuruBistRegister>(component()->bistRegisters, 0);
             return text(r->preload->value) + "|" + text(r->captureValue) + "|" + real(r->coverage) + "|" +
                    ref(r->clock) + "|" + real(r->minDuration) + "|" + std::to_string(r->parallelOutputs) + "|" +
                    joined(r->alteredRegisters) + "|" + joined(r->concatenation);
         }, "0|x|95.5|1:CLKPIN[2]|100|1|IN|A"},
        {"data register", [&] {
             // parallelOutputs is 0 here and 1 for the BIST register above, so the two rows
             // together cover both values of the flag.
             auto *r = item<VuruDataRegister>(component()->dataRegisters, 0);
             return std::to_string(r->length) + "|" + std::to_string(r->parallelOutputs) + "|" +
                    joined(r->alteredRegisters);
         }, "8|0|IN,OUT"},
        // An empty component
        {"empty component", [&] {
             auto *c = item<VuruComponent>(tree->components, 1);
             // Sections that do not occur are null pointers, unlike a section written empty, such
             // as the mode list of the second cell. Code that walks a component has to check each
             // list before reading its count.
             const bool allNull = !c->header && !c->pinLists && !c->instructionRegisters && !c->cells &&
                                  !c->boundaryScanRegisters && !c->bypassRegisters && !c->idRegisters &&
                                  !c->usercodeRegisters && !c->bistRegisters && !c->dataRegisters &&
                                  !c->testSequences && !c->illegalVectors && !c->globalFamilies;
             return text(c->name) + "|" + std::to_string(c->standard) + "|" + (allNull ? "null lists" : "lists");
         }, "EMPTY|0|null lists"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Non-fatal, so one wrong value does not hide the rows after it.
        EXPECT_EQ(row.got(), row.want);
    }
    // The redefined TDI list of the serial group was reported as a note and dropped.
    EXPECT_EQ(context.texts(EngineMessage_Info),
              std::vector<std::string>{"Redefinition of TDI list in PPA instruction"});
    // The redefinition is a note and leaves the count of syntax errors at 0.
    EXPECT_EQ(VuruGetSyntaxErrors(), 0);
}

TEST(VuruParse, LongSequenceKeepsEveryInstructionInOrder)
{
    Folder folder;
    std::string content = "VURU COMPONENT C TEST_SEQUENCE S\n";
    // 150 instructions go past the list's step of 100, so the list has to grow at least once
    // beyond it. Every second one is spelled @WTN, which must give the same kind as WTN.
    for (int i = 0; i < 150; ++i)
        content += (i % 2 ? "@WTN(T, " : "WTN(T, ") + std::to_string(i) + ")\n";
    content += "END TEST_SEQUENCE END COMPONENT END VURU\n";
    Context context;
    ASSERT_EQ(VuruParse(&context, folder.write("long.vuru", content).c_str()), 0);
    auto *sequence = item<VuruSequence>(item<VuruComponent>(VuruGetInfo()->components, 0)->testSequences, 0);
    ASSERT_EQ(sequence->instructions->count, 150);
    // The step stays 100 although the list now holds 150 items.
    EXPECT_EQ(sequence->instructions->step, 100u);
    for (int i = 0; i < 150; ++i) {
        auto *b = item<VuruBitl>(sequence->instructions, i);
        // Fatal and placed before the cast, because the kind tells whether operand is a list at
        // all.
        ASSERT_EQ(b->kind, static_cast<uint32_t>(VuruBitl_Wtn));
        // Each count equals its position, so a lost, doubled or moved instruction is noticed; the
        // value is compared as text.
        EXPECT_EQ(text(item<VuruBitlOperand>(static_cast<VuruList *>(b->operand), 0)->value), std::to_string(i));
    }
    VuruDestroy(&context);
}

TEST(VuruParse, CarriageReturnLineFeedGivesTheSameTreeAndReports)
{
    const std::string lf = readFile(fixture("full.vuru"));
    std::string crlf;
    for (char c : lf) {
        // Puts a CR in front of every LF and changes nothing else, so the two files have the same
        // number of lines.
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    Folder folder;
    // A syntax error at the end shows that the line numbers agree too.
    const std::string tail = "COMPONENT X STANDARD FOO END COMPONENT\n";
    std::string dumps[2], reports[2];
    const std::string files[2] = {folder.write("lf.vuru", lf), folder.write("crlf.vuru", crlf)};
    for (int i = 0; i < 2; ++i) {
        Context context(4);
        ASSERT_EQ(VuruParse(&context, files[i].c_str()), 0);
        // Taken before VuruDestroy, and as text, so that the two trees can be compared after both
        // contexts are gone.
        dumps[i] = dump(VuruGetInfo());
        for (const std::string &t : context.texts())
            reports[i] += t.substr(0, t.find("'")) + "\n";
        VuruDestroy(&context);
    }
    EXPECT_EQ(dumps[0], dumps[1]);
    EXPECT_EQ(reports[0], reports[1]);

    std::string badLf = lf, badCrlf = crlf;
    // rfind picks the last END VURU, so the faulty line lands just before the closing line of the
    // file.
    badLf.insert(badLf.rfind("END VURU"), tail);
    std::string tailCrlf = tail;
    // Inserted before the final character of the line, its LF, which gives the added line the same
    // CR LF ending as the rest of that file.
    tailCrlf.insert(tailCrlf.size() - 1, "\r");
    badCrlf.insert(badCrlf.rfind("END VURU"), tailCrlf);
    std::vector<std::string> errors[2];
    const std::string bad[2] = {folder.write("badlf.vuru", badLf), folder.write("badcrlf.vuru", badCrlf)};
    for (int i = 0; i < 2; ++i) {
        Context context(3);
        // FOO is no standard name, so both files have to fail with 4, where the unchanged ones
        // gave 0.
        EXPECT_EQ(VuruParse(&context, bad[i].c_str()), 4);
        errors[i] = context.texts();
    }
    // All texts are compared in full here, line numbers included, whereas the messages of the
    // first part were cut.
    EXPECT_EQ(errors[0], errors[1]);
    ASSERT_EQ(errors[0].size(), 3u);
    EXPECT_EQ(errors[0][1], "syntax error >> line 168 near \"FOO\"");
    EXPECT_EQ(errors[0][2], std::string(12, ' ') + "Standard name expected");
}

} // namespace
