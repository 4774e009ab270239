// Variable values as hexadecimal texts, bit positions, the carry-over of device data between
// configurations, and the variable-name list.
#include "viz/vizdatabase.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace {

// Converts variable values between hexadecimal text and single bits in the 16-bit data words that
// a configuration holds for each TAP. For a value, resolve() picks configuration and variable,
// cellsByIndex() puts the cells in order and cellWord() finds the word and mask; setting writes
// the DR data, reading takes the DR data or the capture buffer. Viz_CarryOver() copies whole
// device ranges between configurations, with offsets worked out from the instructions in the VDF
// data. The remaining functions look up positions, device instructions and names. Failures are
// mostly reported as a small return code with the detail in statusCode.
bool usable(const VizVariable *v, const std::string &configuration)
{
    // The walk ends at the list's end or after configurationCount entries, whichever comes first,
    // so entries beyond the count do not make a variable usable.
    int32_t n = 0;
    for (const VDFconfiglist *c = v->configurations; c && n < v->configurationCount; c = c->next, ++n)
        if (c->name && configuration == c->name)
            return true;
    return false;
}

// The variable of a name that is usable in the configuration: the map's one, else the next
// namesake along the list. found tells whether the name exists at all.
VizVariable *findVariable(VizDatabase *db, const char *name, const std::string &configuration, bool &found)
{
    VizVariable *v = nullptr;
    // An empty name selects the head of the variable list.
    if (!*name) {
        v = db->variables;
    } else if (auto it = db->variablesByName.find(name); it != db->variablesByName.end()) {
        v = it->second;
    }
    // Set before usability is tested, so that resolve() can tell an unknown name (status 10) from
    // a variable that exists but does not belong to the configuration (status 12).
    found = v != nullptr;
    if (!v || usable(v, configuration))
        return v;
    // The search goes from the map's entry to the end of the list, then from the head up to that
    // entry, so each namesake is tried once.
    const std::string n = v->name ? v->name : "";
    for (VizVariable *o = v->next; o; o = o->next)
        if (o->name && n == o->name && usable(o, configuration))
            return o;
    // Namesakes before the map's entry count too.
    for (VizVariable *o = db->variables; o && o != v; o = o->next)
        if (o->name && n == o->name && usable(o, configuration))
            return o;
    return nullptr;
}

// Gives the position of the first entry naming the configuration, and 0 when no entry does.
int32_t cellPosition(const VizCell *cell, const std::string &configuration)
{
    for (const VizCellPosition *p = cell->positions; p; p = p->next)
        if (p->configuration && configuration == p->configuration)
            return p->position;
    return 0;
}

// Suits a single lookup, as for cell 1 in Viz_GetVariablePosition(); loops over all cells use
// cellsByIndex() to avoid a list walk per cell.
const VizCell *cellOfIndex(const VizVariable *v, int32_t k)
{
    for (const VizCell *c = v->cells; c; c = c->next)
        if (static_cast<int32_t>(c->index) == k)
            return c;
    return nullptr;
}

// A variable's cells by index (1 to cellCount; where two share an index, the first of the list),
// from one walk of the list, so that a value of every cell of a chain costs one pass.
std::vector<const VizCell *> cellsByIndex(const VizVariable *v)
{
    const int32_t count = std::max(v->cellCount, 0);
    // Slot 0 stays null, so the 1-based cell index can be used directly. Indexes without a cell
    // stay null as well, and callers must test for that.
    std::vector<const VizCell *> byIndex(static_cast<size_t>(count) + 1, nullptr);
    for (const VizCell *c = v->cells; c; c = c->next) {
        const int32_t k = static_cast<int32_t>(c->index);
        if (k >= 1 && k <= count && !byIndex[static_cast<size_t>(k)])
            byIndex[static_cast<size_t>(k)] = c;
    }
    return byIndex;
}

