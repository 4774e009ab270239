/*
 * String work on stored paths; only isReadableNonEmptyFile touches the disk. Separators are
 * brought to "/" before a path is searched, split or compared, and storedPathForm turns them
 * native again just for the paths it cleans.
 */
#include "runnerpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString storedPathSlashes(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

bool isAbsoluteStoredPath(const QString& path)
{
    return storedPathSlashes(path).startsWith(QLatin1Char('/'));
}

QString storedPathForm(const QString& stored, int mode, const QString& base)
{
    if (stored.isEmpty())
        return QString();
    switch (mode) {
    case QVStoredPathShort:
        // QFileInfo on Unix takes a backslash as part of the name, hence the conversion first:
        // "\g\a.gen" gives "a.gen".
        return isAbsoluteStoredPath(stored) ? QFileInfo(storedPathSlashes(stored)).fileName() : stored;
    case QVStoredPathAbsolute:
        if (isAbsoluteStoredPath(stored))
            return stored;
        // Without a base folder the path stays relative (never rooted at "/").
        if (base.isEmpty())
            return QDir::toNativeSeparators(QDir::cleanPath(storedPathSlashes(stored)));
        // With base "/p/x", the stored "..\g\a.gen" is joined to "/p/x/../g/a.gen" and cleaned to
        // "/p/g/a.gen".
        return QDir::toNativeSeparators(
            QDir::cleanPath(storedPathSlashes(base) + QLatin1Char('/') + storedPathSlashes(stored)));
    default:
        return stored;
    }
}

QString storedPathFolder(const QString& path)
{
    const QString p = storedPathSlashes(path);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    // For "/a.gen" the slash is at 0 and left(0) would be empty, which means no folder.
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

bool isReadableNonEmptyFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() > 0;
}

QString genFileToName(const QString& gen, const QString& workingFolder)
{
    if (gen.isEmpty())
        return QString();
    const QString folder = QDir::cleanPath(storedPathSlashes(workingFolder));
    const QString byFolder = folder + QLatin1Char('/') + QFileInfo(folder).fileName() + QStringLiteral(".gen");
    // For the folder "/p/isc" the name compared is "/p/isc/isc.gen". An empty folder would make it
    // "/.gen", so it is ruled out first.
    if (!folder.isEmpty() && QDir::cleanPath(storedPathSlashes(gen)) == byFolder)
        return QString();
    return gen;
}
