// The VIZ database: opening, closing, the resume and suspend variants, status codes and texts.
#include "viz/vizdatabase.h"

#include "cnn/cnndata.h"

#include <pirrel/pirrelsim.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Longest text vformat hands on. The database text is held to the same length, while the module
// text has its own limit of 1000.
constexpr size_t kFormatLimit = 500;
constexpr size_t kModuleTextSize = 1000;
constexpr size_t kSpecificationLimit = 120;
constexpr size_t kWordLimit = 60;

// Formats into a fixed buffer of 500 characters plus the terminator. A longer result is marked
// rather than silently cut: 600 characters come back as the first 497 followed by "...". A
// formatting error gives an empty text.
std::string vformat(const char *format, va_list args)
{
    char buffer[kFormatLimit + 1];
    va_list copy;
    // vsnprintf consumes the list it is given, so it works on a copy and the caller's args stay
    // usable until the caller's own va_end.
    va_copy(copy, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    std::string text(buffer, std::min(static_cast<size_t>(n), kFormatLimit));
    if (static_cast<size_t>(n) > kFormatLimit)
        text.replace(kFormatLimit - 3, 3, "...");
    return text;
}

// The module text holds 1000 characters; what goes beyond is cut.
void addModuleText(const std::string &text)
{
    // A text already contained in the module text is not added again, so the same message reported
    // twice appears once.
    std::string &m = vizModule().errorText;
    if (m.empty())
        m = text;
    else if (m.find(text) == std::string::npos)
        m += "\n" + text;
    if (m.size() > kModuleTextSize)
        m.resize(kModuleTextSize);
}

// Adds a line while the stored text has at most 300 characters; beyond that the new text replaces
// the old, so the latest message is kept. With 300 stored and 500 new, the sum of 801 is cut to
// 497 characters plus "...".
void appendDatabaseText(VizDatabase *db, const std::string &text)
{
    if (!db->text.empty() && db->text.size() < 301)
        db->text += "\n" + text;
    else if (!db->text.empty())
        db->text = text;
    else
        db->text = text;
    if (db->text.size() > kFormatLimit)
        db->text.replace(kFormatLimit - 3, db->text.size() - (kFormatLimit - 3), "...");
}

// Callers may pass no status block; the code is then dropped and only the return value and the
// texts tell of the failure.
void setResult(EngineContext *status, int code)
{
    if (status)
        status->result = code;
}

// Turns a null message into an empty text, so callers can test the first character and pass the
// result to "%s".
const char *errorMessage(SflHandle t)
{
    const char *m = SFL_OP(t, sfl_error_msg)();
    return m ? m : "";
}

// The scan library's listed error numbers map to 24000 + n.
bool listedSflError(int n)
{
    static const int listed[] = {1, 5, 10, 11, 12, 22, 27, 45, 46, 61, 64, 65, 66, 69, 70, 80, 81, 82, 206, 308, 327, 328, 329};
    for (int v : listed)
        if (v == n)
            return true;
    // 312 to 323 are listed as a range on top of the table, so 313 and 206 both count as listed
    // while 324 does not.
    return n >= 312 && n <= 323;
}

// Maps a requested end mode to a usable one: 0 and 1 give 1, 2 to 4 stay, and anything else, such
// as -1 or 7, gives 2. Modes 3 and 4 pass here but are refused later by Viz_RemoveDatabase.
int normalEndMode(int mode)
{
    if (mode == 0 || mode == 1)
        return 1;
    if (mode >= 2 && mode <= 4)
        return mode;
    return 2;
}

} // namespace

// One module object, built on first use, is shared by the functions here; opening, closing and the
// error texts all communicate through it.
VizModule &vizModule()
{
    static VizModule m;
    return m;
}

VizConfiguration::~VizConfiguration()
{
    while (taps) {
        // The successor is read before the delete, because the node is gone afterwards. The other
        // list destructors keep the same order.
        VizConfigTap *next = taps->next;
        delete taps;
        taps = next;
    }
}

VizCell::~VizCell()
{
    while (positions) {
        VizCellPosition *next = positions->next;
        delete positions;
        positions = next;
    }
}

