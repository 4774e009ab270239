// Data reference files: the readers' grammar, the line-by-line rewrite and the complete-or-nothing
// writes.
#include "jrffile.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvhost/host.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qvplatform/filesizelimit.h>

#include <sys/stat.h>

namespace {

// Returns a marker rather than an empty array when the file cannot be opened, so an absent file
// never compares equal to an empty one. The check of empty.jrf further down relies on this: it
// expects a file that exists and holds zero bytes.
QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The ASSERT inside this helper leaves only the helper. A failed open is recorded as a fatal
// failure, but the calling test carries on with its next line.
void put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// GoogleTest builds a new fixture object for each test, so each gets its own temporary folder and
// names such as w.jrf can be reused without one test seeing another's file.
class JrfFileTest : public ::testing::Test {
 protected:
  QString path(const char* name) const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir;
};

TEST_F(JrfFileTest, ReadKeyValueFileFollowsTheGrammar) {
  // The path has 3 + 4090 = 4093 characters. With the quoted key, the equals sign and the quotes
  // its line reaches 4099, far past the 999 named in the last case.
  const QString longPath = QStringLiteral("/d/") + QString(4090, QLatin1Char('x'));
  // A false result does not mean empty lists: the pairs before the offending line are kept. For
  // "A=1", "B 2", "C=3" the reader reports failure, yet A with value 1 stays and C is never
  // reached.
  struct Case {
    const char* name;
    QByteArray file;
    bool result;
    QStringList keys, values;
  } cases[] = {
      {"quoted, blanks around '=', path with blanks", "  \"DATA 1\" \t=  \"/a b/c d.isc\" tail\n", true,
       {"DATA 1"}, {"/a b/c d.isc"}},
      {"unquoted value ends at its first blank", "K=/a/b c\nL = v\r\n", true, {"K", "L"}, {"/a/b", "v"}},
      {"key without '=' ends the reading", "A=1\nB 2\nC=3\n", false, {"A"}, {"1"}},
      {"blank line ends the reading", "A=1\n\nC=3\n", false, {"A"}, {"1"}},
      {"empty value", "A=1\nB=\"\"\n", false, {"A"}, {"1"}},
      {"key without delimiter", "A=1\nB\n", false, {"A"}, {"1"}},
      {"unclosed quote", "\"A=1\n", false, {}, {}},
      {"a line past 999 characters stays whole", "\"K\"=\"" + longPath.toLocal8Bit() + "\"\n", true, {"K"},
       {longPath}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(path("in.jrf"), c.file);
    // Both lists start with an entry of their own, so a reader that appended without clearing
    // first would fail every case, including the unclosed quote that expects empty lists.
    QStringList keys{QStringLiteral("stale")}, values{QStringLiteral("stale")};
    EXPECT_EQ(readKeyValueFile(path("in.jrf"), keys, values), c.result);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(values, c.values);
  }
  // A file that does not exist and an empty file name both count as success with no pairs. The
  // leading "x" shows that the keys are cleared on this path too.
  QStringList keys{QStringLiteral("x")}, values;
  EXPECT_TRUE(readKeyValueFile(path("missing.jrf"), keys, values));
  EXPECT_TRUE(keys.isEmpty());
  EXPECT_TRUE(readKeyValueFile(QString(), keys, values));
}

TEST_F(JrfFileTest, LookupIgnoresCaseAndSkipsOtherLines) {
  // The garbage and blank lines here would end readKeyValueFile, but the lookup passes over them.
  // DATA1 and data1 differ only in case, so the first line wins and gives /x/one.isc. A key with
  // nothing after its '=' gives a null string, just as an unknown key does.
  put(path("l.jrf"), "garbage line\n\n\"DATA1\"=\"/x/one.isc\"\n\"data1\"=\"/x/second.isc\"\nNOVALUE\t=\n");
  EXPECT_EQ(lookupKeyValue(path("l.jrf"), QStringLiteral("data1")), QStringLiteral("/x/one.isc"));
  EXPECT_TRUE(lookupKeyValue(path("l.jrf"), QStringLiteral("novalue")).isNull());
  EXPECT_TRUE(lookupKeyValue(path("l.jrf"), QStringLiteral("other")).isNull());
  EXPECT_TRUE(lookupKeyValue(path("missing.jrf"), QStringLiteral("data1")).isNull());
  EXPECT_TRUE(lookupKeyValue(QString(), QStringLiteral("data1")).isNull());
}

TEST_F(JrfFileTest, UpdateKeepsOtherLinesReplacesIgnoringCaseAndAppends) {
  // Both lines for in1 are replaced, the later unquoted one too, and each takes the key's spelling
  // from the pair. Lines that match no pair keep their bytes, including the CR LF after "keep". Of
  // two pairs whose keys differ only in case the first counts, and the second is not appended
  // either.
  put(path("u.jrf"), "# note\n\"IN1\"=\"/old/in.isc\"\n\nbroken\n\"keep\"=\"/k.isc\"\r\nin1 = again\n");
  const QVKeyValueList pairs{{QStringLiteral("in1"), QStringLiteral("/new/in.isc")},
                             {QStringLiteral("IN1"), QStringLiteral("/loses/to/first.isc")},
                             {QStringLiteral("out1"), QStringLiteral("/new/out.isc")}};
  ASSERT_TRUE(updateKeyValueFile(path("u.jrf"), pairs));
  EXPECT_EQ(contents(path("u.jrf")),
            QByteArray("# note\n\"in1\"=\"/new/in.isc\"\n\nbroken\n\"keep\"=\"/k.isc\"\r\n\"in1\"=\"/new/in.isc\"\n"
                       "\"out1\"=\"/new/out.isc\"\n"));
  EXPECT_EQ(lookupKeyValue(path("u.jrf"), QStringLiteral("IN1")), QStringLiteral("/new/in.isc"));

  // Only the out1 pair is left after mid(2); updating a file that does not exist creates it with
  // that pair.
  ASSERT_TRUE(updateKeyValueFile(path("fresh.jrf"), pairs.mid(2)));
  EXPECT_EQ(contents(path("fresh.jrf")), QByteArray("\"out1\"=\"/new/out.isc\"\n"));
}

TEST_F(JrfFileTest, WritersRefuseUnwritableTextsAndKeepTheOldFile) {
  put(path("w.jrf"), "\"A\"=\"/a\"\n");
  // A quote, a line feed and a carriage return would each break the quoted one-line form; the
  // second text would read back as an extra entry B. Each is tried as a value in a full write and
  // as a key in an update.
  for (const QString& bad : {QStringLiteral("/a\"b"), QStringLiteral("/a\nB=/b"), QStringLiteral("/a\r")}) {
    EXPECT_FALSE(writeKeyValueFile(path("w.jrf"), {{QStringLiteral("A"), bad}}));
    EXPECT_FALSE(updateKeyValueFile(path("w.jrf"), {{bad, QStringLiteral("/v")}}));
  }
  EXPECT_EQ(contents(path("w.jrf")), QByteArray("\"A\"=\"/a\"\n"));
  // The writer does not create missing folders; the next check makes sure that none was left
  // behind.
  EXPECT_FALSE(writeKeyValueFile(path("no/folder/w.jrf"), {{QStringLiteral("A"), QStringLiteral("/a")}}));
  EXPECT_FALSE(QDir(path("no")).exists());

  ASSERT_TRUE(writeKeyValueFile(path("w.jrf"), {{QStringLiteral("A"), QStringLiteral("/a b")},
                                                {QStringLiteral("B"), QStringLiteral("c")}}));
  EXPECT_EQ(contents(path("w.jrf")), QByteArray("\"A\"=\"/a b\"\n\"B\"=\"c\"\n"));
  ASSERT_TRUE(writeKeyValueFile(path("empty.jrf"), {}));
  EXPECT_EQ(contents(path("empty.jrf")), QByteArray());
}

// A full disk (a file-size limit) or an output that is not a regular file fails both writers and
// leaves what stood under the name as it was.
TEST_F(JrfFileTest, ShortWritesAndOddOutputsFailAndKeepTheOldFile) {
  put(path("w.jrf"), "\"A\"=\"/a\"\n");
  ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo.jrf")).constData(), 0644), 0);
  QVKeyValueList pairs;
  // Each line takes 32 or 33 bytes, so the 100 pairs need 3290 bytes, well over the 1024-byte
  // limit set below.
  for (int i = 0; i < 100; ++i) pairs.append({QStringLiteral("IN%1").arg(i), QStringLiteral("/a/") + QString(20, QLatin1Char('x'))});
  // Both start as true, so a false afterwards can only come from the calls. They are checked after
  // the block, when the limit object is gone.
  bool written = true, updated = true;
  {
    const qvp::FileSizeLimit limit(1024);
    ASSERT_TRUE(limit.set());
    written = writeKeyValueFile(path("w.jrf"), pairs);
    updated = updateKeyValueFile(path("w.jrf"), pairs);
  }
  EXPECT_FALSE(written);
  EXPECT_FALSE(updated);
  EXPECT_EQ(contents(path("w.jrf")), QByteArray("\"A\"=\"/a\"\n"));
  // refused, never opened: no hang
  EXPECT_FALSE(writeKeyValueFile(path("fifo.jrf"), pairs.mid(0, 1)));
  EXPECT_FALSE(updateKeyValueFile(path("fifo.jrf"), pairs.mid(0, 1)));
  // System entries are listed so that the FIFO appears, hidden ones so that a temporary file left
  // by a failed write would show up as an extra name.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
            (QStringList{QStringLiteral("fifo.jrf"), QStringLiteral("w.jrf")}));
}

TEST_F(JrfFileTest, SaveAsProjectPathFromTheHostsValues) {
  // The initial text shows that the function overwrites its output with a null string instead of
  // leaving it alone.
  QString out = QStringLiteral("x");
  getSaveAsProjectPath(out);
  EXPECT_TRUE(out.isNull());  // no host service

  QVHost host;
  __QViInstallCreateHook__(host.hostManager(), &QVHost::createProc);
  getSaveAsProjectPath(out);
  EXPECT_TRUE(out.isEmpty());
  // The doubled slash is collapsed and the trailing one does not produce another before the
  // project name.
  host.setProjectValue(QStringLiteral("SaveAsProjectPath"), QStringLiteral("/arch//copies/"));
  host.setProjectValue(QStringLiteral("SaveAsProjectName"), QStringLiteral("board2"));
  getSaveAsProjectPath(out);
  EXPECT_EQ(out, QStringLiteral("/arch/copies/board2"));
  EXPECT_EQ(host.outstandingReferences(), 0);
}

}  // namespace
