// Output files of the compiler's controller programs, the byte writers of the program streams, and
// the fatal exits with their clean-up.
//
// OutputFile is a buffered writer on a file descriptor that checks every write, flush and close: a
// failure ends the process with "Disk Full" and exit status 2 (disk_full_exit). An output that a
// run hands to its users (BSX, .evm, BRC, DPC, UPL) is made whole or not at all (create_whole): its
// bytes go to a temporary file of its own beside it, which close() renames over the output's name
// only when every byte is out; until then the name keeps whatever it held, and a failed run leaves
// nothing of its own there. Two runs at once that write the same output each write their own
// temporary, so the name holds one run's whole file, never a mix. The byte writers
// below are the only code that encodes program-stream bytes; every part of the compiler that writes
// into the program streams uses them.
//
// Fatal exits (serializer_fatal_exit) never leave a half-written file behind: before the process
// ends they delete every file registered with register_incomplete_output() and not yet released --
// the five temporary section files of the run and the temporaries of the outputs being made whole.
// So do SIGINT, SIGTERM and SIGHUP where the program leaves them at their default; the process then
// ends by the signal. Temporaries are named by the platform's temporary rule ("__temp.<pid>.<machine>.
// <random>", "__temp3." likewise): those of a run that is gone (killed) on this machine are removed
// by the next run that makes its own in the folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvel {

class OutputFile {
public:
    OutputFile() = default;
    // Closes the descriptor without writing what is still buffered (a file that was not closed
    // with close() is an incomplete file).
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates (or truncates) the file for writing; with `exclusive` only a file that is not there
    // yet is made (O_EXCL). False, with errno set, when it cannot be opened.
    bool create(const std::string& path, bool exclusive = false);
    // Starts an output made whole: the bytes go to a new temporary file beside `path`, which close()
    // renames over `path`. An existing `path` that is not a regular file (links followed: a folder,
    // a device, a FIFO) or that has no write permission bit is refused and left as it is. False,
    // with errno set, when refused or when the temporary cannot be made.
    bool create_whole(const std::string& path);
    bool is_open() const { return fd_ >= 0; }
    // The output's name (for a whole output the name it gets on close, not its temporary's).
    const std::string& path() const { return path_; }

    // Bytes written so far: the address of the next byte.
    std::uint64_t size() const { return size_; }

    void put(std::uint8_t byte)
    {
        if (fill_ == kBufferSize)
            drain();
        buffer_[fill_++] = byte;
        ++size_;
    }
    void put_repeated(std::uint8_t byte, std::size_t count);
    void write(const void* data, std::size_t count);

    // Overwrites bytes already written (offset + count <= size()). Fatal on failure.
    void patch(std::uint64_t offset, const void* data, std::size_t count);
    // Writes at once, not buffered, and reports a failure instead of ending the process: the
    // append form (size() grows) and the overwrite form.
    bool try_write_now(const void* data, std::size_t count);
    bool try_patch(std::uint64_t offset, const void* data, std::size_t count);

    // Writes out the buffer. Fatal on failure.
    void flush();
    // Flushes and closes; a whole output then takes its name. Fatal on failure (a name that cannot
    // be taken is reported as " Error opening file" with the name). Nothing happens when the file
    // is not open.
    void close();
    // Closes without writing the buffer and without reporting anything; the temporary of a whole
    // output is deleted, and its name keeps what it held.
    void abandon();

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    void drain();
    bool writeAll(const std::uint8_t* data, std::size_t count);
    bool drainNoFatal();

    int fd_ = -1;
    std::string path_;
    std::string temporary_; // a whole output's temporary; empty for a direct file
    std::uint64_t size_ = 0;
    std::size_t fill_ = 0;
    std::uint8_t* buffer_ = nullptr;
};

// ---- Byte writers of the program streams ----------------------------------------------------------
//
// Operand groups: a value written as n 6-bit groups takes n bytes, least significant group first,
// byte k being 0x80 + 2 * ((value >> 6k) & 0x3F); the TMS 1 form adds 1 to every byte.

// One raw byte (the value's low byte).
void write_raw_byte(OutputFile& file, unsigned value);
// The value's low byte, n times.
void write_raw_byte_repeated(OutputFile& file, unsigned value, std::size_t n);
// The low and then the next nibble v of the value, each as the byte 0x80 + 2v.
void write_nibble_pair(OutputFile& file, unsigned value);
// The value as n 6-bit groups.
void write_groups(OutputFile& file, std::uint32_t value, int n);
// The same in the TMS 1 form (0x81 + 2g). The QV5820 build always writes three groups.
void write_groups_tms1(OutputFile& file, std::uint32_t value, int n);

// ---- Fatal exits ----------------------------------------------------------------------------------

// Exit statuses the serializer raises itself (they bypass the compiler's exit-code mapping).
constexpr int kFatalCapacity = 1;
constexpr int kFatalDiskFull = 2;
constexpr int kFatalNoMemory = 10;
constexpr int kFatalInternal = 11;

// The start of every temporary file name of a run, followed by its process id and a ".".
inline constexpr const char* kTemporaryPrefix = "__temp.";

// A file that must not survive a fatal exit until release_incomplete_output() is called for it.
void register_incomplete_output(const std::string& path);
void release_incomplete_output(const std::string& path);

// Deletes the registered files, flushes the console and the log and ends the process.
[[noreturn]] void serializer_fatal_exit(int status);
// Prints "Disk Full\n" on the standard output and ends the process with status 2.
[[noreturn]] void disk_full_exit();

} // namespace quorvel
