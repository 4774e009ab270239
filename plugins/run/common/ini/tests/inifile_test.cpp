// The INI file: both write styles byte for byte, reading (its odd lines included) and the failures.
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qvplatform/filesizelimit.h>

#include <sys/stat.h>

namespace {

// A file that cannot be opened gives "<missing>", which keeps it apart from an empty file in the
// comparisons.
QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A fatal assertion needs a function returning void and leaves only that function: after a failure
// here the calling test runs on. The destructor of the QFile closes it, so the bytes are on disk
// when the helper returns.
void put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Puts all entries into one string, in list order, so that one comparison checks order, sections,
// keys and values. An absent section shows as "-" and an empty one as "[]": "top=1" before any
// header gives "-|top|1;".
QString dump(const CIniFile& ini) {
  QString out;
  for (const CIniData* e : ini.entries) {
    out += (e->section ? QLatin1Char('[') + *e->section + QLatin1Char(']') : QStringLiteral("-")) +
           QLatin1Char('|') + e->key + QLatin1Char('|') + e->value + QLatin1Char(';');
  }
  return out;
}

// Each test gets a fixture object of its own and with it a fresh folder, removed at the end, so
// file names may repeat between tests.
class IniFileTest : public ::testing::Test {
 protected:
  QString path(const char* name) const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir;
};

// The entries are set in the order b, a, a, b. List order therefore writes the header "[b]" twice,
// once for each run of its entries, while sorting brings the runs together. The object is made
// anew for each style because a sorted write would leave its order behind for the next one.
TEST_F(IniFileTest, BothStylesWriteTheExampleByteForByte) {
  for (const auto style : {CIniFile::Style::Sorted, CIniFile::Style::ListOrder}) {
    CIniFile ini(path("example.ini"));
    ini.setValue(QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("1"));
    ini.setValue(QStringLiteral("a"), QStringLiteral("k2"), QStringLiteral("v"));
    ini.setValue(QStringLiteral("a"), QStringLiteral("k1"), QStringLiteral("v"));
    ini.setValue(QStringLiteral("b"), QStringLiteral("y"), QStringLiteral("2"));
    ASSERT_TRUE(ini.write(style));
    EXPECT_EQ(contents(ini.fileName), style == CIniFile::Style::Sorted
                                          ? QByteArray("[a]\nk1=v\nk2=v\n\n[b]\nx=1\ny=2\n")
                                          : QByteArray("[b]\nx=1\n\n[a]\nk2=v\nk1=v\n\n[b]\ny=2\n"));
  }
}

TEST_F(IniFileTest, SetLookUpAndSortedOrder) {
  CIniFile ini(path("set.ini"));
  // Chosen for plain code-unit order: "proc1" is a prefix of "proc10" and comes first, "proc10"
  // precedes "proc2" as "1" is below "2", and "procs" follows the digits.
  for (const char* key : {"type1", "procs", "proc10", "proc2", "proc1"}) {
    ini.setValue(QStringLiteral("s"), QString::fromLatin1(key), QStringLiteral("v"));
  }
  ini.setValue(QStringLiteral("s"), QStringLiteral("procs"), QStringLiteral("last"));  // set twice: one entry
  ini.setValue(QStringLiteral("s"), QStringLiteral("Procs"), QStringLiteral("upper"));  // case differs: another
  ini.setValue(QStringLiteral("S"), QStringLiteral("procs"), QStringLiteral("other section"));
  ini.setValue(QStringLiteral("s"), QStringLiteral("  "), QStringLiteral("bare"));  // key of blanks
  QString got;
  ini.value(QStringLiteral("s"), QStringLiteral("procs"), got, QStringLiteral("none"));
  EXPECT_EQ(got, QStringLiteral("last"));
  ini.value(QStringLiteral("s"), QStringLiteral("PROCS"), got, QStringLiteral("none"));
  EXPECT_EQ(got, QStringLiteral("none"));
  EXPECT_EQ(ini.sectionNames(), QStringList({QStringLiteral("s"), QStringLiteral("S")}));
  // Five keys from the loop, then "Procs", the one in section "S" and the key of blanks make
  // eight; setting "procs" again only changed its value.
  EXPECT_EQ(ini.entries.count(), 8);
  ASSERT_TRUE(ini.write(CIniFile::Style::Sorted));
  // Capitals sort below small letters, so "S" precedes "s" and "Procs" precedes "proc1". The key
  // of blanks sorts before both and leaves just its value, "bare".
  EXPECT_EQ(contents(ini.fileName), QByteArray("[S]\nprocs=other section\n\n[s]\nbare\nProcs=upper\n"
                                               "proc1=v\nproc10=v\nproc2=v\nprocs=last\ntype1=v\n"));
}

TEST_F(IniFileTest, ReadTakesOddLinesAsTheFormatSays) {
  struct Case {
    const char* name;
    QByteArray file;
    QString entries;
  } cases[] = {
      {"blanks around key and value, '=' in the value", "[s]\n  key  =  a = b  \n", "[s]|key|a = b;"},
      {"line starting with '='", "[s]\n=rest\n", "[s]||rest;"},
      {"lines before the first header", "top=1\nbare\n[s]\nk=v\n", "-|top|1;-||bare;[s]|k|v;"},
      {"header without ']'", "[open\nk=v\n", "[open]|k|v;"},
      {"text after ']' ignored", "[s]tail\nk=v\n", "[s]|k|v;"},
      {"CR LF and a key set twice", "[s]\r\nk=1\r\nk=2\r\n\r\n", "[s]|k|1;[s]|k|2;"},
      {"header stops at a second '['", "[a[b]\nk=v\n", "[a]|k|v;"},
      {"no line end at the end", "[s]\nk=v", "[s]|k|v;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(path("in.ini"), c.file);
    CIniFile ini(path("in.ini"));
    // An entry from before the read: if reading appended instead of replacing, it would show up in
    // the dump.
    ini.setValue(QStringLiteral("old"), QStringLiteral("k"), QStringLiteral("v"));  // cleared by a read
    ASSERT_TRUE(ini.read());
    EXPECT_EQ(dump(ini), c.entries);
    QString first;
    ini.value(QStringLiteral("s"), QStringLiteral("k"), first);
    // Picks out the CR LF case, the one whose key is set twice; the dump shows both entries, the
    // look-up just the first.
    if (c.file.startsWith("[s]\r\n")) {
      EXPECT_EQ(first, QStringLiteral("1"));  // lookups see the first
    }
  }
}

// Written back in list order: a line starting with "=" becomes a bare value, and the first header
// after a section-less entry gets its empty line.
TEST_F(IniFileTest, ReadThenWriteInListOrder) {
  put(path("round.ini"), "top\n[b]\nx=1\n=only value\n\n[a]\nk=v\n");
  CIniFile ini(path("round.ini"));
  ASSERT_TRUE(ini.read());
  // Both read and write take the name from this field when called, so changing it in between makes
  // a copy and leaves the source file alone.
  ini.fileName = path("copy.ini");
  ASSERT_TRUE(ini.write(CIniFile::Style::ListOrder));
  // The empty line before "[a]" is not carried over from the input: reading drops empty lines, and
  // writing puts one before each header but a leading one.
  EXPECT_EQ(contents(ini.fileName), QByteArray("top\n\n[b]\nx=1\nonly value\n\n[a]\nk=v\n"));
}

// A header without entries still names a section; a section set afterwards follows the read ones.
TEST_F(IniFileTest, SectionNamesIncludeEmptySections) {
  // The second "[e]" adds no name, and "b" is listed once although it has both a header and an
  // entry.
  put(path("empty.ini"), "[e]\n[b]\nx=1\n[e]\n");
  CIniFile ini(path("empty.ini"));
  ASSERT_TRUE(ini.read());
  ini.setValue(QStringLiteral("n"), QStringLiteral("k"), QStringLiteral("v"));
  EXPECT_EQ(ini.sectionNames(), QStringList({QStringLiteral("e"), QStringLiteral("b"), QStringLiteral("n")}));
}

TEST_F(IniFileTest, StylesDifferInEncoding) {
  CIniFile ini(path("enc.ini"));
  ini.setValue(QStringLiteral("s"), QStringLiteral("k"), QString::fromUtf8("\xc3\xa9"));
  ASSERT_TRUE(ini.write(CIniFile::Style::ListOrder));
  EXPECT_EQ(contents(ini.fileName), QByteArray("[s]\nk=\xc3\xa9\n"));
  ASSERT_TRUE(ini.write(CIniFile::Style::Sorted));
  // The expected bytes are computed, since the local encoding depends on the machine; where it is
  // UTF-8 both styles write the same.
  EXPECT_EQ(contents(ini.fileName), QByteArray("[s]\nk=") + QString::fromUtf8("\xc3\xa9").toLocal8Bit() + "\n");
}

TEST_F(IniFileTest, FailuresKeepEntriesAndFiles) {
  CIniFile ini(path("missing.ini"));
  ini.setValue(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v"));
  // The read gives up before it clears anything, so the entry set above survives.
  EXPECT_FALSE(ini.read());
  EXPECT_EQ(dump(ini), QStringLiteral("[s]|k|v;"));

  // Writing does not create folders: the call fails and not even the first level of the path
  // appears.
  ini.fileName = path("no/such/folder/out.ini");
  EXPECT_FALSE(ini.write(CIniFile::Style::Sorted));
  EXPECT_FALSE(QFile::exists(ini.fileName));
  EXPECT_FALSE(QDir(path("no")).exists());

  // A line end or NUL in an entry would read back as entries of their own: refused, old file kept.
  ini.fileName = path("kept.ini");
  put(ini.fileName, "old\n");
  // One text each for LF, CR and NUL. The NUL is appended as a QChar so that it is part of the
  // string.
  for (const QString& bad : {QStringLiteral("a\nb=1"), QStringLiteral("a\rb"), QStringLiteral("a") + QChar(0)}) {
    CIniFile evil(ini.fileName);
    evil.setValue(QStringLiteral("s"), QStringLiteral("k"), bad);
    EXPECT_FALSE(evil.write(CIniFile::Style::ListOrder));
    CIniFile evilKey(ini.fileName);
    // Here the bad text is the section, where above it was the value, and the other style is used:
    // the check covers both fields and comes before the styles part ways.
    evilKey.setValue(bad, QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_FALSE(evilKey.write(CIniFile::Style::Sorted));
  }
  EXPECT_EQ(contents(ini.fileName), QByteArray("old\n"));

  CIniFile empty(path("empty.ini"));
  // No entries is not a failure: the file is created and stays empty.
  ASSERT_TRUE(empty.write(CIniFile::Style::Sorted));
  EXPECT_EQ(contents(empty.fileName), QByteArray());
}

// A full disk (a file-size limit) or an output that is not a regular file fails the write, in both
// styles, and leaves what stood under the name as it was.
TEST_F(IniFileTest, ShortWritesAndOddOutputsFailAndKeepTheOldFile) {
  put(path("big.ini"), "old\n");
  ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo.ini")).constData(), 0644), 0);
  for (const auto style : {CIniFile::Style::Sorted, CIniFile::Style::ListOrder}) {
    CIniFile ini(path("big.ini"));
    // The lines take 26 to 28 bytes each, 5494 with the header, far more than the 1024 the limit
    // below allows.
    for (int i = 0; i < 200; ++i) {
      ini.setValue(QStringLiteral("s"), QStringLiteral("key%1").arg(i), QString(20, QLatin1Char('v')));
    }
    bool written = true;
    {
      // The block ends the limit object's life right after the write, before the checks and the
      // next file.
      const qvp::FileSizeLimit limit(1024);
      ASSERT_TRUE(limit.set());
      written = ini.write(style);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(contents(path("big.ini")), QByteArray("old\n"));
    ini.fileName = path("fifo.ini");
    EXPECT_FALSE(ini.write(style));  // refused, never opened: no hang
  }
  // System makes the listing include the FIFO, and Hidden would show a temporary file with a
  // leading dot, so a leftover of a failed write fails the test.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
            (QStringList{QStringLiteral("big.ini"), QStringLiteral("fifo.ini")}));
}

}  // namespace
