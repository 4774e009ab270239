// Device and net lists made from a model, counted without a writer.
#include "interp_test_support.h"

#include <dxedif/netlist.h>

#include <gmock/gmock.h>

#include <algorithm>

using namespace interptest;
using ::testing::ElementsAre;

namespace {

// The lists of one run, as texts; the run leaves the context without lists.
struct Lists {
    std::vector<std::string> devices;
    std::vector<std::string> nets;
};

// One run with a hand-over that reads the lists instead of writing them.
Lists Generate(Xnf::CSnfFile &model, const char *description = nullptr)
{
    struct Capture {
        static void Read(ConverterContext &context, Lists &out)
        {
            for (auto *d = static_cast<NetlistDevice *>(context.devices->head); d; d = d->next)
                out.devices.push_back(std::string(d->reference) + "=" + d->value);
            for (auto *n = static_cast<NetlistNet *>(context.nets->head); n; n = n->next) {
                std::string line = std::string(n->name) + ":";
                for (NetlistNode *node = n->nodes; node; node = node->next)
                    line += std::string(" ") + node->reference + "/" + node->pinNumber + "/" + node->pinName;
                out.nets.push_back(line);
            }
        }
    };
    Lists out;
    ConverterContext context{};
    EXPECT_EQ(GenerateNetlistWith(model, &context, description,
                                  [&](ConverterContext &filled) {
                                      Capture::Read(filled, out);
                                      return 0;
                                  }),
              0);
    EXPECT_EQ(context.devices, nullptr);
    EXPECT_EQ(context.nets, nullptr);
    EXPECT_EQ(context.deviceCount, static_cast<int32_t>(out.devices.size()));
    EXPECT_EQ(context.netCount, static_cast<int32_t>(out.nets.size()));
    return out;
}

} // namespace

TEST(DxNetlist, DevicesNamesAndNodes)
{
    Folder folder;
    const std::string cells =
        "(cell RES (cellType GENERIC) (view RES (viewType SCHEMATIC) (interface (port A (designator \"1\")) (port B))))\n"
        "(cell NODEV (cellType GENERIC) (view V (viewType SCHEMATIC) (interface (port P))))\n"
        "(cell TOP (cellType GENERIC) (view SCH (viewType SCHEMATIC) (interface) (contents"
        " (page P1"
        "  (instance X1 (viewRef RES (cellRef RES)) (designator \"R1\") (portInstance A) (portInstance B))"
        "  (instance X2 (viewRef RES (cellRef RES)) (portInstance A (designator \"7\")))"
        "  (net N1 (joined (portRef A (instanceRef X1)) (portRef A (instanceRef X2)) (portRef B (instanceRef X1)))))"
        " (page P2"
        "  (instance X3 (viewRef RES (cellRef RES)) (designator \"R1\") (property Part_Description (string \"Res\"))"
        "   (portInstance A))"
        "  (instance X4 (viewRef V (cellRef NODEV)) (designator \"U4\") (property DESC (string \"Other\")) (portInstance P))"
        "  (net N1 (joined (portRef A (instanceRef X3))))))))";
    Conversion c;
    ASSERT_EQ(c.Run(folder.write("f.edf", EdifFile(kGoodStatus, "", cells))), 0);
    // Sheets P2, P1: parts with a description come first; a part without ID is named by sheet and
    // symbol, and so are its nodes; a pin without number takes its definition's; a pin whose
    // definition has none gives no node.
    Lists lists = Generate(c.model);
    EXPECT_THAT(lists.devices, ElementsAre("R1=Res", "U4=V", "TOP::SCH::P1\\lib::TOP::SCH::X2=RES"));
    // No connector joins the two pages' N1: two nets, the later one named from its schematic.
    EXPECT_THAT(lists.nets, ElementsAre("N1: R1/1/A", "SCH/N1: R1/1/A TOP::SCH::P1\\lib::TOP::SCH::X2/7/A"));

    Lists described = Generate(c.model, "DESC");
    EXPECT_THAT(described.devices, ElementsAre("U4=Other", "R1=RES", "TOP::SCH::P1\\lib::TOP::SCH::X2=RES"));
}

