// Scans of configurations, directly or over the connection paths of the CNN data: the static
// sequences, the shift vectors, the choice of the configuration and the end-of-scan buffering.
#include "viz/vizdatabase.h"

#include "cnn/cnndata.h"

#include <chaincapture/chaincapture.h>
#include <cnnpattern/cnnpattern.h>

#include <cstdarg>
#include <cstring>

namespace {

enum { kStateTlr = 1, kStateRti = 2, kStatePauseIr = 4 };

// A failing table operation: 24000 + its number and the library's text.
int tableFailure(VizDatabase *db)
{
    db->statusCode = 24000 + static_cast<uint32_t>(SFL_OP(db->sfl, sfl_error_nbr)());
    const char *m = SFL_OP(db->sfl, sfl_error_msg)();
    Viz_AddDatabaseText(db, "%s", m ? m : "");
    return 2;
}

int failWith(VizDatabase *db, uint32_t code, const char *text = nullptr)
{
    db->statusCode = code;
    if (text)
        Viz_AddDatabaseText(db, "%s", text);
    return 2;
}

uint16_t bits16(uint32_t length)
{
    return static_cast<uint16_t>(length);
}

bool tooLong(const VizConfigTap *t)
{
    return t->irLength > SFL_SHORT_SCAN_MAX || t->drLength > SFL_SHORT_SCAN_MAX;
}

// A literal shift-vector text (VizLiteralBits: its last character is shifted first).
std::vector<uint16_t> literalWords(const char *text, uint32_t &length)
{
    const std::string bits = VizLiteralBits(text);
    length = static_cast<uint32_t>(bits.size());
    return VizBitsToWords(bits);
}

bool isTapText(const char *text)
{
    return std::strncmp(text, "TAP", 3) == 0;
}

const Static_config *firstStatic(const Tester_channel_def *record)
{
    return record && record->interfaceDesc ? record->interfaceDesc->staticConfig : nullptr;
}

struct WordBits;
int shiftVector(VizDatabase *db, VizConfiguration *c, int tap, const char *text, int kind, std::string *captured,
                const std::string *lead, WordBits *seen);

bool selected(int tap)
{
    const VizModule &m = vizModule();
    return !m.singleTapMode || m.singleTap == tap;
}

// The instruction scan to Pause-IR of one TAP record, once more with the capture buffer when the
// first try fails.
int instructionToPause(VizDatabase *db, VizConfigTap *ct, uint32_t tap)
{
    SflHandle t = db->sfl;
    if (SFL_OP(t, scan_to_pause_ir)(tap, ct->instructionData.data(), bits16(ct->irLength), nullptr) == 0)
        return 0;
    if (SFL_OP(t, scan_to_pause_ir)(tap, ct->instructionData.data(), bits16(ct->irLength),
                                     ct->instructionCapture.data()) == 0)
        return 0;
    return tableFailure(db);
}

// The shift texts of one section of a tester TAP's static configuration, the one nearest TDO first.
int shiftTexts(VizDatabase *db, VizConfiguration *c, int tap, const Shift_pattern *section, bool ir)
{
    if (!section || !section->patterns || section->patterns->isEmpty())
        return failWith(db, 48, Viz_EmptyShiftText(ir));
    for (const QString &text : cnnShiftOrder(*section->patterns)) {
        const QByteArray bytes = text.toLatin1();
        const int r = ir ? Viz_ShiftIrVector(db, c, tap, bytes.constData()) : Viz_ShiftDrVector(db, c, tap, bytes.constData());
        if (r != 0)
            return r;
    }
    return 0;
}

void finishScan(VizDatabase *db)
{
    VizModule &m = vizModule();
    SflHandle t = db->sfl;
    if (!m.fastMode) {
        SFL_OP(t, scan_set_buffering)(SFL_BUFFERING_OFF);
        return;
    }
    if (!m.driveOnly && m.bufferingAvailable)
        SFL_OP(t, scan_set_buffering)(SFL_BUFFERING_FLUSH_WAIT);
    SFL_OP(t, scan_set_buffering)(SFL_BUFFERING_ON);
}

void becomeCurrent(VizDatabase *db, VizConfiguration *c)
{
    VizModule &m = vizModule();
    if (m.skipCarryOver)
        m.skipCarryOver = 0;
    else if (db->currentConfiguration != c)
        Viz_CarryOver(db->reader, db, c, nullptr);
    db->currentConfiguration = c;
}

// In single-TAP mode a configuration that becomes current reaches the single TAP only: the other
// tester TAPs are marked, so that they receive its instruction once single-TAP mode ends.
void markUnscannedTaps(bool configurationChanged)
{
    VizModule &m = vizModule();
    if (!m.singleTapMode || !configurationChanged)
        return;
    for (int t = 1; t < 33; ++t)
        if (t != m.singleTap)
            m.instructionChanged[t] = 1;
}

// After the instructions over the connection paths: the marks of the TAPs scanned are cleared (in
// single-TAP mode the single TAP's, otherwise every tester TAP's).
void clearMarksOfScannedTaps(bool configurationChanged)
{
    VizModule &m = vizModule();
    markUnscannedTaps(configurationChanged);
    for (int t = 1; t < 33; ++t)
        if (selected(t))
            m.instructionChanged[t] = 0;
}

// The bits of words, length of them, added in shift order.
void addCaptured(const std::vector<uint16_t> &tdo, uint32_t length, std::string *captured)
{
    if (captured)
        for (uint32_t i = 0; i < length; ++i)
            *captured += (tdo[i / 16] >> (i % 16)) & 1u ? '1' : '0';
}

// Bits in words of 16 (bit i in bit i % 16 of word i / 16), added to at their end.
struct WordBits
{
    std::vector<uint16_t> words;
    size_t bits = 0;

