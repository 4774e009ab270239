// A token stream for generated ANTLR 3 C parsers that holds a window of tokens (antlr3window.cpp).
#pragma once

#include <antlr3.h>

// The run time's common token stream over the lexer behind source, changed to pull tokens from
// the lexer as the parser looks ahead and to drop them once consumed. For parsers that look a
// fixed number of tokens ahead (no backtracking) and read a token's text right after matching
// it. Freed with its free function, before the lexer. Null when memory runs out.
pANTLR3_COMMON_TOKEN_STREAM antlr3WindowTokenStreamNew(ANTLR3_UINT32 hint, pANTLR3_TOKEN_SOURCE source);

// Reads the rest of the input through the lexer, dropping every token, so that the lexer reports
// the errors of the whole file as it does when a common token stream reads all of it first.
// Nothing for any other stream.
void antlr3WindowDrain(pANTLR3_COMMON_TOKEN_STREAM stream);
