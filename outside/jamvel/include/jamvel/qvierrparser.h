// QViErrParser: the error-file parser object that libjamvel_64.so hands out from CreateQVErrParser.
//
// The operations are addressed by position, so they stand in this fixed order after the two of
// QViAuxParser. A caller reads the file with parse(), then the summary (test type, counts, status)
// and walks the failing cells with firstError()/nextError().
#pragma once

#include <qviauxparser.h>

#include <QtCore/QStringList>

class QV_AUXPARSER_VISIBLE QViErrParser : public QViAuxParser
{
public:
    // The first word after TEST in the file ("" before a successful parse).
    virtual const char *getTestType() const = 0;
    // Failing-cell lines of the file ("VECTOR n TAPt part cell").
    virtual unsigned int getErrorCount() const = 0;
    // Every other error line of the ERRORS block (parallel pins, infrastructure, SVF forms).
    virtual unsigned int getSecondErrorCount() const = 0;
    // True when the FLAGS comment carries +TEST_FAILED or a STATUS line says FAIL.
    virtual bool getStatusFlag() const = 0;
    // The messages of the last parse, in order.
    virtual QStringList::const_iterator messagesBegin() const = 0;
    virtual QStringList::const_iterator messagesEnd() const = 0;
    // Reads the file (its name as the file system's bytes, as QFile::encodeName gives them); true
    // when it was read without messages.
    virtual bool parse(const char *fileName) = 0;
    // Kept free so that the error walk keeps its position.
    virtual void reserved9() {}
    // Moves to the first or next failing cell; false when there is none.
    virtual bool firstError() = 0;
    virtual bool nextError() = 0;
    // The current failing cell ("" and 0 without one).
    virtual const char *getPartName() const = 0;
    virtual unsigned int getCellNumber() const = 0;
    virtual unsigned int getTapNumber() const = 0;
    virtual unsigned int getVectorNumber() const = 0;

protected:
    QViErrParser() = default;
    ~QViErrParser() = default;
};

extern "C" {
typedef QViErrParser *(*CreateQVErrParserFn)();
}
