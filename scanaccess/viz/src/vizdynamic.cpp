// Instructions of single devices: an existing configuration that matches, or one generated from a
// base configuration with new variables for the device's new data register.
#include "viz/vizdatabase.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The counter starts at -1 and a request is refused once it exceeds 998, so the names run from
// "_UC0" to "_UC999".
constexpr int kMaxGenerated = 998;
// The backgrounds of one TAP must add up to less than this: 65534 bits pass, 65535 do not.
constexpr size_t kMaxTapBits = 65535;

// Copies only the characters and counts on VDFcharMALLOC for the terminator. A null text is
// treated like an empty one, and a null result means the allocation failed. The copy is released
// with std::free.
char *copyText(const char *text)
{
    const size_t n = text ? std::strlen(text) : 0;
    char *p = VDFcharMALLOC(n);
    if (p && n)
        std::memcpy(p, text, n);
    return p;
}

// Frees one configuration with its TAPs and devices but does not follow its next pointer, so it
// must not be used on one that is still linked. Half-built records are fine, as std::free accepts
// null.
void freeConfig(VDFconfig *c)
{
    if (!c)
        return;
    for (VDFtap *t = c->taps; t;) {
        VDFtap *next = t->next;
        for (VDFdevice *d = t->devices; d;) {
            VDFdevice *nd = d->next;
            std::free(d->name);
            std::free(d->instruction);
            std::free(d->background);
            std::free(d);
            d = nd;
        }
        std::free(t);
        t = next;
    }
    std::free(c->name);
    std::free(c);
}

// A null configuration is accepted and gives null, like a TAP that is not in it.
const VDFtap *entryOf(const VDFconfig *c, int tap)
{
    for (const VDFtap *t = c ? c->taps : nullptr; t; t = t->next)
        if (t->tap == tap)
            return t;
    return nullptr;
}

// A new zero-filled record from a VDF allocator, linked at the end of its list.
template <typename T> T *appendNew(T **&tail, T *(*allocate)())
{
    T *record = allocate();
    if (record) {
        *tail = record;
        tail = &record->next;
    }
    return record;
}

// Null equals nothing, not even another null, so records without a name never match.
bool equalText(const char *a, const char *b)
{
    return a && b && std::strcmp(a, b) == 0;
}

// Whether a configuration's TAP entry runs what the reference's entry of that TAP runs, device by
// device; on the target device's TAP that device runs the wanted instruction instead.
bool sameTapEntry(const VDFtap *e, const VDFtap *refEntry, const GenComponent *c, const GenInstruction *i)
{
    // A TAP the reference does not have, or one with another number of devices, cannot match.
    if (!refEntry || refEntry->deviceCount != e->deviceCount)
        return false;
    const bool targetTap = e->tap == c->tap;
    const VDFdevice *rd = refEntry->devices;
    // Both device lists are walked in step, so their order matters. If the reference runs SAMPLE,
    // BYPASS and the second device is the target with EXTEST wanted, only SAMPLE, EXTEST passes.
    for (const VDFdevice *d = e->devices; d; d = d->next, rd = rd ? rd->next : nullptr) {
        const bool same = targetTap && d->chainPosition == c->position ? equalText(d->instruction, i->name.c_str())
                                                                      : rd && equalText(d->instruction, rd->instruction);
        if (!same)
            return false;
    }
    return true;
}

size_t tapEntryCount(const VDFconfig *c)
{
    size_t n = 0;
    for (const VDFtap *t = c->taps; t; t = t->next)
        ++n;
    return n;
}

// A VDF configuration in which the device runs the instruction and every other device, of its own
// TAP and of every other TAP, runs what it runs in the reference configuration. Other TAPs count
// too: a configuration that only matched on the device's TAP would silently switch the devices of
// the other TAPs (out of EXTEST, say) while one TAP after the other is brought into EXTEST.
// "ER" is never taken: its data are the disabling values of the control cells, which the pin
// operations read back; drives written into it as the working configuration would change them.
VizConfiguration *findMatching(VizReader *r, VizDatabase *db, const GenComponent *c, const GenInstruction *i,
                               const VDFconfig *reference)
{
    if (!db->currentConfiguration || !reference)
        return nullptr;
    // The device's own TAP is left out of the count. With TAPs 1, 2 and 3 in the reference and the
    // device on TAP 2, a candidate must have two other TAPs; this catches those that lack one,
    // which the loop over the candidate's entries would not see.
    const size_t otherTaps = tapEntryCount(reference) - (entryOf(reference, c->tap) ? 1 : 0);
    for (const VDFconfig *cfg = r->vdf->configs; cfg; cfg = cfg->next) {
        if (equalText(cfg->name, "ER") || tapEntryCount(cfg) - (entryOf(cfg, c->tap) ? 1 : 0) != otherTaps)
            continue;
        bool passes = true;
        for (const VDFtap *e = cfg->taps; e && passes; e = e->next)
            passes = sameTapEntry(e, entryOf(reference, e->tap), c, i);
        if (passes) {
            // The match must also have been built in the database. If it is known only to the VDF
            // data, the search goes on with the next candidate.
            auto it = db->configurationsByName.find(cfg->name ? cfg->name : "");
            if (it != db->configurationsByName.end())
                return it->second;
        }
    }
    return nullptr;
}

