// ADP adapter files: model, reader and writer.
#include "adpfile.h"
#include "adpfilesupport.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <unordered_set>

namespace {

// Reads, holds and writes ADP adapter files. AdpFile_Read and AdpFile_ReadOrKeep run an AdpReader
// that takes one token at a time and appends IC lists and pin entries to the tails of the model's
// linked lists; on failure the first empties the model and the second cuts it back to what it held
// before. The version text sets flags in the model that decide, while reading goes on, which
// columns are expected and how names are read, so ADPVERSION has to precede the data it governs.
// AdpFile_WriteWith goes over the model twice, first to measure the columns and then to print
// them.
enum Keyword : int32_t {
    KwTestAdapter = 100,
    KwEndTestAdapter = 101,
    KwIcList = 102,
    KwEndIcList = 103,
    KwPinList = 104,
    KwEndPinList = 105,
    KwPar = 106,
    KwTap = 107,
    KwUsePinNrs = 108,
    KwUsePinNames = 109,
    KwPutInBypass = 110,
    KwPutInExtest = 111,
    KwAdpVersion = 112,
    KwUseBoardTypes = 113
};

// Pairs each keyword's spelling with its code for the token reader. The writer prints the same
// spellings as literals of its own, so a changed spelling has to be changed there too, or written
// files can't be read back.
const struct
{
    const char *name;
    int32_t code;
} kKeywords[] = {
    {"TEST_ADAPTER", KwTestAdapter},   {"END_TEST_ADAPTER", KwEndTestAdapter}, {"IC_LIST", KwIcList},
    {"END_IC_LIST", KwEndIcList},      {"PINLIST", KwPinList},                 {"END_PINLIST", KwEndPinList},
    {"PAR", KwPar},                    {"TAP", KwTap},                         {"USE_PIN_NRS", KwUsePinNrs},
    {"USE_PIN_NAMES", KwUsePinNames},  {"PUT_IN_BYPASS", KwPutInBypass},       {"PUT_IN_EXTEST", KwPutInExtest},
    {"ADPVERSION", KwAdpVersion},      {"USE_BOARD_TYPES", KwUseBoardTypes},
};

// Looks the text up at call time in the "AdpFile" context, with the comment as Qt's
// disambiguation. Without an installed translation the source text comes back, so the %1 and %2
// places are still there for arg().
QString tr(const char *text, const char *comment = nullptr)
{
    return QCoreApplication::translate("AdpFile", text, comment);
}

// A device's key: its name, or its name and board.
std::string deviceKey(const char *name, const char *board)
{
    std::string key(name ? name : "");
    if (board) {
        // The NUL can't occur inside either C string, so it keeps the parts apart: name "AB" with
        // board "C" and name "A" with board "BC" give different keys, where plain joining would
        // give "ABC" for both.
        key.push_back('\0');
        key.append(board);
    }
    return key;
}

QString deviceLabel(const char *name, const char *board)
{
    // "%s(%s)"
    return board ? QString::fromLatin1(name) + QLatin1Char('(') + QString::fromLatin1(board) + QLatin1Char(')')
                 : QString::fromLatin1(name);
}

// Recursive-descent reader for one file, used for a single run(). The methods share the current
// token (m_token, m_code): a method leaves it at the token it stopped on, and the next step goes
// on from there. Data goes straight into the model, so undoing a failed read is left to readAdp.
class AdpReader
{
public:
    AdpReader(MessageSink *sink, AdpModel *model) : m_sink(sink), m_model(model) {}
    // Releases in reverse order of making. m_pending is non-null here just when a read stopped
    // inside an IC_LIST, before the list was linked into the model.
    ~AdpReader()
    {
        AdpIcList_Free(m_sink, m_pending);
        TokenReader_Destroy(m_sink, m_reader);
        KeywordList_Free(m_sink, &m_keywords);
    }

    bool run(const char *fileName);

private:
    // Fetches the next token into m_token and its code into m_code. quotedNames is looked at on
    // each call, so an ADPVERSION that turns quoting on takes effect with the very next token.
    // With onLine the search stays on the current line and can give TokenCode_EndOfLine, which
    // pinList uses to detect short rows.
    int32_t next(bool onLine)
    {
        if (m_model->quotedNames)
            m_code = onLine ? TokenReader_NextQuotedOnLine(m_sink, m_reader, m_token, sizeof m_token)
                            : TokenReader_NextQuoted(m_sink, m_reader, m_token, sizeof m_token);
        else
            m_code = onLine ? TokenReader_NextWordOnLine(m_sink, m_reader, m_token, sizeof m_token)
                            : TokenReader_NextWord(m_sink, m_reader, m_token, sizeof m_token);
        return m_code;
    }

    bool fail(const char *text, const QString &argument = QString(), int32_t lineOffset = 0)
    {
        const QString line = QString::number(TokenReader_LineNumber(m_reader) + lineOffset);
        // The two-argument arg() replaces both places in one pass, so a token that itself contains
        // "%1" is shown as it stands instead of being filled in.
        const QString message = argument.isNull() ? tr(text, "%1: line number").arg(line)
                                                  : tr(text, "%1: line number, %2: the word read").arg(line, argument);
        ReaderBase_Error(m_sink, message);
        return false;
    }
    bool failEndOfFile() { return fail("ADP file: (line %1) Unexpected End-Of-File", QString(), -1); }
    QString token() const { return QString::fromLatin1(m_token); }

