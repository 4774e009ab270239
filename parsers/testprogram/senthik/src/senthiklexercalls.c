/* The generated SENTHIK lexer compiled a second time, reading its input through the input
   stream's functions: the lexer's token rule runs this copy for an input that is not the run
   time's plain 8-bit stream (see the lexer members in senthik.g). */
#define SENTHIK_LEXER_THROUGH_CALLS
#include "senthikLexer.c"
