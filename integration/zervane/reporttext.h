// The report text a script step builds from the messages of the program it runs: plain lines, or
// HTML lines in <tt> with highlighted (error) lines in a colour and the characters that markup
// would read replaced by numeric entities.
#pragma once

#include <enginecontext.h>

#include <cstdint>
#include <string>

namespace zervane {

// "html", "htm" or "xml" in any case.
bool IsHtmlReportFormat(const char* format);

// The entity that replaces a character in HTML mode, or null.
const char* ReportTextEntity(char c);

struct ReportTextBuilder {
    ReportTextBuilder() = default;
    ~ReportTextBuilder();
    ReportTextBuilder(const ReportTextBuilder&) = delete;
    ReportTextBuilder& operator=(const ReportTextBuilder&) = delete;

    // Sets the mode's texts and an empty text of capacity 10; false when that allocation fails.
    bool prepare(bool html, uint32_t highlightColour);
    // The text built so far ("" before prepare()).
    const char* text() const { return buffer ? buffer : ""; }

    char* buffer = nullptr;
    uint32_t length = 0;
    uint32_t capacity = 0;
    std::string normalOpen, normalClose, highlightOpen, highlightClose;
    // The markup that ends a line without its line break: what finish() closes an open line with.
    std::string normalEnd, highlightEnd;
    bool normalLineOpen = false;
    bool highlightLineOpen = false;
    bool html = false;
    bool currentHighlighted = false;
};

// The message callback: appends a kind 0 (highlighted) or kind 2 (normal) message to the builder
// given as user data; other kinds, and messages without text, are ignored. A message that does not
// fit and cannot be made to fit is dropped.
int AppendReportText(void* builder, const EngineMessage* message);

// Ends the capture: a line left open (the program's last one had no line end) keeps its text as it
// is and gets the end of its markup, without a line break, so the report holds no open tag. False
// when that cannot be appended.
bool FinishReportText(ReportTextBuilder& builder);

} // namespace zervane
