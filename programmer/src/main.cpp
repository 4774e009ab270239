// The programmer's entry; the build's own settings come from buildconfig.cpp.
#include "yostrel.h"

#include <qvplatform/fileversion.h>

QV_FILE_VERSION(QV_YOSTREL_V1, QV_YOSTREL_V2, QV_YOSTREL_V3, QV_YOSTREL_V4)

int main(int argc, char **argv)
{
    return yostrel::runProgrammer(yostrel::thisBuild(), argc, argv);
}
