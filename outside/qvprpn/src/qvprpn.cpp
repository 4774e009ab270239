// The simulation's parallel-pin tester plug-in, built once per tester number (QVPRPN_NUMBER).
//
// Input commands (IH, IL, IZ) collect drives (or releases) of tester pins that IStrobe applies to the
// board nets (each pin its own driver: the pins on one net drive it together, a low pin winning);
// output commands (OH, OL) compare the level of the net the pin touches at once and report a
// difference as failed (OX compares nothing). A pin touches the net of its script "pin" line (else
// the net named as the pin id); after the n-th SetProbePosition, the net of the script's
// "position n <id> <net>" line, and a probe that move does not name is lifted (drives nothing,
// senses a failure). The net an output command names in its second text is only reported. The board is the one
// of the simulated controller named by the script (or the only controller with a board). A script
// named by QVPRPN_SCRIPT sets what the tests vary; every call is appended to the log it names.
#include <wendrak/wendrak5820.h>

#include <boardsim/board.h>
#include <controllersim/controllersim.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef QVPRPN_NUMBER
#error QVPRPN_NUMBER must be defined
#endif

#define QVPRPN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Script {
    std::vector<std::string> names;
    uint32_t type = QVPRPN_NUMBER;
    int32_t init = 0, dpcHeader = 0, bsxHeader = 0, exitAnswer = 0;
    std::set<std::string> nullFunctions;
    std::string controller, dpc, log;
    std::map<std::string, std::string> pins; // pin id -> net, the contacts before the first move
    std::map<int, std::map<std::string, std::string>> positions; // n-th move -> probe id -> net
};

Script readScript()
{
    {
        Script read;
        read.names = {QVPRPN_NUMBER == 1 ? "SIM-ICT" : "SIM-FLYING-PROBE"};
        const char *path = std::getenv("QVPRPN_SCRIPT");
        std::ifstream in(path ? path : "");
        std::string line;
        bool namesSet = false;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string key;
            words >> key;
            if (key == "names") {
                if (!namesSet)
                    read.names.clear();
                namesSet = true;
                for (std::string name; words >> name;)
                    read.names.push_back(name);
            } else if (key == "type") {
                words >> read.type;
            } else if (key == "init") {
                words >> read.init;
            } else if (key == "dpcheader") {
                words >> read.dpcHeader;
            } else if (key == "bsxheader") {
                words >> read.bsxHeader;
            } else if (key == "exit") {
                words >> read.exitAnswer;
            } else if (key == "null") {
                for (std::string name; words >> name;)
                    read.nullFunctions.insert(name);
            } else if (key == "controller") {
                words >> read.controller;
            } else if (key == "dpc") {
                std::getline(words >> std::ws, read.dpc);
            } else if (key == "log") {
                std::getline(words >> std::ws, read.log);
            } else if (key == "pin") {
                std::string id, net;
                words >> id >> net;
                read.pins[id] = net;
            } else if (key == "position") {
                int n = 0;
                std::string id, net;
                if (words >> n >> id >> net)
                    read.positions[n][id] = net;
            }
        }
        return read;
    }
}

Script &script()
{
    static Script s;
    return s;
}

// The script is read again at every entry, since a plug-in library may stay loaded between runs.
void reloadScript()
{
    script() = readScript();
}

void log(const std::string &text)
{
    if (script().log.empty())
        return;
    std::ofstream(script().log, std::ios::app) << text << "\n";
}

boardsim::Board *board()
{
    for (controllersim::Controller *c : controllersim::Simulator::instance().controllers()) {
        if (!script().controller.empty() && c->name() != script().controller)
            continue;
        if (boardsim::Board *b = c->board())
            return b;
    }
    return nullptr;
}

struct PinDrive {
    std::string pin, net;
    int value; // -1 release / 0 / 1
};

struct Pending {
    std::vector<PinDrive> drives;          // collected by IH, IL, IZ until IStrobe
    std::map<std::string, PinDrive> held;  // pin id -> what the pin drives now
    int moves = 0;                         // SetProbePosition calls of this run
};

Pending &pending()
{
    static Pending p;
    return p;
}

