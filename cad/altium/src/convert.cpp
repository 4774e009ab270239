// Converters of the sheet's objects: drawing primitives, texts with parameter substitution, templates,
// components with their pins and attributes, the definitions of ports, power objects and cross-sheet
// connectors, and the rename from the compiled view.
#include "pendrak.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace Pendrak {

namespace {


// A full turn in radians; angles in degrees are divided by 360 and multiplied by it.
constexpr double kPi2 = 6.283185307179586;

// A point of the object's vertex list (1-based).
bool Vertex(const Dxp::ObjectPtr &object, int64_t i, double &x, double &y)
{
    // When there is no such point, x and y keep the values they had, so callers initialise them
    // first.
    Dxp::ObjectPtr point = AskObject(object, "Vertex", {Dxp::Value(i)});
    if (!point)
        return false;
    x = Num(point, "X");
    y = Num(point, "Y");
    return true;
}

// Builds an open line from the object's vertices. A vertex that cannot be fetched is skipped, and
// a count of 0 gives a line without points. The caller receives the new object and decides on
// closing, style and width.
Xnf::CPoly *Polyline(const Dxp::ObjectPtr &object)
{
    auto *poly = new Xnf::CPoly;
    const int64_t count = Int(object, "VertexCount");
    for (int64_t i = 1; i <= count; ++i) {
        double x = 0, y = 0;
        if (Vertex(object, i, x, y))
            poly->AddPoint(x, y);
    }
    return poly;
}

// Builds the arc around the origin, passing start point, centre and end point; the caller moves it
// into place. With r = 100, 0 to 90 degrees runs from (100, 0) to (0, 100).
Xnf::CDrawing *Arc(double r, double startDegrees, double endDegrees)
{
    const double a = startDegrees / 360.0 * kPi2, b = endDegrees / 360.0 * kPi2;
    return Xnf::ArcToDrawing(r * std::cos(a), r * std::sin(a), 0.0, 0.0, r * std::cos(b), r * std::sin(b), false);
}

} // namespace

// The value is an index from 0 to 3, not a width: 2 gives 100000. Any other value leaves the
// drawing's width as it was.
void ApplyLineWidth(Xnf::CDrawing &drawing, int64_t value)
{
    static const double widths[] = {1.0, 50000.0, 100000.0, 500000.0};
    if (value >= 0 && value <= 3)
        drawing.SetWidth(widths[value]);
}

// Takes the same index as ApplyLineWidth but maps it to broader lines: 1 gives 400000 here and
// 50000 there.
void ApplyBusWidth(Xnf::CDrawing &drawing, int64_t value)
{
    static const double widths[] = {200000.0, 400000.0, 800000.0, 1000000.0};
    if (value >= 0 && value <= 3)
        drawing.SetWidth(widths[value]);
}

// Values outside 0 to 2 leave the style the drawing already has.
void ApplyLineStyle(Xnf::CDrawing &drawing, int64_t value)
{
    static const uint32_t styles[] = {Xnf::eSOLIDLINE, Xnf::eDASHLINE, Xnf::eDOTLINE};
    if (value >= 0 && value <= 2)
        drawing.SetLineStyle(styles[value]);
}

bool CReader::Font(int64_t id, FontInfo &info)
{
    // The font manager is fetched on first use and kept for later calls. A failed fetch leaves
    // m_fonts empty, so the next call tries again.
    if (!m_fonts)
        m_fonts = AskObject(m_server, "FontManager");
    if (!m_fonts) {
        Print(Xnf::LogFatal, "Error while retrieving fontmanager");
        return false;
    }
    Dxp::ObjectPtr font = AskObject(m_fonts, "Font", {Dxp::Value(id)});
    // Clears what the caller's structure held, since the flags below are written only when set.
    info = FontInfo();
    info.size = Int(font, "Size");
    info.rotation = Num(font, "Rotation");
    if (Flag(font, "StrikeOut"))
        info.font = Xnf::eFT_STRIKEOUT;
    if (Flag(font, "Underline"))
        info.font = Xnf::eFT_UNDERLINE;
    return true;
}

// Compares names without regard to case and returns the value of the first match. An empty result
// means either no such parameter or one with an empty value; ConvertText treats both as not found.
std::string CReader::ParameterText(const Dxp::ObjectPtr &owner, const std::string &name)
{
    const int64_t count = Int(owner, "ParameterCount");
    for (int64_t i = 0; i < count; ++i) {
        Dxp::ObjectPtr parameter = AskObject(owner, "ParameterAt", {Dxp::Value(i)});
        if (parameter && strcasecmp(Str(parameter, "Name").c_str(), name.c_str()) == 0)
            return Str(parameter, "Value");
    }
    return {};
}

