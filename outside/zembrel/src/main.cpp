// zembrel: converts a board's CON connection file into a CNN file (see README.md).
#include "zembrel/convert.h"

#include <qvplatform/stopcleanup.h>

#include <csignal>

int main(int argc, char** argv)
{
    // Beyond a file-size limit a write fails as on a full disk (the temporary is removed, exit 4).
    std::signal(SIGXFSZ, SIG_IGN);
    // A run stopped by Ctrl-C, SIGTERM or SIGHUP removes the temporary of the CNN file it writes.
    qvp::installStopCleanup();
    return zembrel::run(argc, argv);
}
