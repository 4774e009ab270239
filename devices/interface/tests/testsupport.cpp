/*
 * Sets up and tears down the simulated environment shared by the device tests. SetUp points the
 * library at the simulator, a private state folder and a virtual clock, then loads a standard set
 * of controllers, which a test may follow with its own configure(). Handles from open() are
 * remembered and closed in TearDown. The remaining helpers filter the simulator's request log, so
 * a test checks what reached the controller and not just return codes.
 */
#include "testsupport.h"

#include <tovrel.h>

#include <cstdlib>
#include <filesystem>

namespace rostreltest {

// Each line gives a controller's name, its bus type and its settings; tests look controllers up by
// these names.
const char* const kControllers = R"(
PCI58X2EX_0  pci type=QV5822 flash=0x21
PCI58X2EX_3  pci type=QV5812
PCI5820_0    pci type=QV5820
PCI5820_1    pci type=QV5820 driver=old
Usb58x2EX_1  usb type=QV5822
Usb5820_0    usb type=QV5820
isa5820      isa type=QV5820 driver=old
isa5820_2    isa type=QV5820 driver=old
Fw58x2_0     fw  type=QV5802
vxi-8        vxi type=QV5820 index=0 address=8
vxi-16       vxi type=QV5820 index=0 address=16
vxi-3-200    vxi type=QV5820 index=3 address=200
net-a        eth type=QV5812 address=127.0.0.1
)";

void DeviceTest::SetUp()
{
    // Set before the first open: the seam loads its back-end once.
    if (!std::getenv("QV_DEVICEIO_BACKEND"))
        ::setenv("QV_DEVICEIO_BACKEND", "controllersim", 1);
    // Time moves under program control, so tests can compare durations for equality.
    clk::useVirtualClock();
    // The timer library's alarms are process state: every test starts with all 32 free, whatever
    // an earlier test in the same process left.
    tovrel_set_free_alarms(32);
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/rostrel_state_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    stateFolder_ = folder;
    ::setenv("XDG_STATE_HOME", folder, 1);
    ::setenv("QV_ROSTREL_TOKEN_BLOCK", ("rostrel_test_tokens_" + std::to_string(::getpid())).c_str(), 1);
    ::unsetenv("BST64");
    ::unsetenv("VOV32");
    ::setenv("QV_SETTINGS", (stateFolder_ + "/settings.ini").c_str(), 1);
    // The simulator is one instance per process; clearing it removes what an earlier test left.
    sim().clear();
    // With requests costing no time, only waits move the clock.
    sim().setRequestTime(std::chrono::microseconds(0));
    configure(kControllers);
}

void DeviceTest::TearDown()
{
    // Handles are closed while their simulated controllers still exist.
    closeAll();
    sim().clear();
    std::error_code ec;
    // The error_code form does not throw on a file system error, so cleanup cannot fail a test
    // this way.
    std::filesystem::remove_all(stateFolder_, ec);
}

void DeviceTest::closeAll()
{
    for (JDI_HANDLE h : open_)
        JDI_CloseController(h);
    // Without this, a second call would close the same handles again.
    open_.clear();
}

void DeviceTest::configure(const char* text)
{
    std::string error;
    // A failure here ends this helper only; the test itself goes on.
    ASSERT_TRUE(sim().loadText(text, "", &error)) << error;
}

JDI_HANDLE DeviceTest::open(const char* interfaceString)
{
    // Starting at 99 exposes a call that never sets the error code.
    std::uint32_t error = 99;
    JDI_HANDLE h = JDI_OpenController(interfaceString, &error);
    EXPECT_NE(h, nullptr) << interfaceString;
    EXPECT_EQ(error, 0u) << interfaceString;
    if (h)
        open_.push_back(h);
    return h;
}

void DeviceTest::expectOpenFails(const char* interfaceString, std::uint32_t code)
{
    std::uint32_t error = 99;
    JDI_HANDLE h = JDI_OpenController(interfaceString, &error);
    EXPECT_EQ(h, nullptr) << interfaceString;
    EXPECT_EQ(error, code) << interfaceString;
    // An open that succeeds by mistake is not in open_, so it is closed here.
    if (h)
        JDI_CloseController(h);
}

void DeviceTest::useVxiLibrary(const char* build)
{
    // An empty name removes the override; a null pointer is not allowed.
    if (*build)
        ::setenv("BST64", (std::string(QV_BINARY_DIR) + "/lib/nordavel/" + build).c_str(), 1);
    else
        ::unsetenv("BST64");
}

void DeviceTest::startNetwork()
{
    std::string error;
    // Call this before opening an ETH handle, so that the port is published in the environment by
    // then.
    const int port = sim().startNetwork(0, &error);
    ASSERT_GT(port, 0) << error;
    ::setenv("QV_ROSTREL_TCP_PORT", std::to_string(port).c_str(), 1);
}

std::vector<cs::Request> DeviceTest::requests(cs::Action action) const
{
    std::vector<cs::Request> out;
    for (const auto& r : cs::Simulator::instance().requests())
        if (r.action == action)
            out.push_back(r);
    return out;
}

std::vector<cs::Request> DeviceTest::requestsWithCode(std::uint32_t code) const
{
    std::vector<cs::Request> out;
    for (const auto& r : cs::Simulator::instance().requests())
        if (r.operation == "control" && r.code == code)
            out.push_back(r);
    return out;
}

std::vector<std::uint32_t> DeviceTest::writesTo(int index) const
{
    std::vector<std::uint32_t> out;
    for (const auto& r : requests(cs::Action::WriteRegister))
        if (r.index == index && !r.refused)
            out.push_back(r.value);
    // Refused writes are left out, so the list holds what the controller accepted, in order.
    return out;
}

std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> data(size);
    // The same seed gives the same bytes. Unsigned arithmetic wraps by definition, and the added 1
    // keeps seed 0 from starting at zero.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        // Uses bits 16 to 23, since the low bits of such a generator repeat quickly. Seed 0 gives
        // 0x41C67EA6 first, hence byte 0xC6.
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return data;
}

} // namespace rostreltest
