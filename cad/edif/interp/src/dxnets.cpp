// Nets of the pages with their terminals and labels, labels and connectors drawn on pages, net
// bundles with rippers, and the netlist nets that join sheet nets across pages, schematics and
// hierarchy levels.
#include <dxedif/dxedif.h>

#include "treewalk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace dxedif;
using Xnf::CAttribute;
using Xnf::CNet;
using Xnf::CSheet;
using Xnf::CSymbol;

namespace {

// The EDIF name of a port, connector or instance name definition (nameDef or array).
NameTexts PortNameTexts(intptr_t type, void *value, bool &array)
{
    // The flag is written on each call, so a caller may reuse one variable for several
    // definitions. An array whose pointer is null still reports array as true, with whatever texts
    // a null name definition gives.
    array = type == EDIF_TYPE_array;
    if (array)
        return NameDefTexts(value ? static_cast<EIS_array *>(value)->nameDef : nullptr);
    if (type == EDIF_TYPE_nameDef)
        return NameDefTexts(static_cast<EIS_nameDef *>(value));
    // A definition of another type gives empty texts and array false, so it reads as a nameless
    // port instead of an error.
    return NameTexts{};
}

// The port of the view's interface with that name, ignoring case.
EIS_port *InterfacePort(const EIS_view *view, const std::string &name, NameTexts &texts, bool &array)
{
    if (!view || !view->interface)
        return nullptr;
    // Both out-parameters are overwritten for each port tried. After a null result they hold what
    // the last port left, so callers use them only when a port comes back.
    for (EIS_port *port : ItemsOf<EIS_port>(view->interface->interface_SEQ, EDIF_TYPE_port)) {
        if (!port->portNameDef)
            continue;
        texts = PortNameTexts(port->portNameDef->utype, port->portNameDef->uval.ref, array);
        if (SameNoCase(texts.name, name.c_str()))
            return port;
    }
    return nullptr;
}

// The first off-page connector without items named so (byte for byte) in the view's contents;
// contents tells whether the view has contents at all.
EIS_offPageConnector *Connector(const EIS_view *view, const std::string &name, NameTexts &texts, bool &array,
                                bool *contents = nullptr)
{
    std::vector<EIS_contents *> all =
        view ? ItemsOf<EIS_contents>(view->view_SEQ, EDIF_TYPE_contents) : std::vector<EIS_contents *>{};
    // Set before the search, so the caller learns whether contents exist even when no connector
    // matches. ReadPortImplementation needs that difference to decide whether it goes on with a
    // name it did not find.
    if (contents)
        *contents = !all.empty();
    for (EIS_contents *c : all) {
        for (EIS_offPageConnector *connector : ItemsOf<EIS_offPageConnector>(c->contents_SEQ, EDIF_TYPE_offPageConnector)) {
            if (connector->offPageConnector_SEQ || !connector->portNameDef)
                continue;
            texts = PortNameTexts(connector->portNameDef->utype, connector->portNameDef->uval.ref, array);
            if (texts.name == name)
                return connector;
        }
    }
    return nullptr;
}

// Reads the set's first text through its own reading cursor, which is put back afterwards so that
// a caller in the middle of reading the same set does not lose its place.
Xnf::CString FirstText(Xnf::CItemSet &set)
{
    Xnf::CString text;
    int32_t saved = set.m_readCursor;
    set.m_readCursor = 0;
    set.NextText(text);
    set.m_readCursor = saved;
    return text;
}

// The label sets come with a net's property set; a net without one has no labels (reading them
// would make the set for nothing).
bool HasLabel(CNet *net, int kind, const char *label)
{
    // The kind is the position of the child set, in the order in which NewNet names the sets. The
    // count check covers a property set that has fewer children than that.
    if (!net->HasProperties() || net->Properties().m_children.GetCount() <= kind)
        return false;
    Xnf::CItemSet *labels = net->Properties().ChildAt(kind);
    for (int32_t i = 0; i < labels->m_items.GetCount(); ++i) {
        const char *text = labels->m_items.ElementAt(i)->Text();
        if (text && edif_same_name(text, label))
            return true;
    }
    return false;
}

// Returns copies, not views. CollectNetGroup recurses and ReadNetBundle adds labels to another net
// while they walk the result, and neither can disturb the list being walked.
std::vector<std::string> Labels(CNet *net, int kind)
{
    std::vector<std::string> out;
    if (!net->HasProperties() || net->Properties().m_children.GetCount() <= kind)
        return out;
    Xnf::CItemSet *labels = net->Properties().ChildAt(kind);
    for (int32_t i = 0; i < labels->m_items.GetCount(); ++i)
        if (const char *text = labels->m_items.ElementAt(i)->Text())
            out.push_back(text);
    return out;
}

// Asking for the property set makes it when the net has none, so this is for writing only; readers
// go through HasLabel or Labels, which check first. Equal labels are not filtered out here.
void AddLabel(CNet *net, int kind, const std::string &label)
{
    net->Properties().ChildAt(kind)->AddText(label.c_str());
}

// The name shown to the user is the value of the ID attribute, and the sheet key m_name serves
// only when there is none. The two can differ: the key may be an EIF-safe name while the ID holds
// the display text or has lost its global suffix.
const char *NetName(CNet *net)
{
    CAttribute *id = net->m_attributes.FindByNamesAndId(nullptr, nullptr, Xnf::eATTR_ID);
    return id ? id->m_value.c_str() : net->m_name.c_str();
}

} // namespace

// Removes "_<index>" from the end of the value and then the underscores before it. With index 3,
// "GND_3" and "GND__3" both become "GND", while "GND_13" stays, because its last two characters
// are "13" and not "_3".
void CDxEdifInterpreter::StripGlobalSuffix(Xnf::CString &value, int32_t index)
{
    char suffix[16];
    const int32_t cut = value.GetLength() - std::snprintf(suffix, sizeof suffix, "_%d", index);
    // A negative cut means the value is shorter than the suffix; the test has to come first, as
    // the comparison would otherwise start before the text.
    if (cut < 0 || std::strcmp(value.c_str() + cut, suffix) != 0)
        return;
    // The text up to the suffix's underscore, which goes with the other trailing ones.
    *value[cut + 1] = '\0';
    value.StripTrailing('_');
}

