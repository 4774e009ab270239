/*
 * SDF files: one line per net with its name, in version 2.0 its board first, its index and its
 * direction.
 *
 * The token numbers are fixed (their names appear in syntax messages): tokens 2 and 3 belong to
 * the comment class, 4 to 7 are skipped. Keywords and direction letters match in any letter case;
 * at equal length the lower number wins. Blanks and the text of a comment are skipped a run at a
 * time, one round of the scanner for the padding between columns rather than one per character.
 */

#header <<
#include "tssigrammar.h"
#include "sdfnettable.h"
>>

#lexmember <<
public:
    // A run of characters that forms no token is dropped with the character after it by the
    // scanner itself; nothing is reported.
    void errstd(const char *) override {}
    void panic(const char *) override { tssi::runtimePanic(); }
>>

#lexclass START
#token END_COMMENT
#token COMMENT
#token BLANK "[\0x20\0x09]+" << skip(); >>
#token NEW_LINE "\0x0d\0x0a | \0x0d | \0x0a | \0x0c" << newline(); skip(); >>
#token COMMENT1 "\!" << mode(SDF_COMMENT); skip(); >>
#token COMMENT2 "\#" << mode(SDF_COMMENT); skip(); >>
#token SDF_TOKEN_SDFVERSION "[Ss][Dd][Ff][Vv][Ee][Rr][Ss][Ii][Oo][Nn]"
#token SDF_TOKEN_I "[Ii]"
#token SDF_TOKEN_O "[Oo]"
#token SDF_TOKEN_IO "[Ii][Oo]"
#token SDF_TOKEN_OI "[Oo][Ii]"
#token SDF_SYNTAX_101 "\"1.0.1\""
#token SDF_SYNTAX_20 "\"2.0\""
#token INTEGER "[0-9]+" << if (bufovf) tssi::tokenTooLong(*this); >>
#token ISCNTRL "[\0x00-\0x08\0x0b\0x0e-\0x1f\0x7f]" << tssi::controlCharacter(*this); >>
#token QUOTED_STRING "\"~[\0x00-\0x1f\0x7f\"]+\"" << if (bufovf) tssi::tokenTooLong(*this); >>
#token UNQUOTED_STRING "~[\0x00-\0x20\0x7f\!\#;=]+" << if (bufovf) tssi::tokenTooLong(*this); >>

#lexclass SDF_COMMENT
#token END_COMMENT "\0x0d\0x0a | \0x0d | \0x0a | \0x0c" << newline(); mode(START); skip(); >>
#token COMMENT "~[\0x0a\0x0c\0x0d]+" << skip(); >>

class sdfParser {
<<
public:
    // What a parse hands over when its file rule completes: the nets (owned until taken) and the
    // messages; the version is set by a SDFVERSION line.
    SdfNetList parsedNets;
    QStringList parsedMessages;
    QString version;
    bool versionRead = false;
    bool completed = false;

    ~sdfParser() override { qDeleteAll(parsedNets); }

    // Makes room for the nets of a file of this many bytes.
    void expectFileSize(qint64 bytes) { table.reserve(qsizetype(bytes / 32)); }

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
    enum Layout { NoVersion, Version101, Version20 };

    // First accepted net of each name (name and board in 2.0 files) and of each index.
    tssi::SdfNetTable table{parsedNets};

    // A semantic failure: the report with nothing expected, naming the current token.
    void semanticFailure() { tssi::reportSyntaxError(*this, parsedMessages, nullptr, 0); }

    // The net is accepted when neither its name nor its index was taken by an earlier net; else
    // the message names what the earlier of the two nets took.
    bool checkNet(const tssi::SdfNetTable::NameKey &key, qint32 netIndex, bool version20)
    {
        const qsizetype byName = table.findName(key);
        const qsizetype byIndex = table.findIndex(netIndex);
        if (byName >= 0 && (byIndex < 0 || byName <= byIndex)) {
            if (version20)
                parsedMessages.append(QObject::tr("Net '%1' ('%2') already defined", "%1 = strNetName %2 = strBoardName")
                                          .arg(QString(key.name), *key.board));
            else
                parsedMessages.append(QObject::tr("Net '%1' already defined", "%1 = strNetName").arg(QString(key.name)));
            return false;
        }
        if (byIndex >= 0) {
            parsedMessages.append(QObject::tr("Net index '%1' already used", "%1 = iNetIndex").arg(netIndex));
            return false;
        }
        return true;
    }

