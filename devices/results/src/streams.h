// Buffered readers of the decoder's input files: text (descriptions, SEQ, SVQ, RPP) and byte
// images (RVM, EVM). Both sit on stdio streams with a large buffer and read a byte at a time,
// so that every file is read once, in linear time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace korvid {

enum class ReadResult { Ok, End, Failed };

class TextReader {
public:
    // Longest line and word kept, as the description format allows.
    static constexpr std::size_t kMaxLine = 255;
    static constexpr std::size_t kMaxWord = 255;

    TextReader() = default;
    ~TextReader() { close(); }
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    bool open(const std::string& name);
    void close();
    bool isOpen() const { return stream_ != nullptr; }

    // The next line without its line end (LF or CR LF), at most kMaxLine characters: a longer
    // line goes on as the next line. End: no character was left.
    ReadResult readLine(std::string& out);
    // The next word separated by white space (blanks, tabs, line ends), at most kMaxWord
    // characters (a longer run of characters goes on as the next word).
    ReadResult readWord(std::string& out);
    // The next word as a decimal integer; a word that is not one whole number fails.
    ReadResult readInt(int32_t& out);
    // The first character that is not white space.
    ReadResult readChar(char& out);
    // Skips white space up to the next character (or the end).
    void skipSpace();

    bool tell(long& out);
    bool seek(long position);

    // The line of the last character read (1 for the first); 0 after a seek, where it is not known.
    long line() const { return line_; }
    // The last word (or character) that readWord, readInt or readChar took, "" at the end.
    const std::string& lastWord() const { return lastWord_; }

private:
    ReadResult readWordOnly(std::string& out);
    int get();
    void unget(int c);

    std::FILE* stream_ = nullptr;
    long line_ = 0;
    std::string lastWord_;
};

class ByteReader {
public:
    ByteReader() = default;
    ~ByteReader() { close(); }
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // Opens the image and takes its size. Open: false with opened() false; size: false with
    // opened() true.
    bool open(const std::string& name);
    bool opened() const { return stream_ != nullptr; }
    void close();
    std::uint64_t size() const { return size_; }
    std::uint64_t remaining() const { return size_ > position_ ? size_ - position_ : 0; }

    // One byte: Ok, End at the end of the image, Failed on a read error.
    ReadResult readByte(std::uint8_t& out);

private:
    std::FILE* stream_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

// A line taken apart into words, one at a time.
class LineWords {
public:
    explicit LineWords(std::string_view line) : line_(line) {}
    // The next word separated by any character of `separators`; false when none is left.
    bool next(std::string& out, std::string_view separators = " ");
    // Everything after the current position, from its first character that is not a blank.
    std::string_view rest() const;

private:
    std::string_view line_;
    std::size_t pos_ = 0;
};

// Strict decimal numbers: the whole text, an optional sign, no overflow.
bool parseInt32(std::string_view text, int32_t& out);
bool parseUint32(std::string_view text, uint32_t& out);

} // namespace korvid
