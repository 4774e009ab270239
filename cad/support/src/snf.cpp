/*
 * Builds a model of symbol definitions, sheets and a netlist, checks the references between them
 * and writes it to a sealed file. In memory the parts refer to each other by name; the file holds
 * positions instead, and the first element of a name wins. Write opens the stream, runs the
 * integrity check if it has not been done, and then writes the contents. The check drops
 * references that lead nowhere and fills in the inherited attribute indexes and definition pin
 * indexes that the writer emits. Both reach the name indexes through m_lookups, which is set only
 * while a CLookups object lives.
 */
#include <xnf/snf.h>

#include <xnf/sealedfile.h>

#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace Xnf {

namespace {

// "Sheet(\"s\"),Symbol(\"y\")" and the like: pieces and names in turn.
CString Label(std::initializer_list<const char *> parts)
{
    CString label;
    for (const char *part : parts)
        label += part;
    return label;
}

// The first element of each key name of a list, with its index, for look-ups made once per
// terminal, pin or member: a walk per look-up would make the check and the writer quadratic in the
// symbols of a sheet or the pins of a part. A list of up to kWalked elements is walked as before.
// The list must not change while the index is used.
template <typename T>
class CFirstOfName {
public:
    static constexpr int32_t kWalked = 16;

    explicit CFirstOfName(CList<T *> &list) : m_list(list)
    {
        const int32_t count = list.GetCount();
        if (count <= kWalked)
            return;
        m_index.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            T *element = list.ElementAt(i);
            // try_emplace leaves an existing entry alone, so the first of several equal names is
            // kept. The key is a view of the element's own text, so neither the element nor its
            // name may go away while the index is used.
            m_index.try_emplace(std::string_view(element->m_name.c_str()), i, element);
        }
    }
    // The index of the first element of the name, -1 when none; `element` gets it (or null).
    int32_t Find(const char *name, T **element = nullptr)
    {
        // Must use the same limit as the constructor: a short list has no index, and looking into
        // the empty map would report each name as missing.
        if (m_list.GetCount() <= kWalked)
            return Walk(m_list, name, element);
        T *found = nullptr;
        int32_t at = -1;
        if (auto hit = m_index.find(std::string_view(name ? name : "")); hit != m_index.end()) {
            at = hit->second.first;
            found = hit->second.second;
        }
        // Also written on a miss, so the caller never sees a stale pointer.
        if (element)
            *element = found;
        return at;
    }
    T *FindByName(const char *name)
    {
        T *element = nullptr;
        Find(name, &element);
        return element;
    }
    // The same answer by a walk of the list.
    static int32_t Walk(CList<T *> &list, const char *name, T **element)
    {
        const int32_t at = list.FindIndex(name ? name : "");
        if (element)
            *element = at >= 0 ? list.ElementAt(at) : nullptr;
        return at;
    }

private:
    CList<T *> &m_list;
    std::unordered_map<std::string_view, std::pair<int32_t, T *>> m_index;
};

} // namespace

// The indexes of one check or write, each made on its first use; the model uses them while this
// object lives.
class CSnfFile::CLookups {
public:
    // Definitions and sheets are indexed right here; the per-sheet, per-symbol and per-definition
    // indexes wait for a look-up. Only one object may live per model at a time, because the
    // destructor clears m_lookups whatever it held before.
    explicit CLookups(CSnfFile &model)
        : m_model(model), m_definitions(model.m_symbolDefs), m_sheets(model.m_sheets)
    {
        model.m_lookups = this;
    }
    ~CLookups() { m_model.m_lookups = nullptr; }
    CLookups(const CLookups &) = delete;
    CLookups &operator=(const CLookups &) = delete;

