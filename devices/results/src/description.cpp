// Readers of the test description (BRC file of syntax 4 and 5, or the split SEQ/BRC form of
// syntaxes 1 to 3), the result and expected memory images and the parallel-pin result file.
#include <cstring>
#include <string>
#include <vector>

#include <quorvel/brcformat.h>

#include "decoder.h"

namespace korvid {

// ---- Model --------------------------------------------------------------------------------------------

void freeConfigurations(BrcConfiguration* list)
{
    // The walk goes from the outside in: each access's chunks first, then the access table, the
    // name and the configuration itself. Each `next` is saved before its block is released,
    // because it lives inside that block. The `accesses` test covers configurations without an
    // access table, and partly built ones.
    while (list) {
        BrcConfiguration* next = list->next;
        for (int32_t a = 0; list->accesses && a < list->accessCount; ++a) {
            CellChunk* chunk = list->accesses[a].chunks;
            while (chunk) {
                CellChunk* nextChunk = chunk->next;
                // Only the first `used` records are visited. storeCell counts a cell after its
                // name was copied, so every counted cell owns its name and a half-stored one is
                // left out.
                for (int32_t c = 0; c < chunk->used; ++c)
                    decoderFree(chunk->cells[c].name);
                decoderFree(chunk);
                chunk = nextChunk;
            }
        }
        decoderFree(list->accesses);
        decoderFree(list->name);
        decoderFree(list);
        list = next;
    }
}

// Takes the entries in list order. Pointers that the run keeps into this list, such as
// `identsTail`, dangle afterwards and have to be cleared by the caller.
void freeLearnedIdents(LearnedIdent* list)
{
    while (list) {
        LearnedIdent* next = list->next;
        decoderFree(list->name);
        decoderFree(list->value);
        decoderFree(list);
        list = next;
    }
}

// ---- Description lines ------------------------------------------------------------------------------------

int readDescriptionLine(DecodeRun& run, std::string& line)
{
    // All messages about description lines carry `run.seqName`. For the one-file form,
    // readDescriptionHeader sets that name to the BRC name, so the message still names the file
    // being read.
    switch (run.description.readLine(line)) {
    case ReadResult::Ok: return 0;
    case ReadResult::End: return reportError(kMsgSeqEnd, run.seqName);
    default: return reportError(kMsgReadSeq, run.seqName);
    }
}

namespace {

// The next description line and its first word; a line without a word is a reading error.
int readLineToken(DecodeRun& run, std::string& line, std::string& first)
{
    // `line` keeps the whole text although `first` was taken from it, so callers that need the
    // later words scan the line again from its start.
    if (readDescriptionLine(run, line))
        return 1;
    LineWords words(line);
    if (!words.next(first))
        return reportError(kMsgReadSeq, run.seqName);
    return 0;
}

// The infrastructure and BSREG names are recognised by the test name alone, in either case. The
// two SVF kinds need design and test name to match exactly, so a test "SVF" in a design of another
// name is an ordinary test.
TestKind deriveKind(const std::string& design, const std::string& test)
{
    if (StrEqualNoCase(test.c_str(), "INFRA") || StrEqualNoCase(test.c_str(), "IDENT") ||
        StrEqualNoCase(test.c_str(), "CAPTURE") || StrEqualNoCase(test.c_str(), "TRST"))
        return TestKind::Infrastructure;
    if (StrEqualNoCase(test.c_str(), "BSREG"))
        return TestKind::Bsreg;
    if (design == "SVF" && test == "SVF")
        return TestKind::Svf;
    if (design == "SVF_EXT" && test == "SVF_EXT")
        return TestKind::SvfExt;
    return TestKind::Test;
}

} // namespace

// Tries the BRC file first. If its first line is a header of the one-file form, the whole header
// is taken from there; otherwise the file is closed and the SEQ file is read instead. On success
// `run.description` stays open just behind the header, where the next reader goes on.
int readDescriptionHeader(DecodeRun& run)
{
    run.headerSyntax = 1;
    run.recordSyntax = 0;
    std::string line, word;
    quorvel::brc::BrcHeader brc;
    bool isBrc = false;
    bool brcOpened = run.description.open(run.brcName);
    if (brcOpened) {
        // The SEQ name is kept aside while the BRC file is tried, so that a failure to read its
        // first line is reported under the BRC name. It is put back when the file turns out to be
        // the split form.
        std::string seqName = run.seqName;
        run.seqName = run.brcName;
        if (readDescriptionLine(run, line))
            return 1;
        if (quorvel::brc::decode_header_line(0, line, brc)) {
            run.headerSyntax = run.recordSyntax = brc.syntax;
            isBrc = true;
        } else {
            run.seqName = seqName;
            run.description.close();
        }
    }
    std::string testLine;
    if (isBrc) {
        for (std::size_t i = 1; i < quorvel::brc::header_lines(brc.syntax); ++i) {
            if (readDescriptionLine(run, line))
                return 1;
            if (!quorvel::brc::decode_header_line(i, line, brc))
                return reportError(kMsgReadSeq, run.seqName);
        }
        run.designName = brc.design_name;
        run.testName = brc.test_name;
        testLine = brc.test_line;
        if (brc.syntax == 5) {
            run.genLine = brc.gen_line;
            run.senthikLine = brc.senthik_line;
            run.cnnLine = brc.cnn_line;
            run.inputFilesPresent = true;
        }
    } else {
        // When neither file opened, the message names the BRC file. When the BRC file did open but
        // has no one-file header, the SEQ file is the missing one and is named.
        if (!run.description.open(run.seqName))
            return brcOpened ? reportError(kMsgOpenSeq, run.seqName) : reportError(kMsgOpenBrc, run.brcName);
        if (readDescriptionLine(run, line))
            return 1;
        LineWords words(line);
        words.next(word);
        // Only syntaxes 2 and 3 begin with a version line. Without one the syntax stays 1, and the
        // line already read is the design line, so no further line may be taken.
        if (word == "__SEQ_SYNTAX_VERSION_3.0" || word == "__SEQ_SYNTAX_VERSION_2.0") {
            run.headerSyntax = word == "__SEQ_SYNTAX_VERSION_3.0" ? 3 : 2;
            if (readDescriptionLine(run, line))
                return 1;
        }
        LineWords designWords(line);
        if (!designWords.next(run.designName))
            return reportError(kMsgReadSeq, run.seqName);
        if (readLineToken(run, testLine, run.testName))
            return 1;
    }

    // The kind has to be derived before the options are looked at: NOTRST renames the test to
    // "INFRA_NOTRST", which deriveKind would no longer take for an infrastructure test.
    run.kind = deriveKind(run.designName, run.testName);
    if (run.kind == TestKind::Infrastructure) {
        LineWords options(testLine);
        options.next(word); // the test name
        // Options may come in any order and number, and unknown words are passed over.
        while (options.next(word)) {
            if (word == "NO_FLAGS") {
                run.noFlag = true;
            } else if (word == "NOTRST") {
                run.flagWords |= kFlagNoTrst;
                run.testName = "INFRA_NOTRST";
            } else if (word == "MULTID") {
                run.flagWords |= kFlagMultidErrors;
            }
        }
    }
    // An infrastructure description of syntax 1 has one more line before its statements. It is
    // read and dropped here, so that the statement reader does not take it for a keyword.
    if (run.kind == TestKind::Infrastructure && run.headerSyntax == 1 && readDescriptionLine(run, line))
        return 1;
    return 0;
}

// ---- Cell tables -----------------------------------------------------------------------------------------

namespace {

// Binds the run, for names in messages, to the stream being read, which is either the description
// itself or a separate BRC file. The read helpers return true only for a complete value, so end of
// file and malformed input both end in one of the two failure calls, which return 1.
struct CellReader {
    DecodeRun& run;
    TextReader& in;

