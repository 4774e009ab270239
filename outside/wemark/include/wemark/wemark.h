/* wemark: two text functions of an outside helper library. */
#ifndef WEMARK_WEMARK_H
#define WEMARK_WEMARK_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 for a null pointer and for an empty text, else 0. */
int IsEmptyStr(const char *text);
/* The last character of text that belongs to set, or null when none does (or either is null). */
char *strrpbrk(const char *text, const char *set);

#ifdef __cplusplus
}
#endif

#endif