// Copies the base configuration record by record and changes only the target device's instruction
// and background. The result is not linked anywhere yet and belongs to the caller; null means a
// missing argument or failed memory, with the partial copy freed.
VDFconfig *generateConfig(VizReader *r, const std::string &name, const VDFconfig *base, const GenComponent *c,
                          const GenInstruction *i)
{
    if (!base || !c || !i)
        return nullptr;
    VDFconfig *cfg = VDFconfigMALLOC();
    if (!cfg || !(cfg->name = copyText(name.c_str()))) {
        freeConfig(cfg);
        return nullptr;
    }
    cfg->count = base->count;
    const VDFconfig *er = nullptr;
    for (const VDFconfig *k = r->vdf->configs; k && !er; k = k->next)
        if (equalText(k->name, "ER"))
            er = k;
    VDFtap **tapTail = &cfg->taps;
    for (const VDFtap *bt = base->taps; bt; bt = bt->next) {
        VDFtap *t = appendNew(tapTail, VDFtapMALLOC);
        if (!t) {
            freeConfig(cfg);
            return nullptr;
        }
        t->tap = bt->tap;
        t->deviceCount = bt->deviceCount;
        VDFdevice **devTail = &t->devices;
        for (const VDFdevice *bd = bt->devices; bd; bd = bd->next) {
            VDFdevice *d = appendNew(devTail, VDFdeviceMALLOC);
            if (!d) {
                freeConfig(cfg);
                return nullptr;
            }
            d->chainPosition = bd->chainPosition;
            d->sequenceNumber = bd->sequenceNumber;
            d->name = copyText(bd->name);
            if (bt->tap == c->tap && equalText(bd->name, c->name.c_str())) {
                d->instruction = copyText(i->name.c_str());
                // Starts with one zero for each bit of the instruction's data register, so a
                // register of length 4 gets "0000".
                std::string background(i->dataRegisterLength, '0');
                // For the boundary register the background in "ER" is preferred to zeros, but only
                // if its length fits the register exactly.
                if (i->dataRegister == "BSREG")
                    if (const VDFtap *ee = entryOf(er, bt->tap))
                        for (const VDFdevice *ed = ee->devices; ed; ed = ed->next)
                            if (ed->sequenceNumber == c->position && ed->background &&
                                std::strlen(ed->background) == i->dataRegisterLength)
                                background = ed->background;
                d->background = copyText(background.c_str());
            } else {
                d->instruction = copyText(bd->instruction);
                // A device without a background keeps none; the bit count in Viz_SetInstruction
                // then takes it as 0.
                d->background = bd->background ? copyText(bd->background) : nullptr;
            }
            if (!d->name || !d->instruction || (bd->background && !d->background)) {
                freeConfig(cfg);
                return nullptr;
            }
        }
    }
    return cfg;
}

bool hasName(const VDFvariable *v, const char *name)
{
    for (const VDFconfiglist *n = v->configs; n; n = n->next)
        if (equalText(n->name, name))
            return true;
    return false;
}

// Puts the name at the front and keeps configCount in step with the list. Failed memory is thrown,
// not returned, and is caught in Viz_SetInstruction; the node is freed first and the variable
// stays as it was.
void pushName(VDFvariable *v, const char *name)
{
    VDFconfiglist *n = VDFconfiglistMALLOC();
    if (!n)
        throw std::bad_alloc();
    n->name = copyText(name);
    if (!n->name) {
        std::free(n);
        throw std::bad_alloc();
    }
    n->next = v->configs;
    v->configs = n;
    ++v->configCount;
}

// Passes usability on: a variable that could be used with the base configuration can also be used
// with the new one.
void makeUsable(VDFvariable *v, const char *baseName, const char *newName)
{
    if (hasName(v, baseName))
        pushName(v, newName);
}

// Makes the variable usable whatever it was usable with before, and without entering the name
// twice.
void addUsable(VDFvariable *v, const char *newName)
{
    if (!hasName(v, newName))
        pushName(v, newName);
}

bool onDevice(const VDFvariable *v, const char *device)
{
    for (const VDFcellist *c = v->cells; c; c = c->next)
        if (equalText(c->device, device))
            return true;
    return false;
}

