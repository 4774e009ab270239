/* Included by a generated ANTLR 3 C lexer in its @lexer::members, after the run time's macros:
 * LA, CONSUME, MATCHC and MATCHRANGE read the input buffer directly while ctx->directInput is
 * set, and call through the input stream otherwise.
 *
 * The grammar declares the flag in @lexer::context (ANTLR3_BOOLEAN directInput;) and sets it
 * before each token, from antlr3DirectInput(INPUT), by installing a wrapper of mTokens as the
 * lexer's mTokens in @lexer::apifuncs. A failed match falls through to the run time's own
 * function, which finds the same character and reports and recovers as it always does. */
#include "antlr3direct.h"

#undef LA
#undef CONSUME
#undef MATCHC
#undef MATCHRANGE

#define LA(n) (ctx->directInput ? antlr3DirectLA(INPUT, (n)) : INPUT->istream->_LA(INPUT->istream, (n)))
#define CONSUME() (ctx->directInput ? antlr3DirectConsume(INPUT) : INPUT->istream->consume(INPUT->istream))
#define MATCHC(c)                                                                                          \
    (ctx->directInput && antlr3DirectLA(INPUT, 1) == (ANTLR3_UCHAR)(c)                                     \
         ? (antlr3DirectConsume(INPUT), LEXSTATE->failed = ANTLR3_FALSE, ANTLR3_TRUE)                     \
         : LEXER->matchc(LEXER, (c)))
#define MATCHRANGE(c1, c2)                                                                                 \
    (ctx->directInput && antlr3DirectLA(INPUT, 1) >= (ANTLR3_UCHAR)(c1) &&                                 \
             antlr3DirectLA(INPUT, 1) <= (ANTLR3_UCHAR)(c2)                                                \
         ? (antlr3DirectConsume(INPUT), LEXSTATE->failed = ANTLR3_FALSE, ANTLR3_TRUE)                     \
         : LEXER->matchRange(LEXER, (c1), (c2)))
