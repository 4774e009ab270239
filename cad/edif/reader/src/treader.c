/* The reader's entry: resets the reader, opens the file, parses it and hands back the result with
 * the totals of errors and warnings. */
#include "edifparse.h"

#include <stdio.h>

void edif_reset_names(EngineContext *context)
{
    edif_alias_clear();
    edif_reset_scopes(context);
    edif_free_all(context); /* also empties the root's list */
}

int read_edif_netlist(EngineContext *context, const char *path, int checkNames, int *errors, int *warnings)
{
    edif_names_enable(checkNames != 0);
    edif_reset_totals();
    if (errors)
        *errors = 0;
    if (warnings)
        *warnings = 0;
    edif_scanner_input(NULL);
    edif_scanner_start(context);
    edif_reset_names(context);
    if (!path) {
        edif_message(context, EDIF_SEVERITY_ERROR, "Unspecified EDIF netlist file name", 0, EDIF_KIND_MAIN);
        if (errors)
            *errors = 1;
        return EDIF_READ_ABANDONED;
    }
    FILE *file = fopen(path, "rb"); /* CR LF is read as LF by the scanner */
    if (!file) {
        edif_messagef(context, EDIF_SEVERITY_ERROR, 0, EDIF_KIND_MAIN, "Unable to open EDIF netlist file '%s'", path);
        if (errors)
            *errors = 1;
        return EDIF_READ_ABANDONED;
    }
    edif_messagef(context, EDIF_SEVERITY_DEBUG, 0, EDIF_KIND_MAIN, "Reading EDIF netlist file '%s'", path);
    edif_scanner_input(file);
    const int result = edif_parse(context);
    edif_scanner_finish(context);
    edif_scanner_input(NULL);
    fclose(file);
    if (errors)
        *errors = edif_error_total();
    if (warnings)
        *warnings = edif_warning_total();
    if (result == EDIF_READ_ABANDONED)
        edif_reset_names(context);
    return result;
}
