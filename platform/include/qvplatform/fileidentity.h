// Which file a name leads to, and the one check every program makes of its files before it writes:
// no output is a file the run reads, no two outputs are one file, and no input is a FIFO, a device
// or a folder that opening would block on or read as nothing.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qvp {

// What a name leads to after links (a chain of them, relative ones from the link's folder): the
// device and inode of the file. A name that leads to no file yet (an output still to be made, a
// dangling link) is known by the device and inode of the folder it would be made in and its last
// part, so `out.kxl`, `./out.kxl` and `$PWD/out.kxl` are one output before it exists too. Unknown
// (never equal to anything) when not even the folder can be reached.
struct FileIdentity {
    bool known = false;
    bool exists = false; // a file is there (else: folder + last part)
    dev_t device = 0;
    ino_t inode = 0;
    std::string last; // the name's last part, for a file not there yet

    bool operator==(const FileIdentity& other) const
    {
        return known && other.known && exists == other.exists && device == other.device && inode == other.inode &&
               last == other.last;
    }
};

FileIdentity fileIdentity(const std::string& name);

// Whether two names lead to one file (or, not there yet, to one name in one folder).
bool sameFile(const std::string& a, const std::string& b);

// The files of one run, checked before any output is moved, replaced, removed or opened for
// writing. Every name an output takes counts, the backups of earlier outputs and default names
// included. clash() is empty when every output is a file of its own; else it says which output is
// which other file, in one line:
//   "cannot write <output>: it is the same file as the input <input>"
//   "cannot write <output>: it is the same file as the output <other>"
// and sets `output` (when given) to the output's name as it was given.
class RunFiles {
public:
    RunFiles& input(const std::string& name);
    RunFiles& output(const std::string& name);
    std::string clash(std::string* output = nullptr) const;

private:
    struct Named {
        std::string name;
        FileIdentity identity;
    };
    std::vector<Named> inputs_;
    std::vector<Named> outputs_;
};

// Why `name` cannot be read as an input file, seen without opening it (opening a FIFO waits for a
// writer that may never come): the system's text when it is not there ("No such file or
// directory"), "a folder", or "not a regular file" (a FIFO, a device, a socket). Empty for a
// regular file (through links).
std::string inputRefusal(const std::string& name);

// Opens an input file for reading without ever blocking: its kind is checked before the open, the
// open does not wait (O_NONBLOCK, cleared afterwards), and what was opened is checked again. -1 when
// refused, with `reason` as inputRefusal() or the system says.
int openInput(const std::string& name, std::string* reason = nullptr);

} // namespace qvp
