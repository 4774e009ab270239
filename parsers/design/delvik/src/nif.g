/*
 * NIF files: marks of single nets.
 *
 * The lexer has one lexical class per file version; it starts in the 1.0 class (START) and the
 * header selects the class of its version. Keywords are matched without regard to case and only
 * as whole tokens (longest match; at equal length the keyword, listed first, wins).
 *
 * Character sets of unquoted strings: a string starts with any printable character (bytes 128 to
 * 255 included) except "!", "=", ";", ":", "-", a digit and, in versions 2.x, the double quote; it
 * continues with any printable character except "!", "=", ";" and ":". A "-" or a run of digits
 * directly followed by such characters also begins a string.
 */

#header <<
#include "delvikgrammar.h"
#include "delvikobjects.h"
>>

#lexmember <<
public:
    // A run of characters that starts no token counts one lexical error and is skipped; lexing
    // goes on at the character where the run stopped.
    ANTLRTokenType erraction() override
    {
        ++lexErrCount;
        skip();
        return (ANTLRTokenType)0;
    }
    void panic(const char *) override { delvik::runtimePanic(); }

    // The header selects the lexical class of its version; any other text keeps the class.
    void selectVersion(const QString &version)
    {
        if (version == QLatin1String("1.0"))
            versionClass = START;
        else if (version == QLatin1String("1.1"))
            versionClass = NIF11;
        else if (version == QLatin1String("2.0"))
            versionClass = NIF20;
        else if (version == QLatin1String("2.1"))
            versionClass = NIF21;
        else
            return;
        mode(versionClass);
    }

private:
    int versionClass = START;

    void enterComment() { mode(NIF_COMMENT); skip(); }
    void leaveComment() { newline(); mode(versionClass); skip(); }
>>

/* The vocabulary, in the order of its token numbers. */
#token END_OF_FILE "@"
#token END_COMMENT
#token COMMENT
#token "[\0x20\0x09\0x0d]" << skip(); >>
#token "[\0x0a]" << newline(); skip(); >>
#token GKEY_NUMBER "[0-9]+"
#token GKEY_NIFVERSION "[Nn][Ii][Ff][Vv][Ee][Rr][Ss][Ii][Oo][Nn]"
#token GKEY_PRIMARY_IO "[Pp][Rr][Ii][Mm][Aa][Rr][Yy]_[Ii][Oo]"
#token GKEY_YES "[Yy][Ee][Ss]"
#token GKEY_YES_Y "[Yy]"
#token GKEY_NO "[Nn][Oo]"
#token GKEY_NO_N "[Nn]"
#token GKEY_DRIVE "[Dd]"
#token GKEY_DRIVE0 "[Dd]0"
#token GKEY_DRIVE1 "[Dd]1"
#token GKEY_SENSE "[Ss]"
#token GKEY_SENSE0 "[Ss]0"
#token GKEY_SENSE1 "[Ss]1"
#token GKEY_PWR "[Pp][Ww][Rr]"
#token GKEY_GND "[Gg][Nn][Dd]"
#token GKEY_REMOVE "[Rr][Ee][Mm]"
#token GKEY_REMOVE_R "[Rr]"
#token GKEY_NOT "[Nn][Oo][Tt]"
#token GKEY_EQ_UNIDIR "="
#token GKEY_SEMICOLON ";"
#token GKEY_COLON ":"
#token GKEY_SEPARATOR "\-"
#token ISCNTRL "[\0x00-\0x08\0x0b\0x0e-\0x1f\0x7f]" << delvik::controlCharacter(*this); >>
#token UNQUOTED_STRING "(~[\0x00-\0x20\0x7f\!=;:\-0-9]|\-|[0-9]+~[\0x00-\0x20\0x7f\!=;:0-9])~[\0x00-\0x20\0x7f\!=;:]*"
#token GKEY_ASSUME
#token GKEY_ASSUME0
#token GKEY_ASSUME1
#token GKEY_PWR_NEG
#token GKEY_PWR_REF
#token GKEY_DISCONNECT
#token GKEY_EQ_BIDIR
#token QUOTED_STRING
#token STRING
#token STRING2
#token COMMENT "\!" << enterComment(); >>

