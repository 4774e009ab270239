// Read speed and peak memory of the netlist, board-description and functional-test readers on
// generated files of three sizes (a hundredfold range): KXL, GEN, NIF, DIF, MIF, VDF, SDF and SLF.
// Each size is written once to a temporary folder; every iteration reads it into a fresh model
// and frees the model (only the reading is timed). bytes_per_second over the file, and peak_MiB is the process's peak while
// that size ran; model_MiB is what the read model added to the process (resident size when the
// read ended, less the size before it), so that peak_MiB - model_MiB is what the reading itself
// needed. A reader whose time grows linearly shows a flat bytes_per_second.
#include "readerbench.h"

#include "delvik/delvik.h"
#include "enginecontext.h"
#include "genfile.h"
#include "messagesink.h"
#include "nldb.h"
#include "tssi/qvitssidata.h"
#include "vdfdata.h"

#include <QtCore/QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

// Declared by hand, so this line must match the definition. With C linkage the linker checks only
// the name, not the parameter or return types.
extern "C" QViTssiData *CreateQVTssiData(QVApplication *application);

namespace {

// The engine keeps the address of the counters member beside it, so an object has to stay where it
// was built and outlive each context that points to its engine.
struct QuietEngine {
    EngineCounters counters{};
    EngineContext engine{};
    QuietEngine()
    {
        // TEXTREADERS_BENCH_VERBOSE set: the readers' messages are printed (to see why one failed).
        if (std::getenv("TEXTREADERS_BENCH_VERBOSE"))
            engine.messageCallback = [](void *, const EngineMessage *m) {
                // The text may be null, and printing a null with %s is undefined, so an empty
                // string stands in for it.
                std::fprintf(stderr, "%s\n", m->text ? m->text : "");
                return 0;
            };
        else
            engine.messageCallback = [](void *, const EngineMessage *) { return 0; };
        engine.counters = &counters;
        engine.verbosity = 4;
    }
};

// The file of one size, removed when the benchmark ends.
struct Input {
    std::string path;
    std::int64_t bytes = 0;
    Input(const char *name, std::string text)
    {
        // mkdtemp writes the folder's real name over the six X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/textreaders_bench.XXXXXX";
        const char *dir = mkdtemp(pattern);
        path = std::string(dir ? dir : "/tmp") + "/" + name;
        if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        bytes = static_cast<std::int64_t>(text.size());
    }
    // The destructor removes the file from disk, so a copy would delete it while the other object
    // still uses it.
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input()
    {
        // With an error_code a failed removal is reported here and dropped. The other overload
        // would throw, and an exception leaving a destructor ends the program.
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ignored);
    }
};

// Runs read(path, done) for every iteration; read calls done() when the file is read, before it
// frees the model (the freeing is not timed), and returns false when the reader failed.
template <typename Read>
void timeReads(benchmark::State &state, const char *name, std::string text, Read read)
{
    // The text is moved into a constructor parameter that Input does not keep, so the generated
    // string is not held while the readers run.
    const Input input(name, std::move(text));
    // The peak and the starting resident size are taken only after the file is written, so that
    // building the text is kept apart from what the reader needs.
    readerbench::resetPeak();
    const double before = readerbench::residentMiB();
    double model = 0;
    for (auto _ : state) {
        // Records whether read got as far as done(). parseWith returns early without calling it
        // when there is no parser, and resuming a timer that was never paused is an error in the
        // benchmark library.
        bool paused = false;
        const bool ok = read(input.path, [&] {
            // The timer stops before the resident size is queried, so the query is not counted.
            // The model is still alive at this point, which is what makes the difference its size;
            // each iteration overwrites the value, so the last one is reported.
            state.PauseTiming();
            paused = true;
            model = readerbench::residentMiB() - before;
        });
        // By now read has returned and the model is freed. The timer must run again before the
        // next iteration starts, after a failed read as well.
        if (paused)
            state.ResumeTiming();
        if (!ok) {
            // SkipWithError only marks the run as failed; it does not leave the loop, hence the
            // break after it.
            state.SkipWithError("the reader failed");
            break;
        }
    }
    readerbench::report(state, input.bytes);
    state.counters["model_MiB"] = model;
}

std::string n(long value)
{
    return std::to_string(value);
}

