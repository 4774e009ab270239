// Records of the SenthikData model: release, include paths, code tables and text helpers.
#include "senthikinternal.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

// Longest path that the include resolution produces; longer results fall back to the name.
constexpr size_t kMaxPath = 4096;

// Both kinds count on any platform, so include names written with "\" resolve as well.
bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

// The copy comes from malloc to match the std::free in the record destructors. An empty text
// becomes null, so a field that is not null holds at least one character. A failed allocation
// throws instead of returning null, which would look like an empty text.
char* senthikCopyText(const char* text, size_t length)
{
    if (!text || length == 0)
        return nullptr;
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* senthikCopyText(const char* text)
{
    return text ? senthikCopyText(text, std::strlen(text)) : nullptr;
}

// Works in one pass: the write position cannot overtake the read position, so no second buffer is
// needed. " (01 10)" becomes "0110"; null is left alone.
void senthikNormalize(char* text)
{
    if (!text)
        return;
    char* out = text;
    for (const char* in = text; *in; ++in) {
        // The character functions of the C library take values of unsigned char; a negative char
        // would be outside their range.
        const unsigned char c = static_cast<unsigned char>(*in);
        // Digits, most of a vector, are never space in any locale.
        if ((c < '0' || c > '9') && (std::isspace(c) || c == '(' || c == ')'))
            continue;
        *out++ = *in;
    }
    *out = '\0';
}

// Stops at the first character that is not a digit: " -12ab" gives -12, while "ab" and an empty
// text give 0. Reads stay within length, so the text may be a piece of a larger buffer.
int senthikDecimal(const char* text, size_t length)
{
    size_t i = 0;
    while (i < length && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // As strtol: saturates at the limits of long, then the value is narrowed to int.
    unsigned long long magnitude = 0;
    const unsigned long long limit = negative ? static_cast<unsigned long long>(LONG_MAX) + 1 : LONG_MAX;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
        if (magnitude > limit)
            magnitude = limit;
    }
    // Negated as an unsigned value, which wraps instead of overflowing. The cast below keeps the
    // low bits: with a 64-bit long and a 32-bit int, 4294967297 becomes 1.
    const unsigned long long value = negative ? 0ULL - magnitude : magnitude;
    return static_cast<int>(static_cast<unsigned int>(value));
}

// Works on the text alone, so symbolic links are not followed and the file need not exist. In the
// folder "/a/b", the path "..\x/./y" gives "/a/x/y". Callers take an empty result as a failure and
// fall back to the name they had.
std::string senthikFullPath(const std::string& path)
{
    if (path.empty())
        return std::string();
    std::string absolute;
    if (!isSeparator(path[0])) {
        std::vector<char> cwd(kMaxPath + 1);
        if (!getcwd(cwd.data(), cwd.size()))
            return std::string();
        absolute = cwd.data();
        absolute += '/';
    }
    absolute += path;

    std::vector<std::string> parts;
    size_t begin = 0;
    // The bound includes the size itself: a path ending in a separator gives one last empty part,
    // which is skipped, and then begin passes the end.
    while (begin <= absolute.size()) {
        size_t end = begin;
        while (end < absolute.size() && !isSeparator(absolute[end]))
            ++end;
        std::string part = absolute.substr(begin, end - begin);
        if (part == "..") {
            // A ".." at the root is dropped: "/../x" gives "/x".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        begin = end + 1;
    }
    std::string result;
    for (const std::string& part : parts) {
        result += '/';
        result += part;
    }
    // No part left means the root folder.
    if (result.empty())
        result = "/";
    if (result.size() >= kMaxPath)
        return std::string();
    return result;
}

SenthikHeader::~SenthikHeader()
{
    std::free(syntaxVersion);
    std::free(design);
    std::free(revision);
    std::free(test);
}

// includingFullPath must be set before resolve(), which takes the folder from it. If the full form
// cannot be built, the name as given stands in.
SenthikIncludeFile::SenthikIncludeFile(const char* includingFileName, const char* includeFileName)
{
    includingFile = senthikCopyText(includingFileName);
    includeName = senthikCopyText(includeFileName);
    if (includingFile) {
        const std::string full = senthikFullPath(includingFile);
        includingFullPath = full.empty() ? senthikCopyText(includingFile) : senthikCopyText(full.c_str());
    }
    resolve();
}

SenthikIncludeFile::~SenthikIncludeFile()
{
    std::free(includingFile);
    std::free(includeName);
    std::free(resolvedPath);
    std::free(includingFullPath);
}

// The include name against the folder of the including file: "." components are skipped,
// ".." removes one folder; names that begin with a separator are absolute.
void SenthikIncludeFile::resolve()
{
    // rename() calls this again, so the earlier result is released first. Without an include name
    // the path stays null.
    std::free(resolvedPath);
    resolvedPath = nullptr;
    if (!includeName)
        return;
    const std::string name = includeName;
    if (isSeparator(name[0])) {
        const std::string full = senthikFullPath(name);
        resolvedPath = senthikCopyText(full.empty() ? name.c_str() : full.c_str());
        return;
    }
    const std::string including = includingFullPath ? includingFullPath : "";
    const size_t lastSeparator = including.find_last_of("/\\");
    // An including file without a folder part offers nothing to resolve against, so the name is
    // used as it stands.
    if (lastSeparator == std::string::npos) {
        resolvedPath = senthikCopyText(includeName);
        return;
    }
    // The folder of the including file, ending in "/"; each component is appended with a "/".
    std::string result = including.substr(0, lastSeparator + 1);
    // The folder may have ended in "\", but the search for ".." below looks for "/" alone.
    result.back() = '/';
    bool lastWasComponent = false;
    size_t begin = 0;
    while (begin <= name.size()) {
        size_t end = begin;
        while (end < name.size() && !isSeparator(name[end]))
            ++end;
        const std::string part = name.substr(begin, end - begin);
        begin = end + 1;
        if (part.empty() || part == ".")
            continue;
        // Unlike senthikFullPath, a ".." above the root gives up: for "/t" and "../x" the folder
        // "/" becomes empty, no separator is found, and the name is kept unresolved.
        if (part == "..") {
            // "/a/b/" -> "/a/": cut at the last separator, then after the one before it.
            result.pop_back();
            const size_t previous = result.rfind('/');
            if (previous == std::string::npos) {
                resolvedPath = senthikCopyText(includeName);
                return;
            }
            result.resize(previous + 1);
            lastWasComponent = false;
        } else {
            result += part;
            result += '/';
            lastWasComponent = true;
        }
    }
    // Drops the "/" after a file name: "/a/b/" and "inc/x.h" give "/a/b/inc/x.h/" before the cut.
    // After a final ".." the "/" stays.
    if (lastWasComponent)
        result.pop_back();
    if (result.size() >= kMaxPath)
        resolvedPath = senthikCopyText(includeName);
    else
        resolvedPath = senthikCopyText(result.c_str());
}

// Compares characters with case, not whole folders, so the prefix "lib" also matches "library/x".
// A null newPrefix just removes the old one. If nothing is left, name and path become null and the
// result is still true; when it is false, nothing has changed.
bool SenthikIncludeFile::rename(const char* oldPrefix, const char* newPrefix)
{
    if (!includeName || !oldPrefix || !*oldPrefix)
        return false;
    const size_t oldLength = std::strlen(oldPrefix);
    if (std::strncmp(includeName, oldPrefix, oldLength) != 0)
        return false;
    // Built before the free below, since it reads the old name.
    const std::string renamed = std::string(newPrefix ? newPrefix : "") + (includeName + oldLength);
    std::free(includeName);
    includeName = senthikCopyText(renamed.c_str());
    resolve();
    return true;
}

SenthikChannelDevice::~SenthikChannelDevice()
{
    std::free(partName);
    std::free(instruction);
    std::free(instructionCode);
}

SenthikSerialChannel::~SenthikSerialChannel()
{
    delete devices;
}

SenthikConfig::~SenthikConfig()
{
    std::free(name);
    delete serialChannels;
}

SenthikUse::~SenthikUse()
{
    std::free(comment);
}

// The last three texts are set by the parallel-I/O conversion, which allocates them with malloc
// too; null is fine for std::free.
SenthikAccessLine::~SenthikAccessLine()
{
    std::free(accessIds);
    std::free(partName);
    std::free(pin);
    std::free(pioDevice);
    std::free(remark);
    std::free(convertedAccessIds);
}

SenthikMapEntry::~SenthikMapEntry()
{
    std::free(name);
}

SenthikNetGroup::~SenthikNetGroup()
{
    delete members;
    std::free(name);
}

SenthikControlEntry::~SenthikControlEntry()
{
    std::free(name);
    std::free(swSeq);
    delete accessLines;
}

SenthikRange::~SenthikRange()
{
    std::free(text);
}

// Texts come from malloc and go to std::free, while the range list is an object and needs delete.
SenthikOperation::~SenthikOperation()
{
    std::free(name);
    std::free(description);
    std::free(className);
    delete ranges;
}

SenthikTestVector::~SenthikTestVector()
{
    std::free(data);
}

SenthikDataLine::~SenthikDataLine()
{
    delete testVector;
}

// Looks at the first character alone and minds the case: "RW" gives 1, "r" gives 0. The codes
// index the table in senthikAccessTypeChar, so both must change together.
uint32_t senthikAccessTypeCode(const char* text)
{
    if (!text)
        return 0;
    switch (text[0]) {
    case 'R': return 1;
    case 'W': return 2;
    case 'B': return 3;
    case 'I': return 4;
    case 'O': return 5;
    case '0': return 6;
    case '1': return 7;
    default: return 0;
    }
}

// Code 0 and codes above 7 give NUL, which the writer takes as no type to print.
char senthikAccessTypeChar(uint32_t code)
{
    static const char chars[] = {'\0', 'R', 'W', 'B', 'I', 'O', '0', '1'};
    return code < sizeof(chars) ? chars[code] : '\0';
}

// Ignores case and takes both letter orders, so "ar" gives 2 and is written back as "RA".
uint32_t senthikVectorOptionCode(const char* text)
{
    if (!text)
        return 0;
    static const struct {
        const char* text;
        uint32_t code;
    } options[] = {{"A", 7}, {"R", 1}, {"RA", 2}, {"AR", 2}, {"V", 3}, {"VA", 4},
                   {"AV", 4}, {"W", 5}, {"WA", 6}, {"AW", 6}};
    for (const auto& option : options)
        if (strcasecmp(text, option.text) == 0)
            return option.code;
    return 0;
}

// The position in the table is the code given by senthikVectorOptionCode.
const char* senthikVectorOptionText(uint32_t code)
{
    static const char* const texts[] = {"", "R", "RA", "V", "VA", "W", "WA", "A"};
    return code < sizeof(texts) / sizeof(texts[0]) ? texts[code] : "";
}

// The code is the index plus one, which keeps 0 for an unknown unit: "MS" is at index 2 and gives
// 3.
uint32_t senthikUnitCode(const char* text)
{
    if (!text)
        return 0;
    static const char* const units[] = {"ns", "us", "ms", "s", "TCK"};
    for (uint32_t i = 0; i < 5; ++i)
        if (strcasecmp(text, units[i]) == 0)
            return i + 1;
    return 0;
}

// Has one empty text in front of the units, so that the codes index it directly. The writer turns
// the empty text into "?".
const char* senthikUnitText(uint32_t code)
{
    static const char* const texts[] = {"", "ns", "us", "ms", "s", "TCK"};
    return code < sizeof(texts) / sizeof(texts[0]) ? texts[code] : "";
}
