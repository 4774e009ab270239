// The run description of a PLD programming run, byte for byte as the programmer reads it.
#include <rundescription.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The marker keeps a file that could not be opened apart from one that is empty, so a failed read
// cannot pass as matching content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(RunDescription, SortedSectionsKeysAndNumbering)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("board.ini");
    // Twelve names bring the numbering to two digits, where text order and number order part:
    // proc10 to proc12 come before proc2, because '1' sorts before '2'.
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.append(QStringLiteral("p%1").arg(i));
    // Numbering runs on from the included to the excluded procedures: with x, y, z included and w
    // excluded, w becomes proc4 with type4=excluded. Without procedures the section is still
    // written, holding only procs=0. The key procs follows proc9 because letters sort after
    // digits.
    const struct {
        const char* name;
        QString action;
        QStringList devices, included, excluded;
        QByteArray expected;
    } cases[] = {
        {"example", "program()", {"U1", "U2"}, {"p1", "p2"}, {"p3"},
         "[isc_operation]\naction=program()\ndevices=U1,U2\n\n[procedures]\nproc1=p1\nproc2=p2\nproc3=p3\nprocs=3\n"
         "type1=included\ntype2=included\ntype3=excluded\n"},
        {"no procedures, one device", "read()", {"U2"}, {}, {},
         "[isc_operation]\naction=read()\ndevices=U2\n\n[procedures]\nprocs=0\n"},
        {"excluded after three included", "a()", {"U1"}, {"x", "y", "z"}, {"w"},
         "[isc_operation]\naction=a()\ndevices=U1\n\n[procedures]\nproc1=x\nproc2=y\nproc3=z\nproc4=w\nprocs=4\n"
         "type1=included\ntype2=included\ntype3=included\ntype4=excluded\n"},
        {"twelve, sorted by code unit", "a()", {"U1"}, twelve, {},
         "[isc_operation]\naction=a()\ndevices=U1\n\n[procedures]\nproc1=p1\nproc10=p10\nproc11=p11\nproc12=p12\n"
         "proc2=p2\nproc3=p3\nproc4=p4\nproc5=p5\nproc6=p6\nproc7=p7\nproc8=p8\nproc9=p9\nprocs=12\n"
         "type1=included\ntype10=included\ntype11=included\ntype12=included\ntype2=included\ntype3=included\n"
         "type4=included\ntype5=included\ntype6=included\ntype7=included\ntype8=included\ntype9=included\n"},
    };
    // All cases write to the same file, so the short second text after the longer first one also
    // shows that nothing of the earlier content survives.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeRunDescription(file, c.action, c.devices, c.included, c.excluded));
        EXPECT_EQ(readAll(file), c.expected);
    }
}

TEST(RunDescription, RefusedWritesKeepTheOldFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("board.ini");
    // A successful write first gives the refused one below something to preserve.
    ASSERT_TRUE(writeRunDescription(file, "program()", {"U1"}, {}, {}));
    const QByteArray before = readAll(file);
    // A name with a line end would add entries the programmer reads.
    EXPECT_FALSE(writeRunDescription(file, "program()", {"U1\nU9"}, {}, {}));
    EXPECT_EQ(readAll(file), before);
    // A folder that is a regular file.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent of this path is the regular file made above, so no file can be created under it
    // and the writer must report failure.
    EXPECT_FALSE(writeRunDescription(dir.filePath("blocker/board.ini"), "program()", {"U1"}, {}, {}));
    EXPECT_EQ(runDescriptionWriteFailedText("/x/b.ini"), "Cannot write run description file '/x/b.ini'");
}

} // namespace
