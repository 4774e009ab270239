// SENTHIK access and pattern files: lexer and parser, generated for the ANTLR 3 C run time.
//
// Token numbers and the token-name table come from SenthikTokens.tokens. Literal tokens are not
// matched by rules of their own: a word is read as SENTHIK_TOKEN_STRING (longest match) and then
// looked up in the keyword table, so that a literal is recognised only as a whole word. The
// fragment rules at the end only bind each literal to its token type.
//
// Parser actions reach the model through the bridge in senthikactions.h. Errors: the first
// recognition error unwinds every rule (the recognizer's report and recovery functions are
// replaced by SenthikData::parse); a section action that must end the start rule sets the
// state's end mark and returns, and the start rule returns when it sees that mark.
grammar senthik;

options {
    language = C;
    tokenVocab = SenthikTokens;
}

// The library is built with hidden visibility; the two constructors are its exported C entry
// points, so they are declared with default visibility before the generated declarations.
@lexer::includes {
#include "senthikactions.h"
typedef struct senthikLexer_Ctx_struct senthikLexer, * psenthikLexer;
__attribute__((visibility("default"))) psenthikLexer senthikLexerNew(pANTLR3_INPUT_STREAM instream);
}

@lexer::header {
#ifdef SENTHIK_LEXER_THROUGH_CALLS
/* The second compilation of this lexer (src/senthiklexercalls.c): its constructors are not used. */
#define senthikLexerNew calls_senthikLexerNew
#define senthikLexerNewSSD calls_senthikLexerNewSSD
#endif
}

@lexer::apifuncs {
#ifndef SENTHIK_LEXER_THROUGH_CALLS
    ctx->pLexer->mTokens = senthikTokens;
#endif
}

@lexer::members {
#ifdef SENTHIK_LEXER_THROUGH_CALLS
/* The token rule reading through the input stream's functions. */
void senthikTokensThroughCalls(void *lexer)
{
    mTokens((psenthikLexer)lexer);
}
#else
#include <antlr3directlexer.h>
void senthikTokensThroughCalls(void *lexer);

/* The lexer's token rule: this compilation, reading the input buffer directly, when the input is
   the run time's plain 8-bit stream; the other one otherwise. */
static void senthikTokens(void *lexer)
{
    psenthikLexer ctx = (psenthikLexer)lexer;
    if (antlr3DirectInput(INPUT))
        mTokens(ctx);
    else
        senthikTokensThroughCalls(ctx);
}
#endif
}

@parser::includes {
#include "senthikactions.h"
typedef struct senthikParser_Ctx_struct senthikParser, * psenthikParser;
__attribute__((visibility("default"))) psenthikParser senthikParserNew(pANTLR3_COMMON_TOKEN_STREAM instream);
}

@parser::context {
    SenthikParseState *st;
}

@parser::apifuncs {
    if (ctx->pParser == NULL) {
        ANTLR3_FREE(ctx);
        return NULL;
    }
    ctx->st = NULL;
}

// ---------------------------------------------------------------------------------------------
// Start rules

rule_file [SenthikData *model]
@init { senthikBeginStartRule(ctx->st, model); }
    :   SENTHIK_TOKEN_NL*
        ( i=rule_include_clause { if (senthikFollowInclude(ctx->st, $i.t, 0)) return; } )?
        ( h=rule_header { senthikSetHeader(ctx->st, $h.header); } )?
        rule_config_section { if (senthikEnded(ctx->st)) return; }
        ( rule_access_description_section { if (senthikEnded(ctx->st)) return; } )?
        rule_access_table_section?
        rule_address_map_section?
        rule_image_data_map_section?
        rule_merged_nets_section?
        rule_control_map_section?
        rule_status_map_section?
        ( rule_data_section { if (senthikEnded(ctx->st)) return; } )?
        rule_root_keyword_check
    ;

rule_file_header [SenthikData *model]
@init { senthikBeginStartRule(ctx->st, model); }
    :   SENTHIK_TOKEN_NL*
        ( i=rule_include_clause { if (senthikFollowInclude(ctx->st, $i.t, 1)) return; } )?
        ( h=rule_header { senthikSetHeader(ctx->st, $h.header); } )?
        rule_root_keyword_check
    ;

rule_file_operation [SenthikData *model]
@init { senthikBeginStartRule(ctx->st, model); }
    :   SENTHIK_TOKEN_NL*
        ( i=rule_include_clause { if (senthikFollowInclude(ctx->st, $i.t, 1)) return; } )?
        ( h=rule_header { senthikSetHeader(ctx->st, $h.header); } )?
        ( ('data' | 'DATA') SENTHIK_TOKEN_NL* ( op=rule_operation { senthikSetOperation(ctx->st, $op.op); } )? )?
        rule_root_keyword_check
    ;

rule_file_data [SenthikData *model]
@init { senthikBeginStartRule(ctx->st, model); }
    :   SENTHIK_TOKEN_NL*
        ( i=rule_include_clause { if (senthikFollowInclude(ctx->st, $i.t, 1)) return; } )?
        ( h=rule_header { senthikSetHeader(ctx->st, $h.header); } )?
        ( rule_data_section { if (senthikEnded(ctx->st)) return; } )?
        rule_root_keyword_check
    ;

