// Connection-path sequences of the closing steps: a static configuration's operations run on its
// tester TAP, and the TAP reset with the start sequences applied again.
#include "viz/vizdatabase.h"

#include "cnn/cnndata.h"

namespace {

// A pattern is written from TDI to TDO: its last character is shifted first.
std::vector<uint16_t> patternWords(const QStringList *patterns, uint32_t &bits)
{
    // A null pattern list gives an empty text, so bits comes back as 0 and runSequence refuses the
    // scan.
    const QString text = patterns ? patterns->join(QString()) : QString();
    std::string shiftOrder;
    // Walking from the end puts the last character at bit 0: "0001" becomes "1000" here and the
    // word 0x0001. Characters other than '1' count as 0.
    for (qsizetype i = text.size(); i-- > 0;)
        shiftOrder += text[i] == QLatin1Char('1') ? '1' : '0';
    bits = static_cast<uint32_t>(shiftOrder.size());
    return VizBitsToWords(shiftOrder);
}

// Runs the vectors in order and stops at the first failure, so earlier vectors have already been
// shifted by then. A null sequence counts as success; 48 marks a vector that cannot be run.
int runSequence(SflHandle t, int tap, const Shift_sequence *sequence)
{
    if (!sequence)
        return 0;
    for (const Shift_vector *v : sequence->vectors) {
        uint32_t bits = 0;
        std::vector<uint16_t> tdi = patternWords(v->patterns, bits);
        const auto u = static_cast<uint32_t>(tap);
        int32_t r = 0;
        // Only scans need a pattern length; a move takes its target from stableState and may come
        // without a pattern.
        if ((v->operation == CnnOp_IR || v->operation == CnnOp_DR || v->operation == CnnOp_TDIO) &&
            (bits == 0 || bits > SFL_SHORT_SCAN_MAX))
            return 48;
        switch (v->operation) {
        case CnnOp_IR: r = SFL_OP(t, scan_ir)(u, tdi.data(), static_cast<uint16_t>(bits), nullptr); break;
        case CnnOp_DR: r = SFL_OP(t, scan_dr)(u, tdi.data(), static_cast<uint16_t>(bits), nullptr); break;
        case CnnOp_TDIO: r = SFL_OP(t, scan_tdio)(u, tdi.data(), static_cast<uint16_t>(bits), nullptr); break;
        case CnnOp_MV: r = SFL_OP(t, move_to_state)(u, v->stableState); break;
        default: return 48;
        }
        if (r != 0)
            return r;
    }
    return 0;
}

const Static_config *staticConfigOf(const Cnn_data *cnn, int tap)
{
    const Tester_channel_def *c = cnn ? cnn->channelOfTesterTap(tap) : nullptr;
    return c && c->interfaceDesc ? c->interfaceDesc->staticConfig : nullptr;
}

} // namespace

int Viz_RunTermSequence(VizDatabase *db, int testerTap, Cnn_data *cnn)
{
    const Static_config *s = staticConfigOf(cnn, testerTap);
    // A TAP without a static configuration has nothing to run and reports success.
    return s ? runSequence(db->sfl, testerTap, s->termSequence) : 0;
}

int Viz_ResetAndReapply(VizDatabase *db)
{
    VizModule &m = vizModule();
    SflHandle t = db->sfl;
    if (m.cnn) {
        // Each channel is reset before its own start sequence runs. An early return leaves applied
        // and resetNeeded unchanged, so a partial pass is not recorded as done.
        for (const Tester_channel_def *c : m.cnn->channels) {
            if (SFL_OP(t, tms_reset)(static_cast<uint32_t>(c->testerTap)) != 0)
                return 1;
            if (const Static_config *s = staticConfigOf(m.cnn, c->testerTap))
                if (runSequence(t, c->testerTap, s->initSequence) != 0)
                    return 1;
        }
        m.cnn->applied = 1;
    } else if (db->configurations) {
        // Without connection data there are no start sequences, so the TAPs of the first listed
        // configuration are only reset.
        for (const VizConfigTap *ct = db->configurations->taps; ct; ct = ct->next)
            if (SFL_OP(t, tms_reset)(static_cast<uint32_t>(ct->tap)) != 0)
                return 1;
    }
    m.resetNeeded = 0;
    return 0;
}
