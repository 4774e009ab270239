// Pieces that several library stand-ins share: the test hook that makes a call answer a chosen
// value, the frame of an Execute call, and a call log that tests read.
#pragma once

#include "enginecontext.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace standinkit {

// Test hook: the environment variable envName holding "init:1,execute:4" makes the call "init"
// answer 1 and "execute" answer 4; other calls, and every call while the variable is unset, run.
inline std::optional<int> injected(const char *envName, const char *call)
{
    const char *spec = std::getenv(envName);
    if (!spec)
        return std::nullopt;
    const std::string text(spec);
    const std::string key = std::string(call) + ":";
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(',', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(pos, end - pos);
        if (item.compare(0, key.size(), key) == 0)
            return std::atoi(item.c_str() + key.size());
        pos = end + 1;
    }
    return std::nullopt;
}

// The frame of an Execute call: the context is busy while it runs and receives the result. Bad
// parameters send badParameterText and answer 2; an injected "execute" value (see injected())
// answers in place of the run; anything thrown is reported as lack of memory and answers 2.
template <class Run>
int32_t execute(EngineContext *context, bool parametersOk, const char *badParameterText, const char *envName,
                Run &&run)
{
    int rc;
    try {
        if (context)
            context->busy = 1;
        if (!parametersOk) {
            EngineContext_Error(context, "%s", badParameterText);
            rc = 2;
        } else if (const auto v = injected(envName, "execute")) {
            rc = *v;
        } else {
            rc = run();
        }
    } catch (...) {
        EngineContext_OutOfMemory(context);
        rc = 2;
    }
    if (context) {
        context->busy = 0;
        context->result = rc;
    }
    return rc;
}

// A log of calls, one line each, that tests read and clear through the stand-in's own exports;
// safe to append to from the stand-in's threads.
class CallLog {
public:
    void add(const std::string &line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ += line + "\n";
    }
    // The log as it stands; the text stays valid until the next call of text().
    const char *text()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        copy_ = text_;
        return copy_.c_str();
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.clear();
    }

private:
    std::mutex mutex_;
    std::string text_, copy_;
};

} // namespace standinkit
