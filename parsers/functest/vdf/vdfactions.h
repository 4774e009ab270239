/* The hooks through which the generated VDF parser fills its VdfData. */
#ifndef QV_VDFACTIONS_H
#define QV_VDFACTIONS_H

#ifdef __cplusplus
extern "C" {
#endif

struct ANTLR3_COMMON_TOKEN_struct;

void vdfAddVariable(void *model, const char *name, int kind);
void vdfAppendConfig(void *model, const char *name);
void vdfAppendCell(void *model, const char *first, const char *second);
void vdfMoveNewVariable(void *model);

/* The text of a matched word as a C string. With texts (the parse's VdfWordTexts) the bytes are
   copied into one of its few buffers, each reused after some calls, so nothing accumulates over
   the file; without, the run time's token text (kept until the input is closed). */
const char *vdfTokenText(void *texts, struct ANTLR3_COMMON_TOKEN_struct *token);

#ifdef __cplusplus
}
#endif

#endif
