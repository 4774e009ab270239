/* VURU reader entry points and syntax-error reports. */
#include <stdio.h>
#include <string.h>

#include "vuru.h"
#include "vurulexer.h"
#include "vuruparser.h"
#include "vurutree.h"
#include "vurucheck.h"
#include "vuruyy.tab.h"

EngineContext *vuruParserContext;
VuruGlobalFamily *vuruCurrentGlobalFamily;
VuruPinFamily *vuruCurrentPinFamily;
char *vuruProgName;

/* The syntax-error count of the last parse, readable and writable through the exports. */
static int32_t syntaxErrors;
/* The parser's own count, and the flag that a report's detail line is still due. */
static int32_t parserErrors;
static int detailDue;

enum { ReportSize = 1024 };

/* ---- Parser support ---- */

void VuruParser_Begin(EngineContext *context)
{
    vuruParserContext = context;
    parserErrors = 0;
    detailDue = 0;
    freeglobalfamily(context, vuruCurrentGlobalFamily);
    vuruCurrentGlobalFamily = NULL;
    freepinfamily(context, vuruCurrentPinFamily);
    vuruCurrentPinFamily = NULL;
    vuru_clear_current_reference();
}

int VuruParser_ErrorCount(void)
{
    return parserErrors;
}

void VuruParser_SyntaxError(const char *message)
{
    if (!message || !*message)
        return;
    parserErrors++;
    detailDue = 1;
    char text[ReportSize];
    /* Texts longer than the report buffer are cut. */
    int length;
    if (vuruProgName && *vuruProgName)
        length = snprintf(text, sizeof text, "%s: %s >>", vuruProgName, message);
    else
        length = snprintf(text, sizeof text, "%s >>", message);
    if (length < 0)
        text[0] = '\0';
    /* The position: the line and, when it fits, the text of the last token read. */
    char report[ReportSize];
    const char *token = vuruLexer.text;
    if (token[0] && strcmp(token, "\n") != 0 && strlen(text) + strlen(token) + 20 < ReportSize)
        length = snprintf(report, sizeof report, "%s line %d near \"%s\"", text, (int)vuruLexer.line, token);
    else
        length = snprintf(report, sizeof report, "%s line %d", text, (int)vuruLexer.line);
    if (length < 0)
        report[0] = '\0';
    EngineContext_Error(vuruParserContext, "%s", report);
}

void VuruParser_ErrorDetail(const char *text)
{
    if (!detailDue || !text || !*text)
        return;
    EngineContext_Info(vuruParserContext, "%12s%s", "", text);
    detailDue = 0;
}

/* ---- Entry points ---- */

int32_t VuruInitialize(EngineContext *context)
{
    /* The query interface resets its cursors here, with or without a context. */
    VuruQuery_ResetCursors();
    if (!context)
        return 8;
    vuruTree.header = NULL;
    vuruTree.boards = NULL;
    vuruTree.components = NULL;
    vuruTree.pinFamilies = NULL;
    return 0;
}

/* Opens a file for reading as text; null and a report when there is no usable path. */
static FILE *openInput(EngineContext *context, const char *path, int report)
{
    if (!path || strcmp(path, "stdin") == 0) {
        if (report)
            EngineContext_Error(context, "Unspecified %s file name", "DSH");
        return NULL;
    }
    FILE *file = fopen(path, "r");
    if (!file && report)
        EngineContext_Error(context, "Unable to open %s file '%s'", "DSH", path);
    return file;
}

/* Reads one token from the start of the bound input; its value is freed. */
static int firstToken(void)
{
    const int token = VuruLexer_NextToken();
    VuruLexer_FreeValue(token, vuruLexer.value);
    vuruLexer.value.text = NULL;
    return token;
}

/* Closes the included files and the main file and unbinds them. */
static void closeInput(FILE *file)
{
    VuruLexer_CloseIncludes();
    VuruLexer_SetInput(vuruParserContext, NULL);
    fclose(file);
}

int32_t VuruParse(EngineContext *context, const char *path)
{
    if (!context)
        return 8;
    FILE *file = openInput(context, path, 1);
    if (!file)
        return 4;
    VuruLexer_SetInput(context, file);
    VuruLexer_Reset();
    VuruParser_Begin(context);
    EngineContext_Debug(context, "Reading file '%s'", path);

    int failed = 0;
    /* An input without a token (or whose first token cannot be read) is not an VURU file. */
    if (firstToken() <= 0) {
        EngineContext_Error(context, "Not an VURU file '%s'", path);
        failed = 1;
    }
    VuruLexer_CloseIncludes();
    rewind(file);
    VuruLexer_Reset();
    if (!failed && VuruParser_Parse() != 0)
        failed = 1;
    syntaxErrors = VuruParser_ErrorCount();
    closeInput(file);
    vuru_clear_current_reference();
    if (failed || syntaxErrors > 0) {
        VuruDestroy(context);
        return 4;
    }
    return 0;
}

int32_t FileIsVuru(EngineContext *context, const char *path)
{
    if (!context)
        return 0;
    FILE *file = openInput(context, path, 0);
    if (!file)
        return 0;
    VuruLexer_SetInput(context, file);
    VuruLexer_Reset();
    VuruParser_Begin(context);
    const int token = firstToken();
    closeInput(file);
    return token == K_VURU ? 1 : 0;
}

VuruTree *VuruGetInfo(void)
{
    return &vuruTree;
}

int32_t VuruGetSyntaxErrors(void)
{
    return syntaxErrors;
}

void VuruSetSyntaxErrors(int32_t count)
{
    syntaxErrors = count;
}

int32_t VuruSetProgName(EngineContext *context, const char *name)
{
    if (!context || !name)
        return 8;
    char *copy = EngineContext_StrDup(context, name);
    if (!copy)
        return 4;
    EngineContext_Free(context, vuruProgName);
    vuruProgName = copy;
    return 0;
}

void VuruDestroy(EngineContext *context)
{
    if (!context)
        return;
    VuruQuery_ResetCursors();
    EngineContext_Free(context, vuruProgName);
    vuruProgName = NULL;
    freeheader(context, vuruTree.header);
    vuruTree.header = NULL;
    vuru_tree_free_lists(context);
    /* With the tree gone the pool is normally empty: its chunks go back to the heap. */
    VuruPool_Trim();
}

/* ---- The same operations under their lower-case names ---- */

int32_t vuru_initialize(EngineContext *context)
{
    return VuruInitialize(context);
}

int32_t vuru_parse(EngineContext *context, const char *path)
{
    return VuruParse(context, path);
}

int32_t file_is_vuru(EngineContext *context, const char *path)
{
    return FileIsVuru(context, path);
}

VuruTree *vuru_get_info(void)
{
    return VuruGetInfo();
}

int32_t vuru_get_syntax_errors(void)
{
    return VuruGetSyntaxErrors();
}

void vuru_set_syntax_errors(int32_t count)
{
    VuruSetSyntaxErrors(count);
}

int32_t vuru_set_prog_name(EngineContext *context, const char *name)
{
    return VuruSetProgName(context, name);
}

void vuru_destroy(EngineContext *context)
{
    VuruDestroy(context);
}
