// Stand-in for the outside board-diagnosis library: records each call with its record, sends the
// scripted messages through the caller's context and answers the scripted result.
#include <enginecontext.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#define GORVASH_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Runs one call: logs "<entry> w1 w2 ... " (word 6, the error file, as its text) and plays the
// script (GORVASH_SCRIPT): "result N" and "message <kind> <level> <tagged 0|1> <text>" lines.
int32_t play(const char *entry, EngineContext *context, const uintptr_t *record, int words)
{
    if (const char *log = std::getenv("GORVASH_LOG")) {
        std::ostringstream line;
        line << entry;
        for (int i = 0; record && i < words; ++i) {
            if (i == 5)
                line << " " << (record[i] ? reinterpret_cast<const char *>(record[i]) : "(null)");
            else
                line << " " << record[i];
        }
        std::ofstream(log, std::ios::app) << line.str() << "\n";
    }
    int32_t result = 0;
    std::ifstream script(std::getenv("GORVASH_SCRIPT") ? std::getenv("GORVASH_SCRIPT") : "");
    std::string text;
    while (std::getline(script, text)) {
        std::istringstream words(text);
        std::string key;
        words >> key;
        if (key == "result") {
            words >> result;
        } else if (key == "message" && context && context->messageCallback) {
            int32_t kind = 0, level = 0, tagged = 0;
            words >> kind >> level >> tagged;
            std::string rest;
            std::getline(words >> std::ws, rest);
            EngineMessage m{kind, level, tagged ? int32_t(EngineMessage_TagNumber) : 0, rest.c_str(),
                            tagged ? int32_t(EngineMessage_TagValue) : 0};
            context->messageCallback(context->messageUserData, &m);
        }
    }
    return result;
}

} // namespace

GORVASH_EXPORT int32_t TestDiagnosis(EngineContext *context, const uintptr_t *record)
{
    return play("TestDiagnosis", context, record, 12);
}

GORVASH_EXPORT int32_t Bsd2_TestDiagnosis(EngineContext *context, const uintptr_t *record)
{
    return play("Bsd2_TestDiagnosis", context, record, 20);
}
