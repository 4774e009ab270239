// A library built beside the test programs with its own copy of the platform layer, as a library
// that writes its output through a temporary (the instrument library's result memory) has: it makes
// a temporary and registers names with its copy's stop clean-up, which reach the program's.
#include <qvplatform/stopcleanup.h>
#include <qvplatform/writefile.h>

#include <cstring>

// Makes a temporary beside `target` and leaves it open; the temporary's name goes into `path`.
extern "C" __attribute__((visibility("default"))) int qvp_test_open_temporary(const char* target, char* path, int size)
{
    auto* temporary = new qvp::TemporaryBeside(target); // open until the process ends
    if (!temporary->ok() || temporary->path().size() >= static_cast<std::size_t>(size))
        return 0;
    std::memcpy(path, temporary->path().c_str(), temporary->path().size() + 1);
    return 1;
}

extern "C" __attribute__((visibility("default"))) int qvp_test_remove_when_stopped(const char* path)
{
    return qvp::removeWhenStopped(path);
}

extern "C" __attribute__((visibility("default"))) void qvp_test_keep_when_stopped(int slot)
{
    qvp::keepWhenStopped(slot);
}
