// The reader frame (loading, root and revision checks, default layers, dispatch of the top-level
// sections, prefix stripping) and the support operations the section readers share.
#include <ipc2581/reader.h>

#include <strings.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace ipc2581 {

using namespace Xnf;

CIpc2581Reader::CIpc2581Reader(CBnfFile *board) : m_board(board), m_packages(board) {}

const char *CIpc2581Reader::Get(const TextMap<std::string> &map, const char *key)
{
    auto found = map.find(std::string_view(key ? key : ""));
    return found == map.end() ? nullptr : found->second.c_str();
}

std::string_view CIpc2581Reader::PinKey(const char *component, const char *pin)
{
    const size_t componentLength = component ? std::strlen(component) : 0;
    const size_t pinLength = pin ? std::strlen(pin) : 0;
    m_key.resize(componentLength + 1 + pinLength);
    char *key = m_key.data();
    if (componentLength)
        std::memcpy(key, component, componentLength);
    key[componentLength] = '_';
    if (pinLength)
        std::memcpy(key + componentLength + 1, pin, pinLength);
    return m_key;
}

const char *CIpc2581Reader::GetPinPadstack(const char *key) const
{
    const PinKeyEntry *entry = m_pinKeys.Find(key ? key : "");
    return entry ? entry->padstack : nullptr;
}

void CIpc2581Reader::GetPinPlacement(const char *key, PinPlacement &placement) const
{
    const PinKeyEntry *entry = m_pinKeys.Find(key ? key : "");
    placement = entry && entry->placement ? *entry->placement : m_defaultPinPlacement;
}

void CIpc2581Reader::SetPinPadstack(const char *key, const char *name)
{
    m_pinKeys.SetPadstack(m_pinKeys.Get(key ? key : ""), name);
}

void CIpc2581Reader::SetPinPlacement(const char *key, const PinPlacement &placement)
{
    m_pinKeys.SetPlacement(m_pinKeys.Get(key ? key : ""), placement);
}

void CIpc2581Reader::SetPrimitiveName(const char *key, const char *name)
{
    m_primitiveMap[key ? key : ""] = name ? name : "";
    for (auto &found : m_primitiveFound)
        found.clear();
}

CGraphic *CIpc2581Reader::FindPrimitive(const char *id, bool standard)
{
    TextMap<CGraphic *> &found = m_primitiveFound[standard ? 0 : 1];
    auto hit = found.find(std::string_view(id ? id : ""));
    if (hit != found.end())
        return hit->second;
    const char *name = standard ? GetPrimitiveName(id) : GetUserPrimitiveName(id);
    CGraphic *graphic = name ? FindGraphic(name) : nullptr;
    // Graphics are only added while a document is read: the first of a name stays the first until
    // one is renamed.
    if (graphic)
        found.emplace(id ? id : "", graphic);
    return graphic;
}

void CIpc2581Reader::GraphicRenamed(const char *name)
{
    m_graphicIndex.Reset();
    for (auto &found : m_primitiveFound)
        found.clear();
    const char *p = name ? name : "";
    while (*p >= '0' && *p <= '9')
        ++p;
    if (!*p) // a name the counter could give
        m_graphicNamesCounted = false;
}

CBnfPadstack *CIpc2581Reader::AddKeyPadstack(PinKeyEntry &entry)
{
    const bool recorded = entry.padstack != nullptr;
    CBnfPadstack *padstack = m_board->AddPadstack(entry.Key());
    ++m_padstacksMade;
    m_pinKeys.SetPadstack(entry, entry.Key());
    // Every padstack is the reader's, named by a number or by a pin key with that name recorded under
    // it: a key with nothing recorded named none before this one, which is then the first of its name.
    if (!recorded && !m_unrecordedKeyPadstacks && m_board->m_padstacks.GetCount() == m_padstacksMade)
        entry.found = padstack;
    return padstack;
}

bool CIpc2581Reader::OnBoard(const char *counted)
{
    // Only the reader added graphics, each under a name of its own: the net graphic's name is on
    // no board graphic yet.
    if (m_graphicNamesCounted && m_board->m_graphics.GetCount() == m_graphicsMade)
        return false;
    return FindGraphic(counted) != nullptr;
}

uint8_t CIpc2581Reader::IsBomComponent(const char *name) const
{
    auto found = m_bomComponentSet.find(std::string_view(name ? name : ""));
    return found == m_bomComponentSet.end() ? 0 : found->second;
}

CChildRange CIpc2581Reader::Children(const XmlNode &element, const char *emptyText)
{
    CChildRange children(element);
    if (children.empty() && emptyText)
        Log().Print(LogLog, "%s", emptyText);
    return children;
}

// ---- support operations ----