namespace {

// Rebuilds a sheet's index when its symbol count changed; the first symbol of each text wins. The
// keys view the symbols' own texts (a symbol's name and first text are set when it is made).
template <typename Indexes, typename Text>
CSymbol *Indexed(Indexes &indexes, CSheet *sheet, std::string_view text, Text textOf) // textOf(symbol, place)
{
    // Lookups come in long runs on one sheet, so the last sheet's index is kept by pointer to save
    // the map lookup. This relies on the map not moving its values when other sheets are added.
    if (indexes.lastSheet != sheet) {
        indexes.last = &indexes.sheets[sheet];
        indexes.lastSheet = sheet;
    }
    auto &index = *indexes.last;
    // The symbol count is the only sign of change. A symbol whose name or first text changes while
    // the count stays the same is still found under the old text, and the stored key would view a
    // text that may be gone, so those texts must be final before the next lookup.
    if (index.count != sheet->m_symbols.GetCount()) {
        index.symbols.Clear();
        index.symbols.Reserve(static_cast<size_t>(sheet->m_symbols.GetCount()));
        for (int32_t i = 0; i < sheet->m_symbols.GetCount(); ++i) {
            CSymbol *symbol = sheet->m_symbols.ElementAt(i);
            index.symbols.Insert(textOf(symbol, i), symbol);
        }
        index.count = sheet->m_symbols.GetCount();
    }
    CSymbol *const *found = index.symbols.Find(text);
    return found ? *found : nullptr;
}

} // namespace

// Keeps the key of the last library, cell and view, compared by address. The returned reference is
// to that one cache entry, so a call with another view changes the text under anyone still holding
// it; code that may trigger such a call takes a copy.
const std::string &CDxEdifInterpreter::PageViewKey(const EIS_library *library, const EIS_cell *cell,
                                                   const EIS_view *view)
{
    PageViewCache &cache = m_pageView;
    if (!cache.valid || cache.library != library || cache.cell != cell || cache.view != view) {
        cache.key = Key({LibraryName(library), CellName(cell), ViewName(view)});
        cache.library = library;
        cache.cell = cell;
        cache.view = view;
        cache.valid = true;
    }
    return cache.key;
}

// Finds a symbol by its own name, the key that net terminals store. A null key is looked up as the
// empty text.
CSymbol *CDxEdifInterpreter::SymbolByKey(CSheet *sheet, const char *key)
{
    return Indexed(m_keyIndex, sheet, key ? key : "",
                   [](CSymbol *s, int32_t) { return std::string_view(s->m_name.c_str()); });
}

// Finds a symbol by its reference text, which ReferenceText gives for the symbol at its place in
// the sheet's list. Terminals of a net's port references are resolved this way.
CSymbol *CDxEdifInterpreter::SymbolByReference(CSheet *sheet, const std::string &reference)
{
    return Indexed(m_referenceIndex, sheet, reference,
                   [&](CSymbol *s, int32_t place) { return ReferenceText(sheet, s, place); });
}

std::string_view CDxEdifInterpreter::ReferenceText(const CSheet *sheet, CSymbol *symbol, int32_t place)
{
    // On sheets listed as unkept, a flagged symbol's reference is not stored as an item but cut
    // from its name. With start 4, the name "p1::U7" gives "U7". The flag on the interpreter
    // spares the map lookup when no sheet is listed.
    if (m_referencesUnkept) {
        const auto unkept = m_unkeptReferences.find(sheet);
        if (unkept != m_unkeptReferences.end() && static_cast<size_t>(place) < unkept->second.parts.size() &&
            unkept->second.parts[static_cast<size_t>(place)]) {
            const std::string_view key = symbol->m_name.c_str();
            // The start is held to the key's length because substr throws when the start lies
            // beyond the end; a shorter name gives an empty reference.
            return key.substr(std::min(unkept->second.start, key.size()));
        }
    }
    // The first item when it is a text (what FirstText reads), else the empty text.
    if (!symbol->HasProperties())
        return "";
    Xnf::CList<Xnf::CItem *> &items = symbol->Properties().m_items;
    Xnf::CItem *first = items.GetCount() > 0 ? items.ElementAt(0) : nullptr;
    const char *text = first && first->Type() == 4 ? first->Text() : nullptr;
    // The result views the symbol's own text, or a constant when there is none, so it lives no
    // longer than the symbol and its texts.
    return std::string_view(text ? text : "");
}

// Brings the index in line with the sheet. An equal net count is taken to mean nothing changed;
// otherwise all is thrown away and rebuilt. A rename made directly on a net keeps the count and
// would go unnoticed, which is why names are changed through Rename.
void SheetNetIndex::Follow(CSheet &sheet)
{
    if (m_count == sheet.m_nets.GetCount())
        return;
    *this = SheetNetIndex{};
    // Nets are added in sheet order, so each one is the last of its name so far and the order
    // numbers are not needed.
    for (int32_t n = 0; n < sheet.m_nets.GetCount(); ++n)
        Add(sheet, sheet.m_nets.ElementAt(n), true);
    m_count = sheet.m_nets.GetCount();
}

// When several nets share the name, the one that comes first on the sheet is returned, the same as
// a scan of the net list would find. A null name is looked up as the empty text.
CNet *SheetNetIndex::Find(CSheet &sheet, const char *name)
{
    Follow(sheet);
    CNet *const *found = m_first.Find(name ? name : "");
    return found ? *found : nullptr;
}

// Enters the net under its name. m_first holds the first net of each name in sheet order and
// m_later the rest, also in sheet order. With last set, the caller promises that the net comes
// after all others of its name.
void SheetNetIndex::Add(CSheet &sheet, CNet *net, bool last)
{
    const std::string_view name = net->m_name.c_str();
    bool made = false;
    CNet *&first = m_first.Insert(name, net, &made);
    // The name was free, so the net is its first and only holder and needs no entry in m_later.
    if (made)
        return;
    Nets &later = m_later[std::string(name)];
    if (last) {
        later.push_back(net);
        return;
    }
    // Order numbers are made only when a renamed net meets a name already in use, since most
    // sheets never need them. From then on Append numbers new nets and Delete drops old ones.
    // Numbers only grow, so gaps left by deleted nets do no harm.
    if (m_order.empty()) {
        for (int32_t n = 0; n < sheet.m_nets.GetCount(); ++n)
            m_order.emplace(sheet.m_nets.ElementAt(n), m_next++);
    }
    const uint64_t at = m_order[net];
    // For nets A, B, C numbered 0, 1, 2, renaming A to "C" finds the old C at 2, after 0, so A
    // becomes the first "C" and the old one moves to the front of the later list.
    if (m_order[first] > at) {
        // The net comes before the first of its new name: it takes the key, viewing its own name.
        later.insert(later.begin(), first);
        // Erasing and inserting again, instead of just replacing the value, changes the key as
        // well. The old key views the other net's name and would dangle once that net is renamed
        // or deleted.
        m_first.Erase(name);
        m_first.Insert(name, net);
        return;
    }
    // The net goes before the first one with a higher number, which keeps the later list in sheet
    // order.
    later.insert(std::find_if(later.begin(), later.end(), [&](const CNet *other) { return m_order[other] > at; }),
                 net);
}

