/*
 * Tests opening, identifying and closing controllers against simulated devices that stand behind a
 * real API. Most tests pass an interface string to JDI_OpenController or to the fixture's open(),
 * then compare the returned record with what the simulation saw, and check that a failed open
 * leaves the device closed. Open handles are tracked in open_, so a test that closes one by hand
 * also takes it out of that list. Later tests follow the register shadows through QVCtrl.dat,
 * where one open reads what an earlier close saved under the interface string.
 */
#include "testsupport.h"

#include <qvplatform/filesizelimit.h>
#include <qvplatform/ini.h>
#include <qvplatform/library.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace rostreltest;

namespace {

// One row of the interface string table. On a row without a device only the error, the null handle
// and the closed controllers are checked, so its remaining fields are placeholders.
struct StringCase {
    const char* text;
    std::uint32_t error;
    const char* device;     // driver device opened (null: none)
    const char* nameAfter;  // interfaceName after the open
    std::uint32_t family58x2;
    std::int32_t kind;
    std::uint32_t number;
};

} // namespace

// Each string is opened and closed within its own pass, so a row cannot fail because an earlier
// one still holds the device.
TEST_F(DeviceTest, InterfaceStringsChooseTransportFamilyAndDevice)
{
    // The error tells how far a string got: 1 for an interface that is not served in that form, 10
    // for a malformed number, 12 for a well-formed string such as "PCI7" that opens nothing.
    // "PCI,5820" and "isa,5820" come back rewritten with number 0, while "usb,5820" and
    // "pci0,5820x" are kept as typed.
    const StringCase cases[] = {
        {"PCI", 0, "PCI58X2EX_0", "PCI", 1, kInterfacePci, 0},
        {"PCI,5820", 0, "PCI5820_0", "PCI0,5820", 0, kInterfacePci, 0},
        {"pci0,5820x", 0, "PCI5820_0", "pci0,5820x", 0, kInterfacePci, 0},
        {"PCI0,58", 0, "PCI58X2EX_0", "PCI0,58", 1, kInterfacePci, 0},
        {"PCI 3", 0, "PCI58X2EX_3", "PCI 3", 1, kInterfacePci, 3},
        {"PCI3 ", 0, "PCI58X2EX_3", "PCI3 ", 1, kInterfacePci, 3},
        {"USB1", 0, "Usb58x2EX_1", "USB1", 1, kInterfaceUsb, 1},
        {"usb,5820", 0, "Usb5820_0", "usb,5820", 0, kInterfaceUsb, 0},
        {"ISA0,5820", 0, "isa5820", "ISA0,5820", 0, kInterfaceIsa, 0},
        {"isa,5820", 0, "isa5820", "ISA0,5820", 0, kInterfaceIsa, 0},
        {"ISA2,5820", 0, "isa5820_2", "ISA2,5820", 0, kInterfaceIsa, 2},
        {"FW", 0, "Fw58x2_0", "FW", 1, kInterfaceFw, 0},
        {"PCI3a", 10, nullptr, nullptr, 0, 0, 0},
        {"PCI-", 10, nullptr, nullptr, 0, 0, 0},
        {"PCI 3 4", 10, nullptr, nullptr, 0, 0, 0},
        {"PCI99999999999", 10, nullptr, nullptr, 0, 0, 0},
        {"ISA0", 1, nullptr, nullptr, 0, 0, 0},
        {"VXIPCI0", 1, nullptr, nullptr, 0, 0, 0},
        {"SCSI0", 1, nullptr, nullptr, 0, 0, 0},
        {"", 1, nullptr, nullptr, 0, 0, 0},
        {"PCI7", 12, nullptr, nullptr, 0, 0, 0},
        {"USB0,5820x", 0, "Usb5820_0", "USB0,5820x", 0, kInterfaceUsb, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sim().clearRequests();
        // No row expects 99, so an open that leaves the error unwritten fails the comparison.
        std::uint32_t error = 99;
        JDI_HANDLE h = JDI_OpenController(c.text, &error);
        EXPECT_EQ(error, c.error);
        if (!c.device) {
            EXPECT_EQ(h, nullptr);
            // All controllers are checked, not just a likely one, because a refused string must
            // not leave some other device open.
            for (auto* ctl : sim().controllers())
                EXPECT_FALSE(ctl->isOpen()) << ctl->name();
            continue;
        }
        ASSERT_NE(h, nullptr);
        // Exactly one open request: the device is chosen from the string, not found by trying
        // several names.
        const auto opens = requests(cs::Action::Open);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].device, c.device);
        EXPECT_STREQ(h->interfaceName, c.nameAfter);
        EXPECT_EQ(h->family58x2, c.family58x2);
        EXPECT_EQ(h->interfaceKind, c.kind);
        EXPECT_EQ(h->interfaceNumber, c.number);
        EXPECT_EQ(h->interfaceAux, 0xFFFFFFFFu);
        // -2 is the pod type of a fresh record, before detection has run.
        EXPECT_EQ(h->podType, -2);
        // A handle at rest has a busy count of 1, not 0.
        EXPECT_EQ(h->busyCount.load(), 1);
        EXPECT_EQ(JDI_CloseController(h), 0u);
        EXPECT_FALSE(sim().findDevice(c.device)->isOpen());
    }
}

