// Packages with their outlines, assembly drawings, pins and land patterns, the pads of layer sets,
// and the board profile.
#include <ipc2581/reader.h>

#include <memory>

namespace ipc2581 {

using namespace Xnf;

// Turns package elements into components with pins and graphics, and profile elements into a board
// outline shape. ReadPackage walks a package's children and hands each to a reader for its kind;
// the shapes land in graphics from NewGraphic, which the package or pin then refers to by graphic
// name. Package pins and land pattern pads meet in FindOrAddPin, so whichever comes first creates
// the pin, at 0,0 with an ID attribute, and the other adds to it. ReadPadGraphic also takes pads
// that belong to a layer, whose graphics are copied into that layer instead of being referenced.
CBnfPin *CIpc2581Reader::FindOrAddPin(CBnfComponent &package, const char *name, bool *created)
{
    if (created)
        *created = false;
    if (CBnfPin *pin = FindPin(package, name))
        return pin;
    CBnfPin *pin = CBnfComponent::AddPin(package.m_pins, name, "", 0.0, 0.0, 0.0);
    CBnfAttribute::AddTo(pin->m_attributes, 0, 0, 0, 0, 0, 0, 0, eATTR_ID, -1, "ID", name, 0, "");
    if (created)
        *created = true;
    return pin;
}

int CIpc2581Reader::ReadPackage(const XmlNode &element)
{
    CString packageName;
    readAttrTextFromDOMNode(element, "name", packageName);
    if (packageName.IsEmpty())
        return 0;
    // A name already known reuses its component, so a repeated package element adds graphics and
    // pins to the first one rather than making a second.
    CBnfComponent *package = FindPackage(packageName.c_str());
    if (!package) {
        package = new CBnfComponent(packageName.c_str(), m_board);
        m_packages.Append(package);
    }
    // Starts at 1 so that a package with no children, or only unknown ones, counts as read.
    // Afterwards it holds the outcome of the latest child handled: an outline giving 0 followed by
    // a pin giving 1 returns 1.
    int result = 1;
    for (auto &[name, child] : Children(element, "ReadPackage->get_childNodes returns not any item")) {
        if (name == "outline" || name == "assemblydrawing") {
            CGraphic *graphic = NewGraphic();
            result = name == "outline" ? ReadFigure_Contour(child, *graphic, 2)
                                       : ReadFigure_AssemblyDrawing(child, *graphic);
            if (result == 1)
                CBnfGraphicPart::AddTo(package->m_packageParts, graphic->m_name.c_str(), "comp_top", ePART_NORMAL);
        } else if (name == "pin") {
            // The number attribute takes precedence over name: number "1" with name "A" gives pin
            // "1". Land pattern pads look pins up by their pin attribute, so they reach this same
            // pin only if that text matches the key chosen here.
            CString pinName;
            readAttrTextFromDOMNode(child, "number", pinName);
            if (pinName.IsEmpty())
                readAttrTextFromDOMNode(child, "name", pinName);
            // A pin with neither attribute has no key to be stored under, and ends the package at
            // once; children already read stay attached.
            if (pinName.IsEmpty())
                return 0;
            result = ReadPinGraphics(child, *FindOrAddPin(*package, pinName.c_str()));
        } else if (name == "landpattern") {
            if ((result = ReadLandPattern(child, *package)) != 1)
                Log().Print(LogError, "ReadGraphic for a layer function failed");
            continue;
        } else {
            Log().Print(LogWarning, "ReadPackage unknown keyword: %s", name.c_str());
            continue;
        }
        if (result != 1)
            Log().Print(LogError, "ReadFigure_Contour for component footprint function failed");
    }
    return result;
}

int CIpc2581Reader::ReadFigure_AssemblyDrawing(const XmlNode &element, CGraphic &graphic)
{
    int result = 1;
    for (auto &[name, child] : Children(element, "ReadPackage->get_childNodes returns not any item")) {
        if (name == "outline") {
            if ((result = ReadFigure_Contour(child, graphic, 2)) != 1)
                Log().Print(LogError, "ReadFigure_Contour for component footprint function failed");
        } else {
            Log().Print(LogWarning, "ReadFigure_AssemblyDrawing unknown keyword: %s", name.c_str());
        }
    }
    return result;
}

// Reads the same element twice into two graphics, filling m_parts and m_secondParts. Each reading
// is attached on its own success, so a pin may keep one of them even when 0 is returned.
int CIpc2581Reader::ReadPinPads(const XmlNode &element, CBnfPin &pin, bool absolute)
{
    // Set on every call, so the latest reading decides: a pin read from the package and then from
    // a land pattern pad ends up true, in the reverse order false.
    pin.m_absolute = absolute;
    // The pin-local shape (location and xform ignored), then the shape as placed.
    CGraphic *local = NewGraphic();
    int localResult = readOneGraphic(element, local, 1);
    if (localResult == 1)
        CBnfGraphicPart::AddTo(pin.m_parts, local->m_name.c_str(), "comp_top", ePART_NORMAL);
    CGraphic *placed = NewGraphic();
    int placedResult = readOneGraphic(element, placed, 0);
    if (placedResult == 1)
        CBnfGraphicPart::AddTo(pin.m_secondParts, placed->m_name.c_str(), "comp_top", ePART_NORMAL);
    if (localResult != 1 || placedResult != 1) {
        Log().Print(LogFatal, "readOneGraphic function failed while reading Pin %s", pin.m_name.c_str());
        return 0;
    }
    return 1;
}

int CIpc2581Reader::ReadPinGraphics(const XmlNode &element, CBnfPin &pin)
{
    return ReadPinPads(element, pin, false);
}

int CIpc2581Reader::ReadPinPadGraphic(const XmlNode &element, CBnfPin &pin)
{
    return ReadPinPads(element, pin, true);
}

int CIpc2581Reader::ReadLandPattern(const XmlNode &element, CBnfComponent &package)
{
    for (auto &[name, child] : Children(element, nullptr)) {
        if (name == "pad") {
            // The null layer keeps these pads in the package alone. A pad result other than 1 ends
            // the loop, leaving earlier pads in place.
            if (ReadPadGraphic(child, &package, nullptr) != 1) {
                Log().Print(LogError, "ReadLandPattern > ReadGraphic for a layer function failed");
                return 1;
            }
        } else {
            Log().Print(LogWarning, "ReadLandPattern unknown keyword: %s", name.c_str());
        }
    }
    return 1;
}

// The destination depends on the arguments. With a pin name and a package, the pad goes to that
// pin; with a pin name but no package, to the layer; without a pin name, to the package's own
// parts, the layer, or both, whichever is given.
int CIpc2581Reader::ReadPadGraphic(const XmlNode &element, CBnfComponent *package, CBnfLayer *layer)
{
    CString pinName;
    readAttrTextFromDOMNode(element, "pin", pinName);
    if (!pinName.IsEmpty() && package) {
        bool created = false;
        CBnfPin *pin = FindOrAddPin(*package, pinName.c_str(), &created);
        if (created)
            pin->m_absolute = true;
        int result = ReadPinPadGraphic(element, *pin);
        if (result != 1)
            Log().Print(LogError, "Reading landpattern PadGraphic function failed");
        return result;
    }
    CGraphic *graphic = NewGraphic();
    int result = readOneGraphic(element, graphic, 0);
    // Reached with a pin name only when package is null, so there is no component to hold the pin
    // and just its drawing is kept.
    if (!pinName.IsEmpty()) {
        if (layer && graphic->GetCount() > 0)
            layer->m_graphic.AddCopies(graphic);
        return result;
    }
    if (result != 1) {
        Log().Print(LogError, "Reading landpattern PadGraphic function without pin ID failed");
        // Returns 1 although nothing was read, so one unreadable pad without a pin doesn't stop
        // ReadLandPattern from going on to the next.
        return 1;
    }
    if (package)
        CBnfGraphicPart::AddTo(package->m_packageParts, graphic->m_name.c_str(), "comp_top", ePART_NORMAL);
    // A set's pad without pin is drawn on the set's layer like the one with a pin.
    if (layer && graphic->GetCount() > 0)
        layer->m_graphic.AddCopies(graphic);
    return 1;
}

int CIpc2581Reader::ReadProfile(const XmlNode &element)
{
    auto children = Children(element, "ReadEcad->ReadProfile returns not any item");
    if (children.empty())
        return 1;
    CShape shape;
    for (auto &[name, child] : children) {
        if (name == "polygon" || name == "cutout") {
            // The unique_ptr frees the curve when reading fails and the loop continues; on success
            // release() hands the pointer to the outline or cutout list.
            auto curve = std::make_unique<CBezier>(eSOLIDLINE, 0.0);
            if (ReadFigure_Polygon(child, *curve) != 1) {
                Log().Print(LogError, "ReadFigure_Polygon function failed");
                continue;
            }
            (name == "cutout" ? shape.m_cutouts : shape.m_outlines).Add(curve.release());
        } else {
            Log().Print(LogWarning, "ReadProfile unknown keyword: %s", name.c_str());
        }
    }
    // Added once after the loop, so all outlines and cutouts share one shape and the cutouts stay
    // with the outlines they belong to.
    NewGraphic()->AddCopy(&shape);
    return 1;
}

} // namespace ipc2581
