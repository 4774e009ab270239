/*
 * Carries one save through open(), the write() calls and close(), with m_ok holding any failure on
 * to the result of close().
 */
#include "filewriting.h"

#include <QtCore/QFileInfo>

#include <cstdio>

bool TextFileWriter::open(const QString &fileName)
{
    m_ok = false;
    m_file.reset();
    if (fileName.isEmpty())
        return false;
    const QFileInfo info(fileName);
    if (info.exists() && info.isFile() && !(info.permissions() & QFileDevice::WriteOwner))
        return false;
    m_file = std::make_unique<qvp::StreamBeside>(QFile::encodeName(fileName).toStdString());
    if (!m_file->get())
        m_file.reset();
    m_ok = m_file != nullptr;
    return m_ok;
}

void TextFileWriter::write(const QByteArray &bytes)
{
    // A short count from fwrite is a failure too, and once m_ok is false later writes are skipped.
    if (m_ok && std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), m_file->get()) !=
                    static_cast<size_t>(bytes.size()))
        m_ok = false;
}

bool TextFileWriter::close()
{
    // There is no stream when open() failed or close() has already run.
    if (!m_file)
        return false;
    m_ok = m_file->commit() && m_ok;
    m_file.reset();
    return m_ok;
}
