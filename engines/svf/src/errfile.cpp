/*
 * Puts the bytes of a run's error file together in a temporary and lets them take the final path
 * only if all went well. create() comes first; write(), print() and rewriteAt() pass their results
 * through note(), which keeps failed_ set after the first failure. close() then commits or
 * discards by that flag, and destruction without close() discards.
 */
#include "errfile.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace svf {

ErrFile::~ErrFile()
{
    discard();
}

bool ErrFile::create(const std::string &path)
{
    discard();
    failed_ = false;
    temporary_ = std::make_unique<qvp::TemporaryBeside>(path);
    if (!temporary_->ok() || file_.create(temporary_->path()) != korvid::ErrorFileStatus::Ok) {
        discard();
        return false;
    }
    return true;
}

bool ErrFile::write(const char *data, size_t size)
{
    if (!file_.isOpen())
        return false;
    return note(file_.write(std::string_view(data, size)));
}

bool ErrFile::print(const char *format, ...)
{
    if (!file_.isOpen())
        return false;
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up the argument list, so the first pass runs on a copy and args stays usable
    // for the second.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        // The extra byte takes the NUL that vsnprintf writes; the second resize drops it, so
        // "PASS" goes out as 4 bytes.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(n));
    }
    va_end(args);
    if (n < 0)
        return note(korvid::ErrorFileStatus::WriteFailed);
    return note(file_.write(text));
}

long ErrFile::position()
{
    long at = -1;
    return file_.isOpen() && file_.position(at) == korvid::ErrorFileStatus::Ok ? at : -1;
}

bool ErrFile::rewriteAt(long position, const char *text)
{
    if (!file_.isOpen() || position < 0)
        return false;
    return note(file_.rewriteAt(position, text));
}

bool ErrFile::close()
{
    if (!file_.isOpen())
        return false;
    const bool closed = file_.close() == korvid::ErrorFileStatus::Ok;
    if (!closed || failed_) {
        discard();
        return false;
    }
    const bool replaced = temporary_ && temporary_->commit();
    temporary_.reset();
    return replaced;
}

void ErrFile::discard()
{
    file_.close();
    temporary_.reset(); // removes the temporary file
}

} // namespace svf
