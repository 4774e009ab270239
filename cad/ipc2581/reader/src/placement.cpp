// Component placement, the layer pads of padstacks, layer features with their sets and net features,
// holes, slots, cavities and padstacks.
#include <ipc2581/reader.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace ipc2581 {

using namespace Xnf;

namespace {

// strtod in the C locale, valid when only white space or the end follows the number.
bool HoleCoordinate(const char *text, double &value)
{
    bool success = false;
    value = CIpc2581Reader::ParseDouble(text, success);
    return success;
}

void LogAttributes(CLogger &log, CBnfComponent &component)
{
    for (int32_t i = 0; i < component.m_attributes.GetCount(); ++i) {
        CBnfAttribute *attribute = component.m_attributes.ElementAt(i);
        log.Print(LogLog, "%s, %s, %d", attribute->m_name.c_str(), attribute->m_value.c_str(), attribute->m_kind);
    }
}

// The attribute of that name holding the value, or else one holding no value, or else a new one.
void SetAttribute(CList<CBnfAttribute *> &list, const char *name, const char *value, int32_t kind)
{
    // Two passes keep the preference: an attribute with this name and value anywhere in the list
    // beats an earlier one with the name and no value. If the list holds only package = A, setting
    // package to B adds a second attribute instead of overwriting A. The kind is rewritten in each
    // case, also for an exact match.
    CBnfAttribute *attribute = nullptr;
    for (int32_t i = 0; i < list.GetCount() && !attribute; ++i) {
        CBnfAttribute *a = list.ElementAt(i);
        if (a->m_name == name && a->m_value == value)
            attribute = a;
    }
    for (int32_t i = 0; i < list.GetCount() && !attribute; ++i) {
        CBnfAttribute *a = list.ElementAt(i);
        if (a->m_name == name && a->m_value.IsEmpty())
            attribute = a;
    }
    if (!attribute)
        attribute = CBnfAttribute::AddTo(list, 0, 0, 0, 0, 0, 0, 0, kind, -1, name, value, 0, "");
    attribute->m_value = value;
    attribute->m_kind = kind;
}

void AddReference(CList<CBnfAttribute *> &list, const char *name)
{
    // Tested first so that a repeated call adds nothing; ReadComponent calls this again for a
    // component that AddPlacedComponent has just given its reference.
    if (!CBnfAttribute::Find(list, nullptr, name, eATTR_ID))
        CBnfAttribute::AddTo(list, 0, 0, 0, 0, 0, 0, 0, eATTR_ID, -1, "REFERENCE", name, 0, "");
}

} // namespace

CBnfPin *CIpc2581Reader::AddAbsolutePin(CBnfComponent &component, const char *name)
{
    // The pin itself sits at 0, 0 with no rotation and is marked absolute, because the drawings
    // put into its padstack are already transformed to their board position.
    CBnfPin *pin = CBnfComponent::AddPin(component.m_pins, name, "", 0.0, 0.0, 0.0);
    pin->m_absolute = true;
    CBnfAttribute::AddTo(pin->m_attributes, 0, 0, 0, 0, 0, 0, 0, eATTR_ID, -1, "ID", name, 0, "");
    return pin;
}

CBnfComponent *CIpc2581Reader::AddPlacedComponent(const char *name, const char *layer)
{
    CBnfComponent *component = m_board->AddComponent(name);
    if (IsBottomLayer(layer, "bot"))
        component->m_bottom = true;
    AddReference(component->m_attributes, name);
    LogAttributes(Log(), *component);
    return component;
}

int CIpc2581Reader::RecordedSide(const char *layer) const
{
    // Gives 1 for a layer recorded as bottom, 0 for one recorded as not bottom and -1 for one
    // without a record; a null name is looked up as the empty text. The three values let callers
    // tell a known top layer from an unknown one.
    auto found = m_layerBottom.find(layer ? layer : "");
    return found == m_layerBottom.end() ? -1 : found->second ? 1 : 0;
}

bool CIpc2581Reader::IsBottomLayer(const char *layer, const char *nameRule) const
{
    // A recorded side outranks the name, whatever the name says. For a layer without a record the
    // rule decides: SMT_BOT is bottom under the rule "bot" but not under "bottom", so the caller's
    // choice of rule matters.
    const int side = RecordedSide(layer);
    return side >= 0 ? side == 1 : ContainsNoCase(CString(layer), nameRule);
}

CBnfLayer *CIpc2581Reader::FindOrAddLayer(const char *name)
{
    if (CBnfLayer *layer = FindLayer(name))
        return layer;
    CBnfLayer built(name, 2, m_board->m_layers.GetCount(), name);
    return m_board->AddLayerCopy(&built);
}

