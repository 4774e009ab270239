/*
 * Unifies separators first, then simplifies the path textually.
 */
#include "normalizepath.h"

#include <QtCore/QDir>

QString normalizePath(const QString &path)
{
    QString unified = path;
    // Outside Windows, cleanPath treats a backslash as an ordinary character.
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(unified);
}
