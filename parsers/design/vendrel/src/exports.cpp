// The factories of the vendrel library: its only exports.
#include "vendrelobjects.h"

extern "C" {

QViAdpParser *CreateQVAdpParser(MessageSink *host)
{
    try {
        return QVAdpParser::create(host);
    } catch (...) {
        return nullptr;
    }
}

QViAdxParser *CreateQVAdxParser(MessageSink *host)
{
    try {
        return QVAdxParser::create(host);
    } catch (...) {
        return nullptr;
    }
}

}
