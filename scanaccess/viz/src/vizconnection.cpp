// Connection data: the CNN files of a project (made from its CON file by the outside converter
// when needed) and the lookups between board TAPs and tester TAPs.
#include "viz/vizdatabase.h"

#include "cnn/cnndata.h"

#include <qvplatform/library.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The converter's request record (48 bytes).
struct ZembrelRequest
{
    uint32_t flags;
    const char *conBase;
    const char *cnnBase;
    const char *tapList;
    int32_t tapCount;
    uint32_t zero1;
    uint32_t zero2;
};
// The 4-byte flags are padded to 8, three 8-byte pointers bring the size to 32 and three 4-byte
// fields to 44, which alignment rounds up to 48.
static_assert(sizeof(ZembrelRequest) == 48, "the converter's request is 48 bytes");

using ZembrelFunction = int32_t (*)(EngineContext *options, ZembrelRequest *request);

constexpr size_t kPathLimit = 259;

// The last-write time of an existing, readable file; false when it counts as missing.
bool fileTime(const std::string &path, struct timespec &time)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A successful stat does not prove read permission, so a trial open decides whether the file
    // counts as present.
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    time = st.st_mtim;
    return true;
}

// Strictly later: equal times give false, so a CNN file stamped the same as its CON file counts as
// up to date.
bool later(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// The converter's errors (kind 0) go to the module error text as they stand.
int converterMessage(void *, const EngineMessage *message)
{
    // The text passes through "%s" so that a percent sign in it is not read as a format.
    if (message && message->kind == 0 && message->text)
        Viz_AddErrorText(nullptr, "%s", message->text);
    return 0;
}

// Makes both CNN variants, first the main one at cnnBase and then the one with RTI appended. It
// stops at the first nonzero result, so a failure may leave just the main variant written.
int runConverter(ZembrelFunction zembrel, const std::string &conBase, const std::string &cnnBase)
{
    VizModule &m = vizModule();
    for (uint32_t flags : {0x793u, 0x493u}) {
        EngineContext options{};
        options.messageCallback = converterMessage;
        options.verbosity = 10;
        // The request holds bare pointers into this string and the module's TAP list, so both must
        // stay unchanged until the converter returns.
        const std::string out = flags == 0x793u ? cnnBase : cnnBase + "RTI";
        ZembrelRequest request{};
        request.flags = flags;
        request.conBase = conBase.c_str();
        request.cnnBase = out.c_str();
        request.tapList = m.tapList.c_str();
        request.tapCount = m.tapCount;
        const int32_t r = zembrel(&options, &request);
        if (r != 0)
            return r;
    }
    return 0;
}

// Works on the module's own pointer by reference. The old data go first, so after a failure the
// pointer is null and the previous project's data are not kept.
int parseInto(VizDatabase *db, Cnn_data *&target, const std::string &path)
{
    delete target;
    target = new (std::nothrow) Cnn_data;
    if (!target || Viz_ParseCnnFile(target, path.c_str()) != 0) {
        // The parser's messages belong to the object and must be copied out before it is deleted.
        if (target)
            for (const QString &text : target->messages)
                Viz_AddErrorText(nullptr, "%s", text.trimmed().toLocal8Bit().constData());
        delete target;
        target = nullptr;
        Viz_AddDatabaseText(db, "Viz_ReadCNNData() failed, errors while parsing CNN file.\n");
        db->statusCode = 47;
        return 47;
    }
    return 0;
}

} // namespace

