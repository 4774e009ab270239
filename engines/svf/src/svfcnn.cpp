// The SVF player's reader of CNN connection files, the check of its board TAP and how a channel
// is applied to a run.
#include "svfrun.h"

#include <cnnpattern/cnnpattern.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>

namespace svf {

namespace {

struct CnnError {}; // the message is sent; the reading ends

// Holds the whole text in text_ and walks it once with pos_, while line_ moves along for the
// messages. The grammar methods draw their words through next() and need(); an error inside them
// sends its message and throws CnnError, which read() turns into a null result. One object serves
// one read, since position and flags are not reset.
class CnnReader {
public:
    CnnReader(const char *fileName, EngineContext *ctx) : name_(fileName), ctx_(ctx) {}

    std::unique_ptr<CnnChannel> read(bool *second);

private:
    // The next word in upper case; false at the end of the file.
    bool next(std::string &word);
    std::string need(); // a word; the end of the file is CC39
    [[noreturn]] void fail(const char *fmt, const std::string &word);
    [[noreturn]] void failNumbered(int number, const std::string &word);
    std::string itemsUntil(std::vector<CnnItem> &list, const char *end, bool inSequence);
    void items(std::vector<CnnItem> &list, const char *end, int emptyNumber);
    bool boardTap(const std::string &word, uint32_t &tap);
    void sequence(std::vector<CnnStep> &steps, const char *end, int emptyNumber);
    void channel(CnnChannel &c);

