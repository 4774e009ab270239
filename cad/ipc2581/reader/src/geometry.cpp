// The content section with its dictionaries, the reader of figure lists with their placements and
// primitive references, and the single figure readers.
#include <ipc2581/reader.h>

#include <strings.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace ipc2581 {

using namespace Xnf;

namespace {

// Line and fill together, so a figure is drawn with its edge as well as its inside. It is written
// over m_flags of a CRect as a whole, not or-ed in, and ShapeOutline later replaces it where a
// caller wants other flags.
constexpr uint32_t kFilled = eSOLIDLINE | eSOLIDFILL;
constexpr double kPi = 3.14159265358979323846;

// Compares without regard to case. An empty text, which is what a missing attribute reads as,
// counts as false; the clockwise tests further down go the other way and take a missing attribute
// as true.
bool IsTrue(const CString &text)
{
    return strcasecmp(text.c_str(), "true") == 0;
}

// A closed curve through the points.
CBezier *ClosedCurve(const std::initializer_list<CPoint> &points)
{
    // The curve is a bare heap object: each caller passes it straight to AddFigure, which hands it
    // to the graphic.
    auto *curve = new CBezier(kFilled, 0.0);
    for (const CPoint &point : points)
        curve->AddPoint(point);
    // Repeats the first point to close the outline, so the list must hold at least one point;
    // three corners give four points.
    curve->AddPoint(*points.begin());
    return curve;
}

// A closed curve through `count` points on the circle of the given radius, the first at `start` degrees.
CBezier *RegularPolygon(int count, double radius, double start)
{
    auto *curve = new CBezier(kFilled, 0.0);
    // Runs one step past the last corner, and the modulo brings that step back to angle `start`.
    // The closing point is therefore exactly the first one, without the rounding that cos and sin
    // of start + 360 degrees could bring. Six corners from 0 give 0, 60, 120, 180, 240, 300 and 0
    // again.
    for (int i = 0; i <= count; ++i) {
        double angle = (start + 360.0 * (i % count) / count) * kPi / 180.0;
        curve->AddPoint(CPoint{radius * std::cos(angle), radius * std::sin(angle)});
    }
    return curve;
}

// The outline of a rectangle centred on the origin whose corners (lower right, upper right, upper left,
// lower left) are rounded or chamfered by `cut` where `corners` says so.
CBezier *CutRectangle(double width, double height, double cut, const bool corners[4], bool round)
{
    struct Corner {
        CPoint at, in, out; // the corner and the directions of the edges reaching and leaving it
    };
    const double w = width / 2, h = height / 2;
    // Counter-clockwise from the lower right, in the same order as `corners`. The leaving
    // direction of each corner is the reaching direction of the next one, and the last leads back
    // to the first; a changed row must keep that chain or the edges no longer join.
    const Corner all[4] = {{{w, -h}, {1, 0}, {0, 1}},
                           {{w, h}, {0, 1}, {-1, 0}},
                           {{-w, h}, {-1, 0}, {0, -1}},
                           {{-w, -h}, {0, -1}, {1, 0}}};
    auto *curve = new CBezier(kFilled, 0.0);
    CPoint first{};
    for (int k = 0; k < 4; ++k) {
        const Corner &c = all[k];
        // A corner that is not cut gets r = 0, which makes entry and exit both fall on the corner
        // itself.
        double r = corners[k] ? cut : 0.0;
        // With width 4, height 2 and cut 0.5 the lower right corner is (2, -1): entry is (1.5, -1)
        // on the bottom edge and exit is (2, -0.5) on the right edge.
        CPoint entry{c.at.x - c.in.x * r, c.at.y - c.in.y * r};
        CPoint exit{c.at.x + c.out.x * r, c.at.y + c.out.y * r};
        if (k == 0)
            first = entry;
        curve->AddPoint(entry);
        // The single point is the whole corner here. This also covers a cut of 0 on a flagged
        // corner, so no arc of radius 0 is built.
        if (r == 0.0)
            continue;
        if (round) {
            // One cut inwards from the entry: in the example above the centre is (1.5, -0.5), 0.5
            // away from both (1.5, -1) and (2, -0.5). The last argument asks for a
            // counter-clockwise arc, which matches the walk around the rectangle and makes the
            // corner bulge outwards.
            CPoint centre{entry.x + c.out.x * r, entry.y + c.out.y * r};
            curve->AppendDrawing(ArcToDrawing(entry, centre, exit, false)); // takes the arc
        } else {
            curve->AddPoint(exit);
        }
    }
    // Closes at the entry of the lower right corner, not at the corner itself, since that is where
    // the walk began when the corner is cut.
    curve->AddPoint(first);
    return curve;
}

// An ellipse centred on the origin as four cubic quarter segments.
CBezier *Ellipse(double width, double height)
{
    // k places the control points along the tangents at about 4/3 * (sqrt(2) - 1) of the half
    // axis, the usual choice for a quarter circle drawn as one cubic. Width 4 and height 2 give a
    // first quarter from (2, 0) over (2, 0.552) and (1.105, 1) to (0, 1). Each segment starts
    // where the one before it ended, and the last returns to (a, 0).
    const double a = width / 2, b = height / 2, k = 0.5522847498307936;
    auto *curve = new CBezier(kFilled, 0.0);
    curve->AddCurve({a, 0}, {a, k * b}, {k * a, b}, {0, b});
    curve->AddCurve({0, b}, {-k * a, b}, {-a, k * b}, {-a, 0});
    curve->AddCurve({-a, 0}, {-a, -k * b}, {-k * a, -b}, {0, -b});
    curve->AddCurve({0, -b}, {k * a, -b}, {a, -k * b}, {a, 0});
    return curve;
}

} // namespace

CGraphic *CIpc2581Reader::NewGraphic()
{
    // Counts the graphics added to the board, separately from m_graphicCounter, which supplies the
    // name and moves on with each name given. The name is a plain number such as "12"; standard
    // dictionary entries keep it, user entries are renamed to their id.
    ++m_graphicsMade;
    return m_board->AddGraphic(std::to_string(m_graphicCounter++).c_str());
}

