// Running BSX files through the parallel-pin module's execution exports on the simulated QV5820
// controllers: the checks, the session and board handling, test runs and image actions.
#include <wendrak/wendrak5820.h>

#include "testsupport.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace jestraktest;

namespace {

std::string lastMessage()
{
    char buffer[1024];
    return Wendrak5820_GetLastErrorMsg(buffer, sizeof buffer) == 0 ? buffer : "<none>";
}

class Wendrak : public JestrakTest
{
protected:
    BecData bec{};
    CmdExec cmd{};
    std::vector<std::string> messages; // "kind level value second text"
    int actionAnswer = 0;
    std::string bsxFile;

    void SetUp() override
    {
        JestrakTest::SetUp();
        BsxSpec spec;
        spec.tpm1 = {0xC6};
        spec.tpm2 = {0xC6};
        bsxFile = bsx("board.bsx", spec);
        bec.interfaceName = "PCI0";
        bec.bsxFile = bsxFile.c_str();
        cmd.message = [](void *user, const EngineMessage *m) {
            static_cast<Wendrak *>(user)->messages.push_back(std::to_string(m->kind) + " " + std::to_string(m->level) +
                                                            " " + std::to_string(m->number) + " " +
                                                            std::to_string(m->value) + " " + m->text);
            return 0;
        };
        cmd.action = [](void *user) { return static_cast<Wendrak *>(user)->actionAnswer; };
        cmd.messageUserData = this;
        cmd.actionUserData = this;
        cmd.level = 5;
    }

    // The session was closed: the controller opens again.
    void expectClosed()
    {
        ICLHandle *again = Jestrakx_Open("PCI0");
        EXPECT_NE(again, nullptr);
        if (again)
            Jestrakx_Close(again);
    }
};

} // namespace

TEST_F(Wendrak, Checks)
{
    messages.clear();
    EXPECT_EQ(Wendrak5820_ExecuteEx(nullptr, &cmd), 2);
    EXPECT_EQ(messages, std::vector<std::string>{"0 1 0 0  Error #BE01 : invalid input parameter 'BecData'"});
    EXPECT_EQ(lastMessage(), " Error #BE01 : invalid input parameter 'BecData'");

    BsxSpec infra;
    infra.tpm1 = infra.tpm2 = {0xC6};
    const std::string infraFile = bsx("Infra.BSX", infra);
    const struct {
        const char *name;
        const char *interfaceName;
        uint32_t flags, voltage, tapMask;
        bool withCmd;
        const char *bsxName;
        std::string error;
    } cases[] = {
        {"no driver", "PCI9", 0, 0, 0, true, nullptr, " Error #BE04 : initializing QV5820 PCI9 driver failed"},
        {"two image flags", "PCI0", 0x60, 0, 0, true, nullptr,
         " Error #BE06 : illegal 'IMAGE' flag combination, only one 'IMAGE' flag is allowed"},
        {"voltage", "PCI0", 0, 25, 0, true, nullptr, " Error #BE07 : invalid voltage 25 dV specified"},
        {"TAP mask", "PCI0", 0, 33, 0x10, true, nullptr,
         " Error #BE17 : TAP mask specification 0x10 out of range (0x00 < TapMask <= 0x0F)"},
        {"image and test", "PCI0", 0x20, 50, 0, true, nullptr,
         " Error #BE31 : loading of an image only allowed in combination with a FLASH BSX file"},
        {"single step without CmdExec", "PCI0", 0x4000, 0, 0, false, nullptr,
         " Error #BE35 : single step test execution only allowed with a valid 'CmdExec' parameter"},
        {"step on error, infrastructure", "PCI0", 0x100000, 0, 0, true, "infra",
         " Error #BE40 : step on error test execution not allowed with an infrastructure test"},
        {"left on after a failure", "PCI0", 0x2 | 0x4000, 0, 0, false, nullptr,
         " Error #BE35 : single step test execution only allowed with a valid 'CmdExec' parameter"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bec = BecData{};
        bec.interfaceName = c.interfaceName;
        bec.bsxFile = c.bsxName ? infraFile.c_str() : bsxFile.c_str();
        bec.flags = c.flags;
        bec.podVoltage = c.voltage;
        bec.tapMask = c.tapMask;
        messages.clear();
        EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, c.withCmd ? &cmd : nullptr), 2);
        EXPECT_EQ(lastMessage(), c.error);
        if (c.withCmd) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], "0 1 0 0 " + c.error);
        }
        // A failure after the reset switches the board off, flag 0x2 or not.
        EXPECT_FALSE(controller("PCI5820_0").podActive());
        expectClosed();
    }
}