    void clear()
    {
        words.clear();
        bits = 0;
    }
    // count bits of from, from its bit 0 on.
    void append(const uint16_t *from, size_t count)
    {
        const size_t shift = bits % 16;
        words.resize((bits + count + 15) / 16, 0);
        for (size_t w = 0; w * 16 < count; ++w) {
            uint32_t word = from[w];
            if (count - w * 16 < 16)
                word &= (1u << (count - w * 16)) - 1u;
            const size_t at = bits / 16 + w;
            words[at] = static_cast<uint16_t>(words[at] | (word << shift));
            if (shift && at + 1 < words.size())
                words[at + 1] = static_cast<uint16_t>(words[at + 1] | (word >> (16 - shift)));
        }
        bits += count;
    }
    void append(const std::string &bits01)
    {
        words.resize((bits + bits01.size() + 15) / 16, 0);
        for (char c : bits01) {
            if (c == '1')
                words[bits / 16] = static_cast<uint16_t>(words[bits / 16] | (1u << (bits % 16)));
            ++bits;
        }
    }
    // Bits [from, from + count) into to (count bits from its bit 0 on, the rest of its words 0).
    void copyOut(size_t from, size_t count, std::vector<uint16_t> &to) const
    {
        std::fill(to.begin(), to.end(), 0);
        for (size_t i = 0; i < count && i / 16 < to.size(); i += 16) {
            const size_t at = from + i, w = at / 16, shift = at % 16;
            uint32_t word = words[w] >> shift;
            if (shift && w + 1 < words.size())
                word |= static_cast<uint32_t>(words[w + 1]) << (16 - shift);
            if (count - i < 16)
                word &= (1u << (count - i)) - 1u;
            to[i / 16] = static_cast<uint16_t>(word);
        }
    }
};

// Data-register scans that capture are judged by the chain rule: the lead bits go in ahead of the
// data, pass every device and must come out after the chain's own bits, and the bits whose capture
// is known (bypass registers) must come out as known. So a scan is longer by its lead bits than the
// data registers it fills (a change of the lengths a call log shows, not of what the registers
// hold after it), and a TDO lost for this one scan anywhere on the chain (open or held low) fails
// it: the capture is not taken and no read passes its bits on. A drive-only scan
// captures nothing, carries no lead bits and has nothing to judge. The known bits are word masks
// (a configuration's TAP has its own, made with the configuration), judged on the captured words.

// A piece of a tester TAP's data path: a board TAP's data of the configuration (ct), or the literal
// bits of a connection path's DR_SHIFT vector (ct null; vector: its place in the list as written,
// counted from 1 at the TDI end).
struct DataPiece
{
    VizConfigTap *ct = nullptr;
    int vector = 0;
    size_t length = 0;
};

// What a data scan of a tester TAP shifts and judges; kept from scan to scan, so that a scan makes
// no copy of its parts.
struct DataScan
{
    std::vector<DataPiece> pieces;
    chaincapture::DataKnown known; // over a connection path: the pieces' parts one after the other
    WordBits tdi, seen;
    std::vector<uint16_t> tdo, literal;
};

DataScan &dataScanState()
{
    static DataScan scan;
    return scan;
}

std::string pathPartName(int vector)
{
    return "the connection path's device at DR_SHIFT vector " + std::to_string(vector);
}

// The name of part k of the known bits of pieces (in the order of the pieces).
std::string partName(const std::vector<DataPiece> &pieces, size_t k)
{
    for (const DataPiece &piece : pieces) {
        const size_t parts = piece.ct ? piece.ct->parts.size() : 1;
        if (k < parts)
            return piece.ct ? piece.ct->parts[k].what : pathPartName(piece.vector);
        k -= parts;
    }
    return std::string();
}

// The verdict on the data scan of a tester TAP: seen is its TDO in shift order (the chain's bits,
// then the lead bits), known what it is known to give. Passed: each board TAP's part goes to its
// capture buffer. Failed: status 5030 with the text that names the TAP, where the data was lost
// (the first wrong part from TDO, or the lead bits), the scan, and every wrong part with what it
// read and what it was to read; the capture of each board TAP marked lost, and the scan in
// progress failed at its end: it still goes through every TAP and ends in their states as a good
// one does (each TAP's capture is judged on its own).
// The data scan of tester TAP tap failed with text: the capture of each board TAP of pieces is
// marked lost, and the scan fails at its end (unless the TAP is left out of the run's walk: then its
// reads fail and the other TAPs' scans go on).
void loseCapture(VizDatabase *db, int tap, const std::vector<DataPiece> &pieces, const std::string &text)
{
    for (const DataPiece &piece : pieces)
        if (piece.ct)
            piece.ct->lost = text;
    if (vizModule().leftOutMark(tap))
        return;
    failWith(db, kVizChainBroken, text.c_str());
    vizModule().dataLostTaps.push_back(tap);
}

// The wrong parts of a data scan as its failure names them: "<scan>: <part> read <bits>, not <bits>; ...".
std::string wrongPartsText(const std::vector<chaincapture::WrongPart> &wrong, const chaincapture::DataKnown &known,
                           const std::vector<DataPiece> &pieces)
{
    return chaincapture::wrongText(wrong, known.parts(), [&](size_t k) { return partName(pieces, k); });
}

// False when the scan failed.
bool takeCapture(VizDatabase *db, VizConfiguration *c, int tap, const std::vector<DataPiece> &pieces,
                 const chaincapture::DataKnown &known, const WordBits &seen, const std::string &lead = chaincapture::lead())
{
    const std::vector<chaincapture::WrongPart> wrong =
        chaincapture::wrongParts(known, seen.words.data(), seen.bits, lead);
    if (wrong.empty()) {
        size_t at = 0;
        for (const DataPiece &piece : pieces) {
            if (piece.ct) {
                seen.copyOut(at, piece.length, piece.ct->drCapture);
                piece.ct->lost.clear();
            }
            at += piece.length;
        }
        return true;
    }
    const std::string scan = " (data scan of " + c->name + ": " + wrongPartsText(wrong, known, pieces) + ")";
    loseCapture(db, tap, pieces,
                "TAP" + std::to_string(tap) +
                    (wrong.front().part == known.parts()
                         ? ": the bits shifted in do not come out after " + std::to_string(known.bits()) + " data bits" + scan
                         : ": the chain loses data between " + partName(pieces, wrong.front().part) + " and TDO" + scan));
    return false;
}

// One piece of a data scan to Pause-DR (toPause) or Run-Test/Idle with its TDO added to seen:
// lead (when given) and then count bits of data. 0, a table failure, or 2225 when it is too long
// for one shift.
int capturedScan(VizDatabase *db, uint32_t tap, const uint16_t *data, size_t count, const std::string *lead,
                 bool toPause, WordBits &seen)
{
    DataScan &s = dataScanState();
    const size_t length = count + (lead ? lead->size() : 0);
    if (length > SFL_SHORT_SCAN_MAX)
        return failWith(db, 2225);
    const uint16_t *tdi = data;
    if (lead) {
        s.tdi.clear();
        s.tdi.append(*lead);
        s.tdi.append(data, count);
        tdi = s.tdi.words.data();
    }
    s.tdo.assign((length + 15) / 16, 0);
    const Sfl_scan_dr_fn shift = toPause ? SFL_OP(db->sfl, scan_to_pause_dr) : SFL_OP(db->sfl, scan_dr);
    if (shift(tap, tdi, bits16(static_cast<uint32_t>(length)), s.tdo.data()) != 0)
        return tableFailure(db);
    seen.append(s.tdo.data(), length);
    return 0;
}

// One data-register scan of a board TAP's data on a tester TAP, to Run-Test/Idle or to Pause-DR.
int dataScan(VizDatabase *db, VizConfiguration *c, VizConfigTap *ct, int tap, bool toPause)
{
    SflHandle t = db->sfl;
    const auto u = static_cast<uint32_t>(tap);
    const Sfl_scan_dr_fn shift = toPause ? SFL_OP(t, scan_to_pause_dr) : SFL_OP(t, scan_dr);
    if (vizModule().driveOnly)
        return shift(u, ct->drData.data(), bits16(ct->drLength), nullptr) == 0 ? 0 : tableFailure(db);
    DataScan &s = dataScanState();
    s.seen.clear();
    if (const int r = capturedScan(db, u, ct->drData.data(), ct->drLength, &chaincapture::lead(), toPause, s.seen))
        return r;
    s.pieces.assign(1, DataPiece{ct, 0, ct->drLength});
    takeCapture(db, c, tap, s.pieces, ct->known, s.seen);
    return 0;
}

// The scan without CNN data: board TAP = tester TAP.
int scanDirect(VizDatabase *db, VizConfiguration *c)
{
    VizModule &m = vizModule();
    SflHandle t = db->sfl;
    if (m.resetNeeded || m.resume) {
        for (VizConfigTap *ct = c->taps; ct; ct = ct->next) {
            const auto tap = static_cast<uint32_t>(ct->tap);
            const int32_t r = m.resume && m.startMode == 2 ? SFL_OP(t, scan_assume_state)(tap, kStateRti)
                                                           : SFL_OP(t, tms_reset)(tap);
            if (r != 0)
                return tableFailure(db);
        }
        for (VizConfigTap *ct = c->taps; ct; ct = ct->next)
            if (SFL_OP(t, move_to_state)(static_cast<uint32_t>(ct->tap), kStateRti) != 0)
                tableFailure(db);
        m.resetNeeded = 0;
        m.resume = 0;
    }
    for (VizConfigTap *ct = c->taps; ct; ct = ct->next)
        if (tooLong(ct))
            return failWith(db, 2225);

    VizConfigTap *one = m.singleTapMode ? Viz_ConfigTap(c, m.singleTap) : c->taps;
    const bool several = c->tapCount > 1 && !m.singleTapMode;
    if (db->currentConfiguration != c || Viz_InstructionChanged()) {
        markUnscannedTaps(db->currentConfiguration != c);
        if (several || m.pauseCount != -1) {
            for (VizConfigTap *ct = c->taps; ct; ct = ct->next) {
                if (!selected(ct->tap))
                    continue;
                if (instructionToPause(db, ct, static_cast<uint32_t>(ct->tap)) != 0)
                    return 2;
                m.setChangedMark(ct->tap, 0);
            }
            if (m.pauseCount == -1)
                for (VizConfigTap *ct = c->taps; ct; ct = ct->next)
                    if (selected(ct->tap) && SFL_OP(t, move_to_state)(static_cast<uint32_t>(ct->tap), kStateRti) != 0)
                        return tableFailure(db);
        } else {
            if (!one) {
                db->statusCode = 2102;
                Viz_AddDatabaseText(db, "Single TAP Mode, Tap %d not found.", m.singleTap);
                return 2;
            }
            if (SFL_OP(t, scan_ir)(static_cast<uint32_t>(one->tap), one->instructionData.data(), bits16(one->irLength),
                                   nullptr) != 0)
                return tableFailure(db);
            m.setChangedMark(one->tap, 0);
        }
        becomeCurrent(db, c);
    }

    if (!several && m.pauseCount == -1 && m.drMode < 1) {
        if (!one) {
            db->statusCode = 2102;
            Viz_AddDatabaseText(db, "Single TAP Mode, Tap %d not found.", m.singleTap);
            return 2;
        }
        return dataScan(db, c, one, one->tap, false);
    }
    if (m.drMode == 0) {
        for (VizConfigTap *ct = c->taps; ct; ct = ct->next)
            if (selected(ct->tap))
                if (const int r = dataScan(db, c, ct, ct->tap, false))
                    return r;
        return 0;
    }
    for (VizConfigTap *ct = c->taps; ct; ct = ct->next)
        if (selected(ct->tap))
            if (const int r = dataScan(db, c, ct, ct->tap, true))
                return r;
    for (VizConfigTap *ct = c->taps; ct; ct = ct->next) {
        if (!selected(ct->tap))
            continue;
        const auto tap = static_cast<uint32_t>(ct->tap);
        if (m.pauseCount == -1) {
            if (SFL_OP(t, move_to_state)(tap, kStateRti) != 0)
                return tableFailure(db);
            continue;
        }
        if (SFL_OP(t, scan_set_tck_idle_state)(SFL_TCK_STOPPED_LOW) != 0)
            return tableFailure(db);
        if (m.pauseCount == 0) {
            if (SFL_OP(t, move_to_state)(tap, kStatePauseIr) != 0)
                return tableFailure(db);
            if (instructionToPause(db, ct, tap) != 0)
                return 2;
        }
        for (int i = 0; i < m.pauseCount; ++i)
            if (SFL_OP(t, move_to_state)(tap, kStateRti) != 0)
                return tableFailure(db);
    }
    return 0;
}

// The tester TAPs that the main CNN data know, in order (single-TAP mode: the single TAP only).
std::vector<int> cnnTaps()
{
    VizModule &m = vizModule();
    std::vector<int> taps;
    for (int t = 1; t <= m.tapCount; ++t)
        if (m.cnn->channelOfTesterTap(t) && selected(t))
            taps.push_back(t);
    return taps;
}

// The instruction data of one tester TAP over its connection path; paused tells that the TAP was
// left in Pause-IR.
int cnnInstructions(VizDatabase *db, VizConfiguration *c, int tap, bool &paused)
{
    VizModule &m = vizModule();
    const Tester_channel_def *record = m.cnn->channelOfTesterTap(tap);
    if (record->interfaceDesc) {
        uint32_t status = 0;
        if (const char *why = Viz_ConnectionPathFault(record, &status))
            return failWith(db, status, why);
        const Static_config *s = firstStatic(record);
        if (const int r = shiftTexts(db, c, tap, s->irShift, true))
            return r;
        paused = true;
        return 0;
    }
    VizConfigTap *ct = Viz_ConfigTap(c, record->boardTap);
    if (!ct)
        return 0;
    const bool plain = !m.cnn->segmentedIr && (m.singleTapMode || !m.cnn->severalChannels);
    const auto u = static_cast<uint32_t>(tap);
    const int32_t r = plain ? SFL_OP(db->sfl, scan_ir)(u, ct->instructionData.data(), bits16(ct->irLength), nullptr)
                            : SFL_OP(db->sfl, scan_to_pause_ir)(u, ct->instructionData.data(), bits16(ct->irLength),
                                                                nullptr);
    if (r != 0)
        return tableFailure(db);
    if (!plain)
        paused = true;
    return 0;
}

// What the literal DR_SHIFT vectors of a connection path capture, added to known in the order of the
// pieces (shift order, the one nearest TDO first; the board TAPs' vectors from their TAP's own known
// bits). The literals between two board TAPs
// (and ahead of the first, behind the last) are the path's devices there, in the same order in
// IR_SHIFT and DR_SHIFT: where the IR_SHIFT literals of such a stretch are all ones, every device
// of it is in BYPASS and every bit of its DR_SHIFT literals captures 0, however the literals are
// split; where the stretch holds another instruction, a DR_SHIFT literal whose IR_SHIFT literal at
// the same place of the stretch (the stretches split alike) is all ones captures 0 too, and the
// others are not known.
void addPathKnown(const Static_config *s, const std::vector<DataPiece> &pieces, chaincapture::DataKnown &known)
{
    const QStringList ir = s->irShift && s->irShift->patterns ? cnnShiftOrder(*s->irShift->patterns) : QStringList();
    // The IR_SHIFT literals stretch by stretch, in the pieces' order: whether each literal is all
    // ones, and where each stretch begins in that list.
    std::vector<uint8_t> ones;
    std::vector<size_t> begins(1, 0);
    for (qsizetype i = 0; i < ir.size(); ++i) {
        const QString &text = ir.at(i);
        if (text.startsWith(QLatin1String("TAP"))) {
            begins.push_back(ones.size());
            continue;
        }
        ones.push_back(cnnpattern::allDriveOne(text.toStdString()));
    }
    begins.push_back(ones.size());
    size_t boardTaps = 0;
    for (const DataPiece &piece : pieces)
        boardTaps += piece.ct ? 1 : 0;
    // Lists that do not reach the same board TAPs tell nothing of the path's devices.
    const bool paired = begins.size() == boardTaps + 2;
    size_t stretch = 0, inStretch = 0, drLiterals = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const DataPiece &piece = pieces[k];
        if (piece.ct) {
            known.append(piece.ct->known);
            ++stretch;
            inStretch = 0;
            continue;
        }
        if (inStretch == 0) {
            drLiterals = 0;
            for (size_t j = k; j < pieces.size() && !pieces[j].ct; ++j)
                ++drLiterals;
        }
        bool bypass = false;
        if (paired && begins[stretch] < begins[stretch + 1]) {
            const size_t from = begins[stretch], to = begins[stretch + 1];
            bool allOnes = true;
            for (size_t j = from; j < to; ++j)
                allOnes = allOnes && ones[j];
            bypass = allOnes || (to - from == drLiterals && ones[from + inStretch]);
        }
        if (bypass)
            known.addKnown(piece.length, false);
        else
            known.addUnknown(piece.length);
        ++inStretch;
    }
}

} // namespace

