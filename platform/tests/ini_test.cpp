/*
 * Checks reading and writing of INI profiles against real files in a temporary folder. The first
 * tests read one shared sample text through the string, integer and listing calls. The later ones
 * write and then compare the whole file, so a change to an unrelated line shows up as well. The
 * last group covers trouble from outside: two writers at once, a write that runs out of room, a
 * blocked lock name and names that are not regular files.
 */
#include <qvplatform/filesizelimit.h>
#include <qvplatform/folderhold.h>
#include <qvplatform/ini.h>

#include "testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using qvptest::readFile;
using qvptest::TempDir;
using qvptest::writeFile;

// Each line sets up a reading rule that the tests below rely on. "[broken" has no closing bracket
// and so opens no section, which leaves Hidden in General. The later "[general]" block differs
// only in case and adds to the first one. Changing a line here means changing the expected values
// and the key list too.
const char* const kProfile =
    "; settings of the board test\n"
    "[General]\n"
    "Name =  Board  One  \n"
    "Path=C:\\boards\\a=b.bsd\n"
    "Quoted = \"  spaced  \"\n"
    "Single='x'\n"
    "HalfQuoted=\"x\n"
    "Empty=\n"
    "NoEquals\n"
    "Count=12abc\n"
    "Negative= -7\n"
    "Word=abc\n"
    "[broken\n"
    "Hidden=in the section above\n"
    "[ Spaced Section ]\n"
    "Key=1\n"
    "[general]\n"
    "Late=second block of the same section\n";

// Gives the sample either kind of line end. The ending is used as a regex replacement format,
// where a dollar sign would have a special meaning; the two endings used here contain none.
std::string withLineEnds(const std::string& text, const std::string& ending)
{
    return std::regex_replace(text, std::regex("\n"), ending);
}

class IniTest : public ::testing::Test {
protected:
    TempDir temp;
    // Only a name: the file does not exist until a test writes it. It is built from temp, so temp
    // must stay declared first.
    std::string file = temp.file("test.ini");
};

TEST_F(IniTest, ReadsValuesAsTheWindowsReaderDoes)
{
    // Section and key match without regard to case or outer blanks. A matching pair of single or
    // double quotes is removed and the blanks inside it stay, while a lone quote is kept as text.
    // An empty value is returned as empty, but a key without "=" gives the default. Defaults lose
    // their trailing blanks: "dflt  " comes back as "dflt".
    struct Case {
        const char* section;
        const char* key;
        const char* defaultValue;
        const char* expected;
    } const cases[] = {
        {"General", "Name", "d", "Board  One"},
        {"gENERAL", "NAME", "d", "Board  One"},
        {" General ", " Name ", "d", "Board  One"},
        {"General", "Path", "d", "C:\\boards\\a=b.bsd"},
        {"General", "Quoted", "d", "  spaced  "},
        {"General", "Single", "d", "x"},
        {"General", "HalfQuoted", "d", "\"x"},
        {"General", "Empty", "d", ""},
        {"General", "NoEquals", "d", "d"},
        {"General", "Missing", "dflt  ", "dflt"},
        {"General", "Hidden", "d", "in the section above"},
        {"General", "Late", "d", "second block of the same section"},
        {"Spaced Section", "Key", "d", "1"},
        {"Missing", "Name", "d", "d"},
        {"General", "", "d", "d"},
    };
    // Both line ends must give the same values; a carriage return left on a value would fail the
    // CR LF round.
    for (const char* ending : {"\n", "\r\n"}) {
        writeFile(file, withLineEnds(kProfile, ending));
        for (const Case& c : cases)
            EXPECT_EQ(qvp::readProfileString(file, c.section, c.key, c.defaultValue), c.expected)
                << "[" << c.section << "] " << c.key << (ending[0] == '\r' ? " (CR LF)" : " (LF)");
    }
    EXPECT_EQ(qvp::readProfileString(temp.file("missing.ini"), "General", "Name", "d"), "d");
}