// Takes the net out under the name it has now, so it must run before the name changes or the net
// is destroyed; afterwards the entry could not be found and its key would view a lost text.
void SheetNetIndex::Remove(CNet *net)
{
    const std::string_view name = net->m_name.c_str();
    CNet *const *first = m_first.Find(name);
    if (!first)
        return;
    auto later = m_later.find(std::string(name));
    if (*first != net) {
        // The net is not the first of its name, so the key stays valid and only the later list
        // changes.
        if (later != m_later.end())
            std::erase(later->second, net);
    } else if (later == m_later.end()) {
        m_first.Erase(name);
    } else {
        // The next net of the name comes first; the key now views that net's name.
        CNet *next = later->second.front();
        m_first.Erase(name);
        m_first.Insert(next->m_name.c_str(), next);
        later->second.erase(later->second.begin());
    }
    // Empty lists are dropped at once. The branches above depend on this: a missing list means no
    // other net has the name, and a list that is there has a front element to move up.
    if (later != m_later.end() && later->second.empty())
        m_later.erase(later);
}

// Adds a net at the end of the sheet and to the index. Setting the count to the new length keeps
// the next Follow from rebuilding the whole index after each added net.
void SheetNetIndex::Append(CSheet &sheet, CNet *net)
{
    Follow(sheet);
    sheet.m_nets.Append(net);
    m_count = sheet.m_nets.GetCount();
    if (!m_order.empty())
        m_order.emplace(net, m_next++);
    Add(sheet, net, true);
}

// Changes the name while the net keeps its place on the sheet. The steps cannot be swapped: Remove
// needs the old name, and Add views the new one. The net is not the last here, so Add works out
// where it belongs among nets of the same name.
void SheetNetIndex::Rename(CSheet &sheet, CNet *net, const char *name)
{
    Follow(sheet);
    Remove(net);
    net->m_name = name;
    Add(sheet, net, false);
}

// Deletes a net from the sheet; a null net is ignored. The index lets go of it first, because its
// key may view the net's name.
void SheetNetIndex::Delete(CSheet &sheet, CNet *net)
{
    if (!net)
        return;
    Follow(sheet);
    Remove(net);
    m_order.erase(net);
    for (int32_t n = 0; n < sheet.m_nets.GetCount(); ++n) {
        if (sheet.m_nets.ElementAt(n) == net) {
            Xnf::DeleteAt(sheet.m_nets, n);
            // The count follows the shorter list, otherwise the next lookup would take the change
            // for an outside one and rebuild.
            m_count = sheet.m_nets.GetCount();
            return;
        }
    }
}

// Makes room for that many more names ahead of a large batch of nets; the nets themselves are not
// touched.
void SheetNetIndex::Reserve(CSheet &sheet, size_t nets)
{
    Follow(sheet);
    m_first.Reserve(m_first.Size() + nets);
}

// The index of a sheet is made on first use and fills itself from the nets already there. This and
// the next four methods only pick the sheet's index and pass the call on, and code that adds,
// renames or deletes nets should go through them.
void CDxEdifInterpreter::ReserveNets(CSheet *sheet, size_t nets)
{
    m_netIndex[sheet].Reserve(*sheet, nets);
}

CNet *CDxEdifInterpreter::NetByName(CSheet *sheet, const char *name)
{
    return m_netIndex[sheet].Find(*sheet, name);
}

void CDxEdifInterpreter::AppendNet(CSheet *sheet, CNet *net)
{
    m_netIndex[sheet].Append(*sheet, net);
}

void CDxEdifInterpreter::RenameNet(CSheet *sheet, CNet *net, const char *name)
{
    m_netIndex[sheet].Rename(*sheet, net, name);
}

void CDxEdifInterpreter::DeleteNet(CSheet *sheet, CNet *net)
{
    m_netIndex[sheet].Delete(*sheet, net);
}

// Makes a net at the end of the sheet without checking whether the name is taken; callers look
// with NetByName first.
CNet *CDxEdifInterpreter::NewNet(CSheet *sheet, const char *name, const char *display)
{
    auto *net = new CNet(name);
    AppendNet(sheet, net);
    // The label sets, in the order of kOffpage, kHierarchical and kGlobal, made with the first label.
    static constexpr const char *kLabelSets[] = {"Offpage", "Hierarchical", "Global", nullptr};
    net->SetFirstChildSets(kLabelSets);
    auto *id = new CAttribute();
    id->m_name = "ID";
    // The ID keeps the display text when there is one. A net keyed "N1" with display "DATA[0]" is
    // found on the sheet as "N1", but NetName offers "DATA[0]" to the netlist.
    id->m_value = display && *display ? display : name;
    id->m_kind = Xnf::eATTR_ID;
    net->m_attributes.Append(id);
    return net;
}

// Reads one net with its labels, connections and figures. A net nested in another is read with the
// outer one as parent, and what it draws and its labels go to that parent. Returns -1 when reading
// must stop, else 0.
int CDxEdifInterpreter::ReadNet(EIS_net *net, CSheet *sheet, EIS_library *library, EIS_cell *cell, EIS_view *view,
                                CNet *parent, bool arrays)
{
    if (!net->netNameDef)
        return 0;
    bool array = false;
    NameTexts names = PortNameTexts(net->netNameDef->utype, net->netNameDef->uval.ref, array);
    if (array)
        return ArrayName(arrays);
    const std::string libraryName = LibraryName(library);
    CNet *target = parent;
    if (!target) {
        // A net already on the sheet under that name is extended, not doubled, so a net described
        // in several pieces ends up as one.
        target = NetByName(sheet, names.name.c_str());
        if (!target)
            target = NewNet(sheet, names.name.c_str(), names.display.c_str());
    }
    // Each display becomes a LABEL attribute on the target net. The text is passed in, since a
    // plain name record shows the name and a rename shows its display string.
    auto addLabels = [&](const std::vector<EIS_display *> &displays, const std::string &text) {
        for (EIS_display *display : displays) {
            if (CAttribute *label = MakeDisplayAttribute(display, libraryName.c_str())) {
                label->m_name = "LABEL";
                label->m_value = text.c_str();
                target->m_attributes.Append(label);
            }
        }
    };
    if (names.nameRecord)
        addLabels(NameDisplays(names.nameRecord), names.name);
    else if (names.renameDisplay)
        addLabels(StringDisplays(names.renameDisplay), names.display);
    // The connections of a nested net are not read; only the outer net's joined list makes
    // terminals and labels.
    if (!parent && ReadJoined(net->joined, sheet, target, library, cell, view, false, arrays) == -1)
        return -1;
    for (EIS_net_SEQ *item : InOrder(net->net_SEQ)) {
        if (!item->uval.ref)
            continue;
        if (item->utype == EDIF_TYPE_figure) {
            if (m_netsUndrawn) {
                // Read into a drawing that goes at once: its records serve the next net's figure.
                Xnf::CGraphic undrawn;
                ReadFigure(static_cast<EIS_figure *>(item->uval.ref), undrawn, libraryName.c_str(), true);
            } else {
                ReadFigure(static_cast<EIS_figure *>(item->uval.ref), target->Graphic(), libraryName.c_str(), true);
            }
        } else if (item->utype == EDIF_TYPE_net) {
            if (ReadNet(static_cast<EIS_net *>(item->uval.ref), sheet, library, cell, view, target, arrays) == -1)
                return -1;
        }
    }
    return 0;
}

