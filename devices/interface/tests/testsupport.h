// Shared set-up of the device interface tests: a fresh simulation on the virtual clock, a private
// state folder for QVCtrl.dat and helpers to read the simulator's request log.
#pragma once

#include <controllersim/controllersim.h>
#include <rostrel/controllerrecord.h>
#include <rostrel/rostrel.h>

#include <qvplatform/clock.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rostreltest {

namespace cs = controllersim;
namespace clk = qvp::clock;

constexpr std::uint32_t kReadRegister = 0x9C406404;
constexpr std::uint32_t kWriteRegister = 0x9C406408;
constexpr std::uint32_t kWriteMemory = 0x9C406418;
constexpr std::uint32_t kReadMemory = 0x9C40641C;
constexpr std::uint32_t kOldWriteCounter = 0x9C406400;
constexpr std::uint32_t kWriteCounter = 0x9C406430;

// The controllers most tests use.
extern const char* const kControllers;

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    cs::Simulator& sim() { return cs::Simulator::instance(); }
    void configure(const char* text);
    // Closes every controller the test opened.
    void closeAll();
    // Opens and expects success.
    JDI_HANDLE open(const char* interfaceString);
    // Opens and expects the given failure code.
    void expectOpenFails(const char* interfaceString, std::uint32_t code);
    // Picks a build of the VXI library (session, legacy, incomplete) or none ("").
    void useVxiLibrary(const char* build);
    // Starts the loopback TCP/IP controllers and points rostrel at their port.
    void startNetwork();

    // Requests of one kind from the log.
    std::vector<cs::Request> requests(cs::Action action) const;
    std::vector<cs::Request> requestsWithCode(std::uint32_t code) const;
    // Values written to one driver register index, in order.
    std::vector<std::uint32_t> writesTo(int index) const;

    std::string stateFolder_;
    std::vector<JDI_HANDLE> open_;
};

std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed);

} // namespace rostreltest
