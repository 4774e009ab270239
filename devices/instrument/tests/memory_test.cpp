// Image and memory access: loads and saves through files, streams and buffers, the API memory
// numbers, compares with their mismatch address, presets, and the address counters.
#include "testsupport.h"

#include <qvplatform/filesizelimit.h>

#include <cstdio>
#include <filesystem>

using namespace jestraktest;

namespace {

// Runs every test on a fresh session for PCI0. The tests check the library against ctl(), the
// simulator's own view of the same controller, so that a load and a save with the same mistake
// cannot confirm each other. Memory 2 of the controller is the image memory.
class MemoryTest : public JestrakTest {
protected:
    void SetUp() override
    {
        JestrakTest::SetUp();
        s_ = open("PCI0");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use s_
        // unchecked.
        ASSERT_NE(s_, nullptr);
    }
    cs::Controller& ctl() { return controller("PCI5820_0"); }
    // Returns the path by value, so a call can be nested in another call's arguments: the
    // temporary string, and with it the pointer from c_str(), lives until that full expression
    // ends.
    std::string file(const std::string& name, const Bytes& bytes)
    {
        writeFile(path(name), bytes);
        return path(name);
    }
    ICLHandle* s_ = nullptr;
};

TEST_F(MemoryTest, ImagesMoveBetweenFilesBuffersAndTheImageMemory)
{
    const Bytes data = pattern(0x30000, 1); // more than one transfer block
    ASSERT_EQ(Jestrakx_LoadImage(s_, file("in.bin", data).c_str(), 0x1000, 0x40000), 0); // stops at the file's end
    EXPECT_EQ(ctl().memory(2, 0x1000, 0x30000), data);
    // 0x1000 + 0x30000 is the first address after the file's data. It stays zero although the size
    // asked for went 0x10000 further.
    EXPECT_EQ(ctl().memory(2, 0x31000, 16), Bytes(16, 0));
    ASSERT_EQ(Jestrakx_LoadImage(s_, file("in2.bin", Bytes(64, 0xAB)).c_str(), 0, 10), 0); // at most size bytes
    EXPECT_EQ(ctl().memory(2, 0, 12), (Bytes{0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0, 0}));

    ASSERT_EQ(Jestrakx_SaveImage(s_, path("out.bin").c_str(), 0x1000, 0x30000), 0);
    EXPECT_EQ(readFile(path("out.bin")), data);
    // A save of size 0 succeeds and still creates the file, whereas SaveMem refuses that size.
    ASSERT_EQ(Jestrakx_SaveImage(s_, path("empty.bin").c_str(), 0, 0), 0);
    EXPECT_TRUE(std::filesystem::exists(path("empty.bin")));
    EXPECT_TRUE(readFile(path("empty.bin")).empty());

    Bytes buffer(300);
    ASSERT_EQ(Jestrakx_SaveImageToBuf(s_, buffer.data(), 0x1100, 300), 0);
    // Address 0x1100 lies 0x100 into the data loaded at 0x1000.
    EXPECT_EQ(buffer, Bytes(data.begin() + 0x100, data.begin() + 0x100 + 300));
    const Bytes written = pattern(300, 9);
    ASSERT_EQ(Jestrakx_LoadImageFromBuf(s_, written.data(), 0x2000, 300), 0);
    EXPECT_EQ(ctl().memory(2, 0x2000, 300), written);

    EXPECT_EQ(Jestrakx_LoadImage(s_, path("missing.bin").c_str(), 0, 10), 1);
    expectError(2, "opening file failed");
    EXPECT_EQ(Jestrakx_SaveImage(s_, path("no/folder.bin").c_str(), 0, 10), 1);
    expectError(2, "opening file failed");
    EXPECT_EQ(Jestrakx_LoadImage(s_, nullptr, 0, 10), 1);
    expectError(2, "invalid parameter");
    EXPECT_EQ(Jestrakx_SaveImageToBuf(s_, nullptr, 0, 10), 1);
    expectError(2, "invalid parameter");
    // Beyond the image memory the controller refuses the transfer; an earlier file of the name stays.
    EXPECT_EQ(Jestrakx_SaveImage(s_, path("out.bin").c_str(), 0x400000 - 4, 8), 1);
    expectError(2, "reading QV 5820 register failed");
    EXPECT_EQ(readFile(path("out.bin")), data);
    // The 8 bytes would run from 0x3FFFFC to 0x400003, four past the end. The file is long enough
    // to supply them all, so it is the controller that refuses.
    EXPECT_EQ(Jestrakx_LoadImage(s_, path("in.bin").c_str(), 0x400000 - 4, 8), 1);
    expectError(2, "writing QV 5820 register failed");
}

TEST_F(MemoryTest, LoadImageExPlacesEqualBlocksFromAStream)
{
    // The stream is 4 filler bytes, then three times a block of 0x100 bytes with 2 filler bytes
    // behind it, then a final 0x77. A filler byte found in memory would mean a wrong skip.
    Bytes stream = Bytes(4, 0xEE);
    const Bytes blocks = pattern(3 * 0x100, 2);
    for (int b = 0; b < 3; ++b) {
        stream.insert(stream.end(), blocks.begin() + b * 0x100, blocks.begin() + (b + 1) * 0x100);
        stream.insert(stream.end(), {0xEE, 0xEE});
    }
    stream.insert(stream.end(), {0x77});
    std::FILE* f = std::fopen(file("s.bin", stream).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The arguments after the stream are the first skip, the skip after a block, the start
    // address, the gap in memory, the block size and the count. The next block starts a block plus
    // a gap further on, 0x100 + 0x300, so the three land at 0x1000, 0x1400 and 0x1800.
    ASSERT_EQ(Jestrakx_LoadImageEx(s_, f, 4, 2, 0x1000, 0x300, 0x100, 3), 0) << lastError().text;
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(ctl().memory(2, 0x1000 + 0x400 * b, 0x100),
                  Bytes(blocks.begin() + b * 0x100, blocks.begin() + (b + 1) * 0x100))
            << b;
    EXPECT_EQ(ctl().memory(2, 0x1100, 0x300), Bytes(0x300, 0)); // the gaps are untouched
    // The skip is also made after the last block: 4 + 3 * (256 + 2) = 778 bytes are consumed, and
    // the byte at offset 778 is 0x77.
    EXPECT_EQ(std::fgetc(f), 0x77); // the stream stays open where the last skip left it

    EXPECT_EQ(Jestrakx_LoadImageEx(s_, f, 0, 0, 0, 0, 0x100, -1), 0); // no blocks
    // A block size of 0 and a count of 0 are both refused, although the count of -1 above succeeds
    // as no blocks.
    for (auto bad : {std::make_pair(0u, 3), std::make_pair(0x100u, 0)}) {
        EXPECT_EQ(Jestrakx_LoadImageEx(s_, f, 0, 0, 0, 0, bad.first, bad.second), 1);
        expectError(2, "invalid parameter");
    }
    EXPECT_EQ(Jestrakx_LoadImageEx(s_, nullptr, 0, 0, 0, 0, 0x100, 1), 1);
    expectError(2, "invalid parameter");
    // The caller keeps ownership of the stream, after failed calls too, and closes it.
    std::fclose(f);
}

TEST_F(MemoryTest, SaveImageExAppendsOverwritesOrRefusesByMode)
{
    const Bytes data = pattern(0x1000, 3);
    ctl().setMemory(2, 0, data);
    const std::string out = file("x.bin", Bytes{1, 2, 3});
    // Mode 0 appends. The blocks are 0x20 bytes with a gap of 0x30 in memory, so the second starts
    // at 0x10 + 0x20 + 0x30 = 0x60. In the file they follow each other without a gap.
    ASSERT_EQ(Jestrakx_SaveImageEx(s_, out.c_str(), 0, 0x10, 0x30, 0x20, 2), 0);
    Bytes expected{1, 2, 3};
    expected.insert(expected.end(), data.begin() + 0x10, data.begin() + 0x30);
    expected.insert(expected.end(), data.begin() + 0x60, data.begin() + 0x80);
    EXPECT_EQ(readFile(out), expected);

    // Mode 1 replaces the file: its 67 bytes shrink to the 4 saved here.
    ASSERT_EQ(Jestrakx_SaveImageEx(s_, out.c_str(), 1, 0, 0, 4, 1), 0);
    EXPECT_EQ(readFile(out), Bytes(data.begin(), data.begin() + 4));

    EXPECT_EQ(Jestrakx_SaveImageEx(s_, out.c_str(), 2, 0, 0, 4, 1), 1);
    expectError(2, "invalid parameter");
    EXPECT_EQ(readFile(out), Bytes(data.begin(), data.begin() + 4)); // untouched

    // A count of 0 is accepted here, unlike in LoadImageEx.
    ASSERT_EQ(Jestrakx_SaveImageEx(s_, out.c_str(), 1, 0, 0, 4, 0), 0); // opened and closed: now empty
    EXPECT_TRUE(readFile(out).empty());
}

// A save by blocks is written whole in both modes: one that cannot be written (a full disk) fails and
// leaves the earlier file as it was, its append included; a name that is a link stays one.
TEST_F(MemoryTest, SaveImageExThatFailsKeepsTheEarlierFile)
{
    const Bytes data = pattern(0x4000, 5);
    ctl().setMemory(2, 0, data);
    const Bytes earlier(100, 0xEE);
    const std::string out = file("x.bin", earlier);
    for (const std::uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        {
            // Two blocks of 0x1000 bytes are 8192, well over the limit of 1024, so the write fails
            // partway in both modes. The inner scope confines the limit to this one save.
            qvp::FileSizeLimit limit(1024);
            ASSERT_TRUE(limit.set());
            EXPECT_NE(Jestrakx_SaveImageEx(s_, out.c_str(), mode, 0, 0, 0x1000, 2), 0);
        }
        EXPECT_EQ(readFile(out), earlier);
    }
    const std::filesystem::path folder = std::filesystem::path(out).parent_path();
    std::filesystem::create_directories(folder / "real");
    const std::string real = (folder / "real" / "image.bin").string();
    file("real/image.bin", earlier);
    // The target is relative, so it is resolved from the link's own folder. The real file sits
    // alone in a subfolder, where a leftover temporary can be counted.
    std::filesystem::create_symlink("real/image.bin", folder / "linked.bin");
    const std::string linked = (folder / "linked.bin").string();
    ASSERT_EQ(Jestrakx_SaveImageEx(s_, linked.c_str(), 0, 0, 0, 4, 1), 0);
    // Replacing the name itself would have turned the link into a plain file. The append must
    // reach the target instead, giving 100 + 4 bytes.
    EXPECT_TRUE(std::filesystem::is_symlink(linked));
    Bytes expected = earlier;
    expected.insert(expected.end(), data.begin(), data.begin() + 4);
    EXPECT_EQ(readFile(real), expected);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder / "real"))
        ++entries;
    EXPECT_EQ(entries, 1u) << "a temporary was left";
}