TEST_F(Wendrak, TestRunSwitchesTheBoardOffUnlessAsked)
{
    bec.podVoltage = 33;
    EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    EXPECT_FALSE(controller("PCI5820_0").podActive());
    expectClosed();
    bec.flags = 0x2;
    EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    EXPECT_TRUE(controller("PCI5820_0").podActive());
    expectClosed();
    // Flag 0x10 with a passing run saves and decodes nothing, even with an error file asked for.
    bec.flags = 0x10 | 0x4;
    const std::string err = path("run.err");
    bec.errorFile = err.c_str();
    EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    EXPECT_FALSE(std::filesystem::exists(err));
}

TEST_F(Wendrak, LastErrorKeepsTheFirst)
{
    configure("PCI5820_0 pci type=QV5820 taps=none,0,none,0\n");
    bec.tapMask = 0x5;
    messages.clear();
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 2);
    EXPECT_EQ(messages, std::vector<std::string>{"0 1 0 0  Error #BE27 : TAP interface 1 required by BSX file is not connected"});
    char text[10];
    EXPECT_EQ(Wendrak5820_GetLastErrorMsg(text, sizeof text), 0);
    EXPECT_STREQ(text, " Error #B");
    EXPECT_EQ(lastMessage(), "No error");
}

TEST_F(Wendrak, ImageActions)
{
    const Bytes data = pattern(64, 7);
    writeFile(path("image.bin"), data);
    const std::string image = path("image.bin");
    bec.fileName = image.c_str();
    bec.flags = 0x40;
    bec.imageSkip = 3;
    bec.imageAddress = 0x100;
    bec.imageSize = 16;
    ASSERT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    const Bytes expected(data.begin() + 3, data.begin() + 19);
    EXPECT_EQ(controller("PCI5820_0").memory(2, 0x100, 16), expected);

    // Compare: equal gives 0 and no message; a difference 1 and its address.
    bec.flags = 0x100;
    messages.clear();
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 0) << lastMessage();
    EXPECT_TRUE(messages.empty());
    controller("PCI5820_0").setMemory(2, 0x105, {0xEE});
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 1) << lastMessage();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("4 2 0 0 Jestrakx_CompareImageEx: Image compare failed at image memory address 0x", 0), 0u)
        << messages[0];

    // Presets and save.
    bec.flags = 0x400;
    ASSERT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    EXPECT_EQ(controller("PCI5820_0").memory(2, 0x100, 16), Bytes(16, 0xFF));
    bec.flags = 0x200;
    ASSERT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    EXPECT_EQ(controller("PCI5820_0").memory(2, 0x100, 16), Bytes(16, 0));
    const std::string saved = path("saved.bin");
    bec.fileName = saved.c_str();
    bec.flags = 0x80;
    ASSERT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    EXPECT_EQ(readFile(saved), Bytes(16, 0));
    const std::string absent = path("absent.bin");
    bec.fileName = absent.c_str();
    bec.flags = 0x40;
    EXPECT_EQ(Wendrak5820_Execute(&bec), 2);
    EXPECT_EQ(lastMessage(), " Error #EF01 : opening image file '" + absent + "' failed");
}
