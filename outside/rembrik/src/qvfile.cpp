/*
 * Answers questions about file names from their text and compares two files by content. The folder
 * tests share one route: both names are brought to a common spelling, the folder prefix is
 * matched, and what follows it is the result. An output argument is written only once the answer
 * is known to be true.
 */
#include "rembrik/qvfile.h"

#include <QDir>
#include <QFile>

#include <cstring>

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
    // The closing '/' keeps "/a/b" from matching "/a/bc/x". The root "/" has one already, and a
    // second would match nothing.
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    // A name no longer than the prefix is the folder itself or lies outside it.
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

bool QVFile::convertFileNameRelativeToPath(const QString& file, const QString& path, QString& out)
{
    const QString f = normalised(file);
    const QString p = normalised(path);
    // Absolute means a leading '/', so "C:/x" is refused.
    if (file.isEmpty() || path.isEmpty() || !f.startsWith(QLatin1Char('/')) || !p.startsWith(QLatin1Char('/')))
        return false;
    out = QDir(p).relativeFilePath(f);
    return true;
}

bool QVFile::identicalFiles(const QString& first, const QString& second)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    char bufferA[65536];
    char bufferB[65536];
    for (;;) {
        const qint64 n = a.read(bufferA, sizeof bufferA);
        if (n < 0 || b.read(bufferB, n) != n)
            return false;
        // The first file is at its end, so the second must be too.
        if (n == 0)
            return b.atEnd();
        if (memcmp(bufferA, bufferB, static_cast<size_t>(n)) != 0)
            return false;
    }
}
