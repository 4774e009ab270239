/*
 * Writes a binary file through a memory buffer into a temporary beside the target, and renames it
 * over the target only once the file is complete. The typed writers turn values into bytes in the
 * chosen order and pass them to Put, which buffers them and keeps a running checksum.
 * WriteChecksum must come last: it stores the sum, syncs, closes and renames. A stream closed or
 * destroyed before that leaves the target as it was. Streams opened for reading use the same
 * class, without buffer or temporary.
 */
#include <xnf/stream.h>

#include <qvplatform/writefile.h>
#include <qvplatform/stopcleanup.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

namespace Xnf {

namespace {

mode_t NewFileMode()
{
    // The mask can only be read by setting it, so it is set to 0 and put straight back. A mask of
    // 022 gives mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

CStream::CStream() = default;

CStream::~CStream()
{
    Close();
}

bool CStream::Open(const char *path, char mode, bool littleEndian)
{
    // Reopening abandons whatever was being written before, even if the new open then fails.
    Close();
    m_littleEndian = littleEndian;
    if (!path || !*path)
        return false;
    if (mode == 'R' || mode == 'r') {
        m_file = std::fopen(path, "rb");
        return m_file != nullptr;
    }
    if (mode != 'W' && mode != 'w')
        return false;

    // Through a link, as opening the path would, by the platform's one rule for links as outputs
    // (a link another user planted in a shared folder is not followed).
    if (!qvp::outputLinkRefusal(path).empty())
        return false;
    const std::string target = qvp::outputFile(path);
    mode_t fileMode = NewFileMode();
    struct stat info;
    if (stat(target.c_str(), &info) == 0) {
        // A rename needs write permission on the folder only, so without this test a read-only
        // file would be silently replaced. An existing file's permission bits carry over to its
        // replacement.
        if (!S_ISREG(info.st_mode) || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return false;
        fileMode = info.st_mode & 07777;
    }
    // The temporary is hidden and named by the platform's temporary rule (".<name>.<pid>.<machine>.
    // <random>"), so that one a run killed midway left is known and removed by the next run that
    // writes this file, and nothing else is.
    const size_t slash = target.rfind('/');
    // The temporary goes into the target's own folder because rename cannot cross file systems. A
    // bare name gives an empty folder.
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string prefix = "." + (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 120) + ".";
    std::string pattern;
    // A stop never lands between the making of the temporary and its registering below.
    const qvp::StopsHeld held;
    // Created with mode 0600, so nobody else can open it before fchmod sets the final mode.
    int fd = qvp::createTemporary(folder, prefix, std::string(), &pattern, nullptr, true, 0600);
    if (fd < 0)
        return false;
    // Opened for reading as well as writing, since ComputeChecksum may have to read the file back.
    if (fchmod(fd, fileMode) != 0 || !(m_file = fdopen(fd, "wb+"))) {
        close(fd);
        unlink(pattern.c_str());
        return false;
    }
    m_target = target;
    m_temporary = pattern;
    m_stopSlot = qvp::removeWhenStopped(pattern);
    if (!m_buffer)
        m_buffer = std::make_unique<unsigned char[]>(kBufferSize);
    m_writing = true;
    m_sumKnown = true;
    return true;
}

// Also runs when there is no temporary, and then only resets the fields. The file is unlinked
// before its stop slot is given up.
void CStream::Discard()
{
    if (!m_temporary.empty())
        unlink(m_temporary.c_str());
    qvp::keepWhenStopped(m_stopSlot);
    m_stopSlot = 0;
    m_temporary.clear();
    m_target.clear();
}

// Bytes still in m_buffer are dropped, not flushed, because an unsealed file is deleted anyway.
void CStream::Close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_buffered = 0;
    m_offset = 0;
    m_sum = 0;
    m_writing = false;
    m_sumKnown = false;
    Discard();
}

void CStream::Put(const void *bytes, size_t count)
{
    if (!m_file)
        throw CStreamError();
    if (count == 0)
        return;
    if (!m_writing) {
        // A stream opened for reading: the write fails as the file's own would.
        if (std::fwrite(bytes, 1, count, m_file) != count)
            throw CStreamError();
        return;
    }
    const unsigned char *from = static_cast<const unsigned char *>(bytes);
    uint32_t sum = 0;
    // Past the checksum field no byte needs a position test, so the common case is a plain loop.
    if (m_offset >= 16) {
        for (size_t i = 0; i < count; ++i)
            sum += from[i];
    } else {
        // The checksum's own field, bytes 12 to 15, is not part of the sum.
        for (size_t i = 0; i < count; ++i) {
            // Positions count from the start of the file: 8 bytes put at offset 10 add only those
            // at 10, 11, 16 and 17.
            uint64_t at = m_offset + i;
            if (at < 12 || at > 15)
                sum += from[i];
        }
    }
    m_sum += sum;
    m_offset += count;
    // Compares with the room left; a block that fits exactly is buffered without a flush.
    if (count > kBufferSize - m_buffered) {
        Flush();
        // The buffer was just emptied, so writing a large block directly keeps the bytes in order.
        if (count >= kBufferSize) {
            if (std::fwrite(from, 1, count, m_file) != count)
                throw CStreamError();
            return;
        }
    }
    std::memcpy(m_buffer.get() + m_buffered, from, count);
    m_buffered += count;
}

void CStream::Flush()
{
    if (!m_file)
        throw CStreamError();
    if (!FlushQuietly())
        throw CStreamError();
}

// Reports failure by its result instead of throwing, for callers that return bool. It only hands
// bytes to stdio, not to the disk.
bool CStream::FlushQuietly()
{
    if (m_buffered == 0)
        return true;
    size_t count = m_buffered;
    m_buffered = 0; // a failed write leaves the file to be discarded, not the bytes to be retried
    return std::fwrite(m_buffer.get(), 1, count, m_file) == count;
}

FILE *CStream::Handle()
{
    // The caller may write through the returned handle, so buffered bytes must go out first to
    // stay in order. Those writes bypass Put, so the running sum is given up until the next Open.
    if (m_file && m_writing) {
        FlushQuietly(); // a failure stays on the file's error flag, which sealing checks
        m_sumKnown = false;
    }
    return m_file;
}

namespace {

// The bytes of a number in the stream's byte order (the host is little-endian; the flag clear asks
// for the most significant byte first).
void Encode(const void *value, size_t count, bool littleEndian, unsigned char *out)
{
    std::memcpy(out, value, count);
    if (!littleEndian) {
        // Swaps from both ends inwards: the 4-byte number 1 goes from 01 00 00 00 to 00 00 00 01.
        for (size_t i = 0; i < count / 2; ++i)
            std::swap(out[i], out[count - 1 - i]);
    }
}

} // namespace

void CStream::PutNumber(const void *bytes, size_t count)
{
    // Holds the widest number written, a double; count must not exceed 8.
    unsigned char buffer[8];
    Encode(bytes, count, m_littleEndian, buffer);
    Put(buffer, count);
}

CStream &CStream::WriteInt(int32_t value)
{
    PutNumber(&value, 4);
    return *this;
}

CStream &CStream::WriteUInt(uint32_t value)
{
    PutNumber(&value, 4);
    return *this;
}

CStream &CStream::WriteDouble(double value)
{
    PutNumber(&value, 8);
    return *this;
}

CStream &CStream::WriteChar(int value)
{
    // Keeps the low 8 bits: 300 is written as 44 and -1 as 255.
    unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    Put(&byte, 1);
    return *this;
}

CStream &CStream::WriteBool(int value)
{
    return WriteChar(value ? 1 : 0);
}

CStream &CStream::WriteBytes(const void *bytes, size_t count)
{
    Put(bytes, count);
    return *this;
}

CStream &CStream::WriteText(const CString &text)
{
    return WriteText(text.c_str());
}

CStream &CStream::WriteText(const char *text)
{
    // A text is its byte length followed by its bytes without a terminator, so "abc" takes 7
    // bytes. Null is written like an empty text, as a zero length alone.
    size_t length = text ? std::strlen(text) : 0;
    WriteInt(static_cast<int32_t>(length));
    Put(text, length);
    return *this;
}

// Gives the running sum if every byte went through Put, else rereads the whole file. On failure
// sum is left unchanged.
bool CStream::ComputeChecksum(uint32_t &sum)
{
    if (!m_file)
        return false;
    if (m_writing) {
        if (!FlushQuietly())
            return false;
        if (m_sumKnown) {
            sum = m_sum;
            return true;
        }
    }
    long position = std::ftell(m_file);
    // Seeking also pushes out stdio's pending writes and is required between writing and reading
    // on one stream.
    if (position < 0 || std::fseek(m_file, 0, SEEK_END) != 0)
        return false;
    long size = std::ftell(m_file);
    if (size < 0 || std::fseek(m_file, 0, SEEK_SET) != 0)
        return false;
    uint32_t total = 0;
    unsigned char buffer[65536];
    long offset = 0;
    while (offset < size) {
        // A file of 70000 bytes is read as 65536 and then 4464.
        size_t want = static_cast<size_t>(std::min<long>(size - offset, sizeof buffer));
        size_t got = std::fread(buffer, 1, want, m_file);
        if (got != want)
            return false;
        for (size_t i = 0; i < got; ++i) {
            long at = offset + static_cast<long>(i);
            if (at < 12 || at > 15)
                total += buffer[i];
        }
        offset += static_cast<long>(got);
    }
    if (std::ferror(m_file) || std::fseek(m_file, position, SEEK_SET) != 0)
        return false;
    sum = total;
    return true;
}

bool CStream::WriteChecksum()
{
    uint32_t sum = 0;
    // The sum must be taken first, as that empties the buffer; otherwise buffered bytes would land
    // after the seek, at the wrong place.
    if (!ComputeChecksum(sum) || std::fseek(m_file, 12, SEEK_SET) != 0)
        return false;
    unsigned char field[4];
    Encode(&sum, 4, m_littleEndian, field);
    // Written straight to the file, since Put would append it and count it as new data.
    if (std::fwrite(field, 1, 4, m_file) != 4)
        return false;
    // The error flag also catches earlier failed writes, such as a flush in Handle. On failure up
    // to here the stream stays open, and Close removes the temporary.
    if (std::fflush(m_file) != 0 || std::ferror(m_file))
        return false;
    if (m_temporary.empty()) {
        std::fclose(m_file);
        m_file = nullptr;
        return true;
    }
    // Synced before the rename, so the target's name does not come to stand for data that has not
    // reached the disk. The close runs even if the sync failed.
    bool synced = fsync(fileno(m_file)) == 0;
    bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!synced || !closed || std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        Discard();
        return false;
    }
    // After the rename the temporary's name is gone, so only the bookkeeping is cleared, without
    // the unlink in Discard.
    qvp::keepWhenStopped(m_stopSlot);
    m_stopSlot = 0;
    m_temporary.clear();
    m_target.clear();
    return true;
}

// Must be the first thing written to a new stream, because WriteChecksum relies on the offsets it
// lays down.
void CStream::WriteFrame(const char *magic, const char *producer, const CString &timestamp,
                         CList<CString> &headerLines)
{
    // Exactly 8 bytes are read from magic, whatever its length as a string.
    WriteBytes(magic, 8);
    WriteInt(kFormatVersion);
    // Holds the place of the checksum: 8 bytes of magic and 4 of version put it at bytes 12 to 15.
    WriteUInt(0);
    WriteInt(0);
    WriteText(producer);
    WriteText(kLibraryVersion);
    WriteText(timestamp);
    WriteInt(headerLines.GetCount());
    for (int32_t i = 0; i < headerLines.GetCount(); ++i)
        WriteText(headerLines.ElementAt(i));
}

CString FileTimestamp()
{
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[40];
    char time[40];
    // tm_year counts from 1900 and tm_mon from 0, so 100, 2 and day 5 give "2000-Mar-05 - ", to
    // which the time is appended.
    std::snprintf(date, sizeof date, "%d-%s-%02d - ", local.tm_year + 1900, kMonths[local.tm_mon % 12],
                  local.tm_mday);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    CString text(date);
    text += time;
    return text;
}

} // namespace Xnf
