/*
 * Each name starts from what the concrete runner's getGenFileName returns for the mode, so the
 * companions follow that runner's own path rule.
 */
#include "runnerrecord.h"

#include "runnerpaths.h"

#include <QDir>

QString QVRunnerApplication::genCompanion(int mode, const char* extension) const
{
    return extractFileNameFromFile(getGenFileName(mode), QString::fromLatin1(extension));
}

QString QVRunnerApplication::genInfraCompanion(int mode, const char* extension) const
{
    return extractInfraFileNameFromFile(getGenFileName(mode), QString::fromLatin1(extension));
}

QString QVRunnerApplication::errorFileInGenFolder(int mode) const
{
    const QString folder = storedPathFolder(getGenFileName(mode));
    const QString name = QStringLiteral("error.err");
    // Joining an empty folder would give "/error.err", a file in the root.
    if (folder.isEmpty())
        return name;
    return QDir::toNativeSeparators(QDir::cleanPath(folder + QLatin1Char('/') + name));
}