// Adds each port reference in the joined list to the net, in order, and stops with -1 as soon as
// one of them does. With ripperMode set the net may come back under another name, see AddTerminal.
int CDxEdifInterpreter::ReadJoined(EIS_joined *joined, CSheet *sheet, CNet *net, EIS_library *library, EIS_cell *cell,
                                   EIS_view *view, bool ripperMode, bool arrays)
{
    if (!joined)
        return 0;
    for (EIS_joined_SEQ *item : InOrder(joined->joined_SEQ)) {
        if (!item->uval.ref)
            continue;
        if (item->utype == EDIF_TYPE_globalPortRef) {
            // The ID loses the sheet's "_<m_first>" suffix, so "GND_2" on a sheet with m_first 2
            // is shown as "GND". The net's key m_name keeps the suffix and goes on finding the
            // net.
            if (CAttribute *id = net->m_attributes.FindByNamesAndId(nullptr, nullptr, Xnf::eATTR_ID))
                StripGlobalSuffix(id->m_value, sheet->m_first);
            if (ReadGlobalPortRef(sheet, net, static_cast<EIS_globalPortRef *>(item->uval.ref), library, cell, view,
                                  arrays) == -1)
                return -1;
        } else if (item->utype == EDIF_TYPE_portRef) {
            if (ReadPortRef(static_cast<EIS_portRef *>(item->uval.ref), sheet, net, library, cell, view, ripperMode,
                            arrays) == -1)
                return -1;
        }
    }
    return 0;
}

void CDxEdifInterpreter::AddTerminal(CSheet *sheet, CNet *net, const std::string &targetKey, const char *portName,
                                     const char *instanceName, int32_t member, bool ripperMode, bool link)
{
    // The symbol must already be on the sheet. A reference to an instance that was not placed is
    // dropped without a message.
    CSymbol *symbol = SymbolByReference(sheet, targetKey);
    if (!symbol)
        return;
    // On an ordinary symbol the pin name is stored in upper case. An empty port name, as a member
    // reference gives, makes no terminal.
    if (symbol->m_kind != DXEDIF_RIPPER) {
        if (*portName)
            net->AddTerminal(*symbol, Upper(portName).c_str());
        return;
    }
    // A bundle member on a ripper gets no terminal. It looks for an ordinary net noted earlier on
    // the same instance and member number and takes over that net's name. ReadNetBundle sees the
    // changed name and merges the two, so a page's nets have to be read before its bundles.
    if (ripperMode && link) {
        for (const RipperLink &l : m_ripperLinks) {
            if (!SameNoCase(l.instance, instanceName) || l.member != member)
                continue;
            // Links hold names, not pointers, so the net is looked up again. A link whose net is
            // not on this sheet, or is the member itself, is passed over and the search goes on.
            CNet *named = NetByName(sheet, l.net.c_str());
            if (named && named != net) {
                RenameNet(sheet, net, l.net.c_str());
                break;
            }
        }
        return;
    }
    symbol->AddPin("RIPPER");
    net->AddTerminal(*symbol, "RIPPER");
    // New links go to the front, so the search for a bundle member tries the latest net first.
    if (link)
        m_ripperLinks.insert(m_ripperLinks.begin(), RipperLink{net->m_name.c_str(), Text(instanceName), member});
}

// Connects the net to what the reference names, in three forms: a pin of an instance becomes a
// terminal, a port reached through nested port references is followed to its end, and a bare port
// of the page's own view becomes a label.
int CDxEdifInterpreter::ReadPortRef(EIS_portRef *portRef, CSheet *sheet, CNet *net, EIS_library *library,
                                    EIS_cell *cell, EIS_view *view, bool ripperMode, bool arrays)
{
    std::string portName;
    // Stays -1 unless the reference is a member, and then portName stays empty. The number matters
    // on rippers, where it tells the connections of one instance apart.
    int32_t member = -1;
    if (portRef->portNameRef && portRef->portNameRef->uval.ref) {
        if (portRef->portNameRef->utype == EDIF_TYPE_nameRef) {
            portName = Text(NameRefText(static_cast<EIS_nameRef *>(portRef->portNameRef->uval.ref)));
        } else if (portRef->portNameRef->utype == EDIF_TYPE_member) {
            auto *m = static_cast<EIS_member *>(portRef->portNameRef->uval.ref);
            if (m->integerValue)
                member = static_cast<int32_t>(m->integerValue->integer);
        }
    }
    // Held by reference, not copied, which works because nothing below asks for the key of another
    // view.
    const std::string &pageView = PageViewKey(library, cell, view);
    // The placed symbol's reference key, made in a buffer that every reference reuses.
    auto targetKey = [&](const char *instance) -> const std::string & {
        m_targetKey.assign(pageView);
        m_targetKey += "::";
        m_targetKey += instance;
        return m_targetKey;
    };
    // An instance given as something other than a plain name, such as an array member, gives null
    // and makes no terminal.
    auto instanceName = [](const EIS_instanceRef *ref) -> const char * {
        if (!ref->instanceNameRef || ref->instanceNameRef->utype != EDIF_TYPE_nameRef)
            return nullptr;
        return NameRefText(static_cast<EIS_nameRef *>(ref->instanceNameRef->uval.ref));
    };
    const EIS_portRef_OPT *next = portRef->portRef_OPT;
    if (next && next->utype == EDIF_TYPE_instanceRef && next->uval.ref) {
        const char *instance = instanceName(static_cast<EIS_instanceRef *>(next->uval.ref));
        if (instance)
            AddTerminal(sheet, net, targetKey(instance), portName.c_str(), instance, member, ripperMode, true);
        return 0;
    }
    if (next && next->utype == EDIF_TYPE_portRef && next->uval.ref) {
        // Walks inward to the last reference of the chain. The port name stays that of the
        // outermost one. A chain that ends without an instance makes a hierarchical label; one
        // that ends at an instance makes a terminal, without a ripper link.
        for (const EIS_portRef *inner = static_cast<EIS_portRef *>(next->uval.ref);;) {
            const EIS_portRef_OPT *opt = inner->portRef_OPT;
            if (!opt || !opt->uval.ref) {
                AddLabel(net, kHierarchical, portName);
                return 0;
            }
            if (opt->utype == EDIF_TYPE_portRef) {
                inner = static_cast<EIS_portRef *>(opt->uval.ref);
                continue;
            }
            if (opt->utype == EDIF_TYPE_instanceRef) {
                if (const char *instance = instanceName(static_cast<EIS_instanceRef *>(opt->uval.ref)))
                    AddTerminal(sheet, net, targetKey(instance), portName.c_str(), instance, member, false,
                                false);
            }
            return 0;
        }
    }
    if (next)
        return 0;
    if (!library || !cell || !view)
        return 0;
    NameTexts texts;
    bool array = false;
    // The interface is asked before the connectors, so a name found in both becomes a hierarchical
    // label. A name found in neither leaves the net without a label.
    if (InterfacePort(view, portName, texts, array)) {
        if (array && ArrayName(arrays) == -1)
            return -1;
        AddLabel(net, kHierarchical, portName);
        return 0;
    }
    if (!Connector(view, portName, texts, array))
        return 0;
    if (array && ArrayName(arrays) == -1)
        return -1;
    AddLabel(net, kOffpage, portName);
    return 0;
}

