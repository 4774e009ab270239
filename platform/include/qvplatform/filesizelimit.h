// A file-size limit for the calling process, for as long as the object lives: writes beyond it come
// up short (EFBIG, the signal ignored) as on a full disk. Used to see what a writer does then.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace qvp {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &previous_) != 0)
            return;
        rlimit lowered = previous_;
        lowered.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        if (set_)
            setrlimit(RLIMIT_FSIZE, &previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Whether the limit is in force.
    bool set() const { return set_; }

private:
    rlimit previous_{};
    bool set_ = false;
};

} // namespace qvp