bool CIpc2581Reader::ReadNumbers(const XmlNode &element, std::initializer_list<const char *> names, double *values,
                                 bool scaled)
{
    // `values` needs room for as many doubles as there are names and is filled in the order of the
    // names. The conversion stops at the first text that is not a number; what stood before it is
    // already stored, so callers use the array only after true. With a scale factor of 25.4 a
    // width of 2 is stored as 50.8.
    CString text;
    for (const char *name : names) {
        readAttrTextFromDOMNode(element, name, text);
        bool success = false;
        double value = ParseDouble(text.c_str(), success);
        if (!success)
            return false;
        *values++ = scaled ? value * m_scaleFactor : value;
    }
    return true;
}

bool CIpc2581Reader::ReadXform(const XmlNode &xform, double &rotation, int32_t &mirror, double &scale)
{
    // An attribute that is missing or empty leaves the caller's value as it was, so the caller
    // must set the defaults first (rotation 0, mirror 0, scale 1). None of the three is multiplied
    // by m_scaleFactor, as they are no lengths.
    CString text;
    bool success = false;
    readAttrTextFromDOMNode(xform, "rotation", text);
    if (!text.IsEmpty()) {
        double value = ParseDouble(text.c_str(), success);
        if (!success) {
            Log().Print(LogError, "Xform Rotation: %s could not be converted", text.c_str());
            return false;
        }
        rotation = value;
    }
    readAttrTextFromDOMNode(xform, "mirror", text);
    if (!text.IsEmpty()) {
        // The comparison ignores case, while the log shows the text as the document spells it.
        // True is stored as 2 and false as 0; another word fails the whole xform.
        CString lowered = text;
        lowered.MakeLower();
        if (lowered == "true") {
            mirror = 2;
        } else if (lowered == "false") {
            mirror = 0;
        } else {
            Log().Print(LogError, "Xform mirror: %s could not be converted", text.c_str());
            return false;
        }
    }
    readAttrTextFromDOMNode(xform, "scale", text);
    if (!text.IsEmpty()) {
        double value = ParseDouble(text.c_str(), success);
        if (!success) {
            Log().Print(LogError, "Xform Scale: %s could not be converted", text.c_str());
            return false;
        }
        scale = value;
    }
    return true;
}

void CIpc2581Reader::AddFigure(const XmlNode &figure, CGraphic &graphic, CDrawing *drawing)
{
    // Real documents place an xform inside the figure; it turns the figure about its own origin.
    for (auto &[name, child] : CChildRange(figure)) {
        // The other children, such as a line description, belong to the reader of the figure and
        // are passed over without a warning.
        if (!(name == "xform"))
            continue;
        // Set afresh for each xform, so several xforms in one figure are applied one after the
        // other, each with its own values. One that does not convert is logged by ReadXform and
        // leaves the drawing as it stands.
        double rotation = 0.0, scale = 1.0;
        int32_t mirror = 0;
        if (ReadXform(child, rotation, mirror, scale))
            drawing->Transform(0.0, 0.0, rotation, mirror, scale);
    }
    // Added after the transforms, which therefore touch this drawing alone and not the figures the
    // graphic already holds. From here the drawing belongs to the graphic and the caller must not
    // free it.
    graphic.Add(drawing);
}

// ---- content and dictionaries ----

int CIpc2581Reader::ReadContent(const XmlNode &element)
{
    // Done before the children are looked at, so the type of HOLELAYER is set even when the
    // content section is empty.
    SetLayerType("HOLELAYER", "DRILL");
    auto children = Children(element, "ReadEcad->get_childNodes returns not any item");
    // An empty content section is a failure, unlike an empty dictionary or figure list, which both
    // return 1.
    if (children.empty())
        return 0;
    CString value, other;
    for (auto &[name, child] : children) {
        if (name == "functionmode") {
            readAttrTextFromDOMNode(child, "mode", value);
            readAttrTextFromDOMNode(child, "level", other);
        } else if (name == "stepref" || name == "bomref") {
            readAttrTextFromDOMNode(child, "name", value);
        } else if (name == "layerref") {
            readAttrTextFromDOMNode(child, "name", value);
            if (!value.IsEmpty()) {
                // The number of layers present becomes the position of the new one, so layers are
                // numbered in the order of their references: the first on an empty board gets 0,
                // the next 1. The board takes a copy, which is why a local object is enough. A
                // reference without a name adds no layer.
                CBnfLayer layer(value.c_str(), 2, m_board->m_layers.GetCount(), value.c_str());
                m_board->AddLayerCopy(&layer);
            }
        } else if (name == "dictionarystandard" || name == "dictionaryuser") {
            bool standard = name == "dictionarystandard";
            readAttrTextFromDOMNode(child, "units", value);
            Log().Print(LogLog, standard ? "Reading DictionaryStandard units: %s" : "Reading DictionaryUser units: %s",
                        value.c_str());
            // 1 stands for the standard and 2 for the user dictionary. A result other than 1 ends
            // the reading of the content section, and the children behind this dictionary are not
            // visited. Primitive references resolve against entries recorded so far, so a
            // dictionary has to be read before the figures that refer to it.
            int result = ReadDictionary(child, standard ? 1 : 2);
            if (result != 1)
                return result;
        } else if (!(name == "dictionarycolor")) {
            Log().Print(LogWarning, "ReadContent, don't know what to do with %s", name.c_str());
        }
    }
    return 1;
}

int CIpc2581Reader::ReadDictionary(const XmlNode &element, int kind)
{
    auto children = Children(element, "ReadEcad->get_childNodes returns not any item");
    if (children.empty())
        return 1;
    int result = 1;
    // The dictionary's kind decides under which map an entry is recorded; the entry's own tag
    // decides in ReadStandardGraphic whether a UserSpecial is read.
    for (auto &[name, child] : children) {
        if (name == "entrystandard" || name == "entryuser")
            result = ReadStandardGraphic(child, kind);
        else
            Log().Print(LogWarning, "ReadDictionary, don't know what to do with %s", name.c_str());
    }
    Log().Print(LogLog, "Standard dictionary: %d drawings, User dictionary: %d drawings",
                static_cast<int>(m_primitiveMap.size()), static_cast<int>(m_userPrimitiveMap.size()));
    return result;
}

