// delvik: the NIF, DIF, BIL and MIF readers. The library exports one factory per parser object;
// callers that load it by name resolve these symbols and call them without arguments. A factory
// returns null only when the object cannot be allocated. Delete objects with destroy().
#ifndef DELVIK_DELVIK_H
#define DELVIK_DELVIK_H

#include "delvik/qvibilparser.h"
#include "delvik/qvidifparser.h"
#include "delvik/qvimifparser.h"
#include "delvik/qvinifparser.h"

extern "C" {
typedef QViNifParser *(*CreateQVNifParserProc)(void);
typedef QViDifParser *(*CreateQVDifParserProc)(void);
typedef QViBilParser *(*CreateQVBilParserProc)(void);
typedef QViMifParser *(*CreateQVMifParserProc)(void);

QV_AUXPARSER_VISIBLE QViNifParser *CreateQVNifParser(void);
QV_AUXPARSER_VISIBLE QViDifParser *CreateQVDifParser(void);
QV_AUXPARSER_VISIBLE QViBilParser *CreateQVBilParser(void);
QV_AUXPARSER_VISIBLE QViMifParser *CreateQVMifParser(void);
}

#endif // DELVIK_DELVIK_H
