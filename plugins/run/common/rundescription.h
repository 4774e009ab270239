#pragma once
// The run description of a PLD programming run, which the PLD programmer reads through its "-i"
// option: an INI file written sorted (local 8-bit, LF) with the action and the devices in
// "isc_operation" and the procedures of the action in "procedures" (procs = their count, then
// proc<n>/type<n>: the included ones "included" from n = 1, the excluded ones "excluded" after them).
#include <QString>
#include <QStringList>

// False when the file cannot be written (or a name holds CR, LF or NUL); the old file then stays.
bool writeRunDescription(const QString& fileName, const QString& action, const QStringList& devices,
                         const QStringList& includedProcs, const QStringList& excludedProcs);

// The message a run reports when its run description cannot be written.
QString runDescriptionWriteFailedText(const QString& fileName);