// KXL 2.0: parts of 10 pins, nets of 4 terminals scattered over the parts.
std::string kxlText(long terminals)
{
    // 10000 terminals give 1000 parts and 2500 nets. The count should be a multiple of 20, so that
    // the 4 terminals of the nets and the 10 pins of the parts add up to the same total.
    const long parts = terminals / 10, nets = terminals / 4;
    std::string t = "KXL_SYNTAX_VERSION \"2.0\";\nDESIGN \"BENCH\"\nDESIGN_REVISION \"1\";\nPART_LIST\n";
    for (long p = 0; p < parts; ++p)
        t += "    \"U" + n(p) + "\" \"COMP" + n(p % 50) + "\";\n";
    t += "END_PART_LIST\nNET_LIST\n";
    for (long net = 0; net < nets; ++net) {
        t += "    \"N" + n(net) + "\":";
        for (long k = 0; k < 4; ++k) {
            // Multiplying by the prime 7919 modulo the pin count visits each pin once, provided
            // the count is not a multiple of 7919. With 10000 pins, net 0 gets pins 0, 7919, 5838
            // and 3757, and pin 7919 is written as U791 P10. At 1000000 terminals the product
            // nears 7.9 billion, so long must have 64 bits.
            const long pin = (net * 4 + k) * 7919 % (parts * 10);
            t += std::string(k ? "," : "") + "\n        \"U" + n(pin / 10) + "\" \"P" + n(pin % 10 + 1) + "\" \"" +
                 n(pin % 10 + 1) + "\"" + (k == 0 ? " INPUT" : "");
        }
        t += ";\n";
    }
    return t + "END_NET_LIST\nEND_DESIGN\n";
}

void BM_Kxl(benchmark::State &state)
{
    timeReads(state, "bench.kxl", kxlText(state.range(0)), [](const std::string &path, auto done) {
        QuietEngine quiet;
        NldbContext ctx{};
        ctx.engine = &quiet.engine;
        NldbDatabase *db = NLDB_InitDatabase(&ctx);
        // The result is kept before done() because the database is freed before the lambda
        // returns. Creating the database falls inside the timed stretch, freeing it does not.
        const bool ok = NLDB_KxlParse(&ctx, db, path.c_str(), 0) == 0;
        done();
        NLDB_FreeDatabase(&ctx, &db);
        return ok;
    });
}

// GEN: one serial channel of many devices.
std::string genText(long devices)
{
    std::string t = "SYNTAX_VERSION 1.0\nDESIGN BENCH\nREVISION 1\n\nCHANNEL_DEF SERIAL\n    TAP1 = U0\n"
                    "    TCK1 = TCK;\n    TMS1 = TMS;\n    TDO1 = TDO;\n    TDI1 = TDI;\n    FREQ1 = 10400\nEND_DEF\n\n"
                    "SERIAL_CHANNEL TAP1\n";
    // Each device takes eight lines. Its 32 IDCODE bits are split 25 and 7 over two lines, so the
    // reader also has to join a continued value.
    for (long d = 0; d < devices; ++d)
        t += "  U" + n(d) +
             "  NOTRST\n            IR_LENGTH = 4  IR_CAPTURE (0101)\n"
             "            BYPASS         1111 BPREG      1 (0)\n"
             "            EXTEST         0000 BSREG      8 (X1X00XX1)\n"
             "            SAMPLE/PRELOAD 0001 BSREG      8 (X1X00XX1)\n"
             "            IDCODE         0010 IDREG     32 (0001000000000000010100000\n"
             "                                              1101111)\n            ;\n";
    return t + "END_CHANNEL\n";
}

void BM_Gen(benchmark::State &state)
{
    timeReads(state, "bench.gen", genText(state.range(0)), [](const std::string &path, auto done) {
        QuietEngine quiet;
        // Engine, context, sink and model each point to the one before, so they are declared in
        // this order and destroyed in reverse.
        NldbContext context{&quiet.engine, 0, 0, 2};
        MessageSink sink{&context, nullptr, nullptr};
        GenData gen;
        GenData_Init(&gen, &sink);
        GenReaderState reader;
        GenReaderState_Init(&reader);
        // GenFile_Read takes no path; the name has to be in the model first, and after
        // GenData_Init has set the model up.
        GenText_Set(&gen, &gen.fileName, path.c_str());
        const bool ok = GenFile_Read(&gen, &reader) == 0;
        done();
        GenData_Free(&gen);
        return ok;
    });
}

// Shared by the NIF, DIF and MIF runs. It takes over the parser and ends it with destroy(), after
// done() so that this is not timed, whether or not parsing succeeded.
template <class Parser, class Done>
bool parseWith(Parser *parser, const std::string &path, Done done)
{
    if (!parser)
        return false;
    const bool ok = parser->parse(QString::fromStdString(path));
    done();
    parser->destroy();
    return ok;
}

std::string nifText(long nets)
{
    std::string t = "! net kinds\n";
    // Even numbers become ground and odd ones power: NET_0 GND, NET_1 PWR.
    for (long i = 0; i < nets; ++i)
        t += "NET_" + n(i) + (i % 2 ? " PWR;\n" : " GND;\n");
    return t;
}

std::string difText(long parts)
{
    std::string t = "! series parts\n";
    for (long i = 0; i < parts; ++i)
        t += (i % 2 ? "R CELL RES" : "T INSTANCE RP") + n(i) + ";\n";
    return t;
}

std::string mifText(long groups)
{
    std::string t;
    // Each group holds three models, the last one using all three pin separators, so 2000 groups
    // mean 6000 models.
    for (long g = 0; g < groups; ++g)
        t += "MODEL_GROUP group" + n(g) + "\n  MODEL RMOD" + n(g) + " 1-2 END_MODEL\n  MODEL JMOD" + n(g) +
             " 1=2 END_MODEL\n  MODEL MIX" + n(g) + " 1-2 3=4 5>6 END_MODEL\nEND_MODEL_GROUP\n";
    return t;
}

