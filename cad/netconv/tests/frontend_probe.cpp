// A converter program for the tests of the front end's output handling: the KiCad reader behind a
// front end that backs up and creates its output and takes -x as the csv file, as the converters
// that manage their output file do.
#include "kicad_reader.h"
#include "netconv/converter_frontend.h"

int main(int argc, char **argv)
{
    const ConverterProgram probe = {
        "probe", "2021 - 2022", "1.0.0", "20220112", "Front end probe", kKiCadDelimiters, CommentChar_None,
        ReadKiCadDevices, ReadKiCadNets, ConverterProgram::XCsvFile, true, "Number of components:%d", true, false,
        nullptr,
    };
    return RunConverter(probe, argc, argv);
}
