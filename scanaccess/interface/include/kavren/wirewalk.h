/* The connection finder of libkavren_64.so: walks every driver pin of a board project through
 * 1, 0, 1, 0, samples every sensor pin, and compares the connections seen with those a CSV file
 * expects. */
#ifndef QV_KAVREN_WIREWALK_H
#define QV_KAVREN_WIREWALK_H

#include <scanfunction/sfl.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma GCC visibility push(default)

typedef struct WirewalkInfo {
    uint32_t flags; /* bit 0: set no scan frequency; bit 1: read the connection data after opening */
    const char *csvFile;
    const char *projectPath;
    const char *projectName;
    int32_t frequency; /* kHz, used when above 0 and flags bit 0 is clear */
    uint32_t startMode;
    uint32_t endMode;
} WirewalkInfo;

int Wirewalk_Init(SflHandle table, WirewalkInfo *info);
/* "DRIVER -> SENSOR" entries joined with ","; valid until the next call of the same function. */
const char *Wirewalk_GetMatchingConnections(void);
const char *Wirewalk_GetMissingConnections(void);
const char *Wirewalk_GetExtraConnections(void);
/* The first message since the last result call (or the start of the last run). */
const char *Wirewalk_GetLastErrorMessage(void);
int Wirewalk_Exit(void);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
