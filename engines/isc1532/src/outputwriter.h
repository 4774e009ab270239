// The output data file of a device: read-back data (and update data marked for echo) written in
// the IEEE 1532 data-file format and closed with the file CRC. Read-back values arrive after the
// scans that capture them, so texts wait in a queue with placeholders until their place is known.
#pragma once

#include "bitstring.h"
#include "enginecontext.h"

#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <string>

#include <qvplatform/writefile.h>

namespace zolvane {

extern const char *const kZolvaneVersionText; // "Version %s" of the creator line
extern const char *const kZolvaneBuildDate;

// What the writer needs to know of the device and its current flow.
struct OutputSource {
    std::string entity;
    std::string action;
    std::string option;     // "" without option
    std::string dataName;   // data name of the current flow
    bool unprocessed = false;
    int32_t entryKind = -1; // -1 initialize, -2 terminate, n repeat
    uint32_t dataCrc = 0;
    bool dataCrcComputed = false;
};

enum OutputState : uint32_t {
    Output_Header = 0x1,
    Output_BlockOpen = 0x2,
    Output_ListOpen = 0x4,
    Output_VectorWritten = 0x8,
    Output_Finished = 0x10,
    Output_Closed = 0x20,
    Output_Off = 0x100
};

enum OutputMode : uint32_t {
    OutputMode_Append = 0x1,
    OutputMode_Fill = 0x2,
    OutputMode_Reserve = 0x4,
    OutputMode_Flush = 0x8,
    OutputMode_HandedOut = 0x10,
    OutputMode_FreeText = 0x100,
    OutputMode_Keep = 0x200
};

class OutputDataFile {
public:
    OutputDataFile(std::string path, std::string serialId);
    ~OutputDataFile();
    OutputDataFile(const OutputDataFile &) = delete;
    OutputDataFile &operator=(const OutputDataFile &) = delete;

    const std::string &path() const { return path_; }
    uint32_t state() const { return state_; }
    bool hasContent() const { return (state_ & 0x1F) != 0; }
    // Whether the file could not be created or written whole (the writer is then off, and no file
    // of this run is left: an earlier one stays as it was); failure() is the text of the warning.
    bool failed() const { return !failure_.empty(); }
    const std::string &failure() const { return failure_; }

    // 0, 10 out of memory, 11 misuse, 19 write failure.
    int writeText(EngineContext *ctx, const std::string &text, uint32_t mode);
    // 0, 2 internal, 4 writer switched off: header, block and list openings as needed, then the
    // vector (mode 4 reserves its place, 2 fills the reserved place, else written now).
    int writeVector(EngineContext *ctx, const OutputSource &source, const BitString &vector, int mode);
    // 0 or 4 (2 on memory failure): level 4 or 8 closes the open list, 2 also the data block, any
    // other level finishes and closes the file.
    int close(EngineContext *ctx, const OutputSource &source, int level);
    // Writes ready queued texts from the head (0 or 19).
    int flushReady(EngineContext *ctx);

    // Loop passes: the queue position at the start of a pass, and cutting back to it.
    void markLoop();
    void cutBackToLoopMark();
    void clearLoopMark();

private:
    struct Pending {
        uint32_t flags = 0; // 0x1 ready, 0x4 placeholder, 0x10 handed out, 0x200 kept, 0x1000 list end
        std::string text;
    };

    int put(const std::string &text); // writes to the file: 0 or 19
    int writeHeader(EngineContext *ctx, const OutputSource &source);
    int flushAtBlockClose();
    int finishFile();
    void switchOff(EngineContext *ctx, int code);
    bool open(EngineContext *ctx);

    std::string path_;
    std::string serialId_;
    uint32_t state_ = 0;
    // The file is written beside its place and takes it only when it is closed whole.
    std::unique_ptr<qvp::TemporaryBeside> temporary_;
    FILE *file_ = nullptr;
    std::string failure_;
    std::list<Pending> queue_;
    bool hasLoopMark_ = false;
    size_t loopMark_ = 0; // queue length at the start of the pass
    int blocks_ = 0;
};

} // namespace zolvane