// ---- components ----

int CIpc2581Reader::ReadComponent(const XmlNode &element)
{
    // The placements and padstacks that ReadLayerPad leaves in m_pinKeys must be recorded before
    // this runs, or the pins get the default placement and new padstacks. Each attribute has its
    // own spare string, as the four texts are in use together further down.
    CString spares[4];
    const char *refDes = AttrText(element, "refDes", spares[0]);
    const char *packageRef = AttrText(element, "packageRef", spares[1]);
    const char *part = AttrText(element, "part", spares[2]);
    const char *layerRef = AttrText(element, "layerRef", spares[3]);
    if (!*refDes || !*layerRef)
        return 0;
    if (!*packageRef)
        packageRef = "NONE";
    if (!*part)
        part = "NONE";
    CBnfComponent *component = FindComponent(refDes);
    if (!component) {
        Log().Print(LogWarning, "ReadComponent did not find component from BOM: %s", refDes);
        component = AddPlacedComponent(refDes, layerRef);
    }
    auto children = Children(element, "ReadComponent->get_childNodes returns not any item");
    if (children.empty())
        return 0;
    double rotation = 0.0, x = 0.0, y = 0.0;
    // Turns true once an xform value or a location was taken over. Without one the method returns
    // 1 before any drawing, so the component keeps the state it had.
    bool seen = false;
    for (auto &[name, child] : children) {
        if (name == "xform") {
            // Only the rotation is used from a component's xform; the side comes from the layer,
            // so mirror and scale are not applied here, though either one alone sets pending.
            PendingTransform transform;
            ReadPadXform(child, transform);
            if (transform.pending) {
                rotation = transform.rotation;
                seen = true;
            }
        } else if (name == "location") {
            CString textX, textY;
            readAttrTextFromDOMNode(child, "x", textX);
            readAttrTextFromDOMNode(child, "y", textY);
            // A text comparison, not a numeric one: "0.0" for both leaves seen as it is, while "0"
            // for both goes on to ReadNumbers and, once converted, counts as a location.
            if (textX == "0.0" && textY == "0.0")
                continue;
            double v[2];
            if (!ReadNumbers(child, {"x", "y"}, v)) {
                bool success = false;
                ParseDouble(textX.c_str(), success);
                Log().Print(LogError, "location x,y: %s could not be converted", (success ? textY : textX).c_str());
                continue;
            }
            x = v[0];
            y = v[1];
            seen = true;
        } else {
            Log().Print(LogWarning, "ReadComponent unknown keyword: %s", name.c_str());
        }
    }
    if (!seen)
        return 1;

    const bool bottom = IsBottomLayer(layerRef, "bottom");
    const char *side = bottom ? "comp_bottom" : "comp_top";
    CBnfComponent *package = FindPackage(packageRef);
    if (package) {
        // Marks where this package's parts begin, so that a bottom component moves just these to
        // comp_bottom. With 2 parts present and 3 copied, indexes 2 to 4 change layer.
        int32_t firstCopied = component->m_packageParts.GetCount();
        CBnfGraphicPart::CopyList(component->m_packageParts, package->m_packageParts);
        for (int32_t p = 0; p < package->m_pins.GetCount(); ++p) {
            CBnfPin *packagePin = package->m_pins.ElementAt(p);
            // The reference survives later growth of the table, since entries do not move. Its
            // placement is what ReadLayerPad stored for this pin; the default stands in if no pad
            // recorded one.
            PinKeyEntry &entry = m_pinKeys.Get(PinKey(refDes, packagePin->m_name.c_str()));
            const PinPlacement &placement = entry.placement ? *entry.placement : m_defaultPinPlacement;
            CBnfPin *pin = FindPin(*component, packagePin->m_name.c_str());
            if (!pin)
                pin = AddAbsolutePin(*component, packagePin->m_name.c_str());
            // The pin's padstack as a layer pad recorded it, else a new one named by the key.
            if (!entry.padstack || !*entry.padstack)
                AddKeyPadstack(entry);
            const char *padstackName = entry.padstack;
            CBnfPadstack *padstack = RecordedPadstack(entry);
            // Without a padstack, or with a scale of zero or less, no pads are drawn for the pin
            // and its m_padstack keeps the value it had.
            if (!padstack || placement.scale <= 0.0)
                continue;
            for (int32_t g = 0; g < packagePin->m_parts.GetCount(); ++g) {
                CGraphic *source = FindGraphic(packagePin->m_parts.ElementAt(g)->m_graphic.c_str());
                if (!source)
                    continue;
                // The package's graphic is copied before the transform because other placements of
                // the same package draw from it; transforming the source would shift their pads
                // too.
                CGraphic *placed = NewGraphic();
                placed->AddCopies(source);
                placed->Transform(placement.x, placement.y, placement.rotation, placement.mirror, placement.scale);
                CBnfGraphicPart::AddTo(padstack->m_parts, placed->m_name.c_str(), side, ePART_NORMAL);
                placed->SetUsed(true);
            }
            pin->m_padstack = padstackName;
        }
        if (bottom) {
            component->m_bottom = true;
            // A bottom component is mirrored, so it turns the other way: a rotation of 90 is
            // stored as -90 together with mirror 2, the value ReadPadXform also uses for "true".
            component->m_mirror = 2;
            component->m_rotation = -rotation;
            for (int32_t i = firstCopied; i < component->m_packageParts.GetCount(); ++i)
                component->m_packageParts.ElementAt(i)->m_layer = "comp_bottom";
        } else {
            component->m_bottom = false;
            component->m_mirror = 0;
            component->m_rotation = rotation;
            if (RecordedSide(layerRef) < 0 && !ContainsNoCase(CString(layerRef), "top"))
                Log().Print(LogWarning, "ReadComponent %s on layer %s, don't know if it is TOP or BOTTOM", refDes,
                            layerRef);
        }
        component->m_items.AddChild("PARTNAME")->AddText(part);
    } else {
        Log().Print(LogLog, "Component %s on layer %s, has no drawing.", refDes, layerRef);
        // Without a package a small square marks the spot, on the named layer. The pins are looked
        // up with Find rather than Get, so that a pin no pad has mentioned does not enter a new
        // key in the table.
        CGraphic *square = NewGraphic();
        square->AddRect(x, y, m_smallestCircle, m_smallestCircle, 0.0)->m_flags = eSOLIDLINE | eSOLIDFILL;
        CBnfGraphicPart::AddTo(component->m_boardParts, square->m_name.c_str(), layerRef, ePART_NORMAL);
        for (int32_t p = 0; p < component->m_pins.GetCount(); ++p) {
            CBnfPin *pin = component->m_pins.ElementAt(p);
            const PinKeyEntry *entry = m_pinKeys.Find(PinKey(refDes, pin->m_name.c_str()));
            if (entry && entry->padstack)
                pin->m_padstack = entry->padstack;
        }
    }
    AddReference(component->m_attributes, refDes);
    SetAttribute(component->m_attributes, "package", packageRef, eATTR_PLAIN);
    SetAttribute(component->m_attributes, "DeviceType", part, eATTR_DEVICE);
    component->m_x = x;
    component->m_y = y;
    return 1;
}