VizVariable::~VizVariable()
{
    while (cells) {
        VizCell *next = cells->next;
        delete cells;
        cells = next;
    }
}

// Owns both the working lists and their backup lists. The reader and the scan library table are
// not released here; whoever deletes the database has to deal with those.
VizDatabase::~VizDatabase()
{
    for (VizVariable **list : {&variables, &variablesBackup})
        while (*list) {
            VizVariable *next = (*list)->next;
            delete *list;
            *list = next;
        }
    for (VizConfiguration **list : {&configurations, &configurationsBackup})
        while (*list) {
            VizConfiguration *next = (*list)->next;
            delete *list;
            *list = next;
        }
}

// ---- texts ----

void Viz_AddErrorText(VizDatabase *db, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    if (db)
        appendDatabaseText(db, text);
    else
        addModuleText(text);
}

void Viz_AddDatabaseText(VizDatabase *db, const char *format, ...)
{
    if (!db)
        return;
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    appendDatabaseText(db, text);
}

// Resets the status code together with the text. The module text is cleared even when no database
// is given.
void Viz_ClearDatabaseText(VizDatabase *db)
{
    if (db) {
        db->statusCode = 0;
        db->text.clear();
    }
    vizModule().errorText.clear();
}

// Only handle 1 can be valid, and only while a database is in the slot and counted as open. A
// refusal also leaves a message in the module text, so this is more than a plain query.
bool Viz_IsInvalidHandle(int handle)
{
    VizModule &m = vizModule();
    if (handle == 1 && m.slot && m.openCount > 0)
        return false;
    addModuleText("Invalid VIZ Handle, run VIZ ReadDatabase() first.");
    return true;
}

// Gives -1 when there is no database to ask. Unlike Viz_IsInvalidHandle it leaves the texts
// untouched.
int Viz_GetStatus(int handle)
{
    VizModule &m = vizModule();
    return handle == 1 && m.slot ? static_cast<int>(m.slot->statusCode) : -1;
}

// Merges the database text into the module text and returns a pointer into the module's own
// string. The caller must not free it, and must copy it before a later call changes the module
// text.
const char *Viz_CopyDatabaseText(int handle)
{
    VizModule &m = vizModule();
    if (handle == 1 && m.slot && !m.slot->text.empty())
        addModuleText(m.slot->text);
    return m.errorText.c_str();
}

// Clears the texts but keeps the status code, unlike Viz_ClearDatabaseText.
void Viz_ClearTexts(int handle)
{
    VizModule &m = vizModule();
    if (handle == 1 && m.slot)
        m.slot->text.clear();
    m.errorText.clear();
}

void Viz_MapSflLoadError(EngineContext *status, int n)
{
    static const char *const texts[] = {"No sfl library specified",
                                        "Loading sfl library failed or function does not exist in SFL",
                                        "No Version Info available", "No FileVersion available"};
    // Load errors 1 to 4 give the results 241 to 244 and their own text; any other number gives 24
    // and the general text.
    const bool listed = n >= 1 && n <= 4;
    setResult(status, listed ? 240 + n : 24);
    const std::string text = std::string("PIRREL error: ") +
                             (listed ? texts[n - 1] : "Open controller failed without known error code");
    std::string &m = vizModule().errorText;
    m += m.empty() ? text : "\n" + text;
    if (m.size() > kModuleTextSize)
        m.resize(kModuleTextSize);
}

// A listed number is shifted, for example 206 to 24206; any other number gives the caller's
// fallback. The code is returned as well, so it is not lost when status is null.
int Viz_MapSflErrorNumber(EngineContext *status, int n, int fallback)
{
    const int code = listedSflError(n) ? 24000 + n : fallback;
    setResult(status, code);
    return code;
}

void Viz_ReportOpenStatus(int n, EngineContext *status)
{
    const char *text = n == 1    ? "Error: Unable to open VDF file"
                       : n == 2  ? "Error: Unable to open GEN file"
                       : n == 7  ? "Error: To many VIZ instances open"
                       : n == 10 ? "Error: Bad controller or interface parameter"
                                 : "";
    std::string &m = vizModule().errorText;
    m += (m.empty() ? "VIZ " : "\nVIZ ") + std::string(text);
    if (m.size() > kModuleTextSize)
        m.resize(kModuleTextSize);
    // The callback runs only when the caller set one and asked for some verbosity. The message
    // struct lives on the stack, so it is valid only during the call.
    if (status && status->verbosity > 0 && status->messageCallback) {
        EngineMessage msg{0, 1, 0, text, 0};
        status->messageCallback(status->messageUserData, &msg);
    }
}