rule_file_access [SenthikData *model]
@init { senthikBeginStartRule(ctx->st, model); }
    :   SENTHIK_TOKEN_NL*
        ( i=rule_include_clause { if (senthikFollowInclude(ctx->st, $i.t, 4)) return; } )?
        ( h=rule_header { senthikSetHeader(ctx->st, $h.header); } )?
        rule_config_section { if (senthikEnded(ctx->st)) return; }
        ( rule_access_description_section { if (senthikEnded(ctx->st)) return; } )?
        rule_access_table_section?
        rule_root_keyword_check
    ;

// A section keyword out of place ends the start rule; any other keyword is reported.
rule_root_keyword_check
    :   ( k=rule_tokclass_root_keyword { senthikUnknownRootKeyword(ctx->st, $k.t); } )?
    ;

// ---------------------------------------------------------------------------------------------
// Include clause and header

rule_include_clause returns [SenthikText t]
    :   ('include' | 'INCLUDE') SENTHIK_TOKEN_NL* p=rule_include_path { $t = $p.t; }
    ;

rule_include_path returns [SenthikText t]
    :   (   '"' d=rule_tokclass_dquoted_any '"' { $t = $d.t; }
        |   w=rule_tokclass_single_any_word { $t = $w.t; }
        )
        SENTHIK_TOKEN_NL+
    ;

// REVISION may be left out, and a SERIAL_ID line (passed over) may follow it, as the compilers allow.
rule_header returns [void *header]
@init { SenthikText revision; revision.p = NULL; revision.n = 0; }
    :   ('syntax_version' | 'SYNTAX_VERSION') SENTHIK_TOKEN_NL* sv=rule_tokclass_string SENTHIK_TOKEN_NL*
        ('design' | 'DESIGN') SENTHIK_TOKEN_NL* ds=rule_tokclass_single_any_word SENTHIK_TOKEN_NL*
        ( ('revision' | 'REVISION') SENTHIK_TOKEN_NL* rv=rule_tokclass_string SENTHIK_TOKEN_NL* { revision = $rv.t; } )?
        ( { senthikWordIs(LT(1), "SERIAL_ID") }?=> SENTHIK_TOKEN_STRING SENTHIK_TOKEN_NL* rule_tokclass_string SENTHIK_TOKEN_NL* )?
        ('test' | 'TEST') SENTHIK_TOKEN_NL* ts=rule_tokclass_single_any_word SENTHIK_TOKEN_NL*
        ft=rule_fatal_test
        { $header = senthikNewHeader(ctx->st, $sv.t, $ds.t, revision, $ts.t, $ft.flag); }
    ;

rule_fatal_test returns [int flag]
@init { $flag = 0; }
    :   ( ('fatal_test' | 'FATAL_TEST') SENTHIK_TOKEN_NL+ { $flag = 1; } )?
    ;

// ---------------------------------------------------------------------------------------------
// Configurations

rule_config_section
    :   (   ('config' | 'CONFIG' | 'Config') SENTHIK_TOKEN_NL* c=rule_config
            ('end_config' | 'END_CONFIG' | 'End_Config' | 'End_config') SENTHIK_TOKEN_NL*
            { if (!senthikAddConfig(ctx->st, $c.config)) { senthikEnd(ctx->st); return; } }
        )*
    ;

// The "=" after FREQ may be left out, as the compilers allow.
rule_config returns [void *config]
    :   name=rule_tokclass_single_any_word SENTHIK_TOKEN_NL*
        ('freq' | 'FREQ') SENTHIK_TOKEN_NL* ('=' SENTHIK_TOKEN_NL*)? f=rule_number SENTHIK_TOKEN_NL*
        ch=rule_serial_channel_list
        { $config = senthikNewConfig(ctx->st, $name.t, $f.value, $ch.list); }
    ;

rule_serial_channel_list returns [void *list]
@init { $list = senthikNewList(ctx->st, SENTHIK_LIST_CHANNELS); }
    :   ( c=rule_serial_channel { senthikAppend(ctx->st, $list, $c.channel); } | rule_parallel_channel )+
    ;

// A PARALLEL_CHANNEL block of a configuration, which the compilers pass over up to its END_CHANNEL:
// the library passes it over too.
rule_parallel_channel
    :   { senthikWordIs(LT(1), "PARALLEL_CHANNEL") }?=>
        SENTHIK_TOKEN_STRING (~('end_channel' | 'END_CHANNEL'))* ('end_channel' | 'END_CHANNEL') SENTHIK_TOKEN_NL*
    ;

rule_serial_channel returns [void *channel]
    :   ('serial_channel' | 'SERIAL_CHANNEL') SENTHIK_TOKEN_NL* id=rule_tokclass_string SENTHIK_TOKEN_NL*
        dev=rule_channel_device_list
        ('end_channel' | 'END_CHANNEL') SENTHIK_TOKEN_NL*
        { $channel = senthikNewSerialChannel(ctx->st, $id.t, $dev.list); }
    ;

