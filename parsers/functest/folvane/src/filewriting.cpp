#include "filewriting.h"

#include <QtCore/QFileInfo>

namespace {
constexpr qsizetype kFlushSize = 64 * 1024;
}

bool TextFileWriter::open(const QString &fileName)
{
    m_ok = false;
    if (fileName.isEmpty())
        return false;
    const QFileInfo info(fileName);
    if (info.exists() && info.isFile() && !(info.permissions() & QFileDevice::WriteOwner))
        return false;
    m_file.setFileName(fileName);
    m_ok = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    return m_ok;
}

void TextFileWriter::write(const QByteArray &bytes)
{
    if (!m_ok)
        return;
    m_buffer += bytes;
    if (m_buffer.size() >= kFlushSize)
        flushBuffer();
}

void TextFileWriter::flushBuffer()
{
    if (m_ok && !m_buffer.isEmpty() && m_file.write(m_buffer) != m_buffer.size())
        m_ok = false;
    m_buffer.clear();
}

bool TextFileWriter::close()
{
    if (!m_file.isOpen())
        return false;
    flushBuffer();
    if (m_ok && !m_file.flush())
        m_ok = false;
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        m_ok = false;
    return m_ok;
}
