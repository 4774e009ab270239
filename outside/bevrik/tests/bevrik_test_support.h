// Messages of the BSDL access library collected by the tests, by kind.
#pragma once

#include "enginecontext.h"

#include <string>
#include <vector>

struct Collected {
    std::vector<std::string> errors, warnings;
};

inline int collect(void *user, const EngineMessage *m)
{
    auto *c = static_cast<Collected *>(user);
    (m->kind == EngineMessage_Error ? c->errors : c->warnings).push_back(m->text);
    return 0;
}

// text with the first from replaced by to; false when text holds no from. (at: where it was)
inline bool replaceFirst(std::string &text, const std::string &from, const std::string &to, size_t *at = nullptr)
{
    const size_t pos = text.find(from);
    if (pos == std::string::npos)
        return false;
    text.replace(pos, from.size(), to);
    if (at)
        *at = pos;
    return true;
}

// A context at verbosity 3 whose messages go into c.
inline EngineContext makeContext(Collected &c)
{
    EngineContext ctx{};
    ctx.messageCallback = &collect;
    ctx.messageUserData = &c;
    ctx.verbosity = 3;
    return ctx;
}