// Text frames (label false) and text labels; a text starting with '=' names a parameter whose value
// replaces it (labels: the document's first, then the project's; frames: the project's).
Xnf::CDrawing *CReader::ConvertText(const Dxp::ObjectPtr &object, const Dxp::ObjectPtr &document, bool label)
{
    FontInfo font;
    // The one way to get a null result; ConvertPrimitive turns it into its error code.
    if (!Font(Int(object, "FontId"), font))
        return nullptr;
    Xnf::CText *text = nullptr;
    const std::string content = Str(object, "Text");
    if (label) {
        // The font's rotation is just the fallback: an orientation from 0 to 3 replaces it with
        // quarter turns, so 3 gives 270 degrees.
        double angle = font.rotation;
        const int64_t orientation = Int(object, "Orientation");
        if (orientation >= 0 && orientation <= 3)
            angle = double(orientation) * 90.0;
        // Created at the origin and then moved, so that location and mirroring are both applied by
        // the one Transform call.
        text = new Xnf::CText(0.0, 0.0, font.Height(), angle, 0, 33, 0, content.c_str());
        text->Transform(Num(object, "LocationX"), Num(object, "LocationY"), 0.0, Flag(object, "Mirrored") ? 1 : 0, 1.0);
    } else {
        // A frame is placed directly, its y taken down from the corner by the font size: corner
        // 1000 and size 10 give 990.
        text = new Xnf::CText(Num(object, "LocationX"), Num(object, "CornerY") - double(font.size), font.Height(),
                              font.rotation, 0, 33, font.font, content.c_str());
    }
    if (!content.empty() && content[0] == '=') {
        const std::string name = content.substr(1);
        std::string value;
        if (label && document)
            value = ParameterText(document, name);
        // Also reached when the document does have the parameter but its value is empty.
        if (value.empty())
            value = ParameterText(m_project, name);
        // A name found nowhere leaves the text empty: "=Title" does not appear on the sheet as
        // such.
        text->m_text = value.c_str();
    }
    return text;
}

// Converts one object and adds the result to graphic. The code is the object kind less 4. Returns
// 0 on success and also for codes it does not handle, which lets callers pass kinds without
// sorting them first; returns 1 when the object is missing or its font cannot be had.
int CReader::ConvertPrimitive(Xnf::CGraphic &graphic, const Dxp::ObjectPtr &object, const Dxp::ObjectPtr &document,
                              int64_t code)
{
    // Besides holding the messages, this table decides which codes are handled at all: the switch
    // below is not reached for a code that is absent here. A new kind needs an entry here and a
    // case there, or a null drawing would reach graphic.Add.
    static const struct {
        int64_t code;
        const char *missing;
    } kCodes[] = {
        {0, "Error while retrieving Rectangle"},   {1, "Error while retrieving eline"},
        {3, "Error while retrieving eBusEntry"},   {4, "Error while retrieving Arc"},
        {5, "Error while retrieving sheet Elliptical Arc"}, {6, "Error while retrieving Rounded rectangle"},
        {8, "Error while retrieving Pie"},         {9, "Error while retrieving  Textframe"},
        {11, "Error while retrieving Ellipse"},    {13, "Error while retrieving Polygon"},
        {14, "Error while retrieving Polyline"},   {17, "Error while retrieving Bezier"},
        {18, "Error while retrieving  Label"},     {52, "Error while retrieving SignalHarness"},
    };
    const char *missing = nullptr;
    for (const auto &entry : kCodes)
        if (entry.code == code)
            missing = entry.missing;
    if (!missing)
        return 0;
    // Checked after the table lookup, so a missing object is an error just for the kinds that
    // would be drawn.
    if (!object) {
        Print(Xnf::LogFatal, "%s", missing);
        return 1;
    }
    const double x = Num(object, "LocationX"), y = Num(object, "LocationY");
    const int64_t width = Int(object, "LineWidth");
    Xnf::CDrawing *drawing = nullptr;
    switch (code) {
    case 0:
    case 6: {
        const double x2 = Num(object, "CornerX"), y2 = Num(object, "CornerY");
        // CRect takes centre and size, while the object gives two corners. Corners (10, 20) and
        // (30, 60) become centre (20, 40), 20 wide and 40 high; fabs makes the order of the
        // corners irrelevant.
        drawing = new Xnf::CRect((x + x2) * 0.5, (y + y2) * 0.5, std::fabs(x2 - x), std::fabs(y2 - y), 0.0);
        ApplyLineWidth(*drawing, width);
        break;
    }
    case 1:
    case 3: {
        auto *poly = new Xnf::CPoly;
        poly->AddPoint(x, y);
        poly->AddPoint(Num(object, "CornerX"), Num(object, "CornerY"));
        // Only the plain line has a style and round caps; a bus entry takes just the width.
        if (code == 1) {
            poly->SetCapStyle(Xnf::eROUNDCAP);
            ApplyLineStyle(*poly, Int(object, "LineStyle"));
        }
        ApplyLineWidth(*poly, width);
        drawing = poly;
        break;
    }
    case 4:
    case 5:
    case 8: {
        int64_t r = Int(object, "Radius");
        // An elliptical arc is drawn as a circular one with the mean of its two radii, in whole
        // numbers: 100 and 51 give 75.
        if (code == 5)
            r = (r + Int(object, "SecondaryRadius")) / 2;
        const double a = Ask(object, "StartAngle").ToDouble(), b = Ask(object, "EndAngle").ToDouble();
        Xnf::CDrawing *arc = Arc(double(r), a, b);
        ApplyLineWidth(*arc, width);
        arc->SetCapStyle(Xnf::eROUNDCAP);
        // A pie is the arc plus one line from its start through the centre to its end, joined in a
        // shape. The line's end points use the same formula as Arc, so they meet the arc.
        if (code == 8) {
            auto *shape = new Xnf::CShape;
            shape->m_outlines.Add(arc);
            auto *sides = new Xnf::CPoly;
            const double ra = a / 360.0 * kPi2, rb = b / 360.0 * kPi2;
            sides->AddPoint(double(r) * std::cos(ra), double(r) * std::sin(ra));
            sides->AddPoint(0.0, 0.0);
            sides->AddPoint(double(r) * std::cos(rb), double(r) * std::sin(rb));
            sides->SetCapStyle(Xnf::eROUNDCAP);
            ApplyLineWidth(*sides, width);
            shape->m_outlines.Add(sides);
            arc = shape;
        }
        // Everything above was built around the origin; this one move takes the arc, or the whole
        // pie, to its location.
        arc->Transform(x, y, 0.0, 0, 1.0);
        drawing = arc;
        break;
    }
    case 9:
    case 18:
        drawing = ConvertText(object, document, code == 18);
        if (!drawing)
            return 1;
        break;
    case 11: {
        const double rx = Num(object, "RadiusX"), ry = Num(object, "RadiusY");
        // The distance of the control points as a share of the radius, about 0.549. With both
        // radii 100, the first quarter runs from (100, 0) to (0, 100) with control points (100,
        // 54.9) and (54.9, 100).
        const double k = std::sin(1.5707963249999999) *
                         (std::sqrt(4.0 + 3.0 * std::pow(std::tan(0.7853981624999999), 2)) - 1.0) / 3.0;
        auto *bezier = new Xnf::CBezier;
        // Four quarters, each starting where the one before it ended, so the outline closes at
        // (rx, 0). They are centred on the origin until Transform moves them.
        bezier->AddCurve({rx, 0}, {rx, k * ry}, {k * rx, ry}, {0, ry});
        bezier->AddCurve({0, ry}, {-k * rx, ry}, {-rx, k * ry}, {-rx, 0});
        bezier->AddCurve({-rx, 0}, {-rx, -k * ry}, {-k * rx, -ry}, {0, -ry});
        bezier->AddCurve({0, -ry}, {k * rx, -ry}, {rx, -k * ry}, {rx, 0});
        ApplyLineWidth(*bezier, width);
        bezier->Transform(x, y, 0.0, 0, 1.0);
        drawing = bezier;
        break;
    }
    case 13:
    case 14:
    case 52: {
        Xnf::CPoly *poly = Polyline(object);
        // A polygon is closed and gets no line style; the two open kinds take theirs from the
        // object.
        if (code == 13)
            poly->Close();
        else
            ApplyLineStyle(*poly, Int(object, "LineStyle"));
        ApplyLineWidth(*poly, width);
        poly->SetCapStyle(Xnf::eROUNDCAP);
        if (code == 52) {
            // A signal harness is kept for the nets step and not drawn on the sheet.
            poly->SetLineStyle(Xnf::eDASHDOTLINE);
            // Replaces the width that ApplyLineWidth may have set above, so the order matters.
            poly->SetWidth(400000.0);
            // The line now belongs to the record in m_wires. The return that follows keeps it from
            // also being added to graphic.
            Keep(m_wires, Str(object, "UniqueId"), PolyRecord{std::unique_ptr<Xnf::CPoly>(poly), true});
            return 0;
        }
        drawing = poly;
        break;
    }
    case 17: {
        auto *bezier = new Xnf::CBezier;
        const int64_t count = Int(object, "VertexCount");
        Xnf::CPoint start{}, c1{}, c2{}, end{};
        Vertex(object, 1, start.x, start.y);
        // Vertex 1 starts the first curve and each further three are two control points and an
        // end. Seven vertices give two curves, at i = 2 and i = 5; leftover vertices that do not
        // fill a group are ignored.
        for (int64_t i = 2; i + 2 <= count; i += 3) {
            Vertex(object, i, c1.x, c1.y);
            Vertex(object, i + 1, c2.x, c2.y);
            Vertex(object, i + 2, end.x, end.y);
            bezier->AddCurve(start, c1, c2, end);
            // The end of one curve is the start of the next, so the pieces join up.
            start = end;
        }
        ApplyLineWidth(*bezier, width);
        bezier->SetCapStyle(Xnf::eROUNDCAP);
        drawing = bezier;
        break;
    }
    }
    graphic.Add(drawing);
    return 0;
}

