// The BSDL access library through its exported entry points (loaded as callers load it) and the
// reader behind it, on real public BSDL files and on small fixtures of our own.
#include <bevrik/bevrik.h>
#include <bevrik/bsdl.h>

#include "bevrik_test_support.h"
#include "enginecontext.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The trailing slash matters: tests append a bare file name, or a name with its own subfolder such
// as negative/..., directly to this string.
const std::string kBsdlDir = std::string(QV_SHARED_DATA_DIR) + "/bsdl/";
// Many expectations below are line numbers inside this fixture, for example 24 for the
// INSTRUCTION_OPCODE attribute, 44 for the IEEE 1532 attribute and 45 for the closing end. A line
// inserted or removed in the fixture shifts them, and the replaced snippets must still occur in it
// letter for letter.
const std::string kSmall = std::string(QV_SOURCE_DIR) + "/data/small.bsd";
const std::string kAc = std::string(QV_SOURCE_DIR) + "/data/ac.bsd";

// Binary mode hands the bytes over unchanged, so line ends and control bytes reach the reader as
// stored. A file that cannot be opened gives an empty string and no failure here; the callers
// notice it when a snippet they search for is not found or an expected result is missing.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Holds the dlopen handle for as long as the object lives. It is a base class of Api so that the
// library is open before Api's member initializers look up symbols in it, and is closed only after
// those members are gone.
struct Loaded {
    // RTLD_NOW resolves the library's undefined symbols at once, so an unresolved one fails here
    // with its dlerror text and not at some later call. RTLD_LOCAL keeps its symbols from serving
    // libraries that are loaded afterwards.
    explicit Loaded(const char *path) : lib(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        // EXPECT and not ASSERT, because the fatal form returns from the function and googletest
        // does not allow it in a constructor. The test goes on after a failed load, already marked
        // as failed.
        EXPECT_NE(lib, nullptr) << dlerror();
    }
    ~Loaded()
    {
        // After a failed dlopen the handle is null and there is nothing to close.
        if (lib)
            dlclose(lib);
    }
    void *lib;
};

// The library's entry points, resolved by name from the shared library file.
struct Api : Loaded {
    // F is the exact function pointer type and cannot be deduced from the argument, so the caller
    // states it. POSIX is what makes the cast from dlsym's object pointer to a function pointer
    // work. A name the library does not export is reported by that name and leaves a null pointer
    // in the member.
    template <class F>
    F get(const char *name)
    {
        void *p = dlsym(lib, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(p);
    }
    explicit Api(const char *path = QV_BEVRIK_LIBRARY) : Loaded(path) {}
// BEVRIK_FN(readBsdl) declares a member readBsdl with the pointer type of the function in the
// header and fills it from dlsym with "readBsdl". The leading :: is needed because inside the
// struct the bare name means the member itself. decltype does not evaluate its operand, so naming
// the function here does not make the test link against it. To cover a new entry point, add one
// line to this list.
#define BEVRIK_FN(name) decltype(&::name) name = get<decltype(&::name)>(#name)
    BEVRIK_FN(readBsdl);
    BEVRIK_FN(freeBsdl);
    BEVRIK_FN(bsdl_check);
    BEVRIK_FN(bsdlGetNumErrors);
    BEVRIK_FN(bsdlGetMessageCount);
    BEVRIK_FN(bsdlGetMessage);
    BEVRIK_FN(bsdlComponentName);
    BEVRIK_FN(bsdlStandard1149_6);
    BEVRIK_FN(bsdlGetBSRLength);
    BEVRIK_FN(bsdlGetInstructionLength);
    BEVRIK_FN(bsdlGetTckFrequency);
    BEVRIK_FN(bsdlGetTrstPortId);
    BEVRIK_FN(bsdlGetFirstPin);
    BEVRIK_FN(bsdlGetNextPin);
    BEVRIK_FN(bsdlGetPinFunction);
    BEVRIK_FN(bsdlGetPinPhysicalName);
    BEVRIK_FN(bsdlGetPinType);
    BEVRIK_FN(bsdlGetPinPortID);
    BEVRIK_FN(bsdlGetFirstInstruction);
    BEVRIK_FN(bsdlGetNextInstruction);
    BEVRIK_FN(bsdlGetInstructionName);
    BEVRIK_FN(bsdlIsInstrPreload);
    BEVRIK_FN(bsdlGetInstrRegisterName);
    BEVRIK_FN(bsdlGetInstrRegisterLength);
    BEVRIK_FN(bsdlGetInstrCaptureValue);
    BEVRIK_FN(bsdlGetFirstInstrPattern);
    BEVRIK_FN(bsdlGetNextInstrPattern);
    BEVRIK_FN(bsdlGetFirstInstructionCapture);
    BEVRIK_FN(bsdlGetFirstIdcodePattern);
    BEVRIK_FN(bsdlGetNextIdcodePattern);
    BEVRIK_FN(bsdlGetFirstUsercodePattern);
    BEVRIK_FN(bsdlGetCellCount);
    BEVRIK_FN(bsdlGetFirstCellEntry);
    BEVRIK_FN(bsdlGetNextCellEntry);
    BEVRIK_FN(bsdlGetCellNumber);
    BEVRIK_FN(bsdlGetCellFunction);
    BEVRIK_FN(bsdlGetCellPort);
    BEVRIK_FN(bsdlGetCellSafeBit);
    BEVRIK_FN(bsdlGetCellDisableValue);
    BEVRIK_FN(bsdlGetCellControlCell);
    BEVRIK_FN(bsdlAioFirstPinBehavior);
    BEVRIK_FN(bsdlAioNextPinBehavior);
    BEVRIK_FN(bsdlAioNextACPort);
    BEVRIK_FN(bsdlAioNextInputCell);
#undef BEVRIK_FN
};


// The public files of several vendors give their instruction length, boundary length, IDCODE
// and cell count as the files state them.
TEST(Bevrik, RealFilesOfSeveralVendors)
{
    // One row per file. The IDCODE is compared as text, 32 characters with the most significant
    // bit first, so an X (a bit the file leaves open, as in the four version bits of most rows)
    // must come back as an X.
    struct Case {
        const char *file, *entity;
        int ir, bsr, cells;
        const char *idcode;
        bool dot6;
    };
    const Case cases[] = {
        {"10CL025U256.bsd", "CYCLONE_10_LP_10CL025U256", 10, 732, 732, "00000010000011110011000011011101", false},
        {"CortexMx.bsd", "CortexMx", 4, 1, 1, "XXXX1011101000000000010001110111", false},
        {"STM32F405_LQFP176.bsd", "STM32F405_415_407_417_LQFP176", 5, 406, 406, "XXXX0110010000010011000001000001", false},
        {"STM32L431_433_443_LQFP64.bsdl", "STM32L431_433_443_LQFP64", 5, 234, 234, "XXXX0110010000110101000001000001", false},
        {"STM32U575_U585_LQFP64.bsd", "STM32U575_U585_LQFP64", 5, 393, 393, "XXXX0110010010000010000001000001", false},
        {"XC7Z010_CLG400.bsdl", "XC7Z010_CLG400", 6, 770, 770, "XXXX0011011100100010000010010011", true},
    };
    Api api;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh collector and context for each file, so that a message about one file cannot
        // count against the next.
        Collected msgs;
        EngineContext ctx = makeContext(msgs);
        BsdlHandle h = api.readBsdl((kBsdlDir + c.file).c_str(), nullptr, 0, 0, &ctx);
        ASSERT_NE(h, nullptr);
        // The guard is needed because front() on an empty vector is undefined, and bsdl_check
        // could fail without an error having been delivered to the context.
        EXPECT_EQ(api.bsdl_check(h), 0) << (msgs.errors.empty() ? "" : msgs.errors.front());
        EXPECT_TRUE(msgs.errors.empty());
        EXPECT_STREQ(api.bsdlComponentName(h), c.entity);
        EXPECT_EQ(api.bsdlGetInstructionLength(h), c.ir);
        EXPECT_EQ(api.bsdlGetBSRLength(h), c.bsr);
        EXPECT_EQ(api.bsdlGetCellCount(h), c.cells);
        EXPECT_STREQ(api.bsdlGetFirstIdcodePattern(h, 'X'), c.idcode);
        EXPECT_EQ(api.bsdlStandard1149_6(h), c.dot6 ? 1 : 0);
        // Every TAP pin is found and every pin of a mapped package has a physical name.
        int roles = 0;
        // The next call takes only the handle, so the position of the walk is kept behind the
        // handle and the first call sets it back to the start. The cell and instruction walks
        // below work the same way.
        for (BsdlPin p = api.bsdlGetFirstPin(h); p; p = api.bsdlGetNextPin(h)) {
            // Collects the pin functions as a bit set. The small fixture shows the numbers: 1 is
            // TDI, 2 TDO, 3 TCK, 4 TMS, 5 TRST and 0 an ordinary pin.
            roles |= 1 << api.bsdlGetPinFunction(p);
            EXPECT_NE(api.bsdlGetPinPhysicalName(p), nullptr);
        }
        // 0x1E is bits 1 to 4, that is 2 + 4 + 8 + 16: TDI, TDO, TCK and TMS must all be there.
        // Bit 5 for TRST is masked out because that pin is optional, and bit 0 because it only
        // tells of ordinary pins.
        EXPECT_EQ(roles & 0x1E, 0x1E);
        // Cells come back with numbers inside the register, each number once.
        std::vector<int> seen(c.bsr, 0);
        for (BsdlCell cell = api.bsdlGetFirstCellEntry(h); cell; cell = api.bsdlGetNextCellEntry(h)) {
            const int n = api.bsdlGetCellNumber(cell);
            // Fatal checks, since n is used as an index into seen right after them.
            ASSERT_GE(n, 0);
            ASSERT_LT(n, c.bsr);
            ++seen[n];
            EXPECT_GE(api.bsdlGetCellFunction(cell), 1);
        }
        // Cells that share a number would leave a 2 here and a gap would leave a 0, so this check
        // also finds faults that the plain cell count cannot show.
        for (int n : seen)
            EXPECT_EQ(n, 1);
        // Zero means the handle was known and released; a pointer that is no handle gives 1, as
        // the missing-file test checks.
        EXPECT_EQ(api.freeBsdl(h), 0);
    }
}

