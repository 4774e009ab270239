// Libraries in the place of the BSDL access library: one without readBsdl, one with readBsdl
// and freeBsdl only (every other function is missing).
#include <cstdint>

#define DECOY_EXPORT extern "C" __attribute__((visibility("default")))

DECOY_EXPORT int32_t freeBsdl(void *)
{
    return 7;
}

#ifdef DECOY_WITH_READ
DECOY_EXPORT void *readBsdl(const char *, const char *, int32_t, int32_t, void *)
{
    static int handle;
    return &handle;
}
#endif