    CFirstOfName<CSymbolDef> &Definitions() { return m_definitions; }
    CFirstOfName<CSheet> &Sheets() { return m_sheets; }
    // The index of the first symbol, net or pin of the name in its list, -1 when none; `element`
    // gets it (or null).
    int32_t Symbol(CSheet &sheet, const char *name, CSymbol **element)
    {
        return Find(m_symbols, &sheet, sheet.m_symbols, name, element);
    }
    int32_t Net(CSheet &sheet, const char *name, CNet **element = nullptr)
    {
        return Find(m_nets, &sheet, sheet.m_nets, name, element);
    }
    int32_t Pin(CSymbol &symbol, const char *name)
    {
        // The cast gives the null pointer a type; a bare nullptr would not match the template's T
        // ** parameter.
        return Find(m_pins, &symbol, symbol.m_pins, name, static_cast<CSymbolPin **>(nullptr));
    }
    int32_t DefinitionPin(CSymbolDef &definition, const char *name, CPinDef **element)
    {
        return Find(m_definitionPins, &definition, definition.m_pins, name, element);
    }

private:
    // A short list is walked; a long one gets its index on its first look-up.
    template <typename Owner, typename T>
    static int32_t Find(std::unordered_map<Owner *, std::unique_ptr<CFirstOfName<T>>> &indexes, Owner *owner,
                        CList<T *> &list, const char *name, T **element)
    {
        if (list.GetCount() <= CFirstOfName<T>::kWalked)
            return CFirstOfName<T>::Walk(list, name, element);
        // Keyed by the owner's address, so sheets, symbols and definitions must stay in place
        // while the look-ups live.
        auto &index = indexes[owner];
        if (!index)
            index = std::make_unique<CFirstOfName<T>>(list);
        return index->Find(name, element);
    }

    CSnfFile &m_model;
    CFirstOfName<CSymbolDef> m_definitions;
    CFirstOfName<CSheet> m_sheets;
    std::unordered_map<CSheet *, std::unique_ptr<CFirstOfName<CSymbol>>> m_symbols;
    std::unordered_map<CSheet *, std::unique_ptr<CFirstOfName<CNet>>> m_nets;
    std::unordered_map<CSymbol *, std::unique_ptr<CFirstOfName<CSymbolPin>>> m_pins;
    std::unordered_map<CSymbolDef *, std::unique_ptr<CFirstOfName<CPinDef>>> m_definitionPins;
};

// The list {4, 7} is written as 2, 4, 7 and an empty one as a single 0, the value the writer emits
// directly where no list was made.
void WriteIntList(CStream &stream, CList<int32_t> &values)
{
    stream.WriteInt(values.GetCount());
    for (int32_t i = 0; i < values.GetCount(); ++i)
        stream.WriteInt(values.ElementAt(i));
}

// ---- model objects ----

CSymbol::CSymbol(const char *name, const char *definition, const char *sheetBelow, double x, double y,
                 double rotation, int32_t mirror)
    : CNamed(name), m_definition(definition), m_x(x), m_y(y), m_rotation(rotation), m_mirror(mirror)
{
    // Null and empty both mean no sheet below, and the accessor is then not called at all.
    if (sheetBelow && *sheetBelow)
        SheetBelow() = sheetBelow;
}

CSymbol::~CSymbol()
{
    DeleteElements(m_pins);
}

// The symbol owns the pin and deletes it in its destructor. Names are not checked for duplicates;
// look-ups by name find the first one.
CSymbolPin *CSymbol::AddPin(const char *name)
{
    auto *pin = new CSymbolPin(name);
    m_pins.Append(pin);
    return pin;
}

namespace {

constexpr const char kPinIdName[] = "PinID";

CAttribute *NewPinId(const CString &pinName)
{
    return new CAttribute(0.0, 0.0, 0.0, 0.0, 0, 33, 0, eATTR_PINNAME, 0, kPinIdName, pinName.c_str(), 0);
}

} // namespace

// When the pin already has attributes the pin id is appended at once. Otherwise only a flag is set
// and MakePinId builds the attribute later, which spares a list for pins whose attributes are not
// needed.
void CSymbolPin::AddPinId()
{
    if (HasAttributes())
        Attributes().Append(NewPinId(m_name));
    else
        m_pinIdOnUse = true;
}

void CSymbolPin::MakePinId()
{
    m_pinIdOnUse = false;
    // Placed in front because the pin id was asked for before other attributes existed, so the
    // order is the one an immediate append would have given.
    m_parts.Get().list.AddFront(NewPinId(m_name));
}

