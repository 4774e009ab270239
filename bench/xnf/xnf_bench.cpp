// Integrity check and write of a generated schematic model as an export builds it: 20 sheets, each
// with 2,000 placed symbols of 8 pins and 4,000 nets of 4 terminals (every pin on one net), four
// symbol definitions whose ID and pin attributes the symbols inherit, and 100 netlist nets that join
// one net of every sheet. Reports the check and write times and the size of the written file.
//
//   xnf_bench [--benchmark_...]
#include <benchmark/benchmark.h>

#include <modelbench.h>

#include <xnf/snf.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// The counts are tied together: kNets * kTerminals and kSymbols * kPins are both 16,000, so the
// terminals use up every pin of a sheet once. Raise kNets alone and the nets would name symbols
// that the sheet does not have.
constexpr int kSheets = 20;
constexpr int kSymbols = 2000;
constexpr int kPins = 8;
constexpr int kNets = 4000;
constexpr int kTerminals = 4;
constexpr int kDefinitions = 4;
constexpr int kNetlistNets = 100;

std::unique_ptr<Xnf::CSnfFile> Generate()
{
    using namespace Xnf;
    auto file = std::make_unique<CSnfFile>();
    // One buffer serves for all names and is overwritten again and again, so each name must be
    // used before the next snprintf into it.
    char name[64];
    for (int d = 0; d < kDefinitions; ++d) {
        std::snprintf(name, sizeof name, "DEF%d", d);
        auto *def = new CSymbolDef(name);
        def->m_box = CBox(0, 0, 20, 40);
        def->m_graphic.Add(new CRect(0, 0, 20, 40, 0));
        def->m_attributes.Append(new CAttribute(0, 0, 1, 0, 0, 33, 0, eATTR_ID, 0, "ID", "U?"));
        // Must come before the pin loop, while name still holds the definition's name; the loop
        // replaces it with pin numbers.
        def->m_attributes.Append(new CAttribute(0, 0, 1, 0, 0, 33, 0, eATTR_DEVICE, -1, "DEVICE", name));
        for (int p = 0; p < kPins; ++p) {
            std::snprintf(name, sizeof name, "%d", p + 1);
            auto *pin = new CPinDef(name);
            auto *line = new CPoly;
            line->AddPoint(-10, p * 5);
            line->AddPoint(-15, p * 5);
            pin->m_graphic.Add(line);
            pin->m_attributes.Append(new CAttribute(0, 0, 1, 0, 0, 33, 0, eATTR_ID, -1, "PINID", name));
            def->m_pins.Append(pin);
        }
        file->m_symbolDefs.Append(def);
    }
    for (int s = 0; s < kSheets; ++s) {
        std::snprintf(name, sizeof name, "SHEET%d", s);
        auto *sheet = new CSheet(name, "bench.sch");
        sheet->m_box = CBox(500, 400, 1000, 800);
        for (int y = 0; y < kSymbols; ++y) {
            std::snprintf(name, sizeof name, "U%d_%d", s, y);
            // The upper half of the buffer holds the definition name while the lower half holds
            // the symbol name. The longest symbol name, U19_1999, is far shorter than 32
            // characters, so the two do not overlap.
            std::snprintf(name + 32, 32, "DEF%d", y % kDefinitions);
            // Fifty symbols to a row: y = 123 is placed at 460, 80. Every seventh symbol gets 1 as
            // its last argument.
            auto *symbol = new CSymbol(name, name + 32, "", y % 50 * 20.0, y / 50 * 40.0, 0, y % 7 == 0 ? 1 : 0);
            for (int p = 0; p < kPins; ++p) {
                std::snprintf(name, sizeof name, "%d", p + 1);
                symbol->AddPin(name);
            }
            sheet->m_symbols.Append(symbol);
        }
        for (int n = 0; n < kNets; ++n) {
            std::snprintf(name, sizeof name, "N%d", n);
            auto *net = new CNet(name);
            for (int t = 0; t < kTerminals; ++t) {
                // Numbers the pins through the whole sheet: n = 3, t = 1 gives 13, which is pin 6
                // of symbol 1.
                int pin = n * kTerminals + t;
                char symbol[32], pinName[16];
                std::snprintf(symbol, sizeof symbol, "U%d_%d", s, pin / kPins);
                std::snprintf(pinName, sizeof pinName, "%d", pin % kPins + 1);
                net->AddTerminal(symbol, pinName);
            }
            auto *wire = new CPoly(Xnf::eSOLIDLINE, 0.2);
            wire->AddPoint(n, 0);
            wire->AddPoint(n, 10);
            net->Graphic().Add(wire);
            sheet->m_nets.Append(net);
        }
        file->m_sheets.Append(sheet);
    }
    for (int g = 0; g < kNetlistNets; ++g) {
        char global[32], sheet[32], net[32];
        std::snprintf(global, sizeof global, "G%d", g);
        // Spreads the joined nets evenly, 40 apart, so G99 takes N3960 and the index stays below
        // kNets.
        std::snprintf(net, sizeof net, "N%d", g * (kNets / kNetlistNets));
        for (int s = 0; s < kSheets; ++s) {
            std::snprintf(sheet, sizeof sheet, "SHEET%d", s);
            file->AddNetlistMember(global, sheet, net);
        }
    }
    return file;
}

void BM_CheckIntegrity(benchmark::State &state)
{
    modelbench::TimeCheck(state, Generate);
}

void BM_Write(benchmark::State &state)
{
    modelbench::TimeWrite(state, "bench.snf", Generate);
}

} // namespace

// The fixed iteration count keeps the library from choosing one by elapsed time.
BENCHMARK(BM_CheckIntegrity)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
