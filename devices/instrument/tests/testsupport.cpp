/*
 * Builds the fixtures that the tests run on: BSX files assembled byte by byte, and a test class
 * that loads simulated controllers and cleans up after each test. SetUp chooses the backend, the
 * virtual clock and a private folder before it loads the controllers. A test then writes files
 * with bsx() and gets sessions through open(), which records them in open_. close() takes a
 * session off that list again, and TearDown closes whatever is left on it before the simulator is
 * cleared and the folder removed.
 */
#include "testsupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace jestraktest {

const char* const kControllers = R"(
PCI5820_0  pci type=QV5820
PCI5820_1  pci type=QV5820 loop=rotate
PCI5820_2  pci type=QV5802
PCI5820_3  pci type=QV5822 pod=3
PCI5820_4  pci type=QV5822 pod=0
)";

namespace {

void put32(Bytes& b, std::size_t offset, std::uint32_t v)
{
    // Lowest byte first whatever the host order: 0x11 is stored as 11 00 00 00.
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void reverseWord(Bytes& b, std::size_t offset)
{
    std::reverse(b.begin() + static_cast<std::ptrdiff_t>(offset), b.begin() + static_cast<std::ptrdiff_t>(offset) + 4);
}

} // namespace

Bytes buildBsx(const BsxSpec& spec)
{
    namespace bsx = quorvel::bsx;
    const bool extension = (spec.flags & bsx::kFlagLongHeader) != 0;
    // Without the long-header flag the encoded header is cut to its first 576 bytes, so the first
    // section starts at 576.
    const std::uint32_t headerSize = extension ? bsx::kHeaderSize : 576;
    bsx::BsxHeader h;
    h.magic = spec.magic;
    h.flags = spec.flags | (spec.image ? bsx::kFlagImageRecord : 0);
    bsx::set_name_field(h.gen_name, spec.genName.c_str(), spec.genName.size());
    h.test_frequency = spec.frequencyKHz;
    h.tap_word = spec.tapWord;
    std::uint32_t at = headerSize;
    // Offsets advance by the bytes really written, while the size field takes the claimed value if
    // there is one. With a 576-byte header and 64 bytes in tpm1 claimed as 100, tpm1 gets offset
    // 576 and size 100, and tpm2 still starts at 640. An empty section gets offset 0 but keeps a
    // claimed size.
    auto place = [&](const Bytes& data, std::optional<std::uint32_t> claimed, std::uint32_t& offset,
                     std::uint32_t& size) {
        offset = data.empty() ? 0 : at;
        size = claimed ? *claimed : static_cast<std::uint32_t>(data.size());
        at += static_cast<std::uint32_t>(data.size());
    };
    place(spec.tpm1, spec.tpm1Size, h.tpm1_offset, h.tpm1_size);
    place(spec.tpm2, spec.tpm2Size, h.tpm2_offset, h.tpm2_size);
    place(spec.dvm, spec.dvmSize, h.dvm_offset, h.dvm_size);
    place(spec.evm, spec.evmSize, h.evm_offset, h.evm_size);
    place(spec.xvm, spec.xvmSize, h.xvm_offset, h.xvm_size);
    if (spec.image)
        h.image_record_offset = at;

    const bsx::HeaderBytes header = bsx::encode_header(h);
    Bytes file(header.begin(), header.begin() + headerSize);
    // Only the words at 0 to 12 and from 528 to the header end are reversed; bytes 16 to 527 stay
    // as encoded.
    if (spec.reversed) {
        for (std::size_t offset : {0u, 4u, 8u, 12u})
            reverseWord(file, offset);
        for (std::size_t offset = 528; offset < headerSize; offset += 4)
            reverseWord(file, offset);
    }
    // Must follow the order of the place() calls above, or the header offsets would point at the
    // wrong sections.
    for (const Bytes* section : {&spec.tpm1, &spec.tpm2, &spec.dvm, &spec.evm, &spec.xvm})
        file.insert(file.end(), section->begin(), section->end());
    if (spec.image) {
        // Four 32-bit words, the 16-bit width at byte 16, and two bytes left zero.
        Bytes record(20, 0);
        for (int i = 0; i < 4; ++i)
            put32(record, 4 * i, spec.imageWords[i]);
        record[16] = static_cast<std::uint8_t>(spec.imageWidth);
        record[17] = static_cast<std::uint8_t>(spec.imageWidth >> 8);
        if (spec.reversed) {
            for (std::size_t offset = 0; offset < 16; offset += 4)
                reverseWord(record, offset);
            std::swap(record[16], record[17]);
        }
        file.insert(file.end(), record.begin(), record.end());
    }
    // The min keeps the unsigned subtraction from wrapping: a cut longer than the file leaves it
    // empty.
    file.resize(file.size() - std::min(spec.cut, file.size()));
    return file;
}

Bytes pattern(std::size_t size, unsigned seed)
{
    Bytes data(size);
    // The same seed gives the same bytes on every run, as unsigned arithmetic wraps. Seed 0 starts
    // at x = 1, and the first byte is 0xC6.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return data;
}

Bytes readFile(const std::string& path)
{
    // A file that cannot be opened reads as empty, without an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

LastError lastError()
{
    char text[128] = {};
    const int errorClass = Jestrakx_GetLastError(text, sizeof text);
    return {errorClass, text};
}

void JestrakTest::SetUp()
{
    // A backend already set in the environment is kept.
    if (!std::getenv("QV_DEVICEIO_BACKEND"))
        ::setenv("QV_DEVICEIO_BACKEND", "controllersim", 1);
    clk::useVirtualClock();
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char folder[] = "/tmp/jestrak_test_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
    ::setenv("XDG_STATE_HOME", folder, 1);
    ::setenv("QV_SETTINGS", (folder_ + "/settings.ini").c_str(), 1);
    ::unsetenv("BST64");
    ::unsetenv("VOV32");
    sim().clear();
    sim().setRequestTime(std::chrono::microseconds(10));
    configure(kControllers);
}

void JestrakTest::TearDown()
{
    // The hook goes first: it may refer to locals of the finished test body, and the closes below
    // could still call it.
    sim().setHook(nullptr);
    // A session whose button poller has not ended yet is closed once it has.
    for (ICLHandle* s : open_)
        for (int i = 0; i < 1000 && Jestrakx_Close(s) != 0; ++i)
            std::this_thread::yield();
    open_.clear();
    sim().clear();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void JestrakTest::configure(const char* text)
{
    std::string error;
    // A failed assertion returns from this function only; the calling test carries on.
    ASSERT_TRUE(sim().loadText(text, "", &error)) << error;
}

cs::Controller& JestrakTest::controller(const char* deviceName)
{
    cs::Controller* c = sim().findDevice(deviceName);
    EXPECT_NE(c, nullptr) << deviceName;
    return *c;
}

ICLHandle* JestrakTest::open(const char* name)
{
    ICLHandle* s = Jestrakx_Open(name);
    EXPECT_NE(s, nullptr) << name << ": " << lastError().text;
    // A failed open is not recorded and returns null, so the caller has to check before using the
    // session.
    if (s)
        open_.push_back(s);
    return s;
}

int JestrakTest::close(ICLHandle* session)
{
    // A button poller runs on the real processor while the close waits for it on the virtual clock:
    // a close refused because the poller has not ended yet (class 4) is tried again.
    int rc = Jestrakx_Close(session);
    // Any class other than 4 ends the retries at once, and the last result is returned.
    for (int i = 0; i < 1000 && rc != 0 && lastError().errorClass == 4; ++i) {
        std::this_thread::yield();
        rc = Jestrakx_Close(session);
    }
    // A closed session must leave the list, or TearDown would close it a second time.
    if (rc == 0)
        open_.erase(std::remove(open_.begin(), open_.end(), session), open_.end());
    return rc;
}

std::string JestrakTest::bsx(const std::string& name, const BsxSpec& spec)
{
    const std::string p = path(name);
    writeFile(p, buildBsx(spec));
    return p;
}

int JestrakTest::memoryWrites(int kind) const
{
    int n = 0;
    for (const auto& r : cs::Simulator::instance().requests())
        if (r.action == cs::Action::WriteMemory && r.index == kind && !r.refused)
            ++n;
    return n;
}

void JestrakTest::expectError(int errorClass, const std::string& text, const char* where) const
{
    const LastError e = lastError();
    EXPECT_EQ(e.errorClass, errorClass) << where << ": " << e.text;
    EXPECT_EQ(e.text, text) << where;
}

} // namespace jestraktest
