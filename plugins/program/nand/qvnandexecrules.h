// What the NAND execution dialog decides without widgets: its flash operations with their option
// letters, the programmer command line of a run, the job number of a block count, and the bad-block
// handler list of the askarn library.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The nine flash operations by text, codes 1 to 9 ("Verify the ID code of the Flash" 1 ... "Read back
// the selected logical blocks from Flash" 9).
const QMap<QString, int>& nandFlashOperations();
// Codes 1 to 4 carry no block range; 7 and 8 read the image (with a file offset); 9 writes it.
inline bool nandOperationHasRange(int code) { return code >= 5 && code <= 9; }
inline bool nandOperationHasImage(int code) { return code >= 7 && code <= 9; }
inline bool nandOperationHasFileOffset(int code) { return code == 7 || code == 8; }

struct QVNandCommandInputs {
    QString program; // the instrument's executable path; empty: no program, no command
    bool infrastructure = false;
    QString infraMarker; // "infra" for an infrastructure run, else empty
    QString genFile;
    QString xdlFile;
    QString infraOperation;
    int operationCode = 0; // of the Flash Operation text; 0 when the text is not an operation
    int resultIndex = -1;  // of the Results text (infrastructure dialog)
    bool noLogo = false;
    bool usePrecompiled = false; // enabled and checked
    QString otherParams;         // passed as typed
    QString pageOptions;         // the host option pages' text
    QString handlerName;
    bool handlerTakesFile = false;
    QString handlerSettingsFile;
    bool nandFlashInitialized = false;
    QString startBlock, lengthBlocks, fileOffset;
    QString imageFile;
};

// The block range values the line of the inputs carries (start and length for operations 5 to 9,
// the file offset for 7 and 8) must each be one number the programmer reads as one word: empty (0),
// or a number of 0 or more written as nandBlockCount reads it, with no sign and no blank inside.
// The refusal, naming the first field that holds something else; empty when every value is one.
QString nandRangeRefusal(const QVNandCommandInputs& in);

// The programmer command line of the inputs. A file name that the line quotes and that holds a
// double quote would add arguments when the line is split, and a range value that is no number
// (nandRangeRefusal) would pass as something else or as two words: the result is then false,
// refusal says why and command is left unchanged. An empty program gives an empty command.
bool buildNandCommandLine(const QVNandCommandInputs& in, QString& command, QString* refusal = nullptr);

// The job number of a block count: "0x" hexadecimal, a leading "0" octal, otherwise decimal; 0 when
// the text is not a number.
int nandBlockCount(const QString& text);

// One bad-block handler of the askarn list.
class BadBlockHandlerInfoClass {
public:
    int flags = 0; // bit 0: the handler takes a settings file
    QString name;
    QString text1;
    QString text2;
    // The text the Bad Block Handler combo shows: "text1 - text2".
    QString displayText() const { return QStringLiteral("%1 - %2").arg(text1, text2); }
    bool takesSettingsFile() const { return flags & 1; }
};

// The handlers of the bad-block information library (loaded by name through the platform's
// loader, never from the current folder, and unloaded again). A library that cannot be loaded, or
// lacks one of the two entry points, gives an empty list and the message in *problem (for the
// caller's warning box); a null list gives an empty list and no message.
QList<BadBlockHandlerInfoClass> readBadBlockHandlers(const char* library, QString* problem);