// A connection path's data scan as a configuration shifts it: the DR_SHIFT vectors in Latin-1, the
// pieces they make, the lead bits and what the capture is known to give. Made at the path's first
// scan of the configuration and kept while the path's IR_SHIFT and DR_SHIFT lists stay the same
// (new connection data may give the tester TAP other ones).
struct VizPathScans
{
    struct Path
    {
        int tap = 0;
        QStringList ir, dr;
        std::vector<std::string> texts;
        std::vector<DataPiece> pieces;
        std::string lead;
        chaincapture::DataKnown known;
    };
    std::vector<Path> paths;
};

namespace {

// The path of tester TAP tap as configuration c scans it over s: kept, or made now.
const VizPathScans::Path &pathOf(VizConfiguration *c, int tap, const Static_config *s)
{
    if (!c->pathScans)
        c->pathScans = std::make_shared<VizPathScans>();
    const QStringList noIr;
    const QStringList &ir = s->irShift && s->irShift->patterns ? *s->irShift->patterns : noIr;
    const QStringList &dr = *s->drShift->patterns;
    VizPathScans::Path *path = nullptr;
    for (VizPathScans::Path &p : c->pathScans->paths)
        if (p.tap == tap) {
            if (p.ir == ir && p.dr == dr)
                return p;
            path = &p;
        }
    if (!path) {
        c->pathScans->paths.emplace_back();
        path = &c->pathScans->paths.back();
    }
    *path = VizPathScans::Path{tap, ir, dr, {}, {}, {}, {}};
    // The pieces in shift order, the vector nearest TDO first; each named by its place in the list
    // as written (from TDI on).
    size_t first = 0, rest = 0;
    const QStringList order = cnnShiftOrder(dr);
    for (qsizetype k = 0; k < order.size(); ++k) {
        const std::string text = order[k].toLatin1().toStdString();
        path->texts.push_back(text);
        // (a board TAP the configuration lacks fails the scan when its vector shifts)
        VizConfigTap *ct = isTapText(text.c_str()) ? Viz_ConfigTap(c, Viz_GetBoardTap(text.c_str())) : nullptr;
        const size_t length = ct ? ct->drLength : text.size();
        path->pieces.push_back({ct, static_cast<int>(dr.size() - k), length});
        (k == 0 ? first : rest) += length;
    }
    // The lead bits go in with the first vector and come out in the last ones: as many more as the
    // vectors after the first shift, so that a TDO lost while the first (which brings out every bit
    // of the chain) shifts shows in them too (as long as that first shift fits one scan).
    const size_t longer = chaincapture::lead().size() + rest;
    path->lead = first + rest + longer <= SFL_SHORT_SCAN_MAX ? chaincapture::lead(longer) : chaincapture::lead();
    addPathKnown(s, path->pieces, path->known);
    return *path;
}

// Each piece of a path's data scan after the first moves the bits of the pieces before it along the
// chain, and those bits come out in no piece of the scan: they stay in the registers. A TDO lost
// while such a piece shifts changes them where no capture shows it (at the next update they drive
// the pins). So once the capture has passed, the path's data are shifted once more whole, behind the
// lead bits: the chain must give back exactly the bits the pieces put in, then the lead bits, and
// it holds the same bits again afterwards. A path longer than one shift is not checked so.
int checkPieces(VizDatabase *db, VizConfiguration *c, int tap, const VizPathScans::Path &path)
{
    DataScan &scan = dataScanState();
    WordBits &data = scan.seen; // the capture is taken: its buffer holds the path's data now
    data.clear();
    for (size_t k = 0; k < path.pieces.size(); ++k) {
        const DataPiece &piece = path.pieces[k];
        if (piece.ct) {
            data.append(piece.ct->drData.data(), piece.length);
            continue;
        }
        VizLiteralWords(path.texts[k].c_str(), scan.literal);
        data.append(scan.literal.data(), piece.length);
    }
    const std::string &lead = chaincapture::lead();
    const size_t length = data.bits + lead.size();
    if (length > SFL_SHORT_SCAN_MAX)
        return 0;
    scan.tdi.clear();
    scan.tdi.append(lead);
    scan.tdi.append(data.words.data(), data.bits);
    scan.tdo.assign((length + 15) / 16, 0);
    if (SFL_OP(db->sfl, scan_to_pause_dr)(static_cast<uint32_t>(tap), scan.tdi.words.data(),
                                          bits16(static_cast<uint32_t>(length)), scan.tdo.data()) != 0)
        return tableFailure(db);
    // What must come out: the data, then the lead bits (its words beside the TDO's, the bits past
    // the scan's length left out).
    data.append(lead);
    if (length % 16)
        scan.tdo.back() = static_cast<uint16_t>(scan.tdo.back() & ((1u << (length % 16)) - 1u));
    bool same = true;
    for (size_t w = 0; same && w < data.words.size(); ++w)
        same = data.words[w] == scan.tdo[w];
    if (same)
        return 0;
    // Named as the chain rule names a scan's parts: every bit known, the path's pieces as they lie.
    std::string expected;
    for (size_t i = 0; i < data.bits - lead.size(); ++i)
        expected += (data.words[i / 16] >> (i % 16)) & 1u ? '1' : '0';
    chaincapture::DataKnown known;
    size_t at = 0;
    for (const DataPiece &piece : path.pieces) {
        if (piece.ct)
            for (size_t d = 0; d < piece.ct->known.parts(); ++d)
                known.add(expected.data() + at + piece.ct->known.begin(d), piece.ct->known.end(d) - piece.ct->known.begin(d));
        else
            known.add(expected.data() + at, piece.length);
        at += piece.length;
    }
    const std::vector<chaincapture::WrongPart> wrong = chaincapture::wrongParts(known, scan.tdo.data(), length, lead);
    const std::string scanText = " (data scan of " + c->name + " in " + std::to_string(path.pieces.size()) +
                                 " pieces, its data shifted out again: " + wrongPartsText(wrong, known, path.pieces) + ")";
    // A TDO lost while the pieces shifted changed bits on their way in, towards TDO of the loss; one
    // lost while the data shifted out again changed the bits on their way out, and the lead bits.
    const bool leadRight = wrong.back().part != known.parts();
    const std::string where =
        leadRight ? "TDI and " + partName(path.pieces, wrong.back().part)
                  : (wrong.front().part == known.parts() ? std::string() : partName(path.pieces, wrong.front().part) + " and TDO");
    loseCapture(db, tap, path.pieces,
                "TAP" + std::to_string(tap) +
                    (where.empty() ? ": the bits shifted in do not come out after " + std::to_string(known.bits()) + " data bits"
                                   : ": the chain loses data between " + where) +
                    scanText);
    return 0;
}

// The data scan of a tester TAP reached through a static configuration: its DR_SHIFT vectors one
// after the other to Pause-DR (the one nearest TDO first), the lead bits in the first of them, every
// vector's TDO captured;
// then judged over the whole path (board TAPs' devices and the path's own bits).
int pathDataScan(VizDatabase *db, VizConfiguration *c, int tap, const Static_config *s)
{
    if (!s->drShift || !s->drShift->patterns || s->drShift->patterns->isEmpty())
        return failWith(db, 48, Viz_EmptyShiftText(false));
    const VizPathScans::Path &path = pathOf(c, tap, s);
    DataScan &scan = dataScanState();
    scan.seen.clear();
    for (size_t k = 0; k < path.texts.size(); ++k)
        if (const int r = shiftVector(db, c, tap, path.texts[k].c_str(), 1, nullptr, k == 0 ? &path.lead : nullptr,
                                      &scan.seen))
            return r;
    if (takeCapture(db, c, tap, path.pieces, path.known, scan.seen, path.lead) && path.pieces.size() > 1)
        return checkPieces(db, c, tap, path);
    return 0;
}

int scanOverPaths(VizDatabase *db, VizConfiguration *c)
{
    VizModule &m = vizModule();
    SflHandle t = db->sfl;
    const std::vector<int> taps = cnnTaps();
    if (m.resetNeeded || m.resume) {
        // Every tester TAP starts from the reset (or the assumed state) here, also in single-TAP
        // mode: the flag is the project's, and a TAP left out would never get its start sequence.
        std::vector<int> every;
        for (int t = 1; t <= m.tapCount; ++t)
            if (m.cnn->channelOfTesterTap(t))
                every.push_back(t);
        for (int tap : every) {
            const auto u = static_cast<uint32_t>(tap);
            const Tester_channel_def *record = nullptr;
            if (m.resume && m.startMode == 2) {
                if (SFL_OP(t, scan_assume_state)(u, kStateRti) != 0)
                    return tableFailure(db);
                record = m.cnnRti ? m.cnnRti->channelOfTesterTap(tap) : nullptr;
                if (!record)
                    return 2;
            } else {
                if (SFL_OP(t, tms_reset)(u) != 0)
                    return tableFailure(db);
                record = m.cnn->channelOfTesterTap(tap);
            }
            if (Viz_RunStaticSequence(db, record, c, tap, 0) != 0)
                return 2;
            m.cnn->applied = 1;
        }
        for (int tap : every)
            if (SFL_OP(t, move_to_state)(static_cast<uint32_t>(tap), kStateRti) != 0)
                return tableFailure(db);
        m.resetNeeded = 0;
        m.resume = 0;
    }
    for (VizConfigTap *ct = c->taps; ct; ct = ct->next)
        if (tooLong(ct))
            return failWith(db, 2225);

    const bool changed = db->currentConfiguration != c;
    if (changed || Viz_InstructionChanged()) {
        bool paused = false;
        for (int tap : taps)
            if (changed || m.changedMark(tap))
                if (const int r = cnnInstructions(db, c, tap, paused))
                    return r;
        for (int tap : taps) {
            if (changed || m.changedMark(tap)) {
                const bool viaStatic = m.cnn->channelOfTesterTap(tap)->interfaceDesc != nullptr;
                if (m.pauseCount == -1 && (viaStatic || paused) &&
                    SFL_OP(t, move_to_state)(static_cast<uint32_t>(tap), kStateRti) != 0)
                    return tableFailure(db);
            }
        }
        // Only the TAPs this scan reached have their instruction now; in single-TAP mode the
        // others keep their marks (and, when the configuration changed, get one), so that they
        // receive the instruction once single-TAP mode ends.
        clearMarksOfScannedTaps(changed);
        becomeCurrent(db, c);
    }

    bool paused = false;
    for (int tap : taps) {
        const Tester_channel_def *record = m.cnn->channelOfTesterTap(tap);
        if (record->interfaceDesc) {
            uint32_t status = 0;
            if (const char *why = Viz_ConnectionPathFault(record, &status))
                return failWith(db, status, why);
            const Static_config *s = firstStatic(record);
            if (const int r = m.driveOnly ? shiftTexts(db, c, tap, s->drShift, false) : pathDataScan(db, c, tap, s))
                return r;
            paused = true;
            continue;
        }
        VizConfigTap *ct = Viz_ConfigTap(c, record->boardTap);
        if (!ct)
            continue;
        const bool plain = !m.cnn->segmentedDr && (m.singleTapMode || !m.cnn->severalChannels) && m.drMode < 1 &&
                           m.pauseCount == -1;
        if (const int r = dataScan(db, c, ct, tap, !plain))
            return r;
        if (!plain)
            paused = true;
    }
    if (!paused)
        return 0;
    for (int tap : taps) {
        const auto u = static_cast<uint32_t>(tap);
        if (m.pauseCount == -1) {
            if (SFL_OP(t, move_to_state)(u, kStateRti) != 0)
                return tableFailure(db);
            continue;
        }
        if (SFL_OP(t, scan_set_tck_idle_state)(SFL_TCK_STOPPED_LOW) != 0)
            return tableFailure(db);
        if (m.pauseCount == 0) {
            if (SFL_OP(t, move_to_state)(u, kStatePauseIr) != 0)
                return tableFailure(db);
            bool again = false;
            if (const int r = cnnInstructions(db, c, tap, again))
                return r;
        }
        for (int i = 0; i < m.pauseCount; ++i)
            if (SFL_OP(t, move_to_state)(u, kStateRti) != 0)
                return tableFailure(db);
    }
    return 0;
}

// A shift vector: a board TAP's data of the configuration, or a literal bit text. captured
// receives the TDO bits of IR vectors; seen those of DR vectors of a scan that is judged, which
// carry lead (when given) ahead of their own bits.
int shiftVector(VizDatabase *db, VizConfiguration *c, int tap, const char *text, int kind, std::string *captured,
                const std::string *lead, WordBits *seen)
{
    const auto u = static_cast<uint32_t>(tap);
    SflHandle t = db->sfl;
    VizModule &m = vizModule();
    int32_t r = 0;
    if (isTapText(text)) {
        const int board = Viz_GetBoardTap(text);
        if (board <= 0) {
            Viz_AddDatabaseText(db, "VIZ: could not find board TAP in CNN file: %s", text);
            return failWith(db, 24022);
        }
        VizConfigTap *ct = Viz_ConfigTap(c, board);
        if (!ct) {
            if (kind == 0)
                Viz_AddDatabaseText(db, "VIZ: TAP is not in Configuration %s", text);
            else
                Viz_AddDatabaseText(db, "VIZ: could not find instrument TAP in CNN file: %s", text);
            return failWith(db, 24022);
        }
        uint16_t *capture = m.driveOnly ? nullptr : ct->drCapture.data();
        std::vector<uint16_t> tdo(captured ? (ct->irLength + 15) / 16 : 0, 0);
        if (kind == 0) {
            r = SFL_OP(t, scan_to_pause_ir)(u, ct->instructionData.data(), bits16(ct->irLength),
                                            captured ? tdo.data() : nullptr);
            if (r == 0)
                addCaptured(tdo, ct->irLength, captured);
        } else if (kind == 1 && seen) {
            return capturedScan(db, u, ct->drData.data(), ct->drLength, lead, true, *seen);
        } else if (kind == 1)
            r = SFL_OP(t, scan_to_pause_dr)(u, ct->drData.data(), bits16(ct->drLength), capture);
        else
            r = SFL_OP(t, scan_tdio)(u, ct->drData.data(), bits16(ct->drLength), ct->drCapture.data());
    } else if (kind == 1 && seen) {
        std::vector<uint16_t> &words = dataScanState().literal;
        const size_t length = VizLiteralWords(text, words);
        if (length == 0 || length > SFL_SHORT_SCAN_MAX)
            return failWith(db, 48);
        return capturedScan(db, u, words.data(), length, lead, true, *seen);
    } else {
        uint32_t length = 0;
        const std::vector<uint16_t> words = literalWords(text, length);
        if (length == 0 || length > SFL_SHORT_SCAN_MAX)
            return failWith(db, 48);
        std::vector<uint16_t> tdo(captured ? words.size() : 0, 0);
        if (kind == 0) {
            r = SFL_OP(t, scan_to_pause_ir)(u, words.data(), bits16(length), captured ? tdo.data() : nullptr);
            if (r == 0)
                addCaptured(tdo, length, captured);
        } else if (kind == 1)
            r = SFL_OP(t, scan_to_pause_dr)(u, words.data(), bits16(length), nullptr);
        else
            r = SFL_OP(t, scan_tdio)(u, words.data(), bits16(length), nullptr);
    }
    return r == 0 ? 0 : tableFailure(db);
}

} // namespace