    // The token check of every name column; forbidden is compared case-sensitively.
    bool checkName(const char *forbidden)
    {
        if (m_code == TokenCode_EndOfLine)
            return fail("ADP file: (line %1) Unexpected End-Of-Line", QString(), -1);
        if (m_code == TokenCode_EndOfInput)
            return failEndOfFile();
        // A lone ";" is no name. The test of m_token[0] is needed because strchr also finds the
        // terminating NUL, which would make an empty token match here rather than at the "Name
        // expected" check.
        if (m_token[0] && !m_token[1] && std::strchr(";", m_token[0]))
            return fail("ADP file: (line %1) '%2' ? name expected", token());
        if (forbidden && std::strcmp(m_token, forbidden) == 0)
            return fail("ADP file: (line %1) Unexpected '%2' encountered", token());
        if (!m_token[0])
            return fail("ADP file: (line %1) Name expected");
        return true;
    }

    // Checks the current token and keeps a copy of it in text.
    bool takeName(const char *forbidden, AdpText &text)
    {
        if (!checkName(forbidden))
            return false;
        // The copy is needed because the next call of next() overwrites m_token. A failed copy
        // returns false with no message from this class.
        text.reset(ReaderBase_StrDup(m_sink, m_token));
        return text.get() != nullptr;
    }

    bool body();
    bool version();
    bool icList();
    bool pinList();
    void indexDevice(const AdpDevice *device, int32_t kind);

