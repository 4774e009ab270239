// Token reader core: see tokenreader.h.
#include "tokenreader.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isLineEnd(int c)
{
    // Covers line feed, vertical tab, form feed and carriage return. A CR LF pair is therefore two
    // line ends, but only the line feed raises the line number in TokenReader_GetChar.
    return c >= 10 && c <= 13;
}

bool isBlank(int c)
{
    // EOF is excluded first because the cast would turn it into an ordinary byte value.
    return c != EOF && std::isspace(static_cast<unsigned char>(c));
}

// True when c is one of the characters of set (never for EOF or NUL).
bool inSet(const char *set, int c)
{
    // strchr also finds the terminating NUL of set, hence the test for c above 0.
    return set && c > 0 && c < 256 && std::strchr(set, c) != nullptr;
}

int lowerAscii(int c)
{
    // Independent of the locale. Bytes outside A to Z, including those of UTF-8 characters, are
    // compared as they are.
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

bool equalNoCase(const char *a, const char *b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b) {
        if (lowerAscii(static_cast<unsigned char>(*a)) != lowerAscii(static_cast<unsigned char>(*b)))
            return false;
    }
    // True only if both texts ended together; a text that is merely the beginning of the other
    // does not match.
    return *a == *b;
}

// Null stands for a null text as well as for a failed malloc, so callers that must tell them apart
// test the text first.
char *copyText(const char *text)
{
    if (!text)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char *copy = static_cast<char *>(std::malloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

void reportOutOfMemory(TokenReaderOutOfMemory outOfMemory, void *owner)
{
    if (outOfMemory)
        outOfMemory(owner);
}

// Opens one input stream with the completed name; null when the file cannot be opened (report
// false) or memory runs out (report true).
TokenInput *openInput(const char *fileName, const char *defaultExtension, int32_t mode, bool &outOfMemory)
{
    // Set first, so that a null file name returns null with false and is not reported as a lack of
    // memory.
    outOfMemory = false;
    char *completed = nullptr;
    if (mode == TokenMode_Standard) {
        completed = copyText(fileName ? fileName : "stdin");
    } else {
        if (!fileName)
            return nullptr;
        completed = TokenReader_CompleteName(fileName, defaultExtension);
    }
    if (!completed) {
        outOfMemory = true;
        return nullptr;
    }
    const size_t nameSize = std::strlen(completed) + 1;
    // The record and its name share one block, with the name directly behind the record. One free
    // in closeInput releases both, and fileName must not be freed alone.
    TokenInput *input = static_cast<TokenInput *>(std::calloc(1, sizeof(TokenInput) + nameSize));
    if (!input) {
        std::free(completed);
        outOfMemory = true;
        return nullptr;
    }
    input->fileName = reinterpret_cast<char *>(input + 1);
    std::memcpy(input->fileName, completed, nameSize);
    std::free(completed);
    if (mode == TokenMode_Standard)
        input->file = stdin;
    else
        input->file = std::fopen(input->fileName, mode == TokenMode_Text ? "r" : "rb");
    if (!input->file) {
        std::free(input);
        return nullptr;
    }
    input->line = 1;
    // A blank as the first character makes the first read fetch from the file, since blanks are
    // skipped before a token.
    input->current = ' ';
    return input;
}

void closeInput(TokenInput *input)
{
    // Standard input belongs to the process and stays open; only the record is freed.
    if (input->file && input->file != stdin)
        std::fclose(input->file);
    std::free(input);
}

void loadTop(TokenReader *reader)
{
    TokenInput *top = reader->stack;
    reader->fileName = top ? top->fileName : nullptr;
    reader->file = top ? top->file : nullptr;
    reader->line = top ? top->line : 0;
    reader->current = top ? top->current : EOF;
}

// Must run before another stream is put on top, otherwise the line and the character reached would
// be lost and reading below would resume at old values.
void saveTop(TokenReader *reader)
{
    if (TokenInput *top = reader->stack) {
        top->line = reader->line;
        top->current = reader->current;
    }
}

// Leaves an exhausted stream for the one below; false when there is none.
bool popStream(TokenReader *reader)
{
    TokenInput *top = reader->stack;
    // The last stream stays on the stack at its end, so the reader keeps its file name and line,
    // and further reads return TokenCode_EndOfInput again.
    if (!top || !top->next)
        return false;
    reader->stack = top->next;
    closeInput(top);
    // The saved character of the lower stream becomes current again, so reading goes on exactly
    // where TokenReaderCore_Push interrupted it.
    loadTop(reader);
    return true;
}

// Skips comments at the current character (see TokenReaderCore_SetComment).
void skipComments(TokenReader *reader)
{
    while (inSet(reader->commentStart, reader->current)) {
        const int start = reader->current;
        // The position in the start set selects the end character: the third start character pairs
        // with the third end character.
        const size_t index = static_cast<size_t>(std::strchr(reader->commentStart, start) - reader->commentStart);
        TokenReader_GetChar(reader);
        if (reader->commentEnd && index < std::strlen(reader->commentEnd)
            && reader->current == static_cast<unsigned char>(reader->commentEnd[index])) {
            TokenReader_GetChar(reader);
            continue;
        }
        if (reader->commentToEndOfLine && reader->current == start)
            continue;
        // The line end itself is not consumed, so that a line-bound read still stops at it after a
        // comment.
        while (reader->current != EOF && !isLineEnd(reader->current))
            TokenReader_GetChar(reader);
    }
}

bool allDigits(const char *text)
{
    // An empty text is no number. A sign or a decimal point also makes the answer false, so "-5"
    // is not reported as TokenCode_Number.
    if (!*text)
        return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

int32_t lookUp(const TokenReader *reader, const char *text)
{
    // When a reader has both an array and a chain, only the array is searched.
    if (reader->keywordArray)
        return TokenKeywords_Find(reader->keywordArray, reader->keywordCount, text);
    return KeywordList_Find(reader->keywords, text);
}

} // namespace

extern "C" {

int32_t KeywordList_Find(const KeywordList *list, const char *text)
{
    for (; list; list = list->next) {
        if (equalNoCase(list->name, text))
            return list->code;
    }
    return TokenCode_Other;
}

int32_t TokenKeywords_Find(const TokenKeyword *keywords, int32_t count, const char *text)
{
    if (!keywords)
        return TokenCode_Other;
    // Backward, so the later of two equal entries wins, the reverse of KeywordList_Find. A count
    // of 0 or less searches nothing.
    for (int32_t i = count - 1; i >= 0; --i) {
        if (equalNoCase(keywords[i].text, text))
            return keywords[i].code;
    }
    return TokenCode_Other;
}

char *TokenReader_CompleteName(const char *fileName, const char *defaultExtension)
{
    if (!fileName)
        return nullptr;
    const size_t length = std::strlen(fileName);
    bool append = false;
    if (defaultExtension) {
        const char *base = fileName;
        for (const char *p = fileName; *p; ++p) {
            if (*p == '/' || *p == '\\')
                base = p + 1;
        }
        // Searching from base ignores dots in folder names: "v1.2/top" with "key" becomes
        // "v1.2/top.key". "a.KEY" stays as it is, and "a.txt" becomes "a.txt.key".
        const char *dot = std::strrchr(base, '.');
        append = !dot || !equalNoCase(dot + 1, defaultExtension);
    }
    // extra includes the dot. For "a.txt" and "key" it is 4, so 5 + 4 + 1 = 10 bytes are
    // allocated, the last one for the NUL.
    const size_t extra = append ? std::strlen(defaultExtension) + 1 : 0;
    char *completed = static_cast<char *>(std::malloc(length + extra + 1));
    if (!completed)
        return nullptr;
    std::memcpy(completed, fileName, length);
    if (append) {
        completed[length] = '.';
        std::memcpy(completed + length + 1, defaultExtension, extra - 1);
    }
    completed[length + extra] = '\0';
    return completed;
}

TokenReader *TokenReaderCore_Create(TokenReaderOutOfMemory outOfMemory, void *owner, const char *fileName,
                                    const char *defaultExtension, int32_t mode, const KeywordList *keywords,
                                    const TokenKeyword *keywordArray, int32_t keywordCount, const char *tokenSet)
{
    // Zeroed memory leaves the comment sets null, so nothing counts as a comment until
    // TokenReaderCore_SetComment is called.
    TokenReader *reader = static_cast<TokenReader *>(std::calloc(1, sizeof(TokenReader)));
    if (!reader) {
        reportOutOfMemory(outOfMemory, owner);
        return nullptr;
    }
    reader->outOfMemory = outOfMemory;
    reader->owner = owner;
    reader->mode = mode;
    reader->keywords = keywords;
    reader->keywordArray = keywordArray;
    reader->keywordCount = keywordArray ? keywordCount : 0;
    reader->punctuation = ":;=+,()";
    reader->punctuationShort = ";=";
    // The token set is copied, unlike the keywords, so the caller may release its own text after
    // the call.
    if (tokenSet && !(reader->tokenSet = copyText(tokenSet))) {
        std::free(reader);
        reportOutOfMemory(outOfMemory, owner);
        return nullptr;
    }
    bool noMemory = false;
    reader->stack = openInput(fileName, defaultExtension, mode, noMemory);
    if (!reader->stack) {
        std::free(reader->tokenSet);
        std::free(reader);
        // Only a lack of memory is reported; a file that does not open shows in the null result
        // alone.
        if (noMemory)
            reportOutOfMemory(outOfMemory, owner);
        return nullptr;
    }
    reader->lastResult = 0;
    loadTop(reader);
    return reader;
}

int TokenReaderCore_Push(TokenReader *reader, const char *fileName, const char *defaultExtension)
{
    if (!reader)
        return 0;
    bool noMemory = false;
    // A reader on standard input opens further files in text mode, because openInput would
    // otherwise take stdin again instead of the named file.
    TokenInput *input = openInput(fileName, defaultExtension, reader->mode == TokenMode_Standard ? TokenMode_Text : reader->mode,
                                  noMemory);
    if (!input) {
        if (noMemory)
            reportOutOfMemory(reader->outOfMemory, reader->owner);
        return 0;
    }
    // The reader is touched only after the new stream is open, so a failed call leaves it reading
    // where it was.
    saveTop(reader);
    input->next = reader->stack;
    reader->stack = input;
    loadTop(reader);
    return 1;
}

int TokenReaderCore_SetComment(TokenReader *reader, const char *start, const char *end, int toEndOfLine)
{
    if (!reader)
        return 0;
    char *startCopy = nullptr;
    char *endCopy = nullptr;
    // Both copies are made before the old sets are freed, which keeps the old ones usable on
    // failure. If either copy fails, endCopy is null, so only startCopy has to be freed.
    if ((start && !(startCopy = copyText(start))) || (end && !(endCopy = copyText(end)))) {
        std::free(startCopy);
        reportOutOfMemory(reader->outOfMemory, reader->owner);
        return 0;
    }
    std::free(reader->commentStart);
    std::free(reader->commentEnd);
    reader->commentStart = startCopy;
    reader->commentEnd = endCopy;
    reader->commentToEndOfLine = toEndOfLine ? 1 : 0;
    return 1;
}

int32_t TokenReaderCore_Next(TokenReader *reader, char *buffer, int32_t capacity, int flags)
{
    if (!reader)
        return TokenCode_EndOfInput;
    if (!buffer || capacity < 2) {
        if (buffer && capacity > 0)
            buffer[0] = '\0';
        return reader->lastResult = TokenCode_EndOfInput;
    }
    buffer[0] = '\0';
    const bool lineBound = (flags & TokenRead_LineBound) != 0;
    const bool quotes = (flags & TokenRead_Quoted) != 0;

    for (;;) {
        // Comments are looked for only between tokens: a comment character inside a word stays
        // part of the word. As this comes before the token set is asked, a character in both sets
        // starts a comment.
        skipComments(reader);
        if (reader->current == EOF) {
            // At the end of a pushed file the loop starts again in the file below, so the caller
            // sees one continuous sequence of tokens.
            if (popStream(reader))
                continue;
            return reader->lastResult = TokenCode_EndOfInput;
        }
        if (!isBlank(reader->current))
            break;
        if (lineBound && isLineEnd(reader->current))
            return reader->lastResult = TokenCode_EndOfLine;
        TokenReader_GetChar(reader);
    }

    // One byte is kept for the NUL. As capacity is at least 2, a read of a word takes at least one
    // character, so repeated reads always advance.
    const int32_t limit = capacity - 1;
    int32_t length = 0;
    // Tested before the quote, so a double quote in the token set is a token of its own even in
    // the quoted reads.
    if (inSet(reader->tokenSet, reader->current)) {
        buffer[length++] = static_cast<char>(reader->current);
        TokenReader_GetChar(reader);
    } else if (quotes && reader->current == '"') {
        // A quoted token: blanks and single-character tokens are kept; a line end or the end of the
        // file cuts it short. Text beyond the capacity is dropped up to the closing quote, so that
        // the quote does not open a new token.
        TokenReader_GetChar(reader);
        for (;;) {
            const int c = reader->current;
            if (c == EOF || isLineEnd(c)) {
                // The text read so far is kept in the buffer, and the line end stays current for
                // the next read.
                buffer[length] = '\0';
                return reader->lastResult = TokenCode_CutQuoted;
            }
            if (c == '"') {
                TokenReader_GetChar(reader);
                break;
            }
            if (length < limit)
                buffer[length++] = static_cast<char>(c);
            TokenReader_GetChar(reader);
        }
        buffer[length] = '\0';
        // Quoted text is not looked up as a keyword: "end" in quotes gives TokenCode_Other even if
        // end is a keyword, while "12" in quotes is still a number.
        return reader->lastResult = allDigits(buffer) ? TokenCode_Number : TokenCode_Other;
    } else {
        // A word longer than the buffer is split, not dropped: with a capacity of 4, abcdef is
        // read as abc and then as def.
        while (length < limit) {
            const int c = reader->current;
            if (c == EOF || isBlank(c) || inSet(reader->tokenSet, c) || (quotes && c == '"'))
                break;
            buffer[length++] = static_cast<char>(c);
            TokenReader_GetChar(reader);
        }
    }
    buffer[length] = '\0';
    // Digits are tested before the keywords, so a keyword made of digits only is not found by a
    // read. Single-character tokens are looked up like words.
    return reader->lastResult = allDigits(buffer) ? TokenCode_Number : lookUp(reader, buffer);
}

void TokenReaderCore_Destroy(TokenReader *reader)
{
    if (!reader)
        return;
    // Closes the streams from the top down. The keyword chain or array is left alone, as it
    // belongs to the caller.
    while (TokenInput *input = reader->stack) {
        reader->stack = input->next;
        closeInput(input);
    }
    std::free(reader->tokenSet);
    std::free(reader->commentStart);
    std::free(reader->commentEnd);
    std::free(reader);
}

int32_t TokenReader_GetChar(TokenReader *reader)
{
    if (!reader || !reader->file)
        return EOF;
    if (reader->current == '\n')
        ++reader->line;
    // getc_unlocked takes no lock on the stream, so two threads must not read the same stream at
    // once.
    reader->current = getc_unlocked(reader->file);
    return reader->current;
}

void TokenReader_Reset(TokenReader *reader)
{
    if (reader)
        reader->current = ' ';
}

int32_t TokenReader_LineNumber(const TokenReader *reader)
{
    return reader ? reader->line : 0;
}

const char *TokenReader_FileName(const TokenReader *reader)
{
    return reader ? reader->fileName : nullptr;
}

const char *TokenReader_TokenSet(const TokenReader *reader)
{
    return reader ? reader->tokenSet : nullptr;
}

} // extern "C"