VizConfiguration *Viz_FindConfiguration(VizDatabase *db, const char *name)
{
    if (!name || !*name)
        return nullptr;
    const std::string n = std::strcmp(name, "_UC") == 0 ? vizModule().currentConfigurationName : std::string(name);
    auto it = db->configurationsByName.find(n);
    return it == db->configurationsByName.end() ? nullptr : it->second;
}

VizConfigTap *Viz_ConfigTap(VizConfiguration *configuration, int tap)
{
    for (VizConfigTap *ct = configuration ? configuration->taps : nullptr; ct; ct = ct->next)
        if (ct->tap == tap)
            return ct;
    return nullptr;
}

int Viz_ShiftIrVector(VizDatabase *db, VizConfiguration *c, int tap, const char *text, std::string *captured)
{
    return shiftVector(db, c, tap, text, 0, captured, nullptr, nullptr);
}

int Viz_ShiftDrVector(VizDatabase *db, VizConfiguration *c, int tap, const char *text)
{
    return shiftVector(db, c, tap, text, 1, nullptr, nullptr, nullptr);
}

int Viz_ShiftTdioVector(VizDatabase *db, VizConfiguration *c, int tap, const char *text)
{
    return shiftVector(db, c, tap, text, 2, nullptr, nullptr, nullptr);
}

