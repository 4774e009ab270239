// Image conversion before a run: Intel hexadecimal and S-record images become a binary file in the
// working folder through the converter yandric; its faults and the dialog's own refusals are lines
// on the host log page "Output", and the run then has no image.
#include "flashexecsupport.h"
#include "imagecases.h"

#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace gandrel;

namespace {

QByteArray hexRecord(char lead, int type, quint32 address, int width, const QByteArray& data, bool intel)
{
    QByteArray bytes;
    if (intel) {
        bytes.append(char(data.size())).append(char(address >> 8)).append(char(address)).append(char(type));
    } else {
        bytes.append(char(width + data.size() + 1));
        for (int i = width - 1; i >= 0; --i)
            bytes.append(char(address >> (8 * i)));
    }
    bytes.append(data);
    unsigned sum = 0;
    for (char c : bytes)
        sum += static_cast<unsigned char>(c);
    bytes.append(char(intel ? -sum : ~sum));
    QByteArray line(1, lead);
    if (!intel)
        line += QByteArray::number(type);
    return line + bytes.toHex().toUpper() + "\n";
}
QByteArray intel(int type, quint32 address, const QByteArray& data)
{
    return hexRecord(':', type, address, 2, data, true);
}
QByteArray srec(int type, quint32 address, int width, const QByteArray& data)
{
    return hexRecord('S', type, address, width, data, false);
}

// srec_cat's image of the file over its data range filled with 0xFF, from address low; empty when
// srec_cat is not installed.
QByteArray srecCat(const QString& input, const char* format, const QString& output, int low)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/srec_cat")))
        return {};
    QProcess p;
    p.start(QStringLiteral("/usr/bin/srec_cat"), {input, format, "-fill", "0xFF", "-over", input, format, "-o", output,
                                                 "-Binary"});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    QFile f(output);
    return f.open(QIODevice::ReadOnly) ? f.readAll().mid(low) : QByteArray();
}

class ConversionTest : public FlashExecTest {
protected:
    void SetUp() override
    {
        FlashExecTest::SetUp();
        record = makeRecord();
        folder = projectPath + QStringLiteral("/Flash");
    }
    void TearDown() override
    {
        qunsetenv("YANDRIC_NO_OUTPUT");
        qunsetenv("YANDRIC_RECORD");
        FlashExecTest::TearDown();
    }
    // The dialog set to load the image of that format.
    void openLoad(const char* image, int format, const char* operation = "Load Image File")
    {
        clearParams(record);
        record->setExecParamValue(QStringLiteral("SeqOperation"), QString::fromLatin1(operation));
        record->setExecParamValue(QStringLiteral("ImageFormat"), QString::number(format));
        record->setExecParamValue(QStringLiteral("ImageFileName"), QString::fromLatin1(image));
        record->setExecParamValue(QStringLiteral("ImageLoadFileName"), QString::fromLatin1(image));
        open(record, QStringLiteral("Bec"));
    }
    // The lines of the log page "Output" since the last mark.
    QStringList output() const { return host->logPage(QStringLiteral("Output")).mid(mark); }
    void markOutput() { mark = static_cast<int>(host->logPage(QStringLiteral("Output")).size()); }
    int mark = 0;

    AppFlashPlayer* record = nullptr;
    QString folder;
};

// A red line of the "Output" page: time, then the text in bold.
QRegularExpression redLine(const QString& text)
{
    return QRegularExpression(QStringLiteral("^<font color=\"#EF0000\">\\d\\d:\\d\\d:\\d\\d: <b>") +
                              QRegularExpression::escape(text) +
                              QStringLiteral("</b></font><font color=\"#000000\"></font>$"));
}

