/*
 * DIF, BIL and MIF files: one lexer, one parser, an entry rule per file kind.
 *
 * Keywords are matched without regard to case and only as whole tokens: the lexer takes the
 * longest run that can still begin a token (it never goes back to a shorter match), and at equal
 * length the keyword, listed first, wins over an unquoted string. Outside a quoted string "!"
 * starts a comment and ";" ends an unquoted string.
 *
 * Syntax errors are listed and the rule resynchronises on the tokens that may follow it (its
 * FOLLOW set); an entry rule resumes only at the end of the input.
 */

#header <<
#include "delvikgrammar.h"
#include "delvikobjects.h"
>>

#lexmember <<
public:
    // A run of characters that is no token counts one lexical error and lists nothing; it is
    // dropped together with the character at which it stopped.
    ANTLRTokenType erraction() override
    {
        ++lexErrCount;
        advance();
        skip();
        return (ANTLRTokenType)0;
    }
    void panic(const char *) override { delvik::runtimePanic(); }
>>

#token END_OF_FILE "@"
#token "[\0x20\0x09\0x0d]" << skip(); >>
#token "[\0x0a]" << newline(); skip(); >>
#token GKEY_DIFVERSION "[Dd][Ii][Ff][Vv][Ee][Rr][Ss][Ii][Oo][Nn]"
#token GKEY_BILVERSION "[Bb][Ii][Ll][Vv][Ee][Rr][Ss][Ii][Oo][Nn]"
#token GKEY_MIFVERSION "[Mm][Ii][Ff][Vv][Ee][Rr][Ss][Ii][Oo][Nn]"
#token GKEY_R "[Rr]"
#token GKEY_T "[Tt]"
#token GKEY_X "[Xx]"
#token GKEY_P "[Pp]"
#token GKEY_B "[Bb]"
#token GKEY_C "[Cc]"
#token GKEY_BB "[Bb][Bb]"
#token GKEY_BP "[Bb][Pp]"
#token GKEY_BG "[Bb][Gg]"
#token GKEY_ISC "[Ii][Ss][Cc][0-9]+"
#token GKEY_RXM "[Rr][Xx][Mm][0-9]+"
#token GKEY_BYPASS "[Bb][Yy][Pp][Aa][Ss][Ss]"
#token GKEY_HIGHZ "[Hh][Ii][Gg][Hh][Zz]"
#token GKEY_INSTANCE "[Ii][Nn][Ss][Tt][Aa][Nn][Cc][Ee]"
#token GKEY_CELL "[Cc][Ee][Ll][Ll]"
#token GKEY_R_PACK "[Rr]_[Pp][Aa][Cc][Kk]"
#token GKEY_END_R_PACK "[Ee][Nn][Dd]_[Rr]_[Pp][Aa][Cc][Kk]"
#token GKEY_SEMICOLON ";"
#token GKEY_COLON ":"
#token GKEY_MODEL "[Mm][Oo][Dd][Ee][Ll]"
#token GKEY_END_MODEL "[Ee][Nn][Dd]_[Mm][Oo][Dd][Ee][Ll]"
#token GKEY_MODEL_GROUP "[Mm][Oo][Dd][Ee][Ll]_[Gg][Rr][Oo][Uu][Pp]"
#token GKEY_END_MODEL_GROUP "[Ee][Nn][Dd]_[Mm][Oo][Dd][Ee][Ll]_[Gg][Rr][Oo][Uu][Pp]"

/* Comment mode: the whole comment, line feed included, is skipped. */
#lexclass COMMENT_MODE
#token COMMENT "[\0x0a]" << newline(); mode(START); skip(); >>
#token "~[\0x0a]" << skip(); >>
#token END_OF_FILE "@"

#lexclass START
#token "\!" << mode(COMMENT_MODE); skip(); >>
#token ISCNTRL "[\0x00-\0x08\0x0b\0x0e-\0x1f\0x7f]" << delvik::controlCharacter(*this); >>
#token QUOTED_STRING "\"~[\"\0x00-\0x1f\0x7f]*\""
#token UNQUOTED_STRING "~[\0x00-\0x1f\0x7f\ ;\!]+"
#token INSTRUCTION
#token STRING_ALL

/* Any word that can be a name: a string or a keyword other than the version keywords, the end
   keywords, ";" and ":". */
