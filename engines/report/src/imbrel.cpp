// The SVF report generator: library entries and the course of one report.
#include "errorreader.h"
#include "layout.h"
#include "report.h"
#include "svflisting.h"

#include <report/imbrel.h>

#include <qvplatform/clock.h>
#include <qvplatform/paths.h>
#include <qvplatform/recordname.h>
#include <qvplatform/writefile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>

// Makes one report from an SVF file and its error file. Imbrel_Execute builds a Run, whose execute
// checks the arguments, reads the error header, opens the SVF and lets listing take one event
// after another from SvfLister, fetch the matching entry from ErrorFileReader and pass both to
// Layout. The output name is opened before the inputs are read, yet the report takes that name
// only in close, after the remaining error entries have been checked. A failure once the output is
// open goes through fail, which drops the report. The outcome 0, 1, 2 or 7 is left in
// context->result, while the caller's return value is only 0 or 2.
#define IMBREL_EXPORT extern "C" __attribute__((visibility("default")))

namespace imbrel {

namespace {

// Least time between two calls of the poll callback, so that poll may be called for every line at
// little cost.
constexpr int64_t kPollIntervalMs = 750;

// The report file. It is opened at once (so that a name that cannot be written fails early). A
// report to a file is written into a temporary beside it and takes the name in one rename when the
// report is complete, so that a call that fails, is stopped or killed midway leaves an existing
// report as it was and no half-written report under the name. A device or FIFO under the name (a
// console, a reader at the other end) is written directly.
class ReportFile {
public:
    // Covers the paths that leave by an exception; after close or discard the name is empty and
    // this does nothing.
    ~ReportFile() { discard(); }

    bool open(const std::string &name)
    {
        name_ = name;
        struct stat st;
        existed_ = ::stat(name.c_str(), &st) == 0;
        if (existed_ && !S_ISREG(st.st_mode)) {
            // Without O_NONBLOCK, opening a FIFO that has no reader would hang here; with it the
            // open fails at once.
            fd_ = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
            return fd_ >= 0;
        }
        if (!qvp::outputRefusal(name).empty())
            return false;
        temporary_ = std::make_unique<qvp::TemporaryBeside>(name);
        // The stream works on a duplicate descriptor, so closing it flushes the report while the
        // temporary keeps its own descriptor for the commit.
        if (!temporary_->ok() || (fd_ = ::dup(temporary_->fd())) < 0) {
            temporary_.reset();
            return false;
        }
        dev_ = st.st_dev;
        ino_ = st.st_ino;
        return true;
    }

