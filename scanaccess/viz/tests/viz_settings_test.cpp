// Controller settings through the open database's scan-function table.
#include "viztestsupport.h"

namespace {

using namespace viztest;

// No open() runs here, so handle 1 names no database, and each setter must answer 7 before it
// looks for a controller function.
TEST_F(VizTest, SettingsNeedAnOpenDatabase)
{
    const int32_t one = 1;
    EXPECT_EQ(Viz_SetScanFrequency(1, 1000), 7);
    EXPECT_EQ(Viz_SetVoltage(1, 33), 7);
    EXPECT_EQ(Viz_SetTapVoltage(1, 1, 33, 0), 7);
    EXPECT_EQ(Viz_SetTapMillivoltage(1, 1, 3300, 0), 7);
    EXPECT_EQ(Viz_SetMultiTapMillivoltage(1, &one, &one, &one, 1), 7);
    EXPECT_EQ(Viz_SetBuffering(1, 1), 7);
    EXPECT_EQ(Viz_SetFastMode(1, 1), 7);
}

TEST_F(VizTest, FrequencyAndVoltages)
{
    ASSERT_EQ(open(), 1);
    VizDatabase *db = vizModule().slot;
    // Cleared after open(), because callLog() is compared as a whole and calls made while opening
    // would come before the four expected ones.
    PirrelSim_ClearCallLog();
    EXPECT_EQ(Viz_SetScanFrequency(1, 2000), 0);
    EXPECT_EQ(Viz_SetTapVoltage(1, 1, 33, 0), 0);
    EXPECT_EQ(Viz_SetTapMillivoltage(1, 2, 3300, 0), 0);
    EXPECT_EQ(Viz_SetVoltage(1, 25), 0);
    // The threshold 0 reaches the library as 2147483647, the largest int32_t. Voltage and
    // frequency values pass through unchanged.
    const std::vector<std::string> expected = {"set_scan_frequency(2000) = 0", "set_tap_voltage(1, 33, 2147483647) = 0",
                                               "set_tap_millivoltage(2, 3300, 2147483647) = 0", "set_voltage(25) = 0"};
    EXPECT_EQ(callLog(), expected) << "a threshold of 0 means none";
    EXPECT_EQ(db->frequency, 2000u);

    PirrelSim_SetNotOffered("set_scan_frequency", 1);
    EXPECT_EQ(Viz_SetScanFrequency(1, 3000), 3);
    EXPECT_EQ(db->statusCode, 17u);
    EXPECT_EQ(db->text, "VIZ: SetScanFrequency not implemented for current controller");
    EXPECT_EQ(db->frequency, 3000u) << "remembered whatever the result";
    // Offered again first, so that the next call gets as far as the injected library error instead
    // of ending in 3 once more.
    PirrelSim_SetNotOffered("set_scan_frequency", 0);
    // Library error 12 becomes status 24000 + 12 = 24012, while the function itself returns the
    // plain 2.
    PirrelSim_InjectError("set_scan_frequency", 1, 12, 0);
    EXPECT_EQ(Viz_SetScanFrequency(1, 4000), 2);
    EXPECT_EQ(db->statusCode, 24012u);
    EXPECT_EQ(db->text, "value out of range\nVIZ: SetScanFrequency failed");

    // Unlike Viz_SetScanFrequency, the voltage setter returns the full status as its result, so
    // both must show 24317.
    EXPECT_EQ(Viz_SetVoltage(1, 99), 24317) << "beyond 5 V";
    EXPECT_EQ(db->statusCode, 24317u);
}

TEST_F(VizTest, VoltageOperationsThatAreNotOffered)
{
    ASSERT_EQ(open(), 1);
    VizDatabase *db = vizModule().slot;
    const int32_t taps[] = {1, 2}, levels[] = {3300, 1800}, thresholds[] = {0, 900};

    // Each row pairs one way of failing with the code it must give. Both single-tap setters turn
    // error 318 into 245, but the multi-tap setter does so only for a function that is not
    // offered; its 318 stays 24318. Other errors are 24000 plus the library's number.
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        std::function<int()> call;
        int result;
        const char *text;
    } cases[] = {
        {"library 318", [] { PirrelSim_InjectError("set_tap_voltage", 1, 318, 0); },
         [] { return Viz_SetTapVoltage(1, 1, 33, 0); }, 245, "set tap voltage\nPIRREL: Function not implemented"},
        {"answer 2", [] { PirrelSim_SetNotOffered("set_tap_voltage", 1); }, [] { return Viz_SetTapVoltage(1, 1, 33, 0); },
         245, "set tap voltage\nFunction set_tap_voltage not implemented for boardsim"},
        {"millivolt 318", [] { PirrelSim_InjectError("set_tap_millivoltage", 1, 318, 0); },
         [] { return Viz_SetTapMillivoltage(1, 1, 3300, 0); }, 245, "set tap millivoltage\nPIRREL: Function not implemented"},
        {"multi answer 2", [] { PirrelSim_SetNotOffered("set_multi_tap_millivoltage", 1); },
         [&] { return Viz_SetMultiTapMillivoltage(1, taps, levels, thresholds, 2); }, 245,
         "set multi tap millivoltage\nPIRREL: Function not implemented"},
        {"multi 318", [] { PirrelSim_InjectError("set_multi_tap_millivoltage", 1, 318, 0); },
         [&] { return Viz_SetMultiTapMillivoltage(1, taps, levels, thresholds, 2); }, 24318,
         "set multi tap millivoltage\nfunction not implemented"},
        {"other failure", [] { PirrelSim_InjectError("set_tap_voltage", 1, 12, 0); },
         [] { return Viz_SetTapVoltage(1, 1, 33, 0); }, 24012, "set tap voltage\nvalue out of range"},
    };
    for (const Case &c : cases) {
        // Starts the row with an empty text, so a match with c.text can only come from this row's
        // call.
        Viz_ClearDatabaseText(db);
        c.arrange();
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_EQ(db->statusCode, static_cast<uint32_t>(c.result)) << c.what;
        EXPECT_EQ(db->text, c.text) << c.what;
        // This must also undo PirrelSim_SetNotOffered: the second row switches set_tap_voltage
        // off, and the last row needs it back to get 24012 instead of 245.
        PirrelSim_ClearInjections();
    }
}

TEST_F(VizTest, BufferingAndFastMode)
{
    ASSERT_EQ(open(), 1);
    PirrelSim_ClearCallLog();
    EXPECT_EQ(Viz_SetFastMode(1, 1), 0);
    // Mode 2 is stored in fastMode as given, yet reaches the library as buffering 0.
    EXPECT_EQ(Viz_SetFastMode(1, 2), 0);
    EXPECT_EQ(vizModule().fastMode, 2);
    const std::vector<std::string> expected = {"scan_set_buffering(1) = 0", "scan_set_buffering(0) = 0"};
    EXPECT_EQ(callLog(), expected) << "only 1 switches buffering on";
    PirrelSim_InjectError("scan_set_buffering", 1, 27, 0);
    EXPECT_EQ(Viz_SetBuffering(1, 1), 2);
    EXPECT_EQ(vizModule().slot->statusCode, 24027u);
}

} // namespace
