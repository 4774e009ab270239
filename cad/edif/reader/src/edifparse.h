/* What the generated parser's actions call: the parser's own checks (tparbis.c) and the name
 * check (tnames.c). Private to the reader. */
#ifndef EDIF_PARSE_H
#define EDIF_PARSE_H

#include "edifmessage.h"
#include "edifreader.h"
#include "edifscanner.h"

#include <stdint.h>

extern EngineContext *edif_parse_context;
extern int edif_result;
extern int edif_item_type;

int edif_yyparse(void);
int edif_yylex(void);
void edif_yyerror(const char *message);

/* Item lists: the at-most-once flags of the construct type are kept by the start marker and given
 * back at the end; constructs that own a name scope open and close it there. */
intptr_t edif_start_items(EngineContext *context, int type);
void edif_end_items(EngineContext *context, int type, intptr_t saved);
void edif_once(EngineContext *context, int type, int index, const char *item, const char *construct);

int edif_check_version(EngineContext *context, intptr_t a, intptr_t b, intptr_t c);
int edif_check_level(EngineContext *context, intptr_t level);
int edif_check_keyword_level(EngineContext *context, intptr_t level);
void edif_keyword_alias(EngineContext *context, const char *name, const EIS_keywordNameRef *reference);
void edif_check_keyword_reference(EngineContext *context, const char *name);
void edif_check_duplicate(EngineContext *context, int listType, int itemType, const void *item, const void *list);
void *edif_box(EngineContext *context, int32_t value);
int edif_store_root(EngineContext *context, EIS_edif *edif);

/* Reference records shared within a parse (tshare.c): the nameRef of an identifier, shared with the
 * recent references of the same text; the name reference form record of the choice shape (holder 0)
 * or the holder shape (holder 1) made around the nameRef just made or found, NULL until
 * edif_share_form records it. edif_share_reset forgets them all (at the start and end of a parse and
 * whenever the pool is freed). */
EIS_nameRef *edif_shared_nameRef(EngineContext *context, char *text);
void *edif_shared_form(const void *nameRef, int holder);
void edif_share_form(const void *nameRef, int holder, void *form);
void edif_share_reset(EngineContext *context);

/* Name check (active only while a read asks for it). */
void edif_names_enable(int on);
void edif_reset_scopes(EngineContext *context);
void edif_remember_definition(const void *nameDef);
void edif_remember_reference(const void *nameRef);
void edif_define(EngineContext *context, int kind);
void edif_reference(int kind);
void edif_resolve_plain(EngineContext *context, int kind);
void edif_resolve_qualified(EngineContext *context, int type, const void *record);
void edif_define_instance(EngineContext *context, const void *instanceChoice);
void edif_scope_open(EngineContext *context);
void edif_scope_close(void);
void edif_anonymous_open(EngineContext *context, int kind);
void edif_anonymous_close(EngineContext *context);
void edif_net_instance_open(EngineContext *context);
void edif_net_instance_close(EngineContext *context);
int edif_opens_scope(int type);

#endif