    // True when path names the report file itself.
    bool isSameFile(const std::string &path) const
    {
        struct stat st;
        // Device and inode are compared, so a link or another spelling of the name is recognised
        // too. A device or FIFO has no temporary and never matches, nor does a name that did not
        // exist when the report was opened.
        return temporary_ && existed_ && ::stat(path.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_;
    }

    std::FILE *begin()
    {
        // The flag served only the open; left on, a slow reader of a FIFO would make writes fail
        // instead of wait.
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
        file_ = ::fdopen(fd_, "w");
        // From here the stream owns the descriptor, and clearing fd_ keeps it from being closed
        // twice. If fdopen failed, fd_ stays for discard to close.
        if (file_)
            fd_ = -1;
        return file_;
    }

    // Ends the report; a report to a file takes its name now. False when anything was not written.
    bool close()
    {
        bool ok = true;
        if (file_) {
            // Buffered text is written out by fclose, so a full disk may show only here; its
            // result has to be known before the commit.
            ok = std::fclose(file_) == 0;
            file_ = nullptr;
        }
        if (fd_ >= 0) {
            ok = ::close(fd_) == 0 && ok;
            fd_ = -1;
        }
        if (temporary_) {
            // The commit is skipped after any earlier failure, and the reset then drops the
            // temporary without touching the old report.
            ok = ok && temporary_->commit();
            temporary_.reset();
        }
        name_.clear();
        return ok;
    }

    // Drops the report: the temporary goes, whatever was under the name stays.
    void discard()
    {
        // An empty name means never opened, already closed or already discarded, so repeated calls
        // do no harm.
        if (name_.empty())
            return;
        if (file_)
            std::fclose(file_);
        if (fd_ >= 0)
            ::close(fd_);
        file_ = nullptr;
        fd_ = -1;
        temporary_.reset();
        name_.clear();
    }

private:
    std::string name_;
    int fd_ = -1;
    std::FILE *file_ = nullptr;
    std::unique_ptr<qvp::TemporaryBeside> temporary_;
    bool existed_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

bool isRelative(const std::string &path)
{
    if (path.empty() || path[0] == '/' || path[0] == '\\')
        return false;
    // A drive prefix counts as absolute, as in "C:a.svf". The cast is needed because isalpha is
    // undefined for negative char values.
    return !(path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])));
}

// Whether an entry offered to a statement of its line can be that statement's own: failing bits
// of a scan, each in a part (header, statement, trailer) that expects TDO; or failed columns of a
// PIO pattern. The statements of one line take their entries in order, each the next that fits.
bool entryFits(const ImbrelEntry &entry, const SvfEvent &e, const SvfLister &svf)
{
    if (e.type == SvfEvent::Pio) {
        if (!entry.pio)
            return false;
        // Only the range is checked here; whether a column expected U or D is left to Layout::pio.
        for (uint64_t o : entry.offsets)
            if (o >= e.text.size())
                return false;
        return true;
    }
    if (entry.pio)
        return false;
    const bool dr = e.kind == kSdr;
    // The parts stand in the order of their offsets: with a header of 8 bits, a statement of 32
    // and a trailer of 4, offset 7 is in the header, 8 in the statement, 40 in the trailer, and 44
    // in none, so the entry does not fit.
    const ShiftRecord *parts[3] = {&svf.record(dr ? kHdr : kHir), &svf.record(e.kind), &svf.record(dr ? kTdr : kTir)};
    // An entry without offsets, such as a watchdog entry, passes this loop and fits any SDR or
    // SIR.
    for (uint64_t o : entry.offsets) {
        uint64_t base = 0;
        bool compared = false;
        for (const ShiftRecord *r : parts) {
            const auto length = static_cast<uint64_t>(r->length);
            if (o < base + length) {
                compared = r->tdo.defined;
                break;
            }
            base += length;
        }
        if (!compared)
            return false;
    }
    return true;
}

// Serves a single report. It keeps a reference to the info structure, which must outlive it.
class Run {
public:
    Run(EngineContext *ctx, const ImbrelInfo &info) : ctx_(ctx), msg_(ctx), info_(info) {}

    // 0 or 1 (report made), 2 (error), 7 (stopped).
    int execute();

private:
    int poll(long line);
    int listing(ErrorFileReader &reader, SvfLister &svf, Layout &layout);
    // An entry that no statement of its line took: the message of error 243; other codes pass.
    int unmatched(int code, const ErrorFileReader &reader, const SvfLister &svf);
    int fail(int code)
    {
        report_.discard();
        return code;
    }