// ---- state ----

void Viz_FreeDatabaseState()
{
    VizModule &m = vizModule();
    if (m.slot) {
        // The reader is detached first and deleted after the database, since the slot that holds
        // its pointer is gone by then.
        VizReader *reader = m.slot->reader;
        m.slot->reader = nullptr;
        delete m.slot;
        delete reader;
        m.slot = nullptr;
    }
    delete m.cnn;
    m.cnn = nullptr;
    delete m.cnnRti;
    m.cnnRti = nullptr;
    // The test keeps the count from going below zero when the state is reset without an open
    // database.
    if (m.openCount > 0)
        --m.openCount;
    m.currentSlotIndex = 0;
    m.resume = 0;
    m.resetNeeded = 1;
    m.tapCount = 32;
    m.startMode = 0;
    m.suspend = 0;
    m.endMode = 0;
    m.pauseCount = -1;
    m.driveOnly = 0;
    m.fastMode = 0;
    // Viz_SetInstruction adds 1 before it builds a name, so -1 makes the first generated
    // configuration "_UC0".
    m.dynamicConfigurationCounter = -1;
    m.currentConfigurationName.clear();
    m.generatedName.clear();
    std::memset(m.instructionChanged, 0, sizeof m.instructionChanged);
    std::memset(m.tapUsed, 0, sizeof m.tapUsed);
    std::memset(m.leftOut, 0, sizeof m.leftOut);
    m.dataLostTaps.clear();
    m.singleTapMode = 0;
    m.singleTap = 0;
    m.skipCarryOver = 0;
    m.outsideTable = nullptr;
    m.tapList.clear();
    m.bufferingAvailable = 0;
}

// ---- opening ----

namespace {

// A failed open after the database was built: the database, the reader and the table go; the module
// is left closed.
void abandonOpen(VizDatabase *db, VizReader *reader, SflHandle table)
{
    VizModule &m = vizModule();
    delete db;
    delete reader;
    // Only a table that was started here is exited; one given through Viz_SetSflHandle stays with
    // its owner. This has to be tested before Viz_FreeDatabaseState clears outsideTable.
    if (table && !m.outsideTable)
        SflExit(table);
    m.slot = nullptr;
    // The failed open was never counted, so the count is hidden from Viz_FreeDatabaseState, which
    // would otherwise lower it, and put back afterwards.
    const int openCount = m.openCount;
    m.openCount = 0;
    Viz_FreeDatabaseState();
    m.openCount = openCount;
}

} // namespace

