// Rules of the test execution dialog that need no widgets: the texts of the flash operations (the
// first-run merge of default options and the "I/O Pins" rule are the framework's, qvappdlg.h).
#pragma once

#include <qvframework/qvappdlg.h>

#include <QList>
#include <QString>
#include <QStringList>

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
