/* The actions of the CNN grammar: plain C calls into the CNN data being read (the records are C++).
 * Records are made here and stay the reader's until they are handed to their owner, so that what a
 * failing rule leaves behind is freed when the read ends. When memory runs out the calls return
 * null and the reader reports the crash. */
#ifndef QV_CNN_CNNACTIONS_H
#define QV_CNN_CNNACTIONS_H

#include <antlr3.h>

#ifdef __cplusplus
extern "C" {
#endif

const char *cnnText(pANTLR3_STRING text);
/* The value of a tap word: the leading decimal number after "TAP", else 0. */
int cnnTapValue(const char *word);

void cnnActionSetCurrent(void *data);
void cnnActionSetHeader(const char *major, const char *minor, const char *design, const char *revision, int trst);
void cnnActionAddDirect(int testerTap, int boardTap, int line);
void cnnActionAddIface(int testerTap, void *interfaceDesc, int line);
void *cnnActionNewIface(void *staticConfig, void *mdropConfig);
void *cnnActionNewStatic(void *initSequence, void *irShift, void *drShift, void *termSequence);
void *cnnActionNewVectorList(void);
void cnnActionListAdd(void *list, void *vector);
void *cnnActionNewSequence(void *list);
void *cnnActionNewShiftPattern(void *patterns, int ir);
void *cnnActionNewVector(int operation, int stableState, void *patterns);
void *cnnActionNewPattern(void);
void cnnActionPatternWord(void *builder, const char *word);
void *cnnActionPatternList(void *builder);
void *cnnActionNewMdrop(void);
void cnnActionMdropNumber(void *mdrop, const char *word);
void cnnActionMdropAdd(void *mdrop, void *drop);
void *cnnActionFinishMdrop(void *mdrop);
void *cnnActionNewDrop(void);
void cnnActionDiscard(void *record);

#ifdef __cplusplus
}
#endif

#endif
