// The database builder and the consistency checks of VDF and GEN data.
#include "viz/vizdatabase.h"

#include <cnnpattern/cnnpattern.h>
#include <opvarn/opvarn.h>

#include <cstring>
#include <new>

namespace {

constexpr size_t kInputTextSize = 400;

// A null text matches nothing, not even another null.
bool sameText(const char *a, const char *b)
{
    return a && b && std::strcmp(a, b) == 0;
}

// A VDF device carries two numbers: sequenceNumber is held against a component's checkPosition in
// the checks, while chainPosition is held against its position when the TAP data is laid out. They
// must not be swapped.
VDFdevice *deviceAtSequence(const VDFtap *tap, int32_t k)
{
    for (VDFdevice *d = tap->devices; d; d = d->next)
        if (d->sequenceNumber == k)
            return d;
    return nullptr;
}

VDFdevice *deviceAtChainPosition(const VDFtap *tap, int32_t k)
{
    for (VDFdevice *d = tap->devices; d; d = d->next)
        if (d->chainPosition == k)
            return d;
    return nullptr;
}

VDFdevice *deviceNamed(const VDFtap *tap, const char *name)
{
    for (VDFdevice *d = tap->devices; d; d = d->next)
        if (sameText(d->name, name))
            return d;
    return nullptr;
}

// Unlike VizReader_FindComponent, this reads tap without a null test, so callers need a TAP known
// to exist.
GenComponent *componentAtCheckPosition(const GenTap *tap, int32_t position)
{
    for (GenComponent *c = tap->components; c; c = c->next)
        if (c->checkPosition == position)
            return c;
    return nullptr;
}

// Appends a new record at the end of a singly linked list.
template <typename T> void append(T *&head, T *item)
{
    // The pointer walks over the links themselves, so an empty list needs no case of its own. The
    // next link of item is not set here and must already be null.
    T **tail = &head;
    while (*tail)
        tail = &(*tail)->next;
    *tail = item;
}

// Both maps hold pointers into the VDF data, so they have to be emptied whenever that data is
// removed.
void freeMaps(VizReader *r)
{
    r->configurationsByName.clear();
    r->variablesByName.clear();
}

} // namespace

// Each GEN record owns the list below it: deleting a GenData frees its taps, which free their
// components, which free their instructions. The successor is read before the delete because the
// link goes away with its record.
GenComponent::~GenComponent()
{
    while (instructions) {
        GenInstruction *next = instructions->next;
        delete instructions;
        instructions = next;
    }
}

GenTap::~GenTap()
{
    while (components) {
        GenComponent *next = components->next;
        delete components;
        components = next;
    }
}

GenData::~GenData()
{
    while (taps) {
        GenTap *next = taps->next;
        delete taps;
        taps = next;
    }
}

VizReader::~VizReader()
{
    VizReader_Free(this);
}

