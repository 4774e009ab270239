// The two diagnostic dumps of drawings and graphics: typed lines (bit width, value, label) and
// s-expressions.
#include <xnf/graphic.h>

namespace Xnf {

namespace dump {

// Writes one tab per level, so a zero or negative indent writes nothing.
void Indent(FILE *file, int32_t indent)
{
    for (int32_t i = 0; i < indent; ++i)
        std::fputc('\t', file);
}

// Tabs, newlines and carriage returns are written as two-character escapes, which keeps a
// multi-line string on one line of the dump. A null text prints as an empty pair of quotes.
void Quoted(FILE *file, const char *text)
{
    std::fputc('"', file);
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p == '\t')
            std::fputs("\\t", file);
        else if (*p == '\n')
            std::fputs("\\n", file);
        else if (*p == '\r')
            std::fputs("\\r", file);
        else
            std::fputc(*p, file);
    }
    std::fputc('"', file);
}

namespace {

// The names leave out the leading "e" of the enumerators. StyleLine puts it back when printing and
// StyleExpr prints the bare name.
struct Named {
    uint32_t bit;
    const char *name;
};

const Named kLineStyles[] = {{eSOLIDLINE, "SOLIDLINE"}, {eDASHLINE, "DASHLINE"}, {eDOTLINE, "DOTLINE"},
                             {eDASHDOTLINE, "DASHDOTLINE"}, {eDASHDOTDOTLINE, "DASHDOTDOTLINE"}};
const Named kFillStyles[] = {{eSOLIDFILL, "SOLIDFILL"}, {eHORHATCH, "HORHATCH"},   {eVERHATCH, "VERHATCH"},
                             {eHORVERHATCH, "HORVERHATCH"}, {eDOWNHATCH, "DOWNHATCH"}, {eUPHATCH, "UPHATCH"},
                             {eCROSSHATCH, "CROSSHATCH"}};
const Named kCaps[] = {{eSQUARECAP, "SQUARECAP"}, {eROUNDCAP, "ROUNDCAP"}};
const Named kJoints[] = {{eTRIANGLEJOINT, "TRIANGLEJOINT"}, {eROUNDJOINT, "ROUNDJOINT"}};

// Returns the name of the first entry that shares a bit with flags, or null when none does. Table
// order therefore decides when several bits of one category are set: with both eSOLIDLINE and
// eDOTLINE set, kLineStyles gives SOLIDLINE. Taking the array by reference lets N follow the
// table, so adding an entry needs no change here.
template <size_t N>
const char *FirstMatch(const Named (&table)[N], uint32_t flags)
{
    for (const Named &entry : table) {
        if (flags & entry.bit)
            return entry.name;
    }
    return nullptr;
}

} // namespace

// Prints the raw flags first and then at most one name from each table. Bits that no table knows,
// or that lose to an earlier entry, show up only in the number, so that number is the complete
// record.
void StyleLine(FILE *file, uint32_t flags)
{
    std::fprintf(file, "32 %d ", static_cast<int>(flags));
    if (const char *name = FirstMatch(kLineStyles, flags))
        std::fprintf(file, "e%s", name);
    if (const char *name = FirstMatch(kFillStyles, flags))
        std::fprintf(file, " | e%s", name);
    if (const char *name = FirstMatch(kCaps, flags))
        std::fprintf(file, " | e%s", name);
    if (const char *name = FirstMatch(kJoints, flags))
        std::fprintf(file, " | e%s", name);
    std::fputc('\n', file);
}

