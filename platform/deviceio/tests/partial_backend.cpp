// A broken back-end: it has no QvDevIo_Control.
#include <cerrno>

extern "C" __attribute__((visibility("default"))) int QvDevIo_Open(const char*, void**)
{
    return EIO;
}

extern "C" __attribute__((visibility("default"))) void QvDevIo_Close(void*)
{
}
