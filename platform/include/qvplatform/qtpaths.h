// Path helpers on QString, with the rules of paths.h: '\\' and '/' accepted, '/' returned.
// Conversions between QString and file names in the local 8-bit encoding.
#pragma once

#include <QString>

#include <string>

namespace qvp {

QString normalizePath(const QString& path);
QString baseName(const QString& path);
QString stem(const QString& path);
QString extension(const QString& path);
QString folderOf(const QString& path);
QString joinPath(const QString& folder, const QString& path);
bool isAbsolutePath(const QString& path);

// A file name in the local 8-bit encoding to QString and back (QFile::decodeName / encodeName).
QString toQString(const std::string& fileName);
std::string toStdString(const QString& fileName);

} // namespace qvp
