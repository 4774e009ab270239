/* VURU query interface: module-level cursors over the checked parse tree, the fast scans of a
 * file's component names and the FLASH test.
 *
 * Every change of the current component, a delete, VuruDestroy and a failing VuruCheck clear the
 * instruction, pin, chain-cell and register cursors, so no cursor outlives the node it points at. */
#include "vurucheck.h"
#include "vurutokenreader.h"
#include "vurutree.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

/* Borrowed pointer into vuruTree.components; the tree owns the node, so whatever frees the node
   must clear this cursor too. */
static VuruComponent *currentComponent;
static int32_t componentIndex; /* 1-based; 0 when none */
/* Kept in step with instructionIndex: the pointer serves the code, name and register queries, the
   index (1-based, 0 when none) serves stepping. */
static VuruInstruction *currentInstruction;
static int32_t instructionIndex;
static int32_t pinIndex; /* 1-based in the first pin list; 0 when none */
/* Selecting a component presets this to its first boundary scan register, so the length query
   works without a separate open call. */
static VuruBoundaryScanRegister *currentBsr;
static int32_t cellIndex; /* 1-based in currentBsr's chain; 0 when none */

/* Forgets the positions inside a component but leaves the component cursor alone. */
static void clearItemCursors(void)
{
    currentInstruction = NULL;
    instructionIndex = 0;
    pinIndex = 0;
    currentBsr = NULL;
    cellIndex = 0;
}

/* Writes the cursors without following them, so it may run after the nodes they pointed at have
   been freed. */
void VuruQuery_ResetCursors(void)
{
    currentComponent = NULL;
    componentIndex = 0;
    clearItemCursors();
}

/* A null list counts as empty, which lets callers loop over lists that were never created. */
static int32_t count(const VuruList *list)
{
    return list ? list->count : 0;
}

/* The index here is 0-based while the cursors are 1-based, so callers pass cursor - 1. A cursor of
   0 becomes -1 and gives null, as does an index past the end. A null result can also be an empty
   slot inside the list. */
static void *at(const VuruList *list, int32_t index0)
{
    return (list && index0 >= 0 && index0 < list->count) ? list->items[index0] : NULL;
}

/* Makes the component at the 1-based index current. The item cursors are cleared first because
   they point into the component being left. An index out of range leaves no component current and
   componentIndex at 0, so pointer and index agree. */
static void selectComponent(int32_t index)
{
    clearItemCursors();
    currentComponent = (VuruComponent *)at(vuruTree.components, index - 1);
    componentIndex = currentComponent ? index : 0;
    if (currentComponent)
        currentBsr = (VuruBoundaryScanRegister *)at(currentComponent->boundaryScanRegisters, 0);
}

/* ---- Components ---- */

int32_t vuru_nr_components(void)
{
    return count(vuruTree.components);
}

int32_t vuru_get_first_component(void)
{
    if (count(vuruTree.components) == 0)
        return 0;
    selectComponent(1);
    return currentComponent != NULL;
}

/* At the last component this returns 0 and the cursor stays there; it does not wrap or clear.
   Without a current component it also returns 0, so a walk has to begin with
   vuru_get_first_component or vuru_open_component. */
int32_t vuru_get_next_component(void)
{
    if (componentIndex <= 0 || componentIndex >= count(vuruTree.components))
        return 0;
    selectComponent(componentIndex + 1);
    return currentComponent != NULL;
}

VuruComponent *vuru_get_current_component_entry(void)
{
    return currentComponent;
}

const char *vuru_get_current_component_name(void)
{
    return currentComponent ? currentComponent->name : NULL;
}

/* Opens a component by name, ignoring case. The search moves the cursor as it goes, so a miss does
   not restore the earlier component: the cursor is left on the last entry tried. */
int32_t vuru_open_component(EngineContext *context, const char *name)
{
    (void)context;
    if (!name)
        return 0;
    /* When the component is already current nothing is reset, so instruction, pin and cell
       positions survive a repeated open. */
    if (currentComponent && currentComponent->name && strcasecmp(currentComponent->name, name) == 0)
        return 1;
    for (int32_t i = 1; i <= count(vuruTree.components); ++i) {
        selectComponent(i);
        if (currentComponent && currentComponent->name && strcasecmp(currentComponent->name, name) == 0)
            return 1;
    }
    return 0;
}

/* Removes the current component from the tree, frees it and selects a neighbour. Returns 0 without
   a change when no component is current or the context is null. */
int32_t vuru_delete_current_component(EngineContext *context)
{
    if (!currentComponent || !context)
        return 0;
    /* The node is unlinked before it is freed, so the list does not keep a pointer to freed
       memory. */
    VuruComponent *gone = (VuruComponent *)removefromlist(context, vuruTree.components, componentIndex);
    freecomponent(context, gone);
    const int32_t left = count(vuruTree.components);
    /* The component that moved into the freed place becomes current, or the new last one. With
       three components, deleting the 2nd leaves 2 and selects index 2 (the old 3rd); deleting the
       3rd also selects index 2 (the old 2nd). Deleting the sole one gives 0 and selects nothing.
       componentIndex is read here because the reset below sets it to 0. */
    const int32_t index = componentIndex <= left ? componentIndex : left;
    VuruQuery_ResetCursors();
    if (index > 0)
        selectComponent(index);
    return 1;
}