TEST_F(DeviceTest, LengthLimitsAndNullArguments)
{
    // A null string is reported as 10 like a malformed one, whereas a null handle further down
    // gives 2.
    expectOpenFails(nullptr, 10);
    EXPECT_EQ(JDI_OpenController("PCI", nullptr), nullptr); // nowhere to report: nothing opened
    EXPECT_FALSE(sim().findDevice("PCI58X2EX_0")->isOpen());

    // 4 characters of "PCI0", 251 spaces and the "x" make 256.
    expectOpenFails(("PCI0" + std::string(251, ' ') + "x").c_str(), 10); // 256 characters
    // The prefix is what stands before the comma: 3 + 125 = 128 is refused, 3 + 124 = 127 is still
    // accepted.
    expectOpenFails(("PCI" + std::string(125, ' ') + ",58").c_str(), 10); // prefix of 128
    open(("PCI" + std::string(124, ' ') + ",58").c_str());                // prefix of 127
    // The address is counted without "ETH": 9 characters and 23 spaces make 32.
    expectOpenFails(("ETH127.0.0.1" + std::string(23, ' ')).c_str(), 10); // address of 32

    EXPECT_EQ(JDI_CloseController(nullptr), 2u);
    // The version and the error share one return value here, so 2 means a bad handle and 2066 is
    // the version. JDI_LibraryVersionEx separates the two.
    EXPECT_EQ(JDI_LibraryVersion(nullptr), 2u);
    std::uint32_t v = 0;
    EXPECT_EQ(JDI_LibraryVersionEx(nullptr, &v), 2u);
    // The handle of the 127-character prefix above, the only open in this test that succeeded.
    JDI_HANDLE h = open_.back();
    EXPECT_EQ(JDI_LibraryVersionEx(h, nullptr), 10u);
    EXPECT_EQ(JDI_LibraryVersionEx(h, &v), 0u);
    EXPECT_EQ(v, 2066u);
}

// Three spellings, "PCI0", "PCI" and "pci 0,58", lead to the same device, so the refusal depends
// on the device and not on the text.
TEST_F(DeviceTest, SecondOpenOfOneDeviceIsBusyAndTheFirstStaysUsable)
{
    JDI_HANDLE first = open("PCI0");
    expectOpenFails("PCI", 16);
    expectOpenFails("pci 0,58", 16);
    EXPECT_EQ(JDI_LibraryVersion(first), 2066u);
    std::uint32_t mask = 0;
    EXPECT_EQ(JDI_GetTapEnable(first, &mask), 0u);
    EXPECT_TRUE(sim().findDevice("PCI58X2EX_0")->isOpen());
}

