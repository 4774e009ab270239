/* The EDIF scanner: one token per call of eKit_lex, with the construct stack, the line counter and
 * the keyword alias table that the parser reads and fills. */
#ifndef EDIF_SCANNER_H
#define EDIF_SCANNER_H

#include "ediftree.h"
#include "edifpool.h"

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Prepares the next file: line 1, string buffer, construct stack, state NORMAL, the once-only
 * warnings armed again. 0, or 1 after "Out of memory" (the scanner then gives end of input). */
int edif_scanner_start(EngineContext *context);
/* The file the next tokens come from (opened by the caller, who also closes it). */
void edif_scanner_input(FILE *file);
/* Frees the string buffer and the construct stack. */
void edif_scanner_finish(EngineContext *context);

/* The next token kind (0 at end of input or after a fatal error); its value is in edif_token_value:
 * the saved text of an identifier or string, the integer of an integer. */
int eKit_lex(EngineContext *context);
extern EdifWord edif_token_value;
/* The text of the last token ("" at end of input). */
const char *edif_scanner_text(void);
int edif_scanner_line(void);
/* Test seam: on (the default) the tokens of a plain file are read by a direct path beside the
 * scanner's rules, off they are all matched by the rules; the tokens are the same. */
void edif_scanner_direct(int on);
/* Userdata: the parser switches the scanner to its FORM states and back. */
void edif_scanner_form(int on);

/* Construct stack: entry 1 is the outermost open construct. */
int edif_construct_depth(void);
int edif_construct_at(int index);

/* Keyword aliases: the keyword kind of an alias name (without regard to case), or 0. */
int edif_alias_kind(const char *name);
/* Enters a pair; 0, or 1 after the fatal "Out of memory" (the pair is not entered). */
int edif_alias_add(EngineContext *context, const char *name, int kind);
void edif_alias_clear(void);

#ifdef __cplusplus
}
#endif

#endif
