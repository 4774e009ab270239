// The programs of a build's bin/, for the tests that run them all (tests/programs, tests/readme).
// QV_PROGRAMS_LIST names the list that tests/programs/CMakeLists.txt writes once every folder is
// configured: one "<name> built|elsewhere" line per program the build defines ("elsewhere": left to
// the sanitizer build, which builds and tests it).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>

namespace qvtests {

inline QString binDir()
{
    return QStringLiteral(QV_BINARY_DIR "/bin");
}

// The programs this build defines: name -> built here (else by the sanitizer build).
inline QMap<QString, bool> programsOfThisBuild()
{
    QMap<QString, bool> programs;
    QFile list(qEnvironmentVariable("QV_PROGRAMS_LIST"));
    if (!list.open(QIODevice::ReadOnly))
        return programs;
    for (const QByteArray& line : list.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 2)
            programs.insert(QString::fromLatin1(words[0]), words[1] == "built");
    }
    return programs;
}

// The program a name of bin/ runs: a link counts as its target.
inline QString programOf(const QString& name)
{
    const QFileInfo info(binDir() + QLatin1Char('/') + name);
    return info.isSymLink() ? QFileInfo(info.symLinkTarget()).fileName() : name;
}

} // namespace qvtests