// ---- pads and primitive references ----

void CIpc2581Reader::ReadPadXform(const XmlNode &xform, PendingTransform &transform)
{
    // The three attributes are handled one by one: an unreadable one is logged and leaves its
    // field alone, while the others still count. pending is set by the first one accepted and not
    // reset here, so several xform and location children share one transform, later values
    // replacing earlier ones.
    CString rotation, mirror, scale;
    readAttrTextFromDOMNode(xform, "rotation", rotation);
    readAttrTextFromDOMNode(xform, "mirror", mirror);
    readAttrTextFromDOMNode(xform, "scale", scale);
    bool success = false;
    if (!rotation.IsEmpty()) {
        double value = ParseDouble(rotation.c_str(), success);
        if (success) {
            transform.rotation = value;
            transform.pending = true;
        } else {
            Log().Print(LogError, "Xform Rotation: %s could not be converted", rotation.c_str());
        }
    }
    if (!mirror.IsEmpty()) {
        CString lowered = mirror;
        lowered.MakeLower();
        if (lowered == "true" || lowered == "false") {
            transform.mirror = lowered == "true" ? 2 : 0;
            transform.pending = true;
        } else {
            Log().Print(LogError, "Xform mirror: %s could not be converted", mirror.c_str());
        }
    }
    if (!scale.IsEmpty()) {
        double value = ParseDouble(scale.c_str(), success);
        if (success) {
            transform.scale = value;
            transform.pending = true;
        } else {
            Log().Print(LogError, "Xform Scale: %s could not be converted", scale.c_str());
        }
    }
}

