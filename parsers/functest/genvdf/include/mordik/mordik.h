/* The GEN/VDF writer library mordik (file libmordik_64.so, also reachable as libmordik.so):
 * writes the GEN and VDF files of a project's boundary-scan channels from a ProjectData record,
 * and saves and loads that record as a project data file.
 *
 * Every export takes the caller's EngineContext first; messages go through it and its result
 * code is set to 2 when the export fails (returns nonzero), else to 0. */
#ifndef QV_MORDIK_H
#define QV_MORDIK_H

#include "enginecontext.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One device of a channel. Strings are 8-bit and zero-terminated. */
typedef struct PartData {
    int excludeTrst;       /* nonzero: the part's TRST port is not used for the channel */
    char *partName;
    char *boardName;       /* or null */
    char *instruction;     /* or null: the instruction to run in place of the configuration's own */
    char *bsdlFile;
    char *bsdlOption;      /* or null: second argument of readBsdl */
} PartData;

/* One serial channel; tapNumber 0 leaves it out of the GEN blocks and VDF configurations. */
typedef struct ChainData {
    int partCount;
    PartData **parts;
    int tapNumber;
} ChainData;

typedef struct ProjectData {
    char *designName;  /* or null: "UNKNOWN" */
    char *genFileName;
    char *vdfFileName;
    int chainCount;
    ChainData **chains;
    int usePortNames;  /* nonzero: VDF variables are named after BSDL ports, else after pins */
} ProjectData;

/* The caller's allocator of ImportData: returns memory for size bytes, or null. */
typedef void *(*ProjectDataAllocator)(size_t size);

/* 0 on success, 1 on failure. */
int WriteGenFile(EngineContext *context, ProjectData *data);
int WriteVdfFile(EngineContext *context, ProjectData *data);
/* The GEN file, then, when it was written, the VDF file (a failed VDF output keeps the GEN file). */
int WriteAllFile(EngineContext *context, ProjectData *data);

/* Saves the record as a project data file; 0 when written. */
int ExportData(EngineContext *context, ProjectData *data, const char *fileName);
/* Fills the record from a project data file; every string and array of it comes from allocate
 * and belongs to the caller. 0 when filled. */
int ImportData(EngineContext *context, ProjectData *data, const char *fileName, ProjectDataAllocator allocate);

#ifdef __cplusplus
}
#endif

#endif
