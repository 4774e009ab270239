// The report's own SVF reader: it walks the SVF file line by line and hands the report the
// statements it lists (shift statements, PIO, ACTION) and the other text, keeping the header,
// trailer and shift values as the statements set them.
#pragma once

#include "report.h"

#include <array>
#include <cstdio>
#include <functional>
#include <string>

namespace imbrel {

// A hexadecimal value: upper case, leading zeros dropped (padded to the length when shown).
struct HexValue {
    bool defined = false;
    std::string digits;
};

struct ShiftRecord {
    long length = 0;
    HexValue tdi, tdo, mask, smask;
};

enum ShiftKind { kSdr, kSir, kHdr, kTdr, kHir, kTir, kShiftKinds };
extern const char *const kShiftNames[kShiftKinds];

struct SvfEvent {
    enum Type { Other, Action, Shift, Pio } type = Other;
    long line = 0;
    std::string text; // other text, ACTION text (up to the action name), PIO pattern
    int action = 0;   // ACTION: 1 USERCODE ... 9 SYSTEM
    ShiftKind kind = kSdr;
};

class SvfLister {
public:
    // poll is called with the line number after each line read; it answers kOk or kStopped.
    SvfLister(Messenger &messenger, std::string name, std::function<int(long)> poll);
    ~SvfLister();
    SvfLister(const SvfLister &) = delete;
    SvfLister &operator=(const SvfLister &) = delete;

    // Opens the file; kFileOpen after its message.
    int open();
    // The next listed item: kOk with an event, kEnd at the end of the file, else an error number
    // (its message sent) or kStopped.
    static constexpr int kEnd = -1;
    int next(SvfEvent &event);

    const ShiftRecord &record(ShiftKind kind) const { return records_[kind]; }
    long lineNumber() const { return lineNo_; }
    const std::string &name() const { return name_; }

private:
    int readLine(bool &eof);
    int error(int code);
    int token(std::string &text);
    int readValue(std::string &text, bool pio);
    int parseShift(ShiftKind kind, SvfEvent &event);
    int parsePio(SvfEvent &event);
    int parseAction(size_t start, SvfEvent &event);
    int skipPiomap();

    Messenger &msg_;
    std::string name_;
    std::function<int(long)> poll_;
    std::FILE *file_ = nullptr;
    std::string line_;
    size_t col_ = 0;
    long lineNo_ = 0;
    bool lineLoaded_ = false;
    bool atEof_ = false;
    // Per line: where the other text begins (or npos), where a "!//" or "//!" began, whether the
    // line held anything and whether a statement ended on it.
    size_t segStart_ = std::string::npos;
    size_t prefixStart_ = std::string::npos;
    bool lineHadContent_ = false;
    bool afterStatement_ = false;
    std::array<ShiftRecord, kShiftKinds> records_{};
};

} // namespace imbrel