const char *CSymbolPin::FirstValueOfKind(int32_t kind) const
{
    // Answers for a pin id that is still only a flag, without building the list. The returned text
    // belongs to the pin and must not outlive it.
    if (m_pinIdOnUse && kind == eATTR_PINNAME)
        return m_name.c_str();
    if (!m_parts.Made())
        return nullptr;
    CAttribute *attribute = m_parts.Made()->list.FindByNamesAndId(nullptr, nullptr, kind);
    return attribute ? attribute->m_value.c_str() : nullptr;
}

CItemSet &CNet::Properties()
{
    // The child sets are added only when the property set is first made, so later calls do not add
    // them again. m_firstChildSets may be null and otherwise ends with a null entry.
    if (!m_properties.Made()) {
        for (const char *const *name = m_firstChildSets; name && *name; ++name)
            m_properties.Get().AddChild(*name);
    }
    return m_properties.Get();
}

// Neither the symbol nor the pin has to exist yet: CheckNet later removes a terminal whose names
// cannot be resolved.
CNamePair *CNet::AddTerminal(const char *symbol, const char *pin)
{
    auto *terminal = new CNamePair(symbol, pin);
    m_terminals.Append(terminal);
    return terminal;
}

CNamePair *CNet::AddTerminal(const CSymbol &symbol, const char *pin)
{
    auto *terminal = new CNamePair(symbol.m_name, CString::ViewTag{}, pin);
    m_terminals.Append(terminal);
    return terminal;
}

// Walks the terminals and returns the first with both names equal, or null.
CNamePair *CNet::FindTerminal(const char *symbol, const char *pin)
{
    for (int32_t i = 0; i < m_terminals.GetCount(); ++i) {
        CNamePair *terminal = m_terminals.ElementAt(i);
        if (terminal->m_name == symbol && terminal->m_second == pin)
            return terminal;
    }
    return nullptr;
}

CSheet::~CSheet()
{
    DeleteElements(m_symbols);
    DeleteElements(m_nets);
}

// ---- file object ----

CSnfFile::CSnfFile(LogSink *sink)
{
    m_logger.SetSink(sink);
}

CSnfFile::~CSnfFile()
{
    DeleteElements(m_sheets);
    DeleteElements(m_symbolDefs);
    DeleteElements(m_nlNets);
    m_stream.Close();
}

void CSnfFile::Timestamp(CString &text)
{
    text = FileTimestamp();
}

// A pair of sheet and net may belong to one netlist net only. If any netlist net has it already,
// even the one named here, nothing is added and the result is null.
CNlNet *CSnfFile::AddNetlistMember(const char *netlistNet, const char *sheet, const char *net)
{
    for (int32_t i = 0; i < m_nlNets.GetCount(); ++i) {
        if (m_nlNets.ElementAt(i)->m_members.ContainsPair(sheet, net))
            return nullptr;
    }
    return AppendMember(m_nlNets.FindByName(netlistNet), netlistNet, sheet, net);
}

// Gives the same answers as AddNetlistMember without walking all members. The index must have been
// made from this model, and members must be added only through this method while it is in use, or
// it misses them.
CNlNet *CSnfFile::AddNlNetMember(const char *netlistNet, const char *sheet, const char *net, CNlNetIndex &index)
{
    if (index.m_members.count({sheet ? sheet : "", net ? net : ""}))
        return nullptr;
    const auto found = index.m_nets.find(netlistNet ? netlistNet : "");
    const bool known = found != index.m_nets.end();
    CNlNet *nlNet = AppendMember(known ? found->second : nullptr, netlistNet, sheet, net);
    // The keys are taken from the stored objects and not from the arguments, whose text may be
    // gone after the call.
    if (!known)
        index.m_nets.emplace(nlNet->m_name.c_str(), nlNet);
    // AppendMember put the new pair at the end, so Last is the one to index.
    const CNamePair *member = nlNet->m_members.Last();
    index.m_members.insert({member->m_name.c_str(), member->m_second.c_str()});
    return nlNet;
}

// Appends the member to the netlist net, made and appended first when there is none.
CNlNet *CSnfFile::AppendMember(CNlNet *nlNet, const char *netlistNet, const char *sheet, const char *net)
{
    if (!nlNet) {
        nlNet = new CNlNet(netlistNet);
        m_nlNets.Append(nlNet);
    }
    nlNet->m_members.Append(new CNamePair(sheet, net));
    return nlNet;
}

