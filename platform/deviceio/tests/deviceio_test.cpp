/*
 * Checks the device seam against absent, partial and echoing back-ends chosen through the
 * environment. The order matters within one process: the last test loads a back-end for good,
 * after which the earlier ones would no longer see their own setting.
 */
#include <qvplatform/deviceio.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace dio = qvp::deviceio;

TEST(DeviceIo, WithoutBackendEveryOpenFailsAsMissingDevice)
{
    ::setenv("QV_DEVICEIO_BACKEND", "qvdeviceio_none", 1);
    // A junk pointer to start with shows that a failed open still sets the result to null.
    dio::Device* d = reinterpret_cast<dio::Device*>(0x1);
    EXPECT_EQ(dio::openDevice("PCI58X2EX_0", &d), ENOENT);
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(dio::backendError().find("libqvdeviceio_none.so"), std::string::npos) << dio::backendError();
}

TEST(DeviceIo, DefaultBackendIsTheDriverBackend)
{
    ::unsetenv("QV_DEVICEIO_BACKEND");
    EXPECT_EQ(dio::backendName(), "qvdevdrv");
}

TEST(DeviceIo, BackendWithoutAllEntryPointsIsRefused)
{
    ::setenv("QV_DEVICEIO_BACKEND", "qvdeviceio_partial", 1);
    dio::Device* d = nullptr;
    // The partial library's own open would return EIO, so ENOENT shows that it was never called.
    EXPECT_EQ(dio::openDevice("echo0", &d), ENOENT);
    EXPECT_NE(dio::backendError().find("QvDevIo_Control"), std::string::npos) << dio::backendError();
}

TEST(DeviceIo, RequestsReachTheBackendLoadedByName)
{
    ::setenv("QV_DEVICEIO_BACKEND", "qvdeviceio_echo", 1);
    dio::Device* d = nullptr;
    EXPECT_EQ(dio::openDevice("nothere", &d), ENOENT);
    EXPECT_EQ(dio::openDevice("busy0", &d), EBUSY);
    ASSERT_EQ(dio::openDevice("echo0", &d), 0);
    ASSERT_NE(d, nullptr);
    dio::Device* second = nullptr;
    EXPECT_EQ(dio::openDevice("echo0", &second), EBUSY); // exclusive use

    const unsigned char in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char out[8] = {};
    // Starts at a value no request here yields, so the check sees a real write.
    std::uint32_t returned = 99;
    EXPECT_TRUE(dio::control(d, 1, in, 8, out, 8, &returned));
    EXPECT_EQ(returned, 8u);
    EXPECT_EQ(std::memcmp(in, out, 8), 0);

    EXPECT_FALSE(dio::control(d, 2, in, 8, out, 8, &returned)); // refused
    EXPECT_EQ(returned, 0u);
    // Code 3 claims outSize + 100, here 104 bytes, and the seam cuts that to 4.
    EXPECT_TRUE(dio::control(d, 3, in, 8, out, 4, &returned)); // never more than the room given
    EXPECT_EQ(returned, 4u);
    // This and the null device are turned down by the seam before the back-end is called.
    EXPECT_FALSE(dio::control(d, 1, nullptr, 8, out, 8, &returned)); // a size without a buffer
    EXPECT_FALSE(dio::control(nullptr, 1, in, 8, out, 8, &returned));

    dio::closeDevice(d);
    ASSERT_EQ(dio::openDevice("echo0", &d), 0); // free again after close
    dio::closeDevice(d);
    dio::closeDevice(nullptr);
}
