/* cormast: the PMBus engine. One call of Cormast_Execute carries out a list of PMBus transactions
 * (reads, modify-writes and data downloads) on devices that a QV58x2 controller reaches through
 * boundary scan. Each transaction is a BSX program named in an execution definition list (an INI
 * file that also holds each step's parameters), run through the QV58x2 instrument library; data
 * travels through the controller's image memory.
 *
 * The record crosses library boundaries by layout; the static assertions hold it. */
#ifndef QV_CORMAST_H
#define QV_CORMAST_H

#include <stddef.h>
#include <stdint.h>

#define CORMAST_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

struct EngineContext;
typedef struct ICLHandle ICLHandle;

enum {
    Pmbus_BsxFrequency = 0x1 /* use each BSX file's own frequency */
};

typedef struct PmbusInfo {
    uint32_t flags;
    uint32_t frequency;  /* kHz for every run; 0 = the BSX file's */
    uint32_t unused8;
    uint32_t tapMask;    /* TAPs to work on; 0 = the TAPs the BSX files use */
    uint32_t failedTaps; /* out */
    const char *xdl;     /* execution definition list (required) */
} PmbusInfo;

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
#define QV_CORMAST_ASSERT(c, m) static_assert(c, m)
#else
#define QV_CORMAST_ASSERT(c, m) _Static_assert(c, m)
#endif
QV_CORMAST_ASSERT(offsetof(PmbusInfo, frequency) == 4, "frequency at 4");
QV_CORMAST_ASSERT(offsetof(PmbusInfo, tapMask) == 12, "tapMask at 12");
QV_CORMAST_ASSERT(offsetof(PmbusInfo, failedTaps) == 16, "failedTaps at 16");
QV_CORMAST_ASSERT(offsetof(PmbusInfo, xdl) == 24, "xdl at 24");
#undef QV_CORMAST_ASSERT
#endif

/* Returns 0 (done), 1 (a transaction failed on some TAPs; failedTaps set) or 2 (error); the
 * context's result holds the engine code: 0, 1, 2, 7 stopped, 14 file, 19 memory, 20 check,
 * 23 argument. */
CORMAST_API int32_t Cormast_Execute(ICLHandle *session, PmbusInfo *info, struct EngineContext *context);

typedef int32_t (*Cormast_Execute_fn)(ICLHandle *session, PmbusInfo *info, struct EngineContext *context);

#ifdef __cplusplus
}
#endif

#endif
