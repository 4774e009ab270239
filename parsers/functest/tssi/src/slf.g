/*
 * SLF files: vector lines (a vector id and the values of all signals), WAIT statements and
 * LOOP ... END_LOOP blocks, read into one flat statement list.
 *
 * One lexical class. Keywords match in any letter case; at equal length the lower token number
 * wins. Tokens 2 to 6 are skipped and have no names. "=" starts no token: the scanner drops it
 * with the character after it.
 */

#header <<
#include "tssigrammar.h"
>>

#lexmember <<
public:
    void errstd(const char *) override {}
    void panic(const char *) override { tssi::runtimePanic(); }
>>

#token "[\0x20\0x09\0x0d]" << skip(); >>
#token "[\(\)\{\}\[\]\;\:\"\']" << skip(); >>
#token "[\0x0a]" << newline(); skip(); >>
#token "(\#)(~[\0x0a])*\0x0a" << newline(); skip(); >>
#token "(\!)(~[\0x0a])*\0x0a" << newline(); skip(); >>
#token SLF_TOKEN_WAIT "[Ww][Aa][Ii][Tt]"
#token SLF_TOKEN_NS "[Nn][Ss]"
#token SLF_TOKEN_US "[Uu][Ss]"
#token SLF_TOKEN_MS "[Mm][Ss]"
#token SLF_TOKEN_S "[Ss]"
#token SLF_TOKEN_TCK "[Tt][Cc][Kk]"
#token SLF_TOKEN_LOOP "[Ll][Oo][Oo][Pp]"
#token SLF_TOKEN_STOP "[Ss][Tt][Oo][Pp]"
#token SLF_TOKEN_ERROR "[Ee][Rr][Rr][Oo][Rr]"
#token SLF_TOKEN_NO_ERROR "[Nn][Oo][Ee][Rr][Rr][Oo][Rr]"
#token SLF_TOKEN_END_LOOP "[Ee][Nn][Dd]_[Ll][Oo][Oo][Pp]"
#token ISCNTRL "[\0x00-\0x08\0x0b\0x0e-\0x1f\0x7f]" << tssi::controlCharacter(*this); >>
#token UNQUOTED_STRING "~[\0x20\0x09\0x0d\0x0a\(\)\{\}\[\]\;\:\"\'\#\!=]+" << if (bufovf) tssi::tokenTooLong(*this); >>

class slfParser {
<<
public:
    // What a parse hands over: the statements (owned until taken) and the messages.
    SlfStatementList parsedStatements;
    QStringList parsedMessages;
    qint32 width = 0;
    bool completed = false;

    ~slfParser() override { qDeleteAll(parsedStatements); }

    void syn(_ANTLRTokenPtr, ANTLRChar *, SetWordType *expectedSet, ANTLRTokenType expectedToken, int) override
    {
        tssi::reportSyntaxError(*this, parsedMessages, expectedSet, int(expectedToken));
    }
    // After a report nothing is skipped: the failing rule returns and its caller goes on with the
    // token at which it stopped.
    void resynch(SetWordType *, SetWordType) override {}
    void panic(const char *) override { tssi::runtimePanic(); }

protected:
    TSSI_RECORD_FAILURE

private:
    qint32 vectorNumber = 0;
    int firstVectorLength = -1; // value count of the first vector statement read, -1 before it

    void semanticFailure() { tssi::reportSyntaxError(*this, parsedMessages, nullptr, 0); }

    void append(SlfStatement *statement)
    {
        parsedStatements.append(statement);
        if (statement->vector && firstVectorLength < 0)
            firstVectorLength = int(statement->vector->values.size());
    }

    SlfStatement *kindStatement(quint32 flags)
    {
        SlfStatement *statement = new SlfStatement();
        statement->flags = flags;
        return statement;
    }

    // The value tokens of a vector line: taken while they are unquoted strings and the total stays
    // within the width. False (with the message) when a token goes beyond the width.
    bool takeValues(qint32 id, QString &values, bool &any)
    {
        qint64 total = 0;
        while (LA(1) == UNQUOTED_STRING) {
            const QString text = tssi::tokenText(LT(1)).toUpper();
            consume();
            any = true;
            values += text;
            total += text.size();
            if (total > width) {
                parsedMessages.append(QObject::tr("Invalid vector id %1", "%1 = strVectorId").arg(id));
                return false;
            }
            if (total == width)
                break;
        }
        return true;
    }

