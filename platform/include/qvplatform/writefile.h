// Writing a file whole or not at all, without Qt.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvp {

// Why an existing `file` must not be replaced: "not a regular file" (a folder, a device node, a
// FIFO, a socket; links are followed), "write-protected" (no write permission bit) or a link that
// is not followed (outputLinkRefusal()). Empty when the file may be written or does not exist.
std::string outputRefusal(const std::string& file);

// A temporary file beside `target`, with a name of its own (two writers in one folder never share
// one), that takes the target's place on commit() and is removed otherwise. A target that is a link
// stays one: the file it names is replaced, or made when the link names no file yet (outputFile()).
// Writers that make their output through a path (a library that opens a file by name) write to
// path() and commit. The temporary is made by createTemporary() (prefix ".<name>."): a temporary of
// the same target that a run killed midway left is removed when the next one is made, and only then.
class TemporaryBeside {
public:
    explicit TemporaryBeside(const std::string& target);
    ~TemporaryBeside();
    TemporaryBeside(const TemporaryBeside&) = delete;
    TemporaryBeside& operator=(const TemporaryBeside&) = delete;

    // Whether the temporary file was made; error() says why not.
    bool ok() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }
    // The open descriptor of the temporary file (-1 when it was not made).
    int fd() const { return fd_; }

    // Syncs and closes the temporary file (both checked) and renames it over the target, which is
    // refused as outputRefusal() says. The file gets the target's permissions and owner, or those of
    // a new file. On failure the temporary file is removed and `reason` (when given) says why.
    bool commit(std::string* reason = nullptr);

private:
    std::string target_;
    std::string path_;
    std::string error_;
    int fd_ = -1;
    bool done_ = false;
    int stopSlot_ = 0; // removed by a stopped run (stopcleanup.h) until committed or dropped
};

// A TemporaryBeside written through a stdio stream, for writers that print into a FILE*: get() is
// the stream (null when the target is refused as outputRefusal() says, or the temporary or stream
// could not be made; error() says why), and commit() closes it, checking every buffered byte, and
// renames the temporary over the target. Without a commit the target stays as it was.
class StreamBeside {
public:
    explicit StreamBeside(const std::string& target);
    ~StreamBeside();
    StreamBeside(const StreamBeside&) = delete;
    StreamBeside& operator=(const StreamBeside&) = delete;

    std::FILE* get() const { return file_; }
    const std::string& error() const { return error_; }
    bool commit(std::string* reason = nullptr);

private:
    std::optional<TemporaryBeside> temporary_; // made only for a target that may be replaced
    std::FILE* file_ = nullptr;
    std::string error_;
};

// Why a link at `output` (or in the chain it starts) is not followed: the rule the kernel applies
// to links in sticky folders that every user may write (/tmp): such a link is followed only when it
// is the running user's or the folder owner's. A link that another user planted there would have
// this run write its output into a file of the planter's choosing. Empty when every link of the
// chain may be followed (or there is none). outputRefusal(), TemporaryBeside, StreamBeside,
// writeFileWhole(), moveFileOver(), moveAside() and removeOutput() refuse such an output.
std::string outputLinkRefusal(const std::string& output);

// The file that writing `output` replaces or makes, the one rule of every writer for links: a link
// is followed (a chain of links too, relative ones from the folder of the link) and stays a link,
// whether the file it names exists or not; any other name is itself.
std::string outputFile(const std::string& output);

// The one rule for an output that a run could not complete (an error file above all): what an
// earlier run left under its name would tell that run's story, a pass perhaps, so it goes. Removes
// the file that writing `output` would replace (outputFile(): a link stays, the file it names goes)
// when it may be replaced as outputRefusal() says; a folder, a device, a FIFO or a write-protected
// file is left as it is. Answers whether no such file is left under the name.
bool removeOutput(const std::string& output);

// The start-of-run rule of every run that writes an error file (a program or a library call): the
// error file an earlier run left under the name goes when the run starts, before any of the run's
// inputs is read or compiled and before a board or controller is opened, and after the checks of
// the run's files (RunFiles) and any hold of its folder, so that a run refused as busy touches
// nothing. No ending of the run can then leave a verdict that is not its own: not a refusal, not a
// failure, not a stop by a signal, SIGKILL included. The file goes as removeOutput() says (a link
// stays, a folder, device, FIFO or write-protected file is left for the run's own refusal), and
// never when it is one of `inputs` (a name given twice). Answers whether no earlier error file is
// left under the name (true for an empty name). When an earlier error file stays, `why` (when
// given) says why in the words every run refuses with: a link that is not followed, a
// write-protected file, another account's file in a sticky folder (its owner named), or what the
// system said; such a run refuses to start, with earlierErrorFileRefusal(), before anything is
// compiled, read or opened. A name given twice and a folder, device or FIFO under the name hold no
// earlier verdict: false, `why` left empty, for the run's own refusal of such an output.
bool removeEarlierErrorFile(const std::string& errorFile, const std::vector<std::string>& inputs = {},
                            std::string* why = nullptr);