int CIpc2581Reader::readAttrTextFromDOMNode(const XmlNode &element, const char *name, CString &text)
{
    text.Empty();
    bool escaped = false;
    element.Attribute(name, text, &escaped);
    // Characters outside Latin-1 are escaped, so that names differing only there stay apart.
    if (escaped && m_escapedTexts.insert(text.c_str()).second)
        Log().Print(LogWarning, "Name %s: characters outside Latin-1 are written as <U+code>", text.c_str());
    return 1;
}

const char *CIpc2581Reader::AttrText(const XmlNode &element, const char *name, CString &spare)
{
    const char *raw = element.RawAttribute(name);
    if (!raw)
        return "";
    if (IsAsciiText(raw))
        return raw;
    readAttrTextFromDOMNode(element, name, spare);
    return spare.c_str();
}

int CIpc2581Reader::ReadRevisionAttribute(const XmlNode &root, const char *name, CString &text)
{
    CString value;
    if (!root.Attribute("revision", value)) {
        Log().Print(LogWarning, "No revision attribute found, assuming Initial Revision \"0\"");
        text = "0";
        return 1;
    }
    if (value.IsEmpty()) {
        Log().Print(LogLog, "\t%s: Empty string", name);
        text.Empty();
        return 0;
    }
    text = value;
    return 1;
}

namespace {

locale_t CLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

} // namespace

double CIpc2581Reader::ParseDouble(const char *text, bool &success)
{
    success = false;
    if (!text || !*text) {
        success = true;
        return 0.0;
    }
    // A plain decimal number (nearly every number of a document) is read by from_chars, which rounds
    // as strtod does; anything else (blanks, a sign '+', hexadecimal, out of range) goes to strtod.
    double value = 0.0;
    const char *last = text + std::strlen(text);
    const auto quick = std::from_chars(text, last, value);
    if (quick.ec == std::errc() && quick.ptr == last) {
        if (!std::isfinite(value))
            return 0.0;
        success = true;
        return value;
    }
    char *end = nullptr;
    value = strtod_l(text, &end, CLocale());
    if (*end != '\0' && !std::isspace(static_cast<unsigned char>(*end)))
        return 0.0;
    if (!std::isfinite(value))
        return 0.0;
    success = true;
    return value;
}

int32_t CIpc2581Reader::ParseInt(const char *text, bool &success)
{
    double value = ParseDouble(text, success);
    if (!success)
        return 0;
    double truncated = std::trunc(value);
    if (truncated < std::numeric_limits<int32_t>::min() || truncated > std::numeric_limits<int32_t>::max()) {
        success = false;
        return 0;
    }
    return static_cast<int32_t>(truncated);
}

bool CIpc2581Reader::ContainsNoCase(const CString &text, const char *part)
{
    size_t length = part ? std::strlen(part) : 0;
    if (length == 0)
        return true;
    const char *t = text.c_str();
    size_t textLength = std::strlen(t);
    for (size_t i = 0; i + length <= textLength; ++i) {
        if (strncasecmp(t + i, part, length) == 0)
            return true;
    }
    return false;
}

CString CIpc2581Reader::TextBeforeDot(const CString &text)
{
    std::string t = text.c_str();
    if (t.size() < 3)
        return CString();
    return CString(t.substr(0, t.find('.')).c_str());
}

CString CIpc2581Reader::TextAfterDot(const CString &text)
{
    std::string t = text.c_str();
    size_t dot = t.find('.');
    if (t.size() < 3 || dot == std::string::npos)
        return CString();
    return CString(t.substr(dot + 1).c_str());
}

namespace {

uint64_t PinRefHash(const char *component, const char *pin)
{
    return HashText(component) * 0x9E3779B97F4A7C15ull ^ HashText(pin);
}

auto SamePinRef(const char *component, const char *pin)
{
    return [c = component ? component : "", p = pin ? pin : ""](const CBnfPinRef &reference) {
        return std::strcmp(reference.m_component.c_str(), c) == 0 && std::strcmp(reference.m_pin.c_str(), p) == 0;
    };
}

} // namespace

CIpc2581Reader::PinRefIndex &CIpc2581Reader::PinRefsOf(CList<CBnfPinRef *> &references)
{
    // Pads of one net mostly follow each other: the index of the last list first.
    if (m_lastPinRefList != &references) {
        m_lastPinRefIndex = &m_pinRefIndex[&references];
        m_lastPinRefList = &references;
    }
    PinRefIndex &index = *m_lastPinRefIndex;
    if (index.count > references.GetCount()) // the list lost references: take it in again
        index = PinRefIndex{};
    for (; index.count < references.GetCount(); ++index.count) {
        CBnfPinRef *reference = references.ElementAt(index.count);
        const char *c = reference->m_component.c_str(), *p = reference->m_pin.c_str();
        index.keys.Add(PinRefHash(c, p), reference, index.count, SamePinRef(c, p));
    }
    return index;
}

