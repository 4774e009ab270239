/* The GEN data library opvarn (libopvarn_64.so, also libopvarn.so): a GEN file read into memory and
 * walked through a cursor per data set.
 *
 * GenRead hands out a handle (1 and up; 0 = the file could not be read, the reason has gone to the
 * context's message callback and its result word is 1). Every other call takes the handle; an
 * unknown handle, or a query without a selected TAP, component or instruction, answers -1 or null.
 *
 * Cursor: GenFirstTap/GenNextTap/GenSelectTap select a TAP (a serial channel of the file), which
 * selects no component; GenFirstComponent/GenNextComponent select a component of that TAP (position
 * 1 is the first component of the TAP's list in the file, the one nearest the TAP's TDO), which
 * selects no instruction; GenFirstInstruction/GenNextInstruction select an instruction of it.
 *
 * Bit texts (GenInstructionValue, GenDataRegDefault, GenComponentIrCapture) are in shift order: character i is the i-th
 * bit shifted, so the text is the GEN file's text read from its end (the file writes the bit
 * nearest TDO last). Texts stay valid until GenDestroy. */
#ifndef QV_OPVARN_H
#define QV_OPVARN_H

#include "enginecontext.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bits of GenInstructionId. */
enum {
    GenId_KindMask = 0x1F, /* the standard instruction kind below, 0 for any other name */
    GenId_Private = 0x20   /* a private instruction: its opcode is written in parentheses */
};
enum {
    GenKind_Other = 0, GenKind_Bypass = 1, GenKind_Extest = 2, GenKind_Sample = 3, GenKind_Preload = 4,
    GenKind_SamplePreload = 5, GenKind_Idcode = 6, GenKind_Usercode = 7, GenKind_Intest = 8,
    GenKind_Runbist = 9, GenKind_Clamp = 10, GenKind_Highz = 11
};

uint32_t GenRead(const char *genFile, EngineContext *context);
void GenDestroy(uint32_t handle);
const char *GenFile(uint32_t handle);

/* TAPs: the number of serial channels; the TAP numbers (-1 when there is none or no further one). */
int32_t GenTaps(uint32_t handle);
int32_t GenFirstTap(uint32_t handle);
int32_t GenNextTap(uint32_t handle);
int32_t GenSelectTap(uint32_t handle, int32_t tap); /* 1 selected, 0 no such TAP */
int32_t GenCurrTap(uint32_t handle);
int32_t GenTapFrequency(uint32_t handle);           /* the FREQ number in kHz, -1 when not a number */
const char *GenTapName(uint32_t handle);            /* the text after "TAPn =" */
int32_t GenTapNbrOfComponents(uint32_t handle);

/* Components of the selected TAP: positions from 1 (-1 when there is none or no further one). */
int32_t GenFirstComponent(uint32_t handle);
int32_t GenNextComponent(uint32_t handle);
int32_t GenTapComponentsNbr(uint32_t handle); /* position of the selected component */
const char *GenComponentName(uint32_t handle);
int32_t GenComponentIrLength(uint32_t handle);
const char *GenComponentIrCapture(uint32_t handle); /* the IR_CAPTURE pattern, shift order */
int32_t GenNbrOfInstructions(uint32_t handle);

/* Instructions of the selected component, in file order: their names (null at the end). */
const char *GenFirstInstruction(uint32_t handle);
const char *GenNextInstruction(uint32_t handle);
int32_t GenInstructionId(uint32_t handle);
const char *GenInstructionValue(uint32_t handle); /* opcode, shift order, without parentheses */
const char *GenDataReg(uint32_t handle);          /* register name, e.g. BSREG, BPREG */
int32_t GenDataRegLength(uint32_t handle);
const char *GenDataRegDefault(uint32_t handle);   /* the instruction's vector, shift order ("" when empty) */

#ifdef __cplusplus
}
#endif

#endif