// Draws the template's children into the sheet's border and stops at the first one that fails.
// Children converted before that stay in the border. Once created, the iterator is given back on
// every way out.
int CReader::ReadTemplate(const Dxp::ObjectPtr &templ, Xnf::CSheet &sheet, const Dxp::ObjectPtr &document)
{
    Dxp::ObjectPtr iterator = AskObject(templ, "CreateIterator");
    if (!iterator) {
        Print(Xnf::LogFatal, "Error while retrieving Template iterator");
        return 1;
    }
    iterator->Call("Configure", {Dxp::Value(0)});
    Dxp::ObjectPtr child = AskObject(iterator, "First");
    // A template without any object counts as an error, not as an empty border.
    if (!child) {
        Print(Xnf::LogFatal, "Error while retrieving first object from Template iterator");
        templ->Call("DestroyIterator", {Dxp::Value(iterator)});
        return 1;
    }
    int result = 0;
    for (; child && !result; child = AskObject(iterator, "Next")) {
        const int64_t kind = Int(child, "ObjectKind");
        // Maps kinds 4 to 56 to codes 0 to 52, the span of ConvertPrimitive's table. Kinds within
        // the span that the table lacks are passed over without an error.
        if (kind >= 4 && kind <= 56)
            result = ConvertPrimitive(sheet.m_border, child, document, kind - 4);
    }
    templ->Call("DestroyIterator", {Dxp::Value(iterator)});
    return result;
}

// ---- components ----

