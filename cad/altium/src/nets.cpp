// Wires, busses and net labels kept per sheet, and the nets step: one net per name on the sheet, built
// from the compiled view's nets with their terminals, bus members, labels, lines and the placed
// symbols of ports, cross-sheet connectors and power objects.
#include "pendrak.h"

#include <algorithm>
#include <cstdio>

namespace Pendrak {

// The sheet's nets and placed symbols by name for the many look-ups of the nets step; a name maps to
// its first net or symbol, as the lists' own search would answer.
struct CReader::SheetIndex {
    // Fills both maps once from the sheet as it stands. emplace leaves an existing key alone,
    // which is what lets the first net or symbol of a name win. Whatever is put on the sheet later
    // has to go through AddNet or AddSymbol, or the look-ups miss it.
    explicit SheetIndex(Xnf::CSheet &target) : sheet(target)
    {
        for (int32_t i = 0; i < sheet.m_nets.GetCount(); ++i)
            nets.emplace(sheet.m_nets.ElementAt(i)->m_name.c_str(), sheet.m_nets.ElementAt(i));
        for (int32_t i = 0; i < sheet.m_symbols.GetCount(); ++i)
            symbols.emplace(sheet.m_symbols.ElementAt(i)->m_name.c_str(), sheet.m_symbols.ElementAt(i));
    }
    Xnf::CNet *Net(const std::string &name) const
    {
        const auto it = nets.find(name);
        return it == nets.end() ? nullptr : it->second;
    }
    Xnf::CSymbol *Symbol(const std::string &name) const
    {
        const auto it = symbols.find(name);
        return it == symbols.end() ? nullptr : it->second;
    }
    // Keeps the sheet's list and the map in step. If the name is already taken, the sheet still
    // gets the net but look-ups go on answering with the earlier one, which is why callers ask Net
    // first.
    Xnf::CNet *AddNet(Xnf::CNet *net)
    {
        sheet.m_nets.Append(net);
        nets.emplace(net->m_name.c_str(), net);
        return net;
    }
    Xnf::CSymbol *AddSymbol(Xnf::CSymbol *symbol)
    {
        sheet.m_symbols.Append(symbol);
        symbols.emplace(symbol->m_name.c_str(), symbol);
        return symbol;
    }

