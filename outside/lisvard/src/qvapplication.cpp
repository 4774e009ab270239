/*
 * Keeps one application's record and answers its update and generation steps from switches in
 * m_script, writing each outcome back into the state flags there. Questions about the project, its
 * boards and nets go to the process-wide g_recordHost; without one they get empty, zero or failure
 * answers. File names are built from the project path and the application id, so a new id or a
 * load also gives the SENTHIK files their folder again. saveApplication and loadApplication carry
 * the record through one Record element, with saveContent and loadContent as hooks for subclasses.
 * The last release deletes the record.
 */
#include "lisvard/qvapplication.h"

#include <kelmont/qvidentifiers.h>
#include <qvframework/qvihost.h>

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>

#include <qvplatform/savefile.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// Not owned, and null until setRecordHost is called; each use tests it first. One host serves all
// records of the process.
QVRecordHost* g_recordHost = nullptr;
std::atomic<int> g_liveRecords{0};

const QString kRecord = QStringLiteral("Record");

QString slashes(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

// Relative names (after separator normalisation) and absolute names.
bool isAbsolute(const QString& name)
{
    return slashes(name).startsWith(QLatin1Char('/'));
}

} // namespace

// Letter case and outer blanks do not matter: ' Yes ' is true. An unknown word such as 'y' is not
// told apart from an empty text here; qvRecordFlagKnown does that.
bool qvRecordFlag(const QString& text, bool fallback)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("yes") || t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("ok"))
        return true;
    if (t == QLatin1String("no") || t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("fail"))
        return false;
    return fallback;
}

bool qvRecordFlagKnown(const QString& text)
{
    // Asks twice with opposite fallbacks: 'ok' is true even against false, 'no' is false even
    // against true. 'y' just echoes both fallbacks, so neither test holds and the word is unknown.
    return text.trimmed().isEmpty() || qvRecordFlag(text, false) || !qvRecordFlag(text, true);
}

namespace {
struct FlagFault {
    QString text;
    int line = 0;
};
thread_local FlagFault t_flagFault;
} // namespace

bool qvRecordFlag(const QDomElement& element, const QString& name, bool fallback)
{
    const QString text = element.attribute(name);
    // The first fault stays until qvTakeRecordFlagFault clears it, so a note left from an earlier
    // load would hide a new one. The three-value arg() fills all places in one pass, so a '%1'
    // inside the bad word stays as text.
    if (!qvRecordFlagKnown(text) && t_flagFault.text.isEmpty())
        t_flagFault = {QStringLiteral("<%1> %2 '%3' is not yes or no").arg(element.tagName(), name, text), element.lineNumber()};
    return qvRecordFlag(text, fallback);
}

QString qvTakeRecordFlagFault(int* line)
{
    FlagFault fault = std::exchange(t_flagFault, FlagFault{});
    if (line)
        *line = fault.line;
    return fault.text;
}

