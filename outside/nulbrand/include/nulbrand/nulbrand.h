/* The project-file library stand-in nulbrand (libnulbrand_64.so, also libnulbrand.so): opens a
 * project file (".jpf") and plays its SVF steps through the SVF player (cadrovel_64) over the
 * caller's scan-function table.
 *
 * Project file (text, "!" starts a comment):
 *
 *     JPF 1.0
 *     DESIGN cpu            optional
 *     TAP 1                 tester TAP of the steps (default 1)
 *     GANGING 13            optional: ganging information (tester TAPs 1 and 3)
 *     SVF prog.svf          one line per step, run in order; relative names are taken from the
 *                           project file's folder
 */
#ifndef QV_NULBRAND_NULBRAND_H
#define QV_NULBRAND_NULBRAND_H

#include <scanfunction/sfl.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct EngineContext;

/* ProjectRunInfo flag bits. */
enum {
    PROJECT_FLAG_PER_TAP = 0x10,            /* per-TAP results (ganging text or status mode) */
    PROJECT_FLAG_NO_LONG_CHAINS = 0x20000000,
    PROJECT_FLAG_LONG_CHAINS = 0x40000000,
    PROJECT_FLAG_NO_BUFFERING = (int)0x80000000u
};

typedef struct ProjectRunInfo {
    const char *errorFile;   /* null: no error file */
    uint32_t frequency;      /* kHz */
    uint32_t reserved;
    uint32_t actions;
    uint32_t flags;
    const char *ganging;     /* "<tester TAPs>[,<TAP ids>]" or null */
    uint32_t failingTaps;    /* out with PROJECT_FLAG_PER_TAP: failing tester TAPs, bit 0 for TAP 1 */
} ProjectRunInfo;

typedef struct NulbrandProject NulbrandProject;

#define NULBRAND_TAPS_BUFFER 64

/* Results of Execute: 0 passed, 1 failures found, 2 error or stopped. The context's result word
 * receives 0, 1 or 2 in its low four bits. */
int32_t Nulbrand_Init(SflHandle table);
/* The project "<programName>.jpf" (or programName itself when it ends in ".jpf"); null when it
 * cannot be read (the reason goes to the context). Projects live until Nulbrand_Exit. */
NulbrandProject *Nulbrand_Create(const char *programName, int32_t reserved, struct EngineContext *context);
int32_t Nulbrand_GetTesterTaps(NulbrandProject *project, char *buffer); /* 0 with text; 27 none */
int32_t Nulbrand_Execute(NulbrandProject *project, SflHandle table, ProjectRunInfo *info, const char *serialId,
                         struct EngineContext *context);
int32_t Nulbrand_Exit(SflHandle table);

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
static_assert(offsetof(ProjectRunInfo, frequency) == 8, "frequency at 8");
static_assert(offsetof(ProjectRunInfo, flags) == 20, "flags at 20");
static_assert(offsetof(ProjectRunInfo, ganging) == 24, "ganging at 24");
static_assert(offsetof(ProjectRunInfo, failingTaps) == 32, "failing TAPs at 32");
#endif
#endif

#ifdef __cplusplus
}
#endif

#endif