    Xnf::CSheet &sheet;
    std::unordered_map<std::string, Xnf::CNet *> nets;
    std::unordered_map<std::string, Xnf::CSymbol *> symbols;
};

namespace {


// Builds the line from the host's vertices, which are counted from 1 up to and including the
// count; a vertex the host does not return is skipped. The width is left to the caller, because
// wires and busses set it through different functions. The caller owns the result.
Xnf::CPoly *Wire(const Dxp::ObjectPtr &object)
{
    auto *poly = new Xnf::CPoly;
    poly->SetCapStyle(Xnf::eROUNDCAP);
    ApplyLineStyle(*poly, Int(object, "LineStyle"));
    const int64_t count = Int(object, "VertexCount");
    for (int64_t i = 1; i <= count; ++i)
        if (Dxp::ObjectPtr point = AskObject(object, "Vertex", {Dxp::Value(i)}))
            poly->AddPoint(double(Int(point, "X")), double(Int(point, "Y")));
    return poly;
}

// Gives the net's ID for warnings, or an empty text when it has none. The pointer leads into the
// attribute's own text, so it has to be used before that attribute changes.
const char *NetId(Xnf::CNet &net)
{
    Xnf::CAttribute *id = FirstOfKind(net.m_attributes, Xnf::eATTR_ID);
    return id ? id->m_value.c_str() : "";
}

// Compiled nets of the same name share one net here, so the same symbol and pin can turn up again;
// the test keeps a single terminal for the pair.
void AddTerminalOnce(Xnf::CNet &net, const char *symbol, const char *pin)
{
    if (!net.HasTerminal(symbol, pin))
        net.AddTerminal(symbol, pin);
}

// The net of a signal harness line joins the given names; made (with its "ID", the line and the
// names) when the sheet has none of that name.
// The outline of a harness connector: the side that holds the connection point is drawn as a point
// towards it.
Xnf::CPoly *ConnectorOutline(const CReader::HarnessConnector &c)
{
    // d is how far the body stands back from the side with the connection point, and e is where
    // the slanted corners meet the straight edges.
    const double d = 800000.0, e = 1600000.0;
    const double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2, px = c.px, py = c.py;
    auto *poly = new Xnf::CPoly(Xnf::eSOLIDLINE, c.width);
    poly->SetCapStyle(Xnf::eROUNDCAP);
    const auto add = [poly](std::initializer_list<std::pair<double, double>> points) {
        for (const auto &point : points)
            poly->AddPoint(point.first, point.second);
    };
    // The point has to match a side exactly. For corners (0, 0) and (10000000, 8000000) and a
    // point at (0, 4000000), the body edge stands at x 800000, leaves it at y 4800000 for the
    // point and comes back at y 3200000. The opposite side stays open, as the poly is not closed.
    if (px == x1)
        add({{x2, y2}, {x1 + e, y2}, {x1 + d, y2 - d}, {px + d, py + d}, {px, py}, {px + d, py - d}, {x1 + d, y1 + d},
             {x1 + e, y1}, {x2, y1}});
    if (px == x2)
        add({{x1, y2}, {x2 - e, y2}, {x2 - d, y2 - d}, {px - d, py + d}, {px, py}, {px - d, py - d}, {x2 - d, y1 + d},
             {x2 - e, y1}, {x1, y1}});
    if (py == y2)
        add({{x1, y1}, {x1, y2 - e}, {x1 + d, y2 - d}, {px - d, y2 - d}, {px, py}, {px + d, y2 - d}, {x2 - d, y2 - d},
             {x2, y2 - e}, {x2, y1}});
    if (py == y1)
        add({{x1, y2}, {x1, y1 + e}, {x1 + d, y1 + d}, {px - d, y1 + d}, {px, py}, {px + d, y1 + d}, {x2 - d, y1 + d},
             {x2, y1 + e}, {x2, y2}});
    return poly;
}

// The net is found by the id of the line. The poly is copied just when the net is made, so a line
// reached from several nets is drawn once, while the names are appended on each call.
void JoinHarness(CReader::SheetIndex &index, const std::string &line, const Xnf::CPoly &poly,
                 const std::vector<std::string> &names)
{
    Xnf::CNet *harness = index.Net(line);
    if (!harness) {
        harness = new Xnf::CNet(line.c_str());
        const std::string id = "Signal Harness" + std::to_string(index.sheet.m_nets.GetCount());
        harness->m_attributes.Append(
            new Xnf::CAttribute(0, 0, 0, 0, 0, 33, 0, Xnf::eATTR_ID, -1, "ID", id.c_str()));
        harness->Graphic().AddCopy(&poly);
        index.AddNet(harness);
    }
    for (const auto &name : names)
        harness->RefNets().Append(Xnf::CString(name.c_str()));
}

} // namespace

// The record is filed under the wire's UniqueId, by which NetObjects finds it for a line of a net,
// and it takes over the poly. The harness mark starts as false, so the wire is drawn as an
// ordinary one unless the mark is set before the nets step.
int CReader::ReadWire(const Dxp::ObjectPtr &wire)
{
    Xnf::CPoly *poly = Wire(wire);
    ApplyLineWidth(*poly, Int(wire, "LineWidth"));
    Keep(m_wires, Str(wire, "UniqueId"), PolyRecord{std::unique_ptr<Xnf::CPoly>(poly), false});
    return 0;
}

int CReader::ReadBus(const Dxp::ObjectPtr &bus)
{
    Xnf::CPoly *poly = Wire(bus);
    ApplyBusWidth(*poly, Int(bus, "LineWidth"));
    Keep(m_busses, Str(bus, "UniqueId"), PolyRecord{std::unique_ptr<Xnf::CPoly>(poly), false});
    return 0;
}

// The font is looked up first, so a failure returns 1 with nothing kept. The kept text serves for
// its place and font: NetObjects clones it and puts the net's name in.
int CReader::ReadNetLabel(const Dxp::ObjectPtr &label)
{
    FontInfo font;
    if (!Font(Int(label, "FontId"), font))
        return 1;
    const std::string text = Str(label, "Text");
    Keep(m_labels, Str(label, "UniqueId"),
                              std::make_unique<Xnf::CText>(double(Int(label, "LocationX")), double(Int(label, "LocationY")),
                                                           font.Height(), font.rotation, 0, 33, font.font, text.c_str()));
    return 0;
}

// NetObjects reads all five maps, so they may be emptied only after Nets is done with the sheet;
// otherwise its labels, wires and harness entries would not be found.
void CReader::ClearSheetRecords()
{
    m_wires.clear();
    m_busses.clear();
    m_labels.clear();
    m_connectors.clear();
    m_entries.clear();
}

// Files the connector and its entries separately, tied together by a shared key. Returns 1 for a
// null object, a missing iterator or a font that cannot be found; in the last case the iterator is
// still given back and the connector is still kept.
int CReader::ReadHarnessConnector(const Dxp::ObjectPtr &object, Xnf::CSheet &sheet)
{
    if (!object)
        return 1;
    auto connector = std::make_unique<HarnessConnector>();
    connector->x = double(Int(object, "LocationX"));
    connector->y = double(Int(object, "LocationY"));
    connector->px = double(Int(object, "ConnectionX"));
    connector->py = double(Int(object, "ConnectionY"));
    // The width is worked out on a throwaway poly, because ApplyLineWidth writes to a poly and the
    // outline itself is not drawn until NetObjects needs it.
    Xnf::CPoly probe;
    probe.SetWidth(0.0);
    ApplyLineWidth(probe, Int(object, "LineWidth"));
    connector->width = probe.m_width;
    connector->sx = double(Int(object, "SizeX"));
    connector->sy = double(Int(object, "SizeY"));
    connector->x1 = double(Int(object, "X1"));
    connector->y1 = double(Int(object, "Y1"));
    connector->x2 = double(Int(object, "X2"));
    connector->y2 = double(Int(object, "Y2"));
    char location[128];
    // The location tells connectors of one type apart: type "USB" at 1000000, 2000000 gives the
    // key "USB1000000.000000,2000000.000000". NetObjects uses the same text as the name of the net
    // that carries the harness.
    std::snprintf(location, sizeof location, "%f,%f", connector->x, connector->y);
    const std::string key = Str(object, "Type") + location;

    Dxp::ObjectPtr iterator = AskObject(object, "CreateIterator");
    if (!iterator) {
        Print(Xnf::LogFatal, "Error while creating harness connector iterator");
        return 1;
    }
    iterator->Call("Configure", {Dxp::Value(0)});
    int result = 0;
    // A font failure ends the walk through the loop condition and not by a return, so that
    // DestroyIterator below still runs.
    for (Dxp::ObjectPtr child = AskObject(iterator, "First"); child && !result; child = AskObject(iterator, "Next")) {
        const int64_t kind = Int(child, "ObjectKind");
        if (kind == 54) {
            HarnessEntry entry;
            entry.x = double(Int(child, "LocationX"));
            entry.y = double(Int(child, "LocationY"));
            entry.side = Int(child, "Side");
            entry.name = Str(child, "Name");
            entry.key = key;
            Keep(m_entries, Str(child, "UniqueId"), std::move(entry));
        } else if (kind == 55) {
            FontInfo font;
            if (!Font(Int(child, "FontId"), font)) {
                Print(Xnf::LogFatal, "Error while retrieving Font Info on: %s %s", sheet.m_name.c_str(), sheet.m_title.c_str());
                result = 1;
            } else if (!connector->label) {
                connector->label = std::make_unique<Xnf::CText>(double(Int(child, "LocationX")), double(Int(child, "LocationY")),
                                                                font.Height(), font.rotation, 0, 33, font.font,
                                                                Str(child, "Text").c_str());
            }
        }
    }
    object->Call("DestroyIterator", {Dxp::Value(iterator)});
    Keep(m_connectors, key, std::move(connector));
    return result;
}

// Returns true after a fatal error and false on success. In hierarchical mode DocumentStructure
// must have placed the sheet symbols before this runs: the index is filled here once, and
// NetObjects treats a sheet entry without its placed symbol as fatal.
bool CReader::Nets(const Dxp::ObjectPtr &view, Xnf::CSheet &sheet)
{
    Print(Xnf::LogDebug, "Sheet ID =  %s", sheet.m_name.c_str());
    SheetIndex index(sheet);
    const int64_t count = Int(view, "NetCount");
    for (int64_t k = 0; k < count; ++k) {
        Dxp::ObjectPtr wsmNet = AskObject(view, "Net", {Dxp::Value(k)});
        if (!wsmNet) {
            Print(Xnf::LogFatal, "Error while receiving Wsm net");
            return true;
        }
        const bool bus = Flag(wsmNet, "Bus");
        std::string name;
        // A net without a name is skipped with a warning, whereas a bus without one goes on under
        // an empty name.
        if (Int(wsmNet, "NameCount") > 0) {
            name = Str(AskObject(wsmNet, "Name", {Dxp::Value(0)}), "Text");
        } else if (!bus) {
            Print(Xnf::LogWarning, "No netname found for net nr. %d on sheet %s", int(k), sheet.m_name.c_str());
            continue;
        }
        Xnf::CNet *net = index.Net(name);
        if (!net)
            net = index.AddNet(new Xnf::CNet(name.c_str()));
        if (bus) {
            const std::string base = name.substr(0, name.find('['));
            int64_t first = Int(wsmNet, "BusFirst"), last = Int(wsmNet, "BusLast");
            // The members are counted upwards whichever way the host gives the range, with both
            // ends included. For "D[3..0]" with first 3 and last 0 the base is "D" and the names
            // are D0, D1, D2 and D3.
            if (last < first)
                std::swap(first, last);
            for (int64_t i = first; i <= last; ++i)
                net->RefNets().Append(Xnf::CString((base + std::to_string(i)).c_str()));
        }
        // A net that was found by name may have its ID from an earlier compiled net, and must not
        // get a second one.
        if (!FirstOfKind(net->m_attributes, Xnf::eATTR_ID))
            net->m_attributes.Append(new Xnf::CAttribute(0, 0, 0, 0, 0, 33, 0, Xnf::eATTR_ID, -1, "ID", name.c_str()));
        if (NetObjects(wsmNet, *net, index))
            return true;
    }
    return false;
}

// Returns 0 on success and 1 after a fatal message. An object the host fails to return ends the
// step, while a label or line that the sheet's records do not know is warned about or passed over.
// The net must already hold its bus members, because they are copied here at the start.
int CReader::NetObjects(const Dxp::ObjectPtr &wsmNet, Xnf::CNet &net, SheetIndex &index)
{
    const std::string name = net.m_name.c_str();
    const bool bus = Flag(wsmNet, "Bus");
    std::vector<std::string> refNets;
    for (int32_t i = 0; i < net.RefNetCount(); ++i)
        refNets.push_back(net.RefNets().ElementAt(i).c_str());

    // Labels, drawn with the net's name.
    const int64_t labels = Int(wsmNet, "LabelCount");
    for (int64_t n = 0; n < labels; ++n) {
        Dxp::ObjectPtr label = AskObject(wsmNet, "Label", {Dxp::Value(n)});
        if (!label) {
            Print(Xnf::LogFatal, "Error while receiving Wsm netlabel");
            return 1;
        }
        // Recorded before the test for Skip, so a label that is not drawn still appears in the
        // net's properties.
        net.Properties().AddChild(("NETLABEL::" + std::to_string(n)).c_str())->AddText(Str(label, "Name").c_str());
        if (Flag(label, "Skip"))
            continue;
        const std::string id = Str(label, "UniqueId");
        const auto found = m_labels.find(id);
        if (found == m_labels.end()) {
            Print(Xnf::LogWarning, "Netlabel %s from net %s not found", id.c_str(), NetId(net));
            continue;
        }
        auto *text = static_cast<Xnf::CText *>(found->second->Clone());
        text->m_text = name.c_str();
        net.Graphic().Add(text);
    }

    // Pins. A pin of another part of a multi-part component is found on the main part by its
    // designator and becomes the main part's terminal.
    const int64_t pins = Int(wsmNet, "PinCount");
    for (int64_t j = 0; j < pins; ++j) {
        Dxp::ObjectPtr pin = AskObject(wsmNet, "Pin", {Dxp::Value(j)});
        if (!pin) {
            Print(Xnf::LogFatal, "Error while receiving Wsm pin");
            return 1;
        }
        Dxp::ObjectPtr part = AskObject(pin, "Part");
        if (!part) {
            Print(Xnf::LogFatal, "Error while receiving Wsm part");
            return 1;
        }
        const std::string pinId = Str(pin, "UniqueId"), partId = Str(part, "UniqueId");
        Xnf::CSymbol *symbol = index.Symbol(partId);
        if (!symbol)
            continue;
        if (symbol->m_pins.FindByName(pinId.c_str())) {
            AddTerminalOnce(net, partId.c_str(), pinId.c_str());
            continue;
        }
        // The main part's id is the first text under Part0Address. A result that is the property
        // set itself counts as not found. The id then stays empty, no main part is looked up, and
        // the step ends with the fatal message below.
        Xnf::CItemSet *address = symbol->HasProperties() ? symbol->Properties().FindChild("Part0Address") : nullptr;
        Xnf::CString mainId;
        if (address && address != &symbol->Properties() && address->m_items.GetCount() > 0)
            mainId = address->m_items.ElementAt(0)->Text();
        Xnf::CSymbol *main = mainId.GetLength() ? index.Symbol(mainId.c_str()) : nullptr;
        if (!main) {
            Print(Xnf::LogFatal, "Error while retrieving main part symbol");
            return 1;
        }
        // The pin's own id did not match, so its number is compared with the ID attributes of the
        // main part's pins. ToUtf8 turns a number such as 7 into "7", which lets it match a text.
        // The terminal then takes the name of the main part's pin.
        const std::string designator = Str(pin, "Designator");
        Xnf::CSymbolPin *found = nullptr;
        for (int32_t p = 0; p < main->m_pins.GetCount() && !found; ++p) {
            Xnf::CSymbolPin *candidate = main->m_pins.ElementAt(p);
            Xnf::CAttribute *number = FirstOfKind(candidate->Attributes(), Xnf::eATTR_ID);
            if (!number) {
                Print(Xnf::LogFatal, "Error while retrieving pinnumber from pin");
                return 1;
            }
            if (number->m_value == designator.c_str())
                found = candidate;
        }
        if (found)
            AddTerminalOnce(net, mainId.c_str(), found->m_name.c_str());
        else
            Print(Xnf::LogWarning, "Pin %s from net %s not found", designator.c_str(), NetId(net));
    }

    // Lines: wires and busses drawn into the net; signal harness lines join their harness net.
    const int64_t lines = Int(wsmNet, "LineCount");
    for (int64_t j = 0; j < lines; ++j) {
        Dxp::ObjectPtr line = AskObject(wsmNet, "Line", {Dxp::Value(j)});
        if (!line) {
            Print(Xnf::LogFatal, "Error while receiving Wsm net line");
            return 1;
        }
        if (Flag(line, "Skip"))
            continue;
        const std::string id = Str(line, "UniqueId");
        const auto wire = m_wires.find(id);
        const auto busLine = m_busses.find(id);
        // A bus net draws its bus line, and a harness wire of the same id passes the bus members
        // on. In another net the wire is tried first, and a line known just as a bus is left out
        // without a warning. The polys are copied because the records go on owning them.
        if (bus) {
            if (busLine != m_busses.end())
                net.Graphic().AddCopy(busLine->second.poly.get());
            if (wire != m_wires.end() && wire->second.harness)
                JoinHarness(index, id, *wire->second.poly, refNets);
        } else if (wire != m_wires.end()) {
            if (wire->second.harness)
                JoinHarness(index, id, *wire->second.poly, {name});
            else
                net.Graphic().AddCopy(wire->second.poly.get());
        } else if (busLine == m_busses.end()) {
            Print(Xnf::LogWarning, "Wire %s from net %s not found", id.c_str(), NetId(net));
        }
    }

    // Ports, cross-sheet connectors and power objects become placed symbols joined by name.
    static const struct {
        // The item is used twice: "Port" is the call that returns one object, and "PortCount" the
        // number of them. The debug text is passed to Print as the format, so it needs exactly one
        // %s for the name.
        const char *item, *missing, *type, *debug;
        int32_t kind;
    } kLinks[] = {
        {"Port", "Error while retrieving net port", "PORT", "port name %s", -2},
        {"Connector", "Error while retrieving net cross sheet connector", "OFFPAGE", "offpage name %s", -2},
        {"Power", "Error while retrieving power object", "GLOBAL", "global name %s", -3},
    };
    for (const auto &link : kLinks) {
        const int64_t items = Int(wsmNet, (std::string(link.item) + "Count").c_str());
        for (int64_t j = 0; j < items; ++j) {
            Dxp::ObjectPtr object = AskObject(wsmNet, link.item, {Dxp::Value(j)});
            if (!object) {
                Print(Xnf::LogFatal, "%s", link.missing);
                return 1;
            }
            const std::string id = Str(object, "UniqueId");
            if (!m_file.m_symbolDefs.FindByName(id.c_str())) {
                Print(Xnf::LogWarning, "Net %s, TSymbol %s not found", name.c_str(), id.c_str());
                continue;
            }
            const std::string symbolName = Str(object, "Ident") + Str(object, "Document");
            const std::string value = Str(object, "Name");
            Xnf::CSymbol *symbol = index.Symbol(symbolName);
            if (!symbol) {
                // Objects with the same Ident and Document share one symbol, whose kind, type and
                // value come from the first of them. Each net that reaches it gets a terminal on
                // pin "0", and this is how the nets are joined. An object marked Skip gets a
                // symbol with an empty definition name.
                symbol = new Xnf::CSymbol(symbolName.c_str(), Flag(object, "Skip") ? "" : id.c_str());
                symbol->m_kind = link.kind;
                symbol->AddPin("0");
                symbol->Properties().AddChild("TYPE")->AddText(link.type);
                symbol->Properties().AddChild("VALUE")->AddText(value.c_str());
                index.AddSymbol(symbol);
            }
            Print(Xnf::LogDebug, link.debug, value.c_str());
            AddTerminalOnce(net, symbolName.c_str(), "0");
        }
    }

    // Harness entries: the connector's net carries this net; the entry's name is drawn into this net.
    const int64_t harnessEntries = Int(wsmNet, "HarnessEntryCount");
    for (int64_t j = 0; j < harnessEntries; ++j) {
        Dxp::ObjectPtr wsmEntry = AskObject(wsmNet, "HarnessEntry", {Dxp::Value(j)});
        if (!wsmEntry) {
            Print(Xnf::LogFatal, "Error while retrieving workspace net harness entry");
            return 1;
        }
        const auto entry = m_entries.find(Str(wsmEntry, "UniqueId"));
        if (entry == m_entries.end())
            continue;
        const auto connector = m_connectors.find(entry->second.key);
        if (connector != m_connectors.end()) {
            const std::vector<std::string> names = bus ? refNets : std::vector<std::string>{name};
            Xnf::CNet *carrier = index.Net(entry->second.key);
            // The first entry that reaches the connector makes its net and draws the label and
            // outline into it; later entries just add their names. A bus adds its members in place
            // of its own name.
            if (!carrier) {
                carrier = new Xnf::CNet(entry->second.key.c_str());
                if (connector->second->label)
                    carrier->Graphic().AddCopy(connector->second->label.get());
                carrier->Graphic().Add(ConnectorOutline(*connector->second));
                index.AddNet(carrier);
            }
            for (const auto &member : names)
                carrier->RefNets().Append(Xnf::CString(member.c_str()));
        }
        net.Graphic().Add(new Xnf::CText(entry->second.x, entry->second.y, 600000.0, 0.0, entry->second.side == 1 ? 2 : 0,
                                         33, 0, entry->second.name.c_str()));
    }

    // Sheet entries join the placed sheet symbols, in hierarchical mode only.
    if (Hierarchical()) {
        const int64_t entries = Int(wsmNet, "SheetEntryCount");
        for (int64_t j = 0; j < entries; ++j) {
            Dxp::ObjectPtr entry = AskObject(wsmNet, "SheetEntry", {Dxp::Value(j)});
            if (!entry) {
                Print(Xnf::LogFatal, "Error while retrieving net sheetentry");
                return 1;
            }
            Dxp::ObjectPtr owner = AskObject(entry, "SheetSymbol");
            Xnf::CSymbol *symbol =
                owner ? index.Symbol(Str(owner, "Ident") + Str(owner, "Document")) : nullptr;
            if (!symbol) {
                Print(Xnf::LogFatal, "Error while retrieving net sheetsymbol");
                return 1;
            }
            Dxp::ObjectPtr linked = AskObject(entry, "Link");
            if (!linked) {
                Print(Xnf::LogFatal, "Error while retrieving sheetentry linkobject");
                return 1;
            }
            const std::string value = Str(linked, "Name");
            const std::string pinName = Str(entry, "Ident") + Str(entry, "Document");
            // DocumentStructure places the symbol without pins, so the pin is made here, before
            // the terminal that refers to it by name. The name of the linked object goes into
            // VALUE, while the pin itself is named by the entry's Ident and Document.
            Xnf::CSymbolPin *pin = symbol->AddPin(pinName.c_str());
            pin->Properties().AddChild("VALUE")->AddText(value.c_str());
            Print(Xnf::LogDebug, "SheetEntry name %s", value.c_str());
            AddTerminalOnce(net, symbol->m_name.c_str(), pinName.c_str());
        }
    }
    return 0;
}

} // namespace Pendrak
