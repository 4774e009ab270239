// What the CNN reader and the grammar's actions share during one read.
#ifndef QV_CNN_CNNREADERSTATE_H
#define QV_CNN_CNNREADERSTATE_H

#include <QString>

#include <utility>
#include <vector>

// Set when an action ran out of memory.
bool &cnnReaderCrashed();
// Errors the actions found (a tester TAP given twice): line and text, shown by the reader.
std::vector<std::pair<int, QString>> &cnnReaderErrors();
// Frees the records that no owner took (what failing rules left behind).
void cnnReaderReleasePending();

#endif
