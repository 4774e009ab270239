/*
 * Collects a running program's messages into one growing C string. AppendReportText walks each
 * message twice, first to count the bytes it will take and then, once reserve has made room, to
 * write them. The line flags in the builder carry over from message to message, so a line that
 * arrives in pieces is wrapped in markup once. The order is prepare(), then the messages, then
 * FinishReportText, and text() last.
 */
#include "reporttext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace zervane {

namespace {

struct Entity {
    char character;
    const char* replacement;
    // Bytes of the replacement without its terminator, filled in by the table's constructor.
    uint32_t length;
};

// Prepared once when the library is loaded: lengths computed, rows sorted by character code for
// the binary search.
struct EntityTable {
    // The size must equal the number of rows listed: a spare row would have a null replacement,
    // and strlen would read through it. The space becomes a no-break space, which keeps
    // indentation and runs of spaces visible in HTML.
    Entity rows[19] = {
        {' ', "&#160;", 0}, {'&', "&#38;", 0},  {'<', "&#60;", 0},  {'>', "&#62;", 0},  {'"', "&#34;", 0},
        {'\'', "&#39;", 0}, {'`', "&#96;", 0},  {'!', "&#33;", 0},  {'@', "&#64;", 0},  {'$', "&#36;", 0},
        {'%', "&#37;", 0},  {'(', "&#40;", 0},  {')', "&#41;", 0},  {'=', "&#61;", 0},  {'+', "&#43;", 0},
        {'{', "&#123;", 0}, {'}', "&#125;", 0}, {'[', "&#91;", 0},  {']', "&#93;", 0},
    };
    EntityTable()
    {
        for (Entity& row : rows)
            row.length = static_cast<uint32_t>(std::strlen(row.replacement));
        // Sorting and searching must compare alike, both as unsigned char, because plain char may
        // be signed.
        std::sort(std::begin(rows), std::end(rows), [](const Entity& a, const Entity& b) {
            return static_cast<unsigned char>(a.character) < static_cast<unsigned char>(b.character);
        });
    }
    const Entity* find(char c) const
    {
        const auto* it = std::lower_bound(std::begin(rows), std::end(rows), c, [](const Entity& row, char key) {
            return static_cast<unsigned char>(row.character) < static_cast<unsigned char>(key);
        });
        // The search gives the first row not below c, which need not match: 'A' (65) lands on '['
        // (91) and yields null.
        return it != std::end(rows) && it->character == c ? it : nullptr;
    }
};

const EntityTable g_entities;

// Walks a message as the builder appends it: with out null it only counts. The line flags are
// those of the builder; they change only when the walk writes.
uint32_t walk(ReportTextBuilder& b, const char* text, char* out)
{
    // Working on copies lets the counting and the writing pass start from the same state and reach
    // the same count. At most one of the two is true.
    bool normalOpen = b.normalLineOpen;
    bool highlightOpen = b.highlightLineOpen;
    uint32_t count = 0;
    auto append = [&](const char* s, size_t n) {
        if (out)
            std::memcpy(out + count, s, n);
        count += static_cast<uint32_t>(n);
    };
    const std::string& open = b.currentHighlighted ? b.highlightOpen : b.normalOpen;
    const std::string& close = b.currentHighlighted ? b.highlightClose : b.normalClose;
    for (const char* p = text; *p; ++p) {
        // Dropped, so "\r\n" makes one line end.
        if (*p == '\r')
            continue;
        if (*p == '\n') {
            // An open line is closed in the style it was opened with, even when the newline comes
            // from a message of the other kind.
            if (normalOpen) {
                append(b.normalClose.data(), b.normalClose.size());
                normalOpen = false;
            } else if (highlightOpen) {
                append(b.highlightClose.data(), b.highlightClose.size());
                highlightOpen = false;
            } else {
                // An empty line still gets its markup and line break.
                append(open.data(), open.size());
                append(close.data(), close.size());
            }
            continue;
        }
        // A line is opened by its first character, not by the previous newline, so no empty markup
        // trails the text. In HTML mode a normal "a<b\n" becomes "<tt>a&#60;b</tt><br />", 22
        // bytes.
        if (!normalOpen && !highlightOpen) {
            append(open.data(), open.size());
            (b.currentHighlighted ? highlightOpen : normalOpen) = true;
        }
        const Entity* entity = b.html ? g_entities.find(*p) : nullptr;
        if (entity)
            append(entity->replacement, entity->length);
        else
            append(p, 1);
    }
    if (out) {
        b.normalLineOpen = normalOpen;
        b.highlightLineOpen = highlightOpen;
    }
    return count;
}

} // namespace