int CIpc2581Reader::ReadStandardGraphic(const XmlNode &element, int kind)
{
    CString id;
    readAttrTextFromDOMNode(element, "id", id);
    // Made before the figures are read, because they are read straight into it. An entry that
    // yields no figures is not recorded under its id, so a reference to that id is later logged as
    // not found.
    CGraphic *graphic = NewGraphic();
    CString entry = element.Name();
    entry.MakeLower();
    int result = ReadGraphicList(element, graphic, 0, entry == "entryuser");
    if (graphic->GetCount() > 0) {
        // A standard entry keeps its counted name and the map leads from the id to it, for example
        // "RECT_1" to "12". ReadGraphicList follows that path in two steps: id to graphic name,
        // then graphic name to graphic.
        if (kind == 1) {
            SetPrimitiveName(id.c_str(), graphic->m_name.c_str());
        } else {
            // A user entry takes its id as graphic name, so both maps lead from the id to itself
            // and either kind of reference finds it. GraphicRenamed has to follow the change of
            // name, or the index behind FindGraphic could still know the graphic by its old
            // number.
            graphic->m_name = id;
            GraphicRenamed(id.c_str());
            SetPrimitiveName(id.c_str(), id.c_str());
            m_userPrimitiveMap[id.c_str()] = id.c_str();
        }
    }
    return result;
}

namespace {

// The figures of a figure list that the figure readers read alone.
struct Figure {
    // Lower case, since it is compared byte for byte with the lowered name of a child.
    const char *name;
    int (CIpc2581Reader::*reader)(const XmlNode &, CGraphic &);
    const char *failure;
};

// A row here is all that a new figure needs when its reader takes just the element and the
// graphic: both IsListedFigure and ReadListedFigure search this table. Figures whose readers take
// further arguments have branches of their own in ReadListedFigure.
const Figure kFigures[] = {
    {"circle", &CIpc2581Reader::ReadFigure_Circle, "ReadFigure_Circle function failed"},
    {"butterfly", &CIpc2581Reader::ReadFigure_Butterfly, "ReadFigure_Butterfly function failed"},
    {"diamond", &CIpc2581Reader::ReadFigure_Diamond, "ReadFigure_Diamond function failed"},
    {"donut", &CIpc2581Reader::ReadFigure_Donut, "ReadFigure_Donut function failed"},
    {"ellipse", &CIpc2581Reader::ReadFigure_Ellipse, "ReadFigure_Ellipse function failed"},
    {"hexagon", &CIpc2581Reader::ReadFigure_Hexagon, "ReadFigure_Hexagon function failed"},
    {"moire", &CIpc2581Reader::ReadFigure_Moire, "ReadFigure_Moire function failed"},
    {"octagon", &CIpc2581Reader::ReadFigure_Octagon, "ReadFigure_Octagon function failed"},
    {"oval", &CIpc2581Reader::ReadFigure_Oval, "ReadFigure_Oval function failed"},
    {"rectcham", &CIpc2581Reader::ReadFigure_RectCham, "ReadFigure_RectCham function failed"},
    {"rectcorner", &CIpc2581Reader::ReadFigure_RectCorner, "ReadFigure_RectCorner function failed"},
    {"rectround", &CIpc2581Reader::ReadFigure_RectRound, "ReadFigure_RectRound function failed"},
    {"thermal", &CIpc2581Reader::ReadFigure_Thermal, "ReadFigure_Thermal function failed"},
    {"triangle", &CIpc2581Reader::ReadFigure_Triangle, "ReadFigure_Triangle function failed"},
    {"arc", &CIpc2581Reader::ReadFigure_Arc, "ReadFigure_Arc function failed"},
};

const Figure *FindFigure(const char *name)
{
    for (const Figure &row : kFigures) {
        if (std::strcmp(name, row.name) == 0)
            return &row;
    }
    return nullptr;
}

bool IsListedFigure(const char *name)
{
    // The names that ReadListedFigure handles outside the table. Its last branch reads whatever is
    // left as a polyline, so a name added here without a branch there would be read as one.
    for (const char *other : {"rectcenter", "contour", "line", "polyline"}) {
        if (std::strcmp(name, other) == 0)
            return true;
    }
    return FindFigure(name) != nullptr;
}

} // namespace

int CIpc2581Reader::ReadListedFigure(const char *name, const XmlNode &child, CGraphic &graphic, const char *&failure)
{
    // `failure` is set before the reader runs, so the caller has a text to log whatever the reader
    // returns.
    if (const Figure *figure = FindFigure(name)) {
        failure = figure->failure;
        return (this->*figure->reader)(child, graphic);
    }
    if (std::strcmp(name, "rectcenter") == 0) {
        failure = "ReadFigure_RectCenter function failed";
        return ReadFigure_RectCenter(child, graphic, 1);
    }
    if (std::strcmp(name, "contour") == 0) {
        failure = "ReadFigure_Contour function failed";
        return ReadFigure_Contour(child, graphic, 1);
    }
    if (std::strcmp(name, "line") == 0) {
        failure = "ReadFigure_Line function failed";
        return ReadFigure_Line(child, &graphic, nullptr);
    }
    // What is left of the names IsListedFigure accepts is polyline: its curve, solid-filled, copied
    // into the graphic.
    failure = "ReadFigure_Polygon function failed";
    // Read into a local curve first: one that fails is dropped with the function's end and leaves
    // nothing in the graphic.
    CBezier curve(eSOLIDLINE, 0.0);
    const int result = ReadFigure_Polygon(child, curve);
    if (result == 1) {
        curve.SetFillStyle(eSOLIDFILL);
        graphic.AddCopy(&curve);
    }
    return result;
}

