// The connection finder: every free driver pin walks 1, 0, 1, 0 while the other drivers are off;
// every sensor is sampled twice per step, and a sensor that followed the pattern in both samples
// is connected to that driver. The connections seen are compared with a CSV file's. Before the
// walk every TAP's chain must show its devices' capture patterns; a TAP that fails gets no verdict.
#include "kavren/wirewalk.h"

#include "kavren/vexa.h"

#include <pirrel/pirrelsim.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Connection
{
    QString driver, sensor, found;
};

struct Constraint
{
    QString pin, value;
};

struct Module
{
    std::vector<Connection> expected;
    std::vector<Constraint> driveConstraints, senseConstraints;
    QStringList driverPins, sensorPins;
    std::vector<Connection> matching, missing, extra;
    std::vector<uint32_t> m1, m2;
    std::string lastMessage;
    bool messageRecorded = false;
    bool failureRecorded = false; // lastMessage is the error that failed this run
    std::string matchingText, missingText, extraText;
    std::map<QString, int> tapOfDevice; // "B1.U1" (or "U1") -> tester TAP
    std::set<int> brokenTaps;           // TAPs whose chain failed its check: no verdicts there
    std::set<int> uncheckedTaps;        // TAPs whose chain can only be checked once scanned
};

Module &module()
{
    static Module m;
    return m;
}