// Prints one line for each category that has a match and nothing for the others. Callers pass
// their own indent plus one, because these formats have no leading tab, unlike the other fields of
// an object. Masking out the solid bit also changes which name wins: flags with both eSOLIDLINE
// and eDASHLINE print DASHLINE here but SOLIDLINE in StyleLine.
void StyleExpr(FILE *file, uint32_t flags, int32_t indent)
{
    // A solid line is the default and prints nothing.
    if (const char *name = FirstMatch(kLineStyles, flags & ~static_cast<uint32_t>(eSOLIDLINE))) {
        Indent(file, indent);
        std::fprintf(file, "(lineStyle %s)\n", name);
    }
    if (const char *name = FirstMatch(kFillStyles, flags)) {
        Indent(file, indent);
        std::fprintf(file, "(fillStyle %s)\n", name);
    }
    if (const char *name = FirstMatch(kCaps, flags)) {
        Indent(file, indent);
        std::fprintf(file, "(capStyle %s)\n", name);
    }
    if (const char *name = FirstMatch(kJoints, flags)) {
        Indent(file, indent);
        std::fprintf(file, "(jointStyle %s)\n", name);
    }
}

} // namespace dump

using dump::Indent;

namespace {

// Writes two lines per point, X before Y, with no index or count. The caller prints the number of
// points just before, which tells a reader where the list ends.
void DumpPointLines(FILE *file, CList<CPoint> &points)
{
    for (int32_t i = 0; i < points.GetCount(); ++i) {
        const CPoint &p = points.ElementAt(i);
        // With no precision given, %lf prints six decimals, so a coordinate of 0.0000001 shows as
        // 0.000000 and small differences between points can vanish from the dump.
        std::fprintf(file, "64 %lf X\n64 %lf Y\n", p.x, p.y);
    }
}

// Takes the indent of the enclosing object, not of the points: the tab in the format moves each
// point one level in.
void DumpPointExprs(FILE *file, CList<CPoint> &points, int32_t indent)
{
    for (int32_t i = 0; i < points.GetCount(); ++i) {
        const CPoint &p = points.ElementAt(i);
        Indent(file, indent);
        std::fprintf(file, "\t(pt %lf %lf)\n", p.x, p.y);
    }
}

// The open and the close of an s-expression object, and a line inside it.
void Open(FILE *file, int32_t indent, const char *head)
{
    // No newline is added here. Heads such as "(poly\n" bring their own, while "(text " and
    // "(graphic " leave it out because a quoted string follows on the same line.
    Indent(file, indent);
    std::fputs(head, file);
}

} // namespace

// With headerOnly set, only the banner is written. The index is used for the banner alone and is
// whatever position the caller counts.
void CPoly::Dump(FILE *file, int32_t index, bool headerOnly)
{
    std::fprintf(file, "\n-- Poly[%d] --\n", index);
    if (headerOnly)
        return;
    std::fprintf(file, "32 %d eXNF_POLY\n", eXNF_POLY);
    dump::StyleLine(file, m_flags);
    std::fprintf(file, "64 %lf Width\n32 %d NrOfPoints\n", m_width, m_points.GetCount());
    DumpPointLines(file, m_points);
}

// The opening and closing brackets sit at the given indent and all fields one tab deeper, the
// layout the other objects follow too.
void CPoly::DumpExpr(FILE *file, int32_t indent)
{
    Open(file, indent, "(poly\n");
    dump::StyleExpr(file, m_flags, indent + 1);
    Indent(file, indent);
    std::fprintf(file, "\t(width %lf)\n", m_width);
    DumpPointExprs(file, m_points, indent);
    Open(file, indent, ")\n");
}

void CBezier::Dump(FILE *file, int32_t index, bool headerOnly)
{
    std::fprintf(file, "\n-- Bezier[%d] --\n", index);
    if (headerOnly)
        return;
    std::fprintf(file, "32 %d eXNF_BEZIER\n", eXNF_BEZIER);
    dump::StyleLine(file, m_flags);
    std::fprintf(file, "64 %lf Width\n32 %d NrOfPoints\n", m_width, m_points.GetCount());
    DumpPointLines(file, m_points);
    // The control entries get a count line of their own, since nothing here ties their number to
    // the number of points.
    std::fprintf(file, "32 %d NrOfControlData entries\n", m_control.GetCount());
    for (int32_t i = 0; i < m_control.GetCount(); ++i)
        std::fprintf(file, "32 %d\n", m_control.ElementAt(i));
}