int CIpc2581Reader::ReadUserSpecial(const XmlNode &element, CGraphic &graphic)
{
    // Stays 1 when there are no children or none that is known. A figure that fails is logged and
    // the ones behind it are still read.
    int result = 1;
    for (auto &[name, child] : Children(element, "ReadUserSpecial->get_childNodes returns not any item")) {
        const char *failure = nullptr;
        if (name == "outline") {
            // A polygon with its line description, drawn as its outline (as a package outline is).
            failure = "ReadFigure_Contour function failed";
            // Mode 2 gives a crosshatch fill with a solid line, where a contour child read through
            // ReadListedFigure gets mode 1, a solid fill.
            result = ReadFigure_Contour(child, graphic, 2);
        } else if (name == "polygon") {
            // A polygon child has the same begin and step children as a polyline, so it goes
            // through that branch and is solid-filled too.
            result = ReadListedFigure("polyline", child, graphic, failure);
        } else if (IsListedFigure(name.c_str())) {
            result = ReadListedFigure(name.c_str(), child, graphic, failure);
        } else {
            Log().Print(LogWarning, "ReadUserSpecial unknown keyword: %s", name.c_str());
            // Leaves before the check below, which would otherwise log a null `failure`.
            continue;
        }
        if (result != 1)
            Log().Print(LogError, "%s", failure);
    }
    return result;
}

int CIpc2581Reader::readOneGraphic(const XmlNode &element, CGraphic *target, uint8_t mode)
{
    return ReadGraphicList(element, target, mode, false);
}

int CIpc2581Reader::ReadGraphicList(const XmlNode &element, CGraphic *target, uint8_t mode, bool userSpecial)
{
    // An empty list is a success and makes no graphic. With a null target the graphic appears on
    // the board at the first figure or reference; `target` is a plain pointer parameter, so the
    // caller does not get to see it.
    auto children = Children(element, "ReadEcad->get_childNodes returns not any item");
    if (children.empty())
        return 1;
    double x = 0.0, y = 0.0, rotation = 0.0, scale = 1.0;
    int32_t mirror = 0;
    bool pending = false;
    auto ensureTarget = [&]() {
        if (!target)
            target = NewGraphic();
    };
    // Location and xform are collected first and applied once a figure or reference has been
    // added. The transform works on the whole target, including figures added earlier: for a
    // circle, a location of (3, 0) and then a rectangle, both the circle and the rectangle are
    // moved. Clearing the flag keeps the next figure from moving everything a second time.
    auto applyPending = [&]() {
        if (pending) {
            target->Transform(x, y, rotation, mirror, scale);
            pending = false;
        }
    };
    int result = 1;
    for (auto &[name, child] : children) {
        const char *failure = nullptr;
        if (IsListedFigure(name.c_str())) {
            ensureTarget();
            result = ReadListedFigure(name.c_str(), child, *target, failure);
        } else if (name == "userspecial" && userSpecial) {
            // A user primitive's figures, as exporters wrap them inside EntryUser.
            ensureTarget();
            result = ReadUserSpecial(child, *target);
            failure = "ReadUserSpecial function failed";
        } else if (name == "location") {
            if (mode == 1)
                continue;
            CString textX, textY;
            readAttrTextFromDOMNode(child, "x", textX);
            result = readAttrTextFromDOMNode(child, "y", textY);
            // Compares the texts, not the values: "0.0" twice is passed over, while "0" and "0" go
            // through the conversion and leave a transform pending with offset 0.
            if (textX == "0.0" && textY == "0.0")
                continue;
            bool successX = false, successY = false;
            double valueX = ParseDouble(textX.c_str(), successX);
            double valueY = ParseDouble(textY.c_str(), successY);
            if (!successX || !successY) {
                // Names the text that failed, x when both did. The location is then ignored and an
                // offset read earlier stays in force.
                Log().Print(LogError, "location x,y: %s could not be converted",
                            (successX ? textY : textX).c_str());
                continue;
            }
            // Offsets are lengths and take the scale factor, unlike the rotation and scale that
            // ReadXform gives.
            x = valueX * m_scaleFactor;
            y = valueY * m_scaleFactor;
            pending = true;
            continue;
        } else if (name == "xform") {
            if (mode == 1)
                continue;
            // Shares its variables with location, so a location and an xform ahead of a figure are
            // applied together in one call.
            if (ReadXform(child, rotation, mirror, scale))
                pending = true;
            continue;
        } else if (name == "standardprimitiveref" || name == "userprimitiveref") {
            // User primitives are kept like standard ones, under their own map.
            bool standard = name == "standardprimitiveref";
            ensureTarget();
            CString id;
            readAttrTextFromDOMNode(child, "id", id);
            if (id.IsEmpty()) {
                Log().Print(LogError, standard ? "StandardPrimitiveRef has no identity"
                                               : "UserPrimitiveRef has no identity");
                result = 0;
                continue;
            }
            // The id leads to a graphic name and the name to the graphic; a miss in either step is
            // logged as the same error and the list is read on.
            const char *graphicName = standard ? GetPrimitiveName(id.c_str()) : GetUserPrimitiveName(id.c_str());
            CGraphic *referenced = graphicName ? FindGraphic(graphicName) : nullptr;
            if (!referenced) {
                Log().Print(LogError, standard ? "StandardPrimitiveRef %s could not be found"
                                               : "UserPrimitiveRef %s could not be found",
                            id.c_str());
                result = 0;
                continue;
            }
            // The figures are copied, so the dictionary's graphic stays unchanged when the target
            // is moved below. The test keeps a graphic from being copied into itself.
            if (referenced != target)
                target->AddCopies(referenced);
            // Called here because the `continue` passes by the shared call at the end of the loop.
            applyPending();
            result = 1;
            continue;
        } else if (name == "userspecial") {
            Log().Print(LogWarning, "readOneGraphic %s not implemented", name.c_str());
            continue;
        } else {
            Log().Print(LogWarning, "readOneGraphic unknown keyword: %s", name.c_str());
            continue;
        }
        // Reached only from the branches that read figures, which all set `failure`. A figure that
        // fails leaves the pending transform in place for the next one that succeeds.
        if (result != 1) {
            Log().Print(LogError, "%s", failure);
            continue;
        }
        applyPending();
    }
    // Catches a location or xform that stands behind the last figure. A target without figures has
    // nothing to move, and there is no target when the list held nothing but placements.
    if (target && target->GetCount() > 0)
        applyPending();
    return result;
}

