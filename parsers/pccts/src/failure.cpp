// The PCCTS headers expect the token type enumeration to be declared before them; this file
// serves every grammar and so knows none of their tokens.
enum ANTLRTokenType { TER_HATES_CPP = 0, ITS_UTTER_GARBAGE, WITH_SOME_GOOD_IDEAS = 9999 };

#include "qvpccts/failure.h"

#include "AToken.h"
#include "AParser.h"

namespace qvpccts {

bool recordFailure(ANTLRParser &parser, int k, va_list arguments)
{
    constexpr int kMaxLookahead = 20;
    if (k < 1 || k > kMaxLookahead)
        return false;
    SetWordType *sets[kMaxLookahead];
    for (int i = 0; i < k; ++i)
        sets[i] = va_arg(arguments, SetWordType *);
    SetWordType **missSet = va_arg(arguments, SetWordType **);
    ANTLRChar **missText = va_arg(arguments, ANTLRChar **);
    _ANTLRTokenPtr *badToken = va_arg(arguments, _ANTLRTokenPtr *);
    ANTLRChar **badText = va_arg(arguments, ANTLRChar **);
    int *errorDepth = va_arg(arguments, int *);

    auto inSet = [](int type, const SetWordType *set) {
        return (set[type / 8] & (1u << (type % 8))) != 0;
    };
    int i = 1;
    while (i <= k && inSet(int(parser.LT(i)->getType()), sets[i - 1]))
        ++i;
    if (i > k) {
        // Each token fits its position, but the sequence matches no alternative.
        *missSet = nullptr;
        *errorDepth = k;
        i = 1;
    } else {
        *missSet = sets[i - 1];
        *errorDepth = i == 1 ? 1 : k;
    }
    *badToken = parser.LT(i);
    *missText = (*badToken)->getText();
    *badText = (*badToken)->getText();
    return true;
}

} // namespace qvpccts