TEST_F(MemoryTest, TheApiMemoryNumbersExchangeOneAndTwo)
{
    // Indexed by the API's number, giving the controller's: API memory 1 is the controller's
    // memory 2, the image memory, and the other way round. The remaining numbers are the same on
    // both sides.
    const int controllerMemory[6] = {0, 2, 1, 3, 4, 5};
    for (std::uint32_t memory = 0; memory < 6; ++memory) {
        SCOPED_TRACE(memory);
        const Bytes data = pattern(200, memory + 10);
        ASSERT_EQ(Jestrakx_LoadMem(s_, file("m.bin", data).c_str(), memory, 0x40, 1000), 0) << lastError().text;
        EXPECT_EQ(ctl().memory(controllerMemory[memory], 0x40, 200), data);
        ASSERT_EQ(Jestrakx_SaveMem(s_, path("back.bin").c_str(), memory, 0x40, 200), 0) << lastError().text;
        EXPECT_EQ(readFile(path("back.bin")), data);
        std::uint32_t mismatch = 0;
        ASSERT_EQ(Jestrakx_CompareMem(s_, path("m.bin").c_str(), memory, 0x40, 200, &mismatch), 0);
        EXPECT_EQ(mismatch, 0xFFFFFFFFu);
        ASSERT_EQ(Jestrakx_PresetMem(s_, 1, memory, 0x40, 5000), 0) << lastError().text;
        // The fill value 1 sets every bit. The preset covers 5000 bytes, far more than the 200
        // loaded, and the byte right behind it must still be zero.
        EXPECT_EQ(ctl().memory(controllerMemory[memory], 0x40, 5000), Bytes(5000, 0xFF));
        EXPECT_EQ(ctl().memory(controllerMemory[memory], 0x40 + 5000, 1), Bytes(1, 0));
    }
    std::uint32_t mismatch = 0;
    // 6 is the first number outside the table, and load, compare and preset each have to refuse
    // it.
    EXPECT_EQ(Jestrakx_LoadMem(s_, path("m.bin").c_str(), 6, 0, 10), 1);
    expectError(2, "invalid parameter");
    EXPECT_EQ(Jestrakx_CompareMem(s_, path("m.bin").c_str(), 6, 0, 10, &mismatch), 1);
    expectError(2, "invalid parameter");
    EXPECT_EQ(Jestrakx_PresetMem(s_, 0, 6, 0, 10), 1);
    expectError(2, "invalid parameter");
    for (std::int32_t size : {0, -1}) {
        EXPECT_EQ(Jestrakx_SaveMem(s_, path("z.bin").c_str(), 0, 0, size), 1);
        expectError(2, "invalid parameter");
    }
    // The size is refused before the file is opened, so not even an empty one appears.
    EXPECT_FALSE(std::filesystem::exists(path("z.bin")));
}

