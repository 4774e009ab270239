// Names in the lines of the suite's own records (error files, BRC files, build records): how a
// writer puts a name into a line, and how every reader takes it out again. Header only, so that
// the self-contained format headers can use it too.
//
// A writer puts the name in double quotes with its bytes as they stand: a file name as the file
// system spells it (UTF-8 here), blanks, runs of blanks and double quotes included. Nothing inside
// is escaped, and the writers put nothing after the closing quote on the line. So a reader takes
// a quoted name from its opening quote to the last double quote of its line, whole: it does not
// end the name at an inner quote, split it at a blank or fold its blanks, and it keeps its bytes
// (a Qt reader decodes them as a file name, QFile::decodeName, never as Latin-1). A name without
// quotes ("NONE", records of older writers) stands as it is. A line that gives two quoted names
// or a comment holding a double quote after its name cannot be told from one name: the writers
// never write one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace qvp {

// A name as the writers of records put it into a line: in double quotes, as it stands.
inline std::string quotedName(std::string_view name)
{
    std::string line;
    line.reserve(name.size() + 2);
    return line.append(1, '"').append(name).append(1, '"');
}

// Where the quoted name whose opening double quote stands at `open` in `line` ends: the last
// double quote of the line after it; npos when there is none (the name then runs to the end of the
// line, as an unended quote always did).
inline std::size_t closingQuote(std::string_view line, std::size_t open)
{
    const std::size_t close = line.rfind('"');
    return close != std::string_view::npos && close > open ? close : std::string_view::npos;
}

// The name that `text` (what follows a key on its line, or a whole line that holds a name) gives:
// blanks, tabs and a carriage return around it are not part of it; a quoted name is the text
// between its opening quote and the last quote of the line (or the rest of the line when no
// quote ends it); an unquoted one is the text as it stands.
inline std::string nameAsWritten(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    if (begin < end && text[begin] == '"') {
        const std::size_t close = closingQuote(text, begin);
        if (close != std::string_view::npos)
            return std::string(text.substr(begin + 1, close - begin - 1));
        if (end > begin + 1 && text[end - 1] == '\r')
            --end;
        return std::string(text.substr(begin + 1, end - begin - 1));
    }
    while (end > begin && blank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// The name a record line "<key> <name>" gives (blanks and tabs before the key and after it):
// true with the name when the line's first word is exactly `key` and something follows it.
inline bool keyedName(std::string_view line, std::string_view key, std::string &name)
{
    std::size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    if (line.compare(at, key.size(), key) != 0)
        return false;
    at += key.size();
    if (at >= line.size() || (line[at] != ' ' && line[at] != '\t'))
        return false;
    std::string found = nameAsWritten(line.substr(at));
    if (found.empty())
        return false;
    name = std::move(found);
    return true;
}

} // namespace qvp