// Accepts both cases, so 'c' and 'C' give 12. The -1 for other characters is what
// Viz_SetVariableValue() uses to reject a text.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Resolves configuration and variable for a value operation: 0, or the result code with status
// and texts set.
int resolve(VizDatabase *db, const char *configuration, const char *variable, VizConfiguration *&c, VizVariable *&v)
{
    // The variable is tested before the configuration, so two null names give status 10, not 11.
    // Viz_GetVariablePosition() relies on the status to choose its answer.
    if (!variable) {
        Viz_AddVariableErrorText(db, 1);
        db->statusCode = 10;
        return 2;
    }
    if (!configuration) {
        Viz_AddVariableErrorText(db, 2);
        db->statusCode = 11;
        return 2;
    }
    c = Viz_FindConfiguration(db, configuration);
    bool found = false;
    // The lookup uses the name stored in the configuration found, not the caller's text, because
    // usable() compares names exactly.
    v = c ? findVariable(db, variable, c->name, found) : nullptr;
    if (!c) {
        // With an unknown configuration, an unknown variable is still reported first. Only the
        // found flag matters here, so the empty configuration name does no harm.
        bool any = false;
        findVariable(db, variable, "", any);
        if (!any) {
            Viz_AddDatabaseText(db, "Variable is not defined in the VDF file: %s", variable);
            db->statusCode = 10;
            return 2;
        }
        Viz_AddDatabaseText(db, "Error: Configuration is not defined in the gen file %s", configuration);
        db->statusCode = 11;
        return 2;
    }
    if (!found) {
        Viz_AddDatabaseText(db, "Variable is not defined in the VDF file: %s", variable);
        db->statusCode = 10;
        return 2;
    }
    if (!v) {
        Viz_AddDatabaseText(db, "Error: Variable can not be used in the selected configuration: %s %s", variable,
                            c->name.c_str());
        db->statusCode = 12;
        return 2;
    }
    return 0;
}

// The bit of a cell in a configuration's DR data or capture buffer.
uint16_t *cellWord(VizConfiguration *c, const VizCell *cell, bool capture, uint16_t &mask)
{
    VizConfigTap *ct = Viz_ConfigTap(c, static_cast<int>(cell->tap));
    const int32_t p = cellPosition(cell, c->name);
    std::vector<uint16_t> &words = capture ? ct->drCapture : ct->drData;
    if (!ct || p < 0 || static_cast<size_t>(p / 16) >= words.size())
        return nullptr;
    // Positions count from the lowest bit of word 0: position 37 lies in word 2, bit 5, which
    // gives mask 0x20.
    mask = static_cast<uint16_t>(1u << (p % 16));
    return &words[static_cast<size_t>(p / 16)];
}

int readValue(int handle, const char *configuration, const char *variable, char *buffer, int size, bool capture)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizDatabase *db = vizModule().slot;
    Viz_ClearDatabaseText(db);
    VizConfiguration *c = nullptr;
    VizVariable *v = nullptr;
    if (const int r = resolve(db, configuration, variable, c, v))
        return r;
    // Room is needed for all digits and the terminating zero, so a variable of 3 digits needs a
    // size of at least 4. The buffer is not touched on failure.
    if (!buffer || size < static_cast<int>(v->hexDigits) + 1) {
        Viz_AddVariableErrorText(db, 5);
        db->statusCode = 14;
        return 2;
    }
    // Character 0 belongs to cell 1. Cells that are missing or have no word in the buffer keep
    // their '0'.
    std::string bits(static_cast<size_t>(v->cellCount), '0');
    const std::vector<const VizCell *> cells = cellsByIndex(v);
    for (int32_t k = 1; k <= v->cellCount; ++k) {
        const VizCell *cell = cells[static_cast<size_t>(k)];
        // A capture the chain lost bits of is no value to pass on: the scan's own failure again.
        const VizConfigTap *ct = cell && capture ? Viz_ConfigTap(c, static_cast<int>(cell->tap)) : nullptr;
        // Tested per cell, so a loss on a TAP matters only if the variable has a cell there.
        // Driven values skip the test because ct is null for them.
        if (ct && !ct->lost.empty()) {
            Viz_AddDatabaseText(db, "%s", ct->lost.c_str());
            db->statusCode = kVizChainBroken;
            return 2;
        }
        uint16_t mask = 0;
        const uint16_t *word = cell ? cellWord(c, cell, capture, mask) : nullptr;
        if (word && (*word & mask))
            bits[static_cast<size_t>(k - 1)] = '1';
    }
    std::string text;
    if (v->cellCount == 1) {
        text = bits;
    } else {
        static const char digits[] = "0123456789abcdef";
        // Each group of four cells makes one digit, with the lowest cell as the lowest bit, and
        // later groups go in front. Cells 1 to 6 holding 1,0,1,1,0,1 give 13 and then 2, so the
        // text is "2d". Cells past the last one count as 0.
        for (size_t group = 0; group < v->hexDigits; ++group) {
            int value = 0;
            for (int b = 0; b < 4; ++b) {
                const size_t i = group * 4 + static_cast<size_t>(b);
                if (i < bits.size() && bits[i] == '1')
                    value |= 1 << b;
            }
            text.insert(text.begin(), digits[value]);
        }
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    // Captured and driven reads share this field, so it holds whichever value was read last.
    v->valueText = text;
    return 0;
}

