/* The reader's error codes with their names, and the delivery of messages by severity. */
#include "edifpool.h"

#include <stdio.h>

/* Turns an error code into its name and hands the text to the engine call that fits its severity.
   edif_report_error builds the message with convert_error_code and delivers it through
   convert_severity_code, and both of these call back into edif_report_error when given a value
   they do not know. The call back uses a listed code and a handled severity, so it ends after one
   round. */
typedef struct ErrorName {
    int code;
    const char *name;
} ErrorName;

/* The rows for EDIF_ILLEGAL_ERROR_CODE and EDIF_ILLEGAL_SEVERITY_CODE must stay: without the
   first, an unknown code would recurse without end. */
static const ErrorName kErrorNames[] = {
    {EDIF_EISROOT_ALREADY_ALLOCATED, "EDIF_EISROOT_ALREADY_ALLOCATED"},
    {EDIF_NULL_POINTER_SPECIFIED, "EDIF_NULL_POINTER_SPECIFIED"},
    {EDIF_EISROOT_NOT_ALLOCATED, "EDIF_EISROOT_NOT_ALLOCATED"},
    {EDIF_CELL_NOT_FOUND, "EDIF_CELL_NOT_FOUND"},
    {EDIF_LIBRARY_NOT_FOUND, "EDIF_LIBRARY_NOT_FOUND"},
    {EDIF_VIEW_NOT_FOUND, "EDIF_VIEW_NOT_FOUND"},
    {EDIF_INSTANCE_NOT_FOUND, "EDIF_INSTANCE_NOT_FOUND"},
    {EDIF_EDIF_NOT_FOUND, "EDIF_EDIF_NOT_FOUND"},
    {EDIF_STRING_OVERFLOW, "EDIF_STRING_OVERFLOW"},
    {EDIF_SUBSTRING_NOT_FOUND, "EDIF_SUBSTRING_NOT_FOUND"},
    {EDIF_EXTERNAL_NOT_FOUND, "EDIF_EXTERNAL_NOT_FOUND"},
    {EDIF_NO_ERROR, "EDIF_NO_ERROR"},
    {EDIF_STORE_FAILED, "EDIF_STORE_FAILED"},
    {EDIF_CANNOT_ALLOCATE, "EDIF_CANNOT_ALLOCATE"},
    {EDIF_PROPERTY_NOT_FOUND, "EDIF_PROPERTY_NOT_FOUND"},
    {EDIF_DESIGN_NOT_FOUND, "EDIF_DESIGN_NOT_FOUND"},
    {EDIF_NET_NOT_FOUND, "EDIF_NET_NOT_FOUND"},
    {EDIF_ILLEGAL_ERROR_CODE, "EDIF_ILLEGAL_ERROR_CODE"},
    {EDIF_ILLEGAL_SEVERITY_CODE, "EDIF_ILLEGAL_SEVERITY_CODE"},
    {EDIF_PORT_NOT_FOUND, "EDIF_PORT_NOT_FOUND"},
    {EDIF_CONSTRUCT_SKIPPED, "EDIF_CONSTRUCT_SKIPPED"},
};

const char *convert_error_code(EngineContext *context, int code)
{
    for (size_t i = 0; i < sizeof kErrorNames / sizeof kErrorNames[0]; ++i)
        if (kErrorNames[i].code == code)
            return kErrorNames[i].name;
    /* An unlisted code sent as a warning gives two messages: this fatal one first, then the
       warning "Internal error " with no name after it. */
    edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_ILLEGAL_ERROR_CODE);
    return "";
}

void edif_report_error(EngineContext *context, int severity, int code)
{
    char message[1024];
    snprintf(message, sizeof message, "Internal error %s", convert_error_code(context, code));
    convert_severity_code(context, severity, message);
}

/* Returns 1 when the message went out under its own severity. For an unknown severity the message
   text is dropped, a fatal report takes its place and the result is 0. */
int convert_severity_code(EngineContext *context, int severity, const char *message)
{
    /* The text goes through "%s": a percent sign taken from the input is not a directive. */
    switch (severity) {
    case EDIF_SEVERITY_FATAL:
    case EDIF_SEVERITY_ERROR:
        EngineContext_Error(context, "%s", message);
        return 1;
    case EDIF_SEVERITY_WARNING:
        EngineContext_Warning(context, "%s", message);
        return 1;
    case EDIF_SEVERITY_DEBUG:
        EngineContext_Debug(context, "%s", message);
        return 1;
    case EDIF_SEVERITY_INFO:
        EngineContext_Info(context, "%s", message);
        return 1;
    default:
        edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_ILLEGAL_SEVERITY_CODE);
        return 0;
    }
}
