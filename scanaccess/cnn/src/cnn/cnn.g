// CNN connection files: header lines, then one TESTER_CHANNEL block per tester TAP that reaches a
// board TAP directly, through a static configuration or through a multidrop configuration.
grammar cnn;

options {
    language = C;
    tokenVocab = cnn; // fixes the token type numbers (cnn.tokens)
}

@parser::header {
#include "cnnactions.h"
}

@lexer::header {
#include "cnnactions.h"
}

// ---- parser ----

cnn_file[void *data]
@init { cnnActionSetCurrent($data); }
    : header ( tester_channel )*
    ;

header
@init {
    const char *major = NULL, *minor = NULL, *design = NULL, *revision = NULL;
    int trst = 0;
}
    : ( 'SYNTAX_VERSION' { major = NULL; minor = NULL; }
        ( v1=TOKEN { major = cnnText($v1.text); }
          ( '.' v2=TOKEN { minor = cnnText($v2.text); } ( TOKEN | one_character )* NL
          | NL
          )
        | NL
        )
      | d=design_line { design = $d.value; }
      | r=revision_line { revision = $r.value; }
      | t=trst_mode { trst = $t.value; }
      | NL
      )+
      { cnnActionSetHeader(major, minor, design, revision, trst); }
    ;

one_character
    : '.' | ',' | '/' | '<' | '>' | '"' | '?' | ':' | ';' | '[' | ']' | '{' | '}' | '@' | '#' | '$' | '%'
    | '&' | '*' | '+' | '='
    ;

one_character_but_quote
    : '.' | ',' | '/' | '<' | '>' | '?' | ':' | ';' | '[' | ']' | '{' | '}' | '@' | '#' | '$' | '%'
    | '&' | '*' | '+' | '='
    ;

design_line returns [const char *value]
@init { $value = NULL; }
    : 'DESIGN'
      ( w=TOKEN { $value = cnnText($w.text); }
      | '"' q=TOKEN { $value = cnnText($q.text); } ( TOKEN | one_character_but_quote )* '"'
      )? NL
    ;

revision_line returns [const char *value]
@init { $value = NULL; }
    : 'REVISION' ( w=TOKEN { $value = cnnText($w.text); } ( TOKEN | one_character )* )? NL
    ;

// A block on one line or on several, as the other readers of the format take it: every section and
// sequence may share its line with the next ("TESTER_CHANNEL TAP2 TAP2 END_TESTER_CHANNEL", a cascade
// or a drop block on one line).
tester_channel
@init { int tester = 0; }
    : tc='TESTER_CHANNEL' t=tester_tap { tester = $t.value; }
      ( b=board_tap { cnnActionAddDirect(tester, $b.value, (int)$tc.line); }
      | i=iface_desc { cnnActionAddIface(tester, $i.value, (int)$tc.line); }
      )?
      'END_TESTER_CHANNEL' NL+
    ;

tester_tap returns [int value]
@init { $value = 0; }
    : w=TOKEN { $value = cnnTapValue(cnnText($w.text)); } NL*
    ;

board_tap returns [int value]
@init { $value = 0; }
    : w=TOKEN { $value = cnnTapValue(cnnText($w.text)); } NL*
    ;

iface_desc returns [void *value]
@init { $value = NULL; }
    : ( (ifaceDescStat= static_config ) { $value = cnnActionNewIface($ifaceDescStat.value, NULL); }
      | (ifaceDescDrop= mdrop_config ) { $value = cnnActionNewIface(NULL, $ifaceDescDrop.value); }
      )
    ;

static_config returns [void *value]
@init {
    void *init = NULL, *ir = NULL, *dr = NULL, *term = NULL;
    $value = NULL;
}
    : ( i=init_seq { init = $i.value; } )?
      r=ir_shift { ir = $r.value; }
      d=dr_shift { dr = $d.value; }
      ( t=term_seq { term = $t.value; } )?
      { $value = cnnActionNewStatic(init, ir, dr, term); }
    ;

init_seq returns [void *value]
@init {
    void *list = cnnActionNewVectorList();
    $value = NULL;
}
    : 'INIT_SEQ' NL* ( v=shift_vector { cnnActionListAdd(list, $v.value); } NL* )* 'END_INIT_SEQ' NL+
      { $value = cnnActionNewSequence(list); }
    ;

term_seq returns [void *value]
@init {
    void *list = cnnActionNewVectorList();
    $value = NULL;
}
    : 'TERM_SEQ' NL* ( v=shift_vector { cnnActionListAdd(list, $v.value); } NL* )* 'END_TERM_SEQ' NL+
      { $value = cnnActionNewSequence(list); }
    ;