bool CIpc2581Reader::AddPinRefOnce(CBnfNet &net, const char *component, const char *pin)
{
    // Most nets have a few pins: their references are walked, and only a long list gets an index
    // (taken in from its first reference when the list grows past the walk).
    constexpr int32_t kWalked = 16;
    CList<CBnfPinRef *> &references = net.m_pinRefs;
    if (references.GetCount() <= kWalked) {
        const char *c = component ? component : "", *p = pin ? pin : "";
        for (int32_t i = 0; i < references.GetCount(); ++i) {
            const CBnfPinRef &reference = *references.ElementAt(i);
            const char *referencePin = reference.m_pin.c_str();
            if (referencePin[0] == p[0] && std::strcmp(referencePin, p) == 0 &&
                std::strcmp(reference.m_component.c_str(), c) == 0)
                return false;
        }
        CBnfNet::AddPinRef(&net, component, pin);
        return true;
    }
    PinRefIndex &index = PinRefsOf(references);
    const uint64_t hash = PinRefHash(component, pin);
    if (index.keys.Find(hash, SamePinRef(component, pin)))
        return false;
    CBnfPinRef *reference = CBnfNet::AddPinRef(&net, component, pin);
    index.keys.Add(hash, reference, index.count++, SamePinRef(component, pin));
    return true;
}

CBnfPin *CIpc2581Reader::FindPin(CBnfComponent &component, const char *name)
{
    constexpr int32_t kWalked = 16;
    CList<CBnfPin *> &pins = component.m_pins;
    if (pins.GetCount() > kWalked)
        return m_pinIndex[&pins].Find(pins, name);
    // Pin names of one part mostly differ in their first byte: that is compared before the rest.
    const char *wanted = name ? name : "";
    for (int32_t i = 0; i < pins.GetCount(); ++i) {
        CBnfPin *pin = pins.ElementAt(i);
        const char *text = pin->m_name.c_str();
        if (text[0] == wanted[0] && (!text[0] || std::strcmp(text + 1, wanted + 1) == 0))
            return pin;
    }
    return nullptr;
}

void CIpc2581Reader::FillGraphic(CGraphic &graphic)
{
    for (int32_t i = graphic.GetCount() - 1; i >= 0; --i) {
        CDrawing *drawing = graphic.DrawingAt(i);
        drawing->SetFillStyle(eSOLIDFILL);
        graphic.AddCopy(drawing);
    }
}

void CIpc2581Reader::FillGraphicByName(const char *name)
{
    if (CGraphic *graphic = FindGraphic(name))
        FillGraphic(*graphic);
}

// ---- frame ----