// The bit offset of a device in a TAP's DR data of a VDF configuration, and its length; false when
// an instruction is missing.
bool deviceRange(VizReader *r, const VDFconfig *cfg, int tap, const GenComponent *device, uint32_t &offset,
                 uint32_t &length)
{
    const VDFtap *entry = cfg ? cfg->taps : nullptr;
    while (entry && entry->tap != tap)
        entry = entry->next;
    const GenTap *genTap = VizReader_FindTap(r, tap);
    if (!entry || !genTap)
        return false;
    // The offset is the sum of the data register lengths of the components listed before the
    // device. With lengths 1 and 256 in front, the device starts at bit 257. The lengths depend on
    // the instruction each component has in this configuration, so the same device can start
    // elsewhere in another one.
    offset = 0;
    for (const GenComponent *c = genTap->components; c; c = c->next) {
        const VDFdevice *d = entry->devices;
        while (d && d->chainPosition != c->position)
            d = d->next;
        const GenInstruction *i = d ? VizReader_FindInstruction(c, d->instruction) : nullptr;
        // One unknown instruction ahead of the device is enough to fail, since the offset could
        // not be summed without its length.
        if (!i)
            return false;
        if (c == device) {
            length = i->dataRegisterLength;
            return true;
        }
        offset += i->dataRegisterLength;
    }
    return false;
}

// Null for an unknown name; tapEntry() and deviceRange() accept that null, so callers can pass the
// result straight on.
VDFconfig *vdfConfig(VizReader *r, const std::string &name)
{
    auto it = r->configurationsByName.find(name);
    return it == r->configurationsByName.end() ? nullptr : it->second;
}

// Copies a device's bits from one configuration's TAP data into another's.
void copyDevice(VizReader *r, VizConfiguration *from, VizConfigTap *fromTap, VizConfiguration *to, VizConfigTap *toTap,
                const GenComponent *device)
{
    // With the same TAP data on both sides there is nothing to move.
    if (!fromTap || fromTap == toTap)
        return;
    uint32_t fromOffset = 0, fromLength = 0, toOffset = 0, toLength = 0;
    if (!deviceRange(r, vdfConfig(r, from->name), fromTap->tap, device, fromOffset, fromLength) ||
        !deviceRange(r, vdfConfig(r, to->name), toTap->tap, device, toOffset, toLength))
        return;
    // The instructions may select registers of different lengths; only the shared low part is
    // copied and the rest of the target keeps its bits.
    const uint32_t length = std::min(fromLength, toLength);
    // Both ranges are checked before the first write, so a device is copied in full or not at all.
    if (fromOffset + length > fromTap->drLength || toOffset + length > toTap->drLength)
        return;
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t s = fromOffset + i, d = toOffset + i;
        const bool bit = fromTap->drData[s / 16] & (1u << (s % 16));
        uint16_t &w = toTap->drData[d / 16];
        // Changes just one bit and keeps its neighbours, which may belong to other devices. Target
        // bit 18 is word 1, mask 0x4.
        w = static_cast<uint16_t>(bit ? (w | (1u << (d % 16))) : (w & ~(1u << (d % 16))));
    }
}

// An empty string stands for a missing device or instruction, so the result can go to strcmp and
// does not match "BSREG".
const char *dataRegister(const GenComponent *c, const VDFdevice *d)
{
    const GenInstruction *i = d ? VizReader_FindInstruction(c, d->instruction) : nullptr;
    return i ? i->dataRegister.c_str() : "";
}

// Matches by sequenceNumber, whereas deviceRange() matches by chainPosition. A null entry gives
// null.
const VDFdevice *deviceAt(const VDFtap *entry, int32_t sequence)
{
    for (const VDFdevice *d = entry ? entry->devices : nullptr; d; d = d->next)
        if (d->sequenceNumber == sequence)
            return d;
    return nullptr;
}

const VDFtap *tapEntry(const VDFconfig *cfg, int tap)
{
    for (const VDFtap *e = cfg ? cfg->taps : nullptr; e; e = e->next)
        if (e->tap == tap)
            return e;
    return nullptr;
}

} // namespace

