/*
 * Turns input files into lines, words, numbers, characters and bytes over stdio, and splits and
 * parses text already in memory. TextReader takes each character through get() and returns it
 * through unget(), which keeps the line count in step with the stream. After an EOF the readers
 * ask ferror, so a read error comes back as Failed and a plain end as End. A reader has to be
 * opened before it is read; without a stream the read methods give Failed. LineWords and the
 * number parsers touch no file, and readInt joins the two halves by parsing the word that readWord
 * took.
 */
#include "streams.h"

#include <qvplatform/fileidentity.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <sys/stat.h>

namespace korvid {

namespace {
constexpr std::size_t kBufferSize = 1 << 16;

// A fixed set of six characters, so the answer does not follow the locale as std::isspace does.
// EOF is not among them, which is why the loops below test for it separately.
bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// An input opened only when it is a regular file, without blocking: a FIFO would hold the decode
// until a writer came, and a folder would read as an empty file (a description or results file
// without a record, an image without bytes). Null when refused, as for a file that is not there.
std::FILE* openInput(const std::string& name)
{
    const int fd = qvp::openInput(name);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose ends both. When fdopen fails the
    // descriptor still belongs to this function and would leak without the close.
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream)
        ::close(fd);
    return stream;
}
} // namespace

bool TextReader::open(const std::string& name)
{
    close();
    stream_ = openInput(name);
    if (!stream_)
        return false;
    // stdio accepts a new buffer only before the first operation on the stream, so this has to
    // stay ahead of any read.
    std::setvbuf(stream_, nullptr, _IOFBF, kBufferSize);
    line_ = 1;
    return true;
}

void TextReader::close()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
}

int TextReader::get()
{
    // Takes no stream lock, so one reader must not be used by two threads at once. The callers
    // check stream_ first.
    const int c = getc_unlocked(stream_);
    // A count of 0 means the line is unknown after a seek; counting up from it would report a
    // false line.
    if (c == '\n' && line_ > 0)
        ++line_;
    return c;
}

// Takes back a line feed's count together with the character. stdio guarantees room for one
// character only, so a get() has to come between two calls.
void TextReader::unget(int c)
{
    if (c != EOF) {
        std::ungetc(c, stream_);
        if (c == '\n' && line_ > 0)
            --line_;
    }
}

ReadResult TextReader::readLine(std::string& out)
{
    out.clear();
    if (!stream_)
        return ReadResult::Failed;
    int c = get();
    if (c == EOF)
        return std::ferror(stream_) ? ReadResult::Failed : ReadResult::End;
    for (;;) {
        if (c == EOF)
            return std::ferror(stream_) ? ReadResult::Failed : ReadResult::Ok;
        // Tested before the length, so a line of exactly 255 characters takes its line feed along
        // and no empty line follows it.
        if (c == '\n')
            return ReadResult::Ok;
        // A carriage return belongs to the line end only before a line feed. In "a\rb" the b goes
        // back to the stream and the carriage return is kept as text.
        if (c == '\r') {
            int next = get();
            if (next == '\n')
                return ReadResult::Ok;
            unget(next);
            if (out.size() == kMaxLine) // a lone carriage return where the line is cut
                return ReadResult::Ok;
        } else if (out.size() == kMaxLine) {
            // The line goes on as the next line.
            unget(c);
            return ReadResult::Ok;
        }
        out.push_back(static_cast<char>(c));
        c = get();
    }
}

void TextReader::skipSpace()
{
    if (!stream_)
        return;
    int c;
    do
        c = get();
    while (c != EOF && isSpace(c));
    unget(c);
}

// Records the word whatever the result, so that lastWord() can name the text that readInt could
// not parse.
ReadResult TextReader::readWord(std::string& out)
{
    const ReadResult result = readWordOnly(out);
    lastWord_ = out;
    return result;
}