#tokclass ANY_STRING {
    GKEY_R GKEY_T GKEY_X GKEY_P GKEY_B GKEY_C GKEY_BB GKEY_BP GKEY_BG GKEY_ISC GKEY_RXM
    GKEY_BYPASS GKEY_HIGHZ GKEY_INSTANCE GKEY_CELL GKEY_R_PACK GKEY_MODEL GKEY_MODEL_GROUP
    QUOTED_STRING UNQUOTED_STRING
}

#tokclass PLAIN_STRING { QUOTED_STRING UNQUOTED_STRING }

class difbilParser {
<<
public:
    QString filePrefix;
    QStringList grammarMessages;
    QVDifParser *difTarget = nullptr;
    QVBilParser *bilTarget = nullptr;
    QVMifParser *mifTarget = nullptr;

    void syn(_ANTLRTokenPtr token, ANTLRChar *, SetWordType *, ANTLRTokenType, int) override
    {
        ++syntaxErrCount;
        if (!token)
            token = LT(1);
        grammarMessages.append(delvik::syntaxErrorMessage(filePrefix, token->getLine(), delvik::tokenText(token)));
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

    // The item body of a component line or entry: kind 1 "CELL", 2 "INSTANCE".
    struct ItemBody
    {
        int kind = 0;
        QString firstName;
        QString name;
    };

    enum PinShape { PinJoined, PinSplit, PinSpaced };

    // Whether the entry rule read a version line: then item bodies and resistor packs expect a
    // first name before the name.
    bool versionLine = false;
    PinShape pinShape = PinJoined;
    delvik::TextShare sharedTexts;
    QChar pinSeparator;
    int pinKind = 0;

    void startEntry(const QString &prefix, QVDifParser *dif, QVBilParser *bil, QVMifParser *mif)
    {
        filePrefix = prefix;
        difTarget = dif;
        bilTarget = bil;
        mifTarget = mif;
        versionLine = false;
    }

    // The number after the three letters of an ISC or RXM token; 0 when it does not fit a signed
    // 32-bit integer.
    static int programIndex(const char *text)
    {
        qint64 value = 0;
        for (const char *p = text + 3; *p; ++p) {
            value = value * 10 + (*p - '0');
            if (value > 0x7fffffff)
                return 0;
        }
        return int(value);
    }

    void appendItem(int type, ItemBody &body)
    {
        qvDifItemList *list = difTarget ? &difTarget->items : bilTarget ? &bilTarget->items : nullptr;
        qvDifItem *item = list ? list->make() : nullptr;
        if (!item)
            return; // memory exhaustion leaves the item out
        item->m_type = type;
        item->m_kind = body.kind;
        item->m_firstName = std::move(body.firstName);
        item->m_name = std::move(body.name);
        list->append(item);
    }

    // A record of a BIL list with the item body, not yet in the list; null when memory is
    // exhausted.
    template <class List>
    static auto *newEntry(List &list, ItemBody body)
    {
        auto *record = list.make();
        if (record) {
            record->m_kind = body.kind;
            record->m_firstName = std::move(body.firstName);
            record->m_name = std::move(body.name);
        }
        return record;
    }

    // A resistor pack or a model, in the reader's list from the moment its keyword was read.
    qvDifPackage *newPackage(const QString &group)
    {
        qvDifPackageList *list = difTarget ? &difTarget->packages : mifTarget ? &mifTarget->items : nullptr;
        if (!list)
            throw QVDelvikFailure();
        qvDifPackage *package = list->appendPackage();
        if (!package)
            throw std::bad_alloc();
        package->m_group = group;
        return package;
    }

    // A pin text as one string with the earlier equal ones (pins recur in every pack and model).
    QString shared(const QString &text) { return text.isEmpty() ? text : sharedTexts.fromView(text); }

    void addPinPair(qvDifPackage *package, QString first, QString second)
    {
        qvDifPackageList &list = difTarget ? difTarget->packages : mifTarget->items;
        qvDifPinPair *pair = list.appendPinPair(package);
        if (!pair)
            return; // memory exhaustion leaves the pair out
        pair->m_firstPin = std::move(first);
        pair->m_secondPin = std::move(second);
        pair->m_kind = pinKind;
    }

    // Decides the shape and the separator of a block's pin pairs from the next three tokens
    // (peeked, not consumed). A first pin pair that fits no shape ends the whole parse with a
    // syntax-error message naming the token.
    void decidePinShape(const char *separators);
>>

difFile[QVDifParser *object]
    : << startEntry(QObject::tr("DIF File"), object, nullptr, nullptr); QString version; bool ok = false; >>
      { GKEY_DIFVERSION
        anyString[version] > [ok]
        << if (ok) {
               object->version = version;
               versionLine = true;
           } >>
      }
      ( difItem | rPack )*
      END_OF_FILE
    ;

bilFile[QVBilParser *object]
    : << startEntry(QObject::tr("BIL File"), nullptr, object, nullptr); QString version; bool ok = false; >>
      { GKEY_BILVERSION
        anyString[version] > [ok]
        << if (ok) {
               object->version = version;
               versionLine = true;
           } >>
      }
      ( difItem | bilBoth | bilBypass | bilProgram )*
      END_OF_FILE
    ;

mifFile[QVMifParser *object]
    : << startEntry(QObject::tr("Live Models"), nullptr, nullptr, object); >>
      ( modelGroup )*
      END_OF_FILE
    ;

anyString[QString &text] > [bool ok]
    : << $ok = false; >>
      t:ANY_STRING << text = delvik::unquote(QString::fromLatin1(t->getText())); $ok = true; >>
    ;

plainString[QString &text] > [bool ok]
    : << $ok = false; >>
      t:PLAIN_STRING << text = delvik::unquote(QString::fromLatin1(t->getText())); $ok = true; >>
    ;

/* CELL or INSTANCE, then (with a version line) a first name, then a name. The body is nothing
   when the keyword or the string after it is missing; a missing name after the first name leaves
   the name empty. */
itemBody[ItemBody &body] > [bool ok]
    : << $ok = false; int kind = 0; QString first; bool firstOk = false; >>
      ( GKEY_CELL << kind = 1; >> | GKEY_INSTANCE << kind = 2; >> )
      anyString[first] > [firstOk]
      << if (firstOk) {
             body.kind = kind;
             if (versionLine) {
                 body.firstName = std::move(first);
                 QString name;
                 if (anyString(name))
                     body.name = std::move(name);
             } else {
                 body.name = std::move(first);
             }
             $ok = true;
         } >>
    ;

/* A component line: an optional type keyword, the body and ";". Built once its ";" was read. */
difItem
    : << int type = 0; ItemBody body; bool ok = false; >>
      { GKEY_P << type = 1; >>
      | GKEY_R << type = 2; >>
      | GKEY_T << type = 3; >>
      | GKEY_X << type = 4; >>
      | GKEY_B << type = 5; >>
      | GKEY_C << type = 6; >>
      }
      itemBody[body] > [ok]
      GKEY_SEMICOLON
      << if (ok) appendItem(type, body); >>
    ;

/* A resistor pack, in the list also when END_R_PACK is missing. (An action right after a token
   runs before the token is consumed, so the names are read in a rule of their own.) */
rPack
    : << qvDifPackage *package = nullptr; >>
      GKEY_R_PACK << package = newPackage(QString()); >>
      packNames[package]
      pinPairs[package, "-"]
      GKEY_END_R_PACK
    ;

/* With a version line a first name, then a name; a missing one stays empty. */
packNames[qvDifPackage *package]
    : << if (versionLine) {
             QString first;
             if (anyString(first))
                 package->m_firstName = std::move(first);
         }
         QString name;
         bool ok = false; >>
      anyString[name] > [ok]
      << if (ok) package->m_name = std::move(name); >>
    ;

/* One or more pin pairs, all of the shape decided before the first. */
pinPairs[qvDifPackage *package, const char *separators]
    : << decidePinShape(separators); >>
      ( <<pinShape == PinJoined>>? ( pinJoined[package] )+
      | <<pinShape == PinSplit>>? ( pinSplit[package] )+
      | <<pinShape == PinSpaced>>? ( pinSpaced[package] )+
      )
    ;

/* One text: the first pin before the first separator, the second between the first and the
   second separator. */
pinJoined[qvDifPackage *package]
    : << QString text; bool ok = false; >>
      anyString[text] > [ok]
      << if (ok) {
             // The text before the first separator and the text between it and the next; an empty
             // or missing part is a null string.
             const QStringView whole(text);
             qsizetype cut = 0;
             while (cut < whole.size() && whole[cut] != pinSeparator)
                 ++cut;
             QStringView second;
             if (cut < whole.size()) {
                 qsizetype end = cut + 1;
                 while (end < whole.size() && whole[end] != pinSeparator)
                     ++end;
                 second = whole.sliced(cut + 1, end - cut - 1);
             }
             addPinPair(package, sharedTexts.fromView(whole.first(cut)), sharedTexts.fromView(second));
         } >>
    ;

/* Two texts, each without its separators. */
pinSplit[qvDifPackage *package]
    : << QString first, second; bool ok1 = false, ok2 = false; >>
      anyString[first] > [ok1]
      anyString[second] > [ok2]
      << if (ok1 && ok2) addPinPair(package, shared(first.remove(pinSeparator)), shared(second.remove(pinSeparator))); >>
    ;

/* Three texts: the first and the third are the pins, the middle one is dropped. */
pinSpaced[qvDifPackage *package]
    : << QString first, middle, second; bool ok1 = false, ok2 = false, ok3 = false; >>
      anyString[first] > [ok1]
      anyString[middle] > [ok2]
      anyString[second] > [ok3]
      << if (ok1 && ok2 && ok3) addPinPair(package, shared(first), shared(second)); >>
    ;

/* BB: body and ";"; nothing without a body. */
bilBoth
    : << ItemBody body; bool ok = false; >>
      GKEY_BB
      itemBody[body] > [ok]
      GKEY_SEMICOLON
      << if (ok) {
             if (auto entry = newEntry(bilTarget->boths, std::move(body)))
                 bilTarget->boths.append(entry);
         } >>
    ;

/* BP: body, then BYPASS (mode 2), HIGHZ (mode 1) or an instruction (mode 3), and ";". */
bilBypass
    : << ItemBody body; bool ok = false; int mode = 0; QString instruction; >>
      GKEY_BP
      itemBody[body] > [ok]
      ( GKEY_BYPASS << mode = 2; >>
      | GKEY_HIGHZ << mode = 1; >>
      | plainString[instruction] << mode = 3; >>
      )
      GKEY_SEMICOLON
      << if (ok) {
             if (auto entry = newEntry(bilTarget->bypasses, std::move(body))) {
                 entry->m_mode = mode;
                 entry->m_instruction = std::move(instruction);
                 bilTarget->bypasses.append(entry);
             }
         } >>
    ;

/* BG: body, an ISC or RXM program token, an optional parameter with an optional sub-parameter
   after ":", and ";". Built also without a body (kind 0, empty names). */
bilProgram
    : << ItemBody body; bool ok = false; int type = 0; int index = 0; QString parameter, subParameter; >>
      GKEY_BG
      itemBody[body] > [ok]
      ( isc:GKEY_ISC << type = 1; index = programIndex(isc->getText()); >>
      | rxm:GKEY_RXM << type = 2; index = programIndex(rxm->getText()); >>
      )
      { anyString[parameter]
        { GKEY_COLON anyString[subParameter] }
      }
      GKEY_SEMICOLON
      << if (auto entry = newEntry(bilTarget->programs, ok ? std::move(body) : ItemBody())) {
             entry->m_programType = type;
             entry->m_programIndex = index;
             entry->m_parameter = std::move(parameter);
             entry->m_subParameter = std::move(subParameter);
             bilTarget->programs.append(entry);
         } >>
    ;

/* MODEL_GROUP: a group name, its models, END_MODEL_GROUP. */
modelGroup
    : << QString group; >>
      GKEY_MODEL_GROUP
      anyString[group]
      ( mifModel[group] )*
      GKEY_END_MODEL_GROUP
    ;

/* MODEL: a model name, its pin pairs, END_MODEL; in the list also when END_MODEL is missing. */
mifModel[const QString &group]
    : << qvDifPackage *model = nullptr; QString name; >>
      GKEY_MODEL
      << model = newPackage(group); >>
      anyString[name]
      << model->m_name = std::move(name); >>
      pinPairs[model, "-=>~"]
      GKEY_END_MODEL
    ;
}
