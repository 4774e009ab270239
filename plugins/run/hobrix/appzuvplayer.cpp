/*
 * Turns the stored paths of one runner application into usable file names, reads its references
 * through ZuvProgramFile and moves the record in and out of the project XML. The fields hold paths
 * in their stored form, and the getters resolve them on each call against the project or
 * application folder. readDataFiles fills the reference ids and the data files as parallel lists,
 * and the JRF writers and saveApplication later pair them by index. Loading sets the paths first,
 * then the flags, then the file structure and last the references, because each step uses what the
 * earlier ones stored.
 */
#include "appzuvplayer.h"

#include "zuvprogram.h"

#include <jrffile.h>
#include <runnerpaths.h>

#include <qvframework/qvhelpers.h>
#include <rembrik/qvfile.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>

namespace QVBuild {

namespace {

// Names of the project XML, long and short.
struct XmlNames {
    QString parameters, zuvFile, genFile, conFile, extra, ref, id, inFile, outFile;
};
// Both lists fill XmlNames by position, so the member order and the two lists must change
// together. Loading and saving pick the spelling through the same test on the version, which lets
// a project be read back with the names it was written with.
XmlNames xmlNames(const QVProjectVersion& version)
{
    if (projectUsesShortNames(version))
        return {QStringLiteral("P"), QStringLiteral("a"), QStringLiteral("g"), QStringLiteral("c"), QStringLiteral("e"),
                QStringLiteral("R"), QStringLiteral("i"), QStringLiteral("I"), QStringLiteral("O")};
    return {QStringLiteral("parameters"), QStringLiteral("zuvFile"), QStringLiteral("genFile"),
            QStringLiteral("conFile"),    QStringLiteral("Extra"),   QStringLiteral("ref"),
            QStringLiteral("id"),         QStringLiteral("inFile"),  QStringLiteral("outFile")};
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// folder + "/" + path, cleaned, native separators; path alone when folder is empty.
QString joined(const QString& folder, const QString& path)
{
    if (folder.isEmpty())
        return path;
    return native(QDir::cleanPath(storedPathSlashes(folder) + QLatin1Char('/') + storedPathSlashes(path)));
}

} // namespace

AppZUVPlayer::AppZUVPlayer() : QVRunnerApplication() {}

AppZUVPlayer::AppZUVPlayer(const QString& testConfigId, const QViApplication* other)
    : QVRunnerApplication(testConfigId, other)
{
    // A null source or a record of another class fails the cast and leaves the fields at their
    // defaults. The ids are not copied, so referencePairs and saveApplication skip the copied data
    // files until readDataFiles or a load sets the ids.
    if (const auto* source = dynamic_cast<const AppZUVPlayer*>(other)) {
        zuvFile = source->zuvFile;
        genFile = source->genFile;
        inFiles = source->inFiles;
        outFiles = source->outFiles;
        partNames = source->partNames;
        flags = source->flags;
    }
}

QString AppZUVPlayer::applicationFolder(bool absolute) const
{
    if (absolute) {
        const QString zuv = getZuvFileName(Absolute);
        return zuv.isEmpty() ? QString() : native(storedPathFolder(zuv));
    }
    // For a stored path such as sub/a.zuv the short form is the project folder, while the absolute
    // form above ends in sub. Relative GEN and data paths are resolved against this short form, so
    // they carry the sub folder themselves.
    if (!isAbsoluteStoredPath(zuvFile))
        return getProjectPath();
    return native(storedPathFolder(zuvFile));
}

QString AppZUVPlayer::getZuvFileName(int mode) const
{
    return storedPathForm(zuvFile, mode, getProjectPath());
}

QString AppZUVPlayer::getInFileName(int index, int mode) const
{
    // QStringList::value gives an empty string for an index out of range, so a bad index yields an
    // empty name and no crash.
    return storedPathForm(inFiles.value(index), mode, applicationFolder(false));
}

QString AppZUVPlayer::getOutFileName(int index, int mode) const
{
    return storedPathForm(outFiles.value(index), mode, applicationFolder(false));
}

QString AppZUVPlayer::getIniFileName(int mode) const
{
    return extractFileNameFromFile(getZuvFileName(mode), QStringLiteral("ini"));
}

bool AppZUVPlayer::acceptsApplicationKind(int kind) const
{
    const auto mask = static_cast<unsigned>(kind);
    // A kind is accepted when it has the 0x20000 bit, whatever else is set, or when it has no bit
    // outside kApplicationKind. So 0x20010, 0x8 and 0 pass, while 0x10 is refused.
    return (mask & 0x20000) != 0 || (mask & ~kApplicationKind) == 0;
}

QString AppZUVPlayer::getFilePath() const
{
    // Without a ZUV file the record has no folder; a lone separator would name the root folder.
    const QString folder = applicationFolder(true);
    if (folder.isEmpty())
        return QString();
    // A root folder already ends with the separator, so a second one is not added.
    return folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator();
}

QString AppZUVPlayer::getGenFileName(int mode) const
{
    return storedPathForm(genFile, mode, applicationFolder(false));
}

QString AppZUVPlayer::getXRefFileName(bool full) const
{
    return extractFileNameFromFile(getZuvFileName(full ? Absolute : Short), QStringLiteral("xref"));
}

// ---- ZUV and JRF files ----------------------------------------------------------------------

bool AppZUVPlayer::readDataFiles()
{
    // The reader fills local lists, and the members are assigned only after it has succeeded. That
    // keeps the old record intact when the ZUV file cannot be read.
    QStringList names, inputs, outputs;
    const QString zuv = getZuvFileName(Absolute);
    if (!ZuvProgramFile(zuv, getCmd()).readParts(names, inputs, outputs))
        return false;
    // The JRF file that the writers keep (named after the GEN file); beside the ZUV file when the
    // record has no GEN file yet.
    QString jrf = getJrfFileName(Absolute);
    if (jrf.isEmpty())
        jrf = extractFileNameFromFile(zuv, QStringLiteral("jrf"));
    const QString zuvFolder = storedPathFolder(zuv);
    const QString rawFolder = storedPathFolder(zuvFile);
    auto dataFiles = [&](const QStringList& references) {
        QStringList files;
        for (const QString& reference : references) {
            const QString found = lookupKeyValue(jrf, reference);
            // A null lookup result means there is no entry, and the reference itself then serves
            // as the file name. A value that is empty but not null counts as found.
            QString file = native(found.isNull() ? reference : found);
            QString inside;
            if (QVFile::stripPathFromFileName(file, zuvFolder, inside))
                file = native(inside);
            // A relative name gets the folder of the stored ZUV path in front, because
            // getInFileName resolves it against the short application folder. With zuvFile
            // sub/a.zuv, the reference d.dat becomes d.dat inside sub, relative to the project.
            if (!isAbsoluteStoredPath(file))
                file = joined(rawFolder, file);
            // One file is appended for each reference, found or not, so index i of the result
            // belongs to index i of the ids.
            files.append(file);
        }
        return files;
    };
    const QStringList ins = dataFiles(inputs);
    const QStringList outs = dataFiles(outputs);
    partNames = names;
    inIds = inputs;
    outIds = outputs;
    inFiles = ins;
    outFiles = outs;
    return true;
}

bool AppZUVPlayer::getActionList(const QStringList& devices, QStringList& actions)
{
    QString error;
    if (ZuvProgramFile(getZuvFileName(Absolute), getCmd()).actionList(devices, actions, error))
        return true;
    emitError(error);
    return false;
}

bool AppZUVPlayer::getActionProcedureList(const QString& action, QVPldProgramOptionList& options)
{
    QString error;
    if (ZuvProgramFile(getZuvFileName(Absolute), getCmd()).procedureList(action, options, error))
        return true;
    emitError(error);
    return false;
}

QList<QPair<QString, QString>> AppZUVPlayer::referencePairs() const
{
    QList<QPair<QString, QString>> pairs;
    // The loop runs over the files, and the ids may be the shorter list, as after a copy. getInId
    // then returns an empty string and the pair is left out.
    for (int i = 0; i < inFiles.size(); ++i)
        if (!getInId(i).isEmpty() && !inFiles[i].isEmpty())
            pairs.append({getInId(i), inFiles[i]});
    for (int i = 0; i < outFiles.size(); ++i)
        if (!getOutId(i).isEmpty() && !outFiles[i].isEmpty())
            pairs.append({getOutId(i), outFiles[i]});
    return pairs;
}

bool AppZUVPlayer::updateJrfFile()
{
    const QString jrf = getJrfFileName(Absolute);
    if (jrf.isEmpty())
        return false;
    return updateKeyValueFile(jrf, referencePairs());
}

bool AppZUVPlayer::writeJrfFile(bool empty)
{
    return writeJrfForArchive(empty ? QVKeyValueList() : referencePairs(), flags, static_cast<quint32>(kJrfForArchive));
}

bool AppZUVPlayer::rewriteJrfForSaveAs()
{
    // The removal stands before the early return, so a plain save also drops a JRF file that was
    // written for an archive.
    removeJrfOfArchive(flags, static_cast<quint32>(kJrfForArchive));
    if (!isSaveAsFromArchiverNew())
        return true;
    const QString jrf = getJrfFileName(Absolute);
    QVKeyValueList pairs;
    // Unlike referencePairs, this list takes the absolute paths, since the callback below converts
    // absolute paths into project-relative ones.
    for (int i = 0; i < inFiles.size(); ++i)
        if (!inFiles[i].isEmpty() && !getInId(i).isEmpty())
            pairs.append({getInId(i), getInFileName(i, Absolute)});
    for (int i = 0; i < outFiles.size(); ++i)
        if (!outFiles[i].isEmpty() && !getOutId(i).isEmpty())
            pairs.append({getOutId(i), getOutFileName(i, Absolute)});
    return writeSaveAsKeyValueFile(jrf, getZuvFileName(Absolute), pairs, getProjectPath(), [this](const QString& path) {
        return convertFileNameAtArchiveToRelativeProjectPath(path);
    });
}

// ---- project document -----------------------------------------------------------------------

bool AppZUVPlayer::saveApplication(QDomElement& element, const QVProjectVersion& version)
{
    if (!QVRunnerApplication::saveApplication(element, version))
        return false;
    const XmlNames n = xmlNames(version);
    const bool archiveNew = isSaveAsFromArchiverNew();
    const bool archiveOld = isSaveAsFromArchiverOld();
    // Archive saves store the absolute path ("old") or the path relative to the project ("new").
    auto stored = [&](const QString& absolute, const QString& raw) {
        // The new archive form is tested first and wins if both are set. An ordinary save falls
        // through to the raw path, so what the project holds stays as the user stored it.
        if (archiveNew)
            return convertFileNameAtArchiveToRelativeProjectPath(absolute);
        return archiveOld ? absolute : raw;
    };
    QDomDocument document = element.ownerDocument();
    QDomElement parameters = document.createElement(n.parameters);
    if (!zuvFile.isEmpty())
        parameters.setAttribute(n.zuvFile, stored(getZuvFileName(Absolute), zuvFile));
    if (!genFile.isEmpty())
        parameters.setAttribute(n.genFile, stored(getGenFileName(Absolute), genFile));
    // Projects with long names get this attribute even when the CON file is not used; projects
    // with short names get it only when it is.
    if (usesConFile() || !projectUsesShortNames(version))
        parameters.setAttribute(n.conFile, stored(getConFileName(Absolute), getConFileName(Raw)));
    // A JRF file written for one archive is not the project's: a restored project must not delete
    // its real JRF file at its next archive.
    const quint32 saved = flags & ~kJrfForArchive;
    // The value is written as a decimal number and left out when zero, which loading reads as zero
    // too. Flags of 0x30, for example, lose the archive bit 0x20 and are stored as 16.
    if (saved != 0)
        parameters.setAttribute(n.extra, QString::number(saved));
    for (int i = 0; i < inFiles.size(); ++i) {
        if (getInId(i).isEmpty() || inFiles[i].isEmpty())
            continue;
        QDomElement ref = document.createElement(n.ref);
        ref.setAttribute(n.id, getInId(i));
        ref.setAttribute(n.inFile, stored(getInFileName(i, Absolute), inFiles[i]));
        parameters.appendChild(ref);
    }
    for (int i = 0; i < outFiles.size(); ++i) {
        if (getOutId(i).isEmpty() || outFiles[i].isEmpty())
            continue;
        QDomElement ref = document.createElement(n.ref);
        ref.setAttribute(n.id, getOutId(i));
        // Output files are stored in raw form for every kind of save, and loadApplication likewise
        // takes outFile without conversion.
        ref.setAttribute(n.outFile, outFiles[i]);
        parameters.appendChild(ref);
    }
    element.appendChild(parameters);
    return true;
}

bool AppZUVPlayer::loadApplication(const QDomElement& element, const QVProjectVersion& version)
{
    if (!QVRunnerApplication::loadApplication(element, version))
        return false;
    const XmlNames n = xmlNames(version);
    const bool archiveOld = isLoadFromArchiverOld();
    QStringList pendingInIds, pendingInFiles, pendingOutIds, pendingOutFiles;
    const QDomElement parameters = element.firstChildElement(n.parameters);
    // Without this element the paths and flags keep the values they had before the call.
    if (!parameters.isNull()) {
        if (archiveOld) {
            zuvFile = convertFileNameAtLoadToAbsolutePathOldStyle(parameters.attribute(n.zuvFile));
            genFile = convertFileNameAtLoadToAbsolutePathOldStyle(parameters.attribute(n.genFile));
        } else {
            zuvFile = parameters.attribute(n.zuvFile);
            genFile = parameters.attribute(n.genFile);
        }
        bool ok = false;
        // A missing or malformed number counts as zero. The archive bit is masked off here as
        // well, in case the project was saved with it.
        const quint32 extra = parameters.attribute(n.extra).toUInt(&ok);
        flags = (ok ? extra : 0) & ~kJrfForArchive;
        // The CON flag follows the disk and not the saved bit: it is set when the file exists and
        // cleared otherwise. The paths must be loaded before this, since the record's other file
        // names derive from them.
        const QString con = getConFileName(Absolute);
        if (!con.isEmpty() && QFileInfo::exists(con))
            flags |= kUseConFile;
        else
            flags &= ~kUseConFile;
        // Only an old-style archive takes its references from the XML. For other loads they come
        // from the ZUV and JRF files in readDataFiles.
        if (archiveOld) {
            for (QDomElement ref = parameters.firstChildElement(n.ref); !ref.isNull();
                 ref = ref.nextSiblingElement(n.ref)) {
                const QString id = ref.attribute(n.id);
                const QString in = convertFileNameAtLoadRelativeProjectPathToAbsolutePath(
                    convertFileNameAtLoadToAbsolutePathOldStyle(ref.attribute(n.inFile)));
                const QString out = ref.attribute(n.outFile);
                // An element with both attributes counts as an input, and one with neither is
                // dropped.
                if (!in.isEmpty()) {
                    pendingInIds.append(id);
                    pendingInFiles.append(in);
                } else if (!out.isEmpty()) {
                    pendingOutIds.append(id);
                    pendingOutFiles.append(out);
                }
            }
        }
    }
    // The result is kept and reported at the end, so the references are still read when creating
    // the file structure fails.
    const bool result = createFileStructure();
    if (archiveOld && !pendingInIds.isEmpty()) {
        // This call is here for the part names; its data references are replaced by those of the
        // archive right after. updateJrfFile must come last, because it writes the lists just
        // assigned into the JRF file.
        readDataFiles();
        inIds = pendingInIds;
        inFiles = pendingInFiles;
        outIds = pendingOutIds;
        outFiles = pendingOutFiles;
        updateJrfFile();
    } else if (!readDataFiles()) {
        // Unreadable references only cause a warning; the return value depends on
        // createFileStructure alone.
        emitWarning(tr("Cannot find all relevant data files"));
    }
    if (!result)
        emitError(tr("Loading application '%1' not successful", "%1 = Name of the application").arg(getApplicationId()));
    return result;
}

} // namespace QVBuild
