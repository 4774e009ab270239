// Small helpers of the ADP and ADX C layer.
#ifndef VENDREL_ADPFILESUPPORT_H
#define VENDREL_ADPFILESUPPORT_H

#include <cstdlib>
#include <memory>

// A text from ReaderBase_StrDup, freed unless released.
struct AdpTextFree
{
    void operator()(char *text) const { std::free(text); }
};
using AdpText = std::unique_ptr<char, AdpTextFree>;

#endif
