// Figure group styles, figures, annotations, displays, transforms and page sizes: the drawn content
// of the schematic as drawings and placed attributes.
#include <dxedif/dxedif.h>

#include "treewalk.h"

#include <cmath>
#include <cstdlib>

using namespace dxedif;
using Xnf::CAttribute;
using Xnf::CGraphic;

namespace {

// Turns interpreted EDIF figures, text displays, transforms and page sizes into drawings,
// attributes and placements of the schematic model. Styles come first: LoadLibraryStyles fills
// m_styleSets per library, and ResolveStyle copies a style from there and lays overrides on the
// copy. ReadFigure and DisplayPlacement both start from that copy and give up when it can't be
// resolved, so a library's styles must be loaded before its figures and displays are read.
// m_minTextHeight, lowered as text heights are read, and m_netFigure are shared state that decide
// how far thin net lines are widened.
constexpr uint32_t kPathFlags = Xnf::eSOLIDLINE | Xnf::eROUNDCAP | Xnf::eROUNDJOINT; // 0xA001

// Justification codes in the order of the constant group (UPPERLEFT .. LOWERRIGHT).
constexpr uint8_t kJustify[] = {3, 10, 18, 5, 12, 20, 33, 40, 48};

// Rotation and mirror code of an orientation (R0 R90 R180 R270 MX MY MYR90 MXR90).
struct Orientation {
    double rotation;
    int32_t mirror;
};
// Indexed by the orientation code, so the order of the rows must stay that of the codes: code 6
// (MYR90) gives rotation 90 and mirror 2.
constexpr Orientation kOrientations[] = {{0, 0}, {90, 0}, {180, 0}, {270, 0}, {0, 1}, {0, 2}, {90, 2}, {90, 1}};

// Leaves both outputs untouched when the code is outside the table, so a caller's defaults survive
// an unknown orientation.
bool OrientationOf(intptr_t code, double &rotation, int32_t &mirror)
{
    if (code < 0 || code >= static_cast<intptr_t>(std::size(kOrientations)))
        return false;
    rotation = kOrientations[code].rotation;
    mirror = kOrientations[code].mirror;
    return true;
}

// A missing value node counts as 0, which ReadFigure takes for "no border width" when it picks a
// line width.
double IntegerOf(const EIS_integerValue *value)
{
    return value ? static_cast<double>(value->integer) : 0.0;
}

} // namespace

// Overwrites one field of the style per item, so a later item of the same type wins. It serves
// both figure groups and overrides; an item of another type changes nothing.
void CDxEdifInterpreter::ApplyStyleItem(Style &style, intptr_t type, void *item)
{
    if (!item)
        return;
    switch (type) {
    case EDIF_TYPE_pathWidth:
        style.pathWidth = IntegerOf(static_cast<EIS_pathWidth *>(item)->integerValue);
        break;
    case EDIF_TYPE_borderWidth:
        style.borderWidth = IntegerOf(static_cast<EIS_borderWidth *>(item)->integerValue);
        break;
    case EDIF_TYPE_textHeight:
        style.textHeight = IntegerOf(static_cast<EIS_textHeight *>(item)->integerValue);
        // Heights of 5 or less don't lower the minimum, so tiny text can't shrink the threshold
        // that ReadFigure uses for net lines. Heights in overrides count too, so the minimum can
        // still fall while figures and displays are being read.
        if (style.textHeight > 5.0 && style.textHeight < m_minTextHeight)
            m_minTextHeight = style.textHeight;
        break;
    case EDIF_TYPE_visible: {
        const EIS_booleanValue *value = static_cast<EIS_visible *>(item)->booleanValue;
        // Without a boolean the visibility stays as it was, which for an override means that of
        // the base style.
        if (value)
            style.visible = value->utype == EDIF_TYPE_true ? 1 : 0;
        break;
    }
    default:
        break;
    }
}

// Loads a library once: a second call with the same name, compared without regard to case, returns
// at once. A library without a technology section still gets an empty set, so it too is known from
// then on.
void CDxEdifInterpreter::LoadLibraryStyles(EIS_library *library, const char *libraryName)
{
    for (const StyleSet &set : m_styleSets) {
        if (SameNoCase(set.library, libraryName))
            return;
    }
    StyleSet set;
    set.library = Text(libraryName);
    if (library && library->technology) {
        for (EIS_figureGroup *group : ItemsOf<EIS_figureGroup>(library->technology->technology_SEQ, EDIF_TYPE_figureGroup)) {
            Style style;
            if (group->figureGroupNameDef)
                style.name = NameDefTexts(group->figureGroupNameDef->nameDef).name;
            for (EIS_figureGroup_SEQ *item : InOrder(group->figureGroup_SEQ))
                ApplyStyleItem(style, item->utype, item->uval.ref);
            set.styles.push_back(style);
        }
    }
    m_styleSets.push_back(std::move(set));
}