// The one refusal of a run whose earlier error file is left (removeEarlierErrorFile() answered
// false with `why`): the file named, the reason, and that the run does not start.
std::string earlierErrorFileRefusal(const std::string& errorFile, const std::string& why);

// Whether the process `pid` is still there (one of another user counts). False for pid <= 0.
bool processIsRunning(long pid);

// The temporary rule, the one way the suite names a temporary file or folder beside an output or in
// a work folder: "<prefix><pid>.<machine>.<16 hex digits>[.<suffix>]", made exclusively (O_EXCL,
// never opened over another's file). <machine> is the host name (letters, digits, "-" and "_"; any
// other character "_") and the process-id name space it counts in, so two stations on a share or two
// containers never take one name, and a left temporary is known to be dead only where its process
// id can be asked: its own machine and a process that is gone. One of another machine, or whose
// process id is now another process's, is removed once it is older than any run (kLeftTemporaryAge).
// Nothing else is ever removed: a name with another tail after the prefix is not the rule's.
inline constexpr long kLeftTemporaryAge = 7L * 24 * 3600; // seconds

// The <machine> part of this process's temporaries.
const std::string& temporaryMachine();

// Makes a new empty temporary file named by the rule in `folder` (empty: the current folder; with
// or without a trailing "/"), after removing what dead runs left under `prefix`. `suffix` (letters
// and digits, may be empty) ends the name after a ".". Returns the open descriptor (O_WRONLY, or
// O_RDWR with `readWrite`; close-on-exec) and sets `path`; -1 with `error` on failure. `mode` as
// for open(2) (the umask applies).
int createTemporary(const std::string& folder, const std::string& prefix, const std::string& suffix, std::string* path,
                    std::string* error = nullptr, bool readWrite = false, mode_t mode = 0666);

// A name by the rule, made for this process, for a writer that creates the file itself and keeps
// the name for the whole run (the compilers' section files); nothing is created or removed.
std::string temporaryName(const std::string& prefix, const std::string& suffix);

// The same for a folder (mkdir, 0700): the writer fills it and removes it with what it holds.
bool createTemporaryFolder(const std::string& folder, const std::string& prefix, std::string* path,
                           std::string* error = nullptr);

// Whether the entry `name` (a name in a folder, no "/") is a temporary the rule made under
// `prefix`, and when so, whether it is surely dead: its machine is this one and its process is gone
// (this process's own are alive), or it is older than kLeftTemporaryAge (`ageSeconds`).
bool isRuleTemporary(const std::string& name, const std::string& prefix);
bool isDeadTemporary(const std::string& name, const std::string& prefix, long ageSeconds);

// Removes the temporaries of `prefix` in `folder` (empty: the current folder) that are surely dead
// (isDeadTemporary): what runs killed midway left. Folders named so are removed with what they hold
// (one level). Only what the running user owns is removed, and only through descriptors of the
// folder and the entry checked: a rule-named entry that another user planted, or swapped for a link
// to a folder of the running user's, is left alone.
void removeLeftTemporaries(const std::string& folder, const std::string& prefix);

// Moves `finished`, a complete file that a writer made by name in the folder of the file `output`
// leads to (outputFile()), over that file as TemporaryBeside::commit() does: refused as
// outputRefusal() says, the replaced file's permissions and owner kept (a new file's otherwise),
// synced, then renamed. On failure `finished` is removed and `reason` (when given) says why.
bool moveFileOver(const std::string& finished, const std::string& output, std::string* reason = nullptr);

// The backup name of an earlier output that a run moves aside instead of deleting it: the first
// character of the extension becomes "!" ("x5.bsx" -> "x5.!sx", "x.bnf" -> "x.!nf"); a name whose
// last part has no extension gets ".!" added. Both "/" and "\\" separate folders.
std::string backupName(const std::string& name);

// Puts an earlier output `name` aside under `backup` (one move replaces an older backup). A link as
// the output stays a link (its file is what the next write replaces): the backup is then a copy of
// the file it names. Nothing to put aside (no file, or not a regular one) is no failure. On failure
// `reason` (when given) says why.
bool moveAside(const std::string& name, const std::string& backup, std::string* reason = nullptr);

// Replaces `file` with `data` through a TemporaryBeside: a short write (a full disk, a file-size
// limit) fails the save and leaves the old file as it was. On failure `reason` (when given) says
// why, in a few words.
bool writeFileWhole(const std::string& file, std::string_view data, std::string* reason = nullptr);

} // namespace qvp