ReadResult TextReader::readWordOnly(std::string& out)
{
    out.clear();
    if (!stream_)
        return ReadResult::Failed;
    int c;
    do
        c = get();
    while (c != EOF && isSpace(c));
    if (c == EOF)
        return std::ferror(stream_) ? ReadResult::Failed : ReadResult::End;
    while (c != EOF && !isSpace(c)) {
        out.push_back(static_cast<char>(c));
        // Returns without looking further: a run of 300 characters gives words of 255 and 45.
        // After a word of exactly 255 the separator is still unread, and the next call skips it as
        // leading white space.
        if (out.size() == kMaxWord)
            return ReadResult::Ok;
        c = get();
    }
    if (c == EOF && std::ferror(stream_))
        return ReadResult::Failed;
    // With the separator put back, line() still names the word's own line and a following readLine
    // gets the rest of that line.
    unget(c);
    return ReadResult::Ok;
}

ReadResult TextReader::readInt(int32_t& out)
{
    std::string word;
    ReadResult result = readWord(word);
    if (result != ReadResult::Ok)
        return result;
    return parseInt32(word, out) ? ReadResult::Ok : ReadResult::Failed;
}

ReadResult TextReader::readChar(char& out)
{
    if (!stream_)
        return ReadResult::Failed;
    int c;
    do
        c = get();
    while (c != EOF && isSpace(c));
    if (c == EOF) {
        lastWord_.clear();
        return std::ferror(stream_) ? ReadResult::Failed : ReadResult::End;
    }
    out = static_cast<char>(c);
    lastWord_.assign(1, out);
    return ReadResult::Ok;
}

bool TextReader::tell(long& out)
{
    if (!stream_)
        return false;
    out = std::ftell(stream_);
    return out >= 0;
}

bool TextReader::seek(long position)
{
    // The count cannot be known after a jump; it stays 0 until the next open() sets it to 1.
    line_ = 0;
    return stream_ && position >= 0 && std::fseek(stream_, position, SEEK_SET) == 0;
}

bool ByteReader::open(const std::string& name)
{
    close();
    stream_ = openInput(name);
    if (!stream_)
        return false;
    std::setvbuf(stream_, nullptr, _IOFBF, kBufferSize);
    struct stat info;
    if (fstat(fileno(stream_), &info) != 0 || info.st_size < 0)
        return false;
    size_ = static_cast<std::uint64_t>(info.st_size);
    return true;
}

void ByteReader::close()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    size_ = 0;
    position_ = 0;
}

ReadResult ByteReader::readByte(std::uint8_t& out)
{
    if (!stream_)
        return ReadResult::Failed;
    int c = getc_unlocked(stream_);
    if (c == EOF)
        return std::ferror(stream_) ? ReadResult::Failed : ReadResult::End;
    ++position_;
    out = static_cast<std::uint8_t>(c);
    return ReadResult::Ok;
}

// A run of separators counts as one, so no empty word comes out: "a,,b" split at "," gives a and
// b. The position stops on the separator after the word, where rest() begins.
bool LineWords::next(std::string& out, std::string_view separators)
{
    while (pos_ < line_.size() && separators.find(line_[pos_]) != std::string_view::npos)
        ++pos_;
    if (pos_ >= line_.size())
        return false;
    std::size_t start = pos_;
    while (pos_ < line_.size() && separators.find(line_[pos_]) == std::string_view::npos)
        ++pos_;
    out.assign(line_.substr(start, pos_ - start));
    return true;
}

// Leaves the position alone and skips blanks only, not tabs. The result is a view into the line
// and lives no longer than its characters.
std::string_view LineWords::rest() const
{
    std::size_t p = pos_;
    while (p < line_.size() && line_[p] == ' ')
        ++p;
    return line_.substr(p);
}

bool parseInt32(std::string_view text, int32_t& out)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return false;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
        // Allows one more than INT32_MAX so that "-2147483648" gets through; without the minus
        // sign the range test below refuses it. Stopping here also keeps a long run of digits from
        // overflowing value.
        if (value > static_cast<long long>(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool parseUint32(std::string_view text, uint32_t& out)
{
    std::size_t i = 0;
    if (i < text.size() && text[i] == '+')
        ++i;
    if (i == text.size())
        return false;
    unsigned long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        // Checked after each digit, so value never grows past ten times UINT32_MAX plus 9, which
        // 64 bits hold easily. A minus sign already fails the digit test.
        if (value > UINT32_MAX)
            return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

} // namespace korvid
