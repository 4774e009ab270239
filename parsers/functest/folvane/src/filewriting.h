// Writing a text file whole: every failure counts, the open, any write and the close. The text goes
// into a temporary beside the file, which takes the file's name only when close() succeeds: a save
// that fails or is stopped leaves an earlier file as it was.
#ifndef FOLVANE_FILEWRITING_H
#define FOLVANE_FILEWRITING_H

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <qvplatform/writefile.h>

#include <memory>

class TextFileWriter
{
public:
    // Makes the temporary beside the file. A file without its owner's write permission, or one that
    // is not a regular file, is not replaced (recognised by its permission bits, whoever runs the
    // program).
    bool open(const QString &fileName);
    // Writes the bytes to the temporary; a failed write is remembered and reported by close().
    void write(const QByteArray &bytes);
    void write(const char *bytes) { write(QByteArray(bytes)); }
    // Writes what is buffered and puts the file in place; false when anything failed since open().
    bool close();

private:
    std::unique_ptr<qvp::StreamBeside> m_file;
    bool m_ok = false;
};

#endif // FOLVANE_FILEWRITING_H