    const char *name_;
    EngineContext *ctx_;
    std::string text_;
    size_t pos_ = 0;
    int line_ = 1;
    bool restricted_ = false, free_ = false;
    std::vector<uint32_t> testerTaps_; // of the channels read so far
};

void CnnReader::fail(const char *fmt, const std::string &word)
{
    cnnMessage(ctx_, 0, 1, 0, 0, fmt, word.c_str(), line_);
    throw CnnError{};
}

void CnnReader::failNumbered(int number, const std::string &word)
{
    char fmt[96];
    // The doubled percent signs survive this formatting as %s and %d for cnnMessage to fill, while
    // number goes in now: 25 gives #CC25.
    std::snprintf(fmt, sizeof fmt, "Unexpected keyword %%s, expected pattern or boardtap near line %%d  #CC%02d", number);
    cnnMessage(ctx_, 0, 1, 0, 0, fmt, word.c_str(), line_);
    throw CnnError{};
}

// Skips blanks and comments in a loop, since either can follow the other, then takes everything up
// to the next blank. A ! in the middle of a word belongs to the word.
bool CnnReader::next(std::string &word)
{
    const size_t n = text_.size();
    for (;;) {
        while (pos_ < n && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
            if (text_[pos_] == '\n')
                ++line_;
            ++pos_;
        }
        if (pos_ >= n)
            return false;
        if (text_[pos_] == '!') {
            // Stops on the line end without passing it, so that the blank loop above counts that
            // line.
            while (pos_ < n && text_[pos_] != '\n')
                ++pos_;
            continue;
        }
        break;
    }
    const size_t start = pos_;
    while (pos_ < n && !std::isspace(static_cast<unsigned char>(text_[pos_])))
        ++pos_;
    if (pos_ - start >= 300) {
        cnnMessage(ctx_, 0, 1, 0, 0, "Error #CC02: Line %d of CNN file too long", line_);
        throw CnnError{};
    }
    // A word needs a blank or a line end after it. Text that stops right behind a word, such as a
    // last END_TESTER_CHANNEL without a line end, gives CC03 and no channel.
    if (pos_ >= n) {
        cnnMessage(ctx_, 0, 1, 0, 0, "Error #CC03: Unexpected end of CNN file");
        throw CnnError{};
    }
    word.assign(text_, start, pos_ - start);
    for (char &c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return true;
}

std::string CnnReader::need()
{
    std::string w;
    if (!next(w)) {
        cnnMessage(ctx_, 0, 1, 0, 0, "Unexpected end of CNN file '%s'  #CC39", name_);
        throw CnnError{};
    }
    return w;
}

// TAPm: true with the number; "TAP" without a number is CC08; other words are no TAP.
bool CnnReader::boardTap(const std::string &word, uint32_t &tap)
{
    if (word.compare(0, 3, "TAP") != 0)
        return false;
    // At most 9 digits may follow TAP, so the number is no more than 999999999 and fits uint32_t
    // without stoul throwing.
    if (word.size() == 3 || word.size() > 12 || word.find_first_not_of("0123456789", 3) != std::string::npos)
        fail("Unknown board TAP %s near line %d  #CC08", word);
    tap = static_cast<uint32_t>(std::stoul(word.substr(3)));
    return true;
}

// Items up to the end keyword (within a sequence also up to the next IR, DR or TDIO), kept in
// shift order (the item written last first); answers the word that ended them.
std::string CnnReader::itemsUntil(std::vector<CnnItem> &list, const char *end, bool inSequence)
{
    std::vector<CnnItem> fileOrder;
    std::string pattern;
    auto flush = [&] {
        if (pattern.empty())
            return;
        CnnItem item;
        item.drive.length = static_cast<uint32_t>(pattern.size());
        // Bit 0 is the last character of the pattern. With 20 characters there are 20 / 16 + 2 = 3
        // words, and the first character goes to bit 19, which is bit 3 of word 1.
        item.drive.w.assign(pattern.size() / 16 + 2, 0);
        for (size_t i = 0; i < pattern.size(); ++i) {
            const size_t bit = pattern.size() - 1 - i;
            if (cnnpattern::drivesOne(pattern[i]))
                item.drive.w[bit / 16] = static_cast<uint16_t>(item.drive.w[bit / 16] | (1u << (bit % 16)));
        }
        fileOrder.push_back(std::move(item));
        pattern.clear();
    };
    std::string w;
    for (;;) {
        w = need();
        if (w == end || (inSequence && (w == "IR" || w == "DR" || w == "TDIO")))
            break;
        uint32_t tap = 0;
        if (boardTap(w, tap)) {
            // The pattern collected so far stands before this TAP in the file, so it has to be
            // stored first.
            flush();
            CnnItem item;
            item.isTap = true;
            item.boardTap = tap;
            fileOrder.push_back(std::move(item));
            continue;
        }
        for (char c : w) { // the pattern characters, and Z, which drives 0 and expects nothing like L
            if (!cnnpattern::isPatternCharacter(c) && c != 'Z') {
                cnnMessage(ctx_, 0, 1, 0, 0, "Unknown pattern character '%c' near line %d  #CC38", c, line_);
                throw CnnError{};
            }
        }
        pattern += w; // consecutive words form one pattern, the earlier word the higher bits
    }
    flush();
    list.assign(std::make_move_iterator(fileOrder.rbegin()), std::make_move_iterator(fileOrder.rend()));
    return w;
}

void CnnReader::items(std::vector<CnnItem> &list, const char *end, int emptyNumber)
{
    std::vector<CnnItem> read;
    itemsUntil(read, end, false);
    if (read.empty())
        failNumbered(emptyNumber, end);
    list = std::move(read);
}

// Each step starts with the keyword that ended the one before, which itemsUntil() hands back in w.
// For IR TAP1 DR TAP1 END_INIT_SEQ the words IR and DR open steps of kind 2 and 1, and the end
// word stops the loop.
void CnnReader::sequence(std::vector<CnnStep> &steps, const char *end, int emptyNumber)
{
    std::string w = need();
    if (w == end)
        return; // a sequence without steps is dropped
    if (w != "IR" && w != "DR" && w != "TDIO")
        fail("Unexpected keyword %s near line %d  #CC21", w);
    for (;;) {
        CnnStep step;
        step.kind = w == "DR" ? 1 : w == "IR" ? 2 : 3;
        w = itemsUntil(step.items, end, true);
        if (step.items.empty())
            failNumbered(w == end ? emptyNumber : 24, w);
        steps.push_back(std::move(step));
        if (w == end)
            return;
    }
}

// Takes the words in a fixed order: the tester TAP, then either one board TAP alone, or an
// optional INIT_SEQ, IR_SHIFT, DR_SHIFT and an optional TERM_SEQ, up to END_TESTER_CHANNEL.
void CnnReader::channel(CnnChannel &c)
{
    // Copied now, so a TRST keyword affects the channels after it; one that follows the first
    // channel does not reach the channel that read() returns.
    c.trstRestricted = restricted_;
    c.trstFree = free_;
    std::string w = need();
    uint32_t tap = 0;
    if (w.compare(0, 3, "TAP") != 0 || w.size() == 3 || w.size() > 12 ||
        w.find_first_not_of("0123456789", 3) != std::string::npos)
        fail("Unknown Tester Channel %s near line %d  #CC05", w);
    c.testerTap = static_cast<uint32_t>(std::stoul(w.substr(3)));
    // A tester TAP reaches one board TAP: a second channel for it would be a second connection.
    for (const uint32_t seen : testerTaps_)
        if (seen == c.testerTap)
            fail("Tester Channel %s already in use near line %d  #CC05", w);
    testerTaps_.push_back(c.testerTap);
    w = need();
    // The short form: a board TAP with no patterns around it. IR and DR get the same single item,
    // and sides() then finds nothing to put before or after it.
    if (boardTap(w, tap)) {
        CnnItem item;
        item.isTap = true;
        item.boardTap = tap;
        c.irItems.push_back(item);
        c.drItems.push_back(item);
        w = need();
        if (w != "END_TESTER_CHANNEL")
            fail("Unexpected keyword %s, expected END_TESTER_CHANNEL near line %d  #CC20", w);
        return;
    }
    if (w == "INIT_SEQ") {
        sequence(c.init, "END_INIT_SEQ", 25);
        // INIT_SEQ directly followed by END_INIT_SEQ leaves no steps and counts as no init, which
        // matters to applySvfCnn() when it decides on TRST.
        c.hasInit = !c.init.empty();
        w = need();
        if (w != "IR_SHIFT")
            fail("Unexpected keyword %s, expected IR_SHIFT near line %d  #CC15", w);
    } else if (w != "IR_SHIFT") {
        fail("Unexpected keyword %s near line %d  #CC13", w);
    }
    items(c.irItems, "END_IR_SHIFT", 27);
    w = need();
    if (w != "DR_SHIFT")
        fail("Unexpected keyword %s, expected DR_SHIFT near line %d  #CC17", w);
    items(c.drItems, "END_DR_SHIFT", 28);
    w = need();
    if (w == "TERM_SEQ") {
        sequence(c.term, "END_TERM_SEQ", 26);
        w = need();
        if (w != "END_TESTER_CHANNEL")
            fail("Unexpected keyword %s, expected END_TESTER_CHANNEL near line %d  #CC20", w);
    } else if (w != "END_TESTER_CHANNEL") {
        fail("Unexpected keyword %s near line %d  #CC19", w);
    }
}

// Loads the file in one go and parses each channel although just the first is returned, so an
// error in a later one makes the whole file fail. second is written on success alone.
std::unique_ptr<CnnChannel> CnnReader::read(bool *second)
{
    {
        std::ifstream in(name_, std::ios::binary);
        if (!in) {
            cnnMessage(ctx_, 0, 1, 0, 0, "Error opening file '%s'  #CC01", name_);
            return nullptr;
        }
        std::ostringstream all;
        all << in.rdbuf();
        text_ = all.str();
    }
    std::vector<std::unique_ptr<CnnChannel>> channels;
    try {
        std::string w;
        bool version = false;
        while (!version) {
            if (!next(w)) {
                cnnMessage(ctx_, 0, 1, 0, 0, "Unexpected end of CNN file '%s'  #CC39", name_);
                return nullptr;
            }
            version = w == "SYNTAX_VERSION";
        }
        w = need();
        if (w != "1.2")
            fail("Unknown syntax version %s near line %d  #CC03", w);
        // At file level an unknown word is passed over without a message; inside a channel it is
        // an error.
        while (next(w)) {
            if (w == "TRST_RESTRICTED")
                restricted_ = true;
            else if (w == "TRST_FREE")
                free_ = true;
            else if (w == "TESTER_CHANNEL") {
                auto c = std::make_unique<CnnChannel>();
                channel(*c);
                channels.push_back(std::move(c));
            }
        }
        if (channels.empty()) {
            cnnMessage(ctx_, 0, 1, 0, 0, "Unexpected end of CNN file '%s'  #CC39", name_);
            return nullptr;
        }
    } catch (const CnnError &) {
        return nullptr;
    } catch (const std::bad_alloc &) {
        cnnMessage(ctx_, 0, 1, 1, 0, "Memory allocation error  #CC04");
        return nullptr;
    }
    *second = channels.size() > 1;
    return std::move(channels.front());
}

// The patterns on either side of the board TAP in an item list held in shift order: the one
// shifted before the board TAP (written after it) and the one shifted after it.
void sides(const std::vector<CnnItem> &list, Bits &before, Bits &after)
{
    // list.size() stands for no board TAP, and before and after then keep what they held. Looking
    // at the direct neighbours is enough, because itemsUntil() joins consecutive pattern words
    // into one item: A TAP3 B is held as B, TAP3, A, so B goes to before and A to after.
    size_t tap = list.size();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].isTap) {
            tap = i;
            break;
        }
    if (tap == list.size())
        return;
    if (tap > 0 && !list[tap - 1].isTap)
        before = list[tap - 1].drive;
    if (tap + 1 < list.size() && !list[tap + 1].isTap)
        after = list[tap + 1].drive;
}

} // namespace

