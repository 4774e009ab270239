// What the CNN reader and the grammar's actions share during one read.
#ifndef QV_CNN_CNNREADERSTATE_H
#define QV_CNN_CNNREADERSTATE_H

// Set when an action ran out of memory.
bool &cnnReaderCrashed();
// Frees the records that no owner took (what failing rules left behind).
void cnnReaderReleasePending();

#endif
