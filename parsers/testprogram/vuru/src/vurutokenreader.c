/* The keyword-file reader of the VURU library (see vurutokenreader.h). */
#include "vurutokenreader.h"

/* Serves as a thin layer over the token-reader core that ties it to an EngineContext. The context
   is stored in the reader as its owner, and the core hands that owner back to this callback when
   memory runs out. */
static void outOfMemory(void *owner)
{
    EngineContext_OutOfMemory((EngineContext *)owner);
}

TokenReader *TokenReader_Create(EngineContext *context, const char *fileName, const char *defaultExtension,
                                int32_t mode, const TokenKeyword *keywords, int32_t keywordCount,
                                const char *delimiters)
{
    /* With no keyword array the count is forced to 0, so a stray count cannot lead to a lookup
       through a null array. */
    return TokenReaderCore_Create(outOfMemory, context, fileName, defaultExtension, mode, NULL, keywords,
                                  keywords ? keywordCount : 0, delimiters);
}

void TokenReader_Destroy(EngineContext *context, TokenReader *reader)
{
    (void)context;
    TokenReaderCore_Destroy(reader);
}

int TokenReader_SetComment(EngineContext *context, TokenReader *reader, const char *start, const char *end,
                           int toEndOfLine)
{
    /* The owner is renewed on this call, so a later report goes to the context passed last, not
       the one used at creation. */
    if (reader)
        reader->owner = context;
    return TokenReaderCore_SetComment(reader, start, end, toEndOfLine);
}

int32_t TokenReader_NextWord(EngineContext *context, TokenReader *reader, char *buffer, int32_t capacity)
{
    if (reader)
        reader->owner = context;
    return TokenReaderCore_Next(reader, buffer, capacity, 0);
}
