#pragma once
// Data reference files (JRF): one line per data reference, written as "reference"="data file path".
// Readers take whole lines (LF or CR LF) and compare keys without regard to case; writers replace
// the file only once it is complete.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

using QVKeyValueList = QList<QPair<QString, QString>>;

// Reads every pair of the file into keys and values. An empty name or a file that cannot be opened
// gives true and empty lists; the first line that does not parse (no "=" after the key, an empty
// value, an unclosed key, a blank line) ends the reading with false, the pairs before it kept.
bool readKeyValueFile(const QString& fileName, QStringList& keys, QStringList& values);

// The value of the first line whose key equals key without regard to case; a null text when that
// line has no value, when no line matches or the file cannot be read.
QString lookupKeyValue(const QString& fileName, const QString& key);

// Writes the pairs, one "key"="value" line each, as the whole file. False (the old file kept) when
// the file cannot be written or a key or value holds a double quote or a line end.
bool writeKeyValueFile(const QString& fileName, const QVKeyValueList& pairs);

// Rewrites the file line by line: a line whose key matches (without regard to case) one of the pairs
// becomes that pair (the first matching pair wins), every other line is copied unchanged, and the
// pairs no line named are appended in their order. A missing file is written afresh. False as for
// writeKeyValueFile, and when an existing file cannot be read.
bool updateKeyValueFile(const QString& fileName, const QVKeyValueList& pairs);

// The folder a project is saved to under a new name ("SaveAsProjectPath" and "SaveAsProjectName" of
// the host's project values); null without the host service.
void getSaveAsProjectPath(QString& path);