// Reads one vendor file without an engine context, so the read must succeed with nobody to report
// to. The instruction checks are picked by name during a walk and do not depend on the order of
// the instructions in the file.
TEST(Bevrik, VendorDetailsOfTheCycloneFile)
{
    Api api;
    BsdlHandle h = api.readBsdl((kBsdlDir + "10CL025U256.bsd").c_str(), nullptr, 0, 0, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_DOUBLE_EQ(api.bsdlGetTckFrequency(h), 10.0e6);
    // The file declares no TRST pin, and its absence is told by a null pointer rather than by a
    // port with an empty name.
    EXPECT_EQ(api.bsdlGetTrstPortId(h), nullptr);
    // The checks for PRIVATE and CONFIG_IO run only if the walk meets those names. The flags turn
    // a walk that never meets them into a failure instead of a silent pass.
    bool sawPrivate = false, sawIocsr = false;
    for (BsdlInstruction i = api.bsdlGetFirstInstruction(h); i; i = api.bsdlGetNextInstruction(h)) {
        const std::string name = api.bsdlGetInstructionName(i);
        if (name == "PRIVATE") { // three opcodes for one name
            sawPrivate = true;
            // The opcode patterns are a walk too: the first call must come before the next calls,
            // the opcodes arrive in order, and null marks the end after the third.
            EXPECT_STREQ(api.bsdlGetFirstInstrPattern(i), "1000010000");
            EXPECT_STREQ(api.bsdlGetNextInstrPattern(i), "1001000000");
            EXPECT_STREQ(api.bsdlGetNextInstrPattern(i), "1011100000");
            EXPECT_EQ(api.bsdlGetNextInstrPattern(i), nullptr);
        }
        if (name == "CONFIG_IO") {
            sawIocsr = true;
            // The second argument is the position of the register name in the instruction's list,
            // counted from 0.
            EXPECT_STREQ(api.bsdlGetInstrRegisterName(i, 0), "IOCSR");
            EXPECT_EQ(api.bsdlGetInstrRegisterLength(i), 10476);
        }
        if (name == "SAMPLE") { // the file has no PRELOAD: SAMPLE is SAMPLE/PRELOAD
            EXPECT_EQ(api.bsdlIsInstrPreload(i), 1);
        }
        if (name == "CLAMP") {
            EXPECT_STREQ(api.bsdlGetInstrRegisterName(i, 0), "BYPASS");
        }
    }
    EXPECT_TRUE(sawPrivate);
    EXPECT_TRUE(sawIocsr);
    api.freeBsdl(h);
}

// Every entry point on a fixture that holds each construct once, read with a second package.
TEST(Bevrik, SmallFixtureThroughEveryEntryPoint)
{
    Api api;
    Collected msgs;
    EngineContext ctx = makeContext(msgs);
    // Package PKG_B is asked for by name. The physical names below show that the choice took
    // effect: PKG_A maps D to 6 and 7 and Q to 8, while the pins come back as B1, B2 and B3.
    BsdlHandle h = api.readBsdl(kSmall.c_str(), "PKG_B", 0, 0, &ctx);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(api.bsdl_check(h), 0);
    // The IEEE 1532 attribute is not supported: a warning names it with its line.
    ASSERT_EQ(msgs.warnings.size(), 1u);
    EXPECT_NE(msgs.warnings[0].find("small.bsd(44): IEEE 1532 attribute ISC_PIN_BEHAVIOR"), std::string::npos)
        << msgs.warnings[0];
    // Both outputs start with values the message must not have, so a call that leaves them
    // untouched fails the checks on 44 and 0.
    int32_t line = 0, isError = 1;
    // The warning sent to the context is also kept with the handle and can be fetched by its index
    // from 0, which serves callers that pass no context.
    ASSERT_EQ(api.bsdlGetMessageCount(h), 1);
    EXPECT_NE(api.bsdlGetMessage(h, 0, &line, &isError), nullptr);
    EXPECT_EQ(line, 44);
    EXPECT_EQ(isError, 0);

    EXPECT_DOUBLE_EQ(api.bsdlGetTckFrequency(h), 25.0e6);
    const BsdlPortId *trst = api.bsdlGetTrstPortId(h);
    ASSERT_NE(trst, nullptr);
    EXPECT_STREQ(trst->name, "TRST_N");

    // Each pin becomes one string, port=physical/type/function, so a single comparison covers
    // names, order and numbers. D(3)=B1/3/0 reads as port D with index 3 on pin B1, type 3,
    // function 0. Scalar ports have no index in brackets.
    std::vector<std::string> pins;
    for (BsdlPin p = api.bsdlGetFirstPin(h); p; p = api.bsdlGetNextPin(h)) {
        const BsdlPortId *id = api.bsdlGetPinPortID(p);
        pins.push_back(std::string(id->name) + (id->indexed ? "(" + std::to_string(id->index) + ")" : "") + "=" +
                       api.bsdlGetPinPhysicalName(p) + "/" + std::to_string(api.bsdlGetPinType(p)) + "/" +
                       std::to_string(api.bsdlGetPinFunction(p)));
    }
    // D(3) stands before D(2): the elements of a vector come back in the order of the port's
    // range, not sorted by index. In these rows type 1 is found on inputs, 2 on outputs, 3 on the
    // bidirectional D and 5 on GND.
    const std::vector<std::string> expectedPins = {"TDI=A1/1/1", "TMS=A2/1/4", "TCK=A3/1/3", "TDO=A4/2/2",
                                                   "TRST_N=A5/1/5", "D(3)=B1/3/0", "D(2)=B2/3/0", "Q=B3/2/0",
                                                   "A=B4/1/0", "GND=B5/5/0"};
    EXPECT_EQ(pins, expectedPins);

    // A copy of what the walk returns, so that the checks can look at instructions by position
    // once the walk is over.
    struct Ins {
        std::string name, reg, capture;
        int length, preload;
        std::vector<std::string> opcodes;
    };
    std::vector<Ins> ins;
    for (BsdlInstruction i = api.bsdlGetFirstInstruction(h); i; i = api.bsdlGetNextInstruction(h)) {
        Ins x;
        x.name = api.bsdlGetInstructionName(i);
        const char *reg = api.bsdlGetInstrRegisterName(i, 0);
        // An instruction can come without a register name or capture value, told by null. Building
        // a std::string from null is undefined, so null becomes an empty string here.
        x.reg = reg ? reg : "";
        const char *cap = api.bsdlGetInstrCaptureValue(i);
        x.capture = cap ? cap : "";
        x.length = api.bsdlGetInstrRegisterLength(i);
        x.preload = api.bsdlIsInstrPreload(i);
        // This opcode walk runs inside the instruction walk, and must leave the outer position
        // alone for the remaining instructions to be found.
        for (const char *p = api.bsdlGetFirstInstrPattern(i); p; p = api.bsdlGetNextInstrPattern(i))
            x.opcodes.push_back(p);
        ins.push_back(x);
    }
    // Fatal, because the checks below index up to ins[8]. The positions follow the opcode list of
    // the fixture, which starts with BYPASS (1111, 1110), EXTEST (0000).
    ASSERT_EQ(ins.size(), 9u);
    EXPECT_EQ(ins[0].opcodes, (std::vector<std::string>{"1111", "1110"}));
    EXPECT_EQ(ins[0].reg, "BYPASS");
    EXPECT_EQ(ins[0].capture, "0");
    EXPECT_EQ(ins[1].reg, "BOUNDARY");
    // EXTEST works on the boundary register, so its length is the 8 cells checked further down.
    EXPECT_EQ(ins[1].length, 8);
    // Compare the Cyclone file above, where no separate PRELOAD exists and the same call gives 1
    // for SAMPLE.
    EXPECT_EQ(ins[2].preload, 0); // SAMPLE: a separate PRELOAD exists
    EXPECT_EQ(ins[3].preload, 1);
    EXPECT_EQ(ins[4].reg, "DEVICE_ID");
    // The capture value is the same 32 bits as the first IDCODE pattern below.
    EXPECT_EQ(ins[4].capture, "00010000000000000101000001101111");
    EXPECT_EQ(ins[6].reg, "BYPASS"); // HIGHZ
    EXPECT_EQ(ins[8].reg, "SCRATCH");
    EXPECT_EQ(ins[8].length, 12);
    EXPECT_EQ(ins[8].capture, "000000000101");

    EXPECT_STREQ(api.bsdlGetFirstInstructionCapture(h), "0101");
    EXPECT_STREQ(api.bsdlGetFirstIdcodePattern(h, 'X'), "00010000000000000101000001101111");
    // The fixture gives two alternative IDCODEs that differ in the leading version field, 0001 and
    // then 0010. The third call must return null and not start over.
    EXPECT_STREQ(api.bsdlGetNextIdcodePattern(h, 'X'), "00100000000000000101000001101111");
    EXPECT_EQ(api.bsdlGetNextIdcodePattern(h, 'X'), nullptr);
    EXPECT_STREQ(api.bsdlGetFirstUsercodePattern(h, '0'), "00000000000000000000000000000000");

    // The rows are filled by position below, so the order of the fields must match the order of
    // the calls: control cell before disable value.
    struct CellRow {
        int number, function, safe, control, disable;
        std::string port;
    };
    std::vector<CellRow> cells;
    for (BsdlCell c = api.bsdlGetFirstCellEntry(h); c; c = api.bsdlGetNextCellEntry(h)) {
        const BsdlPortId *id = api.bsdlGetCellPort(c);
        cells.push_back({api.bsdlGetCellNumber(c), api.bsdlGetCellFunction(c), api.bsdlGetCellSafeBit(c),
                         api.bsdlGetCellControlCell(c), api.bsdlGetCellDisableValue(c),
                         id ? std::string(id->name) + (id->indexed ? "(" + std::to_string(id->index) + ")" : "")
                            : std::string("*")});
    }
    // Fatal, because the checks index up to cells[7]. The fixture lists its cells in ascending
    // order from 0, so here the position in the vector is also the cell number.
    ASSERT_EQ(cells.size(), 8u);
    EXPECT_EQ(cells[0].function, BSDL_CELL_CONTROL);
    EXPECT_EQ(cells[0].safe, BSDL_VALUE_1);
    EXPECT_EQ(cells[0].port, "*");
    EXPECT_EQ(cells[1].function, BSDL_CELL_BIDIR);
    EXPECT_EQ(cells[1].port, "D(2)");
    // Cell 1 drives D(2) and is switched by cell 0: a 1 in cell 0 turns the driver off. The safe
    // bit of cell 0 is 1 as well, so loading the safe values leaves D(2) undriven.
    EXPECT_EQ(cells[1].control, 0);
    EXPECT_EQ(cells[1].disable, BSDL_VALUE_1);
    EXPECT_EQ(cells[3].function, BSDL_CELL_OUTPUT3);
    EXPECT_EQ(cells[3].safe, BSDL_VALUE_0);
    EXPECT_EQ(cells[3].disable, BSDL_VALUE_0);
    EXPECT_EQ(cells[5].function, BSDL_CELL_INPUT);
    // An input cell has no driver to switch. That is told by -1, because 0 is a valid cell number,
    // as cell 1 shows.
    EXPECT_EQ(cells[5].control, -1);
    EXPECT_EQ(cells[6].function, BSDL_CELL_INTERNAL);
    EXPECT_EQ(cells[7].function, BSDL_CELL_OBSERVE_ONLY);
    EXPECT_EQ(api.bsdlAioFirstPinBehavior(h), nullptr);
    api.freeBsdl(h);

    // The 32-bit name of the library is a link to the same file.
    Api api32(QV_BEVRIK_LIBRARY32);
    EXPECT_NE(api32.lib, nullptr);
}

// The deliberately broken copies of a vendor file fail, each at the line of its fault.
TEST(Bevrik, NegativeFilesFailWithTheirLine)
{
    // The line and a part of the message that must occur together in one reported error.
    struct Case {
        const char *file;
        int line;
        const char *text;
    };
    const Case cases[] = {
        {"negative/bsr_length_test1__STM32U575_U585_LQFP64.bsd", 232, "cell 388 is missing"},
        {"negative/double_assigned_pins_test1__STM32U575_U585_LQFP64.bsd", 127, "pin 62 is assigned twice"},
        {"negative/pin_count_test1__STM32U575_U585_LQFP64.bsd", 42, "port 'PA7' has no pin"},
    };
    Api api;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Collected msgs;
        EngineContext ctx = makeContext(msgs);
        BsdlHandle h = api.readBsdl((kBsdlDir + c.file).c_str(), nullptr, 0, 0, &ctx);
        // A file with faults in its content still gives a handle, and the errors are read from it.
        // Only a file that cannot be read at all gives null, as the tests further down check.
        ASSERT_NE(h, nullptr);
        EXPECT_GT(api.bsdl_check(h), 0);
        EXPECT_GT(api.bsdlGetNumErrors(h), 0);
        // Messages that reach the context have the form file(line): text. Searching for the number
        // with its brackets, as in "(42): ", keeps 42 from matching inside 142.
        const std::string where = "(" + std::to_string(c.line) + "): ";
        // One error with both the line and the text is enough. Other errors may come with it,
        // since one broken line can cause several.
        bool found = false;
        for (const std::string &e : msgs.errors)
            found = found || (e.find(where) != std::string::npos && e.find(c.text) != std::string::npos);
        EXPECT_TRUE(found) << (msgs.errors.empty() ? "no error" : msgs.errors.front());
        api.freeBsdl(h);
    }
}

