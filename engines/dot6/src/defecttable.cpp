// The classification table of IEEE 1149.6 net defects and the scoring of failing vectors.
#include "brennikinternal.h"

#include <algorithm>
#include <mutex>

namespace brennik {
namespace {

using Patterns = std::vector<std::string>;

Patterns join(const Patterns &a, const Patterns &b)
{
    Patterns all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

struct DefectTable {
    std::vector<ErrorDescription> lists[5];
    std::mutex mutex;

    DefectTable()
    {
        const Patterns p12 = {"1100000X", "1100100X", "1101000X", "1101100X"};
        const Patterns p13 = {"0010011X", "0010111X", "0011011X", "0011111X"};
        const Patterns p14 = {"0010000X", "0010100X", "0011000X", "0011100X"};
        const Patterns p15 = {"1100011X", "1100111X", "1101011X", "1101111X"};
        const Patterns p18 = {"1000000X", "1000100X", "1001000X", "1001100X"};
        const Patterns p19 = {"0110011X", "0110111X", "0111011X", "0111111X"};
        const Patterns p20 = {"0000000X", "0000100X", "0001000X", "0001100X"};
        const Patterns p21 = {"1110011X", "1110111X", "1111011X", "1111111X"};
        const Patterns p26 = {"0011011X", "0011111X", "1100000X", "1100100X"};
        const Patterns p27 = {"0010000X", "0011000X", "1100111X", "1101111X"};
        const Patterns p28 = {"0010000X", "0011010X", "0011111X", "1100000X", "1100101X", "1101111X"};
        const Patterns p29 = {"0010010X", "0010110X", "0011010X", "0011110X",
                              "1100001X", "1100101X", "1101001X", "1101101X"};
        const Patterns p34a = {"00100011", "00101011", "00110011", "00111011"};
        const Patterns p34b = {"11000100", "11001100", "11010100", "11011100"};
        const Patterns p38 = {"0011000X", "0011101X", "1101000X", "1101101X"};
        const Patterns p39 = {"0010010X", "0010111X", "1100010X", "1100111X"};
        const Patterns p40 = {"0010100X", "0011110X", "1100100X", "1101110X"};
        const Patterns p41 = {"0010001X", "0011011X", "1100001X", "1101011X"};
        const Patterns p43 = {"0010011X", "0010111X", "0011011X", "1100011X", "1100111X", "1101011X"};

        lists[0] = {
            {1, {"11X0X0XX", "11X1X0XX"}, 0},
            {1, {"00X0X1XX", "00X1X1XX"}, 1},
            {1, {"10X0X0XX", "10X1X0XX"}, 2},
            {1, {"01X0X1XX", "01X1X1XX"}, 3},
            {1, {"00X1X1XX", "11X0X0XX"}, 4},
            {2, {"0XX1X1XX", "1XX0X0XX"}, 5},
        };
        lists[1] = {
            {1, {"00X1X0XX", "11X0X1XX"}, 6},
            {1, {"00X0X1XX", "11X1X0XX"}, 7},
            {1, {"00X0X1XX", "11X0X1XX"}, 8},
            {1, {"10X0X0XX", "10X1X1XX"}, 9},
            {1, {"01X0X0XX", "01X1X1XX"}, 10},
            {2, {"0XX1X1XX", "1XX0X0XX"}, 11},
        };
        lists[2] = {
            {1, p12, 12},
            {1, p13, 13},
            {1, p14, 14},
            {1, p15, 15},
            {1, join(p12, p14), 16},
            {1, join(p13, p15), 17},
            {1, p18, 18},
            {1, p19, 19},
            {1, p20, 20},
            {1, p21, 21},
            {1, join(p18, p20), 22},
            {1, join(p19, p21), 23},
            {1, join(p12, p13), 24},
            {1, join(p14, p15), 25},
            {1, p26, 26},
            {1, p27, 27},
            {1, p28, 28},
            {1, p29, 29},
            {2, {"0XX1011X", "0XX1111X", "1XX0000X", "1XX0100X"}, 30},
            {2, {"0XX0000X", "0XX1000X", "1XX0111X", "1XX1111X"}, 31},
            {2, {"0XX0000X", "0XX1010X", "0XX1111X", "1XX0000X", "1XX0101X", "1XX1111X"}, 32},
            {2, p29, 33},
            {2, p34a, 34},
            {2, p34b, 34},
        };
        lists[3] = {
            {1, {"0010100X", "0011000X", "0011100X", "1100011X", "1100111X", "1101011X"}, 35},
            {1, {"0010011X", "0010111X", "0011011X", "1100100X", "1101000X", "1101100X"}, 36},
            {1, {"0010001X", "0011001X", "0011101X", "1100010X", "1100110X", "1101110X"}, 37},
            {1, p38, 38},
            {1, p39, 39},
            {1, p40, 40},
            {1, p41, 41},
            {1, {"0010100X", "0011000X", "0011100X", "1100100X", "1101000X", "1101100X"}, 42},
            {1, p43, 43},
            {2, join(p12, p13), 44},
            {2, join(p14, p15), 45},
            {2, p26, 46},
            {2, p27, 47},
            {2, p28, 48},
            {2, p29, 49},
            {2, p34a, 50},
            {2, p34b, 50},
        };
        lists[4] = {
            {1, {"0011000X", "0011101X", "1100010X", "1100111X"}, 51},
            {1, {"0010001X", "0011011X", "1100100X", "1101110X"}, 52},
            {1, p38, 53},
            {1, p39, 54},
            {1, p40, 55},
            {1, p41, 56},
            {1, {"0010100X", "0011000X", "0011100X", "1100000X", "1100100X", "1101000X"}, 57},
            {1, p43, 58},
            {2, p26, 59},
            {2, p27, 60},
            {2, p28, 61},
            {2, p29, 62},
            {2, p34a, 63},
            {2, p34b, 63},
        };
    }
};

DefectTable &table()
{
    static DefectTable instance;
    return instance;
}

// Built when the module is loaded, not at the first diagnosis.
const bool tableBuilt = (table(), true);

// The expected character of a value position: the inverse of a failed one.
char expectedAt(const FailingVector &v, size_t p)
{
    const char c = p < v.value.size() ? v.value[p] : 'X';
    return v.failed & (1u << p) ? invertedValue(c) : c;
}

} // namespace

unsigned defectLegs(int code)
{
    switch (code) {
    case 12: case 13: case 18: case 19: case 24: case 26: case 30: case 35: case 38: case 39: case 44: case 46:
    case 51: case 53: case 54: case 59:
        return LegP;
    case 14: case 15: case 20: case 21: case 25: case 27: case 31: case 36: case 40: case 41: case 45: case 47:
    case 52: case 55: case 56: case 60:
        return LegN;
    case 16: case 17: case 22: case 23: case 28: case 29: case 32: case 33: case 37: case 42: case 43: case 48:
    case 49: case 57: case 58: case 61: case 62:
        return LegP | LegN;
    default:
        return 0; // single-ended codes, the terminations (34, 50, 63) and the codes past the table
    }
}

const std::vector<ErrorDescription> &classificationList(int list)
{
    static const std::vector<ErrorDescription> none;
    return list >= 0 && list < 5 ? table().lists[list] : none;
}

// How the failing vectors of one net choose its defect.
//
// A value position whose net has no access-table column has no value. Were it scored as an 'X'
// that matches every pattern character, one vector would match every pattern of an entry that
// spells out all the characters there (positions 3 and 4 when the identifier leaves nets 3 and 4
// empty), and since matches add up over vectors, the defect would depend on how many
// configurations and vectors the test holds. So:
//
// - A position without a value compares as nothing: an entry's patterns that differ only there
//   are one pattern, in the pattern count as in the matches. Where the identifier leaves nets 3
//   and 4 empty, the EXTEST entries of the AC-coupled lists 3 and 4 still read positions 3 and 4:
//   those entries pair at 3 and 4 the levels the receiver legs were to read with the levels read
//   at 5 and 6, so there the positions hold the expected characters of positions 5 and 6 (the
//   vector's characters before the failed ones were inverted). They still add no pattern to the
//   count: a test expects one of the levels listed.
// - A vector counts once for an entry when it matches any of its patterns. An entry is a
//   candidate when it holds more than half as many failing vectors as it has patterns (2 x vectors
//   > patterns, the table's threshold); the candidate that holds the most failing vectors names
//   the defect, among equals the first in list order (the lists go from the narrowest defect to
//   the widest: a bridged capacitor before a stuck receiver before both receivers). No candidate:
//   code 65.
// - A net with a failing EXTEST vector has a defect that EXTEST shows: a level fault, which reads
//   the same between the edges of EXTEST_PULSE and EXTEST_TRAIN, so the EXTEST entries are scored
//   on every failing vector, pulsed ones too, and the pulse entries (defects that only edges show,
//   an open behind a coupling capacitor) not at all. A net that fails only pulsed vectors is
//   scored on the pulse entries alone. Vectors of other instructions count for nothing.
//
// - A pair's defect names only legs that failed: an entry of a differential list whose defect is
//   at a leg that never failed (at its receiver or at its sender's read-back) is no candidate. A
//   capacitor bridge's EXTEST entry also holds the patterns where both receiver legs read the
//   bridged sender's level, so the other leg fails; a receiver leg shorted to a driven net reads
//   that net's level and matches those patterns alone, and would otherwise be reported as a
//   bridge of its partner's capacitor, on nets that never failed.
//
// The defect is then the same for any set of EXTEST, EXTEST_PULSE and EXTEST_TRAIN configurations
// and any number of vectors in them, once each kind of vector has failed twice.
int classify(int list, unsigned noValue, const std::vector<FailingVector> &vectors)
{
    (void)tableBuilt;
    DefectTable &t = table();
    // The scores of one net are made and read under the lock: two diagnoses never mix them.
    std::lock_guard<std::mutex> lock(t.mutex);
    bool extest = false;
    unsigned failedLegs = 0;
    for (const FailingVector &v : vectors) {
        extest = extest || v.instructionClass == 1;
        failedLegs |= v.failed & ((1u << 1) | (1u << 5)) ? LegP : 0u;
        failedLegs |= v.failed & ((1u << 2) | (1u << 6)) ? LegN : 0u;
    }
    const int entryClass = extest ? 1 : 2;
    const bool levelsAt34 = (list == 3 || list == 4) && entryClass == 1;
    auto readsExpected = [&](size_t p) {
        return levelsAt34 && (p == 3 || p == 4) && (noValue & (1u << p)) && !(noValue & (1u << (p + 2)));
    };
    auto matches = [&](const std::string &pattern, const FailingVector &v) {
        for (size_t p = 0; p < 8; ++p) {
            const char pc = p < pattern.size() ? pattern[p] : 'X';
            char vc;
            if (readsExpected(p))
                vc = expectedAt(v, p + 2);
            else if (noValue & (1u << p))
                continue;
            else
                vc = p < v.value.size() ? v.value[p] : 'X';
            if (pc != 'X' && vc != 'X' && pc != vc)
                return false;
        }
        return true;
    };
    int bestCode = 65, bestHeld = 0;
    for (const ErrorDescription &d : classificationList(list)) {
        if (d.instructionClass != entryClass || (list >= 2 && (defectLegs(d.code) & ~failedLegs)))
            continue;
        // The patterns as they differ where a value is read.
        std::vector<std::string> distinct;
        for (const std::string &pattern : d.patterns) {
            std::string key = pattern;
            key.resize(8, 'X');
            for (size_t p = 0; p < 8; ++p)
                if (noValue & (1u << p))
                    key[p] = '-';
            if (std::find(distinct.begin(), distinct.end(), key) == distinct.end())
                distinct.push_back(key);
        }
        int held = 0;
        for (const FailingVector &v : vectors) {
            if (v.instructionClass != 1 && v.instructionClass != 2)
                continue;
            if (v.instructionClass != entryClass && entryClass == 2)
                continue;
            for (const std::string &pattern : d.patterns)
                if (matches(pattern, v)) {
                    ++held;
                    break;
                }
        }
        if (2 * held > int(distinct.size()) && held > bestHeld) {
            bestCode = d.code;
            bestHeld = held;
        }
    }
    return bestCode;
}

QString defectName(int code)
{
    switch (code) {
    case 0: case 7: return tr("Receiver stuck-at 0");
    case 1: case 8: return tr("Receiver stuck-at 1");
    case 2: case 9: return tr("Sender stuck-at 0");
    case 3: case 10: return tr("Sender stuck-at 1");
    case 4: return tr("Path open");
    case 5: case 11: return tr("Path open or stuck-at");
    case 6: return tr("Path capacitor bridge");
    case 12: case 38: case 53: return tr("ReceiverP stuck-at 0");
    case 13: case 39: case 54: return tr("ReceiverP stuck-at 1");
    case 14: case 40: case 55: return tr("ReceiverN stuck-at 0");
    case 15: case 41: case 56: return tr("ReceiverN stuck-at 1");
    case 16: case 42: case 57: return tr("Both receivers stuck-at 0");
    case 17: case 43: case 58: return tr("Both receivers stuck-at 1");
    case 18: return tr("SenderP stuck-at 0");
    case 19: return tr("SenderP stuck-at 1");
    case 20: return tr("SenderN stuck-at 0");
    case 21: return tr("SenderN stuck-at 1");
    case 22: return tr("Both senders stuck-at 0");
    case 23: return tr("Both senders stuck-at 1");
    case 24: case 44: return tr("PathP open sender");
    case 25: case 45: return tr("PathN open sender");
    case 26: return tr("PathP open");
    case 27: return tr("PathN open");
    case 28: return tr("Both paths open");
    case 29: case 33: case 49: case 62: return tr("Paths crossed");
    case 30: case 59: return tr("PathP open or stuck-at");
    case 31: case 60: return tr("PathN open or stuck-at");
    case 32: case 48: case 61: return tr("Bridge or both paths open or stuck-at");
    case 35: case 51: return tr("PathP capacitor bridge");
    case 36: case 52: return tr("PathN capacitor bridge");
    case 37: return tr("Both paths capacitor bridged");
    case 46: return tr("PathP open receiver");
    case 47: return tr("PathN open receiver");
    case 64: return tr("Not a Dot6 defect");
    case ShortBetweenPairs: return tr("Short between pairs");
    default: return tr("Unknown Dot6 defect"); // 34, 50, 63, 65 and any other value
    }
}

QString defectAlsoReadAs(int code, char levelP, char levelN, unsigned senderRead)
{
    QStringList alike;
    const auto pulled = [](char level) { return level == '1' ? tr("up") : tr("down"); };
    switch (code) {
    case 24: case 44: case 25: case 45: {
        // An AC-coupled leg that sees no edge reads its bias: the receiver leg stuck there, or the
        // sender leg stuck at either level (unless the test reads the sender leg back).
        const bool p = code == 24 || code == 44;
        const QString leg = p ? QStringLiteral("P") : QStringLiteral("N");
        const char level = p ? levelP : levelN;
        if (level == 'V')
            return QString(); // the leg follows its sender under EXTEST: a stuck leg would fail there
        if (level == '0' || level == '1')
            alike << tr("Receiver%1 stuck-at %2, its bias with %1 pulled %3")
                         .arg(leg, QChar::fromLatin1(level), pulled(level));
        else
            alike << tr("Receiver%1 stuck-at its bias").arg(leg);
        if (!(senderRead & (p ? LegP : LegN)))
            alike << tr("Sender%1 stuck-at 0 or 1").arg(leg);
        break;
    }
    case 12: case 13: case 14: case 15: case 0: case 1: {
        // A DC-coupled receiver leg that reads one level: an open sender leg leaves it at its pull,
        // and a sender leg stuck there drives it so (unless the test reads the sender leg back).
        const bool single = code < 2;
        const bool p = single || code == 12 || code == 13;
        const QString leg = single ? QString() : p ? QStringLiteral("P") : QStringLiteral("N");
        const char level = single ? char('0' + code) : code == 13 || code == 15 ? '1' : '0';
        alike << (single ? tr("Path open sender, with the net pulled %1").arg(pulled(level))
                         : tr("Path%1 open sender, with %1 pulled %2").arg(leg, pulled(level)));
        if (!(senderRead & (p ? LegP : LegN)))
            alike << tr("Sender%1 stuck-at %2").arg(leg, QChar::fromLatin1(level));
        break;
    }
    default:
        return QString();
    }
    return tr("(or %1: it captures alike)").arg(alike.join(tr(", or ")));
}

QString shortAlsoReadAs(const QString &senderA, const QString &senderB)
{
    return tr("(or a short between their senders' legs %1 and %2: it captures alike)").arg(senderA, senderB);
}

QString eachPairAlsoReadAs(const QString &defectA, const QString &netA, const QString &defectB, const QString &netB)
{
    return tr("(or %1 at Net '%2' and %3 at Net '%4', a defect of each pair: they capture alike)")
        .arg(defectA, netA, defectB, netB);
}

QString shortWithAlsoReadAs(const QString &defect, const QString &net, const QString &netA, const QString &netB)
{
    return tr("(or, with %1 at Net '%2', a short between Net '%3' and Net '%4': they capture alike)")
        .arg(defect, net, netA, netB);
}

const char *defectClassName(int code)
{
    switch (code) {
    case 0: case 7: case 2: case 9: case 12: case 38: case 53: case 14: case 40: case 55:
    case 16: case 42: case 57: case 18: case 20: case 22:
        return "Dot6NetSA0";
    case 1: case 8: case 3: case 10: case 13: case 39: case 54: case 15: case 41: case 56:
    case 17: case 43: case 58: case 19: case 21: case 23:
        return "Dot6NetSA1";
    case 4: case 5: case 11: case 24: case 44: case 25: case 45: case 26: case 27: case 28:
    case 30: case 59: case 31: case 60: case 32: case 48: case 61: case 46: case 47:
        return "Dot6NetOpen";
    case 6: case 35: case 51: case 36: case 52: case 37:
        return "Dot6CapacitorBridged";
    case 29: case 33: case 49: case 62:
        return "Dot6Twist";
    case 34: case 50: case 63:
        return "Dot6Termination";
    case ShortBetweenPairs:
        return "Dot6NetShort";
    default:
        return "Dot6Unknown";
    }
}

} // namespace brennik