// The net a tester pin or probe touches now: after the n-th move the one that move gives it ("" when
// the move does not name it: lifted), before any move its `pin` line, else the net named as the id.
std::string contact(const std::string &pin)
{
    const int moves = pending().moves;
    if (moves > 0 && !script().positions.empty()) {
        const auto move = script().positions.find(moves);
        if (move == script().positions.end())
            return {};
        const auto at = move->second.find(pin);
        return at == move->second.end() ? std::string() : at->second;
    }
    const auto mapped = script().pins.find(pin);
    return mapped == script().pins.end() ? pin : mapped->second;
}

int32_t input(QvPrPnBlock *block, const char *pin, int value, const char *name)
{
    log(std::string(name) + " " + (pin ? pin : "") + " step " + std::to_string(int32_t(block->dpcStep)));
    if (!pin)
        return 2;
    pending().drives.push_back(PinDrive{pin, contact(pin), value});
    return 0;
}

// Sets every net a held pin touches (or touched) from the pins that drive it now.
void applyDrives(boardsim::Board *b, const std::set<std::string> &nets)
{
    for (const std::string &net : nets) {
        int value = -1;
        for (const auto &[pin, d] : pending().held)
            if (d.net == net && d.value >= 0)
                value = value < 0 ? d.value : (value & d.value);
        b->setNetDrive(b->findNet(net), value);
    }
}

int32_t IH(QvPrPnBlock *b, const char *pin) { return input(b, pin, 1, "IH"); }
int32_t IL(QvPrPnBlock *b, const char *pin) { return input(b, pin, 0, "IL"); }
int32_t IZ(QvPrPnBlock *b, const char *pin) { return input(b, pin, -1, "IZ"); }

int32_t IStrobe(QvPrPnBlock *block)
{
    log("IStrobe step " + std::to_string(int32_t(block->dpcStep)));
    // Each tester pin drives or lets go on its own: releasing one pin of a net leaves another pin's
    // drive on it. The pins on a net drive it together, a low pin winning as on the board.
    boardsim::Board *b = board();
    Pending &p = pending();
    std::set<std::string> nets;
    for (const PinDrive &d : p.drives) {
        if (d.net.empty()) // a lifted probe drives nothing
            continue;
        if (!b || b->findNet(d.net) < 0) {
            block->message(block, "parallel pin tester: no board net '%s'", d.net.c_str());
            p.drives.clear();
            return 1;
        }
        p.held[d.pin] = d;
        nets.insert(d.net);
    }
    p.drives.clear();
    applyDrives(b, nets);
    return 0;
}

int32_t output(QvPrPnBlock *block, const char *pin, const char *net, int32_t *failed, int expected, const char *name)
{
    log(std::string(name) + " " + (pin ? pin : "") + " " + (net ? net : "") + " step " +
        std::to_string(int32_t(block->dpcStep)));
    if (!pin || !net || !failed)
        return 2;
    *failed = 0;
    if (expected < 0)
        return 0; // OX: not compared
    // The pin senses through its own contact; the net the DPC names is only the report's.
    const std::string touched = contact(pin);
    if (touched.empty()) {
        *failed = 1; // a lifted probe senses nothing
        return 0;
    }
    boardsim::Board *b = board();
    const int index = b ? b->findNet(touched) : -1;
    if (index < 0) {
        block->message(block, "parallel pin tester: no board net '%s'", touched.c_str());
        return 1;
    }
    *failed = b->netLevel(index) != expected ? 1 : 0;
    return 0;
}

int32_t OH(QvPrPnBlock *b, const char *pin, const char *net, int32_t *failed) { return output(b, pin, net, failed, 1, "OH"); }
int32_t OL(QvPrPnBlock *b, const char *pin, const char *net, int32_t *failed) { return output(b, pin, net, failed, 0, "OL"); }
int32_t OX(QvPrPnBlock *b, const char *pin, const char *net, int32_t *failed) { return output(b, pin, net, failed, -1, "OX"); }

int32_t OStrobe(QvPrPnBlock *block)
{
    log("OStrobe step " + std::to_string(int32_t(block->dpcStep)));
    return 0;
}

// A move lifts every probe first: what it drove lets go, and the script's next position places them.
int32_t SetProbePosition(QvPrPnBlock *, const char *text)
{
    log(std::string("SetProbePosition ") + (text ? text : ""));
    if (!text)
        return 2;
    Pending &p = pending();
    ++p.moves;
    if (script().positions.empty())
        return 0; // no moves scripted: the contacts stay as the pin lines give them
    std::set<std::string> nets;
    for (const auto &[pin, d] : p.held)
        nets.insert(d.net);
    p.held.clear();
    if (boardsim::Board *b = board())
        applyDrives(b, nets);
    return 0;
}