// Malformed variants of the fixture: each fails with the line of the fault and a clear text.
TEST(Bevrik, MalformedConstructsAreReportedByLine)
{
    const std::string base = readFile(kSmall);
    struct Case {
        const char *from, *to;
        int line;
        const char *text;
    };
    const Case cases[] = {
        {"  attribute INSTRUCTION_LENGTH of SMALL_DEV : entity is 4;", "  attribute INSTRUCTION_LENGTH of SMALL_DEV : entity is 4",
         24, "';' expected"},
        {"\"BYPASS (1111, 1110), EXTEST (0000)", "\"BYPASS (1111, 1110), EXTEST (00000)", 25, "has 5 bits"},
        {"\"5 (BC_4, A, input, X),\"", "\"5 (BC_4, AX, input, X),\"", 41, "port 'AX' is not declared"},
        {"\"6 (BC_1, *, internal, 1),\"", "\"9 (BC_1, *, internal, 1),\"", 42, "outside BOUNDARY_LENGTH"},
        {"\"6 (BC_1, *, internal, 1),\"", "\"5 (BC_1, *, internal, 1),\"", 42, "listed twice"},
        {"\"7 (BC_4, A, observe_only, X)\"", "\"7 (BC_4, A, watch, X)\"", 43, "unknown function"},
        {"\"3 (BC_1, Q, output3, 0, 4, 0, Z),\"", "\"3 (BC_1, Q, output3, 0, 14, 0, Z),\"", 39, "control cell 14"},
        {"\"1 (BC_7, D(2), bidir", "\"1 (BC_7, D(5), bidir", 37, "index 5 is outside port 'D'"},
        {"attribute INSTRUCTION_CAPTURE of SMALL_DEV : entity is \"0101\";",
         "attribute INSTRUCTION_CAPTURE of SMALL_DEV : entity is \"0101;", 27, "string not closed"},
        {"\"D:(6, 7), Q:8", "\"D:(6), Q:8", 15, "has 2 bits but 1 pins"},
        {"end SMALL_DEV;", "end OTHER_DEV;", 45, "does not close entity"},
        {"\"0 (BC_1, *, control, 1),\"", "\"0 (BC_1, *, control, 1),,\"", 36, "cell number expected"},
        // In a string a '.' only continues a word ("8.1" is one pin name).
        {"\"D:(6, 7), Q:8", "\"D:(6, 7), Q:.8", 15, "PIN_MAP PKG_A: unexpected character '.'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        std::string text = base;
        // Fatal if the snippet is not found. Without this a reworded fixture would be parsed
        // unbroken and the case would fail for a misleading reason.
        ASSERT_TRUE(replaceFirst(text, c.from, c.to));
        auto d = bevrik::parseText(text, "small.bsd");
        EXPECT_GT(d->errorCount(), 0);
        bool found = false;
        for (const bevrik::Message &m : d->messages)
            found = found || (m.error && m.line == c.line && m.text.find(c.text) != std::string::npos);
        // The messages are gathered only as the failure text, so that a wrong line or wording can
        // be read off directly.
        std::string all;
        for (const bevrik::Message &m : d->messages)
            all += std::to_string(m.line) + ": " + m.text + "\n";
        EXPECT_TRUE(found) << all;
    }
}

// A port vector over the limit is refused; every boundary cell that names it brings the same error,
// reported in full ten times and then as one line with the count of the rest.
TEST(Bevrik, RepeatedErrorIsReportedOnceWithItsCount)
{
    std::string text = "entity WIDE is\n port (TDI, TMS, TCK : in bit; TDO : out bit; P : inout bit_vector(0 to 100000));\n"
                       " use STD_1149_1_2001.all;\n attribute BOUNDARY_LENGTH of WIDE : entity is 25;\n"
                       " attribute BOUNDARY_REGISTER of WIDE : entity is\n";
    // An entry that is not the last ends with a comma inside its string and an & that joins it to
    // the next line. The last one closes the string and the statement.
    for (int c = 0; c < 25; ++c)
        text += "  \"" + std::to_string(c) + " (BC_4, P(" + std::to_string(c) + "), input, X)" + (c < 24 ? ",\" &\n" : "\";\n");
    text += "end WIDE;\n";
    auto d = bevrik::parseText(text, "wide.bsd");
    std::vector<std::string> repeated;
    std::string all;
    for (const bevrik::Message &m : d->messages) {
        all += std::to_string(m.line) + ": " + m.text + "\n";
        if (m.error && m.text.find("port 'P' is not declared") != std::string::npos)
            repeated.push_back(std::to_string(m.line) + ": " + m.text);
    }
    // 25 cells give ten full messages and one summary. The summary repeats the text without the
    // cell number, so this filter catches it too.
    ASSERT_EQ(repeated.size(), 11u) << all;
    EXPECT_EQ(repeated[0], "6: cell 0: port 'P' is not declared");
    EXPECT_EQ(repeated[9], "15: cell 9: port 'P' is not declared");
    // The two 15s are different things. The first is the line of the tenth message, cell 9 on 6 +
    // 9; the second is the count of the rest, 25 - 10.
    EXPECT_EQ(repeated[10], "15: the same error 15 more times: port 'P' is not declared");
    // The cause itself must still be in the list, on the line of the port declaration, and not be
    // lost among the errors that follow from it.
    EXPECT_NE(all.find("2: bit_vector range too large"), std::string::npos) << all;
}

// A file of several MiB read twice in a row, and its text read once more from memory: the blocks
// the first read gives back (its text, its scratch lists) carry the next ones, the cells' block
// grows out of the file text's, and no read disturbs another's model. The cells name a port vector
// that is refused as too wide, so each read holds cells and no pins.
TEST(Bevrik, LargeFilesReadInTurnKeepTheirModelsApart)
{
    // A cell line is about 40 bytes, so 60000 of them make some 2.4 million bytes of text.
    const int cells = 60000;
    std::string text = "entity WIDE is\n port (TDI, TMS, TCK : in bit; TDO : out bit; P : inout bit_vector(0 to 100000));\n"
                       " use STD_1149_1_2001.all;\n attribute BOUNDARY_LENGTH of WIDE : entity is " +
                       std::to_string(cells) + ";\n attribute BOUNDARY_REGISTER of WIDE : entity is\n";
    for (int c = 0; c < cells; ++c)
        text.append("  \"").append(std::to_string(c)).append(" (BC_4, P(").append(std::to_string(c))
            .append("), input, X)").append(c + 1 < cells ? ",\" &\n" : "\";\n");
    text += "end WIDE;\n";
    // mkdtemp writes the real name over the six X characters, so it needs a writable buffer, and
    // dir holds the name of the new folder afterwards.
    std::string dir = "/tmp/bevrik_large_XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const std::string path = dir + "/wide.bsd";
    // The stream is a temporary. It is flushed and closed at the end of this statement, so the
    // file is complete before the first read.
    std::ofstream(path, std::ios::binary) << text;

    auto first = bevrik::parseFile(path);
    auto second = bevrik::parseFile(path);
    auto fromText = bevrik::parseText(text, path);
    // Removed before the checks, because a fatal check returns from the test and would leave the
    // folder behind. The models must not need the file any more.
    std::filesystem::remove_all(dir);
    // The three models are alive together and are checked only after the last read, so a later
    // read that wrote into an earlier model's memory would show up here.
    for (const auto *d : {first.get(), second.get(), fromText.get()}) {
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->cells.size(), static_cast<size_t>(cells));
        for (int c = 0; c < cells; ++c) {
            const bevrik::Cell &cell = d->cells[static_cast<size_t>(c)];
            // Cell c stands on line c + 6, after the five header lines. The check is fatal so that
            // one wrong cell ends the test with its number instead of thousands of failures.
            ASSERT_TRUE(cell.number == c && cell.cellType == "BC_4" && cell.port.name == "P" && cell.port.index == c &&
                        cell.function == bevrik::CellFunction::Input && cell.line == c + 6)
                << "cell " << c;
        }
        std::vector<std::string> messages;
        for (const bevrik::Message &m : d->messages)
            messages.push_back(std::to_string(m.line) + ": " + m.text);
        // With 60000 cells the count is 59990, while the line stays 15, the line of the tenth and
        // last full message.
        const std::string count =
            "15: the same error " + std::to_string(cells - 10) + " more times: port 'P' is not declared";
        EXPECT_NE(std::find(messages.begin(), messages.end(), count), messages.end()) << messages.size();
    }
}

