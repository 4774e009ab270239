// The functional-test scan interface's view of the board: boards, devices, variable lists and
// cell flags, TAPs and instructions of devices, name resolution, the device table and the
// explanation of a bad variable name.
#include "vexastate.h"

#include "viz/vizdatabase.h"

#include <algorithm>
#include <cstring>

namespace {

std::string join(const QStringList &list)
{
    return list.join(",").toStdString();
}

// Empty pieces are kept: "a,,b" gives three parts, and an empty text gives one empty part. A
// caller that wants no parts for an empty list has to test for that first, as vexaBuildDeviceTable
// does.
std::vector<std::string> split(const std::string &text, char at)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t to = text.find(at, from);
        parts.push_back(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos)
            return parts;
        from = to + 1;
    }
}

bool endsWith(const std::string &text, const std::string &end)
{
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool startsWith(const std::string &text, const std::string &start)
{
    // compare() clamps the length to the text, so a text shorter than the start simply compares
    // unequal.
    return text.compare(0, start.size(), start) == 0;
}

// Cuts at the last underscore, whatever follows it: "U3.IN_A_W" becomes "U3.IN_A". A name without
// an underscore comes back unchanged, so a name whose suffix is already gone can lose a real part
// if passed again.
std::string withoutSuffix(const std::string &name)
{
    const size_t at = name.rfind('_');
    return at == std::string::npos ? name : name.substr(0, at);
}

size_t dots(const std::string &name)
{
    return static_cast<size_t>(std::count(name.begin(), name.end(), '.'));
}

// Reports the stored result and not a value of its own, so vexaStore has to run before it. A null
// code pointer is allowed.
void writeCode(int *code)
{
    if (code)
        *code = vexa().lastResult;
}

std::vector<std::string> bscanVariableNames()
{
    std::vector<std::string> names;
    if (!vexa().vdf)
        return names;
    QList<VDFVariable *> *list = vexa().vdf->getBscanVariableList();
    if (list) {
        for (const VDFVariable *v : *list)
            names.push_back(v->name.toStdString());
        // Only the list itself is released here; the variables it points to are left alone, and
        // their names have been copied by now.
        delete list;
    }
    return names;
}

// Board "B1" and device "U3" give "B1.U3" when names carry the board, and "U3" otherwise. Lookups
// in the device table use this key, so it has to match the form vexaBuildDeviceTable stores.
std::string deviceKey(const char *board, const char *device)
{
    const std::string d = device ? device : "";
    return vexaUsesBoardNames() ? std::string(board ? board : "") + "." + d : d;
}

bool boardKnown(const char *board)
{
    return vexa().vdf && vexa().vdf->getBscanBoards().contains(QString::fromUtf8(board ? board : ""));
}

// The 2217/2227 rule for a device that has no GEN id.
int unknownDevice(const char *board, const std::string &key)
{
    // The board is tested before the device, so a wrong board is not reported as a missing device.
    if (vexaUsesBoardNames() && !boardKnown(board)) {
        vexaAddError("Board name: ", board ? board : "");
        return vexaStore(2227);
    }
    vexaAddError("Device name: ", key);
    return vexaStore(2217);
}

// Writes *tap on both paths, with 0 on failure, and returns the translated status for the caller
// to store.
int testerTap(const std::string &genId, int *tap)
{
    VexaState &s = vexa();
    int t = 0;
    if (const int r = Viz_GetTesterTap(s.vizHandle, genId.c_str(), &t)) {
        *tap = 0;
        return vexaVizStatus(r);
    }
    *tap = t;
    return 0;
}

// The pointer leads into the shared listText, so the next list or instruction query changes what
// it shows. A caller that needs the text for longer has to copy it first.
const char *listResult(int *code)
{
    writeCode(code);
    return vexa().listText.c_str();
}

const char *varList(int *count, int *code, bool drive)
{
    VexaState &s = vexa();
    // Cleared ahead of the checks so that each early return hands out an empty text and not the
    // previous list.
    s.listText.clear();
    if (!s.initialised) {
        vexaStore(8);
        return listResult(code);
    }
    vexaClearResult();
    if (!count) {
        vexaStore(2105);
        return listResult(code);
    }
    *count = 0;
    const char **names = nullptr;
    int n = 0;
    if (const int r = Viz_GetVariableNames(s.vizHandle, &names, &n)) {
        vexaStore(vexaVizStatus(r));
        return listResult(code);
    }
    std::vector<std::string> seen;
    for (int i = 0; i < n; ++i) {
        // A null entry becomes an empty name, which the length test below then drops.
        const std::string name = names[i] ? names[i] : "";
        // The third character from the end is the one before a two-character suffix, so
        // "U3.D[4]_W" is skipped as an indexed name. The length test has to come before that
        // access.
        if (name == "CHAIN" || name.size() < 3 || name[name.size() - 3] == ']')
            continue;
        const char last = name.back();
        // The drive list takes only names ending in W. The sense list takes what ends in neither C
        // nor W, so "_R" and "_S" names both get through.
        if (drive ? last != 'W' : (last == 'C' || last == 'W'))
            continue;
        const std::string base = name.substr(0, name.size() - 2);
        // A pin with both "U3.IN_R" and "U3.IN_S" would otherwise be listed and counted twice as
        // "U3.IN".
        if (std::find(seen.begin(), seen.end(), base) != seen.end())
            continue;
        seen.push_back(base);
        if (!s.listText.empty())
            s.listText += ",";
        s.listText += base;
        ++*count;
    }
    return listResult(code);
}

} // namespace

