/* Records of the IEEE 1149.6 diagnosis module's C entries: the diagnosis record that
 * Bsd2_TestDiagnosis reads and the message reporter that carries a caller's engine context.
 * Plain C, so that C and C++ callers (and other libraries that offer the same entry) share them. */
#ifndef BRENNIK_BRENNIKRECORDS_H
#define BRENNIK_BRENNIKRECORDS_H

#include <enginecontext.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Output bits of the mask. */
enum {
    BrennikOutput_Dia = 1,
    BrennikOutput_DrcOther1 = 2, /* DRC forms other than DRC2: not produced */
    BrennikOutput_DrcOther2 = 4,
    BrennikOutput_Imsg = 8,
    BrennikOutput_Drc2 = 16,
    BrennikOutput_Drc2Pins = 32, /* DRC2 records with "PinInfo" lines */
    BrennikOutput_Html = 64
};

/* Texts are 8-bit, NUL-terminated; fields marked unused are not read by the module. */
typedef struct BrennikDiagInfo {
    const char *unused1;
    const char *unused2;
    const char *senthikFile; /* required */
    const char *unused4;
    const char *unused5;
    const char *errFile; /* required */
    const char *unused7;
    const char *separator; /* DRC2 field separator; used when present and not empty */
    uint32_t outputMask;
    uint32_t unused10;
    uint32_t unused11;
    uint32_t flags; /* no effect in this module */
    int32_t maxErrors;
    const char *diaFile;
    const char *unused15;
    const char *drc2File;
    const char *imsgPattern;
    const char *xrefFile; /* required */
    const char *htmlFile; /* read only with output bit 64 */
} BrennikDiagInfo;

/* The holder of a caller's context; the C entries fill the three words with 0, 0, 2. */
typedef struct BrennikContextHolder {
    EngineContext *context;
    int32_t words[3];
} BrennikContextHolder;

/* A direct message function: gets the context's message user data (null without a context). */
typedef void (*BrennikDirectMessage)(void *userData, const EngineMessage *message);

/* Ownership bits of a reporter. */
enum { BrennikReporter_OwnsContext = 1, BrennikReporter_OwnsHolder = 2 };

/* What doDiagnosis and getErrInfo take as their void*. The module never frees a reporter that a
 * caller passed in. */
typedef struct MessageReporter {
    BrennikContextHolder *holder;
    uint32_t ownership;
    BrennikDirectMessage direct; /* when set, receives every message instead of the callback */
    void *reserved[3];
} MessageReporter;

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
#define BRENNIK_ASSERT(c, m) static_assert(c, m)
#else
#define BRENNIK_ASSERT(c, m) _Static_assert(c, m)
#endif
BRENNIK_ASSERT(offsetof(BrennikDiagInfo, senthikFile) == 16, "senthikFile at 16");
BRENNIK_ASSERT(offsetof(BrennikDiagInfo, errFile) == 40, "errFile at 40");
BRENNIK_ASSERT(offsetof(BrennikDiagInfo, separator) == 56, "separator at 56");
BRENNIK_ASSERT(offsetof(BrennikDiagInfo, outputMask) == 64, "outputMask at 64");
BRENNIK_ASSERT(offsetof(BrennikDiagInfo, unused10) == 68, "word 10 at 68");
BRENNIK_ASSERT(offsetof(BrennikDiagInfo, unused11) == 72, "word 11 at 72");
BRENNIK_ASSERT(offsetof(BrennikDiagInfo, flags) == 76, "flags at 76");
BRENNIK_ASSERT(offsetof(BrennikDiagInfo, maxErrors) == 80, "maxErrors at 80");
BRENNIK_ASSERT(offsetof(BrennikDiagInfo, diaFile) == 88, "diaFile at 88");
BRENNIK_ASSERT(offsetof(BrennikDiagInfo, unused15) == 96, "field 15 at 96");
BRENNIK_ASSERT(offsetof(BrennikDiagInfo, drc2File) == 104, "drc2File at 104");
BRENNIK_ASSERT(offsetof(BrennikDiagInfo, imsgPattern) == 112, "imsgPattern at 112");
BRENNIK_ASSERT(offsetof(BrennikDiagInfo, xrefFile) == 120, "xrefFile at 120");
BRENNIK_ASSERT(offsetof(BrennikDiagInfo, htmlFile) == 128, "htmlFile at 128");
BRENNIK_ASSERT(sizeof(BrennikDiagInfo) == 136, "BrennikDiagInfo is 136 bytes");
#undef BRENNIK_ASSERT
#endif

/* The entries, for callers that link the module. */
int Bsd2_TestDiagnosis(EngineContext *context, BrennikDiagInfo *info);
/* errFile: the error file's name (8-bit text). */
int Bsd2_GetErrInfo(EngineContext *context, const char *errFile, unsigned int *errors, unsigned int *kind);

typedef int (*Bsd2_TestDiagnosisFn)(EngineContext *, BrennikDiagInfo *);
typedef int (*Bsd2_GetErrInfoFn)(EngineContext *, const char *, unsigned int *, unsigned int *);

#ifdef __cplusplus
}
#endif

#endif
