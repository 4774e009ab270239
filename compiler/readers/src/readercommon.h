// Pieces the GEN and SENTHIK readers share: case-insensitive compares, the error and warning senders
// at the current line, and the DESIGN / REVISION / SYNTAX_VERSION entries of a file header.
#pragma once

#include "quorvel/designmodel.h"
#include "quorvel/keywordreader.h"
#include "quorvel/messages.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvel::readercommon {

inline char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

inline bool startsWithNoCase(std::string_view word, std::string_view prefix)
{
    return word.size() >= prefix.size() && equalNoCase(word.substr(0, prefix.size()), prefix);
}

// Error `code` at the current line; returns the status to pass on.
inline int err(int code)
{
    return report_error(current_line(), code);
}

// Warning `code` at the current line.
inline void warn(int code)
{
    report_warning(current_line(), code);
}

// The word after DESIGN or REVISION (`seen` marks the entry; a second one is error 101), cut to the
// longest design name with warning 58 (DESIGN) or 68 (REVISION).
inline int readDesignText(std::FILE* f, bool isDesign, bool& seen, std::string& text)
{
    if (seen)
        return err(101);
    seen = true;
    if (const int rc = read_word(f))
        return rc;
    text = current_word();
    if (text.size() > kMaxDesignNameLength) {
        warn(isDesign ? 58 : 68);
        text.resize(kMaxDesignNameLength);
    }
    return 0;
}

// The word after SYNTAX_VERSION (`seen` as above): one of the known versions, else error 213. The
// version stays in current_word().
inline int readSyntaxVersion(std::FILE* f, bool& seen)
{
    if (seen)
        return err(101);
    seen = true;
    if (const int rc = read_word(f))
        return rc;
    const std::string& v = current_word();
    if (v != "1.0" && v != "1.1" && v != "1.2" && v != "1.3" && v != "1.4")
        return err(213);
    return 0;
}

// After the header: SYNTAX_VERSION (146) and DESIGN (132) must have been there.
inline int checkHeaderComplete(bool syntax, bool design)
{
    if (!syntax)
        return err(146);
    if (!design)
        return err(132);
    return 0;
}

} // namespace quorvel::readercommon
