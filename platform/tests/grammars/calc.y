/* A tiny byacc grammar that proves the build helper: sums of numbers. */
%{
#include "calc_support.h"
%}
%token NUM
%%
input : sum { calcResult = $1; } ;
sum : sum '+' NUM { $$ = $1 + $3; }
    | NUM { $$ = $1; }
    ;
%%
