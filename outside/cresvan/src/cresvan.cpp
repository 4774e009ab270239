// The data reference of a YOSTREL program file (the text form this stand-in reads is in its README).
#include <cresvan/cresvan.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Works out which data file a YOSTREL program uses and the key that names it, then copies both
// into the caller's buffers. Cresvan_GetDataReference reads the program line by line through
// trimmed and token, then looks the reference up with jrfValue; a value found there replaces the
// program's own DATA entry. A relative path is joined to the program's directory before copyText
// checks the lengths. Nothing is kept between calls, and the different non-zero results tell which
// step failed.
std::string trimmed(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

bool sameNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// One token: a double-quoted text, or a run up to a blank, tab or '='.
std::string token(const std::string& line, std::size_t& pos)
{
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    std::string text;
    if (pos < line.size() && line[pos] == '"') {
        // An unclosed quote gives an empty text, which reads the same as no value at all.
        const std::size_t close = line.find('"', pos + 1);
        if (close == std::string::npos)
            return std::string();
        text = line.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        return text;
    }
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '=' && line[pos] != '\r')
        text += line[pos++];
    return text;
}

// The value of the first JRF line whose key equals key (letter case ignored); empty when none.
std::string jrfValue(const char* jrfFile, const std::string& key)
{
    if (!jrfFile || !*jrfFile)
        return std::string();
    std::ifstream in(jrfFile);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t pos = 0;
        const std::string k = token(line, pos);
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        // token stops at '=', so "KEY=file" leaves pos on the sign. The first line with a matching
        // key decides, even when its value is empty.
        if (pos >= line.size() || line[pos] != '=' || !sameNoCase(k, key))
            continue;
        ++pos;
        return token(line, pos);
    }
    return std::string();
}

bool copyText(const std::string& text, char* buffer)
{
    // The size counts the closing NUL, so a text of 260 characters fits and one of 261 does not.
    if (!buffer || text.size() + 1 > CRESVAN_TEXT_SIZE)
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int Cresvan_GetDataReference(const char* yostrelFile,
                                                                               const char* jrfFile, char** keyBuffer,
                                                                               char** dataBuffer)
{
    if (!yostrelFile || !keyBuffer || !dataBuffer)
        return 1;
    std::ifstream in(yostrelFile);
    if (!in)
        return 2;
    std::string line;
    std::string reference;
    std::string data;
    bool header = false;
    while (std::getline(in, line)) {
        std::string text = trimmed(line);
        // A program whose own comments begin with '!' may carry these lines as comments.
        if (!text.empty() && text[0] == '!')
            text = trimmed(text.substr(1));
        // Only blank and '#' lines may precede the YOSTREL line; after it, lines with other
        // leading words are skipped and a repeated entry replaces the earlier one.
        if (!header) {
            if (text.empty() || text[0] == '#')
                continue;
            if (text != "YOSTREL")
                return 3;
            header = true;
            continue;
        }
        std::size_t pos = 0;
        const std::string word = token(text, pos);
        if (word == "REFERENCE")
            reference = token(text, pos);
        else if (word == "DATA")
            data = token(text, pos);
    }
    if (!header || reference.empty())
        return 4;
    // Without a JRF file, a matching key or a value there, the program's DATA entry stands.
    const std::string fromJrf = jrfValue(jrfFile, reference);
    if (!fromJrf.empty())
        data = fromJrf;
    if (data.empty())
        return 5;
    // A relative data file lies beside the YOSTREL file.
    if (data[0] != '/') {
        const std::string program = yostrelFile;
        // For "/w/a.y" the last slash is at 2, so "b.jed" becomes "/w/b.jed". A program name
        // without a slash leaves the path relative to the current directory.
        const std::size_t slash = program.rfind('/');
        if (slash != std::string::npos)
            data = program.substr(0, slash + 1) + data;
    }
    if (!copyText(reference, *keyBuffer) || !copyText(data, *dataBuffer))
        return 6;
    return 0;
}