TEST(DxNetlist, NetlistNetsWhoseFirstNetIsTakenAreSkipped)
{
    Xnf::CSnfFile model;
    auto *sheet = new Xnf::CSheet("S");
    model.m_sheets.Append(sheet);
    for (const char *name : {"A", "B", "BUS"})
        sheet->m_nets.Append(new Xnf::CNet(name));
    sheet->m_nets.ElementAt(2)->RefNets().Append(Xnf::CString("A"));
    auto *first = new Xnf::CNlNet("NL1");
    first->m_members.Append(new Xnf::CNamePair("S", "A"));
    auto *second = new Xnf::CNlNet("NL2");
    second->m_members.Append(new Xnf::CNamePair("S", "A"));
    second->m_members.Append(new Xnf::CNamePair("S", "B"));
    model.m_nlNets.Append(first);
    model.m_nlNets.Append(second);
    Lists lists = Generate(model);
    EXPECT_TRUE(lists.devices.empty());
    // A netlist net is written under its own name; B, left over, under the sheet net's.
    EXPECT_THAT(lists.nets, ElementsAre("NL1:", "B:"));
    // A second run clears the visited flags first and gives the same lists.
    EXPECT_THAT(Generate(model).nets, ElementsAre("NL1:", "B:"));
}

TEST(DxNetlist, PinsOfALargePartFindTheirNumbers)
{
    // A part of 20 pins (long enough for its pins to be found through an index): a pin numbered on
    // the instance keeps that number, the others take their definition's by their place in the list,
    // a pin the definition leaves unnumbered gives no node, a name no pin has gives none either.
    Folder folder;
    std::string ports, instancePorts;
    for (int p = 1; p <= 20; ++p) {
        ports += " (port P" + std::to_string(p) + (p == 19 ? ")" : " (designator \"" + std::to_string(p) + "\"))");
        instancePorts += p == 17 ? " (portInstance P17 (designator \"x17\"))" : " (portInstance P" + std::to_string(p) + ")";
    }
    const std::string cells =
        "(cell BIG (cellType GENERIC) (view BIG (viewType SCHEMATIC) (interface" + ports + ")))\n"
        "(cell TOP (cellType GENERIC) (view SCH (viewType SCHEMATIC) (interface) (contents"
        " (page P1"
        "  (instance X1 (viewRef BIG (cellRef BIG)) (designator \"U1\")" + instancePorts + ")"
        "  (net A (joined (portRef P20 (instanceRef X1)) (portRef P1 (instanceRef X1)) (portRef P17 (instanceRef X1))))"
        "  (net B (joined (portRef P19 (instanceRef X1)) (portRef P2 (instanceRef X1))))))))";
    Conversion c;
    ASSERT_EQ(c.Run(folder.write("f.edf", EdifFile(kGoodStatus, "", cells))), 0);
    Lists lists = Generate(c.model);
    EXPECT_THAT(lists.devices, ElementsAre("U1=BIG"));
    EXPECT_THAT(lists.nets, ElementsAre("A: U1/20/P20 U1/1/P1 U1/x17/P17", "B: U1/2/P2"));
}