/* Returns the part of the reference after a leading "BSDL" (any case) and the blanks behind it, so
   "bsdl  X1" gives "X1". The result points into the component's own string: it must not be freed
   and ends with the component. A reference without that prefix gives null. */
const char *vuru_get_current_component_bsd_ref(void)
{
    const char *ref = currentComponent ? currentComponent->reference : NULL;
    if (!ref || strncasecmp(ref, "BSDL", 4) != 0)
        return NULL;
    ref += 4;
    while (*ref && isspace((unsigned char)*ref))
        ++ref;
    return ref;
}

int32_t vuru_get_current_component_standard(EngineContext *context)
{
    (void)context;
    return currentComponent ? currentComponent->standard : 0;
}

/* Picks one test frequency from the first global family: the maximum, else the typical, else the
   minimum value. Negative results are codes: -1.0 when no component is current, -2.0 when there is
   no family or no usable value. */
double vuru_get_current_component_highest_frequency(void)
{
    if (!currentComponent)
        return -1.0;
    const VuruGlobalFamily *family = (const VuruGlobalFamily *)at(currentComponent->globalFamilies, 0);
    if (!family)
        return -2.0;
    const VuruRange *f = &family->testFrequency;
    /* The bounds are pointers, null when absent. A maximum of 0 is accepted, while typical and
       minimum must be above 0: with no maximum, typical 0 and minimum 5, the result is 5. */
    if (f->maximum && *f->maximum >= 0)
        return *f->maximum;
    if (f->typical && *f->typical > 0)
        return *f->typical;
    if (f->minimum && *f->minimum > 0)
        return *f->minimum;
    return -2.0;
}

/* ---- Instructions ---- */

static VuruInstructionRegister *instructionRegister(void)
{
    return currentComponent ? (VuruInstructionRegister *)at(currentComponent->instructionRegisters, 0) : NULL;
}

/* Finds the first instruction of the given kind and makes it current, so the name, code and
   register queries then refer to it and stepping goes on from it. A miss leaves no current
   instruction. Null can also mean that the instruction was found but has no code. */
static const char *findInstruction(uint32_t kind)
{
    currentInstruction = NULL;
    instructionIndex = 0;
    const VuruInstructionRegister *reg = instructionRegister();
    for (int32_t i = 0; reg && i < count(reg->instructions); ++i) {
        VuruInstruction *in = (VuruInstruction *)reg->instructions->items[i];
        if (in && in->kind == kind) {
            currentInstruction = in;
            instructionIndex = i + 1;
            return in->code;
        }
    }
    return NULL;
}

/* Like its siblings below, this is more than a read: it moves the instruction cursor, so calling
   it inside a first/next walk changes where the walk continues. */
const char *vuru_get_current_component_extest_instruction(void) { return findInstruction(VuruInstr_Extest); }
const char *vuru_get_current_component_bypass_instruction(void) { return findInstruction(VuruInstr_Bypass); }
const char *vuru_get_current_component_clamp_instruction(void) { return findInstruction(VuruInstr_Clamp); }
const char *vuru_get_current_component_highz_instruction(void) { return findInstruction(VuruInstr_Highz); }
const char *vuru_get_current_component_ident_instruction(void) { return findInstruction(VuruInstr_Idcode); }
const char *vuru_get_current_component_sample_preload_instruction(void)
{
    return findInstruction(VuruInstr_SamplePreload);
}

/* Moves to the 1-based index and returns the kind of the instruction there. The cursor is set
   after the lookup has succeeded, so a step past the end returns -1 and leaves the last
   instruction current. */
static int32_t stepInstruction(int32_t index)
{
    const VuruInstructionRegister *reg = instructionRegister();
    VuruInstruction *in = reg ? (VuruInstruction *)at(reg->instructions, index - 1) : NULL;
    if (!in)
        return -1;
    currentInstruction = in;
    instructionIndex = index;
    return (int32_t)in->kind;
}

int32_t vuru_get_current_component_first_instruction(void)
{
    /* Cleared before the step because a failing step keeps the old cursor; an empty list must not
       leave an earlier instruction current. */
    currentInstruction = NULL;
    instructionIndex = 0;
    return stepInstruction(1);
}

int32_t vuru_get_current_component_next_instruction(void)
{
    if (instructionIndex <= 0)
        return -1;
    return stepInstruction(instructionIndex + 1);
}

const char *vuru_get_current_component_current_instruction_code(void)
{
    return currentInstruction ? currentInstruction->code : NULL;
}