// Whether the name has "[" right after the prefix and its ".".
bool registerBitName(const char *name, const std::string &prefix)
{
    return name && std::strncmp(name, prefix.c_str(), prefix.size()) == 0 && name[prefix.size()] == '.' &&
           name[prefix.size() + 1] == '[';
}

// Decides which variables may be used with the new configuration. Those of other devices follow
// the base configuration, because those devices still run the same instructions. Those on the
// device itself depend on the register that is now selected. For a register other than BSREG, each
// bit also gets a read and a write variable.
void adoptVariables(VizReader *r, const std::string &prefix, const GenComponent *c, const GenInstruction *i,
                    const char *baseName, const char *newName)
{
    const bool bsreg = i->dataRegister == "BSREG";
    for (VDFvariable *v = r->vdf->variables; v; v = v->next) {
        // One-cell variables and every multi-cell variable but CHAIN follow the same rule.
        if (v->cellCount != 1 && v->name && strcasecmp(v->name, "CHAIN") == 0)
            continue;
        // A variable with at least one cell on the device counts as being on it. Its boundary
        // cells can be reached only while BSREG is selected, so with another register it is left
        // out.
        if (!onDevice(v, c->name.c_str()))
            makeUsable(v, baseName, newName);
        else if (bsreg && !registerBitName(v->name, prefix))
            addUsable(v, newName);
    }
    // The boundary register is already described by existing variables, so none are created for
    // it.
    if (bsreg)
        return;
    for (uint32_t bit = 0; bit < i->dataRegisterLength && bit < 100000; ++bit) {
        // A register of two bits with the prefix "U1" gives "U1.[0]_R", "U1.[0]_W", "U1.[1]_R" and
        // "U1.[1]_W".
        for (const char *suffix : {"_R", "_W"}) {
            const std::string name = prefix + ".[" + std::to_string(bit) + "]" + suffix;
            auto it = r->variablesByName.find(name);
            // An earlier generated configuration may have created this variable already; it is
            // then only marked usable for the new one.
            if (it != r->variablesByName.end()) {
                addUsable(it->second, newName);
                continue;
            }
            VDFvariable *v = VDFvariableMALLOC();
            VDFcellist *cell = VDFcellistMALLOC();
            if (!v || !cell) {
                std::free(v);
                std::free(cell);
                throw std::bad_alloc();
            }
            // The cell is attached before the texts are allocated, so from here on a failure hands
            // the variable as a whole to RemoveVDFvariable.
            v->cells = cell;
            v->cellCount = 1;
            cell->index = 1;
            cell->position = static_cast<int32_t>(bit);
            cell->device = copyText(c->name.c_str());
            v->name = copyText(name.c_str());
            if (!cell->device || !v->name) {
                RemoveVDFvariable(v);
                throw std::bad_alloc();
            }
            try {
                pushName(v, newName);
            } catch (...) {
                RemoveVDFvariable(v);
                throw;
            }
            // Linked and entered by name only when complete, so the list never holds a variable
            // without name, cell or configuration.
            v->next = r->vdf->variables;
            r->vdf->variables = v;
            r->variablesByName[name] = v;
        }
    }
}

// Stores the code in the database, adds the text if there is one, and chooses the return value:
// 2105, 2217 and 2219 are returned as they are, while others, such as 2220, become 2 and can be
// told apart only through the status code.
int fail(VizDatabase *db, uint32_t code, const char *format, const char *argument = nullptr)
{
    db->statusCode = code;
    if (format)
        Viz_AddDatabaseText(db, format, argument);
    return code == 2105 || code == 2217 || code == 2219 ? static_cast<int>(code) : 2;
}

void freeVariables(VizVariable *list)
{
    while (list) {
        VizVariable *next = list->next;
        delete list;
        list = next;
    }
}

} // namespace

