// VDF files read into the VDF model; a file that reads without errors and that the model writes
// again is read a second time: every field of every variable must be what the first reading gave.
#include "fuzzsupport.h"

#include "vdfdata.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every field the model keeps of the variables, in order.
std::vector<std::string> fields(const VdfData &model)
{
    std::vector<std::string> out;
    for (const VDFVariable *v : model.variableList) {
        if (!v) {
            out.push_back("(null)");
            continue;
        }
        std::string s = v->name.toStdString() + "|" + std::to_string(v->portType) + "|" +
                        v->configs.join(",").toStdString() + "|";
        for (const VDFCell *c : v->cells)
            s += c ? c->deviceName.toStdString() + ":" + std::to_string(c->cellIndex) + " " : "- ";
        s += "|";
        for (const VDFCellRange &r : v->cellRanges)
            s += r.deviceName.toStdString() + ":" + r.range.toStdString() + "@" + std::to_string(r.cellsBefore) + " ";
        if (v->cells.isEmpty() && v->cellRanges.isEmpty())
            s += "|" + v->cellText.simplified().toStdString();
        out.push_back(s);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = qvfuzz::writeInput("in.vdf", data, size);
    VdfData model;
    const int read = model.Parse(path.c_str());
    (void)model.getParseErrors();
    if (read != 0 || !model.getParseErrors().isEmpty())
        return 0;
    const std::string out = qvfuzz::privateDir() + "/out.vdf";
    if (!model.write(QString::fromStdString(out)))
        return 0; // refused: a value the format cannot carry
    VdfData again;
    if (again.Parse(out.c_str()) != 0 || fields(again) != fields(model))
        std::abort(); // the writer wrote a file that does not read back as the model
    return 0;
}
