/*
 * Lets QString callers use the path rules of pathrules: the text goes in as a borrowed UTF-16 view
 * and the result is copied into a new QString, while the std::string pair converts through Qt's
 * file-name encoding instead.
 */
#include <qvplatform/qtpaths.h>

#include "pathrules.h"

#include <QByteArray>
#include <QFile>

namespace qvp {
namespace {

// The view borrows the buffer of s, so it must not outlive or span a change to s; its length
// counts UTF-16 units, two for a character outside the BMP.
std::u16string_view view(const QString& s) { return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())}; }

QString fromU16(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

QString normalizePath(const QString& path) { return fromU16(pathrules::normalize(view(path))); }
QString baseName(const QString& path) { return fromU16(pathrules::baseName(view(path))); }
QString stem(const QString& path) { return fromU16(pathrules::stem(view(path))); }
QString extension(const QString& path) { return fromU16(pathrules::extension(view(path))); }
QString folderOf(const QString& path) { return fromU16(pathrules::folder(view(path))); }
QString joinPath(const QString& folder, const QString& path) { return fromU16(pathrules::join(view(folder), view(path))); }
bool isAbsolutePath(const QString& path) { return pathrules::isAbsolute(view(path)); }

QString toQString(const std::string& fileName)
{
    // Bytes invalid in the file-name encoding may be replaced here, so toStdString() need not give
    // back the same name.
    return QFile::decodeName(QByteArray(fileName.data(), static_cast<qsizetype>(fileName.size())));
}

std::string toStdString(const QString& fileName)
{
    // Held in a local so that the pointer and size below come from one live array.
    const QByteArray bytes = QFile::encodeName(fileName);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace qvp
