// The report's error-file reader: an error file read against a fixed SVF file that has a
// statement on every line the error entries may name, reported as XHTML. And the verdict reader of
// the report generators (korvid::readErrorFileVerdict): a pass always counts 0 errors (anything
// else stops the process).
#include "fuzzsupport.h"
#include "quietcontext.h"

#include <korvid/errorfile.h>
#include <report/imbrel.h>

#include <cstdlib>
#include <string>

namespace {

const std::string &svfFile()
{
    static const std::string path = [] {
        const char text[] = "HIR 3 TDI (7);\nSDR 8 TDI (00) SMASK (FF)\n TDO (FF) MASK (0F);\n!// ACTION PROGRAM;\n"
                            "PIO (HU);\nSIR 5 TDI (1F) TDO (01);\nSDR 16 TDI (FFFF) TDO (0000);\n"
                            "!// ACTION VERIFY;\nSDR 8 TDI (AA) TDO (55);\n";
        return qvfuzz::writeInput("t.svf", reinterpret_cast<const uint8_t *>(text), sizeof text - 1);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string err = qvfuzz::writeInput("t.err", data, size);
    const std::string report = qvfuzz::privateDir() + "/t.html";
    qvfuzz::QuietContext quiet;
    for (uint32_t type : {IMBREL_TYPE_XHTML, IMBREL_TYPE_TEXT_USER}) {
        ImbrelInfo info{};
        info.flags = IMBREL_FLAG_FILE;
        info.outputType = type;
        info.svfFile = svfFile().c_str();
        info.errorFile = err.c_str();
        info.reportFile = report.c_str();
        info.highlightBegin = "<<";
        info.highlightEnd = ">>";
        Imbrel_Execute(&quiet.engine, &info);
    }
    const korvid::ErrorFileVerdict verdict = korvid::readErrorFileVerdict(err);
    if (verdict.status == korvid::ErrorFileVerdict::Status::Pass && verdict.errors != 0)
        std::abort();
    if (verdict.status == korvid::ErrorFileVerdict::Status::Unknown && verdict.why.empty())
        std::abort();
    return 0;
}
