// The binary stream: value encodings in both byte orders, the checksum rule, and the written file
// that replaces its target only when sealed.
#include "xnftest.h"

#include <qvplatform/writefile.h>

#include <xnf/stream.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace Xnf;
using xnftest::Bytes;
using xnftest::ReadBytes;
using xnftest::TempDir;
using xnftest::Written;

TEST(XnfStream, ValueEncodings)
{
    struct Case {
        const char *what;
        std::function<void(CStream &)> write;
        bool littleEndian;
        Bytes bytes;
    };
    // Texts are a four-byte length followed by the characters without a terminator, and an empty
    // or null text is the length 0 alone. WriteBool stores any nonzero value as 1, and WriteChar
    // keeps the low byte, so 0x141 becomes 0x41.
    const Case cases[] = {
        {"int big", [](CStream &s) { s.WriteInt(10); }, false, {0, 0, 0, 0x0A}},
        {"int little", [](CStream &s) { s.WriteInt(10); }, true, {0x0A, 0, 0, 0}},
        {"negative int", [](CStream &s) { s.WriteInt(-2); }, true, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"uint big", [](CStream &s) { s.WriteUInt(0x01020304u); }, false, {1, 2, 3, 4}},
        {"real", [](CStream &s) { s.WriteDouble(1.0); }, true, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"real big", [](CStream &s) { s.WriteDouble(1.0); }, false, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"text", [](CStream &s) { s.WriteText("abc"); }, true, {3, 0, 0, 0, 'a', 'b', 'c'}},
        {"empty text", [](CStream &s) { s.WriteText(CString()); }, true, {0, 0, 0, 0}},
        {"null text", [](CStream &s) { s.WriteText(static_cast<const char *>(nullptr)); }, true, {0, 0, 0, 0}},
        {"bool", [](CStream &s) { s.WriteBool(5).WriteBool(0); }, true, {1, 0}},
        {"char", [](CStream &s) { s.WriteChar(-1).WriteChar(0x141); }, true, {0xFF, 0x41}},
        {"bytes", [](CStream &s) { s.WriteBytes("Snf", 3); }, true, {'S', 'n', 'f'}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Written(c.write, c.littleEndian), c.bytes) << c.what;
}

TEST(XnfStream, ChecksumLeavesOutBytes12To15)
{
    TempDir dir;
    std::string path = dir.file("f.bin");
    // Writes 12 fixed bytes, then `field` at offsets 12 to 15 where the checksum goes, then `tail`
    // unless it is negative. The sum is taken before WriteChecksum because that call also closes
    // the stream.
    auto sealed = [&](uint32_t field, int32_t tail) {
        CStream stream;
        EXPECT_TRUE(stream.Open(path.c_str(), 'w', true));
        stream.WriteBytes("ABCDEFGHIJKL", 12).WriteUInt(field);
        if (tail >= 0)
            stream.WriteInt(tail);
        uint32_t sum = 0;
        EXPECT_TRUE(stream.ComputeChecksum(sum));
        EXPECT_TRUE(stream.WriteChecksum());
        EXPECT_FALSE(stream.IsOpen());
        return sum;
    };
    // The letters A to L are 65 to 76, which add up to 846.
    uint32_t head = 0;
    for (char c = 'A'; c <= 'L'; ++c)
        head += static_cast<unsigned char>(c);
    // If the field were counted, its four 0xFF bytes would add 1020 to the sum.
    EXPECT_EQ(sealed(0xFFFFFFFFu, -1), head); // a 16-byte file: bytes 0 to 11 alone
    Bytes bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 16u);
    // Sealing has overwritten the field with the sum, low byte first: 846 is stored as 4E 03 00
    // 00. The cast on the top byte keeps its shift out of the sign bit of an int.
    EXPECT_EQ(bytes[12] | bytes[13] << 8 | bytes[14] << 16 | static_cast<uint32_t>(bytes[15]) << 24, head);
    // The tail's bytes 1, 2, 3 and 4 add 10, giving 856. The next line changes only the field and
    // must get the same sum.
    EXPECT_EQ(sealed(0, 0x01020304), head + 10);
    EXPECT_EQ(sealed(0x12345678u, 0x01020304), head + 10);
}

