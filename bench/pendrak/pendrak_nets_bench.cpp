// The nets step of the schematic export on a generated sheet: 5,000 wires and 2,000 compiled nets
// (each with two or three wires and two pins of 500 placed eight-pin components), read from
// an XML description of the host's workspace. The wires are read outside the timing; the time is
// that of the nets step alone, which builds the 2,000 nets with their terminals and drawings.
//
//   pendrak_nets_bench [--benchmark_...]
#include <benchmark/benchmark.h>

#include "pendrak.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kWires = 5000;
constexpr int kNets = 2000;
constexpr int kComponents = 500;
constexpr int kPins = 8;

std::string WriteWorkspace()
{
    char folder[] = "/tmp/pendrak_bench_XXXXXX";
    if (!mkdtemp(folder))
        return {};
    const std::string path = std::string(folder) + "/bench.xml";
    std::ofstream xml(path);
    xml << "<workspace><project kind=\"PCB Project\"><font id=\"1\" size=\"10\"/>"
           "<document handle=\"1\" kind=\"SCH\" path=\"/b/B.SchDoc\" fileName=\"B.SchDoc\" name=\"B\">\n";
    for (int w = 0; w < kWires; ++w)
        xml << "<object kind=\"19\" id=\"W" << w << "\" vertices=\"" << w * 1000 << ",0;" << w * 1000 << ",5000\"/>\n";
    int wire = 0;
    for (int n = 0; n < kNets; ++n) {
        xml << "<Net><Name Text=\"N" << n << "\"/>";
        const int lines = n % 2 ? 3 : 2; // 2,000 nets of 2 or 3 wires: all 5,000 wires
        for (int i = 0; i < lines && wire < kWires; ++i)
            xml << "<Line id=\"W" << wire++ << "\"/>";
        for (int p = 0; p < 2; ++p) {
            const int pin = 2 * n + p;
            xml << "<Pin id=\"C" << pin / kPins << "P" << pin % kPins << "\"><Part id=\"C" << pin / kPins << "\"/></Pin>";
        }
        xml << "</Net>\n";
    }
    xml << "</document></project></workspace>\n";
    return path;
}

void BM_NetsStep(benchmark::State &state)
{
    const std::string path = WriteWorkspace();
    std::string error;
    Dxp::ObjectPtr workspace = Dxp::LoadWorkspace(path, error);
    if (!workspace) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    Dxp::SetCurrentWorkspace(workspace);
    Dxp::ObjectPtr project = workspace->Get("FocusedProject").obj;
    Dxp::ObjectPtr document = project->Call("PhysicalDocument", {Dxp::Value(0)}).obj;
    Dxp::ObjectPtr view = document->Call("WorkspaceDocument").obj;
    Dxp::ObjectPtr server = Dxp::Client()->Call("ServerModule", {Dxp::Value(std::u16string(u"SCH"))}).obj;
    Dxp::ObjectPtr schematic = server->Call("SchDocument", {document->Get("FullPath")}).obj;

    int64_t nets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Xnf::CSnfFile file;
        file.Logger().SetConsoleOutput(false);
        Pendrak::CReader reader(file);
        Xnf::CSheet sheet("1");
        for (int c = 0; c < kComponents; ++c) {
            const std::string name = "C" + std::to_string(c);
            auto *symbol = new Xnf::CSymbol(name.c_str(), "DEF");
            for (int p = 0; p < kPins; ++p)
                symbol->AddPin((name + "P" + std::to_string(p)).c_str());
            sheet.m_symbols.Append(symbol);
        }
        for (const Dxp::ObjectPtr &object : schematic->children)
            if (object->Get("ObjectKind").ToInt() == 19)
                reader.ReadWire(object);
        state.ResumeTiming();
        if (reader.Nets(view, sheet)) {
            state.SkipWithError("nets step failed");
            return;
        }
        nets = sheet.m_nets.GetCount();
    }
    state.counters["nets"] = double(nets);
    state.counters["wires"] = kWires;
}

} // namespace

BENCHMARK(BM_NetsStep)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
