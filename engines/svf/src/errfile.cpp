#include "errfile.h"

#include <cstdarg>
#include <cstring>

namespace svf {

ErrFile::~ErrFile()
{
    discard();
}

bool ErrFile::create(const std::string &path)
{
    discard();
    failed_ = false;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_)
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    return file_ != nullptr;
}

bool ErrFile::write(const char *data, size_t size)
{
    if (!file_)
        return false;
    if (size && std::fwrite(data, 1, size, file_) != size)
        failed_ = true;
    return !failed_ && !std::ferror(file_);
}

bool ErrFile::print(const char *format, ...)
{
    if (!file_)
        return false;
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(file_, format, args);
    va_end(args);
    if (n < 0)
        failed_ = true;
    return !failed_ && !std::ferror(file_);
}

long ErrFile::position()
{
    return file_ ? std::ftell(file_) : -1;
}

bool ErrFile::rewriteAt(long position, const char *text)
{
    if (!file_ || position < 0)
        return false;
    if (std::fseek(file_, position, SEEK_SET) != 0)
        return failed_ = true, false;
    const size_t n = std::strlen(text);
    if (std::fwrite(text, 1, n, file_) != n)
        failed_ = true;
    if (std::fseek(file_, 0, SEEK_END) != 0)
        failed_ = true;
    return !failed_;
}

bool ErrFile::close()
{
    if (!file_)
        return false;
    bool ok = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    if (std::fclose(file_) != 0)
        ok = false;
    file_ = nullptr;
    return ok;
}

void ErrFile::discard()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

} // namespace svf