int CDxEdifInterpreter::ReadGlobalPortRef(CSheet *sheet, CNet *net, EIS_globalPortRef *globalPortRef,
                                          EIS_library *library, EIS_cell *cell, EIS_view *view, bool arrays)
{
    if (!library || !cell || !view)
        return 0;
    const EIS_portNameRef *ref = globalPortRef->portNameRef;
    if (!ref || ref->utype != EDIF_TYPE_nameRef)
        return 0;
    const char *portName = NameRefText(static_cast<EIS_nameRef *>(ref->uval.ref));
    if (!portName)
        return 0;
    // The label is set even when the interface has no such port. The label joins the nets in
    // BuildNetlistNets, while the port is needed just for the symbols below.
    AddLabel(net, kGlobal, portName);
    NameTexts texts;
    bool array = false;
    if (!InterfacePort(view, portName, texts, array))
        return 0;
    if (array && ArrayName(arrays) == -1)
        return -1;
    // Symbols are matched by the signal name the port displays, falling back to its EDIF name.
    const std::string signal = texts.display.empty() ? texts.name : texts.display;
    for (int32_t i = 0; i < sheet->m_symbols.GetCount(); ++i) {
        CSymbol *symbol = sheet->m_symbols.ElementAt(i);
        if (symbol->m_kind != DXEDIF_GLOBAL_SYMBOL)
            continue;
        Xnf::CSymbolPin *first = symbol->PinAt(0);
        const char *pinName = first ? first->m_name.c_str() : "";
        // Every global symbol of the sheet with this signal is joined by its first pin; one
        // without pins gets a terminal with an empty pin name.
        if (symbol->m_attributes.FindByNames("Global Signal Name", signal.c_str())) {
            net->AddTerminal(*symbol, pinName);
            continue;
        }
        Xnf::CSymbolDef *definition = SymbolDefByKey(symbol->m_definition.c_str());
        if (definition && definition->m_attributes.FindByNames("Global Signal Name", signal.c_str())) {
            net->AddTerminal(*symbol, pinName);
            // The signal name is copied from the definition to the symbol, so the next reference
            // to it matches on the symbol itself.
            symbol->m_attributes.AddAttribute("Global Signal Name", signal.c_str());
        }
    }
    return 0;
}

// Places a port symbol for each instance in the implementation and gives it the port's name and
// labels.
int CDxEdifInterpreter::ReadPortImplementation(CSheet *sheet, EIS_portImplementation *implementation,
                                               EIS_library *library, EIS_cell *cell, EIS_view *view, bool arrays)
{
    const EIS_portImplementation_ASS *port = implementation->portImplementation_ASS;
    if (!port || port->utype != EDIF_TYPE_portNameRef || !port->uval.ref)
        return 0;
    auto *nameRef = static_cast<EIS_portNameRef *>(port->uval.ref);
    if (nameRef->utype != EDIF_TYPE_nameRef)
        return 0;
    auto *ref = static_cast<EIS_nameRef *>(nameRef->uval.ref);
    const std::string portName = Text(NameRefText(ref));
    if (portName.empty())
        return 0;
    // The label starts as the port's EDIF name and is replaced by the display text of the
    // interface port or off-page connector, when one is found and has a display.
    std::string label = portName;
    NameTexts texts;
    bool array = false;
    if (InterfacePort(view, portName, texts, array)) {
        if (array && ArrayName(arrays) == -1)
            return -1;
        if (!texts.display.empty())
            label = texts.display;
    } else {
        bool hasContents = false;
        if (Connector(view, portName, texts, array, &hasContents)) {
            if (array && ArrayName(arrays) == -1)
                return -1;
            if (!texts.display.empty())
                label = texts.display;
        }
        // Without contents the view cannot hold a connector and nothing is placed. With contents,
        // an unmatched name still goes on, labelled with the plain port name.
        if (!hasContents)
            return 0;
    }
    const std::string libraryName = LibraryName(library);
    Xnf::CAttributeList labels;
    if (ref->utype == EDIF_TYPE_name) {
        for (EIS_display *display : NameDisplays(static_cast<EIS_name *>(ref->uval.ref))) {
            if (CAttribute *attribute = MakeDisplayAttribute(display, libraryName.c_str())) {
                attribute->m_name = "LABEL";
                attribute->m_value = label.c_str();
                labels.Append(attribute);
            }
        }
    }
    // A copy, because loading instance views inside the loop may ask PageViewKey for another view
    // and overwrite the cached text.
    const std::string pageView = PageViewKey(library, cell, view);
    for (EIS_instance *instance : ItemsOf<EIS_instance>(implementation->portImplementation_SEQ, EDIF_TYPE_instance)) {
        NameTexts name;
        if (DefinedName(instance->instanceNameDef, arrays, name) == -1)
            return -1;
        auto *symbol = new CSymbol("", "", "", 0.0, 0.0, 0.0, 0);
        sheet->m_symbols.Append(symbol);
        symbol->m_name = (pageView + "::" + name.name).c_str();
        std::string placedLibrary, cellName, viewName;
        // When the instance does not name its view, the symbol stays on the sheet with its name
        // only and the loop goes on with the next instance.
        if (!instance->instance_ASS || instance->instance_ASS->utype != EDIF_TYPE_viewRef ||
            !ViewRefNames(static_cast<EIS_viewRef *>(instance->instance_ASS->uval.ref), placedLibrary, cellName,
                          viewName))
            continue;
        // A view reference without a library means the library of the page.
        if (placedLibrary.empty())
            placedLibrary = libraryName;
        const std::string definitionKey = Key({placedLibrary, cellName, viewName});
        symbol->m_definition = definitionKey.c_str();
        bool found = SymbolDefByKey(definitionKey.c_str()) != nullptr;
        if (LoadInstanceView(placedLibrary.c_str(), cellName.c_str(), viewName.c_str(), found, symbol, arrays) == -1)
            return -1;
        for (EIS_instance_SEQ *item : InOrder(instance->instance_SEQ)) {
            if (item->utype == EDIF_TYPE_property && item->uval.ref)
                ReadProperty(static_cast<EIS_property *>(item->uval.ref), symbol->m_attributes, libraryName.c_str());
            else if (item->utype == EDIF_TYPE_transform && item->uval.ref)
                ReadTransform(static_cast<EIS_transform *>(item->uval.ref), symbol);
        }
        symbol->m_kind = DXEDIF_PORT_SYMBOL;
        // This text is what ReadNetBundle compares with the bus name to see whether a port symbol
        // stands for the bus.
        symbol->Properties().AddText(portName.c_str());
        symbol->m_attributes.AppendAll(labels);
    }
    return 0;
}

