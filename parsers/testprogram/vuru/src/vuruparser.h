/* VURU parser: the state shared by the grammar (vuru.y) and the entry points (vurureader.c). */
#ifndef QV_VURUPARSER_H
#define QV_VURUPARSER_H

#include "vurutree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The context of the current parse: reports and allocations of the lexer, parser and builders. */
extern EngineContext *vuruParserContext;
/* The family block being filled (its node exists once its name is read), or null. */
extern VuruGlobalFamily *vuruCurrentGlobalFamily;
extern VuruPinFamily *vuruCurrentPinFamily;
/* The program name that begins syntax-error reports (a context copy), or null. */
extern char *vuruProgName;

/* Binds the context; clears the syntax-error count, the detail flag, the family being filled and
 * the current reference. */
void VuruParser_Begin(EngineContext *context);
/* Runs the grammar over the lexer's input: 0 when the input was accepted, 1 when the parse stopped
 * (a syntax error, a failed builder or a stack that cannot grow). */
int VuruParser_Parse(void);
int VuruParser_ErrorCount(void);
/* Reports a syntax error with the position of the last token read (an empty message reports
 * nothing) and sets the detail flag. */
void VuruParser_SyntaxError(const char *message);
/* Sends the detail line of the syntax error just reported (once). */
void VuruParser_ErrorDetail(const char *text);

#ifdef __cplusplus
}
#endif

#endif
