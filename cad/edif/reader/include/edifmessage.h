/* The EDIF reader's message routine with its totals, and the root of the finished trees. */
#ifndef EDIF_MESSAGE_H
#define EDIF_MESSAGE_H

#include "ediftree.h"
#include "edifpool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Message kinds: 2 and 3 are main lines (counted), 0 and 1 continuation lines (not counted). */
enum { EDIF_KIND_CONTINUATION = 1, EDIF_KIND_MAIN = 3 };

/* Delivers one line: "line <n>: text\n" (withLine, the scanner's line) or "text\n" for a main line,
 * "     text\n" for a continuation line; cut to 1,023 characters. Main lines of severity 1 and 2
 * add to the error total, of severity 3 to the warning total. */
void edif_message(EngineContext *context, int severity, const char *text, int withLine, int kind);
/* The same with a printf-style text, formatted into 1,024 characters. */
void edif_messagef(EngineContext *context, int severity, int withLine, int kind, const char *format, ...)
    __attribute__((format(printf, 5, 6)));

void edif_reset_totals(void);
int edif_error_total(void);
int edif_warning_total(void);

/* Root: the head of a list of EISRoot_SEQ nodes, each holding the edif record of one file. */
typedef struct EISRoot_SEQ EISRoot_SEQ;
struct EISRoot_SEQ {
    EIS_edif *edif;
    EISRoot_SEQ *next;
};
typedef struct EISRoot {
    EISRoot_SEQ *EISRoot_SEQ;
} EISRoot;

EISRoot *retrieve_EISRoot(EngineContext *context);
EISRoot_SEQ *retrieve_EISRoot_EISRoot_SEQ(EngineContext *context, EISRoot *root);
void fill_EISRoot_EISRoot_SEQ(EngineContext *context, EISRoot *root, EISRoot_SEQ *node);
EISRoot_SEQ *allocate_EISRoot_SEQ(EngineContext *context);
void fill_EISRoot_SEQ_edif(EngineContext *context, EISRoot_SEQ *node, EIS_edif *edif);
void fill_EISRoot_SEQ_EISRoot_SEQ(EngineContext *context, EISRoot_SEQ *node, EISRoot_SEQ *next);
EISRoot_SEQ *store_EISRoot_SEQ(EngineContext *context, EIS_edif *edif, EISRoot_SEQ *next);

/* Forgets the root's list (the pool that held it is being freed). */
void edif_root_forget(void);

#ifdef __cplusplus
}
#endif

#endif
