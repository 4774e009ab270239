/* Bridge between the generated SENTHIK recognizer (C) and the SenthikData model (C++).
 *
 * The grammar actions build records only through these functions. Texts are passed as
 * SenthikText: a pointer into the input (a token's bytes) or into the parse state's text store,
 * with a length; p == NULL means no text. Lists under construction are handles (void *) that the
 * parse state tracks until a record takes them over, so that a parse that stops half-way
 * releases everything it built but did not hand to the model. */
#ifndef SENTHIK_ACTIONS_H
#define SENTHIK_ACTIONS_H

#include <antlr3.h>

#ifdef __cplusplus
class SenthikData;
extern "C" {
#else
typedef struct SenthikData SenthikData;
#endif

typedef struct SenthikParseState SenthikParseState;

typedef struct {
    const char *p;
    ANTLR3_UINT32 n;
} SenthikText;

/* Kinds of the lists built by the parser actions. */
enum {
    SENTHIK_LIST_CHANNELS = 1,
    SENTHIK_LIST_DEVICES,
    SENTHIK_LIST_USES,
    SENTHIK_LIST_ACCESS_LINES,
    SENTHIK_LIST_GROUPS,
    SENTHIK_LIST_RANGES,
    SENTHIK_LIST_DATA_LINES,
    SENTHIK_ITEM_GROUP, /* a net group while its line is read */
    SENTHIK_ITEM_CONFIG /* a configuration until its block is closed */
};

/* Lexer: the token type of a word (a literal when the whole word is one, else stringType). */
ANTLR3_UINT32 senthikKeywordType(ANTLR3_MARKER start, ANTLR3_MARKER end, ANTLR3_UINT32 stringType);

/* Token texts, joined texts and numbers. */
SenthikText senthikTokenText(pANTLR3_COMMON_TOKEN token);
/* True when the token is a word spelled as given, ignoring case (channel options the compilers know). */
int senthikWordIs(pANTLR3_COMMON_TOKEN token, const char *word);
void *senthikJoinNew(SenthikParseState *st);
void senthikJoinWord(SenthikParseState *st, void *text, SenthikText word);
void senthikDescriptionLineEnd(SenthikParseState *st, void *text);
void senthikDescriptionWord(SenthikParseState *st, void *text, SenthikText word);
SenthikText senthikJoinText(SenthikParseState *st, void *text);
int senthikNumber(SenthikText text);
unsigned senthikOptionCode(SenthikText text);

/* Start rules. */
void senthikBeginStartRule(SenthikParseState *st, SenthikData *model);
int senthikEnded(SenthikParseState *st);
void senthikEnd(SenthikParseState *st);
int senthikFollowInclude(SenthikParseState *st, SenthikText name, int type);
void senthikUnknownRootKeyword(SenthikParseState *st, SenthikText keyword);
void senthikReportUnsupported(SenthikParseState *st, const char *keyword);

/* Lists. */
void *senthikNewList(SenthikParseState *st, int kind);
void senthikAppend(SenthikParseState *st, void *list, void *item);
void senthikMoveLines(SenthikParseState *st, void *to, void *from);

/* Header, configurations, access description and access table. */
void *senthikNewHeader(SenthikParseState *st, SenthikText syntaxVersion, SenthikText design,
                       SenthikText revision, SenthikText test, int fatalTest);
void senthikSetHeader(SenthikParseState *st, void *header);
void *senthikNewChannelDevice(SenthikParseState *st, SenthikText part, SenthikText instruction,
                              SenthikText code);
void *senthikNewSerialChannel(SenthikParseState *st, SenthikText id, void *devices);
void *senthikNewConfig(SenthikParseState *st, SenthikText name, int frequency, void *channels);
int senthikAddConfig(SenthikParseState *st, void *config);
void *senthikNewUse(SenthikParseState *st, SenthikText id);
int senthikAppendUse(SenthikParseState *st, void *uses, void *use);
void *senthikNewNamedList(SenthikParseState *st, SenthikText name, void *list);
int senthikAddAccessDescription(SenthikParseState *st, void *block);
void *senthikNewAccessLine(SenthikParseState *st, int kind, SenthikText ids, SenthikText tap,
                           SenthikText part, int cell, SenthikText type, SenthikText pin);
void senthikAddAccessNet(SenthikParseState *st, void *net);

/* Maps, merged nets, control and status maps. */
void senthikBeginMap(SenthikParseState *st, int kind);
void senthikAddMapEntry(SenthikParseState *st, int kind, int bit, SenthikText name);
void *senthikNewNetGroup(SenthikParseState *st, SenthikText first);
void senthikAddGroupMember(SenthikParseState *st, void *group, SenthikText name);
void senthikSetMergedNets(SenthikParseState *st, void *groups);
void senthikAddControlEntry(SenthikParseState *st, int kind, SenthikText name, void *lines,
                            SenthikText swSeq);

/* DATA section. */
void senthikAddRanges(SenthikParseState *st, void *ranges, SenthikText text, int plus);
int senthikCheckSingleClass(SenthikParseState *st, int seen);
int senthikCheckSingleRange(SenthikParseState *st, int seen);
int senthikCheckSingleDescription(SenthikParseState *st, int seen);
void *senthikNewOperation(SenthikParseState *st, SenthikText name, SenthikText className,
                          void *ranges, SenthikText description);
void senthikSetOperation(SenthikParseState *st, void *operation);
int senthikAddUseConfig(SenthikParseState *st, void *block);
int senthikCheckVectorAccessId(SenthikParseState *st, SenthikText id);
void *senthikNewTestVector(SenthikParseState *st, int number, SenthikText id, unsigned option,
                           SenthikText data);
void senthikAddVectorLine(SenthikParseState *st, void *lines, void *vector);
void *senthikNewDataLine(SenthikParseState *st, int kind, int count, int exitCondition, int value,
                         SenthikText unit, SenthikText level);
void senthikAddLine(SenthikParseState *st, void *lines, int kind, int count, int exitCondition,
                    int value, SenthikText unit, SenthikText level);

#ifdef __cplusplus
}
#endif

#endif
