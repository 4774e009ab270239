/*
 * Keeps the record of an application built from a folder of SENTHIK files and a GEN file, and
 * moves it to and from the project XML. Paths are stored as entered and resolved on request;
 * getApplicationFolder(true) is the base from which most of the other file names are formed.
 * Loading restores the paths and flags first, then scanSenthikFiles collects the file and include
 * names, and createSenthikFileList turns them into the list of application files. That order
 * matters, since each step reads what the one before it left in the members.
 */
#include "appflashplayer.h"

#include <runnerpaths.h>
#include <senthikdata.h>

#include <qvframework/qvhelpers.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>

namespace {

// The SENTHIK files of a folder (plain files whose names end in ".senthik" in any letter case),
// sorted by name without regard to case.
QStringList senthikFilesOf(const QString& folder)
{
    // A QDir made from an empty path stands for the current folder, so without this check a record
    // with no folder would list whatever lies where the process runs.
    if (folder.isEmpty())
        return {};
    QDir dir(folder);
    return dir.entryList({QStringLiteral("*.senthik")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

// Names of the project XML, long and short.
struct XmlNames {
    QString parameters, senthikPath, genFile, conFile, extra;
};
// Saving and loading both take their names from here, which keeps them in step. The texts are
// matched to the members by position, so their order must follow the declaration of XmlNames.
XmlNames xmlNames(const QVProjectVersion& version)
{
    if (projectUsesShortNames(version))
        return {QStringLiteral("P"), QStringLiteral("a"), QStringLiteral("g"), QStringLiteral("c"), QStringLiteral("e")};
    return {QStringLiteral("parameters"), QStringLiteral("senthikPath"), QStringLiteral("genFile"),
            QStringLiteral("conFile"), QStringLiteral("Extra")};
}

} // namespace

AppFlashPlayer::AppFlashPlayer() : QVRunnerApplication() {}

AppFlashPlayer::AppFlashPlayer(const QString& testConfigId, const QViApplication* other)
    : QVRunnerApplication(testConfigId, other)
{
    // For a null source or another kind of application the cast gives null, and only what the base
    // class copies is taken over.
    if (const auto* source = dynamic_cast<const AppFlashPlayer*>(other)) {
        genFile = source->genFile;
        senthikPath = source->senthikPath;
        includeFiles = source->includeFiles;
        senthikFiles = source->senthikFiles;
        flags = source->flags;
        // The copied application files lie in this record's folder.
        setSenthikFileList(getSenthikFileList());
    }
}

// Unresolved, this gives the stored folder, or the project path when none is stored. Resolved, a
// stored folder wins, then the folder of the GEN file; with neither the result is empty, not the
// project path. For project /p, no stored folder and the GEN file sub/a.gen, it gives /p/sub.
QString AppFlashPlayer::getApplicationFolder(bool resolve) const
{
    if (!resolve)
        return senthikPath.isEmpty() ? getProjectPath() : senthikPath;
    // A relative folder lies in the project, as a relative GEN file does (not in the host's
    // current folder).
    if (!senthikPath.isEmpty() && !isAbsoluteStoredPath(senthikPath))
        return QDir::toNativeSeparators(
            QDir::cleanPath(storedPathSlashes(getProjectPath()) + QLatin1Char('/') + storedPathSlashes(senthikPath)));
    if (!senthikPath.isEmpty() || genFile.isEmpty())
        return senthikPath;
    const QString gen = storedPathSlashes(genFile);
    // A bare file name has no slash, so lastIndexOf gives -1, and left(-1) would return the whole
    // name as the folder. Clamped to 0, the folder is empty and the project path is used below.
    const QString folder = gen.left(std::max<qsizetype>(gen.lastIndexOf(QLatin1Char('/')), 0));
    // For "/a.gen" the part before the slash is empty, so the root has to be put back by hand.
    if (isAbsoluteStoredPath(gen))
        return QDir::toNativeSeparators(folder.isEmpty() ? QStringLiteral("/") : folder);
    return QDir::toNativeSeparators(QDir::cleanPath(storedPathSlashes(getProjectPath()) + QLatin1Char('/') + folder));
}

QString AppFlashPlayer::senthikFileAt(int index, int mode) const
{
    // value() gives an empty string for an index outside the list, so a bad index does not read
    // past its end.
    return storedPathForm(senthikFiles.value(index), mode, getApplicationFolder(true));
}

QString AppFlashPlayer::includeFileAt(int index, int mode) const
{
    return storedPathForm(includeFiles.value(index), mode, getApplicationFolder(true));
}

// Gives the image file of the execution parameter, a relative name being taken from the
// application folder. An empty result means that no usable name is set; a file that does not exist
// is still returned, so callers cannot take the result as proof that it is there.
QString AppFlashPlayer::getImageLoadFileName() const
{
    QString path = execParamValue(QStringLiteral("ImageLoadFileName"));
    if (path.isEmpty())
        return QString();
    if (!isAbsoluteStoredPath(path))
        path = getApplicationFolder(true) + QDir::separator() + path;
    // A folder (or a name whose file-name part is missing) is no image file.
    if (storedPathSlashes(path).endsWith(QLatin1Char('/')) || QFileInfo(path).isDir())
        return QString();
    return path;
}

bool AppFlashPlayer::acceptsApplicationKind(int kind) const
{
    // Accepts a kind when it has no bits outside kApplicationKind. With a mask of 6, kind 2 leaves
    // 0 and is accepted, while kind 10 leaves 8 and is refused. Kind 0 is accepted whatever the
    // mask.
    return (static_cast<unsigned>(kind) & ~kApplicationKind) == 0;
}

QString AppFlashPlayer::getFilePath() const
{
    // Without a folder the record has no files; a lone separator would name the root folder.
    const QString folder = getApplicationFolder(true);
    return folder.isEmpty() ? QString() : folder + QDir::separator();
}

QString AppFlashPlayer::getGenFileName(int mode) const
{
    // A relative SENTHIK folder lies in the project: the GEN file in it is named from there, so that
    // its absolute form is the file itself whatever folder the job runs in.
    return storedPathForm(genFile, mode, senthikPath.isEmpty() ? getApplicationFolder(false) : getApplicationFolder(true));
}

QString AppFlashPlayer::getInfraCnnFileName(bool full) const
{
    return extractInfraFileNameFromFile(getGenFileName(full), QStringLiteral("cnn"));
}

// Names a file after the folder it lies in: for /p/flash and the suffix ".err" it gives flash.err,
// or /p/flash/flash.err when full. Without a folder there is nothing to name it after, so the
// result is empty.
QString AppFlashPlayer::folderNamedFile(const QString& suffix, bool full) const
{
    const QString folder = QDir::cleanPath(storedPathSlashes(getApplicationFolder(true)));
    if (getApplicationFolder(true).isEmpty())
        return QString();
    const QString name = folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1) + suffix;
    return QDir::toNativeSeparators(full ? folder + QLatin1Char('/') + name : name);
}

QString AppFlashPlayer::getErrFileName(bool full) const
{
    return folderNamedFile(QStringLiteral(".err"), full);
}

QString AppFlashPlayer::getXRefFileName(bool full) const
{
    return folderNamedFile(QStringLiteral(".xref"), full);
}

QString AppFlashPlayer::getExecErrFileName(bool full) const
{
    // This name is fixed and does not follow the folder's. Without a folder getFilePath is empty,
    // and even the full form is just the bare name.
    const QString name = QStringLiteral("error.err");
    return full ? QDir::toNativeSeparators(getFilePath() + name) : name;
}

void AppFlashPlayer::scanSenthikFiles()
{
    // Include names of an earlier scan would be resolved in the new folder: start afresh.
    includeFiles.clear();
    senthikFiles = senthikFilesOf(getApplicationFolder(true));
    for (int i = 0; i < senthikFiles.size(); ++i) {
        SenthikData data;
        data.parse(senthikFileAt(i, Absolute), SenthikParseData, false, false);
        for (SenthikIncludeFile* include = data.includeFiles->first(); include; include = data.includeFiles->next()) {
            const QString name = QString::fromLocal8Bit(include->includeName);
            // Names are kept once, in the order in which they are first met: files including x, y
            // and then y, z give x, y, z. The comparison is case sensitive.
            if (!includeFiles.contains(name))
                includeFiles.append(name);
        }
    }
}

// Makes one entry per name in senthikFiles, in the same order, so scanSenthikFiles has to run
// first. A file that does not parse still gets its entry, with type 0, no range and a name taken
// from its file name.
void AppFlashPlayer::createSenthikFileList()
{
    QVApplicationFileList files;
    for (int i = 0; i < senthikFiles.size(); ++i) {
        const QString file = senthikFileAt(i, Short);
        QString name, range, classText;
        QStringList description;
        int type = 0;
        SenthikData data;
        // A file with syntax errors does not parse, even when the reader read it to its end.
        const bool parsed = data.parse(senthikFileAt(i, Absolute), SenthikParseData, false, false) == 0 &&
                            data.syntaxErrors.isEmpty();
        if (parsed && data.operation) {
            const SenthikOperation& op = *data.operation;
            name = QString::fromLocal8Bit(op.name);
            QStringList items;
            if (op.ranges)
                for (SenthikRange* r = op.ranges->first(); r; r = op.ranges->next())
                    items.append(QString::fromLocal8Bit(r->text));
            // Several ranges become one text: "1-4" and "7" give "1-4,7".
            range = items.join(QLatin1Char(','));
            type = QVApplicationFile::getApplicationType(QString::fromLocal8Bit(op.className));
            if (op.description && *op.description)
                description.append(QString::fromLocal8Bit(op.description));
        }
        if (name.isEmpty()) {
            // The name ends at the first dot, not the last: boot.v2.senthik becomes boot.
            const QString fileName = QFileInfo(storedPathSlashes(file)).fileName();
            name = fileName.left(fileName.indexOf(QLatin1Char('.')) < 0 ? fileName.size()
                                                                        : fileName.indexOf(QLatin1Char('.')));
        }
        // The cross-reference and error file names come from the folder, so all entries of a
        // record share them.
        files.append(QVApplicationFile(getFilePath(), file, getXRefFileName(false), getErrFileName(false), type, name,
                                       range, description));
    }
    setSenthikFileList(files);
}

// A plain save writes the paths as stored. The new archive form writes the GEN and CON files
// relative to the project, the old one writes them as absolute paths. If the base class fails, no
// parameters element is added.
bool AppFlashPlayer::saveApplication(QDomElement& element, const QVProjectVersion& version)
{
    if (!QVRunnerApplication::saveApplication(element, version))
        return false;
    const XmlNames n = xmlNames(version);
    const bool archiveNew = isSaveAsFromArchiverNew();
    const bool archiveOld = isSaveAsFromArchiverOld();
    QDomElement parameters = element.ownerDocument().createElement(n.parameters);
    // The new archive form leaves the folder out; with no stored folder,
    // getApplicationFolder(true) works it out from the GEN file's path instead.
    if (!senthikPath.isEmpty() && !archiveNew)
        parameters.setAttribute(n.senthikPath, senthikPath);
    if (!genFile.isEmpty()) {
        if (archiveNew)
            parameters.setAttribute(n.genFile, convertFileNameAtArchiveToRelativeProjectPath(getGenFileName(Absolute)));
        else if (archiveOld)
            parameters.setAttribute(n.genFile, getGenFileName(Absolute));
        else
            parameters.setAttribute(n.genFile, genFile);
    }
    // With long names the CON file attribute is always written; with short names only when the
    // file is in use.
    if (usesConFile() || !projectUsesShortNames(version)) {
        if (archiveNew)
            parameters.setAttribute(n.conFile, convertFileNameAtArchiveToRelativeProjectPath(getConFileName(Absolute)));
        else if (archiveOld)
            parameters.setAttribute(n.conFile, getConFileName(Absolute));
        else
            parameters.setAttribute(n.conFile, getConFileName(Raw));
    }
    // Zero is left out, which loses nothing: on loading, a missing attribute fails the number
    // conversion and gives 0 again.
    if (flags != 0)
        parameters.setAttribute(n.extra, QString::number(flags));
    element.appendChild(parameters);
    return true;
}

bool AppFlashPlayer::loadApplication(const QDomElement& element, const QVProjectVersion& version)
{
    if (!QVRunnerApplication::loadApplication(element, version))
        return false;
    const XmlNames n = xmlNames(version);
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement parameters = node.toElement();
        // Text and comment nodes turn into null elements and are passed over, as are elements of
        // other names. Only the first match is read; the loop ends there.
        if (parameters.isNull() || parameters.tagName() != n.parameters)
            continue;
        if (isLoadFromArchiverOld()) {
            genFile = convertFileNameAtLoadToAbsolutePathOldStyle(parameters.attribute(n.genFile));
            // The old archive form names the GEN file by an absolute path, so a cleared folder
            // makes the application folder follow that file.
            senthikPath.clear();
        } else {
            genFile = parameters.attribute(n.genFile);
            senthikPath = parameters.attribute(n.senthikPath);
        }
        bool ok = false;
        const quint32 extra = parameters.attribute(n.extra).toUInt(&ok);
        flags = ok ? extra : 0;
        // The file on disk decides about kUseConFile, not the saved bit: a project saved with the
        // flag set loads without it when the CON file is gone, and the reverse. The other flags
        // stay as saved.
        const QString con = getConFileName(Absolute);
        if (!con.isEmpty() && QFileInfo::exists(con))
            flags |= kUseConFile;
        else
            flags &= ~kUseConFile;
        break;
    }
    const bool result = createFileStructure();
    if (result) {
        // The scan fills senthikFiles, from which the next call builds its entries; swapped, the
        // list would be made from the names held before this load. When the file structure cannot
        // be created, neither runs and the caller gets false along with the reported error.
        scanSenthikFiles();
        createSenthikFileList();
    } else {
        emitError(QCoreApplication::translate("AppFlashPlayer", "Loading application '%1' not successful",
                                              "%1 = Name of application")
                      .arg(getApplicationId()));
    }
    return result;
}