size_t CNlNetIndex::MemberHash::operator()(const Member &member) const noexcept
{
    const size_t sheet = std::hash<std::string_view>()(member.sheet);
    // The sheet's hash is shifted and mixed in unevenly, so that a pair with its two names swapped
    // normally gets another value; a plain XOR would give the same one.
    return sheet ^ (std::hash<std::string_view>()(member.net) + 0x9E3779B97F4A7C15ull + (sheet << 6) + (sheet >> 2));
}

// Its keys are views into the model's netlist names, so the index must not be used after
// CheckIntegrity has deleted nets or members.
CNlNetIndex::CNlNetIndex(CSnfFile &model)
{
    for (int32_t i = 0; i < model.m_nlNets.GetCount(); ++i) {
        CNlNet *nlNet = model.m_nlNets.ElementAt(i);
        m_nets.emplace(nlNet->m_name.c_str(), nlNet);
        for (int32_t m = 0; m < nlNet->m_members.GetCount(); ++m) {
            CNamePair *member = nlNet->m_members.ElementAt(m);
            m_members.insert({member->m_name.c_str(), member->m_second.c_str()});
        }
    }
}

// Keys are not checked for duplicates; symbols that name a repeated key get the first definition.
CSymbolDef *CSnfFile::AddSymbolDef(const char *key)
{
    auto *definition = new CSymbolDef(key);
    m_symbolDefs.Append(definition);
    return definition;
}

// ---- integrity check ----

void CSnfFile::Inherit(CAttributeList &definition, CAttributeList &own, CList<int32_t> &inherited, int32_t counts[3])
{
    // Collects the positions of the definition's attributes that the own list does not override.
    // For a definition with an ID, A and B and an own list holding only A, `inherited` gets 0 and
    // 2 and counts[0] becomes 1.
    for (int32_t i = 0; i < definition.GetCount(); ++i) {
        CAttribute *attribute = definition.ElementAt(i);
        int32_t kind = attribute->m_kind;
        bool take;
        // These three kinds are matched by kind, whatever their names.
        if (kind == eATTR_ID || kind == eATTR_DEVICE || kind == eATTR_PINNAME) {
            take = own.FindByNamesAndId(nullptr, nullptr, kind) == nullptr;
            // Relies on the three kinds having consecutive values starting at eATTR_ID, so that
            // the difference is 0, 1 or 2.
            if (take)
                ++counts[kind - eATTR_ID];
        } else if (m_inheritanceMode == 2 && attribute->m_name.IsEmpty()) {
            take = true;
        } else {
            take = own.FindByNames(attribute->m_name.c_str(), nullptr) == nullptr;
        }
        // A position is stored and not the attribute, so the definition's list must keep its order
        // until the file is written.
        if (take)
            inherited.AppendValue(i);
    }
}

