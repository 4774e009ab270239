// The command line of a test run and the result lines of its end, without widgets: the execution
// dialogs gather their inputs into QVTestCommandInputs and show what buildTestCommandLine makes;
// the plug-in object turns a job's exit code into lines with the framework's testResultLines.
#pragma once

#include <QString>
#include <QStringList>


struct QVTestCommandInputs {
    // The instrument's executable path as the host gives it (quoted when it holds a blank).
    QString instrumentCommand;
    bool infrastructure = false;
    int modeIndex = -1;   // index of the Mode text in the dialog's modes; -1 when not listed
    int resultIndex = -1; // index of the Results text in the dialog's result views
    bool usePrecompiled = false;
    bool overrideVerboseLevel = false;
    QString verboseLevel;
    bool noLogo = false;
    QString otherParams; // passed as typed: the user's own options
    QString pageOptions; // the host option pages' text, as the pages return it
    QString genFile;
    QString senthikFile;
    QString infraOperation;
    // Flash application dialog: the second file is the chosen operation's file entry (or the SENTHIK
    // file as held) and is always written, even empty.
    bool flashApplication = false;
    bool flashHasEntry = false;
    QString flashEntryFile;
    // The host's reduced edition: no " -M2", " -c", result option or GEN name.
    bool reducedEdition = false;
    // "Automatic" adds no mode option.
    bool automaticWithoutMode = false;
};

// The mode option for a mode index; stepping tells whether the mode steps (Single Step, Step on
// Error), also in an infrastructure dialog, where the option itself is " -ma".
QString testModeOption(int modeIndex, bool infrastructure, bool* stepping);
// The result view option for a result index.
QString testResultOption(int resultIndex, bool stepping);
// The part of a file name after its last "/" (the whole name when it holds none).
QString testFileArgument(const QString& name);
// True when an id names one folder inside its parent: not empty, "." or ".." and without "/" or "\\".
bool isProjectFolderName(const QString& id);
// The message of a run refused because an id does not name one folder of the project.
QString projectFolderNameRefusedText(const QString& id);
// The project path, test configuration and application joined, cleaned, with native separators;
// empty when either id is not a folder name (the folder would lie outside the project).
QString testWorkingDir(const QString& projectPath, const QString& testConfigId, const QString& applicationId);
// The error file a test run in workingDir writes: the tester gets its files by names relative to
// its working folder and writes its error file there, under the file name of execErrorFile (the
// application's own). execErrorFile as it stands when either text is empty.
QString testExecErrorFile(const QString& workingDir, const QString& execErrorFile);

// Builds the command line into command; an empty or blank instrument command gives an empty
// command (no program, nothing to start). A file name that holds a double quote cannot be passed (it
// would add arguments when the text is split into words): the result is then false, refusedWord
// names it and command is left unchanged. The same holds for an instrument command with a quote.
bool buildTestCommandLine(const QVTestCommandInputs& in, QString& command, QString* refusedWord = nullptr);

// The result lines of a run's end are the framework's (testResultLines with the first word "Test").
