// Section readers: logistic header, history record, BOM, ecad with its CAD data, layers, steps and
// datum, and the nets.
#include <ipc2581/reader.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace ipc2581 {

using namespace Xnf;

// ---- header and BOM ----

int CIpc2581Reader::ReadLogisticHeader(const XmlNode &element)
{
    for (auto &[name, child] : Children(element, "ReadLogisticHeader->get_childNodes returns not any item")) {
        if (!(name == "role") && !(name == "person") && !(name == "enterprise"))
            Log().Print(LogWarning, "ReadLogisticHeader, don't know what to do with %s", name.c_str());
    }
    return 1;
}

int CIpc2581Reader::ReadHistoryRecord(const XmlNode &element)
{
    CString value;
    for (const char *attribute : {"number", "origination", "toolRef", "lastChange"}) {
        if (readAttrTextFromDOMNode(element, attribute, value) != 1)
            return 0;
    }
    return 1;
}

int CIpc2581Reader::ReadBom(const XmlNode &element)
{
    CString bomName;
    if (readAttrTextFromDOMNode(element, "name", bomName) != 1)
        return 0;
    auto children = Children(element, "ReadEcad->get_childNodes returns not any item");
    if (children.empty())
        return 0;
    int result = 1;
    for (auto &[name, child] : children) {
        if (name == "bomheader") {
            result = ReadBomHeader(child);
        } else if (name == "bomitem") {
            result = ReadBomItem(child);
        } else {
            Log().Print(LogWarning, "ReadBom, don't know what to do with %s", name.c_str());
            continue;
        }
        if (result != 1)
            return result;
    }
    Log().Print(LogLog, "Reading in total %d components in BOM  \"%s\" ", m_board->m_components.GetCount(),
                bomName.c_str());
    return result;
}

int CIpc2581Reader::ReadBomHeader(const XmlNode &element)
{
    CString assembly, revision, stepName;
    readAttrTextFromDOMNode(element, "assembly", assembly);
    int result = readAttrTextFromDOMNode(element, "revision", revision);
    auto children = Children(element, "ReadLogisticHeader->get_childNodes returns not any item");
    if (children.empty())
        return 1;
    for (auto &[name, child] : children) {
        if (name == "stepref")
            result = readAttrTextFromDOMNode(child, "name", stepName);
        else
            Log().Print(LogWarning, "ReadBomHeader, don't know what to do with %s", name.c_str());
    }
    Log().Print(LogLog, "Assembly: \"%s\"; Revision: \"%s\"; Step Name: \"%s\"", assembly.c_str(), revision.c_str(),
                stepName.c_str());
    return result;
}

int CIpc2581Reader::ReadBomItem(const XmlNode &element)
{
    CString value, partNumber;
    for (const char *attribute : {"quantity", "numberIO", "pinCount", "category"}) {
        if (readAttrTextFromDOMNode(element, attribute, value) != 1)
            return 0;
    }
    if (readAttrTextFromDOMNode(element, "internalPartNumber", partNumber) != 1 ||
        readAttrTextFromDOMNode(element, "description", value) != 1)
        return 0;
    for (auto &[name, child] : Children(element, "ReadBomItem->get_childNodes returns not any item")) {
        if (name == "characteristics")
            continue;
        if (!(name == "refdes")) {
            Log().Print(LogWarning, "ReadBomItem unknown keyword: %s", name.c_str());
            continue;
        }
        CString spares[6];
        const char *refdes = AttrText(child, "name", spares[0]);
        AttrText(child, "populate", spares[1]); // read for its warning only
        // IPC-2581 spells these packageRef and layerRef; the lower-case spellings are read first.
        const char *package = AttrText(child, "packageref", spares[2]);
        if (!*package)
            AttrText(child, "packageRef", spares[3]);
        const char *layer = AttrText(child, "layerref", spares[4]);
        if (!*layer)
            layer = AttrText(child, "layerRef", spares[5]);
        if (!*refdes) {
            Log().Print(LogWarning, "Component name is empty");
            continue;
        }
        CBnfComponent *component = FindComponent(refdes);
        if (!component)
            component = m_board->AddComponent(refdes);
        if (!IsBomComponent(refdes))
            SetBomComponent(refdes, 1);
        if (IsBottomLayer(layer, "bot"))
            component->m_bottom = true;
        CBnfAttribute::AddTo(component->m_attributes, "partType", partNumber.c_str())->m_kind = eATTR_DEVICE;
        if (!CBnfAttribute::Find(component->m_attributes, "", refdes) &&
            !CBnfAttribute::Find(component->m_attributes, "", "", eATTR_ID))
            CBnfAttribute::AddTo(component->m_attributes, 0, 0, 0, 0, 0, 0x21, 0, eATTR_ID, -1, "REFERENCE",
                                 refdes, 0, "");
    }
    return 1;
}