void CSnfFile::CheckSymbol(CSheet &sheet, CSymbol &symbol)
{
    const char *sheetName = sheet.m_name.c_str();
    const char *symbolName = symbol.m_name.c_str();
    // Only reported: the symbol keeps the name, and WriteSymbol emits -1 for it.
    if (symbol.m_kind == 0 && !m_lookups->Sheets().FindByName(symbol.SheetBelowText()))
        m_logger.Print(LogError, "Sheet(\"%s\"),Symbol(\"%s\"): SheetBelow(\"%s\") not found", sheetName, symbolName,
                       symbol.SheetBelowText());

    CSymbolDef *definition = m_lookups->Definitions().FindByName(symbol.m_definition.c_str());
    // A symbol without a definition, or inheritance mode 0, skips all inheriting below, including
    // the look-up of the definition pins.
    bool inherit = definition && m_inheritanceMode != 0;
    int32_t counts[3] = {0, 0, 0};
    if (inherit) {
        // The symbol's list, like a pin's, is made only when it inherits something.
        CList<int32_t> inherited;
        CList<int32_t> &into = symbol.HasExtras() ? symbol.Inherited() : inherited;
        Inherit(definition->m_attributes, symbol.m_attributes, into, counts);
        if (&into == &inherited && inherited.GetCount() > 0)
            symbol.Inherited().CopyValues(inherited);
    }
    CString label = Label({"Sheet(\"", sheetName, "\"),Symbol(\"", symbolName, "\")"});
    // Passes on how many ID, device and pin-name attributes are inherited, since those are not in
    // the symbol's own list.
    symbol.m_attributes.CheckAttributes(m_logger, label.c_str(), symbol.m_kind == -1 ? 161 : 164, counts[0],
                                        counts[1], counts[2]);

    for (int32_t p = 0; p < symbol.m_pins.GetCount(); ++p) {
        CSymbolPin &pin = *symbol.m_pins.ElementAt(p);
        int32_t pinCounts[3] = {0, 0, 0};
        if (inherit) {
            CPinDef *definitionPin = nullptr;
            // Stored for the writer; -1 means that the definition has no pin of this name, and the
            // pin then inherits nothing.
            pin.m_defPinIndex = m_lookups->DefinitionPin(*definition, pin.m_name.c_str(), &definitionPin);
            if (pin.m_defPinIndex >= 0) {
                // The pin's list is made only when it inherits something.
                CList<int32_t> inherited;
                CList<int32_t> &into = pin.HasExtras() ? pin.Inherited() : inherited;
                Inherit(definitionPin->m_attributes, pin.Attributes(), into, pinCounts);
                if (&into == &inherited && inherited.GetCount() > 0)
                    pin.Inherited().CopyValues(inherited);
            }
        }
        CString pinLabel = Label({"Sheet(\"", sheetName, "\"),Symbol(\"", symbolName, "\")[\"",
                                  symbol.m_definition.c_str(), "\"],Pin(\"", pin.m_name.c_str(), "\")"});
        pin.Attributes().CheckAttributes(m_logger, pinLabel.c_str(), symbol.m_kind == -1 ? 273 : 276, pinCounts[0],
                                          pinCounts[1], pinCounts[2]);
        // r moves on only past a name that is kept, because a removal shifts the next one into its
        // place. With A, X and B where X is missing, B moves to position 1 and is tested there.
        for (int32_t r = 0; r < pin.RefPinCount();) {
            CString &refPin = pin.RefPins().ElementAt(r);
            if (m_lookups->Pin(symbol, refPin.c_str()) >= 0) {
                ++r;
                continue;
            }
            // Logged before the removal, since refPin refers to the list element itself.
            m_logger.Print(LogError, "Sheet (\"%s\"),Symbol(\"%s\"),Pin(\"%s\"): RefPin(\"%s\") not present", sheetName,
                           symbolName, pin.m_name.c_str(), refPin.c_str());
            pin.RefPins().RemoveValueAt(r);
        }
    }
}

void CSnfFile::CheckNet(CSheet &sheet, CNet &net)
{
    const char *sheetName = sheet.m_name.c_str();
    const char *netName = net.m_name.c_str();
    // Both error cases fall through to the deletion at the end of the loop body, which leaves t on
    // the terminal that moves up; only a resolved terminal advances it.
    for (int32_t t = 0; t < net.m_terminals.GetCount();) {
        CNamePair &terminal = *net.m_terminals.ElementAt(t);
        CSymbol *symbol = nullptr;
        m_lookups->Symbol(sheet, terminal.m_name.c_str(), &symbol);
        if (!symbol) {
            m_logger.Print(LogError, "Sheet(\"%s\"),Net(\"%s\"): NetTerminal Symbol(\"%s\") not found", sheetName,
                           netName, terminal.m_name.c_str());
        } else if (m_lookups->Pin(*symbol, terminal.m_second.c_str()) < 0) {
            m_logger.Print(LogError, "Sheet(\"%s\"),Net(\"%s\"): NetTerminal Symbol(\"%s\") SymbolPin(\"%s\") not found",
                           sheetName, netName, terminal.m_name.c_str(), terminal.m_second.c_str());
        } else {
            ++t;
            continue;
        }
        // The messages above read the terminal's names and therefore have to come before this.
        DeleteAt(net.m_terminals, t);
    }
    if (net.HasGraphic())
        net.Graphic().RemoveInvalid();
    CString label = Label({"Sheet(\"", sheetName, "\"),Net(\"", netName, "\")"});
    net.m_attributes.CheckAttributes(m_logger, label.c_str(), 148, 0, 0, 0);
    for (int32_t r = 0; r < net.RefNetCount();) {
        CString &refNet = net.RefNets().ElementAt(r);
        if (m_lookups->Net(sheet, refNet.c_str()) >= 0) {
            ++r;
            continue;
        }
        m_logger.Print(LogError, "Sheet(\"%s\"),Net(\"%s\"):RefNet(\"%s\") not found", sheetName, netName,
                       refNet.c_str());
        net.RefNets().RemoveValueAt(r);
    }
}

