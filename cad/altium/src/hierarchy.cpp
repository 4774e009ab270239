// Sheet symbols with their entries and the sheet hierarchy below them. In flat mode a sheet symbol is
// drawn on the sheet; in hierarchical mode it becomes a definition, and the document structure step
// places it and creates the sub-sheets it names.
#include "pendrak.h"

namespace Pendrak {

namespace {

// Turns a count of quarter turns from 0 to 3 into degrees, so 3 gives 270. A value outside that
// range, such as -1 or 4, gives 0.
double Angle(const Dxp::ObjectPtr &object)
{
    const int64_t orientation = Int(object, "Orientation");
    return orientation >= 0 && orientation <= 3 ? double(orientation) * 90.0 : 0.0;
}

} // namespace

// Draws one entry into whichever graphic ReadSheetSymbol picked: the definition's own in
// hierarchical mode, the sheet's border in flat mode. A masked entry leaves neither box nor name.
void CReader::ReadSheetEntry(const Dxp::ObjectPtr &entry, Xnf::CGraphic &target)
{
    if (Flag(entry, "Masked"))
        return;
    const double x1 = Num(entry, "X1"), y1 = Num(entry, "Y1"), x2 = Num(entry, "X2"), y2 = Num(entry, "Y2");
    auto *box = new Xnf::CPoly;
    box->SetCapStyle(Xnf::eROUNDCAP);
    box->AddPoint(x1, y1);
    box->AddPoint(x1, y2);
    box->AddPoint(x2, y2);
    box->AddPoint(x2, y1);
    box->Close();
    target.Add(box);
    const std::string name = Str(entry, "Name");
    // The side picks the corner, the alignment and the turn of the name: 0 and 1 write it level, 2
    // and 3 turn it by 90 degrees. With another value the box stays but gets no name.
    switch (Int(entry, "Side")) {
    case 0: target.Add(new Xnf::CText(x1, y1, 600000.0, 0.0, 0, 33, 0, name.c_str())); break;
    case 1: target.Add(new Xnf::CText(x2, y1, 600000.0, 0.0, 0, Xnf::eALIGNRIGHT, 0, name.c_str())); break;
    case 2: target.Add(new Xnf::CText(x2, y2, 600000.0, 90.0, 0, Xnf::eALIGNRIGHT, 0, name.c_str())); break;
    case 3: target.Add(new Xnf::CText(x2, y1, 600000.0, 90.0, 0, 33, 0, name.c_str())); break;
    default: break;
    }
}

// Returns 0 when the symbol was read or is masked, and 1 after a fatal message. The definition is
// named by the symbol's UniqueId, and DocumentStructure finds it again by that id, so in
// hierarchical mode this has to run first.
int CReader::ReadSheetSymbol(const Dxp::ObjectPtr &object, Xnf::CSheet &sheet)
{
    const std::string id = Str(object, "UniqueId");
    if (Flag(object, "Masked")) {
        Print(Xnf::LogLog, "Sheet symbol %s is masked", id.c_str());
        return 0;
    }
    const bool hierarchical = Hierarchical();
    // A definition that already exists under this id keeps its outline, so reading the same symbol
    // again does not add a second box.
    Xnf::CSymbolDef *definition = m_file.m_symbolDefs.FindByName(id.c_str());
    if (!definition) {
        const double x = Num(object, "LocationX"), y = Num(object, "LocationY");
        const double sx = Num(object, "SizeX"), sy = Num(object, "SizeY");
        auto *box = new Xnf::CPoly;
        box->SetCapStyle(Xnf::eSQUARECAP);
        ApplyLineWidth(*box, Int(object, "LineWidth"));
        // The height is subtracted, so the box extends from its location towards smaller Y. A
        // location of (100, 200) and a size of 50 by 30 give the corners (100, 200), (150, 200),
        // (150, 170) and (100, 170).
        box->AddPoint(x, y);
        box->AddPoint(x + sx, y);
        box->AddPoint(x + sx, y - sy);
        box->AddPoint(x, y - sy);
        box->Close();
        if (hierarchical) {
            definition = m_file.AddSymbolDef(id.c_str());
            definition->m_graphic.Add(box);
        } else {
            sheet.m_border.Add(box);
        }
    }
    Dxp::ObjectPtr fileName = AskObject(object, "SheetFileName");
    if (!fileName) {
        Print(Xnf::LogFatal, "Error while receiving sheet symbol line filename");
        return 1;
    }
    Print(Xnf::LogLog, "SheetSymbol %s", Str(fileName, "Text").c_str());
    FontInfo fileFont, nameFont;
    if (!Font(Int(fileName, "FontId"), fileFont)) {
        Print(Xnf::LogFatal, "Error while receiving FontInfo");
        return 1;
    }
    Dxp::ObjectPtr sheetName = AskObject(object, "SheetName");
    if (!sheetName) {
        Print(Xnf::LogFatal, "Error while receiving subsheet sheetname");
        return 1;
    }
    if (!Font(Int(sheetName, "FontId"), nameFont)) {
        Print(Xnf::LogFatal, "Error while receiving FontInfo");
        return 1;
    }
    if (!hierarchical) {
        for (const auto &[text, font] : {std::make_pair(sheetName, nameFont), std::make_pair(fileName, fileFont)})
            sheet.m_border.Add(new Xnf::CText(Num(text, "LocationX"), Num(text, "LocationY"), font.Height(), Angle(text),
                                              0, 33, font.font, Str(text, "Text").c_str()));
    } else if (definition && !definition->m_attributes.FindByNames("DESIGNATOR", nullptr)) {
        // The values stay empty because the definition carries just the position, height and font
        // of the two texts. DocumentStructure copies both attributes to the placed symbol and
        // fills in the texts there. The test for DESIGNATOR keeps a repeated read from appending
        // the pair again.
        definition->m_attributes.Append(new Xnf::CAttribute(Num(sheetName, "LocationX"), Num(sheetName, "LocationY"),
                                                            nameFont.Height(), Angle(sheetName), 0, 33, nameFont.font,
                                                            Xnf::eATTR_ID, 3, "DESIGNATOR", ""));
        definition->m_attributes.Append(new Xnf::CAttribute(Num(fileName, "LocationX"), Num(fileName, "LocationY"),
                                                            fileFont.Height(), Angle(fileName), 0, 33, fileFont.font,
                                                            Xnf::eATTR_PLAIN, 3, "FILENAME", ""));
    }
    Dxp::ObjectPtr iterator = AskObject(object, "CreateIterator");
    if (!iterator)
        return 0;
    iterator->Call("Filter", {Dxp::Value(40)});
    iterator->Call("Configure", {Dxp::Value(0)});
    Xnf::CGraphic &target = hierarchical && definition ? definition->m_graphic : sheet.m_border;
    for (Dxp::ObjectPtr entry = AskObject(iterator, "First"); entry; entry = AskObject(iterator, "Next"))
        ReadSheetEntry(entry, target);
    object->Call("DestroyIterator", {Dxp::Value(iterator)});
    return 0;
}

// Returns true after a fatal message, which ends the walk over the sheet symbols, and false on
// success. Symbols and sub-sheets added before a failure stay in place.
bool CReader::DocumentStructure(const Dxp::ObjectPtr &view, Xnf::CSheet &sheet)
{
    const int64_t count = Int(view, "SheetSymbolCount");
    if (count > 0)
        Print(Xnf::LogLog, "Number of sheet symbols: %d", int(count));
    for (int64_t e = 0; e < count; ++e) {
        Dxp::ObjectPtr wsmSymbol = AskObject(view, "SheetSymbol", {Dxp::Value(e)});
        if (!wsmSymbol) {
            Print(Xnf::LogFatal, "Error while retrieving sheetsymbol");
            return true;
        }
        // NetObjects joins the same two texts to find the placed symbol of a sheet entry, so a
        // change to this name has to be made there too.
        const std::string name = Str(wsmSymbol, "Ident") + Str(wsmSymbol, "Document");
        const std::string id = Str(wsmSymbol, "UniqueId");
        Xnf::CSymbolDef *definition = m_file.m_symbolDefs.FindByName(id.c_str());
        if (!definition) {
            Print(Xnf::LogFatal, "Error, TSymbol from sheetsymbol not found");
            return true;
        }
        auto placed = std::make_unique<Xnf::CSymbol>(name.c_str(), id.c_str());
        placed->m_kind = 0;
        const struct {
            const char *attribute, *text, *missing;
        } kCopies[] = {
            {"DESIGNATOR", "Designator", "Error, Designator from sheetsymbol not found"},
            {"FILENAME", "FileName", "Error, Filename from sheetsymbol not found"},
        };
        for (const auto &copy : kCopies) {
            Xnf::CAttribute *attribute = definition->m_attributes.FindByNames(copy.attribute, nullptr);
            if (!attribute) {
                Print(Xnf::LogError, "%s", copy.missing);
                continue;
            }
            auto *own = new Xnf::CAttribute(*attribute);
            own->m_value = Str(wsmSymbol, copy.text).c_str();
            placed->m_attributes.Append(own);
        }
        Xnf::CSymbol *symbol = placed.release();
        sheet.m_symbols.Append(symbol);
        const int64_t children = Int(wsmSymbol, "ChildCount");
        if (children != 1)
            Print(Xnf::LogLog, "Sheet symbol has %d sheets below", int(children));
        for (int64_t i = 0; i < children; ++i) {
            Dxp::ObjectPtr child = AskObject(wsmSymbol, "Child", {Dxp::Value(i)});
            if (!child) {
                Print(Xnf::LogFatal, "Error while retrieving sheet symbol child document");
                return true;
            }
            const std::string childName = SheetName(Int(child, "Handle"));
            // The symbol can point to one sheet below, so the first child is taken; further
            // children still get their sheets.
            if (i == 0)
                symbol->SheetBelow() = childName.c_str();
            // Sheets are matched by name over the whole file, so a child document reached from two
            // sheet symbols ends up as one sheet.
            Xnf::CSheet *sub = nullptr;
            for (int32_t s = 0; s < m_file.m_sheets.GetCount() && !sub; ++s)
                if (m_file.m_sheets.GetAt(s)->m_name == childName.c_str())
                    sub = m_file.m_sheets.GetAt(s);
            if (sub) {
                Print(Xnf::LogLog, "Sub Sheet %s already created", childName.c_str());
                // A sheet that is already there moves to the group of the symbol handled now but
                // keeps its m_second. The two producer texts below are overwritten as well, so the
                // last symbol that reaches a sheet decides them.
                sub->m_first = m_nextGroup;
            } else {
                sub = new Xnf::CSheet(childName.c_str());
                sub->m_first = m_nextGroup;
                sub->m_second = m_nextSheet++;
                m_file.m_sheets.Append(sub);
                Print(Xnf::LogLog, "Adding Sub Sheet %s", childName.c_str());
            }
            sub->m_producerText1 = sheet.m_name;
            sub->m_producerText2 = symbol->m_name;
        }
        // The group number goes up once for each sheet symbol, the sheet number once for each new
        // sheet. With m_nextGroup 2 and m_nextSheet 5, a symbol with two new children gives both
        // m_first 2, and m_second 5 and 6; the next symbol works with group 3.
        ++m_nextGroup;
    }
    return false;
}

} // namespace Pendrak