int CReader::ReadDesignator(Xnf::CAttributeList &attributes, const Dxp::ObjectPtr &designator)
{
    FontInfo font;
    // A font failure is the only error; nothing has been appended at that point.
    if (!Font(Int(designator, "FontId"), font))
        return 1;
    const std::string text = Str(designator, "Text");
    // The hidden flag becomes the display value, 0 for hidden and 3 for shown.
    attributes.Append(new Xnf::CAttribute(Num(designator, "LocationX"), Num(designator, "LocationY"), font.Height(),
                                          font.rotation, 0, 33, 0, Xnf::eATTR_ID, Flag(designator, "Hidden") ? 0 : 3,
                                          "ID", text.c_str()));
    return 0;
}

int CReader::ReadParameter(Xnf::CAttributeList &attributes, const Dxp::ObjectPtr &parameter)
{
    FontInfo font;
    if (!Font(Int(parameter, "FontId"), font))
        return 1;
    const std::string name = Str(parameter, "Name"), text = Str(parameter, "Text");
    int32_t display = Flag(parameter, "Hidden") ? 0 : 3;
    // Of all parameters just the comment can be visible; the others get 0 whatever their Hidden
    // flag says.
    if (strcasecmp(name.c_str(), "comment") != 0)
        display = 0;
    // An empty Comment stays a plain attribute, so it does not become the symbol's device.
    const int32_t kind = name == "Comment" && !text.empty() ? Xnf::eATTR_DEVICE : Xnf::eATTR_PLAIN;
    attributes.Append(new Xnf::CAttribute(Num(parameter, "LocationX"), Num(parameter, "LocationY"), font.Height(),
                                          font.rotation, 0, 33, 0, kind, display, "COMMENT", text.c_str()));
    return 0;
}

// Adds the pin to the placed symbol and, if it is new there, to the shared definition. Both
// entries carry the pin's UniqueId as their name, which is what ties them together. Masked pins
// are left out of both.
int CReader::ReadPin(const Dxp::ObjectPtr &pin, Xnf::CSymbol &symbol, Xnf::CSymbolDef &definition)
{
    if (Flag(pin, "Masked"))
        return 0;
    const std::string name = Str(pin, "UniqueId");
    const int64_t x = Int(pin, "LocationX"), y = Int(pin, "LocationY");
    const int64_t o = Int(pin, "Orientation"), d = Int(pin, "Length");
    // The far end of the pin line and the middle of it, by orientation.
    int64_t ex = x, ey = y, mx = x, my = y;
    // Orientation counts quarter turns from the positive x axis. With x = 100 and length 30,
    // orientation 0 ends at 130 with its middle at 115, and orientation 2 ends at 70 with its
    // middle at 85. For other values both points stay on the pin's location.
    switch (o) {
    case 0: ex = x + d; mx = (2 * x + d) / 2; break;
    case 1: ey = y + d; my = (2 * y + d) / 2; break;
    case 2: ex = x - d; mx = (2 * x - d) / 2; break;
    case 3: ey = y - d; my = (2 * y - d) / 2; break;
    default: break;
    }
    // Several components can share the definition, so a pin that an earlier one added is not drawn
    // again.
    if (!definition.m_pins.FindByName(name.c_str())) {
        auto *pinDef = new Xnf::CPinDef(name.c_str());
        auto *line = new Xnf::CPoly;
        line->AddPoint(double(x), double(y));
        line->AddPoint(double(ex), double(ey));
        line->SetCapStyle(Xnf::eROUNDCAP);
        ApplyLineWidth(*line, Int(pin, "LineWidth"));
        pinDef->m_graphic.Add(line);
        definition.m_pins.Append(pinDef);
    }
    Xnf::CSymbolPin *symbolPin = new Xnf::CSymbolPin(name.c_str());
    const std::string designator = Str(pin, "Designator"), pinName = Str(pin, "Name");
    // Starts without size or position; these are filled in only if the designator is shown. It
    // then sits at the middle of the pin line, turned by 90 degrees on vertical pins.
    auto *id = new Xnf::CAttribute(0, 0, 0, 0, 0, 33, 0, Xnf::eATTR_ID, -1, "ID", designator.c_str());
    if (Flag(pin, "ShowDesignator")) {
        id->m_display = 3;
        id->SetHeight(600000.0);
        id->SetX(double(mx));
        id->SetY(double(my));
        id->SetAngle((o == 1 || o == 3) ? 90.0 : 0.0);
    }
    auto *label = new Xnf::CAttribute(0, 0, 0, 0, 0, 33, 0, Xnf::eATTR_PINNAME, -1, "PINNAME", pinName.c_str());
    if (Flag(pin, "ShowName")) {
        // By orientation: x offset, y offset and angle. The name stands 500000 to the left of the
        // direction in which the pin line runs: a pin at (0, 0) with orientation 1 runs upwards
        // and has its name at (-500000, 0), turned by 270.
        static const double offsets[4][3] = {{0, 500000, 180}, {-500000, 0, 270}, {0, -500000, 0}, {500000, 0, 90}};
        label->m_display = 3;
        label->SetHeight(600000.0);
        // Guards the table index; with another orientation the label keeps its initial position.
        if (o >= 0 && o <= 3) {
            label->SetX(double(x) + offsets[o][0]);
            label->SetY(double(y) + offsets[o][1]);
            label->SetAngle(offsets[o][2]);
        }
    }
    symbolPin->Attributes().Append(id);
    symbolPin->Attributes().Append(label);
    // Happens for each symbol, also when the definition already had the pin.
    symbol.m_pins.Append(symbolPin);
    return 0;
}