int CIpc2581Reader::GetLineDescriptionOfDrawing(const XmlNode &element, CDrawing *drawing)
{
    int result = 1;
    // A figure without a line description is ordinary, so no text is given for the empty case and
    // the result stays 1. A child other than linedesc, an xform included, is warned about here and
    // not applied.
    for (auto &[name, child] : Children(element, nullptr)) {
        if (name == "linedesc") {
            if ((result = ReadFigure_LineDescription(child, *drawing)) != 1)
                Log().Print(LogError, "ReadFigure_LineDescription PolyStepCurve function failed");
        } else {
            Log().Print(LogWarning, "GetLineDescriptionOfDrawing->get_childNodes found unknown %s.", name.c_str());
        }
    }
    return result;
}

// ---- figures ----

int CIpc2581Reader::ReadFigure_Circle(const XmlNode &element, CGraphic &graphic)
{
    double d;
    if (!ReadNumbers(element, {"diameter"}, &d))
        return 0;
    // Takes the scaled diameter into the smallest size seen so far, which starts at 100 and is
    // handed out by SmallestCircle(). The circle itself is made from the radius, so a diameter of
    // 0.5 gives 0.25.
    Lower(d);
    auto *circle = new CCircle(0.0, 0.0, d / 2);
    circle->SetFillStyle(eSOLIDFILL);
    AddFigure(element, graphic, circle);
    return 1;
}

int CIpc2581Reader::ReadFigure_RectCenter(const XmlNode &element, CGraphic &graphic, int fill)
{
    double size[2];
    if (!ReadNumbers(element, {"width", "height"}, size))
        return 0;
    Lower(size[0]);
    Lower(size[1]);
    auto *rect = new CRect(0.0, 0.0, size[0], size[1], 0.0);
    // Another value of `fill` keeps the flags that the constructor gave the rectangle.
    if (fill == 1)
        rect->m_flags = kFilled;
    AddFigure(element, graphic, rect);
    return 1;
}

int CIpc2581Reader::ReadFigure_Oval(const XmlNode &element, CGraphic &graphic)
{
    double size[2];
    if (!ReadNumbers(element, {"width", "height"}, size))
        return 0;
    // The oval is one stroke along its longer side, as wide as its shorter side, with its ends
    // drawn in by half that width. Width 3 and height 1 run from (-1, 0) to (1, 0) with a stroke
    // of 1. With equal sides both points fall on the origin and the round caps alone make a
    // circle.
    const double w = size[0], h = size[1];
    auto *stroke = new CBezier(eSOLIDLINE, 0.0);
    if (w > h) {
        stroke->AddPoint(CPoint{h / 2 - w / 2, 0.0});
        stroke->AddPoint(CPoint{w / 2 - h / 2, 0.0});
        stroke->SetWidth(h);
    } else {
        stroke->AddPoint(CPoint{0.0, w / 2 - h / 2});
        stroke->AddPoint(CPoint{0.0, h / 2 - w / 2});
        stroke->SetWidth(w);
    }
    // The round caps add half the stroke width at each end and so bring the length back to the
    // full size: 2 + 0.5 + 0.5 = 3 in the example above.
    stroke->SetCapStyle(eROUNDCAP);
    AddFigure(element, graphic, stroke);
    return 1;
}

int CIpc2581Reader::ReadFigure_Thermal(const XmlNode &element, CGraphic &graphic)
{
    CShape *shape = graphic.AddShape();
    double values[4];
    if (!ReadNumbers(element, {"outerDiameter", "innerDiameter", "gap", "spokeStartAngle"}, values))
        return 0;
    CString text;
    readAttrTextFromDOMNode(element, "shape", text);
    readAttrTextFromDOMNode(element, "spokeCount", text);
    // Starts as true so that a missing spokeCount passes; one that is given has to read as a whole
    // number or the figure fails.
    bool success = true;
    if (!text.IsEmpty())
        ParseInt(text.c_str(), success);
    if (!success)
        return 0;
    // The inner circle is cut out of the outer one: diameters of 2 and 1.5 give a ring between the
    // radii 1 and 0.75.
    shape->m_outlines.AddCircle(eSOLIDFILL, 0.0, 0.0, 0.0, values[0] / 2);
    shape->m_cutouts.AddCircle(eSOLIDFILL, 0.0, 0.0, 0.0, values[1] / 2);
    // The shape is in the graphic already: take it out and put it back turned by its own xform.
    graphic.RemoveAt(graphic.GetCount() - 1);
    AddFigure(element, graphic, shape);
    return 1;
}

int CIpc2581Reader::ReadFigure_Arc(const XmlNode &element, CGraphic &graphic)
{
    // The attributes are read as start, end, centre, but ArcToDrawing takes start, centre, end;
    // hence v[4] and v[5] are passed before v[2] and v[3].
    double v[6];
    if (!ReadNumbers(element, {"startX", "startY", "endX", "endY", "centerX", "centerY"}, v))
        return 0;
    CString clockwise;
    readAttrTextFromDOMNode(element, "clockwise", clockwise);
    clockwise.MakeLower();
    // Clockwise unless the attribute says "false" in any letter case; a missing attribute or
    // another word gives a clockwise arc too.
    CDrawing *arc = ArcToDrawing(v[0], v[1], v[4], v[5], v[2], v[3], !(clockwise == "false"));
    GetLineDescriptionOfDrawing(element, arc);
    graphic.Add(arc);
    return 1;
}

int CIpc2581Reader::ReadFigure_Line(const XmlNode &element, CGraphic *graphic, CPoly *poly)
{
    double v[4];
    if (!ReadNumbers(element, {"startX", "startY", "endX", "endY"}, v))
        return 0;
    // With a graphic the line becomes a new poly of its own; otherwise its points are appended to
    // the poly given. When both are passed the graphic wins. The numbers are read before either is
    // touched, so a failure adds nothing here.
    if (graphic) {
        CPoly *line = graphic->AddPoly(eSOLIDLINE, 0.0);
        line->AddPoint(v[0], v[1]);
        line->AddPoint(v[2], v[3]);
        GetLineDescriptionOfDrawing(element, line);
    } else if (poly) {
        GetLineDescriptionOfDrawing(element, poly);
        poly->AddPoint(v[0], v[1]);
        poly->AddPoint(v[2], v[3]);
    }
    return 1;
}

