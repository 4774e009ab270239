// The image converter stand-in: reads an Intel hexadecimal or Motorola S-record file, checks its
// syntax and checksums, and writes the bytes from the lowest (or address 0) to the highest address,
// or those of the range asked for, as a binary file, gaps filled. A fault is one kind 0 message
// naming the file and line, a result code other than 0 and no output file.
#include <qvplatform/writefile.h>

#include <yandric/tobin.h>

#include <enginecontext.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

enum Result : int {
    Ok = 0,
    BadArguments = 1,
    CannotRead = 2,
    SyntaxError = 3,
    ChecksumError = 4,
    OverlapError = 5,
    TooLarge = 6,
    CannotWrite = 7,
    NoMemory = 8,
    NoData = 9,
};

struct Chunk {
    std::uint64_t address; // below 2^32 + 2^16
    std::size_t start;     // into the data buffer
    std::size_t length;
};

class Converter {
public:
    Converter(EngineContext* context, const ToBinParameters& p) : m_context(context), m_p(p) {}

    int run()
    {
        if (!m_p.inputFile || !*m_p.inputFile)
            return fail(BadArguments, 0, "missing input file name");
        if (option(ToBin_OutputNamed)) {
            if (!m_p.outputFile || !*m_p.outputFile)
                return fail(BadArguments, 0, "missing output file name");
            m_output = m_p.outputFile;
        } else {
            // The input's name with ".bin" for its extension.
            m_output = m_p.inputFile;
            const std::size_t slash = m_output.find_last_of('/');
            const std::size_t dot = m_output.find_last_of('.');
            if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                m_output.erase(dot);
            m_output += ".bin";
            if (m_output == m_p.inputFile)
                return fail(BadArguments, 0, "the image would replace its input file");
        }
        if (m_p.outputKind != 1)
            return fail(BadArguments, 0, "output kind %d is not known", static_cast<int>(m_p.outputKind));
        if (!readInput())
            return m_result;
        std::vector<unsigned char> image;
        if (!assemble(image))
            return m_result;
        // An image without a byte would program nothing: no output is made of it.
        if (image.empty())
            return fail(NoData, 0, "the file holds no data");
        if (!writeOutput(image))
            return m_result;
        return Ok;
    }

private:
    bool option(unsigned bit) const { return (m_p.options & bit) != 0; }

    int fail(int code, int line, const char* format, ...) __attribute__((format(printf, 4, 5)))
    {
        char text[600];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (line > 0)
            EngineContext_Send(m_context, EngineMessage_Error, 0, code, line, "%s(%d): %s",
                               m_p.inputFile ? m_p.inputFile : "", line, text);
        else
            EngineContext_Send(m_context, EngineMessage_Error, 0, code, 0, "%s: %s",
                               m_p.inputFile ? m_p.inputFile : "", text);
        m_result = code;
        return code;
    }

