/*
 * Reads, looks up, writes and merges files that hold one key and value pair per line. Input is
 * loose: quotes may be missing and blanks may stand around "=". Output is strict: each pair
 * written is quoted on both sides, so texts that quoting cannot hold are refused before the file
 * is touched. New contents are built in memory and replace the file in one step. The last function
 * uses the same writer to give a project's Save As copy its own file, with paths relative to a
 * folder in the copy.
 */
#include "jrffile.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <qvplatform/savefile.h>
#include <rembrik/qvfile.h>

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// One line by the JRF grammar. keyFound: a key closed by a quote or a delimiter; parsed: "=" and a
// non-empty value follow it.
struct JrfLine {
  bool keyFound = false;
  bool parsed = false;
  QString key;
  QString value;
};

// Returns as soon as the grammar breaks, with what was found so far, so callers can tell a line
// without a key from a key without a value. The line "a b" = c d, quoted as shown, gives the key a
// b and the value c; what follows the value is ignored.
JrfLine parseLine(const QString& line) {
  JrfLine out;
  qsizetype i = 0;
  const qsizetype n = line.size();
  while (i < n && line[i].isSpace()) ++i;
  if (i < n && line[i] == QLatin1Char('"')) {
    const qsizetype close = line.indexOf(QLatin1Char('"'), i + 1);
    if (close < 0) return out;
    out.key = line.mid(i + 1, close - i - 1);
    i = close + 1;
  } else {
    const qsizetype start = i;
    while (i < n && !isBlank(line[i]) && line[i] != QLatin1Char('=')) ++i;
    if (i == n) return out;  // no delimiter ends the key
    out.key = line.mid(start, i - start);
  }
  // Neither =x nor ""=x names a key, so both flags stay false.
  if (out.key.isEmpty()) return out;
  out.keyFound = true;
  while (i < n && isBlank(line[i])) ++i;
  if (i == n || line[i] != QLatin1Char('=')) return out;
  ++i;
  while (i < n && isBlank(line[i])) ++i;
  if (i < n && line[i] == QLatin1Char('"')) {
    const qsizetype close = line.indexOf(QLatin1Char('"'), i + 1);
    if (close < 0) return out;
    out.value = line.mid(i + 1, close - i - 1);
  } else {
    const qsizetype start = i;
    // A bare value ends at a second "=" too: a=b=c gives b.
    while (i < n && !isBlank(line[i]) && line[i] != QLatin1Char('=') && line[i] != QLatin1Char('\r') &&
           line[i] != QLatin1Char('\n'))
      ++i;
    out.value = line.mid(start, i - start);
  }
  // An empty value, quoted or not, leaves the line with a key found but not parsed.
  out.parsed = !out.value.isEmpty();
  return out;
}

// The file's lines, each with its own line end (so copies keep it); false when it cannot be read.
bool readLines(const QString& fileName, QStringList& lines) {
  // A FIFO or a device would block the read or never end: only regular files are read.
  if (!QFileInfo(fileName).isFile()) return false;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  qsizetype start = 0;
  while (start < bytes.size()) {
    qsizetype end = bytes.indexOf('\n', start);
    // The line feed stays with its line: "a\nb" gives "a\n" and "b", and a line feed at the very
    // end adds no empty line.
    end = end < 0 ? bytes.size() : end + 1;
    lines.append(QString::fromLocal8Bit(bytes.mid(start, end - start)));
    start = end;
  }
  return true;
}

QString withoutLineEnd(QString line) {
  while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return line;
}

// The format has no escapes: a quote inside a text would end it early in parseLine, and a line
// break would split the pair in two.
bool writable(const QString& text) {
  return !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}

QString pairLine(const QPair<QString, QString>& pair) {
  // Both texts go in with one arg call, so a "%2" inside the key is not taken for a place marker.
  return QStringLiteral("\"%1\"=\"%2\"\n").arg(pair.first, pair.second);
}

// Written whole or not at all: a short write leaves the earlier file as it was.
bool replaceFile(const QString& fileName, const QString& text) {
  // The encoding readLines decodes from, so lines carried over by an update go back in the
  // encoding they came in.
  return qvp::saveFileWhole(fileName, text.toLocal8Bit());
}

bool pairsWritable(const QVKeyValueList& pairs) {
  for (const auto& pair : pairs) {
    if (!writable(pair.first) || !writable(pair.second)) return false;
  }
  return true;
}

}  // namespace

// An empty name or a file that cannot be read counts as one without pairs and answers true. False
// means a line that is not a full pair, an empty line included; the pairs before it stay in the
// lists.
bool readKeyValueFile(const QString& fileName, QStringList& keys, QStringList& values) {
  keys.clear();
  values.clear();
  QStringList lines;
  if (fileName.isEmpty() || !readLines(fileName, lines)) return true;
  for (const QString& line : lines) {
    const JrfLine parsed = parseLine(withoutLineEnd(line));
    if (!parsed.parsed) return false;
    keys.append(parsed.key);
    values.append(parsed.value);
  }
  return true;
}