// The channel options the compilers read before the devices (TIMING [=] value, TMS_HEADER value,
// TMS_TRAILER value) are read and passed over, wherever they stand among the devices: the model
// has no place for them.
rule_channel_option
    :   { senthikWordIs(LT(1), "TIMING") || senthikWordIs(LT(1), "TMS_HEADER") || senthikWordIs(LT(1), "TMS_TRAILER") }?=>
        SENTHIK_TOKEN_STRING SENTHIK_TOKEN_NL* ('=' SENTHIK_TOKEN_NL*)? SENTHIK_TOKEN_STRING SENTHIK_TOKEN_NL*
    ;

rule_channel_device_list returns [void *list]
@init { $list = senthikNewList(ctx->st, SENTHIK_LIST_DEVICES); }
    :   ( rule_channel_option | d=rule_channel_device { senthikAppend(ctx->st, $list, $d.device); } )+
    ;

rule_channel_device returns [void *device]
    :   part=rule_tokclass_single_any_word SENTHIK_TOKEN_NL* instr=rule_tokclass_string SENTHIK_TOKEN_NL*
        code=rule_brac_value SENTHIK_TOKEN_NL*
        { $device = senthikNewChannelDevice(ctx->st, $part.t, $instr.t, $code.t); }
    ;

// ---------------------------------------------------------------------------------------------
// Access description

rule_access_description_section
    :   ('access_description' | 'ACCESS_DESCRIPTION') SENTHIK_TOKEN_NL*
        (   a=rule_access_description_config
            { if (!senthikAddAccessDescription(ctx->st, $a.block)) { senthikEnd(ctx->st); return; } }
        )+
        ('end_description' | 'END_DESCRIPTION') SENTHIK_TOKEN_NL*
    ;

rule_access_description_config returns [void *block]
    :   ('config' | 'CONFIG') SENTHIK_TOKEN_NL* name=rule_tokclass_single_any_word SENTHIK_TOKEN_NL*
        uses=rule_use_list
        ('end_config' | 'END_CONFIG') SENTHIK_TOKEN_NL*
        { $block = senthikNewNamedList(ctx->st, $name.t, $uses.list); }
    ;

rule_use_list returns [void *list]
@declarations { int more; }
@init { more = 1; $list = senthikNewList(ctx->st, SENTHIK_LIST_USES); }
    :   ( {more}?=> u=rule_use { more = senthikAppendUse(ctx->st, $list, $u.use); } )+
    ;

rule_use returns [void *use]
    :   ('use' | 'USE') SENTHIK_TOKEN_NL* id=rule_tokclass_single_any_word SENTHIK_TOKEN_NL*
        { $use = senthikNewUse(ctx->st, $id.t); }
    ;

// ---------------------------------------------------------------------------------------------
// Access table

rule_access_table_section
    :   ('access_table' | 'ACCESS_TABLE') SENTHIK_TOKEN_NL*
        ( e=rule_access_table_entry { senthikAddAccessNet(ctx->st, $e.entry); } )+
        ('end_table' | 'END_TABLE') SENTHIK_TOKEN_NL*
    ;

rule_access_table_entry returns [void *entry]
    :   name=rule_tokclass_single_any_word lines=rule_access_line_list
        { $entry = senthikNewNamedList(ctx->st, $name.t, $lines.list); }
    ;

// Lines ended by a line end, then the line ended by ";".
rule_access_line_list returns [void *list]
@init { $list = senthikNewList(ctx->st, SENTHIK_LIST_ACCESS_LINES); }
    :   ( l=rule_access_line { senthikAppend(ctx->st, $list, $l.line); } )*
        last=rule_access_line_last { senthikAppend(ctx->st, $list, $last.line); }
        SENTHIK_TOKEN_NL*
    ;

rule_access_line returns [void *line]
@declarations { int kind; SenthikText pin; }
@init { kind = 0; pin.p = NULL; pin.n = 0; }
    :   ( ('data' | 'DATA') { kind = 1; } | ('CTRL' | 'ctrl') { kind = 2; } )?
        ids=rule_tokclass_string tap=rule_tokclass_string part=rule_tokclass_single_any_word
        cell=rule_number type=rule_tokclass_string
        (   SENTHIK_TOKEN_NL+
        |   p=rule_tokclass_string { pin = $p.t; } SENTHIK_TOKEN_NL+
        )
        { $line = senthikNewAccessLine(ctx->st, kind, $ids.t, $tap.t, $part.t, $cell.value, $type.t, pin); }
    ;

rule_access_line_last returns [void *line]
@declarations { int kind; SenthikText pin; }
@init { kind = 0; pin.p = NULL; pin.n = 0; }
    :   ( ('data' | 'DATA') { kind = 1; } | ('CTRL' | 'ctrl') { kind = 2; } )?
        ids=rule_tokclass_string tap=rule_tokclass_string part=rule_tokclass_single_any_word
        cell=rule_number type=rule_tokclass_string
        (   ';'
        |   p=rule_tokclass_string { pin = $p.t; } ';'
        )
        { $line = senthikNewAccessLine(ctx->st, kind, $ids.t, $tap.t, $part.t, $cell.value, $type.t, pin); }
    ;

// ---------------------------------------------------------------------------------------------
// Address and image-data maps, merged nets