    // Appends the net checkNet accepted last (nothing is looked up in between).
    void addNet(const tssi::SdfNetTable::NameKey &key, qint32 netIndex, int dir)
    {
        SdfNet *net = new SdfNet(*key.board, QString(), netIndex, dir & 1, dir & 2);
        net->name = QString(key.name);
        parsedNets.append(net);
        table.addLast(netIndex);
    }

    void invalidIndex(qint32 netIndex)
    {
        parsedMessages.append(QObject::tr("Invalid net index %1", "%1 = iNetIndex").arg(netIndex));
    }
>>

file
    : ( SDF_TOKEN_SDFVERSION
        ( SDF_SYNTAX_101 << version = QStringLiteral("1.0.1"); versionRead = true; >>
          ( net101 )*
        | SDF_SYNTAX_20 << version = QStringLiteral("2.0"); versionRead = true; >>
          ( net20 )*
        )
      | ( net )+
      | endOfInput
      )
      << completed = true; >>
      fileEnd
    ;

/* The nets end at the end of the input; any other token there cannot start a net line. */
fileEnd
    : << if (LA(1) != tssi::kEndOfFileToken) {
             tssi::reportMissingTokens(*this, parsedMessages, {tssi::kEndOfFileToken, QUOTED_STRING, UNQUOTED_STRING});
             return;
         } >>
      endOfInput
    ;

endOfInput
    : "@"
    ;

net
    : << QLatin1StringView name; tssi::SdfNetTable::NameKey key; qint32 idx = 0; int dir = 0; >>
      ( q:QUOTED_STRING << name = tssi::quotedTextView(q); >>
      | u:UNQUOTED_STRING << name = tssi::textView(u); >>
      )
      << key = table.nameKey(name); >>
      netIndex > [idx]
      << if (idx <= 0) { invalidIndex(idx); semanticFailure(); return; } >>
      direction > [dir]
      << if (!checkNet(key, idx, false)) { semanticFailure(); return; }
         addNet(key, idx, dir); >>
    ;

net101
    : << QLatin1StringView name; tssi::SdfNetTable::NameKey key; qint32 idx = 0; int dir = 0; >>
      ( q:QUOTED_STRING << name = tssi::textView(q); >>
      | u:UNQUOTED_STRING << name = tssi::textView(u); >>
      )
      << key = table.nameKey(name); >>
      netIndex > [idx]
      << if (idx <= 0) { invalidIndex(idx); semanticFailure(); return; } >>
      direction > [dir]
      << if (!checkNet(key, idx, false)) { semanticFailure(); return; }
         addNet(key, idx, dir); >>
    ;

net20
    : << QLatin1StringView board; QLatin1StringView name; tssi::SdfNetTable::NameKey key;
         qint32 idx = 0; int dir = 0; >>
      ( bq:QUOTED_STRING << board = tssi::quotedTextView(bq); >>
      | bu:UNQUOTED_STRING << board = tssi::textView(bu); >>
      )
      ( q:QUOTED_STRING << name = tssi::quotedTextView(q); >>
      | u:UNQUOTED_STRING << name = tssi::textView(u); >>
      )
      << key = table.nameKey(board, name); >>
      netIndex > [idx]
      << if (idx <= 0) { invalidIndex(idx); semanticFailure(); return; } >>
      direction > [dir]
      << if (!checkNet(key, idx, true)) { semanticFailure(); return; }
         addNet(key, idx, dir); >>
    ;

netIndex > [qint32 value]
    : << $value = 0; >>
      i:INTEGER << $value = qint32(tssi::toUnsigned32(i->getText())); >>
    ;

/* 1 input, 2 output, 3 both; 0 when the rule fails, even after a recognised I or O. */
direction > [int value]
    : << int d = 0; $value = 0; >>
      ( SDF_TOKEN_I << d = 1; >> { SDF_TOKEN_O << d = 3; >> }
      | SDF_TOKEN_O << d = 2; >> { SDF_TOKEN_I << d = 3; >> }
      | SDF_TOKEN_IO << d = 3; >>
      | SDF_TOKEN_OI << d = 3; >>
      )
      << $value = d; >>
    ;
