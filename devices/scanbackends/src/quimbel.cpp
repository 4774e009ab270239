// quimbel: the scan-function operations on blaster cables. The cable library
// (libjtag_hw_<name>.so) queues raw clocks and shifts; this library tracks the TAP state, walks
// the TMS paths, and matches the TDO bits that the cable library reports through its callbacks
// with the scans that asked for them (pending-scan records). One default session serves the plain
// operations; the x_ operations take a session number first.
#include <jtag_hw/jtag_hw.h>
#include <scanfunction/sfl.h>

#include <qvplatform/clock.h>
#include <qvplatform/installpath.h>
#include <qvplatform/library.h>

#include <sys/stat.h>

#include <atomic>
#include <bit>
#include <cctype>
#include <chrono>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <vector>

// C linkage keeps the exported names unmangled so that callers can look them up by name, and the
// default visibility exports them even when the library is built with hidden symbols.
#define QUIMBEL_API extern "C" __attribute__((visibility("default")))

namespace {

// The most bits shiftBits lets pile up before it flushes. It must stay a multiple of 32, because
// shiftBits finds the TDI word of its next piece with done / 32.
constexpr std::uint32_t kFlushBits = 4096;
constexpr std::uint32_t kIdlePiece = 4000;
// Set in an answer of cbBitCount, this top bit says that the TDO of the counted clocks is not
// wanted; the lower 31 bits hold the count.
constexpr std::uint32_t kDiscard = 0x80000000u;
// How long a call waits for the cable to deliver the TDO of what it flushed, on top of the waits
// queued since the last complete delivery (counted up to the longest single wait).
constexpr auto kDeliveryLimit = std::chrono::seconds(10);
// The longest wait one delay can carry in 32 bits of microseconds, about 71.6 minutes.
// waitDelivered caps the sum of the queued waits at this value.
constexpr std::uint64_t kMaxQueuedDelayUs = 0xFFFFFFFFull;

// ---- spin locks (yields go through the suite clock) ----

// Takes a lock word that is free at `freeValue`; false after the given tries.
bool takeLock(std::atomic<int>& word, int freeValue, int heldValue, int sleepMs)
{
    // The first 524288 failed tries just yield, the later ones sleep, so a short hold costs little
    // and a long one does not burn a core. With sleepMs 5 the sleeping part alone lasts about 44
    // minutes before the lock is given up.
    for (int tries = 0; tries < 1048575; ++tries) {
        // A failed compare_exchange overwrites `expected` with the value it found, so it has to be
        // set again for each try. The weak form may also fail on a free word, which merely costs
        // one more round.
        int expected = freeValue;
        if (word.compare_exchange_weak(expected, heldValue))
            return true;
        if (tries < 524288)
            qvp::clock::yield();
        else
            qvp::clock::sleepMs(sleepMs);
    }
    return false;
}

// One scan together with the clocks that lead up to it. The skip clocks come before the data on
// the cable, and delivered <= announced <= data holds throughout. The tail of the list has data 0
// and only gathers skip clocks until addRecord turns it into a scan.
struct Record {
    std::uint64_t skip = 0;      // clocks before the scan's data (TDO discarded)
    std::uint64_t data = 0;      // the scan's bits
    std::uint64_t announced = 0; // data bits announced by the cable library
    std::uint64_t delivered = 0; // data bits delivered
    // Points to the caller's buffer or to ownTdo. Records sit in a std::list, whose nodes do not
    // move, so pointers into a record's own vectors stay good while other records come and go.
    std::uint16_t* tdo = nullptr;
    std::vector<std::uint16_t> ownTdo, ownExpected, ownMask;
    const std::uint16_t* expected = nullptr;
    const std::uint16_t* mask = nullptr;
};

// The state of one open cable. Operations reach it with the slot lock held. The cable library's
// callbacks come without that lock, so what both sides touch is either atomic or guarded by
// `spin`.
struct Session {
    std::int32_t number = 0;
    void* cable = nullptr;
    std::string name, port;
    SflControllerInfo info{};
    qvp::Library library;
    CableDriverTable* driver = nullptr;
    int stopState = SFL_STATE_RTI;
    // A stable state from 1 to 4, -1 while a scan is under way, or SFL_STATE_UNKNOWN. It follows
    // the queued clocks, so it runs ahead of the real TAP until the next flush.
    int state = SFL_STATE_UNKNOWN;
    bool compareError = false;
    int protocol = 0;
    // Set by opProtocol and used up by armedDelay, which puts a delay of 500 microseconds in front
    // of the next move or scan that starts from RTI.
    bool armedWait = false;
    // Errors seen in a callback wait here until waitDelivered moves them to `error`; an operation
    // that does not wait for delivery leaves them for a later one.
    std::atomic<int> callbackError{0};
    int buffering = 0;
    std::vector<std::uint32_t> tdi32;
    // 1 means free, 0 or less means held; see SpinGuard.
    std::atomic<int> spin{1};
    std::uint64_t queued = 0; // clocks since the last flush
    // The list is never empty between operations: createSession and discardPending put a tail in,
    // and cbTdoData does not erase the last record.
    std::list<Record> records; // the last one is the tail that collects clocks
    std::atomic<int> error{0};
    // Under the spin lock: clocks handed over by successful flushes, clocks the cable library has
    // accounted for (discarded or announced), and announced bits of discarded records whose TDO may
    // still come.
    std::uint64_t sent = 0;
    // Callbacks can run while the driver is still inside its flush, before `sent` is raised, so
    // this may be ahead of `sent` for a moment.
    std::uint64_t accounted = 0;
    std::uint64_t droppedAnnounced = 0;
    // Microseconds of waits queued since the last complete delivery: the cable runs them before the
    // TDO comes back, so they lengthen the time a delivery may take.
    std::uint64_t queuedDelayUs = 0;
};

// The lock word is -1 when free and 0 when held, and it serializes the operations on one session.
// The session pointer is atomic because callbacks read it without taking the lock.
struct Slot {
    std::atomic<int> lock{-1};
    std::atomic<Session*> session{nullptr};
};

// ---- the session table ----

// The slots live in chunks that never move once made: chunk 0 holds 16 slots, chunk k (k >= 1)
// 16 << (k - 1), so the table doubles with each chunk up to 2^30 slots. The cable library's
// callbacks look a session up from their own thread without the table lock; an open that grows the
// table only adds a chunk and never moves a slot under them.
constexpr std::size_t kChunks = 27;
// 16 slots in chunk 0 plus 16 + 32 + ... + 2^29 in chunks 1 to 26 give exactly 2^30. The limit
// also keeps every session number within an int32.
constexpr std::size_t kMaxSlots = std::size_t(1) << 30;
std::atomic<Slot*> chunks[kChunks];
std::atomic<std::size_t> slotCount{0};

std::atomic<int> tableLock{-1};
// Where the next search for a free slot starts, guarded by tableLock. It moves past the slot just
// given out, so the number of a closed session is not handed out again at once while other slots
// are free.
std::size_t searchFrom = 0;
// Holds the error of calls that have no session to store it in, such as a failed open or a bad
// session number.
std::atomic<int> processError{0};

std::size_t chunkSize(std::size_t chunk)
{
    return chunk == 0 ? 16 : std::size_t(16) << (chunk - 1);
}

// The slot of an index below slotCount.
Slot& slotAt(std::size_t index)
{
    // From chunk 1 on, a chunk starts at the index that equals its own size, so subtracting the
    // size gives the offset. Index 40: 40 / 16 = 2, its bit width is 2, chunk 2 has 32 slots and
    // starts at 32, so the offset is 8.
    if (index < 16)
        return chunks[0].load(std::memory_order_acquire)[index];
    const std::size_t chunk = static_cast<std::size_t>(std::bit_width(index / 16));
    return chunks[chunk].load(std::memory_order_acquire)[index - chunkSize(chunk)];
}

// The slot of a session number, or null when the number names no slot.
Slot* slotOf(std::int32_t number)
{
    // Session numbers start at 1, so slot i belongs to number i + 1. The acquire load pairs with
    // the release store in growTable: whoever sees the larger count also sees the chunk behind it.
    if (number < 1 || static_cast<std::size_t>(number) > slotCount.load(std::memory_order_acquire))
        return nullptr;
    return &slotAt(static_cast<std::size_t>(number) - 1);
}

// The chunks go with the library.
struct ChunkRelease {
    ~ChunkRelease()
    {
        for (auto& chunk : chunks)
            delete[] chunk.exchange(nullptr);
    }
} chunkRelease;

// Adds the next chunk (table lock held); false when the table is at its largest or memory ran out.
bool growTable()
{
    // The count alone tells which chunk comes next. With 16 slots, 16 / 16 has bit width 1, so
    // chunk 1 adds 16 and makes 32; with 32 slots, chunk 2 adds 32 and makes 64.
    const std::size_t count = slotCount.load();
    if (count >= kMaxSlots)
        return false;
    const std::size_t chunk = count == 0 ? 0 : static_cast<std::size_t>(std::bit_width(count / 16));
    Slot* made = new (std::nothrow) Slot[chunkSize(chunk)];
    if (!made)
        return false;
    // The chunk has to be in place before the count covers it. The other way round, a callback
    // could pass the range check in slotOf and read a null chunk pointer.
    chunks[chunk].store(made, std::memory_order_release);
    slotCount.store(count + chunkSize(chunk), std::memory_order_release);
    return true;
}

// openCounter is -1 when closed and 0 once open_sfl has claimed the default session, even before
// `number` is known. The two flags do not block anything; they only choose what sfl_error_nbr
// answers.
struct DefaultSession {
    std::int32_t number = -1;
    std::atomic<int> openCounter{-1};
    bool notOpen = false;
    bool secondOpen = false;
} defaultSession;

const std::uint32_t kTapTypes[1] = {32};
// A shared target for the pointer fields of the controller info, so a caller that follows one
// reads 0 instead of hitting null.
const std::uint32_t kZero = 0;

// Guards the records and clock counters that an operation and the callbacks share. It is not
// recursive: a holder that calls addSkip, allDelivered or another function that takes it would
// spin forever.
class SpinGuard {
public:
    explicit SpinGuard(Session& s) : s_(s)
    {
        // Only the thread that brings the word from 1 to 0 gets the lock, since fetch_sub returns
        // the old value. A thread that finds 0 or less adds its 1 back before yielding, so that
        // the word can return to 1.
        while (s_.spin.fetch_sub(1) <= 0) {
            s_.spin.fetch_add(1);
            qvp::clock::yield();
        }
    }
    ~SpinGuard() { s_.spin.fetch_add(1); }

private:
    Session& s_;
};

// The session of a number with its slot lock held, or null (process error 61).
Session* acquire(std::int32_t number)
{
    // This first look at the slot is made without the lock and only sorts out numbers that name no
    // session. The session counts as found only after the second look below, made with the lock
    // held.
    Slot* slot = slotOf(number);
    if (!slot || !slot->session.load()) {
        processError = SFL_ERR_EXECUTION_HANDLE;
        return nullptr;
    }
    if (!takeLock(slot->lock, -1, 0, 5)) {
        processError = SFL_ERR_EXECUTION_HANDLE;
        return nullptr;
    }
    // Closed while this call waited for the slot: give the slot back.
    Session* s = slot->session.load();
    if (!s) {
        slot->lock = -1;
        processError = SFL_ERR_EXECUTION_HANDLE;
    }
    return s;
}

// Reads the session's number, so the session must still exist. closeNumbered therefore does not
// call this; destroySession frees the slot lock there.
void release(Session* s)
{
    if (s)
        slotOf(s->number)->lock = -1;
}

// Takes no slot lock on purpose: the operation that waits for these callbacks holds that lock, so
// a callback asking for it would be stuck until the operation timed out.
Session* sessionOfCallback(std::int32_t number)
{
    Slot* slot = slotOf(number);
    return slot ? slot->session.load() : nullptr;
}

// ---- callbacks of the cable library ----

std::uint32_t cbBitCount(std::int32_t number, std::uint32_t n)
{
    // Says how many of the next n clocks belong together and whether their TDO is wanted. One
    // answer cannot mix both kinds, so it stops at the border. With skip 5 and data 8, a call with
    // 13 answers 5 with the discard bit, and a call with the remaining 8 answers 8.
    Session* s = sessionOfCallback(number);
    if (!s)
        return n | kDiscard;
    SpinGuard guard(*s);
    // Records are in scan order, and within a record the skip clocks come first. Fully announced
    // records that still await their TDO are passed over.
    for (auto it = s->records.begin(); it != s->records.end(); ++it) {
        Record& r = *it;
        if (r.skip) {
            const std::uint64_t k = std::min<std::uint64_t>(n, r.skip);
            r.skip -= k;
            s->accounted += k;
            return static_cast<std::uint32_t>(k) | kDiscard;
        }
        if (r.announced < r.data) {
            const std::uint64_t k = std::min<std::uint64_t>(n, r.data - r.announced);
            r.announced += k;
            s->accounted += k;
            return static_cast<std::uint32_t>(k);
        }
        if (std::next(it) == s->records.end())
            break;
    }
    if (s->records.empty())
        s->error = SFL_ERR_CONTROLLER_TIMEOUT;
    // The cable library counted more clocks than the records hold. The excess is discarded but
    // still goes into `accounted`, so that discardPending can work out what is outstanding.
    s->callbackError = SFL_ERR_INTERNAL;
    s->accounted += n;
    return n | kDiscard;
}

void cbTdoData(std::int32_t number, const std::uint32_t* words, std::uint32_t n)
{
    Session* s = sessionOfCallback(number);
    if (!s || !words)
        return;
    SpinGuard guard(*s);
    // TDO comes in the order it was announced, so it belongs to the first record that has
    // announced bits outstanding.
    auto it = s->records.begin();
    while (it != s->records.end() && it->delivered >= it->announced)
        ++it;
    if (it == s->records.end()) {
        // Bits announced for a scan that a cable error discarded meanwhile: dropped.
        if (s->droppedAnnounced >= n) {
            s->droppedAnnounced -= n;
            return;
        }
        s->callbackError = SFL_ERR_INTERNAL;
        return;
    }
    Record& r = *it;
    const std::uint64_t take = std::min<std::uint64_t>(n, r.announced - r.delivered);
    bool differs = false;
    // Bits are packed from the lowest upwards, 32 to a word in the source and 16 in the target.
    // Bit `at` counts from the start of the scan, because one scan may arrive in several calls.
    for (std::uint64_t i = 0; i < take; ++i) {
        const std::uint64_t at = r.delivered + i;
        unsigned bit = (words[i / 32] >> (i % 32)) & 1u;
        // With an expected array the buffer receives the difference and not the raw TDO: TDO 1
        // against expected 0 stores 1, equal bits store 0. The mask then clears the positions that
        // do not count. With a mask alone the TDO is in effect compared with zeros.
        if (r.expected)
            bit ^= (r.expected[at / 16] >> (at % 16)) & 1u;
        if (r.mask)
            bit &= (r.mask[at / 16] >> (at % 16)) & 1u;
        // Changes just this one bit, so the bits above the scan's end in the last word keep what
        // the caller had there; scan clears them later through clearTail.
        std::uint16_t& word = r.tdo[at / 16];
        word = static_cast<std::uint16_t>((word & ~(1u << (at % 16))) | (bit << (at % 16)));
        differs = differs || bit;
    }
    r.delivered += take;
    if ((r.expected || r.mask) && differs)
        s->compareError = true;
    // Announcements are made per record, so bits beyond this record's announced count have no
    // owner. They are dropped and the mismatch is reported.
    if (take < n)
        s->callbackError = SFL_ERR_INTERNAL;
    // A finished record goes at once, unless it is the tail, which has to stay to collect clocks.
    if (r.delivered == r.data && r.skip == 0 && std::next(it) != s->records.end())
        s->records.erase(it);
}

void cbNoop(std::int32_t) {}
// The guard lives for this one statement, so the callback returns once whoever held the spin lock
// has let go of it.
void cbBarrier(std::int32_t number)
{
    if (Session* s = sessionOfCallback(number))
        SpinGuard guard(*s);
}

// cbTdoData fills two entries, so TDO reported through either is matched with the records in the
// same way.
const CableCallbacks kCallbacks{48, cbTdoData, cbNoop, cbTdoData, cbBitCount, cbBarrier};

// ---- session creation and destruction ----

Session* createSession()
{
    // The table lock covers the search and the store, so two opens cannot pick the same slot. A
    // null return means the lock, the table or the memory could not be had; openSession reports
    // all three as out of memory.
    if (!takeLock(tableLock, -1, 0, 50))
        return nullptr;
    if (slotCount.load() == 0 && !growTable()) {
        tableLock = -1;
        return nullptr;
    }
    std::size_t count = slotCount.load();
    // `count` serves as the mark for "none free". After growTable it is also a valid index, the
    // first slot of the new chunk.
    std::size_t index = count;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = (searchFrom + k) % count;
        if (!slotAt(i).session.load()) {
            index = i;
            break;
        }
    }
    if (index == count && !growTable()) {
        tableLock = -1;
        return nullptr;
    }
    searchFrom = index + 1;
    auto* s = new (std::nothrow) Session();
    if (s) {
        s->number = static_cast<std::int32_t>(index + 1);
        // The first tail. addSkip uses records.back(), which needs at least one record.
        s->records.emplace_back();
        // Published last: from here on, callbacks and other callers can find the session by its
        // number, so its number and tail must already be set.
        slotAt(index).session.store(s);
    }
    tableLock = -1;
    return s;
}

