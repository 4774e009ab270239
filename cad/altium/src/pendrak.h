// The export's texts per build, the messages-panel sink, Generate and the project reader.
#ifndef PENDRAK_PENDRAK_H
#define PENDRAK_PENDRAK_H

#include "host.h"

#include <xnf/logger.h>
#include <xnf/snf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Pendrak {

#ifdef PENDRAK_OLD
inline constexpr const char16_t *kModuleName = u"pendrak_old";
inline constexpr const char *kCaption = "pendrak_old options";
inline constexpr const char *kSinkPrefix = "Source = pendrak_old || Class = ";
inline constexpr const char *kVersion = "1.4.3.0 - 20220112 WIN32 qvsuite";
inline constexpr const char *kSupported = "Designer 14, 15, 16, 17";
inline constexpr const char *kProducer = "pendrak_old - 1.4.3.0 - 20220112 WIN32 qvsuite";
inline constexpr bool kOldBuild = true;
#else
inline constexpr const char16_t *kModuleName = u"pendrak";
inline constexpr const char *kCaption = "pendrak options";
inline constexpr const char *kSinkPrefix = "Source = pendrak || Class = ";
inline constexpr const char *kVersion = "1.4.3.0 - 20220112 WIN64 qvsuite";
inline constexpr const char *kSupported = "Designer 19";
inline constexpr const char *kProducer = "pendrak - 1.4.3.0 - 20220112 WIN64 qvsuite";
inline constexpr bool kOldBuild = false;
#endif
inline constexpr const char *kTitle = "pendrak converter";

// The logger's sink into the host's messages panel; user data is the message manager.
int PanelSink(void *messageManager, const Xnf::LogMessage *message);

// Project base of a project path: the folder (up to the last separator, a separator in the last
// position not taken) and the first dot-separated token of the file name.
std::string ProjectBase(const std::string &projectPath);

// What Generate reads of the options dialog.
struct GenerateOptions {
    std::u16string projectPath;
    bool quiet = false;
    bool logfile = false;
    std::u16string logEdit;
    bool outputfile = false;
    std::u16string outputEdit;
    bool doNotCompile = false;
};

// The dialog's fields that Generate fills.
struct ReportFields {
    Xnf::CString projectBase;
    Xnf::CString outputPath;
    Xnf::CString logPath;
    uint8_t quiet = 0;
    uint8_t logFile = 1;
    uint8_t compile = 1;
};

// Runs the whole export for the dialog's options.
void Generate(const GenerateOptions &options, ReportFields &fields);

// The name of a sheet: the signed upper and lower halves of the document's handle (the old build's
// handles are 32 bits: the signed low half alone).
std::string SheetName(int64_t handle);

// A font of the host's font manager: size, rotation and the text font it gives.
struct FontInfo {
    int64_t size = 0;
    double rotation = 0.0;
    int32_t font = 0; // strike-out 4, underline 2 (underline wins), else 0
    double Height() const { return double(size) * 70000.0; }
};

// The width table of lines: 0, 1, 2, 3 give 1, 50000, 100000, 500000; other values leave the width.
void ApplyLineWidth(Xnf::CDrawing &drawing, int64_t value);
// The width table of busses: 0, 1, 2, 3 give 200000, 400000, 800000, 1000000.
void ApplyBusWidth(Xnf::CDrawing &drawing, int64_t value);
// Line style 0, 1, 2 is solid, dash, dot; other values leave the style.
void ApplyLineStyle(Xnf::CDrawing &drawing, int64_t value);

// Stores a record under its key, replacing one kept before. (Not operator[] or try_emplace: they
// bring in std::piecewise_construct, a unique global symbol that the plug-in's export list cannot
// hide.)
template <class Map, class Record>
void Keep(Map &map, const std::string &key, Record record)
{
    const auto it = map.find(key);
    if (it != map.end())
        it->second = std::move(record);
    else
        map.emplace(key, std::move(record));
}

// Per-run reader state.
class CReader {
public:
    explicit CReader(Xnf::CSnfFile &file) : m_file(file) {}
    // False on success, true on failure.
    bool ReadProject(const Dxp::ObjectPtr &project, bool compile);

    int32_t m_netScope = 0;
    bool m_topFound = false;
    int32_t m_nextSheet = 2;
    int32_t m_nextGroup = 2;