TEST(XnfStream, WrittenFileAppearsOnlyWhenSealed)
{
    TempDir dir;
    std::string path = dir.file("out.snf");
    {
        std::ofstream old(path);
        old << "previous";
    }
    {
        // The inner scope matters: the destructor of the unsealed stream is what discards the
        // partial data, so the folder is checked only after it has run.
        CStream stream;
        ASSERT_TRUE(stream.Open(path.c_str(), 'w', true));
        stream.WriteBytes("partial data", 12);
        EXPECT_EQ(xnftest::ReadText(path), "previous"); // the target is untouched while writing
    } // never sealed: discarded
    EXPECT_EQ(xnftest::ReadText(path), "previous");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    CStream stream;
    ASSERT_TRUE(stream.Open(path.c_str(), 'w', true));
    stream.WriteBytes("0123456789ABCDEF", 16);
    ASSERT_TRUE(stream.WriteChecksum());
    // Still 16 bytes, because the checksum replaces "CDEF" at offsets 12 to 15 and isn't appended.
    EXPECT_EQ(ReadBytes(path).size(), 16u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // A temporary that a killed writer of this file left is removed by the next writer; one of a
    // process still running (this one) stays.
    const pid_t child = ::fork();
    // The child ends at once, without running exit handlers or flushing output buffers it copied
    // from the test process.
    if (child == 0)
        ::_exit(0);
    int status = 0;
    // Waiting also reaps the child. Until then its process number would still be in use, and the
    // leftover below would seem to belong to a live writer.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A temporary is named after its target, the writer's process number, the machine and 16 hex
    // digits. `left` and `running` differ only in the process number, so that alone decides which
    // one goes.
    const std::string tail = "." + qvp::temporaryMachine() + ".0123456789abcdef";
    const std::string left = dir.file(".out.snf." + std::to_string(child) + tail);
    const std::string running = dir.file(".out.snf." + std::to_string(::getpid()) + tail);
    const std::string users = dir.file(".out.snf." + std::to_string(child) + ".txt"); // not the rule's name
    for (const std::string &name : {left, running, users})
        std::ofstream(name) << "cut";
    {
        // Opening for writing is enough to clear the leftover. This stream is never sealed, so the
        // target keeps its contents.
        CStream again;
        ASSERT_TRUE(again.Open(path.c_str(), 'w', true));
    }
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(running));
    EXPECT_TRUE(std::filesystem::exists(users));
    std::filesystem::remove(running);
    std::filesystem::remove(users);

    // Reading and unknown modes.
    ASSERT_TRUE(stream.Open(path.c_str(), 'r', true));
    stream.Close();
    // An unknown mode and a missing folder are both reported by a false return. The stream then
    // has no file, and a write to it throws.
    EXPECT_FALSE(stream.Open(path.c_str(), 'a', true));
    EXPECT_FALSE(stream.Open(dir.file("none/x").c_str(), 'w', true));
    EXPECT_THROW(stream.WriteInt(1), CStreamError); // no file
}

TEST(XnfStream, ReadOnlyTargetIsRefused)
{
    TempDir dir;
    std::string path = dir.file("locked.snf");
    {
        std::ofstream old(path);
        old << "keep";
    }
    // On POSIX systems, replacing a file takes write permission on its folder and not on the file,
    // so the refusal has to come from looking at the target's own mode when it is opened.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    CStream stream;
    EXPECT_FALSE(stream.Open(path.c_str(), 'w', true));
    EXPECT_EQ(xnftest::ReadText(path), "keep");
    EXPECT_FALSE(stream.Open(dir.path().c_str(), 'w', true)); // a folder
}

// Files many times the stream's own buffer, written in pieces of every size (single bytes, numbers,
// texts, a block larger than the buffer) in both byte orders: the file holds every byte in order and
// the sealed checksum is the sum of its bytes but 12 to 15, also when the file was read through its
// handle part-way (the sum is then taken from the file).
TEST(XnfStream, LargeFilesKeepEveryByteAndTheirChecksum)
{
    TempDir dir;
    std::string path = dir.file("large.bin");
    for (bool littleEndian : {true, false}) {
        for (bool peek : {false, true}) {
            // Built beside the stream as the bytes the file should hold, with bytes 12 to 15 left
            // at zero until the end.
            Bytes expected;
            auto add = [&](const void *bytes, size_t count) {
                const auto *from = static_cast<const unsigned char *>(bytes);
                expected.insert(expected.end(), from, from + count);
            };
            CStream stream;
            ASSERT_TRUE(stream.Open(path.c_str(), 'w', littleEndian));
            // The 8 bytes of text and the number 7 fill offsets 0 to 11, which puts the zero
            // exactly on the checksum's place.
            stream.WriteBytes("HEADER..", 8).WriteInt(7).WriteUInt(0);
            add("HEADER..", 8);
            const unsigned char seven[4] = {7, 0, 0, 0}, sevenBig[4] = {0, 0, 0, 7};
            add(littleEndian ? seven : sevenBig, 4);
            add("\0\0\0\0", 4);
            std::string block(200000, '\0');
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<char>((i * 131 + 7) & 0xFF);
            // Each round adds 5 bytes, and every thousandth also a block of 200000 - n, from
            // 200000 down to 141000. That makes about 10.5 million bytes, with pieces meeting the
            // buffer's end at changing offsets.
            for (uint32_t n = 0; n < 60000; ++n) {
                if (peek && n == 30000) {
                    // Bytes still waiting in the stream's buffer must show up here too, and the
                    // writes that follow must carry on at the end of the file.
                    EXPECT_EQ(xnftest::StreamBytes(stream), expected);
                }
                // The product wraps modulo 2^32, which spreads the values over all four bytes, so
                // a swapped or lost byte shows.
                uint32_t value = n * 2654435761u;
                stream.WriteUInt(value);
                unsigned char bytes[4];
                for (int i = 0; i < 4; ++i)
                    bytes[littleEndian ? i : 3 - i] = static_cast<unsigned char>(value >> (8 * i));
                add(bytes, 4);
                stream.WriteChar(static_cast<int>(n));
                unsigned char low = static_cast<unsigned char>(n);
                add(&low, 1);
                if (n % 1000 == 0) {
                    stream.WriteBytes(block.data(), block.size() - n);
                    add(block.data(), block.size() - n);
                }
            }
            uint32_t sum = 0;
            ASSERT_TRUE(stream.ComputeChecksum(sum));
            ASSERT_TRUE(stream.WriteChecksum());
            uint32_t total = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                if (i < 12 || i > 15)
                    total += expected[i];
            EXPECT_EQ(sum, total);
            // The sum goes into the expected bytes only now, in the stream's byte order, since
            // these four places don't count towards it.
            for (int i = 0; i < 4; ++i)
                expected[12 + (littleEndian ? i : 3 - i)] = static_cast<unsigned char>(total >> (8 * i));
            Bytes written = ReadBytes(path);
            ASSERT_EQ(written.size(), expected.size()) << littleEndian << peek;
            EXPECT_TRUE(written == expected) << littleEndian << peek;
        }
    }
}