TEST_F(IniTest, ReadsIntegersAsTheWindowsReaderDoes)
{
    writeFile(file, withLineEnds(kProfile, "\r\n"));
    // Leading digits count and the rest is dropped, so "12abc" gives 12. Text without leading
    // digits gives 0, not the default; the default of 99 is for an empty value or a missing key.
    struct Case {
        const char* key;
        int expected;
    } const cases[] = {
        {"Count", 12}, {"Negative", -7}, {"Word", 0}, {"Empty", 99}, {"Missing", 99}, {"Single", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvp::readProfileInt(file, "General", c.key, 99), c.expected) << c.key;
    EXPECT_EQ(qvp::readProfileInt(temp.file("missing.ini"), "General", "Count", 5), 5);
}

TEST_F(IniTest, ListsSectionsAndKeys)
{
    writeFile(file, withLineEnds(kProfile, "\r\n"));
    EXPECT_EQ(qvp::profileSectionNames(file), (std::vector<std::string>{"General", "Spaced Section"}));
    // The keys of both General blocks appear in one list, in file order. NoEquals is listed too,
    // although reading it gives the default.
    EXPECT_EQ(qvp::profileKeyNames(file, "GENERAL"),
              (std::vector<std::string>{"Name", "Path", "Quoted", "Single", "HalfQuoted", "Empty", "NoEquals",
                                        "Count", "Negative", "Word", "Hidden", "Late"}));
    const auto entries = qvp::readProfileSection(file, "spaced section");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"Key", "1"}));
    EXPECT_TRUE(qvp::profileSectionNames(temp.file("missing.ini")).empty());
}

TEST_F(IniTest, WritesCreateFileSectionAndKey)
{
    // The value holds an "=" itself. Reading splits at the first one, so "Out=/tmp/x y=z" gives
    // back "/tmp/x y=z".
    ASSERT_TRUE(qvp::writeProfileString(file, "Paths", "Out", "/tmp/x y=z"));
    EXPECT_EQ(readFile(file), "[Paths]\nOut=/tmp/x y=z\n");
    EXPECT_EQ(qvp::readProfileString(file, "paths", "OUT"), "/tmp/x y=z");
}

// Each write is applied to the same starting file; the whole result is compared, so lines that move,
// vanish or change their line ends are caught.
TEST_F(IniTest, WritesChangeOnlyWhatTheyName)
{
    // The start has CR LF line ends, while the expected texts have plain LF throughout, on
    // untouched lines too.
    const std::string start =
        "; top comment\r\n"
        "[One]\r\n"
        "a=1\r\n"
        "; inside one\r\n"
        "Key = old value\r\n"
        "z=26\r\n"
        "\r\n"
        "[Two]\r\n"
        "b=2\r\n";
    struct Case {
        const char* what;
        const char* section;
        std::optional<std::string_view> key;
        std::optional<std::string_view> value;
        const char* expected;
    } const cases[] = {
        {"replace in place, keeping the key's spelling", "ONE", "key", "new = value",
         "; top comment\n[One]\na=1\n; inside one\nKey=new = value\nz=26\n\n[Two]\nb=2\n"},
        {"new key at the end of its section", "one", "c", "3",
         "; top comment\n[One]\na=1\n; inside one\nKey = old value\nz=26\nc=3\n\n[Two]\nb=2\n"},
        {"new section at the end", "Three", "d", "4",
         "; top comment\n[One]\na=1\n; inside one\nKey = old value\nz=26\n\n[Two]\nb=2\n\n[Three]\nd=4\n"},
        {"null value deletes the key", "One", "KEY", std::nullopt,
         "; top comment\n[One]\na=1\n; inside one\nz=26\n\n[Two]\nb=2\n"},
        {"null key deletes the section", "one", std::nullopt, std::nullopt,
         "; top comment\n[Two]\nb=2\n"},
    };
    for (const Case& c : cases) {
        writeFile(file, start);
        ASSERT_TRUE(qvp::writeProfileString(file, c.section, c.key, c.value)) << c.what;
        EXPECT_EQ(readFile(file), c.expected) << c.what;
    }
}

