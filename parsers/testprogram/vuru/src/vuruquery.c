/* VURU query interface: cursors over the checked parse tree. */
#include "vurucheck.h"
#include "vurutree.h"

#include <string.h>

/* The current component and the item cursors within it. */
static VuruComponent *currentComponent;
static int32_t componentIndex;

void VuruQuery_ResetCursors(void)
{
    currentComponent = NULL;
    componentIndex = 0;
}