// An entity far larger than the fixtures (20,000 pins of one vector, two cells each): every pin is
// found by its physical name in either case, each cell keeps its pin and line, and a name that the
// pin map gives twice, in another case, is reported at its second use with the line of its first,
// while the look-up keeps finding the first.
TEST(Bevrik, LargeEntityFindsEveryPinByItsName)
{
    const int pins = 20000;
    const int firstPinLine = 7, firstCellLine = firstPinLine + pins + 9;
    // Builds the whole description and leaves only the name of the last pin open. An unused name
    // gives a valid file, a used one gives a duplicate.
    auto entity = [&](const std::string &lastPin) {
        std::string t = "entity BIG is\n generic (PHYSICAL_PIN_MAP : string := \"PKG\");\n"
                        " port (TDI, TMS, TCK : in bit; TDO : out bit; P : inout bit_vector(0 to " +
                        std::to_string(pins - 1) +
                        "));\n use STD_1149_1_2001.all;\n attribute PIN_MAP of BIG : entity is PHYSICAL_PIN_MAP;\n"
                        " constant PKG : PIN_MAP_STRING := \"TDI:T1, TMS:T2, TCK:T3, TDO:T4, P:(\" &\n";
        for (int p = 0; p < pins; ++p)
            t.append("  \"").append(p + 1 < pins ? "pad" + std::to_string(p) : lastPin).append(p + 1 < pins ? ",\" &\n" : ")\";\n");
        t += " attribute TAP_SCAN_IN of TDI : signal is true;\n attribute TAP_SCAN_MODE of TMS : signal is true;\n"
             " attribute TAP_SCAN_OUT of TDO : signal is true;\n attribute TAP_SCAN_CLOCK of TCK : signal is (1.0e6, BOTH);\n"
             " attribute INSTRUCTION_LENGTH of BIG : entity is 2;\n"
             " attribute INSTRUCTION_OPCODE of BIG : entity is \"BYPASS (11), EXTEST (00), SAMPLE (01)\";\n"
             " attribute INSTRUCTION_CAPTURE of BIG : entity is \"01\";\n"
             " attribute BOUNDARY_LENGTH of BIG : entity is " + std::to_string(2 * pins) +
             ";\n attribute BOUNDARY_REGISTER of BIG : entity is\n";
        // Port element P(p) gets output cell 2p and its control cell 2p + 1, both on one line. For
        // p = 3 these are cells 6 and 7.
        for (int p = 0; p < pins; ++p) {
            const std::string port = "P(" + std::to_string(p) + ")";
            t.append("  \"").append(std::to_string(2 * p)).append(" (BC_1, ").append(port).append(", output3, X, ");
            t.append(std::to_string(2 * p + 1)).append(", 1, Z), ").append(std::to_string(2 * p + 1));
            t.append(" (BC_1, *, control, 1)").append(p + 1 < pins ? ",\" &\n" : "\";\n");
        }
        return t + "end BIG;\n";
    };

    auto d = bevrik::parseText(entity("PAD" + std::to_string(pins - 1)), "big.bsd");
    // The message in the failure text is only evaluated when the comparison fails, so front() is
    // not called on an empty list.
    ASSERT_EQ(d->messages.size(), 0u) << d->messages.front().line << ": " << d->messages.front().text;
    ASSERT_EQ(d->pins.size(), static_cast<size_t>(pins + 4));
    ASSERT_EQ(d->cells.size(), static_cast<size_t>(2 * pins));
    // The TAP pins are declared first and take the indexes 0 to 3, so P(p) is pin 4 + p. The map
    // spells the name T1 and the look-up asks for t1.
    EXPECT_EQ(d->findPinByPhysical("t1"), 0);
    // An empty name and an unknown one both give -1, since 0 is the index of a real pin.
    EXPECT_EQ(d->findPinByPhysical(""), -1);
    EXPECT_EQ(d->findPinByPhysical("pad" + std::to_string(pins)), -1);
    for (int p = 0; p < pins; ++p) {
        const std::string name = "pad" + std::to_string(p);
        // For the last pin the cases are the other way round: the map spells it PAD19999 and this
        // look-up asks in lower case.
        ASSERT_EQ(d->findPinByPhysical(name), 4 + p) << name;
        ASSERT_EQ(d->findPinByPhysical(bevrik::upper(name)), 4 + p) << name;
        const bevrik::Cell &cell = d->cells[static_cast<size_t>(2 * p)];
        ASSERT_EQ(cell.pin, 4 + p) << "cell " << 2 * p;
        ASSERT_EQ(cell.line, firstCellLine + p) << "cell " << 2 * p;
        ASSERT_EQ(cell.controlCell, 2 * p + 1) << "cell " << 2 * p;
    }

    // Now the last element, P(19999), is named PAD7 and collides with pad7 of P(7).
    d = bevrik::parseText(entity("PAD7"), "big.bsd");
    std::vector<std::string> messages;
    for (const bevrik::Message &m : d->messages)
        messages.push_back(std::to_string(m.line) + ": " + m.text);
    const std::vector<std::string> want = {std::to_string(firstPinLine + pins - 1) +
                                           ": PIN_MAP PKG: pin PAD7 is assigned twice (first on line " +
                                           std::to_string(firstPinLine + 7) + ")"};
    EXPECT_EQ(messages, want);
    // 4 + 7 is P(7), the first owner of the name, and not P(19999).
    EXPECT_EQ(d->findPinByPhysical("pad7"), 4 + 7);
}

