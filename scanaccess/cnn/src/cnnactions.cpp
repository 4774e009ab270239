// The CNN grammar's actions and the records they make.
#include "cnn/cnnactions.h"
#include "cnn/cnndata.h"
#include "cnnreaderstate.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>

namespace {

// Builds the connection records while a CNN file is parsed and hands them to the data object that
// is current. Each new record is registered as pending together with its deleter, and is struck
// off once a parent record or the data takes it. What is still pending can therefore be freed
// without touching anything that has an owner. Pattern words gather in a builder, become a list,
// then part of a vector or shift pattern, a configuration, an interface and at last a channel. The
// current data, pending records, crash flag and error list are process-wide statics without
// locking, so one read must finish before another starts.
Cnn_data *current = nullptr;

struct PatternBuilder
{
    QStringList *list = new QStringList;
    QString text;
    // True when the last word is already in the list, so text holds nothing that still has to be
    // appended.
    bool stored = false;
    ~PatternBuilder() { delete list; }
};

// Records made by the actions that no owner holds yet, with how to free each.
std::map<void *, std::function<void()>> &pending()
{
    static std::map<void *, std::function<void()>> p;
    return p;
}

// Registers a record under its address; the captured typed pointer lets the right destructor run
// although the map knows only void pointers.
template <typename T> T *track(T *record)
{
    pending()[record] = [record] { delete record; };
    return record;
}

// Ends the pending state without freeing, so the caller must store or delete the result. T must be
// the type the record was made with, since the cast is unchecked. Null passes through.
template <typename T> T *take(void *record)
{
    if (record)
        pending().erase(record);
    return static_cast<T *>(record);
}

// Runs an action; running out of memory marks the read as crashed.
template <typename F> auto guarded(F f) -> decltype(f())
{
    try {
        return f();
    } catch (const std::bad_alloc &) {
        cnnReaderCrashed() = true;
        // Value-initialises the action's result type: null for actions that return a record, 0 for
        // the others.
        return decltype(f())();
    }
}

} // namespace

bool &cnnReaderCrashed()
{
    static bool crashed = false;
    return crashed;
}

std::vector<std::pair<int, QString>> &cnnReaderErrors()
{
    static std::vector<std::pair<int, QString>> errors;
    return errors;
}

void cnnReaderReleasePending()
{
    auto &p = pending();
    while (!p.empty()) {
        auto it = p.begin();
        auto release = std::move(it->second);
        // The entry leaves the map before its deleter runs, so the map holds no freed record.
        p.erase(it);
        release();
    }
}

Cnn_data *cnnCurrentData()
{
    return current;
}

void cnnSetCurrentData(Cnn_data *data)
{
    current = data;
}

Cnn_data::Cnn_data() : header(new Cnn_header)
{
    current = this;
}

Cnn_data::~Cnn_data()
{
    current = nullptr;
    delete header;
    qDeleteAll(channels);
    messages.clear();
}

Tester_channel_def *Cnn_data::channelOfTesterTap(int n) const
{
    for (Tester_channel_def *c : channels)
        if (c->testerTap == n)
            return c;
    return nullptr;
}

int Cnn_data::highestTesterTap() const
{
    int highest = 0;
    for (const Tester_channel_def *c : channels)
        if (c->testerTap > highest)
            highest = c->testerTap;
    return highest;
}

// Takes ownership and does not look for duplicates; the grammar actions check with channelFree
// first.
void Cnn_data::addChannel(Tester_channel_def *channel)
{
    channels.append(channel);
    if (channels.size() > 1)
        severalChannels = 1;
}

void Cnn_data::setHeader(Cnn_header *h)
{
    // Setting the header already held must not free it.
    if (h == header)
        return;
    delete header;
    header = h;
}

