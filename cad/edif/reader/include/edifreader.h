/* The EDIF reader: reading a file into the typed tree, the name check, and the accessors through
 * which the interpretation walks the tree. */
#ifndef EDIF_READER_H
#define EDIF_READER_H

#include "edifmessage.h"
#include "edifpool.h"
#include "ediftree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of a read and of a parse. */
enum { EDIF_READ_ABANDONED = 1, EDIF_READ_STACK_EXHAUSTED = 2 };

/* Reads one file into the tree under the root: 1000, 1001, 1 or 2; errors and warnings receive the
 * reader's totals. checkNames turns the name check on. */
int read_edif_netlist(EngineContext *context, const char *path, int checkNames, int *errors, int *warnings);
/* Empties the alias table and the name scopes and frees the tree pool (and the root's list). */
void edif_reset_names(EngineContext *context);
/* Parses the file the scanner reads (the reader entry prepares both). */
int edif_parse(EngineContext *context);
/* Enters an alias of a keyword; the reference names the keyword. */
void edif_add_keyword_alias(EngineContext *context, const char *alias, const char *keyword);
/* The parser's syntax-error message. */
void edif_syntax_error(EngineContext *context, int lookahead);

/* Name check. A name record: its kind (a token kind), line, name, parent, and 40 buckets of the
 * records defined in it. */
typedef struct EdifName EdifName;
int edif_define_name(EngineContext *context, int kind, const char *name, EdifName *parent);
EdifName *edif_resolve_name(EngineContext *context, int kind, const char *name, EdifName *scope);
EdifName *edif_find_name(EngineContext *context, int kind, const char *name, int length, EdifName *scope);

/* Fetch by type: the first element from node on whose item type is type; type -4 gives the last
 * element (the first item of the file). */
EIS_cell_SEQ *fetch_cell_SEQ(EngineContext *context, EIS_cell_SEQ *node, int type);
EIS_edif_SEQ *fetch_edif_SEQ(EngineContext *context, EIS_edif_SEQ *node, int type);
EIS_interface_SEQ *fetch_interface_SEQ(EngineContext *context, EIS_interface_SEQ *node, int type);
EIS_library_SEQ *fetch_library_SEQ(EngineContext *context, EIS_library_SEQ *node, int type);
EIS_status_SEQ *fetch_status_SEQ(EngineContext *context, EIS_status_SEQ *node, int type);
EIS_view_SEQ *fetch_view_SEQ(EngineContext *context, EIS_view_SEQ *node, int type);
EIS_written_SEQ *fetch_written_SEQ(EngineContext *context, EIS_written_SEQ *node, int type);

/* Fetch by name (names compare without regard to case; the later item of a name is found). */
EIS_library *fetch_library_from_edif_SEQ(EngineContext *context, EIS_edif_SEQ *list, const char *name);
EIS_cell *fetch_cell_from_library_SEQ(EngineContext *context, EIS_library_SEQ *list, const char *name);
EIS_view *fetch_view_from_cell_SEQ(EngineContext *context, EIS_cell_SEQ *list, const char *name);
void *fetch_port_from_interface_SEQ(EngineContext *context, EIS_interface_SEQ *list, const char *name);
EIS_library *find_library_in_edif_SEQ(EngineContext *context, EIS_edif_SEQ *list, const char *name);
EIS_cell *find_cell_in_library_SEQ(EngineContext *context, EIS_library_SEQ *list, const char *name);
EIS_view *find_view_in_cell_SEQ(EngineContext *context, EIS_cell_SEQ *list, const char *name);
/* Equal length and equal characters without regard to case; an absent text equals nothing. */
int edif_same_name(const char *first, const char *second);

/* Retrieve one field. */
int retrieve_cell_SEQ_utype(EngineContext *context, EIS_cell_SEQ *node);
int retrieve_edif_SEQ_utype(EngineContext *context, EIS_edif_SEQ *node);
int retrieve_interface_SEQ_utype(EngineContext *context, EIS_interface_SEQ *node);
int retrieve_status_SEQ_utype(EngineContext *context, EIS_status_SEQ *node);
int retrieve_view_SEQ_utype(EngineContext *context, EIS_view_SEQ *node);
int retrieve_written_SEQ_utype(EngineContext *context, EIS_written_SEQ *node);
void *retrieve_cell_SEQ_uval(EngineContext *context, EIS_cell_SEQ *node, int type);
void *retrieve_edif_SEQ_uval(EngineContext *context, EIS_edif_SEQ *node, int type);
void *retrieve_interface_SEQ_uval(EngineContext *context, EIS_interface_SEQ *node, int type);
void *retrieve_library_SEQ_uval(EngineContext *context, EIS_library_SEQ *node, int type);
EIS_cell_SEQ *retrieve_cell_SEQ_cell_SEQ(EngineContext *context, EIS_cell_SEQ *node);
EIS_edif_SEQ *retrieve_edif_SEQ_edif_SEQ(EngineContext *context, EIS_edif_SEQ *node);
EIS_interface_SEQ *retrieve_interface_SEQ_interface_SEQ(EngineContext *context, EIS_interface_SEQ *node);
EIS_status_SEQ *retrieve_status_SEQ_status_SEQ(EngineContext *context, EIS_status_SEQ *node);
EIS_view_SEQ *retrieve_view_SEQ_view_SEQ(EngineContext *context, EIS_view_SEQ *node);
EIS_written_SEQ *retrieve_written_SEQ_written_SEQ(EngineContext *context, EIS_written_SEQ *node);
EIS_libraryNameDef *retrieve_library_libraryNameDef(EngineContext *context, EIS_library *library);
EIS_nameDef *retrieve_libraryNameDef_nameDef(EngineContext *context, EIS_libraryNameDef *def);
EIS_viewNameDef *retrieve_view_viewNameDef(EngineContext *context, EIS_view *view);
EIS_nameDef *retrieve_viewNameDef_nameDef(EngineContext *context, EIS_viewNameDef *def);
EIS_portNameDef *retrieve_port_portNameDef(EngineContext *context, EIS_port *port);
void *retrieve_portNameDef_uval(EngineContext *context, EIS_portNameDef *def, int type);
EIS_instanceNameDef *retrieve_page_instanceNameDef(EngineContext *context, EIS_page *page);
const char *retrieve_name_TV_identifier(EngineContext *context, EIS_name *name);
void retrieve_interface(EngineContext *context, EIS_interface *interface, EIS_interface_SEQ **result);

#ifdef __cplusplus
}
#endif

#endif