namespace {

// A reference text as read inside the hand-over, and where it lay. The records and the texts the
// arena kept go with the lists, so only the addresses are kept, never read again.
struct Reference {
    std::string text;
    const void *at;
};

// Every field of the lists of one run, as read inside the hand-over (after the generator's own
// tables are gone), and the devices' and nodes' references for checks of where their texts lie.
struct ListDump {
    std::vector<std::string> lines;
    std::vector<Reference> devices;
    std::vector<Reference> nodes;
    std::vector<const char *> emptyTexts;
};

std::string Quoted(const char *text)
{
    return text ? "\"" + std::string(text) + "\"" : "null";
}

ListDump ReadLists(Xnf::CSnfFile &model, NetlistTexts texts)
{
    ListDump out;
    ConverterContext context{};
    EXPECT_EQ(GenerateNetlistWith(
                  model, &context, nullptr,
                  [&](ConverterContext &filled) {
                      out.lines.push_back("devices " + std::to_string(filled.deviceCount) + " " +
                                          std::to_string(filled.devices->count));
                      for (auto *d = static_cast<NetlistDevice *>(filled.devices->head); d; d = d->next) {
                          out.lines.push_back("D " + Quoted(d->reference) + " " + Quoted(d->value) + " " +
                                              Quoted(d->type) + " " + Quoted(d->spare1) + " " + Quoted(d->part) + " " +
                                              Quoted(d->spare2) + (d->pins ? " pins" : ""));
                          out.devices.push_back({d->reference ? d->reference : "", d->reference});
                          for (const char *t : {d->reference, d->value, d->type, d->spare1, d->part, d->spare2})
                              if (t && !*t)
                                  out.emptyTexts.push_back(t);
                      }
                      out.lines.push_back("nets " + std::to_string(filled.netCount) + " " +
                                          std::to_string(filled.nets->count));
                      for (auto *n = static_cast<NetlistNet *>(filled.nets->head); n; n = n->next) {
                          out.lines.push_back("N " + Quoted(n->name) + " " + Quoted(n->type) + " " + Quoted(n->extra));
                          for (const char *t : {n->name, n->extra})
                              if (t && !*t)
                                  out.emptyTexts.push_back(t);
                          for (NetlistNode *node = n->nodes; node; node = node->next) {
                              out.lines.push_back("  " + Quoted(node->reference) + " " + Quoted(node->pinName) + " " +
                                                  Quoted(node->pinNumber) + " " + std::to_string(node->direction));
                              out.nodes.push_back({node->reference ? node->reference : "", node->reference});
                              for (const char *t : {node->reference, node->pinName, node->pinNumber})
                                  if (t && !*t)
                                      out.emptyTexts.push_back(t);
                          }
                      }
                      return 0;
                  },
                  texts),
              0);
    return out;
}

} // namespace

TEST(DxNetlist, SharedTextsReadAsCopiedOnesOnEveryInput)
{
    // Every fixture, and a file with what the shared records make of their own: a part without ID
    // (its reference made from sheet and symbol keys), two parts of one reference, an empty
    // description, pins without a number of their own, a node met twice, nets without nodes.
    Folder folder;
    const std::string cells =
        "(cell RES (cellType GENERIC) (view RES (viewType SCHEMATIC) (interface (port A (designator \"1\")) (port B))))\n"
        "(cell TOP (cellType GENERIC) (view SCH (viewType SCHEMATIC) (interface) (contents"
        " (page P1"
        "  (instance X1 (viewRef RES (cellRef RES)) (designator \"R1\") (portInstance A) (portInstance B))"
        "  (instance X2 (viewRef RES (cellRef RES)) (portInstance A (designator \"7\")))"
        "  (instance X3 (viewRef RES (cellRef RES)) (designator \"R1\") (property Part_Description (string \"\"))"
        "   (portInstance A))"
        "  (net N1 (joined (portRef A (instanceRef X1)) (portRef A (instanceRef X2)) (portRef A (instanceRef X3))"
        "   (portRef A (instanceRef X1))))"
        "  (net N2 (joined (portRef B (instanceRef X1))))"
        "  (net N3 (joined (portRef B (instanceRef X2))))))))";
    std::vector<std::string> inputs = {folder.write("made.edf", EdifFile(kGoodStatus, "", cells))};
    for (const auto &entry : std::filesystem::directory_iterator(QV_EDIF_FIXTURES))
        if (entry.path().extension() == ".edf")
            inputs.push_back(entry.path().string());
    ASSERT_GT(inputs.size(), 3u);
    size_t nodes = 0, made = 0;
    for (const std::string &input : inputs) {
        SCOPED_TRACE(input);
        Conversion c;
        ASSERT_EQ(c.Run(input), 0) << ::testing::PrintToString(c.Texts());
        const ListDump copied = ReadLists(c.model, NetlistTexts::Copied);
        const ListDump shared = ReadLists(c.model, NetlistTexts::Shared);
        EXPECT_EQ(shared.lines, copied.lines);
        nodes += shared.nodes.size();
        // Shared records hold the one empty text; copied ones have texts of their own.
        for (const char *empty : shared.emptyTexts)
            EXPECT_EQ(empty, NetlistArena::EmptyText());
        for (const char *empty : copied.emptyTexts)
            EXPECT_NE(empty, NetlistArena::EmptyText());
        // A node of a part whose reference is its device's holds the device's text itself, made
        // references included.
        for (const Reference &node : shared.nodes) {
            int named = 0;
            const Reference *only = nullptr;
            for (const Reference &device : shared.devices)
                if (device.text == node.text) {
                    ++named;
                    only = &device;
                }
            if (named == 1 && node.text.find('\\') != std::string::npos) {
                EXPECT_EQ(node.at, only->at);
                ++made;
            }
        }
    }
    EXPECT_GT(nodes, 20u);
    EXPECT_EQ(made, 1u); // X2's node on N1
}