extern "C" {

const char *cnnText(pANTLR3_STRING text)
{
    return text ? reinterpret_cast<const char *>(text->chars) : nullptr;
}

// "TAP12" gives 12, "TAP-3" gives -3, and "TAP" alone gives 0. Reading stops at the first
// character that is not a digit.
int cnnTapValue(const char *word)
{
    if (!word || std::strncmp(word, "TAP", 3) != 0)
        return 0;
    const char *p = word + 3;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        // Clamping after each digit keeps the next multiplication by ten within long long and the
        // result within int.
        if (v > 0x7FFFFFFF)
            v = 0x7FFFFFFF;
    }
    return static_cast<int>(negative ? -v : v);
}

void cnnActionSetCurrent(void *data)
{
    current = static_cast<Cnn_data *>(data);
}

void cnnActionSetHeader(const char *major, const char *minor, const char *design, const char *revision, int trst)
{
    guarded([&] {
        if (!current)
            return 0;
        auto *h = new Cnn_header;
        h->syntaxMajor = QString::fromLatin1(major ? major : "");
        h->syntaxMinor = QString::fromLatin1(minor ? minor : "");
        h->design = QString::fromLatin1(design ? design : "");
        h->revision = QString::fromLatin1(revision ? revision : "");
        h->trstMode = trst ? 1 : 0;
        current->setHeader(h);
        return 0;
    });
}

namespace {

// A tester TAP has one channel: a second block for it is refused (and left out), with its line.
bool channelFree(int testerTap, int line)
{
    for (const Tester_channel_def *c : current->channels)
        if (c->testerTap == testerTap) {
            cnnReaderErrors().push_back({line, QStringLiteral("channel already in use")});
            return false;
        }
    return true;
}

} // namespace

void cnnActionAddDirect(int testerTap, int boardTap, int line)
{
    guarded([&] {
        if (!current || !channelFree(testerTap, line))
            return 0;
        auto *c = new Tester_channel_def;
        c->testerTap = testerTap;
        c->boardTap = boardTap;
        current->addChannel(c);
        return 0;
    });
}

void cnnActionAddIface(int testerTap, void *interfaceDesc, int line)
{
    guarded([&] {
        // Taken before the checks, so this call owns the description on every path and has to
        // delete it when the channel is refused.
        auto *desc = take<Interface_desc>(interfaceDesc);
        if (!current || !channelFree(testerTap, line)) {
            delete desc;
            return 0;
        }
        auto *c = new Tester_channel_def;
        c->testerTap = testerTap;
        c->interfaceDesc = desc;
        current->addChannel(c);
        current->segmentedIr = 1;
        current->segmentedDr = 1;
        return 0;
    });
}

void *cnnActionNewIface(void *staticConfig, void *mdropConfig)
{
    return guarded([&]() -> void * {
        // The parent is allocated before its parts are taken, so if that allocation fails the
        // parts are still pending and get freed.
        auto *d = track(new Interface_desc);
        d->staticConfig = take<Static_config>(staticConfig);
        d->mdropConfig = take<Mdrop_config>(mdropConfig);
        return d;
    });
}

void *cnnActionNewStatic(void *initSequence, void *irShift, void *drShift, void *termSequence)
{
    return guarded([&]() -> void * {
        auto *s = track(new Static_config);
        s->initSequence = take<Shift_sequence>(initSequence);
        s->irShift = take<Shift_pattern>(irShift);
        s->drShift = take<Shift_pattern>(drShift);
        s->termSequence = take<Shift_sequence>(termSequence);
        return s;
    });
}

void *cnnActionNewVectorList(void)
{
    return guarded([&]() -> void * { return track(new QList<Shift_vector *>); });
}

void cnnActionListAdd(void *list, void *vector)
{
    guarded([&] {
        if (!list || !vector)
            return 0;
        auto *l = static_cast<QList<Shift_vector *> *>(list);
        // Appending comes before taking: if the append runs out of memory, the vector is still
        // pending and is not lost.
        l->append(static_cast<Shift_vector *>(vector));
        take<Shift_vector>(vector);
        // The list owns its vectors until a sequence takes them.
        pending()[list] = [l] {
            qDeleteAll(*l);
            delete l;
        };
        return 0;
    });
}