TEST_F(ConversionTest, IntelAndSRecordImagesBecomeBinaryFilesInTheWorkingFolder)
{
    // Intel: a gap, a segment address and a linear address above 64 KiB.
    const QByteArray hex = intel(0, 0x1000, "\x01\x02\x03\x04") + intel(0, 0x1008, "\xA0\xA1") +
                           intel(2, 0, QByteArray("\x01\x00", 2)) + intel(0, 0x0004, "\x55") +
                           intel(4, 0, QByteArray("\x00\x01", 2)) + intel(0, 0x0002, "\x10\x20") + intel(1, 0, {});
    QByteArray expectedHex(0x10004 - 0x1000, char(0xFF));
    expectedHex.replace(0, 4, "\x01\x02\x03\x04").replace(8, 2, "\xA0\xA1").replace(4, 1, "\x55");
    expectedHex.replace(0x10002 - 0x1000, 2, "\x10\x20");
    // S-record: 16, 24 and 32-bit addresses with gaps.
    const QByteArray s = srec(0, 0, 2, "hdr") + srec(1, 0x100, 2, "\xDE\xAD") + srec(2, 0x104, 3, "\xBE\xEF") +
                         srec(3, 0x110, 4, "\x42") + srec(5, 3, 2, {}) + srec(7, 0, 4, {});
    QByteArray expectedS(0x11, char(0xFF));
    expectedS.replace(0, 2, "\xDE\xAD").replace(4, 2, "\xBE\xEF").replace(0x10, 1, "\x42");

    const struct {
        const char* image;
        int format;
        QByteArray text, expected;
        const char* srecFormat;
        int low;
    } cases[] = {{"x.hex", 2, hex, expectedHex, "-Intel", 0x1000}, {"x.s", 3, s, expectedS, "-Motorola", 0x100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        QFile::remove(folder + "/x.bin");
        ASSERT_TRUE(writeFile(folder + "/" + c.image, c.text));
        openLoad(c.image, c.format);
        EXPECT_TRUE(dialog->Command->toPlainText().endsWith(QStringLiteral(" -dB,\"x.bin\""))) << dialog->Command->toPlainText().toStdString();
        EXPECT_EQ(dialog->convertImageFile(), 0) << output().join('\n').toStdString();
        QFile out(folder + "/x.bin");
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        const QByteArray bytes = out.readAll();
        EXPECT_EQ(bytes, c.expected);
        const QByteArray reference = srecCat(folder + "/" + c.image, c.srecFormat, work.filePath("ref.bin"), c.low);
        if (!reference.isEmpty()) {
            EXPECT_EQ(bytes, reference);
        }
    }
}

TEST_F(ConversionTest, OnlyOperationsThatNeedABinaryImageConvert)
{
    ASSERT_TRUE(writeFile(folder + "/x.hex", intel(0, 0, "\x01") + intel(1, 0, {})));
    const struct {
        const char* operation;
        int format;
        bool converts;
    } cases[] = {
        {"Load Image File", 1, false}, // already binary
        {"Load Image File", 2, true},
        {"Compare with Image File", 2, true},
        {"Save Image File", 2, false},
        {"Check Image File's CRC", 2, false},
        {"Program + Load Image File", 2, true},
        {"Program", 2, false}, // BEC mode, no image variant
        {"Erase", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        QFile::remove(folder + "/x.bin");
        openLoad("x.hex", c.format, c.operation);
        EXPECT_EQ(dialog->convertImageFile(), 0);
        EXPECT_EQ(QFileInfo::exists(folder + "/x.bin"), c.converts);
    }
    // Only the converter's notes of written files.
    for (const QString& line : output())
        EXPECT_TRUE(line.startsWith(QStringLiteral("<font color=\"#000000\">"))) << line.toStdString();
}

TEST_F(ConversionTest, FaultsAreReportedAndLeaveNoImage)
{
    const QString out = QDir::toNativeSeparators(folder + "/x.bin");
    QByteArray bad = intel(0, 0, "\x01\x02");
    bad[bad.size() - 2] = bad[bad.size() - 2] == '0' ? '1' : '0';
    ASSERT_TRUE(writeFile(folder + "/x.hex", intel(0, 0, "\x09") + bad + intel(1, 0, {})));
    openLoad("x.hex", 2);
    EXPECT_NE(dialog->convertImageFile(), 0);
    QStringList lines = output();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(redLine(QDir::toNativeSeparators(folder + "/x.hex") + "(2): checksum error").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(redLine("Unable to execute, missing image file: " + out).match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));

    // The converter says it succeeded but wrote nothing.
    markOutput();
    ASSERT_TRUE(writeFile(folder + "/x.hex", intel(0, 0, "\x09") + intel(1, 0, {})));
    qputenv("YANDRIC_NO_OUTPUT", "1");
    const QString recordFile = work.filePath("record.txt");
    qputenv("YANDRIC_RECORD", recordFile.toLocal8Bit());
    EXPECT_EQ(dialog->convertImageFile(), -1);
    qunsetenv("YANDRIC_NO_OUTPUT");
    lines = output();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(redLine("Unable to execute, missing image file: " + out).match(lines[0]).hasMatch());
    // The record as the converter received it: the documented bytes, the resolved names.
    QFile f(recordFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(f.readAll()).split('\n'),
              (QStringList{"record=bd000000000000000200000000000000000000"
                           "00ff000000000000000100000000000040",
                           "input=" + QDir::toNativeSeparators(folder + "/x.hex"), "output=" + out, ""}));

    // An output name that is a folder with a file in it cannot be replaced.
    markOutput();
    ASSERT_TRUE(writeFile(folder + "/x.bin/keep", "k"));
    EXPECT_EQ(dialog->convertImageFile(), -1);
    EXPECT_EQ(output(), QStringList{"Unable to overwite existing file: " + out});
    EXPECT_TRUE(QFileInfo::exists(folder + "/x.bin/keep"));
}

// An image that yields no bytes is refused (the run would program nothing).
TEST_F(ConversionTest, AnEmptyImageIsRefused)
{
    const QString out = QDir::toNativeSeparators(folder + "/x.bin");
    const struct {
        const char* name;
        int format;
        QByteArray text;
    } empty[] = {
        {"x.s", 3, ""},
        {"x.s", 3, srec(0, 0, 2, "hdr")},
        {"x.hex", 2, ":00000001FF\n"},
    };
    for (const auto& c : empty) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_TRUE(writeFile(folder + "/" + c.name, c.text));
        openLoad(c.name, c.format);
        markOutput();
        EXPECT_NE(dialog->convertImageFile(), 0);
        const QStringList lines = output();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(redLine(QDir::toNativeSeparators(folder + "/" + c.name) + ": the file holds no data").match(lines[0]).hasMatch())
            << lines.join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

// The converter's rows, through the dialog: data over a 64 KiB boundary at its linear addresses
// (wrapped only under a segment address), and S-record files that are whole, cut short or wrongly
// counted. A refused file leaves no image, so the run does not start.
TEST_F(ConversionTest, BoundaryAndEndRows)
{
    const QString out = QDir::toNativeSeparators(folder + "/x.bin");
    for (const yandriccases::ImageCase& c : yandriccases::boundaryAndEndCases()) {
        SCOPED_TRACE(c.name);
        const char* name = c.format == ToBin_FormatIntelHex ? "x.hex" : "x.s";
        ASSERT_TRUE(writeFile(folder + "/" + name, QByteArray::fromStdString(c.text)));
        openLoad(name, c.format);
        markOutput();
        const int rc = dialog->convertImageFile();
        const QStringList lines = output();
        if (c.pieces.empty()) {
            EXPECT_NE(rc, 0);
            ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
            const QString refusal = QDir::toNativeSeparators(folder + "/" + name) + QString::fromLatin1(c.refusal);
            EXPECT_TRUE(lines[0].startsWith(QStringLiteral("<font color=\"#EF0000\">"))) << lines[0].toStdString();
            EXPECT_TRUE(lines[0].contains(QStringLiteral(": <b>") + refusal)) << lines[0].toStdString();
            EXPECT_TRUE(redLine("Unable to execute, missing image file: " + out).match(lines[1]).hasMatch())
                << lines[1].toStdString();
            EXPECT_FALSE(QFileInfo::exists(out));
            continue;
        }
        EXPECT_EQ(rc, 0) << lines.join('\n').toStdString();
        // Only the converter's note of the written file: no warning, no error.
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("<font color=\"#000000\">"))) << lines[0].toStdString();
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const yandriccases::Bytes expected = yandriccases::expectedImage(c, 0xFF);
        EXPECT_EQ(f.readAll(), QByteArray(reinterpret_cast<const char*>(expected.data()), qsizetype(expected.size())));
    }
}

// An image name that is a FIFO is refused before the converter opens it (it would hold the run).
TEST_F(ConversionTest, AnImageThatIsNoRegularFileIsRefused)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe.hex").constData(), 0644), 0);
    openLoad("pipe.hex", 2);
    EXPECT_EQ(dialog->convertImageFile(), -1);
    ASSERT_EQ(output().size(), 1);
    EXPECT_TRUE(redLine("Unable to execute, image file is not a regular file: " +
                        QDir::toNativeSeparators(folder + "/pipe.hex"))
                    .match(output()[0])
                    .hasMatch())
        << output()[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + "/pipe.bin"));
}

