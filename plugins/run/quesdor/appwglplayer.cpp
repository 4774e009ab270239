/*
 * Keeps the WGL player's record: it turns the stored file path into the form a caller asks for and
 * carries the path and the extra number to and from the project XML. The path stays as stored, and
 * absolute forms are worked out on each call from the project folder. Saving and loading both run
 * the base class first, stop if it fails, and take their XML names from one helper, so a version
 * reads the same names it writes.
 */
#include "appwglplayer.h"

#include <runnerpaths.h>

#include <qvframework/qvhelpers.h>

#include <QDir>
#include <QDomDocument>
#include <QDomElement>

namespace {

struct XmlNames {
    QString parameters, wglFile, extra;
};

XmlNames xmlNames(const QVProjectVersion& version)
{
    if (projectUsesShortNames(version))
        return {QStringLiteral("P"), QStringLiteral("j"), QStringLiteral("e")};
    return {QStringLiteral("parameters"), QStringLiteral("WglFile"), QStringLiteral("Extra")};
}

} // namespace

AppWGLPlayer::AppWGLPlayer() = default;

AppWGLPlayer::AppWGLPlayer(const QString& testConfigId, const QViApplication* source)
    : QVApplication(testConfigId, source)
{
    // A null source or another kind of application fails the cast; the file then stays empty and
    // the extra 0.
    if (const auto* other = dynamic_cast<const AppWGLPlayer*>(source)) {
        wglFile = other->wglFile;
        extra = other->extra;
    }
}

QString AppWGLPlayer::getWglFileName(int mode) const
{
    return storedPathForm(wglFile, mode, getProjectPath());
}

QString AppWGLPlayer::getWglDirPath(bool absolute) const
{
    if (wglFile.isEmpty())
        return QString();
    const bool isAbsolute = isAbsoluteStoredPath(wglFile);
    if (!absolute && !isAbsolute)
        return getProjectPath();
    // With project /p and stored pat/a.wgl this gives /p/pat/a.wgl, whose folder is /p/pat;
    // cleanPath folds .. parts before the folder is taken.
    const QString full = isAbsolute ? storedPathSlashes(wglFile)
                                    : storedPathSlashes(getProjectPath()) + QLatin1Char('/') + storedPathSlashes(wglFile);
    return QDir::toNativeSeparators(storedPathFolder(QDir::cleanPath(full)));
}

bool AppWGLPlayer::saveApplication(QDomElement& element, const QVProjectVersion& version)
{
    if (!QVApplication::saveApplication(element, version))
        return false;
    const XmlNames n = xmlNames(version);
    QDomElement parameters = element.ownerDocument().createElement(n.parameters);
    if (!wglFile.isEmpty()) {
        const QString absolute = getWglFileName(AbsolutePath);
        if (isSaveAsFromArchiverNew())
            parameters.setAttribute(n.wglFile, convertFileNameAtArchiveToRelativeProjectPath(absolute));
        else if (isSaveAsFromArchiverOld())
            parameters.setAttribute(n.wglFile, absolute);
        else
            parameters.setAttribute(n.wglFile, wglFile);
    }
    // Zero is left out because loading gives 0 for a missing attribute: toInt fails on the empty
    // text.
    if (extra != 0)
        parameters.setAttribute(n.extra, QString::number(extra));
    element.appendChild(parameters);
    return true;
}

bool AppWGLPlayer::loadApplication(const QDomElement& element, const QVProjectVersion& version)
{
    if (!QVApplication::loadApplication(element, version))
        return false;
    const XmlNames n = xmlNames(version);
    const QDomElement parameters = element.firstChildElement(n.parameters);
    // Without the element both members keep the values they had before the load.
    if (!parameters.isNull()) {
        const QString stored = parameters.attribute(n.wglFile);
        wglFile = isLoadFromArchiverOld() ? convertFileNameAtLoadToAbsolutePathOldStyle(stored) : stored;
        bool ok = false;
        const int value = parameters.attribute(n.extra).toInt(&ok);
        extra = ok ? value : 0;
    }
    const bool result = createFileStructure();
    if (!result)
        emitError(tr("Loading application '%1' not successful", "%1 = Name of the application").arg(getApplicationId()));
    return result;
}