// Makes or extends the bus net, then reads its members as nets of their own and lists them on the
// bus. A member that shares a ripper with an ordinary net is merged into that net.
int CDxEdifInterpreter::ReadNetBundle(EIS_netBundle *bundle, CSheet *sheet, EIS_library *library, EIS_cell *cell,
                                      EIS_view *view, bool arrays)
{
    if (!bundle->netNameDef || bundle->netNameDef->utype != EDIF_TYPE_nameDef)
        return 0;
    NameTexts names = NameDefTexts(static_cast<EIS_nameDef *>(bundle->netNameDef->uval.ref));
    const std::string libraryName = LibraryName(library);
    CNet *bus = NetByName(sheet, names.name.c_str());
    if (!bus) {
        bus = new CNet(names.name.c_str());
        AppendNet(sheet, bus);
        auto *id = new CAttribute();
        id->m_name = "ID";
        id->m_value = (names.display.empty() ? names.name : names.display).c_str();
        id->m_kind = Xnf::eATTR_ID;
        bus->m_attributes.Append(id);
    }
    // Tells whether a port symbol on the sheet carries the bus name. If so, each member below gets
    // a port symbol too, so that the bus port stands for all of them.
    bool labelled = false;
    for (int32_t i = 0; i < sheet->m_symbols.GetCount() && !labelled; ++i) {
        CSymbol *symbol = sheet->m_symbols.ElementAt(i);
        labelled = symbol->m_kind == DXEDIF_PORT_SYMBOL &&
                   edif_same_name((symbol->HasProperties() ? FirstText(symbol->Properties()) : Xnf::CString()).c_str(),
                                  bus->m_name.c_str());
    }
    auto addDisplays = [&](const std::vector<EIS_display *> &displays, const std::string &text) {
        for (EIS_display *display : displays) {
            if (CAttribute *attribute = MakeDisplayAttribute(display, libraryName.c_str())) {
                attribute->m_value = text.c_str();
                bus->m_attributes.Append(attribute);
            }
        }
    };
    if (names.nameRecord)
        addDisplays(NameDisplays(names.nameRecord), names.name);
    else if (names.renameDisplay)
        addDisplays(StringDisplays(names.renameDisplay), names.display);

    EIS_listOfNets_SEQ *members = bundle->listOfNets ? bundle->listOfNets->listOfNets_SEQ : nullptr;
    for (EIS_listOfNets_SEQ *entry : InOrder(members)) {
        EIS_net *memberNet = entry->uval;
        if (!memberNet || !memberNet->netNameDef)
            continue;
        bool array = false;
        NameTexts member = PortNameTexts(memberNet->netNameDef->utype, memberNet->netNameDef->uval.ref, array);
        if (array) {
            if (ArrayName(arrays) == -1)
                return -1;
            continue;
        }
        CNet *net = NetByName(sheet, member.name.c_str());
        if (!net)
            net = NewNet(sheet, member.name.c_str(), member.display.c_str());
        // Inserting at the front lists the members in reverse: A, B, C are kept as C, B, A. It
        // also means that element 0 is the current member, which the merge below relies on.
        bus->RefNets().InsertAt(0, Xnf::CString(member.name.c_str()));
        if (labelled) {
            // The symbol's key is its position in the list: on a sheet with 12 symbols the new one
            // is named "12".
            auto *symbol = new CSymbol(std::to_string(sheet->m_symbols.GetCount()).c_str(), "", "", 0.0, 0.0, 0.0, 0);
            symbol->m_kind = DXEDIF_PORT_SYMBOL;
            symbol->Properties().AddText(member.name.c_str());
            sheet->m_symbols.Append(symbol);
        }
        if (!memberNet->joined)
            continue;
        if (ReadJoined(memberNet->joined, sheet, net, library, cell, view, true, arrays) == -1)
            return -1;
        // An unchanged name means no ripper link was found, and the member stays a net of its own.
        if (net->m_name == member.name.c_str())
            continue;
        // A ripper joined the member to another net of the sheet: merge it there.
        CNet *other = NetByName(sheet, net->m_name.c_str());
        // The other net had to be looked up before this, while the member still bore its name.
        // Renaming puts the member back under its old name at its place in sheet order, so the
        // lookup that deletes it below finds this same net.
        RenameNet(sheet, net, member.name.c_str());
        if (!other || other == net)
            continue;
        // Say member D0 met net N5 on a ripper: N5 receives copies of D0's terminals, drawing and
        // labels, then its attributes, the bus lists N5 in place of D0, and D0 is deleted.
        other->m_terminals.AddPairCopies(net->m_terminals);
        if (net->HasGraphic())
            other->Graphic().AddCopies(&net->Graphic());
        for (int kind = kOffpage; kind <= kGlobal; ++kind)
            for (const std::string &label : Labels(net, kind))
                AddLabel(other, kind, label);
        // The member's ID becomes a plain attribute before it moves over, so the other net keeps
        // just its own ID and NetName goes on giving that one.
        if (CAttribute *id = net->m_attributes.FindByNamesAndId(nullptr, nullptr, Xnf::eATTR_ID))
            id->m_kind = Xnf::eATTR_PLAIN;
        other->m_attributes.AppendAll(net->m_attributes);
        bus->RefNets().ElementAt(0) = other->m_name;
        DeleteNet(sheet, NetByName(sheet, net->m_name.c_str()));
    }
    for (EIS_figure *figure : ItemsOf<EIS_figure>(bundle->netBundle_SEQ, EDIF_TYPE_figure))
        ReadFigure(figure, bus->Graphic(), libraryName.c_str(), true);
    return 0;
}