bool vexaUsesBoardNames()
{
    VexaState &s = vexa();
    if (!s.vdf)
        return false;
    // A negative value means the database has not been asked yet; 0 and 1 are the remembered
    // answer.
    if (s.vdf->usesBoardNames < 0)
        s.vdf->usesBoardNames = s.vdf->varsUseBoardName() ? 1 : 0;
    return s.vdf->usesBoardNames == 1;
}

// Splits at the last dot, so "B1.U3" asks for device "U3" on board "B1", and a board name may
// itself contain dots. A name without a dot passes a null board. The result is empty when there is
// no database or no id.
std::string vexaGenIdOf(const std::string &deviceName)
{
    VexaState &s = vexa();
    if (!s.vdf)
        return std::string();
    auto it = s.vdf->genIdCache.find(deviceName);
    if (it != s.vdf->genIdCache.end())
        return it->second;
    const size_t at = deviceName.rfind('.');
    const std::string device = at == std::string::npos ? deviceName : deviceName.substr(at + 1);
    const std::string board = at == std::string::npos ? std::string() : deviceName.substr(0, at);
    const std::string id =
        s.vdf->getGenDeviceId(at == std::string::npos ? nullptr : board.c_str(), device.c_str()).toStdString();
    // Only ids that were found are remembered, so a name that failed is looked up again on the
    // next call.
    if (!id.empty())
        s.vdf->genIdCache[deviceName] = id;
    return id;
}

// An alias wins and its target is returned as it stands, without the trimming below. Otherwise,
// when names do not carry the board, "B1.U3.IN" loses its first part and becomes "U3.IN", while
// "U3.IN" stays. A null name is treated as empty.
std::string vexaResolveName(const char *name)
{
    VexaState &s = vexa();
    const std::string n = name ? name : "";
    if (s.aliases) {
        auto it = s.aliases->find(n);
        if (it != s.aliases->end())
            return it->second;
    }
    if (vexaUsesBoardNames() || dots(n) < 2)
        return n;
    return n.substr(n.find('.') + 1);
}

// The stored names lose their suffix before the comparison, so the argument must come without one:
// "B1.U3.IN" matches a stored "B1.U3.IN_W".
bool vexaIsParallelVariable(const std::string &name)
{
    if (name.empty())
        return false;
    for (const std::string &p : vexa().parallelVariables)
        if (withoutSuffix(p) == name)
            return true;
    return false;
}

