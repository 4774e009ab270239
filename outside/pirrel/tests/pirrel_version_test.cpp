// Every build of pirrel carries its file version, and its gated operations follow it.
#include <pirrel/pirrelsim.h>

#include <qvplatform/fileversion.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

// Owns one dlopen handle for the length of a scope. RTLD_LOCAL keeps the symbols of each build to
// itself, since every build exports the same names.
struct Library {
    explicit Library(const std::string &path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        // A gtest ASSERT cannot be used in a constructor, so this only records the failure; the
        // test checks the handle again before it goes on.
        EXPECT_NE(handle, nullptr) << dlerror();
    }
    ~Library()
    {
        if (handle)
            dlclose(handle);
    }
    template <class F>
    F get(const char *name)
    {
        // The cast checks nothing, so F must be the exact function type. Callers take it from the
        // header with decltype, which names the function without linking to it.
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    void *handle;
};

TEST(PirrelVersions, GatesFollowTheFileVersion)
{
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
    const std::string board = std::string("board=") + QV_SOURCE_DIR + "/data/two.board";
    struct Case {
        const char *version;
        // Major version in the high 16 bits, minor in the low 16: "1.5" gives 0x10005.
        uint32_t packed;
        int ganging, longScan, millivolt, trstLevel, podSignalPerTap;
    };
    // Expected answers: 0 done (after a valid call), 2 not offered by this version.
    const Case cases[] = {
        {"1.5", 0x10005, 2, 2, 2, 2, 0}, {"1.6", 0x10006, 0, 2, 2, 2, 0}, {"1.7", 0x10007, 0, 2, 2, 2, 1},
        {"1.9", 0x10009, 0, 0, 2, 2, 1}, {"2.0", 0x20000, 0, 0, 2, 2, 1}, {"2.2", 0x20002, 0, 0, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        const std::string path = std::string(QV_PIRREL_LIBDIR) + "/pirrel-" + c.version + "/libpirrel_64.so";
        // The version as callers read it from the file.
        const uint64_t v = qvp::fileVersionNumber(path);
        // Takes major from bits 48-63 and minor from bits 32-47, and ignores the low 32 bits. For
        // 2.2 that is (2 << 16) | 2 = 0x20002.
        EXPECT_EQ(static_cast<uint32_t>(((v >> 48) << 16) | ((v >> 32) & 0xFFFF)), c.packed);
        Library lib(path);
        ASSERT_NE(lib.handle, nullptr);
        EXPECT_EQ(lib.get<decltype(&PirrelSim_FileVersion)>("PirrelSim_FileVersion")(), c.packed);
        auto init = lib.get<decltype(&SflInit)>("SflInit");
        auto exitFn = lib.get<decltype(&SflExit)>("SflExit");
        auto netLevel = lib.get<decltype(&PirrelSim_NetLevel)>("PirrelSim_NetLevel");
        SflHandle t = init("sim", 0);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(SFL_OP(t, open_sfl)(board.c_str()), 0);
        ASSERT_EQ(SFL_OP(t, tms_reset)(1), 0);
        EXPECT_EQ(SFL_OP(t, set_ganging)(1, 0x2), c.ganging);
        if (c.ganging == 0) {
            EXPECT_EQ(SFL_OP(t, set_ganging)(1, 0), 0);
        }
        uint16_t w[2] = {};
        EXPECT_EQ(SFL_OP(t, scanLdr)(1, w, 5, w, nullptr, nullptr), c.longScan);
        EXPECT_EQ(SFL_OP(t, set_tap_millivoltage)(SFL_ALL_TAPS, 3300, SFL_NO_THRESHOLD), c.millivolt);
        EXPECT_EQ(SFL_OP(t, set_trst_level)(1, 1), c.trstLevel);
        // set_pod_signal: (TAP 2, VPP_E, 1) from 1.7; before it (VPP_E, 1, 0) for all TAPs.
        if (c.podSignalPerTap) {
            EXPECT_EQ(SFL_OP(t, set_pod_signal)(2, SFL_POD_VPP_E, 1), 0);
        } else {
            EXPECT_EQ(SFL_OP(t, set_pod_signal)(SFL_POD_VPP_E, 1, 0), 0);
        }
        // Both argument orders above return 0, so the net's level is what shows that the call
        // reached VPP.
        EXPECT_EQ(netLevel("VPP"), 1);
        // Close, then exit, while the library is still loaded: lib's destructor unloads their code
        // when the iteration ends.
        SFL_OP(t, close_sfl)();
        exitFn(t);
    }
}

} // namespace