    // Converters of the sheet's objects (0 on success, 1 on failure after a level-4 message).
    int ConvertPrimitive(Xnf::CGraphic &graphic, const Dxp::ObjectPtr &object, const Dxp::ObjectPtr &document,
                         int64_t code);
    int ReadTemplate(const Dxp::ObjectPtr &templ, Xnf::CSheet &sheet, const Dxp::ObjectPtr &document);
    int ReadComponent(const Dxp::ObjectPtr &component, Xnf::CSheet &sheet, const Dxp::ObjectPtr &document);
    int ReadPort(const Dxp::ObjectPtr &port);
    int ReadPowerObject(const Dxp::ObjectPtr &power);
    int ReadCrossSheetConnector(const Dxp::ObjectPtr &connector);
    int ReadSheetSymbol(const Dxp::ObjectPtr &symbol, Xnf::CSheet &sheet);
    int ReadHarnessConnector(const Dxp::ObjectPtr &connector, Xnf::CSheet &sheet);
    int ReadWire(const Dxp::ObjectPtr &wire);
    int ReadBus(const Dxp::ObjectPtr &bus);
    int ReadNetLabel(const Dxp::ObjectPtr &label);
    // Steps after the sheet's objects, on the document's compiled view.
    int RenameFromWorkspace(const Dxp::ObjectPtr &view, Xnf::CSheet &sheet);
    bool DocumentStructure(const Dxp::ObjectPtr &view, Xnf::CSheet &sheet);
    bool Nets(const Dxp::ObjectPtr &view, Xnf::CSheet &sheet);
    bool Hierarchical() const { return m_netScope == 2 || m_netScope == 4; }
    void ClearSheetRecords();

    // A font by id; false after "Error while retrieving fontmanager" when there is no font manager.
    bool Font(int64_t id, FontInfo &info);
    // A project (or, first, document) parameter's value by name ignoring case; empty when none.
    std::string ParameterText(const Dxp::ObjectPtr &owner, const std::string &name);

    // Drawings kept per sheet for the nets step, by the host object's unique identifier.
    struct PolyRecord {
        std::unique_ptr<Xnf::CPoly> poly;
        bool harness = false;
    };
    std::unordered_map<std::string, PolyRecord> m_wires;
    std::unordered_map<std::string, PolyRecord> m_busses;
    std::unordered_map<std::string, std::unique_ptr<Xnf::CText>> m_labels;
    // Harness connectors by key (type text and location) and their entries by unique identifier.
    struct HarnessConnector {
        double x = 0, y = 0, px = 0, py = 0, width = 0, sx = 0, sy = 0;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        std::unique_ptr<Xnf::CText> label; // the first type label, or none
    };
    struct HarnessEntry {
        double x = 0, y = 0;
        int64_t side = 0;
        std::string name, key;
    };
    std::unordered_map<std::string, std::unique_ptr<HarnessConnector>> m_connectors;
    std::unordered_map<std::string, HarnessEntry> m_entries;
    // The sheet's nets and placed symbols by name during the nets step.
    struct SheetIndex;

private:
    int ReadSheet(int32_t index);
    int ReadDesignator(Xnf::CAttributeList &attributes, const Dxp::ObjectPtr &designator);
    int ReadParameter(Xnf::CAttributeList &attributes, const Dxp::ObjectPtr &parameter);
    int ReadPin(const Dxp::ObjectPtr &pin, Xnf::CSymbol &symbol, Xnf::CSymbolDef &definition);
    void ReadSheetEntry(const Dxp::ObjectPtr &entry, Xnf::CGraphic &target);
    Xnf::CDrawing *ConvertText(const Dxp::ObjectPtr &object, const Dxp::ObjectPtr &document, bool label);
    int NetObjects(const Dxp::ObjectPtr &net, Xnf::CNet &target, SheetIndex &index);
    int ReadObjects(Xnf::CSheet &sheet, const Dxp::ObjectPtr &iterator);
    int ReadObject(int64_t kind, const Dxp::ObjectPtr &object, Xnf::CSheet &sheet);
    void ReadCompileMask(const Dxp::ObjectPtr &mask, Xnf::CGraphic &graphic);
    // The sheet's outer frame, inner frame and reference zones.
    void DrawBorder(const Dxp::ObjectPtr &document, Xnf::CGraphic &graphic);
    void Print(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));

    Xnf::CSnfFile &m_file;
    Dxp::ObjectPtr m_project;
    Dxp::ObjectPtr m_fonts;
    Dxp::ObjectPtr m_document; // the schematic document being read
    Dxp::ObjectPtr m_server;
};

// The first attribute of the kind in the list; null when there is none.
inline Xnf::CAttribute *FirstOfKind(Xnf::CAttributeList &attributes, int32_t kind)
{
    for (int32_t i = 0; i < attributes.GetCount(); ++i)
        if (attributes.ElementAt(i)->m_kind == kind)
            return attributes.ElementAt(i);
    return nullptr;
}

} // namespace Pendrak

#endif
