#pragma once

namespace quorvel {

constexpr int kCompileErrorFirst = 100;
constexpr int kCompileErrorLast = 270;
constexpr int kWarningFirst = 50;
constexpr int kWarningLast = 91;

struct WarningEntry {
    const char* text; // null: the caller's detail is the text (console and log)
    bool summary;     // the console shows this text, the log the caller's detail
};

extern const char* const kCompileErrorTexts[kCompileErrorLast - kCompileErrorFirst + 1];
extern const WarningEntry kWarningTexts[kWarningLast - kWarningFirst + 1];

} // namespace quorvel