    EngineContext *ctx_;
    Messenger msg_;
    const ImbrelInfo &info_;
    ReportFile report_;
    int64_t lastPoll_ = 0;
};

// Returns kStopped to end the run. An answer of 0 goes on, 1 suspends and any other value stops.
int Run::poll(long line)
{
    const int64_t now = qvp::clock::nowMs();
    if (now - lastPoll_ < kPollIntervalMs)
        return kOk;
    if (ctx_ && ctx_->pollCallback) {
        int answer = ctx_->pollCallback(ctx_->pollUserData);
        if (answer == 1) {
            ctx_->busy = 4;
            msg_.progress(static_cast<int32_t>(line), "SVF reporter suspended at line " + std::to_string(line));
            while (answer == 1) {
                // Suspension has no time limit: the callback is asked again about every
                // millisecond until its answer is no longer 1.
                qvp::clock::sleepMs(1);
                answer = ctx_->pollCallback(ctx_->pollUserData);
            }
        }
        if (answer != 0) {
            ctx_->busy = 3;
            return kStopped;
        }
        ctx_->busy = 1;
    }
    msg_.progress(static_cast<int32_t>(line), "SVF line number " + std::to_string(line));
    // The clock is read again because a suspension may have lasted long; with the old time the
    // next call would poll at once.
    lastPoll_ = qvp::clock::nowMs();
    return kOk;
}

int Run::listing(ErrorFileReader &reader, SvfLister &svf, Layout &layout)
{
    const bool failingOnly = info_.flags & IMBREL_FLAG_FAILING_ONLY;
    if (!layout.startListing())
        return kFileWrite;
    // Entries before the first ACTION line belong to index 0, INIT.
    int action = 0;
    for (;;) {
        SvfEvent e;
        const int code = svf.next(e);
        if (code == SvfLister::kEnd)
            break;
        if (code)
            return code;
        int written = kOk;
        switch (e.type) {
        case SvfEvent::Other:
            if (!failingOnly && !layout.other(e))
                written = kFileWrite;
            break;
        case SvfEvent::Action:
            // Action lines are written in a failing-only report too, so each failing statement can
            // still be placed.
            action = e.action;
            if (!layout.action(e))
                written = kFileWrite;
            break;
        case SvfEvent::Shift:
        case SvfEvent::Pio: {
            // Header and trailer statements (HDR, HIR, TDR, TIR) ask for no entry; their failing
            // bits are reported with the SDR or SIR that they surround.
            const bool matched = e.type == SvfEvent::Pio || e.kind == kSdr || e.kind == kSir;
            const ImbrelEntry *entry = nullptr;
            if (matched) {
                // The request is made even when the statement will be left out of the report,
                // since readRest accepts only entries whose line has asked.
                if (int r = reader.entryFor(action, e.line, &entry))
                    return unmatched(r, reader, svf);
                // An entry that does not fit stays untaken for a later statement of the same line,
                // and this one is listed as passing.
                if (entry && entryFits(*entry, e, svf))
                    reader.take();
                else
                    entry = nullptr;
            }
            if (failingOnly && !entry)
                break;
            written = e.type == SvfEvent::Pio ? layout.pio(e, entry) : layout.shift(e, svf, entry);
            if (written == kDataMismatch) {
                msg_.error("%s: %s %s at line %ld", kLibraryName, svf.name().c_str(), errorText(kDataMismatch),
                           e.line);
                return kDataMismatch;
            }
            break;
        }
        }
        if (written == kFileWrite)
            return kFileWrite;
    }
    // The last entry offered has no later request that could reveal it as untaken, so it is
    // checked here.
    if (int r = reader.finish())
        return unmatched(r, reader, svf);
    msg_.progress(0, std::string(24, ' '));
    return kOk;
}

int Run::unmatched(int code, const ErrorFileReader &reader, const SvfLister &svf)
{
    if (code == kDataMismatch)
        msg_.error("%s: %s %s at line %ld", kLibraryName, svf.name().c_str(), errorText(kDataMismatch),
                   reader.unmatchedLine());
    return code;
}

int Run::execute()
{
    const uint32_t flags = info_.flags;
    const uint32_t type = info_.outputType;
    if (flags & IMBREL_FLAG_FILE) {
        if (!info_.reportFile || !*info_.reportFile) {
            msg_.error("%s: %s", kLibraryName, "report file not specified");
            return 2;
        }
        if (!report_.open(info_.reportFile)) {
            msg_.error("%s: %s %s", kLibraryName, errorText(kFileOpen), info_.reportFile);
            return 2;
        }
    }
    // Both strings are copied into LayoutOptions later, and building a std::string from null is
    // undefined.
    if (type == IMBREL_TYPE_TEXT_USER && (!info_.highlightBegin || !info_.highlightEnd)) {
        msg_.error("%s: %s", kLibraryName, "User defined Highlight string(s) not specified");
        return fail(2);
    }
    if (type < 1 || type > 4) {
        msg_.error("%s: %s: \"%d\"", kLibraryName, "Invalid output type", static_cast<int>(type));
        return fail(2);
    }
    if (!info_.errorFile || !*info_.errorFile) {
        msg_.error("%s: error filename not specified", kLibraryName);
        return fail(2);
    }
    const std::string errorFile = info_.errorFile;
    ErrorFileReader reader(msg_, errorFile);
    ImbrelHeader header;
    if (reader.readHeader(header))
        return fail(2);

    // Read even when the caller names the SVF, because the report title is taken from it.
    std::string fromErrorFile = header.files[kSvfFile] ? qvp::nameAsWritten(*header.files[kSvfFile]) : std::string();
    std::string svfName;
    if (info_.svfFile && *info_.svfFile) {
        svfName = info_.svfFile;
    } else {
        if (fromErrorFile.empty()) {
            msg_.error("%s: SVF %s of svf file", kLibraryName, errorText(kFileSpec));
            return fail(2);
        }
        // Names read from the error file may use "\" as well as "/"; a relative name is taken
        // from the folder of the error file.
        svfName = qvp::normalizePath(fromErrorFile);
        // For example, "sub/t.svf" named in "/job/a.err" becomes "/job/sub/t.svf". A name given by
        // the caller is not moved this way.
        if (isRelative(fromErrorFile))
            svfName = qvp::joinPath(qvp::folderOf(errorFile), svfName);
    }
    if (report_.isSameFile(errorFile) || report_.isSameFile(svfName)) {
        // Writing the report would destroy its own input.
        msg_.error("%s: %s %s", kLibraryName, errorText(kFileOpen), info_.reportFile);
        return fail(2);
    }

    const bool headerOnly = flags & IMBREL_FLAG_HEADER_ONLY;
    // Starts the interval before the lister exists, so its first calls do not poll at once.
    lastPoll_ = qvp::clock::nowMs();
    SvfLister svf(msg_, svfName, [this](long line) { return poll(line); });
    // A header-only report never opens the SVF, so that file need not exist.
    if (!headerOnly && svf.open())
        return fail(2);

    std::FILE *file = nullptr;
    if (flags & IMBREL_FLAG_FILE) {
        file = report_.begin();
        if (!file) {
            msg_.error("%s: %s %s", kLibraryName, errorText(kFileOpen), info_.reportFile);
            return fail(2);
        }
    }
    const bool toCallback = (flags & IMBREL_FLAG_CALLBACK) && ctx_ && ctx_->messageCallback;
    Output out(msg_, file, toCallback);
    LayoutOptions options;
    options.type = static_cast<int>(type);
    options.altBrackets = flags & IMBREL_FLAG_ALT_BRACKETS;
    if (type == IMBREL_TYPE_TEXT_USER) {
        options.highlightBegin = info_.highlightBegin;
        options.highlightEnd = info_.highlightEnd;
    }
    Layout layout(out, options);

    const std::string title =
        fromErrorFile.empty() ? std::string("SVF file") : qvp::stem(qvp::normalizePath(fromErrorFile));
    if (!layout.header(header, title)) {
        msg_.error("%s: %s", kLibraryName, errorText(kFileWrite));
        return fail(2);
    }
    if (!headerOnly) {
        const int code = listing(reader, svf, layout);
        if (code == kStopped)
            return fail(7);
        if (code == kFileWrite)
            msg_.error("%s: %s", kLibraryName, errorText(kFileWrite));
        if (code)
            return fail(2);
    }
    if (!layout.footer()) {
        msg_.error("%s: %s", kLibraryName, errorText(kFileWrite));
        return fail(2);
    }
    msg_.note(1, std::to_string(header.errors));
    if (!headerOnly) {
        // The listing reads only as far as its statements ask, so the rest must be read before the
        // offsets are compared with ERRORS.
        if (const int code = reader.readRest()) {
            unmatched(code, reader, svf);
            return fail(2);
        }
        // A wrong count is only a warning: the report is kept, and the result below follows the
        // header's count.
        if (reader.offsetsRead() != static_cast<uint64_t>(header.errors))
            msg_.warning("error count mismatch in error file: ERRORS %ld, errors found: %ld", header.errors,
                         static_cast<long>(reader.offsetsRead()));
    }
    if (!report_.close()) {
        msg_.error("%s: %s", kLibraryName, errorText(kFileWrite));
        return fail(2);
    }
    return header.errors > 0 ? 1 : 0;
}

} // namespace

} // namespace imbrel

