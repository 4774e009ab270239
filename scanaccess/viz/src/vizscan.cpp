// Scans of configurations, directly or over the connection paths of the CNN data: the static
// sequences, the shift vectors, the choice of the configuration and the end-of-scan buffering.
#include "viz/vizdatabase.h"

#include "cnn/cnndata.h"

#include <kavren/chaincapture.h>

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

// The shift texts of one section of a tester TAP's static configuration.
int shiftTexts(VizDatabase *db, VizConfiguration *c, int tap, const Shift_pattern *section, bool ir)
{
    if (!section || !section->patterns || section->patterns->isEmpty())
        return failWith(db, 48, Viz_EmptyShiftText(ir));
    for (const QString &text : *section->patterns) {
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

std::string bitsOf(const std::vector<uint16_t> &words, uint32_t length)
{
    std::string bits;
    addCaptured(words, length, &bits);
    return bits;
}

// Data-register scans that capture are judged by the chain rule: the lead bits go in ahead of the
// data, pass every device and must come out after the chain's own bits, and the bits whose capture
// is known (bypass registers) must come out as known. So a scan is longer by its lead bits than the
// data registers it fills (a change of the lengths a call log shows, not of what the registers
// hold after it), and a TDO lost for this one scan anywhere on the chain (open or held low) fails
// it: the capture is not taken and no read passes its bits on. A drive-only scan
// captures nothing, carries no lead bits and has nothing to judge.

// A piece of a tester TAP's data path: a board TAP's data of the configuration (ct), or literal
// bits of a connection path (ct null); its parts tell what its capture is known to give.
struct DataPiece
{
    VizConfigTap *ct = nullptr;
    std::vector<VizDataPart> parts;
    size_t length = 0;
};

DataPiece pieceOf(VizConfigTap *ct)
{
    DataPiece piece{ct, ct->parts, ct->drLength};
    size_t known = 0;
    for (const VizDataPart &p : piece.parts)
        known += p.known.size();
    // Parts that do not make up the register (data of another length) tell nothing bit by bit.
    if (known != ct->drLength)
        piece.parts = {{"the devices of board TAP" + std::to_string(ct->tap), std::string(ct->drLength, 'X')}};
    return piece;
}

std::string formatted(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char buffer[400];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// The verdict on the data scan of a tester TAP: seen is its TDO in shift order (the chain's bits,
// then the lead bits). Passed: each board TAP's part goes to its capture buffer. Failed: status
// 5030 with the text that names the TAP, where the data was lost and the scan, the capture of each
// board TAP marked lost, and the scan in progress failed at its end: it still goes through every TAP
// and ends in their states as a good one does (each TAP's capture is judged on its own).
void takeCapture(VizDatabase *db, VizConfiguration *c, int tap, std::vector<DataPiece> &pieces, const std::string &seen)
{
    std::vector<std::string> known;
    std::vector<const VizDataPart *> parts;
    size_t length = 0;
    for (const DataPiece &piece : pieces)
        for (const VizDataPart &p : piece.parts) {
            known.push_back(p.known);
            parts.push_back(&p);
            length += p.known.size();
        }
    const int silent = chaincapture::firstSilentData(known, seen);
    if (silent < 0) {
        size_t at = 0;
        for (DataPiece &piece : pieces) {
            if (piece.ct) {
                std::vector<uint16_t> &words = piece.ct->drCapture;
                std::fill(words.begin(), words.end(), 0);
                for (size_t i = 0; i < piece.length && i / 16 < words.size(); ++i)
                    if (seen[at + i] == '1')
                        words[i / 16] = static_cast<uint16_t>(words[i / 16] | (1u << (i % 16)));
                piece.ct->lost.clear();
            }
            at += piece.length;
        }
        return;
    }
    const std::string &lead = chaincapture::lead();
    std::string text;
    if (static_cast<size_t>(silent) == parts.size()) {
        text = formatted("TAP%d: the bits shifted in do not come out after %zu data bits (data scan of %s: %s came out as %s)",
                         tap, length, c->name.c_str(), lead.c_str(), seen.substr(length, lead.size()).c_str());
    } else {
        size_t at = 0;
        for (int k = 0; k < silent; ++k)
            at += known[static_cast<size_t>(k)].size();
        const std::string &expected = known[static_cast<size_t>(silent)];
        // The parts between this one and TDO whose bits are not known may have lost them too.
        text = formatted("TAP%d: the chain loses data between %s and TDO (data scan of %s: capture %s, expected %s)", tap,
                         parts[static_cast<size_t>(silent)]->what.c_str(), c->name.c_str(),
                         chaincapture::written(seen.substr(at, expected.size())).c_str(),
                         chaincapture::written(expected).c_str());
    }
    for (DataPiece &piece : pieces)
        if (piece.ct)
            piece.ct->lost = text;
    if (vizModule().leftOutMark(tap))
        return; // its reads fail, the other TAPs' scans go on
    failWith(db, kVizChainBroken, text.c_str());
    vizModule().dataLostTaps.push_back(tap);
}

// One data-register scan of a board TAP's data on a tester TAP, to Run-Test/Idle or to Pause-DR.
int dataScan(VizDatabase *db, VizConfiguration *c, VizConfigTap *ct, int tap, bool toPause)
{
    SflHandle t = db->sfl;
    const auto u = static_cast<uint32_t>(tap);
    const Sfl_scan_dr_fn shift = toPause ? SFL_OP(t, scan_to_pause_dr) : SFL_OP(t, scan_dr);
    if (vizModule().driveOnly)
        return shift(u, ct->drData.data(), bits16(ct->drLength), nullptr) == 0 ? 0 : tableFailure(db);
    const std::string &lead = chaincapture::lead();
    const auto length = static_cast<uint32_t>(ct->drLength + lead.size());
    if (length > SFL_SHORT_SCAN_MAX)
        return failWith(db, 2225);
    const std::vector<uint16_t> tdi = VizBitsToWords(lead + bitsOf(ct->drData, ct->drLength));
    std::vector<uint16_t> tdo(tdi.size(), 0);
    if (shift(u, tdi.data(), bits16(length), tdo.data()) != 0)
        return tableFailure(db);
    std::vector<DataPiece> pieces{pieceOf(ct)};
    takeCapture(db, c, tap, pieces, bitsOf(tdo, length));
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

// What a literal DR_SHIFT vector of a connection path captures: the 0 of a bypass register when
// the path's IR_SHIFT vector at the same place holds its device in BYPASS (all ones) and the vector
// is its one bit; otherwise not known.
std::string literalKnown(const Static_config *s, int index, size_t length)
{
    const QStringList *ir = s->irShift ? s->irShift->patterns : nullptr;
    const QStringList *dr = s->drShift->patterns;
    if (length == 1 && ir && ir->size() == dr->size()) {
        const QByteArray text = ir->at(index).toLatin1();
        const std::string bits = isTapText(text.constData()) ? std::string() : VizLiteralBits(text.toStdString());
        if (!bits.empty() && bits.find('0') == std::string::npos)
            return chaincapture::bypass();
    }
    return std::string(length, 'X');
}

// The data scan of a tester TAP reached through a static configuration: its DR_SHIFT vectors one
// after the other to Pause-DR, the lead bits in the first of them, every vector's TDO captured;
// then judged over the whole path (board TAPs' devices and the path's own bits).
int pathDataScan(VizDatabase *db, VizConfiguration *c, int tap, const Static_config *s)
{
    if (!s->drShift || !s->drShift->patterns || s->drShift->patterns->isEmpty())
        return failWith(db, 48, Viz_EmptyShiftText(false));
    std::string seen;
    std::vector<DataPiece> pieces;
    int index = 0;
    for (const QString &text : *s->drShift->patterns) {
        const QByteArray bytes = text.toLatin1();
        if (const int r = Viz_ShiftDrVector(db, c, tap, bytes.constData(), &seen, index == 0 ? &chaincapture::lead() : nullptr))
            return r;
        if (isTapText(bytes.constData())) {
            pieces.push_back(pieceOf(Viz_ConfigTap(c, Viz_GetBoardTap(bytes.constData()))));
        } else {
            const size_t length = VizLiteralBits(bytes.toStdString()).size();
            pieces.push_back({nullptr,
                              {{"the connection path's device at DR_SHIFT vector " + std::to_string(index + 1),
                                literalKnown(s, index, length)}},
                              length});
        }
        ++index;
    }
    takeCapture(db, c, tap, pieces, seen);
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

// One piece of a data scan over a connection path to Pause-DR with its TDO: lead (when given) and
// then bits, in shift order. 0, a table failure, or 2225 when the piece is too long for one shift.
int capturedDr(VizDatabase *db, uint32_t tap, const std::string &bits, const std::string *lead, std::string *captured)
{
    const std::string in = (lead ? *lead : std::string()) + bits;
    if (in.size() > SFL_SHORT_SCAN_MAX)
        return failWith(db, 2225);
    const std::vector<uint16_t> tdi = VizBitsToWords(in);
    std::vector<uint16_t> tdo(tdi.size(), 0);
    const auto length = static_cast<uint32_t>(in.size());
    if (SFL_OP(db->sfl, scan_to_pause_dr)(tap, tdi.data(), bits16(length), tdo.data()) != 0)
        return tableFailure(db);
    addCaptured(tdo, length, captured);
    return 0;
}

// A shift vector: a board TAP's data of the configuration, or a literal bit text. captured
// receives the TDO bits (IR vectors; DR vectors of a scan that is judged, with its lead bits).
int shiftVector(VizDatabase *db, VizConfiguration *c, int tap, const char *text, int kind,
                std::string *captured = nullptr, const std::string *lead = nullptr)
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
        } else if (kind == 1 && captured) {
            return capturedDr(db, u, bitsOf(ct->drData, ct->drLength), lead, captured);
        } else if (kind == 1)
            r = SFL_OP(t, scan_to_pause_dr)(u, ct->drData.data(), bits16(ct->drLength), capture);
        else
            r = SFL_OP(t, scan_tdio)(u, ct->drData.data(), bits16(ct->drLength), ct->drCapture.data());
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
        } else if (kind == 1 && captured) {
            return capturedDr(db, u, VizLiteralBits(text), lead, captured);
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
    return shiftVector(db, c, tap, text, 0, captured);
}

int Viz_ShiftDrVector(VizDatabase *db, VizConfiguration *c, int tap, const char *text, std::string *captured,
                      const std::string *lead)
{
    return shiftVector(db, c, tap, text, 1, captured, lead);
}

int Viz_ShiftTdioVector(VizDatabase *db, VizConfiguration *c, int tap, const char *text)
{
    return shiftVector(db, c, tap, text, 2);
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
            for (const QString &text : *v->patterns) {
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
            for (const QString &text : *v->patterns) {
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
