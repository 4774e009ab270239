#pragma once
// The path forms of the runner records: a stored path (as the user gave it: relative to a base
// folder, or absolute) given back short, absolute or raw. Stored paths from projects may use "\\"
// or "/".
#include <QString>

// The three forms, in the records' mode numbering.
enum QVStoredPathMode { QVStoredPathShort = 0, QVStoredPathAbsolute = 1, QVStoredPathRaw = 2 };

// The path with "/" separators.
QString storedPathSlashes(QString path);
bool isAbsoluteStoredPath(const QString& path);
// Short: the stored path when relative, the file name alone when absolute. Absolute: the stored
// path when absolute, else base + "/" + path, cleaned, native separators (the path alone, cleaned,
// without a base). Raw: unchanged. An empty
// stored path is null in every form.
QString storedPathForm(const QString& stored, int mode, const QString& base);
// The folder part of a path ("/" separators, no final one; "/" for a file in the root folder;
// empty when the path names no folder).
QString storedPathFolder(const QString& path);
// A file that can be opened for reading and is not empty.
bool isReadableNonEmptyFile(const QString& path);
// The GEN file a run started in workingFolder names on the programmer's command line: gen itself,
// or null when gen is empty or is the file the programmer takes when none is named (the one named
// after the working folder, "<folder>/<folder name>.gen"). A run that names no GEN file tests
// that one and writes its error file beside it, so any other GEN file must be named for the run
// to be the application's and to write the error file read beside that GEN file.
QString genFileToName(const QString& gen, const QString& workingFolder);
