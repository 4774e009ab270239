// Stand-in for the outside board-diagnosis library: records each call with its record, sends the
// scripted messages through the caller's context and answers the scripted result.
#include <brennik/brennikrecords.h>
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
int32_t play(const char *entry, EngineContext *context, const std::string &fields)
{
    if (const char *log = std::getenv("GORVASH_LOG"))
        std::ofstream(log, std::ios::app) << entry << fields << "\n";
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

// Twelve pointer-sized words, word 6 the error file name.
GORVASH_EXPORT int32_t TestDiagnosis(EngineContext *context, const uintptr_t *record)
{
    std::ostringstream fields;
    for (int i = 0; record && i < 12; ++i) {
        if (i == 5)
            fields << " " << (record[i] ? reinterpret_cast<const char *>(record[i]) : "(null)");
        else
            fields << " " << record[i];
    }
    return play("TestDiagnosis", context, fields.str());
}

// The IEEE 1149.6 diagnosis record followed by one pointer-sized word; every field in order, the
// error file as its text.
struct SecondRecord {
    BrennikDiagInfo info;
    uintptr_t word46;
};

GORVASH_EXPORT int32_t Bsd2_TestDiagnosis(EngineContext *context, BrennikDiagInfo *info)
{
    const auto *record = reinterpret_cast<const SecondRecord *>(info); // the info comes first
    std::ostringstream fields;
    if (record) {
        const BrennikDiagInfo &r = record->info;
        auto word = [](const char *p) { return reinterpret_cast<uintptr_t>(p); };
        fields << " " << word(r.unused1) << " " << word(r.unused2) << " " << word(r.senthikFile) << " "
               << word(r.unused4) << " " << word(r.unused5) << " " << (r.errFile ? r.errFile : "(null)") << " "
               << word(r.unused7) << " " << word(r.separator) << " " << r.outputMask << " " << r.unused10 << " "
               << r.unused11 << " " << r.flags << " " << r.maxErrors << " " << word(r.diaFile) << " "
               << word(r.unused15) << " " << word(r.drc2File) << " " << word(r.imsgPattern) << " "
               << word(r.xrefFile) << " " << word(r.htmlFile) << " " << record->word46;
    }
    return play("Bsd2_TestDiagnosis", context, fields.str());
}
