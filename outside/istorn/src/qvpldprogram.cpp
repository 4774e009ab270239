/*
 * Keeps the list of programmable devices a record is to program, finds which devices qualify, and
 * writes the files a programming run reads. A device qualifies when its model has a readable
 * description with ISC actions in the project folder. Chosen devices are held in pldElementList,
 * which the action queries, the file generation and the XML code all work from. Generating runs
 * the base application's step first and then writes the control, device list, YOSTREL and JRF
 * files. The base class answers list queries from scripted actions, while QVPldProgramIsc answers
 * them from the device descriptions.
 */
#include "istorn/qvpldprogram.h"

#include <bevrik/bsdl.h>
#include <morvask/part.h>
#include <qvframework/qvihost.h>

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>

#include <qvplatform/savefile.h>

#include <algorithm>
#include <memory>

namespace {

// The IEEE 1532 description of a device type, read with its ISC data; null when it cannot be read,
// has errors or offers no action.
// An action's id: its name, with its option in parentheses when it has one ("program(noverify)").
QString actionId(const bevrik::IscAction& action)
{
    QString id = QString::fromStdString(action.name);
    if (!action.option.empty())
        id += QLatin1Char('(') + QString::fromStdString(action.option) + QLatin1Char(')');
    return id;
}

// The file is parsed anew on each call and the caller owns the result, so nothing is cached and a
// changed description is seen at once. The price is that code looping over devices reads one file
// per device. Callers take null to mean that the device offers nothing.
std::unique_ptr<bevrik::Device> readIscDescription(const QString& file)
{
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return nullptr;
    auto device = bevrik::parseFile(QFile::encodeName(file).toStdString(), std::string(), nullptr, true);
    if (!device || device->errorCount() > 0 || device->isc.actions.empty())
        return nullptr;
    return device;
}

// Project "/work/p1" and model "abc" give "/work/p1/abc.bsd". If either part is empty the result
// is empty, which readIscDescription turns into null without trying to open anything.
QString descriptionFile(const QString& projectPath, const QString& model)
{
    if (projectPath.isEmpty() || model.isEmpty())
        return QString();
    return QDir::cleanPath(projectPath + QLatin1Char('/') + model + QStringLiteral(".bsd"));
}

bool writeTextFile(const QString& path, const QByteArray& content)
{
    if (path.isEmpty())
        return false;
    // Creates missing parent folders first, so a file can be written into an application folder
    // that does not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    // Whole or not at all: a short write leaves an earlier file as it was.
    return qvp::saveFileWhole(path, content);
}

} // namespace

// ---- QVPldElement -----------------------------------------------------------------------------

QVPldElement::QVPldElement(const QString& board, const QString& device, const QString& deviceType)
    : m_partId(board, device), m_deviceType(deviceType)
{
}

QVPldElement::~QVPldElement() = default;

// The text key of a device, such as "B1:U5" for part U5 on board B1. The refused list, the
// scripted actions, the lookups and the keys in the JRF file all use this form, so changing it
// would break records already saved.
QString QVPldElement::deviceText() const
{
    return m_partId.getBoard() + QLatin1Char(':') + m_partId.getPart();
}

// ---- QVPldProgramBase ------------------------------------------------------------------------

QVPldProgramBase::QVPldProgramBase(const QString& testConfigId, const QViApplication* templ)
    : QVApplication(testConfigId, templ)
{
    // The template's chosen devices and scripted answers are copied only if it is a PLD record
    // too. A null or unrelated template leaves the lists empty.
    if (const auto* other = dynamic_cast<const QVPldProgramBase*>(templ)) {
        pldElementList = other->pldElementList;
        m_refused = other->m_refused;
        m_actions = other->m_actions;
        m_familyId = other->m_familyId;
        m_familyName = other->m_familyName;
        m_programOptions = other->m_programOptions;
    }
}

QVPldProgramBase::~QVPldProgramBase() = default;

