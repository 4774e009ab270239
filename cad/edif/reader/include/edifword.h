/* The word of the EDIF reader's typed tree: every field of a tree record is one pointer-sized word
 * holding a reference (to another record or to a text in the tree pool, or NULL) or an int32. */
#ifndef EDIF_WORD_H
#define EDIF_WORD_H

#include "enginecontext.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef union EdifWord {
    void *ref;
    char *text;
    intptr_t value;
} EdifWord;

/* The shape of every choice record and typed optional holder: the type code of what uval holds. */
typedef struct EdifChoice {
    intptr_t utype;
    EdifWord uval;
} EdifChoice;

#ifdef __cplusplus
}
#endif

#endif