    bool readInput()
    {
        std::FILE* f = std::fopen(m_p.inputFile, "rb");
        if (!f) {
            fail(CannotRead, 0, "cannot be read (%s)", std::strerror(errno));
            return false;
        }
        std::string text;
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        const bool readError = std::ferror(f) != 0;
        std::fclose(f);
        if (readError) {
            fail(CannotRead, 0, "read error");
            return false;
        }
        if (m_p.format == ToBin_FormatBinary) {
            m_data.assign(text.begin(), text.end());
            m_chunks.push_back({0, 0, m_data.size()});
            return true;
        }
        if (m_p.format != ToBin_FormatIntelHex && m_p.format != ToBin_FormatSRecord) {
            fail(BadArguments, 0, "input format %d is not known", static_cast<int>(m_p.format));
            return false;
        }
        std::size_t pos = 0;
        int line = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos)
                end = text.size();
            std::size_t last = end;
            while (last > pos && (text[last - 1] == '\r' || text[last - 1] == ' ' || text[last - 1] == '\t'))
                --last;
            ++line;
            const bool ok = m_p.format == ToBin_FormatIntelHex ? intelLine(text.data() + pos, last - pos, line)
                                                                : srecordLine(text.data() + pos, last - pos, line);
            if (!ok)
                return false;
            pos = end + 1;
            if (m_ended)
                break;
        }
        if (m_p.format == ToBin_FormatIntelHex && !m_ended) {
            fail(SyntaxError, line, "end-of-file record missing");
            return false;
        }
        // An S-record file is whole when it ends in its S7, S8 or S9 record, or when a count record
        // follows its last data record and counts them all (as some writers end their files).
        // Anything else may have been cut short, and a cut image must not be programmed. (A file
        // without a data record holds no data, which is refused on its own.)
        if (m_p.format == ToBin_FormatSRecord && !m_ended && !m_counted && m_dataRecords > 0) {
            fail(SyntaxError, line,
                 "no end record (S7, S8 or S9) and no count record (S5 or S6) of its %llu data records; the file may "
                 "be cut short",
                 static_cast<unsigned long long>(m_dataRecords));
            return false;
        }
        return true;
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }

    // The bytes of the hexadecimal digits text[0..length); false when a digit is wrong or odd.
    bool decode(const char* text, std::size_t length, std::vector<unsigned char>& bytes, int line)
    {
        if (length % 2 != 0) {
            fail(SyntaxError, line, "odd number of hexadecimal digits");
            return false;
        }
        bytes.resize(length / 2);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const int hi = hexValue(text[2 * i]);
            const int lo = hexValue(text[2 * i + 1]);
            if (hi < 0 || lo < 0) {
                fail(SyntaxError, line, "'%c' is no hexadecimal digit", hi < 0 ? text[2 * i] : text[2 * i + 1]);
                return false;
            }
            bytes[i] = static_cast<unsigned char>(hi << 4 | lo);
        }
        return true;
    }

    // A line that is no record: an error with ToBin_CheckSyntax, else skipped (empty lines always).
    bool notARecord(std::size_t length, int line)
    {
        if (length == 0 || !option(ToBin_CheckSyntax))
            return true;
        fail(SyntaxError, line, "no record");
        return false;
    }

    void addData(std::uint64_t address, const unsigned char* bytes, std::size_t length)
    {
        if (length == 0)
            return;
        if (!m_chunks.empty()) {
            Chunk& last = m_chunks.back();
            if (last.address + last.length == address && last.start + last.length == m_data.size()) {
                m_data.insert(m_data.end(), bytes, bytes + length);
                last.length += length;
                return;
            }
        }
        m_chunks.push_back({address, m_data.size(), length});
        m_data.insert(m_data.end(), bytes, bytes + length);
    }

    bool intelLine(const char* text, std::size_t length, int line)
    {
        if (length == 0 || text[0] != ':')
            return notARecord(length, line);
        std::vector<unsigned char>& b = m_record;
        if (!decode(text + 1, length - 1, b, line))
            return false;
        if (b.size() < 5 || b.size() != 5u + b[0]) {
            fail(SyntaxError, line, "record length does not match its byte count");
            return false;
        }
        unsigned sum = 0;
        for (unsigned char c : b)
            sum += c;
        if ((sum & 0xFF) != 0 && option(ToBin_CheckChecksums)) {
            fail(ChecksumError, line, "checksum error");
            return false;
        }
        const unsigned count = b[0];
        const unsigned offset = static_cast<unsigned>(b[1]) << 8 | b[2];
        const unsigned type = b[3];
        const unsigned char* data = b.data() + 4;
        switch (type) {
        case 0x00:
            // Under a segment address (type 02) the offset is 16 bits wide: data that runs past
            // the end of the segment goes on at its start. Under a linear address (type 04), or
            // none, the addresses run on into the next 64 KiB.
            if (m_segmented && offset + count > 0x10000u) {
                const std::size_t first = 0x10000u - offset;
                addData(m_base + offset, data, first);
                addData(m_base, data + first, count - first);
            } else {
                addData(m_base + offset, data, count);
            }
            return true;
        case 0x01:
            if (count != 0) {
                fail(SyntaxError, line, "end-of-file record with data");
                return false;
            }
            m_ended = true;
            return true;
        case 0x02:
        case 0x04:
            if (count != 2) {
                fail(SyntaxError, line, "extended address record needs 2 data bytes");
                return false;
            }
            {
                const std::uint64_t value = static_cast<std::uint64_t>(data[0]) << 8 | data[1];
                m_base = type == 0x02 ? value << 4 : value << 16;
                m_segmented = type == 0x02;
            }
            return true;
        case 0x03:
        case 0x05:
            if (count != 4) {
                fail(SyntaxError, line, "start address record needs 4 data bytes");
                return false;
            }
            return true;
        default:
            fail(SyntaxError, line, "record type %02X is not known", type);
            return false;
        }
    }

    bool srecordLine(const char* text, std::size_t length, int line)
    {
        if (length == 0 || (text[0] != 'S' && text[0] != 's'))
            return notARecord(length, line);
        if (length < 2 || text[1] < '0' || text[1] > '9' || text[1] == '4') {
            fail(SyntaxError, line, "record type S%c is not known", length < 2 ? ' ' : text[1]);
            return false;
        }
        const int type = text[1] - '0';
        std::vector<unsigned char>& b = m_record;
        if (!decode(text + 2, length - 2, b, line))
            return false;
        static const int addressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
        const std::size_t width = static_cast<std::size_t>(addressBytes[type]);
        if (b.empty() || b.size() != 1u + b[0] || b[0] < width + 1) {
            fail(SyntaxError, line, "record length does not match its byte count");
            return false;
        }
        unsigned sum = 0;
        for (std::size_t i = 0; i + 1 < b.size(); ++i)
            sum += b[i];
        if (((~sum) & 0xFF) != b.back() && option(ToBin_CheckChecksums)) {
            fail(ChecksumError, line, "checksum error");
            return false;
        }
        std::uint64_t address = 0;
        for (std::size_t i = 0; i < width; ++i)
            address = address << 8 | b[1 + i];
        const std::size_t count = b.size() - 2 - width;
        switch (type) {
        case 0:
            return true;
        case 1:
        case 2:
        case 3:
            addData(address, b.data() + 1 + width, count);
            ++m_dataRecords;
            m_counted = false;
            return true;
        case 5:
        case 6:
            if (count != 0) {
                fail(SyntaxError, line, "count record with data");
                return false;
            }
            if (address != (m_dataRecords & (type == 5 ? 0xFFFFu : 0xFFFFFFu))) {
                fail(SyntaxError, line, "count record says %llu data records, the file has %llu",
                     static_cast<unsigned long long>(address), static_cast<unsigned long long>(m_dataRecords));
                return false;
            }
            m_counted = true;
            return true;
        default: // S7, S8, S9: the end
            m_ended = true;
            return true;
        }
    }

    // A range is asked for when its start or its length is not 0.
    bool ranged() const { return m_p.rangeStart != 0 || m_p.rangeLength != 0; }

    // The image: the bytes from the lowest address (or 0) to the highest, or those of the range
    // asked for (up to the highest address when its length is 0), gaps and the parts of the range
    // the file has no data for filled.
    bool assemble(std::vector<unsigned char>& image)
    {
        if (m_chunks.empty())
            return true;
        if (m_p.rangeLength < 0) {
            fail(BadArguments, 0, "range length %d is negative", static_cast<int>(m_p.rangeLength));
            return false;
        }
        std::stable_sort(m_chunks.begin(), m_chunks.end(),
                         [](const Chunk& a, const Chunk& b) { return a.address < b.address; });
        std::uint64_t highest = 0;
        for (const Chunk& c : m_chunks)
            highest = std::max(highest, c.address + c.length);
        std::uint64_t low = option(ToBin_StartAtLowest) ? m_chunks.front().address : 0;
        std::uint64_t high = highest;
        if (ranged()) {
            low = static_cast<std::uint32_t>(m_p.rangeStart);
            high = m_p.rangeLength != 0 ? low + static_cast<std::uint32_t>(m_p.rangeLength) : std::max(low, highest);
        }
        // A range that holds none of the file's data would program the fill alone.
        const auto inside = [&](const Chunk& c) { return c.length != 0 && c.address < high && c.address + c.length > low; };
        if (ranged() && std::none_of(m_chunks.begin(), m_chunks.end(), inside)) {
            if (m_data.empty())
                fail(NoData, 0, "the file holds no data");
            else
                fail(NoData, 0,
                     "range start 0x%llX, length %d holds no data of the file (its data lie from 0x%llX to 0x%llX)",
                     static_cast<unsigned long long>(low), static_cast<int>(m_p.rangeLength),
                     static_cast<unsigned long long>(m_chunks.front().address),
                     static_cast<unsigned long long>(highest - 1));
            return false;
        }
        const std::uint64_t size = high - low;
        if (option(ToBin_LimitSize) && size > static_cast<std::uint32_t>(m_p.maxSize)) {
            fail(TooLarge, 0, "image of %llu bytes exceeds the limit of %u bytes", static_cast<unsigned long long>(size),
                 static_cast<unsigned>(m_p.maxSize));
            return false;
        }
        const unsigned char fill = option(ToBin_FillGaps) ? static_cast<unsigned char>(m_p.fillByte) : 0xFF;
        try {
            image.assign(static_cast<std::size_t>(size), fill);
        } catch (const std::exception&) {
            fail(NoMemory, 0, "no memory for an image of %llu bytes", static_cast<unsigned long long>(size));
            return false;
        }
        std::uint64_t coveredTo = low;
        for (const Chunk& c : m_chunks) {
            // The part of the record's data inside the image (all of it without a range).
            const std::uint64_t from = std::max(c.address, low);
            const std::uint64_t to = std::min(c.address + c.length, high);
            if (from >= to)
                continue; // an empty record, or data outside the range
            const std::size_t length = static_cast<std::size_t>(to - from);
            unsigned char* target = image.data() + (from - low);
            const unsigned char* source = m_data.data() + c.start + (from - c.address);
            if (from < coveredTo && !option(ToBin_AllowOverlap)) {
                const std::size_t shared = static_cast<std::size_t>(std::min<std::uint64_t>(coveredTo - from, length));
                if (std::memcmp(target, source, shared) != 0) {
                    fail(OverlapError, 0, "two values for address 0x%llX", static_cast<unsigned long long>(from));
                    return false;
                }
            }
            std::memcpy(target, source, length);
            coveredTo = std::max(coveredTo, to);
        }
        if (option(ToBin_SwapBytes))
            for (std::size_t i = 0; i + 1 < image.size(); i += 2)
                std::swap(image[i], image[i + 1]);
        return true;
    }

    bool writeOutput(const std::vector<unsigned char>& image)
    {
        const char* skip = std::getenv("YANDRIC_NO_OUTPUT");
        if (skip && *skip && std::strcmp(skip, "0") != 0)
            return true;
        // The suite's writer rule: a temporary of its own beside the target (made exclusively, so a
        // link planted beside it is never written through), renamed over it when whole; a failed
        // write leaves no partial file and an earlier one as it was.
        std::string why;
        if (!qvp::writeFileWhole(m_output, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()),
                                 &why)) {
            fail(CannotWrite, 0, "cannot write %s (%s)", m_output.c_str(), why.c_str());
            return false;
        }
        EngineContext_Send(m_context, EngineMessage_Info, 2, 0, 0, "%s: %zu bytes written to %s", m_p.inputFile,
                           image.size(), m_output.c_str());
        return true;
    }

    EngineContext* m_context;
    const ToBinParameters& m_p;
    std::vector<unsigned char> m_data;
    std::vector<Chunk> m_chunks;
    std::vector<unsigned char> m_record;
    std::string m_output;
    std::uint64_t m_base = 0;
    std::uint64_t m_dataRecords = 0;
    bool m_segmented = false; // the last extended address record was a segment address (type 02)
    bool m_counted = false;   // a count record matched, and no data record followed it
    bool m_ended = false;
    int m_result = 0;
};