/* Gives the word for an instruction kind. The order of the table has to follow the kind codes,
   since the kind is its index. A user instruction has its own name, which is taken from the node,
   with "USERINST" when there is none. */
static const char *instructionWord(uint32_t kind, const VuruInstruction *in)
{
    static const char *const words[] = {"UNKNOWN", "EXTEST", "BYPASS", "SAMPLE/PRELOAD", "INTEST", "RUNBIST",
                                        "IDCODE",  "USERCODE", "",     "CLAMP",          "HIGHZ"};
    if (kind == VuruInstr_User)
        return in && in->userName ? in->userName : "USERINST";
    /* The limit matches the 11 entries of the table. The kind is unsigned, so a negative code from
       a caller, such as -1, turns into a huge value and gives "UNKNOWN" too. */
    return kind <= 10 ? words[kind] : "UNKNOWN";
}

const char *vuru_get_current_component_current_instruction_name(void)
{
    return currentInstruction ? instructionWord(currentInstruction->kind, currentInstruction) : NULL;
}

/* The buffer must have room for VURU_QUERY_BUFFER_SIZE bytes. Longer text is cut to one byte less,
   which leaves space for the NUL. The text must not be null. */
static char *copyOut(char *buffer, const char *text)
{
    if (!buffer)
        return NULL;
    size_t n = strlen(text);
    if (n > VURU_QUERY_BUFFER_SIZE - 1)
        n = VURU_QUERY_BUFFER_SIZE - 1;
    memcpy(buffer, text, n);
    buffer[n] = '\0';
    return buffer;
}

char *vuru_current_component_instruction2text(EngineContext *context, int32_t kind, char *buffer)
{
    (void)context;
    if (!currentComponent || !buffer)
        return NULL;
    /* For the user kind the name comes from the current instruction, whatever its own kind is, so
       the result depends on the cursor as well as on the argument. Other kinds ignore the cursor. */
    return copyOut(buffer, instructionWord((uint32_t)kind, currentInstruction));
}

const char *vuru_get_current_component_register_selected(void)
{
    return currentInstruction ? currentInstruction->register_ : NULL;
}

/* Every register node starts with its name. */
static int named(const void *reg, const char *name)
{
    /* Reads the first word of the node as its name pointer, which lets one function serve all the
       register types. It holds as long as the name stays the first member of each of those
       structs. */
    const char *const *first = (const char *const *)reg;
    return first && *first && strcasecmp(*first, name) == 0;
}

static int listHas(const VuruList *list, const char *name)
{
    for (int32_t i = 0; i < count(list); ++i) {
        if (named(list->items[i], name))
            return 1;
    }
    return 0;
}

/* Tells which kind of register the current instruction selects, by looking its name up in the
   component's lists. The first list with a match decides. The instruction registers are not among
   the lists searched. */
char *vuru_get_current_component_register_type_selected(EngineContext *context, char *buffer)
{
    (void)context;
    if (!buffer)
        return NULL;
    /* Written before the checks, so the buffer holds "NOT_FOUND" whenever a null is returned for a
       non-null buffer. */
    copyOut(buffer, "NOT_FOUND");
    if (!currentComponent || !currentInstruction || !currentInstruction->register_)
        return NULL;
    const char *name = currentInstruction->register_;
    const VuruComponent *c = currentComponent;
    if (listHas(c->boundaryScanRegisters, name))
        return copyOut(buffer, "BSREG");
    if (listHas(c->bypassRegisters, name))
        return copyOut(buffer, "BPREG");
    if (listHas(c->idRegisters, name))
        return copyOut(buffer, "IDREG");
    if (listHas(c->usercodeRegisters, name))
        return copyOut(buffer, "UCREG");
    if (listHas(c->bistRegisters, name))
        return copyOut(buffer, "BISTREG");
    if (listHas(c->dataRegisters, name))
        return copyOut(buffer, "DREG");
    return NULL;
}

int32_t vuru_get_current_component_instruction_register_length(void)
{
    const VuruInstructionRegister *reg = instructionRegister();
    return reg ? reg->length : 0;
}

const char *vuru_get_current_component_instruction_register_capture_code(void)
{
    const VuruInstructionRegister *reg = instructionRegister();
    return reg ? reg->captureValue : NULL;
}

/* ---- Registers ---- */

int32_t vuru_open_current_component_boundary_scan_register(EngineContext *context)
{
    (void)context;
    if (!currentComponent)
        return 0;
    currentBsr = (VuruBoundaryScanRegister *)at(currentComponent->boundaryScanRegisters, 0);
    cellIndex = 0;
    return currentBsr != NULL;
}

int32_t vuru_get_current_component_boundary_scan_register_length(void)
{
    return currentComponent && currentBsr ? currentBsr->length : 0;
}

const char *vuru_get_current_component_usercode_register_capture_code(void)
{
    const VuruIdRegister *reg = currentComponent ? (const VuruIdRegister *)at(currentComponent->usercodeRegisters, 0)
                                                 : NULL;
    return reg ? reg->captureValue : NULL;
}