TEST_F(MemoryTest, ComparesFindTheFirstDifferenceAndNothingBeyondTheFile)
{
    const Bytes data = pattern(300000, 4);
    ctl().setMemory(2, 0x1000, data);
    std::uint32_t mismatch = 0;

    // A file that matches but is shorter than size: no difference.
    ASSERT_EQ(Jestrakx_CompareImage(s_, file("short.bin", Bytes(data.begin(), data.begin() + 1000)).c_str(), 0x1000,
                                    300000, &mismatch),
              0);
    // 0xFFFFFFFF stands for no difference. The call returns 0 whether or not the contents match,
    // so callers must look at the mismatch address or the last error.
    EXPECT_EQ(mismatch, 0xFFFFFFFFu);
    expectError(0, "no error");

    // The 200,000th byte differs (the second compare block).
    Bytes changed = data;
    changed[199999] ^= 0x01;
    // A second, later difference, which must not replace the first in the result.
    changed[250000] ^= 0x01;
    const std::string differing = file("diff.bin", changed);
    ASSERT_EQ(Jestrakx_CompareImage(s_, differing.c_str(), 0x1000, 300000, &mismatch), 0);
    EXPECT_EQ(mismatch, 0x1000u + 199999u);
    expectError(1, "failed");
    // API memory 1 is the image memory, so this compares the same bytes as the call before.
    ASSERT_EQ(Jestrakx_CompareMem(s_, differing.c_str(), 1, 0x1000, 300000, &mismatch), 0);
    EXPECT_EQ(mismatch, 0x1000u + 199999u);
    expectError(1, "failed");
    // The file read from an offset: the same difference 100 bytes earlier in the comparison.
    ASSERT_EQ(Jestrakx_CompareImageEx(s_, differing.c_str(), 0x1000 + 100, 200000, &mismatch, 100), 0);
    // The result is a memory address and not a position in the file or the comparison: 0x1000 +
    // 100 + 199899 is again 0x1000 + 199999.
    EXPECT_EQ(mismatch, 0x1000u + 199999u);
    // Up to size only.
    ASSERT_EQ(Jestrakx_CompareImage(s_, differing.c_str(), 0x1000, 199999, &mismatch), 0);
    // A size of 199999 covers the indexes 0 to 199998 and so ends one byte before the difference.
    EXPECT_EQ(mismatch, 0xFFFFFFFFu);
    expectError(0, "no error");

    // The mismatch and path are checked before anything is done; a missing file is 14.
    EXPECT_EQ(Jestrakx_CompareImage(s_, differing.c_str(), 0, 10, nullptr), 1);
    expectError(2, "invalid parameter");
    EXPECT_EQ(Jestrakx_CompareMem(s_, nullptr, 1, 0, 10, &mismatch), 1);
    expectError(2, "invalid parameter");
    EXPECT_EQ(Jestrakx_CompareImageEx(s_, differing.c_str(), 0, 10, nullptr, 0), 1);
    expectError(2, "invalid parameter");
    // Cleared so that the write shows: the mismatch is set to 0xFFFFFFFF even when the call then
    // fails on the handle.
    mismatch = 0;
    EXPECT_EQ(Jestrakx_CompareImage(nullptr, differing.c_str(), 0, 10, &mismatch), 1);
    expectError(5, "invalid handle");
    EXPECT_EQ(mismatch, 0xFFFFFFFFu);
    EXPECT_EQ(Jestrakx_CompareImage(s_, path("missing.bin").c_str(), 0, 10, &mismatch), 1);
    expectError(2, "opening file failed");
}

