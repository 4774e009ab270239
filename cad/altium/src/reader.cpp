// The project reader: project checks, compile, violations, the walk over the physical documents and
// the sheet objects, the removal of sheets never read, and the netlist.
#include "pendrak.h"

#include <cstdarg>
#include <cstdio>
#include <strings.h>

namespace Pendrak {

namespace {

// Used on kind texts from the host, so "sch" and "SCH" count as the same kind.
bool SameIgnoringCase(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Linear search that returns the first sheet of that name. On a miss it returns null and leaves
// index untouched, so a caller that reads index must test the result first. The sheet still
// belongs to the file's list.
Xnf::CSheet *FindSheet(Xnf::CSnfFile &file, const char *name, int32_t *index = nullptr)
{
    for (int32_t i = 0; i < file.m_sheets.GetCount(); ++i) {
        Xnf::CSheet *sheet = file.m_sheets.GetAt(i);
        if (sheet->m_name == name) {
            if (index)
                *index = i;
            return sheet;
        }
    }
    return nullptr;
}

// What the object loop says of an object kind: the message when the object cannot be taken.
struct KindEntry {
    // ReadObjects looks a kind up here and ReadObject switches on it, so a new kind needs both a
    // row and a case. A row alone ends in the default case and is dropped silently; a case alone
    // is never reached.
    int32_t kind;
    // Used as a printf format with the sheet's name and title as arguments, so it may hold at most
    // two %s. Texts without any simply ignore the extra arguments.
    const char *missing; // when the object cannot be taken
    // When false, the old build passes an object without an interface on to its handler instead of
    // stopping with the message.
    bool checkedInOldBuild;
    const char *failed = nullptr; // when the handler fails with the object present (else as missing)
};

const KindEntry kKinds[] = {
    {19, "Error while retrieving wire", true},
    {20, "Error while retrieving bus", true},
    {22, "Error while reading Label Graphics on sheet: %s %s", true},
    {24, "Error while retrieving sheet netlabel", true},
    {26, "Error while receiving Component", true},
    {38, "Error while retrieving Port", false, "Error while reading Port"},
    {39, "Error while retrieving Powerobject", false, "Error while retrieving GlobalPort"},
    {41, "Error while retrieving Sheetsymbol", true},
    {42, "Error while receiving Template", true},
    {48, "Error while retrieving CrossSheetConnector", false, "Error while retrieving ReadOffpage"},
    {49, "Error, could not Read Compile Mask in: %s %s", true},
    // Signal harness lines are kept for the nets step, which joins the nets they carry.
    {56, "Error while retrieving SignalHarness", true},
};

} // namespace

// Top sheet and documents both get their names here, which is what lets ReadSheet match one with
// the other. For example, handle 0x0000000100000002 has halves 1 and 2 and gives "12"; a handle of
// -1 gives "-1-1".
std::string SheetName(int64_t handle)
{
    const auto low = int32_t(uint32_t(uint64_t(handle) & 0xffffffffu));
    if (kOldBuild)
        return std::to_string(low);
    // The shift is done unsigned, and only the cast to int32_t brings the sign back.
    const auto high = int32_t(uint32_t(uint64_t(handle) >> 32));
    return std::to_string(high) + std::to_string(low);
}

// Formats into a stack buffer first and uses the heap only for a longer line, so no message is cut
// here.
void CReader::Print(int level, const char *format, ...)
{
    char line[4096];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the full length without the terminator, so 4095 characters still fit and
    // 4096 take the second pass.
    if (n >= int(sizeof line)) {
        std::string big(size_t(n) + 1, '\0');
        // The first pass has used up the argument list, so it has to be started again.
        va_start(args, format);
        vsnprintf(big.data(), big.size(), format, args);
        va_end(args);
        m_file.Logger().Print(level, "%s", big.c_str());
        return;
    }
    // The finished text goes through "%s" so that a percent sign in it, say from a path, is not
    // read as a format.
    m_file.Logger().Print(level, "%s", line);
}

// Checks come first, then one ReadSheet per physical document, then the clean-up of the sheet list
// and the netlist. The first failure ends the run and leaves the sheets read so far in the file.
// The project is kept in m_project because ReadSheet asks it for documents.
bool CReader::ReadProject(const Dxp::ObjectPtr &project, bool compile)
{
    m_project = project;
    const bool pcb = SameIgnoringCase(ToUtf8(Ask(project, "Kind")), "PCB Project");
    bool compiled = true;
    // A project of another kind is never compiled; its rejection follows below, once the banner is
    // printed.
    if (pcb && compile)
        compiled = Ask(project, "Compile").ToBool();
    m_file.Logger().PrintBanner(kTitle, kVersion, kSupported, 2022);
    if (!pcb) {
        Print(Xnf::LogFatal, "Error current project is no PCB Project");
        return true;
    }
    if (compile && !compiled) {
        Print(Xnf::LogFatal, "Error while compiling project");
        return true;
    }
    Print(Xnf::LogLog, "Compiling project Finished");
    // ReadSheet fetches its schematic documents from this server, so it must be there before the
    // loop.
    m_server = AskObject(Dxp::Client(), "ServerModule", {Dxp::Value(std::u16string(u"SCH"))});
    if (!m_server) {
        Print(Xnf::LogFatal, "Error while starting schematic server");
        return true;
    }
    const int64_t violations = Ask(project, "ViolationCount").ToInt();
    if (violations == 0)
        Print(Xnf::LogLog, "No Violations found");
    // Ignored violations are passed over without a message. Levels 2 and 3 stop the export at the
    // first one found, and other levels only give a warning, so warnings listed before an error
    // are still printed.
    for (int64_t i = 0; i < violations; ++i) {
        Dxp::ObjectPtr violation = AskObject(project, "Violation", {Dxp::Value(i)});
        if (!violation || Ask(violation, "Ignored").ToBool())
            continue;
        // The limit counts UTF-8 bytes, not characters.
        std::string text = ToUtf8(Ask(violation, "Description"));
        if (text.size() > 2039)
            text.resize(2039);
        const int64_t level = Ask(violation, "Level").ToInt();
        if (level == 2 || level == 3) {
            Print(Xnf::LogError, "%s", text.c_str());
            Print(Xnf::LogFatal, "Error, the project contains design errors");
            return true;
        }
        Print(Xnf::LogWarning, "%s", text.c_str());
    }
    const int64_t count = Ask(project, "PhysicalDocumentCount").ToInt();
    if (count <= 0) {
        // Without documents there is nothing to export: the run fails instead of writing an empty file.
        Print(Xnf::LogFatal, "No physical documents available, try compiling the project");
        return true;
    }
    Print(Xnf::LogLog, "%d physical documents available", int(count));
    // Must be set before the first sheet is read, since Hierarchical() decides from it whether
    // ReadSheet runs DocumentStructure.
    m_netScope = int32_t(Ask(project, "NetScope").ToInt());
    Print(Xnf::LogLog, "*******  MARVOST start reading sheets ... ********");
    for (int32_t e = 0; e < count; ++e) {
        Print(Xnf::LogLog, "Reading Sheet: %d", e + 1);
        if (ReadSheet(e))
            return true;
    }
    Print(Xnf::LogLog, "SheetCount: %d", m_file.m_sheets.GetCount());

    // Names are collected first and each index is looked up again just before removal, because
    // removing a sheet while counting through the list would shift the ones behind it.
    std::vector<std::string> unread;
    for (int32_t i = 0; i < m_file.m_sheets.GetCount(); ++i)
        if (!m_file.m_sheets.GetAt(i)->m_read)
            unread.push_back(m_file.m_sheets.GetAt(i)->m_name.c_str());
    for (const auto &name : unread) {
        int32_t index = -1;
        if (FindSheet(m_file, name.c_str(), &index))
            m_file.RemoveSheet(index);
    }
    // Runs after the removal, so only sheets that stay in the file add members. Busses are left
    // out, and the net's own name serves as both first and last argument.
    for (int32_t i = 0; i < m_file.m_sheets.GetCount(); ++i) {
        Xnf::CSheet *sheet = m_file.m_sheets.GetAt(i);
        for (int32_t n = 0; n < sheet->m_nets.GetCount(); ++n) {
            Xnf::CNet *net = sheet->m_nets.GetAt(n);
            if (!net->IsBus())
                m_file.AddNetlistMember(net->m_name.c_str(), sheet->m_name.c_str(), net->m_name.c_str());
        }
    }
    return false;
}

// Returns 1 to stop the whole run. 0 means the sheet was read or the document was passed over, as
// happens for a kind other than "SCH" or an object kind other than 32, and ReadProject goes on to
// the next one.
int CReader::ReadSheet(int32_t index)
{
    Dxp::ObjectPtr document = AskObject(m_project, "PhysicalDocument", {Dxp::Value(int64_t(index))});
    if (!document) {
        Print(Xnf::LogFatal, "Error while opening document");
        return 1;
    }
    const Dxp::Value kind = Ask(document, "Kind");
    if (!SameIgnoringCase(ToUtf8(kind), "SCH")) {
        Print(Xnf::LogDebug, "Debug, no schematic document");
        return 0;
    }
    Dxp::ObjectPtr client = Dxp::Client();
    if (!client) {
        Print(Xnf::LogFatal, "Error while retreiving client interface");
        return 1;
    }
    const Dxp::Value path = Ask(document, "FullPath");
    const std::string fullPath = ToUtf8(path);
    // The document is opened in the client first; the schematic server is then asked for it by the
    // same path.
    if (!AskObject(client, "OpenDocument", {kind, path})) {
        Print(Xnf::LogFatal, "Error while opening document %s", fullPath.c_str());
        return 1;
    }
    Dxp::ObjectPtr schematic = AskObject(m_server, "SchDocument", {path});
    if (!schematic) {
        Print(Xnf::LogFatal, "Error while opening schematic document %s", fullPath.c_str());
        return 1;
    }
    if (Ask(schematic, "ObjectKind").ToInt() != 32) {
        Print(Xnf::LogFatal, "Error, state of object is not a sheet: %s", fullPath.c_str());
        return 0;
    }
    Xnf::CString title;
    ToText(Ask(document, "FileName").text, title);
    const std::string name = SheetName(Ask(document, "Handle").ToInt());

    // The top sheet is entered as soon as it is known, even if its document comes later. If it is
    // the third document, the first call appends it with m_second 1 and then its own sheet with
    // the next number, counted from 2. The third call finds the entry by name and keeps the 1.
    // While no top document is found, each further sheet tries again.
    if (!m_topFound) {
        Dxp::ObjectPtr top = AskObject(m_project, "TopLevelDocument");
        if (!top) {
            Print(Xnf::LogWarning, "Could not find Hierarchical Top Sheet, assume first sheet is Top_Level");
        } else {
            const std::string topName = ToUtf8(Ask(top, "Name"));
            Print(Xnf::LogLog, "Found Hierarchical Top Sheet %s", topName.c_str());
            const std::string sheetName = SheetName(Ask(top, "Handle").ToInt());
            auto *sheet = new Xnf::CSheet(sheetName.c_str());
            sheet->m_first = 1;
            sheet->m_second = 1;
            // Marked here already, so the removal in ReadProject keeps the top sheet even if its
            // document is never reached.
            sheet->m_read = true;
            m_file.m_sheets.Append(sheet);
            Print(Xnf::LogLog, "Adding Sheet %s %s as Top Sheet", sheetName.c_str(), topName.c_str());
            m_topFound = true;
            m_file.m_topSheet = sheetName.c_str();
        }
    }
    // The sheet may have been entered earlier, as the top sheet is. It is then filled in place, so
    // its number stays and no second sheet of that name appears.
    Xnf::CSheet *sheet = FindSheet(m_file, name.c_str());
    if (sheet) {
        Print(Xnf::LogLog, "Sheet %s %s already existing.", name.c_str(), title.c_str());
    } else {
        sheet = new Xnf::CSheet(name.c_str());
        sheet->m_first = 1;
        sheet->m_second = m_nextSheet++;
        m_file.m_sheets.Append(sheet);
        Print(Xnf::LogLog, "Adding Sheet %s %s", name.c_str(), title.c_str());
    }
    sheet->m_read = true;
    sheet->m_title = title;

    Dxp::ObjectPtr iterator = AskObject(schematic, "CreateIterator");
    if (!iterator) {
        Print(Xnf::LogFatal, "Error while creating sheet iterator");
        return 1;
    }
    iterator->Call("Configure", {Dxp::Value(0)});
    // ReadObject hands this document to the converters, so it must be set before the walk.
    m_document = schematic;
    const int result = ReadObjects(*sheet, iterator);
    // Destroyed before the result is looked at, so that a failed walk gives the iterator back too.
    schematic->Call("DestroyIterator", {Dxp::Value(iterator)});
    if (result) {
        // The kept wires, busses, labels and harness records belong to one sheet. Every way out
        // from here on clears them, or the next sheet's nets step would find this sheet's
        // drawings.
        ClearSheetRecords();
        return result;
    }
    DrawBorder(schematic, sheet->m_border);
    Dxp::ObjectPtr view = AskObject(document, "WorkspaceDocument");
    if (!view || RenameFromWorkspace(view, *sheet)) {
        Print(Xnf::LogFatal, "Error while RenameComponentsFromWsm");
        ClearSheetRecords();
        return 1;
    }
    // Needed only for net scopes 2 and 4; other scopes go straight to the nets.
    if (Hierarchical() && DocumentStructure(view, *sheet)) {
        Print(Xnf::LogFatal, "Error while CalculateDocumentStructure");
        ClearSheetRecords();
        return 1;
    }
    // Comes last because it uses the drawings kept during the walk; the records can go only after
    // it.
    const bool failed = Nets(view, *sheet);
    ClearSheetRecords();
    return failed ? 1 : 0;
}

// Walks the iterator and sends each object to its handler; kinds that are neither 53 nor in kKinds
// are skipped without a message. A sheet with no first object counts as a failure, not as an empty
// sheet.
int CReader::ReadObjects(Xnf::CSheet &sheet, const Dxp::ObjectPtr &iterator)
{
    Dxp::ObjectPtr object = AskObject(iterator, "First");
    if (!object) {
        Print(Xnf::LogFatal, "Error while retrieving first object from sheet iterator");
        return 1;
    }
    for (; object; object = AskObject(iterator, "Next")) {
        const int64_t kind = Ask(object, "ObjectKind").ToInt();
        if (kind == 53) {
            // Harness connectors print their own messages.
            if (ReadHarnessConnector(AskObject(object, "Interface"), sheet))
                return 1;
            continue;
        }
        for (const KindEntry &entry : kKinds) {
            if (entry.kind != kind || !entry.missing)
                continue;
            Dxp::ObjectPtr typed = AskObject(object, "Interface");
            // In the default build a missing interface is always an error. In the old build it is
            // one only for rows with checkedInOldBuild set, so kinds 38, 39 and 48 go on with a
            // null object.
            if (!typed && !(kOldBuild && !entry.checkedInOldBuild)) {
                Print(Xnf::LogFatal, entry.missing, sheet.m_name.c_str(), sheet.m_title.c_str());
                return 1;
            }
            if (ReadObject(kind, typed, sheet)) {
                // Rows without a text of their own for a failed handler reuse the one for a
                // missing object.
                Print(Xnf::LogFatal, entry.failed ? entry.failed : entry.missing, sheet.m_name.c_str(),
                      sheet.m_title.c_str());
                return 1;
            }
        }
    }
    return 0;
}

// Graphics and masks are drawn into the sheet's border graphic, while wires, busses and net labels
// get no sheet, as they are kept in the reader for the nets step.
int CReader::ReadObject(int64_t kind, const Dxp::ObjectPtr &object, Xnf::CSheet &sheet)
{
    switch (kind) {
    case 19: return ReadWire(object);
    case 20: return ReadBus(object);
    // The last argument is a code of its own, not the object kind: kind 22 passes 18, and kind 56
    // passes 52.
    case 22: return ConvertPrimitive(sheet.m_border, object, m_document, 18);
    case 24: return ReadNetLabel(object);
    case 26: return ReadComponent(object, sheet, m_document);
    case 38: return ReadPort(object);
    case 39: return ReadPowerObject(object);
    case 41: return ReadSheetSymbol(object, sheet);
    case 42: return ReadTemplate(object, sheet, m_document);
    case 48: return ReadCrossSheetConnector(object);
    case 49: ReadCompileMask(object, sheet.m_border); return 0;
    case 56: return ConvertPrimitive(sheet.m_border, object, m_document, 52);
    default: return 0;
    }
}

// Draws the mask as a filled rectangle from two opposite corners. A collapsed mask draws nothing,
// which is not an error.
void CReader::ReadCompileMask(const Dxp::ObjectPtr &mask, Xnf::CGraphic &graphic)
{
    if (Ask(mask, "Collapsed").ToBool())
        return;
    const double x1 = double(Ask(mask, "X1").ToInt()), y1 = double(Ask(mask, "Y1").ToInt());
    const double x2 = double(Ask(mask, "X2").ToInt()), y2 = double(Ask(mask, "Y2").ToInt());
    auto *poly = new Xnf::CPoly;
    // The corners go round the edge in order; swapping two neighbours would make the outline cross
    // itself.
    poly->AddPoint(x1, y1);
    poly->AddPoint(x1, y2);
    poly->AddPoint(x2, y2);
    poly->AddPoint(x2, y1);
    poly->Close();
    poly->SetFillStyle(0x800);
    graphic.Add(poly);
}

namespace {

// Two points and no Close, so the poly stays an open stroke, unlike the one AddFrame makes.
void AddLine(Xnf::CGraphic &graphic, double x1, double y1, double x2, double y2)
{
    auto *line = new Xnf::CPoly;
    line->AddPoint(x1, y1);
    line->AddPoint(x2, y2);
    graphic.Add(line);
}

void AddFrame(Xnf::CGraphic &graphic, double x1, double y1, double x2, double y2)
{
    auto *frame = new Xnf::CPoly;
    frame->AddPoint(x1, y1);
    frame->AddPoint(x1, y2);
    frame->AddPoint(x2, y2);
    frame->AddPoint(x2, y1);
    frame->Close();
    graphic.Add(frame);
}

void AddText(Xnf::CGraphic &graphic, double x, double y, double height, const std::string &text)
{
    graphic.Add(new Xnf::CText(x, y, height, 0.0, 0, 33, 0, text.c_str()));
}

} // namespace

// Draws the outer frame always, the inner one only with a border of positive width, and the zones
// by their own switch, so zones can appear without an inner frame.
void CReader::DrawBorder(const Dxp::ObjectPtr &document, Xnf::CGraphic &graphic)
{
    // Everything is placed relative to the sheet's location, including the inner frame's far corner.
    const int64_t x = Ask(document, "LocationX").ToInt(), y = Ask(document, "LocationY").ToInt();
    const int64_t w = Ask(document, "SheetWidth").ToInt(), h = Ask(document, "SheetHeight").ToInt();
    const int64_t m = Ask(document, "BorderWidth").ToInt();
    AddFrame(graphic, double(x), double(y), double(x + w), double(y + h));
    if (Ask(document, "BorderOn").ToBool() && m > 0)
        AddFrame(graphic, double(x + m), double(y + m), double(x + w - m), double(y + h - m));
    const int64_t t = Ask(document, "ZonesX").ToInt(), v = Ask(document, "ZonesY").ToInt();
    // Zone counts of zero or less must leave here, since both are divisors below.
    if (!Ask(document, "ZonesOn").ToBool() || t <= 0 || v <= 0)
        return;
    // Seven tenths of the border width, cut to a whole number: a width of 25 gives 17.
    const double height = double(int64_t(0.7 * double(m)));
    // Steps are half a zone wide, so odd steps fall on zone centres and take a label, while even
    // ones fall on the boundaries and take a tick. With w 1000 and 4 zones the step is 125: labels
    // 1 to 4 stand at 125, 375, 625 and 875, ticks at 250, 500 and 750. The division drops any
    // remainder.
    const int64_t sx = w / (2 * t);
    for (int64_t i = 1; i <= 2 * t - 1; ++i) {
        const double cx = double(x + i * sx);
        if (i % 2) {
            // Odd steps 1, 3, 5 become zones 1, 2, 3. The tens digit is written only when there is
            // one, so zone 12 gives "12" and zone 3 gives "3".
            const int64_t n = (i + 1) / 2;
            std::string label;
            if (n / 10 > 0)
                label += char('0' + n / 10);
            label += char('0' + n % 10);
            AddText(graphic, cx, double(y), height, label);
            AddText(graphic, cx, double(y + h - m), height, label);
        } else {
            // One tick at each edge, running inwards across the border strip.
            AddLine(graphic, cx, double(y), cx, double(y + m));
            AddLine(graphic, cx, double(y + h), cx, double(y + h - m));
        }
    }
    const int64_t sy = h / (2 * v);
    for (int64_t i = 1; i <= 2 * v - 1; ++i) {
        if (i % 2) {
            std::string label;
            if (i / 52 > 0)
                label += char('A' + i / 52);
            label += char('A' + (i / 2) % 26);
            // Letters count down from the top edge: with h 800 and 4 zones the step is 100, so A
            // stands at y + 700 and B at y + 500. The ticks below are measured up from y instead.
            const double ry = double(y + h - i * sy);
            // Both labels start a quarter of the border width into their strip: with a width of
            // 20, that is 5 from the left edge and 15 before the right edge.
            AddText(graphic, double(x) + double(m) / 4, ry, height, label);
            AddText(graphic, double(x + w) + double(m) / 4 - double(m), ry, height, label);
        } else {
            const double ry = double(y + i * sy);
            AddLine(graphic, double(x), ry, double(x + m), ry);
            AddLine(graphic, double(x + w), ry, double(x + w - m), ry);
        }
    }
}

} // namespace Pendrak