int CIpc2581Reader::ReadFigure_LineDescription(const XmlNode &element, CDrawing &drawing)
{
    CString end, width;
    readAttrTextFromDOMNode(element, "lineEnd", end);
    readAttrTextFromDOMNode(element, "lineWidth", width);
    // The spelling must be exactly "ROUND"; another text or a missing attribute gives square caps.
    drawing.SetCapStyle(end == "ROUND" ? eROUNDCAP : eSQUARECAP);
    // A width that does not convert is logged and leaves the drawing's width as it was. The
    // function still returns 1, so a bad width does not cost the figure.
    bool success = false;
    double value = ParseDouble(width.c_str(), success);
    if (success)
        drawing.SetWidth(value * m_scaleFactor);
    else
        Log().Print(LogError, "Width: %s could not be converted", width.c_str());
    return 1;
}

int CIpc2581Reader::ReadFigure_PolyBegin(const XmlNode &element, CBezier &curve)
{
    double v[2];
    if (!ReadNumbers(element, {"x", "y"}, v))
        return 0;
    curve.AddPoint(CPoint{v[0], v[1]});
    return 1;
}

int CIpc2581Reader::ReadFigure_PolyStepSegment(const XmlNode &element, CBezier &curve)
{
    // A segment step holds just its end point, so it is read as a begin is: one more point on the
    // curve.
    return ReadFigure_PolyBegin(element, curve);
}

int CIpc2581Reader::ReadFigure_PolyStepCurve(const XmlNode &element, CBezier &curve)
{
    // x and y are the end of the arc; its start is the last point of the curve, so the steps must
    // be read in document order. After a point (1, 0), a step to (0, 1) about the centre (0, 0)
    // with clockwise "false" adds a counter-clockwise quarter circle.
    double v[4];
    if (!ReadNumbers(element, {"x", "y", "centerX", "centerY"}, v))
        return 0;
    // Without a point there is no start for the arc.
    if (curve.m_points.GetCount() == 0)
        return 0;
    CString clockwise;
    readAttrTextFromDOMNode(element, "clockwise", clockwise);
    clockwise.MakeLower();
    // The curve takes the arc (a full circle adds nothing).
    curve.AppendDrawing(
        ArcToDrawing(curve.m_points.Last(), CPoint{v[2], v[3]}, CPoint{v[0], v[1]}, !(clockwise == "false")));
    return 1;
}

int CIpc2581Reader::ReadFigure_PolySingleLine(const XmlNode &element, CBezier &curve)
{
    double v[4];
    if (!ReadNumbers(element, {"startX", "startY", "endX", "endY"}, v))
        return 0;
    // Both ends are passed on, even when the start repeats the end of the line before: (0, 0)-(1,
    // 0) followed by (1, 0)-(1, 1) passes four points.
    curve.AddPoint(CPoint{v[0], v[1]});
    curve.AddPoint(CPoint{v[2], v[3]});
    // Width and caps belong to the curve as a whole, so the description of a later line replaces
    // that of an earlier one.
    GetLineDescriptionOfDrawing(element, &curve);
    return 1;
}

int CIpc2581Reader::ReadFigure_Polygon(const XmlNode &element, CBezier &curve)
{
    int result = 1;
    for (auto &[name, child] : Children(element, "ReadFigure_Polygon->get_childNodes returns not any item")) {
        const char *failure = nullptr;
        if (name == "polybegin") {
            // A curve has one start. A further polybegin is passed over, as its point would
            // otherwise be joined to the outline by a line.
            if (curve.m_points.GetCount() > 0)
                continue;
            result = ReadFigure_PolyBegin(child, curve);
            failure = "ReadFigure_Polygon polybegin function failed";
        } else if (name == "polystepsegment") {
            // The steps are appended as they come and no closing point is added here; the curve
            // ends where the last step of the document ends.
            result = ReadFigure_PolyStepSegment(child, curve);
            failure = "ReadFigure_Polygon polystepsegment function failed";
        } else if (name == "polystepcurve") {
            result = ReadFigure_PolyStepCurve(child, curve);
            failure = "ReadFigure_Polygon PolyStepCurve function failed";
        } else if (name == "line") {
            result = ReadFigure_PolySingleLine(child, curve);
            failure = "ReadFigure_PolySingleLine function failed";
        } else if (name == "linedesc") {
            result = ReadFigure_LineDescription(child, curve);
            failure = "ReadFigure_LineDescription PolyStepCurve function failed";
        } else {
            Log().Print(LogWarning, "ReadFigure_Polygon unknown keyword: %s", name.c_str());
            continue;
        }
        if (result != 1)
            Log().Print(LogError, "%s", failure);
    }
    return result;
}

int CIpc2581Reader::ReadFigure_Contour(const XmlNode &element, CGraphic &graphic, int fillMode)
{
    // Belongs to the graphic from the start, and the curves read below are moved into its outlines
    // or cutouts.
    CShape *shape = graphic.AddShape();
    // Mode 1 is a solid fill without a line style; other modes are crosshatched, and mode 2 adds a
    // solid line to each curve once it is read.
    const uint32_t flags = fillMode == 1 ? eSOLIDFILL : eCROSSHATCH;
    int result = 1;
    for (auto &[name, child] : Children(element, "ReadFigure_Contour->get_childNodes returns not any item")) {
        if (name == "outline" || name == "polygon" || name == "cutout") {
            // Held by the unique_ptr until it has been read: a curve that fails is freed by the
            // `continue` and does not reach the shape, a good one is released into it.
            auto curve = std::make_unique<CBezier>(flags, 0.0);
            result = ReadFigure_Polygon(child, *curve);
            if (result != 1) {
                Log().Print(LogError, "ReadEntryStandard function failed");
                continue;
            }
            if (fillMode == 2)
                curve->SetLineStyle(eSOLIDLINE);
            (name == "cutout" ? shape->m_cutouts : shape->m_outlines).Add(curve.release());
        } else if (name == "linedesc") {
            CString end, width;
            readAttrTextFromDOMNode(child, "lineEnd", end);
            result = readAttrTextFromDOMNode(child, "lineWidth", width);
            bool success = false;
            double value = ParseDouble(width.c_str(), success) * m_scaleFactor;
            // Outside mode 1 a width written as "0" or "0.0" becomes a thin 0.0001, so that the
            // line keeps a width. It is set after the scaling and is therefore the same for every
            // unit.
            if (fillMode != 1 && (width == "0" || width == "0.0"))
                value = 0.0001;
            bool any = false;
            // Reaches the outlines and cutouts read up to now, so a description styles the curves
            // in front of it. With none in front it changes nothing, and even a bad width then
            // goes without an error.
            for (CGraphic *part : {&shape->m_outlines, &shape->m_cutouts}) {
                for (int32_t i = 0; i < part->GetCount(); ++i) {
                    any = true;
                    part->DrawingAt(i)->SetCapStyle(end == "ROUND" ? eROUNDCAP : eSQUARECAP);
                    if (success)
                        part->DrawingAt(i)->SetWidth(value);
                }
            }
            // The caps are set by now and the widths are left alone. The contour counts as read,
            // and the children behind this description are not visited.
            if (any && !success) {
                Log().Print(LogError, "Width: %s could not be converted", width.c_str());
                return 1;
            }
        } else {
            Log().Print(LogWarning, "ReadFigure_Contour unknown keyword: %s", name.c_str());
        }
    }
    return result;
}

