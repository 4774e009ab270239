/*
 * Keeps the record of one PLD programming application, built from one source as a JEDEC runner
 * with a selectable family or, without QV_YOSTREL_JEDEC, as an SVF runner tied to family 11. Paths
 * are held as the project stores them and turned into other forms on request. The data file
 * follows from the YOSTREL file: cresvan names the reference and its file, resolveDataReference
 * keeps both, and the JRF writers put out that pair, so resolving has to come before writing.
 * Loading therefore restores the paths, creates the file structure and then resolves. The family
 * queries load cresvan for a single call and keep nothing of it afterwards.
 */
#include "yostrelplayer.h"

#include <runnerpaths.h>

#include <cresvan/cresvan.h>
#include <qvframework/qvhelpers.h>
#include <qvplatform/library.h>
#include <rembrik/qvfile.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <memory>

namespace QVBuild {

namespace {

// Element and attribute names of the project document, shared by saving and loading so that both
// agree. The members are filled by position and are all strings, so reordering them without
// reordering both return lists in xmlNames would compile and silently swap attributes.
struct XmlNames {
    QString parameters, yostrelFile, conFile, extra, famId, genFile, famIdString, dataFile;
};
XmlNames xmlNames(const QVProjectVersion& version)
{
    // In the short form both runners write the data file under "s"; only the long form tells them
    // apart, by jedecFile and svfFile.
    if (projectUsesShortNames(version))
        return {QStringLiteral("P"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("e"),
                QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("i"), QStringLiteral("s")};
#ifdef QV_YOSTREL_JEDEC
    const QString data = QStringLiteral("jedecFile");
#else
    const QString data = QStringLiteral("svfFile");
#endif
    return {QStringLiteral("parameters"), QStringLiteral("yostrelFile"), QStringLiteral("conFile"),
            QStringLiteral("Extra"),      QStringLiteral("famId"),       QStringLiteral("genFile"),
            QStringLiteral("famIdString"), data};
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The library's file name as messages give it.
QString cresvanName()
{
    return QString::fromStdString(qvp::libraryFileName("cresvan"));
}

// Loads cresvan, resolves entry and hands it to call, which answers cresvan's result and copies what
// the library gave into Qt values before the library is unloaded. Failures are reported through the
// record: the library or the entry point missing with the load messages, a non-zero result with
// failure.
template <class Entry, class Call>
bool callCresvan(QVRunnerApplication* record, const char* entry, const QString& failure, Call&& call)
{
    qvp::Library library;
    if (!library.load("cresvan")) {
        record->emitError(QVYostrelRecord::tr("Unable to load '%1'").arg(cresvanName()));
        return false;
    }
    // The entry point is looked up by its text while its signature comes from Entry, so nothing
    // checks one against the other: a caller must pass the name and the decltype of the same
    // function.
    const auto function = library.resolveFunction<Entry>(entry);
    if (!function) {
        library.unload();
        record->emitError(QVYostrelRecord::tr("Unable to load '%1': Invalid or incorrect version").arg(cresvanName()));
        return false;
    }
    // The call has to run while library is still in scope, because the lists it receives are
    // cresvan's own memory. Callers fill their results only when it answers 0, so after a failure
    // the list they cleared beforehand stays empty.
    if (call(function) != 0) {
        record->emitError(failure);
        return false;
    }
    return true;
}

// The texts of a null-ended array of names.
QStringList copyNames(const char* const* names)
{
    QStringList list;
    // A null array gives an empty list, the same as an array whose first entry is null.
    for (; names && *names; ++names)
        list.append(QString::fromLatin1(*names));
    return list;
}

// Procedures with the flag bits 1, 2 and 4 of cresvan's flags.
QVPldProgramOptionList copyProcedures(const CresvanProcedure* procedures)
{
    QVPldProgramOptionList list;
    // The list ends at the entry whose name is null, and a null array counts as empty. Flags above
    // the low three bits are dropped: 12 becomes 4, while 4 stays 4.
    for (; procedures && procedures->name; ++procedures)
        list.append({QString::fromLatin1(procedures->name), QString::fromLatin1(procedures->value),
                     procedures->flags & 7});
    return list;
}

} // namespace

QVYostrelRecord::
#ifdef QV_YOSTREL_JEDEC
    AppYOSTRELJedecPlayer()
#else
    AppYOSTRELSvfPlayer()
#endif
    : QVRunnerApplication()
{
}

QVYostrelRecord::
#ifdef QV_YOSTREL_JEDEC
    AppYOSTRELJedecPlayer(const QString& applicationId, const QViApplication* other)
#else
    AppYOSTRELSvfPlayer(const QString& applicationId, const QViApplication* other)
#endif
    : QVRunnerApplication(applicationId, other)
{
    // A null source, or an application of another type, fails the cast; then only what the base
    // class took over is set and the fields here keep their initial values.
    if (const auto* source = dynamic_cast<const QVYostrelRecord*>(other)) {
        genFile = source->genFile;
        yostrelFile = source->yostrelFile;
        dataFile() = source->dataFile();
        famId = source->famId;
#ifdef QV_YOSTREL_JEDEC
        famIdString = source->famIdString;
#endif
        extra = source->extra;
    }
}

// Lets the code common to both runners read and assign the data file without knowing which member
// this build has.
QString& QVYostrelRecord::dataFile()
{
#ifdef QV_YOSTREL_JEDEC
    return jedecFile;
#else
    return svfFile;
#endif
}

const QString& QVYostrelRecord::dataFile() const
{
#ifdef QV_YOSTREL_JEDEC
    return jedecFile;
#else
    return svfFile;
#endif
}

// ---- paths ---------------------------------------------------------------------------------

QString QVYostrelRecord::getFileFolder(const QString& path, bool absolute) const
{
    if (path.isEmpty())
        return QString();
    const bool isAbsolute = isAbsoluteStoredPath(path);
    // With absolute false, a relative path is answered with the project path itself, without the
    // path's own subfolder.
    if (!absolute && !isAbsolute)
        return getProjectPath();
    // A relative path is placed under the project folder and cleaned before its folder is taken:
    // with the project in /p, prog/../x/a.yostrel becomes /p/x/a.yostrel and gives /p/x.
    const QString full =
        isAbsolute ? storedPathSlashes(path) : storedPathSlashes(getProjectPath()) + QLatin1Char('/') + storedPathSlashes(path);
    return native(storedPathFolder(QDir::cleanPath(full)));
}

QString QVYostrelRecord::pathForm(const QString& stored, int mode) const
{
    // The three file name getters below share this, so the mode has one meaning for all of them
    // and each is worked out against the same application path.
    return storedPathForm(stored, mode, getApplicationPath(false));
}

QString QVYostrelRecord::getDataFileName(int mode) const
{
    return pathForm(dataFile(), mode);
}

QString QVYostrelRecord::getYostrelFileName(int mode) const
{
    return pathForm(yostrelFile, mode);
}

QString QVYostrelRecord::getGenFileName(int mode) const
{
    return pathForm(genFile, mode);
}

QString QVYostrelRecord::getXRefFileName(bool full) const
{
    // The name is derived from the YOSTREL file and not stored, so it follows when that file
    // changes.
    return extractFileNameFromFile(getYostrelFileName(full ? AbsolutePath : ShortName), QStringLiteral("xref"));
}

QString QVYostrelRecord::getFilePath() const
{
    // Without a YOSTREL file the record has no folder; a lone separator would name the root folder.
    const QString folder = getApplicationPath(true);
    if (folder.isEmpty())
        return QString();
    // Callers can append a file name directly. The check avoids a doubled separator where the
    // folder already ends in one, as a root folder does.
    return folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator();
}

bool QVYostrelRecord::acceptsApplicationKind(int kind) const
{
    // Accepts a kind when it has no bit outside kApplicationKind, so 0 is accepted as well. The
    // cast keeps the bit operations unsigned.
    return (static_cast<unsigned>(kind) & ~kApplicationKind) == 0;
}

// ---- project document ----------------------------------------------------------------------

bool QVYostrelRecord::saveApplication(QDomElement& element, const QVProjectVersion& version)
{
    // The base class writes its part first; if it fails, the element gets no parameters child.
    if (!QVRunnerApplication::saveApplication(element, version))
        return false;
    const bool shortNames = projectUsesShortNames(version);
    const XmlNames n = xmlNames(version);
    const bool archiveNew = isSaveAsFromArchiverNew();
    const bool archiveOld = isSaveAsFromArchiverOld();
    // Chooses the path to write: relative to the project for the new archiver, absolute for the
    // old one, and the stored text unchanged for an ordinary save. The new archiver's conversion
    // starts from the absolute form, which is why both forms are passed.
    auto stored = [&](const QString& absolute, const QString& raw) {
        if (archiveNew)
            return convertFileNameAtArchiveToRelativeProjectPath(absolute);
        return archiveOld ? absolute : raw;
    };
    QDomElement parameters = element.ownerDocument().createElement(n.parameters);
    // Empty paths are left out; reading a missing attribute gives an empty string again, so
    // nothing is lost.
    if (!yostrelFile.isEmpty())
        parameters.setAttribute(n.yostrelFile, stored(getYostrelFileName(AbsolutePath), yostrelFile));
    if (!genFile.isEmpty())
        parameters.setAttribute(n.genFile, stored(getGenFileName(AbsolutePath), genFile));
    if (!dataFile().isEmpty())
        parameters.setAttribute(n.dataFile, stored(getDataFileName(AbsolutePath), dataFile()));
    // The long form carries this attribute even when no CON file is used. Loading does not read it
    // back but looks for the file itself.
    if (usesConFile() || !shortNames)
        parameters.setAttribute(n.conFile, stored(getConFileName(AbsolutePath), getConFileName(StoredPath)));
    // A JRF file written for one archive is not the project's: never stored.
    const int saved = extra & ~kJrfForArchive;
    // Zero need not be written, since loading takes a missing or unreadable number as 0.
    if (saved != 0)
        parameters.setAttribute(n.extra, QString::number(saved));
    if (!famId.isEmpty() || !shortNames)
        parameters.setAttribute(n.famId, famId);
#ifdef QV_YOSTREL_JEDEC
    if (!famIdString.isEmpty() || !shortNames)
        parameters.setAttribute(n.famIdString, famIdString);
#endif
    element.appendChild(parameters);
    return true;
}

bool QVYostrelRecord::loadApplication(const QDomElement& element, const QVProjectVersion& version)
{
    if (!QVRunnerApplication::loadApplication(element, version))
        return false;
    const XmlNames n = xmlNames(version);
    const bool archiveOld = isLoadFromArchiverOld();
    QString archivedData;
    // Without a parameters element the fields keep their present values, and loading still goes on
    // to the file structure and the data reference.
    const QDomElement parameters = element.firstChildElement(n.parameters);
    if (!parameters.isNull()) {
        if (archiveOld) {
            yostrelFile = convertFileNameAtLoadToAbsolutePathOldStyle(parameters.attribute(n.yostrelFile));
            genFile = convertFileNameAtLoadToAbsolutePathOldStyle(parameters.attribute(n.genFile));
            // The data file is read from the document only for the old archiver, and is held back
            // in a local because resolveDataReference below overwrites the member.
            archivedData = convertFileNameAtLoadRelativeProjectPathToAbsolutePath(
                convertFileNameAtLoadToAbsolutePathOldStyle(parameters.attribute(n.dataFile)));
        } else {
            yostrelFile = parameters.attribute(n.yostrelFile);
            genFile = parameters.attribute(n.genFile);
        }
#ifdef QV_YOSTREL_JEDEC
        famId = parameters.attribute(n.famId);
        // Projects may hold a family text without its data format; it is brought to the present
        // wording here, so the next save writes the new one.
        famIdString = convertFamilyName(parameters.attribute(n.famIdString));
#else
        // The SVF runner has just this family, so the attribute in the document is not consulted.
        famId = QStringLiteral("11");
#endif
        bool ok = false;
        const int value = parameters.attribute(n.extra).toInt(&ok);
        // The archive mark of a stored project is ignored: its JRF file is the real one.
        extra = (ok ? value : 0) & ~kJrfForArchive;
        // Whether a CON file is used is decided by its presence on disk and overrides the bit in
        // the stored number, so a project moved without that file loads with the option off.
        const QString con = getConFileName(AbsolutePath);
        if (!con.isEmpty() && QFileInfo::exists(con))
            extra |= kUseConFile;
        else
            extra &= ~kUseConFile;
    }
    // The result is kept and not returned at once, so the data reference is still resolved and its
    // warning can appear beside the error below.
    const bool result = createFileStructure();
    if (archiveOld && !archivedData.isEmpty()) {
        // Called for referenceName, which updateJrfFile needs to write a pair; its result is
        // ignored because the archived path replaces the data file anyway. Assigning the path
        // before this call would let the resolved one overwrite it, and the JRF file would then
        // get the wrong path.
        resolveDataReference();
        dataFile() = archivedData;
        updateJrfFile();
    } else if (!resolveDataReference()) {
        // An unresolved data file is only a warning: the application still loads, and the result
        // depends on the file structure alone.
        emitWarning(tr("Cannot find relevant data file"));
    }
    if (!result)
        emitError(tr("Loading application '%1' not successful", "%1 = Name of the application").arg(getApplicationId()));
    return result;
}

// ---- JRF file ------------------------------------------------------------------------------

bool QVYostrelRecord::updateJrfFile()
{
    const QString jrf = getJrfFileName(AbsolutePath);
    if (jrf.isEmpty())
        return false;
    QVKeyValueList pairs;
    if (!referenceName.isEmpty() && !getDataFileName(StoredPath).isEmpty())
        pairs.append({referenceName, getDataFileName(StoredPath)});
    return updateKeyValueFile(jrf, pairs, true);
}

bool QVYostrelRecord::writeJrfFile(bool empty)
{
    // With empty set, or with no complete pair, an empty list is passed on. The extra flags go
    // along with the archive bit that marks such a JRF file, the bit saveApplication masks out.
    QVKeyValueList pairs;
    if (!empty && !referenceName.isEmpty() && !getDataFileName(StoredPath).isEmpty())
        pairs.append({referenceName, getDataFileName(StoredPath)});
    return writeJrfForArchive(pairs, extra, kJrfForArchive);
}

bool QVYostrelRecord::writeSaveAsJrfFile()
{
    // The JRF file made for an archive is dealt with first, whichever kind of save follows. Only
    // the new archiver then needs one written, so other saves succeed at this point.
    removeJrfOfArchive(extra, static_cast<int>(kJrfForArchive));
    if (!isSaveAsFromArchiverNew())
        return true;
    const QString jrf = getJrfFileName(AbsolutePath);
    QVKeyValueList pairs;
    // The data path is absolute here, unlike in the other two writers, because the conversion
    // passed below starts from absolute paths.
    if (!referenceName.isEmpty() && !getDataFileName(StoredPath).isEmpty())
        pairs.append({referenceName, getDataFileName(AbsolutePath)});
    return writeSaveAsKeyValueFile(jrf, getYostrelFileName(AbsolutePath), pairs, getProjectPath(), [this](const QString& path) {
        return convertFileNameAtArchiveToRelativeProjectPath(path);
    });
}

// ---- data reference ------------------------------------------------------------------------

bool QVYostrelRecord::getDataReference(const QString& yostrel, const QString& jrf, QString& key, QString& data)
{
    // Emptied first, so that an early return cannot leave the caller with an earlier reference.
    key.clear();
    data.clear();
    if (yostrel.isEmpty())
        return false;
    qvp::Library library;
    if (!library.load("cresvan")) {
        emitError(tr("Unable to load '%1'").arg(cresvanName()));
        return false;
    }
    auto entry = library.resolveFunction<decltype(&Cresvan_GetDataReference)>("Cresvan_GetDataReference");
    if (!entry)
        return false;
    // The caller's buffers, zeroed, read only up to a NUL within their size.
    auto keyBuffer = std::make_unique<char[]>(CRESVAN_TEXT_SIZE);
    auto dataBuffer = std::make_unique<char[]>(CRESVAN_TEXT_SIZE);
    std::memset(keyBuffer.get(), 0, CRESVAN_TEXT_SIZE);
    std::memset(dataBuffer.get(), 0, CRESVAN_TEXT_SIZE);
    char* keyPointer = keyBuffer.get();
    char* dataPointer = dataBuffer.get();
    // The encoded names are temporaries that live until the end of this statement, long enough for
    // the call but not beyond it. The results are read from the buffers and not through the two
    // pointers, so only text written in place is seen.
    const int result =
        entry(QFile::encodeName(yostrel).constData(), QFile::encodeName(jrf).constData(), &keyPointer, &dataPointer);
    // Unloading this early is possible because the texts lie in buffers owned here, unlike the
    // lists of the family queries.
    library.unload();
    if (result != 0)
        return false;
    // A text that filled its buffer without a terminator would make the conversions below read
    // past the end, so it counts as a failure.
    const void* keyEnd = std::memchr(keyBuffer.get(), 0, CRESVAN_TEXT_SIZE);
    const void* dataEnd = std::memchr(dataBuffer.get(), 0, CRESVAN_TEXT_SIZE);
    if (!keyEnd || !dataEnd)
        return false;
    QString file = native(QFile::decodeName(dataBuffer.get()));
    QString inside;
    // A data file below the YOSTREL file's folder is reduced to its path within that folder;
    // resolveDataReference puts the stored folder in front again, which keeps the project movable.
    if (QVFile::stripPathFromFileName(file, getFileFolder(yostrel, true), inside))
        file = native(inside);
    data = file;
    key = QString::fromLatin1(keyBuffer.get());
    return !data.isEmpty();
}

bool QVYostrelRecord::resolveDataReference()
{
    const QString yostrel = getYostrelFileName(AbsolutePath);
#ifdef QV_YOSTREL_JEDEC
    const QString jrf = getJrfFileName(AbsolutePath);
#else
    // The JRF file named after the YOSTREL file, in its folder (never in the current folder).
    const QString jrf = extractFileNameFromFile(yostrel, QStringLiteral("jrf"));
#endif
    QString key, data;
    if (!getDataReference(yostrel, jrf, key, data))
        return false;
    // Set only after a successful lookup, so a failed one leaves the previous reference name and
    // data file in place.
    referenceName = key;
    const QString folder = storedPathFolder(getYostrelFileName(StoredPath));
    // A relative result counts from the YOSTREL file's folder, while stored paths count from the
    // project. With prog/a.yostrel stored, a.svf becomes prog/a.svf and ../x.svf becomes x.svf. An
    // absolute path, or a YOSTREL file without a folder, leaves the result as it is.
    if (!isAbsoluteStoredPath(data) && !folder.isEmpty())
        data = native(QDir::cleanPath(folder + QLatin1Char('/') + storedPathSlashes(data)));
    dataFile() = data;
    return true;
}

// ---- family data ---------------------------------------------------------------------------

#ifdef QV_YOSTREL_JEDEC
bool QVYostrelRecord::getFamilyProgramOptions(QVPldProgramOptionList& options)
{
    options.clear();
    if (famId.isEmpty())
        return false;
    // Held in a local because the lambda uses its raw pointer while cresvan is being called.
    const QByteArray family = famId.toLatin1();
    return callCresvan<decltype(&Cresvan_familyProgramOptions)>(
        this, "Cresvan_familyProgramOptions",
        QObject::tr("Error finding family '%1' program options", "%1 = Name of the PLD family").arg(famId),
        [&](auto entry) {
            const CresvanOption* list = nullptr;
            const int result = entry(family.constData(), &list);
            // The list ends at a null name. Program options bring no flags of their own, so each
            // gets 1 to fit the list type shared with the procedures.
            if (result == 0)
                for (; list && list->name; ++list)
                    options.append({QString::fromLatin1(list->name), QString::fromLatin1(list->value), 1});
            return result;
        });
}

bool QVYostrelRecord::getFamilyActions(QStringList& actions)
{
    actions.clear();
    if (famId.isEmpty())
        return false;
    const QByteArray family = famId.toLatin1();
    return callCresvan<decltype(&Cresvan_familyActions)>(
        this, "Cresvan_familyActions",
        QObject::tr("Error finding family '%1' actions", "%1 = Name of the PLD family").arg(famId), [&](auto entry) {
            const char** list = nullptr;
            const int result = entry(family.constData(), &list);
            if (result == 0)
                actions = copyNames(list);
            return result;
        });
}

bool QVYostrelRecord::getFamilyActionProcedures(const QString& action, QVPldProgramOptionList& procedures)
{
    procedures.clear();
    if (famId.isEmpty())
        return false;
    // Both texts go over as Latin-1, so a character outside that set in the action name would not
    // reach cresvan intact.
    const QByteArray family = famId.toLatin1();
    const QByteArray name = action.toLatin1();
    return callCresvan<decltype(&Cresvan_familyActionProcedures)>(
        this, "Cresvan_familyActionProcedures",
        QObject::tr("Error finding family '%1' action '%2' procedures",
                    "%1 = Name of the PLD family, %2 = Name of the action")
            .arg(famId, action),
        [&](auto entry) {
            const CresvanProcedure* list = nullptr;
            const int result = entry(family.constData(), name.constData(), &list);
            if (result == 0)
                procedures = copyProcedures(list);
            return result;
        });
}
#else
bool QVYostrelRecord::getFam11Actions(QStringList& actions)
{
    actions.clear();
    // The actions are declared in the SVF file, so the question is put with its path and not with
    // a family number. With no data file resolved yet this answers false without a message.
    if (getSvfFileName(StoredPath).isEmpty())
        return false;
    const QByteArray svf = QFile::encodeName(getSvfFileName(AbsolutePath));
    return callCresvan<decltype(&Cresvan_fam11Actions)>(
        this, "Cresvan_fam11Actions", QObject::tr("Error finding family '11' actions"), [&](auto entry) {
            const char** list = nullptr;
            const int result = entry(svf.constData(), &list);
            if (result == 0)
                actions = copyNames(list);
            return result;
        });
}

bool QVYostrelRecord::getFam11ActionProcedures(const QString& action, QVPldProgramOptionList& procedures)
{
    procedures.clear();
    // The same condition as for the actions: the procedures come from the SVF file, so its name
    // must be known first.
    if (getSvfFileName(StoredPath).isEmpty())
        return false;
    const QByteArray svf = QFile::encodeName(getSvfFileName(AbsolutePath));
    const QByteArray name = action.toLatin1();
    return callCresvan<decltype(&Cresvan_fam11ActionProcedures)>(
        this, "Cresvan_fam11ActionProcedures",
        QObject::tr("Error finding family '11' action '%1' procedures", "%1 = Name of the action").arg(action),
        [&](auto entry) {
            const CresvanProcedure* list = nullptr;
            const int result = entry(svf.constData(), name.constData(), &list);
            if (result == 0)
                procedures = copyProcedures(list);
            return result;
        });
}
#endif

#ifdef QV_YOSTREL_JEDEC
QString QVYostrelRecord::convertFamilyName(const QString& name)
{
    static const char* const table[][2] = {
        {"Lattice MACH3/4", "Lattice MACH 3/4 - JEDEC"},
        {"Altera FLASHlogic", "Altera FLASHlogic - JEDEC"},
        {"Altera Flex10K logic - TTF", "Altera Flex10K logic - TTF"},
        {"Lattice ispLSI (ISP Protocol)", "Lattice ispLSI - JEDEC, ISP protocol"},
        {"Lattice ispLSI (JTAG Protocol)", "Lattice ispLSI - JEDEC, JTAG protocol"},
        {"Xilinx XC9500(XL)", "Xilinx XC9500(XL) - JEDEC"},
        {"Xilinx Spartan/4000/5200", "Xilinx Spartan/4000/5200 - RBT/HEX"},
    };
    // Only an exact, case-sensitive match is replaced: "Xilinx XC9500(XL)" becomes "Xilinx
    // XC9500(XL) - JEDEC". A name already in the new form matches no other row and comes back
    // unchanged, so converting twice does no harm; unknown names pass through too.
    for (const auto& row : table)
        if (name == QLatin1String(row[0]))
            return QString::fromLatin1(row[1]);
    return name;
}
#endif

} // namespace QVBuild
