// The bad-block handler list from the fixture file named by ASKARN_HANDLERS (see README.md); every
// call is noted in the file named by ASKARN_LOG.
#include "askarn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Keeps the entry points visible to the dynamic linker even when the library is built with hidden
// symbols.
#define ASKARN_EXPORT __attribute__((visibility("default")))

namespace {

// Opens the log in append mode for each line, so earlier notes are kept. Without a log name it
// does nothing.
void note(const std::string& line)
{
    const char* log = std::getenv("ASKARN_LOG");
    if (!log || !*log)
        return;
    std::ofstream out(log, std::ios::app);
    out << line << '\n';
}

// The text "(null)" stands for a null pointer, while an empty field becomes an empty text. The
// caller owns the array and must release it with delete[].
char* copyText(const std::string& text)
{
    if (text == "(null)")
        return nullptr;
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Empty fields are kept: "1|a||" gives four parts, the last two empty.
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto bar = line.find('|', start);
        parts.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return parts;
}

} // namespace

extern "C" {

ASKARN_EXPORT AskarnBadBlockHandlerInfo** Askarn_GetBadBlockHandlerInfo()
{
    const char* path = std::getenv("ASKARN_HANDLERS");
    std::ifstream in(path ? path : "");
    if (!path || !*path || !in) {
        note("get null");
        return nullptr;
    }
    std::vector<AskarnBadBlockHandlerInfo*> records;
    std::string line;
    while (std::getline(in, line)) {
        // Files with CRLF line ends would otherwise leave a carriage return in the last field.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = fields(line);
        if (f.size() != 4)
            continue;
        // Base 0 accepts decimal, "0x" hexadecimal and octal with a leading 0; text that is no
        // number gives 0.
        auto* record = new AskarnBadBlockHandlerInfo{static_cast<std::int32_t>(std::strtol(f[0].c_str(), nullptr, 0)),
                                                     copyText(f[1]), copyText(f[2]), copyText(f[3])};
        records.push_back(record);
    }
    // The extra slot holds the closing null, so a file without usable records gives an empty list,
    // not a null one.
    auto** list = new AskarnBadBlockHandlerInfo*[records.size() + 1];
    for (std::size_t i = 0; i < records.size(); ++i)
        list[i] = records[i];
    list[records.size()] = nullptr;
    note("get " + std::to_string(records.size()));
    return list;
}

#ifndef ASKARN_NO_RELEASE
// The texts go before the record that points to them, and the array goes last. A null list is
// accepted and noted as "free 0".
ASKARN_EXPORT void Askarn_FreeBadBlockHandlerInfo(AskarnBadBlockHandlerInfo** list)
{
    std::size_t count = 0;
    if (list) {
        for (AskarnBadBlockHandlerInfo** p = list; *p; ++p, ++count) {
            delete[] (*p)->name;
            delete[] (*p)->text1;
            delete[] (*p)->text2;
            delete *p;
        }
        delete[] list;
    }
    note("free " + std::to_string(count));
}
#endif
}