TEST_F(DeviceTest, IdentificationDecidesTypeAndDriverInterface)
{
    // Each row configures a single device. For a QV5822 the member picks the type: 0 gives 3, 1
    // and 3 give 1, 2 gives 2. With an old driver the type is 0 even for a QV5822, and ISA counts
    // as old without being configured so.
    struct Case {
        const char* config;
        const char* text;
        std::uint32_t error;
        std::int32_t type;
        std::uint32_t oldDriver;
    } cases[] = {
        {"PCI58X2EX_0 pci type=QV5822 member=0", "PCI", 0, 3, 0},
        {"PCI58X2EX_0 pci type=QV5822 member=1", "PCI", 0, 1, 0},
        {"PCI58X2EX_0 pci type=QV5822 member=2", "PCI", 0, 2, 0},
        {"PCI58X2EX_0 pci type=QV5822 member=3", "PCI", 0, 1, 0},
        {"Usb58x2EX_0 usb type=QV5812", "USB", 0, 2, 0},
        {"PCI5820_0 pci type=QV5820", "PCI,5820", 0, 0, 0},
        {"PCI5820_0 pci type=QV5820 driver=old", "PCI,5820", 0, 0, 1},
        {"PCI58X2EX_0 pci type=QV5822 driver=old", "PCI", 0, 0, 1},
        {"PCI58X2EX_0 pci type=QV5822 id=0x12340000", "PCI", 12, -1, 0},
        {"Fw58x2_0 fw type=QV5812", "FW", 0, 2, 0},
        {"isa5820 isa type=QV5820", "ISA,5820", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        configure(c.config);
        std::uint32_t error = 99;
        JDI_HANDLE h = JDI_OpenController(c.text, &error);
        EXPECT_EQ(error, c.error);
        if (c.error) {
            EXPECT_EQ(h, nullptr);
            // Index 0 is enough because each configuration has one controller.
            EXPECT_FALSE(sim().controllers()[0]->isOpen()); // the device was closed again
            continue;
        }
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->controllerType, c.type);
        EXPECT_EQ(h->oldDriverInterface, c.oldDriver);
        // Closed before the next pass replaces the simulated devices.
        JDI_CloseController(h);
    }
}

TEST_F(DeviceTest, FailingMemberReadFailsTheOpen)
{
    // The fault refuses the read of register 3, which the open needs for identification, so the
    // open must fail with 12 and close the device it had already opened.
    cs::Fault f;
    f.kind = cs::FaultKind::Refuse;
    f.code = kReadRegister;
    f.index = 3;
    sim().addFault(f);
    expectOpenFails("PCI", 12);
    EXPECT_FALSE(sim().findDevice("PCI58X2EX_0")->isOpen());
}

TEST_F(DeviceTest, OpenRestoresRegisterShadows)
{
    // The values are put into the simulated controllers before the open, so the record can only
    // have them by reading them back.
    configure("PCI58X2EX_0 pci type=QV5822 podstatus=0xC0\n"
              "PCI5820_0 pci type=QV5820\n");
    // QV58x2: registers 1, 2 and 11 are read; the pod bits go into the shadows.
    sim().find("PCI58X2EX_0")->writeRegister(2, 0x50);
    JDI_HANDLE h = open("PCI");
    EXPECT_EQ(h->podStatus, 0xC0u);
    EXPECT_EQ(h->errorRegister, 0x20u);
    // The 0x50 written above with bit 0 added from the pod status: 0x50 | 0x01 = 0x51.
    EXPECT_EQ(h->modeRegister, 0x51u);
    // QV5820 with a current driver: the driver keeps the last register values.
    cs::Controller* c = sim().find("PCI5820_0");
    c->writeRegister(1, 0x25);
    c->writeRegister(2, 0x31);
    JDI_HANDLE k = open("PCI0,5820");
    EXPECT_EQ(k->errorRegister, 0x25u);
    EXPECT_EQ(k->modeRegister, 0x31u);
}

