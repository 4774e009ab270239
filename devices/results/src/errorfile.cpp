#include "korvid/errorfile.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace korvid {

ErrorFile::~ErrorFile()
{
    if (stream_)
        std::fclose(stream_);
}

ErrorFileStatus ErrorFile::fail(ErrorFileStatus status)
{
    lastError_ = errno ? errno : EIO;
    return status;
}

ErrorFileStatus ErrorFile::create(const std::string& name)
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    name_ = name;
    errno = 0;
    stream_ = std::fopen(name.c_str(), "w+b");
    if (!stream_)
        return fail(ErrorFileStatus::OpenFailed);
    return ErrorFileStatus::Ok;
}

ErrorFileStatus ErrorFile::write(std::string_view text)
{
    if (!stream_)
        return ErrorFileStatus::NotOpen;
    errno = 0;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream_) != text.size())
        return fail(ErrorFileStatus::WriteFailed);
    return ErrorFileStatus::Ok;
}

ErrorFileStatus ErrorFile::writeLine(std::string_view text)
{
    ErrorFileStatus status = write(text);
    if (status != ErrorFileStatus::Ok)
        return status;
    return write("\n");
}

ErrorFileStatus ErrorFile::writeFormat(const char* format, ...)
{
    if (!stream_)
        return ErrorFileStatus::NotOpen;
    errno = 0;
    va_list args;
    va_start(args, format);
    int written = std::vfprintf(stream_, format, args);
    va_end(args);
    if (written < 0)
        return fail(ErrorFileStatus::WriteFailed);
    return ErrorFileStatus::Ok;
}

ErrorFileStatus ErrorFile::position(long& out)
{
    if (!stream_)
        return ErrorFileStatus::NotOpen;
    errno = 0;
    out = std::ftell(stream_);
    if (out < 0)
        return fail(ErrorFileStatus::TellFailed);
    return ErrorFileStatus::Ok;
}

ErrorFileStatus ErrorFile::placeholder(std::string_view text, long& out)
{
    ErrorFileStatus status = position(out);
    if (status != ErrorFileStatus::Ok)
        return status;
    return write(text);
}

ErrorFileStatus ErrorFile::flush()
{
    if (!stream_)
        return ErrorFileStatus::NotOpen;
    errno = 0;
    if (std::fflush(stream_) != 0)
        return fail(ErrorFileStatus::FlushFailed);
    return ErrorFileStatus::Ok;
}

ErrorFileStatus ErrorFile::rewriteAt(long position, std::string_view text)
{
    ErrorFileStatus status = flush();
    if (status != ErrorFileStatus::Ok)
        return status;
    errno = 0;
    if (position < 0 || std::fseek(stream_, position, SEEK_SET) != 0)
        return fail(ErrorFileStatus::SeekFailed);
    status = write(text);
    // Back to the end whatever the write did, so that the file stays appendable.
    errno = 0;
    if (std::fflush(stream_) != 0 && status == ErrorFileStatus::Ok)
        status = fail(ErrorFileStatus::WriteFailed);
    if (std::fseek(stream_, 0, SEEK_END) != 0 && status == ErrorFileStatus::Ok)
        status = fail(ErrorFileStatus::SeekFailed);
    return status;
}

ErrorFileStatus ErrorFile::close()
{
    if (!stream_)
        return ErrorFileStatus::Ok;
    errno = 0;
    int rc = std::fclose(stream_);
    stream_ = nullptr;
    if (rc != 0)
        return fail(ErrorFileStatus::CloseFailed);
    return ErrorFileStatus::Ok;
}

void ErrorFile::discard()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!name_.empty())
        std::remove(name_.c_str());
}

std::string ErrorFile::lastErrorText() const
{
    return std::strerror(lastError_ ? lastError_ : EIO);
}

} // namespace korvid
