// A converter program for the tests of the front end's output handling: the KiCad reader behind a
// front end that backs up and creates its output and takes -x as the csv file, as the converters
// that manage their output file do. With NETCONV_PROBE_NO_ROOM set to "devices" or "nets", that
// reading throws std::bad_alloc once it has read, as a reader whose table could not get room does.
#include "kicad_reader.h"
#include "netconv/converter_frontend.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool noRoomIn(const char *reading)
{
    const char *value = std::getenv("NETCONV_PROBE_NO_ROOM");
    return value && std::strcmp(value, reading) == 0;
}

int readDevices(FILE *file, NetlistListHeader *devices)
{
    const int read = ReadKiCadDevices(file, devices);
    if (noRoomIn("devices"))
        throw std::bad_alloc();
    return read;
}

int readNets(FILE *file, NetlistListHeader *nets, NetlistListHeader *devices)
{
    const int read = ReadKiCadNets(file, nets, devices);
    if (noRoomIn("nets"))
        throw std::bad_alloc();
    return read;
}

} // namespace

int main(int argc, char **argv)
{
    const ConverterProgram probe = {
        "probe", "2021 - 2022", "1.0.0", "20220112", "Front end probe", kKiCadDelimiters, CommentChar_None,
        readDevices, readNets, ConverterProgram::XCsvFile, true, "Number of components:%d", true, false,
        nullptr,
    };
    return RunConverter(probe, argc, argv);
}