TEST_F(ConversionTest, TheImageItselfIsNeverTheOutput)
{
    // An Intel image named x.bin would be converted into x.bin: refused before anything is removed.
    ASSERT_TRUE(writeFile(folder + "/x.bin", intel(0, 0, "\x09") + intel(1, 0, {})));
    openLoad("x.bin", 2);
    EXPECT_EQ(dialog->convertImageFile(), -1);
    EXPECT_EQ(output(), QStringList{"Unable to overwite existing file: " + QDir::toNativeSeparators(folder + "/x.bin")});
    QFile f(folder + "/x.bin");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith(':'));
}

TEST_F(ConversionTest, ConverterMessagesByKind)
{
    const struct {
        int kind;
        const char* expected;
    } cases[] = {
        {0, "<font color=\"#EF0000\">T: <b>text</b></font><font color=\"#000000\"></font>"},
        {1, "<font color=\"#AFAF00\">T: <b>text</b></font><font color=\"#000000\"></font>"},
        {2, "<font color=\"#000000\">T: text</font>"},
        {4, "<font color=\"#000000\">T: text</font>"},
    };
    for (const auto& c : cases) {
        markOutput();
        EngineMessage m{c.kind, 0, 0, "text", 0};
        AppFlashPlayerExecDlg::onToBinMessage(nullptr, &m);
        ASSERT_EQ(output().size(), 1);
        QString line = output().first();
        line.replace(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d")), QStringLiteral("T"));
        EXPECT_TEXT(line, c.expected);
    }
    markOutput();
    EngineMessage empty{0, 0, 0, nullptr, 0};
    AppFlashPlayerExecDlg::onToBinMessage(nullptr, &empty);
    AppFlashPlayerExecDlg::onToBinMessage(nullptr, nullptr);
    EXPECT_TRUE(output().isEmpty());
}

} // namespace
