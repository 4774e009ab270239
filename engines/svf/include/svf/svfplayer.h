/* The SVF player cadrovel_64 (also libcadrovel.so): plays a Serial Vector Format file on one TAP
 * of a boundary-scan controller through the scan-function table its caller opened, and reports
 * through the caller's engine context.
 *
 *     Svf_Init();
 *     int r = Svf_Execute(table, &context, &info);   // 0 pass, 1 failures found, 2 ended early
 *     Svf_Exit();
 *
 * The detailed code of a run is in the context's result word: 0 pass, 100 failing bits found by
 * the player's own compare, 1 failures counted by the controller, any other value the error that
 * ended the run (2 file, 3 empty mapping file, 4 error file not written, 10 syntax, 11 IR length
 * varies, 13 ganging, 14 state, 16 connection bits, 17 internal, 31 scan library, 32 aborted,
 * 40 connection file, 52 bad call, 53 memory, 101-108 PIO). */
#ifndef QV_SVF_SVFPLAYER_H
#define QV_SVF_SVFPLAYER_H

#include <scanfunction/sfl.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct EngineContext;

/* SvfInfo flag bits. */
enum {
    SVF_FLAG_INIT_SEQ_NO_TRST_RESTRICT = 0x4, /* an init sequence alone does not restrict TRST; RESET is never made IDLE */
    SVF_FLAG_PIO = 0x8,                       /* PIO and PIOMAP statements run, the mapping file is read */
    SVF_FLAG_PIO_MAPPED_PINS_FREE = 0x10,     /* mapped pod pins are left out of the in-use check */
    SVF_FLAG_IGNORE_FREQUENCY = 0x40,         /* FREQUENCY statements are not obeyed */
    SVF_FLAG_START_TRST = 0x100,              /* after the start reset: TRST reset, then TMS reset */
    SVF_FLAG_END_TRST = 0x200,                /* TRST reset at the end of a passing or failing run */
    SVF_FLAG_RESTORE_FREQUENCY = 0x400,       /* set the controller's start frequency again at the end */
    SVF_FLAG_CONTROLLER_FREQUENCY = 0x800,    /* take the controller's frequency; set none at start */
    SVF_FLAG_LINE_ARRAY = 0x4000000,          /* the SVF source is a null-ended array of line texts */
    SVF_FLAG_CONNECTION_RECORD = 0x8000000,   /* the connection field points to an SvfConnection */
    SVF_FLAG_ANNOUNCE_FREQUENCY_LIMIT = 0x10000000, /* note once when FREQUENCY is limited */
    SVF_FLAG_LONG_DR_SCANS = 0x20000000,      /* use long DR scans (library 1.9 or later) */
    SVF_FLAG_ERROR_FILE_S12 = 0x40000000,     /* error file in syntax S1.2 */
    SVF_FLAG_NO_BUFFERING = (int)0x80000000u  /* do not use the controller's buffering */
};

/* The caller's option record; the player reads it and writes tckFrequency and failingTapMask. */
typedef struct SvfInfo {
    uint32_t flags;
    const void *svfSource;      /* file name, or with SVF_FLAG_LINE_ARRAY: const char *const lines[] */
    const char *errorFile;      /* null: no error file */
    const void *connection;     /* CNN file name, or with SVF_FLAG_CONNECTION_RECORD: SvfConnection *; may be null */
    const char *pioMappingFile; /* may be null */
    uint32_t bypassLength;      /* the board TAP's DR length in BYPASS (connection sequences) */
    uint32_t irLength;          /* total IR length of the board TAP's chain */
    uint32_t tckFrequency;      /* in: the maximum in kHz; out: the frequency in use at the end */
    uint32_t tap;               /* board TAP; also the tester TAP without a connection */
    uint32_t startMode;         /* 2: assume Run-Test/Idle; otherwise TMS reset at start */
    uint32_t endState;          /* scan-library state code to leave the TAP in; 0: as the file left it */
    const char *ganging;        /* null, or digits "1".."9" naming the ganged tester TAPs */
    uint32_t failingTapMask;    /* out: failing tester TAPs of a ganged run */
} SvfInfo;

/* Connection flags of SvfConnection. */
enum { SVF_CONNECTION_TRST_RESTRICTED = 0x1, SVF_CONNECTION_RESET_TO_IDLE = 0x2 };

/* A connection given in memory (SVF_FLAG_CONNECTION_RECORD): texts of "H" and "L" (any other
 * character reads as L), the last character being the bit shifted first. Null or empty: none. */
typedef struct SvfConnection {
    uint32_t flags;
    const char *irBefore; /* IR bits shifted before the board TAP's IR */
    const char *irAfter;  /* IR bits shifted after it */
    const char *drBefore;
    const char *drAfter;
} SvfConnection;

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
#define QV_SVF_ASSERT(c, m) static_assert(c, m)
#else
#define QV_SVF_ASSERT(c, m) _Static_assert(c, m)
#endif
QV_SVF_ASSERT(offsetof(SvfInfo, flags) == 0, "flags at 0");
QV_SVF_ASSERT(offsetof(SvfInfo, svfSource) == 8, "SVF source at 8");
QV_SVF_ASSERT(offsetof(SvfInfo, errorFile) == 16, "error file at 16");
QV_SVF_ASSERT(offsetof(SvfInfo, connection) == 24, "connection at 24");
QV_SVF_ASSERT(offsetof(SvfInfo, pioMappingFile) == 32, "mapping file at 32");
QV_SVF_ASSERT(offsetof(SvfInfo, bypassLength) == 40, "BYPASS length at 40");
QV_SVF_ASSERT(offsetof(SvfInfo, irLength) == 44, "IR length at 44");
QV_SVF_ASSERT(offsetof(SvfInfo, tckFrequency) == 48, "TCK frequency at 48");
QV_SVF_ASSERT(offsetof(SvfInfo, tap) == 52, "TAP at 52");
QV_SVF_ASSERT(offsetof(SvfInfo, startMode) == 56, "start mode at 56");
QV_SVF_ASSERT(offsetof(SvfInfo, endState) == 60, "end state at 60");
QV_SVF_ASSERT(offsetof(SvfInfo, ganging) == 64, "ganging at 64");
QV_SVF_ASSERT(offsetof(SvfInfo, failingTapMask) == 72, "failing TAP mask at 72");
QV_SVF_ASSERT(offsetof(SvfConnection, irBefore) == 8, "IR before at 8");
QV_SVF_ASSERT(offsetof(SvfConnection, drAfter) == 32, "DR after at 32");
#undef QV_SVF_ASSERT
#endif

int Svf_Init(void);
int Svf_Execute(SflHandle table, struct EngineContext *context, SvfInfo *info);
int Svf_Exit(void);

typedef int (*Svf_Init_fn)(void);
typedef int (*Svf_Execute_fn)(SflHandle table, struct EngineContext *context, SvfInfo *info);
typedef int (*Svf_Exit_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
