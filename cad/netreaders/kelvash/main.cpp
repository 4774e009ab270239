// kelvash: converts an OrCAD PCB II netlist into a KXL netlist through the KXL writer library.
#include "netconv/converter_frontend.h"
#include "orcad_reader.h"

int main(int argc, char **argv)
{
    const ConverterProgram kelvash = {
        "kelvash",
        "2017 - 2022",
        "1.0.6",
        "20220112",
        "OrCAD PCB II netlist to KXL converter",
        kOrcadDelimiters,
        OrcadCommentChar,
        ReadOrcadDevices,
        ReadOrcadNetsPass,
        ConverterProgram::XCsvFile, // -x writes the csv file as murdane does
        true,
        "Number of components:%d",
        true,
        false,
        ReadOrcadBoth,
    };
    return RunConverter(kelvash, argc, argv);
}