TEST(DxNetlist, NetsUndrawnGiveTheSameNetlistAndMessages)
{
    // Every fixture and a file whose nets carry wire figures (one inside a net of a net): read
    // without the nets' drawings kept, the model gives the same lists and the same messages, and
    // only the nets' drawings are missing.
    Folder folder;
    const std::string cells =
        "(cell RES (cellType GENERIC) (view RES (viewType SCHEMATIC) (interface (port A (designator \"1\")))))\n"
        "(cell TOP (cellType GENERIC) (view SCH (viewType SCHEMATIC) (interface) (contents"
        " (page P1"
        "  (instance X1 (viewRef RES (cellRef RES)) (designator \"R1\") (portInstance A))"
        "  (net N1 (joined (portRef A (instanceRef X1))) (figure WIRE (path (pointList (pt 0 0) (pt 10 0))))"
        "   (net N1B (joined) (figure WIRE (path (pointList (pt 0 5) (pt 10 5))))))"
        "  (net N2 (joined) (figure WIRE (path (pointList (pt 0 9) (pt 5 9)))) (figure NOSUCH (path (pointList"
        " (pt 0 1) (pt 1 1)))))))))";
    std::vector<std::string> inputs = {folder.write(
        "drawn.edf", EdifFile(kGoodStatus, "(figureGroup WIRE (pathWidth 1) (textHeight 30))", cells))};
    for (const auto &entry : std::filesystem::directory_iterator(QV_EDIF_FIXTURES))
        if (entry.path().extension() == ".edf")
            inputs.push_back(entry.path().string());
    auto netDrawings = [](Xnf::CSnfFile &model) {
        int32_t drawings = 0;
        for (int32_t s = 0; s < model.m_sheets.GetCount(); ++s)
            for (int32_t n = 0; n < model.m_sheets.ElementAt(s)->m_nets.GetCount(); ++n)
                drawings += model.m_sheets.ElementAt(s)->m_nets.ElementAt(n)->DrawingCount();
        return drawings;
    };
    int32_t drawn = 0;
    for (const std::string &input : inputs) {
        SCOPED_TRACE(input);
        Conversion kept, undrawn;
        const int keptResult = kept.Run(input);
        ASSERT_EQ(undrawn.Run(input, DXEDIF_NETS_UNDRAWN), keptResult);
        EXPECT_EQ(undrawn.Texts(), kept.Texts());
        EXPECT_EQ(undrawn.readerMessages, kept.readerMessages);
        EXPECT_EQ(ReadLists(undrawn.model, NetlistTexts::Shared).lines, ReadLists(kept.model, NetlistTexts::Shared).lines);
        EXPECT_EQ(undrawn.model.m_sheets.GetCount(), kept.model.m_sheets.GetCount());
        EXPECT_EQ(undrawn.model.m_symbolDefs.GetCount(), kept.model.m_symbolDefs.GetCount());
        EXPECT_EQ(netDrawings(undrawn.model), 0);
        drawn += netDrawings(kept.model);
    }
    EXPECT_GE(drawn, 3);
}