void CBezier::DumpExpr(FILE *file, int32_t indent)
{
    Open(file, indent, "(bezier\n");
    dump::StyleExpr(file, m_flags, indent + 1);
    Indent(file, indent);
    std::fprintf(file, "\t(width %lf)\n", m_width);
    DumpPointExprs(file, m_points, indent);
    // Control values follow after all the points instead of being interleaved with them, so a
    // reader has to match the two lists by position.
    for (int32_t i = 0; i < m_control.GetCount(); ++i) {
        Indent(file, indent);
        std::fprintf(file, "\t(ctrl %d)\n", m_control.ElementAt(i));
    }
    Open(file, indent, ")\n");
}

void CCircle::Dump(FILE *file, int32_t index, bool headerOnly)
{
    std::fprintf(file, "\n-- Circle[%d] --\n", index);
    if (headerOnly)
        return;
    std::fprintf(file, "32 %d eXNF_CIRCLE\n", eXNF_CIRCLE);
    dump::StyleLine(file, m_flags);
    // One call prints four values, so the order of the arguments must stay in step with the labels
    // inside the format string.
    std::fprintf(file, "64 %lf Width\n64 %lf X\n64 %lf Y\n64 %lf Rad\n", m_width, m_cx, m_cy, m_radius);
}

void CCircle::DumpExpr(FILE *file, int32_t indent)
{
    Open(file, indent, "(circle\n");
    dump::StyleExpr(file, m_flags, indent + 1);
    Indent(file, indent);
    std::fprintf(file, "\t(width %lf)\n", m_width);
    Indent(file, indent);
    std::fprintf(file, "\t(pt  %lf %lf)\n", m_cx, m_cy);
    Indent(file, indent);
    std::fprintf(file, "\t(radius %lf)\n", m_radius);
    Open(file, indent, ")\n");
}

void CRect::Dump(FILE *file, int32_t index, bool headerOnly)
{
    std::fprintf(file, "\n-- Rect[%d] --\n", index);
    if (headerOnly)
        return;
    std::fprintf(file, "32 %d eXNF_RECT\n", eXNF_RECT);
    dump::StyleLine(file, m_flags);
    std::fprintf(file, "64 %lf Width\n64 %lf CX\n64 %lf CY\n64 %lf SX\n64 %lf SY\n64 %lf Rot\n", m_width, m_cx, m_cy,
                 m_sx, m_sy, m_angle);
}

// Two entries are headed "width": the first holds m_width, the second, after the center, holds
// m_sx. Only their order tells them apart, so keep it when adding fields.
void CRect::DumpExpr(FILE *file, int32_t indent)
{
    Open(file, indent, "(rect\n");
    dump::StyleExpr(file, m_flags, indent + 1);
    Indent(file, indent);
    std::fprintf(file, "\t(width %lf)\n", m_width);
    Indent(file, indent);
    std::fprintf(file, "\t(center %lf %lf)\n", m_cx, m_cy);
    Indent(file, indent);
    std::fprintf(file, "\t(width %lf)\n", m_sx);
    Indent(file, indent);
    std::fprintf(file, "\t(height %lf)\n", m_sy);
    Indent(file, indent);
    std::fprintf(file, "\t(angle  %lf)\n", m_angle);
    Open(file, indent, ")\n");
}

// A dot prints just its type and position, with no style or width lines.
void CDot::Dump(FILE *file, int32_t index, bool headerOnly)
{
    std::fprintf(file, "\n-- Dot[%d] --\n", index);
    if (headerOnly)
        return;
    std::fprintf(file, "32 %d eXNF_DOT\n64 %lf X\n64 %lf Y\n", eXNF_DOT, m_x, m_y);
}

