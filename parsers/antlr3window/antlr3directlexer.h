/* Included by a generated ANTLR 3 C lexer in its @lexer::members, after the run time's macros:
 * LA, CONSUME, MATCHC and MATCHRANGE read the input buffer directly, for an input that
 * antlr3DirectInput accepts.
 *
 * The grammar's lexer is then compiled a second time without this header, reading through the
 * input stream's functions, and the lexer's token rule takes the copy that fits the input before
 * each token (installed in @lexer::apifuncs as the lexer's mTokens). A failed match falls through
 * to the run time's own function, which finds the same character and reports and recovers as it
 * always does. */
#include "antlr3direct.h"

#undef LA
#undef CONSUME
#undef MATCHC
#undef MATCHRANGE

#define LA(n) antlr3DirectLA(INPUT, (n))
#define CONSUME() antlr3DirectConsume(INPUT)
#define MATCHC(c)                                                                                          \
    (antlr3DirectLA(INPUT, 1) == (ANTLR3_UCHAR)(c)                                                         \
         ? (antlr3DirectConsume(INPUT), LEXSTATE->failed = ANTLR3_FALSE, ANTLR3_TRUE)                     \
         : LEXER->matchc(LEXER, (c)))
#define MATCHRANGE(c1, c2)                                                                                 \
    (antlr3DirectLA(INPUT, 1) >= (ANTLR3_UCHAR)(c1) && antlr3DirectLA(INPUT, 1) <= (ANTLR3_UCHAR)(c2)      \
         ? (antlr3DirectConsume(INPUT), LEXSTATE->failed = ANTLR3_FALSE, ANTLR3_TRUE)                     \
         : LEXER->matchRange(LEXER, (c1), (c2)))