void destroySession(Session* s)
{
    if (!s)
        return;
    takeLock(tableLock, -1, 0, 50);
    Slot& slot = *slotOf(s->number);
    // The pointer is cleared before the lock is freed. A thread waiting in acquire then gets the
    // lock, finds null and gives up instead of using a session that is about to be deleted.
    slot.session.store(nullptr);
    slot.lock = -1;
    // Once the session is gone errorNumber can answer only the process error, so the session's
    // last error moves there, unless an earlier one is still recorded.
    if (processError == 0)
        processError = s->error.load();
    tableLock = -1;
    delete s;
}

// ---- finding the cable library ----

bool validCableName(const std::string& name)
{
    // Neither a slash nor a dot passes, so the name stays a single part of the file name built in
    // loadCable.
    if (name.empty() || name.size() > 103)
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            return false;
    return true;
}

bool readable(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Tries up to three installation folders in order: QUARTUS_ROOTDIR, the recorded install
// directory, then the folder of the JTAG server's image. If none yields a library it falls back to
// the bare file name. On success s.driver points to the driver table, which s.library has to stay
// loaded for.
bool loadCable(Session& s)
{
    const std::string file = "libjtag_hw_" + s.name + ".so";
    std::vector<std::string> folders;
    if (const std::string root = qvp::environmentValue("QUARTUS_ROOTDIR"); !root.empty())
        folders.push_back(root + "/bin64");
    if (const std::string install = qvp::settingValue("Quartus", "Quartus Install Directory"); !install.empty())
        folders.push_back(install + "/bin64");
    if (std::string image = qvp::settingValue("JTAGServer", "ImagePath"); !image.empty()) {
        // Keeps the folder of the server's program: "/opt/q/bin64/server" gives "/opt/q/bin64".
        const std::size_t cut = image.find_last_of('/') != std::string::npos ? image.find_last_of('/') : image.find_last_of(':');
        if (cut != std::string::npos)
            folders.push_back(image.substr(0, cut));
    }
    bool loaded = false;
    // Entries that are not absolute paths are passed over. The first folder that has the file
    // decides: if loading from it fails, the later folders are not tried, only the fallback below.
    for (const std::string& folder : folders)
        if (!folder.empty() && folder[0] == '/' && readable(folder + "/" + file)) {
            loaded = s.library.load(folder + "/" + file);
            break;
        }
    if (!loaded && !s.library.load(file, reinterpret_cast<const void*>(&loadCable)))
        return false;
    auto get = s.library.resolveFunction<GetSupportedHardware>("get_supported_hardware");
    s.driver = get ? get(0) : nullptr;
    // A library without the entry point, or one that returns no table, is of no use here, so it is
    // unloaded before the failure is reported.
    if (!s.driver) {
        s.library.unload();
        return false;
    }
    return true;
}

// These values are fixed; none is read from the cable. The pointers lead to constants of this
// library, so they outlive any session.
void fillInfo(SflControllerInfo& info)
{
    info = SflControllerInfo{};
    info.flags = 0x0003FC0F;
    info.secondType = 7;
    info.controllerType = 6;
    info.maxTck = 6000;
    info.minTck = 6000;
    info.podType = 16;
    info.tapCount = 1;
    info.tapTypes = kTapTypes;
    for (auto& p : info.pointers)
        p = &kZero;
    info.currentTck = 6000;
    info.capabilities1 = 3;
    info.capabilities2 = 2;
}

// Splits the text at the first bracket: "abc[1-2]" gives the cable name "abc" and the port
// "[1-2]", which goes to the driver with its brackets. Without a bracket the whole text is the
// name and the port is empty. On failure *out stays 0, which is never a valid session number.
int openSession(std::int32_t* out, const char* interfaceText)
{
    if (out)
        *out = 0;
    const std::string text = interfaceText ? interfaceText : "";
    const std::size_t bracket = text.find('[');
    const std::string name = text.substr(0, bracket);
    // The cable name becomes part of a file name: only plain names are looked up.
    if (!validCableName(name)) {
        processError = SFL_ERR_WRONG_PARAMETER;
        return SFL_FAILED;
    }
    Session* s = createSession();
    if (!s) {
        processError = SFL_ERR_NO_MEMORY;
        return SFL_FAILED;
    }
    s->name = name;
    s->port = bracket == std::string::npos ? std::string() : text.substr(bracket);
    // The session is already in the table here, because the driver receives its number and may
    // call back with it while it is still opening.
    if (!loadCable(*s) || s->driver->open(&s->cable, s->port.c_str(), &kCallbacks, s->number) != 1) {
        if (s->error == 0)
            s->error = SFL_ERR_CONTROLLER_ACCESS;
        // Copied by hand because destroySession keeps an older process error if there is one, and
        // the caller should see why this open failed.
        processError = s->error.load();
        s->driver = nullptr;
        destroySession(s);
        return SFL_FAILED;
    }
    fillInfo(s->info);
    if (out)
        *out = s->number;
    return SFL_DONE;
}

// ---- clocks, flushes and waits ----

void addSkip(Session& s, std::uint64_t n)
{
    SpinGuard guard(s);
    s.records.back().skip += n;
}

void clockN(Session& s, int tms, std::uint32_t n, int tdi = 0)
{
    if (n == 0)
        return;
    s.driver->clock(s.cable, tms, tdi, n, n);
    s.queued += n;
    addSkip(s, n);
}

// After a cable error the scans still waiting for TDO will not get it: their records go (a compare
// that could not be made counts as a compare error, never as a pass), TDO still owed by earlier
// flushes is dropped when it comes, and the TAP's state is no longer known.
void discardPending(Session& s)
{
    SpinGuard guard(s);
    for (const Record& r : s.records) {
        if (r.delivered < r.data && (r.expected || r.mask))
            s.compareError = true;
        // These bits were announced as wanted, so their TDO may still arrive. cbTdoData uses this
        // count to swallow it instead of reporting an error.
        s.droppedAnnounced += r.announced - r.delivered;
    }
    s.records.clear();
    s.records.emplace_back();
    // Clocks already sent but not yet asked about by cbBitCount have to be answered before any new
    // ones. With 100 sent and 60 accounted for, the new tail starts with 40 to discard. The
    // comparison keeps the unsigned difference from wrapping when the callbacks are ahead.
    s.records.back().skip = s.sent > s.accounted ? s.sent - s.accounted : 0;
    s.queuedDelayUs = 0;
    // scan refuses to start from an unknown state, so the caller first has to reset the TAP, move
    // it or declare its state.
    s.state = SFL_STATE_UNKNOWN;
}

bool flush(Session& s)
{
    // Remembered first because `queued` is zeroed in either case, while only a successful flush
    // adds the clocks to `sent`.
    const std::uint64_t handed = s.queued;
    s.queued = 0;
    // A failed flush loses what was queued: the scans it leaves incomplete answer the error.
    if (s.driver->flush(s.cable, 1, s.number) < 0) {
        s.error = SFL_ERR_CONTROLLER_ACCESS;
        discardPending(s);
        return false;
    }
    SpinGuard guard(s);
    s.sent += handed;
    return true;
}

// The tail has no data and so never holds this up. Records that wait for nothing but discarded
// clocks do not count either.
bool allDelivered(Session& s)
{
    SpinGuard guard(s);
    for (const Record& r : s.records)
        if (r.delivered < r.data)
            return false;
    return true;
}

// Waits until every record was delivered; false with the error set. The wait is bounded: a cable
// that does not deliver within the limit (plus the waits queued before) fails the call with the
// timeout error instead of holding it forever.
bool waitDelivered(Session& s)
{
    // Fixed once on entry and not extended by partial deliveries. With 2 seconds of queued delays
    // the limit is 12 seconds.
    const auto limit = qvp::clock::now() + kDeliveryLimit +
                       std::chrono::microseconds(std::min<std::uint64_t>(s.queuedDelayUs, kMaxQueuedDelayUs));
    while (!allDelivered(s) && s.callbackError == 0 && s.error == 0) {
        if (qvp::clock::now() >= limit) {
            s.error = SFL_ERR_CONTROLLER_TIMEOUT;
            discardPending(s);
            return false;
        }
        qvp::clock::yield();
    }
    // Also reached when nothing was pending, so an error that a callback left after an earlier
    // buffered call comes out here. The exchange clears it, so it is reported once.
    if (s.callbackError) {
        s.error = s.callbackError.exchange(0);
        discardPending(s);
        return false;
    }
    if (s.error != 0) {
        discardPending(s);
        return false;
    }
    // Everything came back, so the cable has run the queued waits and the next call must not count
    // them again.
    s.queuedDelayUs = 0;
    return true;
}

void queueDelay(Session& s, std::uint32_t microseconds)
{
    s.driver->delay(s.cable, microseconds);
    s.queuedDelayUs += microseconds;
}

void armedDelay(Session& s)
{
    // The flag is used up even when the driver offers no delay function.
    if (s.armedWait) {
        s.armedWait = false;
        if (s.driver->delay)
            queueDelay(s, 500);
    }
}

// ---- TAP state machine ----

int moveToState(Session& s, std::uint32_t tap, std::uint32_t target)
{
    // The comma expression, used throughout for failures, stores the error in the session and
    // returns SFL_FAILED.
    if (tap != 1)
        return s.error = SFL_ERR_ILLEGAL_TAP, SFL_FAILED;
    if (!s.cable || target < 1 || target > 4)
        return s.error = SFL_ERR_CONTROLLER_ACCESS, SFL_FAILED;
    // Two clocks with TMS 1 go through Exit2 to Update. From Update the TAP reacts to TMS just as
    // it does from Run-Test/Idle, so the paths below need no case of their own for the pause
    // states.
    if (s.state == SFL_STATE_PAUSE_DR || s.state == SFL_STATE_PAUSE_IR)
        clockN(s, 1, 2);
    const bool fromReset = s.state == SFL_STATE_TLR;
    switch (target) {
    case SFL_STATE_TLR:
        if (fromReset)
            clockN(s, 0, 1);
        // Select-DR, Select-IR, Test-Logic-Reset. A TAP already in reset first steps to
        // Run-Test/Idle, so it takes the same path.
        clockN(s, 1, 3);
        break;
    case SFL_STATE_RTI:
        armedDelay(s);
        // One clock with TMS 0 leads to Run-Test/Idle from reset, from Update and from
        // Run-Test/Idle itself.
        clockN(s, 0, 1);
        break;
    default:
        if (fromReset)
            clockN(s, 0, 1);
        // Select-DR, plus Select-IR for the instruction register; the next clocks pass Capture and
        // Exit1 and end in Pause. Shift is left out, so no bits are shifted.
        clockN(s, 1, target == SFL_STATE_PAUSE_IR ? 2 : 1);
        clockN(s, 0, 1);
        clockN(s, 1, 1);
        clockN(s, 0, 1);
        break;
    }
    s.state = static_cast<int>(target);
    return SFL_DONE;
}

// Dr and Ir walk the TAP to the register and back. Tdio shifts bits in the current state and
// leaves the TAP where it is.
enum class Kind { Dr, Ir, Tdio };

// The clocks from the current state to Capture (scan of `length` bits); false: not from a stable state.
bool prologue(Session& s, Kind kind, std::uint64_t length)
{
    // Leaves the TAP in Capture for a scan with bits and in Exit1 for one of 0 bits. The exception
    // is a scan that continues from its own pause state: that one is in Exit2, or still in Pause
    // when the length is 0. One more clock with TMS 0 reaches Shift from Capture and from Exit2
    // alike.
    const bool ir = kind == Kind::Ir;
    switch (s.state) {
    case SFL_STATE_TLR:
        clockN(s, 0, 1);
        break;
    case SFL_STATE_RTI:
        armedDelay(s);
        break;
    case SFL_STATE_PAUSE_DR:
    case SFL_STATE_PAUSE_IR:
        if ((s.state == SFL_STATE_PAUSE_DR) != ir) {
            // The same register: continue the shift through Exit2 (nothing for 0 bits).
            if (length)
                clockN(s, 1, 1);
            return true;
        }
        // The pause belongs to the other register, so that scan is finished first through Exit2
        // and Update.
        clockN(s, 1, 2);
        break;
    default:
        return false;
    }
    clockN(s, 1, ir ? 2 : 1);
    clockN(s, 0, 1); // Capture
    s.state = -1;    // inside the scan
    if (length == 0)
        clockN(s, 1, 1); // Exit1
    return true;
}

void epilogue(Session& s, Kind kind, bool toPause)
{
    // Starts in Exit1, where the last data bit left the TAP, or in Pause after a continued scan of
    // 0 bits. TMS 0 leads to Pause from the first and stays there from the second.
    const bool ir = kind == Kind::Ir;
    if (toPause) {
        clockN(s, 0, 1);
        s.state = ir ? SFL_STATE_PAUSE_IR : SFL_STATE_PAUSE_DR;
        return;
    }
    // A scan of 0 bits that continued from a pause state is still there: on to Exit2.
    if (s.state == SFL_STATE_PAUSE_DR || s.state == SFL_STATE_PAUSE_IR)
        clockN(s, 1, 1);
    // Exit1 and Exit2 both go to Update on TMS 1, so one path serves both. To reset: Update,
    // Select-DR, Select-IR, Test-Logic-Reset, hence 4 clocks.
    switch (s.stopState) {
    case SFL_STATE_TLR:
        clockN(s, 1, 4);
        break;
    case SFL_STATE_RTI:
        clockN(s, 1, 1);
        clockN(s, 0, 1);
        break;
    default:
        // Update, Select-DR and for the instruction register Select-IR, then Capture, Exit1 and
        // Pause without shifting.
        clockN(s, 1, s.stopState == SFL_STATE_PAUSE_IR ? 3 : 2);
        clockN(s, 0, 1);
        clockN(s, 1, 1);
        clockN(s, 0, 1);
        break;
    }
    s.state = s.stopState;
}

// Shifts `length` bits (0 allowed) between prologue and epilogue; the record is set up by the caller.
bool shiftBits(Session& s, Kind kind, const std::uint16_t* tdi, std::uint64_t length, bool recorded)
{
    if (length == 0)
        return true;
    // Tdio must not move the TAP, so TMS holds the state: 1 in reset, 0 elsewhere. The other kinds
    // stay in Shift with TMS 0 until the last bit.
    const int tms = kind == Kind::Tdio ? (s.state == SFL_STATE_TLR ? 1 : 0) : 0;
    // TDI as 32-bit words; a scan without TDI data shifts zeros.
    const std::size_t words = static_cast<std::size_t>((length + 31) / 32);
    try {
        s.tdi32.assign(words, 0);
    } catch (const std::bad_alloc&) {
        s.error = 313;
        return false;
    }
    if (tdi)
        for (std::uint64_t i = 0; i < (length + 15) / 16; ++i)
            s.tdi32[i / 2] |= std::uint32_t(tdi[i]) << (16 * (i % 2));
    // The last bit is kept apart because it travels on the clock that leaves Shift. For 40 bits it
    // is bit 39, which is word 1, bit 7.
    const int lastTdi = static_cast<int>((s.tdi32[(length - 1) / 32] >> ((length - 1) % 32)) & 1u);
    if (!recorded)
        addSkip(s, length); // nobody wants these TDO bits
    std::uint64_t done = 0;
    const std::uint64_t body = length - 1;
    while (done < body) {
        // The first piece fills what is left before the flush limit, rounded down to whole 32-bit
        // words so that the next piece starts on a word. With 100 clocks queued: 4096 - 100 =
        // 3996, rounded to 3968.
        std::uint64_t piece = s.queued < kFlushBits ? ((kFlushBits - s.queued) & ~31u) : 0;
        if (done)
            piece = kFlushBits;
        // Fewer than 32 bits of room are left, so what is queued goes out first; the next round
        // then has the full 4096.
        if (piece == 0) {
            if (!flush(s))
                return false;
            continue;
        }
        piece = std::min(piece, body - done);
        s.driver->shift(s.cable, tms, s.tdi32.data() + done / 32, static_cast<std::uint32_t>(piece),
                        static_cast<std::uint32_t>(piece));
        s.queued += piece;
        done += piece;
        // Flushes only between pieces. The last piece stays queued for the caller, which still has
        // the final bit and the way out of Shift to add. 10000 bits from an empty queue go as
        // 4096, 4096 and 1807, plus the final bit.
        if (done < body && !flush(s))
            return false;
    }
    // TMS 1 takes the TAP to Exit1 on the same clock that shifts the last bit.
    s.driver->clock(s.cable, kind == Kind::Tdio ? tms : 1, lastTdi, 1, 1);
    s.queued += 1;
    return true;
}

// Turns the tail into the record of a scan that wants TDO or a compare, and appends a new tail.
void addRecord(Session& s, std::uint64_t length, std::uint16_t* tdo, const std::uint16_t* expected,
               const std::uint16_t* mask, bool wait)
{
    SpinGuard guard(s);
    // The tail already holds the clocks queued since the previous record, including the step into
    // Shift, so they are counted ahead of this scan's data. This has to run before shiftBits
    // queues the data.
    Record& r = s.records.back();
    r.data = length;
    const std::size_t words = static_cast<std::size_t>((length + 15) / 16);
    if (tdo) {
        r.tdo = tdo;
    } else {
        // A scan that only compares needs a buffer too, since cbTdoData writes every bit it takes.
        r.ownTdo.assign(words, 0);
        r.tdo = r.ownTdo.data();
    }
    // Arrays the call returns before the delivery are copied.
    if (expected) {
        if (!wait) {
            r.ownExpected.assign(expected, expected + words);
            expected = r.ownExpected.data();
        }
        r.expected = expected;
    }
    if (mask) {
        if (!wait) {
            r.ownMask.assign(mask, mask + words);
            mask = r.ownMask.data();
        }
        r.mask = mask;
    }
    // Clocks queued after the scan's data must land in a record behind it, or they would be
    // discarded ahead of the data.
    s.records.emplace_back();
}

void clearTail(std::uint16_t* tdo, std::uint64_t length)
{
    // With 20 bits, the second word keeps its low 4 bits (mask 0x000F) and the rest become 0. A
    // multiple of 16 leaves nothing to clear.
    if (tdo && length % 16)
        tdo[length / 16] &= static_cast<std::uint16_t>((1u << (length % 16)) - 1u);
}

int scan(Session& s, std::uint32_t tap, Kind kind, const std::uint16_t* tdi, std::uint64_t length, std::uint16_t* tdo,
         const std::uint16_t* expected, const std::uint16_t* mask, bool toPause, std::uint32_t repeat = 1)
{
    if (tap != 1)
        return s.error = SFL_ERR_ILLEGAL_TAP, SFL_FAILED;
    if (!s.cable)
        return s.error = SFL_ERR_CONTROLLER_ACCESS, SFL_FAILED;
    // The paths in prologue start from known stable states, so the scan is refused after a cable
    // error until the state is set again. Tdio moves nothing and needs no such check.
    if (kind != Kind::Tdio && !(s.state >= SFL_STATE_TLR && s.state <= SFL_STATE_PAUSE_IR))
        return s.error = SFL_ERR_CONTROLLER_ACCESS, SFL_FAILED;
    const bool wants = tdo || expected || mask;
    // Only a single instruction scan without a TDO buffer, with buffering on, returns before its
    // TDO is back. A caller's buffer therefore is never written after the call that passed it has
    // returned from a successful delivery.
    const bool wait = tdo || s.buffering == 0 || kind != Kind::Ir || repeat > 1;
    // Each block starts on a fresh 16-bit word: 20 bits take 2 words, so the blocks of a repeated
    // scan begin at words 0, 2 and 4.
    const std::size_t words = static_cast<std::size_t>((length + 15) / 16);
    for (std::uint32_t block = 0; block < repeat; ++block) {
        const std::uint16_t* blockTdi = tdi ? tdi + block * words : nullptr;
        std::uint16_t* blockTdo = tdo ? tdo + block * words : nullptr;
        if (block == 0) {
            if (kind != Kind::Tdio && !prologue(s, kind, length))
                return s.error = SFL_ERR_CONTROLLER_ACCESS, SFL_FAILED;
        } else {
            // Between blocks: Exit1, Update and on to Capture.
            clockN(s, 1, kind == Kind::Ir ? 3 : 2);
            clockN(s, 0, 1);
        }
        if (kind != Kind::Tdio && length) {
            clockN(s, 0, 1); // to Shift
            // A scan continued from Pause still carries the pause state here. epilogue would take
            // that for a scan of 0 bits and add a clock too many.
            s.state = -1;
        }
        if (wants && length)
            addRecord(s, length, blockTdo, expected, mask, wait);
        if (!shiftBits(s, kind, blockTdi, length, wants))
            return SFL_FAILED;
    }
    if (kind != Kind::Tdio)
        epilogue(s, kind, toPause);
    if (wait) {
        // TDO comes back only for clocks that were handed over, so the flush has to come before
        // the wait.
        if (!flush(s) || !waitDelivered(s))
            return SFL_FAILED;
        for (std::uint32_t block = 0; tdo && block < repeat; ++block)
            clearTail(tdo + block * words, length);
    }
    return SFL_DONE;
}

int waitTck(Session& s, std::uint32_t count)
{
    if (!s.cable)
        return s.error = SFL_ERR_CONTROLLER_ACCESS, SFL_FAILED;
    // Holds the current state while clocking: TMS 1 stays in reset, TMS 0 in Run-Test/Idle or a
    // pause state.
    const int tms = s.state == SFL_STATE_TLR ? 1 : 0;
    while (count) {
        // With 3500 clocks queued and 1000 asked for, 500 go in, a flush follows and the other 500
        // stay queued. The call does not wait for the cable to finish them.
        const std::uint32_t room = s.queued < kIdlePiece ? static_cast<std::uint32_t>(kIdlePiece - s.queued) : 0;
        if (room == 0) {
            if (!flush(s))
                return SFL_FAILED;
            continue;
        }
        const std::uint32_t n = std::min(count, room);
        clockN(s, tms, n);
        count -= n;
        if (s.queued >= kIdlePiece && !flush(s))
            return SFL_FAILED;
    }
    return SFL_DONE;
}

int waitTime(Session& s, std::uint32_t value, std::uint32_t unit)
{
    std::uint32_t us = 0;
    switch (unit) {
    // Saturates instead of wrapping: 4294 seconds still fit in 32 bits of microseconds, 4295 do
    // not. The limit for milliseconds follows from the same bound.
    case SFL_UNIT_S: us = value > 4294 ? 0xFFFFFFFFu : value * 1000000u; break;
    case SFL_UNIT_MS: us = value >= 4294968u ? 0xFFFFFFFFu : value * 1000u; break;
    case SFL_UNIT_US: us = value; break;
    // Rounds to the nearest microsecond: 499 gives 0, 500 gives 1, 1499 gives 1. The 64-bit sum
    // cannot wrap.
    case SFL_UNIT_NS: us = static_cast<std::uint32_t>((std::uint64_t(value) + 500) / 1000); break;
    default: return s.error = SFL_ERR_BAD_UNIT, SFL_FAILED;
    }
    if (!s.driver->delay)
        return s.error = SFL_ERR_OPTION_NOT_SUPPORTED, SFL_FAILED;
    // The wait is only queued for the cable; the call itself returns without sleeping.
    queueDelay(s, us);
    return SFL_DONE;
}

int setBuffering(Session& s, std::uint32_t mode)
{
    switch (mode) {
    case 0:
    // Only sets how later scans behave; what is already queued or pending stays as it is.
    case 1: s.buffering = static_cast<int>(mode); return SFL_DONE;
    case 2:
    // Both modes send what is queued and wait for its TDO, which also brings out errors and
    // compare results of buffered scans. Mode 4 sends without waiting.
    case 3: return flush(s) && waitDelivered(s) ? SFL_DONE : SFL_FAILED;
    case 4: return flush(s) ? SFL_DONE : SFL_FAILED;
    case 9: return s.error = SFL_ERR_OPTION_NOT_SUPPORTED, SFL_FAILED;
    case 128: return static_cast<int>(0xFFFFFFFFu);
    default: return s.error = SFL_ERR_BAD_UNIT, SFL_FAILED;
    }
}

int closeSession(Session* s)
{
    if (!s->cable)
        return s->error = SFL_ERR_EXECUTION_HANDLE, SFL_FAILED;
    // The cable is closed even when this flush fails; the result still tells the caller. Clearing
    // the handle makes a later use of this session fail its checks.
    const int rc = flush(*s) ? SFL_DONE : SFL_FAILED;
    s->driver->close(s->cable);
    s->cable = nullptr;
    return rc;
}

int interfaceNumber(const std::string& port)
{
    // Reads the first run of digits: "[3-1]" gives 3. A port without digits gives 0.
    for (std::size_t i = 0; i < port.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(port[i])))
            return std::atoi(port.c_str() + i);
    return 0;
}

