// The data reference of YOSTREL files through the library's entry point.
#include <cresvan/cresvan.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class CresvanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("cresvan_test_" + std::to_string(::getpid()) + "_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
    int call(const std::string& yostrel, const std::string& jrf, std::string& key, std::string& data)
    {
        char keyBuffer[CRESVAN_TEXT_SIZE] = {};
        char dataBuffer[CRESVAN_TEXT_SIZE] = {};
        char* k = keyBuffer;
        char* d = dataBuffer;
        const int result = Cresvan_GetDataReference(yostrel.c_str(), jrf.c_str(), &k, &d);
        key = keyBuffer;
        data = dataBuffer;
        return result;
    }
    std::filesystem::path dir;
};

TEST_F(CresvanTest, ReferenceAndDataFile)
{
    const std::string yostrel = write("a.yostrel", "# program\nYOSTREL\nREFERENCE \"SVF Data\"\nDATA a.svf\n");
    std::string key, data;
    // Without a JRF line the default, beside the YOSTREL file.
    ASSERT_EQ(call(yostrel, (dir / "missing.jrf").string(), key, data), 0);
    EXPECT_EQ(key, "SVF Data");
    EXPECT_EQ(data, (dir / "a.svf").string());
    // The JRF line of the key (case ignored) wins; an absolute value stays.
    const std::string jrf = write("a.jrf", "\"other\"=\"x.svf\"\n\"svf data\" = \"/data/b.svf\"\n");
    ASSERT_EQ(call(yostrel, jrf, key, data), 0);
    EXPECT_EQ(data, "/data/b.svf");
}

TEST_F(CresvanTest, Failures)
{
    std::string key = "k", data = "d";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"no header", "REFERENCE r\nDATA a.svf\n"},
        {"no reference", "YOSTREL\nDATA a.svf\n"},
        {"no data", "YOSTREL\nREFERENCE r\n"},
        {"too long", "YOSTREL\nREFERENCE r\nDATA /" + std::string(300, 'x') + "\n"},
    };
    for (const auto& c : cases)
        EXPECT_NE(call(write("f.yostrel", c.text), "", key, data), 0) << c.name;
    EXPECT_NE(call((dir / "missing.yostrel").string(), "", key, data), 0);
    EXPECT_NE(Cresvan_GetDataReference(nullptr, nullptr, nullptr, nullptr), 0);
}

} // namespace
