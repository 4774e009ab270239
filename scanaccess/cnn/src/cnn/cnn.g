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
          ( '.' v2=TOKEN { minor = cnnText($v2.text); } ( TOKEN | one_character )* )?
        )? NL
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

tester_channel
@init { int tester = 0; }
    : 'TESTER_CHANNEL' t=tester_tap { tester = $t.value; }
      ( b=board_tap { cnnActionAddDirect(tester, $b.value); }
      | i=iface_desc { cnnActionAddIface(tester, $i.value); }
      )?
      'END_TESTER_CHANNEL' NL+
    ;

tester_tap returns [int value]
@init { $value = 0; }
    : w=TOKEN { $value = cnnTapValue(cnnText($w.text)); } NL+
    ;

board_tap returns [int value]
@init { $value = 0; }
    : w=TOKEN { $value = cnnTapValue(cnnText($w.text)); } NL+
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
    : 'INIT_SEQ' NL+ ( v=shift_vector { cnnActionListAdd(list, $v.value); } NL+ )* 'END_INIT_SEQ' NL+
      { $value = cnnActionNewSequence(list); }
    ;

term_seq returns [void *value]
@init {
    void *list = cnnActionNewVectorList();
    $value = NULL;
}
    : 'TERM_SEQ' NL+ ( v=shift_vector { cnnActionListAdd(list, $v.value); } NL+ )* 'END_TERM_SEQ' NL+
      { $value = cnnActionNewSequence(list); }
    ;

ir_shift returns [void *value]
@init {
    void *patterns = NULL;
    $value = NULL;
}
    : 'IR_SHIFT' NL+ ( p=pattern { patterns = $p.value; } NL+ )? 'END_IR_SHIFT' NL+
      { $value = cnnActionNewShiftPattern(patterns, 1); }
    ;

dr_shift returns [void *value]
@init {
    void *patterns = NULL;
    $value = NULL;
}
    : 'DR_SHIFT' NL+ ( p=pattern { patterns = $p.value; } NL+ )? 'END_DR_SHIFT' NL+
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

// A word list on one line or on lines that begin with a word.
pattern returns [void *value]
@init {
    void *builder = cnnActionNewPattern();
    $value = NULL;
}
    : w=TOKEN { cnnActionPatternWord(builder, cnnText($w.text)); }
      ( NL? n=TOKEN { cnnActionPatternWord(builder, cnnText($n.text)); } )*
      { $value = cnnActionPatternList(builder); }
    ;

mdrop_config returns [void *value]
@init {
    void *drops = cnnActionNewMdrop();
    $value = NULL;
}
    : 'MULTIDROP' n=TOKEN { cnnActionMdropNumber(drops, cnnText($n.text)); } NL+
      ( d=drop_def { cnnActionMdropAdd(drops, $d.value); } )+
      broadcast_preload?
      broadcast_vector
      { $value = cnnActionFinishMdrop(drops); }
    ;

drop_def returns [void *value]
@init { $value = NULL; }
    : init_drop ( infra_shift | per_drop_shifts )? term_drop { $value = cnnActionNewDrop(); }
    ;

per_drop_shifts
    : ( sp_shift | ir_shift_per_drop )? dr_shift_per_drop
    ;

init_drop : 'INIT_DROP' TOKEN NL+ ( v=shift_vector { cnnActionDiscard($v.value); } NL+ )* 'END_INIT_DROP' NL+ ;
infra_shift : 'INFRA_SHIFT_PER_DROP' TOKEN NL+ ( v=shift_vector { cnnActionDiscard($v.value); } NL+ )* 'END_INFRA_SHIFT' NL+ ;
sp_shift : 'SP_SHIFT_PER_DROP' TOKEN NL+ ( v=shift_vector { cnnActionDiscard($v.value); } NL+ )* 'END_SP_SHIFT' NL+ ;
dr_shift_per_drop : 'DR_SHIFT_PER_DROP' TOKEN NL+ ( v=shift_vector { cnnActionDiscard($v.value); } NL+ )* 'END_DR_SHIFT' NL+ ;
ir_shift_per_drop : 'IR_SHIFT_PER_DROP' TOKEN NL+ ( v=shift_vector { cnnActionDiscard($v.value); } NL+ )* 'END_IR_SHIFT' NL+ ;
term_drop : 'TERM_DROP' TOKEN NL+ ( v=shift_vector { cnnActionDiscard($v.value); } NL+ )* 'END_TERM_DROP' NL+ ;

broadcast_preload
    : 'BROADCAST_PRELOAD_VECTOR' NL+ ( v=shift_vector { cnnActionDiscard($v.value); } NL+ )* 'END_BROADCAST_PRELOAD_VECTOR' NL+
    ;

broadcast_vector
    : 'BROADCAST_VECTOR' NL+ ( v=shift_vector { cnnActionDiscard($v.value); } NL+ )* 'END_BROADCAST_VECTOR' NL+
    ;

trst_mode returns [int value]
@init { $value = 0; }
    : ( ( 'TRST_RESTRICTED' ) { $value = 1; } | ( 'TRST_FREE' ) { $value = 0; } )
    ;

// ---- lexer ----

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
