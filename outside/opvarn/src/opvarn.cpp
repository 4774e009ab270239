// The GEN data library over the GEN reader's data set: one cursor per handle.
#include "opvarn/opvarn.h"

#include "genparser.h"
#include "messagesink.h"

#include <QtCore/QFile>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

// Loads a GEN file into memory and lets callers step through its TAPs, components and
// instructions. GenRead parses the file, copyData copies the serial channels into a DataSet, and
// the caller gets a number for it. Later calls look the set up by that number and either move its
// cursor or read the entry under it. The cursor is three nested indices: choosing a TAP drops the
// component and instruction, choosing a component drops the instruction. So the order is TAP,
// component, instruction, then the reading calls. Returned strings point into the set and end with
// GenDestroy.
#define OPVARN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Instruction
{
    std::string name, value, reg, vector;
    int32_t length = 0;
    // The kind found by kindOf, with GenId_Private added when the file gives the opcode in
    // parentheses.
    int32_t id = 0;
};

struct Component
{
    std::string name;
    int32_t irLength = 0;
    std::string irCapture; // shift order
    std::vector<Instruction> instructions;
};

struct Tap
{
    // The channel's id from the file, not its position in the list: the first TAP of a set can
    // well be number 4.
    int32_t number = 0;
    std::string name;
    int32_t frequency = -1;
    std::vector<Component> components;
};

// The copied file content and the cursor. The lists do not change after GenRead, so an index that
// was checked when it was selected stays in range.
struct DataSet
{
    std::string file;
    std::vector<Tap> taps;
    int tap = -1;         // selected TAP index
    int component = -1;   // selected component index of that TAP
    int instruction = -1; // selected instruction index of that component
};

// The data sets by handle, made when this library is loaded (not at the first GenRead): a library
// that uses this one is loaded after it, so the sets outlive that library's unload at process
// exit, where it may free the handles it still holds.
// Callers read and free their data sets from several threads at once (each set is used by its
// own holder): the table and the handle counter are guarded.
std::map<uint32_t, std::unique_ptr<DataSet>> g_sets;
std::mutex g_setsMutex;

std::map<uint32_t, std::unique_ptr<DataSet>> &sets()
{
    return g_sets;
}

// Starts at 1 because GenRead answers 0 for a failure.
uint32_t nextHandle = 1;

// The lock covers just the look-up. The returned pointer is used after it is released, so a holder
// must not destroy its handle while another of its calls is still running. Other handles may come
// and go: the map owns each set through a pointer, and the set itself does not move.
DataSet *find(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(g_setsMutex);
    auto it = sets().find(handle);
    return it == sets().end() ? nullptr : it->second.get();
}
Tap *tapOf(uint32_t handle)
{
    DataSet *d = find(handle);
    return d && d->tap >= 0 ? &d->taps[d->tap] : nullptr;
}
Component *componentOf(uint32_t handle)
{
    DataSet *d = find(handle);
    return d && d->tap >= 0 && d->component >= 0 ? &d->taps[d->tap].components[d->component] : nullptr;
}
// Needs the whole chain: without a selected TAP and component this is null, whatever the
// instruction index holds.
Instruction *instructionOf(uint32_t handle)
{
    DataSet *d = find(handle);
    Component *c = componentOf(handle);
    return c && d->instruction >= 0 ? &c->instructions[d->instruction] : nullptr;
}

