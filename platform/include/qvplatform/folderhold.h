// The hold of a folder for one kind of work: the one lock every program and library takes when its
// work in a folder must not overlap with the same work of another run there.
//
// Each kind of work has a lock file of its own in the folder, so runs of different kinds never wait
// for each other (an INI write does not queue behind a board run in the same folder). The hold is a
// flock() on that file: the system drops it when the holder ends in any way, SIGKILL too, and the
// next run takes the folder over (a killed holder leaves at most the file, which carries no state).
// A flock() needs no write access to the file: a run that makes the file makes it readable by every
// account (and gives it the folder's group), and a run that may not write an existing one holds it
// through a read-only open, so every account that works in the folder takes the same hold. Making
// the file needs write access to the folder; a folder where none can be made and none is there
// cannot be held (Failed, with the system's reason).
//
// Whether a run waits for its turn or is refused while another run holds the folder is the caller's
// policy. The holder's process id is told to a refused run (from the system's list of locks, else
// from the file, where the holder could write it).
#pragma once

#include <functional>
#include <string>

namespace qvp {

// The kinds of work that hold a folder, each by its own lock file.
enum class FolderWork {
    BoardRun,          // a run of a board whose error file and outputs are the folder's ("error.err.lock")
    ProfileWrite,      // the read, change and save of an INI file in the folder
    NetlistConversion, // a converter's backup of the earlier output to the end of its writer
};

// What a run does while another run holds the folder for the same work.
enum class WhenHeld { Wait, Refuse };

// The lock file of `work` in `folder` (an empty folder is the current one).
std::string folderHoldFile(const std::string& folder, FolderWork work);

class FolderHold {
public:
    enum class Outcome {
        Held,     // this run holds the folder until release() or its end
        Busy,     // Refuse: another run holds it (holder() names its process when it can be told)
        NoFolder, // the folder is not there (or was removed while the process stands in it: the
                  // reason names it): nothing can be mixed in it
        NotAFile, // a link, folder, FIFO or socket stands in the lock file's place: no run can hold
                  // the folder through it, so none holds it until it is gone
        Failed,   // the hold can be neither taken nor tested (reason() says why)
    };

    FolderHold() = default;
    ~FolderHold() { release(); }
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;

    // Takes the hold of `folder` for `work`; a hold this object had is released first. A run that
    // waits calls `waiting` once before it waits, with the holder's process (0 when it cannot be
    // told), so that it can say whom it waits for.
    Outcome take(const std::string& folder, FolderWork work, WhenHeld policy,
                 const std::function<void(long holder)>& waiting = {});
    // Gives the hold up and removes the lock file where this run may (another account's file in a
    // sticky folder stays, unlocked). Nothing when nothing is held.
    void release();

    bool held() const { return fd_ >= 0; }
    // The lock file of the last take().
    const std::string& lockFile() const { return path_; }
    // Busy: the process that holds the folder, 0 when it cannot be told.
    long holder() const { return holder_; }
    // Every outcome but Held: why, in a few words ("held by process 12", "Permission denied").
    const std::string& reason() const { return reason_; }

    // For writers that may work without the hold where no lock file can be kept: whether the
    // outcome of take(folder, ...) lets them go on. Held, and NoFolder (the write then fails on its
    // own), do; Failed does only where the folder cannot be written at all (read-only); a lock name
    // that is not a regular file, a busy folder or any other failure do not, so a link planted at the
    // lock name never leaves writers unlocked.
    static bool letsWriterGoOn(Outcome outcome, const std::string& folder);

private:
    Outcome refused(Outcome outcome, std::string reason);

    std::string path_;
    std::string reason_;
    long holder_ = 0;
    int fd_ = -1;
};

} // namespace qvp