const char* errorText(int number)
{
    // The texts are literals, so the caller may keep the pointer but must not free it. Numbers
    // without a case answer "Unknown error".
    switch (number) {
    case 0: return "OK";
    case 4: return "sfl device cocked";
    case 5: return "wrong parameter";
    case 10: return "error allocating memory";
    case 11: return "internal_error";
    case 12: return "value out of range";
    case 22: return "illegal TAP id";
    case 45: return "stable state expected";
    case 61: return "execution handle error";
    case 308: return "controller access error";
    case 317: return "illegal pod voltage";
    case 327: return "controller timeout error";
    default: return "Unknown error";
    }
}

// ---- the operations on a session (shared by the plain and the x_ exports) ----

template <class Body>
int onSession(std::int32_t number, Body body)
{
    // The slot lock is held for the whole body, so operations on one session run one after another
    // while other sessions carry on.
    Session* s = acquire(number);
    if (!s)
        return SFL_FAILED;
    // Cleared only here, so the error of one operation can be read until the next one starts.
    s->error = 0;
    const int rc = body(*s);
    release(s);
    return rc;
}

// The default session: null (the not-open flag set) when none is open.
template <class Body>
int onDefault(Body body)
{
    if (defaultSession.number < 0) {
        defaultSession.notOpen = true;
        return SFL_FAILED;
    }
    return onSession(defaultSession.number, body);
}