rule_address_map_section
    :   ('address_map' | 'ADDRESS_MAP') { senthikBeginMap(ctx->st, 2); } SENTHIK_TOKEN_NL*
        (   ('bit' | 'BIT') SENTHIK_TOKEN_NL* n=rule_number SENTHIK_TOKEN_NL* w=rule_tokclass_single_any_word SENTHIK_TOKEN_NL*
            { senthikAddMapEntry(ctx->st, 2, $n.value, $w.t); }
        )*
        ('end_map' | 'END_MAP') SENTHIK_TOKEN_NL*
    ;

rule_image_data_map_section
    :   ('image_data_map' | 'IMAGE_DATA_MAP') { senthikBeginMap(ctx->st, 1); } SENTHIK_TOKEN_NL*
        (   ('bit' | 'BIT') SENTHIK_TOKEN_NL* n=rule_number SENTHIK_TOKEN_NL* w=rule_tokclass_single_any_word SENTHIK_TOKEN_NL*
            { senthikAddMapEntry(ctx->st, 1, $n.value, $w.t); }
        )*
        ('end_map' | 'END_MAP') SENTHIK_TOKEN_NL*
    ;

rule_merged_nets_section
    :   '!!'
        (   ('merged_nets_def' | 'MERGED_NETS_DEF') SENTHIK_TOKEN_NL*
            g=rule_merged_nets_def { senthikSetMergedNets(ctx->st, $g.list); }
            '!!' ('end_def' | 'END_DEF') SENTHIK_TOKEN_NL+
        )?
    ;

rule_merged_nets_def returns [void *list]
@declarations { void *group; }
@init { $list = senthikNewList(ctx->st, SENTHIK_LIST_GROUPS); group = NULL; }
    :   (   '!!' first=rule_tokclass_single_any_word { group = senthikNewNetGroup(ctx->st, $first.t); }
            ( m=rule_tokclass_single_any_word { senthikAddGroupMember(ctx->st, group, $m.t); } )+
            ';' SENTHIK_TOKEN_NL+
            { senthikAppend(ctx->st, $list, group); group = NULL; }
        )*
    ;

// ---------------------------------------------------------------------------------------------
// Control and status maps

rule_control_map_section
    :   ('control_map' | 'CONTROL_MAP') SENTHIK_TOKEN_NL*
        ( rule_control_write SENTHIK_TOKEN_NL* )?
        ( rule_control_vppe SENTHIK_TOKEN_NL* )?
        ( rule_control_usr0 SENTHIK_TOKEN_NL* )?
        ( rule_control_usr1 SENTHIK_TOKEN_NL* )?
        ('end_map' | 'END_MAP') SENTHIK_TOKEN_NL*
    ;

rule_control_write
@declarations { SenthikText sw; }
@init { sw.p = NULL; sw.n = 0; }
    :   ('write' | 'WRITE') SENTHIK_TOKEN_NL* name=rule_tokclass_single_any_word SENTHIK_TOKEN_NL*
        lines=rule_access_line_list
        ( more=rule_access_line_list { senthikMoveLines(ctx->st, $lines.list, $more.list); } )*
        ( s=rule_sw_seq { sw = $s.t; } )?
        { senthikAddControlEntry(ctx->st, 1, $name.t, $lines.list, sw); }
        ('end_write' | 'END_WRITE')
    ;

rule_sw_seq returns [SenthikText t]
    :   ('sw_seq' | 'SW_SEQ') '='? s=rule_tokclass_string SENTHIK_TOKEN_NL* { $t = $s.t; }
    ;

rule_control_vppe
@declarations { SenthikText sw; }
@init { sw.p = NULL; sw.n = 0; }
    :   ('vppe' | 'VPPE') SENTHIK_TOKEN_NL* name=rule_tokclass_single_any_word SENTHIK_TOKEN_NL*
        lines=rule_access_line_list
        ( more=rule_access_line_list { senthikMoveLines(ctx->st, $lines.list, $more.list); } )*
        { senthikAddControlEntry(ctx->st, 2, $name.t, $lines.list, sw); }
        ('end_vppe' | 'END_VPPE')
    ;

rule_control_usr0
@declarations { SenthikText sw; }
@init { sw.p = NULL; sw.n = 0; }
    :   ('usr0' | 'USR0') SENTHIK_TOKEN_NL* name=rule_tokclass_single_any_word SENTHIK_TOKEN_NL*
        lines=rule_access_line_list
        ( more=rule_access_line_list { senthikMoveLines(ctx->st, $lines.list, $more.list); } )*
        { senthikAddControlEntry(ctx->st, 4, $name.t, $lines.list, sw); }
        ('end_usr0' | 'END_USR0')
    ;

rule_control_usr1
@declarations { SenthikText sw; }
@init { sw.p = NULL; sw.n = 0; }
    :   ('usr1' | 'USR1') SENTHIK_TOKEN_NL* name=rule_tokclass_single_any_word SENTHIK_TOKEN_NL*
        lines=rule_access_line_list
        ( more=rule_access_line_list { senthikMoveLines(ctx->st, $lines.list, $more.list); } )*
        { senthikAddControlEntry(ctx->st, 5, $name.t, $lines.list, sw); }
        ('end_usr1' | 'END_USR1')
    ;