int CIpc2581Reader::ReadDocument(const char *path, bool force, bool keepComponentNames, bool stepGiven,
                                 const char *stepName)
{
    m_force = force;
    m_stepFilter = stepGiven;
    m_stepName = stepName;
    // The document's names are read as Latin-1; the name given is matched as given and as read.
    m_stepNameRead = ToLatin1(stepName);
    m_stepFound = false;
    m_pinRefIndex.clear();
    m_lastPinRefList = nullptr;
    m_lastPinRefIndex = nullptr;

    XmlDocument document;
    if (!document.Load(path)) {
        if (!document.LeadingContent().empty())
            Log().Print(LogFatal, "Document element expected, found \"%s\"", document.LeadingContent().c_str());
        if (!document.TrailingContent().empty())
            Log().Print(LogFatal, "End of file expected, found \"%s\"", document.TrailingContent().c_str());
        Log().Print(LogFatal, "pXMLDom->load function failed");
        return 0;
    }
    XmlNode root = document.Root();
    if (root.IsNull()) {
        Log().Print(LogFatal, "pXMLDom->get_documentElement function failed");
        return 0;
    }
    CString rootName = root.Name();
    rootName.MakeLower();
    if (!(rootName == "ipc-2581")) {
        Log().Print(LogFatal, "XML document is not a IPC2581 document");
        return 0;
    }
    Log().Print(LogLog, "XML document is: %s", rootName.c_str());

    CBnfLayer holes("HOLELAYER", 4, 0, "HOLELAYER");
    CBnfLayer top("comp_top", 2, 1, "comp_top");
    top.m_function = "TOP COMPONENTS";
    CBnfLayer bottom("comp_bottom", 2, 2, "comp_bottom");
    bottom.m_function = "BOTTOM COMPONENTS";
    m_board->AddLayerCopy(&holes);
    m_board->AddLayerCopy(&top);
    m_board->AddLayerCopy(&bottom);

    // An empty revision text reads as "" and is judged like any other revision.
    ReadRevisionAttribute(root, "revision", m_revision);
    if (!(m_revision == "A") && !(m_revision == "B") && !m_force) {
        Log().Print(LogFatal, "Unsupported Revision. Revision must be 'A' or 'B'. Try -f option.");
        return 0;
    }

    auto children = Children(root, nullptr);
    if (children.empty()) {
        Log().Print(LogFatal, "pXMLDom->get_childNodes function failed");
        return 0;
    }
    for (auto &[name, child] : children) {
        int result = 1;
        if (name == "content") {
            Log().Print(LogLog, "Reading Content ...");
            result = ReadContent(child);
        } else if (name == "logisticheader") {
            Log().Print(LogLog, "Reading LogisticHeader ...");
            result = ReadLogisticHeader(child);
        } else if (name == "historyrecord") {
            Log().Print(LogLog, "Reading HistoryRecord ...");
            result = ReadHistoryRecord(child);
        } else if (name == "bom") {
            Log().Print(LogLog, "Reading Bom ...");
            result = ReadBom(child);
        } else if (name == "ecad") {
            Log().Print(LogLog, "Reading Ecad ...");
            result = ReadEcad(child);
        } else {
            Log().Print(LogWarning, "Reading top nodes, found %s, not implemented.", name.c_str());
        }
        // A section that fails is reported and the sections after it are still read.
        if (result != 1)
            Log().Print(LogError, "Reading %s failed", name.c_str());
    }

    // A step filter that matched no step would give an empty board as if it were the board asked for.
    if (m_stepFilter && !m_stepFound) {
        Log().Print(LogFatal, "Step \"%s\" not found in the document", m_stepName.c_str());
        return 0;
    }

    if (!keepComponentNames) {
        CString prefix = GetCommonComponentPrefix();
        if (!prefix.IsEmpty()) {
            Log().Print(LogLog,
                        "Stripping \"%s\" from component names. Use option -n to prevent any component name changes.",
                        prefix.c_str());
            StripComponentPrefix(prefix.GetLength());
            StripNetPinPrefix(prefix.GetLength());
        }
    }
    ReleaseLookups();
    return 1;
}

void CIpc2581Reader::ReleaseLookups()
{
    // The tables go back to the heap, where the check and the writer that follow take their own
    // tables from them instead of from fresh pages; a look-up after this builds its table again.
    m_netIndex.Release();
    m_componentIndex.Release();
    m_packageIndex.Release();
    m_padstackIndex.Release();
    m_layerIndex.Release();
    m_graphicIndex.Release();
    decltype(m_pinIndex)().swap(m_pinIndex);
    decltype(m_pinRefIndex)().swap(m_pinRefIndex);
    m_lastPinRefList = nullptr;
    m_lastPinRefIndex = nullptr;
}

CString CIpc2581Reader::GetCommonComponentPrefix()
{
    CString prefix;
    CList<CBnfComponent *> &components = m_board->m_components;
    if (components.GetCount() == 0)
        return prefix;
    int shortest = components.ElementAt(0)->m_name.GetLength();
    for (int32_t i = 1; i < components.GetCount(); ++i)
        shortest = std::min(shortest, components.ElementAt(i)->m_name.GetLength());
    if (shortest < 3)
        return prefix;
    const char *first = components.ElementAt(0)->m_name.c_str();
    for (int position = 0; position <= shortest - 3; ++position) {
        for (int32_t i = 1; i < components.GetCount(); ++i) {
            if (components.ElementAt(i)->m_name.c_str()[position] != first[position])
                return prefix;
        }
        prefix += first[position];
    }
    return prefix;
}

void CIpc2581Reader::StripComponentPrefix(int length)
{
    CList<CBnfComponent *> &components = m_board->m_components;
    for (int32_t i = 0; i < components.GetCount(); ++i) {
        CBnfComponent *component = components.ElementAt(i);
        const char *old = component->m_name.c_str();
        CString stripped(static_cast<int>(std::strlen(old)) > length ? old + length : "");
        if (CBnfAttribute *reference = CBnfAttribute::Find(component->m_attributes, "REFERENCE", old))
            reference->m_value = stripped;
        component->m_name = stripped;
    }
}

void CIpc2581Reader::StripNetPinPrefix(int length)
{
    CList<CBnfNet *> &nets = m_board->m_nets;
    for (int32_t n = 0; n < nets.GetCount(); ++n) {
        CList<CBnfPinRef *> &references = nets.ElementAt(n)->m_pinRefs;
        for (int32_t r = 0; r < references.GetCount(); ++r) {
            CString &component = references.ElementAt(r)->m_component;
            const char *old = component.c_str();
            component = CString(static_cast<int>(std::strlen(old)) > length ? old + length : "");
        }
    }
}

} // namespace ipc2581
