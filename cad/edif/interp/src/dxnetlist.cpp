// Netlist generation: parts become devices, netlist nets and the remaining sheet nets become nets
// with a node per terminal; in write mode the lists go to the KXL writer library.
#include <dxedif/dxedif.h>
#include <dxedif/netlist.h>

#include "netconv/converter_frontend.h"

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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

// The ID value, or sheet key "\" symbol key when it is empty.
std::string PartReference(CSheet *sheet, CSymbol *symbol)
{
    const char *id = FirstValueOfKind(symbol->m_attributes, Xnf::eATTR_ID);
    if (id && *id)
        return id;
    return std::string(sheet->m_name.c_str()) + "\\" + symbol->m_name.c_str();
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

class Generator {
public:
    Generator(Xnf::CSnfFile &model, ConverterContext *context, NetlistArena &arena, const char *description)
        : m_model(model), m_context(context), m_arena(arena), m_description(description && *description ? description
                                                                                       : kDefaultDescriptionAttribute)
    {
    }

    void Devices()
    {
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
                    const std::string reference = PartReference(sheet, symbol);
                    if (m_references.count(reference))
                        continue;
                    std::string value;
                    if (pass == 0) {
                        CAttribute *description = symbol->m_attributes.FindByNames(m_description, nullptr);
                        if (!description || description->m_value.IsEmpty())
                            continue;
                        value = description->m_value.c_str();
                    } else {
                        Xnf::CSymbolDef *definition = Definition(symbol);
                        if (!definition)
                            value = reference;
                        else if (const char *device = FirstValueOfKind(definition->m_attributes, Xnf::eATTR_DEVICE))
                            value = device;
                        else
                            value = definition->m_name.c_str();
                    }
                    NetlistDevice *device = m_arena.CreateDevice(reference.c_str(), value.c_str(), "", "", "", "");
                    if (device) {
                        AddDeviceToDeviceList(m_context->devices, device);
                        m_references.insert(reference);
                    }
                }
            }
        }
        m_context->deviceCount = m_context->devices->count;
    }

    void Nets()
    {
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
    // The sheet and net a netlist net's member names: the first of each name in list order, looked
    // up in indexes made once (the model no longer changes here).
    CNet *Member(Xnf::CNamePair *member, CSheet *&sheet)
    {
        if (m_sheets.empty()) {
            m_sheets.reserve(static_cast<size_t>(m_model.m_sheets.GetCount()));
            for (int32_t s = m_model.m_sheets.GetCount(); s-- > 0;)
                m_sheets[m_model.m_sheets.ElementAt(s)->m_name.c_str()] = m_model.m_sheets.ElementAt(s);
        }
        auto found = m_sheets.find(member->m_name.c_str());
        sheet = found == m_sheets.end() ? nullptr : found->second;
        if (!sheet)
            return nullptr;
        auto &nets = m_sheetNets[sheet];
        if (nets.empty()) {
            nets.reserve(static_cast<size_t>(sheet->m_nets.GetCount()));
            for (int32_t n = sheet->m_nets.GetCount(); n-- > 0;)
                nets[sheet->m_nets.ElementAt(n)->m_name.c_str()] = sheet->m_nets.ElementAt(n);
        }
        auto net = nets.find(member->m_second.c_str());
        return net == nets.end() ? nullptr : net->second;
    }

    // The net of that name in the list (the first one), made and appended when there is none.
    NetlistNet *NetOf(const char *name)
    {
        auto found = m_nets.find(name);
        if (found != m_nets.end())
            return found->second;
        NetlistNet *net = m_arena.CreateNet(name, nullptr, "");
        if (net) {
            AddNetToNetList(m_context->nets, net);
            m_nets.emplace(name, net);
        }
        return net;
    }

    CSymbol *SymbolByKey(CSheet *sheet, const char *key)
    {
        auto &symbols = m_symbols[sheet];
        if (symbols.empty()) {
            symbols.reserve(static_cast<size_t>(sheet->m_symbols.GetCount()));
            for (int32_t i = sheet->m_symbols.GetCount(); i-- > 0;)
                symbols[sheet->m_symbols.ElementAt(i)->m_name.c_str()] = sheet->m_symbols.ElementAt(i);
        }
        auto found = symbols.find(key);
        return found == symbols.end() ? nullptr : found->second;
    }

    // The first definition of the symbol's definition name, through an index made once.
    Xnf::CSymbolDef *Definition(CSymbol *symbol)
    {
        if (m_definitions.empty()) {
            m_definitions.reserve(static_cast<size_t>(m_model.m_symbolDefs.GetCount()));
            for (int32_t d = m_model.m_symbolDefs.GetCount(); d-- > 0;)
                m_definitions[m_model.m_symbolDefs.ElementAt(d)->m_name.c_str()] = m_model.m_symbolDefs.ElementAt(d);
        }
        auto found = m_definitions.find(symbol->m_definition.c_str());
        return found == m_definitions.end() ? nullptr : found->second;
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
        auto &pins = m_pins[symbol];
        if (pins.empty()) {
            pins.reserve(static_cast<size_t>(count));
            for (int32_t i = count; i-- > 0;)
                pins[symbol->m_pins.ElementAt(i)->m_name.c_str()] = PlacedPin{symbol->m_pins.ElementAt(i), i};
        }
        auto found = pins.find(name);
        if (found == pins.end()) {
            at = -1;
            return nullptr;
        }
        at = found->second.at;
        return found->second.pin;
    }

    void Nodes(NetlistNet *out, CSheet *sheet, CNet *net)
    {
        for (int32_t t = 0; t < net->m_terminals.GetCount(); ++t) {
            Xnf::CNamePair *terminal = net->m_terminals.ElementAt(t);
            CSymbol *symbol = SymbolByKey(sheet, terminal->m_name.c_str());
            if (!symbol || symbol->m_kind != DXEDIF_PART)
                continue;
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
            const std::string reference = PartReference(sheet, symbol);
            NetlistNode *node =
                m_arena.CreateNode(reference.c_str(), pinName ? pinName : "", number, NETLIST_DIR_OTHER);
            if (node && !NetAddNodeLinked(out, node))
                m_arena.GiveBack(node);
        }
    }

    Xnf::CSnfFile &m_model;
    ConverterContext *m_context;
    NetlistArena &m_arena;
    const char *m_description;
    // Side indexes of the lists this run builds, and of the sheets' symbol keys.
    // Their nodes come from the model's record pool.
    Xnf::CPoolHashSet<std::string> m_references;
    // The model does not change while the lists are generated: its names are keyed in place.
    Xnf::CPoolHashMap<std::string_view, NetlistNet *> m_nets;
    std::unordered_map<const CSheet *, Xnf::CPoolHashMap<std::string_view, CSymbol *>> m_symbols;
    Xnf::CPoolHashMap<std::string_view, CSheet *> m_sheets;
    std::unordered_map<const CSheet *, Xnf::CPoolHashMap<std::string_view, CNet *>> m_sheetNets;
    Xnf::CPoolHashMap<std::string_view, Xnf::CSymbolDef *> m_definitions;
    struct PlacedPin {
        Xnf::CSymbolPin *pin;
        int32_t at;
    };
    std::unordered_map<const CSymbol *, Xnf::CPoolHashMap<std::string_view, PlacedPin>> m_pins;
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
                        const NetlistWriter &writer)
{
    Xnf::CLogger &logger = model.Logger();
    NetlistArena arena(ArenaBlock, Xnf::PoolFreeBlock);
    Lists lists{context, arena};
    context->devices = CreateDevList();
    if (!context->devices) {
        logger.Print(Xnf::LogFatal, "Memory allocation error for the devicelist");
        return -1;
    }
    Generator generator(model, context, arena, descriptionAttribute);
    generator.Devices();
    context->nets = CreateDevList();
    if (!context->nets) {
        logger.Print(Xnf::LogFatal, "Memory allocation error for the netlist");
        return -1;
    }
    generator.Nets();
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
