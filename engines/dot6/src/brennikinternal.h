// The diagnosis state and the pieces of a diagnosis run.
#pragma once

#include "brennik/brennik.h"

#include <jamvel/qvierrparser.h>
#include <kostrin/qvixref.h>
#include <senthikdata.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <string>
#include <vector>

namespace brennik {

// Message channels of the report lines.
enum Channel : int32_t { ChannelDia = 0, ChannelImsg = 8, ChannelDrc2 = 16, ChannelDrc2Pin = 64, ChannelHtml = 128 };

QString tr(const char *text);

// Sends one message through the reporter (nothing without a reporter or for a null text); the
// text goes out as UTF-8.
void sendMessage(const MessageReporter *reporter, int32_t kind, int32_t level, const QString &text, int32_t channel);
inline void sendError(const MessageReporter *reporter, const QString &text)
{
    sendMessage(reporter, EngineMessage_Error, 1, text, 0);
}

// Loads a library beside this module and calls its factory; null after "Unable to load '%1'".
QViErrParser *createErrParser(const MessageReporter *reporter);
QViXRef *createXRef(const MessageReporter *reporter);

// One classification entry.
struct ErrorDescription {
    int instructionClass;
    std::vector<std::string> patterns;
    int code;
};

// The five classification lists, built once when the module is loaded.
const std::vector<ErrorDescription> &classificationList(int list);
// One failing vector of a net: its instruction class, its eight-character value and the value
// positions that failed (bit p: position p holds the inverse of the expected character).
struct FailingVector {
    int instructionClass;
    std::string value;
    unsigned failed = 0;
};
// The inverse of a value character ('0' and '1' swap, any other stays).
inline char invertedValue(char c)
{
    return c == '0' ? '1' : c == '1' ? '0' : c;
}
// The defect code for a list and the failing vectors of one net. noValue has bit p set for each
// value position that has no value (its net has no access-table column): such a position
// compares as nothing (see defecttable.cpp for the whole rule).
int classify(int list, unsigned noValue, const std::vector<FailingVector> &vectors);
// The legs of a differential pair that a defect code names (P: value positions 1 and 5, N: 2 and
// 6; a single-ended net's one leg counts as P); 0 for a code that names no leg of its own.
enum Leg : unsigned { LegP = 1, LegN = 2 };
unsigned defectLegs(int code);
QString defectName(int code);
// What else captures exactly as the defect `code` does, as a line of its own after the defect in
// the reports; empty for most codes. A receiver leg stuck at its own bias reads its bias under
// EXTEST and sees no edge under EXTEST_PULSE or EXTEST_TRAIN, as it does behind an open sender or
// capacitor, and so does a sender leg stuck at either level. levelP and levelN are the levels the
// test expects of the receiver legs under EXTEST: '0' or '1' (their bias), 'V' where they follow
// the sender (no stuck leg captures alike there), 0 when the test has no EXTEST vector. On a
// DC-coupled net a receiver leg stuck at a level captures as an open sender leg whose receiver is
// pulled there. senderRead has LegP / LegN set where the test reads a sender leg back: a sender
// leg stuck there would fail at the read-back, so it captures otherwise.
QString defectAlsoReadAs(int code, char levelP, char levelN, unsigned senderRead);
// The same for a short between two receiver legs that no EXTEST vector shows: the sender legs
// that drive them, joined, capture alike.
QString shortAlsoReadAs(const QString &senderA, const QString &senderB);
// Two pairs whose captures fit a short between them and a defect of each pair alone: the short's
// line names the pairs' defects (defect text and first net of each), each pair's defect line names
// the other pair's defect and the short's two nets.
QString eachPairAlsoReadAs(const QString &defectA, const QString &netA, const QString &defectB, const QString &netB);
QString shortWithAlsoReadAs(const QString &defect, const QString &net, const QString &netA, const QString &netB);
// A short between two pairs: its defect code (past the classification's codes), its text.
constexpr int ShortBetweenPairs = 66;
const char *defectClassName(int code);

// Columns of a fault detail row.
enum Column { ColBoard, ColBoardType, ColNet, ColDevice, ColPinType, ColPinNumber, ColPinId, ColumnCount };

struct BrennikFaultDetail {
    QString texts[ColumnCount];
};

struct BrennikFault {
    QString net;
    int code = 0;
    std::vector<BrennikFaultDetail> rows;
    QStringList also;       // what else captures alike, a line each
    QStringList shortNets;  // a short between pairs: the two nets joined
};

} // namespace brennik

// The state of one diagnosis object (shared by its copies).
class BrennikDiagnosis
{
public:
    QString senthikFile;
    QString errFile;
    QString xrefFile;
    QString diaFile;
    QString htmlFile;
    QString drc2File;
    QString imsgPattern;
    QString separator = QStringLiteral(" ");
    bool passingTests = true;
    bool failingTests = true;
    uint32_t outputMask = 0;
    int32_t maxErrors = -1;
    bool errStatus = false;
    unsigned int errCount1 = 0;
    unsigned int errCount2 = 0;
    QStringList imsgFiles;
    QStringList imsgBoards;
    std::unique_ptr<SenthikData> model;
    std::vector<brennik::BrennikFault> faults;
    // The error records of the last collection that no fault holds ("Diagnosis incomplete" texts),
    // beside faults that others made: the run reports those faults, then fails with these texts.
    QStringList incomplete;

    bool run(const MessageReporter *reporter);
    bool collectDefects(const MessageReporter *reporter, QViXRef *xref);
    bool writeImsgFiles(const MessageReporter *reporter, QViXRef *xref);

    // Test name (SENTHIK file name without folder and last extension) and design name.
    QString testName() const;
    QString designName() const;
};

namespace brennik {

// Builds the fault for a defect code and appends it when it has rows. failedPositions has bit p set
// for each value position p (1, 2, 5, 6) that failed in some vector: a code that names no leg
// lists those nets first.
bool addFault(std::vector<BrennikFault> &faults, QViXRef *xref, int code, const QString &net1, const QString &net2,
              const QString &net5, const QString &net6, unsigned failedPositions = 0, const QString &also = QString());
// Builds the fault of a short between two nets of two pairs (the pins of both) and appends it
// when it has rows; its net text names both nets.
bool addShortFault(std::vector<BrennikFault> &faults, QViXRef *xref, const QString &netA, const QString &netB,
                   const QString &also);

// Reads the error file's summary; false after its messages when the parser library is missing or the
// file cannot be read (the outputs other than kind are zeroed first).
bool fillErrInfo(const MessageReporter *reporter, BrennikDiagnosis *state, int *kind, bool *flag,
                 unsigned int *count1, unsigned int *count2);

bool writeReports(BrennikDiagnosis &state, const MessageReporter *reporter);

// File-name forms of board names, unique ignoring case.
QStringList makeUniqueFileNames(const QStringList &boards);

} // namespace brennik
