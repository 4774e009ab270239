// What the plug-in objects of the suite share beyond the entry points: the answer to the host's
// interface requests by name, the applications of a module in the project document, the choice
// lists of the execution settings "Oper" and "Show" that an execution dialog fills, the file walk of
// the archive lists and the result lines of a finished run.
#pragma once

#include "qviplugin.h"

#include <QString>
#include <QStringList>

#include <functional>

class QDomElement;

// The interface parts of a plug-in object, in the order in which a request by name compares them.
// A null part is not served.
struct QVPlugInParts {
    QViAppExec* exec = nullptr;
    QViAppSequence* sequence = nullptr;
    QViAppCreate* create = nullptr;
    QViAppGen* gen = nullptr;
    QViStartup* startup = nullptr;
    QViActions* actions = nullptr;
    QViArchive* archive = nullptr;
    QViDatabasePersist* persist = nullptr;
};

// "QViAppExec", "QViAppSequence", "QViAppCreate", "QViAppGen", "QViStartup", "QViActions",
// "QViArchive" and "QViDatabasePersist": the matching part with one reference added and 0. Any other
// name, or a part that is not served, gives 1 and leaves *out untouched.
QViResult queryPlugInInterface(const QVPlugInParts& parts, const QString& name, void** out);

// The project save of a plug-in's applications: for each application whose type property
// "moduleName" is moduleCaption, an "application" element ("A" from project version "2.0.0.0.0")
// with "cfgID" ("T") = its test configuration id is appended to section and filled by
// gen->saveApplication; a plug-in whose long attribute name differs gives it as configAttribute.
// From "2.0.0.0.0" and below "3.1.0.1" a section that is not empty gets the "version" attribute (the
// save version in four fields) unless writeVersion is false. True when every application was saved;
// true without QViDatabase.
bool saveApplicationsToProject(QDomElement& section, const QString& moduleCaption, QViAppGen* gen,
                               bool writeVersion = true, const QString& configAttribute = QString());
// The project load: gen->loadApplication for every child node of section with the database version;
// false when any of them failed (the others are still loaded); true without QViDatabase.
bool loadApplicationsFromProject(QDomElement& section, QViAppGen* gen);

// Calls each for every application of the project, in project order; nothing without QViDatabase.
void forEachApplication(const std::function<void(QViApplication*)>& each);
// Calls each for every application of the project whose type display name (QViTypeActions, by the
// record's class name) is typeDisplayName, in project order; nothing without QViDatabase. Archive
// lists of the plug-ins walk their applications this way.
void forEachApplicationOfType(const QString& typeDisplayName, const std::function<void(QViApplication*)>& each);

// The choices of the execution settings "Oper" and "Show" of a plug-in whose execution dialog gives
// them; empty until a dialog filled them.
class QVOperShowChoices {
public:
    // "Oper" and "Show".
    static bool serves(const QString& key);
    // The size of the key's list; -1 for a key that is not served.
    int count(const QString& key) const;
    // Entry index of the key's list into text; false for a key not served or an index outside.
    bool text(const QString& key, int index, QString& text) const;

    QStringList operTexts;
    QStringList showTexts;
};

class QVApp;
// QVApp operations 10 and 11 of a plug-in object whose execution dialog fills choices: "Oper" and
// "Show" from the choices, any other key (or an index outside) as the framework's QVApp answers.
int choiceValueCount(const QVOperShowChoices& choices, QVApp& app, const QString& key);
QString choiceValueText(const QVOperShowChoices& choices, QVApp& app, const QString& key, int index);

// Lists the files (not folders) of each directory that match filter ("*" when empty), cleaned and
// with native separators, then walks the named subdirectory of each, or all its subdirectories when
// none is named; below that every level is walked. Links to folders are not followed (a link loop
// would never end); links to files are listed like files. A folder that does not exist adds nothing.
void collectFilesRecursively(const QStringList& directories, const QString& filter, const QString& subdirectory,
                             QStringList& out);

// The result lines of a finished run, for exit code and job state. firstWord "Flash" gives the flash
// runner's texts ("Flash Execution Passed"), anything else the tests' ("Test Execution Passed"). tr
// translates a text with a translator comment (null for none).
using QVResultTranslate = std::function<QString(const char* text, const char* comment)>;
QStringList testResultLines(const QString& firstWord, int exitCode, int jobState, const QVResultTranslate& tr);
// Only a pass, or a failure without TAP bits, offers the result viewer.
inline bool testResultOpensViewer(int exitCode)
{
    return exitCode == 0 || exitCode == 1;
}
