// ADX adapter cross-reference files: model, reader and writer.
#include "adpfile.h"
#include "adpfilesupport.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cstring>

namespace {

// Codes registered with the keyword list below. The token reader hands them back as the result of
// a read, so they are compared with m_code next to the TokenCode values.
enum : int32_t { KwTestAdapterXref = 100, KwEndTestAdapterXref = 101 };

// The literal "AdxFile" is the translation context, so changing it detaches the texts from their
// existing translations.
QString adxTr(const char *text, const char *comment = nullptr)
{
    return QCoreApplication::translate("AdxFile", text, comment);
}

// Reads one file in one pass: run handles the file level, body the lines between the two keywords,
// takeColumn a single word. They share m_code and m_token, which hold the latest word only.
// Entries are linked into the model as soon as their line is complete, so a failed run leaves the
// earlier ones there and readAdx has to remove them.
class AdxReader
{
public:
    AdxReader(MessageSink *sink, AdxModel *model) : m_sink(sink), m_model(model) {}
    // The token reader was created with the keyword list, so it is released before the list.
    ~AdxReader()
    {
        TokenReader_Destroy(m_sink, m_reader);
        KeywordList_Free(m_sink, &m_keywords);
    }

    bool run(const char *fileName);

private:
    // With onLine set, a line that runs out gives TokenCode_EndOfLine; otherwise the search goes
    // on into the following lines. Each call overwrites m_token, so a word must be copied before
    // the next call.
    int32_t next(bool onLine)
    {
        m_code = onLine ? TokenReader_NextWordOnLine(m_sink, m_reader, m_token, sizeof m_token)
                        : TokenReader_NextWord(m_sink, m_reader, m_token, sizeof m_token);
        return m_code;
    }

    bool fail(const char *text, const QString &argument = QString(), int32_t lineOffset = 0)
    {
        const QString line = QString::number(TokenReader_LineNumber(m_reader) + lineOffset);
        // A null argument selects the text with only a line number. Both values go into one arg
        // call, so a "%1" inside the word read is not replaced.
        ReaderBase_Error(m_sink, argument.isNull() ? adxTr(text, "%1: line number").arg(line)
                                                   : adxTr(text, "%1: line number, %2: the word read").arg(line, argument));
        return false;
    }
    QString token() const { return QString::fromLatin1(m_token); }

    // The token check of every column; "-" is kept as absent.
    bool takeColumn(AdpText &text)
    {
        // The end codes are tested before the word, since m_token is only meaningful when a word
        // was read.
        if (m_code == TokenCode_EndOfLine)
            return fail("ADX file: (line %1) Unexpected End-Of-Line", QString(), -1);
        if (m_code == TokenCode_EndOfInput)
            return fail("ADX file: (line %1) Unexpected End-Of-File", QString(), -1);
        // strchr also finds the terminating zero, so the first test keeps an empty word out of
        // this branch and leaves it to the check further down.
        if (m_token[0] && !m_token[1] && std::strchr(";", m_token[0]))
            return fail("ADX file: (line %1) '%2' ? name expected", token());
        if (std::strcmp(m_token, "END_TEST_ADAPTER_XREF") == 0)
            return fail("ADX file: (line %1) Unexpected '%2' encountered", token());
        if (!m_token[0])
            return fail("ADX file: (line %1) Name expected");
        // Success with a null text means "absent", whereas a null text after the copy below means
        // the copy failed and gives false.
        if (std::strcmp(m_token, "-") == 0) {
            text.reset();
            return true;
        }
        text.reset(ReaderBase_StrDup(m_sink, m_token));
        return text.get() != nullptr;
    }

    bool body();

