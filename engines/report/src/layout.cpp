// The report layouts.
#include "layout.h"

#include <qvplatform/recordname.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace imbrel {

namespace {

// XHTML pieces.
const std::string T0 = "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\">";
const std::string T1 = "</table>";
const std::string T2 = "</table><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\">";
// The pieces have to be paired by hand: R0 opens a row and its first cell, C moves to the next
// cell, R2 to the next row, and R1 closes both. A line that ends without R1 leaves its row open
// for the next one.
const std::string R0 = "<tr><td><tt>";
const std::string R1 = "</tt></td></tr>";
const std::string R2 = "</tt></td></tr><tr><td><tt>";
const std::string RY0 = "<tr bgcolor=\"yellow\"><td><tt>";
const std::string RY2 = "</tt></td></tr><tr bgcolor=\"yellow\"><td><tt>";
const std::string C0 = "<td><tt>";
const std::string C1 = "</tt></td>";
const std::string C = "</tt></td><td><tt>";
const std::string FY0 = "<td bgcolor=\"yellow\"><tt><font color=\"red\">";
const std::string FY1 = "</font></tt></td>";
const std::string NB = "&#160;";
// These are built from the constants above them, which are initialised in order of definition;
// moved above NB, they would be made from an empty string.
const std::string NB2 = NB + NB;
const std::string NB3 = NB2 + NB;
const std::string NB4 = NB3 + NB;
const std::string kRed = "<font color=\"red\">";
const std::string kRedEnd = "</font>";

std::string format(const char *f, long value)
{
    // The format must hold exactly one conversion for a long; longer text is cut to 63 characters.
    char b[64];
    std::snprintf(b, sizeof b, f, value);
    return b;
}

// A value written in double quotes in the text header when it holds a blank, a tab or "!".
std::string quoted(const std::string &v)
{
    // A value that already starts with a quote is left alone, so it is not quoted twice.
    if (!v.empty() && v[0] == '"')
        return v;
    if (v.find_first_of(" \t!") == std::string::npos)
        return v;
    return qvp::quotedName(v);
}

long width(long length)
{
    // Hexadecimal digits needed for a bit length, rounded up: 5 bits take 2 digits, 8 take 2, and
    // 0 take none.
    return (length + 3) / 4;
}

std::string padded(const HexValue &v, long length)
{
    const size_t w = static_cast<size_t>(width(length));
    // Zeros go in front: "1F" over 16 bits becomes "001F". A value with more digits than the
    // length needs is not cut.
    return v.digits.size() >= w ? v.digits : std::string(w - v.digits.size(), '0') + v.digits;
}

// All ones over the length: "F" digits, the top one "1", "3" or "7" when it holds 1 to 3 bits.
std::string defaultMask(long length)
{
    std::string m(static_cast<size_t>(width(length)), 'F');
    // For 6 bits the width is 2 and 6 % 4 is 2, which gives "3F". The test for empty keeps length
    // 0 from writing to a digit that does not exist.
    if (!m.empty() && length % 4)
        m[0] = "0137"[length % 4];
    return m;
}

int hexValue(char c)
{
    // Only upper-case digits are known; any other character counts as 0.
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
}

char hexDigit(int v)
{
    return "0123456789ABCDEF"[v & 15];
}

// The failing bits [base, base + length) of the sorted offsets as hexadecimal digits.
std::string failDigits(const std::vector<uint64_t> &offsets, uint64_t base, long length)
{
    const size_t w = static_cast<size_t>(width(length));
    std::vector<int> d(w, 0);
    // The binary search relies on the sorting done in shiftData; unsorted offsets would lose
    // failing bits.
    auto it = std::lower_bound(offsets.begin(), offsets.end(), base);
    for (; it != offsets.end() && *it < base + static_cast<uint64_t>(length); ++it) {
        const uint64_t bit = *it - base;
        // Bit 0 is the lowest bit of the last digit. With base 8 and length 8, offsets 9 and 14
        // are bits 1 and 6 and give "42". A repeated offset sets the same bit again and changes
        // nothing.
        d[w - 1 - bit / 4] |= 1 << (bit % 4);
    }
    std::string s(w, '0');
    for (size_t i = 0; i < w; ++i)
        s[i] = hexDigit(d[i]);
    return s;
}

// One of the three parts (trailer, statement, header) of an SDR or SIR data line.
struct Part {
    // The fields have one character per digit of the part, except result and resultX, which also
    // carry highlight marks: those of the text layouts in result, the XHTML ones in resultX.
    std::string tdi, smask, tdo, mask, fail, result, resultX;
};

Part makePart(const ShiftRecord &r, const std::vector<uint64_t> &offsets, uint64_t base, const std::string &hlBegin,
              const std::string &hlEnd)
{
    Part p;
    // A missing value is filled with blanks of the same width, so the three parts stay aligned
    // from row to row.
    const std::string blanks(static_cast<size_t>(width(r.length)), ' ');
    p.tdi = r.tdi.defined ? padded(r.tdi, r.length) : blanks;
    p.smask = r.smask.defined ? padded(r.smask, r.length) : blanks;
    // Nothing is compared without TDO, so offsets inside this part leave no trace; entryFits has
    // kept such entries from the statement.
    if (!r.tdo.defined) {
        p.tdo = p.fail = p.result = blanks;
        p.mask = r.mask.defined ? padded(r.mask, r.length) : blanks;
        return p; // resultX stays empty
    }
    p.tdo = padded(r.tdo, r.length);
    p.mask = r.mask.defined ? padded(r.mask, r.length) : defaultMask(r.length);
    p.fail = failDigits(offsets, base, r.length);
    // For the calculation a missing mask is F in every digit, while the mask shown is limited to
    // the bits that exist.
    const std::string mask = r.mask.defined ? padded(r.mask, r.length) : std::string(p.tdo.size(), 'F');
    bool inRun = false;
    for (size_t i = 0; i < p.tdo.size(); ++i) {
        const int f = hexValue(p.fail[i]), m = hexValue(mask[i]);
        // Flipping the failing bits of the expected value gives what was read, and the mask clears
        // bits that are not compared. Expected A with fail 3 and mask F gives 9; with mask 1 it
        // gives 1.
        const char digit = hexDigit((hexValue(p.tdo[i]) ^ f) & m);
        // A failing bit outside the mask does not highlight its digit, although the FAIL row still
        // shows it.
        const bool hl = (m & f) != 0;
        // Neighbouring failing digits share one pair of marks, so a mark is written only where a
        // run begins or ends.
        if (hl && !inRun) {
            p.result += hlBegin;
            p.resultX += kRed;
        } else if (!hl && inRun) {
            p.result += hlEnd;
            p.resultX += kRedEnd;
        }
        inRun = hl;
        p.result += digit;
        p.resultX += digit;
    }
    // A run is closed at the end of its part, because the parts are written apart, in XHTML even
    // in different cells.
    if (inRun) {
        p.result += hlEnd;
        p.resultX += kRedEnd;
    }
    return p;
}

void appendUtf8Checked(std::string &out, const std::string &s, size_t &i)
{
    // A well-formed UTF-8 sequence of an XML character is copied; else the byte becomes a
    // character reference of its Latin-1 value.
    const auto *u = reinterpret_cast<const unsigned char *>(s.data());
    const unsigned char b = u[i];
    // The number of bytes that must follow this lead byte. 0xC0, 0xC1 and values above 0xF4 never
    // begin a valid sequence and get 0.
    const size_t n = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
    if (n > 0 && i + n < s.size()) {
        // The lead byte gives its low bits and each following byte six more: C3 A9 becomes 3 << 6
        // | 0x29, which is 0xE9.
        uint32_t cp = b & (n == 1 ? 0x1F : n == 2 ? 0x0F : 0x07);
        bool ok = true;
        for (size_t k = 1; ok && k <= n; ++k) {
            if ((u[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (u[i + k] & 0x3F);
        }
        // The least value that needs this many bytes. It rejects overlong forms: E0 80 80 decodes
        // to 0, below 0x800.
        const uint32_t min = n == 1 ? 0x80 : n == 2 ? 0x800 : 0x10000;
        if (ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE && cp != 0xFFFF) {
            out.append(s, i, n + 1);
            // Leaves the index on the last byte of the sequence, because the loop in xmlText steps
            // on by one itself.
            i += n;
            return;
        }
    }
    // Only this byte is used up; those after it are examined afresh. A lone E9 becomes "&#233;".
    out += "&#" + std::to_string(b) + ";";
}

} // namespace

std::string xmlText(const std::string &text, bool blanksAsNb)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        // Browsers merge runs of ordinary blanks, so SVF lines whose spacing matters ask for
        // no-break spaces.
        case ' ': out += blanksAsNb ? NB : " "; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\t': out += '\t'; break;
        default:
            // Line breaks fall under this too; of the control characters only the tab is kept.
            if (c < 0x20)
                out += "&#65533;"; // no XML character
            else if (c < 0x80)
                out += static_cast<char>(c);
            else
                appendUtf8Checked(out, text, i);
        }
    }
    return out;
}