void CDot::DumpExpr(FILE *file, int32_t indent)
{
    Open(file, indent, "(dot\n");
    Indent(file, indent);
    std::fprintf(file, "\t(pt  %lf %lf)\n", m_x, m_y);
    Indent(file, indent);
    std::fputs(")\n", file);
}

void CText::Dump(FILE *file, int32_t index, bool headerOnly)
{
    std::fprintf(file, "\n-- Text[%d] --\n", index);
    if (headerOnly)
        return;
    int length = m_text.GetLength();
    // The length appears twice, once as a 32-bit value and once as the size of the 8-bit character
    // array. The text "R1" gives "32 2" and then " 8 x 2" followed by the quoted string. The text
    // is written raw here, whereas DumpExpr passes it through Quoted.
    std::fprintf(file, "32 %d eXNF_TEXT\n32 %d\n 8 x %d \"%s\"\n64 %lf X\n64 %lf Y\n64 %lf Height\n64 %lf Rot\n",
                 eXNF_TEXT, length, length, m_text.c_str(), m_x, m_y, m_height, m_angle);
    static const char *const kMirrors[] = {"eNOMIRROR", "eMIRRORX", "eMIRRORY", "eMIRRORXY"};
    // The range check protects the table lookup; a mirror value outside 0 to 3 prints no line.
    if (m_mirror >= 0 && m_mirror <= 3)
        std::fprintf(file, "32 %d %s\n", m_mirror, kMirrors[m_mirror]);
    std::fprintf(file, " 8 %d ", m_alignment);
    // The first chain names the horizontal part and the second the vertical part. Each chain stops
    // at its first set bit, so at most one name per direction is printed.
    if (m_alignment & eALIGNLEFT)
        std::fputs("eALIGNLEFT | ", file);
    else if (m_alignment & eALIGNHCENTER)
        std::fputs("eALIGNHCENTER | ", file);
    else if (m_alignment & eALIGNRIGHT)
        std::fputs("eALIGNRIGHT | ", file);
    if (m_alignment & eALIGNTOP)
        std::fputs("eALIGNTOP\n", file);
    else if (m_alignment & eALIGNVCENTER)
        std::fputs("eALIGNVCENTER\n", file);
    else if (m_alignment & eALIGNBOTTOM)
        std::fputs("eALIGNBOTTOM\n", file);
    switch (m_font) {
    case eFT_NORMAL: std::fprintf(file, " 8 %d eFT_NORMAL\n", m_font); break;
    case eFT_OVERLINE: std::fprintf(file, " 8 %d eFT_OVERLINE\n", m_font); break;
    case eFT_UNDERLINE: std::fprintf(file, " 8 %d eFT_UNDERLINE\n", m_font); break;
    case eFT_STRIKEOUT: std::fprintf(file, " 8 %d eFT_STRIKEOUT\n", m_font); break;
    case eFT_FIXED_PITCH: std::fprintf(file, " 8 %d eFT_FIXED_PITCH\n", m_font); break;
    default: break;
    }
}

