// The factory of the gemvask library: its only export.
#include "genparser.h"

extern "C" QViGenParser *CreateQVGenParser(MessageSink *host, const QString &fileName)
{
    try {
        return QVGenParser::create(host, fileName);
    } catch (...) {
        return nullptr;
    }
}