std::string upper(std::string s)
{
    // toupper is undefined for negative values, which a plain char above 127 can be; hence the
    // cast.
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The file's bit text read from its end, blanks dropped.
std::string shiftOrder(const char *text)
{
    std::string out;
    if (!text)
        return out;
    // Counts down from the last character, so "1110" becomes "0111" and "01 01" becomes "1010".
    for (size_t i = std::strlen(text); i-- > 0;)
        if (!std::isspace(static_cast<unsigned char>(text[i])))
            out += text[i];
    return out;
}

int32_t kindOf(const std::string &name)
{
    static const std::pair<const char *, int32_t> kinds[] = {
        {"BYPASS", GenKind_Bypass},   {"EXTEST", GenKind_Extest},     {"SAMPLE", GenKind_Sample},
        {"PRELOAD", GenKind_Preload}, {"SAMPLE/PRELOAD", GenKind_SamplePreload},
        {"IDCODE", GenKind_Idcode},   {"USERCODE", GenKind_Usercode}, {"INTEST", GenKind_Intest},
        {"RUNBIST", GenKind_Runbist}, {"CLAMP", GenKind_Clamp},       {"HIGHZ", GenKind_Highz}};
    const std::string u = upper(name);
    // The whole name has to match, so "sample/preload" gives GenKind_SamplePreload and not
    // GenKind_Sample.
    for (auto &[n, k] : kinds)
        if (u == n)
            return k;
    return GenKind_Other;
}

// A whole decimal number, else -1.
int32_t frequencyOf(const char *text)
{
    if (!text || !*text)
        return -1;
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // "10400" is taken, while "10.4" stops at the point and gives -1, as do negative numbers and
    // those that do not fit 31 bits.
    if (*end || v < 0 || v > 0x7FFFFFFF)
        return -1;
    return static_cast<int32_t>(v);
}

// Copies everything into the set's own strings, with null texts becoming empty ones, so the set
// does not depend on the parser's data afterwards.
void copyData(const GenData *gen, DataSet &set)
{
    for (const GenChannel *ch = gen->channels; ch; ch = ch->next) {
        // Channels that are not serial are left out and do not count in GenTaps.
        if (!ch->serial)
            continue;
        Tap tap;
        tap.number = ch->id;
        tap.name = ch->tap ? ch->tap : "";
        tap.frequency = frequencyOf(ch->freq);
        for (const GenDevice *dev = ch->devices; dev; dev = dev->next) {
            Component c;
            c.name = dev->name ? dev->name : "";
            c.irLength = dev->irLength;
            c.irCapture = shiftOrder(dev->irCapture);
            for (const GenInstruction *in = dev->instructions; in; in = in->next) {
                Instruction i;
                i.name = in->name ? in->name : "";
                std::string opcode = in->opcode ? in->opcode : "";
                bool privateOpcode = false;
                // "(110)" is private and goes on as "110", which shiftOrder turns into "011". The
                // parentheses must go first, or they would end up in the bit text.
                if (opcode.size() >= 2 && opcode.front() == '(' && opcode.back() == ')') {
                    privateOpcode = true;
                    opcode = opcode.substr(1, opcode.size() - 2);
                }
                i.value = shiftOrder(opcode.c_str());
                i.reg = in->reg ? in->reg : "";
                i.vector = shiftOrder(in->vector);
                i.length = in->length;
                i.id = kindOf(i.name) | (privateOpcode ? GenId_Private : 0);
                c.instructions.push_back(std::move(i));
            }
            tap.components.push_back(std::move(c));
        }
        set.taps.push_back(std::move(tap));
    }
}

} // namespace

OPVARN_EXPORT uint32_t GenRead(const char *genFile, EngineContext *context)
{
    try {
        NldbContext nldb{context, 0, 0, 1};
        MessageSink sink{&nldb, nullptr, nullptr};
        if (!genFile || !*genFile) {
            if (context)
                context->result = 1;
            return 0;
        }
        QVGenParser *parser = QVGenParser::create(&sink, QFile::decodeName(genFile));
        if (!parser) {
            if (context)
                context->result = 1;
            return 0;
        }
        auto set = std::make_unique<DataSet>();
        set->file = genFile;
        copyData(parser->data(), *set);
        parser->destroy();
        // Taken after the parsing, so threads that read files at the same time wait for each other
        // just while a set is entered in the table.
        std::lock_guard<std::mutex> lock(g_setsMutex);
        const uint32_t handle = nextHandle++;
        sets()[handle] = std::move(set);
        if (context)
            context->result = 0;
        return handle;
    } catch (...) {
        // An exception must not leave through the C interface, so it becomes the same answer as a
        // file that cannot be read.
        if (context)
            context->result = 1;
        return 0;
    }
}

OPVARN_EXPORT void GenDestroy(uint32_t handle)
{
    // Declared before the lock and therefore destroyed after it: the set's memory is released with
    // the table already free for other threads.
    std::unique_ptr<DataSet> gone;
    std::lock_guard<std::mutex> lock(g_setsMutex);
    auto it = sets().find(handle);
    if (it != sets().end()) {
        gone = std::move(it->second);
        sets().erase(it);
    }
}

OPVARN_EXPORT const char *GenFile(uint32_t handle)
{
    DataSet *d = find(handle);
    return d ? d->file.c_str() : nullptr;
}

OPVARN_EXPORT int32_t GenTaps(uint32_t handle)
{
    DataSet *d = find(handle);
    return d ? static_cast<int32_t>(d->taps.size()) : -1;
}

// Answers the TAP's number, not its index. An index out of range changes nothing, so stepping past
// the last TAP gives -1 and leaves that TAP selected.
static int32_t selectTapIndex(DataSet *d, int index)
{
    if (!d || index < 0 || index >= static_cast<int>(d->taps.size()))
        return -1;
    d->tap = index;
    d->component = -1;
    d->instruction = -1;
    return d->taps[index].number;
}

OPVARN_EXPORT int32_t GenFirstTap(uint32_t handle)
{
    return selectTapIndex(find(handle), 0);
}

OPVARN_EXPORT int32_t GenNextTap(uint32_t handle)
{
    DataSet *d = find(handle);
    // With nothing selected the index is -1, so the first call selects TAP index 0 even without
    // GenFirstTap.
    return d ? selectTapIndex(d, d->tap + 1) : -1;
}

