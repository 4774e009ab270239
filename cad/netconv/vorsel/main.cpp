// vorsel: converts a KiCad netlist into a KXL netlist through the KXL writer library.
#include "kicad_reader.h"
#include "netconv/converter_frontend.h"

namespace {

const ConverterProgram kVorsel = {
    "vorsel",
    "2020 - 2021",
    "1.1.0",
    "20210604",
    "KiCad netlist to KXL converter",
    kKiCadDelimiters,
    CommentChar_None, // KiCad netlists have no comments; "@" may stand in values such as 10k@50V
    ReadKiCadDevices,
    ReadKiCadNets,
    ConverterProgram::XShowsUsage,
    false,
    "Number of component(s):%d",
    false,
    true,
    ReadKiCadBoth,
};

} // namespace

int main(int argc, char **argv)
{
    return RunConverter(kVorsel, argc, argv);
}
