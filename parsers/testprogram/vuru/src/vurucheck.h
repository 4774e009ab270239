/* VURU semantic check: internal operations shared by the check and its tests. */
#ifndef QV_VURUCHECK_H
#define QV_VURUCHECK_H

#include "vuru.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result bits of every check. */
enum { VuruCheck_Warning = 1, VuruCheck_Error = 2 };

/* Uses of a value in VuruCheckValue. */
enum { VuruUse_Capture = 0, VuruUse_Preload = 1, VuruUse_CaptureStatus = 2, VuruUse_Instruction = 3 };

/* The kind of a value text (0 illegal, 1 decimal, 2 octal, 3 hexadecimal, 4 three-valued,
 * 5 binary) and its bit length against a register of the given length. */
int32_t VuruClassifyValue(const char *text);
int32_t VuruValueBits(const char *text, int32_t kind, int32_t registerLength);

/* Checks a (stripped) value against a register; result bits. */
uint32_t VuruCheckValue(EngineContext *context, int32_t length, const char *registerName, const char *value,
                        int32_t use);

/* Resolves a pin reference in the scope of the board or component being checked: 0 when it
 * names a pin, else a code 1 to 6 with its reason text. */
int32_t VuruResolvePinRef(const VuruPinRef *ref, const char **reason);

/* Removes every white-space character from text, in place. */
void VuruStripValue(char *text);

/* Hook of the query interface: clears its cursors (called on destroy and on a failing check). */
void VuruQuery_ResetCursors(void);

#ifdef __cplusplus
}
#endif

#endif