namespace {

// The model as texts, the placed symbols' property sets left out: every sheet with its symbols (key,
// kind, definition, place, attributes, pins with theirs) and nets (name, kind, terminals, attributes,
// bus members), the definitions' keys and the netlist nets with their members.
std::vector<std::string> ModelLines(Xnf::CSnfFile &model)
{
    std::vector<std::string> out;
    auto attributes = [](Xnf::CAttributeList &list) {
        std::string text;
        for (int32_t a = 0; a < list.GetCount(); ++a) {
            Xnf::CAttribute *attribute = list.ElementAt(a);
            text += " [" + std::string(attribute->m_name.c_str()) + "=" + attribute->m_value.c_str() + " " +
                    std::to_string(attribute->m_kind) + " " + std::to_string(attribute->m_display) + " " +
                    std::to_string(attribute->m_origin) + "]";
        }
        return text;
    };
    for (int32_t s = 0; s < model.m_sheets.GetCount(); ++s) {
        Xnf::CSheet *sheet = model.m_sheets.ElementAt(s);
        out.push_back("S " + std::string(sheet->m_name.c_str()) + " " + std::to_string(sheet->m_first));
        for (int32_t i = 0; i < sheet->m_symbols.GetCount(); ++i) {
            Xnf::CSymbol *symbol = sheet->m_symbols.ElementAt(i);
            out.push_back(" Y " + std::string(symbol->m_name.c_str()) + " " + std::to_string(symbol->m_kind) + " " +
                          symbol->m_definition.c_str() + " " + symbol->SheetBelowText() + " " +
                          std::to_string(symbol->m_x) + " " + std::to_string(symbol->m_y) + " " +
                          std::to_string(symbol->m_rotation) + " " + std::to_string(symbol->m_mirror) +
                          attributes(symbol->m_attributes));
            for (int32_t p = 0; p < symbol->m_pins.GetCount(); ++p) {
                Xnf::CSymbolPin *pin = symbol->m_pins.ElementAt(p);
                out.push_back("  P " + std::string(pin->m_name.c_str()) + " " + std::to_string(pin->m_defPinIndex) +
                              " " + std::to_string(pin->RefPinCount()) +
                              (pin->HasAttributes() ? attributes(pin->Attributes()) : std::string()));
            }
        }
        for (int32_t n = 0; n < sheet->m_nets.GetCount(); ++n) {
            Xnf::CNet *net = sheet->m_nets.ElementAt(n);
            std::string line = " N " + std::string(net->m_name.c_str()) + " " + std::to_string(net->m_kind) + " " +
                               std::to_string(net->RefNetCount()) + attributes(net->m_attributes);
            for (int32_t t = 0; t < net->m_terminals.GetCount(); ++t)
                line += " " + std::string(net->m_terminals.ElementAt(t)->m_name.c_str()) + "/" +
                        net->m_terminals.ElementAt(t)->m_second.c_str();
            out.push_back(line);
        }
    }
    for (int32_t d = 0; d < model.m_symbolDefs.GetCount(); ++d)
        out.push_back("D " + std::string(model.m_symbolDefs.ElementAt(d)->m_name.c_str()));
    for (int32_t i = 0; i < model.m_nlNets.GetCount(); ++i) {
        Xnf::CNlNet *nlNet = model.m_nlNets.ElementAt(i);
        std::string line = "L " + std::string(nlNet->m_name.c_str());
        for (int32_t m = 0; m < nlNet->m_members.GetCount(); ++m)
            line += " " + std::string(nlNet->m_members.ElementAt(m)->m_name.c_str()) + "/" +
                    nlNet->m_members.ElementAt(m)->m_second.c_str();
        out.push_back(line);
    }
    return out;
}

} // namespace

