// Binary output stream of the CAD export support library and the file frame shared by the Snf and
// Bnf files (magic, version, checksum, producer, library version, time of writing, header lines).
//
// A stream opened for writing works on a temporary file in the target's folder; the target is
// replaced only when WriteChecksum has stored the sum, so a failed write leaves the previous file as
// it was and no partial file behind. Written bytes gather in a buffer of the stream's own (a file
// holds millions of small numbers) and their checksum is summed as they pass.
#ifndef XNF_STREAM_H
#define XNF_STREAM_H

#include <xnf/xstring.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace Xnf {

inline constexpr const char *kLibraryVersion = "Snf/Bnf Support Library version 1.0.1.4";
inline constexpr const char *kFileFormat = "Snf/Bnf file format 1.0";
inline constexpr int32_t kFormatVersion = 10;

// A failed write: unwinds the writing of a whole file; the file object catches it.
class CStreamError : public std::runtime_error {
public:
    CStreamError() : std::runtime_error("stream write failed") {}
};

class CStream {
public:
    CStream();
    ~CStream();
    CStream(const CStream &) = delete;
    CStream &operator=(const CStream &) = delete;

    // 'R'/'r' reads the path; 'W'/'w' writes it (through a temporary file, readable for the
    // checksum). A target whose permission bits allow no write is refused. Any other mode opens
    // nothing. True when a file is open.
    bool Open(const char *path, char mode, bool littleEndian);
    // Closes the file; a written file that was never sealed by WriteChecksum is discarded.
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    CStream &WriteInt(int32_t value);
    CStream &WriteUInt(uint32_t value);
    CStream &WriteDouble(double value);
    CStream &WriteChar(int value);
    CStream &WriteBool(int value);
    CStream &WriteBytes(const void *bytes, size_t count);
    CStream &WriteText(const CString &text);
    CStream &WriteText(const char *text);

    // Hands the buffered bytes to the file; a failed write throws CStreamError.
    void Flush();

    bool ComputeChecksum(uint32_t &sum);
    // Stores the checksum at offset 12, closes the file and puts it in place of the target.
    bool WriteChecksum();

    // The frame up to the header lines: magic (8 bytes), version, checksum 0, 0, producer, library
    // version, time of writing, the header line count and the lines.
    void WriteFrame(const char *magic, const char *producer, const CString &timestamp, CList<CString> &headerLines);

    // The open file, with every buffered byte handed to it. What is done through it is not in the
    // running checksum; the checksum is then read back from the file.
    FILE *Handle();

private:
    static constexpr size_t kBufferSize = 64 * 1024;

    void Put(const void *bytes, size_t count);
    void PutNumber(const void *bytes, size_t count);
    bool FlushQuietly();
    void Discard();

    FILE *m_file = nullptr;
    bool m_littleEndian = true;
    std::unique_ptr<unsigned char[]> m_buffer; // written file: bytes not yet handed to the file
    size_t m_buffered = 0;
    uint64_t m_offset = 0;     // file position of the next byte written through the stream
    uint32_t m_sum = 0;        // sum of the bytes written so far, bytes 12 to 15 left out
    bool m_writing = false;    // opened for writing
    bool m_sumKnown = false;   // every byte of the file went through the stream in order
    std::string m_target;    // written file: where it goes when sealed
    std::string m_temporary; // written file: where it is written
    int m_stopSlot = 0;      // the temporary, removed by a run stopped by a signal (qvplatform/stopcleanup.h)
};

// The local time of writing: "%Y-%b-%d - " followed by "%H:%M:%S", month names of the C locale.
CString FileTimestamp();

} // namespace Xnf

#endif