// Character i becomes bit i % 16 of word i / 16. The word count is rounded up, so 17 bits take (17
// + 15) / 16 = 2 words, and the unused high bits of the last word stay 0. An empty string gives no
// words.
std::vector<uint16_t> VizBitsToWords(const std::string &bits)
{
    std::vector<uint16_t> words((bits.size() + 15) / 16, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            words[i / 16] = static_cast<uint16_t>(words[i / 16] | (1u << (i % 16)));
    return words;
}

namespace {

// The drive bit of a literal's character, as the pattern grammar gives it (H, 5, 8, 9 drive 1).
bool literalOne(char c)
{
    return cnnpattern::drivesOne(c);
}

} // namespace

// The text is reversed so that its last character becomes bit 0: "H0" gives "01".
std::string VizLiteralBits(const std::string &text)
{
    std::string bits;
    for (size_t i = text.size(); i-- > 0;)
        bits += literalOne(text[i]) ? '1' : '0';
    return bits;
}

// Gives the same words as VizBitsToWords applied to VizLiteralBits, but without the string in
// between. The old contents of words are replaced, the return value is the length in bits, and
// text must not be null.
size_t VizLiteralWords(const char *text, std::vector<uint16_t> &words)
{
    const size_t length = std::strlen(text);
    words.assign((length + 15) / 16, 0);
    for (size_t i = 0; i < length; ++i)
        if (literalOne(text[length - 1 - i]))
            words[i / 16] = static_cast<uint16_t>(words[i / 16] | (1u << (i % 16)));
    return length;
}

GenTap *VizReader_FindTap(const VizReader *reader, int32_t tap)
{
    for (GenTap *t = reader->gen ? reader->gen->taps : nullptr; t; t = t->next)
        if (t->tap == tap)
            return t;
    return nullptr;
}

// A null tap is accepted and finds nothing, so the result of VizReader_FindTap can be passed
// straight in.
GenComponent *VizReader_FindComponent(const GenTap *tap, int32_t position)
{
    for (GenComponent *c = tap ? tap->components : nullptr; c; c = c->next)
        if (c->position == position)
            return c;
    return nullptr;
}

GenInstruction *VizReader_FindInstruction(const GenComponent *component, const char *name)
{
    for (GenInstruction *i = component ? component->instructions : nullptr; i; i = i->next)
        if (name && i->name == name)
            return i;
    return nullptr;
}

// ---- messages ----

int VizReader_SendError(VizReader *reader, const std::string &text)
{
    // The message goes out only when a callback is set and verbosity is above 0. The return value
    // is 1 in either case, which lets a check report and fail in one return statement. The message
    // is a local that points into text, so a receiver may use it only during the call.
    EngineContext *status = reader->status;
    if (status && status->messageCallback && status->verbosity > 0) {
        EngineMessage m{0, 0, 0, text.c_str(), 0};
        status->messageCallback(status->messageUserData, &m);
    }
    return 1;
}

int VizReader_AddInputText(VizReader *reader, const char *text)
{
    const std::string entry = std::string("VIZ Handle Input: ") + text;
    // Once the kept text has reached 201 characters, a new entry replaces it instead of being
    // added. With 200 characters kept, an entry of 250 makes 200 + 1 + 250 = 451, which is then
    // cut to 400. The callback still gets the whole text, without the prefix.
    if (reader->inputText.empty() || reader->inputText.size() >= 201)
        reader->inputText = entry;
    else
        reader->inputText += "\n" + entry;
    if (reader->inputText.size() > kInputTextSize)
        reader->inputText.resize(kInputTextSize);
    VizReader_SendError(reader, text);
    return 1;
}

int VizReader_ReportMemory(VizReader *reader)
{
    VizReader_SendError(reader, "Error allocating memory");
    return 2;
}

// ---- GEN data ----

namespace {

// Sets the result code of a GEN reading failure and sends its message.
int genFailure(VizReader *r, const char *text, int code)
{
    // The code goes into the status while the return value is just 1. VizReader_Build sets no
    // result of its own after a failed GEN reading, so this code is the one its caller sees.
    VizReader_SendError(r, text);
    if (r->status)
        r->status->result = code;
    return 1;
}

} // namespace

int VizReader_ReadGen(VizReader *r, const char *genFile)
{
    GenData *gen = new (std::nothrow) GenData;
    if (!gen)
        return genFailure(r, "Error allocating memory", 27);
    // The previous data is dropped only once the new record exists. From here on r->gen owns all
    // that is read, and a failed reading leaves its partial tree there until the next reading or
    // VizReader_Free.
    delete r->gen;
    r->gen = gen;
    const uint32_t h = GenRead(genFile, r->status);
    if (!h) {
        if (r->status)
            r->status->result = 21;
        return 1;
    }
    // Closes the GEN handle on every return below, the failures inside the nested loops included.
    struct Closer
    {
        uint32_t h;
        ~Closer() { GenDestroy(h); }
    } closer{h};
    const int32_t count = GenTaps(h);
    if (count == -1)
        return genFailure(r, "Unknown internal error", 21);
    gen->tapCount = count;
    // No TAPs at all is a success with an empty list; only -1 is a failure, and it has been sorted
    // out above.
    if (count < 1)
        return 0;
    // The GEN functions work as a cursor: the First and Next calls select an entry, and the other
    // calls read the selected one. The first TAP is selected here, so the loop advances only from
    // its second round on.
    if (GenFirstTap(h) < 1)
        return genFailure(r, "Unknown internal error", 21);
    for (int32_t t = 0; t < count; ++t) {
        if (t > 0 && GenNextTap(h) < 1)
            return genFailure(r, "Unknown internal error", 21);
        GenTap *tap = new (std::nothrow) GenTap;
        if (!tap)
            return genFailure(r, "Error allocating memory", 27);
        // The record is linked in before it is filled, so a failure further down leaves it owned
        // by gen. Components and instructions are handled the same way.
        append(gen->taps, tap);
        tap->tap = GenCurrTap(h);
        tap->frequency = GenTapFrequency(h);
        if (tap->tap == -1 || tap->frequency == -1)
            return genFailure(r, "Unknown internal error", 21);
        if (const char *name = GenTapName(h)) {
            tap->name = name;
            tap->hasName = true;
        }
        tap->componentCount = GenTapNbrOfComponents(h);
        if (tap->componentCount == -1)
            return genFailure(r, "Unknown internal error", 21);
        for (int32_t c = 0; c < tap->componentCount; ++c) {
            if ((c == 0 ? GenFirstComponent(h) : GenNextComponent(h)) == -1)
                return genFailure(r, "Unknown internal error", 21);
            GenComponent *component = new (std::nothrow) GenComponent;
            if (!component)
                return genFailure(r, "Error allocating memory", 27);
            append(tap->components, component);
            component->tap = tap->tap;
            // Positions count from 1 in the order the components are read. Both numbers start out
            // equal.
            component->position = component->checkPosition = c + 1;
            const char *name = GenComponentName(h);
            component->irLength = GenComponentIrLength(h);
            component->instructionCount = GenNbrOfInstructions(h);
            if (!name || component->irLength == -1 || component->instructionCount == -1)
                return genFailure(r, "Unknown internal error", 21);
            component->name = name;
            for (int32_t i = 0; i < component->instructionCount; ++i) {
                const char *instructionName = i == 0 ? GenFirstInstruction(h) : GenNextInstruction(h);
                if (!instructionName)
                    return genFailure(r, "Unknown internal error", 21);
                GenInstruction *instruction = new (std::nothrow) GenInstruction;
                if (!instruction)
                    return genFailure(r, "Error allocating memory", 27);
                append(component->instructions, instruction);
                instruction->name = instructionName;
                const int32_t length = GenDataRegLength(h);
                const char *reg = GenDataReg(h);
                const char *opcode = GenInstructionValue(h);
                // A length of zero or less is refused before the cast, which would turn a negative
                // value into a huge unsigned one.
                if (length <= 0 || !reg || !opcode)
                    return genFailure(r, "Unknown internal error", 21);
                instruction->dataRegisterLength = static_cast<uint32_t>(length);
                instruction->dataRegister = reg;
                instruction->opcode = opcode;
            }
        }
    }
    return 0;
}

// ---- checks ----

int VizReader_CheckTapsAndDevices(VizReader *r)
{
    for (VDFconfig *cfg = r->vdf->configs; cfg; cfg = cfg->next) {
        for (VDFtap *entry = cfg->taps; entry; entry = entry->next) {
            const std::string n = std::to_string(entry->tap);
            GenTap *tap = VizReader_FindTap(r, entry->tap);
            if (!tap)
                return VizReader_SendError(r, "Error: TAP" + n + " in config '" + cfg->name +
                                                  "' is not defined in the GEN file");
            // Every number from 1 to deviceCount needs a device. Two devices both numbered 1 with
            // a count of 2 therefore fail at k = 2.
            for (int32_t k = 1; k <= entry->deviceCount; ++k) {
                VDFdevice *dev = deviceAtSequence(entry, k);
                if (!dev)
                    return VizReader_AddInputText(r, "Unknown internal Error");
                GenComponent *component = componentAtCheckPosition(tap, k);
                if (!component)
                    return VizReader_SendError(r, std::string("Error: Device '") + dev->name + "' does not exist in TAP" + n);
                // Being present is not enough: the component at the same place in the GEN data
                // must have the same name, otherwise the register lengths would be taken from the
                // wrong device.
                if (component->name != dev->name)
                    return VizReader_SendError(r, std::string("Error: sequence_number of device '") + dev->name +
                                                      "' in TAP" + n + " is incorrect in VDF file");
                GenInstruction *instruction = VizReader_FindInstruction(component, dev->instruction);
                if (!instruction)
                    return VizReader_SendError(r, "Error: Component '" + component->name + "' has no '" +
                                                      (dev->instruction ? dev->instruction : "") + "' instruction");
                // "ALL_N" stands for zeros of any length.
                if (dev->background && std::strcmp(dev->background, "ALL_N") != 0 &&
                    std::strlen(dev->background) != instruction->dataRegisterLength)
                    return VizReader_SendError(r, std::string("Error: Component '") + dev->name + "' in config '" +
                                                      cfg->name + "' has an illegal background value length");
            }
        }
    }
    return 0;
}

// Tests every cell in each configuration of its variable, because a device may have another
// instruction selected there and so a register of another length. The first failure ends the
// check.
int VizReader_CheckVariables(VizReader *r)
{
    for (VDFvariable *var = r->vdf->variables; var; var = var->next) {
        for (VDFconfiglist *name = var->configs; name; name = name->next) {
            auto it = r->configurationsByName.find(name->name ? name->name : "");
            if (it == r->configurationsByName.end())
                return VizReader_AddInputText(r, "Unknown internal Error");
            VDFconfig *cfg = it->second;
            for (VDFcellist *cell = var->cells; cell; cell = cell->next) {
                VDFtap *entry = cfg->taps;
                VDFdevice *dev = nullptr;
                // The step keeps entry where it is once the device is found, since the TAP that
                // holds it is needed below.
                for (; entry && !dev; entry = dev ? entry : entry->next)
                    dev = deviceNamed(entry, cell->device);
                if (!dev)
                    return VizReader_SendError(r, std::string("Error: Device '") + cell->device +
                                                      "' does not exist in config '" + cfg->name + "' in variable '" +
                                                      var->name + "'");
                // This counts on VizReader_CheckTapsAndDevices having passed: it made sure that
                // the TAPs of the configurations exist in the GEN data.
                GenComponent *component = componentAtCheckPosition(VizReader_FindTap(r, entry->tap), dev->sequenceNumber);
                if (!component)
                    return 1;
                GenInstruction *instruction = VizReader_FindInstruction(component, dev->instruction);
                if (!instruction)
                    return VizReader_AddInputText(r, "Unknown internal Error");
                // Cell positions count from 0, so a register of 8 bits allows 0 to 7.
                const int64_t highest = static_cast<int64_t>(instruction->dataRegisterLength) - 1;
                if (cell->position > highest)
                    return VizReader_SendError(r, "Error: celposition '" + std::to_string(cell->position) +
                                                      "' of component '" + cell->device + "' is illegal in config '" +
                                                      cfg->name + "' in variable '" + var->name + "'");
            }
        }
    }
    return 0;
}

// ---- lists ----

namespace {

// Searches all TAPs in order and takes the first component of that name, so a device name has to
// be unique across the TAPs and not just within one.
GenComponent *componentNamed(const VizReader *r, const char *name)
{
    for (GenTap *t = r->gen ? r->gen->taps : nullptr; t; t = t->next)
        for (GenComponent *c = t->components; c; c = c->next)
            if (name && c->name == name)
                return c;
    return nullptr;
}

// The offsets of the devices in the configurations' TAP data, kept for one build of the list: a
// chain variable alone has a cell of every device in every configuration.
using DeviceOffsets = std::map<std::pair<const VDFconfig *, const GenComponent *>, int64_t>;

// The offset of a device in a configuration's TAP data: the register lengths of the devices before
// it. -1 when the configuration does not describe them.
int64_t deviceOffset(VizReader *r, const VDFconfig *cfg, const GenComponent *device, DeviceOffsets &offsets)
{
    // Only offsets that were worked out are kept; a failure is looked up again at the next call.
    const auto key = std::make_pair(cfg, device);
    if (auto it = offsets.find(key); it != offsets.end())
        return it->second;
    const VDFtap *entry = cfg->taps;
    while (entry && entry->tap != device->tap)
        entry = entry->next;
    if (!entry) {
        VizReader_AddInputText(r, " Unknown internal error\n");
        return -1;
    }
    int64_t offset = 0;
    const GenTap *tap = VizReader_FindTap(r, device->tap);
    // Adds up the registers ahead of the device, as selected in this configuration: with 8 bits
    // and 1 bit before it, the offset is 9. The order must stay that of makeConfiguration, which
    // joins the data by the same positions, or cells would point at the wrong bits.
    for (const GenComponent *c = tap->components; c && c != device; c = c->next) {
        const VDFdevice *dev = deviceAtChainPosition(entry, c->position);
        const GenInstruction *instruction = dev ? VizReader_FindInstruction(c, dev->instruction) : nullptr;
        if (!instruction)
            return -1;
        offset += instruction->dataRegisterLength;
    }
    offsets.emplace(key, offset);
    return offset;
}

// The bit position of a cell in a configuration's TAP data: the cell's position plus the offset of
// its device. -1 when the configuration does not describe the devices before it.
int32_t cellPosition(VizReader *r, const VDFconfig *cfg, const VDFcellist *cell, const GenComponent *cellComponent,
                     DeviceOffsets &offsets)
{
    const int64_t offset = deviceOffset(r, cfg, cellComponent, offsets);
    if (offset < 0)
        return -1;
    // The sum is made in 64 bits so that a result beyond the 32-bit range is seen before it is
    // narrowed. Cell 3 of a device at offset 9 gives 12.
    const int64_t position = cell->position + offset;
    if (position > 0x7FFFFFFF)
        return -1;
    return static_cast<int32_t>(position);
}

} // namespace

// Replaces the variable list of db with one made from the VDF data. It returns 0, or 2 when a
// component, a configuration or a position cannot be found or memory runs out. Variables, cells
// and positions are put at the head of their lists, so each list runs opposite to the VDF order.
int VizReader_BuildVariableList(VizReader *r, VizDatabase *db)
{
    DeviceOffsets offsets;
    try {
        while (db->variables) {
            VizVariable *next = db->variables->next;
            delete db->variables;
            db->variables = next;
        }
        // The map points at the variables just deleted, so it has to be emptied before new ones
        // are entered.
        db->variablesByName.clear();
        for (VDFvariable *v = r->vdf->variables; v; v = v->next) {
            VizVariable *var = new VizVariable;
            // Linking comes before filling, so that an early return or a failed allocation leaves
            // the variable reachable from db.
            var->next = db->variables;
            db->variables = var;
            db->variablesByName[v->name] = var;
            var->name = v->name;
            // This is the list of the VDF data itself, so that data must stay loaded as long as
            // the variable is used.
            var->configurations = v->configs;
            var->configurationCount = v->configCount;
            var->cellCount = v->cellCount;
            // One hex digit holds four cells, rounded up: 9 cells give (9 + 3) / 4 = 3 digits.
            var->hexDigits = v->cellCount == 1 ? 1 : static_cast<uint32_t>((v->cellCount + 3) / 4);
            var->valueText.assign(var->hexDigits, '\0');
            for (VDFcellist *c = v->cells; c; c = c->next) {
                VizCell *cell = new VizCell;
                cell->next = var->cells;
                var->cells = cell;
                cell->index = static_cast<uint32_t>(c->index);
                cell->device = c->device;
                GenComponent *component = componentNamed(r, c->device);
                if (!component)
                    return 2;
                cell->tap = static_cast<uint32_t>(component->tap);
                int32_t n = 0;
                // A cell gets one position per configuration, since the registers ahead of its
                // device can differ in length from one to the next. The loop ends at the list's
                // end or at configCount, whichever comes first.
                for (VDFconfiglist *name = v->configs; name && n < v->configCount; name = name->next, ++n) {
                    VizCellPosition *pos = new VizCellPosition;
                    pos->next = cell->positions;
                    cell->positions = pos;
                    pos->configuration = name->name;
                    auto it = r->configurationsByName.find(name->name ? name->name : "");
                    if (it == r->configurationsByName.end())
                        return 2;
                    pos->position = cellPosition(r, it->second, c, component, offsets);
                    if (pos->position < 0)
                        return 2;
                }
            }
            var->bits.assign(static_cast<size_t>(var->cellCount), '\0');
            var->bits2.assign(static_cast<size_t>(var->cellCount), '\0');
            var->ones.assign(static_cast<size_t>(var->cellCount), '1');
        }
        return 0;
    } catch (const std::bad_alloc &) {
        return VizReader_ReportMemory(r);
    }
}

namespace {

// The TAP data of one VDF configuration; null when a device or instruction is missing.
VizConfiguration *makeConfiguration(VizReader *r, const VDFconfig *cfg)
{
    auto *c = new VizConfiguration;
    c->name = cfg->name ? cfg->name : "";
    for (const VDFtap *entry = cfg->taps; entry; entry = entry->next) {
        auto *t = new VizConfigTap;
        append(c->taps, t);
        ++c->tapCount;
        t->tap = entry->tap;
        const GenTap *tap = VizReader_FindTap(r, entry->tap);
        if (!tap) {
            delete c;
            return nullptr;
        }
        std::string instructionBits, dataBits;
        // Walks the TAP by GEN position and joins opcodes and data in that order, so the device at
        // position 1 starts at bit 0. The positions that cellPosition works out rely on this
        // layout.
        for (int32_t position = 1; position <= tap->componentCount; ++position) {
            const GenComponent *component = VizReader_FindComponent(tap, position);
            const VDFdevice *dev = deviceAtChainPosition(entry, position);
            const GenInstruction *instruction =
                component && dev ? VizReader_FindInstruction(component, dev->instruction) : nullptr;
            if (!instruction) {
                delete c;
                return nullptr;
            }
            instructionBits += instruction->opcode;
            // A device whose instruction selects the bypass register (BYPASS, and HIGHZ and CLAMP,
            // which select it too) captures its one bit as every bypass register does.
            const bool bypass = instruction->dataRegister == "BPREG" && instruction->dataRegisterLength == 1;
            // The content of a bypass register is known in advance; any other register is entered
            // as X over its whole length.
            t->parts.push_back({"device " + component->name,
                                bypass ? chaincapture::bypass() : std::string(instruction->dataRegisterLength, 'X')});
            // A missing background and "ALL_N" both give zeros. Any other text is taken as it
            // stands, with its first character at the device's lowest bit.
            if (!dev->background || std::strcmp(dev->background, "ALL_N") == 0)
                dataBits.append(instruction->dataRegisterLength, '0');
            else
                dataBits += dev->background;
        }
        t->irLength = static_cast<uint32_t>(instructionBits.size());
        t->drLength = static_cast<uint32_t>(dataBits.size());
        // Parts that do not make up the register (data of another length) tell nothing bit by bit.
        size_t known = 0;
        for (const VizDataPart &p : t->parts)
            known += p.known.size();
        // After this the parts add up to drLength, which known needs to line up with the register
        // bit by bit.
        if (known != t->drLength)
            t->parts = {{"the devices of board TAP" + std::to_string(t->tap), std::string(t->drLength, 'X')}};
        for (const VizDataPart &p : t->parts)
            t->known.add(p.known);
        t->instructionData = VizBitsToWords(instructionBits);
        t->irWordCount = static_cast<uint32_t>(t->instructionData.size());
        t->instructionCopy1 = t->instructionCopy2 = t->instructionData;
        t->instructionCapture.assign(t->irWordCount, 0xFFFF);
        t->drBackground = VizBitsToWords(dataBits);
        t->drWordCount = static_cast<uint32_t>(t->drBackground.size());
        t->drData = t->expectedData = t->drBackground;
        t->drCapture.assign(t->drWordCount, 0);
        // The mask starts with all bits set, the unused ones included: a register of 20 bits takes
        // two words, of which 12 bits lie beyond its end.
        t->compareMask.assign(t->drWordCount, 0xFFFF);
    }
    return c;
}

} // namespace

int VizReader_BuildConfigurationList(VizReader *r, VizDatabase *db)
{
    try {
        for (const VDFconfig *cfg = r->vdf->configs; cfg; cfg = cfg->next) {
            const std::string name = cfg->name ? cfg->name : "";
            // A second configuration of the same name ends the build with 11, which
            // VizReader_Build passes on as the result. The test comes before building, so nothing
            // has to be released.
            if (db->configurationsByName.count(name))
                return 11;
            VizConfiguration *c = makeConfiguration(r, cfg);
            if (!c)
                return 1;
            // New entries go to the head, so the last configuration of the VDF data ends up first
            // in the list.
            c->next = db->configurations;
            db->configurations = c;
            db->configurationsByName[name] = c;
        }
        return 0;
    } catch (const std::bad_alloc &) {
        VizReader_ReportMemory(r);
        return 1;
    }
}

// Makes a fresh configuration that is linked into no list, so the caller owns it. It needs the VDF
// and GEN data still loaded, and gives null for an unknown name, a missing device or instruction,
// or lack of memory.
VizConfiguration *VizReader_BuildConfiguration(VizReader *r, const char *name)
{
    auto it = r->configurationsByName.find(name ? name : "");
    if (it == r->configurationsByName.end())
        return nullptr;
    try {
        return makeConfiguration(r, it->second);
    } catch (const std::bad_alloc &) {
        VizReader_ReportMemory(r);
        return nullptr;
    }
}

// ---- build ----

void VizReader_Free(VizReader *r)
{
    // The destructor calls this too. Setting the pointers to null keeps a second call from
    // releasing the same data again.
    r->buffer.clear();
    RemoveVDF(r->vdf);
    r->vdf = nullptr;
    delete r->gen;
    r->gen = nullptr;
    freeMaps(r);
}

// Parses the VDF data, indexes it by name, reads the GEN data, checks one against the other and
// only then builds the lists, as each step uses what the ones before it have set up. On success
// the reader keeps both sets of data, because the database goes on referring to them. On failure
// it returns null and leaves a code in status, if there is one.
VizDatabase *VizReader_Build(VizReader *r, const char *genFile, const char *vdfFile, const char *openOptions,
                             const char *controllerKind, EngineContext *status)
{
    auto setResult = [&](int code) {
        if (status)
            status->result = code;
    };
    auto release = [&]() {
        RemoveVDF(r->vdf);
        r->vdf = nullptr;
        delete r->gen;
        r->gen = nullptr;
        freeMaps(r);
    };
    r->status = status;
    EngineContext local{};
    // Without a status the parser writes to a local one, so that its code can still be read for
    // the mapping below.
    r->vdf = ParseVDF(vdfFile, status ? status : &local);
    if (!r->vdf) {
        const int code = status ? status->result : local.result;
        VizReader_AddInputText(r, "Error parsing VDF file");
        VizReader_AddInputText(r, vdfFile ? vdfFile : "");
        // Codes 1 to 8 become 2211 to 2218, so 3 gives 2213. 15 becomes 2205, while 22 and 2201 to
        // 2205 stay as they are. Anything else, such as 9, ends as 22.
        int mapped = 22;
        if (code >= 1 && code <= 8)
            mapped = 2210 + code;
        else if (code == 15)
            mapped = 2205;
        else if (code == 22 || (code >= 2201 && code <= 2205))
            mapped = code;
        setResult(mapped);
        return nullptr;
    }
    // For a repeated name, emplace keeps the first configuration, while the assignment below keeps
    // the last variable. A null name is filed under the empty string, the same key the lookups use
    // for it.
    for (VDFconfig *c = r->vdf->configs; c; c = c->next)
        r->configurationsByName.emplace(c->name ? c->name : "", c);
    for (VDFvariable *v = r->vdf->variables; v; v = v->next)
        r->variablesByName[v->name ? v->name : ""] = v;
    if (VizReader_ReadGen(r, genFile) != 0) {
        RemoveVDF(r->vdf);
        r->vdf = nullptr;
        freeMaps(r);
        VizReader_AddInputText(r, "Error parsing GEN file");
        VizReader_AddInputText(r, genFile ? genFile : "");
        return nullptr;
    }
    // The order matters, since the variable check takes the TAPs as already confirmed. The result
    // tells which check failed: 2203 for TAPs and devices, 2204 for variables.
    for (int check = 0; check < 2; ++check) {
        const int failed = check == 0 ? VizReader_CheckTapsAndDevices(r) : VizReader_CheckVariables(r);
        if (failed) {
            VizReader_AddInputText(r, "Error merging vdf_file data and gen_file data");
            VizReader_AddInputText(r, "Generate application files again");
            release();
            setResult(check == 0 ? 2203 : 2204);
            return nullptr;
        }
    }
    VizDatabase *db = new (std::nothrow) VizDatabase;
    if (!db) {
        VizReader_ReportMemory(r);
        release();
        setResult(27);
        return nullptr;
    }
    // The database itself was allocated without exceptions, but copying the texts can still throw,
    // so that is caught here and ends with the same result, 27.
    try {
        db->controllerKind = controllerKind ? controllerKind : "";
        db->openOptions = openOptions ? openOptions : "";
    } catch (const std::bad_alloc &) {
        delete db;
        VizReader_ReportMemory(r);
        release();
        setResult(27);
        return nullptr;
    }
    if (VizReader_BuildVariableList(r, db) != 0) {
        VizReader_AddInputText(r, "Could not generate variable list");
        delete db;
        release();
        setResult(27);
        return nullptr;
    }
    if (const int result = VizReader_BuildConfigurationList(r, db)) {
        VizReader_AddInputText(r, "Could not generate configuration list");
        delete db;
        release();
        setResult(result);
        return nullptr;
    }
    db->status = status;
    uint32_t lowest = 0;
    bool any = false;
    // The lowest TAP frequency becomes the standard one: 10000000 and 5000000 give 5000000. The
    // flag makes the first TAP count although lowest starts at 0, and without any TAP the value
    // stays 0.
    for (GenTap *t = r->gen->taps; t; t = t->next)
        if (!any || static_cast<uint32_t>(t->frequency) < lowest) {
            lowest = static_cast<uint32_t>(t->frequency);
            any = true;
        }
    db->standardFrequency = lowest;
    db->reader = r;
    return db;
}
