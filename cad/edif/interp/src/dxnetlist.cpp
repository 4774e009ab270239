// Netlist generation: parts become devices, netlist nets and the remaining sheet nets become nets
// with a node per terminal; in write mode the lists go to the KXL writer library.
#include <dxedif/dxedif.h>
#include <dxedif/netlist.h>

#include "netconv/converter_frontend.h"

#include <dxedif/nameindex.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

using Xnf::CAttribute;
using Xnf::CNet;
using Xnf::CSheet;
using Xnf::CSymbol;

namespace {

bool IsPart(const CSymbol *symbol)
{
    return symbol->m_kind == DXEDIF_PART && symbol->m_pins.GetCount() > 0;
}

const char *FirstValueOfKind(Xnf::CAttributeList &attributes, int32_t kind)
{
    CAttribute *attribute = attributes.FindByNamesAndId(nullptr, nullptr, kind);
    return attribute ? attribute->m_value.c_str() : nullptr;
}

// The ID value, or sheet key "\" symbol key when it is empty (made in `made`).
std::string_view PartReference(CSheet *sheet, CSymbol *symbol, std::string &made)
{
    const char *id = FirstValueOfKind(symbol->m_attributes, Xnf::eATTR_ID);
    if (id && *id)
        return id;
    made.assign(sheet->m_name.c_str());
    made += '\\';
    made += symbol->m_name.c_str();
    return made;
}

const char *ListedNetName(CNet *net)
{
    const char *id = FirstValueOfKind(net->m_attributes, Xnf::eATTR_ID);
    return id ? id : net->m_name.c_str();
}

// The context's lists, whose records come from the arena: emptied and their headers freed on the
// way out, before the arena frees the records.
struct Lists {
    ConverterContext *context;
    NetlistArena &arena;
    ~Lists()
    {
        if (context->devices) {
            arena.ReleaseDevices(context->devices);
            std::free(context->devices);
            context->devices = nullptr;
        }
        if (context->nets) {
            arena.ReleaseNets(context->nets);
            std::free(context->nets);
            context->nets = nullptr;
        }
    }
};

// Per-owner indexes (a sheet's symbols, a sheet's nets, a part's pins), with the owner asked for
// last at hand: the terminals of a net are all on one sheet.
template <typename Owner, typename Index>
class PerOwner {
public:
    // The owner's index and whether it was made by this call (to be filled).
    Index &Of(const Owner *owner, bool &made)
    {
        made = false;
        if (owner == m_lastOwner)
            return *m_last;
        auto [at, added] = m_indexes.try_emplace(owner);
        made = added;
        m_lastOwner = owner;
        m_last = &at->second;
        return at->second;
    }

private:
    std::unordered_map<const Owner *, Index> m_indexes;
    const Owner *m_lastOwner = nullptr;
    Index *m_last = nullptr;
};

class Generator {
public:
    Generator(Xnf::CSnfFile &model, ConverterContext *context, NetlistArena &arena, const char *description,
              bool share)
        : m_model(model), m_context(context), m_arena(arena), m_description(description && *description ? description
                                                                                       : kDefaultDescriptionAttribute),
          m_share(share)
    {
    }