Layout::Layout(Output &out, const LayoutOptions &o) : out_(out), type_(o.type)
{
    // Both labels are 9 characters long, so the result rows line up with either set of brackets.
    if (o.altBrackets) {
        open_ = ":{";
        close_ = "}";
        end_ = " ";
        label_ = "TDOresult";
    } else {
        open_ = "(";
        close_ = ")";
        end_ = ";";
        label_ = "TDO      ";
    }
    // Type 2 uses the terminal sequences for reverse video and reset, type 4 the caller's strings.
    // The XHTML rows do not use these members but the red font pieces.
    if (type_ == 2) {
        hlBegin_ = "\x1b[7m";
        hlEnd_ = "\x1b[0m";
    } else if (type_ == 4) {
        hlBegin_ = o.highlightBegin;
        hlEnd_ = o.highlightEnd;
    }
}

bool Layout::header(const ImbrelHeader &h, const std::string &title)
{
    const std::string serial = h.serialId ? *h.serialId : "NO_ID";
    if (!xhtml()) {
        // Every write below is guarded by ok, so the first one that fails ends the output and its
        // result reaches the caller.
        bool ok = line(std::string("!SVF execution report created by ") + kLibraryName + " version " + versionStamp());
        if (h.design)
            ok = ok && line("!DESIGN    " + quoted(*h.design));
        if (h.revision)
            ok = ok && line("!REVISION  " + quoted(*h.revision));
        ok = ok && line("!SERIAL_ID " + quoted(serial));
        ok = ok && line("!Source files");
        for (int f = 0; f < kFileEntries; ++f)
            if (h.files[f])
                ok = ok && line(std::string("!  ") + kFileEntryNames[f] + "  " + quoted(*h.files[f]));
        ok = ok && line("!");
        // The text header shows either the status or the error count; the XHTML header always
        // shows the count.
        if (h.status)
            ok = ok && line(std::string("!STATUS    ") + (h.status == 1 ? "PASS" : "FAIL"));
        else
            ok = ok && line(format("!ERRORS    %ld", h.errors));
        return ok && line("!");
    }
    char date[32] = "";
    const time_t now = time(nullptr);
    struct tm local;
    // When the local time cannot be had, the date stays empty and the title is still written.
    if (localtime_r(&now, &local))
        strftime(date, sizeof date, "%Y%m%d %H:%M", &local);
    bool ok = line("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                   "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">");
    ok = ok && line("<html xmlns=\"http://www.w3.org/1999/xhtml\">");
    ok = ok && line("<head>");
    ok = ok && line("<meta name=\"description\" content=\"SVF execution report\" />");
    ok = ok && line(std::string("<meta name=\"generator\" content=\"") + kLibraryName + " Version " +
                    xmlText(versionStamp(), false) + "\" />");
    ok = ok && line("<title>" + xmlText(title, false) + " execution report. dd: " + date + "</title>");
    ok = ok && line("</head><body><h1><tt>SVF execution report</tt></h1>");
    if (h.design)
        ok = ok && line(T0 + R0 + "DESIGN" + NB4 + xmlText(*h.design, false) + R1);
    if (h.revision)
        ok = ok && line(R0 + "REVISION" + NB2 + xmlText(*h.revision, false) + R1);
    ok = ok && line(R0 + "SERIAL_ID" + NB + xmlText(serial, false) + R1 + T1);
    ok = ok && line(T0 + R0 + "Source files" + R1 + T1);
    // A table needs a row: without file entries the empty table is left out.
    const bool anyFile = std::any_of(h.files.begin(), h.files.end(), [](const auto &f) { return f.has_value(); });
    if (anyFile)
        ok = ok && line(T0);
    for (int f = 0; f < kFileEntries; ++f)
        if (h.files[f])
            ok = ok && line(R0 + NB2 + kFileEntryNames[f] + NB2 + xmlText(*h.files[f], false) + R1);
    ok = ok && line((anyFile ? T1 : std::string()) + "<br />");
    // C1 closes just the first cell, because the second brings its own td, yellow for FAIL. The
    // row is therefore closed by hand instead of with R1.
    if (h.status)
        ok = ok && line(T0 + R0 + "STATUS" + NB4 + C1 + (h.status == 2 ? FY0 + "FAIL" + FY1 : C0 + "PASS" + C1) +
                        "</tr>" + T1);
    else
        ok = ok && line("<br />");
    return ok && line(T0 + R0 + "ERRORS" + NB4 + C + std::to_string(h.errors) + R1 + T1 + "<br />");
}

