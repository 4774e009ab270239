// The binary stream: value encodings in both byte orders, the checksum rule, and the written file
// that replaces its target only when sealed.
#include "xnftest.h"

#include <xnf/stream.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    uint32_t head = 0;
    for (char c = 'A'; c <= 'L'; ++c)
        head += static_cast<unsigned char>(c);
    EXPECT_EQ(sealed(0xFFFFFFFFu, -1), head); // a 16-byte file: bytes 0 to 11 alone
    Bytes bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes[12] | bytes[13] << 8 | bytes[14] << 16 | static_cast<uint32_t>(bytes[15]) << 24, head);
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
    EXPECT_EQ(ReadBytes(path).size(), 16u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // Reading and unknown modes.
    ASSERT_TRUE(stream.Open(path.c_str(), 'r', true));
    stream.Close();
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
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    CStream stream;
    EXPECT_FALSE(stream.Open(path.c_str(), 'w', true));
    EXPECT_EQ(xnftest::ReadText(path), "keep");
    EXPECT_FALSE(stream.Open(dir.path().c_str(), 'w', true)); // a folder
}