    MessageSink *m_sink;
    // Belongs to the caller. Its flags steer the reading and may change during it, through
    // version().
    AdpModel *m_model;
    TokenReader *m_reader = nullptr;
    KeywordList *m_keywords = nullptr;
    // The IC list being read, owned by the reader until icList() links it into the model and sets
    // this to null.
    AdpIcList *m_pending = nullptr;
    char m_token[1024];
    // Code of the current token: a Keyword value, one of the end codes, or the code of an ordinary
    // word. The tests for a misplaced keyword rely on ordinary words having negative codes.
    int32_t m_code = 0;
    std::unordered_set<std::string> m_names;     // every IC-list device name
    std::unordered_set<std::string> m_boardKeys; // name and board of devices with a board
    // Device types seen in TAP and in PAR lists. A type may occur in one of the two sets, not in
    // both; icList() enforces this.
    std::unordered_set<std::string> m_tapTypes;
    std::unordered_set<std::string> m_parTypes;
};

// Records a device for the duplicate, type and pin-list checks. Device U1 on board A enters both
// the plain name "U1" and the name-and-board key; without a board it enters the name alone. Called
// for devices already in the model as well as for new ones.
void AdpReader::indexDevice(const AdpDevice *device, int32_t kind)
{
    m_names.insert(device->name ? device->name : "");
    if (device->board)
        m_boardKeys.insert(deviceKey(device->name, device->board));
    (kind == AdpList_Par ? m_parTypes : m_tapTypes).insert(device->type ? device->type : "");
}

// Top level of the grammar: one TEST_ADAPTER body, with ADPVERSION allowed before and after it.
// Input that ends before any TEST_ADAPTER counts as success and adds nothing. Returns false at the
// first error, with whatever was read so far still in the model.
bool AdpReader::run(const char *fileName)
{
    if (!fileName) {
        ReaderBase_Error(m_sink, tr("Unspecified ADP file name"));
        return false;
    }
    for (const auto &keyword : kKeywords) {
        if (!KeywordList_Add(m_sink, &m_keywords, keyword.name, keyword.code))
            return false;
    }
    m_reader = TokenReader_Create(m_sink, fileName, nullptr, TokenMode_Text, m_keywords, ";");
    if (!m_reader) {
        ReaderBase_Error(m_sink, tr("Unable to open ADP file '%1'", "%1: file name").arg(QString::fromLocal8Bit(fileName)));
        return false;
    }
    ReaderBase_Info(m_sink, tr("Reading Adapter File: '%1'", "%1: file name")
                                .arg(QString::fromLocal8Bit(TokenReader_FileName(m_reader))));
    // "!" starts a comment, which is what lets the reader pass over the title, the column headings
    // and the entry comments that AdpFile_WriteWith prints.
    if (!TokenReader_SetComment(m_sink, m_reader, "!", nullptr, 0))
        return false;
    TokenReader_Reset(m_reader);

    // The model may hold devices from earlier files. Indexing them first makes the checks work
    // across files: a device read from one file can't be declared again in the next, and a pin
    // list may refer to it.
    for (const AdpIcList *list = m_model->icLists; list; list = list->next) {
        for (const AdpDevice *device = list->devices; device; device = device->next)
            indexDevice(device, list->kind);
    }

    bool bodySeen = false;
    for (;;) {
        next(false);
        if (m_code == TokenCode_EndOfInput)
            return true;
        // A second TEST_ADAPTER fails this test because of bodySeen and ends in the "End-Of-File
        // expected" error below.
        if (m_code == KwTestAdapter && !bodySeen) {
            if (!body())
                return false;
            bodySeen = true;
        } else if (m_code == KwAdpVersion) {
            if (!version())
                return false;
        } else if (bodySeen) {
            return fail("ADP file: (line %1) Incorrect use of '%2'; End-Of-File expected", token());
        } else {
            return fail("ADP file: (line %1) Incorrect use of '%2'; 'TEST_ADAPTER' expected", token());
        }
    }
}

// Reads the word after ADPVERSION and, through AdpModel_SetVersion, switches the columns and
// quoting for the tokens that follow. The first version stays: when the model already has one, the
// new word is read and dropped and the layout does not change.
bool AdpReader::version()
{
    next(false);
    if (m_code == TokenCode_EndOfInput || m_code == TokenCode_EndOfLine)
        return true; // nothing to keep; the caller meets the end next
    if (!m_model->version)
        return AdpModel_SetVersion(m_sink, m_model, m_token);
    return true;
}

// Reads from after TEST_ADAPTER up to END_TEST_ADAPTER. The order of sections matters: the
// pin-numbering and board-type keywords are accepted once the version's flags permit them, and IC
// lists must come before the first pin list. Several lists of each kind are allowed.
bool AdpReader::body()
{
    bool pinListSeen = false;
    for (;;) {
        next(false);
        switch (m_code) {
        case KwEndTestAdapter:
            return true;
        case KwIcList:
            // pinList() checks adapter devices against the devices indexed so far, so a list given
            // later would come too late for that check.
            if (pinListSeen)
                return fail("ADP file: (line %1) IC_LIST's must be given prior to PINLIST");
            if (!icList())
                return false;
            break;
        case KwPinList:
            if (!pinList())
                return false;
            pinListSeen = true;
            break;
        case KwUsePinNrs:
            if (!m_model->pinNumberingKeywords)
                return fail("ADP file: (line %1) USE_PIN_NRS keyword is not supported in this syntax version");
            // The two file-wide pin-numbering keywords exclude each other, while repeating the
            // same one does no harm. The flags live in the model, so a setting from an earlier
            // file also counts.
            if (m_model->usePinNames)
                return fail("ADP file: (line %1) USE_PIN_NAMES keyword is already set");
            m_model->usePinNrs = 1;
            break;
        case KwUsePinNames:
            if (!m_model->pinNumberingKeywords)
                return fail("ADP file: (line %1) USE_PIN_NAMES keyword is not supported in this syntax version");
            if (m_model->usePinNrs)
                return fail("ADP file: (line %1) USE_PIN_NRS keyword is already set");
            m_model->usePinNames = 1;
            break;
        case KwUseBoardTypes:
            // Board types make sense with at least one board column, so versions without such a
            // column refuse the keyword.
            if (!m_model->uutBoardColumn && !m_model->adpBoardColumn)
                return fail("ADP file: (line %1) USE_BOARD_TYPES keyword is not supported in this syntax version");
            m_model->useBoardTypes = 1;
            break;
        case KwAdpVersion:
            if (!version())
                return false;
            break;
        case TokenCode_EndOfInput:
            return failEndOfFile();
        default:
            return fail("ADP file: (line %1) Incorrect use of '%2'; 'IC_LIST', 'PINLIST' or 'END_TEST_ADAPTER' expected",
                        token());
        }
    }
}

// Reads one IC_LIST: its kind, then devices of the form [board] name type [mode settings]. The
// list is built in m_pending and linked to the model once END_IC_LIST is met, so a failure halfway
// leaves no partial list in the model. Devices are indexed at once, though, so duplicates within
// the same list are found.
bool AdpReader::icList()
{
    next(false);
    int32_t kind = 0;
    if (m_code == KwPar)
        kind = AdpList_Par;
    else if (m_code == KwTap)
        kind = AdpList_Tap;
    else
        return fail("ADP file: (line %1) Incorrect use of '%2'; 'PAR' or 'TAP' expected", token());
    m_pending = static_cast<AdpIcList *>(ReaderBase_Alloc(m_sink, sizeof(AdpIcList)));
    if (!m_pending)
        return false;
    m_pending->kind = kind;

    next(false);
    // At the top of each pass the current token is one that has not been handled yet: the first
    // after PAR or TAP, or the one that ended the previous device's mode settings.
    for (;;) {
        if (m_code == KwEndIcList)
            break;
        if (m_code == TokenCode_EndOfInput)
            return failEndOfFile();
        // PAR and TAP are keywords but are let through, so a device, board or type may bear these
        // names.
        if (m_code >= 0 && m_code != KwPar && m_code != KwTap)
            return fail("ADP file: (line %1) Incorrect use of keyword '%2'; device specification or 'END_IC_LIST' expected",
                        token());
        AdpText board, name, type;
        if (m_model->adpBoardColumn) {
            if (!takeName("END_IC_LIST", board))
                return false;
            next(false);
        }
        if (!takeName("END_IC_LIST", name))
            return false;
        // With a board the pair must be new, so U1 may exist on board A and on board B. Without
        // one the name alone must be new, whatever board an earlier U1 was on.
        const bool known = board ? m_boardKeys.count(deviceKey(name.get(), board.get())) != 0
                                 : m_names.count(name.get()) != 0;
        if (known)
            return fail("ADP file: (line %1) Device '%2' is already specified before", deviceLabel(name.get(), board.get()));

        next(false);
        if (m_code == KwEndIcList)
            return fail("ADP file: (line %1) Incorrect use of keyword '%2'; device type specification expected", token());
        if (m_code >= 0 && m_code != KwPar && m_code != KwTap)
            return fail("ADP file: (line %1) Incorrect use of keyword '%2'; device type specification or 'END_IC_LIST' expected",
                        token());
        if (!takeName(nullptr, type))
            return false;
        // A device type is either boundary-scan (TAP) or not (PAR) throughout the model, including
        // lists from files read before.
        if (kind == AdpList_Par && m_tapTypes.count(type.get()))
            return fail("ADP file: (line %1) Device Type '%2' is already specified as BScan device", token());
        if (kind == AdpList_Tap && m_parTypes.count(type.get()))
            return fail("ADP file: (line %1) Device Type '%2' is already specified as non-BScan device", token());

        int32_t usePinNrs = 0, usePinNames = 0, mode = 0;
        // Takes settings in any order until a token that is none of them, which stays current for
        // the outer loop. USE_PIN_NRS and USE_PIN_NAMES exclude each other. PUT_IN_BYPASS and
        // PUT_IN_EXTEST share one value, so a second of either is refused, even the same one
        // twice.
        for (;;) {
            next(false);
            if (m_code == KwUsePinNrs) {
                if (usePinNames)
                    return fail("ADP file: (line %1) Incorrect combination of mode settings");
                usePinNrs = 1;
            } else if (m_code == KwUsePinNames) {
                if (usePinNrs)
                    return fail("ADP file: (line %1) Incorrect combination of mode settings");
                usePinNames = 1;
            } else if (m_code == KwPutInBypass || m_code == KwPutInExtest) {
                if (mode)
                    return fail("ADP file: (line %1) Incorrect combination of mode settings");
                mode = m_code == KwPutInBypass ? 1 : 2;
            } else {
                break;
            }
        }
        AdpDevice *device = AdpIcList_AppendDevice(m_sink, m_pending, board.get(), name.get(), type.get(), usePinNrs,
                                                   usePinNames, mode);
        if (!device)
            return false;
        indexDevice(device, kind);
    }

    // Links the finished list at the tail, which keeps file order and lets truncateModel undo a
    // read by its old tail. A list without devices is freed and leaves no trace in the model.
    if (m_pending->devices) {
        m_pending->previous = m_model->icListsTail;
        if (m_model->icListsTail)
            m_model->icListsTail->next = m_pending;
        else
            m_model->icLists = m_pending;
        m_model->icListsTail = m_pending;
    } else {
        AdpIcList_Free(m_sink, m_pending);
    }
    // Ownership has passed to the model or the list is gone; without this the destructor would
    // free it a second time.
    m_pending = nullptr;
    return true;
}

// Reads rows of the form [UUT board] UUT device, UUT pin, [adapter board] adapter device, adapter
// pin, where the version's flags decide on the two boards. Entries are linked to the model one by
// one, so those before an error are there until readAdp removes them.
bool AdpReader::pinList()
{
    next(false);
    for (;;) {
        if (m_code == KwEndPinList)
            return true;
        if (m_code == TokenCode_EndOfInput)
            return failEndOfFile();
        if (m_code >= 0 && m_code != KwPar && m_code != KwTap)
            return fail("ADP file: (line %1) Incorrect use of keyword '%2'; pin specification or 'END_PINLIST' expected",
                        token());
        AdpText texts[6];
        // The order of texts is the order AdpPin_New expects: UUT board, device and pin, then
        // adapter board, device and pin.
        AdpText &uutBoard = texts[0], &uutDevice = texts[1], &uutPin = texts[2], &adpBoard = texts[3],
                &adpDevice = texts[4], &adpPin = texts[5];
        if (m_model->uutBoardColumn) {
            if (!takeName("END_PINLIST", uutBoard))
                return false;
            next(false);
        }
        if (!takeName("END_PINLIST", uutDevice))
            return false;
        // "-" stands for no UUT device and is kept as null. The writer prints null as "-", so the
        // row survives reading and writing.
        if (std::strcmp(uutDevice.get(), "-") == 0)
            uutDevice.reset();

        // Asking for a token on the same line tells a short row from a full one. A plain
        // next(false) would take the first word of the next row as this row's pin.
        if (next(true) == TokenCode_EndOfLine) { // the line ends after the UUT device: nothing to add
            next(false);
            continue;
        }
        if (!takeName("END_PINLIST", uutPin))
            return false;
        if (next(true) == TokenCode_EndOfLine) { // and after the UUT pin number
            next(false);
            continue;
        }
        if (m_model->adpBoardColumn) {
            if (!takeName("END_PINLIST", adpBoard))
                return false;
            next(false);
        }
        if (!takeName("END_PINLIST", adpDevice))
            return false;
        // For versions that set anyDeviceInPinList the lookup is skipped; otherwise the adapter
        // device must have been declared, in this file or in one read into the model earlier.
        if (!m_model->anyDeviceInPinList) {
            const bool known = adpBoard ? m_boardKeys.count(deviceKey(adpDevice.get(), adpBoard.get())) != 0
                                        : m_names.count(adpDevice.get()) != 0;
            if (!known)
                return fail("ADP file: (line %1) Device '%2' is not specified in IC_LIST",
                            deviceLabel(adpDevice.get(), adpBoard.get()));
        }
        // The adapter pin has to stand on the device's line. If the line ends here, takeName
        // reports it as an error, unlike the two tolerated short rows above.
        next(true);
        if (!takeName("END_PINLIST", adpPin))
            return false;

        const char *values[6];
        for (int i = 0; i < 6; ++i)
            values[i] = texts[i].get();
        // The comment is null, as comments are skipped by the token reader; entries read from a
        // file thus have none.
        AdpPin *pin = AdpPin_New(m_sink, values, nullptr);
        if (!pin)
            return false;
        pin->previous = m_model->pinEntriesTail;
        if (m_model->pinEntriesTail)
            m_model->pinEntriesTail->next = pin;
        else
            m_model->pinEntries = pin;
        m_model->pinEntriesTail = pin;
        next(false);
    }
}

// Frees the lists and entries that follow the given tails (null: all).
void truncateModel(MessageSink *sink, AdpModel *model, AdpIcList *listTail, AdpPin *pinTail)
{
    AdpIcList *list = listTail ? listTail->next : model->icLists;
    while (list) {
        AdpIcList *following = list->next;
        AdpIcList_Free(sink, list);
        list = following;
    }
    if (listTail)
        listTail->next = nullptr;
    else
        model->icLists = nullptr;
    model->icListsTail = listTail;

    AdpPin *pin = pinTail ? pinTail->next : model->pinEntries;
    while (pin) {
        AdpPin *following = pin->next;
        AdpPin_Free(sink, pin);
        pin = following;
    }
    if (pinTail)
        pinTail->next = nullptr;
    else
        model->pinEntries = nullptr;
    model->pinEntriesTail = pinTail;
}

// Common part of both read functions. Returns Adp_NoModel for a null sink or model and Adp_Failed
// for any reading error, a null file name included.
int32_t readAdp(MessageSink *sink, AdpModel *model, const char *fileName, bool keepOnFailure)
{
    if (!sink || !model)
        return Adp_NoModel;
    AdpIcList *listTail = model->icListsTail;
    AdpPin *pinTail = model->pinEntriesTail;
    // A shallow copy taken before reading. It serves to restore the flags and to tell, by its
    // version pointer, whether this read stored a new version text.
    const AdpModel flags = *model;
    bool ok;
    {
        // The inner block ends the reader's life before any clean-up, so the file is released and
        // a half-read IC list freed by the time the model is cut back.
        AdpReader reader(sink, model);
        ok = reader.run(fileName);
    }
    if (ok)
        return Adp_Done;
    if (keepOnFailure) {
        truncateModel(sink, model, listTail, pinTail);
        // version() stores a text just when the model had none, so a differing pointer is this
        // read's own copy and can be freed; an equal one is the caller's text and has to stay.
        if (model->version != flags.version)
            ReaderBase_Free(sink, model->version);
        model->version = flags.version;
        model->useBoardTypes = flags.useBoardTypes;
        model->usePinNrs = flags.usePinNrs;
        model->usePinNames = flags.usePinNames;
        model->uutBoardColumn = flags.uutBoardColumn;
        model->adpBoardColumn = flags.adpBoardColumn;
        model->quotedNames = flags.quotedNames;
        model->anyDeviceInPinList = flags.anyDeviceInPinList;
        model->pinNumberingKeywords = flags.pinNumberingKeywords;
    } else {
        // The lists go completely, with content from before this read too, while the version text
        // and the flags stay as the read left them.
        AdpModel_Clear(sink, model);
    }
    return Adp_Failed;
}

// ---- Writer ----

struct ColumnWidths
{
    int uutBoard = 0, uutDevice = 0, uutPin = 0, board = 0, device = 0, adpPin = 0, type = 0;
};

int textLength(const char *text)
{
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

// Widens a used column to fit its heading but keeps 0 at 0, so an unused column is not brought
// into being: raised(2, 5) is 5, raised(0, 5) is 0.
int raised(int width, int minimum)
{
    return width > 0 ? std::max(width, minimum) : 0;
}

class AdpWriter
{
public:
    AdpWriter(OutputFile *output, bool quoted) : m_output(output), m_quoted(quoted) {}

    // One column: the text (or "-") in its width and two blanks, or the text alone as the last one.
    void column(const char *text, int width, bool last)
    {
        const char *shown = text ? text : "-";
        if (m_quoted) {
            if (last)
                OutputFile_Print(m_output, "\"%s\"", shown);
            else
                OutputFile_Print(m_output, "\"%s\"%*s  ", shown, std::max(0, width - textLength(shown)), "");
        } else {
            if (last)
                OutputFile_Print(m_output, "%s", shown);
            else
                OutputFile_Print(m_output, "%-*s  ", width, shown);
        }
    }

    void heading(const char *text, int width, bool last)
    {
        if (last)
            OutputFile_Print(m_output, "%s", text);
        else
            OutputFile_Print(m_output, "%-*s  ", width + (m_quoted ? 2 : 0), text);
    }

private:
    OutputFile *m_output;
    bool m_quoted;
};

} // namespace

AdpVersionFlags AdpVersion_Flags(const char *version)
{
    AdpVersionFlags flags;
    if (!version)
        return flags;
    // Parsing in the "C" locale keeps the dot as decimal sign. Under a locale with a decimal comma
    // strtod would stop at the dot, so "2.3" would read as 2 and select the flags of 2.0. The
    // locale object is made once and kept for later calls.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const double value = cLocale ? strtod_l(version, nullptr, cLocale) : std::strtod(version, nullptr);
    // Exact comparison works because the text and the literal round to the same double: "2.3" and
    // "2.30" both match v23, while "2.31" matches none.
    const bool v20 = value == 2.0, v21 = value == 2.1, v22 = value == 2.2, v23 = value == 2.3;
    flags.uutBoardColumn = v20 || v21 || v23;
    flags.adpBoardColumn = v20 || v22 || v23;
    flags.quotedNames = v20 || v21 || v22 || v23;
    flags.anyDeviceInPinList = flags.quotedNames;
    flags.pinNumberingKeywords = v23;
    return flags;
}

// Replaces the version text and resets the five flags to match it; a null version clears the text
// and gives the flags of a file without version. False when the copy fails, with the model
// unchanged.
bool AdpModel_SetVersion(MessageSink *sink, AdpModel *model, const char *version)
{
    char *copy = nullptr;
    // Copying before the old text is freed lets a failure leave the model intact, and also allows
    // the model's own version text as argument.
    if (version && !(copy = ReaderBase_StrDup(sink, version)))
        return false;
    ReaderBase_Free(sink, model->version);
    model->version = copy;
    const AdpVersionFlags flags = AdpVersion_Flags(copy);
    model->uutBoardColumn = flags.uutBoardColumn;
    model->adpBoardColumn = flags.adpBoardColumn;
    model->quotedNames = flags.quotedNames;
    model->anyDeviceInPinList = flags.anyDeviceInPinList;
    model->pinNumberingKeywords = flags.pinNumberingKeywords;
    return true;
}

// Gives an empty model. No field is set here, so the null lists and cleared flags rest on
// ReaderBase_Alloc returning zeroed memory, as do the other structures made in this file.
int32_t AdpModel_Create(MessageSink *sink, AdpModel **model)
{
    if (!sink || !model)
        return Adp_NoModel;
    *model = static_cast<AdpModel *>(ReaderBase_Alloc(sink, sizeof(AdpModel)));
    return *model ? Adp_Done : Adp_Failed;
}

// Frees the model with its contents and sets the caller's pointer to null, so a repeated call does
// nothing and returns Adp_Done. The version is freed separately because AdpModel_Clear keeps it.
int32_t AdpModel_Destroy(MessageSink *sink, AdpModel **model)
{
    if (!sink || !model)
        return Adp_NoModel;
    if (*model) {
        AdpModel_Clear(sink, *model);
        ReaderBase_Free(sink, (*model)->version);
        ReaderBase_Free(sink, *model);
        *model = nullptr;
    }
    return Adp_Done;
}

// Removes the IC lists and keeps the pin entries, even those whose adapter devices are gone
// afterwards.
void AdpModel_ClearLists(MessageSink *sink, AdpModel *model)
{
    if (!model)
        return;
    AdpPin *pins = model->pinEntries;
    AdpPin *pinsTail = model->pinEntriesTail;
    // truncateModel with null tails frees both chains. Taking the pins out of the model first
    // hides them from it, and they are put back below.
    model->pinEntries = model->pinEntriesTail = nullptr;
    truncateModel(sink, model, nullptr, nullptr);
    model->pinEntries = pins;
    model->pinEntriesTail = pinsTail;
}

void AdpModel_ClearPins(MessageSink *sink, AdpModel *model)
{
    if (!model)
        return;
    for (AdpPin *pin = model->pinEntries; pin;) {
        AdpPin *following = pin->next;
        AdpPin_Free(sink, pin);
        pin = following;
    }
    model->pinEntries = model->pinEntriesTail = nullptr;
}

// Frees the lists and pin entries; version text and flags remain, so a later read into this model
// keeps to the layout of that version.
void AdpModel_Clear(MessageSink *sink, AdpModel *model)
{
    if (model)
        truncateModel(sink, model, nullptr, nullptr);
}

// On failure the model is left without lists and pin entries, including those it had before the
// call.
int32_t AdpFile_Read(MessageSink *sink, AdpModel *model, const char *fileName)
{
    return readAdp(sink, model, fileName, false);
}

// On failure the model has its former lists, entries, version and flags again, which suits a model
// that collects several files.
int32_t AdpFile_ReadOrKeep(MessageSink *sink, AdpModel *model, const char *fileName)
{
    return readAdp(sink, model, fileName, true);
}

// Appends an empty list for the caller to fill with AdpIcList_AppendDevice. The model owns it;
// null means out of memory, with the model unchanged.
AdpIcList *AdpModel_AppendList(MessageSink *sink, AdpModel *model, int32_t kind)
{
    AdpIcList *list = static_cast<AdpIcList *>(ReaderBase_Alloc(sink, sizeof(AdpIcList)));
    if (!list)
        return nullptr;
    list->kind = kind;
    list->previous = model->icListsTail;
    if (model->icListsTail)
        model->icListsTail->next = list;
    else
        model->icLists = list;
    model->icListsTail = list;
    return list;
}

// Copies the texts and appends the device at the list's tail. A null board stays null, meaning no
// board, while a null name or type becomes an empty text. Duplicates are not checked here; the
// reader does that before calling.
AdpDevice *AdpIcList_AppendDevice(MessageSink *sink, AdpIcList *list, const char *board, const char *name,
                                  const char *type, int32_t usePinNrs, int32_t usePinNames, int32_t mode)
{
    AdpDevice *device = static_cast<AdpDevice *>(ReaderBase_Alloc(sink, sizeof(AdpDevice)));
    if (!device)
        return nullptr;
    if ((board && !(device->board = ReaderBase_StrDup(sink, board))) || !(device->name = ReaderBase_StrDup(sink, name ? name : ""))
        || !(device->type = ReaderBase_StrDup(sink, type ? type : ""))) {
        // The type is copied last, so on this path it is null and needs no freeing. The device is
        // not linked yet, so the list is unchanged.
        ReaderBase_Free(sink, device->board);
        ReaderBase_Free(sink, device->name);
        ReaderBase_Free(sink, device);
        return nullptr;
    }
    device->usePinNrs = usePinNrs;
    device->usePinNames = usePinNames;
    device->mode = mode;
    device->previous = list->devicesTail;
    if (list->devicesTail)
        list->devicesTail->next = device;
    else
        list->devices = device;
    list->devicesTail = device;
    return device;
}

// Frees the list with its devices but does not unlink it: callers have to mend the neighbours'
// pointers themselves, and read next before the call, as truncateModel does.
void AdpIcList_Free(MessageSink *sink, AdpIcList *list)
{
    if (!list)
        return;
    for (AdpDevice *device = list->devices; device;) {
        AdpDevice *following = device->next;
        ReaderBase_Free(sink, device->board);
        ReaderBase_Free(sink, device->name);
        ReaderBase_Free(sink, device->type);
        ReaderBase_Free(sink, device);
        device = following;
    }
    ReaderBase_Free(sink, list);
}

// Makes an unlinked entry with copies of the texts; the caller links it. Null texts stay null,
// which the writer shows as "-" or, when a column has no text at all, by leaving the column out.
AdpPin *AdpPin_New(MessageSink *sink, const char *const texts[6], const char *comment)
{
    AdpPin *pin = static_cast<AdpPin *>(ReaderBase_Alloc(sink, sizeof(AdpPin)));
    if (!pin)
        return nullptr;
    // Same order as texts, with the comment as seventh. A change of order here has to be matched
    // in pinList() and in the writer's arrays.
    char **fields[7] = {&pin->uutBoard, &pin->uutDevice, &pin->uutPinNr, &pin->adpBoard,
                        &pin->adpDevice, &pin->adpPinId, &pin->comment};
    for (int i = 0; i < 7; ++i) {
        const char *text = i < 6 ? texts[i] : comment;
        if (text && !(*fields[i] = ReaderBase_StrDup(sink, text))) {
            AdpPin_Free(sink, pin);
            return nullptr;
        }
    }
    return pin;
}

void AdpPin_Free(MessageSink *sink, AdpPin *pin)
{
    if (!pin)
        return;
    ReaderBase_Free(sink, pin->uutBoard);
    ReaderBase_Free(sink, pin->uutDevice);
    ReaderBase_Free(sink, pin->uutPinNr);
    ReaderBase_Free(sink, pin->adpBoard);
    ReaderBase_Free(sink, pin->adpDevice);
    ReaderBase_Free(sink, pin->adpPinId);
    ReaderBase_Free(sink, pin->comment);
    ReaderBase_Free(sink, pin);
}

// Tells whether pins of the given device are written as numbers (true) or names (false). Without a
// device the file-wide USE_PIN_NRS decides. Without a board the first device of that name counts,
// on whatever board; with one, both must match. An unknown device goes to AdpModel_PinRule as
// null.
bool AdpModel_UsesPinNumbers(MessageSink *, const AdpModel *model, const char *board, const char *device)
{
    if (!model)
        return false;
    if (!device || !*device)
        return model->usePinNrs != 0;
    const bool withBoard = board && *board;
    const AdpDevice *found = nullptr;
    int32_t foundKind = 0;
    for (const AdpIcList *list = model->icLists; list && !found; list = list->next) {
        for (const AdpDevice *candidate = list->devices; candidate; candidate = candidate->next) {
            const bool match = withBoard ? (ReaderBase_StrEqual(candidate->board, board)
                                            && ReaderBase_StrEqual(candidate->name, device))
                                         : ReaderBase_StrEqual(candidate->name, device);
            if (match) {
                found = candidate;
                foundKind = list->kind;
                break;
            }
        }
    }
    return AdpModel_PinRule(model, found, foundKind);
}

// The device's own keyword comes first, then the file-wide one, then the default by kind. With no
// keywords a PAR device uses numbers and a TAP device names; under a file-wide USE_PIN_NAMES the
// PAR device uses names as well. For a null device just the file-wide USE_PIN_NRS gives true.
bool AdpModel_PinRule(const AdpModel *model, const AdpDevice *found, int32_t foundKind)
{
    if (found && found->usePinNrs)
        return true;
    if (found && found->usePinNames)
        return false;
    return model->usePinNrs || (!model->usePinNames && found && foundKind == AdpList_Par);
}

// Writes the model with its own version and flags. The flags are copied from the model's fields
// and not derived again from the version text.
int32_t AdpFile_Write(MessageSink *sink, AdpModel *model, const char *fileName)
{
    if (!sink || !model)
        return Adp_NoModel;
    AdpWriteOptions options{};
    options.version = model->version;
    options.flags.uutBoardColumn = model->uutBoardColumn;
    options.flags.adpBoardColumn = model->adpBoardColumn;
    options.flags.quotedNames = model->quotedNames;
    options.flags.anyDeviceInPinList = model->anyDeviceInPinList;
    options.flags.pinNumberingKeywords = model->pinNumberingKeywords;
    return AdpFile_WriteWith(sink, model, fileName, options);
}

// Writes the model without changing it, under the version and quoting given in options. Board
// columns follow the data: one appears when some row has text for it or a force option asks for
// it. Returns Adp_Failed after an error in opening or closing the output.
int32_t AdpFile_WriteWith(MessageSink *sink, const AdpModel *model, const char *fileName, const AdpWriteOptions &options)
{
    if (!sink || !model)
        return Adp_NoModel;
    if (!fileName) {
        ReaderBase_Error(sink, tr("Unspecified ADP file name"));
        return Adp_Failed;
    }
    int32_t code = 0;
    OutputFile *output = CreateOutputFile(sink, fileName, "adp", TokenMode_Text, OutputFile_Replace | OutputFile_Backup, &code);
    if (!output) {
        // Running out of memory is kept apart, so that it is not reported as a file that can't be
        // opened.
        if (code != OutputFile_NoMemory)
            ReaderBase_Error(sink, tr("Unable to open ADP file '%1'", "%1: file name").arg(QString::fromLocal8Bit(fileName)));
        return Adp_Failed;
    }
    ReaderBase_Info(sink, tr("Writing Adapter File: '%1'", "%1: file name")
                              .arg(QString::fromLocal8Bit(OutputFile_FileName(output))));

    // First pass: the longest text of each column. Board and device widths are shared by the IC
    // lists and the pin list, so a board in either one gives both a board column, with "-" where a
    // row has none.
    ColumnWidths w;
    for (const AdpIcList *list = model->icLists; list; list = list->next) {
        for (const AdpDevice *d = list->devices; d; d = d->next) {
            w.board = std::max(w.board, textLength(d->board));
            w.device = std::max(w.device, textLength(d->name));
            w.type = std::max(w.type, textLength(d->type));
        }
    }
    for (const AdpPin *p = model->pinEntries; p; p = p->next) {
        w.uutBoard = std::max(w.uutBoard, textLength(p->uutBoard));
        w.uutDevice = std::max(w.uutDevice, textLength(p->uutDevice));
        w.uutPin = std::max(w.uutPin, textLength(p->uutPinNr));
        w.board = std::max(w.board, textLength(p->adpBoard));
        w.device = std::max(w.device, textLength(p->adpDevice));
        w.adpPin = std::max(w.adpPin, textLength(p->adpPinId));
    }
    // A forced column gets width 1 when it has no text, which is enough for raised() below to
    // bring it to its minimum and for the printing to include it.
    if (options.forceUutBoard)
        w.uutBoard = std::max(w.uutBoard, 1);
    if (options.forceAdpBoard)
        w.board = std::max(w.board, 1);
    if (options.forcePinColumns && model->pinEntries) {
        w.uutDevice = std::max(w.uutDevice, 1);
        w.uutPin = std::max(w.uutPin, 1);
        w.device = std::max(w.device, 1);
        w.adpPin = std::max(w.adpPin, 1);
    }
    w.uutBoard = raised(w.uutBoard, 5);
    w.uutDevice = raised(w.uutDevice, 6);
    w.uutPin = raised(w.uutPin, 5);
    w.board = raised(w.board, 5);
    w.device = raised(w.device, 6);
    w.adpPin = raised(w.adpPin, 3);

    const bool quoted = options.flags.quotedNames;
    AdpWriter columns(output, quoted);
    OutputFile_Print(output, "! Test-Adapter File\n\nTEST_ADAPTER\n\n");
    // The version comes first in the body because the reader needs its flags before it can accept
    // the keywords below and split the rows into columns.
    if (options.version)
        OutputFile_Print(output, "%*sADPVERSION  %s\n\n", 4, "", options.version);
    if (model->useBoardTypes)
        OutputFile_Print(output, "%*sUSE_BOARD_TYPES\n\n", 4, "");
    if (model->usePinNrs)
        OutputFile_Print(output, "%*sUSE_PIN_NRS\n\n", 4, "");
    else if (model->usePinNames)
        OutputFile_Print(output, "%*sUSE_PIN_NAMES\n\n", 4, "");

    for (const AdpIcList *list = model->icLists; list; list = list->next) {
        OutputFile_Print(output, "%*sIC_LIST %s\n\n", 4, "", list->kind == AdpList_Par ? "PAR" : "TAP");
        for (const AdpDevice *d = list->devices; d; d = d->next) {
            OutputFile_Print(output, "%*s", 8, "");
            if (w.board > 0)
                columns.column(d->board, w.board, false);
            columns.column(d->name, w.device, false);
            columns.column(d->type, w.type, true);
            if (d->usePinNrs)
                OutputFile_Print(output, "  USE_PIN_NRS");
            if (d->usePinNames)
                OutputFile_Print(output, "  USE_PIN_NAMES");
            if (d->mode == 1)
                OutputFile_Print(output, "  PUT_IN_BYPASS");
            else if (d->mode == 2)
                OutputFile_Print(output, "  PUT_IN_EXTEST");
            OutputFile_Print(output, "\n");
        }
        OutputFile_Print(output, "\n%*sEND_IC_LIST\n\n", 4, "");
    }

    OutputFile_Print(output, "%*sPINLIST\n\n", 4, "");
    const int widths[6] = {w.uutBoard, w.uutDevice, w.uutPin, w.board, w.device, w.adpPin};
    // The last used column is printed without padding, so rows carry no trailing blanks.
    int lastColumn = -1;
    for (int i = 0; i < 6; ++i) {
        if (widths[i] > 0)
            lastColumn = i;
    }
    static const char *const headings[2][6] = {{"UUT", "UUT", "UUT", "ADP", "ADP", "ADP"},
                                               {"Board", "Device", "PinNr", "Board", "Device", "PinId"}};
    for (int row = 0; row < 2; ++row) {
        // Four blanks, "!" and three blanks make 8 characters, the indent of the rows below, so
        // headings stand above their columns while the reader skips the line as a comment.
        OutputFile_Print(output, "%*s!%*s", 4, "", 3, "");
        for (int i = 0; i < 6; ++i) {
            if (widths[i] > 0)
                columns.heading(headings[row][i], widths[i], i == lastColumn);
        }
        OutputFile_Print(output, row == 0 ? "\n" : "\n\n");
    }
    for (const AdpPin *p = model->pinEntries; p; p = p->next) {
        const char *texts[6] = {p->uutBoard, p->uutDevice, p->uutPinNr, p->adpBoard, p->adpDevice, p->adpPinId};
        OutputFile_Print(output, "%*s", 8, "");
        for (int i = 0; i < 6; ++i) {
            if (widths[i] > 0)
                columns.column(texts[i], widths[i], i == lastColumn);
        }
        if (p->comment)
            OutputFile_Print(output, " ! %s", p->comment);
        OutputFile_Print(output, "\n");
    }
    OutputFile_Print(output, "\n%*sEND_PINLIST\n\nEND_TEST_ADAPTER\n", 4, "");

    // The results of the print calls are not looked at, so closing is the point where a failed
    // write is noticed and reported.
    if (OutputFile_Close(sink, output) != 0) {
        ReaderBase_Error(sink, tr("Unable to write ADP file '%1'", "%1: file name").arg(QString::fromLocal8Bit(fileName)));
        return Adp_Failed;
    }
    return Adp_Done;
}