bool IsHtmlReportFormat(const char* format)
{
    return format && (::strcasecmp(format, "html") == 0 || ::strcasecmp(format, "htm") == 0 ||
                      ::strcasecmp(format, "xml") == 0);
}

const char* ReportTextEntity(char c)
{
    const Entity* entity = g_entities.find(c);
    return entity ? entity->replacement : nullptr;
}

ReportTextBuilder::~ReportTextBuilder()
{
    std::free(buffer);
}

bool ReportTextBuilder::prepare(bool htmlMode, uint32_t highlightColour)
{
    html = htmlMode;
    if (html) {
        char open[48];
        // The mask leaves at most six digits: 0xFF gives "#0000ff".
        std::snprintf(open, sizeof open, "<tt><font color=\"#%06x\">", highlightColour & 0xFFFFFFu);
        normalOpen = "<tt>";
        normalEnd = "</tt>";
        normalClose = normalEnd + "<br />";
        highlightOpen = open;
        highlightEnd = "</font></tt>";
        highlightClose = highlightEnd + "<br />";
    } else {
        normalOpen.clear();
        highlightOpen.clear();
        normalEnd.clear();
        highlightEnd.clear();
        normalClose = "\n";
        highlightClose = "\n";
    }
    normalLineOpen = false;
    highlightLineOpen = false;
    // Allows a second prepare(), which discards the text built so far.
    std::free(buffer);
    buffer = static_cast<char*>(std::malloc(10));
    length = 0;
    capacity = buffer ? 10 : 0;
    if (buffer)
        buffer[0] = '\0';
    return buffer != nullptr;
}

namespace {

// Makes room for added more bytes and the terminator; false when the buffer cannot grow.
bool reserve(ReportTextBuilder& b, uint64_t added)
{
    // Computed in 64 bits, so the sum cannot wrap.
    const uint64_t needed = static_cast<uint64_t>(b.length) + added + 1;
    if (b.capacity >= needed)
        return true;
    // Half as much again keeps reallocations rare: an empty text taking 22 bytes needs 23 and gets
    // 34.
    const uint64_t grown = needed + needed / 2;
    if (grown > UINT32_MAX)
        return false;
    char* bigger = static_cast<char*>(std::realloc(b.buffer, grown));
    // A failed realloc leaves the old block valid, so the text so far survives.
    if (!bigger)
        return false;
    b.buffer = bigger;
    b.capacity = static_cast<uint32_t>(grown);
    return true;
}

} // namespace

int AppendReportText(void* userData, const EngineMessage* message)
{
    auto* b = static_cast<ReportTextBuilder*>(userData);
    if (!b)
        return 0;
    b->currentHighlighted = false;
    if (!message || !message->text || !message->text[0] || !b->buffer)
        return 0;
    if (message->kind == EngineMessage_Error)
        b->currentHighlighted = true;
    else if (message->kind != EngineMessage_Info)
        return 0;
    // Dropping a message here leaves the line flags as they were, since counting does not change
    // them.
    if (!reserve(*b, walk(*b, message->text, nullptr)))
        return 0;
    b->length += walk(*b, message->text, b->buffer + b->length);
    b->buffer[b->length] = '\0';
    return 0;
}

bool FinishReportText(ReportTextBuilder& b)
{
    if (!b.buffer)
        return true;
    // Means something only if a line is open, which the next check settles.
    const std::string& end = b.normalLineOpen ? b.normalEnd : b.highlightEnd;
    if (!b.normalLineOpen && !b.highlightLineOpen)
        return true;
    if (!reserve(b, end.size()))
        return false;
    std::memcpy(b.buffer + b.length, end.data(), end.size());
    b.length += static_cast<uint32_t>(end.size());
    b.buffer[b.length] = '\0';
    // With both flags cleared, a second call appends nothing.
    b.normalLineOpen = false;
    b.highlightLineOpen = false;
    return true;
}

} // namespace zervane
