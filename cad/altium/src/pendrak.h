// The export's texts per build, the messages-panel sink, Generate and the project reader.
#ifndef PENDRAK_PENDRAK_H
#define PENDRAK_PENDRAK_H

#include "host.h"

#include <xnf/logger.h>
#include <xnf/snf.h>

#include <cstdint>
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

private:
    int ReadSheet(int32_t index);
    int ReadObjects(Xnf::CSheet &sheet, const Dxp::ObjectPtr &iterator);
    void ReadCompileMask(const Dxp::ObjectPtr &mask, Xnf::CGraphic &graphic);
    // The sheet's outer frame, inner frame and reference zones.
    void DrawBorder(const Dxp::ObjectPtr &document, Xnf::CGraphic &graphic);
    void Print(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));

    Xnf::CSnfFile &m_file;
    Dxp::ObjectPtr m_project;
    Dxp::ObjectPtr m_server;
};

} // namespace Pendrak

#endif