// Places one component on the sheet in two passes over its children: the first finds the
// designator, the second reads drawings, parameters and pins. The symbol definition is created
// here if no earlier component brought it. Returns 1 on the first failure, with what was added so
// far left in place.
int CReader::ReadComponent(const Dxp::ObjectPtr &component, Xnf::CSheet &sheet, const Dxp::ObjectPtr &document)
{
    // The key names the definition that components share; the UniqueId names this one symbol, and
    // RenameFromWorkspace later finds it by that name.
    const std::string key = Str(component, "DefinitionKey"), id = Str(component, "UniqueId");
    const std::string device = Str(component, "Device");
    if (Flag(component, "Masked"))
        return 0;
    Dxp::ObjectPtr iterator = AskObject(component, "CreateIterator");
    if (!iterator) {
        Print(Xnf::LogFatal, "Error while retrieving Component iterator");
        return 1;
    }
    iterator->Call("Filter", {Dxp::Value(25)});
    iterator->Call("Configure", {Dxp::Value(0)});
    Dxp::ObjectPtr designator = AskObject(iterator, "First");
    // Tested before anything is added, so a component without a designator leaves neither a symbol
    // nor a definition behind.
    if (!designator) {
        Print(Xnf::LogFatal, "Error while retrieving component designator");
        component->Call("DestroyIterator", {Dxp::Value(iterator)});
        return 1;
    }
    // Only the component that creates a definition draws it: a second component of the same key
    // would otherwise add its drawings to the shared definition once more.
    Xnf::CSymbolDef *definition = nullptr;
    bool draws = false;
    if (!m_file.m_symbolDefs.FindByName(key.c_str())) {
        definition = m_file.AddSymbolDef(key.c_str());
        // A component that names no device uses the definition key in its place.
        definition->m_attributes.Append(new Xnf::CAttribute(0, 0, 0, 0, 0, 1, 0, Xnf::eATTR_DEVICE, 0, "DEVICE",
                                                            device.empty() ? key.c_str() : device.c_str()));
        draws = true;
    }
    auto *symbol = new Xnf::CSymbol(id.c_str(), key.c_str());
    sheet.m_symbols.Append(symbol);
    int result = ReadDesignator(symbol->m_attributes, designator);
    // Given back before the result is looked at, so a failed designator does not leave the
    // iterator open.
    component->Call("DestroyIterator", {Dxp::Value(iterator)});
    if (result)
        return result;

    // A second iterator, this time without the filter for kind 25, so that the other children are
    // seen too.
    iterator = AskObject(component, "CreateIterator");
    if (!iterator) {
        Print(Xnf::LogFatal, "Error while retrieving Component iterator");
        return 1;
    }
    iterator->Call("Configure");
    iterator->Call("Configure", {Dxp::Value(0)});
    Dxp::ObjectPtr child = AskObject(iterator, "First");
    if (!child) {
        Print(Xnf::LogFatal, "Error while retrieving first object from Component iterator");
        component->Call("DestroyIterator", {Dxp::Value(iterator)});
        return 1;
    }
    for (; child && !result; child = AskObject(iterator, "Next")) {
        const int64_t kind = Int(child, "ObjectKind");
        switch (kind) {
        // The kinds that may be part of a symbol's drawing. Bus entries (7) and signal harnesses
        // (56), which ConvertPrimitive also knows, are not among them and fall to the default.
        case 4: case 5: case 8: case 9: case 10: case 12: case 13: case 15: case 17: case 18: case 21: case 22:
            if (definition && draws)
                result = ConvertPrimitive(definition->m_graphic, child, document, kind - 4);
            break;
        case 25:
            // The first pass has already added the designator as the ID attribute; the check
            // prevents a second one.
            if (!FirstOfKind(symbol->m_attributes, Xnf::eATTR_ID))
                result = ReadDesignator(symbol->m_attributes, child);
            break;
        case 27:
            result = ReadParameter(symbol->m_attributes, child);
            break;
        case 37:
            // Empty when another component created the definition, so it is looked up at the first
            // pin. Setting it here does not start any drawing, because draws is still false.
            if (!definition)
                definition = m_file.m_symbolDefs.FindByName(key.c_str());
            if (!definition) {
                Print(Xnf::LogFatal, "Error while retrieving TSymbol");
                result = 1;
                break;
            }
            result = ReadPin(child, *symbol, *definition);
            break;
        default:
            break;
        }
    }
    component->Call("DestroyIterator", {Dxp::Value(iterator)});
    return result;
}