// Walks every part of every board the host knows and offers those with a usable description.
// Results are appended, so the caller passes an empty list if it wants only these. True means that
// a host was there to ask, not that a device was found.
bool QVPldProgramBase::getPotentialPldElementList(QVPldElementList& list) const
{
    QVRecordHost* host = recordHost();
    if (!host)
        return false;
    const QString project = host->projectPath();
    for (const QString& boardId : host->boardIds()) {
        QViBoard* board = nullptr;
        // Zero is the success code here. A board that cannot be had is passed over, so the others
        // can still offer their devices.
        if (host->board(boardId, &board) != 0 || !board)
            continue;
        for (const QString& name : board->partNames()) {
            const Part* part = board->part(name, 0);
            if (!part)
                continue;
            const QString file = descriptionFile(project, part->getModelName());
            // The parsed description serves only as a test at this point and is dropped at once;
            // the element keeps just the file name.
            if (!readIscDescription(file))
                continue;
            QVPldElement element(boardId, name, part->getModelName());
            element.setBsdlFileName(file);
            list.append(element);
        }
        // Gives back the board got from the host. The continue statements in the inner loop only
        // move on to the next part, so this line is still reached for a board whose parts are all
        // passed over.
        board->release();
    }
    return true;
}

// Adds a device only if it is not refused, not chosen already and currently on offer. Those first
// two tests are cheap and come before the search, which parses the description of every part.
bool QVPldProgramBase::appendAndSetPldElement(QVPldElement& element)
{
    if (m_refused.contains(element.deviceText()) || chosen(element.deviceText()))
        return false;
    QVPldElementList potential;
    getPotentialPldElementList(potential);
    for (const QVPldElement& offered : std::as_const(potential)) {
        if (offered.getPartIdentifier() == element.getPartIdentifier()) {
            // Type and description file come from the offer and overwrite what the caller had set,
            // also in the caller's own object. The input and output file names stay as the caller
            // gave them.
            element.setDeviceType(offered.getDeviceType());
            element.setBsdlFileName(offered.getBsdlFileName());
            pldElementList.append(element);
            return true;
        }
    }
    return false;
}

// The pointer leads into pldElementList and is good only until that list is changed. Null means
// that the device is not chosen.
const QVPldElement* QVPldProgramBase::chosen(const QString& deviceText) const
{
    for (const QVPldElement& e : pldElementList)
        if (e.deviceText() == deviceText)
            return &e;
    return nullptr;
}

