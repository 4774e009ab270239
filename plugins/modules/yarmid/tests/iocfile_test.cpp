// The I/O configuration file: reading, writing, the value checks and the list operations on files.
#include "iocfile.h"

#include "moduletestsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh fixture and with it its own temporary directory, which QTemporaryDir
// removes at the end, so a file left by one test can't be read by another.
class YarmidIocFile : public ::testing::Test {
protected:
    // Stops a test before its body when the directory could not be made, since the paths built
    // from it would then be meaningless.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file(const char* name = "a.ioc") const { return dir.filePath(QString::fromLatin1(name)); }
    // Goes through a real file, as the reader takes a path and not bytes. The checks are EXPECT
    // because the ASSERT macros need a function returning void; after a failure the test goes on
    // with whatever list was filled.
    IOCFileContentList read(const QByteArray& bytes)
    {
        EXPECT_TRUE(writeFile(file(), bytes));
        IOCFileContentList records;
        EXPECT_TRUE(readIocFile(file(), records));
        return records;
    }
    QTemporaryDir dir;
};

IOCFileContent record(const QString& board, const QString& device)
{
    // ConfigType is set by hand since its default is empty, as the reading test expects, while the
    // other fields keep the defaults of a new record.
    IOCFileContent r;
    for (int i = 0; i < 25; ++i)
        r.field(i) = iocDefaults()[i];
    r.board = board;
    r.device = device;
    r.configType = QStringLiteral("VORA");
    return r;
}

TEST_F(YarmidIocFile, ReadsSectionsKeysAndDefaults)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int records;
        int index;      // record checked
        QString board;
        QString device;
        QString chan57; // Chan57OutType
    };
    // No case sets ConfigType, AnalogVoltage or the other keys checked at the end of the loop, so
    // those five checks hold for each case and show the defaults. In the repeated section Board
    // stays B1, but Device, which the first [X] lacks, is still taken from the second.
    const Case cases[] = {
        {"a lone section line gives defaults", "[VORA.1]\n", 1, 0, "", "", "Analog"},
        {"blanks around key and value", "[X]\n  Board =  B1  \r\nDevice=U3\n", 1, 0, "B1", "U3", "Analog"},
        {"the value keeps later '='", "[X]\nBoard=a=b\n", 1, 0, "a=b", "", "Analog"},
        {"two sections, the second", "[X]\nBoard=B1\n[Y]\nBoard=B2\nChan57OutType=Digital\n", 2, 1, "B2", "", "Digital"},
        {"a repeated section: first values", "[X]\nBoard=B1\n[X]\nBoard=B9\nDevice=U1\n", 1, 0, "B1", "U1", "Analog"},
        {"a header without ']'", "[X\nBoard=B1\n", 1, 0, "B1", "", "Analog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IOCFileContentList records = read(c.bytes);
        // Must stop here on a mismatch, because the index below would otherwise reach past the end
        // of the list.
        ASSERT_EQ(records.size(), c.records);
        const IOCFileContent& r = records[c.index];
        EXPECT_EQ(r.board, c.board);
        EXPECT_EQ(r.device, c.device);
        EXPECT_EQ(r.outType[0], c.chan57);
        EXPECT_EQ(r.configType, "");
        EXPECT_EQ(r.analogVoltage, "Unipolar");
        EXPECT_EQ(r.chan5164VoltageD, "3.30");
        EXPECT_EQ(r.chan6164Mode, "IN");
        EXPECT_EQ(r.voltageA[7], "0.000");
    }
}

TEST_F(YarmidIocFile, WritesVoraSectionsStablyAndTruncates)
{
    // The input has foreign section names, a wrong ConfigType in one section and none in the
    // other, and an unknown key. The output must show none of this: sections are renumbered,
    // ConfigType is VORA in both and Other is gone.
    ASSERT_TRUE(writeFile(file(), "[X]\nBoard=B1\nDevice=U1\nConfigType=XYZ\nOther=1\n[Y]\nBoard=B2\nDevice=U2\n"));
    IOCFileContentList records;
    ASSERT_TRUE(readIocFile(file(), records));
    ASSERT_TRUE(writeIocFile(file(), records));
    const QByteArray first = readAll(file());

    // Spells out the layout: a blank line stands between sections but not after the last, and a
    // section has 9 single keys followed by 8 output types and 8 voltages, 25 in the order of
    // iocKeys().
    QByteArray expected;
    for (int n = 1; n <= 2; ++n) {
        if (n > 1)
            expected += "\n";
        expected += "[VORA." + QByteArray::number(n) + "]\n";
        expected += "Board=B" + QByteArray::number(n) + "\nDevice=U" + QByteArray::number(n) + "\n";
        expected += "ConfigType=VORA\nAnalogVoltage=Unipolar\nChan0127VoltageD=3.30\nChan2850VoltageD=3.30\n"
                    "Chan5164VoltageD=3.30\nChan5760Mode=IN\nChan6164Mode=IN\n";
        for (int c = 57; c <= 64; ++c)
            expected += "Chan" + QByteArray::number(c) + "OutType=Analog\n";
        for (int c = 57; c <= 64; ++c)
            expected += "Chan" + QByteArray::number(c) + "VoltageA=0.000\n";
    }
    EXPECT_EQ(first, expected);

    // Reading the written file and writing it again must reproduce the same bytes, so repeated
    // saves don't drift.
    IOCFileContentList again;
    ASSERT_TRUE(readIocFile(file(), again));
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again[0].configType, "VORA");
    ASSERT_TRUE(writeIocFile(file(), again));
    EXPECT_EQ(readAll(file()), first);

    // An empty list is a valid input and leaves an empty file, with no remains of the two
    // sections.
    ASSERT_TRUE(writeIocFile(file(), {}));
    EXPECT_EQ(readAll(file()), QByteArray());
}