// The tokenizer runs along with the parse: its faults are still reported after the parse has
// stopped, and on a line with a syntax error they come first, in the order of the text.
TEST(Bevrik, TokenizerFaultsKeepTheirPlaceInTheMessages)
{
    std::string text = readFile(kSmall);
    ASSERT_TRUE(replaceFirst(text, "entity is 4;", "entity is 4"));
    ASSERT_TRUE(replaceFirst(text, "INSTRUCTION_OPCODE of", "INSTRUCTION_OPCODE ? of"));
    text += "entity OTHER is\n  port (A : in bit) # \"open\n";
    auto d = bevrik::parseText(text, "small.bsd");
    std::vector<std::string> errors;
    for (const bevrik::Message &m : d->messages)
        if (m.error)
            errors.push_back(std::to_string(m.line) + ": " + m.text);
    const std::vector<std::string> want = {
        "0: attribute INSTRUCTION_LENGTH is missing",
        "0: attribute INSTRUCTION_OPCODE is missing",
        "24: unexpected character '?'",
        "24: ';' expected before 'attribute'",
        "33: REGISTER_ACCESS: instruction SCRATCH is not in INSTRUCTION_OPCODE",
        "46: a second entity is not supported",
        "47: unexpected character '#'",
        "47: string not closed on its line",
    };
    EXPECT_EQ(errors, want);
}