int32_t CheckDpcHeader(QvPrPnBlock *, const DpcInfo *header)
{
    log("CheckDpcHeader " + std::to_string(header ? header->versionNumber : 0) + " " +
        (header && header->testerType ? header->testerType : "-"));
    return script().dpcHeader;
}

int32_t CheckBsxHeader(QvPrPnBlock *, uint32_t, const BsxInfoV2 *, uint32_t)
{
    log("CheckBsxHeader");
    return script().bsxHeader;
}

int32_t ExitPlugin(QvPrPnBlock *)
{
    log("ExitPlugin");
    // Every drive of the run is released.
    pending().held.clear();
    if (boardsim::Board *b = board())
        for (int net = 0; net < b->netCount(); ++net)
            if (b->netDrive(net) >= 0)
                b->setNetDrive(net, -1);
    return script().exitAnswer;
}

template <class F>
F unlessNull(const char *name, F f)
{
    return script().nullFunctions.count(name) ? nullptr : f;
}

std::vector<char *> &nameStore()
{
    static std::vector<char *> store;
    return store;
}

ParPinTesterInfo &infoRecord()
{
    static uint32_t values[3] = {QVPRPN_NUMBER, 16, 32};
    static ParPinTesterInfo info = {
        const_cast<char *>(QVPRPN_NUMBER == 1 ? "in-circuit" : "flying-probe"),
        const_cast<char *>("simulated parallel-pin tester"),
        const_cast<char *>("qvsuite"),
        1, 0, QVPRPN_NUMBER, 0,
        const_cast<char *>("1.0"), 0, const_cast<char *>(""), nullptr,
        3, values, 0};
    info.testerType = script().type;
    return info;
}

} // namespace

QVPRPN_EXPORT int32_t QvPrPn_GetControllerNames(char ***names, uint32_t *count)
{
    reloadScript();
    if (!names || !count)
        return 2;
    std::vector<char *> &store = nameStore();
    store.clear();
    for (const std::string &name : script().names)
        store.push_back(const_cast<char *>(name.c_str()));
    store.push_back(nullptr);
    *names = store.data();
    *count = uint32_t(store.size() - 1);
    return 0;
}

QVPRPN_EXPORT int32_t QvPrPn_GetControllerInfo(const char *name, ParPinTesterInfo **info)
{
    reloadScript();
    if (!name || !info)
        return 2;
    for (const std::string &known : script().names)
        if (known == name) {
            *info = &infoRecord();
            return 0;
        }
    return 1;
}

QVPRPN_EXPORT int32_t QvPrPn_InitPlugin(QvPrPnBlock *block, void *)
{
    reloadScript();
    log("InitPlugin tester " + std::to_string(block ? block->testerNumber : 0) + " value " +
        std::to_string(block ? block->value : 0) + " options " + std::to_string(block ? block->options : 0));
    if (!block)
        return 1;
    const Script &s = script();
    block->pluginOptions = QVPRPN_NUMBER == 2 ? QvPrPnPluginOption_FlyingProbe : 0;
    block->testerType = s.type;
    block->dpcFile = s.dpc.c_str();
    block->value15 = 0x5820;
    block->IH = unlessNull("IH", &IH);
    block->IL = unlessNull("IL", &IL);
    block->IZ = unlessNull("IZ", &IZ);
    block->IStrobe = unlessNull("IStrobe", &IStrobe);
    block->OH = unlessNull("OH", &OH);
    block->OL = unlessNull("OL", &OL);
    block->OX = unlessNull("OX", &OX);
    block->OStrobe = unlessNull("OStrobe", &OStrobe);
    block->SetProbePosition = unlessNull("SetProbePosition", &SetProbePosition);
    block->CheckDpcHeader = unlessNull("CheckDpcHeader", &CheckDpcHeader);
    block->CheckBsxHeader = unlessNull("CheckBsxHeader", &CheckBsxHeader);
    block->ExitPlugin = unlessNull("ExitPlugin", &ExitPlugin);
    pending().drives.clear();
    pending().held.clear();
    pending().moves = 0;
    return s.init;
}