// Brings the CNN files up to date from the CON file if there is one, then parses the main and RTI
// variants into the module state. Returns 0, 7 for a bad handle, 45 for missing input, 43 or 44
// for a failed conversion and 47 for a failed parse; all but 7 are also left in the database
// status.
int Viz_ReadCNNData(int handle, const char *folder, const char *baseName)
{
    if (Viz_IsInvalidHandle(handle)) {
        Viz_AddErrorText(nullptr, "Viz_ReadCNNData() failed, VIZ Handle invalid, initialize first.\n");
        return 7;
    }
    VizModule &m = vizModule();
    VizDatabase *db = m.slot;
    if (!baseName || !*baseName) {
        Viz_AddDatabaseText(db, "Viz_ReadCNNData() failed, base name is missing.\n");
        db->statusCode = 45;
        return 45;
    }
    const std::string dir = folder && *folder ? folder : ".";
    const std::string basePath = (dir + "/" + baseName).substr(0, kPathLimit);
    const std::string conFile = basePath + ".con";
    std::string cnnBase = basePath;
    struct timespec conTime{}, cnnTime{}, rtiTime{};
    const bool haveCon = fileTime(conFile, conTime);
    const bool haveCnn = fileTime(cnnBase + ".cnn", cnnTime);
    const bool haveRti = fileTime(cnnBase + "RTI.cnn", rtiTime);
    if (!haveCon && !haveCnn) {
        Viz_AddDatabaseText(db, "Viz_ReadCNNData() failed, could not find CON file or CNN file.\n");
        db->statusCode = 45;
        return 45;
    }
    // Without a CON file the CNN data are used as they are. With one, conversion runs if either
    // variant is missing or the CON file is newer than the main variant.
    if (haveCon && !(haveCnn && haveRti && !later(conTime, cnnTime))) {
        qvp::Library library;
        ZembrelFunction zembrel = nullptr;
        if (library.load("zembrel_64", reinterpret_cast<const void *>(&Viz_ReadCNNData)))
            zembrel = library.resolveFunction<ZembrelFunction>("zembrel");
        if (!zembrel) {
            Viz_AddDatabaseText(db, "Viz_ReadCNNData() failed, could not  find ZEMBREL.DLL software.\n");
            db->statusCode = 43;
            return 43;
        }
        int32_t r = runConverter(zembrel, basePath, cnnBase);
        // The first attempt writes beside the CON file, which fails in a folder that cannot be
        // written, so a second one writes to the temporary folder. If that folder is not to be
        // had, the first result stands.
        if (r != 0) {
            const char *temp = std::getenv("TEMP");
            if (!temp)
                temp = std::getenv("TMP");
            if (temp) {
                std::string t = temp;
                if (!t.empty() && (t.back() == '/' || t.back() == '\\'))
                    t.pop_back();
                // A private folder inside TEMP: the files of other users cannot stand in for ours.
                std::string pattern = t + "/vizcnnXXXXXX";
                // mkdtemp replaces the X characters in place, so it needs a writable,
                // zero-terminated copy.
                std::vector<char> buffer(pattern.begin(), pattern.end());
                buffer.push_back('\0');
                if (::mkdtemp(buffer.data())) {
                    // Changing cnnBase also redirects the parsing below to the new folder, while
                    // the CON file is still read from its own place.
                    cnnBase = std::string(buffer.data()) + "/" + baseName;
                    r = runConverter(zembrel, basePath, cnnBase);
                }
            }
        }
        if (r != 0) {
            Viz_AddDatabaseText(db, "Viz_ReadCNNData() failed, could not create CNN file from CON file.\n");
            db->statusCode = r == 1 ? 44 : 43;
            return static_cast<int>(db->statusCode);
        }
    }
    if (const int r = parseInto(db, m.cnn, cnnBase + ".cnn"))
        return r;
    m.connectionFile = haveCon ? conFile : cnnBase + ".cnn";
    // From here on this is the upper bound of the tester TAP search in Viz_GetTesterTap.
    m.tapCount = m.cnn->highestTesterTap();
    if (const int r = parseInto(db, m.cnnRti, cnnBase + "RTI.cnn"))
        return r;
    return 0;
}

