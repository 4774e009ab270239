// EDIF netlist files: the reader as the converter runs it (no name check); for a file read without
// errors, the DxDesigner interpretation of its tree, and for a model without errors, its device and
// net lists as the converter's list entries make them. An input of odd size is then read once more
// with the name check.
#include "fuzzsupport.h"
#include "quietcontext.h"

#include "edifmessage.h"
#include "edifreader.h"
#include <dxedif/dxedif.h>
#include <dxedif/netlist.h>

#include <new>

namespace {

int dropLine(void *, const Xnf::LogMessage *)
{
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = qvfuzz::writeInput("in.edf", data, size);
    qvfuzz::QuietContext quiet;
    int errors = 0, warnings = 0;
    read_edif_netlist(&quiet.engine, path.c_str(), 0, &errors, &warnings);
    EISRoot_SEQ *head = retrieve_EISRoot_EISRoot_SEQ(&quiet.engine, retrieve_EISRoot(&quiet.engine));
    if (errors == 0 && head && head->edif) {
        Xnf::LogSink sink{};
        sink.callback = &dropLine;
        Xnf::CSnfFile model(&sink);
        model.Logger().SetConsoleOutput(true); // through the sink, which drops it
        CDxEdifInterpreter interpreter;
        try {
            const int result = interpreter.Interpret(&model, head->edif, &quiet.engine, (size & 2) ? 0x20 : 0);
            if (result != -1 && model.Logger().GetErrorCount() == 0 && model.Logger().GetFatalCount() == 0) {
                ConverterContext context{};
                GenerateNetlistWith(model, &context, nullptr, [](ConverterContext &) { return 0; });
            }
        } catch (const std::bad_alloc &) {
            // the converter's entry reports this; the harness only needs the process to survive
        }
    }
    edif_reset_names(&quiet.engine);
    if (size & 1) {
        read_edif_netlist(&quiet.engine, path.c_str(), 1, &errors, &warnings);
        edif_reset_names(&quiet.engine);
    }
    return 0;
}