int CIpc2581Reader::ReadFigure_ContourOnLayer(const XmlNode &element, CBnfLayer &layer)
{
    // The curve added last, which a linedesc styles; it belongs to the layer's graphic. A linedesc
    // ahead of the first curve has nothing to style and is logged as fatal, but the loop goes on.
    CBezier *current = nullptr;
    int result = 1;
    for (auto &[name, child] :
         Children(element, "ReadFigure_ContourOnLayer->get_childNodes returns not any item")) {
        if (name == "polygon" || name == "cutout") {
            current = layer.m_graphic.AddBezier(eSOLIDLINE, 0.0);
            if ((result = ReadFigure_Polygon(child, *current)) == 1)
                current->SetFillStyle(eSOLIDFILL);
            else
                Log().Print(LogError, "ReadEntryStandard function failed");
        } else if (name == "arc") {
            current = layer.m_graphic.AddBezier(eSOLIDLINE, 0.0);
        } else if (name == "linedesc") {
            if (!current)
                Log().Print(LogFatal, "ReadFigure_LineDescription PolyStepCurve function failed, the contour is NULL");
            else
                result = ReadFigure_LineDescription(child, *current);
        } else {
            Log().Print(LogWarning, "ReadFigure_ContourOnLayer unknown keyword: %s", name.c_str());
        }
    }
    return result;
}

int CIpc2581Reader::readOneBezier(const XmlNode &element, CGraphic &graphic)
{
    int result = 1;
    for (auto &[name, child] : Children(element, "ReadEcad->get_childNodes returns not any item")) {
        if (name == "arc") {
            if ((result = ReadFigure_Arc(child, graphic)) != 1)
                Log().Print(LogError, "ReadFigure_Arc function failed");
        } else if (name == "line") {
            // Each line gets a poly of its own, and the null graphic makes ReadFigure_Line fill
            // this one instead of adding another.
            CPoly *poly = graphic.AddPoly(eSOLIDLINE, 0.0);
            if ((result = ReadFigure_Line(child, nullptr, poly)) != 1)
                Log().Print(LogError, "ReadFigure_Line function failed");
        } else {
            Log().Print(LogWarning, "readOneBezier (CBGraphic) unknown keyword: %s", name.c_str());
        }
    }
    return result;
}

int CIpc2581Reader::ReadFigure_UserSpecial(const XmlNode &element, CGraphic &graphic)
{
    CString id;
    readAttrTextFromDOMNode(element, "id", id);
    return readOneBezier(element, graphic);
}

// Figures drawn from their IPC-2581 attributes, centred on the origin and filled.

int CIpc2581Reader::ReadFigure_Diamond(const XmlNode &element, CGraphic &graphic)
{
    double v[2];
    if (!ReadNumbers(element, {"width", "height"}, v))
        return 0;
    Lower(v[0]);
    Lower(v[1]);
    // Half sizes, walked counter-clockwise from the bottom corner: width 4 and height 2 give (0,
    // -1), (2, 0), (0, 1), (-2, 0) and back.
    const double w = v[0] / 2, h = v[1] / 2;
    AddFigure(element, graphic, ClosedCurve({{0, -h}, {w, 0}, {0, h}, {-w, 0}}));
    return 1;
}

int CIpc2581Reader::ReadFigure_Triangle(const XmlNode &element, CGraphic &graphic)
{
    double v[2];
    if (!ReadNumbers(element, {"base", "height"}, v))
        return 0;
    Lower(v[0]);
    Lower(v[1]);
    // Centred by its bounding box, not by its centre of gravity: base 4 and height 2 give (-2,
    // -1), (2, -1) and (0, 1).
    const double b = v[0] / 2, h = v[1] / 2;
    AddFigure(element, graphic, ClosedCurve({{-b, -h}, {b, -h}, {0, h}}));
    return 1;
}

int CIpc2581Reader::ReadRegularPolygon(const XmlNode &element, CGraphic &graphic, int corners, double start)
{
    double length; // the diameter of the circle through the corners
    if (!ReadNumbers(element, {"length"}, &length))
        return 0;
    Lower(length);
    // Half the length is the distance from the centre to a corner. The size across two opposite
    // sides is smaller: a hexagon of length 2 measures about 1.73 there.
    AddFigure(element, graphic, RegularPolygon(corners, length / 2, start));
    return 1;
}

int CIpc2581Reader::ReadFigure_Hexagon(const XmlNode &element, CGraphic &graphic)
{
    // From 0 degrees, so two corners lie on the x axis and the top and bottom sides are level.
    return ReadRegularPolygon(element, graphic, 6, 0.0);
}

int CIpc2581Reader::ReadFigure_Octagon(const XmlNode &element, CGraphic &graphic)
{
    // Half of the 45 degree step, so corners stand at 22.5, 67.5, 112.5 degrees and so on, and
    // four of the sides run parallel to the axes.
    return ReadRegularPolygon(element, graphic, 8, 22.5);
}