namespace {

// The net keys held on a sheet key, made empty when missing; the sheet key is viewed where it is
// given (a sheet's or a member's own text).
dxedif::NameIndex<char> &MembersOf(CDxEdifInterpreter::NetlistNetIndex &index, const char *sheet)
{
    // The sheet key leads to a position in the members vector, not to a pointer, because the
    // vector may move its elements when it grows. For the same reason the returned reference holds
    // only until another sheet is added.
    bool added = false;
    uint32_t &at = index.sheets.Insert(sheet, static_cast<uint32_t>(index.members.size()), &added);
    if (added)
        index.members.emplace_back();
    return index.members[at];
}

// Adds the member to the netlist net of that name (made and appended when there is none) unless a
// netlist net holds it already, as CSnfFile::AddNlNetMember does, with the index kept up to date.
// The member's sheet key views the sheet's own (the model's sheets outlive its netlist nets and keep
// their keys once the netlist nets are made).
void AddMember(Xnf::CSnfFile &model, CDxEdifInterpreter::NetlistNetIndex &index, const char *name, CSheet &sheet,
               const char *net)
{
    dxedif::NameIndex<char> &members = MembersOf(index, sheet.m_name.c_str());
    // The check covers all netlist nets, not just the named one, so a sheet net belongs to at most
    // one of them.
    if (members.Contains(net))
        return;
    Xnf::CNlNet *const *found = index.nets.Find(name);
    Xnf::CNlNet *nlNet = found ? *found : nullptr;
    if (!nlNet) {
        nlNet = new Xnf::CNlNet(name);
        model.m_nlNets.Append(nlNet);
        // The key views the new net's own name; the name passed in is a temporary of the caller.
        // The member index below views the member's text for the same reason.
        index.nets.Insert(nlNet->m_name.c_str(), nlNet);
    }
    auto *member = new Xnf::CNamePair(sheet.m_name, Xnf::CString::ViewTag{}, net);
    nlNet->m_members.Append(member);
    members.Insert(member->m_second.c_str(), 1);
}

} // namespace

// Indexes the netlist nets already there, notes which nets have labels and which sheets have
// blocks, and then turns each group of connected sheet nets into one netlist net.
void CDxEdifInterpreter::BuildNetlistNets()
{
    NetlistNetIndex index;
    for (int32_t i = 0; i < m_model->m_nlNets.GetCount(); ++i) {
        Xnf::CNlNet *nlNet = m_model->m_nlNets.ElementAt(i);
        index.nets.Insert(nlNet->m_name.c_str(), nlNet);
        for (int32_t m = 0; m < nlNet->m_members.GetCount(); ++m) {
            Xnf::CNamePair *member = nlNet->m_members.ElementAt(m);
            MembersOf(index, member->m_name.c_str()).Insert(member->m_second.c_str(), 1);
        }
    }
    for (auto &list : m_labelledNets)
        list.clear();
    m_blockSheets.clear();
    size_t nets = 0;
    for (int32_t s = 0; s < m_model->m_sheets.GetCount(); ++s) {
        CSheet *sheet = m_model->m_sheets.ElementAt(s);
        nets += static_cast<size_t>(sheet->m_nets.GetCount());
        for (int32_t n = 0; n < sheet->m_nets.GetCount(); ++n) {
            CNet *net = sheet->m_nets.ElementAt(n);
            // Hierarchical labels are not gathered, as they are resolved through block pins or
            // within one given sheet and never through these lists.
            for (int kind : {kOffpage, kGlobal})
                if (!Labels(net, kind).empty())
                    m_labelledNets[kind].push_back({net, sheet});
        }
        for (int32_t i = 0; i < sheet->m_symbols.GetCount(); ++i) {
            if (sheet->m_symbols.ElementAt(i)->m_kind == DXEDIF_BLOCK) {
                m_blockSheets.insert(sheet);
                break;
            }
        }
    }
    // Each sheet net can start at most one group, so this is the most names that can be added.
    index.nets.Reserve(index.nets.Size() + nets);
    for (int32_t s = 0; s < m_model->m_sheets.GetCount(); ++s) {
        CSheet *sheet = m_model->m_sheets.ElementAt(s);
        dxedif::NameIndex<char> &members = MembersOf(index, sheet->m_name.c_str());
        members.Reserve(members.Size() + static_cast<size_t>(sheet->m_nets.GetCount()));
    }
    // From here the searches use the lists gathered above, so labels, nets and block symbols must
    // not change until the flag is cleared.
    m_labelled = true;
    std::vector<GroupEntry> group;
    for (int32_t s = 0; s < m_model->m_sheets.GetCount(); ++s) {
        CSheet *sheet = m_model->m_sheets.ElementAt(s);
        for (int32_t n = 0; n < sheet->m_nets.GetCount(); ++n) {
            CNet *net = sheet->m_nets.ElementAt(n);
            // Nets that an earlier group took in are marked visited. Buses stand for their member
            // nets and form no group.
            if (net->m_visited || net->IsBus())
                continue;
            CollectNetGroup(group, net, sheet);
            // Each group is a netlist net of its own: a name that an earlier group took is never
            // joined by name, the later group gets a name of its own.
            const std::string name = GroupName(group.front(), index);
            for (const GroupEntry &entry : group)
                AddMember(*m_model, index, name.c_str(), *entry.sheet, entry.net->m_name.c_str());
            group.clear();
        }
    }
    m_labelled = false;
    m_blockSheets.clear();
}

