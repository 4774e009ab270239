/*
 * Checks that the QString forms of the path functions split and join as the table says, including
 * names with letters outside ASCII, and that a UTF-8 name comes back byte for byte after a trip
 * through QString.
 */
#include <qvplatform/qtpaths.h>

#include <gtest/gtest.h>

namespace {

TEST(QtPathsTest, SplitsPathsWithEitherSeparator)
{
    // QString() stands for an empty part; Qt compares null and empty strings as equal, so these
    // checks do not tell the two apart.
    struct Case {
        QString path;
        QString normalized;
        QString base;
        QString stem;
        QString extension;
        QString folder;
    } const cases[] = {
        {u"Prüfung\\Boards\\Platine.BSD"_qs, u"Prüfung/Boards/Platine.BSD"_qs, u"Platine.BSD"_qs, u"Platine"_qs,
         u"BSD"_qs, u"Prüfung/Boards"_qs},
        {u"/a//b/"_qs, u"/a/b"_qs, u"b"_qs, u"b"_qs, QString(), u"/a"_qs},
        {u"home/.bashrc"_qs, u"home/.bashrc"_qs, u".bashrc"_qs, u".bashrc"_qs, QString(), u"home"_qs},
        {u"x.tar.gz"_qs, u"x.tar.gz"_qs, u"x.tar.gz"_qs, u"x.tar"_qs, u"gz"_qs, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(qvp::normalizePath(c.path), c.normalized);
        EXPECT_EQ(qvp::baseName(c.path), c.base);
        EXPECT_EQ(qvp::stem(c.path), c.stem);
        EXPECT_EQ(qvp::extension(c.path), c.extension);
        EXPECT_EQ(qvp::folderOf(c.path), c.folder);
    }
    EXPECT_EQ(qvp::joinPath(u"a\\b"_qs, u"c\\d.txt"_qs), u"a/b/c/d.txt"_qs);
    EXPECT_EQ(qvp::joinPath(u"a"_qs, u"/abs"_qs), u"/abs"_qs);
    EXPECT_TRUE(qvp::isAbsolutePath(u"\\x"_qs));
    EXPECT_FALSE(qvp::isAbsolutePath(u"x"_qs));
}

TEST(QtPathsTest, FileNamesSurviveTheRoundTrip)
{
    // The literal is broken after \xBC because a hex escape takes in all hex digits that follow,
    // and the "f" of "fung" is one.
    const std::string utf8 = "/data/Pr\xC3\xBC" "fung/\xE2\x82\xAC.bsd";
    const QString name = qvp::toQString(utf8);
    EXPECT_EQ(name, u"/data/Prüfung/€.bsd"_qs);
    EXPECT_EQ(qvp::toStdString(name), utf8);
    EXPECT_EQ(qvp::toStdString(QString()), "");
}

} // namespace