    MessageSink *m_sink;
    AdxModel *m_model;
    TokenReader *m_reader = nullptr;
    KeywordList *m_keywords = nullptr;
    char m_token[1024];
    int32_t m_code = 0;
};

bool AdxReader::run(const char *fileName)
{
    if (!fileName) {
        ReaderBase_Error(m_sink, adxTr("Unspecified ADX file name"));
        return false;
    }
    // Both keywords must be in the list before the reader is created with it.
    if (!KeywordList_Add(m_sink, &m_keywords, "TEST_ADAPTER_XREF", KwTestAdapterXref)
        || !KeywordList_Add(m_sink, &m_keywords, "END_TEST_ADAPTER_XREF", KwEndTestAdapterXref))
        return false;
    m_reader = TokenReader_Create(m_sink, fileName, nullptr, TokenMode_Text, m_keywords, ";");
    if (!m_reader) {
        ReaderBase_Error(m_sink, adxTr("Unable to open ADX file '%1'", "%1: file name").arg(QString::fromLocal8Bit(fileName)));
        return false;
    }
    ReaderBase_Info(m_sink, adxTr("Reading Adapter Cross-reference File: '%1'", "%1: file name")
                                .arg(QString::fromLocal8Bit(TokenReader_FileName(m_reader))));
    if (!TokenReader_SetComment(m_sink, m_reader, "!", nullptr, 0))
        return false;
    TokenReader_Reset(m_reader);

    // Allows one section per file: a second TEST_ADAPTER_XREF falls through to the "End-Of-File
    // expected" error. A file with no words at all succeeds and adds nothing.
    bool bodySeen = false;
    for (;;) {
        next(false);
        if (m_code == TokenCode_EndOfInput)
            return true;
        if (m_code == KwTestAdapterXref && !bodySeen) {
            if (!body())
                return false;
            bodySeen = true;
        } else if (bodySeen) {
            return fail("ADX file: (line %1) Incorrect use of '%2'; End-Of-File expected", token());
        } else {
            return fail("ADX file: (line %1) Incorrect use of '%2'; 'TEST_ADAPTER_XREF' expected", token());
        }
    }
}

bool AdxReader::body()
{
    for (;;) {
        // Only the first column may be searched for across lines; the other three must follow on
        // the same line. The closing keyword is therefore accepted only where a new entry could
        // start.
        next(false);
        if (m_code == KwEndTestAdapterXref)
            return true;
        if (m_code == TokenCode_EndOfInput)
            return fail("ADX file: (line %1) Unexpected End-Of-File", QString(), -1);
        AdpText uutDevice, uutPin, adpDevice, adpPin;
        if (!takeColumn(uutDevice))
            return false;
        // A line without an adapter device cannot become an entry.
        if (next(true) == TokenCode_EndOfLine)
            return false;
        if (!takeColumn(uutPin))
            return false;
        if (next(true) == TokenCode_EndOfLine)
            return false;
        if (!takeColumn(adpDevice))
            return false;
        next(true);
        if (!takeColumn(adpPin))
            return false;
        if (!adpDevice)
            return false;
        // The order is that of the text fields in AdpPin, with both boards null. AdpPin_New copies
        // the texts, so the local ones are still freed at the end of each round.
        const char *texts[6] = {nullptr, uutDevice.get(), uutPin.get(), nullptr, adpDevice.get(), adpPin.get()};
        AdpPin *entry = AdpPin_New(m_sink, texts, nullptr);
        if (!entry)
            return false;
        AdxModel_Append(m_model, entry);
    }
}

// Frees everything after tail, or the whole list when tail is null. A non-null tail must belong to
// this model.
void truncateEntries(MessageSink *sink, AdxModel *model, AdpPin *tail)
{
    AdpPin *entry = tail ? tail->next : model->entries;
    while (entry) {
        AdpPin *following = entry->next;
        AdpPin_Free(sink, entry);
        entry = following;
    }
    if (tail)
        tail->next = nullptr;
    else
        model->entries = nullptr;
    model->entriesTail = tail;
}

// New entries only go on the end, so the old tail is enough to undo a read. With 3 entries before
// and 2 added before the failure, keepOnFailure leaves 3 and otherwise none remain.
int32_t readAdx(MessageSink *sink, AdxModel *model, const char *fileName, bool keepOnFailure)
{
    if (!sink || !model)
        return Adp_NoModel;
    AdpPin *tail = model->entriesTail;
    bool ok;
    {
        // The inner block ends the reader's life before the list is cut back.
        AdxReader reader(sink, model);
        ok = reader.run(fileName);
    }
    if (ok)
        return Adp_Done;
    truncateEntries(sink, model, keepOnFailure ? tail : nullptr);
    return Adp_Failed;
}

int adxTextLength(const char *text)
{
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

} // namespace

// The model takes over the pin, which must not be null or still linked in another list, as both
// its links are overwritten.
void AdxModel_Append(AdxModel *model, AdpPin *pin)
{
    pin->previous = model->entriesTail;
    pin->next = nullptr;
    if (model->entriesTail)
        model->entriesTail->next = pin;
    else
        model->entries = pin;
    model->entriesTail = pin;
}

// The old value of *model is overwritten without being freed.
int32_t AdxModel_Create(MessageSink *sink, AdxModel **model)
{
    if (!sink || !model)
        return Adp_NoModel;
    *model = static_cast<AdxModel *>(ReaderBase_Alloc(sink, sizeof(AdxModel)));
    return *model ? Adp_Done : Adp_Failed;
}

// Setting the pointer to null makes a second call harmless: it finds nothing to free and returns
// Adp_Done.
int32_t AdxModel_Destroy(MessageSink *sink, AdxModel **model)
{
    if (!sink || !model)
        return Adp_NoModel;
    if (*model) {
        AdxModel_Clear(sink, *model);
        ReaderBase_Free(sink, *model);
        *model = nullptr;
    }
    return Adp_Done;
}

void AdxModel_Clear(MessageSink *sink, AdxModel *model)
{
    if (model)
        truncateEntries(sink, model, nullptr);
}

// A failure also drops entries that were in the model before the call.
int32_t AdxFile_Read(MessageSink *sink, AdxModel *model, const char *fileName)
{
    return readAdx(sink, model, fileName, false);
}

int32_t AdxFile_ReadOrKeep(MessageSink *sink, AdxModel *model, const char *fileName)
{
    return readAdx(sink, model, fileName, true);
}

int32_t AdxFile_Write(MessageSink *sink, AdxModel *model, const char *fileName)
{
    return AdxFile_WriteWith(sink, model, fileName, false);
}

// Goes through the entries twice, first to measure the columns and then to print them aligned.
int32_t AdxFile_WriteWith(MessageSink *sink, const AdxModel *model, const char *fileName, bool forceColumns)
{
    if (!sink || !model)
        return Adp_NoModel;
    if (!fileName) {
        ReaderBase_Error(sink, adxTr("Unspecified ADX file name"));
        return Adp_Failed;
    }
    int32_t code = 0;
    OutputFile *output = CreateOutputFile(sink, fileName, "adx", TokenMode_Text, OutputFile_Replace | OutputFile_Backup, &code);
    if (!output) {
        if (code != OutputFile_NoMemory)
            ReaderBase_Error(sink, adxTr("Unable to open ADX file '%1'", "%1: file name").arg(QString::fromLocal8Bit(fileName)));
        return Adp_Failed;
    }
    ReaderBase_Info(sink, adxTr("Writing Adapter Cross-reference File: '%1'", "%1: file name")
                              .arg(QString::fromLocal8Bit(OutputFile_FileName(output))));

    // Longest text per column in bytes; 0 means no entry has a text there and the column is left
    // out. Devices "U1" and "U12" give 3, so "U1" is padded to 3 and followed by two spaces.
    int widths[4] = {0, 0, 0, 0};
    for (const AdpPin *p = model->entries; p; p = p->next) {
        const char *texts[4] = {p->uutDevice, p->uutPinNr, p->adpDevice, p->adpPinId};
        for (int i = 0; i < 4; ++i)
            widths[i] = std::max(widths[i], adxTextLength(texts[i]));
    }
    int last = -1;
    for (int i = 0; i < 4; ++i) {
        // Raising 0 to 1 keeps an empty column and leaves room for its "-". The reader above takes
        // four words per line, so it depends on such columns being present.
        if (forceColumns && model->entries)
            widths[i] = std::max(widths[i], 1);
        if (widths[i] > 0)
            last = i;
    }
    OutputFile_Print(output, "! Test-Adapter Cross-Reference File\n"
                             "! Needed for compatibility with old diagnostics tools\n\nTEST_ADAPTER_XREF\n\n");
    for (const AdpPin *p = model->entries; p; p = p->next) {
        const char *texts[4] = {p->uutDevice, p->uutPinNr, p->adpDevice, p->adpPinId};
        for (int i = 0; i < 4; ++i) {
            if (widths[i] <= 0)
                continue;
            // Matches takeColumn, which turns "-" back into an absent text.
            const char *shown = texts[i] ? texts[i] : "-";
            // The last column is printed unpadded, so lines get no trailing blanks from it.
            if (i == last)
                OutputFile_Print(output, "%s", shown);
            else
                OutputFile_Print(output, "%-*s  ", widths[i], shown);
        }
        // The reader is set up with "!" as its comment mark, so this text does not come back as an
        // entry's comment.
        if (p->comment)
            OutputFile_Print(output, " ! %s", p->comment);
        OutputFile_Print(output, "\n");
    }
    OutputFile_Print(output, "\nEND_TEST_ADAPTER_XREF\n");
    // Results of the print calls are not looked at, so closing is where a failed write is noticed.
    if (OutputFile_Close(sink, output) != 0) {
        ReaderBase_Error(sink, adxTr("Unable to write ADX file '%1'", "%1: file name").arg(QString::fromLocal8Bit(fileName)));
        return Adp_Failed;
    }
    return Adp_Done;
}
