// What the flash runner's execution dialog computes without widgets: the flash programmer's
// command line from the dialog's choices, the image-file checksum, and numbers written with C-style
// base prefixes.
#pragma once

#include <QString>
#include <QtGlobal>

// A number as C writes it: "0x" hexadecimal, a leading "0" octal, else decimal; false (and 0) when
// the text is no number. Blanks around it are ignored.
bool parseCNumber(const QString& text, quint64& value);
// The same, 0 for a text that is no number.
quint64 cNumber(const QString& text);

// The value of an environment variable, at most 65535 characters; empty when it is not set.
QString environmentValue(const QString& name);

// One checksum computation over an image file: skip bytes are passed over, then length bytes (0:
// to the end of the file) go into a 32-bit CRC, most significant bit first, polynomial 0x400007,
// initial value 0, no reflection, no final inversion.
struct ImageChecksum {
    QString fileName;
    quint64 skip = 0;
    quint64 length = 0;
    quint64 count = 0; // bytes processed
    quint32 crc = 0;

    // 0 with the checksum in crc (and *out), 1 when the name is empty or the file cannot be read.
    int compute(quint32* out);
};

// The built-in image operations by code.
enum FlashImageOperation {
    FlashNoImageOperation = 0,
    FlashLoadImage = 1,
    FlashPreloadZeros = 2,
    FlashPreloadOnes = 3,
    FlashSaveImage = 4,
    FlashCheckCrc = 5,
    FlashCompareImage = 6,
};

// The image formats by code.
enum FlashImageFormat { FlashFormatBinary = 1, FlashFormatIntelHex = 2, FlashFormatSRecord = 3 };

// Everything the command line is made of, as the dialog found it.
struct FlashCommandInputs {
    QString executable; // the instrument's command for the mode's executable key
    bool infrastructure = false;
    bool aceMode = false;
    bool feature40000 = false;
    bool feature80000 = false;
    bool feature100000 = false;
    QString genFile;
    QString senthikFile; // "infra" in the infrastructure run, else empty
    QString conFile;     // set when the application uses its CON file
    QString infraOperation;
    bool wordUnit = false; // "Flash-Word" enabled and checked
    QString start, length, target, offset;
    bool targetEnabled = false;
    int format = FlashFormatBinary;
    QString formatLetter; // "B", "I", "S"
    QString imageFileName;
    QString srecordBinFile;
    QString intelHexBinFile;
    // The chosen operation: a built-in one, an application file entry, or neither.
    int imageOperation = FlashNoImageOperation;
    bool applicationEntry = false;
    bool entryHasFile = false;
    int entryType = 0;
    QString entryFileName;
    bool imageVariant = false;
    QString associatedApplication;
    bool usePrecompiled = false; // enabled and checked
    bool autoWritePod = false;   // enabled and checked
    bool verbose = false;
    QString verboseLevel;
    bool noLogo = false;
    QString otherParams;
    QString pageOptions;
    QString show; // the "Show Results:" text
};

// The command line; empty when the executable is empty. A name that the line passes (program, GEN,
// program file, image) holding a double quote gives an empty line and is named in *refused; names the
// chosen operation does not pass are not looked at.
QString buildFlashCommandLine(const FlashCommandInputs& in, QString* refused = nullptr);

// Whether an application file entry of this type takes the range option, and the data option.
bool flashEntryHasRange(int type);
bool flashEntryHasData(int type, bool aceMode, bool imageVariant);
