// The database builder: VDF data (sulvane) and GEN data (opvarn) read, checked against each other and
// turned into the configuration and variable lists of a VIZ database.
#ifndef QV_VIZ_VIZREADER_H
#define QV_VIZ_VIZREADER_H

#include "enginecontext.h"
#include <sulvane/sulvane.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

struct VizDatabase;
struct VizConfiguration;

struct GenInstruction
{
    GenInstruction *next = nullptr;
    std::string name;
    std::string dataRegister; // e.g. BSREG, BPREG
    std::string opcode;       // bit text, shift order
    uint32_t dataRegisterLength = 0;
};

struct GenComponent
{
    GenComponent *next = nullptr;
    int32_t tap = 0;
    int32_t position = 0;      // 1 for the first component of the TAP
    int32_t checkPosition = 0; // the same; the consistency checks look components up by it
    std::string name;
    int32_t irLength = 0;
    int32_t instructionCount = 0;
    GenInstruction *instructions = nullptr;
    std::string currentInstruction = "EXTEST";
    ~GenComponent();
};

struct GenTap
{
    int32_t tap = 0;
    std::string name;
    bool hasName = false;
    GenTap *next = nullptr;
    int32_t componentCount = 0;
    GenComponent *components = nullptr;
    int32_t frequency = 0; // kHz
    ~GenTap();
};

struct GenData
{
    int32_t tapCount = 0;
    GenTap *taps = nullptr;
    ~GenData();
};

struct VizReader
{
    GenData *gen = nullptr;
    VDFdata *vdf = nullptr;
    std::map<std::string, VDFconfig *> configurationsByName;
    std::map<std::string, VDFvariable *> variablesByName;
    EngineContext *status = nullptr;
    std::string buffer;
    std::string inputText; // at most 400 characters

    ~VizReader();
};

// Build (reader, GEN file, VDF file, open options, controller kind, status record): the database, or
// null with the result code in the status record.
VizDatabase *VizReader_Build(VizReader *reader, const char *genFile, const char *vdfFile, const char *openOptions,
                             const char *controllerKind, EngineContext *status);
// Frees the VDF data, the GEN model and the maps.
void VizReader_Free(VizReader *reader);
// 0 done, else nonzero.
int VizReader_ReadGen(VizReader *reader, const char *genFile);
// The database's variables from the VDF data, each cell with its bit position in every configuration
// of the variable (computed at every build: a generated configuration builds the list again).
int VizReader_BuildVariableList(VizReader *reader, VizDatabase *db);
// 0, 1 (TAP data could not be built) or 11 (a configuration name twice).
int VizReader_BuildConfigurationList(VizReader *reader, VizDatabase *db);
VizConfiguration *VizReader_BuildConfiguration(VizReader *reader, const char *name);

// Consistency checks: 0 passed.
int VizReader_CheckTapsAndDevices(VizReader *reader);
int VizReader_CheckVariables(VizReader *reader);

// Message functions: the builder's input text (with its message) and "Error allocating memory".
int VizReader_AddInputText(VizReader *reader, const char *text);
int VizReader_ReportMemory(VizReader *reader);
int VizReader_SendError(VizReader *reader, const std::string &text);

// Lookups of the GEN model.
GenTap *VizReader_FindTap(const VizReader *reader, int32_t tap);
GenComponent *VizReader_FindComponent(const GenTap *tap, int32_t position);
GenInstruction *VizReader_FindInstruction(const GenComponent *component, const char *name);

// Bit text to 16-bit words (character i is bit i % 16 of word i / 16; '1' sets the bit).
std::vector<uint16_t> VizBitsToWords(const std::string &bits);
// The bits of a literal shift-vector text of the connection data, in shift order: its last
// character is shifted first, each character driving the bit that the pattern grammar gives it
// (<cnnpattern/cnnpattern.h>: H, 5, 8 and 9 give 1, anything else 0; 1 is a compare, which drives
// 0). The one rule of the scans and of the chain check that shifts the same vectors again.
std::string VizLiteralBits(const std::string &text);
// The same bits in 16-bit words, into words (which a caller keeps from scan to scan); their count.
size_t VizLiteralWords(const char *text, std::vector<uint16_t> &words);

#endif