// A file of another kind is said to be no BSDL file before anything else, and the attributes a
// description must have are not listed as missing from it.
TEST(Bevrik, OtherKindsOfFileAreNoBsdlFile)
{
    // In the first text the literal is split after \x03 on purpose: a hex escape takes in every
    // hex digit that follows, so the zeros after it would otherwise become part of the escape.
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"JEDEC fuse map", "\x02\nQP44* QF64* QV0*\nF0*\nL0000 01011010*\nL0008 11110000*\nC02A5*\n\x03" "0000\n"},
        {"STAPL file", "NOTE \"CREATOR\" \"a tool\";\nACTION PROGRAM = DO_ERASE, DO_BLANKCHECK;\n"
                       "PROCEDURE DO_ERASE;\nIRSCAN 10, $3A0;\nENDPROC;\n"},
        {"comments only", "-- a description that was never written\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The name ends in .bsd, so the verdict has to come from the content alone.
        auto d = bevrik::parseText(c.text, "other.bsd");
        ASSERT_FALSE(d->messages.empty());
        EXPECT_TRUE(d->messages.front().error);
        EXPECT_EQ(d->messages.front().text, "not a BSDL file: it holds no entity");
        // A list of missing attributes would suggest a damaged description, so no message at all
        // may speak of one.
        for (const bevrik::Message &m : d->messages)
            EXPECT_EQ(m.text.find("is missing"), std::string::npos) << m.line << ": " << m.text;
    }
}

// A description saved with a UTF-8 byte-order mark reads as the same description; the mark
// anywhere else is still a character the language does not have.
TEST(Bevrik, ByteOrderMarkBeforeTheTextIsPassedOver)
{
    const std::string text = readFile(kSmall);
    auto plain = bevrik::parseText(text, "small.bsd");
    auto marked = bevrik::parseText("\xEF\xBB\xBF" + text, "small.bsd");
    // Fatal, because the comparison below only means something if the fixture itself reads without
    // errors.
    ASSERT_EQ(plain->errorCount(), 0);
    EXPECT_EQ(marked->errorCount(), 0);
    EXPECT_EQ(marked->cells.size(), plain->cells.size());
    EXPECT_EQ(marked->instructions.size(), plain->instructions.size());
    auto late = bevrik::parseText("\n\xEF\xBB\xBF" + text, "small.bsd");
    ASSERT_FALSE(late->messages.empty());
    EXPECT_EQ(late->messages.front().line, 2);
    EXPECT_EQ(late->messages.front().text, "unexpected character 0xEF");
}

// Two ways to learn of a failed read: the null handle, and one error in the context with the
// reason. Without a context the null handle is all the caller gets, as the call with a null path
// shows.
TEST(Bevrik, MissingFileGivesNoHandleAndAReason)
{
    Api api;
    Collected msgs;
    EngineContext ctx = makeContext(msgs);
    EXPECT_EQ(api.readBsdl("/nonexistent/dir/none.bsd", nullptr, 0, 0, &ctx), nullptr);
    ASSERT_EQ(msgs.errors.size(), 1u);
    EXPECT_NE(msgs.errors[0].find("cannot open"), std::string::npos);
    EXPECT_EQ(api.readBsdl(nullptr, nullptr, 0, 0, nullptr), nullptr);
    // Foreign pointers are refused, not followed.
    int notAHandle[16] = {};
    EXPECT_NE(api.bsdl_check(notAHandle), 0);
    // 1 is the refusal; releasing a real handle gives 0.
    EXPECT_EQ(api.freeBsdl(notAHandle), 1);
}

// A file is read whole whatever it is: a pipe, which tells no size, reads like the plain file; a
// folder cannot be read and gives no handle and the reason, through the library and the reader.
TEST(Bevrik, PipesAreReadWholeAndFoldersAreRefused)
{
    std::string dir = "/tmp/bevrik_read_XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const std::string fifo = dir + "/dev.bsd";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = readFile(kSmall);
    // Opening a FIFO for writing blocks until somebody opens it for reading, and the other way
    // round. The writer therefore needs a thread of its own, or the test would hang before
    // parseFile is reached.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
    std::string error;
    auto piped = bevrik::parseFile(fifo, "", &error);
    // Must come before the fatal checks: one of them could return from the test, and destroying a
    // thread that has not been joined ends the process.
    writer.join();
    auto plain = bevrik::parseFile(kSmall);
    ASSERT_NE(piped, nullptr) << error;
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(piped->errorCount(), 0);
    EXPECT_EQ(piped->cells.size(), plain->cells.size());
    EXPECT_EQ(piped->instructions.size(), plain->instructions.size());

    // A folder can be opened for reading but its bytes cannot be read, hence a different reason
    // than the "cannot open" of a missing file.
    EXPECT_EQ(bevrik::parseFile(dir, "", &error), nullptr);
    EXPECT_EQ(error, "cannot read the file");
    Api api;
    Collected msgs;
    EngineContext ctx = makeContext(msgs);
    EXPECT_EQ(api.readBsdl(dir.c_str(), nullptr, 0, 0, &ctx), nullptr);
    ASSERT_EQ(msgs.errors.size(), 1u);
    // Through the library the reason is preceded by the path, with no line in brackets because no
    // text was read.
    EXPECT_EQ(msgs.errors[0], dir + ": cannot read the file");
    std::filesystem::remove_all(dir);
}