bool Viz_InstructionChanged()
{
    const VizModule &m = vizModule();
    if (m.singleTapMode)
        return m.changedMark(m.singleTap) != 0;
    for (int t = 1; t <= m.tapCount && t < 33; ++t)
        if (m.tapUsed[t] && m.instructionChanged[t])
            return true;
    return false;
}

namespace {

const char kNoStableState[] = "Found a state operation without a stable state in CON file.";

// The start or end sequence of a tester TAP's static configuration: 0, 2 (with the status of the
// shift that failed), 46 or 48 (each with its text).
int staticSequence(VizDatabase *db, const Tester_channel_def *record, VizConfiguration *c, int tap, int which)
{
    if (!record || !record->interfaceDesc)
        return 0;
    uint32_t status = 0;
    if (const char *why = Viz_ConnectionPathFault(record, &status)) {
        Viz_AddDatabaseText(db, "%s", why);
        return static_cast<int>(status);
    }
    const Static_config *s = record->interfaceDesc->staticConfig;
    const Shift_sequence *sequence = which == 1 ? s->termSequence : s->initSequence;
    if (!sequence)
        return 0;
    SflHandle t = db->sfl;
    const auto u = static_cast<uint32_t>(tap);
    for (const Shift_vector *v : sequence->vectors) {
        const uint32_t state = v->stableState ? v->stableState : static_cast<uint32_t>(kStateRti);
        const bool empty = !v->patterns || v->patterns->isEmpty();
        switch (v->operation) {
        case CnnOp_IR:
        case CnnOp_DR: {
            if (empty) {
                Viz_AddDatabaseText(db, "%s", Viz_EmptyShiftText(v->operation == CnnOp_IR));
                return 48;
            }
            for (const QString &text : cnnShiftOrder(*v->patterns)) {
                const QByteArray bytes = text.toLatin1();
                const int r = v->operation == CnnOp_IR ? Viz_ShiftIrVector(db, c, tap, bytes.constData())
                                                       : Viz_ShiftDrVector(db, c, tap, bytes.constData());
                if (r != 0)
                    return 2;
            }
            if (SFL_OP(t, move_to_state)(u, state) != 0)
                return tableFailure(db);
            break;
        }
        case CnnOp_TDIO:
            if (empty) {
                Viz_AddDatabaseText(db, "Found empty TDIO shift operations in CON file.");
                return 48;
            }
            if (SFL_OP(t, move_to_state)(u, state) != 0)
                return tableFailure(db);
            for (const QString &text : cnnShiftOrder(*v->patterns)) {
                const QByteArray bytes = text.toLatin1();
                if (Viz_ShiftTdioVector(db, c, tap, bytes.constData()) != 0)
                    return 2;
            }
            break;
        case CnnOp_MV:
            if (!v->stableState) {
                Viz_AddDatabaseText(db, "%s", kNoStableState);
                return 48;
            }
            SFL_OP(t, move_to_state)(u, v->stableState);
            break;
        case CnnOp_DR_STOP_STATE:
        case CnnOp_IR_STOP_STATE:
            if (!v->stableState) {
                Viz_AddDatabaseText(db, "%s", kNoStableState);
                return 48;
            }
            SFL_OP(t, scan_set_stop_state)(v->stableState, v->operation == CnnOp_DR_STOP_STATE ? 0 : 1);
            break;
        default:
            Viz_AddDatabaseText(db, "Found an operation in a start or end sequence in CON file that is not supported.");
            return 48;
        }
    }
    return 0;
}

} // namespace