rule_status_map_section
    :   ('status_map' | 'STATUS_MAP') SENTHIK_TOKEN_NL*
        ( rule_status_words | rule_status_ryby )*
        ('end_map' | 'END_MAP') SENTHIK_TOKEN_NL*
    ;

rule_status_words
    :   ('status_words' | 'STATUS_WORDS') SENTHIK_TOKEN_NL*
        ( rule_tokclass_single_any_word SENTHIK_TOKEN_NL* )*
        ('end_status_words' | 'END_STATUS_WORDS') SENTHIK_TOKEN_NL*
        { senthikReportUnsupported(ctx->st, "STATUS_WORDS"); }
    ;

rule_status_ryby
@declarations { SenthikText sw; }
@init { sw.p = NULL; sw.n = 0; }
    :   ('ryby' | 'RYBY' | 'Ryby' | 'RyBy') SENTHIK_TOKEN_NL* name=rule_tokclass_single_any_word SENTHIK_TOKEN_NL*
        lines=rule_access_line_list
        ( more=rule_access_line_list { senthikMoveLines(ctx->st, $lines.list, $more.list); } )*
        { senthikAddControlEntry(ctx->st, 3, $name.t, $lines.list, sw); }
        ('end_ryby' | 'END_RYBY') SENTHIK_TOKEN_NL*
    ;

// ---------------------------------------------------------------------------------------------
// DATA section

rule_data_section
    :   ('data' | 'DATA') SENTHIK_TOKEN_NL*
        ( op=rule_operation { senthikSetOperation(ctx->st, $op.op); } )?
        (   u=rule_use_config
            { if (!senthikAddUseConfig(ctx->st, $u.block)) { senthikEnd(ctx->st); return; } }
        )*
        ( 'end_data' | 'END_DATA' SENTHIK_TOKEN_NL* )?
    ;

rule_operation returns [void *op]
@declarations { SenthikText name; SenthikText cls; SenthikText desc; int seenClass; int seenRange; int seenDesc; void *ranges; }
@init {
    $op = NULL;
    name.p = NULL; name.n = 0; cls = name; desc = name;
    seenClass = 0; seenRange = 0; seenDesc = 0;
    ranges = senthikNewList(ctx->st, SENTHIK_LIST_RANGES);
}
    :   ('OPERATION' | 'operation') ( l=rule_tokclass_line { name = $l.t; } )? SENTHIK_TOKEN_NL+
        (   ('class' | 'CLASS') c=rule_tokclass_string SENTHIK_TOKEN_NL+
            { if (!senthikCheckSingleClass(ctx->st, seenClass)) return NULL; seenClass = 1; cls = $c.t; }
        |   ('range' | 'RANGE') r=rule_tokclass_string { senthikAddRanges(ctx->st, ranges, $r.t, 0); }
            ( plus='+'? r2=rule_tokclass_string { senthikAddRanges(ctx->st, ranges, $r2.t, $plus != NULL); plus = NULL; } )*
            SENTHIK_TOKEN_NL+
            { if (!senthikCheckSingleRange(ctx->st, seenRange)) return NULL; seenRange = 1; }
        |   ('description' | 'DESCRIPTION' | 'operation_description' | 'OPERATION_DESCRIPTION')
            d=rule_tokclass_description ('end_description' | 'END_DESCRIPTION') SENTHIK_TOKEN_NL*
            { if (!senthikCheckSingleDescription(ctx->st, seenDesc)) return NULL; seenDesc = 1; desc = $d.t; }
        )*
        ('end_operation' | 'END_OPERATION') SENTHIK_TOKEN_NL*
        { $op = senthikNewOperation(ctx->st, name, cls, ranges, desc); }
    ;

rule_use_config returns [void *block]
@declarations { void *lines; }
@init { lines = senthikNewList(ctx->st, SENTHIK_LIST_DATA_LINES); }
    :   ('use_config' | 'USE_CONFIG') SENTHIK_TOKEN_NL* name=rule_tokclass_single_any_word SENTHIK_TOKEN_NL+
        rule_data_line[lines]+
        ('end_config' | 'END_CONFIG') SENTHIK_TOKEN_NL+
        { $block = senthikNewNamedList(ctx->st, $name.t, lines); }
    ;

rule_data_line [void *dataLineList]
    :   testVector=rule_test_vector { senthikAddVectorLine(ctx->st, dataLineList, $testVector.vector); }
    |   rule_loop_construct[dataLineList]
    |   dataLine=rule_wait { senthikAppend(ctx->st, dataLineList, $dataLine.line); }
    |   dataLine=rule_wait_ryby { senthikAppend(ctx->st, dataLineList, $dataLine.line); }
    |   dataLine=rule_set_hold_time { senthikAppend(ctx->st, dataLineList, $dataLine.line); }
    |   dataLine=rule_hold { senthikAppend(ctx->st, dataLineList, $dataLine.line); }
    |   dataLine=rule_set_control { senthikAppend(ctx->st, dataLineList, $dataLine.line); }
    ;

