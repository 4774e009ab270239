/* The SVF report generator imbrel_64 (also libimbrel.so): after an SVF run it reads the run's
 * error file and the SVF file and writes an execution report as plain text, text with highlighted
 * failing digits, or XHTML, to a file and/or to the caller's message callback.
 *
 *     ImbrelInfo info = {IMBREL_FLAG_FILE, IMBREL_TYPE_TEXT, NULL, "run.err", "run.txt", NULL, NULL};
 *     int r = Imbrel_Execute(&context, &info);   // 0 report made, 2 not made
 *
 * After a made report the context's result word holds 0 when the error file counts no error and 1
 * when it does; after a failure it holds 2, or 7 when the poll callback stopped the report. The
 * busy word is 1 while the report runs (4 while the poll callback holds it paused) and 0 after
 * every return. */
#ifndef QV_REPORT_IMBREL_H
#define QV_REPORT_IMBREL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct EngineContext;

/* ImbrelInfo flag bits. */
enum {
    IMBREL_FLAG_FILE = 0x1,          /* write the report to the report file */
    IMBREL_FLAG_CALLBACK = 0x2,      /* also send every report line to the message callback */
    IMBREL_FLAG_HEADER_ONLY = 0x10,  /* header only, no SVF listing */
    IMBREL_FLAG_FAILING_ONLY = 0x20, /* list only ACTION lines and the failing statements */
    IMBREL_FLAG_ALT_BRACKETS = (int)0x80000000u /* values in ":{" and "}", a blank as statement end */
};

/* Output types. */
enum {
    IMBREL_TYPE_XHTML = 1,          /* XHTML 1.0 Transitional */
    IMBREL_TYPE_TEXT_ESCAPES = 2,   /* text, failing digits in ESC[7m ... ESC[0m */
    IMBREL_TYPE_TEXT = 3,           /* plain text */
    IMBREL_TYPE_TEXT_USER = 4       /* text, failing digits in the caller's two texts */
};

/* The caller's option record; the library only reads it. */
typedef struct ImbrelInfo {
    uint32_t flags;
    uint32_t outputType;
    const char *svfFile;        /* null: the SVF_FILE entry of the error file */
    const char *errorFile;      /* required */
    const char *reportFile;     /* required with IMBREL_FLAG_FILE */
    const char *highlightBegin; /* type 4 */
    const char *highlightEnd;   /* type 4 */
} ImbrelInfo;

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
#define QV_IMBREL_ASSERT(c, m) static_assert(c, m)
#else
#define QV_IMBREL_ASSERT(c, m) _Static_assert(c, m)
#endif
QV_IMBREL_ASSERT(offsetof(ImbrelInfo, flags) == 0, "flags at 0");
QV_IMBREL_ASSERT(offsetof(ImbrelInfo, outputType) == 4, "output type at 4");
QV_IMBREL_ASSERT(offsetof(ImbrelInfo, svfFile) == 8, "SVF file at 8");
QV_IMBREL_ASSERT(offsetof(ImbrelInfo, errorFile) == 16, "error file at 16");
QV_IMBREL_ASSERT(offsetof(ImbrelInfo, reportFile) == 24, "report file at 24");
QV_IMBREL_ASSERT(offsetof(ImbrelInfo, highlightBegin) == 32, "highlight begin at 32");
QV_IMBREL_ASSERT(offsetof(ImbrelInfo, highlightEnd) == 40, "highlight end at 40");
QV_IMBREL_ASSERT(sizeof(ImbrelInfo) == 48, "ImbrelInfo is 48 bytes");
#undef QV_IMBREL_ASSERT
#endif

/* Makes one report; 0 when it was made, 2 when not (see the result word). */
int Imbrel_Execute(struct EngineContext *context, ImbrelInfo *info);

/* Copies "libimbrel_64.so <version stamp>" into buffer, at most length characters including the
 * terminator (the last position is always the terminator); returns buffer. The version stamp is
 * "a.b.c.d - YYYYMMDD Linux64/<build tag>" (the 32-bit build: "libimbrel.so", "Linux32"). */
char *imbrel_LibVersion(char *buffer, int length);

/* The 32-bit build only (libimbrel.so): the same entry for Visual Basic callers, which call it
 * with the system's standard convention; it calls Imbrel_Execute and returns its value. */
int VbImbrel_Execute(struct EngineContext *context, ImbrelInfo *info);

typedef int (*Imbrel_Execute_fn)(struct EngineContext *context, ImbrelInfo *info);
typedef char *(*imbrel_LibVersion_fn)(char *buffer, int length);

#ifdef __cplusplus
}
#endif

#endif