TEST_F(MemoryTest, PresetImageFillsWithZerosOrOnes)
{
    ctl().setMemory(2, 0, Bytes(0x3000, 0x55));
    // A fill value other than 0 gives bytes of 0xFF; the 7 itself is not written.
    ASSERT_EQ(Jestrakx_PresetImage(s_, 0x100, 0x2000, 7), 0);
    EXPECT_EQ(ctl().memory(2, 0x100, 0x2000), Bytes(0x2000, 0xFF));
    ASSERT_EQ(Jestrakx_PresetImage(s_, 0x200, 0x10, 0), 0);
    EXPECT_EQ(ctl().memory(2, 0x200, 0x10), Bytes(0x10, 0x00));
    // The preset covers 0x100 to 0x20FF, so the neighbours at 0xFF and 0x2100 must keep 0x55.
    EXPECT_EQ(ctl().memory(2, 0xFF, 1), Bytes(1, 0x55));
    EXPECT_EQ(ctl().memory(2, 0x2100, 1), Bytes(1, 0x55));
    // A negative size succeeds and writes nothing, where SaveMem reports an invalid parameter.
    ASSERT_EQ(Jestrakx_PresetImage(s_, 0, -5, 0), 0); // nothing
    EXPECT_EQ(ctl().memory(2, 0, 1), Bytes(1, 0x55));
}

