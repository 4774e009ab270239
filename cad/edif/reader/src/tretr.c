/* Retrieve an interface's item list. */
#include "edifreader.h"

/* Hands the head of an interface's item list to result; a null interface is reported as fatal and
   leaves result unwritten. */
void retrieve_interface(EngineContext *context, EIS_interface *interface, EIS_interface_SEQ **result)
{
    if (!interface) {
        edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_NULL_POINTER_SPECIFIED);
        return;
    }
    if (result)
        *result = interface->interface_SEQ;
}
