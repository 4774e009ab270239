// Checked buffered output files, the program-stream byte writers and the fatal exits.
#include "quorvel/bsxstream.h"

#include "family.h"
#include "quorvel/bsxformat.h"
#include "quorvel/messages.h"

#include <qvplatform/writefile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quorvel {

// ---- OutputFile -------------------------------------------------------------------------------------

OutputFile::~OutputFile()
{
    abandon();
    delete[] buffer_;
}

bool OutputFile::create(const std::string& path, bool exclusive)
{
    abandon();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (exclusive ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (!buffer_)
        buffer_ = new std::uint8_t[kBufferSize];
    fd_ = fd;
    path_ = path;
    size_ = 0;
    fill_ = 0;
    return true;
}

bool OutputFile::create_whole(const std::string& path)
{
    abandon();
    // What the name leads to: a device or a FIFO would block or swallow the bytes, and replacing
    // it (or a folder, or a file kept from writing) with a regular file would break what uses it.
    // A link another user planted in a shared folder is not followed.
    if (!qvp::outputLinkRefusal(path).empty()) {
        errno = EACCES;
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            errno = EACCES;
            return false;
        }
    }
    // The temporary lies in the folder of the output's file (a rename does not cross file systems;
    // a link as the output stays a link, the file it names is replaced) under a short name of its
    // own, made by the platform's temporary rule (exclusively, a name no other run or station
    // takes): what a run that was killed left there is removed here.
    const std::string file = qvp::outputFile(path);
    const std::size_t slash = file.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    std::string temporary;
    const int fd = qvp::createTemporary(folder, kTemporaryPrefix, std::string(), &temporary);
    if (fd < 0)
        return false;
    if (!buffer_)
        buffer_ = new std::uint8_t[kBufferSize];
    fd_ = fd;
    path_ = path;
    temporary_ = temporary;
    size_ = 0;
    fill_ = 0;
    register_incomplete_output(temporary_);
    return true;
}

bool OutputFile::writeAll(const std::uint8_t* data, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd_, data, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::drainNoFatal()
{
    if (fd_ < 0)
        return false;
    const std::size_t n = fill_;
    fill_ = 0;
    return n == 0 || writeAll(buffer_, n);
}

void OutputFile::drain()
{
    if (!drainNoFatal())
        disk_full_exit();
}

void OutputFile::put_repeated(std::uint8_t byte, std::size_t count)
{
    while (count > 0) {
        if (fill_ == kBufferSize)
            drain();
        const std::size_t n = std::min(count, kBufferSize - fill_);
        std::memset(buffer_ + fill_, byte, n);
        fill_ += n;
        size_ += n;
        count -= n;
    }
}

void OutputFile::write(const void* data, std::size_t count)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (count >= kBufferSize) {
        drain();
        if (!writeAll(p, count))
            disk_full_exit();
        size_ += count;
        return;
    }
    while (count > 0) {
        if (fill_ == kBufferSize)
            drain();
        const std::size_t n = std::min(count, kBufferSize - fill_);
        std::memcpy(buffer_ + fill_, p, n);
        fill_ += n;
        size_ += n;
        p += n;
        count -= n;
    }
}

bool OutputFile::try_write_now(const void* data, std::size_t count)
{
    if (!drainNoFatal())
        return false;
    if (!writeAll(static_cast<const std::uint8_t*>(data), count))
        return false;
    size_ += count;
    return true;
}