/* Version 1.1: no YES, Y, NO or N; the keywords of the extended set. */
#lexclass NIF11
#token END_OF_FILE "@"
#token COMMENT "\!" << enterComment(); >>
#token "[\0x20\0x09\0x0d]" << skip(); >>
#token "[\0x0a]" << newline(); skip(); >>
#token GKEY_NUMBER "[0-9]+"
#token GKEY_NIFVERSION "[Nn][Ii][Ff][Vv][Ee][Rr][Ss][Ii][Oo][Nn]"
#token GKEY_PRIMARY_IO "[Pp][Rr][Ii][Mm][Aa][Rr][Yy]_[Ii][Oo]"
#token GKEY_DRIVE "[Dd]"
#token GKEY_DRIVE0 "[Dd]0"
#token GKEY_DRIVE1 "[Dd]1"
#token GKEY_SENSE "[Ss]"
#token GKEY_SENSE0 "[Ss]0"
#token GKEY_SENSE1 "[Ss]1"
#token GKEY_PWR "[Pp][Ww][Rr]"
#token GKEY_GND "[Gg][Nn][Dd]"
#token GKEY_REMOVE "[Rr][Ee][Mm]"
#token GKEY_REMOVE_R "[Rr]"
#token GKEY_NOT "[Nn][Oo][Tt]"
#token GKEY_ASSUME "[Aa]"
#token GKEY_ASSUME0 "[Aa]0"
#token GKEY_ASSUME1 "[Aa]1"
#token GKEY_PWR_NEG "[Pp][Ww][Rr][Nn][Ee][Gg]"
#token GKEY_PWR_REF "[Pp][Ww][Rr][Rr][Ee][Ff]"
#token GKEY_DISCONNECT "[Dd][Ii][Ss][Cc]"
#token GKEY_EQ_BIDIR "[Ee][Qq]"
#token GKEY_EQ_UNIDIR "="
#token GKEY_SEMICOLON ";"
#token GKEY_COLON ":"
#token GKEY_SEPARATOR "\-"
#token ISCNTRL "[\0x00-\0x08\0x0b\0x0e-\0x1f\0x7f]" << delvik::controlCharacter(*this); >>
#token UNQUOTED_STRING "(~[\0x00-\0x20\0x7f\!=;:\-0-9]|\-|[0-9]+~[\0x00-\0x20\0x7f\!=;:0-9])~[\0x00-\0x20\0x7f\!=;:]*"

/* Version 2.0: the keywords of 1.0, quoted strings, no double quote at the start of a string. */
#lexclass NIF20
#token END_OF_FILE "@"
#token COMMENT "\!" << enterComment(); >>
#token "[\0x20\0x09\0x0d]" << skip(); >>
#token "[\0x0a]" << newline(); skip(); >>
#token GKEY_NUMBER "[0-9]+"
#token GKEY_NIFVERSION "[Nn][Ii][Ff][Vv][Ee][Rr][Ss][Ii][Oo][Nn]"
#token GKEY_PRIMARY_IO "[Pp][Rr][Ii][Mm][Aa][Rr][Yy]_[Ii][Oo]"
#token GKEY_YES "[Yy][Ee][Ss]"
#token GKEY_YES_Y "[Yy]"
#token GKEY_NO "[Nn][Oo]"
#token GKEY_NO_N "[Nn]"
#token GKEY_DRIVE "[Dd]"
#token GKEY_DRIVE0 "[Dd]0"
#token GKEY_DRIVE1 "[Dd]1"
#token GKEY_SENSE "[Ss]"
#token GKEY_SENSE0 "[Ss]0"
#token GKEY_SENSE1 "[Ss]1"
#token GKEY_PWR "[Pp][Ww][Rr]"
#token GKEY_GND "[Gg][Nn][Dd]"
#token GKEY_REMOVE "[Rr][Ee][Mm]"
#token GKEY_REMOVE_R "[Rr]"
#token GKEY_NOT "[Nn][Oo][Tt]"
#token GKEY_EQ_UNIDIR "="
#token GKEY_SEMICOLON ";"
#token GKEY_COLON ":"
#token GKEY_SEPARATOR "\-"
#token ISCNTRL "[\0x00-\0x08\0x0b\0x0e-\0x1f\0x7f]" << delvik::controlCharacter(*this); >>
#token QUOTED_STRING "\"~[\"\0x00-\0x1f\0x7f]*\""
#token UNQUOTED_STRING "(~[\0x00-\0x20\0x7f\!=;:\-0-9\"]|\-|[0-9]+~[\0x00-\0x20\0x7f\!=;:0-9])~[\0x00-\0x20\0x7f\!=;:]*"