TEST_F(YarmidIocFile, UnreadableAndProtectedFiles)
{
    // The list starts with one record so that the check for emptiness proves that a failed read
    // clears it.
    IOCFileContentList records{record("B1", "U1")};
    EXPECT_FALSE(readIocFile(file("missing.ioc"), records));
    EXPECT_TRUE(records.isEmpty());

    // A file without write permission bits stays as it is (tests run as root, who could write it).
    ASSERT_TRUE(writeFile(file(), "[X]\n"));
    QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    EXPECT_FALSE(writeIocFile(file(), {record("B1", "U1")}));
    EXPECT_EQ(readAll(file()), "[X]\n");
    // A name with a line break would read back as other entries.
    EXPECT_FALSE(writeIocFile(file("b.ioc"), {record("B1\nDevice=U9", "U1")}));
    // The refusal must come before a file appears under the target name.
    EXPECT_FALSE(QFile::exists(file("b.ioc")));
}

TEST(YarmidValueChecks, TextsAndAcceptance)
{
    struct Case {
        IOCCheck (*check)(const QString&);
        const char* stored;
        const char* used;
        bool accepted;
    };
    // Digital values are rounded first and then held against the range: 3.62 becomes 3.60 and
    // passes, 3.63 becomes 3.65 and is refused, 1.03 becomes 1.05 and passes, 1.02 becomes 1.00
    // and is refused. A negative value is replaced by 3.30 yet counts as accepted. Analog values
    // are not rounded, so 30.001 fails by one millivolt. Modes compare with case, so "in" is
    // refused.
    const Case cases[] = {
        {checkDigitalVoltage, "3.34", "3.35", true},   {checkDigitalVoltage, "3.37", "3.35", true},
        {checkDigitalVoltage, "3.38", "3.40", true},   {checkDigitalVoltage, "3.62", "3.60", true},
        {checkDigitalVoltage, "3.63", "3.30", false},  {checkDigitalVoltage, "1.03", "1.05", true},
        {checkDigitalVoltage, "1.02", "3.30", false},  {checkDigitalVoltage, "-1", "3.30", true},
        {checkDigitalVoltage, "text", "3.30", false},  {checkDigitalVoltage, "3.3", "3.30", true},
        {checkAnalogVoltage, "30", "30.000", true},    {checkAnalogVoltage, "30.001", "0.000", false},
        {checkAnalogVoltage, "-15", "-15.000", true},  {checkAnalogVoltage, "-15.001", "0.000", false},
        {checkAnalogVoltage, "2.5", "2.500", true},    {checkAnalogVoltage, "x", "0.000", false},
        {checkChannelMode, "I/O", "I/O", true},        {checkChannelMode, "OUT", "OUT", true},
        {checkChannelMode, "in", "IN", false},         {checkOutputType, "Digital", "Digital", true},
        {checkOutputType, "Foo", "Analog", false},     {checkRangeType, "Bipolar", "Bipolar", true},
        {checkRangeType, "", "Unipolar", false},       {checkConfigType, "VORA", "VORA", true},
        {checkConfigType, "XYZ", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const IOCCheck r = c.check(QString::fromLatin1(c.stored));
        EXPECT_EQ(r.text, QString::fromLatin1(c.used));
        EXPECT_EQ(r.accepted, c.accepted);
    }
    // 25 mV above a multiple of 50 mV goes down; millivolts beyond two decimals count.
    EXPECT_EQ(parseVoltage("3.325"), 3300);
    // 3326 mV lies 26 mV above 3300, one past the half step, and so goes up to 3350.
    EXPECT_EQ(parseVoltage("3.326"), 3350);
    EXPECT_EQ(roundVoltageText("-2"), "3.30");
}

} // namespace
