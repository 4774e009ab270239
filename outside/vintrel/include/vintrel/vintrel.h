/* vintrel: the test executive's adapter library. Step libraries read and write the running step's
 * properties, evaluate expressions, post messages to the user interface and query the execution
 * through the QVTS_ operations; the executive behind them is a small one of our own (Vintrel_*),
 * which the step runner tsexec and tests fill from a step file.
 *
 * Every QVTS_ operation answers a signed 32-bit status: negative is a failure. Texts handed out
 * are released with QVTS_CA_FreeMemory, object handles with QVTS_CA_DiscardObjHandle; the
 * executive counts both until they are released. */
#ifndef VINTREL_VINTREL_H
#define VINTREL_VINTREL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VINTREL_API __attribute__((visibility("default")))

typedef void *QVTS_Handle;

/* Filled by every operation that takes it when the operation fails: the failure code at byte 4. */
typedef struct QVTS_ErrorInfo {
    int32_t source;
    int32_t code;
    char description[256];
} QVTS_ErrorInfo;

enum {
    QVTS_TypeText = 115,   /* property type: a text */
    QVTS_TypeObject = 116, /* property type: an object handle */
    QVTS_EvalText = 0,
    QVTS_EvalInteger = 2,
    QVTS_EvalBoolean = 3,
    QVTS_ContextExecution = 49,
    QVTS_ContextThread = 48,
    QVTS_ExecutionReport = 122,
    QVTS_ReportFormat = 35,
    QVTS_UIProgressPercent = 11,
    QVTS_UIProgressText = 12,
    QVTS_TerminationNormal = 1,
    QVTS_TerminationTerminating = 2
};

/* The dispatch-exception status: the failure's own code is in the error information. */
#define QVTS_DispatchException ((int32_t)0x80020009u)

VINTREL_API int32_t QVTS_TS_SeqContextGetProperty(QVTS_Handle context, QVTS_ErrorInfo *error, int32_t number, int32_t type,
                                      QVTS_Handle *object);
VINTREL_API int32_t QVTS_TS_ExecutionGetProperty(QVTS_Handle execution, QVTS_ErrorInfo *error, int32_t number, int32_t type,
                                     QVTS_Handle *object);
VINTREL_API int32_t QVTS_TS_ReportGetProperty(QVTS_Handle report, QVTS_ErrorInfo *error, int32_t number, int32_t type,
                                  char **text);
VINTREL_API int32_t QVTS_TS_PropertyGetValString(QVTS_Handle context, QVTS_ErrorInfo *error, const char *lookup,
                                     int32_t options, char **text);
/* value: char ** for a text, int32_t * for an integer or a boolean (0 or 1). A failure answers a
 * negative code and its message in errorText (1024 bytes). */
VINTREL_API int32_t QVTS_TS_EvaluateAndGet(QVTS_Handle context, const char *expression, int32_t type, int32_t reserved,
                               void *value, char *errorText);
VINTREL_API int32_t QVTS_TS_PropertySetValString(QVTS_Handle context, QVTS_ErrorInfo *error, const char *lookup,
                                     int32_t options, const char *value);
VINTREL_API int32_t QVTS_TS_PropertySetValNumber(QVTS_Handle context, QVTS_ErrorInfo *error, const char *lookup,
                                     int32_t options, double value);
VINTREL_API int32_t QVTS_TS_PropertySetValBoolean(QVTS_Handle context, QVTS_ErrorInfo *error, const char *lookup,
                                      int32_t options, int32_t value);
VINTREL_API int32_t QVTS_TS_PropertyGetValBoolean(QVTS_Handle context, QVTS_ErrorInfo *error, const char *lookup,
                                      int32_t options, int32_t *value);
VINTREL_API int32_t QVTS_TS_ThreadPostUIMessage(QVTS_Handle thread, QVTS_ErrorInfo *error, int32_t message, double number,
                                    const char *text, int32_t synchronous);
VINTREL_API int32_t QVTS_TS_ExecutionGetStates(QVTS_Handle execution, QVTS_ErrorInfo *error, int32_t *runState,
                                   int32_t *terminationState);
/* "<lead1><lead2><description>" into buffer (size bytes, always terminated); lead2 may be null. */
VINTREL_API int32_t QVTS_TS_GetOLEErrorMsg(int32_t status, const QVTS_ErrorInfo *error, char *buffer, const char *lead1,
                               const char *lead2, int32_t size, int32_t reserved);
VINTREL_API int32_t QVTS_CA_FreeMemory(void *text);
VINTREL_API int32_t QVTS_CA_DiscardObjHandle(QVTS_Handle object);

/* The executive. A step file has one item a line ('#' starts a comment):
 *   text <lookup> = <rest of the line>      a text property
 *   number <lookup> = <number>              a number property
 *   bool <lookup> = true|false              a boolean property
 *   report <format>                         the report's format text (default "txt")
 *   terminate-after <n>                     the execution is terminating after n evaluations
 *   fail <operation> <n> <status> [<code>]  the n-th call (from 1) of a QVTS_ operation fails
 * Expressions: a text in double quotes (\" and \\ escaped), a decimal or 0x number with an optional
 * sign, True or False, or the lookup of a property. */
VINTREL_API QVTS_Handle Vintrel_LoadStepFile(const char *path, char *errorText, int32_t errorSize);
VINTREL_API void Vintrel_Release(QVTS_Handle context);
/* The properties ("<lookup> = <value>", texts quoted), then the posted messages ("ui <message>
 * <number> \"<text>\""), then "outstanding texts <n> handles <m>", one a line; a text to release
 * with QVTS_CA_FreeMemory (not counted). */
VINTREL_API char *Vintrel_Describe(QVTS_Handle context);
/* 1 when the step set Step.Result.Error.Occurred to true, else 0 (no injected failure applies). */
VINTREL_API int32_t Vintrel_StepFailed(QVTS_Handle context);
VINTREL_API int32_t Vintrel_OutstandingTexts(void);
VINTREL_API int32_t Vintrel_OutstandingHandles(void);

#ifdef __cplusplus
}
#endif

#endif