std::unique_ptr<CnnChannel> readSvfCnnFile(const char *fileName, EngineContext *ctx, bool *secondChannel)
{
    *secondChannel = false;
    CnnReader reader(fileName, ctx);
    return reader.read(secondChannel);
}

// Answers 0 when the channel names boardTap and no other board TAP in its shifts, init and term
// steps; 1 otherwise, also when it names none.
int checkSvfCnnBoardTap(const CnnChannel &channel, uint32_t boardTap)
{
    bool found = false;
    uint32_t tap = 0;
    bool unique = true;
    auto look = [&](const std::vector<CnnItem> &items) {
        for (const CnnItem &i : items) {
            if (!i.isTap)
                continue;
            // Each number is compared with the one before it, which catches any mixture: 2, 2, 3
            // clears unique at the 3, and nothing sets it again.
            if (found && i.boardTap != tap)
                unique = false;
            found = true;
            tap = i.boardTap;
        }
    };
    look(channel.irItems);
    look(channel.drItems);
    for (const auto *steps : {&channel.init, &channel.term})
        for (const CnnStep &s : *steps)
            look(s.items);
    return found && unique && tap == boardTap ? 0 : 1;
}

// Needs run.cnn set. With an INIT_SEQ and no TRST keyword the run is restricted and resets to
// idle; SVF_FLAG_INIT_SEQ_NO_TRST_RESTRICT removes both effects. A TRST_RESTRICTED channel stays
// restricted under that flag but loses resetToIdle.
void applySvfCnn(Run &run)
{
    const CnnChannel &c = *run.cnn;
    const bool initAlone = (run.flags & SVF_FLAG_INIT_SEQ_NO_TRST_RESTRICT) != 0;
    run.trstRestricted = c.trstRestricted || (!c.trstFree && c.hasInit && !initAlone);
    run.resetToIdle = run.trstRestricted && !initAlone;
    sides(c.irItems, run.irBefore, run.irAfter);
    sides(c.drItems, run.drBefore, run.drAfter);
}

} // namespace svf