int Viz_RunStaticSequence(VizDatabase *db, const Tester_channel_def *record, VizConfiguration *c, int tap, int which)
{
    // The callers fail with 2: the status keeps the reason (and its text) for them.
    const int r = staticSequence(db, record, c, tap, which);
    if (r != 0 && r != 2 && !db->statusCode)
        db->statusCode = static_cast<uint32_t>(r);
    return r;
}

int Viz_ScanConfiguration(int handle, const char *configuration)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizModule &m = vizModule();
    VizDatabase *db = m.slot;
    Viz_ClearDatabaseText(db);
    VizConfiguration *c = Viz_FindConfiguration(db, configuration);
    if (!c)
        return failWith(db, 11);
    SFL_OP(db->sfl, scan_set_buffering)(m.bufferingAvailable ? SFL_BUFFERING_PROBE : SFL_BUFFERING_ON);
    m.dataLostTaps.clear();
    const int r = m.cnn ? scanOverPaths(db, c) : scanDirect(db, c);
    if (r != 0) {
        db->statusCode = db->statusCode ? db->statusCode : static_cast<uint32_t>(r);
        return 2;
    }
    finishScan(db);
    return m.dataLostTaps.empty() ? 0 : 2;
}

int Viz_ScanWithPauseCount(int handle, const char *configuration, int pauseCount)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizModule &m = vizModule();
    m.pauseCount = pauseCount;
    if (pauseCount != -1 && m.cnn) {
        m.cnn->segmentedIr = 1;
        m.cnn->segmentedDr = 1;
    }
    return Viz_ScanConfiguration(handle, configuration);
}