// What a test asks of the stand-in: the last record received, written to YANDRIC_RECORD.
void recordParameters(const ToBinParameters* p)
{
    const char* file = std::getenv("YANDRIC_RECORD");
    if (!file || !*file)
        return;
    std::FILE* f = std::fopen(file, "wb");
    if (!f)
        return;
    if (p) {
        unsigned char bytes[36];
        ToBinParameters_Pack(p, bytes);
        std::fputs("record=", f);
        for (unsigned char b : bytes)
            std::fprintf(f, "%02x", b);
        std::fprintf(f, "\ninput=%s\noutput=%s\n", p->inputFile ? p->inputFile : "",
                     p->outputFile ? p->outputFile : "");
    } else {
        std::fputs("record=\n", f);
    }
    std::fclose(f);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int ToBin_Execute(EngineContext* context,
                                                                     ToBinParameters* parameters)
{
    int result = BadArguments;
    try {
        recordParameters(parameters);
        if (!parameters) {
            EngineContext_Send(context, EngineMessage_Error, 0, BadArguments, 0, "no parameters");
        } else {
            Converter converter(context, *parameters);
            result = converter.run();
        }
    } catch (...) {
        EngineContext_Send(context, EngineMessage_Error, 0, NoMemory, 0, "conversion failed");
        result = NoMemory;
    }
    if (context)
        context->result = result;
    return result;
}
