// The data object as the host uses it: created through the library loaded by name, its state,
// iterators and lists, and the operations that keep an SDF file in step with boards and devices.
#include "tssitestsupport.h"

#include <lisvard/qvapplication.h>
#include <morvask/net.h>

namespace {

TEST(TssiData, InitialState)
{
    OwnedData data = newData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasNoSdfVersion());
    EXPECT_FALSE(data->isSdfVersion101());
    EXPECT_FALSE(data->isSdfVersion20());
    EXPECT_EQ(data->netCount(), 0u);
    // A new object counts as valid although nothing has been read, so validity alone does not tell
    // that a file was loaded.
    EXPECT_TRUE(data->isSdfValid());
    EXPECT_TRUE(data->isSlfValid());
    EXPECT_FALSE(data->isSdfRead());
    EXPECT_FALSE(data->isSlfRead());
    EXPECT_EQ(data->vectorWidth(), 0);
    EXPECT_TRUE(data->hasNoStatements());
    EXPECT_EQ(data->statementCount(), 0u);
    EXPECT_EQ(data->messagesBegin(), data->messagesEnd());
    EXPECT_EQ(data->netsBegin(), data->netsEnd());
    EXPECT_EQ(data->statementsBegin(), data->statementsEnd());
    // An index outside the list gives null, here even for the first position of an empty list.
    EXPECT_EQ(data->netAt(0), nullptr);
}

TEST(TssiData, QueryInterfaceAnswersOnlyItsOwnName)
{
    OwnedData data = newData();
    // The answer must be the object's own address, since the caller gets an untyped pointer and
    // casts it back.
    EXPECT_EQ(data->queryInterface(QStringLiteral("QViTssiData")), static_cast<void *>(data.get()));
    EXPECT_EQ(data->queryInterface(QStringLiteral("QViAuxParser")), nullptr);
    // The comparison is case-sensitive, and the null name below matches nothing either.
    EXPECT_EQ(data->queryInterface(QStringLiteral("qvitssidata")), nullptr);
    EXPECT_EQ(data->queryInterface(QString()), nullptr);
}

TEST(TssiData, VersionsAndWaitUnits)
{
    OwnedData data = newData();
    data->setSdfVersion20();
    EXPECT_TRUE(data->isSdfVersion20());
    data->setSdfVersion101();
    EXPECT_TRUE(data->isSdfVersion101());
    EXPECT_FALSE(data->isSdfVersion20());
    data->setNoSdfVersion();
    EXPECT_TRUE(data->hasNoSdfVersion());

    // The name is folded to upper case and compared whole: "us" becomes "US", the second table
    // entry, and gives 2. "NSX" only begins with a known unit and gives 0, as the empty name does.
    const std::pair<const char *, int> codes[] = {{"NS", 1}, {"us", 2}, {"Ms", 3}, {"s", 4}, {"tck", 5},
                                                  {"", 0},   {"SEC", 0}, {"NSX", 0}};
    for (const auto &[name, code] : codes)
        EXPECT_EQ(data->waitUnitCode(QString::fromLatin1(name)), code) << name;
    EXPECT_EQ(data->waitUnitName(3), QStringLiteral("MS"));
    EXPECT_EQ(data->waitUnitName(5), QStringLiteral("TCK"));
    // 0 and 6 lie just outside the codes 1 to 5. The result must be a null string, which isNull
    // tells apart from a merely empty one.
    EXPECT_TRUE(data->waitUnitName(0).isNull());
    EXPECT_TRUE(data->waitUnitName(6).isNull());
}

TEST(TssiData, IteratorsAndNetAt)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    ASSERT_TRUE(data->readSdf(writeFile(dir, QStringLiteral("a.sdf"), "A 1 I\nB 2 O\n")));
    ASSERT_EQ(data->netCount(), 2u);
    EXPECT_EQ(std::distance(data->netsBegin(), data->netsEnd()), 2);
    EXPECT_EQ(data->netAt(1)->name, QStringLiteral("B"));
    EXPECT_EQ(*data->netsBegin(), data->netAt(0));
    // The index equal to the count is already outside; after the append below, the same index
    // finds the new net.
    EXPECT_EQ(data->netAt(2), nullptr);
    data->appendNet(new SdfNet(QStringLiteral("X"), QStringLiteral("C"), 3, false, false));
    EXPECT_EQ(data->netAt(2)->board, QStringLiteral("X"));
    // With both boolean arguments false the flags are still 4, so a net without them does not have
    // zero flags.
    EXPECT_EQ(data->netAt(2)->flags, 4u);
}