void CText::DumpExpr(FILE *file, int32_t indent)
{
    Open(file, indent, "(text ");
    dump::Quoted(file, m_text.c_str());
    std::fputc('\n', file);
    Indent(file, indent);
    std::fprintf(file, "\t(pt  %lf %lf)\n", m_x, m_y);
    Indent(file, indent);
    std::fprintf(file, "\t(height %lf)\n", m_height);
    Indent(file, indent);
    std::fprintf(file, "\t(angle  %lf)\n", m_angle);
    // Index 0 stands for no mirroring, which is left out of the expression, so the test below
    // starts at 1 and the null entry is never printed.
    static const char *const kMirrors[] = {nullptr, "X", "Y", "XY"};
    if (m_mirror >= 1 && m_mirror <= 3) {
        Indent(file, indent + 1);
        std::fprintf(file, "(mirror %s)\n", kMirrors[m_mirror]);
    }
    // Each value is the sum of one horizontal part (1 left, 8 center, 16 right) and one vertical
    // part (2 top, 4 center, 32 bottom). An alignment of 12 is 8 + 4 and prints CENTERCENTER.
    static const struct {
        int value;
        const char *name;
    } kJust[] = {{3, "LEFTTOP"},     {5, "LEFTCENTER"},    {10, "CENTERTOP"},
                 {12, "CENTERCENTER"}, {18, "RIGHTTOP"},     {20, "RIGHTCENTER"},
                 {33, "LEFTBOTTOM"},   {40, "CENTERBOTTOM"}, {48, "RIGHTBOTTOM"}};
    for (const auto &just : kJust) {
        // The whole value is compared, not single bits. An alignment with just one direction set,
        // or with extra bits, matches no entry and prints nothing.
        if (just.value == m_alignment) {
            Indent(file, indent + 1);
            std::fprintf(file, "(just %s)\n", just.name);
        }
    }
    // The font value is the index. Value 3 lies inside the tested range but has no name, so the
    // extra null check is needed to keep it away from fprintf.
    static const char *const kFonts[] = {nullptr, "OVERLINE", "UNDERLINE", nullptr, "STRIKEOUT"};
    if (m_font >= 1 && m_font <= 4 && kFonts[m_font]) {
        Indent(file, indent + 1);
        std::fprintf(file, "(fontType %s)\n", kFonts[m_font]);
    }
    Open(file, indent, ")\n");
}

// The banner, type line and end banner are printed even with headerOnly set. The flag is handed on
// to the two graphics, which then print only their own banner and drawing count.
void CShape::Dump(FILE *file, int32_t index, bool headerOnly)
{
    std::fprintf(file, "\n-- Shape[%d] --\n", index);
    std::fprintf(file, "32 %d eXNF_SHAPE\n", eXNF_SHAPE);
    m_outlines.Dump(file, 0, headerOnly);
    m_cutouts.Dump(file, 0, headerOnly);
    // Nested drawings print banners of the same form with indexes restarting at 0, so this closing
    // banner is what shows where the shape ends.
    std::fprintf(file, "\n-- End of Shape[%d] --\n", index);
}

void CShape::DumpExpr(FILE *file, int32_t indent)
{
    Open(file, indent, "(shape\n");
    // The tab in the head puts both lists at indent + 1, hence indent + 2 for the graphics inside.
    // At indent 1 the shape has one tab, "(outLines" two and the nested graphic three.
    Open(file, indent, "\t(outLines\n");
    m_outlines.DumpExpr(file, indent + 2);
    Open(file, indent, "\t)\n");
    Open(file, indent, "\t(cutOuts\n");
    m_cutouts.DumpExpr(file, indent + 2);
    Open(file, indent, "\t)\n");
    Open(file, indent, ")\n");
}

void CGraphic::Dump(FILE *file, int32_t index, bool headerOnly)
{
    std::fprintf(file, "\n-- Graphic(\"%s\")[%d] --\n", m_name.c_str(), index);
    // The count comes before the headerOnly test, so even a short dump tells how many drawings
    // there are. Drawings that are printed always come out in full.
    std::fprintf(file, "32 %d NrOfDrawings\n", m_drawings.GetCount());
    if (headerOnly)
        return;
    for (int32_t i = 0; i < m_drawings.GetCount(); ++i)
        m_drawings.ElementAt(i)->Dump(file, i, false);
}

void CGraphic::DumpExpr(FILE *file, int32_t indent)
{
    Open(file, indent, "(graphic ");
    dump::Quoted(file, m_name.c_str());
    // An empty graphic closes on its opening line, as in (graphic "name"). Otherwise the drawings
    // start on a new line and the bracket is indented to line up with the opening one.
    if (m_drawings.GetCount() > 0) {
        std::fputc('\n', file);
        for (int32_t i = 0; i < m_drawings.GetCount(); ++i)
            m_drawings.ElementAt(i)->DumpExpr(file, indent + 1);
        Indent(file, indent);
    }
    std::fputs(")\n", file);
}

} // namespace Xnf
