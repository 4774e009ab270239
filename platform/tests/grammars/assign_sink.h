/*
 * Lets C parser code hand names and values to C++ storage.
 */
#ifndef ASSIGN_SINK_H
#define ASSIGN_SINK_H
#include <stdlib.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef struct AssignSink AssignSink;
void assignSinkAdd(AssignSink *sink, const char *name, int value);
#ifdef __cplusplus
}
#endif
#endif