void CIpc2581Reader::ReadPadLocation(const XmlNode &location, PendingTransform &transform)
{
    CString spareX, spareY;
    const char *textX = AttrText(location, "x", spareX);
    const char *textY = AttrText(location, "y", spareY);
    if (!*textX) {
        Log().Print(LogError, "location x,y: X could not be read");
        return;
    }
    if (!*textY) {
        Log().Print(LogError, "location x,y: Y could not be read");
        return;
    }
    if (std::strcmp(textX, "0.0") == 0 && std::strcmp(textY, "0.0") == 0)
        return;
    // Both texts are converted before either is stored, so a bad y cannot leave a new x beside an
    // old y. With a scale factor of 25.4, "2" and "1" become 50.8 and 25.4.
    double values[2];
    const char *texts[2] = {textX, textY};
    for (int i = 0; i < 2; ++i) {
        bool success = false;
        values[i] = ParseDouble(texts[i], success);
        if (!success) {
            Log().Print(LogError, "location x,y: %s could not be converted", texts[i]);
            return;
        }
    }
    transform.x = values[0] * m_scaleFactor;
    transform.y = values[1] * m_scaleFactor;
    transform.pending = true;
}

// Places a copy of the primitive among the net's graphics, named by the next number of
// m_graphicCounter, and returns it, or null if the id is absent or unknown. The transform counts
// as read so far, so an xform or location that follows the reference in the document does not
// reach it. The caller picks the log level: ReadLayerPad passes LogError and goes on,
// ReadNetFeature passes LogFatal and stops.
CBnfNetGraphic *CIpc2581Reader::ReadPrimitiveRef(const XmlNode &reference, bool standard, CBnfNet &net,
                                                 const char *layer, const PendingTransform &transform, int level)
{
    CString spare;
    const char *id = AttrText(reference, "id", spare);
    if (!*id) {
        Log().Print(level, standard ? "StandardPrimitiveRef has no identity" : "UserPrimitiveRef has no identity");
        return nullptr;
    }
    CGraphic *primitive = FindPrimitive(id, standard);
    if (!primitive) {
        Log().Print(level, standard ? "StandardPrimitiveRef %s could not be found" : "UserPrimitiveRef %s could not be found",
                    id);
        return nullptr;
    }
    std::string name = std::to_string(m_graphicCounter++);
    CBnfNetGraphic *graphic = CBnfNet::AddNetGraphic(net.m_netGraphics, name.c_str(), layer);
    graphic->Assign(*primitive);
    // Set again after Assign so that the name is the number under which padstack parts refer to
    // this graphic, whatever the primitive was called.
    graphic->m_name = name.c_str();
    if (transform.pending)
        graphic->Transform(transform.x, transform.y, transform.rotation, transform.mirror, transform.scale);
    graphic->SetUsed(true);
    return graphic;
}

// Reads one pad of a padstack in document order, so the transform must come before the primitive
// reference and the pinref that use it. The drawing goes to the net and the padstack; the pinref
// leaves a placement and a padstack name in m_pinKeys for ReadComponent. The result is that of the
// last primitive reference, or 1 if there is none; an empty layerRef gives 0.
int CIpc2581Reader::ReadLayerPad(const XmlNode &element, CBnfNet &net, CBnfPadstack &padstack)
{
    CString layerRef;
    readAttrTextFromDOMNode(element, "layerRef", layerRef);
    if (layerRef.IsEmpty())
        return 0;
    FindOrAddLayer(layerRef.c_str());
    PendingTransform transform;
    // Keeps a pad with a pinref from becoming a via at the end. That test also wants exactly one
    // part in the padstack, so a stack with plain pads on two layers gets its via after the first
    // pad, at one part, and no second one after the next, at two.
    bool pinReferenced = false;
    int result = 1;
    for (auto &[name, child] : Children(element, "ReadLayerPad->get_childNodes returns not any item")) {
        if (name == "xform") {
            ReadPadXform(child, transform);
        } else if (name == "location") {
            ReadPadLocation(child, transform);
        } else if (name == "standardprimitiveref" || name == "userprimitiveref") {
            CBnfNetGraphic *graphic =
                ReadPrimitiveRef(child, name == "standardprimitiveref", net, layerRef.c_str(), transform, LogError);
            result = graphic ? 1 : 0;
            if (!graphic)
                continue;
            // Filled before the board's copy is made, so that the copy has the fill as well.
            FillGraphic(*graphic);
            CBnfGraphicPart::AddTo(padstack.m_parts, graphic->m_name.c_str(), layerRef.c_str(), ePART_NORMAL);
            // The board keeps its own copy: the net owns the net graphic.
            CGraphic *copy = m_board->m_graphics.AddIfNotNull(new CGraphic(*graphic));
            ++m_graphicsMade;
            copy->SetUsed(true);
        } else if (name == "pinref") {
            CString componentSpare, pinSpare;
            const char *componentName = AttrText(child, "componentRef", componentSpare);
            const char *pinName = AttrText(child, "pin", pinSpare);
            pinReferenced = true;
            // Comes before the checks below, because the net must refer to the pin even if the pin
            // or its placement already exists.
            AddPinRefOnce(net, componentName, pinName);
            CBnfComponent *component = FindComponent(componentName);
            if (!component) {
                if (!m_bomComponentSet.empty())
                    Log().Print(LogLog, "ReadLayerPad: adding component %s that did not occur in the BOM",
                                componentName);
                component = AddPlacedComponent(componentName, layerRef.c_str());
            }
            // The first pad to mention a pin settles its placement. For a component outside the
            // BOM the second pad stops here, as the pin was added below; for a BOM component,
            // whose pin may be left to ReadComponent, it stops at the entry's placement.
            if (FindPin(*component, pinName))
                continue;
            PinKeyEntry &entry = m_pinKeys.Get(PinKey(componentName, pinName));
            if (entry.placement)
                continue;
            PinPlacement placement;
            placement.rotation = transform.rotation;
            placement.mirror = transform.mirror;
            placement.scale = transform.scale;
            placement.x = transform.x;
            placement.y = transform.y;
            m_pinKeys.SetPlacement(entry, placement);
            if (!IsBomComponent(componentName))
                AddAbsolutePin(*component, pinName);
            // An earlier padstack name stays; otherwise the pin takes this stack, which
            // ReadComponent then finds by the same key.
            if (!entry.padstack)
                m_pinKeys.SetPadstack(entry, padstack.m_name.c_str());
        } else {
            Log().Print(LogWarning, "ReadLayerPad unknown keyword: %s", name.c_str());
        }
    }
    // A pad that belongs to no pin is a via; the pad already lies at its board position.
    if (!pinReferenced && !std::strchr(padstack.m_name.c_str(), '_') && padstack.m_parts.GetCount() == 1)
        CBnfNet::AddVia(&net, padstack.m_name.c_str(), 0.0, 0.0, 0.0, 0, 1.0);
    return result;
}

