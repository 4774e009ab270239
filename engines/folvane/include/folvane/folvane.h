/* The FOLVANE player folvane_64 (also libfolvane.so): runs a FOLVANE command file on a processor of
 * the board through its debug access, over the scan-function table its caller opened, and reports
 * through the caller's engine context.
 *
 *     Folvane_Init();
 *     int r = Folvane_Execute(table, &context, &info);   // 0 passed, 1 failures found, 2 error
 *     Folvane_Exit();
 *
 * The result is also left in the context's result word; its busy word is 1 while the run goes on,
 * 2 while it is suspended, 3 after a stop request and 0 when the run has ended. */
#ifndef QV_FOLVANE_FOLVANE_H
#define QV_FOLVANE_FOLVANE_H

#include <scanfunction/sfl.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct EngineContext;

/* FolvaneInfo flag bits. */
enum {
    FOLVANE_FLAG_KEEP_FREQUENCY = 0x1, /* do not set the TCK frequency */
    FOLVANE_FLAG_READ_CNN = 0x2,       /* read the connection data; the error file names the CON file */
    FOLVANE_FLAG_VERBOSE = 0x4         /* a message per command and the values read */
};

typedef struct FolvaneInfo {
    uint32_t flags;
    const char *folvaneFile; /* required */
    const char *ccsiFile;    /* required; an empty text skips reading it */
    const char *errorFile;   /* null: no error file */
    const char *projectPath; /* required */
    const char *projectName; /* required */
    uint32_t tckFrequency;   /* kHz; 0 keeps the current frequency */
    uint32_t startMode;      /* handed to the run time with the table */
    uint32_t endMode;
} FolvaneInfo;

#pragma GCC visibility push(default)
int Folvane_Init(void);
int Folvane_Execute(SflHandle table, struct EngineContext *context, FolvaneInfo *info);
int Folvane_Exit(void);
#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