// ---- renameBoards, removeBoards, renameDevices, removeDevices ------------------------------------

const QByteArray kBoards20 = "SDFVERSION \"2.0\"\n"
                             "B1 A 1 I  # comments do not survive a rewrite\n"
                             "B3 B 2 O\n"
                             "B1 C 3 IO\n";

TEST(SdfFileUpdates, RenameBoards)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    const QString file = writeFile(dir, QStringLiteral("b.sdf"), kBoards20);
    bool failed = false;
    // Old and new names pair up by position. "X" matches no net, yet the call succeeds because
    // "B1" matches two.
    EXPECT_TRUE(data->renameBoards(file, {"X", "B1"}, {"Y", "B2"}, &failed));
    EXPECT_FALSE(failed);
    // The file is written anew from the nets, not edited in place: the comment is gone, names are
    // quoted, and "IO" comes out as "I O".
    EXPECT_EQ(readFile(file), QByteArray("# Created by Veltrane B.V.\n\n"
                                         "SDFVERSION \"2.0\"\n\n"
                                         "\"B2\"  \"A\"  1  I\n"
                                         "\"B3\"  \"B\"  2  O\n"
                                         "\"B2\"  \"C\"  3  I O\n"));
}

TEST(SdfFileUpdates, RefusedRenamesLeaveTheFile)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    const QString file = writeFile(dir, QStringLiteral("b.sdf"), kBoards20);
    // A new name equal to the old one, or an empty one, is refused even though B1 occurs in the
    // file.
    EXPECT_FALSE(data->renameBoards(file, {"B1"}, {"B1"}, nullptr));
    EXPECT_FALSE(data->renameBoards(file, {"B1"}, {""}, nullptr));
    EXPECT_FALSE(data->renameBoards(file, {"B1"}, {}, nullptr)); // the walk goes as far as the shorter list
    EXPECT_FALSE(data->removeBoards(file, {"B9"}, nullptr));
    // The sample holds a comment that a rewrite would drop, so equal bytes show that the file was
    // not rewritten even with the same nets.
    EXPECT_EQ(readFile(file), kBoards20);
}

TEST(SdfFileUpdates, EmptyOldNameGivesBoardsToNetsWithout)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    const QString file = writeFile(dir, QStringLiteral("n.sdf"), "A 1 I\nB 2 O\n");
    // Without a version line the nets have no board, and the empty old name selects exactly those.
    EXPECT_TRUE(data->renameBoards(file, {""}, {"B7"}, nullptr));
    EXPECT_EQ(netsOf(*data), (QStringList{"B7|A|1|0|5", "B7|B|2|0|6"}));
    // The new boards live only in the object: a file without a version line is written with three
    // fields per net, so reading it again would not bring B7 back.
    EXPECT_EQ(readFile(file), QByteArray("# Created by Veltrane B.V.\n\nA  1  I\nB  2  O\n"));
}

TEST(SdfFileUpdates, RemoveBoards)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    const QString file = writeFile(dir, QStringLiteral("b.sdf"), kBoards20);
    // One matching name is enough for success. B9 alone gives false, as the refused calls above
    // show.
    EXPECT_TRUE(data->removeBoards(file, {"B1", "B9"}, nullptr));
    EXPECT_EQ(netsOf(*data), QStringList{"B3|B|2|0|6"});
    // The remaining net keeps its number 2; the gap left by the removed nets is not closed. The
    // replacement puts that number into the expected text.
    EXPECT_EQ(readFile(file), QByteArray("# Created by Veltrane B.V.\n\nSDFVERSION \"2.0\"\n\n\"B3\"  \"B\"  1  O\n")
                                  .replace("  1  O", "  2  O"));
}