// ---- layer features ----

int CIpc2581Reader::ReadLayerFeature(const XmlNode &element, CBnfLayer &layer)
{
    Log().Print(LogLog, "ReadLayerFeature for layer \"%s\"", layer.m_name.c_str());
    int result = 1;
    // Each child is taken out of the document once read: the sets are most of a large document, and
    // the pages their nodes free serve the board's records instead of fresh memory.
    Children(element, "ReadEcad->ReadLayerFeature returns not any item");
    XmlNode child = element.FirstChild();
    while (!child.IsNull()) {
        const CChildName name(child);
        if (name == "set") {
            // A failed set is logged and the next one read; the result is that of the last set, so
            // 1, 0, 1 returns 1.
            if ((result = ReadSet(child, layer)) != 1)
                Log().Print(LogError, "ReadSet function failed");
        } else {
            Log().Print(LogWarning, "ReadLayerFeature unknown keyword: %s", name.c_str());
        }
        // Fetched before Remove, since a node taken out of the document no longer leads to its
        // sibling.
        XmlNode next = child.NextSibling();
        child.Remove();
        child = next;
    }
    return result;
}

// Routes the children by the net attribute. With a net, pads and features go to ReadNetFeature;
// without one, features go to ReadFeatures and pads to ReadPadGraphic; with the net "Unused" both
// go to ReadPadGraphic. Holes and slots land on HOLELAYER whatever the set's layer.
int CIpc2581Reader::ReadSet(const XmlNode &element, CBnfLayer &layer)
{
    CString spare;
    const char *netName = AttrText(element, "net", spare);
    const bool unused = std::strcmp(netName, "Unused") == 0 || std::strcmp(netName, "unused") == 0;
    const bool hasNet = *netName && !unused;
    // The net is looked up for the child that needs it, so a set that holds just holes or colours
    // creates none.
    auto takeNet = [&](bool pad) {
        if (CBnfNet *net = m_netIndex.Find(m_board->m_nets, netName))
            return net;
        if (pad)
            Log().Print(LogLog, "Reading Layer Graphics, Creating net %s", netName);
        else
            Log().Print(LogLog, "Creating net %s while reading a netfeature on layer %s", netName,
                        layer.m_name.c_str());
        return FindOrAddNet(netName);
    };
    // Every child is read on the set's own layer, also after a hole or slot.
    int result = 1;
    for (auto &[name, child] : Children(element, "ReadEcad->ReadLayerFeature returns not any item")) {
        if (name == "pad" || name == "features") {
            if (hasNet) {
                // A failure here ends the set with 0 and skips its remaining children, unlike pads
                // without a net, holes and slots, whose failure is logged before the next child is
                // read.
                if ((result = ReadNetFeature(child, layer, *takeNet(name == "pad"))) != 1) {
                    Log().Print(LogFatal, "ReadFeatures for a net function failed");
                    return 0;
                }
            } else if (name == "features" && !unused) {
                if ((result = ReadFeatures(child, layer)) != 1) {
                    Log().Print(LogFatal, "ReadFeatures for a layer function failed");
                    return 0;
                }
            } else if ((result = ReadPadGraphic(child, nullptr, &layer)) != 1) {
                Log().Print(LogError, "ReadGraphic for a layer function failed");
            }
        } else if (name == "colorref") {
            continue;
        } else if (name == "hole") {
            if ((result = ReadHole(child, *FindOrAddLayer("HOLELAYER"))) != 1)
                Log().Print(LogError, "ReadHole function failed");
        } else if (name == "slotcavity" || name == "slot") {
            if ((result = ReadCavity(child, *FindOrAddLayer("HOLELAYER"))) != 1)
                Log().Print(LogError, "ReadCavity function failed");
        } else {
            Log().Print(LogWarning, "ReadSet unknown keyword: %s", name.c_str());
        }
    }
    return result;
}

