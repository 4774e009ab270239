/*
 * Turns a device's vectors into the text of an IEEE 1532 data file. writeVector opens the file,
 * header, data block and list when they are first needed, and state_ records which of them stand
 * open so that close can end them by level. Vector text passes through writeText, which writes
 * straight to the file while queue_ is empty and otherwise queues it behind places still to be
 * filled. writeVector and close answer a write failure with switchOff; after that, further texts
 * are dropped and the caller learns of it from state() or failed().
 */
#include "outputwriter.h"

#include "iscdata.h"
#include "messages.h"

#include <qvplatform/clock.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <new>

namespace zolvane {

const char *const kZolvaneVersionText = "1.0.0";
const char *const kZolvaneBuildDate = "Dec 17 2026";

OutputDataFile::OutputDataFile(std::string path, std::string serialId)
    : path_(std::move(path)), serialId_(std::move(serialId))
{
}

OutputDataFile::~OutputDataFile()
{
    // A writer destroyed before a complete close() leaves no output: the stream is closed here,
    // then temporary_ goes uncommitted. Dropping the object is therefore the way to abandon a
    // file.
    if (file_)
        std::fclose(file_);
}

bool OutputDataFile::open(EngineContext *ctx)
{
    if (file_)
        return true;
    // Read back for the file CRC, so opened for reading too (the temporary's own descriptor only
    // writes).
    // A place that takes no file whole (a folder, a FIFO, a write-protected file) is refused
    // before anything is written.
    if (!qvp::outputRefusal(path_).empty()) {
        switchOff(ctx, 2);
        return false;
    }
    temporary_ = std::make_unique<qvp::TemporaryBeside>(path_);
    if (temporary_->ok())
        file_ = std::fopen(temporary_->path().c_str(), "w+");
    if (!file_) {
        temporary_.reset(); // removes the temporary file
        switchOff(ctx, 2);
        return false;
    }
    return true;
}

int OutputDataFile::put(const std::string &text)
{
    if (!file_)
        return 19;
    // Flushing after each text makes a full disk show up in the call that wrote it, not first at
    // close. Empty text succeeds without touching the file.
    if (!text.empty() && (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0))
        return 19;
    return 0;
}

void OutputDataFile::switchOff(EngineContext *ctx, int code)
{
    // A non-empty failure_ is what failed() tests, so it is set on this path along with
    // Output_Off.
    failure_ = "'" + path_ + "' " + messageText(code);
    sendWarning(ctx, "%s", failure_.c_str());
    state_ |= Output_Off;
    queue_.clear();
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    temporary_.reset(); // a file cut short is no output: the temporary goes, an earlier file stays
}

int OutputDataFile::writeText(EngineContext *ctx, const std::string &text, uint32_t mode)
{
    // Success, although nothing is written: a writer that is off swallows texts, so 0 here does
    // not prove that the text reached the file.
    if (state_ & Output_Off)
        return 0;
    // The low four bits choose exactly one operation; combined ones such as 0x3 are refused as
    // misuse. Higher bits only modify it.
    const uint32_t kind = mode & 0xF;
    if (kind != OutputMode_Append && kind != OutputMode_Fill && kind != OutputMode_Reserve && kind != OutputMode_Flush) {
        sendError(ctx, " Error #IS02 : %s %d", messageText(11), 1310);
        return 11;
    }
    if (!hasContent() || !file_)
        return 0; // nothing goes out before the header
    try {
        switch (kind) {
        case OutputMode_Append:
            // With entries waiting, even finished text must queue, or it would overtake a reserved
            // place ahead of it.
            if (queue_.empty() && !(mode & OutputMode_Keep))
                return put(text);
            queue_.push_back({0x1 | (mode & OutputMode_Keep), text});
            return 0;
        case OutputMode_Reserve:
            // Without the ready bit 0x1 this entry stops flushReady, holding back whatever is
            // queued behind it.
            queue_.push_back({0x4 | 0x10, text});
            return 0;
        case OutputMode_Fill:
            // The first unfilled place is taken, so fills must come in the order of their
            // reservations. With the queue [place, ",\n", place], the first fill releases its
            // vector and the separator, then stops at the second place.
            for (Pending &p : queue_)
                if ((p.flags & 0x4) && !(p.flags & 0x1)) {
                    p.text += text;
                    p.flags |= 0x1 | (mode & OutputMode_Keep);
                    return (mode & OutputMode_Keep) ? 0 : flushReady(ctx);
                }
            sendError(ctx, " Error #IS02 : %s %d", messageText(11), 1401);
            return 11;
        default: // flush
            if (!text.empty())
                return 11;
            return flushReady(ctx);
        }
    } catch (const std::bad_alloc &) {
        sendError(ctx, " Error #IS01 : %s", messageText(10));
        return 10;
    }
}

int OutputDataFile::flushReady(EngineContext *)
{
    while (!queue_.empty() && (queue_.front().flags & 0x1)) {
        // An entry is popped only after its text is written; on failure it stays at the head.
        Pending &p = queue_.front();
        if (p.flags & 0x1000)
            state_ &= ~(Output_ListOpen | Output_VectorWritten);
        else if (int r = put(p.text))
            return r;
        queue_.pop_front();
        // The mark is a queue length, so it shrinks as entries leave the head: a mark of 3 becomes
        // 1 after two are written.
        if (hasLoopMark_ && loopMark_ > 0)
            --loopMark_;
    }
    return 0;
}

int OutputDataFile::flushAtBlockClose()
{
    int r = 0;
    bool stopped = false;
    for (Pending &p : queue_) {
        if (stopped)
            break;
        if (!(p.flags & (0x1 | 0x200))) {
            stopped = true; // an unfilled placeholder: nothing more goes out
            continue;
        }
        if (p.flags & 0x1000)
            state_ &= ~(Output_ListOpen | Output_VectorWritten);
        else if ((r = put(p.text)) != 0)
            break;
    }
    // Whatever stands behind an unfilled place is discarded here, and the result is still 0.
    queue_.clear();
    hasLoopMark_ = false;
    return r;
}

void OutputDataFile::markLoop()
{
    hasLoopMark_ = true;
    loopMark_ = queue_.size();
}

void OutputDataFile::cutBackToLoopMark()
{
    if (!hasLoopMark_)
        return;
    // Only entries still queued can be taken back; text already in the file stays.
    while (queue_.size() > loopMark_)
        queue_.pop_back();
}

void OutputDataFile::clearLoopMark()
{
    hasLoopMark_ = false;
}

int OutputDataFile::writeHeader(EngineContext *, const OutputSource &source)
{
    char line[512];
    int r = put("IEEE_1532_Data (\n");
    if (!r)
        r = put("header (\n");
    if (!r) {
        std::snprintf(line, sizeof line, "  STD_Version   %s\n", "STD_1532_2002");
        r = put(line);
    }
    if (!r) {
        const time_t now = static_cast<time_t>(qvp::clock::wallSeconds());
        struct tm local {};
        localtime_r(&now, &local);
        // tm_year counts from 1900 and tm_mon from 0, so 130 and 0 print as 2030 and 01.
        std::snprintf(line, sizeof line, "  creation_date %04d%02d%02d.%02d%02d\n", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
        r = put(line);
    }
    if (!r) {
        std::snprintf(line, sizeof line, "  creator       \"Veltrane, %s %sVersion %s, %s\"\n", "zolvanedll", "",
                      kZolvaneVersionText, kZolvaneBuildDate);
        r = put(line);
    }
    // Text of unbounded length is joined as a string, since snprintf would cut it at the size of
    // line.
    if (!r && !serialId_.empty())
        r = put("--serial Id     \"" + serialId_ + "\"\n");
    if (!r)
        r = put(source.option.empty() ? "--action        " + source.action + "\n"
                                      : "--action        " + source.action + "(" + source.option + ")\n");
    // No newline follows the bracket, because a block opening and the file's last bracket each
    // bring their own.
    if (!r)
        r = put("  entity        " + source.entity + "\n  )");
    return r;
}

int OutputDataFile::writeVector(EngineContext *ctx, const OutputSource &source, const BitString &vector, int mode)
{
    // Vectors arriving after the file is finished are ignored with 0; only a switched-off writer
    // reports 4.
    if (state_ & (Output_Off | Output_Finished | Output_Closed))
        return (state_ & Output_Off) ? 4 : 0;
    if (!(state_ & Output_Header)) {
        if (!open(ctx))
            return 4;
        // Must be set before the first writeText, which drops text while hasContent() is false.
        // The header itself goes through put and does not depend on it.
        state_ |= Output_Header;
        if (writeHeader(ctx, source)) {
            switchOff(ctx, 19);
            return 4;
        }
    }
    // Translates writeText codes into this method's: 19 switches the writer off and gives 4, any
    // other non-zero code gives 2.
    auto fail = [&](int r) {
        if (r == 10)
            return 2;
        if (r == 19) {
            switchOff(ctx, 19);
            return 4;
        }
        return r ? 2 : 0;
    };
    int r = 0;
    if (!(state_ & Output_BlockOpen)) {
        std::string open = source.unprocessed ? " \nunprocessed data " : " \ndata ";
        // Later blocks replace the leading space with a comma, giving ",\ndata NAME (" after the
        // previous block's bracket.
        if (blocks_ > 0)
            open[0] = ',';
        ++blocks_;
        state_ |= Output_BlockOpen;
        if ((r = writeText(ctx, open + source.dataName + " (", OutputMode_Append)) != 0)
            return fail(r);
    }
    if (!(state_ & Output_ListOpen)) {
        const char *list = source.entryKind == -1   ? "\n  initialize (\n"
                           : source.entryKind == -2 ? "\n  terminate (\n"
                                                    : "\n  repeat (\n";
        state_ |= Output_ListOpen;
        // A new list starts without a vector, so its first one gets no comma.
        state_ &= ~Output_VectorWritten;
        if ((r = writeText(ctx, list, OutputMode_Append)) != 0)
            return fail(r);
    }
    const std::string hex = vector.toHex();
    if (hex.empty())
        return 0;
    if (mode == 4) {
        // The separator is queued at reservation time, which is why the later fill (mode 2) starts
        // with a bare tab.
        if ((state_ & Output_VectorWritten) && (r = writeText(ctx, ",\n", OutputMode_Append)) != 0)
            return fail(r);
        state_ |= Output_VectorWritten;
        return fail(writeText(ctx, "", OutputMode_Reserve));
    }
    std::string text;
    // Breaks the vector into lines of 64 digits: 100 digits give one line of 64 and one of 36.
    for (size_t i = 0; i < hex.size(); i += 64) {
        if (i == 0)
            text += mode == 2 ? "\t" : (state_ & Output_VectorWritten) ? ",\n\t" : "\t";
        else
            text += "\n\t";
        text.append(hex, i, 64);
        // A fill uses up one reserved place, so mode 2 collects every line into a single text;
        // other modes send each line as it is built.
        if (mode != 2) {
            if ((r = writeText(ctx, text, OutputMode_Append | OutputMode_FreeText)) != 0)
                return fail(r);
            text.clear();
        }
    }
    if (mode == 2)
        return fail(writeText(ctx, text, OutputMode_Fill));
    state_ |= Output_VectorWritten;
    return 0;
}

int OutputDataFile::finishFile()
{
    if (!queue_.empty())
        return 11;
    if (int r = put("\n)\n"))
        return r;
    const long at = std::ftell(file_);
    if (at < 0)
        return 19;
    const uint16_t crc = computeIscDataCrc(file_); // a CRC of 0 is written as "0000" like any other
    // Computing the CRC reads the stream. Going back to the remembered end puts the digits after
    // the last bracket, and C requires such a repositioning between reading and writing.
    if (std::fseek(file_, at, SEEK_SET) != 0)
        return 19;
    char text[8];
    std::snprintf(text, sizeof text, "%04X\n", crc);
    return put(text);
}

int OutputDataFile::close(EngineContext *ctx, const OutputSource &source, int level)
{
    if ((state_ & Output_Off) || !hasContent() || (state_ & Output_Closed))
        return 0;
    int r = 0;
    try {
        if (state_ & Output_ListOpen) {
            r = put("\n    )");
            if (!r) {
                if (!queue_.empty())
                    queue_.push_back({0x1001, std::string()});
                else
                    state_ &= ~(Output_ListOpen | Output_VectorWritten);
            }
        }
        if (!r && (level == 4 || level == 8))
            return 0;
        if (!r && (state_ & Output_BlockOpen)) {
            if (!queue_.empty())
                r = flushAtBlockClose();
            if (!r) {
                char text[64];
                if (source.dataCrcComputed)
                    std::snprintf(text, sizeof text, "\n  data_CRC ( %08lX )\n  )", static_cast<unsigned long>(source.dataCrc));
                else
                    std::snprintf(text, sizeof text, "\n  )");
                r = put(text);
            }
            // Cleared even when the write failed, so the block is not closed twice.
            state_ &= ~(Output_BlockOpen | Output_ListOpen | Output_VectorWritten);
        }
        if (!r && level == 2)
            return 0;
        // Levels other than 2, 4 and 8 get this far. Output_Finished keeps the CRC from being
        // appended again.
        if (!r && !(state_ & Output_Finished)) {
            r = finishFile();
            if (!r)
                state_ |= Output_Finished;
        }
    } catch (const std::bad_alloc &) {
        r = 10;
    }
    if (r == 10) {
        sendError(ctx, " Error #IS01 : %s", messageText(10));
        state_ |= Output_Off;
        return 2;
    }
    if (r) {
        switchOff(ctx, r);
        return 4;
    }
    const bool closed = std::fclose(file_) == 0;
    // Cleared before the commit is tried: fclose ends the stream even when it fails, and switchOff
    // would otherwise close it a second time.
    file_ = nullptr;
    if (!closed || !temporary_ || !temporary_->commit()) {
        switchOff(ctx, 19);
        return 4;
    }
    temporary_.reset();
    state_ |= Output_Closed;
    return 0;
}

} // namespace zolvane