// The second caller is played by the request hook, which calls the API again while the memory
// write on handle a is still running. No thread is needed, and a gate that waited instead of
// refusing would hang here.
TEST_F(DeviceTest, BusyGateRefusesASecondCallerAtOnce)
{
    JDI_HANDLE a = open("PCI0");
    JDI_HANDLE b = open("PCI0,5820");
    std::vector<std::uint32_t> seen;
    bool inside = false;
    sim().setHook([&](const cs::Request& r) {
        // Only the memory write triggers the calls. The inside flag keeps requests made by those
        // calls from entering the hook's body again.
        if (inside || r.action != cs::Action::None || r.code != kWriteMemory)
            return;
        inside = true;
        // A request on handle a is in progress: a is busy, b is not disturbed.
        seen.push_back(JDI_LibraryVersion(a));
        std::uint32_t v = 0;
        seen.push_back(JDI_LibraryVersionEx(a, &v));
        seen.push_back(JDI_LibraryVersion(b));
        std::uint32_t mask = 0;
        seen.push_back(JDI_GetTapEnable(b, &mask));
        inside = false;
    });
    const auto data = pattern(100, 1);
    EXPECT_EQ(JDI_WriteCtrlMemory(a, 1, 0, 100, data.data()), 0u);
    // The hook holds references to locals of this test, so it is removed before they go out of
    // scope.
    sim().setHook(nullptr);
    // 3 is the busy answer for both calls on a, while b answers normally. Four values also mean
    // that the hook's body ran once.
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{3, 3, 2066, 0}));
    EXPECT_EQ(JDI_LibraryVersion(a), 2066u);
    // Back at the resting value: the refused calls must not leave a count behind, or the handle
    // would stay busy.
    EXPECT_EQ(a->busyCount.load(), 1);
    EXPECT_EQ(b->busyCount.load(), 1);
}