    // The file name, then where the reading stopped: the line (when known) and the word it took
    // last, so that a record that does not read can be found.
    int fail()
    {
        std::string where = run.brcName;
        if (in.line() > 0)
            where += ", line " + std::to_string(in.line());
        const std::string& word = in.lastWord();
        if (word.empty())
            where += ", at the end of the file";
        else
            where += ", word \"" + (word.size() > 60 ? word.substr(0, 60) + "..." : word) + "\"";
        return reportError(kMsgReadBrc, where);
    }
    // The same message, its file name followed by the line just read.
    int failAtLine()
    {
        // Used for values that were read well but are refused. By then the last word is the end of
        // the cell record, not the refused value, so only the line is named. Without a line number
        // it falls back to fail().
        return in.line() > 0 ? reportError(kMsgReadBrc, run.brcName + ", line " + std::to_string(in.line())) : fail();
    }
    bool word(std::string& out) { return in.readWord(out) == ReadResult::Ok; }
    bool number(int32_t& out) { return in.readInt(out) == ReadResult::Ok; }
    bool character(char& out) { return in.readChar(out) == ReadResult::Ok; }
};

// Sort keys of the scan order: a cell goes before another when this is true.
bool before(const DecodeRun& run, const BrcCell* a, const BrcCell* b)
{
    // From record syntax 2 on, cells are grouped by the place of their TAP, then run from the
    // highest position down. With the tap order 3, 1, TAP 3 has place 1 and goes before TAP 1 with
    // place 2. In syntax 1 the position decides first, and the TAP number only breaks ties.
    if (run.recordSyntax >= 2) {
        int pa = run.tapPlace[a->tap], pb = run.tapPlace[b->tap];
        if (pa != pb)
            return pa < pb;
        return a->position > b->position;
    }
    if (a->position != b->position)
        return a->position > b->position;
    return a->tap < b->tap;
}

// Stable merge sort of a singly linked list, without extra memory.
BrcCell* sortCells(const DecodeRun& run, BrcCell* list)
{
    if (!list || !list->next)
        return list;
    // Each pass merges neighbouring runs of `width` cells, and a pass with a single merge leaves
    // the list sorted. Five cells take three passes: 3 merges at width 1, 2 at width 2 and 1 at
    // width 4.
    for (std::size_t width = 1;; width *= 2) {
        BrcCell* head = nullptr;
        BrcCell** tail = &head;
        BrcCell* rest = list;
        std::size_t merges = 0;
        while (rest) {
            ++merges;
            BrcCell* left = rest;
            std::size_t leftSize = 0;
            while (rest && leftSize < width) {
                rest = rest->next;
                ++leftSize;
            }
            BrcCell* right = rest;
            std::size_t rightSize = 0;
            while (rest && rightSize < width) {
                rest = rest->next;
                ++rightSize;
            }
            while (leftSize > 0 || rightSize > 0) {
                BrcCell* take;
                // The right run wins only when its cell is strictly before the left one, which
                // keeps equal cells in their incoming order. As storeCell links the newest first,
                // of two cells with equal keys the one read later comes first.
                if (rightSize == 0 || (leftSize > 0 && !before(run, right, left))) {
                    take = left;
                    left = left->next;
                    --leftSize;
                } else {
                    take = right;
                    right = right->next;
                    --rightSize;
                }
                *tail = take;
                // `take->next` is overwritten by the next round. This works because `left` or
                // `right` has already moved past the taken cell.
                tail = &take->next;
            }
        }
        *tail = nullptr;
        list = head;
        if (merges <= 1)
            return list;
    }
}

// Stores a cell into the access; the cells are linked newest first until the access is done.
int storeCell(BrcAccess& access, const BrcCell& cell, const std::string& name)
{
    CellChunk* chunk = access.chunks;
    // Only the newest chunk, at the front of the list, can have room; the ones behind it are full.
    // The 1638th cell of an access thus opens its second chunk.
    if (!chunk || chunk->used == kCellsPerChunk) {
        auto* fresh = static_cast<CellChunk*>(decoderAlloc(sizeof(CellChunk)));
        if (!fresh)
            return reportError(kMsgNoMemory);
        fresh->next = chunk;
        access.chunks = chunk = fresh;
    }
    BrcCell& stored = chunk->cells[chunk->used];
    // The whole record is copied first, then its name and link are replaced: the record needs a
    // name of its own, as `name` belongs to the caller and is reused for the next cell.
    stored = cell;
    stored.name = decoderStrDup(name);
    if (!stored.name)
        return reportError(kMsgNoMemory);
    // Counting the cell only now keeps it out of the chunk's used part when the name could not be
    // copied.
    ++chunk->used;
    stored.next = access.order;
    access.order = &stored;
    return 0;
}

// Copies the cells into fresh chunks in scan order, so that decoding walks them through memory in
// sequence; the old chunks are released (their names move with the cells).
int storeInScanOrder(BrcAccess& access)
{
    CellChunk* head = nullptr;
    CellChunk** link = &head;
    CellChunk* last = nullptr;
    BrcCell* order = nullptr;
    BrcCell** next = &order;
    // New chunks are appended at the end, not at the front as in storeCell, so that list order and
    // scan order agree. The source cells are left unchanged, so a failed allocation leaves the
    // access as it was. Until the old chunks are released, both sets are in memory.
    for (BrcCell* cell = access.order; cell; cell = cell->next) {
        if (!last || last->used == kCellsPerChunk) {
            auto* fresh = static_cast<CellChunk*>(decoderAlloc(sizeof(CellChunk)));
            if (!fresh) {
                while (head) { // the names still belong to the old chunks
                    CellChunk* following = head->next;
                    decoderFree(head);
                    head = following;
                }
                return reportError(kMsgNoMemory);
            }
            *link = last = fresh;
            link = &fresh->next;
        }
        BrcCell& copy = last->cells[last->used++];
        // The copy shares the name pointer with its source, so exactly one of the two chunk sets
        // may release the names. Whichever set is dropped here is freed without them.
        copy = *cell;
        copy.next = nullptr;
        *next = &copy;
        next = &copy.next;
    }
    while (access.chunks) {
        CellChunk* following = access.chunks->next;
        decoderFree(access.chunks);
        access.chunks = following;
    }
    access.chunks = head;
    access.order = order;
    return 0;
}

// With 8-byte pointers a cell takes 40 bytes, so 1637 cells and the 16 bytes before them make
// 65,496. Adding a field to BrcCell means lowering `kCellsPerChunk`.
static_assert(sizeof(CellChunk) <= 65536, "a cell chunk fits in 64 KB");
// With 8-byte pointers an access takes 24 bytes, and 2730 of them make 65,520. A larger BrcAccess
// needs a smaller `kMaxAccesses`.
static_assert(sizeof(BrcAccess) * kMaxAccesses <= 65536, "an access table fits in 64 KB");

// A cell record is TAP, name, two numbers, type character and position, in this order. The TAP
// limit of 0 to 200 is what keeps the index into `tapPlace`, with its 201 entries, in range during
// sorting. The name is returned apart, and `cell.name` stays null until storeCell.
int readCell(CellReader& r, BrcCell& cell, std::string& name)
{
    cell = BrcCell{};
    if (!r.number(cell.tap) || cell.tap < 0 || cell.tap > 200 || !r.word(name) || !r.number(cell.number) ||
        !r.number(cell.second) || !r.character(cell.type) || !r.number(cell.position))
        return r.fail();
    // The cell's name and numbers go into the error file's failing-cell lines as they stand: a
    // name cut short by a NUL byte or a negative number would make a line the file's readers
    // refuse, written as if the decode had succeeded. Such a cell line is refused with its line.
    if (name.find('\0') != std::string::npos || cell.number < 0 || cell.second < 0)
        return r.failAtLine();
    return 0;
}

// The configuration is linked into the list before its name and access table are made, so that
// after a failure freeConfigurations still finds and releases it. `tail` moves on to the new link
// for the next call. The caller sends the message for a null result.
BrcConfiguration* appendConfiguration(DecodeRun& run, BrcConfiguration**& tail, const std::string& name,
                                      int32_t accesses)
{
    auto* config = static_cast<BrcConfiguration*>(decoderAlloc(sizeof(BrcConfiguration)));
    if (!config)
        return nullptr;
    *tail = config;
    tail = &config->next;
    config->name = decoderStrDup(name);
    if (accesses > 0)
        config->accesses = static_cast<BrcAccess*>(decoderAlloc(sizeof(BrcAccess) * accesses));
    if (!config->name || (accesses > 0 && !config->accesses))
        return nullptr;
    // Set last, so that a configuration with a count above zero always has its table.
    config->accessCount = accesses;
    (void)run;
    return config;
}

} // namespace

// Reads all configurations, sorting each access as soon as its cells are complete. After a failure
// the part already built stays linked in `run.configurations` and is released with the rest of the
// model.
int readCellTables(DecodeRun& run, TextReader& stream)
{
    CellReader r{run, stream};
    std::string word;
    // The one-file form has set the record syntax from its header, and its stream already stands
    // behind that header. In the split form the first word decides. Two header words are passed
    // over in each syntax; in syntax 1 the word just tested is the first of them.
    if (run.recordSyntax == 0) {
        if (!r.word(word))
            return r.fail();
        if (word == "__BRC_SYNTAX_VERSION_3.0")
            run.recordSyntax = 3;
        else if (word == "__BRC_SYNTAX_VERSION_2.0")
            run.recordSyntax = 2;
        else
            run.recordSyntax = 1;
        if (run.recordSyntax >= 2 && !r.word(word))
            return r.fail();
        if (!r.word(word))
            return r.fail();
    }

    for (int tap = 0; tap <= 200; ++tap)
        run.tapPlace[tap] = tap;
    int32_t configCount = 0;
    // This word is either the start of a tap order or already the number of configurations, so it
    // is parsed below instead of being read again.
    if (!r.word(word))
        return r.fail();
    if (word == quorvel::brc::kTapOrderStart) {
        // Once an order is given, its TAPs get the places 1, 2, 3 and so on. TAPs that it does not
        // list keep place 0 and so sort before the listed ones.
        for (int tap = 0; tap <= 200; ++tap)
            run.tapPlace[tap] = 0;
        std::vector<int> order;
        if (!quorvel::brc::decode_tap_order([&r](std::string& w) { return r.word(w); }, order))
            return r.fail();
        int place = 0;
        for (const int tap : order)
            run.tapPlace[tap] = ++place;
        if (!r.number(configCount))
            return r.fail();
    } else if (!parseInt32(word, configCount)) {
        return r.fail();
    }
    if (configCount < 1)
        return r.fail();

    BrcConfiguration** tail = &run.configurations;
    // New configurations go behind those already in the list, so file order is kept.
    while (*tail)
        tail = &(*tail)->next;
    std::string name, cellName;
    for (int32_t c = 0; c < configCount; ++c) {
        int32_t accesses = 0;
        if (!r.word(name))
            return r.fail();
        // Syntax 1 has six numbers between the name and the access count. They must read as
        // numbers but are not kept.
        if (run.recordSyntax == 1) {
            int32_t ignored;
            for (int i = 0; i < 6; ++i)
                if (!r.number(ignored))
                    return r.fail();
        }
        if (!r.number(accesses) || accesses < 0)
            return r.fail();
        // Checked before the table is allocated, which bounds its size. A count over the limit is
        // reported as lack of memory, not as a reading error.
        if (accesses > kMaxAccesses)
            return reportError(kMsgNoMemory);
        BrcConfiguration* config = appendConfiguration(run, tail, name, accesses);
        if (!config)
            return reportError(kMsgNoMemory);

        for (int32_t a = 0; a < accesses; ++a) {
            BrcAccess& access = config->accesses[a];
            int32_t cells = 0;
            if (!r.character(access.id))
                return r.fail();
            if (run.recordSyntax >= 2) {
                if (!r.number(cells) || cells < 0)
                    return r.fail();
                access.cellCount = cells;
                for (int32_t i = 0; i < cells; ++i) {
                    BrcCell cell;
                    if (readCell(r, cell, cellName))
                        return 1;
                    // A lone cell of this form stands for an access without cells. It is read but
                    // not stored, and the count goes back to 0, so chunks and order stay null and
                    // the scan-order copy below is skipped.
                    if (cells == 1 && i == 0 && cell.tap == 0 && cellName == "DUMMYREADASP" && cell.number == 0 &&
                        cell.type == 'Z') {
                        access.cellCount = 0;
                        break;
                    }
                    if (storeCell(access, cell, cellName))
                        return 1;
                }
            } else {
                // Syntax 1 splits the cells of an access into groups, each with a word and its own
                // count. The access's total excludes cells of type 'W', so groups of 3 and 2 cells
                // with one 'W' among them need a total of 4.
                int32_t groups = 0;
                if (!r.number(groups) || groups < 0 || !r.number(cells) || cells < 0)
                    return r.fail();
                access.cellCount = cells;
                int32_t kept = 0;
                for (int32_t g = 0; g < groups; ++g) {
                    int32_t n = 0;
                    if (!r.word(word) || !r.number(n) || n < 0)
                        return r.fail();
                    for (int32_t i = 0; i < n; ++i) {
                        BrcCell cell;
                        if (readCell(r, cell, cellName))
                            return 1;
                        if (cell.type == 'W')
                            continue;
                        // Stops at the first cell too many, so no more than the declared number is
                        // ever stored. Too few cells are found after the last group.
                        if (kept == cells)
                            return r.fail();
                        if (storeCell(access, cell, cellName))
                            return 1;
                        ++kept;
                    }
                }
                if (kept != cells)
                    return r.fail();
            }
            // Sorting only relinks the cells in their old places; the copy afterwards also moves
            // them. `access.order` must be taken from the copy, as the old cells are gone then.
            access.order = sortCells(run, access.order);
            if (access.chunks && storeInScanOrder(access))
                return 1;
        }
    }
    return 0;
}

int openCellTables(DecodeRun& run)
{
    // The one-file form goes on in the open description, right behind the header. The split form
    // has its tables in a second file, and the description stays where the header reading left it,
    // at the sequence.
    if (run.headerSyntax >= 4) {
        int rc = readCellTables(run, run.description);
        run.description.skipSpace(); // the sequence starts on the next line
        return rc;
    }
    TextReader brc;
    if (!brc.open(run.brcName))
        return reportError(kMsgOpenBrc, run.brcName);
    return readCellTables(run, brc);
}

// ---- Sequence and infrastructure statements ------------------------------------------------------------------

int readSequenceStatement(DecodeRun& run, SequenceStatement& out)
{
    // Comments are written to the error file while reading, so that file has to be ready before
    // the first call and the comments keep their place among the error lines. An unknown keyword
    // is not an error here: it comes back as Other with result 0.
    std::string line, keyword, word;
    for (;;) {
        out = SequenceStatement{};
        if (readLineToken(run, line, keyword))
            return 1;
        if (keyword == "BEGIN_SEQ")
            continue;
        LineWords words(line);
        words.next(keyword);
        if (keyword == "USE_CONFIG" || keyword == "CFG") {
            out.kind = SeqStatement::Config;
            if (!words.next(out.text))
                return reportError(kMsgReadSeq, run.seqName);
        } else if (keyword == "USE" || keyword == "ACC") {
            out.kind = SeqStatement::Access;
            if (!words.next(out.text))
                return reportError(kMsgReadSeq, run.seqName);
            // Syntax 1 names a mode before the count, so "USE A DETERM = 12" gives the text "A"
            // and the count 12. Another mode gets its own message. Later syntaxes have the count
            // right after the access.
            if (run.headerSyntax == 1) {
                if (!words.next(word, " ="))
                    return reportError(kMsgReadSeq, run.seqName);
                if (word != "DETERM")
                    return reportError(kMsgSeqConstruct);
            }
            // A count of zero is refused, so an access statement returned with 0 always covers at
            // least one vector.
            if (!words.next(word, " =") || !parseUint32(word, out.count) || out.count == 0)
                return reportError(kMsgReadSeq, run.seqName);
        } else if (keyword == "COMMENT") {
            out.kind = SeqStatement::Comment;
            // The text is rebuilt from its words, each followed by one blank, so the written line
            // ends in a blank and the original spacing is not kept.
            std::string text = "!# ";
            while (words.next(word))
                text += word + " ";
            if (writeRawLine(run, text))
                return 1;
        } else if (keyword == "FPTESTER") {
            out.kind = SeqStatement::FpTester;
            words.next(out.text);
        } else if (keyword == "RESETVEC") {
            out.kind = SeqStatement::ResetVector;
        } else if (keyword == "END_SEQ" || keyword == "END_DATA") {
            out.kind = SeqStatement::End;
        }
        return 0;
    }
}

namespace {

struct InfraKeyword {
    const char* word;
    InfraStatement kind;
};

// Several spellings lead to one kind, so the code behind the reader needs to know only the kinds.
// The comparison is exact, in upper case.
constexpr InfraKeyword kInfraKeywords[] = {
    {"IREG", InfraStatement::CaptureTap},      {"IRCAP_TAP", InfraStatement::CaptureTap},
    {"IREG_TAP", InfraStatement::CaptureTap},  {"IREG_INF", InfraStatement::CaptureInf},
    {"IRCAP_INF", InfraStatement::CaptureInf}, {"IDREG", InfraStatement::IdentTap},
    {"IDREG_TAP", InfraStatement::IdentTap},   {"IDREG_INF", InfraStatement::IdentInf},
    {"TRST", InfraStatement::TrstTap},         {"TRST_TAP", InfraStatement::TrstTap},
    {"TRST_INF", InfraStatement::TrstInf},     {"IR_INF", InfraStatement::IrInf},
    {"DR_INF", InfraStatement::DrInf},         {"TDIO_INF", InfraStatement::TdioInf},
    {"FLAG_INF", InfraStatement::FlagInf},
};

// Appends at the tail, so the identifiers stay in description order. The list owns the entry;
// `out` is only a reference to it. The entry is linked after its name was copied, so a failure
// leaves the list unchanged.
int addLearnedIdent(DecodeRun& run, const std::string& name, int32_t tap, int32_t bits, LearnedIdent*& out)
{
    auto* ident = static_cast<LearnedIdent*>(decoderAlloc(sizeof(LearnedIdent)));
    if (!ident)
        return reportError(kMsgNoMemory);
    ident->name = decoderStrDup(name);
    if (!ident->name) {
        decoderFree(ident);
        return reportError(kMsgNoMemory);
    }
    ident->tap = tap;
    ident->bits = bits;
    // The bit string itself is made when its bits are read from the RVM, so that a count in the
    // description never allocates more than the RVM can fill.
    if (run.identsTail)
        run.identsTail->next = ident;
    else
        run.idents = ident;
    run.identsTail = ident;
    out = ident;
    return 0;
}

} // namespace

// Returns one statement per call, passing over BEGIN_SEQ. The kinds from the keyword table take
// three lines: the keyword, the bit count, and the number with its offset and optional start.
// LEARNID has everything on one line. Unlike in a sequence, an unknown keyword is an error.
int readInfraStatement(DecodeRun& run, InfraRecord& out)
{
    std::string line, keyword, word;
    for (;;) {
        out = InfraRecord{};
        if (readLineToken(run, line, keyword))
            return 1;
        if (keyword == "BEGIN_SEQ")
            continue;
        auto bad = [&] { return reportError(kMsgReadSeq, run.seqName); };
        for (const InfraKeyword& k : kInfraKeywords) {
            if (keyword != k.word)
                continue;
            out.kind = k.kind;
            std::string countLine, first;
            if (readLineToken(run, countLine, first))
                return 1;
            // At least one bit is required here, while LEARNID further down also accepts a count
            // of 0.
            if (!parseInt32(first, out.bits) || out.bits <= 0)
                return bad();
            std::string placeLine;
            if (readLineToken(run, placeLine, first))
                return 1;
            LineWords place(placeLine);
            place.next(first);
            if (!parseInt32(first, out.number) || out.number < 0 || !place.next(word) ||
                !parseInt32(word, out.offset) || out.offset < 0)
                return bad();
            // A record that does not open its scan's result block names its first bit there.
            if (place.next(word) && (!parseInt32(word, out.start) || out.start < 0))
                return bad();
            return 0;
        }
        LineWords words(line);
        words.next(keyword);
        if (keyword == "LEARNID") {
            out.kind = InfraStatement::LearnId;
            std::string name;
            if (!words.next(name) || !words.next(word) || !parseInt32(word, out.number) || out.number < 0 ||
                !words.next(word) || !parseInt32(word, out.bits) || out.bits < 0)
                return bad();
            if (words.next(word) && (!parseInt32(word, out.start) || out.start < 0))
                return bad();
            return addLearnedIdent(run, name, out.number, out.bits, out.ident);
        }
        if (keyword == "COMMENT") {
            out.kind = InfraStatement::Comment;
            std::string text = "!# ";
            while (words.next(word))
                text += word + " ";
            // The result of the write is returned as it is: a failed write ends the reading, and
            // otherwise the caller receives a Comment statement to pass over.
            return writeRawLine(run, text);
        }
        if (keyword == "END_SEQ" || keyword == "END_INFRA" || keyword == "END_CAPTURE" || keyword == "END_IDENT" ||
            keyword == "END_TRST") {
            out.kind = InfraStatement::End;
            return 0;
        }
        return bad();
    }
}

// ---- Memory images ---------------------------------------------------------------------------------------------

int openRvm(DecodeRun& run)
{
    if (!run.rvm.open(run.rvmName)) {
        // Whether the file opened at all is asked before close(), as it selects between the read
        // and the open message.
        bool opened = run.rvm.opened();
        run.rvm.close();
        return reportError(opened ? kMsgReadRvm : kMsgOpenRvm, run.rvmName);
    }
    return 0;
}

int openEvm(DecodeRun& run)
{
    if (!run.evm.open(run.evmName)) {
        bool opened = run.evm.opened();
        run.evm.close();
        return reportError(opened ? kMsgReadEvm : kMsgOpenEvm, run.evmName);
    }
    return 0;
}

// Sends the message itself and also hands back `result`, so a caller that gets 1 can still tell an
// early end from a reading failure.
int readRvmByte(DecodeRun& run, std::uint8_t& out, ReadResult& result)
{
    result = run.rvm.readByte(out);
    if (result == ReadResult::End)
        return reportError(kMsgRvmEnd, run.rvmName);
    if (result == ReadResult::Failed)
        return reportError(kMsgReadRvm, run.rvmName);
    return 0;
}

int readRvmBitString(DecodeRun& run, int32_t bits, std::string& out)
{
    out.clear();
    if (bits <= 0)
        return 0;
    // The sum is formed in 64 bits, as adding 7 to a count near the 32-bit limit would overflow.
    // Comparing with the bytes left before the string is made keeps a huge count from allocating
    // memory that the file cannot fill.
    std::uint64_t bytes = (static_cast<std::uint64_t>(bits) + 7) / 8;
    if (run.rvm.remaining() < bytes)
        return reportError(kMsgRvmEnd, run.rvmName);
    out.assign(static_cast<std::size_t>(bits), '0');
    for (std::uint64_t j = 0; j < bytes; ++j) {
        std::uint8_t byte;
        ReadResult result;
        if (readRvmByte(run, byte, result))
            return 1;
        for (int k = 0; k < 8; ++k) {
            std::uint64_t i = j * 8 + k;
            if (i >= static_cast<std::uint64_t>(bits))
                break;
            // The lowest bit of the first byte goes to the right end. For 10 bits, the bytes 0x05
            // and 0x02 set bits 0, 2 and 9 and give "1000000101"; the upper six bits of the second
            // byte are ignored.
            if (byte & (1u << k))
                out[static_cast<std::size_t>(bits) - 1 - i] = '1';
        }
    }
    return 0;
}

// ---- Parallel-pin results ----------------------------------------------------------------------------------------

int readRppRecord(DecodeRun& run, RppRecord& out)
{
    std::string line, word;
    // A usable line looks like "VECTOR 12 PAR pin 1". The first line of another form, or with a
    // pin name over 255 characters, ends the records without a message. The file is closed then,
    // so later calls return 0 at once. After a 0, `out` may hold parts of the refused line.
    if (run.rpp.isOpen() && run.rpp.readLine(line) == ReadResult::Ok) {
        LineWords words(line);
        int32_t vector = 0;
        if (words.next(word, " \t") && word == "VECTOR" && words.next(word, " \t") && parseInt32(word, vector) &&
            words.next(word, " \t") && word == "PAR" && words.next(out.pin, " \t") && out.pin.size() <= 255 &&
            words.next(word, " \t") && parseInt32(word, out.value)) {
            out.vector = vector;
            return 1;
        }
    }
    run.rpp.close();
    return 0;
}

} // namespace korvid
