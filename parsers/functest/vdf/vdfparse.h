// Runs the generated VDF recognizer over a file into a VdfData.
#ifndef QV_VDFPARSE_H
#define QV_VDFPARSE_H

#include <QStringList>

class VdfData;

enum class VdfParseStatus { Done, InputFailed, TokenStreamFailed };

// Syntax errors of the lexer and the parser are appended to errors as "line<TAB>description".
VdfParseStatus vdfRunParser(const char *fileName, VdfData *model, QStringList &errors);

#endif
