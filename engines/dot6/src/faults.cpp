// Faults: the pins each defect involves, found through the board cross-reference.
#include "brennikinternal.h"

#include <algorithm>

namespace brennik {
namespace {

// The values serve as indexes into nets in addFault and positionOf in failingNetsFirst, so both
// arrays must list the nets in this same order.
enum Net { Net1, Net2, Net5, Net6 };

// One walk over the pins of one net. The filter is a set of bits tested by leftOut: 5 is 1 + 4,
// which drops resistors and boundary-scan inputs, and 0 keeps every pin.
struct Pass {
    Net net;
    int filter;
};

// The net passes of a defect code, in order.
std::vector<Pass> passesFor(int code)
{
    // The order within a list matters: rows are added pass by pass, and summarizeNets falls back
    // on the first row's net. Code 64 also lands in the default list, but namesNoLeg is false for
    // it, so its order is not changed by the failed positions.
    switch (code) {
    case 0: case 1: case 7: case 8: case 38: case 39: case 53: case 54: return {{Net5, 0}};
    case 2: case 3: case 9: case 10: return {{Net1, 0}};
    case 4: case 5: case 11: return {{Net5, 0}, {Net1, 0}};
    case 6: case 35: case 51: return {{Net5, 2}, {Net1, 2}};
    case 12: case 13: case 26: case 46: case 59: return {{Net5, 1}};
    case 14: case 15: case 27: case 47: case 60: return {{Net6, 1}};
    case 16: case 17: case 28: case 34: return {{Net5, 1}, {Net6, 1}};
    case 18: case 19: return {{Net1, 1}};
    case 20: case 21: return {{Net2, 1}};
    case 22: case 23: return {{Net1, 1}, {Net2, 1}};
    case 24: return {{Net1, 5}};
    case 25: return {{Net2, 5}};
    case 29: case 32: case 33: case 48: case 49: case 61: case 62: return {{Net5, 1}, {Net6, 1}, {Net1, 1}, {Net2, 1}};
    case 30: return {{Net5, 1}, {Net1, 5}};
    case 31: return {{Net6, 1}, {Net2, 5}};
    case 36: case 52: return {{Net6, 2}, {Net2, 2}};
    case 37: return {{Net5, 2}, {Net6, 2}, {Net1, 2}, {Net2, 2}};
    case 40: case 41: return {{Net6, 0}, {Net5, 0}, {Net6, 0}};
    case 42: case 43: case 50: case 57: case 58: case 63: return {{Net5, 0}, {Net6, 0}};
    case 44: return {{Net1, 2}};
    case 45: return {{Net2, 2}};
    case 55: case 56: return {{Net6, 0}};
    default: return {{Net5, 0}, {Net6, 0}, {Net1, 0}, {Net2, 0}};
    }
}

// The codes outside the table (65 for a net no entry fits, and any other value) name no leg of the
// net and list all four nets; those that failed come first, so that the fault is named after a
// failing leg, not after the other leg of its pair.
bool namesNoLeg(int code)
{
    return code < 0 || code > 64;
}

std::vector<Pass> failingNetsFirst(std::vector<Pass> passes, unsigned failedPositions)
{
    // Maps a net to its bit in failedPositions. With bits 2 and 5 set (0x24), the default list
    // Net5, Net6, Net1, Net2 becomes Net5, Net2, Net6, Net1: failing nets move forward and each
    // group keeps its order.
    static const int positionOf[] = {1, 2, 5, 6}; // Net1, Net2, Net5, Net6
    std::stable_partition(passes.begin(), passes.end(),
                          [failedPositions](const Pass &p) { return (failedPositions >> positionOf[p.net]) & 1u; });
    return passes;
}

// Bits combine, and one match is enough to drop the pin. Bit 2 works the other way round from bit
// 1: it keeps capacitors and drops every other part class. The class and direction texts must
// match exactly, including case.
bool leftOut(int filter, const QString &partClass, const QString &direction)
{
    const bool bscan = partClass == QLatin1String("Boundary Scan");
    return ((filter & 1) && partClass == QLatin1String("Resistor"))
           || ((filter & 2) && partClass != QLatin1String("Capacitor"))
           || ((filter & 4) && bscan && direction == QLatin1String("input"))
           || ((filter & 8) && bscan && direction == QLatin1String("output"));
}

// Starts the board walk afresh on each call and stops at the first match. An unknown board gives a
// null string, which leaves that column empty.
QString boardType(QViXRef *xref, const QString &board)
{
    QString name, type;
    for (bool more = xref->getFirstBoard(name, type, 0, 0); more; more = xref->getNextBoard(name, type, 0, 0))
        if (name == board)
            return type;
    return QString();
}

void addNetPins(BrennikFault &fault, QViXRef *xref, const QString &netName, int filter)
{
    // An empty name stands for a leg without a net. It adds no rows, and the callers decide
    // afterwards whether the fault has any.
    if (netName.isEmpty())
        return;
    QVNetIdList connected;
    // The pins are collected per connected net, and each row carries the connected net's own board
    // and name, not netName.
    xref->getConnectedNets(netName, connected, 0);
    for (const QVNetIdentifier &id : connected) {
        const QString board = id.getBoard(), net = id.getNet();
        QString pinId, pinNumber, pinType, device, unused1, direction, unused2, unused3, unused4, partClass;
        for (bool more = xref->getFirstNetPin(netName, net, board, pinId, pinNumber, pinType, device, unused1,
                                              direction, unused2, unused3, unused4, partClass);
             more; more = xref->getNextNetPin(netName, net, board, pinId, pinNumber, pinType, device, unused1,
                                              direction, unused2, unused3, unused4, partClass)) {
            if (leftOut(filter, partClass, direction))
                continue;
            // The texts follow the column order that getColumnHeader uses: board, board type, net,
            // device, pin type, pin number, pin id.
            BrennikFaultDetail row{{board, boardType(xref, board), net, device, pinType, pinNumber, pinId}};
            bool present = false;
            // A pin is the same when board, device, number and id agree. The net is not compared,
            // so a pin reached through two passes keeps the net under which it was found first.
            for (const BrennikFaultDetail &r : fault.rows)
                present = present
                          || (r.texts[ColBoard] == board && r.texts[ColDevice] == device
                              && r.texts[ColPinNumber] == pinNumber && r.texts[ColPinId] == pinId);
            if (!present)
                fault.rows.push_back(std::move(row));
        }
    }
}

// Picks one net to name the fault after: the net of the best-ranked pin type, or else the first
// non-empty net. Rows with net A on "BScan Ass In" and net B on "BScan Rep Out" give "B,...",
// since the second type ranks higher and two names occur.
QString summarizeNets(const BrennikFault &fault)
{
    static const char *const priority[] = {"BScan Rep InOut", "BScan Rep In", "BScan Rep Out",
                                           "BScan Ass InOut", "BScan Ass In", "BScan Ass Out"};
    QString first, byType[6];
    bool several = false;
    for (const BrennikFaultDetail &row : fault.rows) {
        const QString &net = row.texts[ColNet];
        if (net.isEmpty())
            continue;
        if (first.isEmpty())
            first = net;
        else if (net != first)
            several = true;
        // Only the earliest row of each pin type counts.
        for (int i = 0; i < 6; ++i)
            if (byType[i].isEmpty() && row.texts[ColPinType] == QLatin1String(priority[i]))
                byType[i] = net;
    }
    QString text = first;
    for (const QString &net : byType)
        if (!net.isEmpty()) {
            text = net;
            break;
        }
    return several ? text + QStringLiteral(",...") : text;
}

} // namespace

// The fault is built locally and appended only when it has at least one row; otherwise the result
// is false and the list is unchanged.
bool addFault(std::vector<BrennikFault> &faults, QViXRef *xref, int code, const QString &net1, const QString &net2,
              const QString &net5, const QString &net6, unsigned failedPositions, const QString &also)
{
    BrennikFault fault;
    fault.code = code;
    if (!also.isEmpty())
        fault.also << also;
    // Indexed by Net, so the order must stay that of the enumeration.
    const QString *nets[] = {&net1, &net2, &net5, &net6};
    std::vector<Pass> passes = passesFor(code);
    if (namesNoLeg(code))
        passes = failingNetsFirst(std::move(passes), failedPositions);
    for (const Pass &pass : passes)
        addNetPins(fault, xref, *nets[pass.net], pass.filter);
    if (fault.rows.empty())
        return false;
    fault.net = summarizeNets(fault);
    faults.push_back(std::move(fault));
    return true;
}

// Both nets are walked with filter 1, which leaves resistors out. Rows from one of them are enough
// to keep the fault.
bool addShortFault(std::vector<BrennikFault> &faults, QViXRef *xref, const QString &netA, const QString &netB,
                   const QString &also)
{
    BrennikFault fault;
    fault.code = ShortBetweenPairs;
    if (!also.isEmpty())
        fault.also << also;
    // The summary report takes a non-empty shortNets as the sign to print both nets on one line.
    fault.shortNets = QStringList{netA, netB};
    addNetPins(fault, xref, netA, 1);
    addNetPins(fault, xref, netB, 1);
    if (fault.rows.empty())
        return false;
    fault.net = netA + QLatin1Char(',') + netB;
    faults.push_back(std::move(fault));
    return true;
}

} // namespace brennik