OPVARN_EXPORT int32_t GenSelectTap(uint32_t handle, int32_t tap)
{
    DataSet *d = find(handle);
    if (!d)
        return 0;
    // Searches by the file's number; if two TAPs share one, the first is selected.
    for (size_t i = 0; i < d->taps.size(); ++i)
        if (d->taps[i].number == tap) {
            selectTapIndex(d, static_cast<int>(i));
            return 1;
        }
    return 0;
}

OPVARN_EXPORT int32_t GenCurrTap(uint32_t handle)
{
    Tap *t = tapOf(handle);
    return t ? t->number : -1;
}

OPVARN_EXPORT int32_t GenTapFrequency(uint32_t handle)
{
    Tap *t = tapOf(handle);
    return t ? t->frequency : -1;
}

OPVARN_EXPORT const char *GenTapName(uint32_t handle)
{
    Tap *t = tapOf(handle);
    return t ? t->name.c_str() : nullptr;
}

OPVARN_EXPORT int32_t GenTapNbrOfComponents(uint32_t handle)
{
    Tap *t = tapOf(handle);
    return t ? static_cast<int32_t>(t->components.size()) : -1;
}

// Components are numbered from 1 for the caller: index 0 answers 1. A non-null TAP implies that
// the set was found, so d can be used below the check.
static int32_t selectComponentIndex(uint32_t handle, int index)
{
    DataSet *d = find(handle);
    Tap *t = tapOf(handle);
    if (!t || index < 0 || index >= static_cast<int>(t->components.size()))
        return -1;
    d->component = index;
    d->instruction = -1;
    return index + 1;
}

OPVARN_EXPORT int32_t GenFirstComponent(uint32_t handle)
{
    return selectComponentIndex(handle, 0);
}

OPVARN_EXPORT int32_t GenNextComponent(uint32_t handle)
{
    DataSet *d = find(handle);
    return d ? selectComponentIndex(handle, d->component + 1) : -1;
}

// Answers the position of the selected component, counted from 1; the number of components comes
// from GenTapNbrOfComponents.
OPVARN_EXPORT int32_t GenTapComponentsNbr(uint32_t handle)
{
    DataSet *d = find(handle);
    return componentOf(handle) ? d->component + 1 : -1;
}

OPVARN_EXPORT const char *GenComponentName(uint32_t handle)
{
    Component *c = componentOf(handle);
    return c ? c->name.c_str() : nullptr;
}

OPVARN_EXPORT int32_t GenComponentIrLength(uint32_t handle)
{
    Component *c = componentOf(handle);
    return c ? c->irLength : -1;
}

OPVARN_EXPORT const char *GenComponentIrCapture(uint32_t handle)
{
    Component *c = componentOf(handle);
    return c ? c->irCapture.c_str() : nullptr;
}

OPVARN_EXPORT int32_t GenNbrOfInstructions(uint32_t handle)
{
    Component *c = componentOf(handle);
    return c ? static_cast<int32_t>(c->instructions.size()) : -1;
}

// Null means there is no such instruction. One without a name gives an empty string, so a loop
// should test for null and not for an empty text.
static const char *selectInstructionIndex(uint32_t handle, int index)
{
    DataSet *d = find(handle);
    Component *c = componentOf(handle);
    if (!c || index < 0 || index >= static_cast<int>(c->instructions.size()))
        return nullptr;
    d->instruction = index;
    return c->instructions[index].name.c_str();
}

OPVARN_EXPORT const char *GenFirstInstruction(uint32_t handle)
{
    return selectInstructionIndex(handle, 0);
}

OPVARN_EXPORT const char *GenNextInstruction(uint32_t handle)
{
    DataSet *d = find(handle);
    return d ? selectInstructionIndex(handle, d->instruction + 1) : nullptr;
}

OPVARN_EXPORT int32_t GenInstructionId(uint32_t handle)
{
    Instruction *i = instructionOf(handle);
    // Test for -1 before looking at the GenId_Private bit, since -1 has that bit set too.
    return i ? i->id : -1;
}

OPVARN_EXPORT const char *GenInstructionValue(uint32_t handle)
{
    Instruction *i = instructionOf(handle);
    return i ? i->value.c_str() : nullptr;
}

OPVARN_EXPORT const char *GenDataReg(uint32_t handle)
{
    Instruction *i = instructionOf(handle);
    return i ? i->reg.c_str() : nullptr;
}

OPVARN_EXPORT int32_t GenDataRegLength(uint32_t handle)
{
    Instruction *i = instructionOf(handle);
    return i ? i->length : -1;
}

OPVARN_EXPORT const char *GenDataRegDefault(uint32_t handle)
{
    Instruction *i = instructionOf(handle);
    return i ? i->vector.c_str() : nullptr;
}