std::string CDxEdifInterpreter::GroupName(const GroupEntry &first, const NetlistNetIndex &index)
{
    const std::string name = NetName(first.net);
    if (!index.nets.Contains(name))
        return name;
    // The group's place: the block instance path of its sheet, or its schematic's name; then the
    // first free numeric suffix.
    const auto place = m_sheetPlaces.find(first.sheet);
    const std::string placed =
        place == m_sheetPlaces.end() || place->second.empty() ? name : place->second + "/" + name;
    // If "CLK" is taken and the sheet's place is "TOP/U1", the tries are "TOP/U1/CLK",
    // "TOP/U1/CLK_1", "TOP/U1/CLK_2" and so on. Without a place the first try is "CLK", known to
    // be taken, so the result is "CLK_1" or later.
    std::string unique = placed;
    for (int n = 1; index.nets.Contains(unique); ++n)
        unique = placed + "_" + std::to_string(n);
    Log().Print(Xnf::LogWarning, "Net name (\"%s\") is used by another net, net on sheet (\"%s\") renamed to (\"%s\")",
                name.c_str(), first.sheet->m_name.c_str(), unique.c_str());
    return unique;
}

// Collects depth first all nets reached from this one through labels and block pins. The caller
// passes an empty group; the nested calls find their net already entered and do not add it again.
void CDxEdifInterpreter::CollectNetGroup(std::vector<GroupEntry> &group, CNet *net, CSheet *sheet)
{
    if (group.empty())
        group.push_back({net, sheet});
    // Marked before searching, so that the net cannot find itself and nets that lead back to each
    // other do not recurse forever.
    net->m_visited = true;
    // One match per label is enough: the net found carries the same label, and its own call finds
    // the next one. Off-page labels join only sheets with the same m_first.
    for (const std::string &label : Labels(net, kOffpage)) {
        GroupEntry found = FindLabelledNet(label.c_str(), kOffpage, sheet->m_first, nullptr);
        if (found.net) {
            group.push_back(found);
            CollectNetGroup(group, found.net, found.sheet);
        }
    }
    for (const std::string &label : Labels(net, kGlobal)) {
        // Global labels join nets across the whole model, so the index is not used and -1 is
        // passed.
        GroupEntry found = FindLabelledNet(label.c_str(), kGlobal, -1, nullptr);
        if (found.net) {
            group.push_back(found);
            CollectNetGroup(group, found.net, found.sheet);
        }
    }
    for (const std::string &label : Labels(net, kHierarchical)) {
        // Goes up a level: finds a net on a block pin of that name where the block leads to this
        // schematic. It is put at the front, so that the highest net reached gives the group its
        // name.
        GroupEntry found = FindLabelledNet(label.c_str(), kHierarchical, sheet->m_first, nullptr);
        if (found.net) {
            group.insert(group.begin(), found);
            CollectNetGroup(group, found.net, found.sheet);
        }
    }
    // Only a sheet with blocks has terminals on block pins.
    const bool blocks = !m_labelled || m_blockSheets.count(sheet);
    for (int32_t t = 0; blocks && t < net->m_terminals.GetCount(); ++t) {
        Xnf::CNamePair *terminal = net->m_terminals.ElementAt(t);
        CSymbol *block = SymbolByKey(sheet, terminal->m_name.c_str());
        if (!block || block->m_kind != DXEDIF_BLOCK)
            continue;
        CSheet *below = m_model->m_sheets.FindByName(block->SheetBelowText());
        if (!below)
            continue;
        const std::string pin = terminal->m_second.c_str();
        for (int32_t s = 0; s < m_model->m_sheets.GetCount(); ++s) {
            CSheet *candidate = m_model->m_sheets.ElementAt(s);
            // Goes down a level: the block names one sheet, but its schematic may have several,
            // and the port's label can be on any sheet with the same m_first.
            if (candidate->m_first != below->m_first)
                continue;
            GroupEntry found = FindLabelledNet(pin.c_str(), kHierarchical, -1, candidate);
            if (found.net) {
                group.push_back(found);
                CollectNetGroup(group, found.net, found.sheet);
            }
        }
    }
}

// Returns the first unvisited net, in model order and leaving out buses, that answers the label,
// or a null pair. With within set it searches that sheet for the hierarchical label; otherwise a
// hierarchical label is searched upward on block pins, and the other kinds by their own labels.
CDxEdifInterpreter::GroupEntry CDxEdifInterpreter::FindLabelledNet(const char *label, int kind, int32_t schematicIndex,
                                                                   CSheet *within)
{
    if (m_labelled && !within && kind != kHierarchical) {
        // Only nets with labels of the kind can match; they are kept in model order.
        for (const GroupEntry &entry : m_labelledNets[kind]) {
            if (kind == kOffpage && entry.sheet->m_first != schematicIndex)
                continue;
            // Visited is checked at each search, not when the lists are made, because nets are
            // marked while the groups are collected.
            if (!entry.net->m_visited && !entry.net->IsBus() && HasLabel(entry.net, kind, label))
                return entry;
        }
        return {nullptr, nullptr};
    }
    for (int32_t s = 0; s < m_model->m_sheets.GetCount(); ++s) {
        CSheet *sheet = m_model->m_sheets.ElementAt(s);
        if (within && sheet != within)
            continue;
        if (!within && kind == kOffpage && sheet->m_first != schematicIndex)
            continue;
        for (int32_t n = 0; n < sheet->m_nets.GetCount(); ++n) {
            CNet *net = sheet->m_nets.ElementAt(n);
            if (net->m_visited || net->IsBus())
                continue;
            if (within || kind != kHierarchical) {
                if (HasLabel(net, within ? kHierarchical : kind, label))
                    return {net, sheet};
                continue;
            }
            // A net on a block pin of that name whose block's sheet below has the index.
            for (int32_t t = 0; t < net->m_terminals.GetCount(); ++t) {
                Xnf::CNamePair *terminal = net->m_terminals.ElementAt(t);
                // The pin name is compared first, which spares the symbol and sheet lookups for
                // most terminals.
                if (!edif_same_name(terminal->m_second.c_str(), label))
                    continue;
                CSymbol *block = SymbolByKey(sheet, terminal->m_name.c_str());
                if (!block || block->m_kind != DXEDIF_BLOCK)
                    continue;
                CSheet *below = m_model->m_sheets.FindByName(block->SheetBelowText());
                // For a label "CLK" on a sheet with m_first 2, this takes a net on pin "CLK" of a
                // block whose sheet below also has m_first 2.
                if (below && below->m_first == schematicIndex)
                    return {net, sheet};
            }
        }
    }
    return {nullptr, nullptr};
}