// Returns false for a member the caller has to delete. The tests build on each other: the net is
// looked up on the sheet just found, and the bus test needs that net.
bool CSnfFile::CheckMember(CNlNet &nlNet, CNamePair &member)
{
    CSheet *sheet = m_lookups->Sheets().FindByName(member.m_name.c_str());
    if (!sheet) {
        m_logger.Print(LogError, "NlNet(\"%s\"):Sheet(\"%s\") not found", nlNet.m_name.c_str(), member.m_name.c_str());
        return false;
    }
    CNet *net = nullptr;
    m_lookups->Net(*sheet, member.m_second.c_str(), &net);
    if (!net) {
        m_logger.Print(LogError, "NlNet(\"%s\"),Sheet(\"%s\"): Net(\"%s\") not found", nlNet.m_name.c_str(),
                       member.m_name.c_str(), member.m_second.c_str());
        return false;
    }
    if (net->IsBus()) {
        m_logger.Print(LogError, "NlNet(\"%s\"),Sheet(\"%s\"): Net(\"%s\") Busses are not allowed in netlist",
                       nlNet.m_name.c_str(), member.m_name.c_str(), member.m_second.c_str());
        return false;
    }
    return true;
}

// Changes the model as well as checking it. It deletes only from lists that have no name index,
// such as terminals, pin and net references and the netlist, so the look-ups stay valid
// throughout. A second run would shift mirrored symbols again, which is why Write consults
// m_checked.
void CSnfFile::CheckIntegrity()
{
    // Has to exist before the first look-up below: the Check methods use m_lookups without testing
    // it.
    CLookups lookups(*this);
    m_logger.Print(LogLog, "Starting integrity check");
    for (int32_t d = 0; d < m_symbolDefs.GetCount(); ++d) {
        CSymbolDef &definition = *m_symbolDefs.ElementAt(d);
        definition.m_graphic.RemoveInvalid();
        for (int32_t p = 0; p < definition.m_pins.GetCount(); ++p)
            definition.m_pins.ElementAt(p)->m_graphic.RemoveInvalid();
    }
    for (int32_t s = 0; s < m_sheets.GetCount(); ++s) {
        m_currentSheet = s;
        CSheet &sheet = *m_sheets.ElementAt(s);
        // Moves mirrored symbols by twice the box of their definition: 1 shifts x, 2 shifts y and
        // 3 both. With mirror 1, x = 10 and a width of 5, x becomes 20. Without a definition there
        // is no box, so the position stays.
        for (int32_t i = 0; i < sheet.m_symbols.GetCount(); ++i) {
            CSymbol &symbol = *sheet.m_symbols.ElementAt(i);
            CSymbolDef *definition = m_lookups->Definitions().FindByName(symbol.m_definition.c_str());
            if (!definition)
                continue;
            if (symbol.m_mirror == 1 || symbol.m_mirror == 3)
                symbol.m_x += 2 * definition->m_box.width;
            if (symbol.m_mirror == 2 || symbol.m_mirror == 3)
                symbol.m_y += 2 * definition->m_box.height;
        }
        for (int32_t i = 0; i < sheet.m_symbols.GetCount(); ++i)
            CheckSymbol(sheet, *sheet.m_symbols.ElementAt(i));
        for (int32_t i = 0; i < sheet.m_nets.GetCount(); ++i) {
            m_currentNet = i;
            CheckNet(sheet, *sheet.m_nets.ElementAt(i));
        }
        sheet.m_border.RemoveInvalid();
    }
    // A netlist net with fewer than two members connects nothing and is removed. The count is
    // taken before the members themselves are checked.
    for (int32_t n = 0; n < m_nlNets.GetCount();) {
        CNlNet &nlNet = *m_nlNets.ElementAt(n);
        if (nlNet.m_members.GetCount() < 2) {
            DeleteAt(m_nlNets, n);
            continue;
        }
        for (int32_t m = 0; m < nlNet.m_members.GetCount();) {
            if (CheckMember(nlNet, *nlNet.m_members.ElementAt(m)))
                ++m;
            else
                DeleteAt(nlNet.m_members, m);
        }
        ++n;
    }
    m_logger.Print(LogLog, "Finished integrity check");
    m_checked = true;
}