TEST_F(MemoryTest, AddressCountersAndTheImageMode)
{
    ctl().setCounter(4, 0xC12345); // the immediate-address counter, bits 22 and 23 set
    std::uint32_t address = 0;
    ASSERT_EQ(Jestrakx_ReadImAddr(s_, &address), 0);
    // ReadImAddr drops bits 22 and 23, so 0xC12345 reads as 0x012345. ReadDestAddr below returns
    // the same counter with all its bits.
    EXPECT_EQ(address, 0x012345u);
    ASSERT_EQ(Jestrakx_ReadDestAddr(s_, &address), 0);
    EXPECT_EQ(address, 0xC12345u);
    EXPECT_EQ(Jestrakx_ReadImAddr(s_, nullptr), 1);
    expectError(2, "invalid parameter");

    ASSERT_EQ(Jestrakx_SetImmMode(s_, 16), 0);
    // The mode sits in bits 6 and 7 of register 0; the mask leaves the other bits out of the
    // check. Mode 16 reads as 0x80 there.
    EXPECT_EQ(ctl().writtenRegister(0) & 0xC0, 0x80);
    EXPECT_EQ(Jestrakx_SetImmMode(s_, 12), 1);
    expectError(2, "invalid parameter");
    // The refused mode 12 must not have changed the register.
    EXPECT_EQ(ctl().writtenRegister(0) & 0xC0, 0x80);
}

} // namespace
