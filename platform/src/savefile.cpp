#include <qvplatform/savefile.h>

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace qvp {

bool saveFileWhole(const QString& file, const QByteArray& data, QString* reason)
{
    const auto failed = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    // What the name leads to (links followed): replacing a device node or a FIFO with a regular
    // file would break what uses it.
    struct stat info;
    if (::stat(QFile::encodeName(file).constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return failed(QStringLiteral("not a regular file"));
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return failed(QStringLiteral("write-protected"));
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return failed(out.errorString());
    // The write may stay in the buffer; the flush writes it out and tells whether all of it went,
    // which the commit alone does not check. A save left uncommitted removes its temporary file.
    if (out.write(data) != data.size() || !out.flush())
        return failed(out.errorString());
    if (!out.commit())
        return failed(out.errorString());
    return true;
}

} // namespace qvp