int notSupported(Session& s)
{
    s.error = SFL_ERR_OPTION_NOT_SUPPORTED;
    return SFL_FAILED;
}

// The session's error while the session exists (operations clear it when they start), else the
// process-wide error of the failures without a session.
int errorNumber(std::int32_t number)
{
    if (Slot* slot = slotOf(number))
        if (Session* s = slot->session.load())
            return s->error;
    return processError;
}

// ---- operations on a session ----

int opTmsReset(Session& s, std::uint32_t tap)
{
    if (tap != 1)
        return s.error = SFL_ERR_ILLEGAL_TAP, SFL_FAILED;
    if (!s.cable)
        return s.error = SFL_ERR_CONTROLLER_ACCESS, SFL_FAILED;
    // Five clocks with TMS 1 reach Test-Logic-Reset from any TAP state, so this works even when
    // the state is unknown. They are only queued and go out with the next flush.
    clockN(s, 1, 5);
    s.state = SFL_STATE_TLR;
    return SFL_DONE;
}

int opLong(Session& s, std::uint32_t tap, Kind kind, const std::uint16_t* tdi, std::int32_t length, std::uint16_t* tdo,
           const std::uint16_t* expected, const std::uint16_t* mask, bool toPause)
{
    // Must come before the cast, which would turn a negative length into a huge one.
    if (length < 0)
        return s.error = SFL_ERR_WRONG_PARAMETER, SFL_FAILED;
    return scan(s, tap, kind, tdi, static_cast<std::uint64_t>(length), tdo, expected, mask, toPause);
}

