#include <qvplatform/savefile.h>

#include <qvplatform/writefile.h>

#include <QFile>

#include <string>
#include <string_view>

namespace qvp {

// The one writer rule of the suite (writeFileWhole): a temporary beside the file, named so that the
// next writer of the file removes one that a killed save left, synced and renamed over the file; a
// link stays a link.
bool saveFileWhole(const QString& file, const QByteArray& data, QString* reason)
{
    std::string why;
    const QByteArray name = QFile::encodeName(file);
    if (writeFileWhole(std::string(name.constData(), std::size_t(name.size())),
                       std::string_view(data.constData(), std::size_t(data.size())), &why))
        return true;
    if (reason)
        *reason = QString::fromLocal8Bit(why.c_str());
    return false;
}

} // namespace qvp