TEST(SdfFileUpdates, MissingFile)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    const QString file = dir.filePath(QStringLiteral("none.sdf"));
    bool failed = false;
    EXPECT_FALSE(data->renameBoards(file, {"B1"}, {"B2"}, &failed));
    // A missing file gives false without raising the failure flag, so the caller can tell it from
    // a write that went wrong. The message is the only trace of it.
    EXPECT_FALSE(failed);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(messagesOf(*data), QStringList{QStringLiteral("Cannot find SDF file '%1'").arg(file)});
}

TEST(SdfFileUpdates, FailedWriteBackIsAFailure)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    const QString file = writeFile(dir, QStringLiteral("b.sdf"), kBoards20);
    // The file can still be read, so the removal gets as far as writing back. This relies on
    // running as a user bound by file permissions; a superuser could write it anyway.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    bool failed = false;
    EXPECT_FALSE(data->removeBoards(file, {"B1"}, &failed));
    EXPECT_TRUE(failed);
    EXPECT_EQ(messagesOf(*data), QStringList{QStringLiteral("Impossible to write file '%1'").arg(file)});
    EXPECT_EQ(readFile(file), kBoards20);
    // The first call left the file as it was, so B3 is still there to match and this call reaches
    // the failing write too, now with a null flag pointer.
    EXPECT_FALSE(data->removeBoards(file, {"B3"}, nullptr)); // no flag to set
}

// A fresh fixture is built for each test, so a rewrite in one does not reach the next. The net
// names are near misses on purpose: U1 against U10 tests the end of the device name, and "NC_U1.7"
// against "NC_U1_8" tests the separator.
class NotConnectedNets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QVRecordScript script;
        // On B2 a dot separates device and pin, so "NC_U1_8" there does not belong to U1. On B1,
        // which is not listed, the underscore does that job.
        script.chainOnlyBoards = QStringList{"B2"};
        record.setScript(script);
        file = writeFile(dir, QStringLiteral("nc.sdf"),
                         "SDFVERSION \"2.0\"\n"
                         "B1 NC_U1_5 1 I\n"
                         "B1 NC_U10_3 2 I\n"
                         "B1 SIG 3 O\n"
                         "B2 NC_U1.7 4 O\n"
                         "B2 NC_U1_8 5 O\n");
    }

    // The directory and its files are removed when the fixture is destroyed, after the test body
    // has ended.
    QTemporaryDir dir;
    QVApplication record{QStringLiteral("cfg")};
    QString file;
};

TEST_F(NotConnectedNets, RenameDevices)
{
    // The renames below depend on this round trip: a name built for a device must be recognized as
    // that device's when the last argument is the same.
    ASSERT_TRUE(Net::isNCNetName(Net::ncNetName("U1", "7", true), "U1", true));
    OwnedData data = newData(&record);
    // Boards, devices and new names are read in step. The third pair has no new name and is left
    // out; the first turns "NC_U1_5" on B1 into "NC_U7_5", the second "NC_U1.7" on B2 into
    // "NC_U9.7".
    EXPECT_TRUE(data->renameDevices(file, {"B1", "B2", "B1"}, {"U1", "U1", "U1"}, {"U7", "U9"}, nullptr));
    EXPECT_EQ(netsOf(*data), (QStringList{"B1|NC_U7_5|1|0|5", "B1|NC_U10_3|2|0|5", "B1|SIG|3|0|6",
                                          "B2|NC_U9.7|4|0|6", "B2|NC_U1_8|5|0|6"}));
    // A second object reads the result from disk, which shows that the renamed nets reached the
    // file and not just the first object.
    OwnedData again = newData();
    ASSERT_TRUE(again->readSdf(file));
    EXPECT_EQ(netsOf(*again), netsOf(*data));
    // U7 exists on B1 by now, so the refusals come from the unchanged and the empty new name, not
    // from a lack of matches.
    EXPECT_FALSE(data->renameDevices(file, {"B1"}, {"U7"}, {"U7"}, nullptr));
    EXPECT_FALSE(data->renameDevices(file, {"B1"}, {"U7"}, {""}, nullptr));
}