ir_shift returns [void *value]
@init {
    void *patterns = NULL;
    $value = NULL;
}
    : 'IR_SHIFT' NL* ( p=pattern { patterns = $p.value; } NL* )? 'END_IR_SHIFT' NL*
      { $value = cnnActionNewShiftPattern(patterns, 1); }
    ;

dr_shift returns [void *value]
@init {
    void *patterns = NULL;
    $value = NULL;
}
    : 'DR_SHIFT' NL* ( p=pattern { patterns = $p.value; } NL* )? 'END_DR_SHIFT' NL*
      { $value = cnnActionNewShiftPattern(patterns, 0); }
    ;

shift_vector returns [void *value]
@init {
    void *patterns = NULL;
    $value = NULL;
}
    : ( (sh_op= shift_op (patternList= pattern { patterns = $patternList.value; } )? )
        { $value = cnnActionNewVector($sh_op.value, 0, patterns); }
      | (sh_op= shift_op_state stableState= stable_state )
        { $value = cnnActionNewVector($sh_op.value, $stableState.value, NULL); }
      )
    ;

shift_op returns [int value]
@init { $value = 0; }
    : ( 'IR' ) { $value = 1; } | ( 'IRP' ) { $value = 2; } | ( 'DR' ) { $value = 3; } | ( 'DRP' ) { $value = 4; }
    | ( 'SP' ) { $value = 5; } | ( 'VECP' ) { $value = 6; } | ( 'VEC' ) { $value = 7; } | ( 'EX' ) { $value = 8; }
    | ( 'DRCYCLE' ) { $value = 9; } | ( 'TDIO' ) { $value = 10; } | ( 'CP' ) { $value = 11; } | ( 'ID' ) { $value = 12; }
    ;

shift_op_state returns [int value]
@init { $value = 0; }
    : ( 'MV' ) { $value = 13; } | ( 'DR_STOP_STATE' ) { $value = 14; } | ( 'IR_STOP_STATE' ) { $value = 15; }
    ;

stable_state returns [int value]
@init { $value = 0; }
    : ( 'PDR' ) { $value = 3; } | ( 'RTI' ) { $value = 2; } | ( 'TLR' ) { $value = 1; } | ( 'PIR' ) { $value = 4; }
    ;

// A word list on one line or on lines that begin with a word; commas separate words as blanks do
// (0,1,X is the words 0, 1 and X).
pattern returns [void *value]
@init {
    void *builder = cnnActionNewPattern();
    $value = NULL;
}
    : w=TOKEN { cnnActionPatternWord(builder, cnnText($w.text)); }
      ( NL? n=TOKEN { cnnActionPatternWord(builder, cnnText($n.text)); }
      | ( ',' )+ NL? c=TOKEN { cnnActionPatternWord(builder, cnnText($c.text)); }
      )*
      { $value = cnnActionPatternList(builder); }
    ;

mdrop_config returns [void *value]
@init {
    void *drops = cnnActionNewMdrop();
    $value = NULL;
}
    : 'MULTIDROP' n=TOKEN { cnnActionMdropNumber(drops, cnnText($n.text)); } NL*
      ( d=drop_def { cnnActionMdropAdd(drops, $d.value); } )+
      broadcast_preload?
      broadcast_vector
      { $value = cnnActionFinishMdrop(drops); }
    ;

// A drop block: its INIT_DROP, then its other sections in any order (the compilers take them so and
// check that a drop has what it needs).
drop_def returns [void *value]
@init { $value = NULL; }
    : init_drop ( term_drop | infra_shift | sp_shift | ir_shift_per_drop | dr_shift_per_drop )*
      { $value = cnnActionNewDrop(); }
    ;

init_drop : 'INIT_DROP' TOKEN NL* ( v=shift_vector { cnnActionDiscard($v.value); } NL* )* 'END_INIT_DROP' NL* ;
infra_shift : 'INFRA_SHIFT_PER_DROP' TOKEN NL* ( v=shift_vector { cnnActionDiscard($v.value); } NL* )* 'END_INFRA_SHIFT' NL* ;
sp_shift : 'SP_SHIFT_PER_DROP' TOKEN NL* ( v=shift_vector { cnnActionDiscard($v.value); } NL* )* 'END_SP_SHIFT' NL* ;
dr_shift_per_drop : 'DR_SHIFT_PER_DROP' TOKEN NL* ( v=shift_vector { cnnActionDiscard($v.value); } NL* )* 'END_DR_SHIFT' NL* ;
ir_shift_per_drop : 'IR_SHIFT_PER_DROP' TOKEN NL* ( v=shift_vector { cnnActionDiscard($v.value); } NL* )* 'END_IR_SHIFT' NL* ;
term_drop : 'TERM_DROP' TOKEN NL* ( v=shift_vector { cnnActionDiscard($v.value); } NL* )* 'END_TERM_DROP' NL* ;