void report(const QString &message)
{
    Module &m = module();
    const std::string text = message.toStdString();
    if (!m.messageRecorded) {
        m.lastMessage = text;
        m.messageRecorded = true;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

// The message of an error that fails the run: it replaces a warning or a pin message recorded
// before it, so that a failed run names its failure; the first such error of a run stands.
void reportFailure(const QString &message)
{
    Module &m = module();
    if (!m.failureRecorded) {
        m.messageRecorded = false;
        m.failureRecorded = true;
    }
    report(message);
}

QString pinErrorText(int code)
{
    return QString("%1 (Code:%2)").arg(QString::fromUtf8(vexa_GetLastError(nullptr))).arg(code);
}

QString pinText(int code, const QString &pin) { return QString("%1 (Pin: %2)").arg(pinErrorText(code), pin); }

void reportPin(int code, const QString &pin) { report(pinText(code, pin)); }

// Fields of a CSV line: each match of the pattern from where the last one ended is one field, a
// quoted one (commas kept, quotes dropped) or a run up to the next comma. A line without any field
// gives one empty field.
QStringList csvFields(const QString &line)
{
    static const QRegularExpression comma(R"re("([^"]*)",?|([^,]+),?)re");
    QStringList fields;
    qsizetype at = 0;
    while (at < line.size()) {
        const QRegularExpressionMatch match = comma.match(line, at);
        if (!match.hasMatch())
            break;
        const QString field = !match.captured(1).isEmpty() ? match.captured(1) : match.captured(2);
        fields.append(field.trimmed());
        at = match.capturedEnd() + (field.isEmpty() ? 1 : 0);
    }
    if (fields.isEmpty())
        fields.append(QString());
    return fields;
}

int readCsv(const QString &fileName)
{
    Module &m = module();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        reportFailure(QString("Cannot read CSV file: %1").arg(fileName));
        return 1;
    }
    m.expected.clear();
    m.driveConstraints.clear();
    m.senseConstraints.clear();
    m.driverPins.clear();
    m.sensorPins.clear();
    m.matching.clear();
    m.missing.clear();
    m.extra.clear();
    QTextStream in(&file);
    enum { None, Pins, Drive, Sense, Other } section = None;
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNumber;
        const QStringList f = csvFields(line);
        if (lineNumber == 1 && f.size() == 2 && f[0] == "#!VERSION") {
            bool ok = false;
            const int version = f[1].toInt(&ok, 10);
            if (!ok || version > 2) {
                reportFailure("Error: incorrect CSV connections file version");
                return 1;
            }
            if (version < 2) {
                reportFailure("Error: incorrect CSV connections file version, please update the CSV connections file");
                return 1;
            }
            continue;
        }
        if (f[0].startsWith("#!")) {
            section = f[0] == "#!PINCONNECTIONS"       ? Pins
                      : f[0] == "#!DRIVEPINCONSTRAINTS" ? Drive
                      : f[0] == "#!SENSEPINCONSTRAINTS" ? Sense
                                                        : Other;
            continue;
        }
        if (section == Pins) {
            if (f.size() == 2)
                m.expected.push_back({f[0], f[1], "0"});
            else
                report(QString("Warning: Skipped pin connection on line %1, illegal pin connection format").arg(lineNumber));
        } else if (section == Drive || section == Sense) {
            const char *kind = section == Drive ? "drive" : "sense";
            const QStringList allowed = section == Drive ? QStringList{"0", "1", "Z"} : QStringList{"0", "1", "X"};
            if (f.size() != 2)
                report(QString("Warning: Skipped %1 constraint on line %2, no value set").arg(kind).arg(lineNumber));
            else if (!allowed.contains(f[1]))
                report(QString("Warning: Skipped %1 constraint on line %2 with value %3, value must be %4")
                           .arg(kind)
                           .arg(lineNumber)
                           .arg(f[1], section == Drive ? "0,1 or Z" : "0,1 or X"));
            else
                (section == Drive ? m.driveConstraints : m.senseConstraints).push_back({f[0], f[1]});
        }
    }
    return 0;
}

int pinLists()
{
    Module &m = module();
    int count = 0, code = 0;
    const QString drivers = QString::fromUtf8(vexa_GetDriveVarList(&count, &code));
    if (code) {
        reportFailure("Error: Failed to create list of driver pins");
        return code;
    }
    m.driverPins = drivers.isEmpty() ? QStringList() : drivers.split(',');
    const QString sensors = QString::fromUtf8(vexa_GetSenseVarList(&count, &code));
    if (code) {
        reportFailure("Error: Failed to create list of sensor pins");
        return code;
    }
    m.sensorPins = sensors.isEmpty() ? QStringList() : sensors.split(',');
    return 0;
}

const Constraint *findConstraint(const std::vector<Constraint> &list, const QString &pin)
{
    for (const Constraint &c : list)
        if (c.pin == pin)
            return &c;
    return nullptr;
}

int initialDrives()
{
    Module &m = module();
    int failure = 0;
    for (const QString &pin : m.driverPins) {
        if (findConstraint(m.driveConstraints, pin))
            continue;
        const QByteArray name = pin.toUtf8();
        if (const int r = vexa_DriveHigh(name.constData())) {
            reportFailure(pinText(r, pin));
            failure = r;
        }
        vexa_HighZ(name.constData());
    }
    for (const Constraint &c : m.driveConstraints) {
        const QByteArray name = c.pin.toUtf8();
        const int r = c.value == "0" ? vexa_DriveLow(name.constData())
                      : c.value == "1" ? vexa_DriveHigh(name.constData())
                                       : vexa_HighZ(name.constData());
        if (r) {
            reportFailure(pinText(r, c.pin));
            failure = r;
        }
    }
    if (const int r = vexa_FastModeSync()) {
        reportFailure(pinErrorText(r));
        return r;
    }
    return failure;
}

void record(const QString &driver, const QString &sensor)
{
    Module &m = module();
    for (Connection &c : m.expected)
        if (c.driver == driver && c.sensor == sensor && c.found == "0") {
            c.found = "1";
            m.matching.push_back({driver, sensor, "1"});
            return;
        }
    const Constraint *sense = findConstraint(m.senseConstraints, sensor);
    if (sense && sense->value == "X")
        return;
    m.extra.push_back({driver, sensor, "1"});
}

int scan()
{
    if (const int r = vexa_AccessBoard()) {
        reportFailure(pinErrorText(r));
        return r;
    }
    return 0;
}

void sample(std::vector<uint32_t> &matrix, size_t driver)
{
    Module &m = module();
    const size_t sensors = static_cast<size_t>(m.sensorPins.size());
    for (size_t j = 0; j < sensors; ++j) {
        const QByteArray name = m.sensorPins[static_cast<qsizetype>(j)].toUtf8();
        int code = 0;
        const int value = vexa_GetVar(name.constData(), &code);
        if (code)
            reportPin(code, m.sensorPins[static_cast<qsizetype>(j)]);
        else
            matrix[driver * sensors + j] = 2 * matrix[driver * sensors + j] + static_cast<uint32_t>(value);
    }
}

// The tester TAP of every device of the project, by the device part of its variable names.
void deviceTaps()
{
    Module &m = module();
    m.tapOfDevice.clear();
    int count = 0, code = 0;
    const QString boards = QString::fromUtf8(vexa_GetBoardList(&count, &code));
    for (const QString &board : boards.isEmpty() ? QStringList{QString()} : boards.split(',')) {
        const QByteArray b = board.toUtf8();
        const QString devices = QString::fromUtf8(vexa_GetDeviceList(b.constData(), &count, &code));
        if (code != 0 || devices.isEmpty())
            continue;
        for (const QString &device : devices.split(',')) {
            const int tap = vexa_GetDeviceTap(b.constData(), device.toUtf8().constData(), &code);
            if (code == 0 && tap > 0)
                m.tapOfDevice[board.isEmpty() ? device : board + "." + device] = tap;
        }
    }
}

// The TAP of a pin ("B1.U1.Q"), 0 when it is no pin of a known device ("Always 1").
int tapOfPin(const QString &pin)
{
    const Module &m = module();
    const qsizetype dot = pin.lastIndexOf('.');
    const auto it = dot > 0 ? m.tapOfDevice.find(pin.left(dot)) : m.tapOfDevice.end();
    return it == m.tapOfDevice.end() ? 0 : it->second;
}

bool onBrokenTap(const QString &pin)
{
    return module().brokenTaps.count(tapOfPin(pin)) != 0;
}

bool pseudoDriver(const QString &driver)
{
    return driver == "Always 0" || driver == "Always 1";
}

// A connection gets no verdict when one of its pins is on a TAP whose chain failed; nor does a
// stuck sensor then, since the drivers of that TAP were never walked.
bool withoutVerdict(const Connection &c)
{
    return onBrokenTap(c.driver) || onBrokenTap(c.sensor) || (!module().brokenTaps.empty() && pseudoDriver(c.driver));
}

// Every TAP's chain is checked before the walk: connections seen through a chain that does not
// pass its data would be wrong verdicts. A failing TAP is reported and its pins get no verdict;
// the result is the last failure, 0 when every chain answered.
int checkChains()
{
    Module &m = module();
    m.brokenTaps.clear();
    m.uncheckedTaps.clear();
    deviceTaps();
    std::set<int> taps;
    for (const auto &entry : m.tapOfDevice)
        taps.insert(entry.second);
    int failure = 0;
    for (const int tap : taps) {
        const int r = vexa_CheckChain(static_cast<uint32_t>(tap));
        if (r == 0)
            continue;
        // A path through an instrument is set up by the first scan: it is checked after it.
        if (r == 5031) {
            m.uncheckedTaps.insert(tap);
            continue;
        }
        reportFailure(pinErrorText(r));
        m.brokenTaps.insert(tap);
        vexaLeaveOutTap(static_cast<uint32_t>(tap));
        if (failure == 0)
            failure = r;
    }
    return failure;
}

// The TAPs reached through an instrument, once a scan of the board has set up their paths: their
// chain is checked where it stands (the instrument's path included); one that does not answer is
// reported as the others are before the walk, and one that cannot be checked so still gets the
// message. The result is the last failure, else 0.
int checkChainsInPlace()
{
    Module &m = module();
    if (m.uncheckedTaps.empty())
        return 0;
    // A chain that lost the data of the scan that sets the paths up is told by its check, which
    // names the device and takes the TAP out of the walk; the scan's own words follow.
    const int scanned = vexa_AccessBoard();
    const QString scanText = scanned ? pinErrorText(scanned) : QString();
    if (scanned != 0 && scanned != 5030) {
        reportFailure(scanText);
        return scanned;
    }
    int failure = 0;
    for (const int tap : m.uncheckedTaps) {
        const int r = vexa_CheckChainInPlace(static_cast<uint32_t>(tap));
        if (r == 0)
            continue;
        if (r == 5031) {
            report(pinErrorText(r));
            continue;
        }
        reportFailure(pinErrorText(r));
        m.brokenTaps.insert(tap);
        vexaLeaveOutTap(static_cast<uint32_t>(tap));
        failure = r;
    }
    if (scanned != 0) {
        reportFailure(scanText);
        failure = scanned;
    }
    return failure;
}

// The pins of TAPs whose chain failed leave the walk: they are neither driven, nor sensed, nor
// judged stuck.
void dropBrokenPins()
{
    Module &m = module();
    if (m.brokenTaps.empty())
        return;
    m.driverPins.removeIf(onBrokenTap);
    m.sensorPins.removeIf(onBrokenTap);
}

int walk()
{
    Module &m = module();
    const size_t drivers = static_cast<size_t>(m.driverPins.size());
    const size_t sensors = static_cast<size_t>(m.sensorPins.size());
    m.m1.assign(drivers * sensors, 0);
    m.m2.assign(drivers * sensors, 0);
    static const char pattern[] = "1010";
    int result = 0;
    for (size_t i = 0; i < drivers && result == 0; ++i) {
        const QString &d = m.driverPins[static_cast<qsizetype>(i)];
        const QByteArray dName = d.toUtf8();
        const Constraint *sense = findConstraint(m.senseConstraints, d);
        const bool held = findConstraint(m.driveConstraints, d) || (sense && (sense->value == "0" || sense->value == "1"));
        if (!held)
            if (const int r = vexa_DriveHigh(dName.constData()))
                reportPin(r, d);
        for (int k = 0; k < 4 && result == 0; ++k) {
            if (!held) {
                const int r = pattern[k] == '1' ? vexa_DriveHigh(dName.constData()) : vexa_DriveLow(dName.constData());
                if (r)
                    reportPin(r, d);
                if ((result = scan()))
                    break;
            }
            if ((result = scan()))
                break;
            sample(m.m1, i);
            if ((result = scan()))
                break;
            sample(m.m2, i);
            if (k == 3) {
                for (size_t j = 0; j < sensors; ++j) {
                    if (m.m1[i * sensors + j] != 10 || m.m2[i * sensors + j] != 10)
                        continue;
                    const QString &s = m.sensorPins[static_cast<qsizetype>(j)];
                    const QByteArray sName = s.toUtf8();
                    int code = 0;
                    const int flags = vexa_GetVarInfo(sName.constData(), &code);
                    if (code)
                        continue;
                    if (s != d ? !(flags & 2) : !(flags & 256))
                        continue;
                    record(d, s);
                }
            }
            if (!held) {
                if (const int r = vexa_DriveHigh(dName.constData()))
                    reportPin(r, d);
                vexa_HighZ(dName.constData());
                if (const int r = vexa_FastModeSync()) {
                    reportFailure(pinErrorText(r));
                    result = r;
                }
            }
        }
    }
    if (result == 0 && drivers > 0 && m.brokenTaps.empty()) {
        std::vector<QString> stuck0, stuck1;
        for (size_t j = 0; j < sensors; ++j) {
            bool all0 = true, all15 = true;
            for (size_t i = 0; i < drivers; ++i) {
                all0 = all0 && m.m1[i * sensors + j] == 0;
                all15 = all15 && m.m1[i * sensors + j] == 15;
            }
            if (!all0 && !all15)
                continue;
            const QString &s = m.sensorPins[static_cast<qsizetype>(j)];
            int code = 0;
            const int flags = vexa_GetVarInfo(s.toUtf8().constData(), &code);
            if (code || !(flags & 2))
                continue;
            (all0 ? stuck0 : stuck1).push_back(s);
        }
        for (const QString &s : stuck1)
            record("Always 1", s);
        for (const QString &s : stuck0)
            record("Always 0", s);
    }
    if (result == 0)
        for (const Connection &c : m.expected)
            if (c.found == "0" && !withoutVerdict(c))
                m.missing.push_back(c);
    m.m1.clear();
    m.m1.shrink_to_fit();
    m.m2.clear();
    m.m2.shrink_to_fit();
    return result;
}

int runTest(const char *csvFile)
{
    Module &m = module();
    m.messageRecorded = false;
    if (const int r = readCsv(QString::fromUtf8(csvFile))) {
        reportFailure("Error: Failed to parse CSV file");
        return r;
    }
    if (const int r = pinLists()) {
        reportFailure("Error: Failed to create pin lists");
        return r;
    }
    int chainFailure = checkChains();
    const bool ia = vexa_GetIAMode() == 1;
    if (ia)
        vexa_SetIAMode(0);
    const bool fast = vexa_GetFastMode() == 1;
    if (!fast)
        vexa_SetFastMode(1);
    int r = initialDrives();
    if (r == 0) {
        const int inPlace = checkChainsInPlace();
        if (inPlace == 5030)
            chainFailure = inPlace;
        else
            r = inPlace;
    }
    if (r == 0) {
        dropBrokenPins();
        r = walk();
    }
    // Both modes are restored on every way out, so the controller does not stay buffering.
    if (ia)
        vexa_SetIAMode(1);
    if (!fast)
        vexa_SetFastMode(0);
    return r != 0 ? r : chainFailure;
}

const char *listText(const std::vector<Connection> &list, std::string &text)
{
    module().messageRecorded = false;
    QStringList entries;
    for (const Connection &c : list)
        entries.append(QString("%1 -> %2").arg(c.driver, c.sensor));
    text = entries.join(",").toStdString();
    return text.c_str();
}

} // namespace

extern "C" {

int Wirewalk_Init(SflHandle table, WirewalkInfo *info)
{
    Module &m = module();
    // Each run starts without a message: a clean run leaves none from the run before.
    m.messageRecorded = false;
    m.failureRecorded = false;
    m.lastMessage.clear();
    const char *bad = !IsSfl(table)                                    ? "invalid SFL handle"
                      : !info                                          ? "invalid Wirewalk info"
                      : !info->csvFile || !*info->csvFile              ? "no CSV file specified"
                      : !info->projectPath || !*info->projectPath      ? "no project path specified"
                      : !info->projectName || !*info->projectName      ? "no project name specified"
                                                                       : nullptr;
    if (bad) {
        reportFailure(bad);
        return 2;
    }
    vexa_SetSflHandle(table, info->startMode, info->endMode);
    if (const int r = vexa_Initialize(info->projectPath, info->projectName, "opened-controller", 1)) {
        reportFailure(QString::fromUtf8(vexa_GetLastError(nullptr)));
        return r;
    }
    if (info->flags & 2)
        vexa_ReadCNNData();
    if (!(info->flags & 1) && info->frequency > 0) {
        if (const int r = vexa_SetScanFrequency(static_cast<uint32_t>(info->frequency))) {
            reportFailure(QString::fromUtf8(vexa_GetLastError(nullptr)));
            vexa_CloseVexa();
            return r;
        }
    }
    const int r = runTest(info->csvFile);
    vexa_CloseVexa();
    return r;
}

const char *Wirewalk_GetMatchingConnections()
{
    return listText(module().matching, module().matchingText);
}

const char *Wirewalk_GetMissingConnections()
{
    return listText(module().missing, module().missingText);
}

const char *Wirewalk_GetExtraConnections()
{
    return listText(module().extra, module().extraText);
}

const char *Wirewalk_GetLastErrorMessage()
{
    return module().lastMessage.c_str();
}

int Wirewalk_Exit()
{
    module().messageRecorded = false;
    return 0;
}

} // extern "C"