// A null result for a record with a path guarantees a static configuration, which Viz_GetTesterTap
// relies on before it reads the shift list. The multi-drop test comes first, so 46 wins over 48,
// and status is written only with a fault.
const char *Viz_ConnectionPathFault(const Tester_channel_def *record, uint32_t *status)
{
    const Interface_desc *path = record ? record->interfaceDesc : nullptr;
    if (!path)
        return nullptr;
    if (path->mdropConfig) {
        if (status)
            *status = 46;
        return "Multi-drop configuration in CON file not supported.";
    }
    if (!path->staticConfig) {
        if (status)
            *status = 48;
        return "Could not find any static configuration in CON file.";
    }
    return nullptr;
}

const char *Viz_EmptyShiftText(bool ir)
{
    return ir ? "Found empty IR shift operations in CON file." : "Found empty DR shift operations in CON file.";
}

// Reads the number after a three-character prefix that is not itself checked: "TAP12" gives 1 * 10
// + 2 = 12. Returns 0 for null, a non-digit or a length outside 4 to 6, which also keeps the value
// at 999 or below.
int Viz_GetBoardTap(const char *text)
{
    if (!text)
        return 0;
    const size_t n = std::strlen(text);
    if (n < 4 || n > 6)
        return 0;
    int value = 0;
    for (size_t i = 3; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Finds the device's board TAP in the GEN data, then the lowest tester TAP that leads to it. The
// output is written on success only; failures other than a bad handle return 2, with the detail in
// the database status.
int Viz_GetTesterTap(int handle, const char *device, int *testerTap)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizModule &m = vizModule();
    VizDatabase *db = m.slot;
    const GenComponent *component = nullptr;
    for (const GenTap *t = db->reader->gen ? db->reader->gen->taps : nullptr; t && !component; t = t->next)
        for (const GenComponent *c = t->components; c && !component; c = c->next)
            if (device && c->name == device)
                component = c;
    if (!component || !testerTap) {
        Viz_AddDatabaseText(db, "Device not found: %s", device ? device : "");
        db->statusCode = 2103;
        return 2;
    }
    // With no connection data loaded, the board TAP number serves directly as the tester TAP
    // number.
    if (!m.cnn) {
        *testerTap = component->tap;
        m.markTapUsed(component->tap);
        return 0;
    }
    for (int t = 1; t <= m.tapCount; ++t) {
        const Tester_channel_def *record = m.cnn->channelOfTesterTap(t);
        if (!record)
            continue;
        bool match = false;
        if (!record->interfaceDesc) {
            match = record->boardTap == component->tap;
        } else {
            // The lookup's own failure is 48 whatever the path's fault is; the fault gives the text.
            const char *why = Viz_ConnectionPathFault(record, nullptr);
            // May be null here; it is dereferenced only once the fault text is known to be null.
            const Static_config *s = record->interfaceDesc->staticConfig;
            if (!why && (!s->drShift || !s->drShift->patterns || s->drShift->patterns->isEmpty()))
                why = Viz_EmptyShiftText(false);
            if (why) {
                // The lookup cannot go past a path it cannot read: say which one and why.
                Viz_AddDatabaseText(db, "Tester TAP%d: %s The tester TAP of device %s cannot be found.", t, why,
                                    device);
                db->statusCode = 48;
                return 2;
            }
            for (const QString &text : *s->drShift->patterns) {
                const QByteArray bytes = text.toLatin1();
                // The prefix test is needed because Viz_GetBoardTap skips the first three
                // characters unseen: a literal such as "00012" would otherwise pass for board TAP
                // 12.
                if (bytes.startsWith("TAP") && Viz_GetBoardTap(bytes.constData()) == component->tap)
                    match = true;
            }
        }
        if (match) {
            *testerTap = t;
            m.markTapUsed(t);
            return 0;
        }
    }
    // The device is in the GEN file, but the connection data lead no tester TAP to its board TAP.
    Viz_AddDatabaseText(db, "No tester channel of %s leads to board TAP%d (device %s)", m.connectionFile.c_str(),
                        component->tap, device);
    // The same code as for an unknown device; only the text tells the two cases apart.
    db->statusCode = 2103;
    return 2;
}
