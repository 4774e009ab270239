#pragma once
// Data reference files (JRF): one line per data reference, written as "reference"="data file path".
// Readers take whole lines (LF or CR LF) and compare keys without regard to case; writers replace
// the file only once it is complete.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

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
// With requoteOtherPairs, the other lines that hold a pair are written back in the quoted form.
bool updateKeyValueFile(const QString& fileName, const QVKeyValueList& pairs, bool requoteOtherPairs = false);

// The folder a project is saved to under a new name ("SaveAsProjectPath" and "SaveAsProjectName" of
// the host's project values); null without the host service.
void getSaveAsProjectPath(QString& path);

// The data reference file of a project copy that the archiver saves under a new name: jrf (absolute)
// and the data files of absolutePairs are converted by toProjectRelative (the record's archive
// conversion) and placed under the copy's folder (getSaveAsProjectPath) when relative; each data file
// is written relative to the folder of anchorFile's copy (the program file the data belongs to), or as
// its file name when it cannot be. False, writing nothing, without a target folder; true without
// writing when the JRF file lies outside projectFolder (the project's own files are copied).
bool writeSaveAsKeyValueFile(const QString& jrf, const QString& anchorFile, const QVKeyValueList& absolutePairs,
                             const QString& projectFolder,
                             const std::function<QString(const QString&)>& toProjectRelative);