// The IEEE 1149.6 iterators walk AIO_PIN_BEHAVIOR: entries, their AC pins and the cells that
// read each pin; a description without the extension lists nothing.
TEST(Bevrik, AcPinsOfAnIeee1149_6Description)
{
    Api api;
    Collected msgs;
    EngineContext ctx = makeContext(msgs);
    BsdlHandle h = api.readBsdl(kAc.c_str(), nullptr, 0, 0, &ctx);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(api.bsdl_check(h), 0) << (msgs.errors.empty() ? "" : msgs.errors.front());
    // Only the execution attribute is left out.
    ASSERT_EQ(msgs.warnings.size(), 1u);
    EXPECT_NE(msgs.warnings[0].find("AIO_EXTEST_PULSE_EXECUTION"), std::string::npos);
    EXPECT_EQ(api.bsdlStandard1149_6(h), 1);

    // The three nested walks are written into one string. "RX_P(1)@6/0.0: 3f1 4f7" reads as port
    // RX_P(1) on pin 6, entry 0, port 0 of that entry, read by cell 3 with function 1 and cell 4
    // with function 7.
    std::string walk;
    for (void *b = api.bsdlAioFirstPinBehavior(h); b; b = api.bsdlAioNextPinBehavior(h)) {
        const auto *behavior = static_cast<const BsdlAioPinBehavior *>(b);
        walk += "[" + std::to_string(behavior->index) + " " + std::to_string(behavior->acPortCount) + " line "
                + std::to_string(behavior->line) + " '" + behavior->behavior + "']";
        // The inner walks take only the handle, so they belong to wherever the outer ones stand:
        // this one gives the ports of the current entry, the next one the cells of the current
        // port. The calls must be nested in this order.
        while (const auto *port = static_cast<const BsdlAioACPort *>(api.bsdlAioNextACPort(h))) {
            walk += " " + std::string(port->port.name) + (port->port.indexed ? "(" + std::to_string(port->port.index) + ")" : "")
                    + "@" + port->physicalName + "/" + std::to_string(port->behavior) + "." + std::to_string(port->index) + ":";
            while (const void *c = api.bsdlAioNextInputCell(h)) {
                const auto *cell = static_cast<const BsdlAioInputCell *>(c);
                // Holds the struct to a fixed layout: cellNumber must lie 12 bytes from the start,
                // where a caller that treats the result as an array of 32-bit integers finds it.
                EXPECT_EQ(static_cast<const int32_t *>(c)[3], cell->cellNumber); // the fourth integer
                EXPECT_EQ(cell->behavior, port->behavior);
                EXPECT_EQ(cell->acPort, port->index);
                walk += " " + std::to_string(cell->cellNumber) + "f" + std::to_string(cell->cellFunction);
            }
            // Asking again after the end must neither start the cells over nor slip on to those of
            // the next port.
            EXPECT_EQ(api.bsdlAioNextInputCell(h), nullptr); // stays at the end
        }
    }
    // The port index starts from 0 in each entry, so TX_P is 1.0. It has no input cells, and
    // nothing follows its colon.
    EXPECT_EQ(walk, "[0 2 line 35 'HP_Time=22.5e-9'] RX_P(1)@6/0.0: 3f1 4f7 RX_P(0)@5/0.1: 2f11"
                    "[1 1 line 36 'LP_Time=10.0e-9 HP_Time=44.0e-9'] TX_P@7/1.0:");
    EXPECT_EQ(api.bsdlAioNextPinBehavior(h), nullptr);
    EXPECT_EQ(api.bsdlAioNextACPort(h), nullptr);
    // A new walk starts from the first entry again.
    ASSERT_NE(api.bsdlAioFirstPinBehavior(h), nullptr);
    const auto *first = static_cast<const BsdlAioACPort *>(api.bsdlAioNextACPort(h));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->port.index, 1);
    api.freeBsdl(h);

    // IEEE 1149.1 descriptions list nothing, also one that claims the extension without AC pins.
    for (const std::string &file : {kSmall, kBsdlDir + "XC7Z010_CLG400.bsdl"}) {
        SCOPED_TRACE(file);
        BsdlHandle other = api.readBsdl(file.c_str(), nullptr, 0, 0, nullptr);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(api.bsdlAioFirstPinBehavior(other), nullptr);
        // The next calls are made here without a current entry or port, and must give null in that
        // state too.
        EXPECT_EQ(api.bsdlAioNextACPort(other), nullptr);
        EXPECT_EQ(api.bsdlAioNextInputCell(other), nullptr);
        EXPECT_EQ(api.bsdlAioNextPinBehavior(other), nullptr);
        api.freeBsdl(other);
    }
}

// Faults in AIO_PIN_BEHAVIOR are errors with their line; without the conformance the attribute is
// left out with a warning.
TEST(Bevrik, MalformedPinBehaviours)
{
    const std::string base = readFile(kAc);
    const std::string entry = "\"RX_P(1), RX_P(0) : HP_Time=22.5e-9 ; \"";
    struct Case {
        const char *to;
        const char *text;
    };
    // The case with RX_P( 1 ) shows that ports are compared by what they mean and reported as they
    // are written: the blanks do not hide that RX_P(1) is already in the entry.
    const Case cases[] = {
        {"\"RX_P(1), RX_P(0) HP_Time=22.5e-9 ; \"", "':' expected after the ports"},
        {"\"RX_P(1), RX_Q(0) : HP_Time=22.5e-9 ; \"", "port 'RX_Q' is not declared"},
        {"\"RX_P(1), RX_P(7) : HP_Time=22.5e-9 ; \"", "index 7 is outside port 'RX_P'"},
        {"\"RX_P(1), RX_P : HP_Time=22.5e-9 ; \"", "port 'RX_P' needs an index"},
        {"\"RX_P(1), RX_P(x) : HP_Time=22.5e-9 ; \"", "index of port 'RX_P' expected"},
        {"\"RX_P(1), RX_P( 1 ) : HP_Time=22.5e-9 ; \"", "port 'RX_P( 1 )' is named twice"},
        {"\" : HP_Time=22.5e-9 ; \"", "an entry names no port"},
        {"\"RX_P(1), -RX_P(0) : HP_Time=22.5e-9 ; \"", "port name expected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        std::string text = base;
        const size_t at = text.find(entry);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, entry.size(), c.to);
        auto d = bevrik::parseText(text, "ac.bsd");
        bool found = false;
        std::string all;
        for (const bevrik::Message &m : d->messages) {
            found = found || (m.error && m.line == 35 && m.text.find(c.text) != std::string::npos);
            all += std::to_string(m.line) + ": " + m.text + "\n";
        }
        EXPECT_TRUE(found) << all;
    }
    // Every prefix of the entries, closed as a string, is read without a fault.
    const std::string entries = "RX_P(1), RX_P(0) : HP_Time=22.5e-9 ; TX_P : LP_Time=10.0e-9";
    // The bound is inclusive, so the last round holds the complete entries and the first an empty
    // string. A cut can fall inside a name, an index or a number.
    for (size_t cut = 0; cut <= entries.size(); ++cut) {
        std::string text = base;
        text.replace(text.find(entry), entry.size(), "\"" + entries.substr(0, cut) + "\" &\n    \"\"");
        auto d = bevrik::parseText(text, "ac.bsd");
        // Whatever the cut leaves behind, an entry that makes it into the model must have at least
        // one pin.
        for (const bevrik::PinBehavior &b : d->pinBehaviors)
            EXPECT_FALSE(b.pins.empty()) << cut;
    }
    std::string text = base;
    // The start is found by the beginning of the line, but the number of characters to erase is
    // the length of the complete line spelled out here. It has to match the fixture exactly, or
    // the cut would leave a remainder or take part of the next line.
    text.erase(text.find("  attribute AIO_COMPONENT_CONFORMANCE"), std::string("  attribute AIO_COMPONENT_CONFORMANCE of AC_DEV : entity is \"STD_1149_6_2003\";\n").size());
    auto d = bevrik::parseText(text, "ac.bsd");
    // Without the conformance attribute the description is still valid, so the pin behaviour must
    // lead to a warning and not to an error.
    EXPECT_EQ(d->errorCount(), 0);
    EXPECT_FALSE(d->standard1149_6);
    EXPECT_TRUE(d->pinBehaviors.empty());
    bool warned = false;
    for (const bevrik::Message &m : d->messages)
        warned = warned || m.text.find("IEEE 1149.6 attribute AIO_PIN_BEHAVIOR is not supported") != std::string::npos;
    EXPECT_TRUE(warned);
}

// Every prefix of a real file is read without a crash and, being cut, is refused.
TEST(Bevrik, TruncatedFilesAreRefusedSafely)
{
    const std::string text = readFile(kBsdlDir + "STM32L431_433_443_LQFP64.bsdl");
    // The last occurrence is the closing statement. Cuts before it can never be complete, which is
    // why an error can be demanded for each of them.
    const size_t end = text.rfind("end STM32L431");
    ASSERT_NE(end, std::string::npos);
    // Takes the prefixes of 0, 37, 74 and so on characters. The much smaller fixture below is cut
    // at each single character.
    for (size_t cut = 0; cut < end; cut += 37) {
        // The view ends at the cut, but the rest of the file still lies behind it in memory. The
        // reader has to go by the length it is given and cannot count on a terminating zero.
        auto d = bevrik::parseText(std::string_view(text).substr(0, cut), "cut.bsd");
        EXPECT_GT(d->errorCount(), 0) << cut;
    }
    // Every prefix of the IEEE 1149.6 fixture, cut also inside AIO_PIN_BEHAVIOR.
    const std::string ac = readFile(kAc);
    const size_t acEnd = ac.rfind("end AC_DEV");
    ASSERT_NE(acEnd, std::string::npos);
    for (size_t cut = 0; cut < acEnd; ++cut) {
        auto d = bevrik::parseText(std::string_view(ac).substr(0, cut), "cut.bsd");
        EXPECT_GT(d->errorCount(), 0) << cut;
    }
}