bool Layout::startListing()
{
    return !xhtml() || line("<!--Start SVF file-->");
}

bool Layout::other(const SvfEvent &e)
{
    if (!xhtml())
        return line(e.text, e.line);
    std::string t = e.text;
    // Trailing blanks would turn into no-break spaces and widen the table for nothing.
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.pop_back();
    // An empty line gets a no-break space, since an empty cell could collapse and the blank line
    // would vanish.
    return line(T0 + R0 + " " + (t.empty() ? NB : xmlText(t, true)) + " " + R1 + T1, e.line);
}

bool Layout::action(const SvfEvent &e)
{
    if (!xhtml())
        return line(e.text + format(";  !line  %ld", e.line), e.line);
    return line(T0 + R0 + xmlText(e.text, false) + ";" + R1 + T1, e.line);
}

int Layout::shift(const SvfEvent &e, const SvfLister &svf, const ImbrelEntry *entry)
{
    const ShiftRecord &r = svf.record(e.kind);
    const std::string kind = kShiftNames[e.kind];
    char len[32];
    std::snprintf(len, sizeof len, "%8ld", r.length);
    bool ok;
    if (!xhtml())
        ok = line(kind + " " + len + format("  !line  %ld  ", e.line), e.line);
    else
        ok = line(T0 + R0 + kind + NB2 + C + std::to_string(r.length) + NB2 + "!line" + NB2 + std::to_string(e.line) +
                      R1 + T2,
                  e.line);
    if (!ok)
        return kFileWrite;
    // An SDR or SIR shows its values joined with those of header and trailer; the other kinds show
    // only their own.
    return e.kind == kSdr || e.kind == kSir ? shiftData(e, svf, entry) : ownData(e, r);
}