rule_test_vector returns [void *vector]
@declarations { int number; unsigned option; }
@init { $vector = NULL; option = 0; }
    :   n=rule_number { number = $n.value; if (number == -1) return NULL; }
        ('use' | 'USE')
        id=rule_tokclass_single_any_word { if (!senthikCheckVectorAccessId(ctx->st, $id.t)) return NULL; }
        ( o=rule_vector_option { option = $o.code; } )?
        b=rule_brac_value { $vector = senthikNewTestVector(ctx->st, number, $id.t, option, $b.t); }
        SENTHIK_TOKEN_NL*
    ;

rule_vector_option returns [unsigned code]
    :   s=rule_tokclass_string { $code = senthikOptionCode($s.t); }
    ;

rule_loop_construct [void *dataLineList]
@declarations { int count; int mode; int timeout; SenthikText unit; }
@init { count = 0; mode = 0; timeout = 0; unit.p = NULL; unit.n = 0; }
    :   ('repeat' | 'REPEAT') SENTHIK_TOKEN_NL* '='? n=rule_number SENTHIK_TOKEN_NL*
        (   ('break' | 'BREAK') SENTHIK_TOKEN_NL* '='?
            ( ('error' | 'ERROR') SENTHIK_TOKEN_NL* { mode = 1; } | ('noerror' | 'NOERROR') SENTHIK_TOKEN_NL* { mode = 2; } )
        )?
        { senthikAddLine(ctx->st, dataLineList, 9, $n.value, mode, 0, unit, unit); }
        rule_data_line[dataLineList]*
        ('end_repeat' | 'END_REPEAT') SENTHIK_TOKEN_NL*
        { senthikAddLine(ctx->st, dataLineList, 10, 0, 0, 0, unit, unit); }
    |   ('loop' | 'LOOP') SENTHIK_TOKEN_NL*
        ( ( '=' SENTHIK_TOKEN_NL* )? c=rule_number SENTHIK_TOKEN_NL* { count = $c.value; } )?
        (   ('stop' | 'STOP') SENTHIK_TOKEN_NL* ( '=' SENTHIK_TOKEN_NL* )?
            ( ('error' | 'ERROR') SENTHIK_TOKEN_NL* { mode = 1; } | ('noerror' | 'NOERROR') SENTHIK_TOKEN_NL* { mode = 2; } )
        )?
        (   ('timeout' | 'TIMEOUT') SENTHIK_TOKEN_NL* '='? t=rule_number SENTHIK_TOKEN_NL* u=rule_tokclass_string SENTHIK_TOKEN_NL*
            { timeout = 1; count = $t.value; unit = $u.t; }
        )?
        {
            if (timeout)
                senthikAddLine(ctx->st, dataLineList, 12, 0, mode, count, unit, unit);
            else
                senthikAddLine(ctx->st, dataLineList, 11, count, mode, 0, unit, unit);
        }
        rule_data_line[dataLineList]*
        ('end_loop' | 'END_LOOP') SENTHIK_TOKEN_NL*
        { senthikAddLine(ctx->st, dataLineList, 13, 0, 0, 0, unit, unit); }
    ;

rule_wait returns [void *line]
    :   ('wait' | 'WAIT') SENTHIK_TOKEN_NL* '='? n=rule_number u=rule_tokclass_string SENTHIK_TOKEN_NL*
        { $line = senthikNewDataLine(ctx->st, 2, 0, 0, $n.value, $u.t, $u.t); }
    ;

rule_wait_ryby returns [void *line]
    :   ('wait_ryby' | 'WAIT_RYBY') '='? v=rule_tokclass_string ('timeout' | 'TIMEOUT') '='?
        n=rule_number u=rule_tokclass_string SENTHIK_TOKEN_NL*
        { $line = senthikNewDataLine(ctx->st, 5, 0, 0, $n.value, $u.t, $v.t); }
    ;

rule_set_hold_time returns [void *line]
    :   ('hold_time' | 'HOLD_TIME') SENTHIK_TOKEN_NL* '='? n=rule_number SENTHIK_TOKEN_NL* u=rule_tokclass_string SENTHIK_TOKEN_NL*
        { $line = senthikNewDataLine(ctx->st, 3, 0, 0, $n.value, $u.t, $u.t); }
    ;

rule_hold returns [void *line]
@declarations { SenthikText none; }
@init { none.p = NULL; none.n = 0; }
    :   ('hold' | 'HOLD') SENTHIK_TOKEN_NL*
        { $line = senthikNewDataLine(ctx->st, 4, 0, 0, 0, none, none); }
    ;

rule_set_control returns [void *line]
@declarations { int kind; SenthikText none; }
@init { kind = 0; none.p = NULL; none.n = 0; }
    :   ('set' | 'SET')
        ( ('vppe' | 'VPPE') { kind = 6; } | ('usr0' | 'USR0') { kind = 7; } | ('usr1' | 'USR1') { kind = 8; } )
        '='? v=rule_tokclass_string SENTHIK_TOKEN_NL*
        { $line = senthikNewDataLine(ctx->st, kind, 0, 0, 0, none, $v.t); }
    ;

// ---------------------------------------------------------------------------------------------
// Token classes

rule_tokclass_string returns [SenthikText t]
    :   s=SENTHIK_TOKEN_STRING { $t = senthikTokenText($s); }
    ;

rule_tokclass_brac_string returns [SenthikText t]
    :   s=SENTHIK_TOKEN_BRAC_STRING { $t = senthikTokenText($s); }
    ;