// Files written by older DOS tools end with the end-of-file byte 0x1A, often followed by CR LF
// or padding: the byte ends the text, and such a file reads exactly like the file without it.
// Where text follows it, the byte is refused at its line and named by its value.
TEST(Bevrik, DosEndOfFileByte)
{
    using namespace std::string_view_literals;
    const std::string base = readFile(kSmall);
    struct Case {
        const char *name;
        // The sv suffix used for the padding case keeps its two zero bytes. Converted from a plain
        // character pointer, the text would end before the first of them.
        std::string_view from, to; // the replaced text (empty: `to` is appended)
        int errorLine;                // 0: read like the plain file
        const char *error;
    };
    const Case cases[] = {
        {"eof byte with CR LF", "", "\x1a\r\n", 0, nullptr},
        {"eof byte alone", "", "\x1a", 0, nullptr},
        {"eof byte with padding", "", "\r\n\x1a\x1a\0\0"sv, 0, nullptr},
        {"text after the eof byte", "", "\x1a\r\n-- more\r\n", 46, "unexpected character 0x1A"},
        {"in the middle of the text", "  attribute INSTRUCTION_CAPTURE", "\x1a attribute INSTRUCTION_CAPTURE", 27,
         "unexpected character 0x1A"},
        {"inside a string attribute", "A, observe_only", "A,\x1a observe_only", 43,
         "BOUNDARY_REGISTER: unexpected character 0x1A"},
        {"another control byte", "  attribute INSTRUCTION_CAPTURE", "\x01 attribute INSTRUCTION_CAPTURE", 27,
         "unexpected character 0x01"},
    };
    std::string dir = "/tmp/bevrik_eof_XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    Api api;
    // The reference stays open during the loop, so two handles exist side by side and the returned
    // strings can be compared directly.
    BsdlHandle plain = api.readBsdl(kSmall.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_NE(plain, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = base;
        if (!c.from.empty()) {
            const size_t at = text.find(c.from);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, c.from.size(), c.to);
        } else {
            text += c.to;
        }
        const std::string path = dir + "/dev.bsd";
        // The same path is used for each case; opening it for writing empties it first, and the
        // temporary stream is closed before the library reads the file.
        std::ofstream(path, std::ios::binary) << text;
        Collected msgs;
        EngineContext ctx = makeContext(msgs);
        BsdlHandle h = api.readBsdl(path.c_str(), nullptr, 0, 0, &ctx);
        ASSERT_NE(h, nullptr);
        if (c.errorLine == 0) {
            EXPECT_EQ(api.bsdl_check(h), 0) << (msgs.errors.empty() ? "" : msgs.errors.front());
            EXPECT_EQ(api.bsdlGetInstructionLength(h), api.bsdlGetInstructionLength(plain));
            EXPECT_EQ(api.bsdlGetBSRLength(h), api.bsdlGetBSRLength(plain));
            EXPECT_EQ(api.bsdlGetCellCount(h), api.bsdlGetCellCount(plain));
            EXPECT_STREQ(api.bsdlGetFirstIdcodePattern(h, 'X'), api.bsdlGetFirstIdcodePattern(plain, 'X'));
            // The reference was read without a context, so its messages are counted through the
            // handle. The unchanged fixture has warnings only, which makes the two counts
            // comparable.
            EXPECT_EQ(msgs.warnings.size(), static_cast<size_t>(api.bsdlGetMessageCount(plain)));
        } else {
            EXPECT_GT(api.bsdl_check(h), 0);
            // The text must follow the line directly, so an error inside a string attribute has to
            // name that attribute first, as the BOUNDARY_REGISTER case does.
            const std::string want = "(" + std::to_string(c.errorLine) + "): " + c.error;
            bool found = false;
            for (const std::string &e : msgs.errors)
                found = found || e.find(want) != std::string::npos;
            EXPECT_TRUE(found) << want << " / " << (msgs.errors.empty() ? "no error" : msgs.errors.front());
        }
        api.freeBsdl(h);
    }
    api.freeBsdl(plain);
    std::filesystem::remove_all(dir);
}

} // namespace

// PORT_GROUPING: the differential pairs of a description, the representative (P) port first;
// a malformed attribute is an error on its line and gives no pairs.
TEST(Bevrik, PortGroupingGivesTheDifferentialPairs)
{
    const std::string file = std::string(QV_SOURCE_DIR) + "/../../../tests/data/dot6/acpair.bsd";
    const std::string text = readFile(file);
    auto d = bevrik::parseText(text, "acpair.bsd");
    ASSERT_EQ(d->errorCount(), 0);
    std::vector<std::string> pairs;
    // The two members are indexes into the pins of the same model, not ports of their own, so
    // names are looked up there. A current pair is marked in the string; the four pairs of this
    // file are voltage pairs.
    for (const bevrik::DifferentialPair &p : d->differentialPairs)
        pairs.push_back(d->pins[size_t(p.positive)].port.name + "/" + d->pins[size_t(p.negative)].port.name +
                        (p.current ? " current" : ""));
    EXPECT_EQ(pairs, (std::vector<std::string>{"TX0P/TX0N", "TX1P/TX1N", "RX0P/RX0N", "RX1P/RX1N"}));
    // An attribute the reader does not support brings a warning with its name, so silence here
    // shows that this one was taken in.
    for (const bevrik::Message &m : d->messages)
        EXPECT_EQ(m.text.find("PORT_GROUPING"), std::string::npos) << m.text;

    // Must match the value in the data file character for character, since each case replaces it
    // as a whole.
    const std::string grouping = "\"Differential_Voltage ((TX0P, TX0N), (TX1P, TX1N), (RX0P, RX0N), (RX1P, RX1N))\"";
    const struct {
        const char *name;
        std::string value;
        std::string error;
    } cases[] = {
        {"current pairs", "\"Differential_Current ((TX0P, TX0N)), Differential_Voltage ((RX0P, RX0N))\"", ""},
        {"undeclared port", "\"Differential_Voltage ((TX0P, TX9N))\"", "PORT_GROUPING: port 'TX9N' is not declared"},
        {"port in two pairs", "\"Differential_Voltage ((TX0P, TX0N), (TX0N, TX1N))\"", "PORT_GROUPING: port 'TX0N' is in two pairs"},
        {"unknown group type", "\"Single_Ended ((TX0P, TX0N))\"",
         "PORT_GROUPING: group type 'Single_Ended' is not Differential_Voltage or Differential_Current"},
        {"a pair without its second port", "\"Differential_Voltage ((TX0P))\"", "PORT_GROUPING: ',' expected before ')'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string variant = text;
        ASSERT_TRUE(replaceFirst(variant, grouping, c.value));
        auto v = bevrik::parseText(variant, "acpair.bsd");
        std::vector<std::string> errors;
        for (const bevrik::Message &m : v->messages)
            if (m.error)
                errors.push_back(m.text);
        // An empty error text marks the valid case. Its two groups must stay in the order of the
        // file, current before voltage.
        if (c.error.empty()) {
            EXPECT_TRUE(errors.empty());
            ASSERT_EQ(v->differentialPairs.size(), 2u);
            EXPECT_TRUE(v->differentialPairs[0].current);
            EXPECT_FALSE(v->differentialPairs[1].current);
        } else {
            // Compared as a whole list: the fault brings this one error and no others that follow
            // from it.
            EXPECT_EQ(errors, std::vector<std::string>{c.error});
            // In the case with TX0N named twice the first pair is well formed, yet it is dropped
            // too: the attribute counts as a whole or not at all.
            EXPECT_TRUE(v->differentialPairs.empty());
        }
    }
}