int Layout::shiftData(const SvfEvent &e, const SvfLister &svf, const ImbrelEntry *entry)
{
    const bool dr = e.kind == kSdr;
    const ShiftRecord &s = svf.record(e.kind);
    const ShiftRecord &hr = svf.record(dr ? kHdr : kHir);
    const ShiftRecord &tr = svf.record(dr ? kTdr : kTir);
    std::vector<uint64_t> offsets;
    if (entry) {
        offsets = entry->offsets;
        // Sorted in a copy, because the entry belongs to the reader. The check below then needs
        // only the last offset, and failDigits can search.
        std::sort(offsets.begin(), offsets.end());
        const uint64_t total = static_cast<uint64_t>(hr.length) + s.length + tr.length;
        if (!offsets.empty() && offsets.back() >= total)
            return kDataMismatch;
    }
    const bool fails = entry != nullptr;
    // Each part starts where the one before it ends: with a header of 8 bits and a statement of
    // 32, the bases are 0, 8 and 40.
    const Part H = makePart(hr, offsets, 0, hlBegin_, hlEnd_);
    const Part S = makePart(s, offsets, static_cast<uint64_t>(hr.length), hlBegin_, hlEnd_);
    const Part T = makePart(tr, offsets, static_cast<uint64_t>(hr.length + s.length), hlBegin_, hlEnd_);
    const long at = e.line;
    bool ok = true;
    if (!xhtml()) {
        // Trailer, statement, header: the highest offsets stand on the left, as the highest bits
        // do within a value.
        auto value = [&](const std::string &t, const std::string &m, const std::string &h) {
            return open_ + t + " " + m + " " + h + close_;
        };
        // Which rows appear depends on the statement's own parameters, not on those of header or
        // trailer. The end sign goes on the last row only, so it is left out here when SMASK or
        // TDO follows.
        if (s.tdi.defined)
            ok = ok && line("  TDI        " + value(T.tdi, S.tdi, H.tdi) + " " +
                                (s.smask.defined || s.tdo.defined ? "" : end_),
                            at);
        if (s.smask.defined)
            ok = ok && line("  SMASK      " + value(T.smask, S.smask, H.smask) + " " + (s.tdo.defined ? "" : end_), at);
        if (s.tdo.defined) {
            // "!" starts a comment in SVF. The expected value and the FAIL row are thus comments,
            // and the row after them shows what was read in the place of TDO.
            ok = ok && line("! TDOexpected" + value(T.tdo, S.tdo, H.tdo), at);
            if (s.mask.defined)
                ok = ok && line("  MASK       " + value(T.mask, S.mask, H.mask), at);
            ok = ok && line("! FAIL       " + value(T.fail, S.fail, H.fail), at);
            if (type_ == 3)
                ok = ok && line("  " + label_ + "  " + value(T.result, S.result, H.result) + " " + end_ + " ", at);
            else
                ok = ok && line("  " + label_ + "  " + open_ + T.result + " " + S.result + " " + H.result + " " +
                                    close_ + end_ + " ",
                                at);
        }
        return ok ? kOk : kFileWrite;
    }
    auto cells = [&](const std::string &t, const std::string &m, const std::string &h) {
        // The leading C ends the cell of the row's name. Brackets and parts get cells of their
        // own, so the columns line up over all rows.
        return C + open_ + C + NB + t + C + NB + m + C + NB + h + C + NB + close_;
    };
    // Tells whether a row is still open: the next row then starts with R2, which closes the open
    // one, and otherwise with R0.
    bool open = false;
    if (s.tdi.defined) {
        ok = ok && line(R0 + NB2 + "TDI" + cells(T.tdi, S.tdi, H.tdi), at);
        open = true;
    }
    if (s.smask.defined) {
        ok = ok && line((open ? R2 : R0) + NB2 + "SMASK" + cells(T.smask, S.smask, H.smask), at);
        open = true;
    }
    if (s.tdo.defined) {
        ok = ok && line((open ? R2 : R0) + "!" + NB + "TDOexpected" + cells(T.tdo, S.tdo, H.tdo), at);
        open = true;
        if (s.mask.defined)
            ok = ok && line(R2 + NB2 + "MASK" + cells(T.mask, S.mask, H.mask), at);
        ok = ok && line(R2 + "!" + NB + "FAIL" + cells(T.fail, S.fail, H.fail), at);
        // The whole row is yellow when the statement has an entry, and resultX marks the failing
        // digits in red within it.
        ok = ok && line((fails ? RY2 : R2) + NB2 + "TDO" + cells(T.resultX, S.resultX, H.resultX), at);
    }
    // The end sign joins the last open row; a statement without values gets a row for it alone.
    ok = ok && line((open ? C : R0) + NB + end_ + R1 + T1, at);
    return ok ? kOk : kFileWrite;
}