    void Devices()
    {
        std::string made, value;
        size_t symbols = 0;
        for (int32_t s = 0; s < m_model.m_sheets.GetCount(); ++s)
            symbols += static_cast<size_t>(m_model.m_sheets.ElementAt(s)->m_symbols.GetCount());
        m_references.Reserve(symbols);
        for (int pass = 0; pass < 2; ++pass) {
            for (int32_t s = 0; s < m_model.m_sheets.GetCount(); ++s) {
                CSheet *sheet = m_model.m_sheets.ElementAt(s);
                if (pass == 0) {
                    for (int32_t n = 0; n < sheet->m_nets.GetCount(); ++n)
                        sheet->m_nets.ElementAt(n)->m_visited = false;
                }
                for (int32_t i = 0; i < sheet->m_symbols.GetCount(); ++i) {
                    CSymbol *symbol = sheet->m_symbols.ElementAt(i);
                    if (!IsPart(symbol))
                        continue;
                    const std::string_view reference = PartReference(sheet, symbol, made);
                    if (m_references.Contains(reference))
                        continue;
                    const char *text = nullptr;
                    if (pass == 0) {
                        CAttribute *description = symbol->m_attributes.FindByNames(m_description, nullptr);
                        if (!description || description->m_value.IsEmpty())
                            continue;
                        text = description->m_value.c_str();
                    } else {
                        Xnf::CSymbolDef *definition = Definition(symbol);
                        if (!definition)
                            text = nullptr;
                        else if (const char *device = FirstValueOfKind(definition->m_attributes, Xnf::eATTR_DEVICE))
                            text = device;
                        else
                            text = definition->m_name.c_str();
                    }
                    NetlistDevice *device = nullptr;
                    // Shared: the reference is the ID attribute's text (or a kept copy of the made
                    // one), the value the model's text.
                    char *held = !m_share                          ? nullptr
                                 : reference.data() != made.data() ? Held(reference.data())
                                                                   : m_arena.KeepText(made.data(), made.size());
                    if (held) {
                        char *const empty = NetlistArena::EmptyText();
                        device = m_arena.DeviceSharing(held, text ? Held(text) : held, empty, empty, empty, empty);
                        if (device && reference.data() == made.data())
                            m_madeKept.emplace(symbol, held); // its nodes take this text too
                    } else {
                        value.assign(reference);
                        device = m_arena.CreateDevice(value.c_str(), text ? text : value.c_str(), "", "", "", "");
                    }
                    if (device) {
                        AddDeviceToDeviceList(m_context->devices, device);
                        // The device's own copy of the reference is the key.
                        m_references.Insert(device->reference, 1);
                    }
                }
            }
        }
        m_context->deviceCount = m_context->devices->count;
        m_references.Clear();
    }

    void Nets()
    {
        m_nets.Reserve(static_cast<size_t>(m_model.m_nlNets.GetCount()));
        for (int32_t i = 0; i < m_model.m_nlNets.GetCount(); ++i) {
            Xnf::CNlNet *nlNet = m_model.m_nlNets.ElementAt(i);
            if (nlNet->m_members.GetCount() == 0)
                continue;
            CSheet *sheet = nullptr;
            CNet *first = Member(nlNet->m_members.ElementAt(0), sheet);
            if (!first || first->m_visited)
                continue;
            first->m_visited = true;
            // The netlist net's own name: netlist nets never join by name.
            NetlistNet *out = NetOf(nlNet->m_name.c_str());
            if (!out)
                continue;
            for (int32_t m = 0; m < nlNet->m_members.GetCount(); ++m) {
                CNet *net = Member(nlNet->m_members.ElementAt(m), sheet);
                if (!net)
                    continue;
                net->m_visited = true;
                Nodes(out, sheet, net);
            }
        }
        for (int32_t s = 0; s < m_model.m_sheets.GetCount(); ++s) {
            CSheet *sheet = m_model.m_sheets.ElementAt(s);
            for (int32_t n = 0; n < sheet->m_nets.GetCount(); ++n) {
                CNet *net = sheet->m_nets.ElementAt(n);
                if (net->m_visited || net->IsBus())
                    continue;
                net->m_visited = true;
                if (NetlistNet *out = NetOf(ListedNetName(net)))
                    Nodes(out, sheet, net);
            }
        }
        m_context->netCount = m_context->nets->count;
    }

private:
    // A placed symbol with its device reference, worked out when a node first needs it.
    struct Placed {
        CSymbol *symbol;
        const char *reference;
        bool held; // the reference lives as long as the records
    };
    struct PlacedPin {
        Xnf::CSymbolPin *pin;
        int32_t at;
    };