// Library names are matched without regard to case, style names exactly. The result points into
// m_styleSets, so callers copy it before changing anything.
const CDxEdifInterpreter::Style *CDxEdifInterpreter::FindStyle(const char *libraryName, const char *styleName) const
{
    for (const StyleSet &set : m_styleSets) {
        if (!SameNoCase(set.library, libraryName))
            continue;
        for (const Style &style : set.styles) {
            if (style.name == Text(styleName))
                return &style;
        }
        // Each library name has one set, as LoadLibraryStyles adds no second one, so no later set
        // needs a look.
        return nullptr;
    }
    return nullptr;
}

// Handles a plain reference to a figure group and a reference with overrides. When it returns
// false the caller's style has not been written.
bool CDxEdifInterpreter::ResolveStyle(intptr_t type, void *choice, const char *libraryName, Style &style)
{
    if (!choice)
        return false;
    if (type == EDIF_TYPE_figureGroupNameRef) {
        const Style *found = FindStyle(libraryName, NameRefText(static_cast<EIS_figureGroupNameRef *>(choice)->nameRef));
        if (!found)
            return false;
        style = *found;
        return true;
    }
    if (type == EDIF_TYPE_figureGroupOverride) {
        auto *override = static_cast<EIS_figureGroupOverride *>(choice);
        const char *base = override->figureGroupNameRef ? NameRefText(override->figureGroupNameRef->nameRef) : nullptr;
        const Style *found = FindStyle(libraryName, base);
        if (!found)
            return false;
        // The overrides are applied to this copy; the library's own style must stay as loaded for
        // the next figure that names it.
        style = *found;
        for (EIS_figureGroupOverride_SEQ *item : InOrder(override->figureGroupOverride_SEQ))
            ApplyStyleItem(style, item->utype, item->uval.ref);
        return true;
    }
    return false;
}

// Adds the shapes of one figure to the graphic; a figure whose style can't be resolved adds
// nothing. A false netFigure doesn't clear m_netFigure, so a setting already in force still holds.
void CDxEdifInterpreter::ReadFigure(EIS_figure *figure, CGraphic &graphic, const char *libraryName, bool netFigure)
{
    Style style;
    // This return comes before m_netFigure is changed, so there is nothing to restore.
    if (!figure->figure_ASS || !ResolveStyle(figure->figure_ASS->utype, figure->figure_ASS->uval.ref, libraryName, style))
        return;
    const bool savedNetFigure = m_netFigure;
    if (netFigure)
        m_netFigure = true;
    // Closed shapes take the border width, or the path width when there is none, and are not
    // widened for nets.
    const double closedWidth = style.borderWidth != 0.0 ? style.borderWidth : style.pathWidth;
    double pathWidth;
    if (style.borderWidth != 0.0) {
        pathWidth = style.borderWidth;
        // A net line thinner than a tenth of the smallest text height is drawn at a fifth of it.
        // With m_minTextHeight 10, a width of 0.5 becomes 2, while a width of 1 stays 1.
        if (m_netFigure && style.borderWidth < 0.1 * m_minTextHeight)
            pathWidth = 0.2 * m_minTextHeight;
    } else {
        pathWidth = style.pathWidth;
        if (m_netFigure && 0.1 * m_minTextHeight > style.pathWidth)
            pathWidth = 0.2 * m_minTextHeight;
    }
    // Curves are drawn with width 0, whatever the style says. Points become line segments and arcs
    // are appended through their three points; an item whose points can't be read is skipped and
    // the rest of the curve goes on.
    auto addCurve = [&](EIS_curve *curve, bool closed) {
        Xnf::CBezier *bezier = graphic.AddBezier(kPathFlags, 0.0);
        if (curve) {
            for (EIS_curve_SEQ *item : InOrder(curve->curve_SEQ)) {
                if (item->utype == EDIF_TYPE_pointValue) {
                    double x, y;
                    if (PointOf(static_cast<EIS_pointValue *>(item->uval.ref), x, y))
                        bezier->LineTo(x, y);
                } else if (item->utype == EDIF_TYPE_arc && item->uval.ref) {
                    auto *arc = static_cast<EIS_arc *>(item->uval.ref);
                    double x1, y1, x2, y2, x3, y3;
                    if (PointOf(arc->pointValue, x1, y1) && PointOf(arc->pointValue2, x2, y2) &&
                        PointOf(arc->pointValue3, x3, y3))
                        bezier->AppendDrawing(Xnf::ArcThroughPoints(x1, y1, x2, y2, x3, y3));
                }
            }
        }
        if (closed)
            bezier->Close();
    };
    auto addPoints = [](Xnf::CPoly *poly, EIS_pointList *list) {
        if (!list)
            return;
        for (EIS_pointList_SEQ *item : InOrder(list->pointList_SEQ)) {
            double x, y;
            if (PointOf(item->uval, x, y))
                poly->AddPoint(x, y);
        }
    };
    for (EIS_figure_SEQ *item : InOrder(figure->figure_SEQ)) {
        // The cases below cast and dereference the item without a test of their own.
        if (!item->uval.ref)
            continue;
        double x1, y1, x2, y2;
        switch (item->utype) {
        case EDIF_TYPE_circle: {
            auto *circle = static_cast<EIS_circle *>(item->uval.ref);
            // The two points are the ends of a diameter: (0,0) and (10,0) give centre (5,0) and
            // radius 5.
            if (PointOf(circle->pointValue, x1, y1) && PointOf(circle->pointValue2, x2, y2))
                graphic.AddCircle(Xnf::eSOLIDLINE, closedWidth, (x1 + x2) / 2, (y1 + y2) / 2,
                                  std::hypot(x2 - x1, y2 - y1) / 2);
            break;
        }
        case EDIF_TYPE_dot:
            if (PointOf(static_cast<EIS_dot *>(item->uval.ref)->pointValue, x1, y1))
                graphic.AddDot(x1, y1);
            break;
        case EDIF_TYPE_openShape:
            addCurve(static_cast<EIS_openShape *>(item->uval.ref)->curve, false);
            break;
        case EDIF_TYPE_shape:
            addCurve(static_cast<EIS_shape *>(item->uval.ref)->curve, true);
            break;
        case EDIF_TYPE_path:
            addPoints(graphic.AddPoly(kPathFlags, pathWidth), static_cast<EIS_path *>(item->uval.ref)->pointList);
            break;
        case EDIF_TYPE_polygon: {
            Xnf::CPoly *poly = graphic.AddPoly(kPathFlags, closedWidth);
            addPoints(poly, static_cast<EIS_polygon *>(item->uval.ref)->pointList);
            poly->Close();
            break;
        }
        case EDIF_TYPE_rectangle: {
            auto *rect = static_cast<EIS_rectangle *>(item->uval.ref);
            // Two opposite corners become a centre and a size, and the absolute differences make
            // their order irrelevant: (10,4) and (0,0) give centre (5,2), width 10 and height 4.
            if (PointOf(rect->pointValue, x1, y1) && PointOf(rect->pointValue2, x2, y2))
                graphic.AddRect(kPathFlags, closedWidth, (x1 + x2) / 2, (y1 + y2) / 2, std::fabs(x2 - x1),
                                std::fabs(y2 - y1), 0.0);
            break;
        }
        default:
            break;
        }
    }
    // Puts the flag back so that the widening doesn't carry over to figures read after this one.
    m_netFigure = savedNetFigure;
}