void *cnnActionNewSequence(void *list)
{
    return guarded([&]() -> void * {
        auto *s = track(new Shift_sequence);
        if (auto *l = static_cast<QList<Shift_vector *> *>(list)) {
            s->vectors = *l;
            // The list's pending deleter would also delete the vectors, which the sequence now
            // owns. So the entry is dropped and only the container is deleted. A null list gives
            // an empty sequence.
            pending().erase(list);
            delete l;
        }
        return s;
    });
}

void *cnnActionNewShiftPattern(void *patterns, int ir)
{
    return guarded([&]() -> void * {
        auto *p = track(new Shift_pattern);
        p->patterns = take<QStringList>(patterns);
        // Two or more items mean that a word containing T split the pattern; literal words alone
        // join into one item.
        if (current && p->patterns && p->patterns->size() >= 2)
            (ir ? current->segmentedIr : current->segmentedDr) = 1;
        return p;
    });
}

void *cnnActionNewVector(int operation, int stableState, void *patterns)
{
    return guarded([&]() -> void * {
        auto *v = track(new Shift_vector);
        v->operation = static_cast<uint32_t>(operation);
        v->stableState = static_cast<uint32_t>(stableState);
        v->patterns = take<QStringList>(patterns);
        return v;
    });
}

void *cnnActionNewPattern(void)
{
    return guarded([&]() -> void * { return track(new PatternBuilder); });
}

// Joins neighbouring literal words and keeps each word containing T as its own item. The words 01,
// 10, TAP2, 11 first collect as 0110; TAP2 flushes that and is appended itself, and 11 starts a
// new text. The finished list is 0110, TAP2, 11.
void cnnActionPatternWord(void *builder, const char *word)
{
    guarded([&] {
        auto *b = static_cast<PatternBuilder *>(builder);
        if (!b || !word)
            return 0;
        const QString w = QString::fromLatin1(word);
        const bool tap = w.contains(QLatin1Char('T'));
        if (b->list->isEmpty() && b->text.isNull()) {
            b->text = w;
            if (tap) {
                b->list->append(w);
                b->stored = true;
            }
        } else if (tap) {
            if (!b->stored)
                b->list->append(b->text);
            b->stored = true;
            b->list->append(w);
        } else if (b->stored) {
            b->text = w;
            b->stored = false;
        } else {
            b->text += w;
        }
        return 0;
    });
}

void *cnnActionPatternList(void *builder)
{
    return guarded([&]() -> void * {
        auto *b = take<PatternBuilder>(builder);
        if (!b)
            return nullptr;
        // A trailing literal run has no later word to flush it, so it is appended here.
        if (!b->stored)
            b->list->append(b->text);
        QStringList *list = b->list;
        // Detaches the list so that the builder's destructor does not delete what is returned.
        b->list = nullptr;
        delete b;
        return track(list);
    });
}

void *cnnActionNewMdrop(void)
{
    return guarded([&]() -> void * { return track(new Mdrop_config); });
}

void cnnActionMdropNumber(void *mdrop, const char *word)
{
    auto *m = static_cast<Mdrop_config *>(mdrop);
    // strtol reads the leading decimal digits and gives 0 when there are none.
    if (m && word)
        m->dropNumber = static_cast<int32_t>(std::strtol(word, nullptr, 10));
}

void cnnActionMdropAdd(void *mdrop, void *drop)
{
    guarded([&] {
        auto *m = static_cast<Mdrop_config *>(mdrop);
        if (m && drop)
            m->drops.append(take<Drop_spec>(drop));
        return 0;
    });
}

void *cnnActionFinishMdrop(void *mdrop)
{
    // The record stays pending until an interface description takes it.
    return mdrop;
}

void *cnnActionNewDrop(void)
{
    return guarded([&]() -> void * { return track(new Drop_spec); });
}

void cnnActionDiscard(void *record)
{
    // Null or a record that already has an owner is not found and is left alone, which prevents a
    // double free.
    auto it = pending().find(record);
    if (it == pending().end())
        return;
    auto release = std::move(it->second);
    pending().erase(it);
    release();
}

} // extern "C"
