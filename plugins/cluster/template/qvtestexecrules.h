// Rules of the test execution dialog that need no widgets: the first-run merge of an instrument's
// default options into OtherParams, the texts of the flash operations, and when the "I/O Pins" tab
// may be used. The dialogs apply them to their controls.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Merges an instrument's default options into the OtherParams text: a default holding "-h" checks
// noLogo, else (when overrideVerboseLevel is given) one holding "-v" checks it (the level is not
// taken from it), else it is appended unless it is already one of the words of the text (exact
// comparison). The words are joined by one blank.
void mergeDefaultOptions(const QStringList& defaults, QString& otherParams, bool& noLogo, bool* overrideVerboseLevel);
inline void mergeDefaultOptions(const QStringList& defaults, QString& otherParams, bool& noLogo, bool& overrideVerboseLevel)
{
    mergeDefaultOptions(defaults, otherParams, noLogo, &overrideVerboseLevel);
}

// One SENTHIK file entry of a flash test as its operation list shows it.
struct QVFlashOperationEntry {
    QString title;
    QString name;
    QString fileName;
};
// The text of each entry in order: its title without surrounding white space, or its name when the
// title is empty; when an earlier text begins with it (case ignored), the file name is added in
// parentheses: "title (file)".
QStringList flashOperationTexts(const QList<QVFlashOperationEntry>& entries);
// The plug-in object's "Oper" list: the operation texts followed by "Test Infrastructure".
QStringList flashOperTexts(const QStringList& operationTexts);

// The "I/O Pins" tab is usable only outside tester mode, with the pod settings block of the option
// pages, on an instrument that has parallel I/O (feature 8) and not the feature that excludes it (2048).
inline bool ioPinsTabEnabled(bool testerMode, bool headerFlag28, bool parallelIo, bool noParallelIo)
{
    return !testerMode && headerFlag28 && parallelIo && !noParallelIo;
}