// Opens the one database and returns its handle, 1, or 0 on failure with the reason in status and
// the module text. The steps build on each other: check the parameters, split the controller text,
// build the database, start and open the scan library, set the frequency, and only then publish
// the database in the module. Each failure releases what the earlier steps created.
int Viz_ReadDatabase(const char *vdfFile, const char *genFile, const char *controller, EngineContext *status)
{
    VizModule &m = vizModule();
    m.errorText.clear();
    VizReader *reader = new (std::nothrow) VizReader;
    delete m.cnn;
    m.cnn = nullptr;
    delete m.cnnRti;
    m.cnnRti = nullptr;
    setResult(status, 0);
    if (!reader) {
        setResult(status, 27);
        return 0;
    }
    // A second database is refused while one is open, because the module has a single slot.
    if (m.openCount == 1) {
        delete reader;
        Viz_ReportOpenStatus(7, status);
        setResult(status, 2);
        return 0;
    }
    if (!vdfFile || !genFile) {
        delete reader;
        Viz_ReportOpenStatus(vdfFile ? 2 : 1, status);
        setResult(status, vdfFile ? 21 : 2202);
        return 0;
    }
    if (!controller || std::strlen(controller) > kSpecificationLimit) {
        delete reader;
        Viz_ReportOpenStatus(10, status);
        if (controller)
            Viz_AddErrorText(nullptr, "Controller text too long (%zu characters, at most %zu); Could not open SFL for controller: %s",
                             std::strlen(controller), kSpecificationLimit, controller);
        setResult(status, 23);
        return 0;
    }
    // The controller kind is the first word, the open options the rest of the line; either beyond
    // 60 characters is refused rather than split, and the refusal says which and how long.
    std::string spec = controller;
    // Only the first line counts; without a line break the whole text is kept.
    spec = spec.substr(0, spec.find('\n'));
    const char *const blanks = " \t\r\f\v";
    const size_t kindStart = spec.find_first_not_of(blanks);
    std::string kind, options;
    if (kindStart != std::string::npos) {
        const size_t kindEnd = spec.find_first_of(blanks, kindStart);
        kind = spec.substr(kindStart, kindEnd == std::string::npos ? std::string::npos : kindEnd - kindStart);
        if (kindEnd != std::string::npos) {
            // Blanks between the words are skipped, but the options keep their inner and trailing
            // ones: "abc  x y" gives the kind "abc" and the options "x y".
            const size_t optionsStart = spec.find_first_not_of(blanks, kindEnd);
            if (optionsStart != std::string::npos)
                options = spec.substr(optionsStart);
        }
    }
    if (kind.empty() || kind.size() > kWordLimit || options.size() > kWordLimit) {
        delete reader;
        Viz_ReportOpenStatus(10, status);
        if (kind.empty())
            Viz_AddErrorText(nullptr, "Could not open SFL for controller: %s", controller);
        else
            Viz_AddErrorText(nullptr, "%s too long (%zu characters, at most %zu); Could not open SFL for controller: %s",
                             kind.size() > kWordLimit ? "Controller name" : "Interface parameters",
                             kind.size() > kWordLimit ? kind.size() : options.size(), kWordLimit, controller);
        setResult(status, 23);
        return 0;
    }

    VizDatabase *db = VizReader_Build(reader, genFile, vdfFile, options.c_str(), kind.c_str(), status);
    // The reader holds the texts gathered while building, so they are moved to the module before
    // it is deleted.
    if (!db) {
        if (!reader->inputText.empty())
            addModuleText(reader->inputText);
        delete reader;
        return 0;
    }

    // TAP list of the first configuration.
    std::string tapList;
    if (reader->vdf->configs)
        for (const VDFtap *t = reader->vdf->configs->taps; t; t = t->next) {
            // A TAP number above 99 ends the open with result 22. No table has been started yet,
            // so null is passed for it.
            if (t->tap > 99) {
                abandonOpen(db, reader, nullptr);
                setResult(status, 22);
                return 0;
            }
            // Each number is followed by a comma and the last comma is removed below, so TAPs 1, 2
            // and 5 give "1,2,5".
            tapList += std::to_string(t->tap) + ",";
        }
    if (!tapList.empty())
        tapList.pop_back();

    // A table set through Viz_SetSflHandle is used as it is: it is neither initialised nor opened
    // here, and a failure does not close it.
    SflHandle table = m.outsideTable;
    if (!table) {
        table = SflInit(kind.c_str(), 0);
        if (!table) {
            // Zero-filled, so that the text is still terminated if nothing is written into it.
            char reason[29] = {};
            const int n = SflLastError(reason, sizeof reason);
            Viz_MapSflLoadError(status, n);
            Viz_AddErrorText(nullptr, "PIRREL error msg: %s; Could not open SFL for controller: %s", reason, controller);
            const int code = status ? status->result : 0;
            abandonOpen(db, reader, nullptr);
            setResult(status, code);
            return 0;
        }
    }
    db->sfl = table;

    if (!m.outsideTable) {
        // The resume flag set by Viz_ReadDatabaseResume selects resuming the controller instead of
        // a fresh open.
        const int r = m.resume ? SFL_OP(table, resume_sfl)(db->openOptions.c_str())
                               : SFL_OP(table, open_sfl)(db->openOptions.c_str());
        if (r != 0) {
            // Number and message come from the table itself, so both are fetched before
            // abandonOpen exits it.
            Viz_MapSflErrorNumber(status, SFL_OP(table, sfl_error_nbr)(), 24);
            const char *text = errorMessage(table);
            if (*text)
                Viz_AddErrorText(nullptr, "SFL error msg: %s; Could not open SFL for controller: %s", text, controller);
            const int code = status ? status->result : 0;
            abandonOpen(db, reader, table);
            setResult(status, code);
            return 0;
        }
    }

    const int r = SFL_OP(table, set_scan_frequency)(db->standardFrequency);
    db->frequency = db->standardFrequency;
    // Both 0 and 2 let the open go on; any other return fails it, with 18 as the result for an
    // unlisted error number.
    if (r != 0 && r != 2) {
        Viz_MapSflErrorNumber(status, SFL_OP(table, sfl_error_nbr)(), 18);
        const char *text = errorMessage(table);
        if (*text)
            Viz_AddErrorText(nullptr, "SFL error msg: %s; While setting standard frequency value taken from BSDL files",
                             text);
        // By now the controller is open, so it is closed before abandonOpen exits the table.
        if (!m.outsideTable)
            SFL_OP(table, close_sfl)();
        const int code = status ? status->result : 0;
        abandonOpen(db, reader, table);
        setResult(status, code);
        return 0;
    }

    // From here handle 1 is valid. Until this point a failure leaves no trace of the database in
    // the module.
    m.slot = db;
    m.tapList = tapList;
    m.openCount = 1;
    // Tries whether the library accepts buffering, remembers the answer and switches buffering off
    // again, so that the database starts unbuffered.
    if (SFL_OP(table, scan_set_buffering)(SFL_BUFFERING_PROBE) == 0) {
        m.bufferingAvailable = 1;
        SFL_OP(table, scan_set_buffering)(SFL_BUFFERING_OFF);
    } else {
        m.bufferingAvailable = 0;
    }
    return 1;
}