IMBREL_EXPORT int Imbrel_Execute(EngineContext *context, ImbrelInfo *info)
{
    using namespace imbrel;
    if (context)
        context->busy = 1;
    int result = 2;
    // No exception may cross the C interface; each becomes result 2, and busy is still reset
    // below.
    try {
        if (!info) {
            Messenger(context).error("%s: %s", kLibraryName, errorText(kInternal));
        } else {
            Run run(context, *info);
            result = run.execute();
        }
    } catch (const std::bad_alloc &) {
        Messenger(context).error("%s: %s", kLibraryName, errorText(kMemory));
        result = 2;
    } catch (...) {
        Messenger(context).error("%s: %s", kLibraryName, errorText(kInternal));
        result = 2;
    }
    if (context) {
        context->busy = 0;
        context->result = result;
    }
    // A stopped run (7) returns 2 like an error; only context->result tells them apart.
    return result == 0 || result == 1 ? 0 : 2;
}

IMBREL_EXPORT char *imbrel_LibVersion(char *buffer, int length)
{
    if (!buffer || length <= 0)
        return buffer;
    const std::string text = std::string(imbrel::kLibraryName) + " " + imbrel::versionStamp();
    // One byte is kept for the terminator: a length of 8 gives at most 7 characters, and a length
    // of 1 an empty string.
    const size_t n = std::min(text.size(), static_cast<size_t>(length) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return buffer;
}
