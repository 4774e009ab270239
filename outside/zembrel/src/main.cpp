// zembrel: converts a board's CON connection file into a CNN file (see README.md).
#include "zembrel/convert.h"

int main(int argc, char** argv)
{
    return zembrel::run(argc, argv);
}
