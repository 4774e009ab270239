// The state of one parallel-pin run and the pieces that share it: the last error and own error
// messages, the DPC reader and interpreter, and the tester plug-ins.
#pragma once

#include <wendrak/wendrak5820.h>

#include <qvplatform/clock.h>
#include <qvplatform/writefile.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace wendrak {

// DPC header contexts.
enum HeaderContext { HeaderComplete = -1, ReadingSteps = 0, ExpectSyntax = 1, ExpectTesterType = 2,
                     ExpectProbeType = 3, ExpectProbeCount = 4 };

enum : uint32_t { NoStep = 0x80000000u };

// One run. The plug-in block comes first: the plug-in's services get the block and find the run
// around it.
struct Run {
    QvPrPnBlock block{};
    void *library = nullptr;
    QvPrPn_InitPluginFn init = nullptr;
    const CmdExec *cmd = nullptr;
    uint32_t becFlags = 0;
    const BsxInfoV2 *bsxInfo = nullptr;
    std::string functionName; // the library function being called, for messages
    std::string folder;       // where the plug-ins are looked for: this module's folder
    // DPC state.
    int headerContext = ExpectSyntax;
    DpcInfo header{};
    FILE *dpc = nullptr;
    FILE *result = nullptr;
    // The result file of a parallel run, written whole: `result` is its stream, and it takes the
    // file's name only when the run ended without an error (a failed or stopped run leaves an
    // earlier file as it was).
    std::unique_ptr<qvp::StreamBeside> resultFile;
    bool failRun = false, failStep = false, failVector = false;
    uint32_t executedSteps = 0;
    bool labelPending = false; // the last step call ended on the label of a further step
    bool error = false;
    bool stop = false;
    // The run of a BSX file (the execution exports).
    BecData *bec = nullptr;
    ICLHandle *session = nullptr;
    bool closeSession = false; // the run owns the session
    bool switchOff = false;    // the run switches the board off when it ends
    BsxInfoV2 info{};
    EngineContext contexts[3]{}; // decoder, diagnosis, truth table
    uint32_t testKind = 0;
    uint32_t failTaps = 0;
    const TestRun *test = nullptr; // the parallel-pin test run while it lasts: its failing TAPs at a stop
    uint32_t tapMask = 0;
    uint32_t vectors = 0; // stop points passed
    uint32_t lastBytes = 0xFFFFFFFFu; // the last "Bytes processed" count sent
    std::string errFile, rvmFile, brcFile, evmFile, svfFile, dpeFile;
    FILE *bsdFile = nullptr; // kind-2 lines of the first diagnosis

    Run();
    ~Run();
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;
};

// The last error: "No error" until the first error of a call.
void resetLastError();
std::string lastError();

// Formats an own error (at most 1,023 characters, longer ones end in "..."), keeps it as the last
// error when none is kept, and only then sends it to the run's 'Message' callback (kind 0) when its
// level allows. run may be null.
void reportError(Run *run, int32_t level, const char *format, ...) __attribute__((format(printf, 3, 4)));
void reportErrorV(Run *run, int32_t level, const char *format, va_list args);

// Sends a message straight to 'Message' when the CmdExec level allows it: value in the running-
// number field, second value in the progress field.
void sendToCaller(Run *run, int32_t kind, int32_t level, int32_t value, const char *text, int32_t secondValue = 0);

// Polls 'Action' until it answers 0 or 2 (yielding between calls); its last answer.
int32_t waitForAction(Run *run);

// The folder this library was loaded from, ending in "/" (empty when unknown).
std::string moduleFolder();

// DPC header: offers one line (comments and blank lines already skipped) in the header contexts.
// 0 consumed, 1 the header is complete and the line is a step line, 2 error (reported).
int readHeaderLine(Run &run, DpcInfo &header, int &context, const char *line, uint32_t lineNumber);
void releaseHeader(DpcInfo &header);

// Opens an input (the DPC file, an image) for reading: null for a name that is no regular file (a
// FIFO would hold the open until a writer came, a folder would read as an empty file).
std::FILE *openInputFile(const char *name, const char *mode);

// Whether a file the instrument library is to read (the BSX file) may be handed to it: a regular
// file, or a name that is not there (the library reports that); never a FIFO, whose open would wait.
bool libraryMayRead(const char *name);

// Reads the next significant DPC line into buffer; false at the end. Counts every line read in the
// block's line number.
bool nextDpcLine(Run &run, char *buffer, size_t size);

// Executes the commands of the current DPC step. 0 done, 2 error (reported).
int32_t executeDpcStep(Run &run);

// Records a failing output pin: the result line and the failure marks. 2 for a null argument.
int32_t recordFailure(Run &run, const char *pin, const char *second);

// Loads the plug-in for the tester number into the run's block; 0 or 2 (reported).
int32_t loadPlugin(Run &run, uint32_t testerNumber);
// ExitPlugin and unload; 0 or 2 (reported).
int32_t releasePlugin(Run &run);

// Records handed out by the information exports until their Free export: newest first, guarded
// by a spin lock (a word that starts at 1, taken by an atomic decrement that reaches 0, else given
// back with a yield; given back by an increment).
template <class T>
class RecordList
{
public:
    void add(T *record)
    {
        take();
        m_records.insert(m_records.begin(), record);
        give();
    }
    // True when the record was listed (it is then no longer).
    bool remove(T *record)
    {
        take();
        const auto it = std::find(m_records.begin(), m_records.end(), record);
        const bool listed = record && it != m_records.end();
        if (listed)
            m_records.erase(it);
        give();
        return listed;
    }

private:
    void take()
    {
        while (m_lock.fetch_sub(1) != 1) {
            m_lock.fetch_add(1);
            qvp::clock::yield();
        }
    }
    void give() { m_lock.fetch_add(1); }

    std::atomic<int> m_lock{1};
    std::vector<T *> m_records;
};

RecordList<DpcInfo> &dpcInfoList();

} // namespace wendrak