// Start modes 0 and 1 both mean 1, and 2 to 4 are kept. Any other mode is refused with 24319
// before the module is touched.
int Viz_ReadDatabaseResume(const char *vdfFile, const char *genFile, const char *controller, EngineContext *status,
                           int startMode)
{
    VizModule &m = vizModule();
    if (startMode == 0 || startMode == 1)
        startMode = 1;
    else if (startMode < 2 || startMode > 4) {
        setResult(status, 24319);
        return 0;
    }
    m.startMode = startMode;
    m.resume = 1;
    return Viz_ReadDatabase(vdfFile, genFile, controller, status);
}

// Hands over a table that the caller started and keeps. It must be called before Viz_ReadDatabase,
// and again for each further open, since closing forgets the table. An unknown start mode becomes
// 1, whereas an unknown end mode becomes 2.
void Viz_SetSflHandle(SflHandle table, int startMode, int endMode)
{
    VizModule &m = vizModule();
    m.outsideTable = table;
    m.startMode = startMode >= 2 && startMode <= 4 ? startMode : 1;
    m.endMode = normalEndMode(endMode);
    m.resume = 1;
    m.suspend = 1;
}

// ---- closing ----

int Viz_RemoveDatabaseSuspend(int handle, int endMode)
{
    VizModule &m = vizModule();
    m.endMode = normalEndMode(endMode);
    m.suspend = 1;
    return Viz_RemoveDatabase(handle);
}