TEST(DxNetlist, ReferencesUnkeptGiveTheSameModelListsAndMessages)
{
    // Every fixture (one places blocks, whose parts' keys begin with the block's key) and a file of
    // two pages that place parts of the same names, with a reference to a part that is not there:
    // read without the parts' reference texts (alone, and with the nets undrawn as the converter
    // reads), the model is the same but for those texts, terminals and all (the connectivity
    // finds the parts by their references), and so are the lists and the messages.
    Folder folder;
    const std::string cells =
        "(cell RES (cellType GENERIC) (view RES (viewType SCHEMATIC) (interface (port A (designator \"1\")) (port B))))\n"
        "(cell TOP (cellType GENERIC) (view SCH (viewType SCHEMATIC) (interface) (contents"
        " (page P1"
        "  (instance X1 (viewRef RES (cellRef RES)) (designator \"R1\") (portInstance A) (portInstance B))"
        "  (instance X2 (viewRef RES (cellRef RES)) (designator \"R2\") (portInstance A) (portInstance B))"
        "  (net N1 (joined (portRef A (instanceRef X1)) (portRef B (instanceRef X2)) (portRef A (instanceRef X9)))))"
        " (page P2"
        "  (instance X1 (viewRef RES (cellRef RES)) (designator \"R3\") (portInstance A) (portInstance B))"
        "  (net N1 (joined (portRef A (instanceRef X1)) (portRef B (instanceRef X1))))))))";
    std::vector<std::string> inputs = {folder.write("pages.edf", EdifFile(kGoodStatus, "", cells))};
    for (const auto &entry : std::filesystem::directory_iterator(QV_EDIF_FIXTURES))
        if (entry.path().extension() == ".edf")
            inputs.push_back(entry.path().string());
    size_t terminals = 0, unkept = 0, nested = 0;
    for (const int base : {0, static_cast<int>(DXEDIF_NETS_UNDRAWN)}) {
        for (const std::string &input : inputs) {
            SCOPED_TRACE(input + " " + std::to_string(base));
            Conversion kept, bare;
            const int keptResult = kept.Run(input, base);
            ASSERT_EQ(bare.Run(input, base | DXEDIF_REFERENCES_UNKEPT), keptResult);
            EXPECT_EQ(bare.Texts(), kept.Texts());
            EXPECT_EQ(bare.readerMessages, kept.readerMessages);
            const std::vector<std::string> lines = ModelLines(kept.model);
            EXPECT_EQ(ModelLines(bare.model), lines);
            EXPECT_EQ(ReadLists(bare.model, NetlistTexts::Shared).lines,
                      ReadLists(kept.model, NetlistTexts::Shared).lines);
            for (const std::string &line : lines)
                terminals += std::count(line.begin(), line.end(), '/') * (line.rfind(" N ", 0) == 0);
            // A part kept its reference as its first text, the end of its key; read bare, it has none.
            for (int32_t s = 0; s < kept.model.m_sheets.GetCount(); ++s) {
                Xnf::CSheet *sheet = kept.model.m_sheets.ElementAt(s);
                Xnf::CSheet *bareSheet = bare.model.m_sheets.ElementAt(s);
                ASSERT_EQ(bareSheet->m_symbols.GetCount(), sheet->m_symbols.GetCount());
                for (int32_t i = 0; i < sheet->m_symbols.GetCount(); ++i) {
                    Xnf::CSymbol *symbol = sheet->m_symbols.ElementAt(i);
                    Xnf::CSymbol *bareSymbol = bareSheet->m_symbols.ElementAt(i);
                    Xnf::CString first;
                    if (symbol->HasProperties())
                        symbol->Properties().NextText(first);
                    const std::string key = symbol->m_name.c_str(), reference = first.c_str();
                    const bool part = !reference.empty() && key.size() >= reference.size() &&
                                      key.compare(key.size() - reference.size(), reference.size(), reference) == 0 &&
                                      reference.find("::") != std::string::npos;
                    if (part) {
                        EXPECT_FALSE(bareSymbol->HasProperties()) << key;
                        ++unkept;
                        nested += key.size() > reference.size();
                    } else {
                        EXPECT_EQ(bareSymbol->HasProperties(), symbol->HasProperties()) << key;
                    }
                }
            }
        }
    }
    EXPECT_GT(terminals, 20u);
    EXPECT_GT(unkept, 10u);
    EXPECT_GT(nested, 0u); // parts inside a block
}