const char *vuru_get_current_component_idcode_register_capture_code(void)
{
    const VuruIdRegister *reg = currentComponent ? (const VuruIdRegister *)at(currentComponent->idRegisters, 0)
                                                 : NULL;
    return reg ? reg->captureValue : NULL;
}

/* Looks through every register list of the component, instruction registers included, and returns
   the length of the first register with that name in any case. 0 stands for no component, no name
   or no match. */
int32_t vuru_get_current_component_register_length(EngineContext *context, const char *name)
{
    (void)context;
    const VuruComponent *c = currentComponent;
    if (!c || !name)
        return 0;
/* A macro because the node types differ: only the name is known to sit at a common place, so the
   length must be read through the proper type. Each use is a whole loop that returns from the
   function on a match. */
#define VURU_LENGTH_IN(list, type)                                                                          \
    for (int32_t i = 0; i < count(list); ++i) {                                                             \
        const type *reg = (const type *)(list)->items[i];                                                   \
        if (reg && reg->name && strcasecmp(reg->name, name) == 0)                                           \
            return reg->length;                                                                             \
    }
    VURU_LENGTH_IN(c->boundaryScanRegisters, VuruBoundaryScanRegister)
    VURU_LENGTH_IN(c->bypassRegisters, VuruBypassRegister)
    VURU_LENGTH_IN(c->idRegisters, VuruIdRegister)
    VURU_LENGTH_IN(c->bistRegisters, VuruBistRegister)
    VURU_LENGTH_IN(c->instructionRegisters, VuruInstructionRegister)
    VURU_LENGTH_IN(c->usercodeRegisters, VuruIdRegister)
    VURU_LENGTH_IN(c->dataRegisters, VuruDataRegister)
#undef VURU_LENGTH_IN
    return 0;
}

/* Looks up a capture value by register name. Apart from the data registers, which are all
   searched, the first register of each list is the one compared, unlike in the length query.
   Instruction registers are left out; they have their own query above. */
const char *vuru_get_current_component_register_capture_code(EngineContext *context, const char *name)
{
    (void)context;
    const VuruComponent *c = currentComponent;
    if (!c || !name)
        return NULL;
    /* Ends the search early: a name that belongs to the boundary scan register has no capture
       value to return, even if a later list repeats the name. */
    if (named(at(c->boundaryScanRegisters, 0), name))
        return NULL;
    const VuruBypassRegister *bp = (const VuruBypassRegister *)at(c->bypassRegisters, 0);
    if (bp && named(bp, name))
        return bp->captureValue;
    const VuruIdRegister *id = (const VuruIdRegister *)at(c->idRegisters, 0);
    if (id && named(id, name))
        return id->captureValue;
    const VuruBistRegister *bist = (const VuruBistRegister *)at(c->bistRegisters, 0);
    if (bist && named(bist, name))
        return bist->captureValue;
    const VuruIdRegister *uc = (const VuruIdRegister *)at(c->usercodeRegisters, 0);
    if (uc && named(uc, name))
        return uc->captureValue;
    for (int32_t i = 0; i < count(c->dataRegisters); ++i) {
        const VuruDataRegister *d = (const VuruDataRegister *)c->dataRegisters->items[i];
        if (d && named(d, name))
            return d->captureValue;
    }
    return NULL;
}

/* ---- Pins ---- */

static const VuruList *pinList(void)
{
    return currentComponent ? (const VuruList *)at(currentComponent->pinLists, 0) : NULL;
}

static const VuruPin *pinAt(int32_t index)
{
    return (const VuruPin *)at(pinList(), index - 1);
}

int32_t vuru_nr_current_component_pins(void)
{
    return count(pinList());
}

/* Moves the pin cursor to the 1-based index. Past the end the cursor becomes 0, and the next-pin
   calls then return null until a first-pin call. On a bus pin the cursor does move but null is
   returned, so null from a walk is not proof of its end: pins behind the bus pin can still be
   reached by stepping on. */
static const VuruPin *stepPin(int32_t index)
{
    const VuruPin *pin = pinAt(index);
    pinIndex = pin ? index : 0;
    return pin && pin->form != VuruPinForm_Bus ? pin : NULL;
}

const char *vuru_get_current_component_first_pin_name(void)
{
    const VuruPin *pin = stepPin(1);
    return pin ? pin->name : NULL;
}

/* Shares its cursor with the pin-number walk, so mixing next-name and next-number calls advances
   twice. To get both values of one pin, step once and use the current-pin queries. */
const char *vuru_get_current_component_next_pin_name(void)
{
    if (pinIndex <= 0)
        return NULL;
    const VuruPin *pin = stepPin(pinIndex + 1);
    return pin ? pin->name : NULL;
}

const char *vuru_get_current_component_first_pin_nr(void)
{
    const VuruPin *pin = stepPin(1);
    return pin ? pin->numbers.number : NULL;
}