// ---- writer ----

bool CSnfFile::Write(const char *path, const char *producer, bool flag)
{
    // Opened before the check, so a path that cannot be opened returns false with the model
    // untouched.
    if (!m_stream.Open(path, 'w', true))
        return false;
    if (!m_checked)
        CheckIntegrity();
    m_logger.Print(LogLog, "Writing %s", path);
    // Stream errors thrown while writing are caught in WriteAndSeal, which turns them into a log
    // line and a false result.
    return WriteAndSeal(m_stream, m_logger, [&] { WriteContents(producer, flag); });
}

void CSnfFile::WriteContents(const char *producer, bool flag)
{
    CString timestamp;
    Timestamp(timestamp);
    m_stream.WriteFrame("Snf_File", producer, timestamp, m_headerLines);
    m_stream.WriteBool(flag).WriteChar(m_headerFlag);
    // The check's look-ups ended with that call, so the writer makes its own, after the last
    // change to the model.
    CLookups lookups(*this);
    // No top sheet gives 0, the position of the first sheet; a name that matches no sheet gives
    // -1.
    m_stream.WriteInt(m_topSheet.IsEmpty() ? 0 : m_lookups->Sheets().Find(m_topSheet.c_str()));
    // The three counts come first, in the order definitions, sheets, netlist nets, while the
    // contents follow with the netlist nets in front. A reader depends on both orders.
    m_stream.WriteInt(m_symbolDefs.GetCount());
    m_stream.WriteInt(m_sheets.GetCount());
    m_stream.WriteInt(m_nlNets.GetCount());
    for (int32_t i = 0; i < m_nlNets.GetCount(); ++i)
        WriteNlNet(*m_nlNets.ElementAt(i));
    for (int32_t i = 0; i < m_symbolDefs.GetCount(); ++i)
        WriteSymbolDef(*m_symbolDefs.ElementAt(i));
    for (int32_t i = 0; i < m_sheets.GetCount(); ++i) {
        m_currentSheet = i;
        WriteSheet(*m_sheets.ElementAt(i));
    }
}

// Each member becomes two numbers, the sheet's position and the net's position on that sheet. If
// the sheet is not found both are -1.
void CSnfFile::WriteNlNet(CNlNet &nlNet)
{
    m_stream.WriteInt(nlNet.m_members.GetCount());
    for (int32_t i = 0; i < nlNet.m_members.GetCount(); ++i) {
        CNamePair &member = *nlNet.m_members.ElementAt(i);
        CSheet *sheet = nullptr;
        int32_t sheetIndex = m_lookups->Sheets().Find(member.m_name.c_str(), &sheet);
        m_stream.WriteInt(sheetIndex).WriteInt(sheet ? m_lookups->Net(*sheet, member.m_second.c_str()) : -1);
    }
}

// Pins and attributes keep their list order, because m_defPinIndex and the inherited indexes refer
// to them by position.
void CSnfFile::WriteSymbolDef(CSymbolDef &definition)
{
    definition.m_graphic.Write(m_stream);
    definition.m_attributes.Write(m_stream);
    m_stream.WriteInt(definition.m_pins.GetCount());
    for (int32_t i = 0; i < definition.m_pins.GetCount(); ++i) {
        CPinDef &pin = *definition.m_pins.ElementAt(i);
        pin.m_graphic.Write(m_stream);
        pin.m_attributes.Write(m_stream);
    }
}

void CSnfFile::WriteSheet(CSheet &sheet)
{
    m_stream.WriteDouble(sheet.m_box.cx).WriteDouble(sheet.m_box.cy).WriteDouble(sheet.m_box.width);
    m_stream.WriteDouble(sheet.m_box.height).WriteDouble(sheet.m_scale).WriteText(sheet.m_title);
    m_stream.WriteInt(sheet.m_first).WriteInt(sheet.m_second);
    sheet.m_border.Write(m_stream);
    // Each count goes ahead of its items, and the symbols come before the nets, whose terminals
    // refer to them by position.
    m_stream.WriteInt(sheet.m_symbols.GetCount());
    for (int32_t i = 0; i < sheet.m_symbols.GetCount(); ++i)
        WriteSymbol(*sheet.m_symbols.ElementAt(i));
    m_stream.WriteInt(sheet.m_nets.GetCount());
    for (int32_t i = 0; i < sheet.m_nets.GetCount(); ++i) {
        m_currentNet = i;
        WriteNet(sheet, *sheet.m_nets.ElementAt(i));
    }
}