// Any word, keyword or symbol except the few that close a list of words.
rule_tokclass_single_any_word returns [SenthikText t]
    :   s=~( SENTHIK_TOKEN_NL | 'end_table' | 'END_TABLE' | '!!' | 'end_data' | 'END_DATA'
           | 'end_channel' | 'END_CHANNEL' | 'end_status_words' | 'END_STATUS_WORDS' )
        { $t = senthikTokenText($s); }
    ;

rule_tokclass_dquoted_any returns [SenthikText t]
@declarations { void *text; }
@init { text = senthikJoinNew(ctx->st); }
    :   ( s=SENTHIK_TOKEN_STRING { senthikJoinWord(ctx->st, text, senthikTokenText($s)); } )+
        { $t = senthikJoinText(ctx->st, text); }
    ;

rule_tokclass_line returns [SenthikText t]
@declarations { void *text; }
@init { text = senthikJoinNew(ctx->st); }
    :   ( s=~SENTHIK_TOKEN_NL { senthikJoinWord(ctx->st, text, senthikTokenText($s)); } )+
        { $t = senthikJoinText(ctx->st, text); }
    ;

rule_tokclass_description returns [SenthikText t]
@declarations { void *text; }
@init { text = senthikJoinNew(ctx->st); }
    :   (   SENTHIK_TOKEN_NL { senthikDescriptionLineEnd(ctx->st, text); }
        |   s=~( SENTHIK_TOKEN_NL | 'end_description' | 'END_DESCRIPTION' )
            { senthikDescriptionWord(ctx->st, text, senthikTokenText($s)); }
        )*
        { $t = senthikJoinText(ctx->st, text); }
    ;

// The tokens that cannot begin a section where a start rule expects the next one.
rule_tokclass_root_keyword returns [SenthikText t]
    :   s=~( SENTHIK_TOKEN_NL | 'include' | 'INCLUDE' | 'config' | 'CONFIG'
           | 'access_description' | 'ACCESS_DESCRIPTION' | 'access_table' | 'ACCESS_TABLE'
           | 'address_map' | 'ADDRESS_MAP' | 'image_data_map' | 'IMAGE_DATA_MAP' | '!!'
           | 'control_map' | 'CONTROL_MAP' | 'status_map' | 'STATUS_MAP'
           | 'data' | 'DATA' | 'end_data' | 'END_DATA'
           | 'syntax_version' | 'SYNTAX_VERSION' | 'design' | 'DESIGN' | 'revision' | 'REVISION'
           | 'test' | 'TEST' | 'fatal_test' | 'FATAL_TEST' )
        { $t = senthikTokenText($s); }
    ;

rule_number returns [int value]
    :   s=rule_tokclass_string { $value = senthikNumber($s.t); }
    ;

rule_brac_value returns [SenthikText t]
    :   b=rule_tokclass_brac_string { $t = $b.t; }
    ;

// ---------------------------------------------------------------------------------------------
// Lexer

SENTHIK_TOKEN_NL
    :   ('\n' | '\r') ('\n' | '\r')?
    ;

SENTHIK_TOKEN_STRING
    :   ~('\t' | '\n' | '\r' | ' ' | '!' | '"' | '(' | ';' | '=')
        (~('\t' | '\n' | '\r' | ' ' | '"' | ';' | '='))*
        { $type = senthikKeywordType(LEXSTATE->tokenStartCharIndex, GETCHARINDEX(), $type); }
    ;

SENTHIK_TOKEN_BRAC_STRING
    :   '(' (~')')* ')' (~('\t' | '\n' | '\r' | ' ' | ';'))*
    ;

// "!" comments run to the line end; "!" or "!!" directly before a line end takes that one byte.
// "!!" before anything else is the literal that opens the merged-nets lines.
SENTHIK_TOKEN_SL_COMMENT
    :   '!'
        (   ~('!' | '\n' | '\r') (~('\n' | '\r'))* { $channel = HIDDEN; }
        |   ('\n' | '\r') { $channel = HIDDEN; }
        |   '!' ( ('\n' | '\r') { $channel = HIDDEN; } | { $type = T__34; } )
        )
    ;

SENTHIK_TOKEN_WS
    :   (' ' | '\t')+ { $channel = HIDDEN; }
    ;

T__59 : '=' ;
T__68 : ';' ;
T__69 : '"' ;