/* Version 2.1: every keyword and quoted strings. */
#lexclass NIF21
#token END_OF_FILE "@"
#token COMMENT "\!" << enterComment(); >>
#token "[\0x20\0x09\0x0d]" << skip(); >>
#token "[\0x0a]" << newline(); skip(); >>
#token GKEY_NUMBER "[0-9]+"
#token GKEY_NIFVERSION "[Nn][Ii][Ff][Vv][Ee][Rr][Ss][Ii][Oo][Nn]"
#token GKEY_PRIMARY_IO "[Pp][Rr][Ii][Mm][Aa][Rr][Yy]_[Ii][Oo]"
#token GKEY_YES "[Yy][Ee][Ss]"
#token GKEY_YES_Y "[Yy]"
#token GKEY_NO "[Nn][Oo]"
#token GKEY_NO_N "[Nn]"
#token GKEY_DRIVE "[Dd]"
#token GKEY_DRIVE0 "[Dd]0"
#token GKEY_DRIVE1 "[Dd]1"
#token GKEY_SENSE "[Ss]"
#token GKEY_SENSE0 "[Ss]0"
#token GKEY_SENSE1 "[Ss]1"
#token GKEY_PWR "[Pp][Ww][Rr]"
#token GKEY_GND "[Gg][Nn][Dd]"
#token GKEY_REMOVE "[Rr][Ee][Mm]"
#token GKEY_REMOVE_R "[Rr]"
#token GKEY_NOT "[Nn][Oo][Tt]"
#token GKEY_ASSUME "[Aa]"
#token GKEY_ASSUME0 "[Aa]0"
#token GKEY_ASSUME1 "[Aa]1"
#token GKEY_PWR_NEG "[Pp][Ww][Rr][Nn][Ee][Gg]"
#token GKEY_PWR_REF "[Pp][Ww][Rr][Rr][Ee][Ff]"
#token GKEY_DISCONNECT "[Dd][Ii][Ss][Cc]"
#token GKEY_EQ_BIDIR "[Ee][Qq]"
#token GKEY_EQ_UNIDIR "="
#token GKEY_SEMICOLON ";"
#token GKEY_COLON ":"
#token GKEY_SEPARATOR "\-"
#token ISCNTRL "[\0x00-\0x08\0x0b\0x0e-\0x1f\0x7f]" << delvik::controlCharacter(*this); >>
#token QUOTED_STRING "\"~[\"\0x00-\0x1f\0x7f]*\""
#token UNQUOTED_STRING "(~[\0x00-\0x20\0x7f\!=;:\-0-9\"]|\-|[0-9]+~[\0x00-\0x20\0x7f\!=;:0-9])~[\0x00-\0x20\0x7f\!=;:]*"

/* A comment runs to the next line feed, carriage return or form feed, which counts a line. */
#lexclass NIF_COMMENT
#token END_OF_FILE "@"
#token END_COMMENT "[\0x0a\0x0d\0x0c]" << leaveComment(); >>
#token "~[\0x0a\0x0d\0x0c]" << skip(); >>

#lexclass START

/* A word: a string or any keyword except NIFVERSION and PRIMARY_IO (so that PWR may name a net). */
#tokclass NIF_WORD {
    GKEY_YES GKEY_YES_Y GKEY_NO GKEY_NO_N GKEY_DRIVE GKEY_DRIVE0 GKEY_DRIVE1
    GKEY_SENSE GKEY_SENSE0 GKEY_SENSE1 GKEY_PWR GKEY_GND GKEY_REMOVE GKEY_REMOVE_R GKEY_NOT
    UNQUOTED_STRING GKEY_ASSUME GKEY_ASSUME0 GKEY_ASSUME1 GKEY_PWR_NEG GKEY_PWR_REF
    GKEY_DISCONNECT GKEY_EQ_BIDIR QUOTED_STRING
}

/* A device word of the 2.x statements: a string only. */
#tokclass NIF_DEVICE_WORD { UNQUOTED_STRING QUOTED_STRING }