QString QVPldProgramBase::getInFileName(const QVPldElement& element, bool full) const
{
    const QString name = element.getInFileName();
    if (!full || name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    // The folder and the name are joined without a separator, so getFilePath has to end in a
    // slash. With "/p/t/a/" the stored name "../x.jed" becomes "/p/t/x.jed". Empty and absolute
    // names have returned above.
    return QDir::cleanPath(getFilePath() + name);
}

QString QVPldProgramBase::getOutFileName(const QVPldElement& element, bool full) const
{
    const QString name = element.getOutFileName();
    if (!full || name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return QDir::cleanPath(getFilePath() + name);
}

// Writes the JRF file anew from the chosen devices, with two lines each, for example
// "B1:U5.in"="/p/t/a/x.jed" and the same for ".out". Nothing from an earlier file is kept, and
// with no chosen device the file becomes empty.
bool QVPldProgramBase::modifyJrfFile()
{
    countOperation("modifyJrfFile");
    QByteArray text;
    for (const QVPldElement& e : std::as_const(pldElementList)) {
        text += "\"" + (e.deviceText() + QStringLiteral(".in")).toUtf8() + "\"=\"" + getInFileName(e, true).toUtf8() + "\"\n";
        text += "\"" + (e.deviceText() + QStringLiteral(".out")).toUtf8() + "\"=\"" + getOutFileName(e, true).toUtf8() +
                "\"\n";
    }
    return writeTextFile(getJrfFileName(true), text);
}

void QVPldProgramBase::getPldElementIdList(QStringList& ids) const
{
    for (const QVPldElement& e : pldElementList)
        ids.append(e.deviceText());
}

// Lists the actions of one chosen device as its description spells them, with the option in
// parentheses only if there is one. The ids are appended to what the caller's list already holds.
// False means the device is not chosen or its description cannot be used.
bool QVPldProgramBase::getPldElementActionIdList(const QString& deviceText, QStringList& actions) const
{
    const QVPldElement* e = chosen(deviceText);
    const auto device = e ? readIscDescription(e->getBsdlFileName()) : nullptr;
    if (!device)
        return false;
    for (const bevrik::IscAction& a : device->isc.actions)
        actions.append(actionId(a));
    return true;
}

bool QVPldProgramBase::getActionProcedureList(const QString& deviceText, const QString& action,
                                              QStringList& procedures) const
{
    const QVPldElement* e = chosen(deviceText);
    const auto device = e ? readIscDescription(e->getBsdlFileName()) : nullptr;
    if (!device)
        return false;
    for (const bevrik::IscAction& a : device->isc.actions) {
        // The match is exact, including case, so the caller should pass an id as the single-device
        // action list returned it. The first match ends the search, and an action without
        // procedures still gives true.
        if (actionId(a) != action)
            continue;
        for (const bevrik::IscProcRef& p : a.procedures)
            procedures.append(QString::fromStdString(p.name));
        return true;
    }
    return false;
}

// The answer is the part name alone, without the board: "U5" for "B1:U5", or empty when the device
// is not chosen.
QString QVPldProgramBase::getZorlDeviceName(const QString& deviceText) const
{
    const QVPldElement* e = chosen(deviceText);
    return e ? e->getDevice() : QString();
}

QString QVPldProgramIsc::getZorlDeviceName(const QString& deviceText) const
{
    const QString name = QVPldProgramBase::getZorlDeviceName(deviceText);
    for (const QVPldElement& e : pldElementList)
        if (e.deviceText() == deviceText)
            return readIscDescription(e.getBsdlFileName()) ? name : QString();
    // For this kind of program a name is given only while the description can still be read. A
    // chosen device whose file has gone gets an empty name, just like one that was not chosen.
    return QString();
}

// ---- QVPldProgramIsc --------------------------------------------------------------------------

namespace {

// Unlike actionId, this form has parentheses even for an empty qualifier and is in lower case.
// "Program" with no option becomes "program()", and "Program" with "NoVerify" becomes
// "program(noverify)". The ids of the two forms are therefore not interchangeable.
QString programmerName(const std::string& name, const std::string& qualifier)
{
    return (QString::fromStdString(name) + QLatin1Char('(') + QString::fromStdString(qualifier) + QLatin1Char(')'))
        .toLower();
}

} // namespace

// Merges the actions of several devices into one list without duplicates, in the order they are
// first met. An action offered by just one of the devices is listed too. True means at least one
// device had a usable description, and since such a description has an action, the list is then
// not empty.
bool QVPldProgramIsc::getPldElementActionIdList(const QStringList& deviceTexts, QStringList& actions) const
{
    actions.clear();
    bool any = false;
    for (const QString& text : deviceTexts) {
        // A text that matches no chosen device gives null and is skipped, so one unknown name does
        // not spoil the answer for the others.
        const auto device = [&]() -> std::unique_ptr<bevrik::Device> {
            for (const QVPldElement& e : pldElementList)
                if (e.deviceText() == text)
                    return readIscDescription(e.getBsdlFileName());
            return nullptr;
        }();
        if (!device)
            continue;
        any = true;
        for (const bevrik::IscAction& a : device->isc.actions) {
            const QString id = programmerName(a.name, a.option);
            if (!actions.contains(id))
                actions.append(id);
        }
    }
    return any;
}

// Gathers the procedures of one action over all chosen devices. The action must be in
// programmerName form, such as "program()", because it is compared as it stands and in lower case.
bool QVPldProgramIsc::getActionProcedureList(const QString& action, QVPldProgramOptionList& procedures) const
{
    procedures.clear();
    bool offered = false;
    for (const QVPldElement& e : pldElementList) {
        const auto device = readIscDescription(e.getBsdlFileName());
        if (!device)
            continue;
        for (const bevrik::IscAction& a : device->isc.actions) {
            if (programmerName(a.name, a.option) != action)
                continue;
            offered = true;
            for (const bevrik::IscProcRef& p : a.procedures) {
                // The type is 1 for optional, 2 for recommended and 4 for anything else. Optional
                // is tested first, so it wins if both flags are set.
                const int type = (p.flags & bevrik::IscProcOptional) ? 1 : (p.flags & bevrik::IscProcRecommended) ? 2 : 4;
                const QString name = programmerName(p.name, p.dataName);
                // Procedures are the same only if both name and data name agree, since the
                // compared text contains both.
                auto it = std::find_if(procedures.begin(), procedures.end(),
                                       [&](const QVPldProgramOption& o) { return o.name == name; });
                if (it == procedures.end())
                    procedures.append(QVPldProgramOption{name, QString(), type});
                else
                    it->type = std::min(it->type, type);
            }
            // Only the first action of this name counts within a device; the outer loop then goes
            // on to the next device.
            break;
        }
    }
    return offered;
}

// After the base step, each of the six generated files that has a name is made empty. The write
// stands on the left of the && so that it runs even after an earlier failure, and all the files
// are attempted while ok remembers the failure.
bool QVPldProgramBase::updateApplication()
{
    if (!QVApplication::updateApplication())
        return false;
    bool ok = true;
    for (const QString& file : {getGenFileName(true), getConFileName(true), getXRefFileName(true),
                                getInfraXRefFileName(true), getIocFileName(true), getIoxFileName(true)})
        if (!file.isEmpty())
            ok = writeTextFile(file, QByteArray()) && ok;
    return baseMade(ok);
}

bool QVPldProgramBase::updateInfraStructureOnly()
{
    if (!QVApplication::updateInfraStructureOnly())
        return false;
    const QString folder = getFilePath();
    // Without a folder the names below would be relative to the working directory, so an empty
    // path counts as failure and nothing is written. Here ok stands on the left of the &&, so the
    // first failed write also stops the rest.
    bool ok = !folder.isEmpty();
    for (const char* name : {"infra.bsx", "infra.brc", "infra.cnn", "infra.pat"})
        ok = ok && writeTextFile(folder + QString::fromLatin1(name), QByteArray());
    return statusMade(ok);
}

bool QVPldProgramBase::generateApplication()
{
    // The && keeps the order: the program files are written only if the base step succeeded, and a
    // failure in either reaches contentsMade.
    return contentsMade(QVApplication::generateApplication() && writeProgramFiles());
}

// The contents are the program files themselves: bringing them up to date before a run writes what
// a generation writes, so that the run reads the record as it is now.
bool QVPldProgramBase::generateContents()
{
    return contentsMade(QVApplication::generateContents() && writeProgramFiles());
}

// Builds the texts in memory first and then writes them one after the other. Each chosen device
// gives a comment line in the control file and a section in the device list, for example "[B1:U5]"
// followed by its full in and out names.
bool QVPldProgramBase::writeProgramFiles()
{
    QByteArray zuv = "ZOLVANE_PROGRAM_CONTROL;\n";
    QByteArray devices;
    for (const QVPldElement& e : std::as_const(pldElementList)) {
        zuv += "-- " + e.deviceText().toUtf8() + " " + e.getDeviceType().toUtf8() + "\n";
        devices += "[" + e.deviceText().toUtf8() + "]\nin=" + getInFileName(e, true).toUtf8() +
                   "\nout=" + getOutFileName(e, true).toUtf8() + "\n";
    }
    zuv += "END;\n";
    // The programmer's YOSTREL program: its data is the first chosen device's input, named through
    // the JRF file's key of that input.
    QByteArray yostrel = "YOSTREL\n";
    // With no chosen device the YOSTREL text is just its header line. The reference key has to be
    // spelled as modifyJrfFile spells it, or the name would not be found there.
    if (!pldElementList.isEmpty()) {
        const QVPldElement& first = pldElementList.first();
        yostrel += "REFERENCE \"" + (first.deviceText() + QStringLiteral(".in")).toUtf8() + "\"\nDATA \"" +
                   getInFileName(first, true).toUtf8() + "\"\n";
    }
    const QString yostrelFile = getYostrelFileName(true);
    // The first failure ends the chain, so later files are left as they were. An empty YOSTREL
    // file name means that this kind of program has none and counts as success.
    const bool written = writeTextFile(getZuvFileName(true), zuv) && writeTextFile(getDeviceListFileName(true), devices) &&
                         (yostrelFile.isEmpty() || writeTextFile(yostrelFile, yostrel)) && modifyJrfFile();
    if (!written)
        setContentsUpToDate(false); // what the next run reads was not written
    return written;
}

void QVPldProgramBase::saveContent(QDomElement& record) const
{
    QVApplication::saveContent(record);
    QDomDocument doc = record.ownerDocument();
    QDomElement pld = doc.createElement(QStringLiteral("Pld"));
    // The refused devices become one text joined with semicolons, so a device text must not
    // contain a semicolon itself. The same holds for the device lists of the actions below.
    if (!m_refused.isEmpty())
        pld.setAttribute(QStringLiteral("refuse"), m_refused.join(QLatin1Char(';')));
    for (const QVPldElement& e : pldElementList) {
        QDomElement x = doc.createElement(QStringLiteral("Element"));
        x.setAttribute(QStringLiteral("board"), e.getBoard());
        x.setAttribute(QStringLiteral("device"), e.getDevice());
        x.setAttribute(QStringLiteral("type"), e.getDeviceType());
        x.setAttribute(QStringLiteral("bsdl"), e.getBsdlFileName());
        x.setAttribute(QStringLiteral("in"), e.getInFileName());
        x.setAttribute(QStringLiteral("out"), e.getOutFileName());
        pld.appendChild(x);
    }
    record.appendChild(pld);
    // The optional parts are written only if they hold something. loadContent reads a missing
    // element as empty, so leaving one out loses nothing.
    if (!m_familyId.isEmpty() || !m_familyName.isEmpty()) {
        QDomElement family = doc.createElement(QStringLiteral("Family"));
        family.setAttribute(QStringLiteral("id"), m_familyId);
        family.setAttribute(QStringLiteral("name"), m_familyName);
        record.appendChild(family);
    }
    if (!m_programOptions.isEmpty()) {
        QDomElement options = doc.createElement(QStringLiteral("ProgramOptions"));
        for (const QVPldProgramOption& o : m_programOptions) {
            QDomElement y = doc.createElement(QStringLiteral("Option"));
            y.setAttribute(QStringLiteral("name"), o.name);
            // Only name and symbol are stored for these options. Their type is not, and loading
            // sets it to 0, whereas the options of an action below do store theirs as "flags".
            y.setAttribute(QStringLiteral("symbol"), o.value);
            options.appendChild(y);
        }
        record.appendChild(options);
    }
    // This return ends the method early, so anything to be saved whether or not there are actions
    // has to be added above it.
    if (m_actions.isEmpty())
        return;
    QDomElement actions = doc.createElement(QStringLiteral("Actions"));
    for (const ScriptedAction& a : m_actions) {
        QDomElement x = doc.createElement(QStringLiteral("Action"));
        x.setAttribute(QStringLiteral("name"), a.name);
        if (!a.devices.isEmpty())
            x.setAttribute(QStringLiteral("devices"), a.devices.join(QLatin1Char(';')));
        for (const QVPldProgramOption& o : a.options) {
            QDomElement y = doc.createElement(QStringLiteral("Option"));
            y.setAttribute(QStringLiteral("name"), o.name);
            y.setAttribute(QStringLiteral("symbol"), o.value);
            y.setAttribute(QStringLiteral("flags"), o.type);
            x.appendChild(y);
        }
        actions.appendChild(x);
    }
    record.appendChild(actions);
}

// Answers from the scripted actions instead of the description files. An action without a device
// list serves any device, so it is listed as soon as one device is asked for. Otherwise one
// matching device is enough: an action for "B1:U5" is listed when "B1:U5" and "B1:U6" are asked
// for together. With no devices asked for, the answer is false.
bool QVPldProgramBase::getPldElementActionIdList(const QStringList& deviceTexts, QStringList& actions) const
{
    actions.clear();
    for (const ScriptedAction& a : m_actions) {
        bool serves = a.devices.isEmpty() && !deviceTexts.isEmpty();
        for (const QString& d : deviceTexts)
            serves = serves || a.devices.contains(d);
        if (serves && !actions.contains(a.name))
            actions.append(a.name);
    }
    return !actions.isEmpty();
}

bool QVPldProgramBase::getActionProcedureList(const QString& action, QVPldProgramOptionList& procedures) const
{
    procedures.clear();
    // If several scripted actions share a name, the first one answers, whichever devices it is
    // meant for.
    for (const ScriptedAction& a : m_actions)
        if (a.name == action) {
            procedures = a.options;
            return true;
        }
    return false;
}

bool QVPldProgramBase::loadContent(const QDomElement& record)
{
    if (!QVApplication::loadContent(record))
        return false;
    // The loops below need no test for a missing parent, because a null element has no children
    // and its attributes read as empty. An absent part therefore loads as an empty one and
    // replaces what the object held.
    const QDomElement pld = record.firstChildElement(QStringLiteral("Pld"));
    QVPldElementList list;
    for (QDomElement x = pld.firstChildElement(QStringLiteral("Element")); !x.isNull();
         x = x.nextSiblingElement(QStringLiteral("Element"))) {
        QVPldElement e(x.attribute(QStringLiteral("board")), x.attribute(QStringLiteral("device")),
                       x.attribute(QStringLiteral("type")));
        e.setBsdlFileName(x.attribute(QStringLiteral("bsdl")));
        e.setInFileName(x.attribute(QStringLiteral("in")));
        e.setOutFileName(x.attribute(QStringLiteral("out")));
        list.append(e);
    }
    pldElementList = list;
    m_actions.clear();
    const QDomElement actions = record.firstChildElement(QStringLiteral("Actions"));
    for (QDomElement a = actions.firstChildElement(QStringLiteral("Action")); !a.isNull();
         a = a.nextSiblingElement(QStringLiteral("Action"))) {
        ScriptedAction action;
        action.name = a.attribute(QStringLiteral("name"));
        // Skipping empty parts matters here. Splitting an empty text would otherwise give a list
        // with one empty entry, and an action meant for all devices would then match none.
        action.devices = a.attribute(QStringLiteral("devices")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QDomElement o = a.firstChildElement(QStringLiteral("Option")); !o.isNull();
             o = o.nextSiblingElement(QStringLiteral("Option")))
            action.options.append(QVPldProgramOption{o.attribute(QStringLiteral("name")), o.attribute(QStringLiteral("symbol")),
                                                     o.attribute(QStringLiteral("flags")).toInt()});
        m_actions.append(action);
    }
    const QDomElement family = record.firstChildElement(QStringLiteral("Family"));
    m_familyId = family.attribute(QStringLiteral("id"));
    m_familyName = family.attribute(QStringLiteral("name"));
    m_programOptions.clear();
    const QDomElement options = record.firstChildElement(QStringLiteral("ProgramOptions"));
    for (QDomElement o = options.firstChildElement(QStringLiteral("Option")); !o.isNull();
         o = o.nextSiblingElement(QStringLiteral("Option")))
        m_programOptions.append(
            QVPldProgramOption{o.attribute(QStringLiteral("name")), o.attribute(QStringLiteral("symbol")), 0});
    const QString refused = pld.attribute(QStringLiteral("refuse"));
    // The empty text is handled apart for the same reason: a plain split would give one empty
    // entry, and the list would no longer count as empty when the record is saved again.
    m_refused = refused.isEmpty() ? QStringList() : refused.split(QLatin1Char(';'));
    return true;
}

// ---- QVProgramStapl ----------------------------------------------------------------------------

QVProgramStapl::QVProgramStapl(const QString& testConfigId, const QViApplication* templ)
    : QVPldProgramBase(testConfigId, templ)
{
    // The STAPL file name is the one member this class adds, so it is copied only from another
    // STAPL record.
    if (const auto* source = dynamic_cast<const QVProgramStapl*>(templ))
        staplFile = source->staplFile;
}

// Turns the platform's own separators into slashes first, so the test for an absolute path and the
// result both use one form. The name is converted even when the full path is not asked for.
QString QVProgramStapl::getInFileName(bool full) const
{
    const QString name = QDir::fromNativeSeparators(staplFile);
    if (!full || name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return getFilePath() + name;
}

bool QVProgramStapl::createIniFile() const
{
    // The ini file lives in the application's folder, so without one there is nowhere to put it.
    if (getFilePath().isEmpty())
        return false;
    // The file has one section with the full STAPL name, then one device line for each chosen
    // device, such as "device=B1:U5".
    QByteArray ini = "[STAPL]\nfile=" + getInFileName(true).toUtf8() + "\n";
    for (const QVPldElement& e : std::as_const(pldElementList))
        ini += "device=" + e.deviceText().toUtf8() + "\n";
    return writeTextFile(getIniFileName(true), ini);
}

void QVProgramStapl::saveContent(QDomElement& record) const
{
    QVPldProgramBase::saveContent(record);
    QDomElement stapl = record.ownerDocument().createElement(QStringLiteral("Stapl"));
    // The name is stored as it was set, without separator conversion or folder, so the record can
    // move to another folder and still find a file kept beside it.
    stapl.setAttribute(QStringLiteral("in"), staplFile);
    record.appendChild(stapl);
}

bool QVProgramStapl::loadContent(const QDomElement& record)
{
    if (!QVPldProgramBase::loadContent(record))
        return false;
    staplFile = record.firstChildElement(QStringLiteral("Stapl")).attribute(QStringLiteral("in"));
    return true;
}
