// The words of a stand-in's definition line (a simulated controller's line, the scan library's
// interface text): blanks and the given separators part them, '#' outside quotes starts a comment
// (in lines that have comments), and a double quote starts a part that runs to the next one with
// blanks, separators and '#' in it (board="../my tests/x5.board"); the quotes themselves are not
// part of the word. So a value such as a path with blanks or letters of any script goes into a line
// whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace standinkit {

// The words of text; false with why for a quote that is not closed. Without comments a '#' is a
// letter like any other.
inline bool definitionWords(std::string_view text, std::vector<std::string> &words, std::string *why,
                            std::string_view separators = "", bool comments = true)
{
    words.clear();
    auto parts = [&](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || separators.find(c) != std::string_view::npos; };
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : text) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                word += c;
            continue;
        }
        if (c == '"') {
            quoted = inWord = true;
            continue;
        }
        const bool comment = comments && c == '#';
        if (comment || parts(c)) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
            if (comment)
                break;
            continue;
        }
        word += c;
        inWord = true;
    }
    if (quoted) {
        if (why)
            *why = "a double quote that is not closed";
        return false;
    }
    if (inWord)
        words.push_back(word);
    return true;
}

// A value as one word of a definition line: in double quotes when it holds a blank, a separator,
// a '#' or nothing at all; empty when no line can carry it (a double quote or a line end in it).
inline std::string definitionValue(const std::string &value)
{
    if (value.find_first_of("\"\r\n") != std::string::npos)
        return std::string();
    if (!value.empty() && value.find_first_of(" \t#,;") == std::string::npos)
        return value;
    return "\"" + value + "\"";
}

} // namespace standinkit