    // The sheet and net a netlist net's member names: the first of each name in list order, looked
    // up in indexes made once (the model no longer changes here).
    CNet *Member(Xnf::CNamePair *member, CSheet *&sheet)
    {
        if (m_sheets.Empty()) {
            m_sheets.Reserve(static_cast<size_t>(m_model.m_sheets.GetCount()));
            for (int32_t s = 0; s < m_model.m_sheets.GetCount(); ++s)
                m_sheets.Insert(m_model.m_sheets.ElementAt(s)->m_name.c_str(), m_model.m_sheets.ElementAt(s));
        }
        CSheet *const *found = m_sheets.Find(member->m_name.c_str());
        sheet = found ? *found : nullptr;
        if (!sheet)
            return nullptr;
        bool made = false;
        auto &nets = m_sheetNets.Of(sheet, made);
        if (made) {
            nets.Reserve(static_cast<size_t>(sheet->m_nets.GetCount()));
            for (int32_t n = 0; n < sheet->m_nets.GetCount(); ++n)
                nets.Insert(sheet->m_nets.ElementAt(n)->m_name.c_str(), sheet->m_nets.ElementAt(n));
        }
        CNet *const *net = nets.Find(member->m_second.c_str());
        return net ? *net : nullptr;
    }

    // The net of that name in the list (the first one), made and appended when there is none.
    NetlistNet *NetOf(const char *name)
    {
        if (NetlistNet *const *found = m_nets.Find(name))
            return *found;
        NetlistNet *net = m_share ? m_arena.NetSharing(Held(name), nullptr, NetlistArena::EmptyText())
                                  : m_arena.CreateNet(name, nullptr, "");
        if (net) {
            AddNetToNetList(m_context->nets, net);
            m_nets.Insert(net->name, net);
        }
        return net;
    }

    Placed *SymbolByKey(CSheet *sheet, const char *key)
    {
        bool made = false;
        auto &symbols = m_symbols.Of(sheet, made);
        if (made) {
            symbols.Reserve(static_cast<size_t>(sheet->m_symbols.GetCount()));
            for (int32_t i = 0; i < sheet->m_symbols.GetCount(); ++i) {
                CSymbol *symbol = sheet->m_symbols.ElementAt(i);
                symbols.Insert(symbol->m_name.c_str(), Placed{symbol, nullptr, false});
            }
        }
        return symbols.Find(key);
    }

    // The reference of a part's nodes, the same text its device has: the model's text, or one made
    // from the sheet and symbol keys, kept in the arena when the records share their texts (`held`:
    // the text lives as long as the records), otherwise for the generator's time only.
    const char *NodeReference(CSheet *sheet, Placed &placed, bool &held)
    {
        if (placed.reference) {
            held = placed.held;
            return placed.reference;
        }
        const char *id = FirstValueOfKind(placed.symbol->m_attributes, Xnf::eATTR_ID);
        if (id && *id) {
            held = placed.held = true;
            return placed.reference = id;
        }
        if (const auto kept = m_madeKept.find(placed.symbol); kept != m_madeKept.end()) {
            held = placed.held = true;
            return placed.reference = kept->second;
        }
        std::string made;
        PartReference(sheet, placed.symbol, made);
        if (m_share) {
            if (const char *kept = m_arena.KeepText(made.data(), made.size())) {
                held = placed.held = true;
                return placed.reference = kept;
            }
        }
        held = placed.held = false;
        m_madeReferences.push_back(std::move(made));
        return placed.reference = m_madeReferences.back().c_str();
    }

    // A text of the model (which outlives the lists and does not change while they live) as a
    // record holds it; the empty text is the arena's. The writer only reads the records' texts.
    static char *Held(const char *text)
    {
        return text && *text ? const_cast<char *>(text) : NetlistArena::EmptyText();
    }