const char *vuru_get_current_component_next_pin_nr(void)
{
    if (pinIndex <= 0)
        return NULL;
    const VuruPin *pin = stepPin(pinIndex + 1);
    return pin ? pin->numbers.number : NULL;
}

/* Gives the name of a bus pin too, although the step onto it returned null; the number query below
   returns null for it. */
const char *vuru_get_current_component_current_pin_name(void)
{
    const VuruPin *pin = pinIndex > 0 ? pinAt(pinIndex) : NULL;
    return pin ? pin->name : NULL;
}

const char *vuru_get_current_component_current_pin_nr(void)
{
    const VuruPin *pin = pinIndex > 0 ? pinAt(pinIndex) : NULL;
    return pin && pin->form != VuruPinForm_Bus ? pin->numbers.number : NULL;
}

/* Folds the pin types into a direction: 1 for inputs (supply, ground and the test inputs count as
   such), 2 for outputs, 3 for both ways, 0 for other types or no current pin. */
int32_t vuru_get_current_component_current_pin_direction(EngineContext *context)
{
    (void)context;
    const VuruPin *pin = pinIndex > 0 ? pinAt(pinIndex) : NULL;
    if (!pin)
        return 0;
    switch (pin->type) {
    case VuruPin_In: case VuruPin_Pwr: case VuruPin_Gnd: case VuruPin_Tms: case VuruPin_Tdi: case VuruPin_Tck:
    case VuruPin_Trst:
        return 1;
    case VuruPin_Out: case VuruPin_Outz: case VuruPin_Tdo:
        return 2;
    case VuruPin_Io: case VuruPin_Ioz:
        return 3;
    default:
        return 0;
    }
}

/* The first single pin matching, or null when none or when a bus pin comes first. */
enum { ByName, ByNameWithCase, ByNumber, ByType };
/* Searches from the start of the first pin list and leaves the pin cursor alone, so it can be used
   during a walk. Text is used by the three text modes and type by ByType; a null text matches
   nothing. */
static const VuruPin *findPin(int how, const char *text, uint32_t type)
{
    const VuruList *pins = pinList();
    for (int32_t i = 0; i < count(pins); ++i) {
        const VuruPin *pin = (const VuruPin *)pins->items[i];
        if (!pin)
            continue;
        /* Stops the whole search rather than skipping the pin, so the order of the list matters: a
           matching pin behind a bus pin is not reported. */
        if (pin->form == VuruPinForm_Bus)
            return NULL;
        int match = 0;
        switch (how) {
        case ByName: match = text && pin->name && strcasecmp(pin->name, text) == 0; break;
        case ByNameWithCase: match = text && pin->name && strcmp(pin->name, text) == 0; break;
        case ByNumber: match = text && pin->numbers.number && strcasecmp(pin->numbers.number, text) == 0; break;
        default: match = pin->type == type; break;
        }
        if (match)
            return pin;
    }
    return NULL;
}

int32_t vuru_find_current_component_pin(EngineContext *context, const char *name)
{
    (void)context;
    return findPin(ByName, name, 0) != NULL;
}

const char *vuru_find_current_component_pin_name(EngineContext *context, const char *number)
{
    (void)context;
    const VuruPin *pin = findPin(ByNumber, number, 0);
    return pin ? pin->name : NULL;
}

const char *vuru_get_current_component_pin_nr(EngineContext *context, const char *name)
{
    (void)context;
    const VuruPin *pin = findPin(ByName, name, 0);
    return pin ? pin->numbers.number : NULL;
}

const char *vuru_get_current_component_tap_pin_name(EngineContext *context, int32_t type)
{
    (void)context;
    const VuruPin *pin = findPin(ByType, NULL, (uint32_t)type);
    return pin ? pin->name : NULL;
}

const char *vuru_get_current_component_pin_id(EngineContext *context, int32_t type)
{
    return vuru_get_current_component_tap_pin_name(context, type);
}

const char *vuru_get_current_component_pin_id_special(EngineContext *context, int32_t type)
{
    return vuru_get_current_component_tap_pin_name(context, type);
}

/* Has its own loop instead of using findPin, because a bus pin must not end this search and a bus
   pin of that type counts as well. */
int32_t vuru_get_current_component_trst_available(EngineContext *context)
{
    (void)context;
    const VuruList *pins = pinList();
    for (int32_t i = 0; i < count(pins); ++i) {
        const VuruPin *pin = (const VuruPin *)pins->items[i];
        if (pin && pin->type == VuruPin_Trst)
            return 1;
    }
    return 0;
}

/* Returns the type code of the named pin, compared with case, or 0 when it is not found. Input
   pins are split further by the boundary scan chain: 1 when a chain cell lists the pin as an
   input, 7 when none does. */