class nifParser {
<<
public:
    QStringList grammarMessages;

    void syn(_ANTLRTokenPtr token, ANTLRChar *, SetWordType *, ANTLRTokenType, int) override
    {
        syntaxErrorAt(token ? token : LT(1));
    }
    void panic(const char *) override { delvik::runtimePanic(); }

protected:
    void FAIL(int k, ...) override
    {
        va_list arguments;
        va_start(arguments, k);
        delvik::recordFailure(*this, k, arguments);
        va_end(arguments);
    }

    // A net reference as written: a word, optionally with a range, and its device in 2.x files.
    struct NetRef
    {
        QString word;
        QString device;
        bool isRange = false;
        qint32 first = -1;
        qint32 last = -1;
        QString suffix; // null without a suffix
    };

    QVNifParser *object = nullptr;
    delvik::TextShare devices; // the same few devices recur on many lines
    bool version2 = false; // the statements of this file are in the 2.x form
    int statementStart = 0; // errors counted when the current statement began

    static ANTLRAbstractToken *raw(const ANTLRTokenPtr &token) { return token.operator->(); }

    void syntaxErrorAt(ANTLRAbstractToken *token)
    {
        ++syntaxErrCount;
        grammarMessages.append(delvik::syntaxErrorMessage(QObject::tr("NIF File"), token->getLine(),
                                                          delvik::tokenText(token)));
    }

    int errorCount() const { return syntaxErrCount + static_cast<DLGLexerBase *>(getLexer())->lexErrCount; }

    // A range number; one that does not fit a signed 32-bit integer is a syntax error at its token.
    qint32 rangeNumber(ANTLRAbstractToken *token)
    {
        qint64 value = 0;
        for (const char *p = token->getText(); *p; ++p) {
            value = value * 10 + (*p - '0');
            if (value > 0x7fffffff) {
                syntaxErrorAt(token);
                return -1;
            }
        }
        return qint32(value);
    }

    // The kind of "A", "D" or "S" followed by a level number: base for 0, base + 1 for 1. Any
    // other number is a syntax error at its token.
    int levelKind(ANTLRAbstractToken *token, int base)
    {
        const char *p = token->getText();
        while (*p == '0' && p[1] != '\0')
            ++p;
        if (p[0] == '0' && p[1] == '\0')
            return base;
        if (p[0] == '1' && p[1] == '\0')
            return base + 1;
        syntaxErrorAt(token);
        return 0;
    }

    // In 1.x statements NOT after "=" is the keyword only when a word follows it.
    bool notIsKeyword()
    {
        ANTLRAbstractToken *next = LT(2);
        return next && set_el(next->getType(), NIF_WORD_set);
    }

    // Switches the lexer to the lexical class of a version (in the driver, which knows the lexer).
    void selectLexicalClass(const QString &version);

    void beginStatement() { statementStart = errorCount(); }

    // Builds the item of a statement that was read without an error (taking over the texts of
    // the references).
    void addItem(int kind, NetRef &source, NetRef &target)
    {
        if (kind == 0 || errorCount() != statementStart)
            return;
        qvNifItem *item = object->items.make();
        if (item && kind >= 13)
            item->m_target = object->items.targets.make();
        if (!item || (kind >= 13 && !item->m_target))
            return; // memory exhaustion leaves the item out
        item->m_kind = kind;
        const bool sourceIsRange = source.isRange;
        fillName(item->source, source, sourceIsRange, true);
        if (item->m_target)
            fillName(*item->m_target, target, sourceIsRange, false);
        object->items.append(item);
    }