    // The first definition of the symbol's definition name, through an index made once.
    Xnf::CSymbolDef *Definition(CSymbol *symbol)
    {
        if (m_definitions.Empty()) {
            m_definitions.Reserve(static_cast<size_t>(m_model.m_symbolDefs.GetCount()));
            for (int32_t d = 0; d < m_model.m_symbolDefs.GetCount(); ++d)
                m_definitions.Insert(m_model.m_symbolDefs.ElementAt(d)->m_name.c_str(),
                                     m_model.m_symbolDefs.ElementAt(d));
        }
        // The parts of a net mostly place one definition: the one found last is tried first.
        const char *key = symbol->m_definition.c_str();
        if (m_lastDefinitionKey && std::strcmp(key, m_lastDefinitionKey) == 0)
            return m_lastDefinition;
        Xnf::CSymbolDef *const *found = m_definitions.Find(key);
        m_lastDefinitionKey = key;
        m_lastDefinition = found ? *found : nullptr;
        return m_lastDefinition;
    }

    // The first pin of that name on the symbol and its place in the symbol's pin list. A short list
    // is walked; a long one gets an index made on its first use, so that the pins of a large part
    // are not walked once for each of its pins.
    Xnf::CSymbolPin *PinByName(CSymbol *symbol, const char *name, int32_t &at)
    {
        constexpr int32_t kWalked = 16;
        const int32_t count = symbol->m_pins.GetCount();
        if (count <= kWalked) {
            at = symbol->m_pins.FindIndex(name);
            return at < 0 ? nullptr : symbol->m_pins.ElementAt(at);
        }
        bool made = false;
        auto &pins = m_pins.Of(symbol, made);
        if (made) {
            pins.Reserve(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i)
                pins.Insert(symbol->m_pins.ElementAt(i)->m_name.c_str(), PlacedPin{symbol->m_pins.ElementAt(i), i});
        }
        const PlacedPin *found = pins.Find(name);
        if (!found) {
            at = -1;
            return nullptr;
        }
        at = found->at;
        return found->pin;
    }

    void Nodes(NetlistNet *out, CSheet *sheet, CNet *net)
    {
        for (int32_t t = 0; t < net->m_terminals.GetCount(); ++t) {
            Xnf::CNamePair *terminal = net->m_terminals.ElementAt(t);
            Placed *placed = SymbolByKey(sheet, terminal->m_name.c_str());
            if (!placed || placed->symbol->m_kind != DXEDIF_PART)
                continue;
            CSymbol *symbol = placed->symbol;
            int32_t at = -1;
            Xnf::CSymbolPin *pin = PinByName(symbol, terminal->m_second.c_str(), at);
            if (!pin)
                continue;
            const char *pinName = pin->FirstValueOfKind(Xnf::eATTR_PINNAME);
            const char *number = pin->FirstValueOfKind(Xnf::eATTR_ID);
            if (!number) {
                Xnf::CSymbolDef *definition = Definition(symbol);
                Xnf::CPinDef *pinDef = definition ? definition->m_pins.GetAt(at) : nullptr;
                number = pinDef ? FirstValueOfKind(pinDef->m_attributes, Xnf::eATTR_ID) : nullptr;
                if (!number)
                    continue;
            }
            bool held = false;
            const char *reference = NodeReference(sheet, *placed, held);
            NetlistNode *node =
                m_share && held
                    ? m_arena.NodeSharing(Held(reference), Held(pinName), Held(number), NETLIST_DIR_OTHER)
                    : m_arena.CreateNode(reference, pinName ? pinName : "", number, NETLIST_DIR_OTHER);
            if (node) // model texts are not one copy each: compared by their bytes
                m_arena.LinkNode(out, node, false);
        }
    }

