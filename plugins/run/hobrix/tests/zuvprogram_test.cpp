// Reading a two-part program-control file (parts U1 and U2 share their actions; U3 is held only)
// through the library loaded at run time.
#include "zuvprogram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using QVBuild::ZuvProgramFile;

// The macro is a string literal, so the path is put together at compile time.
const QString kBoard = QStringLiteral(QV_ISC_DATA_DIR "/board.zuv");

// The held U3 gives no part, and one of the two parts has no output file, so outputs has a single
// entry.
TEST(ZuvProgramFile, PartsAndTheirReferences) {
  QStringList names, inputs, outputs;
  ASSERT_TRUE(ZuvProgramFile(kBoard, nullptr).readParts(names, inputs, outputs));
  EXPECT_EQ(names, QStringList({"U1", "U2"}));
  EXPECT_EQ(inputs, QStringList({"u1.isc", "u2.isc"}));
  EXPECT_EQ(outputs, QStringList({"u1_read.isc"}));
}

// U1 and U2 share their three actions, so asking for both must give three names, not six.
TEST(ZuvProgramFile, ActionsOfTheNamedDevicesOnlyEachOnce) {
  const ZuvProgramFile file(kBoard, nullptr);
  struct Case {
    QStringList devices;
    QStringList actions;
  } cases[] = {
      {{"U1", "U2"}, {"program()", "program(noverify)", "read()"}},
      {{"U2"}, {"program()", "program(noverify)", "read()"}},
      {{"U3", "u1"}, {}},  // a held component and a name in the wrong case name no part
  };
  for (const auto& c : cases) {
    // The stale entry shows that a successful reading replaces the list, even when U3 and u1 match
    // nothing and the result is empty.
    QStringList actions{"stale"};
    QString error;
    ASSERT_TRUE(file.actionList(c.devices, actions, error));
    EXPECT_EQ(actions, c.actions) << c.devices.join(',').toStdString();
    EXPECT_TRUE(error.isEmpty());
  }
}

TEST(ZuvProgramFile, ProceduresOfAnActionWithTheirTypes) {
  QVPldProgramOptionList options{{"stale", "", 9}};
  QString error;
  ASSERT_TRUE(ZuvProgramFile(kBoard, nullptr).procedureList("program()", options, error));
  const QVPldProgramOptionList expected{{"proc_enable()", "", 4},       {"proc_erase()", "", 2},
                                        {"proc_blank_check()", "", 1},  {"proc_program(array)", "", 4},
                                        {"proc_verify(array)", "", 1},  {"proc_disable()", "", 4}};
  // Stops on a size mismatch, so the loop below stays within both lists.
  ASSERT_EQ(options.size(), expected.size());
  for (qsizetype i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(options[i].name, expected[i].name);
    EXPECT_EQ(options[i].type, expected[i].type) << expected[i].name.toStdString();
  }
  // No part has an erase() action. That is a success with an empty list, which replaces the six
  // entries from above.
  ASSERT_TRUE(ZuvProgramFile(kBoard, nullptr).procedureList("erase()", options, error));
  EXPECT_TRUE(options.isEmpty());
}

TEST(ZuvProgramFile, ProceduresOfTwoPartsKeepTheSmallerType) {
  // U2's description makes proc_enable optional (1 instead of 4) and proc_blank_check plain (4
  // instead of 1): the smaller type wins either way.
  QTemporaryDir dir;
  auto read = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  // ASSERT_TRUE needs a function that returns void; on failure it leaves this lambda, not the
  // test.
  auto write = [&](const char* name, const QByteArray& text) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  const QString data = QStringLiteral(QV_ISC_DATA_DIR "/");
  QByteArray second = read(data + "isccpld.bsd");
  // replace changes nothing when the text is absent. Both parts would then keep 4 for proc_enable
  // and the check for 1 below would fail, so a changed data file is noticed.
  second.replace("(proc_enable, proc_erase recommended, proc_blank_check optional,",
                 "(proc_enable optional, proc_erase recommended, proc_blank_check,");
  QByteArray board = read(data + "board.zuv");
  board.replace("COMPONENT U2 \"isccpld.bsd\"", "COMPONENT U2 \"second.bsd\"");
  // The board names its descriptions without a directory, so they are written beside it.
  write("isccpld.bsd", read(data + "isccpld.bsd"));
  write("plain.bsd", read(data + "plain.bsd"));
  write("second.bsd", second);
  write("board.zuv", board);
  QVPldProgramOptionList options;
  QString error;
  ASSERT_TRUE(ZuvProgramFile(dir.filePath("board.zuv"), nullptr).procedureList("program()", options, error)) << error.toStdString();
  // Still six entries: the second part's procedures merge with the first's by display name.
  ASSERT_EQ(options.size(), 6);
  EXPECT_EQ(options[0].name, "proc_enable()");
  // U1 gives 4, then U2 gives 1, so the entry is lowered.
  EXPECT_EQ(options[0].type, 1);
  EXPECT_EQ(options[2].name, "proc_blank_check()");
  // U1 gives 1, then U2 gives 4, so the entry stays.
  EXPECT_EQ(options[2].type, 1);
}

TEST(ZuvProgramFile, FailuresReportAndKeepTheLists) {
  QTemporaryDir dir;
  const QString broken = dir.filePath("broken.zuv");
  {
    // Leaving the block closes the file, which writes out its buffer before the reader opens it.
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ZOLVANE_PROGRAM_CONTROL;\nPART U1 (KIND 1; COMPONENT NOPE;);\nEND;\n");
  }
  // The two files fail at different steps: the missing one yields no handle, while the broken one
  // is read but its check counts at least one error. Hence the two messages.
  for (const QString& path : {dir.filePath("missing.zuv"), broken}) {
    const ZuvProgramFile file(path, nullptr);
    QStringList names{"n"}, inputs{"i"}, outputs{"o"};
    EXPECT_FALSE(file.readParts(names, inputs, outputs));
    EXPECT_EQ(names + inputs + outputs, QStringList({"n", "i", "o"}));
    QString error;
    EXPECT_FALSE(file.actionList({"U1"}, names, error));
    EXPECT_EQ(names, QStringList({"n"}));
    const QString expected = QFile::exists(path) ? QStringLiteral("Errors in file '%1'\n").arg(path)
                                                 : QStringLiteral("Unable to parse '%1'\n").arg(path);
    EXPECT_EQ(error, expected);
    QVPldProgramOptionList options{{"kept", "", 1}};
    // Cleared so that the message checked next comes from procedureList.
    error.clear();
    EXPECT_FALSE(file.procedureList("program()", options, error));
    EXPECT_EQ(error, expected);
    EXPECT_EQ(options.size(), 1);
  }
}

}  // namespace
