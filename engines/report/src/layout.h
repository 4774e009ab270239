// The report layouts: the header built from the error file and the SVF listing with the data of
// each failing statement, as text (types 2, 3, 4) or XHTML (type 1).
#pragma once

#include "errorreader.h"
#include "report.h"
#include "svflisting.h"

#include <string>

namespace imbrel {

struct LayoutOptions {
    int type = 3;
    bool altBrackets = false;
    std::string highlightBegin, highlightEnd; // type 4
};

// XHTML text: "&", "<" and ">" as entities, blanks as "&#160;" when asked, bytes that are no
// UTF-8 as character references of their Latin-1 value, control characters as U+FFFD.
std::string xmlText(const std::string &text, bool blanksAsNb);

class Layout {
public:
    Layout(Output &out, const LayoutOptions &options);

    bool xhtml() const { return type_ == 1; }
    // The header; title is the SVF file's name without folder and extension (XHTML).
    bool header(const ImbrelHeader &h, const std::string &title);
    bool startListing();
    bool other(const SvfEvent &e);
    bool action(const SvfEvent &e);
    // A shift statement with the entry that names its line (null: it passed). kOk, or kDataMismatch
    // for an offset outside the scan, or kFileWrite.
    int shift(const SvfEvent &e, const SvfLister &svf, const ImbrelEntry *entry);
    int pio(const SvfEvent &e, const ImbrelEntry *entry);
    bool footer();

private:
    bool line(const std::string &text, long svfLine = 0) { return out_.line(text, svfLine); }
    int shiftData(const SvfEvent &e, const SvfLister &svf, const ImbrelEntry *entry);
    int ownData(const SvfEvent &e, const ShiftRecord &r);

    Output &out_;
    int type_;
    std::string open_, close_, end_, label_;
    std::string hlBegin_, hlEnd_;
};

} // namespace imbrel