// Fills the next configuration's DR data with device bits from the current one before a switch.
// For each device of each TAP, the old and new instructions decide whether bits are copied,
// fetched from an earlier configuration or left alone. Having no source, reader or next
// configuration is no error and gives 0.
int Viz_CarryOver(VizReader *r, VizDatabase *db, VizConfiguration *next, VDFconfig *reference)
{
    VizConfiguration *source = db->currentConfiguration;
    // Before any configuration is current, the one named EXTEST serves as the source, if it
    // exists.
    if (!source) {
        auto it = db->configurationsByName.find("EXTEST");
        source = it == db->configurationsByName.end() ? nullptr : it->second;
    }
    if (!source || !r || !next)
        return 0;
    // The reference supplies only the old instructions for the comparison; the bits still come
    // from the source configuration.
    if (!reference)
        reference = vdfConfig(r, source->name);
    const VDFconfig *nextVdf = vdfConfig(r, next->name);
    int result = 0;
    for (VizConfigTap *bt = next->taps; bt; bt = bt->next) {
        const VDFtap *rEntry = tapEntry(reference, bt->tap);
        const VDFtap *bEntry = tapEntry(nextVdf, bt->tap);
        VizConfigTap *st = Viz_ConfigTap(source, bt->tap);
        GenTap *genTap = VizReader_FindTap(r, bt->tap);
        for (GenComponent *c = genTap ? genTap->components : nullptr; c; c = c->next) {
            const VDFdevice *rd = deviceAt(rEntry, c->position);
            if (!rd)
                continue;
            const VDFdevice *bd = deviceAt(bEntry, c->position);
            if (!bd) {
                // A device absent from the next configuration does not stop the loop. The others
                // are still carried over and 2221 is returned at the end.
                result = 2221;
                continue;
            }
            const bool same = rd->instruction && bd->instruction && std::strcmp(rd->instruction, bd->instruction) == 0;
            const bool bBsreg = std::strcmp(dataRegister(c, bd), "BSREG") == 0;
            const bool rBsreg = std::strcmp(dataRegister(c, rd), "BSREG") == 0;
            if (same) {
                // The same instruction means the same register, so the bits stay meaningful.
                // BYPASS is left out, as its register holds no device data worth keeping.
                if (std::strcmp(bd->instruction, "BYPASS") != 0)
                    copyDevice(r, source, st, next, bt, c);
            } else if (bBsreg) {
                if (rBsreg) {
                    copyDevice(r, source, st, next, bt, c);
                } else {
                    // The device comes back to BSREG from another register, so the source has no
                    // BSREG bits for it. currentInstruction holds the name of the configuration it
                    // last left BSREG from. Going from A (BSREG) to B (another register) records
                    // A; going on to C (BSREG) then copies from A, not B.
                    auto it = db->configurationsByName.find(c->currentInstruction);
                    if (it != db->configurationsByName.end() && tapEntry(vdfConfig(r, it->first), bt->tap))
                        copyDevice(r, it->second, Viz_ConfigTap(it->second, bt->tap), next, bt, c);
                }
            } else if (rBsreg) {
                // Leaving BSREG stores the configuration's name, not an instruction; the branch
                // above looks it up as a configuration when the device returns.
                c->currentInstruction = source->name;
            }
        }
    }
    return result;
}

// A number without a text of its own, such as 3, adds only the "VIZ " prefix.
void Viz_AddVariableErrorText(VizDatabase *db, int n)
{
    const char *text = n == 1   ? "Error: Variable is not defined in the VDF file"
                       : n == 2 ? "Error: Configuration is not defined in the gen file"
                       : n == 4 ? "Error: Invalid variable value"
                       : n == 5 ? "Error: ValueSize is to small"
                                : "";
    Viz_AddDatabaseText(db, "VIZ %s", text);
}

int Viz_SetVariableValue(int handle, const char *configuration, const char *variable, const char *value)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizDatabase *db = vizModule().slot;
    Viz_ClearDatabaseText(db);
    // A null value is reported here only when both names are given; otherwise resolve() reports
    // the null name. Past resolve(), value is therefore known to be non-null for strlen.
    if (variable && configuration && !value) {
        Viz_AddVariableErrorText(db, 4);
        db->statusCode = 13;
        return 2;
    }
    VizConfiguration *c = nullptr;
    VizVariable *v = nullptr;
    if (const int r = resolve(db, configuration, variable, c, v))
        return r;
    const size_t n = std::strlen(value);
    // The length must match exactly: a variable of 3 digits takes "01f" but not "1f", and there is
    // no padding.
    bool valid = n == v->hexDigits;
    for (size_t i = 0; valid && i < n; ++i)
        valid = hexValue(value[i]) >= 0;
    if (!valid) {
        Viz_AddDatabaseText(db, "Error: Invalid variable value: %s %s", variable, value);
        db->statusCode = 13;
        return 2;
    }
    std::string bits(static_cast<size_t>(v->cellCount), '0');
    if (v->cellCount == 1) {
        bits[0] = value[0] == '1' ? '1' : '0';
    } else {
        for (size_t d = 0; d < n; ++d) {
            // Digits are taken from the end, mirroring readValue(): "2d" starts with 13, which
            // gives cells 1 to 4 the bits 1,0,1,1, and 2 then gives cells 5 and 6 the bits 0,1.
            // Bits beyond cellCount are dropped without an error.
            const int digit = hexValue(value[n - 1 - d]);
            for (int b = 0; b < 4; ++b) {
                const size_t i = d * 4 + static_cast<size_t>(b);
                if (i < bits.size())
                    bits[i] = (digit >> b) & 1 ? '1' : '0';
            }
        }
    }
    const std::vector<const VizCell *> cells = cellsByIndex(v);
    for (int32_t k = 1; k <= v->cellCount; ++k) {
        const VizCell *cell = cells[static_cast<size_t>(k)];
        uint16_t mask = 0;
        uint16_t *word = cell ? cellWord(c, cell, false, mask) : nullptr;
        // Only the DR data in memory changes, and other variables' bits in the same word are kept.
        // Cells without a word are skipped.
        if (word)
            *word = static_cast<uint16_t>(bits[static_cast<size_t>(k - 1)] == '1' ? (*word | mask) : (*word & ~mask));
    }
    v->bits = bits;
    return 0;
}

