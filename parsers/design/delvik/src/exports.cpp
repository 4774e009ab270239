// The factories of the delvik library: its only exports.
#include "delvik/delvik.h"
#include "delvikobjects.h"

#include <new>

namespace {

// Gives null for either failure: nothrow new covers exhausted memory for the object itself, and
// the catch keeps an exception from its constructor from leaving the extern "C" factories.
template <class Object>
Object *create() noexcept
{
    try {
        return new (std::nothrow) Object;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

extern "C" {

QViNifParser *CreateQVNifParser(void)
{
    return create<QVNifParser>();
}

QViDifParser *CreateQVDifParser(void)
{
    return create<QVDifParser>();
}

QViBilParser *CreateQVBilParser(void)
{
    return create<QVBilParser>();
}

QViMifParser *CreateQVMifParser(void)
{
    return create<QVMifParser>();
}

}
