// Writing a text file whole: every failure counts, the open, any write and the close.
#ifndef FOLVANE_FILEWRITING_H
#define FOLVANE_FILEWRITING_H

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

class TextFileWriter
{
public:
    // Creates or truncates the file. A file without its owner's write permission is not
    // overwritten (recognised by its permission bits, whoever runs the program).
    bool open(const QString &fileName);
    // Buffers the bytes; a failed write is remembered and reported by close().
    void write(const QByteArray &bytes);
    void write(const char *bytes) { write(QByteArray(bytes)); }
    // Writes what is buffered and closes; false when anything failed since open().
    bool close();

private:
    void flushBuffer();

    QFile m_file;
    QByteArray m_buffer;
    bool m_ok = false;
};

#endif // FOLVANE_FILEWRITING_H