int32_t vuru_get_current_component_pin_type(EngineContext *context, const char *name)
{
    (void)context;
    const VuruPin *pin = findPin(ByNameWithCase, name, 0);
    if (!pin)
        return 0;
    if (pin->type != VuruPin_In)
        return (int32_t)pin->type;
    /* currentComponent needs no test here: findPin finds nothing without one. */
    const VuruBoundaryScanRegister *bsr = (const VuruBoundaryScanRegister *)at(currentComponent->boundaryScanRegisters, 0);
    for (int32_t i = 0; bsr && pin->numbers.number && i < count(bsr->chain); ++i) {
        const VuruChainCell *cell = (const VuruChainCell *)bsr->chain->items[i];
        for (int32_t k = 0; cell && k < count(cell->inputs); ++k) {
            const char *input = (const char *)cell->inputs->items[k];
            /* The cell's inputs are compared with the pin's number, not with its name. */
            if (input && strcasecmp(input, pin->numbers.number) == 0)
                return 1;
        }
    }
    return 7;
}

/* Searches by the position stored in the cell, not by its index in the chain, so the chain may be
   in any order. The first cell with that position decides: null when its pin reference is absent
   or not of the plain form. */
const char *vuru_get_current_component_pin_name_by_position(EngineContext *context, int32_t position)
{
    (void)context;
    const VuruBoundaryScanRegister *bsr =
        currentComponent ? (const VuruBoundaryScanRegister *)at(currentComponent->boundaryScanRegisters, 0) : NULL;
    for (int32_t i = 0; bsr && i < count(bsr->chain); ++i) {
        const VuruChainCell *cell = (const VuruChainCell *)bsr->chain->items[i];
        if (cell && cell->position == position)
            return cell->pin && cell->pin->form == VuruPinRef_Plain ? cell->pin->name : NULL;
    }
    return NULL;
}

/* ---- Chain cells ---- */

static VuruChainCell *currentCell(void)
{
    /* The common check of the cell queries: component, register and cell cursor must all be set,
       and the index must still lie within the chain. Callers then need just one null test. */
    return currentComponent && currentBsr && cellIndex > 0 ? (VuruChainCell *)at(currentBsr->chain, cellIndex - 1)
                                                           : NULL;
}

/* Starts a cell walk. The open call resets the cell cursor to 0, so an empty chain leaves no
   current cell. The order of the two tests matters: currentBsr is known to be set once the open
   call has succeeded. */
int32_t vuru_get_current_component_first_cell(EngineContext *context)
{
    if (!vuru_open_current_component_boundary_scan_register(context) || count(currentBsr->chain) == 0)
        return 0;
    cellIndex = 1;
    return 1;
}

/* At the last cell this returns 0 and the cursor stays on it. Before a first-cell call there is no
   current cell, and the result is 0 too. */
int32_t vuru_get_current_component_next_cell(EngineContext *context)
{
    (void)context;
    if (!currentCell() || cellIndex >= count(currentBsr->chain))
        return 0;
    ++cellIndex;
    return 1;
}

int32_t vuru_get_current_component_current_cell_position(EngineContext *context)
{
    (void)context;
    const VuruChainCell *cell = currentCell();
    return cell ? cell->position : -1;
}

const char *vuru_get_current_component_current_cell_name(EngineContext *context)
{
    (void)context;
    const VuruChainCell *cell = currentCell();
    return cell ? cell->cell : NULL;
}

/* Turns the first control cell text of a chain cell into a number, with -1 for none. Blanks around
   the digits are allowed: " 12 " gives 12, while "-", "12x" and "-5" give -1. */
static int32_t controlCellOf(const VuruChainCell *cell)
{
    const char *text = cell ? (const char *)at(cell->controlCells, 0) : NULL;
    if (!text || strcmp(text, "-") == 0)
        return -1;
    while (isspace((unsigned char)*text))
        ++text;
    /* 64 bits wide so that the limit test comes before any overflow: the value is at most
       INT32_MAX before a digit is added, and ten times that still fits. "2147483648" therefore
       gives -1. */
    int64_t value = 0;
    for (; isdigit((unsigned char)*text); ++text) {
        value = value * 10 + (*text - '0');
        if (value > INT32_MAX)
            return -1;
    }
    while (isspace((unsigned char)*text))
        ++text;
    return *text ? -1 : (int32_t)value;
}

int32_t vuru_get_current_component_current_cell_CD_output(EngineContext *context)
{
    (void)context;
    return controlCellOf(currentCell());
}

int32_t vuru_get_current_component_current_cell_CD_value(EngineContext *context)
{
    (void)context;
    const VuruChainCell *cell = currentCell();
    const char *text = cell ? (const char *)at(cell->disableValues, 0) : NULL;
    if (!text || strcmp(text, "-") == 0)
        return 0;
    /* The result is the character code of the first letter of the disable value: "Z" gives 90 and
       "0" gives 48, not 0. The value 0 is thus free to mean none. */
    return (unsigned char)text[0];
}

