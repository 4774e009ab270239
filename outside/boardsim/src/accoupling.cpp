// AC-coupled nets: coupling capacitors between two nets of the board. A capacitor blocks DC, so
// the levels of its two nets are resolved apart; the edges that a pulsing driver sends (EXTEST_PULSE,
// EXTEST_TRAIN) pass it, so a side that nothing drives follows the level of a side such a driver
// drives. Faults: an open capacitor passes nothing, a bridged one passes DC (its nets are one node).
// A series resistor ("resistor NAME NET NET", the DC-coupled link of a pair) always passes DC.
#include <boardsim/board.h>

#include <algorithm>

namespace boardsim {

int Board::findCapacitor(std::string_view name) const
{
    for (size_t i = 0; i < capacitors_.size(); ++i)
        if (capacitors_[i].name == name && !capacitors_[i].series)
            return static_cast<int>(i);
    return -1;
}

// capacitor NAME NET NET, resistor NAME NET NET
bool Board::capacitorLine(const std::vector<std::string> &w, std::string *error)
{
    auto bad = [&](const std::string &why) {
        if (error)
            *error = why;
        return false;
    };
    const std::string &kind = w[0];
    if (w.size() != 4)
        return bad("'" + kind + " NAME NET NET' expected");
    if (std::any_of(capacitors_.begin(), capacitors_.end(), [&](const Capacitor &c) { return c.name == w[1]; }))
        return bad(kind + " '" + w[1] + "' is given twice");
    Capacitor c;
    c.name = w[1];
    c.series = kind == "resistor";
    for (int side = 0; side < 2; ++side) {
        c.nets[side] = findNet(w[2 + static_cast<size_t>(side)]);
        if (c.nets[side] < 0)
            return bad("unknown net '" + w[2 + static_cast<size_t>(side)] + "'");
    }
    if (c.nets[0] == c.nets[1])
        return bad(kind + " '" + w[1] + "' joins net '" + w[2] + "' to itself");
    capacitors_.push_back(std::move(c));
    return true;
}

// capopen NAME, capbridge NAME
bool Board::capacitorFault(const std::vector<std::string> &w, Fault &fault, std::string *error, bool apply)
{
    const bool open = w[0] == "capopen";
    if (w.size() != 2) {
        if (error)
            *error = "'" + w[0] + " CAPACITOR' expected";
        return false;
    }
    const int c = findCapacitor(w[1]);
    if (c < 0) {
        if (error)
            *error = "unknown capacitor '" + w[1] + "'";
        return false;
    }
    fault.kind = open ? FaultKind::CapacitorOpen : FaultKind::CapacitorBridged;
    if (apply)
        (open ? capacitors_[static_cast<size_t>(c)].open : capacitors_[static_cast<size_t>(c)].bridged) = true;
    return true;
}

void Board::clearCapacitorFaults()
{
    for (Capacitor &c : capacitors_)
        c.open = c.bridged = false;
}

void Board::passEdges()
{
    std::vector<uint8_t> pulsed(nodeLevel_.size(), 0);
    for (const auto &dp : devices_) {
        const Device &d = *dp;
        if (d.pinMode() != PinMode::Drive || !d.current().pulses)
            continue;
        const uint64_t *l = d.latches_.words();
        auto bit = [l](uint32_t i) { return ((l[i >> 6] >> (i & 63)) & 1u) != 0; };
        for (const Device::Driver &drv : d.drivers_)
            if (drv.ac && (drv.controlCell < 0 || bit(static_cast<uint32_t>(drv.controlCell)) != drv.disableValue))
                pulsed[terminalNode_[drv.terminal]] = 1;
    }
    // What reaches each undriven side; two edges onto one node (legs shorted behind their
    // capacitors): 0 wins, as between drivers. A node held by a stuck-at fault has no edges to
    // send, whatever drives it.
    auto driven = [this](uint32_t n) { return nodeStuck_[n] >= 0 || drive0_[n] != 0 || drive1_[n] != 0; };
    std::vector<int8_t> reached(nodeLevel_.size(), -1);
    auto pass = [&](uint32_t from, uint32_t to) {
        if (pulsed[from] && nodeStuck_[from] < 0 && !driven(to))
            reached[to] = static_cast<int8_t>(reached[to] < 0 ? nodeLevel_[from] : std::min<int>(reached[to], nodeLevel_[from]));
    };
    for (const Capacitor &c : capacitors_) {
        if (c.open || c.bridged || c.series)
            continue;
        const uint32_t a = netNode_[static_cast<size_t>(c.nets[0])], b = netNode_[static_cast<size_t>(c.nets[1])];
        if (a == b)
            continue;
        pass(a, b);
        pass(b, a);
    }
    for (size_t n = 0; n < reached.size(); ++n)
        if (reached[n] >= 0)
            nodeLevel_[n] = static_cast<uint8_t>(reached[n]);
}

} // namespace boardsim
