// vendrel: the ADP and ADX readers and writers. The library exports one factory per parser object;
// each takes the host's message sink, through which the objects report, and returns null for a
// null sink or when the object cannot be made. Delete objects with destroy().
#ifndef VENDREL_VENDREL_H
#define VENDREL_VENDREL_H

#include "messagesink.h"
#include "vendrel/qviadpparser.h"
#include "vendrel/qviadxparser.h"

extern "C" {
typedef QViAdpParser *(*CreateQVAdpParserProc)(MessageSink *host);
typedef QViAdxParser *(*CreateQVAdxParserProc)(MessageSink *host);

QV_AUXPARSER_VISIBLE QViAdpParser *CreateQVAdpParser(MessageSink *host);
QV_AUXPARSER_VISIBLE QViAdxParser *CreateQVAdxParser(MessageSink *host);
}

#endif // VENDREL_VENDREL_H
