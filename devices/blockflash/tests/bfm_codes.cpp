// A bad-block handler for tests that answers the codes it is told through the environment:
// BFM_CODE_<FUNCTION> (START, INIT, GETBADBLOCKS, UPDATE, STOP, MARK). Every block is a data block
// holding the logical block of its own number. With BFM_ASK_SETTING set, BFM_GetBadBlocks returns
// what the engine's getSetting service answers.
#include <grestil/grestil.h>

#include <cstdlib>

#define BFM_API extern "C" __attribute__((visibility("default")))

namespace {

int32_t told(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : 0;
}

void identity(FlashParameters* p, BlockStatusEntry* table)
{
    for (int32_t b = 0; b < p->blocks; ++b)
        table[b] = BlockStatusEntry{b, BlockStatus_Data};
}

} // namespace

BFM_API int32_t BFM_Start(HandlerTarget*, FlashParameters*, BlockStatusEntry*)
{
    return told("BFM_CODE_START");
}

BFM_API int32_t BFM_InitFlash(HandlerTarget*, FlashParameters* p, BlockStatusEntry* table)
{
    identity(p, table);
    return told("BFM_CODE_INIT");
}

BFM_API int32_t BFM_GetBadBlocks(HandlerTarget* t, FlashParameters* p, BlockStatusEntry* table)
{
    identity(p, table);
    if (std::getenv("BFM_ASK_SETTING")) {
        char value[16];
        return t->getSetting(t->serviceContext, "BadBlockHandler", "Anything", "", value, sizeof value);
    }
    return told("BFM_CODE_GETBADBLOCKS");
}

BFM_API int32_t BFM_MarkBlockBad(HandlerTarget*, FlashParameters*, BlockStatusEntry*)
{
    return told("BFM_CODE_MARK");
}

BFM_API int32_t BFM_UpdateFlash(HandlerTarget*, FlashParameters*, BlockStatusEntry*)
{
    static int calls = 0;
    // BFM_CODE_UPDATE=n: the first n calls answer 1 (a block went bad), then 0.
    return ++calls <= told("BFM_CODE_UPDATE") ? 1 : 0;
}

BFM_API int32_t BFM_Stop(HandlerTarget*, FlashParameters*, BlockStatusEntry*)
{
    return told("BFM_CODE_STOP");
}