bool Viz_IsParallelDevice(const char *boardDevice)
{
    VexaState &s = vexa();
    if (!s.vdf || !boardDevice)
        return false;
    for (const QString &name : s.vdf->getParVariableNames()) {
        // The two parts before the variable form the device: "B1.U3.IN_W" yields "B1.U3". Names
        // with fewer than three parts carry no board and can never match.
        const std::vector<std::string> parts = split(name.toStdString(), '.');
        if (parts.size() >= 3 && parts[parts.size() - 3] + "." + parts[parts.size() - 2] == boardDevice)
            return true;
    }
    return false;
}

// Returns text to be appended straight after the name, or an empty string if no explanation fits.
// The tests run from the closest match to the widest: letter case, board, device, then the cell
// suffix, and the first that fits decides.
std::string vexaHint(const std::string &n)
{
    VexaState &s = vexa();
    const std::vector<std::string> variables = bscanVariableNames();
    // The equal length keeps std::equal inside n, and the cast is needed because tolower is
    // undefined for negative char values. Thus "u3.in_W" leads to "U3.IN".
    for (const std::string &v : variables)
        if (v.size() == n.size() && std::equal(v.begin(), v.end(), n.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return ". Did you mean: " + withoutSuffix(v);
    std::string board, rest;
    const bool boardNames = vexaUsesBoardNames();
    if (boardNames) {
        bool boardFound = false;
        // The dot is part of the comparison so that board "B1" does not claim a name that starts
        // with "B10.".
        for (const QString &b : s.vdf->getBscanBoards())
            if (!b.isEmpty() && startsWith(n, b.toStdString() + ".")) {
                board = b.toStdString();
                rest = n.substr(n.find('.') + 1);
                boardFound = true;
                break;
            }
        if (!boardFound) {
            // Two dots already have the full board, device and variable form, so the board itself
            // must be unknown. With any other count the name is incomplete or too long.
            if (dots(n) != 2) {
                // A known variable that ends with the given text differs only by what stands in
                // front: "U3.IN_W" finds "B1.U3.IN_W".
                for (const std::string &v : variables)
                    if (endsWith(v, n))
                        return ". Board missing. Did you mean: " + withoutSuffix(v);
                std::string hint;
                if (dots(n) < 2)
                    hint = ". Board missing";
                return hint + ". Variable must have the following format: BoardId.DeviceId.VariableId";
            }
            return ". Board " + n.substr(0, n.find('.')) + " not found in board list.";
        }
    } else {
        // The reverse of the case above: the given name ends with a known one, so "B1.U3.IN_W" is
        // too long for "U3.IN_W".
        for (const std::string &v : variables)
            if (endsWith(n, v))
                return ". Name too long. Did you mean: " + withoutSuffix(v);
        // With one dot the name is already device and variable. With no dot find() returns npos,
        // and adding 1 wraps to 0, so the whole name is kept.
        rest = dots(n) == 1 ? n : n.substr(n.find('.') + 1);
    }
    bool deviceFound = false;
    for (const QString &d : s.vdf->getBscanDevices(QString::fromStdString(board)))
        if (startsWith(rest, d.toStdString() + "."))
            deviceFound = true;
    if (!deviceFound) {
        const size_t at = rest.rfind('.');
        return ". Device not found: " + (at == std::string::npos ? rest : rest.substr(0, at));
    }
    // The variable is known under some suffix, so the one asked for names the cell it lacks. If
    // only "U3.IN_R" exists, asking for "U3.IN_W" answers that it cannot drive.
    const std::string base = withoutSuffix(n);
    for (const std::string &v : variables)
        if (withoutSuffix(v) == base) {
            switch (n.empty() ? '\0' : n.back()) {
            case 'W':
                return ": Variable cannot Drive.";
            case 'R':
                return ": Variable cannot read.";
            case 'C':
                return ": Variable has no control cell.";
            case 'S':
                return ": Variable has no self monitoring cell.";
            default:
                return std::string();
            }
        }
    return std::string();
}

// Takes the name with its cell suffix, because vexaHint picks its last explanation from the final
// letter. Adds the explanation and, if it can be found, the device's present instruction, and
// leaves 10 as the stored result.
void vexaBadVariableReport(const std::string &suffixedName)
{
    VexaState &s = vexa();
    vexaAddError("Bad Variable Name error:\nVariable name: ", suffixedName + vexaHint(suffixedName));
    const std::vector<std::string> parts = split(suffixedName, '.');
    std::string board, device;
    if (parts.size() >= 2)
        device = parts[parts.size() - 2];
    if (vexaUsesBoardNames() && parts.size() >= 3) {
        // Everything before the device belongs to the board: "A.B.U3.IN_W" gives board "A.B" and
        // device "U3".
        for (size_t i = 0; i + 2 < parts.size(); ++i)
            board += (i ? "." : "") + parts[i];
    }
    // The instruction query keeps what the report has added so far.
    const std::string kept = s.errorText;
    int code = 0;
    const std::string instruction =
        vexa_GetInstruction(board.c_str(), device.c_str(), s.currentConfig.c_str(), &code);
    // This also drops whatever text a failed query added, so the report shows an instruction only
    // when there is one.
    s.errorText = kept;
    if (code == 0)
        vexaAddError("Current Instruction: ", instruction);
    // Stored last because the instruction query has overwritten the result in between.
    vexaStore(10);
}

// May run again on an existing table: known devices keep their switched and done marks and only
// their TAP is refreshed. It stops at the first failing query and returns its code; records added
// before that stay in the table.
int vexaBuildDeviceTable()
{
    VexaState &s = vexa();
    if (!s.deviceTable) {
        s.deviceTable = std::make_unique<VexaDeviceTable>();
        s.deviceTable->vizHandle = s.vizHandle;
    }
    VexaDeviceTable &table = *s.deviceTable;
    int count = 0, code = 0;
    // Copied into a string because the queries below reuse the same shared text; keeping the
    // pointer would lose the board list.
    const std::string boards = vexa_GetBoardList(&count, &code);
    if (code)
        return code;
    std::vector<std::string> boardList = boards.empty() ? std::vector<std::string>() : split(boards, ',');
    const bool withBoards = vexaUsesBoardNames() && !boardList.empty() && !boardList.front().empty();
    // One empty board name makes the loop below run once for a system without boards.
    if (!withBoards)
        boardList = {std::string()};
    uint32_t highest = table.highestTap;
    for (const std::string &board : boardList) {
        const std::string devices = vexa_GetDeviceList(board.c_str(), &count, &code);
        if (code)
            return code;
        for (const std::string &device : devices.empty() ? std::vector<std::string>() : split(devices, ',')) {
            const int tap = vexa_GetDeviceTap(board.c_str(), device.c_str(), &code);
            if (code)
                return code;
            highest = std::max(highest, static_cast<uint32_t>(tap));
            // With boards, TAP 0 is what vexa_GetDeviceTap answers for a parallel device, so such
            // a device gets no record.
            if (tap == 0 && withBoards)
                continue;
            const std::string key = withBoards ? board + "." + device : device;
            auto it = table.byName.find(key);
            varDevice *record = it == table.byName.end() ? nullptr : it->second;
            if (!record) {
                varDevice d;
                d.fullName = key;
                d.genId = vexaGenIdOf(key);
                d.boardName = board;
                d.deviceName = device;
                // Works although the device has no record yet, because vexa_GetInstruction falls
                // back to the GEN id lookup.
                d.instruction = vexa_GetInstruction(board.c_str(), device.c_str(), "ER", &code);
                if (code)
                    return code;
                // A device whose "ER" instruction is not EXTEST needs no way through PRELOAD, so
                // it counts as done from the start.
                d.done = d.instruction != "EXTEST";
                record = &table.devices.emplace_back(std::move(d));
                // byName keeps the address of the record, so the container behind devices must not
                // move its elements when it grows.
                table.byName[key] = record;
            }
            record->tap = static_cast<uint32_t>(tap);
        }
    }
    // Written only after all devices went through, so a failed run leaves the old limit in place.
    table.highestTap = highest;
    return 0;
}

// Derives the state from the device marks: 0 for none switched, 1 for some, 2 for all switched but
// not all done, 3 for complete. With three devices of which two are switched the state is 1. An
// empty table gives 0, as does a missing one.
uint32_t vexaComputeSwitchState()
{
    VexaState &s = vexa();
    if (!s.deviceTable)
        return s.switchState = 0;
    VexaDeviceTable &t = *s.deviceTable;
    if (t.switchComplete)
        return s.switchState = 3;
    bool any = false, all = true, allDone = true;
    for (const varDevice &d : t.devices) {
        any = any || d.switched;
        all = all && d.switched;
        allDone = allDone && d.done;
    }
    if (!any)
        return s.switchState = 0;
    if (!all)
        return s.switchState = 1;
    if (!allDone)
        return s.switchState = 2;
    // From here on the state stays 3 without looking at the devices again, for as long as this
    // mark is set.
    t.switchComplete = 1;
    return s.switchState = 3;
}

extern "C" {

const char *vexa_GetBoardList(int *count, int *code)
{
    VexaState &s = vexa();
    vexaClearResult();
    s.listText.clear();
    if (!count) {
        vexaStore(2105);
        return listResult(code);
    }
    if (s.vdf) {
        if (vexaUsesBoardNames()) {
            const QStringList boards = s.vdf->getBscanBoards();
            s.listText = join(boards);
            *count = static_cast<int>(boards.size());
        } else {
            *count = 0;
        }
    }
    return listResult(code);
}

// The board is ignored when names do not carry it. It must not point into the text of an earlier
// list, since that text is cleared before the board is read.
const char *vexa_GetDeviceList(const char *board, int *count, int *code)
{
    VexaState &s = vexa();
    vexaClearResult();
    s.listText.clear();
    if (!count) {
        vexaStore(2105);
        return listResult(code);
    }
    if (s.vdf) {
        const QString b = vexaUsesBoardNames() ? QString::fromUtf8(board ? board : "") : QString();
        const QStringList devices = s.vdf->getBscanDevices(b);
        s.listText = join(devices);
        *count = static_cast<int>(devices.size());
    }
    return listResult(code);
}

const char *vexa_GetDriveVarList(int *count, int *code)
{
    return varList(count, code, true);
}

const char *vexa_GetSenseVarList(int *count, int *code)
{
    return varList(count, code, false);
}

// Returns -1 when the interface is not initialised and 0 when there is no project or
// configuration, so only *code tells that 0 from a variable without cells. Otherwise the result is
// a sum of flags, one group for each suffix that has a position.
int vexa_GetVarInfo(const char *name, int *code)
{
    VexaState &s = vexa();
    if (!s.initialised) {
        vexaStore(8);
        if (code)
            *code = 8;
        return -1;
    }
    vexaClearResult();
    if (code)
        *code = 0;
    if (!s.vizHandle || s.noConfig) {
        vexaStore(s.vizHandle ? 202 : 7);
        if (code)
            *code = s.lastResult;
        return 0;
    }
    const std::string n = vexaResolveName(name);
    auto position = [&](const char *suffix) {
        return Viz_GetVariablePosition(s.vizHandle, (n + suffix).c_str(), s.currentConfig.c_str());
    };
    const int w = position("_W"), r = position("_R"), self = position("_S"), c = position("_C");
    int flags = 0;
    if (w >= 0)
        flags |= 1;
    if (r >= 0) {
        flags |= 2;
        // 32 marks a cell shared with the drive cell, 256 a separate one to read back from. Drive
        // and read both at 5 with control at 7 give 1 + 2 + 32 + 4 = 39; drive at 5 and read at 6
        // alone give 1 + 2 + 256 = 259.
        flags |= r == w ? 32 : 256;
    }
    if (self >= 0)
        flags |= 8 | 256;
    if (c >= 0) {
        flags |= 4;
        if (c == w)
            flags |= 32;
    }
    // A missing suffix is a normal answer here, so messages the lookups may have left are dropped.
    Viz_ClearTexts(s.vizHandle);
    return flags;
}

// Tries the device table, then the parallel devices, then the GEN id lookup, and only then reports
// the name as unknown. It returns 0 both for a parallel device and for an error, so the caller has
// to look at *code.
int vexa_GetDeviceTap(const char *board, const char *device, int *code)
{
    VexaState &s = vexa();
    // Reads the stored result, so each path must store its status before calling it.
    auto done = [&](int tap) {
        if (code)
            *code = s.lastResult;
        return tap;
    };
    if (!s.initialised) {
        vexaStore(8);
        return done(0);
    }
    vexaClearResult();
    const bool boardNames = vexaUsesBoardNames();
    if (boardNames && (!board || !*board)) {
        vexaAddError("This multi board system requires the board name", "");
        vexaStore(2227);
        return done(0);
    }
    const std::string key = deviceKey(board, device);
    int tap = 0;
    if (s.deviceTable) {
        auto it = s.deviceTable->byName.find(key);
        // A record without a GEN id is passed over, which lets the lookup further down try again.
        if (it != s.deviceTable->byName.end() && !it->second->genId.empty()) {
            vexaStore(testerTap(it->second->genId, &tap));
            return done(tap);
        }
    }
    if (boardNames && Viz_IsParallelDevice(key.c_str()))
        return done(0);
    const std::string id = vexaGenIdOf(boardNames ? key : std::string(device ? device : ""));
    if (!id.empty()) {
        vexaStore(testerTap(id, &tap));
        return done(tap);
    }
    unknownDevice(board, key);
    return done(0);
}

// The arguments must not point into an earlier list result, because listText is cleared before
// they are read. A null configuration is passed on as an empty name, while an empty device is
// refused.
const char *vexa_GetInstruction(const char *board, const char *device, const char *configuration, int *code)
{
    VexaState &s = vexa();
    s.listText.clear();
    if (!s.initialised) {
        vexaStore(8);
        return listResult(code);
    }
    vexaClearResult();
    if (vexaUsesBoardNames() && (!board || !*board)) {
        vexaAddError("This multi board system requires the board name", "");
        vexaStore(2227);
        return listResult(code);
    }
    if (!device || !*device) {
        vexaAddError("This function requires the device name", "");
        vexaStore(2217);
        return listResult(code);
    }
    const std::string key = deviceKey(board, device);
    const varDevice *record = nullptr;
    if (s.deviceTable) {
        auto it = s.deviceTable->byName.find(key);
        if (it != s.deviceTable->byName.end())
            record = it->second;
    }
    // While the table is being built the device is not in it yet: its GEN id serves as well.
    const std::string genId = record ? record->genId : vexaGenIdOf(key);
    if (genId.empty()) {
        unknownDevice(board, key);
        return listResult(code);
    }
    if (s.noConfig) {
        vexaStore(11);
        return listResult(code);
    }
    const char *instruction = nullptr;
    if (const int r = Viz_GetDeviceInstruction(s.vizHandle, genId.c_str(), configuration ? configuration : "",
                                               &instruction)) {
        vexaStore(vexaVizStatus(r));
        return listResult(code);
    }
    // A successful query without an instruction gives an empty text and no error.
    s.listText = instruction ? instruction : "";
    return listResult(code);
}

} // extern "C"
