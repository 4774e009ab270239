/* The reader's message routine with its totals, and the root from which the finished trees are
 * reached. */
#include "edifmessage.h"
#include "edifscanner.h"

#include <stdarg.h>
#include <stdio.h>

/* Holds the state shared by the whole process: the two totals, and the root cell whose list leads
   to the finished trees. A message is laid out as one line, delivered through
   convert_severity_code and then counted if it is a main line. The list nodes come from the pool
   while the root is static, so edif_root_forget has to accompany the freeing of the pool, or the
   root would keep pointing at freed nodes. */
static EISRoot g_root;
static int g_errorTotal;
static int g_warningTotal;

void edif_message(EngineContext *context, int severity, const char *text, int withLine, int kind)
{
    /* Longer lines are cut to 1023 characters, and the closing newline is lost with the tail. */
    char line[1024];
    /* Other kinds are continuation lines: indented by five spaces, never numbered even if withLine
       is set, and left out of the totals. */
    const int mainLine = kind == 2 || kind == 3;
    if (!text)
        text = "";
    if (mainLine && withLine)
        snprintf(line, sizeof line, "line %i: %s\n", edif_scanner_line(), text);
    else if (mainLine)
        snprintf(line, sizeof line, "%s\n", text);
    else
        snprintf(line, sizeof line, "     %s\n", text);
    convert_severity_code(context, severity, line);
    /* Counting does not depend on whether the verbosity let the line through. Internal errors sent
       by edif_report_error do not pass here. */
    if (mainLine) {
        if (severity == EDIF_SEVERITY_FATAL || severity == EDIF_SEVERITY_ERROR)
            ++g_errorTotal;
        else if (severity == EDIF_SEVERITY_WARNING)
            ++g_warningTotal;
    }
}

void edif_messagef(EngineContext *context, int severity, int withLine, int kind, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    edif_message(context, severity, text, withLine, kind);
}

void edif_reset_totals(void)
{
    g_errorTotal = 0;
    g_warningTotal = 0;
}

int edif_error_total(void)
{
    return g_errorTotal;
}

int edif_warning_total(void)
{
    return g_warningTotal;
}

static int null_reported(EngineContext *context, const void *pointer)
{
    if (pointer)
        return 0;
    edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_NULL_POINTER_SPECIFIED);
    return 1;
}

EISRoot *retrieve_EISRoot(EngineContext *context)
{
    (void)context; /* the root cell lives as long as the library */
    return &g_root;
}

EISRoot_SEQ *retrieve_EISRoot_EISRoot_SEQ(EngineContext *context, EISRoot *root)
{
    return null_reported(context, root) ? NULL : root->EISRoot_SEQ;
}

void fill_EISRoot_EISRoot_SEQ(EngineContext *context, EISRoot *root, EISRoot_SEQ *node)
{
    /* A null node is accepted and empties the list; only a null root is reported. */
    if (!null_reported(context, root))
        root->EISRoot_SEQ = node;
}

EISRoot_SEQ *allocate_EISRoot_SEQ(EngineContext *context)
{
    EISRoot_SEQ *node = (EISRoot_SEQ *)edif_malloc(context, sizeof *node);
    if (!node)
        edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_CANNOT_ALLOCATE);
    return node;
}

void fill_EISRoot_SEQ_edif(EngineContext *context, EISRoot_SEQ *node, EIS_edif *edif)
{
    if (!null_reported(context, node))
        node->edif = edif;
}

void fill_EISRoot_SEQ_EISRoot_SEQ(EngineContext *context, EISRoot_SEQ *node, EISRoot_SEQ *next)
{
    if (!null_reported(context, node))
        node->next = next;
}

EISRoot_SEQ *store_EISRoot_SEQ(EngineContext *context, EIS_edif *edif, EISRoot_SEQ *next)
{
    /* Passing the current head as next puts the new node in front, but the root changes only when
       the caller stores the node there. */
    EISRoot_SEQ *node = allocate_EISRoot_SEQ(context);
    if (!node)
        return NULL;
    fill_EISRoot_SEQ_edif(context, node, edif);
    fill_EISRoot_SEQ_EISRoot_SEQ(context, node, next);
    return node;
}

void edif_root_forget(void)
{
    g_root.EISRoot_SEQ = NULL;
}
