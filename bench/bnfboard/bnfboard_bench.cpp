// Integrity check and write of a generated board model as the IPC-2581 reader leaves it: 20,000
// components of 4 pins, 50,000 graphics (pad shapes, package outlines and copper), 20,000 padstacks
// (one per pin position of 5,000 footprints) and 10,000 nets of 8 pins with a via and a copper trace each.
// Reports the check and write times and the size of the written file.
//
//   bnfboard_bench [--benchmark_...]
#include <benchmark/benchmark.h>

#include <modelbench.h>

#include <bnfboard/bnffile.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// The counts depend on each other. 20,000 components of 4 pins give 80,000 pins, just what 10,000
// nets of 8 pins use up, and the 5,000 footprints of 4 pins need all 20,000 padstacks. Raising
// kNets alone would make nets refer to components that were not added.
constexpr int kComponents = 20000;
constexpr int kPins = 4;
constexpr int kGraphics = 50000;
constexpr int kPadstacks = 20000;
constexpr int kNets = 10000;

std::unique_ptr<Xnf::CBnfFile> Generate()
{
    using namespace Xnf;
    auto file = std::make_unique<CBnfFile>();
    const char *layers[] = {"TOP", "BOTTOM", "SILK_TOP", "DRILL"};
    for (int l = 0; l < 4; ++l)
        file->AddLayer(layers[l], l == 3 ? 4 : l == 2 ? 3 : 1, l + 1, layers[l]);
    char name[64];
    for (int g = 0; g < kGraphics; ++g) {
        std::snprintf(name, sizeof name, "G%d", g);
        CGraphic *graphic = file->AddGraphic(name);
        // Even numbers become filled pad shapes and odd ones package outlines. The padstacks and
        // components below pick their graphic by this parity, so the split must stay as it is.
        if (g % 2 == 0) {
            // The width runs through seven values, from 0.6 at g = 0 to 1.2 at g = 12.
            graphic->AddRect(0, 0, 0.6 + g % 7 * 0.1, 0.8, 0)->SetFillStyle(eSOLIDFILL);
        } else {
            CPoly *outline = graphic->AddPoly(eSOLIDLINE, 0.1);
            outline->AddPoint(-1, -1);
            outline->AddPoint(1, -1);
            outline->AddPoint(1, 1);
            outline->AddPoint(-1, 1);
            outline->Close();
        }
    }
    for (int p = 0; p < kPadstacks; ++p) {
        std::snprintf(name, sizeof name, "PS%d", p);
        CBnfPadstack *padstack = file->AddPadstack(name);
        char graphic[32];
        // Doubling p keeps to the even, filled graphics: PS3 uses G6. The highest is G39998, so
        // the modulo does not wrap at these counts; if it did, the even kGraphics would preserve
        // the parity.
        std::snprintf(graphic, sizeof graphic, "G%d", (p * 2) % kGraphics);
        CBnfGraphicPart::AddTo(padstack->m_parts, graphic, "TOP", ePART_NORMAL);
        CBnfGraphicPart::AddTo(padstack->m_parts, graphic, "BOTTOM", ePART_NORMAL);
    }
    for (int c = 0; c < kComponents; ++c) {
        std::snprintf(name, sizeof name, "U%d", c);
        CBnfComponent *component = file->AddComponent(name);
        // Components stand on a grid of 200 a row at a pitch of 5.0. The row comes from an integer
        // division, so U201 lies at (5, 5).
        component->m_x = c % 200 * 5.0;
        component->m_y = c / 200 * 5.0;
        CBnfAttribute::AddTo(component->m_attributes, "REFERENCE", name)->m_kind = eATTR_ID;
        CBnfAttribute::AddTo(component->m_attributes, "PARTNAME", "PART");
        char outline[32];
        std::snprintf(outline, sizeof outline, "G%d", (c * 2 + 1) % kGraphics);
        CBnfGraphicPart::AddTo(component->m_packageParts, outline, "SILK_TOP", ePART_NORMAL);
        for (int p = 0; p < kPins; ++p) {
            char pin[8], padstack[32];
            std::snprintf(pin, sizeof pin, "%d", p + 1);
            // Components 5,000 apart share a footprint: the third pin (p = 2) of U5001 gets PS6,
            // as that of U1 does.
            std::snprintf(padstack, sizeof padstack, "PS%d", (c % 5000) * kPins + p);
            CBnfPin *made = CBnfComponent::AddPin(component->m_pins, pin, padstack, p * 1.27, 0, 0);
            CBnfAttribute::AddTo(made->m_attributes, "PIN", pin)->m_kind = eATTR_ID;
        }
    }
    for (int n = 0; n < kNets; ++n) {
        std::snprintf(name, sizeof name, "NET%d", n);
        CBnfNet *net = file->AddNet(name);
        for (int t = 0; t < 8; ++t) {
            // Pins are numbered through all components, so each net takes two whole components.
            // For n = 3 and t = 5 the pin is 29, which is pin 2 of U7; NET3 joins U6 and U7.
            int pin = n * 8 + t;
            char component[32], pinName[8];
            std::snprintf(component, sizeof component, "U%d", pin / kPins);
            std::snprintf(pinName, sizeof pinName, "%d", pin % kPins + 1);
            CBnfNet::AddPinRef(net, component, pinName);
        }
        CBnfNetGraphic *copper = CBnfNet::AddNetGraphic(net->m_netGraphics, name, "TOP");
        CPoly *trace = copper->AddPoly(eSOLIDLINE | eROUNDCAP, 0.2);
        trace->AddPoint(n % 200 * 5.0, 0);
        trace->AddPoint(n % 200 * 5.0, 10);
        // The via sits on the upper end of the trace just drawn, so both must use the same x.
        CBnfNet::AddVia(net, "PS0", n % 200 * 5.0, 10, 0, 0, 1);
        CBnfAttribute::AddTo(net->m_attributes, "ID", name)->m_kind = eATTR_ID;
    }
    return file;
}

void BM_CheckIntegrity(benchmark::State &state)
{
    modelbench::TimeCheck(state, Generate);
}

void BM_Write(benchmark::State &state)
{
    modelbench::TimeWrite(state, "bench.bnf", Generate);
}

} // namespace

BENCHMARK(BM_CheckIntegrity)->Unit(benchmark::kMillisecond)->Iterations(2);
// The fixed count keeps the library from repeating the benchmark to find an iteration count of its
// own.
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