int opMulti(Session& s, std::uint32_t tap, Kind kind, const std::uint16_t* tdi, std::uint16_t length, std::uint32_t count,
            std::uint16_t* tdo)
{
    // Without this check a count of 0 would skip the block loop in scan and still run epilogue,
    // clocking a TAP that never entered a scan.
    if (count == 0)
        return s.error = SFL_ERR_WRONG_PARAMETER, SFL_FAILED;
    return scan(s, tap, kind, tdi, length, tdo, nullptr, nullptr, false, count);
}

// Shared by the stop state and the assumed state. It stores the value without queueing a clock,
// and leaves the target alone when the value is no stable state.
int opState(Session& s, std::uint32_t state, int* target)
{
    if (state < 1 || state > 4)
        return s.error = SFL_ERR_STABLE_STATE_EXPECTED, SFL_FAILED;
    *target = static_cast<int>(state);
    return SFL_DONE;
}

int opProtocol(Session& s, std::uint32_t code, std::uint32_t value)
{
    // This code arms the extra wait, which takes effect only under protocol 2 and in
    // Run-Test/Idle; elsewhere the call succeeds and changes nothing.
    if (code == 0xFFFFFFFFu) {
        if (value != 1)
            return s.error = SFL_ERR_WRONG_PARAMETER, SFL_FAILED;
        if (s.protocol == 2 && s.state == SFL_STATE_RTI)
            s.armedWait = true;
        return SFL_DONE;
    }
    if (value != 0 && value != 2)
        return notSupported(s);
    s.protocol = static_cast<int>(value);
    return SFL_DONE;
}