TEST_F(IniTest, SecondWriteReplacesTheFirst)
{
    ASSERT_TRUE(qvp::writeProfileString(file, "S", "K", "first"));
    ASSERT_TRUE(qvp::writeProfileString(file, "S", "Other", "o"));
    // Written in lower case, this still finds the first entry; the file keeps the spelling "K" and
    // the key's place before Other.
    ASSERT_TRUE(qvp::writeProfileString(file, "s", "k", "second"));
    EXPECT_EQ(readFile(file), "[S]\nK=second\nOther=o\n");
}

// Deleting something that is not there counts as success, and it must not create an empty file on
// the way.
TEST_F(IniTest, DeletingWhatIsMissingLeavesNoFile)
{
    EXPECT_TRUE(qvp::writeProfileString(file, "S", "K", std::nullopt));
    EXPECT_TRUE(qvp::writeProfileString(file, "S", std::nullopt, std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(IniTest, BinaryJunkDoesNotStopTheReader)
{
    std::string junk;
    // 7919 is odd, so i * 7919 modulo 256 runs through all 256 byte values, 16 times over in 4096
    // steps. The junk therefore includes zero bytes, line ends and brackets.
    for (int i = 0; i < 4096; ++i)
        junk.push_back(static_cast<char>((i * 7919) % 256));
    // The length of 6 is given because the text starts with a zero byte; without it the string
    // would end up empty.
    junk += std::string("\0[=]\0\n", 6);
    // The leading line end puts "[S]" on a line of its own, clear of the junk. The byte E4 is not
    // valid UTF-8 by itself and must come back unchanged.
    writeFile(file, junk + "\n[S]\nK=V\xE4\n");
    EXPECT_EQ(qvp::readProfileString(file, "S", "K", "d"), "V\xE4");
    EXPECT_EQ(qvp::readProfileString(file, "T", "K", "d"), "d");
    ASSERT_TRUE(qvp::writeProfileString(file, "S", "K", "W"));
    EXPECT_EQ(qvp::readProfileString(file, "S", "K", "d"), "W");
}

} // namespace

// Writers at once (as two programs closing controllers at once write the controller register file):
// each write is read, changed and saved as one step, so every section of both writers is kept.
TEST_F(IniTest, WritersAtOnceKeepEverySection)
{
    constexpr int kSections = 150;
    // Atomic because both threads may count a failure at the same moment.
    std::atomic<int> failed{0};
    auto writer = [&](const char* name) {
        for (int i = 0; i < kSections; ++i)
            if (!qvp::writeProfileString(file, std::string(name) + std::to_string(i), "Register1", std::to_string(i)))
                ++failed;
    };
    std::thread a(writer, "PCI"), b(writer, "USB");
    // Both writers must be done before the file is checked; failed and file are also captured by
    // reference.
    a.join();
    b.join();
    EXPECT_EQ(failed.load(), 0);
    const std::vector<std::string> sections = qvp::profileSectionNames(file);
    // The names PCI0 to PCI149 and USB0 to USB149 are all different, so 300 sections must remain.
    // A save based on an outdated read would lose some.
    EXPECT_EQ(sections.size(), 2u * kSections);
    // The values are sampled at 0, 37, 74, 111 and 148 for each writer, as the count above already
    // covers the number of sections.
    for (const char* name : {"PCI", "USB"})
        for (int i = 0; i < kSections; i += 37)
            EXPECT_EQ(qvp::readProfileString(file, std::string(name) + std::to_string(i), "Register1"), std::to_string(i));
}

// Several keys of a section in one step: all written; a blank section or key writes nothing.
TEST_F(IniTest, SeveralKeysAreWrittenInOneStep)
{
    writeFile(file, "[A]\nK1=old\n");
    EXPECT_TRUE(qvp::writeProfileStrings(file, "A", {{"K1", "1"}, {"K2", "2"}}));
    EXPECT_EQ(readFile(file), "[A]\nK1=1\nK2=2\n");
    // The blank second key refuses the whole call, so the valid K3 must not reach the file either.
    EXPECT_FALSE(qvp::writeProfileStrings(file, "A", {{"K3", "3"}, {" ", "4"}}));
    EXPECT_FALSE(qvp::writeProfileStrings(file, " ", {{"K3", "3"}}));
    EXPECT_EQ(readFile(file), "[A]\nK1=1\nK2=2\n");
}

// A write that cannot be made whole (a full disk, here a file-size limit) answers false and leaves
// the earlier file byte for byte.
TEST_F(IniTest, AWriteThatFailsLeavesTheEarlierFile)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "[PCI" + std::to_string(i) + "]\nRegister1=" + std::to_string(i) + "\nRegister2=0\n";
    writeFile(file, text);
    bool written = true;
    {
        // The new text is one byte shorter than the old, as "36" becomes "3", so it is still about
        // three times the limit. The starting file has to be written before the limit is set.
        const qvp::FileSizeLimit limit(text.size() / 3);
        ASSERT_TRUE(limit.set());
        written = qvp::writeProfileString(file, "PCI36", "Register1", "3");
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(file), text);
    // Counts whatever is in the folder, so a leftover under any name fails the test.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(temp.path()))
        ++entries;
    EXPECT_EQ(entries, 1) << "no temporary left beside the file";
}

// A link, folder or FIFO planted at the lock name of the INI writers' folder hold would leave every
// writer unlocked: the write is refused and the file stays as it was. With the name gone again the
// write goes through.
TEST_F(IniTest, APlantedLockNameRefusesTheWrite)
{
    const std::string lock = qvp::folderHoldFile(temp.path(), qvp::FolderWork::ProfileWrite);
    const std::string target = temp.file("target");
    writeFile(target, "");
    // Each plant call returns 0 on success, as the system calls do, and the test stops if the
    // obstacle could not be made.
    const struct {
        const char* what;
        std::function<int()> plant;
    } cases[] = {
        {"a link to a file", [&] { return ::symlink(target.c_str(), lock.c_str()); }},
        {"a link to nowhere", [&] { return ::symlink(temp.file("nowhere").c_str(), lock.c_str()); }},
        {"a folder", [&] { return ::mkdir(lock.c_str(), 0755); }},
        {"a FIFO", [&] { return ::mkfifo(lock.c_str(), 0644); }},
    };
    for (const auto& c : cases) {
        // Written afresh for each case, since the case before ended with the value "new".
        writeFile(file, "[A]\nK=old\n");
        ASSERT_EQ(c.plant(), 0) << c.what;
        EXPECT_FALSE(qvp::writeProfileString(file, "A", "K", "new")) << c.what;
        EXPECT_FALSE(qvp::writeProfileStrings(file, "A", {{"K", "new"}})) << c.what;
        EXPECT_EQ(readFile(file), "[A]\nK=old\n") << c.what;
        // Removes the link itself and not its target, so the same call also clears the dangling
        // link. The planted folder is empty and can go the same way.
        std::filesystem::remove(lock);
        EXPECT_TRUE(qvp::writeProfileString(file, "A", "K", "new")) << c.what;
        EXPECT_EQ(readFile(file), "[A]\nK=new\n") << c.what;
    }
}

// What is not a file under the name (a FIFO, a device that never ends) is not read: no hang, no
// endless read, an empty profile with the reason.
TEST_F(IniTest, NamesThatAreNoFileAreNotRead)
{
    const std::string fifo = temp.file("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Opening a FIFO for reading normally waits for a writer, and none exists here. "/dev/zero"
    // would supply bytes without end, and the third name is a folder.
    for (const std::string& name : {fifo, std::string("/dev/zero"), temp.path()}) {
        qvp::IniFile ini;
        EXPECT_FALSE(ini.load(name)) << name;
        EXPECT_NE(ini.errorText().find(name), std::string::npos) << ini.errorText();
        EXPECT_EQ(qvp::readProfileString(name, "Paths", "BST64", "none"), "none");
    }
}