int CIpc2581Reader::ReadFigure_Ellipse(const XmlNode &element, CGraphic &graphic)
{
    double v[2];
    if (!ReadNumbers(element, {"width", "height"}, v))
        return 0;
    Lower(v[0]);
    Lower(v[1]);
    AddFigure(element, graphic, Ellipse(v[0], v[1]));
    return 1;
}

int CIpc2581Reader::ReadFigure_RectCorner(const XmlNode &element, CGraphic &graphic)
{
    double v[4];
    if (!ReadNumbers(element, {"lowerLeftX", "lowerLeftY", "upperRightX", "upperRightY"}, v))
        return 0;
    // The absolute difference accepts the two corners in either order. This rectangle keeps the
    // place its corners give: (1, 1) and (3, 2) make one of 2 by 1 centred on (2, 1.5). An xform
    // inside the figure acts about (0, 0) and so can move it as well as turn it.
    const double width = std::fabs(v[2] - v[0]), height = std::fabs(v[3] - v[1]);
    Lower(width);
    Lower(height);
    auto *rect = new CRect((v[0] + v[2]) / 2, (v[1] + v[3]) / 2, width, height, 0.0);
    rect->m_flags = kFilled;
    AddFigure(element, graphic, rect);
    return 1;
}

int CIpc2581Reader::ReadCutRectangle(const XmlNode &element, CGraphic &graphic, const char *cutName, bool round)
{
    // The third value is the radius or the chamfer, whichever attribute `cutName` names; it is a
    // length and is scaled like the sides. Just the two sides count towards the smallest size.
    double v[3];
    if (!ReadNumbers(element, {"width", "height", cutName}, v))
        return 0;
    Lower(v[0]);
    Lower(v[1]);
    // In the order CutRectangle walks the corners; a corner is cut when its flag reads "true" in any case.
    const char *names[4] = {"lowerRight", "upperRight", "upperLeft", "lowerLeft"};
    bool corners[4];
    CString text;
    for (int i = 0; i < 4; ++i) {
        readAttrTextFromDOMNode(element, names[i], text);
        // A corner without its flag stays sharp, as the empty text is not "true".
        corners[i] = IsTrue(text);
    }
    AddFigure(element, graphic, CutRectangle(v[0], v[1], v[2], corners, round));
    return 1;
}

int CIpc2581Reader::ReadFigure_RectRound(const XmlNode &element, CGraphic &graphic)
{
    return ReadCutRectangle(element, graphic, "radius", true);
}

int CIpc2581Reader::ReadFigure_RectCham(const XmlNode &element, CGraphic &graphic)
{
    return ReadCutRectangle(element, graphic, "chamfer", false);
}

namespace {

// The outline of a donut or butterfly shape keyword at the given size; null for an unknown keyword.
CDrawing *ShapeOutline(const CString &shape, double size, uint32_t flags)
{
    // The keyword is matched in any letter case. For the polygons `size` is the diameter of the
    // circle through the corners, with the same start angles as the hexagon and octagon figures.
    CDrawing *drawing = nullptr;
    if (strcasecmp(shape.c_str(), "ROUND") == 0)
        drawing = new CCircle(0.0, 0.0, size / 2);
    else if (strcasecmp(shape.c_str(), "SQUARE") == 0)
        drawing = new CRect(0.0, 0.0, size, size, 0.0);
    else if (strcasecmp(shape.c_str(), "HEXAGON") == 0)
        drawing = RegularPolygon(6, size / 2, 0.0);
    else if (strcasecmp(shape.c_str(), "OCTAGON") == 0)
        drawing = RegularPolygon(8, size / 2, 22.5);
    // Replaces what the constructors set, such as the kFilled of RegularPolygon, so that all four
    // shapes come out in the style the caller asked for.
    if (drawing)
        drawing->m_flags = flags;
    return drawing;
}

} // namespace

int CIpc2581Reader::ReadFigure_Donut(const XmlNode &element, CGraphic &graphic)
{
    double v[2];
    if (!ReadNumbers(element, {"outerDiameter", "innerDiameter"}, v))
        return 0;
    CString shapeName;
    readAttrTextFromDOMNode(element, "shape", shapeName);
    // The cutout has the same shape as the outline at the inner size. An unknown or missing shape
    // gives two null pointers and the figure fails before anything is added to the graphic.
    std::unique_ptr<CDrawing> outer(ShapeOutline(shapeName, v[0], eSOLIDFILL));
    std::unique_ptr<CDrawing> inner(ShapeOutline(shapeName, v[1], eSOLIDFILL));
    if (!outer || !inner)
        return 0;
    Lower(v[0]);
    // Outline and cutout go into one shape, so an xform of the figure turns both together.
    auto *shape = new CShape();
    shape->m_outlines.Add(outer.release());
    shape->m_cutouts.Add(inner.release());
    AddFigure(element, graphic, shape);
    return 1;
}

int CIpc2581Reader::ReadFigure_Butterfly(const XmlNode &element, CGraphic &graphic)
{
    CString shapeName;
    readAttrTextFromDOMNode(element, "shape", shapeName);
    // The shape decides which attribute holds the size: "side" for a square, "diameter" for
    // everything else, which is then drawn round. ShapeOutline gets one of two fixed keywords it
    // knows, so its result is not null here.
    bool square = strcasecmp(shapeName.c_str(), "SQUARE") == 0;
    double size;
    if (!ReadNumbers(element, {square ? "side" : "diameter"}, &size))
        return 0;
    Lower(size);
    Log().Print(LogWarning, "Figure %s drawn as its outer outline", element.Name().c_str());
    AddFigure(element, graphic, ShapeOutline(CString(square ? "SQUARE" : "ROUND"), size, kFilled));
    return 1;
}

int CIpc2581Reader::ReadFigure_Moire(const XmlNode &element, CGraphic &graphic)
{
    // Only the outer diameter is read, and the figure becomes one filled disc of that size; the
    // warning tells the user that it was simplified.
    double size;
    if (!ReadNumbers(element, {"diameter"}, &size))
        return 0;
    Lower(size);
    Log().Print(LogWarning, "Figure %s drawn as its outer outline", element.Name().c_str());
    AddFigure(element, graphic, ShapeOutline(CString("ROUND"), size, kFilled));
    return 1;
}

} // namespace ipc2581