TEST_F(DeviceTest, VxiInterfaceForms)
{
    useVxiLibrary("session");
    // The form is interface, optional address, family. Without numbers the interface is 0 and the
    // address 8, and "VXIPCI 3, 200,5820" reaches vxi-3-200. Addresses 0 and 256 are refused, as
    // is interface 200. Spaces may stand before a number but not between it and the comma. The
    // last row is well formed but has no controller, hence 12 instead of 10.
    struct Case {
        const char* text;
        std::uint32_t error;
        const char* controller;
    } cases[] = {
        {"VXIPCI,5820", 0, "vxi-8"},
        {"VXIPCI  ,5820", 0, "vxi-8"},
        {"VXIPCI0,5820", 0, "vxi-8"},
        {"VXIPCI0,16,5820", 0, "vxi-16"},
        {"vxipci,16,5820", 0, "vxi-16"},
        {"VXIPCI 3, 200,5820", 0, "vxi-3-200"},
        {"VXIPCI200,5820", 10, nullptr},
        {"VXIPCI0,0,5820", 10, nullptr},
        {"VXIPCI0,256,5820", 10, nullptr},
        {"VXIPCI0;16,5820", 10, nullptr},
        {"VXIPCI0,16x,5820", 10, nullptr},
        {"VXIPCI0,,5820", 10, nullptr},
        {"VXIPCI0 ,5820", 10, nullptr},
        {"VXIPCI1,9,5820", 12, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint32_t error = 99;
        JDI_HANDLE h = JDI_OpenController(c.text, &error);
        EXPECT_EQ(error, c.error);
        if (!c.controller) {
            EXPECT_EQ(h, nullptr);
            continue;
        }
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(sim().find(c.controller)->isOpen());
        EXPECT_EQ(h->interfaceKind, kInterfaceVxi);
        // VXI records carry a fixed device handle and no interface number, even when the string
        // names interface 3.
        EXPECT_EQ(h->deviceHandle, kVxiDeviceHandle);
        EXPECT_EQ(h->interfaceNumber, 0xFFFFFFFFu);
        EXPECT_EQ(h->controllerType, 0);
        EXPECT_EQ(h->oldDriverInterface, 1u);
        JDI_CloseController(h);
        EXPECT_FALSE(sim().find(c.controller)->isOpen());
    }
}

// Goes through the library states from absent to legacy. A library that cannot serve the string
// gives 1, a controller that cannot be opened gives 12.
TEST_F(DeviceTest, VxiLibraryGenerationsAndTheirFailures)
{
    useVxiLibrary(""); // no nordavel anywhere
    expectOpenFails("VXIPCI,5820", 1);
    useVxiLibrary("incomplete"); // an entry point is missing
    expectOpenFails("VXIPCI,5820", 1);
    useVxiLibrary("legacy");
    expectOpenFails("VXIPCI1,5820", 1); // the older library serves interface 0 only
    expectOpenFails("VXIPCI0,77,5820", 12); // no controller at that address: the token is given back
    // Works only if the failed open just above returned its token.
    JDI_HANDLE h = open("VXIPCI0,16,5820");
    expectOpenFails("VXIPCI0,8,5820", 12); // the older library has one controller at a time
    JDI_CloseController(h);
    // The handle is already closed, so it must not stay in the list of open ones.
    open_.clear();
    // Closing gives the single-open token back, so the controller can be opened again.
    h = open("VXIPCI0,16,5820");
    std::uint32_t mask = 0;
    EXPECT_EQ(JDI_GetTapEnable(h, &mask), 0u);
    const auto reads = requests(cs::Action::ReadRegister);
    // Stops the test before back() is called on an empty list.
    ASSERT_FALSE(reads.empty());
    // The operation name shows that the read went through the legacy entry point.
    EXPECT_EQ(reads.back().operation, "DrvReadRegister");
    EXPECT_EQ(reads.back().index, 10);
}

TEST_F(DeviceTest, NetworkControllersOpenOverLoopback)
{
    expectOpenFails("ETH127.0.0.1", 1); // nobody listens on the controller port here
    startNetwork();
    JDI_HANDLE h = open("ETH127.0.0.1");
    EXPECT_EQ(h->interfaceKind, kInterfaceEth);
    EXPECT_EQ(h->controllerType, 2); // QV5812
    EXPECT_EQ(h->transferChunk, 8192u);
    // 0 is a valid socket descriptor, so only negative values count as none.
    EXPECT_GE(h->socketHandle, 0);
    EXPECT_TRUE(sim().find("net-a")->isOpen());
    // A host name is refused although the controller is now listening on loopback.
    expectOpenFails("ETHlocalhost", 1);
    expectOpenFails("ETH 127.0.0.1", 1); // no white space is skipped before the address
    JDI_CloseController(h);
    open_.clear();
    clk::advance(std::chrono::milliseconds(1)); // the simulated peer sees the connection end
    EXPECT_FALSE(sim().find("net-a")->isOpen());
}

// Values set through one handle are saved at its close and must appear in the record of the next
// open with the same section name.
TEST_F(DeviceTest, RegisterFileKeepsShadowsOfOldControllers)
{
    JDI_HANDLE h = open("ISA0,5820");
    EXPECT_EQ(h->errorRegister, 0u); // nothing kept yet
    EXPECT_EQ(JDI_SetVPPMode(h, 0xC0), 0u);
    EXPECT_EQ(JDI_SetTapEnable(h, 0x50), 0u);
    EXPECT_EQ(JDI_CloseController(h), 0u);
    open_.clear();

    const std::string file = stateFolder_ + "/qvsuite/QVCtrl.dat";
    // The file holds decimal text: 0xC0 is 192 and 0x50 is 80.
    EXPECT_EQ(qvp::readProfileString(file, "ISA0,5820", "Register1"), "192");
    EXPECT_EQ(qvp::readProfileString(file, "ISA0,5820", "Register2"), "80");

    h = open("isa,5820"); // rewritten to "ISA0,5820": the same section
    EXPECT_EQ(h->errorRegister, 0xC0u);
    EXPECT_EQ(h->modeRegister, 0x50u);

    // A QV58x2 controller keeps nothing in the file.
    JDI_HANDLE k = open("PCI0");
    JDI_SetTapEnable(k, 0x30);
    JDI_CloseController(k);
    // Removes only k, since h is still open and has to stay in the list.
    open_.pop_back();
    EXPECT_EQ(qvp::profileSectionNames(file), (std::vector<std::string>{"ISA0,5820"}));
}

// The two shadows are kept in one step: a close whose save fails (a full disk) leaves the file as it
// was, not one register new and the other old.
TEST_F(DeviceTest, RegisterFileKeepsBothShadowsOrNeither)
{
    const std::string file = stateFolder_ + "/qvsuite/QVCtrl.dat";
    std::filesystem::create_directories(stateFolder_ + "/qvsuite");
    const std::string earlier = "[ISA0,5820]\nRegister1=0\nRegister2=0\n";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the open reads it.
    std::ofstream(file, std::ios::binary) << earlier;
    JDI_HANDLE h = open("ISA0,5820");
    EXPECT_EQ(JDI_SetVPPMode(h, 0xC0), 0u);   // Register1 "0" becomes "192": two bytes more
    EXPECT_EQ(JDI_SetTapEnable(h, 0x50), 0u); // Register2 "0" becomes "80": one more
    {
        // With room for two more bytes, "192" in place of "0" would fit but "80" in addition would
        // not. Saving the registers one after the other would leave the first one changed.
        qvp::FileSizeLimit limit(earlier.size() + 2); // room for the first change only
        ASSERT_TRUE(limit.set());
        // Closed inside the block so that the save meets the limit, which is gone again when the
        // file is read.
        JDI_CloseController(h);
    }
    open_.clear();
    std::ifstream in(file, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, earlier);
}

TEST_F(DeviceTest, RegisterFileSectionNamesCannotAddSectionsOrKeys)
{
    // Written unchanged, the "]" and line breaks would end the section header and add a section
    // Other with its own Register1.
    const char* hostile = "PCI1,5820]\n[Other]\nRegister1=99\n=x";
    JDI_HANDLE h = open(hostile); // family text begins with 5820: an old-driver QV5820
    EXPECT_EQ(h->oldDriverInterface, 1u);
    EXPECT_EQ(JDI_SetVPPMode(h, 0x40), 0u);
    JDI_CloseController(h);
    open_.clear();

    const std::string file = stateFolder_ + "/qvsuite/QVCtrl.dat";
    const auto sections = qvp::profileSectionNames(file);
    // Must stop the test on failure, because sections[0] is used next.
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].find_first_of("]\n="), std::string::npos) << sections[0];
    EXPECT_EQ(qvp::profileKeyNames(file, sections[0]), (std::vector<std::string>{"Register1", "Register2"}));
    // 0x40 as decimal text, not the 99 carried in the string.
    EXPECT_EQ(qvp::readProfileString(file, sections[0], "Register1"), "64");

    h = open(hostile); // read back from the same, safe section
    EXPECT_EQ(h->errorRegister, 0x40u);
    JDI_CloseController(h);
    open_.clear();
    // One extra space makes a different string, and it must not share the saved values even though
    // it names the same interface number.
    JDI_HANDLE k = open("PCI1 ,5820");
    EXPECT_EQ(k->errorRegister, 0u) << "another interface string reads another section";
}

TEST_F(DeviceTest, LibraryLoadsByBothNamesAndExportsOnlyTheInterface)
{
    // A fresh Library object for each name, so nothing resolved for the first can satisfy the
    // second.
    for (const char* name : {"rostrel_64", "rostrel"}) {
        qvp::Library lib;
        ASSERT_TRUE(lib.load(std::string(QV_BINARY_DIR) + "/lib/lib" + name + ".so")) << lib.errorText();
        EXPECT_NE(lib.resolve("JDI_OpenController"), nullptr);
        EXPECT_NE(lib.resolve("JDI_GetCntrWaitTime"), nullptr);
        // The mangled name of rostrel::readRegister, an internal C++ function. It encodes the
        // parameter types, so it has to change together with that function's signature.
        EXPECT_EQ(lib.resolve("_ZN7rostrel12readRegisterER16ControllerRecordNS_3RegEPj"), nullptr);
    }
}