/* Up to 10 names of a parameter list, "-" skipped; a list of more than 65,536 names counts empty. */
static int32_t collect(const VuruList *list, const char **names)
{
    /* The names are borrowed from the list, not copied. Skipped entries do not use up a place, so
       the limit of 10 applies to real names, and the callers' arrays must hold that many. */
    int32_t n = 0;
    if (count(list) > 65536)
        return 0;
    for (int32_t i = 0; i < count(list) && n < 10; ++i) {
        const char *name = (const char *)list->items[i];
        if (name && strcmp(name, "-") != 0)
            names[n++] = name;
    }
    return n;
}

static int among(const char *name, const char **names, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (strcasecmp(name, names[i]) == 0)
            return 1;
    }
    return 0;
}

/* Fills two parallel arrays with the names of the current cell and a function code for each, and
   returns the number written, at most capacity. The codes are 1 input, 2 output, 3 output
   controlled by another cell, 6 both input and output; a cell without names gives one entry with a
   null name and code 4 or 5. The names belong to the tree and must not be freed. */
int32_t vuru_get_current_component_current_cell_function_list(EngineContext *context, const char **names,
                                                               int32_t *functions, int32_t capacity)
{
    (void)context;
    VuruChainCell *cell = currentCell();
    if (capacity < 1 || !currentComponent || !cell || !names || !functions)
        return 0;
    const char *inputs[10], *outputs[10];
    const int32_t ni = collect(cell->inputs, inputs);
    const int32_t no = collect(cell->outputs, outputs);
    const int32_t control = controlCellOf(cell);
    /* Upper-cases the cell name in the tree itself, so the search for "CONTROL" below works for
       any spelling. Later queries of the cell name see the changed text. */
    for (char *p = cell->cell; p && *p; ++p)
        *p = (char)toupper((unsigned char)*p);
    int32_t written = 0;
    if (ni == 0 && no == 0) {
        names[0] = NULL;
        /* Code 4 needs both a cell name containing "CONTROL" and a valid control cell number; 5
           covers the rest. */
        functions[0] = (cell->cell && strstr(cell->cell, "CONTROL") && control >= 0) ? 4 : 5;
        return 1;
    }
    /* Inputs come first. With inputs A, B, outputs B, C, control cell 7 and position 3, the result
       is A 1, B 6, C 3: three entries. */
    for (int32_t i = 0; i < ni && written < capacity; ++i) {
        names[written] = inputs[i];
        functions[written++] = among(inputs[i], outputs, no) ? 6 : 1;
    }
    for (int32_t i = 0; i < no && written < capacity; ++i) {
        /* A name that is also an input was already written with code 6; skipping it keeps it from
           appearing twice. */
        if (among(outputs[i], inputs, ni))
            continue;
        names[written] = outputs[i];
        /* A cell that names itself as its control cell is treated like one without control: both
           give 2. */
        functions[written++] = (control < 0 || control == cell->position) ? 2 : 3;
    }
    return written;
}

/* ---- Fast parse and FLASH test ---- */

enum { Word_Vuru = 1, Word_Component = 2, Word_End = 3, Word_Quote = 4, Word_Semicolon = 5, Word_Flash = 6 };
/* The size passed with every read in scan and readName, which share one buffer; the buffer must be
   allocated with this size. */
enum { WordSize = 4096 };

/* Opens a token reader with the comment rule set, or returns null with nothing left open. The
   caller destroys the reader. */
static TokenReader *openScan(EngineContext *context, const char *path, const TokenKeyword *keywords, int32_t n)
{
    if (!context || !path || !path[0])
        return NULL;
    TokenReader *reader = TokenReader_Create(context, path, NULL, 1, keywords, n, "\";:");
    if (reader && !TokenReader_SetComment(context, reader, "*", NULL, 1)) {
        TokenReader_Destroy(context, reader);
        return NULL;
    }
    return reader;
}

/* Reads the name after COMPONENT: a malloc'ed copy, or null. *end is set at the end of the file. */
static char *readName(EngineContext *context, TokenReader *reader, char *word, int *end)
{
    int32_t code = TokenReader_NextWord(context, reader, word, WordSize);
    if (code == -2) {
        *end = 1;
        return NULL;
    }
    /* The name is missing: a keyword or a semicolon stands in its place. The null result does not
       end the scan, which still counts the block. */
    if (code == Word_Vuru || code == Word_End || code == Word_Semicolon)
        return NULL;
    if (code != Word_Quote)
        return strdup(word);
    /* A quoted name: the words up to the closing quote, joined by one blank. */
    char *name = NULL;
    size_t length = 0;
    for (;;) {
        code = TokenReader_NextWord(context, reader, word, WordSize);
        if (code == -2) {
            *end = 1;
            free(name);
            return NULL;
        }
        if (code == Word_Quote)
            break;
        const size_t n = strlen(word);
        /* Room for the old text, a joining blank, the new word and the NUL. The first round passes
           a null name, which realloc treats as a fresh allocation. If it fails, the old block is
           still valid and is freed here. */
        char *grown = (char *)realloc(name, length + n + 2);
        if (!grown) {
            free(name);
            EngineContext_OutOfMemory(context);
            return NULL;
        }
        name = grown;
        if (length > 0)
            name[length++] = ' ';
        /* Copies the word with its NUL, while length leaves the NUL out, so the next round writes
           its blank over it. The words A and B become "A B" with length 3. */
        memcpy(name + length, word, n + 1);
        length += n;
    }
    /* Still null when the closing quote follows the opening one directly, as no word was copied. */
    return name;
}