int opFrequency(Session& s, std::uint32_t kHz)
{
    // Nothing is sent to the cable. The return value is the error number itself, and onSession has
    // cleared it beforehand.
    if (kHz < 6000)
        s.error = SFL_ERR_OUT_OF_RANGE;
    return s.error;
}

template <class T>
int give(T* out, T value)
{
    // A null pointer is accepted: the caller did not want this value.
    if (out)
        *out = value;
    return SFL_DONE;
}

const char kVersion[] = "quimbel 1.0";

} // namespace


// ---- exports: the plain operations act on the default session, the x_ ones on a numbered one ----

#define DEFAULT_OP(body) return onDefault([&](Session & s) { return body; })
// The lambda captures the export's parameters by reference, which is sound because onSession runs
// it before the export returns.
#define SESSION_OP(body) return onSession(session, [&](Session & s) { return body; })

QUIMBEL_API int32_t open_sfl(const char* interfaceText)
{
    int expected = -1;
    // Claims the default session in one atomic step, so of two opens at the same time just one
    // goes on. The other is reported as SFL_ERR_LOCKED by sfl_error_nbr.
    if (!defaultSession.openCounter.compare_exchange_strong(expected, 0)) {
        defaultSession.secondOpen = true;
        return SFL_FAILED;
    }
    defaultSession.secondOpen = false;
    std::int32_t number = 0;
    if (openSession(&number, interfaceText) != SFL_DONE) {
        // Gives the claim back so that a later open can try again.
        defaultSession.openCounter = -1;
        return SFL_FAILED;
    }
    defaultSession.number = number;
    defaultSession.notOpen = false;
    return SFL_DONE;
}