int CIpc2581Reader::ReadFeatures(const XmlNode &element, CBnfLayer &layer)
{
    CGraphic *graphic = NewGraphic();
    // Read into a graphic of its own first; whatever shapes it then holds are copied to the layer,
    // even if the result is not 1.
    int result = readOneGraphic(element, graphic, 0);
    if (graphic->GetCount() > 0)
        layer.m_graphic.AddCopies(graphic);
    return result;
}

// Draws the figures as graphics of the net, then ties the last of them to the pin, if one is
// named. With a rectcenter as graphic 41 and a polyline as 42, the pin's padstack gets 42. Returns
// 0 only for a primitive reference that fails; other figures that fail are logged and the reading
// goes on.
int CIpc2581Reader::ReadNetFeature(const XmlNode &element, CBnfLayer &layer, CBnfNet &net)
{
    CString pinSpare;
    const char *pinText = AttrText(element, "pin", pinSpare);
    // The component and pin that a "component.pin" text or a pin reference names.
    const char *componentName = "", *pinName = "";
    // Declared outside the block below because componentName and pinName can point into them until
    // the end of the method.
    CString componentSpare, pinNameSpare;
    if (std::strchr(pinText, '.')) {
        const CString text(pinText);
        componentSpare = TextBeforeDot(text);
        pinNameSpare = TextAfterDot(text);
        componentName = componentSpare.c_str();
        pinName = pinNameSpare.c_str();
    }
    const char *layerName = layer.m_name.c_str();
    PendingTransform transform;
    CString lastGraphic;
    CBnfNetGraphic *last = nullptr;
    int pinRefs = 0;
    // Name and pointer are set together: the end of the method needs the name for the padstack
    // part and the pointer for the board's copy, and both must mean the same graphic.
    auto newGraphic = [&]() {
        std::string name = std::to_string(m_graphicCounter++);
        lastGraphic = name.c_str();
        return last = CBnfNet::AddNetGraphic(net.m_netGraphics, name.c_str(), layerName);
    };
    for (auto &[name, child] : Children(element, "ReadEcad->ReadLayerFeature returns not any item")) {
        if (name == "location") {
            ReadPadLocation(child, transform);
        } else if (name == "xform") {
            ReadPadXform(child, transform);
        } else if (name == "colorref") {
            Log().Print(LogLog, "Skipping color of layer %s, is set by Layscope's choices", layerName);
        } else if (name == "pinref") {
            ++pinRefs;
            componentName = AttrText(child, "componentRef", componentSpare);
            pinName = AttrText(child, "pin", pinNameSpare);
        } else if (name == "rectcenter") {
            // The transform is used as it stands now, so location and xform have to precede the
            // figure.
            CBnfNetGraphic *graphic = newGraphic();
            if (ReadFigure_RectCenter(child, *graphic, 1) != 1)
                Log().Print(LogError, "ReadFigure_RectCenter function failed");
            else if (transform.pending)
                graphic->Transform(transform.x, transform.y, transform.rotation, transform.mirror, transform.scale);
        } else if (name == "polyline" || name == "polygon" || name == "line") {
            CBnfNetGraphic *graphic = newGraphic();
            CBezier *curve = graphic->AddBezier(eSOLIDLINE, 0.0);
            if (name == "line") {
                if (ReadFigure_PolySingleLine(child, *curve) != 1)
                    Log().Print(LogError, "ReadFigure_PolySingleLine function failed");
            } else if (ReadFigure_Polygon(child, *curve) != 1) {
                Log().Print(LogError, "ReadFigure_Polygon function failed");
            }
        } else if (name == "contour") {
            if (ReadFigure_Contour(child, *newGraphic(), 1) != 1)
                Log().Print(LogError, "ReadFigure_Contour function failed");
        } else if (name == "userspecial") {
            if (ReadFigure_UserSpecial(child, *newGraphic()) != 1)
                Log().Print(LogError, "ReadGraphic function failed");
        } else if (name == "standardprimitiveref" || name == "userprimitiveref") {
            CBnfNetGraphic *graphic =
                ReadPrimitiveRef(child, name == "standardprimitiveref", net, layerName, transform, LogFatal);
            if (!graphic)
                return 0;
            lastGraphic = graphic->m_name;
            last = graphic;
        } else {
            Log().Print(LogWarning, "ReadNetFeature unknown keyword: %s", name.c_str());
        }
    }
    // Without both names the graphics simply belong to the net, and no component or padstack is
    // touched.
    if (!*componentName || !*pinName)
        return 1;
    CBnfComponent *component = FindComponent(componentName);
    if (!component)
        component = AddPlacedComponent(componentName, layerName);
    CBnfPin *pin = FindPin(*component, pinName);
    if (!pin) {
        pin = AddAbsolutePin(*component, pinName);
        if (IsBottomLayer(layer.m_name.c_str(), "bot"))
            component->m_bottom = true;
    }
    AddPinRefOnce(net, componentName, pinName);
    // The pin key is needed only for a pin without a padstack or one whose padstack is gone.
    CBnfPadstack *padstack = pin->m_padstack.IsEmpty() ? nullptr : FindPadstack(pin->m_padstack.c_str());
    // The choice runs from the pin's own padstack, to the one recorded under its key if the pin
    // names none, to a new one made for the key. A pin that names a missing padstack goes straight
    // to the new one.
    if (!padstack) {
        PinKeyEntry &entry = m_pinKeys.Get(PinKey(componentName, pinName));
        if (pin->m_padstack.IsEmpty() && entry.padstack && *entry.padstack)
            padstack = RecordedPadstack(entry);
        if (!padstack)
            padstack = AddKeyPadstack(entry);
    }
    CBnfGraphicPart::AddTo(padstack->m_parts, lastGraphic.c_str(), layerName, ePART_NORMAL);
    // The padstack's part names a board graphic: the board keeps a used copy of the pad, as for layer
    // pads; without it the check would drop the padstack and the pin would lose its pad.
    if (last && !OnBoard(lastGraphic.c_str())) {
        m_board->m_graphics.AddIfNotNull(new CGraphic(*last))->SetUsed(true);
        ++m_graphicsMade;
    }
    pin->m_padstack = padstack->m_name;
    if (pinRefs > 1 && !lastGraphic.IsEmpty() && *layerName)
        Log().Print(LogError, "ReadNetFeature cannot handle more than one pin");
    return 1;
}