/* Scans the file; with names null it stops at the first COMPONENT and returns its name through
 * first. Returns the number of COMPONENT blocks, or -1 when the file is not a VURU file. */
static int32_t scan(EngineContext *context, const char *path, char ***names, char **first)
{
    static const TokenKeyword keywords[] = {{"VURU", Word_Vuru},   {"COMPONENT", Word_Component},
                                            {"END", Word_End},     {"\"", Word_Quote},
                                            {";", Word_Semicolon}};
    TokenReader *reader = openScan(context, path, keywords, 5);
    if (!reader)
        return -1;
    char *word = (char *)malloc(WordSize);
    if (!word) {
        TokenReader_Destroy(context, reader);
        return -1;
    }
    /* Stays -1 unless the first word is the VURU keyword; from then on it counts blocks, so 0
       means a VURU file without components. */
    int32_t found = -1;
    if (TokenReader_NextWord(context, reader, word, WordSize) == Word_Vuru) {
        found = 0;
        int inString = 0, end = 0;
        char **list = NULL;
        while (!end) {
            const int32_t code = TokenReader_NextWord(context, reader, word, WordSize);
            if (code == -2)
                break;
            if (code == Word_Quote) {
                /* Quotes toggle the state, so a COMPONENT or END inside a string is not taken as a
                   keyword. */
                inString = !inString;
                continue;
            }
            if (inString)
                continue;
            if (code == Word_End) {
                /* Swallows the word after END. Otherwise the COMPONENT in "END COMPONENT" would
                   count as the start of another block. */
                if (TokenReader_NextWord(context, reader, word, WordSize) == -2)
                    break;
                continue;
            }
            if (code != Word_Component)
                continue;
            char *name = readName(context, reader, word, &end);
            if (!names) {
                *first = name;
                found = 1;
                break;
            }
            /* The list grows by one pointer per block. When that fails the loop stops, and the
               names collected so far are still returned with a matching count. */
            char **grown = (char **)realloc(list, (size_t)(found + 1) * sizeof(char *));
            if (!grown) {
                free(name);
                EngineContext_OutOfMemory(context);
                break;
            }
            list = grown;
            /* The entry may be null when the block has no readable name, so callers must check
               each one. */
            list[found++] = name;
        }
        /* Ownership of the list and its strings passes to the caller here. */
        if (names) {
            if (found > 0)
                *names = list;
            else
                free(list);
        }
    }
    free(word);
    TokenReader_Destroy(context, reader);
    return found;
}

/* Returns the first component's name without building the parse tree. Null covers a file that
   cannot be read, is not a VURU file, has no component or has one without a name. The caller frees
   the result with vuru_free_fast_parse_component_name. */
char *vuru_fast_parse(EngineContext *context, const char *path)
{
    char *first = NULL;
    scan(context, path, NULL, &first);
    return first;
}

/* Returns the number of names, and 0 both for a failed scan and for a file without components; in
   these cases *names is left as it was. A list that was returned goes back through
   vuru_free_fast_parse_component_names with the same count. */
int32_t vuru_fast_parse_info(EngineContext *context, const char *path, char ***names)
{
    if (!names)
        return 0;
    char **list = NULL;
    const int32_t found = scan(context, path, &list, NULL);
    if (found <= 0)
        return 0;
    *names = list;
    return found;
}

void vuru_free_fast_parse_component_name(EngineContext *context, char *name)
{
    (void)context;
    /* These names come from the C heap, not from the VURU pool, so plain free is the right
       counterpart. */
    free(name);
}

/* The parameter count hides the function of the same name in here. It must be the number returned
   with the list; null entries and a null list are accepted. */
void vuru_free_fast_parse_component_names(EngineContext *context, int32_t count, char **names)
{
    (void)context;
    for (int32_t i = 0; names && i < count; ++i)
        free(names[i]);
    free(names);
}

/* Decides by the first word alone, so the file is not read to its end. A file that cannot be
   opened counts as not FLASH. */
int32_t file_is_flash(EngineContext *context, const char *path)
{
    static const TokenKeyword keywords[] = {{"FLASH", Word_Flash}, {"\"", Word_Quote}, {";", Word_Semicolon}};
    TokenReader *reader = openScan(context, path, keywords, 3);
    if (!reader)
        return 0;
    char word[256];
    const int32_t code = TokenReader_NextWord(context, reader, word, sizeof word);
    TokenReader_Destroy(context, reader);
    return code == Word_Flash;
}