    Xnf::CSnfFile &m_model;
    ConverterContext *m_context;
    NetlistArena &m_arena;
    const char *m_description;
    bool m_share; // records hold the model's texts (and texts kept in the arena) instead of copies
    // Side indexes of the lists this run builds and of the model, which does not change while the
    // lists are generated: their keys view the devices' and the model's own texts. The first
    // record of a text in list order is the one indexed.
    dxedif::NameIndex<char> m_references;
    dxedif::NameIndex<NetlistNet *> m_nets;
    PerOwner<CSheet, dxedif::NameIndex<Placed>> m_symbols;
    dxedif::NameIndex<CSheet *> m_sheets;
    PerOwner<CSheet, dxedif::NameIndex<CNet *>> m_sheetNets;
    dxedif::NameIndex<Xnf::CSymbolDef *> m_definitions;
    const char *m_lastDefinitionKey = nullptr; // a symbol's own text
    Xnf::CSymbolDef *m_lastDefinition = nullptr;
    PerOwner<CSymbol, dxedif::NameIndex<PlacedPin>> m_pins;
    std::deque<std::string> m_madeReferences; // node references made from sheet and symbol keys
    // Shared: the kept reference of each device made for a part without ID, by its part.
    std::unordered_map<const CSymbol *, const char *> m_madeKept;
};

// Loads the writer and calls both entries (both are resolved first).
int WriteThroughLibrary(Xnf::CLogger &logger, ConverterContext &context, EngineContext *sink)
{
    const ConverterWriter writer = LoadConverterWriter();
    if (writer.status == ConverterWriter::NotFound) {
        logger.Print(Xnf::LogFatal, "Dll:%s not found", writer.file.c_str());
        return kWriterMissing;
    }
    if (writer.status == ConverterWriter::EntryMissing) {
        logger.Print(Xnf::LogFatal, "Function %s not found in %s.", writer.missingEntry, writer.file.c_str());
        return -1;
    }
    if (writer.writeDevices(&context, sink) != 0)
        return -1;
    return writer.writeNets(&context, sink) != 0 ? -1 : 0;
}

} // namespace

namespace {

// The arena's blocks are runs of the model's record pool, which serves them out of memory freed
// earlier in the conversion where it has some.
void *ArenaBlock(size_t size)
{
    try {
        return Xnf::PoolAllocateBlock(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

} // namespace

int GenerateNetlistWith(Xnf::CSnfFile &model, ConverterContext *context, const char *descriptionAttribute,
                        const NetlistWriter &writer, NetlistTexts texts)
{
    Xnf::CLogger &logger = model.Logger();
    NetlistArena arena(ArenaBlock, Xnf::PoolFreeBlock);
    Lists lists{context, arena};
    context->devices = CreateDevList();
    if (!context->devices) {
        logger.Print(Xnf::LogFatal, "Memory allocation error for the devicelist");
        return -1;
    }
    {
        // The generator's indexes go before the writer runs, which makes records of its own.
        Generator generator(model, context, arena, descriptionAttribute, texts == NetlistTexts::Shared);
        generator.Devices();
        context->nets = CreateDevList();
        if (!context->nets) {
            logger.Print(Xnf::LogFatal, "Memory allocation error for the netlist");
            return -1;
        }
        generator.Nets();
    }
    const int written = writer ? writer(*context) : 0;
    if (written == kWriterMissing)
        return -1;
    logger.Print(Xnf::LogLog, "Number of component(s):%d", context->deviceCount);
    logger.Print(Xnf::LogLog, "Number of net(s):%d", context->netCount);
    return written == 0 ? 0 : -1;
}

int GenerateNetlist(Xnf::CSnfFile &model, ConverterContext *context, EngineContext *sink,
                    const char *descriptionAttribute, bool writeMode)
{
    if (!writeMode)
        return GenerateNetlistWith(model, context, descriptionAttribute, nullptr);
    return GenerateNetlistWith(model, context, descriptionAttribute, [&](ConverterContext &filled) {
        return WriteThroughLibrary(model.Logger(), filled, sink);
    });
}