// ---- ecad ----

int CIpc2581Reader::ReadEcad(const XmlNode &element)
{
    CString value;
    if (readAttrTextFromDOMNode(element, "name", value) != 1)
        return 0;
    auto children = Children(element, "ReadEcad->get_childNodes returns not any item");
    if (children.empty())
        return 0;
    int result = 1;
    for (auto &[name, child] : children) {
        if (name == "cadheader") {
            CString units;
            result = readAttrTextFromDOMNode(child, "units", units);
            Log().Print(LogLog, "Reading Ecad units: %s", units.c_str());
        } else if (name == "caddata") {
            result = ReadCadData(child);
            if (result != 1)
                return result;
            Log().Print(LogLog, "********* Start Ecad->CadData");
        } else {
            Log().Print(LogWarning, "ReadEcad unknown keyword: %s", name.c_str());
        }
    }
    return result;
}

int CIpc2581Reader::ReadCadData(const XmlNode &element)
{
    auto children = Children(element, "ReadEcad->get_childNodes returns not any item");
    if (children.empty())
        return 0;
    int result = 1;
    for (auto &[name, child] : children) {
        if (name == "layer") {
            CString layerName, function, side, polarity;
            readAttrTextFromDOMNode(child, "name", layerName);
            readAttrTextFromDOMNode(child, "layerFunction", function);
            readAttrTextFromDOMNode(child, "side", side);
            result = readAttrTextFromDOMNode(child, "polarity", polarity);
            SetLayerType(layerName.c_str(), function.c_str());
            // A side of its own holds over what the layer's name suggests (B.Cu is a bottom layer).
            if (strcasecmp(side.c_str(), "BOTTOM") == 0 || strcasecmp(side.c_str(), "TOP") == 0)
                m_layerBottom[layerName.c_str()] = strcasecmp(side.c_str(), "BOTTOM") == 0;
        } else if (name == "stackup") {
            Log().Print(LogLog, "Ecad->CadData->Stackup: Reading the real order of the layers, not the (overall) "
                                "thickness");
            CString thickness;
            readAttrTextFromDOMNode(child, "overallThickness", thickness);
            result = ReadStackup(child);
        } else if (name == "step") {
            CString stepName;
            result = readAttrTextFromDOMNode(child, "name", stepName);
            Log().Print(LogLog, "Ecad->CadData->Step \"%s\"", stepName.c_str());
            if (m_stepFilter && !(stepName == m_stepName) && !(stepName == m_stepNameRead))
                continue;
            m_stepFound = true;
            result = ReadCadDataStep(child);
            if (result != 1)
                return result;
        } else {
            Log().Print(LogWarning, "ReadCadData unknown keyword: %s", name.c_str());
        }
    }
    return result;
}

int CIpc2581Reader::ReadStackup(const XmlNode &)
{
    Log().Print(LogLog, "\tSkip ReadCadDataStackup for Board Layout bnf ...");
    return 1;
}

void CIpc2581Reader::SetLayerType(const char *name, const char *function)
{
    struct Row {
        const char *functions[5];
        int32_t type;
        const char *text;
    };
    static const Row kRows[] = {
        {{"CONDUCTOR", "CONDFILM", "CONDFOIL", "CONDUCTIVE_ADHESIVE", "SIGNAL"}, 1, "CONDUCTIVE"},
        {{"PLANE"}, 1, "POWER_PLANE"},
        {{"MIXED"}, 1, "MIXED PLANE"},
        {{"SOLDERMASK", "SOLDERPASTE", "LEGEND"}, 2, "NON CONDUCTIVE"},
        {{"SILKSCREEN"}, 3, "NON CONDUCTIVE"},
        {{"DRILL"}, 4, "THROUGHHOLES"},
        {{"BOARD_OUTLINE"}, 2, "ROUTE OUTLINE"},
        {{"DOCUMENT"}, 2, "DOCUMENT"},
        {{"COMPONENT", "COMPONENT_BOTTOM", "COMPONENT_TOP", "EMBEDDED_COMPONENT"}, 2, "COMPONENT"},
        {{"MASK", "PASTEMASK"}, 2, "NON CONDUCTIVE"},
        {{"DIELECTRIC", "DIELBASE", "DIELCORE", "DIELPREG", "DIELADHV"}, 5, "NON CONDUCTIVE"},
    };
    const Row *match = nullptr;
    for (const Row &row : kRows) {
        for (const char *candidate : row.functions) {
            if (candidate && function && strcasecmp(candidate, function) == 0)
                match = &row;
        }
        if (match)
            break;
    }
    int32_t type = 2;
    const char *text = "DOCUMENT";
    if (match) {
        type = match->type;
        text = match->text;
    } else {
        Log().Print(LogWarning, "Layer %s: Unknown layertype %s found, using layertype Document", name ? name : "",
                    function ? function : "");
    }
    if (!name || !*name)
        return;
    if (CBnfLayer *layer = m_board->m_layers.FindByName(name)) {
        layer->m_type = type;
        layer->m_function = text;
        return;
    }
    CBnfLayer built(name, type, m_board->m_layers.GetCount(), name);
    m_board->AddLayerCopy(&built)->m_function = text;
}

