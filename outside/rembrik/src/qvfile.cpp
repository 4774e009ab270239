#include "rembrik/qvfile.h"

#include <QDir>

namespace {

// Both separators in, '/' out, "." and ".." resolved, no trailing separator.
QString normalised(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    n = QDir::cleanPath(n);
    return n;
}

bool relativeInside(const QString& file, const QString& path, QString* rel)
{
    if (file.isEmpty() || path.isEmpty())
        return false;
    const QString f = normalised(file);
    QString p = normalised(path);
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    if (f.size() <= p.size() || !f.startsWith(p))
        return false;
    const QString r = f.mid(p.size());
    // A relative remainder that climbs out again ("../x") is not inside.
    if (r.startsWith(QLatin1String("../")) || r == QLatin1String(".."))
        return false;
    if (rel)
        *rel = r;
    return true;
}

} // namespace

bool QVFile::isFileNameInSpecifiedPath(const QString& file, const QString& path)
{
    return relativeInside(file, path, nullptr);
}

bool QVFile::stripPathFromFileName(const QString& file, const QString& path, QString& out)
{
    QString rel;
    if (!relativeInside(file, path, &rel))
        return false;
    out = rel;
    return true;
}