QUIMBEL_API int32_t x_openSfl(int32_t* session, const char* interfaceText)
{
    return openSession(session, interfaceText);
}

namespace {

int closeNumbered(std::int32_t number)
{
    Session* s = acquire(number);
    if (!s)
        return SFL_FAILED;
    // The session is removed even if its last flush failed. destroySession also frees the slot
    // lock that acquire took, so there is no release here.
    const int rc = closeSession(s);
    destroySession(s);
    return rc;
}

} // namespace

QUIMBEL_API int32_t close_sfl()
{
    if (defaultSession.number < 0) {
        defaultSession.notOpen = true;
        processError = SFL_ERR_EXECUTION_HANDLE;
        return SFL_FAILED;
    }
    const int rc = closeNumbered(defaultSession.number);
    defaultSession.number = -1;
    defaultSession.notOpen = false;
    defaultSession.secondOpen = false;
    // Reset last: until then a new open_sfl cannot claim the default session and have its number
    // overwritten by the lines above.
    defaultSession.openCounter = -1;
    return rc;
}
QUIMBEL_API int32_t x_closeSfl(int32_t session) { return closeNumbered(session); }

QUIMBEL_API int32_t resume_sfl(const char*) { return SFL_FAILED; }
QUIMBEL_API int32_t x_resumeSfl(int32_t, const char*) { return SFL_FAILED; }
QUIMBEL_API int32_t suspend_sfl() { DEFAULT_OP(notSupported(s)); }
QUIMBEL_API int32_t set_voltage(int32_t) { DEFAULT_OP(notSupported(s)); }
QUIMBEL_API int32_t scan_flag_length(uint32_t, uint32_t) { DEFAULT_OP(notSupported(s)); }
QUIMBEL_API int32_t sfl_reset_controller() { DEFAULT_OP(notSupported(s)); }
QUIMBEL_API int32_t set_pod_signal(uint32_t, uint32_t, uint32_t) { return SFL_FAILED; }
QUIMBEL_API int32_t assume_state_5820(uint32_t, uint32_t) { return SFL_FAILED; }

QUIMBEL_API int32_t tms_reset(uint32_t tap) { DEFAULT_OP(opTmsReset(s, tap)); }
QUIMBEL_API int32_t x_tmsReset(int32_t session, uint32_t tap) { SESSION_OP(opTmsReset(s, tap)); }
QUIMBEL_API int32_t trst_reset(uint32_t) { DEFAULT_OP(notSupported(s)); }
QUIMBEL_API int32_t x_trstReset(int32_t session, uint32_t) { SESSION_OP(notSupported(s)); }
QUIMBEL_API int32_t move_to_state(uint32_t tap, uint32_t state) { DEFAULT_OP(moveToState(s, tap, state)); }
QUIMBEL_API int32_t x_moveToState(int32_t session, uint32_t tap, uint32_t state) { SESSION_OP(moveToState(s, tap, state)); }

// Defines a plain export and its x_ twin around the same scan call, so the two differ only in how
// they find their session.
#define SHORT_SCAN(plain, xname, kind, toPause)                                                                         \
    QUIMBEL_API int32_t plain(uint32_t tap, const uint16_t* tdi, uint16_t length, uint16_t* tdo)                      \
    {                                                                                                                  \
        DEFAULT_OP(scan(s, tap, kind, tdi, length, tdo, nullptr, nullptr, toPause));                                   \
    }                                                                                                                  \
    QUIMBEL_API int32_t xname(int32_t session, uint32_t tap, const uint16_t* tdi, uint16_t length, uint16_t* tdo)     \
    {                                                                                                                  \
        SESSION_OP(scan(s, tap, kind, tdi, length, tdo, nullptr, nullptr, toPause));                                   \
    }
SHORT_SCAN(scan_ir, x_scanIr, Kind::Ir, false)
SHORT_SCAN(scan_dr, x_scanDr, Kind::Dr, false)
SHORT_SCAN(scan_to_pause_ir, x_scanToPauseIr, Kind::Ir, true)
SHORT_SCAN(scan_to_pause_dr, x_scanToPause_dr, Kind::Dr, true)
SHORT_SCAN(scan_tdio, x_scanTdio, Kind::Tdio, false)

#define COMPARE_SCAN(plain, xname, kind, toPause)                                                                      \
    QUIMBEL_API int32_t plain(uint32_t tap, const uint16_t* tdi, uint16_t length, uint16_t* tdo,                      \
                              const uint16_t* expected, const uint16_t* mask)                                          \
    {                                                                                                                  \
        DEFAULT_OP(scan(s, tap, kind, tdi, length, tdo, expected, mask, toPause));                                     \
    }                                                                                                                  \
    QUIMBEL_API int32_t xname(int32_t session, uint32_t tap, const uint16_t* tdi, uint16_t length, uint16_t* tdo,     \
                              const uint16_t* expected, const uint16_t* mask)                                          \
    {                                                                                                                  \
        SESSION_OP(scan(s, tap, kind, tdi, length, tdo, expected, mask, toPause));                                     \
    }
COMPARE_SCAN(scan_ir_cmp, x_scanIrCmp, Kind::Ir, false)
COMPARE_SCAN(scan_dr_cmp, x_scanDrCmp, Kind::Dr, false)
COMPARE_SCAN(scan_to_pause_ir_cmp, x_scanToPauseICmp, Kind::Ir, true)
COMPARE_SCAN(scan_to_pause_dr_cmp, x_scanToPauseDrCmp, Kind::Dr, true)
COMPARE_SCAN(scan_tdio_cmp, x_scanTdioCmp, Kind::Tdio, false)

#define LONG_SCAN(plain, xname, kind, toPause)                                                                         \
    QUIMBEL_API int32_t plain(uint32_t tap, const uint16_t* tdi, int32_t length, uint16_t* tdo,                       \
                              const uint16_t* expected, const uint16_t* mask)                                          \
    {                                                                                                                  \
        DEFAULT_OP(opLong(s, tap, kind, tdi, length, tdo, expected, mask, toPause));                                   \
    }                                                                                                                  \
    QUIMBEL_API int32_t xname(int32_t session, uint32_t tap, const uint16_t* tdi, int32_t length, uint16_t* tdo,      \
                              const uint16_t* expected, const uint16_t* mask)                                          \
    {                                                                                                                  \
        SESSION_OP(opLong(s, tap, kind, tdi, length, tdo, expected, mask, toPause));                                   \
    }
LONG_SCAN(scanLir, x_scanLIr, Kind::Ir, false)
LONG_SCAN(scanLdr, x_scanLdr, Kind::Dr, false)
LONG_SCAN(scanLto_pause_dr, x_scanLtoPauseDr, Kind::Dr, true)

QUIMBEL_API int32_t multi_scan_dr(uint32_t tap, const uint16_t* tdi, uint16_t length, uint32_t count, uint16_t* tdo)
{
    DEFAULT_OP(opMulti(s, tap, Kind::Dr, tdi, length, count, tdo));
}
QUIMBEL_API int32_t x_multiScanDr(int32_t session, uint32_t tap, const uint16_t* tdi, uint16_t length, uint32_t count,
                                  uint16_t* tdo)
{
    SESSION_OP(opMulti(s, tap, Kind::Dr, tdi, length, count, tdo));
}
QUIMBEL_API int32_t multi_scan_ir(uint32_t tap, const uint16_t* tdi, uint16_t length, uint32_t count)
{
    // No TDO is asked for, so its bits are discarded. The call still waits, except for a single
    // block while buffering is on.
    DEFAULT_OP(opMulti(s, tap, Kind::Ir, tdi, length, count, nullptr));
}
QUIMBEL_API int32_t x_multiScanIr(int32_t session, uint32_t tap, const uint16_t* tdi, uint16_t length, uint32_t count)
{
    SESSION_OP(opMulti(s, tap, Kind::Ir, tdi, length, count, nullptr));
}

