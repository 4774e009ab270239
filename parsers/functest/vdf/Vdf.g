// VDF files: configurations and the variables of a functional test with their boundary-scan cells.
grammar Vdf;

options {
    language = C;
    tokenVocab = Vdf; // fixes the token type numbers (Vdf.tokens)
}

@parser::header {
#include "vdfactions.h"
}

@parser::context {
void *model; // the VdfData the start rule fills
void *texts; // the word texts handed to the actions (vdfTokenText); null: the run time's texts
}

@lexer::header {
#include <string.h>
#ifdef VDF_LEXER_THROUGH_CALLS
// The second compilation of this lexer (vdflexercalls.c): its constructors are not used.
#define VdfLexerNew calls_VdfLexerNew
#define VdfLexerNewSSD calls_VdfLexerNewSSD
#endif
}

@lexer::apifuncs {
#ifndef VDF_LEXER_THROUGH_CALLS
    ctx->pLexer->mTokens = vdfTokens;
#endif
}

@lexer::members {
#ifdef VDF_LEXER_THROUGH_CALLS
// The token rule reading through the input stream's functions.
void vdfTokensThroughCalls(void *lexer)
{
    mTokens((pVdfLexer)lexer);
}
#else
#include <antlr3directlexer.h>
void vdfTokensThroughCalls(void *lexer);

// The lexer's token rule: this compilation, reading the input buffer directly, when the input is
// the run time's plain 8-bit stream; the other one otherwise.
static void vdfTokens(void *lexer)
{
    pVdfLexer ctx = (pVdfLexer)lexer;
    if (antlr3DirectInput(INPUT))
        mTokens(ctx);
    else
        vdfTokensThroughCalls(ctx);
}
#endif

// The token type of the word of length bytes at text (read as a C string: up to a NUL): a
// keyword's own type when the word is a keyword. The word is not copied.
static ANTLR3_UINT32 vdfKeywordType(const char *text, size_t length, ANTLR3_UINT32 wordType)
{
    static const struct { const char *text; ANTLR3_UINT32 type; } keywords[] = {
        {"CONFIGURATION_LIST", CONFIGURATION_LIST}, {"VARIABLE_LIST", VARIABLE_LIST},
        {"END_CONFIGURATION_LIST", END_CONFIGURATION_LIST}, {"VARIABLE", VARIABLE},
        {"PARVARIABLE", PARVARIABLE}, {"PIOVARIABLE", PIOVARIABLE}, {"CONFIGS", CONFIGS},
        {"END_VARIABLE", END_VARIABLE}, {"END_VARIABLE_LIST", END_VARIABLE_LIST},
    };
    if (length < 7) // shorter than every keyword (a NUL only shortens a word)
        return wordType;
    const size_t n = strnlen(text, length);
    for (size_t i = 0; i < sizeof keywords / sizeof keywords[0]; ++i)
        if (strlen(keywords[i].text) == n && memcmp(text, keywords[i].text, n) == 0)
            return keywords[i].type;
    return wordType;
}
}

// ---- parser ----

vdfFile[void *target]
@init { ctx->model = $target; }
    : CONFIGURATION_LIST configurationList VARIABLE_LIST variableList
    ;

configurationList
    : (SEMICOL | ANYWORD)* END_CONFIGURATION_LIST
    ;

variableList
    : variable* END_VARIABLE_LIST
    ;

variable
    : kind=variableKind name=variableName { vdfAddVariable(ctx->model, $name.value, $kind.kind); }
      CONFIGS (config=getANYWORD { vdfAppendConfig(ctx->model, $config.value); })+ SEMICOL
      cellEntry+
      END_VARIABLE { vdfMoveNewVariable(ctx->model); }
    ;

variableKind returns [int kind = 0]
    : VARIABLE    { $kind = 1; }
    | PARVARIABLE { $kind = 2; }
    | PIOVARIABLE { $kind = 3; }
    ;

variableName returns [const char *value = NULL]
    : w=getANYWORD    { $value = $w.value; }
    | q=getQUOTEDWORD { $value = $q.value; }
    ;

cellEntry
    : first=getANYWORD second=getANYWORD SEMICOL { vdfAppendCell(ctx->model, $first.value, $second.value); }
    ;

getANYWORD returns [const char *value = NULL]
    : t=ANYWORD { $value = vdfTokenText(ctx->texts, $t); }
    ;

getQUOTEDWORD returns [const char *value = NULL]
    : t=QUOTEDWORD { $value = vdfTokenText(ctx->texts, $t); }
    ;

// ---- lexer ----

SEMICOL : ';' ;

// A word; the keywords are words that stand alone, so a keyword directly followed by a word
// character ("CONFIGSX", "END_VARIABLE_LIST" against "END_VARIABLE") stays a word.
ANYWORD
    : ~('\t' | '\n' | '\r' | ' ' | '!' | '"' | ';') ~('\t' | '\n' | '\r' | ' ' | '"' | ';')*
      // For 8-bit input the run time's character indexes are addresses in the input.
      { $type = vdfKeywordType((const char *)LEXSTATE->tokenStartCharIndex,
                               (size_t)(GETCHARINDEX() - LEXSTATE->tokenStartCharIndex), $type); }
    ;

QUOTEDWORD : '"' ~('\n' | '\r' | '"')* '"' ;

COMMENT : '!' ~('\n' | '\r')* { $channel = HIDDEN; } ;

NEWLINE : ('\r' '\n' | '\r' | '\n') { $channel = HIDDEN; } ;

SP : (' ' | '\t')+ { $channel = HIDDEN; } ;

fragment CONFIGURATION_LIST : 'CONFIGURATION_LIST' ;
fragment VARIABLE_LIST : 'VARIABLE_LIST' ;
fragment END_CONFIGURATION_LIST : 'END_CONFIGURATION_LIST' ;
fragment VARIABLE : 'VARIABLE' ;
fragment PARVARIABLE : 'PARVARIABLE' ;
fragment PIOVARIABLE : 'PIOVARIABLE' ;
fragment CONFIGS : 'CONFIGS' ;
fragment END_VARIABLE : 'END_VARIABLE' ;
fragment END_VARIABLE_LIST : 'END_VARIABLE_LIST' ;