    // A reference is built in the form of the source: after a single-name source the word becomes
    // the name; after a range source the reference's own range record is used, if it has one.
    void fillName(qvNifNetName &name, NetRef &ref, bool sourceIsRange, bool isSource)
    {
        name.device = std::move(ref.device);
        if (!sourceIsRange) {
            name.form = 2;
            name.name = std::move(ref.word);
            return;
        }
        name.form = 1;
        if (isSource || ref.isRange) {
            qvNifRange *range = object->items.ranges.make();
            if (!range)
                throw std::bad_alloc();
            range->prefix = std::move(ref.word);
            range->suffix = std::move(ref.suffix);
            range->first = ref.first;
            range->last = ref.last;
            name.range = range;
        }
    }
>>

nifFile[QVNifParser *target]
    : << object = target; version2 = false; >>
      { header }
      ( statement )*
      END_OF_FILE
    ;

header
    : GKEY_NIFVERSION
      t:NIF_WORD
      << {
             // Before the next token is read: it is read in the lexical class of the version.
             const QString text = delvik::unquote(QString::fromLatin1(t->getText()));
             object->version = text;
             version2 = QVNifParser::isVersion2Text(text);
             selectLexicalClass(text);
         } >>
    ;

statement
    : GKEY_PRIMARY_IO ( GKEY_YES | GKEY_YES_Y | GKEY_NO | GKEY_NO_N ) GKEY_SEMICOLON
    | <<version2>>? itemStatement2
    | <<!version2>>? itemStatement1
    ;

itemStatement1
    : << NetRef source, target; int kind = 0; beginStatement(); >>
      reference[source]
      kindPart1[target] > [kind]
      GKEY_SEMICOLON
      << addItem(kind, source, target); >>
    ;

itemStatement2
    : << NetRef source, target; int kind = 0; beginStatement(); >>
      deviceWord[source.device]
      reference[source]
      kindPart2[target] > [kind]
      GKEY_SEMICOLON
      << addItem(kind, source, target); >>
    ;

kindPart1[NetRef &target] > [int kind]
    : << $kind = 0; >>
      ( levelPart > [$kind]
      | GKEY_EQ_UNIDIR << $kind = 13; >>
        { <<notIsKeyword()>>? GKEY_NOT << $kind = 15; >> }
        reference[target]
      | GKEY_EQ_BIDIR << $kind = 14; >>
        reference[target]
      )
    ;

kindPart2[NetRef &target] > [int kind]
    : << $kind = 0; >>
      ( levelPart > [$kind]
      | GKEY_EQ_UNIDIR << $kind = 13; >>
        { GKEY_NOT << $kind = 15; >> }
        deviceWord[target.device]
        reference[target]
      | GKEY_EQ_BIDIR << $kind = 14; >>
        deviceWord[target.device]
        reference[target]
      )
    ;

levelPart > [int kind]
    : << $kind = 0; >>
      ( GKEY_ASSUME0 << $kind = 1; >>
      | GKEY_ASSUME1 << $kind = 2; >>
      | GKEY_ASSUME a:GKEY_NUMBER << $kind = levelKind(raw(a), 1); >>
      | GKEY_DRIVE0 << $kind = 3; >>
      | GKEY_DRIVE1 << $kind = 4; >>
      | GKEY_DRIVE d:GKEY_NUMBER << $kind = levelKind(raw(d), 3); >>
      | GKEY_SENSE0 << $kind = 5; >>
      | GKEY_SENSE1 << $kind = 6; >>
      | GKEY_SENSE s:GKEY_NUMBER << $kind = levelKind(raw(s), 5); >>
      | GKEY_GND << $kind = 7; >>
      | GKEY_PWR << $kind = 8; >>
      | GKEY_PWR_NEG << $kind = 9; >>
      | GKEY_PWR_REF << $kind = 10; >>
      | GKEY_REMOVE << $kind = 11; >>
      | GKEY_REMOVE_R << $kind = 11; >>
      | GKEY_DISCONNECT << $kind = 12; >>
      )
    ;

reference[NetRef &ref]
    : word[ref.word]
      { range[ref] }
    ;

range[NetRef &ref]
    : << ref.isRange = true; >>
      ( first:GKEY_NUMBER << ref.first = rangeNumber(raw(first)); >>
        { GKEY_COLON last:GKEY_NUMBER << ref.last = rangeNumber(raw(last)); >> }
        ( word[ref.suffix] | GKEY_SEPARATOR )
      | GKEY_SEPARATOR
        ( word[ref.suffix] | GKEY_SEPARATOR )
      )
    ;

word[QString &text] > [bool ok]
    : << $ok = false; >>
      t:NIF_WORD << text = delvik::unquote(QString::fromLatin1(t->getText())); $ok = true; >>
    ;

deviceWord[QString &text] > [bool ok]
    : << $ok = false; >>
      t:NIF_DEVICE_WORD << text = delvik::unquote(devices.fromLatin1(t->getText())); $ok = true; >>
    ;
}
