// murdane: converts an NDF csv netlist into a KXL netlist through the KXL writer library.
#include "ndf_reader.h"
#include "netconv/converter_frontend.h"

int main(int argc, char **argv)
{
    const ConverterProgram murdane = {
        "murdane",
        "2021 - 2022",
        "1.1.0",
        "20220112",
        "NDF csv netlist to KXL converter",
        kNdfDelimiters,
        NdfCommentChar,
        ReadNdfDevices,
        ReadNdfNetsPass,
        ConverterProgram::XCsvFile,
        true,
        "Number of component(s):%d",
        false,
        true,
        ReadNdfBoth,
    };
    return RunConverter(murdane, argc, argv);
}
