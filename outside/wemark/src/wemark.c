/* The two text functions of the helper library. */
#include <wemark/wemark.h>

#include <string.h>

/* Text helpers that accept null pointers and neither copy nor change their input. */
__attribute__((visibility("default"))) int IsEmptyStr(const char *text)
{
    return text == NULL || *text == '\0';
}

__attribute__((visibility("default"))) char *strrpbrk(const char *text, const char *set)
{
    if (text == NULL || set == NULL)
        return NULL;
    const char *last = NULL;
    /* Stops before the final NUL, which strchr would find in every set. */
    for (const char *p = text; *p; ++p)
        if (strchr(set, *p) != NULL)
            last = p;
    return (char *)last;
}
