// A test back-end: device "echo0" copies its input to its output for code 1, refuses code 2 and
// claims more output than there is room for with code 3; device "busy0" is always open elsewhere.
#include <qvplatform/deviceio_backend.h>

#include <cerrno>
#include <cstring>

namespace {
int g_open = 0;
}

extern "C" __attribute__((visibility("default"))) int QvDevIo_Open(const char* name, void** device)
{
    if (std::strcmp(name, "busy0") == 0)
        return EBUSY;
    if (std::strcmp(name, "echo0") != 0)
        return ENOENT;
    if (g_open)
        return EBUSY;
    g_open = 1;
    *device = &g_open;
    return 0;
}

extern "C" __attribute__((visibility("default"))) int QvDevIo_Control(void*, uint32_t code, const void* in,
                                                                      uint32_t inSize, void* out, uint32_t outSize,
                                                                      uint32_t* returned)
{
    *returned = 0;
    switch (code) {
    case 1: {
        const uint32_t n = inSize < outSize ? inSize : outSize;
        if (n)
            std::memcpy(out, in, n);
        *returned = n;
        return 0;
    }
    case 3:
        *returned = outSize + 100;
        return 0;
    default:
        return EIO;
    }
}

extern "C" __attribute__((visibility("default"))) void QvDevIo_Close(void*)
{
    g_open = 0;
}