bool OutputFile::try_patch(std::uint64_t offset, const void* data, std::size_t count)
{
    if (!drainNoFatal())
        return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (count > 0) {
        const ssize_t n = ::pwrite(fd_, p, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

void OutputFile::patch(std::uint64_t offset, const void* data, std::size_t count)
{
    if (!try_patch(offset, data, count))
        disk_full_exit();
}

void OutputFile::flush()
{
    if (fd_ >= 0)
        drain();
}

void OutputFile::close()
{
    if (fd_ < 0)
        return;
    drain();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        disk_full_exit();
    if (temporary_.empty())
        return;
    if (::rename(temporary_.c_str(), qvp::outputFile(path_).c_str()) != 0) {
        report_general_error(4, path_.c_str());
        serializer_fatal_exit(kFatalDiskFull);
    }
    release_incomplete_output(temporary_);
    temporary_.clear();
}

void OutputFile::abandon()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    fill_ = 0;
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        release_incomplete_output(temporary_);
        temporary_.clear();
    }
}

// ---- Byte writers -----------------------------------------------------------------------------------

void write_raw_byte(OutputFile& file, unsigned value)
{
    file.put(static_cast<std::uint8_t>(value));
}

void write_raw_byte_repeated(OutputFile& file, unsigned value, std::size_t n)
{
    file.put_repeated(static_cast<std::uint8_t>(value), n);
}

void write_nibble_pair(OutputFile& file, unsigned value)
{
    file.put(static_cast<std::uint8_t>(0x80u + 2u * (value & 0xFu)));
    file.put(static_cast<std::uint8_t>(0x80u + 2u * ((value >> 4) & 0xFu)));
}

void write_groups(OutputFile& file, std::uint32_t value, int n)
{
    for (int k = 0; k < n; ++k)
        file.put(bsx::group_byte(value, k));
}

void write_groups_tms1(OutputFile& file, std::uint32_t value, int n)
{
    if constexpr (!kFamily.has_banks())
        n = 3;
    for (int k = 0; k < n; ++k)
        file.put(bsx::group_byte(value, k, true));
}

// ---- Fatal exits ------------------------------------------------------------------------------------

namespace {

// Never destroyed: outputs still open when the process ends are abandoned by their destructors.
std::vector<std::string>& incompleteOutputs()
{
    static auto* paths = new std::vector<std::string>;
    return *paths;
}

// The same names for a signal handler, which may only read what is in place: a slot is filled and
// then marked used, and unmarked before it is freed.
struct SignalSlot {
    std::atomic<bool> used{false};
    char path[4096];
};
SignalSlot g_signalSlots[64];

// An interrupt (the console launcher turns a cancel into one), a terminate request or a hang-up
// removes the run's temporaries and incomplete outputs, then ends the process by the signal.
extern "C" void removeIncompleteOnSignal(int signal)
{
    for (SignalSlot& slot : g_signalSlots)
        if (slot.used.load())
            ::unlink(slot.path);
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Installed once, for the signals the program leaves at their default (an ignored interrupt, as a
// shell leaves it for a run in the background, stays ignored).
void installSignalCleanup()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction action {};
        action.sa_handler = removeIncompleteOnSignal;
        sigemptyset(&action.sa_mask);
        for (const int other : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&action.sa_mask, other);
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

void register_incomplete_output(const std::string& path)
{
    auto& paths = incompleteOutputs();
    if (std::find(paths.begin(), paths.end(), path) != paths.end())
        return;
    paths.push_back(path);
    installSignalCleanup();
    if (path.size() >= sizeof g_signalSlots[0].path)
        return;
    for (SignalSlot& slot : g_signalSlots) {
        if (slot.used.load())
            continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.used.store(true);
        return;
    }
}

void release_incomplete_output(const std::string& path)
{
    auto& paths = incompleteOutputs();
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    for (SignalSlot& slot : g_signalSlots)
        if (slot.used.load() && path == slot.path)
            slot.used.store(false);
}

void serializer_fatal_exit(int status)
{
    for (const std::string& path : incompleteOutputs())
        ::unlink(path.c_str());
    incompleteOutputs().clear();
    flush_console();
    close_log_file();
    std::fflush(nullptr);
    std::_Exit(status);
}

void disk_full_exit()
{
    std::fputs("Disk Full\n", console_stream());
    serializer_fatal_exit(kFatalDiskFull);
}

} // namespace quorvel
