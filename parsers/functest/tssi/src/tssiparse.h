// The runs of the two generated recognizers over an open file.
#ifndef TSSI_TSSIPARSE_H
#define TSSI_TSSIPARSE_H

#include <tssi/qvitssidata.h>

#include <cstdio>

namespace tssi {

// A token longer than the scanner takes ended the parse; text is the lexical error naming its line.
struct TokenTooLong
{
    QString text;
};

struct SdfOutcome
{
    bool completed = false; // the file rule completed: nets and messages are handed over
    int errors = 0;         // syntax errors reported
    SdfNetList nets;        // owned by the receiver when completed, else empty
    QStringList messages;
};

struct SlfOutcome
{
    int errors = 0;
    SlfStatementList statements; // owned by the receiver
    QStringList messages;
};

// Reads an SDF file. A SDFVERSION line sets version. Throws tssi::Message when a control
// character or a read error ends the parse, TokenTooLong when a token is too long for the scanner;
// nothing read is kept then.
SdfOutcome parseSdf(FILE *file, QString &version);

// Reads an SLF file with the given vector width; throws as parseSdf.
SlfOutcome parseSlf(FILE *file, qint32 width);

} // namespace tssi

#endif // TSSI_TSSIPARSE_H