// Selects a configuration in which the device runs the instruction and makes it the current name,
// generating one if none matches. The database object and its handle stay, but generating replaces
// the whole variable list, so pointers to earlier VizVariable objects must not be kept across this
// call. Returns 0 on success, 7 for a wrong handle, or the value chosen by fail.
int Viz_SetInstruction(int handle, const char *prefix, const char *device, const char *instruction,
                       const char *configuration)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizModule &m = vizModule();
    VizDatabase *db = m.slot;
    VizReader *r = db->reader;
    Viz_ClearDatabaseText(db);
    if (!prefix || !device || !instruction || !configuration)
        return fail(db, 2105, "%s", "Viz_SetInstruction cannot handle NULL parameter.");
    try {
        // "_UC" stands for whichever configuration was selected last, so calls can build on each
        // other without knowing the generated name.
        const std::string name = std::strcmp(configuration, "_UC") == 0 ? m.currentConfigurationName : configuration;
        auto ref = r->configurationsByName.find(name);
        // An unknown name is no error: without a reference nothing can match, and a configuration
        // is generated.
        VDFconfig *reference = ref == r->configurationsByName.end() ? nullptr : ref->second;

        GenComponent *component = nullptr;
        // The TAPs are searched in order and the first component with this name is taken.
        for (GenTap *t = r->gen->taps; t && !component; t = t->next)
            for (GenComponent *c = t->components; c && !component; c = c->next)
                if (c->name == device)
                    component = c;
        if (!component)
            return fail(db, 2217, "Viz could not find device: %s", device);
        const GenInstruction *wanted = VizReader_FindInstruction(component, instruction);
        if (!wanted)
            return fail(db, 2219, "Viz could not find instruction: %s", instruction);

        // Reusing a configuration saves one of the limited generated names and leaves the variable
        // list as it is.
        if (VizConfiguration *match = findMatching(r, db, component, wanted, reference)) {
            Viz_CarryOver(r, db, match, reference);
            m.skipCarryOver = 1;
            m.currentConfigurationName = match->name;
            return 0;
        }
        if (m.dynamicConfigurationCounter > kMaxGenerated)
            return fail(db, 2220, "%s", "Viz could not generate 1000th new config.");
        const std::string newName = "_UC" + std::to_string(m.dynamicConfigurationCounter + 1);
        // Raised before anything is built, so a failed attempt uses up its number and the next one
        // gets a fresh name.
        m.dynamicConfigurationCounter += 1;
        m.generatedName = newName;

        // Falls back to "EXTEST" when the database has no configuration of the requested name. If
        // the VDF data lack the base as well, generateConfig gets null and the call fails with
        // 2220.
        const std::string baseName = db->configurationsByName.count(name) ? name : "EXTEST";
        const VDFconfig *base = nullptr;
        for (const VDFconfig *c = r->vdf->configs; c && !base; c = c->next)
            if (equalText(c->name, baseName.c_str()))
                base = c;
        VDFconfig *generated = generateConfig(r, newName, base, component, wanted);
        if (!generated)
            return fail(db, 2220, "Viz could not generate new config: %s", "DynConf");
        // Checked before the configuration is linked, so freeing it is all the cleanup needed. Two
        // devices with 40000 and 30000 bits on one TAP would be refused.
        for (const VDFtap *t = generated->taps; t; t = t->next) {
            size_t bits = 0;
            for (const VDFdevice *d = t->devices; d; d = d->next)
                bits += d->background ? std::strlen(d->background) : 0;
            if (bits >= kMaxTapBits) {
                freeConfig(generated);
                return fail(db, 2225, nullptr);
            }
        }
        // From here the configuration belongs to the reader's VDF data and is no longer freed on
        // failure. It has to be linked before the builders below run, since they are given only
        // the reader and the name.
        generated->next = r->vdf->configs;
        r->vdf->configs = generated;
        r->configurationsByName[newName] = generated;

        adoptVariables(r, prefix, component, wanted, baseName.c_str(), newName.c_str());

        // The old list and map are kept aside while a new list is built from empty. If that fails,
        // the partial list is freed and both are put back, so the database works as before.
        VizVariable *keptVariables = db->variables;
        auto keptMap = db->variablesByName;
        db->variables = nullptr;
        if (VizReader_BuildVariableList(r, db, false) != 0) {
            VizReader_AddInputText(r, "Could not generate new variable list");
            freeVariables(db->variables);
            db->variables = keptVariables;
            db->variablesByName = keptMap;
            return fail(db, 2220, "Viz could not generate Config %s.", newName.c_str());
        }
        VizConfiguration *created = VizReader_BuildConfiguration(r, newName.c_str());
        freeVariables(keptVariables);
        if (!created)
            return fail(db, 2220, "Viz could not generate Config %s.", newName.c_str());
        // The values are carried over from the base, not from the requested reference, which may
        // not exist. The flag records that this has been done.
        Viz_CarryOver(r, db, created, const_cast<VDFconfig *>(base));
        m.skipCarryOver = 1;
        // A name already present would leave two configurations under one key, so the new one is
        // deleted and the call fails with 11.
        if (db->configurationsByName.count(newName)) {
            delete created;
            return fail(db, 11, nullptr);
        }
        created->next = db->configurations;
        db->configurations = created;
        db->configurationsByName[newName] = created;
        // Set last, so that a failed call leaves the previously selected configuration as the
        // meaning of "_UC".
        m.currentConfigurationName = newName;
        return 0;
    } catch (const std::bad_alloc &) {
        // Collects the memory failures thrown by the helpers, such as pushName, and turns them
        // into status code 27 and the return value 2.
        VizReader_ReportMemory(r);
        return fail(db, 27, nullptr);
    }
}