// Fails only when the style can't be resolved. Justification, orientation and origin are optional,
// and a missing or out-of-range code keeps the placement's default.
bool CDxEdifInterpreter::DisplayPlacement(EIS_display *display, const char *libraryName, Placement &placement)
{
    if (!display || !display->display_ASS ||
        !ResolveStyle(display->display_ASS->utype, display->display_ASS->uval.ref, libraryName, placement.style))
        return false;
    if (display->display_OPT) {
        intptr_t justify = display->display_OPT->justify;
        if (justify >= 0 && justify < static_cast<intptr_t>(std::size(kJustify)))
            placement.alignment = kJustify[justify];
    }
    if (display->display_OPT2)
        OrientationOf(display->display_OPT2->orientation, placement.rotation, placement.mirror);
    if (display->display_OPT3 && display->display_OPT3->origin)
        PointOf(display->display_OPT3->origin->pointValue, placement.x, placement.y);
    return true;
}

// Returns a new text with empty content for the caller to fill and hand on, or null when there is
// no placement.
Xnf::CText *CDxEdifInterpreter::MakeDisplayText(EIS_display *display, const char *libraryName)
{
    Placement p;
    if (!DisplayPlacement(display, libraryName, p))
        return nullptr;
    // Invisible text is still made, but with height 0.
    return new Xnf::CText(p.x, p.y, p.style.visible ? p.style.textHeight : 0.0, p.rotation, p.mirror, p.alignment, 0,
                          "");
}

// Unlike MakeDisplayText, this keeps the text height of an invisible style and records the
// visibility in m_display instead. The caller receives a new attribute without name or value, or
// null.
CAttribute *CDxEdifInterpreter::MakeDisplayAttribute(EIS_display *display, const char *libraryName)
{
    Placement p;
    if (!DisplayPlacement(display, libraryName, p))
        return nullptr;
    auto *attribute = new CAttribute();
    attribute->m_alignment = p.alignment;
    attribute->SetAngle(p.rotation);
    attribute->SetMirror(p.mirror);
    attribute->SetX(p.x);
    attribute->SetY(p.y);
    attribute->SetHeight(p.style.textHeight);
    attribute->m_display = p.style.visible ? 3 : 0;
    return attribute;
}

