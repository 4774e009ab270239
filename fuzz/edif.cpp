// EDIF netlist files: the reader as the converter runs it (no name check); for a file read without
// errors, the DxDesigner interpretation of its tree, and for a model without errors, its device and
// net lists as the converter's list entries make them. The tree is interpreted twice: with the whole
// model, and as the converter reads it (no net drawings, no reference copies in the parts); the
// harness aborts when the two give other results, messages or lists. An input of odd size is then
// read once more with the name check.
#include "fuzzsupport.h"
#include "quietcontext.h"

#include "edifmessage.h"
#include "edifreader.h"
#include <dxedif/dxedif.h>
#include <dxedif/netlist.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

int keepLine(void *user, const Xnf::LogMessage *message)
{
    auto *lines = static_cast<std::vector<std::string> *>(user);
    lines->push_back(std::to_string(message->kind) + " " + std::to_string(message->fatal) + " " +
                     (message->text ? message->text : ""));
    return 0;
}

std::string text(const char *t)
{
    return t ? "\"" + std::string(t) + "\"" : "null";
}

// What one interpretation gives: its result, its messages and the lists made from the model.
struct Reading {
    int result = 0;
    bool listed = false;
    int listResult = 0;
    std::vector<std::string> lines;
};

Reading interpret(EIS_edif *edif, qvfuzz::QuietContext &quiet, int options)
{
    Reading out;
    Xnf::LogSink sink{};
    sink.callback = &keepLine;
    sink.userData = &out.lines;
    Xnf::CSnfFile model(&sink);
    model.Logger().SetConsoleOutput(true); // through the sink
    CDxEdifInterpreter interpreter;
    out.result = interpreter.Interpret(&model, edif, &quiet.engine, options);
    if (out.result == -1 || model.Logger().GetErrorCount() != 0 || model.Logger().GetFatalCount() != 0)
        return out;
    out.listed = true;
    ConverterContext context{};
    out.listResult = GenerateNetlistWith(model, &context, nullptr, [&](ConverterContext &filled) {
        out.lines.push_back("devices " + std::to_string(filled.deviceCount));
        for (auto *d = static_cast<NetlistDevice *>(filled.devices ? filled.devices->head : nullptr); d; d = d->next)
            out.lines.push_back("D " + text(d->reference) + " " + text(d->value) + " " + text(d->type) + " " +
                                text(d->spare1) + " " + text(d->part) + " " + text(d->spare2));
        out.lines.push_back("nets " + std::to_string(filled.netCount));
        for (auto *n = static_cast<NetlistNet *>(filled.nets ? filled.nets->head : nullptr); n; n = n->next) {
            out.lines.push_back("N " + text(n->name) + " " + text(n->type) + " " + text(n->extra));
            for (const NetlistNode *node = n->nodes; node; node = node->next)
                out.lines.push_back("  " + text(node->reference) + " " + text(node->pinName) + " " +
                                    text(node->pinNumber) + " " + std::to_string(node->direction));
        }
        return 0;
    });
    return out;
}

} // namespace

// The file's tree as the converter reads it (no name check), or null after an error. An
// interpretation gives back the tree behind its walk, so each interpretation reads the file anew.
EIS_edif *readTree(qvfuzz::QuietContext &quiet, const std::string &path)
{
    int errors = 0, warnings = 0;
    read_edif_netlist(&quiet.engine, path.c_str(), 0, &errors, &warnings);
    EISRoot_SEQ *head = retrieve_EISRoot_EISRoot_SEQ(&quiet.engine, retrieve_EISRoot(&quiet.engine));
    return errors == 0 && head ? head->edif : nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = qvfuzz::writeInput("in.edf", data, size);
    qvfuzz::QuietContext quiet;
    if (EIS_edif *edif = readTree(quiet, path)) {
        const int options = (size & 2) ? 0x20 : 0;
        try {
            const Reading whole = interpret(edif, quiet, options);
            edif_reset_names(&quiet.engine);
            edif = readTree(quiet, path);
            if (!edif)
                std::abort(); // the same file read the same way
            const Reading converter = interpret(edif, quiet, options | DXEDIF_NETS_UNDRAWN | DXEDIF_REFERENCES_UNKEPT);
            if (whole.result != converter.result || whole.listed != converter.listed ||
                whole.listResult != converter.listResult || whole.lines != converter.lines)
                std::abort();
        } catch (const std::bad_alloc &) {
            // the converter's entry reports this; the harness only needs the process to survive
        }
    }
    edif_reset_names(&quiet.engine);
    if (size & 1) {
        int errors = 0, warnings = 0;
        read_edif_netlist(&quiet.engine, path.c_str(), 1, &errors, &warnings);
        edif_reset_names(&quiet.engine);
    }
    return 0;
}