// ---- holes, cavities and padstacks ----

namespace {

struct HoleValues {
    double x = 0.0, y = 0.0, diameter = 0.0;
};

} // namespace

// Fills hole from the attributes and returns false at the first text that does not convert,
// possibly with x or y set but unscaled, so callers must use hole only after true. With a scale
// factor of 2, x = "1.5" and diameter = "0.8" give 3.0 and 1.6.
static bool ReadHoleValues(CIpc2581Reader &reader, CLogger &log, const XmlNode &element, double scaleFactor,
                           HoleValues &hole)
{
    CString spares[4];
    reader.AttrText(element, "name", spares[0]); // read for its warning only
    const char *diameter = reader.AttrText(element, "diameter", spares[1]);
    const char *textX = reader.AttrText(element, "x", spares[2]);
    const char *textY = reader.AttrText(element, "y", spares[3]);
    if (std::strcmp(textX, "0.0") != 0 || std::strcmp(textY, "0.0") != 0) {
        if (!HoleCoordinate(textX, hole.x)) {
            log.Print(LogFatal, "hole x,y: %s could not be converted", textX);
            return false;
        }
        if (!HoleCoordinate(textY, hole.y)) {
            log.Print(LogFatal, "hole x,y: %s could not be converted", textY);
            return false;
        }
    }
    // A hole at the origin is drawn with its own diameter too.
    bool success = false;
    hole.diameter = CIpc2581Reader::ParseDouble(diameter, success);
    if (!success) {
        log.Print(LogFatal, "diameter: %s could not be converted", diameter);
        return false;
    }
    hole.x *= scaleFactor;
    hole.y *= scaleFactor;
    hole.diameter *= scaleFactor;
    return true;
}

static void DrawHole(CBnfLayer &layer, const HoleValues &hole)
{
    // AddCircle takes a radius, so a diameter of 1.6 is passed as 0.8.
    CCircle *circle = layer.m_graphic.AddCircle(hole.x, hole.y, hole.diameter / 2);
    circle->SetFillStyle(eSOLIDFILL);
    circle->SetLineStyle(eSOLIDLINE);
}

