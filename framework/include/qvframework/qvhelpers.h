// Small helpers that every application plug-in carries: dotted version texts, yes/no questions about
// host settings, the actions on the current application, the host log line writer, instrument
// look-ups, the command-line splitter and the failing-TAP list of an exit code.
//
// Each helper that needs the host looks the service up, uses it once and releases it; a missing
// service gives the fallback answer named below and no message.
#pragma once

#include "qviplugin.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class QViInstrument;

// ---- version texts ----
// Up to five decimal fields "a.b.c.d.e" as a*2^32 + b*2^24 + c*2^16 + d*2^8 + e. Fields are added,
// not masked: a field above 255 carries into the next one. Missing fields and fields that are not
// decimal numbers count as 0; fields after the fifth are ignored.
quint64 versionStringToNumber(const QString& text);
// 0 equal, -1 first lower, 1 first higher; each number given as low and high 32-bit halves.
int compareVersionNumbers(quint32 firstLow, quint32 firstHigh, quint32 secondLow, quint32 secondHigh);
int compareVersionNumbers(quint64 first, quint64 second);
// compareVersionNumbers(versionStringToNumber(text), number).
int compareVersion(const QString& text, quint64 number);
int compareVersion(const QVProjectVersion& version, quint64 number);
// True when the project version is at least "2.0.0.0.0": the project XML then uses short names.
bool projectUsesShortNames(const QString& projectVersion);
bool projectUsesShortNames(const QVProjectVersion& projectVersion);
// The text with exactly four fields ("5" -> "5.0.0.0", "1.2.3.4.5" -> "1.2.3.4"); a null text for "".
QString versionText4(const QString& text);
QString versionText4(const QVProjectVersion& version);

// ---- host questions (QViMain; exact, case-sensitive comparisons) ----
// "UserPrivilege" is empty or "Developer"; true without the host.
bool isDeveloper();
// "UserPrivilege" is "Operator"; false without the host.
bool isOperator();
// Project value "ProjectLoadType" is "Production"; false without the host.
bool isProductionLoad();
// Project value "ProjectSaveType" is "Production"; false without the host.
bool isProductionSave();
// Project value "SaveAsFromArchiver" is "old" / "new"; false without the host.
bool isSaveAsFromArchiverOld();
bool isSaveAsFromArchiverNew();
// Project value "LoadFromArchiver" is "old"; false without the host.
bool isLoadFromArchiverOld();
// The host's edition (QViMainEx; 1 is the reduced edition); 0 without the service.
int hostEdition();

// ---- actions on the current application (called from the plug-in object's slots) ----
// Look the current application up through QViDatabase and call the plug-in object's own
// interface: execute(id, testConfigId, true, false), the same with infrastructure true,
// generateInfrastructure(id) or generateApplication(id). Nothing happens without the database or a current application.
void runCurrentApplication(QViAppExec* self);
void runCurrentInfrastructure(QViAppExec* self);
void generateCurrentInfrastructure(QViAppGen* self);
void generateCurrentApplication(QViAppGen* self);

// ---- log and instruments ----
// Appends a line to a host log page ("Output", "Execution Log"); nothing without QViMainLogview.
void logToHost(const QString& page, const QString& text);
// The integer value of the instrument property "MaxTaps.<index>" (0 when it is not a number);
// 4 when instrument is null.
int instrumentMaxTaps(QViInstrument* instrument, int index);
// Replaces the text by QViInstrumentManip::resolveName of its part before the first " [";
// unchanged without the service.
void resolveInstrumentName(QString& text);

// ---- command lines ----
// The words of a command text: tab, line feed, carriage return and blank end a word; a double quote
// starts a run that is added to the current word unchanged up to the next double quote (both quotes
// are dropped; an unclosed quote takes the rest of the text); empty words are dropped.
QStringList splitCommandLine(const QString& text);
// Whether a file name cannot be passed as one word of a command line: a double quote in it would end
// its quoted word early and add words of its own, and a leading '-' makes the started program read
// it as an option. Every name a plug-in puts on a command line is checked by this one rule.
bool commandWordRefused(const QString& word);
// A program path, option or file name as one word of a command text: quoted when it is empty or
// holds a separator. A text that holds a double quote cannot be one word: the result is then null.
// (A file name is also checked with commandWordRefused(), since an option may begin with '-'.)
QString quoteCommandWord(const QString& text);
// Appends quoteCommandWord(word) to commandText after a blank (no blank when commandText is empty).
// A word that holds a double quote is refused: a message box titled caption says so, the text is
// left unchanged and the result is false.
bool appendCommandWord(QString& commandText, const QString& word, const QString& caption);
// The message shown for a refused word.
QString commandWordRefusedText(const QString& word);
// A value that a command line carries glued to an option, unquoted (a pin name after "-TTCK=", a
// security value after its symbol): a double quote or a blank in it would split or join words.
// True when the value holds neither; commandValueRefusedText is the message for one that does.
bool isPlainCommandValue(const QString& value);
// Whether an application's stored execution settings are those of a new application, one that no
// execution dialog saved yet: no "InstrumentName", or the "Preferred" that the host's instrument
// defaults put in (QVApp::instrumentDefaultsToRecord) without the "Flags" that every save of a
// dialog writes. Given the record's (or the sequence map's) "InstrumentName" and "Flags".
bool isNewApplicationSettings(const QString& instrumentName, const QString& flags);
QString commandValueRefusedText(const QString& value);
// Whether an operation text can travel in a job's environment text: the host reads that text as
// NAME=value lines, so a line break, or a text that starts as such an assignment, would set
// variables for the job.
bool isPlainJobText(const QString& text);
// The message shown when a job is refused for its operation text (title: the caller's caption).
QString jobTextRefusedText(const QString& text);

// ---- results ----
// For TAP n = 1 to 4 whose bit n + 3 of the exit code is set, appends n to text, joined by "+"
// (no "+" before the first digit appended). The number of digits appended.
int failingTapList(int exitCode, QString& text);
inline int failingTaps(int exitCode, QString& text) { return failingTapList(exitCode, text); }