void CIpc2581Reader::ReservePinKeys(const XmlNode &first)
{
    // Every pin of a placed package gets a key: the table is made large enough for them at once
    // rather than grown by doubling (each step a fresh table).
    size_t keys = m_pinKeys.Count();
    for (XmlNode node = first; !node.IsNull(); node = node.NextSibling()) {
        if (!(CChildName(node) == "component"))
            continue;
        const char *packageRef = node.RawAttribute("packageRef");
        if (CBnfComponent *package = packageRef ? FindPackage(packageRef) : nullptr)
            keys += static_cast<size_t>(package->m_pins.GetCount());
    }
    m_pinKeys.Reserve(keys);
}

int CIpc2581Reader::ReadCadDataStep(const XmlNode &element)
{
    auto children = Children(element, "ReadEcad->get_childNodes returns not any item");
    if (children.empty())
        return 0;
    int result = 1;
    auto notImplemented = [&](const char *text) {
        Log().Print(LogWarning, "%s", text);
        result = 1;
    };
    bool pinKeysReserved = false;
    for (auto &[name, child] : children) {
        if (name == "layerref") {
            CString layer;
            readAttrTextFromDOMNode(child, "layerRef", layer);
            if (!m_board->m_layers.FindByName(layer.c_str())) {
                Log().Print(LogWarning, "ReadCadDataStep could not find layer %s", layer.c_str());
                m_board->AddLayer(layer.c_str(), 2, m_board->m_layers.GetCount(), layer.c_str());
            }
            result = 1;
        } else if (name == "phynetgroup") {
            if ((result = ReadPhyNetGroup(child)) != 1)
                Log().Print(LogError, "ReadPhyNetGroup function failed");
        } else if (name == "package") {
            if ((result = ReadPackage(child)) != 1)
                Log().Print(LogError, "ReadPackage function failed");
        } else if (name == "profile") {
            if ((result = ReadProfile(child)) != 1)
                Log().Print(LogError, "ReadProfile function failed");
        } else if (name == "padstack") {
            if ((result = ReadPadStack(child)) != 1)
                Log().Print(LogError, "ReadPadStack function failed");
        } else if (name == "component") {
            if (!pinKeysReserved) {
                ReservePinKeys(child);
                pinKeysReserved = true;
            }
            if ((result = ReadComponent(child)) != 1)
                Log().Print(LogError, "ReadComponent function failed");
        } else if (name == "layerfeature") {
            CString layerName;
            readAttrTextFromDOMNode(child, "layerRef", layerName);
            CBnfLayer *layer = FindLayer(layerName.c_str());
            if (!layer) {
                Log().Print(LogError, "ReadCadDataStep could not find layer %s", layerName.c_str());
                continue;
            }
            if ((result = ReadLayerFeature(child, *layer)) != 1)
                Log().Print(LogError, "ReadLayerFeature function failed for layer %s", layerName.c_str());
        } else if (name == "nonstandardattribute") {
            notImplemented("ReadNonstandardAttribute not implemented");
        } else if (name == "padstackdef") {
            notImplemented("ReadPadStackDef not implemented");
        } else if (name == "route") {
            notImplemented("ReadRoute not implemented");
        } else if (name == "steprepeat") {
            notImplemented("ReadStepRepeat not implemented");
        } else if (name == "logicalnet") {
            if ((result = ReadLogicalNet(child)) != 1)
                Log().Print(LogError, "ReadLogicalNet function failed");
        } else if (name == "dfxmeasurementlist") {
            notImplemented("ReadDfxMeasurementList not implemented");
        } else if (name == "datum") {
            if ((result = ReadDatum(child)) != 1)
                Log().Print(LogError, "ReadDatum function failed");
        } else {
            Log().Print(LogWarning, "ReadCadDataStep unknown keyword: %s", name.c_str());
        }
    }
    Log().Print(LogLog, "Created in total %d layers", m_board->m_layers.GetCount());
    Log().Print(LogLog, "Reading in total %d padstacks", m_board->m_padstacks.GetCount());
    Log().Print(LogLog, "Created in total %d nets", m_board->m_nets.GetCount());
    Log().Print(LogLog, "Reading in total %d packages", m_packages.GetCount());
    Log().Print(LogLog, "Reading in total %d components", m_board->m_components.GetCount());
    Log().Print(LogLog, "Distributing total %d Graphics", m_board->m_graphics.GetCount());
    for (int32_t i = 0; i < m_board->m_graphics.GetCount(); ++i) {
        if (m_board->m_graphics.ElementAt(i)->m_name.IsEmpty())
            Log().Print(LogLog, "Graphics %d has no ID", i);
    }
    return result;
}

