// A host of ulstrom: loads the library from the path given, builds lists through its model exports
// and calls its interface entries, printing each result. argv: <libulstrom.so> <output file>.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "netconv/converter_library.h"
#include "netconv/netlist_model.h"

namespace {
// The caller names the function type, and most calls take it from the header with decltype, so the
// signature follows the declaration. dlsym matches the bare name alone and checks no types.
template <typename F>
F entry(void *lib, const char *name)
{
    return reinterpret_cast<F>(dlsym(lib, name));
}
} // namespace

int main(int argc, char **argv)
{
    // Exit code 3 marks a failed setup; once the library is loaded, the results are told by the
    // printed lines and the exit code is 0.
    if (argc < 3)
        return 3;
    // RTLD_NOW resolves undefined functions here, so a missing one fails the load and not a later
    // call. RTLD_LOCAL keeps the library's names out of the lookups of libraries loaded
    // afterwards.
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::printf("dlopen failed\n");
        return 3;
    }
    auto createDevList = entry<NetlistListHeader *(*)()>(lib, "CreateDevList");
    auto createDevice = entry<decltype(&CreateDevice)>(lib, "CreateDevice");
    auto addDevice = entry<decltype(&AddDeviceToDeviceList)>(lib, "AddDeviceToDeviceList");
    auto createNet = entry<decltype(&CreateNet)>(lib, "CreateNet");
    auto addNet = entry<decltype(&AddNetToNetList)>(lib, "AddNetToNetList");
    auto createNode = entry<decltype(&CreateNode)>(lib, "CreateNode");
    auto netAddNode = entry<decltype(&NetAddNode)>(lib, "NetAddNode");
    auto destroyDevices = entry<decltype(&DestroyDeviceListStruct)>(lib, "DestroyDeviceListStruct");
    auto destroyNets = entry<decltype(&DestroyNetListStruct)>(lib, "DestroyNetListStruct");
    auto deviceIn = entry<decltype(&DeviceInDeviceList)>(lib, "DeviceInDeviceList");

    NetlistListHeader *devices = createDevList();
    NetlistListHeader *nets = createDevList();
    NetlistDevice *r1 = createDevice("R1", "10K", "RES", "", "", "");
    addDevice(devices, r1);
    addDevice(devices, createDevice("R2", "1K", "RES", "", "", ""));
    NetlistNet *net = createNet("N1", nullptr, "");
    addNet(nets, net);
    netAddNode(net, createNode("R1", "", "1", 0));
    netAddNode(net, createNode("R2", "", "2", 0));
    // The comparison prints 1 only if the lookup by name answers the very pointer that was added.
    std::printf("model devices %d nets %d found %d\n", devices->count, nets->count, deviceIn(devices, "R1") == r1);
    // Into a pipe stdout is fully buffered, so flushing keeps the lines printed so far if a later
    // call crashes.
    std::fflush(stdout);

    ConverterContext context{};
    context.inputPath = "in.net";
    context.outputPath = argv[2];
    context.toolName = "probe";
    context.years = "2022";
    context.version = "1.0";
    context.date = "20220101";
    context.origin = "UNKNOWN";
    context.devices = devices;
    context.nets = nets;
    // The counts are copies, so they are taken once both lists are filled: 2 devices and 1 net
    // here.
    context.deviceCount = devices->count;
    context.netCount = nets->count;
    EngineContext engine{};
    const char *listNames[] = {"InitDll", "CreateDeviceList", "WriteDeviceList", "DestroyDeviceList",
                               "CreateNetList", "WriteNetList", "DestroyNetList"};
    // Logo and ExitDll take a single pointer, unlike the seven entries of the loop, so they are
    // called apart from it, first and last.
    std::printf("Logo %d\n", entry<ConverterPointerEntry>(lib, "Logo")(nullptr));
    for (const char *name : listNames) {
        std::printf("%s %d\n", name, entry<ConverterListEntry>(lib, name)(&context, &engine));
        std::fflush(stdout);
    }
    std::printf("ExitDll %d\n", entry<ConverterPointerEntry>(lib, "ExitDll")(nullptr));
    destroyDevices(devices);
    destroyNets(nets);
    // The headers go last, because the destroy calls above still take them as arguments.
    std::free(devices);
    std::free(nets);
    // ulstrom stays loaded, as it keeps the writer loaded (the model keeps a process-wide index)
    return 0;
}
