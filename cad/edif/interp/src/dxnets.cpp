// Nets, labels and connectivity of the pages.
#include <dxedif/dxedif.h>

int CDxEdifInterpreter::ReadNet(EIS_net *, Xnf::CSheet *, EIS_library *, EIS_cell *, EIS_view *, Xnf::CNet *, bool)
{
    return 0;
}

int CDxEdifInterpreter::ReadPortImplementation(Xnf::CSheet *, EIS_portImplementation *, EIS_library *, EIS_cell *,
                                               EIS_view *, bool)
{
    return 0;
}

int CDxEdifInterpreter::ReadNetBundle(EIS_netBundle *, Xnf::CSheet *, EIS_library *, EIS_cell *, EIS_view *, bool)
{
    return 0;
}

void CDxEdifInterpreter::BuildNetlistNets() {}