void CSnfFile::WriteSymbol(CSymbol &symbol)
{
    // Writes -1 when no definition has that name.
    m_stream.WriteInt(m_lookups->Definitions().Find(symbol.m_definition.c_str()));
    m_stream.WriteDouble(symbol.m_x).WriteDouble(symbol.m_y).WriteDouble(symbol.m_rotation);
    m_stream.WriteInt(symbol.m_mirror).WriteDouble(symbol.ScaleValue());
    // One number serves two purposes: a symbol of kind 0 whose sheet below is the third writes 2,
    // while any other kind writes the kind itself, such as -1.
    m_stream.WriteInt(symbol.m_kind == 0 ? m_lookups->Sheets().Find(symbol.SheetBelowText()) : symbol.m_kind);
    // Asking HasExtras first avoids making the optional parts merely to write them empty; the
    // output is the same either way.
    if (symbol.HasExtras())
        symbol.Graphic().Write(m_stream);
    else
        CGraphic().Write(m_stream); // what an empty drawing writes
    symbol.m_attributes.Write(m_stream);
    if (symbol.HasExtras())
        WriteIntList(m_stream, symbol.Inherited());
    else
        m_stream.WriteInt(0); // what an empty list writes
    m_stream.WriteInt(symbol.m_pins.GetCount());
    for (int32_t i = 0; i < symbol.m_pins.GetCount(); ++i) {
        CSymbolPin &pin = *symbol.m_pins.ElementAt(i);
        if (pin.HasExtras())
            pin.Graphic().Write(m_stream);
        else
            CGraphic().Write(m_stream); // what an empty drawing writes
        // The value CheckSymbol stored, and like the inherited list below it only as current as
        // the last check.
        m_stream.WriteInt(pin.m_defPinIndex);
        if (pin.HasAttributes())
            pin.Attributes().Write(m_stream);
        else
            m_stream.WriteInt(0); // what an empty list writes
        if (pin.HasExtras())
            WriteIntList(m_stream, pin.Inherited());
        else
            m_stream.WriteInt(0); // what an empty list writes
        m_stream.WriteInt(pin.RefPinCount());
        // References stay within the symbol, so the position in its own pin list is enough.
        for (int32_t r = 0; r < pin.RefPinCount(); ++r)
            m_stream.WriteInt(m_lookups->Pin(symbol, pin.RefPins().ElementAt(r).c_str()));
    }
}

void CSnfFile::WriteNet(CSheet &sheet, CNet &net)
{
    m_stream.WriteChar(net.m_kind);
    m_stream.WriteInt(net.m_terminals.GetCount());
    for (int32_t i = 0; i < net.m_terminals.GetCount(); ++i) {
        CNamePair &terminal = *net.m_terminals.ElementAt(i);
        CSymbol *symbol = nullptr;
        int32_t symbolIndex = m_lookups->Symbol(sheet, terminal.m_name.c_str(), &symbol);
        // The pin's position counts within the symbol found just before; without a symbol there is
        // no list to search, so -1 is written.
        m_stream.WriteInt(symbolIndex).WriteInt(symbol ? m_lookups->Pin(*symbol, terminal.m_second.c_str()) : -1);
    }
    if (net.HasGraphic())
        net.Graphic().Write(m_stream);
    else
        CGraphic().Write(m_stream); // what an empty drawing writes
    net.m_attributes.Write(m_stream);
    m_stream.WriteInt(net.RefNetCount());
    // Positions in the net list of the same sheet, the order in which WriteSheet emits the nets.
    for (int32_t i = 0; i < net.RefNetCount(); ++i)
        m_stream.WriteInt(m_lookups->Net(sheet, net.RefNets().ElementAt(i).c_str()));
}

} // namespace Xnf
