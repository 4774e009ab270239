// File-name helpers of the outside utility library rembrik.
#pragma once

#include <QString>

#define REMBRIK_EXPORT __attribute__((visibility("default")))

class REMBRIK_EXPORT QVFile {
public:
    // True when file lies inside the folder path (at any depth). Both accept '\\' and '/'; "." and
    // ".." parts are resolved first; names compare case-sensitively.
    static bool isFileNameInSpecifiedPath(const QString& file, const QString& path);
    // True when file lies inside path; out then holds the file relative to path ("sub/a.bin").
    // Otherwise false and out is left unchanged.
    static bool stripPathFromFileName(const QString& file, const QString& path, QString& out);
    // The path of file relative to the folder path ("../lib/a.bin" when it lies beside it): true and
    // out set when both are absolute; otherwise false and out is left unchanged.
    static bool convertFileNameRelativeToPath(const QString& file, const QString& path, QString& out);
    // True when both files can be read and hold the same bytes.
    static bool identicalFiles(const QString& first, const QString& second);
};