QString qvRecordFlagText(bool on)
{
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

// A template of this class gives its parameters, script, files and modes; a foreign QViApplication
// gives only its parameters, read through the interface. The new record's ids are both
// testConfigId, and its reference count, test configuration, operation counts and chain lists
// start fresh.
QVApplication::QVApplication(const QString& testConfigId, const QViApplication* templ)
    : m_applicationId(testConfigId), m_testConfigId(testConfigId)
{
    ++g_liveRecords;
    if (const auto* other = dynamic_cast<const QVApplication*>(templ)) {
        m_params = other->m_params;
        m_script = other->m_script;
        m_senthikFiles = other->m_senthikFiles;
        m_fileNames = other->m_fileNames;
        m_strictMode = other->m_strictMode;
        m_generateInfraOnly = other->m_generateInfraOnly;
        // The copied files still carry the template's folder. Within a constructor this call
        // reaches QVApplication's own getFilePath, not a subclass's.
        for (QVApplicationFile& f : m_senthikFiles)
            f.setFolder(getFilePath());
    } else if (templ) {
        for (const QString& key : templ->execParamKeys())
            m_params.insert(key, templ->execParamValue(key));
    }
}

QVApplication::~QVApplication()
{
    --g_liveRecords;
}

void QVApplication::setRecordHost(QVRecordHost* host)
{
    g_recordHost = host;
}

QVRecordHost* QVApplication::recordHost()
{
    return g_recordHost;
}

int QVApplication::liveRecords()
{
    return g_liveRecords.load();
}

void QVApplication::addRef()
{
    ++m_refCount;
}

// Deletes the record when the count reaches 0; as it starts at 1, the creator's own release does
// this if nobody else holds a reference. The caller must not touch the record after its last
// release.
void QVApplication::release()
{
    if (--m_refCount == 0)
        delete this;
}

QViResult QVApplication::queryInterface(const QString& name, void** out)
{
    if (out && name == QLatin1String(QViApplication::iid())) {
        // The caller gets a reference of its own and must release it. The cast below matters: the
        // record has two base classes, so the address of its QViApplication part can differ from
        // this, and a void pointer loses the type.
        addRef();
        *out = static_cast<QViApplication*>(this);
        return QVInterface::QViResultOk;
    }
    return QVInterface::QViResultNotAvailable;
}

// The id names the application folder, so the SENTHIK files have to follow it. Files on disk are
// not moved, and the test configuration id stays.
void QVApplication::setApplicationId(const QString& id)
{
    m_applicationId = id;
    for (QVApplicationFile& f : m_senthikFiles)
        f.setFolder(getFilePath());
}

// No reference is taken, so null or another configuration has to be attached before this one goes
// away.
void QVApplication::attachTestConfiguration(QViTestConfiguration* configuration)
{
    m_testConfiguration = configuration;
}

QString QVApplication::getProjectPath() const
{
    return g_recordHost ? g_recordHost->projectPath() : QString();
}

QString QVApplication::getClassName() const
{
    // metaObject() is virtual, so this names the most derived class that has Q_OBJECT.
    // saveApplication stores the name and loadApplication compares it, so a renamed class no
    // longer accepts records saved under its old name.
    return QString::fromLatin1(metaObject()->className());
}

int QVApplication::getTestConfigJTi(QViTestConfiguration** out)
{
    if (!out || !m_testConfiguration)
        return QVInterface::QViResultNotAvailable;
    m_testConfiguration->addRef();
    *out = m_testConfiguration;
    return QVInterface::QViResultOk;
}

// Script bits, when set, replace the class's bits instead of adding to them. All wanted bits must
// be there: with bits 6, asking for 2 or 6 is true and for 3 is false. 0 is refused, as it would
// otherwise match anything.
bool QVApplication::isApplicationType(int typeBit) const
{
    const unsigned bits = m_script.typeBits ? m_script.typeBits : applicationTypeBits();
    const unsigned wanted = static_cast<unsigned>(typeBit);
    return wanted != 0 && (bits & wanted) == wanted;
}

bool QVApplication::acceptsApplicationKind(int kind) const
{
    return isApplicationType(kind);
}

// Success sets status and base; failure clears only the base and leaves the status as it was. The
// counter goes up before the switch is tested, so failed calls count too.
bool QVApplication::updateApplication()
{
    countOperation("updateApplication");
    if (!m_script.updateSucceeds) {
        m_script.baseUpToDate = false;
        return false;
    }
    m_script.statusUpToDate = true;
    m_script.baseUpToDate = true;
    return true;
}

bool QVApplication::updateInfraStructureOnly()
{
    countOperation("updateInfraStructureOnly");
    if (!m_script.infraSucceeds) {
        m_script.statusUpToDate = false;
        return false;
    }
    m_script.statusUpToDate = true;
    return true;
}

bool QVApplication::updateTapCon()
{
    countOperation("updateTapCon");
    if (!m_script.tapConSucceeds)
        return false;
    m_script.tapConUpToDate = true;
    return true;
}

bool QVApplication::generateApplication()
{
    countOperation("generateApplication");
    if (!m_script.generateSucceeds) {
        m_script.contentsUpToDate = false;
        return false;
    }
    m_script.contentsUpToDate = true;
    return true;
}

bool QVApplication::generateContents()
{
    countOperation("generateContents");
    if (!m_script.contentsSucceeds) {
        m_script.contentsUpToDate = false;
        return false;
    }
    m_script.contentsUpToDate = true;
    return true;
}

void QVApplication::setContentsUpToDate(bool upToDate)
{
    m_script.contentsUpToDate = upToDate;
}

void QVApplication::emitUpdateEvent(bool)
{
    countOperation("emitUpdateEvent");
    if (g_recordHost)
        g_recordHost->recordUpdated(this);
}

void QVApplication::emitError(const QString& text)
{
    if (g_recordHost)
        g_recordHost->recordMessage(this, true, text);
}

void QVApplication::emitInfo(const QString& text)
{
    if (g_recordHost)
        g_recordHost->recordInfo(this, text);
}

void QVApplication::emitWarning(const QString& text)
{
    if (g_recordHost)
        g_recordHost->recordMessage(this, false, text);
}

// An empty key is dropped, as loadApplication also skips it; an empty value is kept and its key is
// still listed.
void QVApplication::setExecParamValue(const QString& key, const QString& value)
{
    if (key.isEmpty())
        return;
    m_params.insert(key, value);
}

// Project folder, id and a closing slash: '/work/p1/' with id APP gives '/work/p1/APP/'. Without a
// project path the result is relative, 'APP/'.
QString QVApplication::getFilePath() const
{
    QString project = slashes(getProjectPath());
    while (project.endsWith(QLatin1Char('/')) && project.size() > 1)
        project.chop(1);
    QString folder = project.isEmpty() ? QString() : project + QLatin1Char('/');
    // A project at the root keeps its one slash above, so the join makes two; this turns them back
    // into one, giving '/APP/'.
    if (folder == QLatin1String("//"))
        folder = QStringLiteral("/");
    return folder + m_applicationId + QLatin1Char('/');
}

QString QVApplication::getApplicationFolder() const
{
    QString path = getFilePath();
    path.chop(1);
    return path;
}

QString QVApplication::getFileBase(bool full) const
{
    return full ? getFilePath() + m_applicationId : m_applicationId;
}

// The extension without its dot is the kind looked up in m_fileNames. An unset kind gives
// '/work/p1/APP/APP.gen' in full and 'APP.gen' otherwise. A set 'sub/b.gen' keeps its folder in
// the short form, while a set '/x/b.gen' is cut to 'b.gen' there.
QString QVApplication::fileName(const QString& extension, bool full) const
{
    const auto it = m_fileNames.constFind(extension.mid(1));
    if (it == m_fileNames.cend())
        return getFileBase(full) + extension;
    const QString name = slashes(*it);
    if (name.isEmpty())
        return QString();
    if (isAbsolute(name))
        return full ? name : QFileInfo(name).fileName();
    return full ? getFilePath() + name : name;
}

// An empty name is stored too, because fileName() tells it from an unset kind: stored means no
// file, unset means the default name.
void QVApplication::setFileName(const QString& kind, const QString& name)
{
    if (!kind.isEmpty())
        m_fileNames.insert(kind, name);
}

void QVApplication::resetFileName(const QString& kind)
{
    m_fileNames.remove(kind);
}

QString QVApplication::fixedName(const QString& name, bool full) const
{
    return full ? getFilePath() + name : name;
}

void QVApplication::setSenthikFileList(const QVApplicationFileList& files)
{
    m_senthikFiles = files;
    for (QVApplicationFile& f : m_senthikFiles)
        f.setFolder(getFilePath());
}

void QVApplication::createSenthikFileList()
{
    if (m_senthikFiles.isEmpty())
        m_senthikFiles.append(QVApplicationFile(m_applicationId, getSenthikFileName(false), getFilePath()));
    else
        for (QVApplicationFile& f : m_senthikFiles)
            f.setFolder(getFilePath());
}

bool QVApplication::createFileStructure()
{
    // The folder is empty only when project path and application id both are: getFilePath then
    // gives '/' and loses that one character.
    const QString folder = getApplicationFolder();
    if (folder.isEmpty())
        return false;
    return QDir().mkpath(folder);
}

// Drops the folder and the last extension: 'a/b.c.gen' with 'con' or '.con' gives 'b.c.con'.
// Without a name, as in 'sub/', the result is empty; an empty extension gives the base alone.
QString QVApplication::extractGenericFileNameFromFile(const QString& path, const QString& extension) const
{
    const QString name = slashes(path);
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    QString base = name.mid(slash + 1);
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    // A dot at the start is part of the name, so '.gen' keeps it; cutting there would leave
    // nothing.
    if (dot > 0)
        base.truncate(dot);
    if (base.isEmpty())
        return QString();
    QString ext = extension;
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
}

// In project '/work/p1', 'sub/../a.gen' becomes '/work/p1/a.gen'. With no project path a relative
// name comes back as it was, neither cleaned nor made absolute.
QString QVApplication::convertFileNameAtLoadToAbsolutePathOldStyle(const QString& name) const
{
    if (name.isEmpty() || isAbsolute(name))
        return name.isEmpty() ? name : QDir::cleanPath(slashes(name));
    const QString project = slashes(getProjectPath());
    if (project.isEmpty())
        return name;
    return QDir::cleanPath(project + QLatin1Char('/') + slashes(name));
}

QString QVApplication::convertFileNameAtLoadRelativeProjectPathToAbsolutePath(const QString& name) const
{
    // The same rule as the old-style load conversion: relative names are taken in the project folder.
    return convertFileNameAtLoadToAbsolutePathOldStyle(name);
}

// Goes by way of the absolute name: in project '/work/p1', 'APP/b.gen' becomes
// '/work/p1/APP/b.gen' and then loses the application folder, leaving 'b.gen'. A name outside that
// folder comes back unchanged.
QString QVApplication::convertFileNameRelativeProjectPathToRelativeApplicationPath(const QString& name) const
{
    if (name.isEmpty())
        return name;
    const QString absolute = convertFileNameAtLoadToAbsolutePathOldStyle(name);
    // The closing slash keeps a neighbour such as '/work/p1/APP2' from passing as a part of
    // '/work/p1/APP'.
    const QString folder = QDir::cleanPath(getApplicationFolder()) + QLatin1Char('/');
    if (isAbsolute(absolute) && absolute.startsWith(folder) && absolute.size() > folder.size())
        return absolute.mid(folder.size());
    return name;
}

// Has three outcomes: '/work/p1/APP/sub/b.gen' becomes 'sub/b.gen', a relative name is only
// cleaned, and an absolute one elsewhere, such as '/x/b.gen', becomes 'b.gen'.
QString QVApplication::convertFileNameAtArchiveToRelativeApplicationPath(const QString& name) const
{
    if (name.isEmpty())
        return name;
    const QString clean = QDir::cleanPath(slashes(name));
    const QString folder = QDir::cleanPath(getApplicationFolder()) + QLatin1Char('/');
    if (isAbsolute(clean) && clean.startsWith(folder) && clean.size() > folder.size())
        return clean.mid(folder.size());
    if (!isAbsolute(clean))
        return clean;
    // A file outside the application folder goes into the archive beside the application's files.
    return QFileInfo(clean).fileName();
}

QString QVApplication::convertFileNameAtArchiveToAbsolutePath(const QString& name) const
{
    if (name.isEmpty())
        return name;
    QString path = slashes(name);
    if (!isAbsolute(path))
        path = slashes(getApplicationFolder()) + QLatin1Char('/') + path;
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

QString QVApplication::convertFileNameAtArchiveToRelativeProjectPath(const QString& name) const
{
    if (name.isEmpty())
        return name;
    const QString clean = QDir::cleanPath(slashes(name));
    if (!isAbsolute(clean))
        return clean;
    const QString project = slashes(getProjectPath());
    // Left empty without a project path; joining a slash to nothing would make '/', and every
    // absolute name would then count as inside the project.
    const QString folder = project.isEmpty() ? QString() : QDir::cleanPath(project) + QLatin1Char('/');
    if (!folder.isEmpty() && clean.startsWith(folder) && clean.size() > folder.size())
        return clean.mid(folder.size());
    return QFileInfo(clean).fileName();
}

namespace {

// The folder part of a name, with its separator ("sub/" of "sub/b.gen"; "" for "b.gen").
QString folderPart(const QString& path)
{
    // Both separators are looked for because the path is used as written. With neither present
    // both searches give -1, and left(0) is empty.
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.left(slash + 1);
}

} // namespace

QString QVApplication::extractFileNameFromFile(const QString& path, const QString& extension) const
{
    if (path.isEmpty())
        return QString();
    const QString name = extractGenericFileNameFromFile(path, extension);
    return name.isEmpty() ? QString() : folderPart(path) + name;
}

QString QVApplication::extractInfraFileNameFromFile(const QString& path, const QString& extension) const
{
    if (path.isEmpty())
        return QString();
    QString ext = extension;
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return folderPart(path) + QStringLiteral("infra.") + ext;
}

QString QVApplication::extractGenericFileNameFromPath(const QString& folder, const QString& extension) const
{
    const QString clean = QDir::cleanPath(slashes(folder));
    if (folder.isEmpty() || clean == QLatin1String("/"))
        return QString();
    const QString base = clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QString();
    QString ext = extension;
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return QDir::toNativeSeparators(clean + QLatin1Char('/') + base + QLatin1Char('.') + ext);
}

namespace {

// The class texts of a SENTHIK file's operation description and the application file types they
// give (lisvard's README lists them).
struct ClassType {
    const char* text;
    int type;
};
const ClassType kClassTypes[] = {
    {"ERASE", 1},      {"PROGRAM", 2},  {"BLANK_CHECK", 3}, {"CHECKSUM", 4},   {"VERIFY", 5},
    {"PROTECT", 6},    {"READ", 7},     {"UNPROTECT", 8},   {"IDENTIFY", 9},   {"CHIP_ERASE", 10},
    {"RESET", 11},     {"USER", 29},    {"SCRIPT", 30},
};

} // namespace

// Compares the whole trimmed text without regard to letter case: ' verify ' gives 5, 'VERIFY2'
// gives 0. As 0 means unknown, no table entry may use it.
int QVApplicationFile::getApplicationType(const QString& classText)
{
    const QString text = classText.trimmed();
    for (const ClassType& entry : kClassTypes)
        if (text.compare(QLatin1String(entry.text), Qt::CaseInsensitive) == 0)
            return entry.type;
    return 0;
}

void QVApplication::getBoardIdList(QStringList& list) const
{
    list.clear();
    if (g_recordHost)
        list = g_recordHost->boardIds();
}

int QVApplication::getBoardJTi(const QString& boardId, QViBoard** out)
{
    countOperation("getBoardJTi");
    if (!out || !g_recordHost)
        return QVInterface::QViResultNotAvailable;
    return g_recordHost->board(boardId, out);
}

int QVApplication::getBoardCount() const
{
    return g_recordHost ? static_cast<int>(g_recordHost->boardIds().size()) : 0;
}

int QVApplication::getBoardJTi(int index, QViBoard** out)
{
    if (!out || !g_recordHost)
        return QVInterface::QViResultNotAvailable;
    // One copy of the list serves both the range check and the lookup, so the two agree even if
    // the host's next answer differs.
    const QStringList ids = g_recordHost->boardIds();
    if (index < 0 || index >= ids.size())
        return QVInterface::QViResultNotAvailable;
    return g_recordHost->board(ids[index], out);
}

void QVApplication::getNetAliasList(const QString& netId, QStringList& list) const
{
    list.clear();
    if (g_recordHost)
        list = g_recordHost->netAliases(netId);
}

namespace {

QVNetDesign designOf(const QVNetIdentifier& net)
{
    QVNetDesign facts;
    // Fresh zeros are returned on failure instead of facts, since a host may have written part of
    // it before answering false.
    if (!g_recordHost || !g_recordHost->netDesign(net, facts))
        return QVNetDesign();
    return facts;
}

} // namespace

int QVApplication::getNetState(const QVNetIdentifier& net) const
{
    return designOf(net).state;
}

int QVApplication::getNetSignalType(const QVNetIdentifier& net) const
{
    return designOf(net).signalType;
}

// List order decides: states 0, 2, 1 give 2. A net unknown to the host counts as 0 and is passed
// over.
int QVApplication::getNetStateUseConnections(const QVNetIdList& nets) const
{
    for (const QVNetIdentifier& net : nets)
        if (const int state = designOf(net).state)
            return state;
    return 0;
}

int QVApplication::getNetSignalTypeUseConnections(const QVNetIdList& nets) const
{
    for (const QVNetIdentifier& net : nets)
        if (const int type = designOf(net).signalType)
            return type;
    return 0;
}

// Adds word by word after clearing info, so its earlier content does not count: 2 and 3 in word 5
// give 5. A short row adds nothing to the later words, and words past the 21st are ignored.
void QVApplication::getNetControlabilityUseConnections(const QVNetIdList& nets, QVControlabilityInfo& info, bool,
                                                       bool) const
{
    info = QVControlabilityInfo();
    for (const QVNetIdentifier& net : nets) {
        const QVNetDesign facts = designOf(net);
        for (int i = 0; i < facts.controllability.size() && i < 21; ++i)
            info.words[i] += facts.controllability[i];
    }
}

bool QVApplication::netIsBScanUseConnections(const QVNetIdList& nets, bool, void*) const
{
    // An empty list is refused here; the loop alone would call it reached. After that, one net the
    // scan does not reach is enough for false.
    if (!g_recordHost || nets.isEmpty())
        return false;
    for (const QVNetIdentifier& net : nets)
        if (!g_recordHost->netReachedByScan(net))
            return false;
    return true;
}

bool QVApplication::isBoardChainOnly(const QString& boardId) const
{
    return m_script.chainOnlyBoards.contains(boardId);
}

void QVApplication::clearTestFiles()
{
    countOperation("clearTestFiles");
}

// Reads the fixture before touching the target, so a missing fixture leaves an earlier VDF file in
// place. No fixture gives an empty file. The call is counted even when it fails.
bool QVApplication::writeVdfFile()
{
    countOperation("writeVdfFile");
    if (!m_script.vdfSucceeds)
        return false;
    const QString target = getVdfFileName(true);
    if (target.isEmpty())
        return false;
    QByteArray content;
    if (!m_script.vdfFixture.isEmpty()) {
        const QString source = QDir::isAbsolutePath(m_script.vdfFixture)
                                   ? m_script.vdfFixture
                                   : QDir(getProjectPath()).filePath(m_script.vdfFixture);
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        content = in.readAll();
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    // Whole or not at all: a short write leaves an earlier file as it was.
    return qvp::saveFileWhole(target, content);
}

void QVApplication::setSpeedupPowerGroundAnalysis(bool on)
{
    countOperation("setSpeedupPowerGroundAnalysis");
    m_speedupPowerGround = on;
}

void QVApplication::emitSuccess(bool success)
{
    // Successes and failures are counted apart, under the names with '(true)' and '(false)', so
    // operationCount needs one of these full names and not plain 'emitSuccess'.
    countOperation(success ? "emitSuccess(true)" : "emitSuccess(false)");
    if (g_recordHost)
        g_recordHost->recordMessage(this, !success,
                                    success ? QStringLiteral("Generation succeeded") : QStringLiteral("Generation failed"));
}

int QVApplication::getBoardIndex(const QString& boardId) const
{
    return g_recordHost ? static_cast<int>(g_recordHost->boardIds().indexOf(boardId)) : -1;
}

QString QVApplication::getBoardId(int index) const
{
    return g_recordHost ? g_recordHost->boardIds().value(index) : QString();
}

bool QVApplication::postLoadCheck(const QVProjectVersion&)
{
    countOperation("postLoadCheck");
    return true;
}

void QVApplication::getMinimalSaveVersion(quint64&, int&) const {}

// ---- persistence ---------------------------------------------------------------------------

namespace {

// Attributes that are left out here (vdf, vdfWrite, vora, types, chainOnly) stand at their
// defaults, which is what a script read back by readScript then holds. Changing such a default in
// QVRecordScript would therefore change what saved records mean.
void writeScript(QDomDocument& doc, QDomElement& record, const QVRecordScript& s)
{
    QDomElement state = doc.createElement(QStringLiteral("State"));
    state.setAttribute(QStringLiteral("status"), qvRecordFlagText(s.statusUpToDate));
    state.setAttribute(QStringLiteral("base"), qvRecordFlagText(s.baseUpToDate));
    state.setAttribute(QStringLiteral("contents"), qvRecordFlagText(s.contentsUpToDate));
    state.setAttribute(QStringLiteral("tapcon"), qvRecordFlagText(s.tapConUpToDate));
    record.appendChild(state);

    QDomElement script = doc.createElement(QStringLiteral("Script"));
    script.setAttribute(QStringLiteral("infra"), qvRecordFlagText(s.infraSucceeds));
    script.setAttribute(QStringLiteral("update"), qvRecordFlagText(s.updateSucceeds));
    script.setAttribute(QStringLiteral("generate"), qvRecordFlagText(s.generateSucceeds));
    script.setAttribute(QStringLiteral("contents"), qvRecordFlagText(s.contentsSucceeds));
    script.setAttribute(QStringLiteral("tapcon"), qvRecordFlagText(s.tapConSucceeds));
    if (!s.vdfFixture.isEmpty())
        script.setAttribute(QStringLiteral("vdf"), s.vdfFixture);
    if (!s.vdfSucceeds)
        script.setAttribute(QStringLiteral("vdfWrite"), qvRecordFlagText(false));
    record.appendChild(script);

    QDomElement options = doc.createElement(QStringLiteral("Options"));
    options.setAttribute(QStringLiteral("project"), qvRecordFlagText(s.projectApplication));
    options.setAttribute(QStringLiteral("bsd"), qvRecordFlagText(s.bsd));
    options.setAttribute(QStringLiteral("infraBsd"), qvRecordFlagText(s.infraBsd));
    options.setAttribute(QStringLiteral("parallelIO"), qvRecordFlagText(s.parallelIO));
    options.setAttribute(QStringLiteral("flyingProbe"), qvRecordFlagText(s.flyingProbe));
    if (s.vora)
        options.setAttribute(QStringLiteral("vora"), qvRecordFlagText(true));
    options.setAttribute(QStringLiteral("generation"), qvRecordFlagText(s.generation));
    options.setAttribute(QStringLiteral("infraGeneration"), qvRecordFlagText(s.infraGeneration));
    options.setAttribute(QStringLiteral("execution"), qvRecordFlagText(s.execution));
    options.setAttribute(QStringLiteral("infraExecution"), qvRecordFlagText(s.infraExecution));
    options.setAttribute(QStringLiteral("strictDefault"), qvRecordFlagText(s.strictModeDefault));
    if (s.typeBits)
        options.setAttribute(QStringLiteral("types"), QStringLiteral("0x") + QString::number(s.typeBits, 16));
    if (!s.chainOnlyBoards.isEmpty())
        options.setAttribute(QStringLiteral("chainOnly"), s.chainOnlyBoards.join(QLatin1Char(';')));
    record.appendChild(options);
}

// Each flag falls back to what s already holds, so s has to come in with its defaults; a missing
// element or attribute keeps them. A word that is no flag does so too, and only leaves a note for
// qvTakeRecordFlagFault.
void readScript(const QDomElement& record, QVRecordScript& s)
{
    const QDomElement state = record.firstChildElement(QStringLiteral("State"));
    if (!state.isNull()) {
        s.statusUpToDate = qvRecordFlag(state, QStringLiteral("status"), s.statusUpToDate);
        s.baseUpToDate = qvRecordFlag(state, QStringLiteral("base"), s.baseUpToDate);
        s.contentsUpToDate = qvRecordFlag(state, QStringLiteral("contents"), s.contentsUpToDate);
        s.tapConUpToDate = qvRecordFlag(state, QStringLiteral("tapcon"), s.tapConUpToDate);
    }
    const QDomElement script = record.firstChildElement(QStringLiteral("Script"));
    if (!script.isNull()) {
        s.infraSucceeds = qvRecordFlag(script, QStringLiteral("infra"), s.infraSucceeds);
        s.updateSucceeds = qvRecordFlag(script, QStringLiteral("update"), s.updateSucceeds);
        s.generateSucceeds = qvRecordFlag(script, QStringLiteral("generate"), s.generateSucceeds);
        s.contentsSucceeds = qvRecordFlag(script, QStringLiteral("contents"), s.contentsSucceeds);
        s.tapConSucceeds = qvRecordFlag(script, QStringLiteral("tapcon"), s.tapConSucceeds);
        s.vdfFixture = script.attribute(QStringLiteral("vdf"));
        s.vdfSucceeds = qvRecordFlag(script, QStringLiteral("vdfWrite"), s.vdfSucceeds);
    }
    const QDomElement options = record.firstChildElement(QStringLiteral("Options"));
    if (!options.isNull()) {
        s.projectApplication = qvRecordFlag(options, QStringLiteral("project"), s.projectApplication);
        s.bsd = qvRecordFlag(options, QStringLiteral("bsd"), s.bsd);
        s.infraBsd = qvRecordFlag(options, QStringLiteral("infraBsd"), s.infraBsd);
        s.parallelIO = qvRecordFlag(options, QStringLiteral("parallelIO"), s.parallelIO);
        s.flyingProbe = qvRecordFlag(options, QStringLiteral("flyingProbe"), s.flyingProbe);
        s.vora = qvRecordFlag(options, QStringLiteral("vora"), s.vora);
        s.generation = qvRecordFlag(options, QStringLiteral("generation"), s.generation);
        s.infraGeneration = qvRecordFlag(options, QStringLiteral("infraGeneration"), s.infraGeneration);
        s.execution = qvRecordFlag(options, QStringLiteral("execution"), s.execution);
        s.infraExecution = qvRecordFlag(options, QStringLiteral("infraExecution"), s.infraExecution);
        s.strictModeDefault = qvRecordFlag(options, QStringLiteral("strictDefault"), s.strictModeDefault);
        bool ok = false;
        // Base 0 lets the prefix choose, so the '0x6' that writeScript makes is read as 6. An
        // absent or unreadable text fails and keeps the old bits.
        const unsigned bits = options.attribute(QStringLiteral("types")).toUInt(&ok, 0);
        if (ok)
            s.typeBits = bits;
        if (options.hasAttribute(QStringLiteral("chainOnly")))
            s.chainOnlyBoards = options.attribute(QStringLiteral("chainOnly")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
}

} // namespace

// Builds the whole Record element before hanging it into the caller's. loadApplication reads the
// first Record it finds, so element should hold none yet.
bool QVApplication::saveApplication(QDomElement& element, const QVProjectVersion&)
{
    if (element.isNull())
        return false;
    QDomDocument doc = element.ownerDocument();
    QDomElement record = doc.createElement(kRecord);
    record.setAttribute(QStringLiteral("class"), getClassName());
    record.setAttribute(QStringLiteral("id"), m_applicationId);
    record.setAttribute(QStringLiteral("cfg"), m_testConfigId);
    record.setAttribute(QStringLiteral("strict"), qvRecordFlagText(m_strictMode));
    writeScript(doc, record, m_script);

    QDomElement params = doc.createElement(QStringLiteral("ExecParams"));
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it) {
        QDomElement p = doc.createElement(QStringLiteral("P"));
        p.setAttribute(QStringLiteral("k"), it.key());
        p.setAttribute(QStringLiteral("v"), it.value());
        params.appendChild(p);
    }
    record.appendChild(params);

    for (auto it = m_fileNames.cbegin(); it != m_fileNames.cend(); ++it) {
        QDomElement e = doc.createElement(QStringLiteral("FileName"));
        e.setAttribute(QStringLiteral("kind"), it.key());
        e.setAttribute(QStringLiteral("name"), it.value());
        record.appendChild(e);
    }
    for (const QVApplicationFile& f : m_senthikFiles) {
        QDomElement e = doc.createElement(QStringLiteral("SenthikFile"));
        e.setAttribute(QStringLiteral("name"), f.getName());
        e.setAttribute(QStringLiteral("file"), f.getFileName(false));
        record.appendChild(e);
    }
    saveContent(record);
    element.appendChild(record);
    return true;
}

// Reads into locals first and changes the base's members only after all checks have passed, so a
// false result leaves them as they were. A Record without a class attribute is accepted by each
// record class.
bool QVApplication::loadApplication(const QDomElement& element, const QVProjectVersion&)
{
    const QDomElement record = element.firstChildElement(kRecord);
    if (record.isNull())
        return false;
    const QString cls = record.attribute(QStringLiteral("class"));
    if (!cls.isEmpty() && cls != getClassName())
        return false;

    QVRecordScript script;
    readScript(record, script);
    QMap<QString, QString> params;
    const QDomElement pe = record.firstChildElement(QStringLiteral("ExecParams"));
    for (QDomElement p = pe.firstChildElement(QStringLiteral("P")); !p.isNull();
         p = p.nextSiblingElement(QStringLiteral("P"))) {
        const QString key = p.attribute(QStringLiteral("k"));
        if (!key.isEmpty())
            params.insert(key, p.attribute(QStringLiteral("v")));
    }
    QMap<QString, QString> fileNames;
    for (QDomElement f = record.firstChildElement(QStringLiteral("FileName")); !f.isNull();
         f = f.nextSiblingElement(QStringLiteral("FileName"))) {
        const QString kind = f.attribute(QStringLiteral("kind"));
        if (!kind.isEmpty())
            fileNames.insert(kind, f.attribute(QStringLiteral("name")));
    }
    // This is the last check before the base changes anything: an override of loadContent still
    // sees the old id, script and parameters, and must not rely on the new ones.
    if (!loadContent(record))
        return false;

    // Must come before setSenthikFileList below, which builds the files' folder from the id.
    if (record.hasAttribute(QStringLiteral("id")))
        m_applicationId = record.attribute(QStringLiteral("id"));
    if (record.hasAttribute(QStringLiteral("cfg")))
        m_testConfigId = record.attribute(QStringLiteral("cfg"));
    // Without a strict attribute the record takes the default just read from its own Options, not
    // that of the old script.
    m_strictMode = qvRecordFlag(record, QStringLiteral("strict"), script.strictModeDefault);
    m_script = script;
    m_params = params;
    m_fileNames = fileNames;
    QVApplicationFileList files;
    for (QDomElement f = record.firstChildElement(QStringLiteral("SenthikFile")); !f.isNull();
         f = f.nextSiblingElement(QStringLiteral("SenthikFile")))
        files.append(QVApplicationFile(f.attribute(QStringLiteral("name")), f.attribute(QStringLiteral("file")),
                                       QString()));
    setSenthikFileList(files);
    return true;
}

void QVApplication::saveContent(QDomElement&) const {}

bool QVApplication::loadContent(const QDomElement&)
{
    return true;
}

// Made anew on each call, so it follows changes in the host's boards; without a host it becomes
// empty.
void QVApplication::checkAndFillChainList()
{
    countOperation("checkAndFillChainList");
    QStringList boards;
    getBoardIdList(boards);
    m_chainList = boards;
}

// Works from m_chainList, so checkAndFillChainList has to run first. Three chains give 'TAP 1' to
// 'TAP 3'. Without force a list already there stays, even if the number of chains has changed.
void QVApplication::checkAndFillTesterTapList(bool force)
{
    countOperation("checkAndFillTesterTapList");
    if (!m_testerTapList.isEmpty() && !force)
        return;
    m_testerTapList.clear();
    for (int i = 1; i <= m_chainList.size(); ++i)
        m_testerTapList.append(QStringLiteral("TAP %1").arg(i));
}