// Literal bindings (never matched on their own; see SENTHIK_TOKEN_STRING).
fragment T__9 : 'include' ;
fragment T__10 : 'INCLUDE' ;
fragment T__11 : 'config' ;
fragment T__12 : 'CONFIG' ;
fragment T__13 : 'Config' ;
fragment T__14 : 'end_config' ;
fragment T__15 : 'END_CONFIG' ;
fragment T__16 : 'End_Config' ;
fragment T__17 : 'End_config' ;
fragment T__18 : 'access_description' ;
fragment T__19 : 'ACCESS_DESCRIPTION' ;
fragment T__20 : 'end_description' ;
fragment T__21 : 'END_DESCRIPTION' ;
fragment T__22 : 'access_table' ;
fragment T__23 : 'ACCESS_TABLE' ;
fragment T__24 : 'end_table' ;
fragment T__25 : 'END_TABLE' ;
fragment T__26 : 'address_map' ;
fragment T__27 : 'ADDRESS_MAP' ;
fragment T__28 : 'bit' ;
fragment T__29 : 'BIT' ;
fragment T__30 : 'end_map' ;
fragment T__31 : 'END_MAP' ;
fragment T__32 : 'image_data_map' ;
fragment T__33 : 'IMAGE_DATA_MAP' ;
fragment T__34 : '!!' ;
fragment T__35 : 'merged_nets_def' ;
fragment T__36 : 'MERGED_NETS_DEF' ;
fragment T__37 : 'end_def' ;
fragment T__38 : 'END_DEF' ;
fragment T__39 : 'control_map' ;
fragment T__40 : 'CONTROL_MAP' ;
fragment T__41 : 'status_map' ;
fragment T__42 : 'STATUS_MAP' ;
fragment T__43 : 'data' ;
fragment T__44 : 'DATA' ;
fragment T__45 : 'end_data' ;
fragment T__46 : 'END_DATA' ;
fragment T__47 : 'syntax_version' ;
fragment T__48 : 'SYNTAX_VERSION' ;
fragment T__49 : 'design' ;
fragment T__50 : 'DESIGN' ;
fragment T__51 : 'revision' ;
fragment T__52 : 'REVISION' ;
fragment T__53 : 'test' ;
fragment T__54 : 'TEST' ;
fragment T__55 : 'fatal_test' ;
fragment T__56 : 'FATAL_TEST' ;
fragment T__57 : 'freq' ;
fragment T__58 : 'FREQ' ;
fragment T__60 : 'serial_channel' ;
fragment T__61 : 'SERIAL_CHANNEL' ;
fragment T__62 : 'end_channel' ;
fragment T__63 : 'END_CHANNEL' ;
fragment T__64 : 'use' ;
fragment T__65 : 'USE' ;
fragment T__66 : 'CTRL' ;
fragment T__67 : 'ctrl' ;
fragment T__70 : 'OPERATION' ;
fragment T__71 : 'operation' ;
fragment T__72 : 'class' ;
fragment T__73 : 'CLASS' ;
fragment T__74 : 'range' ;
fragment T__75 : 'RANGE' ;
fragment T__76 : '+' ;
fragment T__77 : 'description' ;
fragment T__78 : 'DESCRIPTION' ;
fragment T__79 : 'operation_description' ;
fragment T__80 : 'OPERATION_DESCRIPTION' ;
fragment T__81 : 'end_operation' ;
fragment T__82 : 'END_OPERATION' ;
fragment T__83 : 'use_config' ;
fragment T__84 : 'USE_CONFIG' ;
fragment T__85 : 'repeat' ;
fragment T__86 : 'REPEAT' ;
fragment T__87 : 'break' ;
fragment T__88 : 'BREAK' ;
fragment T__89 : 'error' ;
fragment T__90 : 'ERROR' ;
fragment T__91 : 'noerror' ;
fragment T__92 : 'NOERROR' ;
fragment T__93 : 'end_repeat' ;
fragment T__94 : 'END_REPEAT' ;
fragment T__95 : 'loop' ;
fragment T__96 : 'LOOP' ;
fragment T__97 : 'stop' ;
fragment T__98 : 'STOP' ;
fragment T__99 : 'timeout' ;
fragment T__100 : 'TIMEOUT' ;
fragment T__101 : 'end_loop' ;
fragment T__102 : 'END_LOOP' ;
fragment T__103 : 'wait' ;
fragment T__104 : 'WAIT' ;
fragment T__105 : 'wait_ryby' ;
fragment T__106 : 'WAIT_RYBY' ;
fragment T__107 : 'hold_time' ;
fragment T__108 : 'HOLD_TIME' ;
fragment T__109 : 'hold' ;
fragment T__110 : 'HOLD' ;
fragment T__111 : 'set' ;
fragment T__112 : 'SET' ;
fragment T__113 : 'vppe' ;
fragment T__114 : 'VPPE' ;
fragment T__115 : 'usr0' ;
fragment T__116 : 'USR0' ;
fragment T__117 : 'usr1' ;
fragment T__118 : 'USR1' ;
fragment T__119 : 'end_status_words' ;
fragment T__120 : 'END_STATUS_WORDS' ;
fragment T__121 : 'write' ;
fragment T__122 : 'WRITE' ;
fragment T__123 : 'end_write' ;
fragment T__124 : 'END_WRITE' ;
fragment T__125 : 'sw_seq' ;
fragment T__126 : 'SW_SEQ' ;
fragment T__127 : 'end_vppe' ;
fragment T__128 : 'END_VPPE' ;
fragment T__129 : 'end_usr0' ;
fragment T__130 : 'END_USR0' ;
fragment T__131 : 'end_usr1' ;
fragment T__132 : 'END_USR1' ;
fragment T__133 : 'status_words' ;
fragment T__134 : 'STATUS_WORDS' ;
fragment T__135 : 'ryby' ;
fragment T__136 : 'RYBY' ;
fragment T__137 : 'Ryby' ;
fragment T__138 : 'RyBy' ;
fragment T__139 : 'end_ryby' ;
fragment T__140 : 'END_RYBY' ;