// Overwrites the designators read from the sheet with those of the compiled view and completes the
// symbols of components with several parts. It finds symbols by UniqueId, so ReadComponent must
// have placed them first. A symbol that is not on the sheet ends the run with 1; changes made up
// to then remain.
int CReader::RenameFromWorkspace(const Dxp::ObjectPtr &view, Xnf::CSheet &sheet)
{
    const int64_t count = Int(view, "ComponentCount");
    for (int64_t i = 0; i < count; ++i) {
        Dxp::ObjectPtr component = AskObject(view, "Component", {Dxp::Value(i)});
        if (!component) {
            Print(Xnf::LogFatal, "Error while retrieving component");
            return 1;
        }
        if (Flag(component, "Skip"))
            continue;
        const std::string designator = Str(component, "Designator");
        Xnf::CSymbol *symbol = sheet.m_symbols.FindByName(Str(component, "UniqueId").c_str());
        if (!symbol) {
            Print(Xnf::LogFatal, "Error while retrieving Sheet Symbol");
            return 1;
        }
        // A symbol without an ID attribute is reported, but unlike the errors above it does not
        // end the run.
        if (Xnf::CAttribute *id = FirstOfKind(symbol->m_attributes, Xnf::eATTR_ID))
            id->m_value = designator.c_str();
        else
            Print(Xnf::LogError, "Error while retrieving sheet symbol ID attribute");
        const int64_t parts = Int(component, "PartCount");
        // Without parts the new designator was all there was to do.
        if (parts <= 0)
            continue;
        // The pins of the whole component, gathered once; the pins of each part are later checked
        // against this list.
        std::vector<std::string> pinIds;
        const int64_t pins = Int(component, "PinCount");
        for (int64_t j = 0; j < pins; ++j) {
            Dxp::ObjectPtr pin = AskObject(component, "Pin", {Dxp::Value(j)});
            if (!pin) {
                Print(Xnf::LogFatal, "Error while retrieving component pin");
                return 1;
            }
            pinIds.push_back(Str(pin, "UniqueId"));
        }
        std::string mainPart;
        for (int64_t b = 0; b < parts; ++b) {
            Dxp::ObjectPtr part = AskObject(component, "Part", {Dxp::Value(b)});
            if (!part) {
                Print(Xnf::LogFatal, "Error while retrieving component subpart");
                return 1;
            }
            const std::string partId = Str(part, "UniqueId");
            Xnf::CSymbol *partSymbol = sheet.m_symbols.FindByName(partId.c_str());
            if (!partSymbol) {
                Print(Xnf::LogFatal, "Error while retrieving Sheet part symbol");
                return 1;
            }
            // The first part's id is kept for all that follow, and the first part refers to
            // itself: with parts A and B, both carry the address of A.
            if (b == 0)
                mainPart = partId;
            partSymbol->Properties().AddChild("Part0Address")->AddText(mainPart.c_str());
            if (Xnf::CAttribute *id = FirstOfKind(partSymbol->m_attributes, Xnf::eATTR_ID))
                id->m_value = designator.c_str();
            else
                Print(Xnf::LogError, "Error while retrieving sheet part symbol ID attribute");
            const int64_t parameters = Int(part, "ParameterCount");
            for (int64_t p = 0; p < parameters; ++p) {
                Dxp::ObjectPtr parameter = AskObject(part, "Parameter", {Dxp::Value(p)});
                if (!parameter) {
                    Print(Xnf::LogFatal, "Error while retrieving parameter subpart");
                    return 1;
                }
                const std::string value = Str(parameter, "Value");
                // Only a DeviceType with a value, in any spelling of upper and lower case, changes
                // the device.
                if (strcasecmp(Str(parameter, "Name").c_str(), "DeviceType") != 0 || value.empty())
                    continue;
                // The earlier device attribute is turned into a plain one before the new one is
                // appended behind it; otherwise a search for the first device would still find the
                // old value.
                if (Xnf::CAttribute *device = FirstOfKind(partSymbol->m_attributes, Xnf::eATTR_DEVICE))
                    device->m_kind = Xnf::eATTR_PLAIN;
                partSymbol->m_attributes.Append(new Xnf::CAttribute(0, 0, 0, 0, 0, 33, 0, Xnf::eATTR_DEVICE, -1,
                                                                    "DEVICE", value.c_str()));
            }
            // Checks that the part's definition exists before any pins are added; the pins
            // themselves go to the symbol alone.
            if (!m_file.m_symbolDefs.FindByName(partSymbol->m_definition.c_str())) {
                Print(Xnf::LogFatal, "Error while retrieving TSymbol");
                return 1;
            }
            const int64_t partPins = Int(part, "PinCount");
            for (int64_t j = 0; j < partPins; ++j) {
                Dxp::ObjectPtr pin = AskObject(part, "Pin", {Dxp::Value(j)});
                if (!pin) {
                    Print(Xnf::LogFatal, "Error while retrieving component pin");
                    return 1;
                }
                const std::string pinId = Str(pin, "UniqueId");
                // A pin the part's schematic drew already is not added a second time.
                if (!Flag(pin, "Flag") || std::find(pinIds.begin(), pinIds.end(), pinId) == pinIds.end() ||
                    partSymbol->m_pins.FindByName(pinId.c_str()))
                    continue;
                // Reached by flagged pins that belong to the component and that the symbol does
                // not have yet. Like the hidden texts in ReadPin, their attributes get display -1
                // and no position.
                Xnf::CSymbolPin *symbolPin = partSymbol->AddPin(pinId.c_str());
                symbolPin->Attributes().Append(new Xnf::CAttribute(0, 0, 0, 0, 0, 33, 0, Xnf::eATTR_ID, -1, "ID",
                                                                   Str(pin, "Designator").c_str()));
                symbolPin->Attributes().Append(new Xnf::CAttribute(0, 0, 0, 0, 0, 33, 0, Xnf::eATTR_PINNAME, -1,
                                                                   "PINNAME", Str(pin, "Name").c_str()));
            }
        }
    }
    return 0;
}

// ---- ports, power objects, cross-sheet connectors ----