// Reads the capture buffer, so the call fails with kVizChainBroken if a TAP holding one of the
// variable's cells has lost bits.
int Viz_GetCapturedValue(int handle, const char *configuration, const char *variable, char *buffer, int size)
{
    return readValue(handle, configuration, variable, buffer, size, true);
}

// Reads back the DR data, which includes values set by Viz_SetVariableValue() and bits brought in
// by Viz_CarryOver().
int Viz_GetDrivenValue(int handle, const char *configuration, const char *variable, char *buffer, int size)
{
    return readValue(handle, configuration, variable, buffer, size, false);
}

// Answers with the position of the variable's cell 1 in the configuration, or a negative number on
// failure.
int Viz_GetVariablePosition(int handle, const char *variable, const char *configuration)
{
    if (Viz_IsInvalidHandle(handle))
        return -2;
    VizDatabase *db = vizModule().slot;
    VizConfiguration *c = nullptr;
    VizVariable *v = nullptr;
    // -2 stands for a null argument or an unknown configuration, -1 for a variable that is unknown
    // or not usable there. Status 10 covers both a null and an unknown variable, hence the extra
    // test of the pointer.
    if (resolve(db, configuration, variable, c, v) != 0)
        return db->statusCode == 11 ? -2 : db->statusCode == 10 && !variable ? -2 : -1;
    const VizCell *first = cellOfIndex(v, 1);
    return first ? cellPosition(first, c->name) : -1;
}

int Viz_GetDeviceInstruction(int handle, const char *device, const char *configuration, const char **instruction)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizDatabase *db = vizModule().slot;
    if (!device || !configuration || !instruction) {
        db->statusCode = 2105;
        return 2;
    }
    // "_UC" stands for the module's current configuration; other names are looked up as given.
    const std::string name = std::strcmp(configuration, "_UC") == 0 ? vizModule().currentConfigurationName : configuration;
    const VDFconfig *cfg = vdfConfig(db->reader, name);
    if (!cfg) {
        db->statusCode = 2215;
        return 2;
    }
    for (const VDFtap *t = cfg->taps; t; t = t->next)
        for (const VDFdevice *d = t->devices; d; d = d->next)
            if (d->name && std::strcmp(d->name, device) == 0) {
                *instruction = d->instruction;
                // The first device of that name on any TAP wins. The caller receives the pointer
                // held by the VDF data, not a copy, and must not free it.
                return 0;
            }
    db->statusCode = 2217;
    return 2;
}

// Lists the names in list order, one entry per variable, so namesakes appear more than once and a
// null name becomes an empty string.
int Viz_GetVariableNames(int handle, const char ***names, int *count)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizDatabase *db = vizModule().slot;
    // This code is returned directly and statusCode stays as it was.
    if (!names || !count)
        return 2105;
    try {
        // The array belongs to the database and is rebuilt on each call, so a pointer from an
        // earlier call must not be used afterwards.
        db->nameArray.clear();
        for (const VizVariable *v = db->variables; v; v = v->next)
            db->nameArray.push_back(v->name ? v->name : "");
        *names = db->nameArray.data();
        *count = static_cast<int>(db->nameArray.size());
        return 0;
    } catch (const std::bad_alloc &) {
        // The outputs are set only after the list is complete, so when memory runs out the
        // caller's names and count are unchanged.
        db->nameArray.clear();
        db->statusCode = 27;
        return 2;
    }
}