int Layout::ownData(const SvfEvent &e, const ShiftRecord &r)
{
    const long at = e.line;
    // A mask is listed only with the value it belongs to: SMASK needs TDI, and MASK needs TDO.
    const bool tdi = r.tdi.defined, smask = tdi && r.smask.defined, tdo = r.tdo.defined, mask = tdo && r.mask.defined;
    bool ok = true;
    if (!xhtml()) {
        auto row = [&](const char *name, const HexValue &v, bool withEnd) {
            return line(std::string(name) + open_ + " " + padded(v, r.length) + " " + close_ + " " +
                            (withEnd ? end_ : std::string()) + " ",
                        at);
        };
        // The end sign must stand on the last row written. With TDI and TDO but no masks, this row
        // gets none and the TDO row gets it.
        if (tdi)
            ok = ok && row("  TDI        ", r.tdi, !smask && !tdo);
        if (smask)
            ok = ok && row("  SMASK      ", r.smask, !tdo);
        if (tdo)
            ok = ok && row("  TDO        ", r.tdo, !mask);
        if (mask)
            ok = ok && row("  MASK       ", r.mask, true);
        return ok ? kOk : kFileWrite;
    }
    auto cell = [&](const HexValue &v) { return C + open_ + NB + padded(v, r.length) + NB + close_; };
    bool open = false;
    if (tdi) {
        ok = ok && line(R0 + NB2 + "TDI" + cell(r.tdi), at);
        open = true;
    }
    // SMASK implies a TDI row that is still open, so R2 can be used without asking.
    if (smask)
        ok = ok && line(R2 + NB2 + "SMASK" + cell(r.smask), at);
    if (tdo) {
        // The previous row is closed on a line of its own, which lets the TDO row always begin
        // with R0.
        if (open)
            ok = ok && line(R1, at);
        ok = ok && line(R0 + NB2 + "TDO" + cell(r.tdo), at);
        open = true;
    }
    if (mask)
        ok = ok && line(R2 + NB2 + "MASK" + cell(r.mask), at);
    ok = ok && line((open ? C : R0) + NB + end_ + R1 + (e.kind == kTir ? " " : "") + T1, at);
    return ok ? kOk : kFileWrite;
}

