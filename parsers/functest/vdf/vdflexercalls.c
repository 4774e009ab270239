/* The generated VDF lexer compiled a second time, reading its input through the input stream's
   functions: the lexer's token rule runs this copy for an input that is not the run time's plain
   8-bit stream (see the lexer members in Vdf.g). */
#define VDF_LEXER_THROUGH_CALLS
#include "VdfLexer.c"