QString lookupKeyValue(const QString& fileName, const QString& key) {
  QStringList lines;
  if (fileName.isEmpty() || !readLines(fileName, lines)) return QString();
  for (const QString& line : lines) {
    const JrfLine parsed = parseLine(withoutLineEnd(line));
    // The first line naming the key decides, whatever its case. If it has no value the answer is
    // empty, and later lines are not tried.
    if (parsed.keyFound && parsed.key.compare(key, Qt::CaseInsensitive) == 0) {
      return parsed.parsed ? parsed.value : QString();
    }
  }
  return QString();
}

bool writeKeyValueFile(const QString& fileName, const QVKeyValueList& pairs) {
  if (fileName.isEmpty() || !pairsWritable(pairs)) return false;
  QString text;
  for (const auto& pair : pairs) text += pairLine(pair);
  return replaceFile(fileName, text);
}

// Keeps the order of the lines and appends the pairs that no line named. With the lines A=1 and
// b=2 and the pairs a=9 and c=3, the result is "a"="9", then b=2 as it stood, then "c"="3";
// requoteOtherPairs turns the middle one into "b"="2".
bool updateKeyValueFile(const QString& fileName, const QVKeyValueList& pairs, bool requoteOtherPairs) {
  if (fileName.isEmpty() || !pairsWritable(pairs)) return false;
  QStringList lines;
  // A missing file starts out empty, but one that exists and cannot be read stops the update, as
  // its other lines would be lost.
  if (QFile::exists(fileName) && !readLines(fileName, lines)) return false;
  QString text;
  QList<bool> named(pairs.size(), false);
  for (const QString& line : lines) {
    const JrfLine parsed = parseLine(withoutLineEnd(line));
    qsizetype match = -1;
    for (qsizetype p = 0; parsed.keyFound && p < pairs.size(); ++p) {
      if (pairs[p].first.compare(parsed.key, Qt::CaseInsensitive) == 0) {
        // Each pair of this name is marked, though the first one supplies the line, so a later one
        // differing only in case is not appended.
        named[p] = true;
        if (match < 0) match = p;
      }
    }
    // A bare key or value may hold a quote, as in a"b=1; pairLine could not quote it, so such a
    // line is kept as it stands.
    if (match < 0 && requoteOtherPairs && parsed.parsed && !parsed.key.contains(QLatin1Char('"')) &&
        !parsed.value.contains(QLatin1Char('"'))) {
      text += pairLine({parsed.key, parsed.value});
      continue;
    }
    text += match >= 0 ? pairLine(pairs[match]) : line;
    // A last line without a line feed gets one, or the next pair would be joined to it.
    if (match < 0 && !line.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  }
  for (qsizetype p = 0; p < pairs.size(); ++p) {
    if (!named[p]) text += pairLine(pairs[p]);
  }
  return replaceFile(fileName, text);
}

// The path comes back empty when there is no main service or no Save As folder is set; otherwise
// it is folder and name joined.
void getSaveAsProjectPath(QString& path) {
  QVService<QViMain> main;
  if (!main) {
    path = QString();
    return;
  }
  path = main->projectValue(QStringLiteral("SaveAsProjectPath"));
  if (!path.isEmpty()) {
    path = QDir::toNativeSeparators(
        QDir::cleanPath(path + QDir::separator() + main->projectValue(QStringLiteral("SaveAsProjectName"))));
  }
}

bool writeSaveAsKeyValueFile(const QString& jrf, const QString& anchorFile, const QVKeyValueList& absolutePairs,
                             const QString& projectFolder,
                             const std::function<QString(const QString&)>& toProjectRelative) {
  QString target;
  getSaveAsProjectPath(target);
  // Without a target folder the copy's file would land under the root folder.
  if (target.isEmpty()) return false;
  const QString relativeJrf = toProjectRelative(jrf);
  // A file that has no project-relative name or lies outside the project folder is not part of the
  // copy: nothing is written, and that counts as success.
  if (relativeJrf == jrf || !QVFile::isFileNameInSpecifiedPath(jrf, projectFolder)) return true;
  // Relative paths move under the target folder, absolute ones stay where they are.
  auto inCopy = [&](const QString& path) {
    return QDir::isAbsolutePath(path) ? path : QDir::toNativeSeparators(QDir::cleanPath(target + QLatin1Char('/') + path));
  };
  // Pairs are made relative to the folder of the anchor file's copy: for sub/x that is sub under
  // the target.
  const QString copyFolder = QFileInfo(inCopy(toProjectRelative(anchorFile))).path();
  QVKeyValueList pairs;
  for (const auto& pair : absolutePairs) {
    const QString file = inCopy(toProjectRelative(pair.second));
    // Where no relative form can be made, the pair gets the bare file name.
    QString relative;
    if (QVFile::convertFileNameRelativeToPath(file, copyFolder, relative))
      pairs.append({pair.first, QDir::toNativeSeparators(relative)});
    else
      pairs.append({pair.first, QFileInfo(file).fileName()});
  }
  return writeKeyValueFile(inCopy(relativeJrf), pairs);
}