namespace {

// Creates a solid line with round caps. Points are counted in units from (x, y): with unit 100000
// and origin 0, the point (3, 4) becomes (300000, 400000). The readers below pass an empty list
// and add their points afterwards, when the shape is known.
Xnf::CPoly *RoundPoly(double width, std::initializer_list<std::pair<double, double>> points, double x = 0, double y = 0,
                      double unit = 1.0)
{
    auto *poly = new Xnf::CPoly(Xnf::eSOLIDLINE, width);
    poly->SetCapStyle(Xnf::eROUNDCAP);
    for (const auto &point : points)
        poly->AddPoint(x + point.first * unit, y + point.second * unit);
    return poly;
}

// The text height is fixed at 600000, the same as for shown pin texts.
Xnf::CText *Label(double x, double y, const std::string &text, double angle = 0.0)
{
    return new Xnf::CText(x, y, 600000.0, angle, 0, 33, 0, text.c_str());
}

} // namespace

// Turns a port into a symbol definition of its own, named by the port's UniqueId. A masked port,
// or one whose definition exists already, is left alone and counts as success, so reading the same
// port twice adds nothing.
int CReader::ReadPort(const Dxp::ObjectPtr &port)
{
    if (!port)
        return 1;
    const std::string id = Str(port, "UniqueId");
    if (Flag(port, "Masked") || m_file.m_symbolDefs.FindByName(id.c_str()))
        return 0;
    Xnf::CSymbolDef *definition = m_file.AddSymbolDef(id.c_str());
    const double x = Num(port, "LocationX"), y = Num(port, "LocationY");
    const double x1 = Num(port, "X1"), y1 = Num(port, "Y1"), x2 = Num(port, "X2"), y2 = Num(port, "Y2");
    // Where the slanted ends begin, as far in from the tip as the location lies above y1. With x =
    // 0, y = 50, y1 = 0 and x2 = 300, p is 50 and q is 250, which gives 45-degree edges.
    const double p = x + (y - y1), q = x2 + y1 - y;
    const int64_t s = Int(port, "Style"), d = Int(port, "Direction");
    auto *outline = RoundPoly(0.0, {});
    const std::string name = Str(port, "Name");
    Xnf::CText *text = Label(p, y1, name);
    // Completes the outline and closes it, so one call must supply all of its points.
    const auto add = [outline](std::initializer_list<std::pair<double, double>> points) {
        for (const auto &point : points)
            outline->AddPoint(point.first, point.second);
        outline->Close();
    };
    // Flat on the left and pointed on the right. With the numbers above, x1 = 0 and y2 = 100: (0,
    // 0), (0, 100), (250, 100), (300, 50), (250, 0).
    const auto shapeA = [&] { add({{x1, y1}, {x1, y2}, {q, y2}, {x2, y}, {q, y1}}); };
    const auto shapeB = [&] { add({{x, y}, {p, y2}, {q, y2}, {x2, y}, {p, y1}}); };
    // Style and direction together choose the outline. The first two branches cover style 0 in
    // directions 0 and 1, which are a plain box and a box pointed on the left. A pair that no
    // branch matches leaves the outline without points, while the name is still added.
    if (s == 0 && d == 0)
        add({{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}});
    else if (s == 0 && d == 1)
        add({{x, y}, {p, y2}, {x2, y2}, {x2, y1}, {p, y1}});
    else if ((s <= 2 && s >= 0 && d == 2) || ((s == 1 || s == 2) && (d == 0 || d == 1)) || (s == 3 && (d == 1 || d == 2)))
        shapeA();
    else if ((s >= 0 && s <= 2 && d == 3) || (s == 3 && (d == 0 || d == 3)))
        shapeB();
    else if (s >= 4 && s <= 7) {
        // Upright ports: r and t are where the slants end, measured along y. With x1 = 0, x = 50,
        // y = 0 and y2 = 300, r is 50 and t is 250.
        const double r = y + x - x1, t = y2 + x1 - x;
        if (d >= 0 && d <= 2)
            add({{x, y}, {x1, r}, {x1, y2}, {x2, y2}, {x2, r}});
        else if (d == 3)
            add({{x, y}, {x1, r}, {x1, t}, {x, y2}, {x2, t}, {x2, r}});
        // Replaces the position chosen for lying ports and turns the name to run along the upright
        // body.
        text->m_x = x2;
        text->m_y = r;
        text->m_angle = 90.0;
    }
    definition->m_graphic.Add(outline);
    definition->m_graphic.Add(text);
    return 0;
}

