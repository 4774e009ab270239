// A tiny ANTLR 3 grammar that proves the build helper: "name = number ;" statements.
grammar Assign;
options { language = C; }

@parser::header {
#include "assign_sink.h"
}
@parser::context {
AssignSink *sink;
}

program : statement* EOF ;
statement : ID '=' INT ';' { assignSinkAdd(ctx->sink, (const char *)$ID.text->chars, atoi((const char *)$INT.text->chars)); } ;

ID : ('a'..'z'|'A'..'Z'|'_')+ ;
INT : ('0'..'9')+ ;
WS : (' '|'\t'|'\r'|'\n')+ { $channel = HIDDEN; } ;