void CDxEdifInterpreter::ReadAnnotate(EIS_annotate *annotate, CGraphic &graphic, const char *libraryName)
{
    const EIS_annotate_ASS *value = annotate->annotate_ASS;
    if (!value || !value->uval.ref)
        return;
    if (value->utype == EDIF_TYPE_stringDisplay) {
        auto *display = static_cast<EIS_stringDisplay *>(value->uval.ref);
        const char *text = display->stringValue ? display->stringValue->text : nullptr;
        // One string may have several displays, and each gives a text of its own with the same
        // content.
        for (EIS_display *d : StringDisplays(display)) {
            if (Xnf::CText *drawing = MakeDisplayText(d, libraryName)) {
                drawing->m_text = text;
                graphic.Add(drawing);
            }
        }
    } else if (value->utype == EDIF_TYPE_stringValue) {
        // A bare string has no display to place it, so it goes to the origin with height 0 and
        // alignment 33, the code also found at kJustify[6].
        graphic.Add(new Xnf::CText(0.0, 0.0, 0.0, 0.0, 0, 33, 0, static_cast<EIS_stringValue *>(value->uval.ref)->text));
    }
}

void CDxEdifInterpreter::ReadTransform(EIS_transform *transform, Xnf::CSymbol *symbol)
{
    if (transform->transform_OPT4) {
        double rotation;
        int32_t mirror;
        // Rotation and mirror are set together or not at all, so an unknown code leaves the
        // symbol's orientation as it was.
        if (OrientationOf(transform->transform_OPT4->orientation, rotation, mirror)) {
            symbol->m_rotation = rotation;
            symbol->m_mirror = mirror;
        }
    }
    if (transform->transform_OPT5 && transform->transform_OPT5->origin)
        PointOf(transform->transform_OPT5->origin->pointValue, symbol->m_x, symbol->m_y);
}

// The page is recorded as two circles of radius 1 on the border, one at each corner of the size
// rectangle, and a corner that can't be read is left out.
void CDxEdifInterpreter::ReadPageSize(EIS_pageSize *pageSize, Xnf::CSheet *sheet)
{
    if (!pageSize->rectangle)
        return;
    double x, y;
    if (PointOf(pageSize->rectangle->pointValue, x, y))
        sheet->m_border.AddCircle(Xnf::eSOLIDLINE, 1.0, x, y, 1.0);
    if (PointOf(pageSize->rectangle->pointValue2, x, y))
        sheet->m_border.AddCircle(Xnf::eSOLIDLINE, 1.0, x, y, 1.0);
}

// Adds label texts and figures to a pin the definition already has. The pins must therefore exist
// before this runs; a port without a pin of its name is ignored.
void CDxEdifInterpreter::ReadSymbolPortImplementation(EIS_portImplementation *implementation,
                                                      Xnf::CSymbolDef *definition, const char *libraryName)
{
    const EIS_portImplementation_ASS *port = implementation->portImplementation_ASS;
    if (!port || port->utype != EDIF_TYPE_portNameRef || !port->uval.ref)
        return;
    auto *nameRef = static_cast<EIS_portNameRef *>(port->uval.ref);
    if (nameRef->utype != EDIF_TYPE_nameRef)
        return;
    auto *ref = static_cast<EIS_nameRef *>(nameRef->uval.ref);
    const char *portName = NameRefText(ref);
    if (!portName)
        return;
    Xnf::CPinDef *pin = definition->m_pins.FindByName(portName);
    if (!pin)
        return;
    if (ref->utype == EDIF_TYPE_name) {
        Xnf::CString label;
        // NextText reads from the cursor, so it is set to 0 to get the first text and again
        // afterwards, so that the next reader also starts at the beginning.
        pin->m_properties.m_readCursor = 0;
        pin->m_properties.NextText(label);
        pin->m_properties.m_readCursor = 0;
        // A pin without a text property is labelled with its port name.
        if (label.IsEmpty())
            label = portName;
        for (EIS_display *display : NameDisplays(static_cast<EIS_name *>(ref->uval.ref))) {
            if (Xnf::CText *text = MakeDisplayText(display, libraryName)) {
                text->m_text = label;
                pin->m_graphic.Add(text);
            }
        }
    }
    // Figures are read even when the port reference carries no displayed name, and each is drawn
    // in the pin's own graphic.
    for (EIS_figure *figure : ItemsOf<EIS_figure>(implementation->portImplementation_SEQ, EDIF_TYPE_figure))
        ReadFigure(figure, pin->m_graphic, libraryName, false);
}