broadcast_preload
    : 'BROADCAST_PRELOAD_VECTOR' NL* ( v=shift_vector { cnnActionDiscard($v.value); } NL* )* 'END_BROADCAST_PRELOAD_VECTOR' NL*
    ;

broadcast_vector
    : 'BROADCAST_VECTOR' NL* ( v=shift_vector { cnnActionDiscard($v.value); } NL* )* 'END_BROADCAST_VECTOR' NL*
    ;

trst_mode returns [int value]
@init { $value = 0; }
    : ( ( 'TRST_RESTRICTED' ) { $value = 1; } | ( 'TRST_FREE' ) { $value = 0; } )
    ;

// ---- lexer ----

// The keywords and one-character tokens (types 8 to 77, fixed by cnn.tokens). A keyword followed
// by a character that continues a word is part of a TOKEN.
T__8 : 'TESTER_CHANNEL' ;
T__9 : 'END_TESTER_CHANNEL' ;
T__10 : 'INIT_SEQ' ;
T__11 : 'END_INIT_SEQ' ;
T__12 : 'IR_SHIFT' ;
T__13 : 'END_IR_SHIFT' ;
T__14 : 'DR_SHIFT' ;
T__15 : 'END_DR_SHIFT' ;
T__16 : 'TERM_SEQ' ;
T__17 : 'END_TERM_SEQ' ;
T__18 : 'MULTIDROP' ;
T__19 : 'INIT_DROP' ;
T__20 : 'END_INIT_DROP' ;
T__21 : 'INFRA_SHIFT_PER_DROP' ;
T__22 : 'END_INFRA_SHIFT' ;
T__23 : 'SP_SHIFT_PER_DROP' ;
T__24 : 'END_SP_SHIFT' ;
T__25 : 'DR_SHIFT_PER_DROP' ;
T__26 : 'IR_SHIFT_PER_DROP' ;
T__27 : 'TERM_DROP' ;
T__28 : 'END_TERM_DROP' ;
T__29 : 'BROADCAST_PRELOAD_VECTOR' ;
T__30 : 'END_BROADCAST_PRELOAD_VECTOR' ;
T__31 : 'BROADCAST_VECTOR' ;
T__32 : 'END_BROADCAST_VECTOR' ;
T__33 : 'IR' ;
T__34 : 'IRP' ;
T__35 : 'DR' ;
T__36 : 'DRP' ;
T__37 : 'SP' ;
T__38 : 'VECP' ;
T__39 : 'VEC' ;
T__40 : 'EX' ;
T__41 : 'DRCYCLE' ;
T__42 : 'TDIO' ;
T__43 : 'CP' ;
T__44 : 'ID' ;
T__45 : 'MV' ;
T__46 : 'DR_STOP_STATE' ;
T__47 : 'IR_STOP_STATE' ;
T__48 : 'PDR' ;
T__49 : 'RTI' ;
T__50 : 'TLR' ;
T__51 : 'PIR' ;
T__52 : 'SYNTAX_VERSION' ;
T__53 : '.' ;
T__54 : ',' ;
T__55 : '/' ;
T__56 : '<' ;
T__57 : '>' ;
T__58 : '"' ;
T__59 : '?' ;
T__60 : ':' ;
T__61 : ';' ;
T__62 : '[' ;
T__63 : ']' ;
T__64 : '{' ;
T__65 : '}' ;
T__66 : '@' ;
T__67 : '#' ;
T__68 : '$' ;
T__69 : '%' ;
T__70 : '&' ;
T__71 : '*' ;
T__72 : '+' ;
T__73 : '=' ;
T__74 : 'DESIGN' ;
T__75 : 'REVISION' ;
T__76 : 'TRST_RESTRICTED' ;
T__77 : 'TRST_FREE' ;


TOKEN
    : ( ( 'a' .. 'z' ) | ( 'A' .. 'Z' ) | ( '0' .. '9' ) | ( '~' | '_' | '-' ) )
      ( 'a' .. 'z' | 'A' .. 'Z' | '0' .. '9' | '(' | ')' | '-' | '_' | '~' )*
    ;

WS : ( ' ' | '\t' )+ { $channel = HIDDEN; } ;

// One token for a run of line ends of one style.
NL
    : '\r' '\n' ( '\r' '\n' )*
    | '\n' '\r' ( '\n' '\r' )*
    | '\r' ( '\r' )*
    | '\n' ( '\n' )*
    ;

// A comment runs to the end of its line.
COMMENT : '!' ~( '\r' | '\n' )* { $channel = HIDDEN; } ;