int CIpc2581Reader::ReadDatum(const XmlNode &element)
{
    CString x, y;
    readAttrTextFromDOMNode(element, "x", x);
    int result = readAttrTextFromDOMNode(element, "y", y);
    if (!(x == "0.0") || !(y == "0.0")) {
        for (CString *coordinate : {&x, &y}) {
            bool converted = false;
            ParseDouble(coordinate->c_str(), converted);
            if (!converted) {
                Log().Print(LogFatal, "datum x,y: %s could not be converted", coordinate->c_str());
                return 0;
            }
        }
    }
    Log().Print(LogLog, "ReadDatum X x Y: %s x %s", x.c_str(), y.c_str());
    return result;
}

// ---- nets ----

CBnfNet *CIpc2581Reader::FindOrAddNet(const char *name)
{
    if (CBnfNet *net = m_netIndex.Find(m_board->m_nets, name))
        return net;
    CBnfNet *net = m_board->AddNet(name);
    net->m_attributes.AddIfNotNull(new CBnfAttribute(0, 0, 0, 0, 0, 0, 0, eATTR_ID, -1, "ID", name, 0, ""));
    return net;
}

int CIpc2581Reader::ReadLogicalNet(const XmlNode &element)
{
    CString netName;
    if (readAttrTextFromDOMNode(element, "name", netName) != 1 || netName.IsEmpty())
        return 0;
    CBnfNet *net = FindOrAddNet(netName.c_str());
    for (auto &[name, child] : Children(element, "ReadLogicalNet->get_childNodes returns not any item")) {
        if (!(name == "pinref") && !(name == "logicalnetpin")) {
            Log().Print(LogWarning, "ReadLogicalNet unknown keyword: %s", name.c_str());
            continue;
        }
        CString component, pin;
        if (readAttrTextFromDOMNode(child, "componentRef", component) != 1) {
            Log().Print(LogFatal, "PinRef has no existing componentId %s.", component.c_str());
            return 0;
        }
        if (readAttrTextFromDOMNode(child, "pin", pin) != 1) {
            Log().Print(LogFatal, "PinRef has no existing pinId %s.", pin.c_str());
            return 0;
        }
        if (!AddPinRefOnce(*net, component.c_str(), pin.c_str()))
            continue;
        const char *padstack = PinKey(component.c_str(), pin.c_str()).data();
        if (!FindPadstack(padstack)) {
            m_board->AddPadstack(padstack);
            ++m_padstacksMade;
            m_unrecordedKeyPadstacks = true;
        }
    }
    return 1;
}

int CIpc2581Reader::ReadPhyNetGroup(const XmlNode &element)
{
    int result = 1;
    for (auto &[name, child] : Children(element, "ReadEcad->ReadPhyNetGroup returns not any item")) {
        if (name == "phynet") {
            if ((result = ReadPhyNet(child)) != 1)
                Log().Print(LogError, "ReadPhyNet function failed");
        } else {
            Log().Print(LogWarning, "ReadPhyNetGroup unknown keyword: %s", name.c_str());
        }
    }
    return result;
}

int CIpc2581Reader::ReadPhyNet(const XmlNode &element)
{
    CString netName;
    int result = readAttrTextFromDOMNode(element, "name", netName);
    if (result != 1)
        return 0;
    FindOrAddNet(netName.c_str());
    for (auto &[name, child] : Children(element, "ReadEcad->ReadPhyNet returns not any item")) {
        if (!(name == "phynetpoint"))
            Log().Print(LogWarning, "ReadPhyNet unknown keyword: %s", name.c_str());
    }
    return result;
}

} // namespace ipc2581