// Gives a connector its own definition, made of two arrowheads and its text. As with ports, the
// UniqueId is the name, and a masked or already known connector is skipped.
int CReader::ReadCrossSheetConnector(const Dxp::ObjectPtr &connector)
{
    if (!connector)
        return 1;
    const std::string id = Str(connector, "UniqueId");
    if (Flag(connector, "Masked") || m_file.m_symbolDefs.FindByName(id.c_str()))
        return 0;
    Xnf::CSymbolDef *definition = m_file.AddSymbolDef(id.c_str());
    const double x = Num(connector, "LocationX"), y = Num(connector, "LocationY");
    const int64_t o = Int(connector, "Orientation"), c = Int(connector, "Style");
    using P = std::vector<std::pair<double, double>>;
    // Points and text position are counted in units of 100000 from the connector's location.
    struct Drawing {
        P first, second;
        double tx, ty;
    };
    // Indexed by orientation, then style; the two styles point their arrowheads in opposite
    // directions. Each head is one line that returns to its tip: (1, 0), (3, 4), (1, 0), (3, -4).
    static const Drawing kDrawings[4][2] = {
        {{{{0, 0}, {1, 0}, {3, 4}, {1, 0}, {3, -4}}, {{5, 0}, {7, 4}, {5, 0}, {7, -4}}, 9, -4},
         {{{0, 0}, {4, 0}, {2, 4}, {4, 0}, {2, -4}}, {{6, 0}, {4, 4}, {6, 0}, {4, -4}}, 7, -4}},
        {{{{0, 0}, {0, 1}, {-4, 3}, {0, 1}, {4, 3}}, {{0, 5}, {-4, 7}, {0, 5}, {4, 7}}, -10, 9},
         {{{0, 0}, {0, 4}, {-4, 2}, {0, 4}, {4, 2}}, {{0, 6}, {-4, 4}, {0, 6}, {4, 4}}, -10, 9}},
        {{{{0, 0}, {-1, 0}, {-3, 4}, {-1, 0}, {-3, -4}}, {{-5, 0}, {-7, 4}, {-5, 0}, {-7, -4}}, -15, -11},
         {{{0, 0}, {-4, 0}, {-2, 4}, {-4, 0}, {-2, -4}}, {{-6, 0}, {-4, 4}, {-6, 0}, {-4, -4}}, -15, -11}},
        {{{{0, 0}, {0, -1}, {-4, -3}, {0, -1}, {4, -3}}, {{0, -5}, {-4, -7}, {0, -5}, {4, -7}}, -10, -15},
         {{{0, 0}, {0, -4}, {-4, -2}, {0, -4}, {4, -2}}, {{0, -6}, {-4, -4}, {0, -6}, {4, -4}}, -10, -15}},
    };
    auto *first = RoundPoly(50000.0, {});
    auto *second = RoundPoly(50000.0, {});
    double tx = 0, ty = 0;
    // Guards both table indexes; for other values the two lines stay without points.
    if (o >= 0 && o <= 3 && (c == 0 || c == 1)) {
        const Drawing &drawing = kDrawings[o][c];
        for (const auto &point : drawing.first)
            first->AddPoint(x + point.first * 100000.0, y + point.second * 100000.0);
        for (const auto &point : drawing.second)
            second->AddPoint(x + point.first * 100000.0, y + point.second * 100000.0);
        // For orientation 0 and style 0 at location (0, 0) the text lands at (900000, -400000).
        tx = x + drawing.tx * 100000.0;
        ty = y + drawing.ty * 100000.0;
    }
    definition->m_graphic.Add(first);
    definition->m_graphic.Add(second);
    definition->m_graphic.Add(Label(tx, ty, Str(connector, "Text")));
    return 0;
}

// Draws a power object as a stem that ends in a bar or a circle, with its text beyond. The
// definition is named and skipped by the same rules as in ReadPort.
int CReader::ReadPowerObject(const Dxp::ObjectPtr &power)
{
    if (!power)
        return 1;
    const std::string id = Str(power, "UniqueId");
    if (Flag(power, "Masked") || m_file.m_symbolDefs.FindByName(id.c_str()))
        return 0;
    Xnf::CSymbolDef *definition = m_file.AddSymbolDef(id.c_str());
    const double x = Num(power, "LocationX"), y = Num(power, "LocationY");
    const int64_t o = Int(power, "Orientation"), s = Int(power, "Style");
    struct Row {
        double sx, sy;           // stem end
        double bx, by;           // half bar
        double cx, cy;           // circle centre
        double tcx, tcy, tbx, tby; // text for circle styles and bar styles
    };
    // One row for each orientation, in units of 100000 from the object's location.
    static const Row kRows[4] = {
        {6, 0, 0, 3, 8, 0, 11, -4, 8, -4},
        {0, 6, -3, 0, 0, 8, -6, 11, -6, 8},
        {-6, 0, 0, 3, -8, 0, -10, -10, -10, -10},
        {0, -6, -3, 0, 0, -8, -6, -17, -6, -15},
    };
    const double u = 100000.0;
    auto *stem = RoundPoly(50000.0, {});
    double tx = 0, ty = 0;
    // Groups the styles by their end; a style in neither group leaves the stem without points and
    // creates no ring.
    const bool circle = s == 0 || s == 1 || s == 3, bar = s == 2 || s == 4 || s == 5 || s == 6;
    Xnf::CCircle *ring = nullptr;
    if (o >= 0 && o <= 3 && (circle || bar)) {
        const Row &row = kRows[o];
        stem->AddPoint(x, y);
        stem->AddPoint(x + row.sx * u, y + row.sy * u);
        if (bar) {
            // The bar belongs to the stem's line: out to one end, back to the stem, out to the
            // other. For orientation 0 at (0, 0) it runs between (600000, 300000) and (600000,
            // -300000).
            stem->AddPoint(x + (row.sx + row.bx) * u, y + (row.sy + row.by) * u);
            stem->AddPoint(x + row.sx * u, y + row.sy * u);
            stem->AddPoint(x + (row.sx - row.bx) * u, y + (row.sy - row.by) * u);
            tx = x + row.tbx * u;
            ty = y + row.tby * u;
        } else {
            // The centre lies two units beyond the end of the stem, 8 against 6 in orientation 0.
            ring = new Xnf::CCircle(x + row.cx * u, y + row.cy * u, 200000.0);
            ring->SetWidth(50000.0);
            tx = x + row.tcx * u;
            ty = y + row.tcy * u;
        }
    }
    definition->m_graphic.Add(stem);
    // The ring exists only for the circle styles.
    if (ring)
        definition->m_graphic.Add(ring);
    definition->m_graphic.Add(Label(tx, ty, Str(power, "Text")));
    return 0;
}

} // namespace Pendrak
