/*
 * Copies the components and instructions of a board TAP out of the GEN library into plain
 * structures, and looks instructions up in them by name. The library is walked with First and Next
 * calls on one handle, so readGenTap selects the TAP before it starts and takes the details of an
 * item before stepping to the next. The strings are copied, so the lookups need no further library
 * calls.
 */
#include "gendata.h"

#include <opvarn/opvarn.h>

#include <strings.h>

namespace zolvane {

// The order of the instructions decides, not that of names: the earliest instruction that fits one
// of the names is returned.
const GenInstructionData *GenComponentData::findNoCase(std::initializer_list<const char *> names) const
{
    for (const GenInstructionData &i : instructions)
        for (const char *n : names)
            if (strcasecmp(i.name.c_str(), n) == 0)
                return &i;
    return nullptr;
}

const GenInstructionData *GenComponentData::findExact(const std::string &name) const
{
    for (const GenInstructionData &i : instructions)
        if (i.name == name)
            return &i;
    return nullptr;
}

bool readGenTap(uint32_t gen, uint32_t tap, std::vector<GenComponentData> &components)
{
    // Cleared before the TAP is selected, so a failed call leaves an empty list.
    components.clear();
    if (!GenSelectTap(gen, static_cast<int32_t>(tap)))
        return false;
    for (int32_t c = GenFirstComponent(gen); c >= 0; c = GenNextComponent(gen)) {
        GenComponentData comp;
        const char *name = GenComponentName(gen);
        comp.name = name ? name : "";
        comp.position = GenTapComponentsNbr(gen);
        comp.irLength = GenComponentIrLength(gen);
        for (const char *in = GenFirstInstruction(gen); in; in = GenNextInstruction(gen)) {
            GenInstructionData i;
            i.name = in;
            i.id = GenInstructionId(gen);
            const char *v = GenInstructionValue(gen);
            i.opcode = v ? v : "";
            const char *reg = GenDataReg(gen);
            // Keeps "no register" apart from a register whose name is empty, as both give an empty
            // dataRegister.
            i.hasRegister = reg != nullptr;
            i.dataRegister = reg ? reg : "";
            i.registerLength = GenDataRegLength(gen);
            const char *def = GenDataRegDefault(gen);
            i.registerDefault = def ? def : "";
            comp.instructions.push_back(std::move(i));
        }
        components.push_back(std::move(comp));
    }
    return true;
}

std::vector<uint32_t> genTapNumbers(uint32_t gen)
{
    std::vector<uint32_t> taps;
    for (int32_t t = GenFirstTap(gen); t >= 0; t = GenNextTap(gen))
        taps.push_back(static_cast<uint32_t>(t));
    return taps;
}

} // namespace zolvane
