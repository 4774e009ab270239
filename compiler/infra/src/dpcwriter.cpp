// The DPC parallel-pin program and the UPL used-net list.
#include "quorvel/parallelpins.h"

#include "quorvel/bsxstream.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/probegroups.h"
#include "quorvel/senthikmodel.h"

#include <wendrak/dpcnames.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace quorvel {
namespace {

constexpr std::size_t kLineLimit = 80;

OutputFile g_dpc;
std::string g_dpcName;
int g_groupCount = 0;

void put(OutputFile& file, const std::string& text)
{
    file.write(text.data(), text.size());
}

void putf(OutputFile& file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void putf(OutputFile& file, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    put(file, text);
}

bool optRead()
{
    return !opt_model().groups.empty();
}

const char* testerName()
{
    const bool wiring = opt_model().wiring_list;
    switch (g_options.flying_probe_tester) {
    case FlyingProbeTester::Condor: return "DIGITALTEST_CONDOR";
    case FlyingProbeTester::Spea4040: return wiring ? "SPEA_4040_CONVERTED" : "SPEA_4040";
    case FlyingProbeTester::Seica: return "SEICA";
    case FlyingProbeTester::Access: return "ACCESS";
    case FlyingProbeTester::Generic: return wiring ? "FP_GENERIC_CONVERTED" : "FP_GENERIC";
    case FlyingProbeTester::None: break;
    }
    return "notdefined";
}

// Copies the OPT file from the line after "</PROBE_GROUP_LIST>" to its end as comment lines: "!"
// opens every line copied, the first among them, so that no line of the list reads as a command.
void copyWiringList()
{
    const OptModel& opt = opt_model();
    std::FILE* in = std::fopen(opt.file_name.c_str(), "rb");
    if (!in) {
        report_general_error(4, opt.file_name.c_str());
        return;
    }
    if (std::fseek(in, opt.wiring_list_position, SEEK_SET) != 0) {
        report_general_error(5, opt.file_name.c_str());
        std::fclose(in);
        return;
    }
    put(g_dpc, "\n\n!==[adaption]==================\n!WIRING LIST copied for reference purposes\n");
    int c = 0;
    bool lineStart = true;
    while ((c = std::getc(in)) != EOF) {
        if (lineStart)
            g_dpc.put('!');
        g_dpc.put(static_cast<std::uint8_t>(c));
        lineStart = c == '\n';
    }
    std::fclose(in);
    put(g_dpc, "\n!==[end adaption]==================\n\n");
}

// The number printed for a parallel pin: its tester pin through the wiring list, else the pin.
int printedPin(int pin)
{
    if (!opt_model().wiring_list)
        return pin;
    if (const OptGroup* group = current_probe_group())
        for (const OptProbe& probe : group->probes)
            if (probe.number == pin)
                return probe.tester_pin;
    return -1;
}

// With probe groups, only the pins that are probes of the current group take part.
bool inCurrentGroup(int pin)
{
    if (!optRead())
        return true;
    const OptGroup* group = current_probe_group();
    if (!group)
        return false;
    for (const OptProbe& probe : group->probes)
        if (probe.number == pin)
            return true;
    return false;
}

struct PinEntry {
    int number;
    const std::string* net;
};

// Writes entries as `prefix"(n net,n net...` with lines split before they reach 80 characters;
// answers whether anything was written. The closing parenthesis is the caller's.
bool writeGroup(const char* prefix, const std::vector<PinEntry>& entries, const char* beforeFirst)
{
    std::size_t lineLength = 0;
    bool first = true;
    for (const PinEntry& e : entries) {
        const std::string name = wendrak::encodeDpcName(*e.net);
        const std::size_t width = name.size() + 8;
        if (first) {
            put(g_dpc, beforeFirst);
            putf(g_dpc, "%s\"(%d %s", prefix, e.number, name.c_str());
            lineLength = width;
            first = false;
        } else if (lineLength + width >= kLineLimit) {
            putf(g_dpc, ")\"\n%s\"(%d %s", prefix, e.number, name.c_str());
            lineLength = width;
        } else {
            putf(g_dpc, ",%d %s", e.number, name.c_str());
            lineLength += width;
        }
    }
    return !first;
}

} // namespace

int open_parallel_pin_program()
{
    g_dpcName.clear();
    if (build_file_name(g_options.senthik_file, g_dpcName, ".dpc"))
        return 1;
    if (!g_dpc.create_whole(g_dpcName))
        return report_general_error(4, g_dpcName.c_str());
    putf(g_dpc, "!%s\n", program_version_text().c_str());
    put(g_dpc, "!BSX execution\n");
    putf(g_dpc, "!GEN_FILE  \"%s\"\n!SENTHIK_FILE \"%s\"\n", g_options.gen_name.c_str(),
         g_options.senthik_name.c_str());
    if (g_options.use_connection_file && !g_options.con_name.empty())
        putf(g_dpc, "!CON_FILE  \"%s\"\n", g_options.con_name.c_str());
    put(g_dpc, "SYNTAX_VERSION 1.2\nPARALLEL_PIN_TESTER_TYPE ");
    OptModel& opt = opt_model();
    opt.current = -1;
    g_groupCount = static_cast<int>(opt.groups.size());
    if (!optRead()) {
        put(g_dpc, "IN-CIRCUIT\n");
        return 0;
    }
    putf(g_dpc, "FLYING_PROBE\nFLYING_PROBE_TYPE %s\nFLYING_PROBE_COUNT %d\n", testerName(), g_options.probe_count);
    if (opt.wiring_list)
        copyWiringList();
    return 0;
}

int parallel_pin_probe_group_count()
{
    return g_groupCount;
}

const std::string& parallel_pin_program_name()
{
    return g_dpcName;
}

int next_probe_group()
{
    OptModel& opt = opt_model();
    if (opt.current + 1 >= static_cast<int>(opt.groups.size()))
        return 1;
    ++opt.current;
    probe_groups().current = opt.current;
    return 0;
}

int write_probe_position(bool first)
{
    const OptGroup* group = current_probe_group();
    if (!group)
        return 1;
    const bool wiring = opt_model().wiring_list;
    if (g_options.flying_probe_tester == FlyingProbeTester::Generic && first)
        put(g_dpc, "!init probe move\n");
    put(g_dpc, "SET_PROBE_POSITION ");
    bool firstProbe = true;
    for (const OptProbe& probe : group->probes) {
        const char* lead = firstProbe ? "\"(" : ",";
        if (wiring)
            putf(g_dpc, "%s%d", lead, probe.tester_pin);
        else
            putf(g_dpc, "%s%s", lead, probe.text.c_str());
        firstProbe = false;
    }
    int positions = g_options.probe_count;
    if (g_options.flying_probe_tester == FlyingProbeTester::Spea4040)
        positions = (positions + 3) / 4 * 4;
    for (int i = group->probe_count(); i < positions; ++i)
        put(g_dpc, ",PRB_NOT_USED");
    put(g_dpc, ")\"\n");
    return 0;
}

namespace {

// The tester pins that a preload step releases: every parallel pin of the test (of the current
// probe group) that the new access id does not drive, each once, in net order. A drive of an
// earlier access id would otherwise go on into this one and fight the net's new driver; a pin that
// drives and senses in this access id keeps driving.
std::vector<PinEntry> releasedPins(char id)
{
    std::unordered_set<int> driven;
    for (const AccessNet& net : senthik_model().nets)
        for (const AccessPoint& p : net.points)
            if (p.board_tap == 0 && p.cell_type == 'W' && p.ids.find(id) != std::string::npos &&
                inCurrentGroup(p.pin_number))
                driven.insert(printedPin(p.pin_number));
    std::vector<PinEntry> released;
    std::unordered_set<int> listed;
    for (const AccessNet& net : senthik_model().nets)
        for (const AccessPoint& p : net.points) {
            if (p.board_tap != 0 || (p.cell_type != 'W' && p.cell_type != 'R') || !inCurrentGroup(p.pin_number))
                continue;
            const int number = printedPin(p.pin_number);
            if (driven.count(number) != 0 || !listed.insert(number).second)
                continue;
            released.push_back(PinEntry{number, &net.name});
        }
    return released;
}

} // namespace

void write_parallel_pin_vector(int vector, int kind, char id, std::string_view values)
{
    // An X is a don't-care: a drive pin drives it as the scan cells do (0, or 1 under -defX=1), a
    // sense pin compares nothing (OX).
    const bool xDrivesHigh = g_options.dont_care_drive == 1;
    std::vector<PinEntry> driveHigh, driveLow, senseHigh, senseLow, senseAny;
    std::size_t valueIndex = 0;
    for (const AccessNet& net : senthik_model().nets) {
        bool active = false;
        for (const AccessPoint& p : net.points)
            if (p.ids.find(id) != std::string::npos)
                active = true;
        if (!active)
            continue;
        const char value = valueIndex < values.size() ? values[valueIndex] : '0';
        ++valueIndex;
        const bool dontCare = value == 'X' || value == 'x';
        for (const AccessPoint& p : net.points) {
            if (p.board_tap != 0 || p.ids.find(id) == std::string::npos || !inCurrentGroup(p.pin_number))
                continue;
            const PinEntry entry{printedPin(p.pin_number), &net.name};
            if (p.cell_type == 'W') {
                (value == '1' || (dontCare && xDrivesHigh) ? driveHigh : driveLow).push_back(entry);
            } else if (p.cell_type == 'R') {
                (value == '1' ? senseHigh : dontCare ? senseAny : senseLow).push_back(entry);
            }
        }
    }
    const bool preload = kind == 1 || kind == 2;
    if (preload)
        put(g_dpc, "0:\n!preload drive:\n");
    const bool high = writeGroup("IH", driveHigh, "");
    if (high)
        put(g_dpc, ")");
    const bool low = writeGroup("IL", driveLow, high ? "\"\n" : "");
    put(g_dpc, low ? "),\"\n" : high ? ",\"\n" : "!NOP\n");
    if (preload) {
        put(g_dpc, "!tristate switched pins:\n");
        if (writeGroup("IZ", releasedPins(id), ""))
            put(g_dpc, "),\"\n");
    }
    putf(g_dpc, "%d:\n", vector);
    // The output groups in the order OH, OL, OX; the last one written carries the strobe.
    bool anyOutput = false;
    for (const auto& [prefix, entries] : {std::pair<const char*, const std::vector<PinEntry>*>{"OH", &senseHigh},
                                          {"OL", &senseLow}, {"OX", &senseAny}}) {
        if (writeGroup(prefix, *entries, anyOutput ? ")\"\n" : ""))
            anyOutput = true;
    }
    put(g_dpc, anyOutput ? ").\"\n" : "!NOP\n");
    putf(g_dpc, "END_VECTOR %d\n", vector);
}

void close_parallel_pin_program()
{
    if (!g_dpc.is_open())
        return;
    g_dpc.close();
}

void discard_parallel_pin_program()
{
    g_dpc.abandon();
}

int write_upl_file(const std::string& name)
{
    OutputFile upl;
    if (!upl.create_whole(name))
        return report_general_error(4, name.c_str());
    put(upl, "<USED_NET_LIST>\n");
    for (const AccessNet& net : senthik_model().nets) {
        for (const AccessPoint& p : net.points) {
            if (p.board_tap == 0) {
                putf(upl, "<N>%s</N>\n", net.name.c_str());
                break;
            }
        }
    }
    put(upl, "</USED_NET_LIST>\n");
    upl.close();
    return 0;
}

} // namespace quorvel