TEST_F(NotConnectedNets, RemoveDevices)
{
    OwnedData data = newData(&record);
    // Each device counts only on the board at its own position: U1 is removed from B2, while
    // "NC_U1_5" on B1 stays. The remaining numbers 1, 3 and 5 keep their gaps.
    EXPECT_TRUE(data->removeDevices(file, {"B1", "B2"}, {"U10", "U1"}, nullptr));
    EXPECT_EQ(netsOf(*data), (QStringList{"B1|NC_U1_5|1|0|5", "B1|SIG|3|0|6", "B2|NC_U1_8|5|0|6"}));
    // The net is already gone from the file, so a repeated removal changes nothing and returns
    // false.
    EXPECT_FALSE(data->removeDevices(file, {"B1"}, {"U10"}, nullptr));
}

TEST_F(NotConnectedNets, WithoutARecordNothingIsDone)
{
    OwnedData data = newData();
    const QByteArray before = readFile(file);
    // The same board and device match a net when a record is given, so it is the absent record
    // that makes both calls return false.
    EXPECT_FALSE(data->renameDevices(file, {"B1"}, {"U1"}, {"U7"}, nullptr));
    EXPECT_FALSE(data->removeDevices(file, {"B1"}, {"U1"}, nullptr));
    EXPECT_EQ(readFile(file), before);
}

// ---- ownership -------------------------------------------------------------------------------------

TEST(Ownership, AppendStatementsOfCopiesThem)
{
    QTemporaryDir dir;
    OwnedData a = newData();
    // The width is set before the read because the vectors in the file are two values wide.
    a->setVectorWidth(2);
    ASSERT_TRUE(a->readSlf(writeFile(dir, QStringLiteral("a.slf"), "1 01\nWAIT 3 MS\n2 10\n")));
    OwnedData b = newData();
    // A null source is accepted and adds nothing, as the equal lists below confirm.
    b->appendStatementsOf(nullptr);
    b->appendStatementsOf(a.get());
    EXPECT_EQ(statementsOf(*b), statementsOf(*a));
    EXPECT_NE(*b->statementsBegin(), *a->statementsBegin());
    // The copy has to go down to the vector: a shared one would be destroyed by both objects.
    EXPECT_NE((*b->statementsBegin())->vector, (*a->statementsBegin())->vector);
    // Appending an object to itself must double the 3 statements to 6 and then stop, although the
    // list being read is the one that grows.
    b->appendStatementsOf(b.get());
    EXPECT_EQ(b->statementCount(), 6u);
    // Both objects destroy their own statements.
    a.reset();
    EXPECT_EQ(statementsOf(*b).constFirst(), QStringLiteral("V1:1:01/1"));
}

TEST(Ownership, StatementsLeftByAClearWithoutAutoDeleteStayWithTheHost)
{
    OwnedData data = newData();
    SlfStatement *kept = new SlfStatement(new SlfVector(1, 1, QStringLiteral("01")));
    data->appendStatement(kept);
    // Automatic deletion is off in a new object, so this only empties the list. The pointer stays
    // usable, and the test has to delete the statement itself.
    data->clearStatements();
    EXPECT_TRUE(data->hasNoStatements());
    EXPECT_EQ(kept->vector->values, QStringLiteral("01"));
    delete kept;
    // From here on clearing also deletes, so the host must not keep or delete the pointer it
    // appends next.
    data->setStatementsAutoDelete(true);
    data->appendStatement(new SlfStatement());
    data->clearStatements();
    EXPECT_TRUE(data->hasNoStatements());
}

TEST(Ownership, RereadsAndRemovalsDestroyTheNets)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    const QString file = writeFile(dir, QStringLiteral("b.sdf"), kBoards20);
    ASSERT_TRUE(data->readSdf(file));
    ASSERT_TRUE(data->readSdf(file));
    data->appendNet(new SdfNet(QStringLiteral("B1"), QStringLiteral("H"), 9, true, true));
    EXPECT_TRUE(data->removeBoards(file, {"B1"}, nullptr));
    // Only the net of B3 is left: the second read replaced the three nets instead of adding to
    // them, and the appended net of B1 is gone as well.
    EXPECT_EQ(data->netCount(), 1u);
    // destroy() releases the rest; the sanitizer run shows any leak or double free.
}

} // namespace