// Returns 0 on success, 7 for a wrong handle, 2 when a table operation, a static sequence or the
// end mode fails, and 3 when a TAP reset failed but the close was carried through.
int Viz_RemoveDatabase(int handle)
{
    VizModule &m = vizModule();
    if (Viz_IsInvalidHandle(handle)) {
        // A wrong handle leaves an open database (and its controller) alone; without one the module
        // state is reset.
        if (!m.slot)
            Viz_FreeDatabaseState();
        return 7;
    }
    VizDatabase *db = m.slot;
    SflHandle t = db->sfl;
    // The database is about to be deleted, so its text is saved in the module, where the caller
    // can still read it.
    if (!db->text.empty())
        addModuleText(db->text);
    VizConfiguration *current = db->currentConfiguration;
    int result = 0;

    // A failing table operation: its number and text, everything freed.
    auto tableFailure = [&]() {
        db->statusCode = 24000 + static_cast<uint32_t>(SFL_OP(t, sfl_error_nbr)());
        Viz_AddErrorText(nullptr, "%s", errorMessage(t));
        if (!m.outsideTable)
            SflExit(t);
        Viz_FreeDatabaseState();
        return 2;
    };

    // Modes 3 and 4 get through normalEndMode and end here.
    if (m.endMode < 0 || m.endMode > 2) {
        // The end state cannot be reached: the controller is closed as a plain close does.
        db->statusCode = 208;
        Viz_AddErrorText(db, "Viz: RemoveDatabaseSuspend END state not supported");
        addModuleText(db->text);
        if (!m.outsideTable) {
            SFL_OP(t, close_sfl)();
            SflExit(t);
        }
        Viz_FreeDatabaseState();
        return 2;
    }

    if (current) {
        if (m.cnn && !m.suspend) {
            // Only TAPs with a channel are reset. A failed reset is remembered as 3 but does not
            // stop the loop, so the remaining TAPs still get theirs.
            for (int tap = 1; tap <= m.tapCount; ++tap)
                if (m.cnn->channelOfTesterTap(tap) && SFL_OP(t, tms_reset)(static_cast<uint32_t>(tap)) != 0)
                    result = 3;
            delete m.cnn;
            m.cnn = nullptr;
            delete m.cnnRti;
            m.cnnRti = nullptr;
        } else if (m.cnn) {
            // For end mode 2 the separate RTI paths are used if they exist. Which TAPs take part
            // is still decided by m.cnn.
            Cnn_data *paths = m.endMode == 2 && m.cnnRti ? m.cnnRti : m.cnn;
            for (int tap = 1; tap <= m.tapCount; ++tap) {
                if (!m.cnn->channelOfTesterTap(tap))
                    continue;
                if (Viz_RunStaticSequence(db, paths->channelOfTesterTap(tap), current, tap, 1) != 0) {
                    addModuleText(db->text);
                    if (!m.outsideTable)
                        SflExit(t);
                    Viz_FreeDatabaseState();
                    return 2;
                }
                m.cnn->applied = 0;
                if (SFL_OP(t, move_to_state)(static_cast<uint32_t>(tap), static_cast<uint32_t>(m.endMode)) != 0)
                    return tableFailure();
            }
        } else {
            for (VizConfigTap *ct = current->taps; ct; ct = ct->next) {
                // Without connection data the TAPs come from the current configuration. A failed
                // move when suspending ends the close at once, while a failed reset in a plain
                // close is only noted.
                if (m.suspend) {
                    if (SFL_OP(t, move_to_state)(static_cast<uint32_t>(ct->tap), static_cast<uint32_t>(m.endMode)) != 0)
                        return tableFailure();
                } else if (SFL_OP(t, tms_reset)(static_cast<uint32_t>(ct->tap)) != 0) {
                    result = 3;
                }
            }
        }
    }

    // The caller owns this table, so it is neither closed, suspended nor exited; only the module
    // state goes.
    if (m.outsideTable) {
        Viz_FreeDatabaseState();
        return result;
    }
    if (!m.suspend) {
        SFL_OP(t, close_sfl)();
        SflExit(t);
        Viz_FreeDatabaseState();
        return result;
    }
    VizConfiguration *target = current;
    // Without a current configuration, start mode 1 first needs a reset and reapply; the TAPs to
    // move are then those of the first configuration in the list.
    if (!target) {
        if (m.startMode == 1 && Viz_ResetAndReapply(handle) != 0)
            return tableFailure();
        target = db->configurations;
    }
    if (m.endMode == 2 && target) {
        for (VizConfigTap *ct = target->taps; ct; ct = ct->next)
            if (SFL_OP(t, move_to_state)(static_cast<uint32_t>(ct->tap), SFL_STATE_RTI) != 0)
                return tableFailure();
        result = 0;
    }
    // A suspended controller is exited without close_sfl, which is what separates this path from
    // the plain close.
    if (SFL_OP(t, suspend_sfl)() == 0) {
        SflExit(t);
        Viz_FreeDatabaseState();
        return result;
    }
    m.suspend = 0;
    return tableFailure();
}
