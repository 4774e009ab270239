/*
 * Passes device opens, control requests and closes on to a back-end library through three function
 * pointers. The first open that succeeds in loading the library fixes it for the rest of the
 * process; until then each open tries again. A mutex covers loading and the name and error texts,
 * while requests and closes read the pointers without it, which relies on their caller holding a
 * device from a successful open.
 */
#include <qvplatform/deviceio.h>
#include <qvplatform/deviceio_backend.h>

#include <qvplatform/library.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>

namespace qvp::deviceio {

struct Device {
    void* backendDevice = nullptr;
};

namespace {

struct Backend {
    std::mutex mutex;
    bool loaded = false;
    std::string name;
    std::string error;
    qvp::Library library;
    QvDevIoOpenFunction open = nullptr;
    QvDevIoControlFunction control = nullptr;
    QvDevIoCloseFunction close = nullptr;
};

Backend& backend()
{
    static Backend* b = new Backend; // kept until the process ends: devices may outlive statics
    return *b;
}

std::string configuredName()
{
    const char* name = std::getenv("QV_DEVICEIO_BACKEND");
    return (name && *name) ? std::string(name) : std::string("qvdevdrv");
}

// Loads the back-end when it is not loaded yet; a failed load is tried again at the next open.
bool ensureLoaded(Backend& b)
{
    if (b.loaded)
        return true;
    // The environment is read again at each attempt, so a changed variable counts until a load
    // succeeds.
    b.name = configuredName();
    if (!b.library.load(b.name)) {
        b.error = b.library.errorText();
        return false;
    }
    b.open = b.library.resolveFunction<QvDevIoOpenFunction>("QvDevIo_Open");
    b.control = b.library.resolveFunction<QvDevIoControlFunction>("QvDevIo_Control");
    b.close = b.library.resolveFunction<QvDevIoCloseFunction>("QvDevIo_Close");
    // All three entry points or none: a partial library is unloaded and its pointers cleared, and
    // loaded stays false.
    if (!b.open || !b.control || !b.close) {
        b.error = b.library.errorText();
        b.library.unload();
        b.open = nullptr;
        b.control = nullptr;
        b.close = nullptr;
        return false;
    }
    b.error.clear();
    b.loaded = true;
    return true;
}

} // namespace

int openDevice(std::string_view name, Device** device)
{
    if (!device)
        return EINVAL;
    *device = nullptr;
    Backend& b = backend();
    QvDevIoOpenFunction open = nullptr;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        if (!ensureLoaded(b))
            return ENOENT;
        // Copied under the lock but called after it is released, so a slow open in the driver does
        // not hold up other callers.
        open = b.open;
    }
    // Allocated before the back-end opens anything, so running out of memory here leaves no
    // back-end device to close.
    auto* d = new (std::nothrow) Device;
    if (!d)
        return ENOMEM;
    const std::string text(name);
    const int rc = open(text.c_str(), &d->backendDevice);
    // A back-end that reports success but gives no device counts as a failure, ENODEV.
    if (rc != 0 || !d->backendDevice) {
        delete d;
        return rc != 0 ? rc : ENODEV;
    }
    *device = d;
    return 0;
}

bool control(Device* device, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
             std::uint32_t outSize, std::uint32_t* returned)
{
    if (returned)
        *returned = 0;
    if (!device || (!in && inSize) || (!out && outSize))
        return false;
    std::uint32_t got = 0;
    // The back-end is loaded for good once a device is open.
    const int rc = backend().control(device->backendDevice, code, in, inSize, out, outSize, &got);
    // The count is capped at the caller's buffer: a back-end claiming 104 bytes for a 4-byte
    // buffer is reported as 4.
    if (returned)
        *returned = got > outSize ? outSize : got;
    return rc == 0;
}

void closeDevice(Device* device)
{
    if (!device)
        return;
    backend().close(device->backendDevice);
    delete device;
}

std::string backendName()
{
    Backend& b = backend();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Before a load this is the name the next open would try; afterwards later changes to the
    // environment no longer show.
    return b.loaded ? b.name : configuredName();
}

std::string backendError()
{
    Backend& b = backend();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.error;
}

} // namespace qvp::deviceio