int Viz_ScanWithDrMode(int handle, const char *configuration, int drMode)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizModule &m = vizModule();
    if (m.cnn && m.cnn->segmentedDr && drMode == 0)
        return failWith(m.slot, 49);
    m.drMode = drMode;
    return Viz_ScanConfiguration(handle, configuration);
}

int Viz_SetConfiguration(int handle, const char *configuration)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizModule &m = vizModule();
    VizDatabase *db = m.slot;
    VizConfiguration *c = Viz_FindConfiguration(db, configuration);
    if (!c)
        return failWith(db, 11);
    becomeCurrent(db, c);
    m.currentConfigurationName = c->name;
    if (m.singleTapMode)
        m.setChangedMark(m.singleTap, 1);
    else
        for (int t = 1; t < 33; ++t)
            m.instructionChanged[t] = 1;
    return 0;
}

int Viz_SetSingleTapMode(int handle, int tap, int mode)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizModule &m = vizModule();
    m.singleTapMode = mode;
    m.singleTap = mode == 1 ? tap : 0;
    return 0;
}

int Viz_SetDriveOnly(int handle, int flag)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    vizModule().driveOnly = flag;
    return 0;
}

int Viz_GetFastMode(int handle)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    return vizModule().fastMode;
}

int Viz_ResetAndReapply(int handle)
{
    if (Viz_IsInvalidHandle(handle))
        return 2;
    VizModule &m = vizModule();
    VizDatabase *db = m.slot;
    SflHandle t = db->sfl;
    VizConfiguration *c = db->currentConfiguration;
    const bool noneCurrent = !c;
    if (!c)
        c = db->configurations;
    int result = 0;
    if (m.cnn) {
        for (int tap = 1; tap <= m.tapCount; ++tap) {
            const Tester_channel_def *record = m.cnn->channelOfTesterTap(tap);
            if (!record)
                continue;
            const auto u = static_cast<uint32_t>(tap);
            if (!record->interfaceDesc) {
                if (SFL_OP(t, tms_reset)(u) != 0)
                    result = tableFailure(db);
                continue;
            }
            if (noneCurrent) {
                if (SFL_OP(t, tms_reset)(u) != 0)
                    result = tableFailure(db);
                if (Viz_RunStaticSequence(db, record, c, tap, 0) != 0)
                    return 2;
            }
            if (Viz_RunStaticSequence(db, record, c, tap, 1) != 0)
                return 2;
            for (int i = 0; i < 2; ++i)
                SFL_OP(t, move_to_state)(u, kStateTlr);
            if (SFL_OP(t, tms_reset)(u) != 0)
                result = tableFailure(db);
            if (Viz_RunStaticSequence(db, record, c, tap, 0) != 0)
                return 2;
            m.cnn->applied = 1;
        }
    } else if (c) {
        for (VizConfigTap *ct = c->taps; ct; ct = ct->next)
            if (SFL_OP(t, tms_reset)(static_cast<uint32_t>(ct->tap)) != 0)
                result = tableFailure(db);
    }
    db->currentConfiguration = nullptr;
    m.resetNeeded = 0;
    return result;
}
