/* The hooks through which the generated VDF parser fills its VdfData. */
#ifndef QV_VDFACTIONS_H
#define QV_VDFACTIONS_H

#ifdef __cplusplus
extern "C" {
#endif

void vdfAddVariable(void *model, const char *name, int kind);
void vdfAppendConfig(void *model, const char *name);
void vdfAppendCell(void *model, const char *first, const char *second);
void vdfMoveNewVariable(void *model);

#ifdef __cplusplus
}
#endif

#endif