    bool checkVectorValues(const QString &values, bool any)
    {
        if (!any)
            return false;
        for (const QChar c : values) {
            switch (c.unicode()) {
            case '0': case '1': case '?': case 'B': case 'C': case 'D': case 'F':
            case 'H': case 'L': case 'N': case 'T': case 'U': case 'X': case 'Z':
                continue;
            default:
                parsedMessages.append(QObject::tr("Unexpected vector value '%1'", "%1 = cBitValue").arg(c));
                return false;
            }
        }
        if (firstVectorLength >= 0 && firstVectorLength != values.size()) {
            parsedMessages.append(QObject::tr("Inconsistent number of vector values"));
            return false;
        }
        return true;
    }
>>

file
    : ( statement )*
      << completed = true; >>
      fileEnd
    ;

/* The statements end at the end of the input; any other token there cannot start a statement. */
fileEnd
    : << if (LA(1) != tssi::kEndOfFileToken) {
             tssi::reportMissingTokens(*this, parsedMessages,
                                       {tssi::kEndOfFileToken, SLF_TOKEN_WAIT, SLF_TOKEN_LOOP, UNQUOTED_STRING});
             return;
         } >>
      "@"
    ;

statement
    : << SlfVector *v = nullptr; quint32 time = 0; qint32 unitCode = 0; SlfStatement *loop = nullptr; >>
      vectorLine > [v]
      << if (v) append(new SlfStatement(v)); >>
    | SLF_TOKEN_WAIT numberValue > [time] unit > [unitCode]
      << if (unitCode) {
             SlfStatement *wait = kindStatement(SlfStatement::Wait);
             wait->waitTime = time;
             wait->waitUnit = unitCode;
             append(wait);
         } >>
    | SLF_TOKEN_LOOP numberValue > [time]
      loopStop > [unitCode]
      << if (unitCode < 0) return;
         loop = kindStatement(SlfStatement::Loop | quint32(unitCode));
         loop->loopCount = qint64(qint32(time));
         append(loop); >>
      ( statement )*
      SLF_TOKEN_END_LOOP
      << append(kindStatement(SlfStatement::EndLoop)); >>
    ;

/* The STOP clause of a LOOP: 0 without one, the flag of ERROR or NOERROR, -1 when the rule fails. */
loopStop > [qint32 flag]
    : << $flag = -1; qint32 f = 0; >>
      { SLF_TOKEN_STOP
        ( SLF_TOKEN_ERROR << f = qint32(SlfStatement::StopOnError); >>
        | SLF_TOKEN_NO_ERROR << f = qint32(SlfStatement::StopOnNoError); >>
        )
      }
      << $flag = f; >>
    ;

/* 1 NS, 2 US, 3 MS, 4 S, 5 TCK; 0 when the unit is missing. */
unit > [qint32 code]
    : << $code = 0; >>
      ( SLF_TOKEN_NS << $code = 1; >>
      | SLF_TOKEN_US << $code = 2; >>
      | SLF_TOKEN_MS << $code = 3; >>
      | SLF_TOKEN_S << $code = 4; >>
      | SLF_TOKEN_TCK << $code = 5; >>
      )
    ;

numberValue > [quint32 value]
    : << $value = 0; >>
      n:UNQUOTED_STRING << $value = tssi::toUnsigned32(n->getText()); >>
    ;

vectorLine > [SlfVector *result]
    : << $result = nullptr; quint32 number = 0; QString values; bool any = false; ++vectorNumber;
         const qint32 line = vectorNumber; >>
      numberValue > [number]
      << const qint32 id = qint32(number);
         if (id < 1) {
             parsedMessages.append(QObject::tr("Invalid vector id %1", "%1 strVectorId").arg(id));
             semanticFailure();
             return $result;
         }
         if (!takeValues(id, values, any) || !checkVectorValues(values, any)) {
             semanticFailure();
             return $result;
         }
         $result = new SlfVector(line, id, values); >>
    ;
