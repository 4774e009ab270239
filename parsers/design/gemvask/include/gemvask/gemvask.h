// gemvask: the GEN reader and writer. The factory reads the named file at once and returns null for
// a null host, an empty file name, or a file that cannot be read (the read's message has then been
// delivered through the host). Delete objects with destroy().
#ifndef GEMVASK_GEMVASK_H
#define GEMVASK_GEMVASK_H

#include "gemvask/qvigenparser.h"
#include "messagesink.h"

extern "C" {
typedef QViGenParser *(*CreateQVGenParserProc)(MessageSink *host, const QString &fileName);

QV_AUXPARSER_VISIBLE QViGenParser *CreateQVGenParser(MessageSink *host, const QString &fileName);
}

#endif
