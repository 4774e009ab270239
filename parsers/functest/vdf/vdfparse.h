// Runs the generated VDF recognizer over a file into a VdfData.
#ifndef QV_VDFPARSE_H
#define QV_VDFPARSE_H

#include <QStringList>

#include <cstdint>

class VdfData;

struct ANTLR3_COMMON_TOKEN_STREAM_struct;
struct ANTLR3_TOKEN_SOURCE_struct;

enum class VdfParseStatus { Done, InputFailed, TokenStreamFailed };

// Syntax errors of the lexer and the parser are appended to errors as "line<TAB>description".
VdfParseStatus vdfRunParser(const char *fileName, VdfData *model, QStringList &errors);

// The parser's token stream constructor: a window of tokens (antlr3window.h); tests compare it
// with the run time's common token stream.
using VdfTokenStreamNew = ANTLR3_COMMON_TOKEN_STREAM_struct *(*)(uint32_t hint, ANTLR3_TOKEN_SOURCE_struct *source);
extern VdfTokenStreamNew vdfTokenStreamNew;

#endif