void BM_Nif(benchmark::State &state)
{
    timeReads(state, "bench.nif", nifText(state.range(0)),
              [](const std::string &path, auto done) { return parseWith(CreateQVNifParser(), path, done); });
}

void BM_Dif(benchmark::State &state)
{
    timeReads(state, "bench.dif", difText(state.range(0)),
              [](const std::string &path, auto done) { return parseWith(CreateQVDifParser(), path, done); });
}

void BM_Mif(benchmark::State &state)
{
    timeReads(state, "bench.mif", mifText(state.range(0)),
              [](const std::string &path, auto done) { return parseWith(CreateQVMifParser(), path, done); });
}

// VDF: two configurations of one channel and many variables.
std::string vdfText(long variables)
{
    std::string t = "CONFIGURATION_LIST\nCONFIG ER\n    SERIAL_CHANNEL TAP1\n        U7_B1\n            EXTEST\n"
                    "            (NNNNLH\n             NNHL);\n        U9_B1\n            BYPASS;\n    END_CHANNEL\n"
                    "END_CONFIG\nCONFIG BYPASS\n    SERIAL_CHANNEL TAP1\n        U7_B1\n            BYPASS;\n"
                    "        U9_B1\n            BYPASS;\n    END_CHANNEL\nEND_CONFIG\nEND_CONFIGURATION_LIST\n\n"
                    "VARIABLE_LIST\n";
    // The position v % 10 stays within the ten characters of the EXTEST pattern above, which is
    // itself split 6 and 4 over two lines. Variable 12 is named B1.U7.A12_R and uses position 2.
    for (long v = 0; v < variables; ++v)
        t += "    VARIABLE \"B1.U7.A" + n(v) + "_R\" CONFIGS ER EXTEST SAMPLE PRELOAD; U7_B1 " + n(v % 10) +
             "; END_VARIABLE\n";
    return t + "END_VARIABLE_LIST\n";
}

void BM_Vdf(benchmark::State &state)
{
    timeReads(state, "bench.vdf", vdfText(state.range(0)), [](const std::string &path, auto done) {
        // The model is a local object, so it is freed when the lambda returns, after done() has
        // stopped the timer.
        VdfData model;
        const bool ok = model.Parse(path.c_str()) == 0;
        done();
        return ok;
    });
}

std::string sdfText(long nets)
{
    std::string t = "SDFVERSION \"2.0\"\n";
    for (long i = 0; i < nets; ++i)
        t += "B1 N" + n(i) + " " + n(i + 1) + (i % 3 ? " IO\n" : " I\n");
    return t;
}

void BM_Sdf(benchmark::State &state)
{
    timeReads(state, "bench.sdf", sdfText(state.range(0)), [](const std::string &path, auto done) {
        QViTssiData *data = CreateQVTssiData(nullptr);
        data->setStatementsAutoDelete(true);
        const bool ok = data->readSdf(QString::fromStdString(path));
        done();
        data->destroy();
        return ok;
    });
}

// The values per vector in the text, the vector width set on the model and the number of nets
// appended to it must agree, so all three use this constant.
constexpr int kSlfWidth = 64;

std::string slfText(long vectors)
{
    std::string t;
    const char alphabet[] = "01HLXZ";
    unsigned seed = 12345;
    std::string values(kSlfWidth, '0');
    for (long i = 1; i <= vectors; ++i) {
        for (char &c : values) {
            // Unsigned arithmetic wraps modulo 2^32, and the fixed seed makes the text the same on
            // each run. The upper bits pick the character because the low bits of such a generator
            // repeat quickly. The first step gives 3554416254, whose upper half 54236 modulo 6 is
            // 2, an H.
            seed = seed * 1103515245u + 12345u;
            c = alphabet[(seed >> 16) % 6];
        }
        t += n(i) + " " + values + "\n";
        if (i % 1000 == 0)
            t += "WAIT 10 US\n";
    }
    return t;
}

void BM_Slf(benchmark::State &state)
{
    timeReads(state, "bench.slf", slfText(state.range(0)), [](const std::string &path, auto done) {
        QViTssiData *data = CreateQVTssiData(nullptr);
        data->setStatementsAutoDelete(true);
        data->setVectorWidth(kSlfWidth);
        // The vector lines carry only a number and values, so the nets are added before reading,
        // numbered from 1 to 64.
        for (int i = 1; i <= kSlfWidth; ++i)
            data->appendNet(new SdfNet(QString(), QStringLiteral("N%1").arg(i), i, true, true));
        const bool ok = data->readSlf(QString::fromStdString(path));
        done();
        data->destroy();
        return ok;
    });
}

} // namespace

// The argument reaches the function as state.range(0). Its unit differs by format: terminals here,
// then devices, nets, parts, groups, variables, nets and vectors.
BENCHMARK(BM_Kxl)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gen)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nif)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dif)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mif)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vdf)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sdf)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slf)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