// Answers 0 or 1, not a number of errors, and the flag stays set until it is cleared. Buffered
// instruction compares may still be under way; scan_set_buffering with mode 2 or 3 waits for them
// first.
QUIMBEL_API int32_t get_cmp_errors(uint32_t* count) { DEFAULT_OP(give(count, uint32_t(s.compareError))); }
QUIMBEL_API int32_t x_getCmpErrors(int32_t session, uint32_t* count) { SESSION_OP(give(count, uint32_t(s.compareError))); }
// The extra parentheses keep the comma expression together as one macro argument.
QUIMBEL_API int32_t clear_cmp_errors() { DEFAULT_OP((s.compareError = false, SFL_DONE)); }
QUIMBEL_API int32_t x_clearCmpErrors(int32_t session) { SESSION_OP((s.compareError = false, SFL_DONE)); }
QUIMBEL_API int32_t wait_tck(uint32_t count) { DEFAULT_OP(waitTck(s, count)); }
QUIMBEL_API int32_t x_waitTck(int32_t session, uint32_t count) { SESSION_OP(waitTck(s, count)); }
QUIMBEL_API int32_t wait_time(uint32_t value, uint32_t unit) { DEFAULT_OP(waitTime(s, value, unit)); }
QUIMBEL_API int32_t x_waitTime(int32_t session, uint32_t value, uint32_t unit) { SESSION_OP(waitTime(s, value, unit)); }
QUIMBEL_API int32_t set_scan_frequency(uint32_t kHz) { DEFAULT_OP(opFrequency(s, kHz)); }
QUIMBEL_API int32_t x_setScanFrequency(int32_t session, uint32_t kHz) { SESSION_OP(opFrequency(s, kHz)); }
QUIMBEL_API int32_t set_tap_voltage(uint32_t, int32_t, int32_t) { DEFAULT_OP(notSupported(s)); }
QUIMBEL_API int32_t x_setTapVoltage(int32_t session, uint32_t, int32_t, int32_t) { SESSION_OP(notSupported(s)); }
QUIMBEL_API int32_t scan_set_buffering(uint32_t mode) { DEFAULT_OP(setBuffering(s, mode)); }
QUIMBEL_API int32_t x_scanSetBuffering(int32_t session, uint32_t mode) { SESSION_OP(setBuffering(s, mode)); }
// Decides where later scans end when they do not stop in Pause; the TAP does not move now. The
// second parameter is ignored.
QUIMBEL_API int32_t scan_set_stop_state(uint32_t state, uint32_t) { DEFAULT_OP(opState(s, state, &s.stopState)); }
QUIMBEL_API int32_t x_scanSetStopState(int32_t session, uint32_t state, uint32_t) { SESSION_OP(opState(s, state, &s.stopState)); }
QUIMBEL_API int32_t scan_set_tck_idle_state(uint32_t) { DEFAULT_OP(notSupported(s)); }
QUIMBEL_API int32_t x_scanSetTckIdleState(int32_t session, uint32_t) { SESSION_OP(notSupported(s)); }

namespace {
int opAssume(Session& s, std::uint32_t tap, std::uint32_t state)
{
    if (tap != 1)
        return s.error = SFL_ERR_ILLEGAL_TAP, SFL_FAILED;
    // Takes the caller's word for where the TAP is, without a clock. Later TMS paths start from
    // this state, so a wrong value sends them astray.
    return opState(s, state, &s.state);
}
int opGetState(Session& s, std::uint32_t tap, std::uint32_t* state)
{
    if (tap != 1)
        return s.error = SFL_ERR_ILLEGAL_TAP, SFL_FAILED;
    // Negative states, such as the -1 used inside a scan, are reported as 0.
    return give(state, static_cast<std::uint32_t>(s.state < 0 ? 0 : s.state));
}
int opInterface(Session& s, std::uint32_t* type, std::uint32_t* number, std::uint32_t* third)
{
    give(type, 8u);
    give(number, static_cast<std::uint32_t>(interfaceNumber(s.port)));
    return give(third, 0u);
}
int opTapType(Session& s, std::uint32_t tap, std::uint32_t* type)
{
    if (tap != 1)
        return s.error = SFL_ERR_ILLEGAL_TAP, SFL_FAILED;
    return give(type, s.info.tapTypes[0]);
}
} // namespace

QUIMBEL_API int32_t scan_assume_state(uint32_t tap, uint32_t state) { DEFAULT_OP(opAssume(s, tap, state)); }
QUIMBEL_API int32_t x_scanAssume_state(int32_t session, uint32_t tap, uint32_t state) { SESSION_OP(opAssume(s, tap, state)); }
QUIMBEL_API int32_t scan_get_state(uint32_t tap, uint32_t* state) { DEFAULT_OP(opGetState(s, tap, state)); }
QUIMBEL_API int32_t x_scanGetState(int32_t session, uint32_t tap, uint32_t* state) { SESSION_OP(opGetState(s, tap, state)); }
QUIMBEL_API int32_t scan_protocol(uint32_t code, uint32_t value) { DEFAULT_OP(opProtocol(s, code, value)); }
QUIMBEL_API int32_t x_scanProtocol(int32_t session, uint32_t code, uint32_t value) { SESSION_OP(opProtocol(s, code, value)); }
QUIMBEL_API int32_t sfl_get_controller_info(const SflControllerInfo** info)
{
    // The pointer leads into the session itself, so it is valid only until that session is closed.
    DEFAULT_OP(give(info, static_cast<const SflControllerInfo*>(&s.info)));
}
QUIMBEL_API int32_t x_sflGetControllerInfo(int32_t session, const SflControllerInfo** info)
{
    SESSION_OP(give(info, static_cast<const SflControllerInfo*>(&s.info)));
}
QUIMBEL_API int32_t sfl_get_controller_type(uint32_t* type) { DEFAULT_OP(give(type, s.info.controllerType)); }
QUIMBEL_API int32_t x_sflGetControllerType(int32_t session, uint32_t* type) { SESSION_OP(give(type, s.info.controllerType)); }
QUIMBEL_API int32_t sfl_get_interface_type(uint32_t* type, uint32_t* number, uint32_t* third)
{
    DEFAULT_OP(opInterface(s, type, number, third));
}
QUIMBEL_API int32_t x_sflGetInterfaceType(int32_t session, uint32_t* type, uint32_t* number, uint32_t* third)
{
    SESSION_OP(opInterface(s, type, number, third));
}
QUIMBEL_API int32_t sfl_get_pod_type(uint32_t* type) { DEFAULT_OP(give(type, s.info.podType)); }
QUIMBEL_API int32_t x_sflGetPodType(int32_t session, uint32_t* type) { SESSION_OP(give(type, s.info.podType)); }
QUIMBEL_API int32_t sfl_get_tap_type(uint32_t tap, uint32_t* type) { DEFAULT_OP(opTapType(s, tap, type)); }
QUIMBEL_API int32_t x_sflGetTapType(int32_t session, uint32_t tap, uint32_t* type) { SESSION_OP(opTapType(s, tap, type)); }

QUIMBEL_API int32_t sfl_error_nbr()
{
    // A refused second open takes priority over the open session's own error, and stays the answer
    // until close_sfl clears the flag.
    if (defaultSession.secondOpen)
        return SFL_ERR_LOCKED;
    if (defaultSession.number < 0)
        return defaultSession.notOpen ? SFL_ERR_EXECUTION_HANDLE : processError.load();
    return errorNumber(defaultSession.number);
}
QUIMBEL_API int32_t x_sflErrorNbr(int32_t session) { return errorNumber(session); }
QUIMBEL_API const char* sfl_error_msg() { return errorText(sfl_error_nbr()); }
QUIMBEL_API const char* x_sflErrorMsg(int32_t session) { return errorText(errorNumber(session)); }
QUIMBEL_API const char* sfl_get_version() { return kVersion; }
QUIMBEL_API const char* x_sflGetVersion(int32_t) { return kVersion; }
// Gives the number under which the x_ operations can reach the default session, or -1 when none is
// open.
QUIMBEL_API int32_t x_sflHandle() { return defaultSession.number; }