int CIpc2581Reader::ReadHole(const XmlNode &element, CBnfLayer &holeLayer)
{
    HoleValues hole;
    if (!ReadHoleValues(*this, Log(), element, m_scaleFactor, hole))
        return 0;
    DrawHole(holeLayer, hole);
    return 1;
}

int CIpc2581Reader::ReadLayerHole(const XmlNode &element)
{
    HoleValues hole;
    if (!ReadHoleValues(*this, Log(), element, m_scaleFactor, hole))
        return 0;
    // Without children the hole is accepted but not drawn, which differs from ReadHole; with them
    // it is drawn once, however many spans there are, as the loop just warns about other names.
    auto children = Children(element, "ReadEcad->ReadProfile returns not any item");
    if (children.empty())
        return 1;
    for (auto &[name, child] : children) {
        if (!(name == "span"))
            Log().Print(LogWarning, "ReadLayerHole unknown keyword: %s", name.c_str());
    }
    DrawHole(*FindOrAddLayer("HOLELAYER"), hole);
    return 1;
}

int CIpc2581Reader::ReadCavity(const XmlNode &element, CBnfLayer &holeLayer)
{
    int result = 1;
    for (auto &[name, child] : Children(element, "ReadEcad->ReadLayerFeature returns not any item")) {
        if (name == "location") {
            // Read and checked; a cavity's outline is not moved by it.
            double v[2];
            if (!ReadNumbers(child, {"x", "y"}, v)) {
                CString textX, textY;
                readAttrTextFromDOMNode(child, "x", textX);
                readAttrTextFromDOMNode(child, "y", textY);
                bool success = false;
                ParseDouble(textX.c_str(), success);
                Log().Print(LogError, "location x,y: %s could not be converted", (success ? textY : textX).c_str());
            }
        } else if (name == "colorref") {
            Log().Print(LogLog, "Skipping color of layer %s, is set by Layscope's choices", holeLayer.m_name.c_str());
        } else if (name == "polyline" || name == "polygon") {
            // The curve is added before its points are read and filled only once that succeeded,
            // so an outline that fails stays unfilled.
            CBezier *curve = holeLayer.m_graphic.AddBezier(eSOLIDLINE, 0.0);
            if ((result = ReadFigure_Polygon(child, *curve)) == 1)
                curve->SetFillStyle(eSOLIDFILL);
            else
                Log().Print(LogError, "ReadFigure_Polygon function failed");
        } else if (name == "contour" || name == "outline" || name == "userspecial") {
            if ((result = ReadFigure_ContourOnLayer(child, holeLayer)) != 1)
                Log().Print(LogError, "ReadFigure_ContourOnLayer function failed");
        } else if (name == "line") {
            Log().Print(LogWarning, "ReadFigure_LineOnLayer function skipped");
        } else {
            Log().Print(LogWarning, "ReadCavity unknown keyword: %s", name.c_str());
        }
    }
    return result;
}

int CIpc2581Reader::ReadPadStack(const XmlNode &element)
{
    CString netName;
    readAttrTextFromDOMNode(element, "net", netName);
    if (netName.IsEmpty())
        return 0;
    CBnfNet *net = FindOrAddNet(netName.c_str());
    // Named by the present count: with 12 padstacks on the board the new one is "12". Digits
    // contain no underscore, which ReadLayerPad requires before it makes a via.
    CBnfPadstack *padstack = m_board->AddPadstack(std::to_string(m_board->m_padstacks.GetCount()).c_str());
    ++m_padstacksMade; // a number: no pin key has that name
    auto children = Children(element, nullptr);
    if (children.empty()) {
        Log().Print(LogLog, "ReadPadStack->get_childNodes net %s returns not any item", netName.c_str());
        return 1;
    }
    int result = 1;
    for (auto &[name, child] : children) {
        if (name == "layerpad") {
            CString layerRef;
            readAttrTextFromDOMNode(child, "layerRef", layerRef);
            // A layerpad without a layer ends the stack with 0 and leaves the children after it
            // unread, whereas a ReadLayerPad that fails is logged and followed by the next child.
            if (layerRef.IsEmpty())
                return 0;
            FindOrAddLayer(layerRef.c_str());
            if ((result = ReadLayerPad(child, *net, *padstack)) != 1)
                Log().Print(LogError, "ReadLayerPad function failed");
        } else if (name == "layerhole") {
            if ((result = ReadLayerHole(child)) != 1)
                Log().Print(LogError, "ReadLayerHole function failed");
        } else {
            Log().Print(LogWarning, "ReadPadStack unknown keyword: %s", name.c_str());
        }
    }
    return result;
}

} // namespace ipc2581