int Layout::pio(const SvfEvent &e, const ImbrelEntry *entry)
{
    const std::string &pattern = e.text;
    const size_t n = pattern.size();
    std::vector<bool> failed(n, false);
    if (entry) {
        for (uint64_t o : entry->offsets) {
            // The test comes before the index below, which would otherwise wrap round and write
            // outside the vector.
            if (o >= n)
                return kDataMismatch; // a column beyond the pattern
            // In a pattern of 4 columns, offset 0 marks index 3 and offset 3 marks index 0.
            failed[n - 1 - o] = true;  // offset 0 is the last column
        }
    }
    std::string fail(n, '-');
    bool unexpected = false;
    for (size_t i = 0; i < n; ++i)
        if (failed[i]) {
            // A failed column was read as the opposite of what it expected, so U becomes D and D
            // becomes U. Any other expectation has no opposite and is shown as "*".
            fail[i] = pattern[i] == 'U' ? 'D' : pattern[i] == 'D' ? 'U' : '*';
            unexpected = unexpected || fail[i] == '*';
        }
    const long at = e.line;
    bool ok;
    if (!xhtml()) {
        ok = line(format("PIO           !line  %ld  ", at), at);
        ok = ok && line("! Command    " + open_ + pattern + close_ + "\n", at);
        ok = ok && line("! FAIL       " + open_ + fail + close_, at);
    } else {
        ok = line(T0 + R0 + NB2 + "PIO" + C + NB2 + "!line" + NB2 + std::to_string(at) + R1 + T2, at);
        ok = ok && line(R0 + "!" + NB + "Command" + NB3 + C + NB + open_ + NB + C + pattern + C + NB + close_ + R1, at);
        ok = ok && line(R0 + "!" + NB + "Fail" + NB + C + NB + open_ + NB + C + fail + C + NB + close_ + R1, at);
    }
    if (!ok)
        return kFileWrite;
    // Returned only after the command and FAIL rows are out, so a callback has already received
    // them; a report going to a regular file is dropped by the caller.
    if (unexpected)
        return kDataMismatch; // a failed column that expected neither U nor D
    const std::string &b = xhtml() ? kRed : hlBegin_;
    const std::string &f = xhtml() ? kRedEnd : hlEnd_;
    std::string result;
    for (size_t i = 0; i < n; ++i) {
        // A mark opens where the column before did not fail and closes where the next does not;
        // the tests against 0 and n guard both ends. For "UDX" with offsets 1 and 2, the result is
        // "DU" between one pair of marks, then X.
        if (failed[i] && (i == 0 || !failed[i - 1]))
            result += b;
        result += failed[i] ? fail[i] : pattern[i];
        if (failed[i] && (i + 1 == n || !failed[i + 1]))
            result += f;
    }
    if (!xhtml()) {
        ok = line("             " + open_ + result + close_ + " ; !result\n", at);
    } else {
        // This row is split over two writes and stays open in between; the second closes it and
        // the table.
        ok = line((entry ? RY0 : R0) + NB + NB + C + NB + open_ + NB + C, at);
        ok = ok && line(result + C + NB + close_ + NB + "; !result" + R1 + T1, at);
    }
    return ok ? kOk : kFileWrite;
}

bool Layout::footer()
{
    // Closes body and html opened by header, so it has to come last; the text layouts need no
    // ending.
    return !xhtml() || (line("</body>") && line("</html>"));
}

} // namespace imbrel
