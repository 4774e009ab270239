// The engine's shell: instance table and handles, the entry points and their aliases, the
// message senders and the message file, the path functions, the BSDL binding.
#include <zolvane/zolvane.h>

#include "bsdlbinding.h"
#include "instance.h"
#include "iscdata.h"
#include "messages.h"
#include "zolvane_test_support.h"

#include <pirrel/pirrelsim.h>

#include <qvplatform/clock.h>
#include <qvplatform/library.h>
#include <qvplatform/paths.h>
#include <qvplatform/process.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

namespace zolvane {
namespace {

using test::Collector;

TEST(ZolvaneInstances, HandlesWrapAndTheTableGrows)
{
    InstanceTable table;
    std::vector<std::unique_ptr<ZolvaneInstance>> made;
    auto add = [&] {
        made.push_back(std::make_unique<ZolvaneInstance>());
        return table.insert(made.back().get(), nullptr);
    };
    std::vector<int32_t> handles;
    for (int i = 0; i < 8; ++i)
        handles.push_back(add());
    EXPECT_EQ(handles, (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 1}));
    EXPECT_EQ(table.slots(), 8u);
    EXPECT_EQ(add(), 9); // full: the table doubles
    EXPECT_EQ(table.slots(), 16u);
    EXPECT_EQ(table.mask(), 15u);
    EXPECT_EQ(add(), 10);

    InstanceTable::Status status;
    for (int32_t bad : {0, -1, 11, 16, 17, 33}) {
        EXPECT_EQ(table.acquire(bad, status), nullptr) << bad;
        EXPECT_EQ(status, InstanceTable::Bad) << bad;
    }
    ZolvaneInstance *held = table.acquire(4, status);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(table.acquire(4, status), nullptr);
    EXPECT_EQ(status, InstanceTable::Busy);
    EXPECT_EQ(table.remove(4, status), nullptr);
    EXPECT_EQ(status, InstanceTable::Busy);
    table.release(held);
    EXPECT_EQ(table.remove(4, status), held);
    EXPECT_EQ(table.acquire(4, status), nullptr);
    EXPECT_EQ(status, InstanceTable::Bad);
    EXPECT_EQ(add(), 11); // the search goes on after the last slot used
}

// The entry points on handles of the process-wide table: a held instance turns every call
// away, a bad handle gives each entry its own answer; TAP masks are bit n-1.
TEST(ZolvaneInstances, EntryPointsOnHeldAndBadHandles)
{
    auto *instance = new ZolvaneInstance();
    instance->run.channels.resize(2);
    instance->run.channels[0].tapNumber = 1;
    instance->run.channels[0].resultBits = Channel_Failed;
    instance->run.channels[0].nextGanged = std::make_unique<TesterChannel>();
    instance->run.channels[0].nextGanged->tapNumber = 32;
    instance->run.channels[0].nextGanged->resultBits = Channel_Failed;
    instance->run.channels[1].tapNumber = 9;
    const int32_t h = InstanceTable::global().insert(instance, nullptr);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Zolvane_UsedTaps(h), 0x80000101u);
    uint32_t mask = 0;
    EXPECT_EQ(Zolvane_GetFailingTesterTaps(h, &mask), 0);
    EXPECT_EQ(mask, 0x80000001u);

    InstanceTable::Status status;
    ASSERT_EQ(InstanceTable::global().acquire(h, status), instance); // another caller runs it
    Collector c;
    EXPECT_EQ(Zolvane_Execute(h, nullptr, &c.ctx, nullptr), 4);
    EXPECT_EQ(Zolvane_Destroy(h), 4);
    EXPECT_EQ(Zolvane_GetFailingTesterTaps(h, &mask), 4);
    EXPECT_EQ(Zolvane_UsedTaps(h), 0u);
    EXPECT_TRUE(c.sent.empty());
    InstanceTable::global().release(instance);

    EXPECT_EQ(ZolvaneDestroy(h), 0);
    EXPECT_EQ(Zolvane_Destroy(h), 0);
    EXPECT_EQ(Zolvane_Execute(h, nullptr, nullptr, nullptr), 5);
    EXPECT_EQ(Zolvane_GetFailingTesterTaps(h, &mask), 5);
    EXPECT_EQ(Zolvane_UsedTaps(h), 0u);
}

// The shared library exports every entry under its name and alias; the path is its own file.
TEST(ZolvaneLibrary, ExportsAliasesAndItsPath)
{
    void *lib = dlopen(QV_ZOLVANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *name : {"Zolvane_Init", "Zolvane_Exit", "Zolvane_Create", "Zolvane_Execute", "Zolvane_Destroy",
                             "ZolvaneDestroy", "Zolvane_UsedTaps", "Zolvane_GetFailingTesterTaps", "Zolvane_DllPath",
                             "ZolvaneDll_Path", "Zolvane_CreateInfoFile", "Zolvane_CheckCrc", "ZolvaneCRC",
                             "Zolvane_CheckData"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    auto path = reinterpret_cast<decltype(&Zolvane_DllPath)>(dlsym(lib, "Zolvane_DllPath"));
    auto alias = reinterpret_cast<decltype(&Zolvane_DllPath)>(dlsym(lib, "ZolvaneDll_Path"));
    char real[PATH_MAX];
    ASSERT_NE(realpath(QV_ZOLVANE_LIBRARY, real), nullptr);
    EXPECT_STREQ(path(), real);
    EXPECT_EQ(alias(), path());
    auto destroy = reinterpret_cast<decltype(&Zolvane_Destroy)>(dlsym(lib, "ZolvaneDestroy"));
    auto execute = reinterpret_cast<decltype(&Zolvane_Execute)>(dlsym(lib, "Zolvane_Execute"));
    EXPECT_EQ(destroy(3), 0);
    EXPECT_EQ(execute(3, nullptr, nullptr, nullptr), 5);
    // the library finds its message file beside itself
    auto create = reinterpret_cast<decltype(&Zolvane_Create)>(dlsym(lib, "Zolvane_Create"));
    Collector c;
    EXPECT_EQ(create(nullptr, &c.ctx), 0);
    ASSERT_EQ(c.sent.size(), 1u);
    EXPECT_EQ(c.sent[0].text.find("unable to"), std::string::npos) << c.sent[0].text;
    dlclose(lib);
}

// A process that ends with an instance left (no Zolvane_Destroy, after Zolvane_Exit, after a run,
// with the engine unloaded first or not) ends cleanly: the library's unload destroys the instance.
// Each way runs in a fresh process of this program, which loads the engine library and ends.
TEST(ZolvaneLibrary, UnloadDestroysTheInstancesLeftInAnyOrder)
{
    const char *variable = "QV_ZOLVANE_LEFT_INSTANCE";
    if (const char *way = std::getenv(variable)) {
        const std::string w = way;
        void *lib = dlopen(QV_ZOLVANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        auto create = reinterpret_cast<decltype(&Zolvane_Create)>(dlsym(lib, "Zolvane_Create"));
        auto execute = reinterpret_cast<decltype(&Zolvane_Execute)>(dlsym(lib, "Zolvane_Execute"));
        auto exitEngine = reinterpret_cast<decltype(&Zolvane_Exit)>(dlsym(lib, "Zolvane_Exit"));
        const std::string folder = test::privateFolder();
        const std::string gen = test::iscFixture("z2board.gen"), zolvane = test::iscFixture("z2board.zolvane");
        const char *none[] = {nullptr};
        ZolvaneCreateInfo info{};
        info.infoVersion = "20040512";
        info.genFile = gen.c_str();
        info.zolvaneFile = zolvane.c_str();
        info.workFolder = folder.c_str();
        info.action = "program";
        info.iscOptions = none;
        Collector c;
        const int32_t handle = create(&info, &c.ctx);
        ASSERT_GT(handle, 0) << c.all();
        if (w == "after a run") {
            SflHandle table = SflInit("boardsim", 0);
            ASSERT_NE(table, nullptr);
            const std::string board = "board=" + test::iscFixture("z2board.board");
            ASSERT_EQ(SFL_OP(table, open_sfl)(board.c_str()), 0);
            EXPECT_EQ(execute(handle, table, nullptr, nullptr), 0) << c.all();
            SFL_OP(table, close_sfl)();
            SflExit(table);
        }
        if (w.find("Zolvane_Exit") != std::string::npos)
            exitEngine();
        if (w.find("unloaded") != std::string::npos)
            dlclose(lib);
        return;
    }
    for (const char *way : {"left", "after Zolvane_Exit", "after a run", "unloaded", "after Zolvane_Exit, unloaded"}) {
        qvp::ProcessOptions options;
        options.environment = {{variable, way}};
        options.inputPipe = false;
        options.mergeErrorIntoOutput = true;
        const qvp::ProcessResult child = qvp::runProcess(
            qvp::programPath(), {"--gtest_filter=ZolvaneLibrary.UnloadDestroysTheInstancesLeftInAnyOrder"}, options);
        EXPECT_EQ(child.state, qvp::ProcessState::Exited) << way << child.errorText;
        EXPECT_EQ(child.exitCode, 0) << way << "\n" << child.output;
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test."), std::string::npos) << way << "\n" << child.output;
    }
}

TEST(ZolvaneMessages, MessageFileLookups)
{
    const std::string folder = test::privateFolder();
    const std::string file = folder + "/pldprog.pgm";
    test::writeFile(file, "! comment line\n2 cannot be opened\n4   unexpected end of file\n5 invalid\n"
                          "10 out of memory\n11 internal error\n13 syntax error\n14 crc\n19 write error\n20 gone\n");
    setMessageFilePath(file);
    EXPECT_STREQ(messageText(4), "unexpected end of file");
    EXPECT_STREQ(messageText(0), "");
    EXPECT_STREQ(messageText(308), "unable to find message with code 308 in message file pldprog.pgm");
    const char *first = messageText(2);
    EXPECT_STREQ(first, "cannot be opened");
    for (int code : {5, 10, 11, 13, 14, 19, 20}) {
        messageText(code);
        EXPECT_STREQ(first, "cannot be opened") << code; // still there after seven more
    }
    messageText(4);
    EXPECT_STREQ(first, "unexpected end of file"); // the ninth look-up took its slot
    setMessageFilePath(folder + "/missing/pldprog.pgm");
    EXPECT_STREQ(messageText(5), "unable to open message file pldprog.pgm retrieving message with code 5");
    test::useMessageFile();
}

// Each sender's kind, level and verbosity gate; the running number counts filtered messages.
TEST(ZolvaneMessages, Senders)
{
    struct Case {
        const char *name;
        void (*send)(EngineContext *);
        int32_t kind, level, gate; // gate -1: always sent
    };
    const Case cases[] = {
        {"error", [](EngineContext *c) { sendError(c, "x%d", 1); }, 0, 1, 1},
        {"status", [](EngineContext *c) { sendStatus(c, "x%d", 1); }, 2, 1, 1},
        {"numbered", [](EngineContext *c) { sendNumbered(c, 0x7fffffff, "x%d", 1); }, 2, 1, 1},
        {"level 3", [](EngineContext *c) { sendAtLevel(c, 3, "x%d", 1); }, 2, 3, 3},
        {"warning", [](EngineContext *c) { sendWarning(c, "x%d", 1); }, 1, 2, 2},
        {"progress", [](EngineContext *c) { sendProgress(c, 3, "x1"); }, 3, 1, -1},
        {"log", [](EngineContext *c) { sendLog(c, "x%d", 1); }, 4, 2, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int below = c.gate < 0 ? 0 : c.gate - 1;
        Collector quiet(below), loud(c.gate < 0 ? 0 : c.gate);
        const uint32_t before = peekRunningNumber();
        c.send(&quiet.ctx);
        EXPECT_EQ(peekRunningNumber(), before + 1);
        c.send(&loud.ctx);
        EXPECT_EQ(quiet.sent.size(), c.gate < 0 ? 1u : 0u);
        ASSERT_EQ(loud.sent.size(), 1u);
        EXPECT_EQ(loud.sent[0].kind, c.kind);
        EXPECT_EQ(loud.sent[0].level, c.level);
        EXPECT_EQ(static_cast<uint32_t>(loud.sent[0].number), before + 1);
    }
    Collector c;
    sendNumbered(&c.ctx, 0x7fffffff, "n");
    sendProgress(&c.ctx, 7, "U1 erase");
    sendProgress(&c.ctx, 0, nullptr);
    sendProgress(&c.ctx, 12, "");
    sendLog(&c.ctx, "%s", "0123456789");
    sendError(&c.ctx, "%s", std::string(1100, 'a').c_str());
    ASSERT_EQ(c.sent.size(), 6u);
    EXPECT_EQ(c.sent[0].value, 0x7fffffff);
    EXPECT_EQ(c.sent[1].text, "    7  U1 erase");
    EXPECT_EQ(c.sent[2].text, "0");
    EXPECT_EQ(c.sent[2].value, 0);
    EXPECT_FALSE(c.sent[3].hasText);
    EXPECT_EQ(c.sent[3].value, 12);
    EXPECT_EQ(c.sent[4].text, "0123456789" + std::string(59, ' '));
    EXPECT_EQ(c.sent[5].text, std::string(1020, 'a') + "...");
    // without a callback the log sender takes no number; the others do
    const uint32_t before = peekRunningNumber();
    sendLog(nullptr, "x");
    sendStatus(nullptr, "x");
    EXPECT_EQ(peekRunningNumber(), before + 1);
}

TEST(ZolvanePaths, ResolvePathAndBaseNames)
{
    struct Case {
        const char *reference, *path;
        int result;
        const char *expected;
    };
    const std::string deep = "/" + std::string(252, 'd') + "/b.bsd";
    const std::string longPath(300, 'x');
    const Case cases[] = {
        {"/prj/set/board.bsd", "../data/u1.isc", 0, "/prj/data/u1.isc"},
        {"/prj/set/board.bsd", "..\\data\\u1.isc", 0, "/prj/data/u1.isc"},
        {"/prj/set/board.bsd", "./u1.isc", 0, "/prj/set/u1.isc"},
        {"/prj/set/board.bsd", "/abs/u1.isc", 0, "/abs/u1.isc"},
        {"/prj/set/board.bsd", "\\abs\\u1.isc", 0, "/abs/u1.isc"},
        {"/prj/set/board.bsd", "../../../u1.isc", 1, ""},
        {"/prj/set/board.bsd", "C:\\data\\u1.isc", 1, ""},
        {"/prj/set/board.bsd", "", 1, ""},
        {"", "u1.isc", 1, ""},
        {deep.c_str(), "u1.isc", 0, nullptr}, // 260 characters
        {deep.c_str(), "u12.isc", 1, ""},     // 261: fails, never cut
        {"/prj/b.bsd", longPath.c_str(), 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.reference).substr(0, 40) + " " + std::string(c.path).substr(0, 40));
        std::string out = "unchanged";
        EXPECT_EQ(resolvePath(c.reference, c.path, out), c.result);
        if (c.result == 0 && c.expected) {
            EXPECT_EQ(out, c.expected);
        }
        if (c.result != 0) {
            EXPECT_EQ(out, "unchanged");
        }
    }
    EXPECT_EQ(baseNameWithoutExtension("/a/b/U1.ISC", "isc"), "U1");
    EXPECT_EQ(baseNameWithoutExtension("C:u1.isc", "jed"), "u1.isc");
    EXPECT_EQ(baseNameWithoutExtension("a\\b.c.zolvane", nullptr), "b.c");
}

// A bounded wait gives up after 10,000 tries 1 ms apart (on the suite's clock) with its text.
TEST(ZolvaneSemaphores, BoundedWaitGivesUp)
{
    test::useMessageFile();
    qvp::clock::useVirtualClock();
    ASSERT_TRUE(librarySemaphore().take(false));
    Collector c;
    EXPECT_EQ(Zolvane_CheckCrc("any.isc", &c.ctx), 4);
    EXPECT_GE(qvp::clock::nowMs(), 9999);
    EXPECT_LE(qvp::clock::nowMs(), 10000);
    EXPECT_EQ(Zolvane_CheckData("any.isc", &c.ctx), 4);
    librarySemaphore().give();
    ASSERT_TRUE(readerSemaphore().take(false));
    EXPECT_EQ(readIscDataFile(&c.ctx, "any.isc", 0), nullptr);
    readerSemaphore().give();
    EXPECT_EQ(c.texts(0), (std::vector<std::string>{"ZolvaneDll: semaphore unexpected end of file 203",
                                                    "ZolvaneDll: semaphore unexpected end of file 204",
                                                    "ZolvaneDll: semaphore internal error 202"}));
    EXPECT_EQ(Zolvane_CheckCrc("any.isc", &c.ctx), 2); // free again
}

// The binding: a library missing by name, one without readBsdl, the second attempt from the
// fallback folder, the substitutes of missing functions, holders sharing one load.
TEST(ZolvaneBinding, LoadingAndSubstitutes)
{
    test::useMessageFile();
    EXPECT_EQ(BsdlLibrary::engine().fileName(), "libbevrik_64.so");
    Collector c;
    BsdlLibrary missing("libqv_no_such_bevrik.so", "/nonexistent");
    BsdlBinding none(missing);
    EXPECT_FALSE(none.load(&c.ctx));
    BsdlLibrary noRead("libzolvane_test_nobsdl.so", QV_DECOY_DIR);
    BsdlBinding noReadBinding(noRead);
    EXPECT_FALSE(noReadBinding.load(&c.ctx));
    EXPECT_EQ(c.texts(0), (std::vector<std::string>{
                              " Error #XC02 : loading library 'libqv_no_such_bevrik.so' failed",
                              " Error #XC03 : retrieving address of function 'readBsdl' in library "
                              "'libzolvane_test_nobsdl.so' failed"}));

    // not found by name, found in the fallback folder; every other function substituted
    BsdlLibrary part("libzolvane_test_partbsdl.so", QV_DECOY_DIR);
    BsdlBinding b(part);
    ASSERT_TRUE(b.load(&c.ctx));
    EXPECT_FALSE(b.load(&c.ctx));
    EXPECT_EQ(c.texts(0).back(), " Error #XC01 : library 'libzolvane_test_partbsdl.so' already loaded");
    BsdlHandle h = b.read("x.zuv", &c.ctx);
    ASSERT_NE(h, nullptr);
    const BsdlFunctions &fn = b.fn();
    EXPECT_EQ(fn.bsdlGetNumErrors(h), 1);
    EXPECT_EQ(fn.bsdl_check_yostrel(h), 1);
    EXPECT_EQ(fn.bsdlIscNbrOfActions(h), 1);
    EXPECT_EQ(fn.bsdlYostrelNbrOfProgParts(h), 1);
    EXPECT_EQ(fn.bsdlYostrelSelectTap(h, 1), 1);
    EXPECT_EQ(fn.bsdlYostrelNbrOfTaps(h), -1);
    EXPECT_EQ(fn.bsdlYostrelFirstTap(h), -1);
    EXPECT_EQ(fn.bsdlYostrelNextTap(h), -1);
    EXPECT_EQ(fn.bsdlYostrelFirstProgPart(h), nullptr);
    EXPECT_EQ(fn.bsdlYostrelDesignName(h), nullptr);
    EXPECT_EQ(fn.bsdlIscSelectAction(h, "program", nullptr), nullptr);
    EXPECT_EQ(fn.bsdlIscNbrOfFlows(h), 0);
    EXPECT_EQ(fn.bsdlIscFirstFlowBlock(h), 0);
    fn.bsdlIscFreeProc(nullptr);

    // a second holder shares the load; the library goes with the last one
    BsdlBinding second(part);
    ASSERT_TRUE(second.load(&c.ctx));
    EXPECT_EQ(part.holders(), 2);
    EXPECT_EQ(b.unload(reinterpret_cast<BsdlHandle>(&c)), 1); // not its handle
    EXPECT_EQ(part.holders(), 1);
    EXPECT_EQ(second.fn().bsdlGetNumErrors(nullptr), 1); // still usable
    second.read("y.zuv", &c.ctx);
    EXPECT_EQ(second.unload(), 7); // the decoy's freeBsdl
    EXPECT_EQ(part.holders(), 0);
    EXPECT_EQ(second.fn().readBsdl, nullptr);
}

// The engine's own binding when the library cannot be found by name (run in a process that has
// not loaded it) names the library's file.
TEST(ZolvaneBinding, MissingLibraryNamesItsFile)
{
    const std::string name = qvp::libraryFileName("bevrik_64.dll");
    if (dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD))
        GTEST_SKIP() << "the library is loaded in this process already";
    // Where the test's own search path reaches the library (a build whose tests share the
    // libraries' folder), there is no missing library to report.
    if (void *found = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        dlclose(found);
        GTEST_SKIP() << "the library is found by name from this process";
    }
    Collector c;
    BsdlLibrary lib(name, "/nonexistent");
    BsdlBinding b(lib);
    EXPECT_FALSE(b.load(&c.ctx));
    EXPECT_EQ(c.texts(0), (std::vector<std::string>{" Error #XC02 : loading library 'libbevrik_64.so' failed"}));
}

// The fixture through the engine's binding: the program parts, the procedures with their flags,
// and the blocks of a flow, read with the engine's own readBsdl arguments.
TEST(ZolvaneBinding, FixtureThroughTheEngineBinding)
{
    test::preloadBevrik();
    Collector c;
    BsdlBinding b;
    ASSERT_TRUE(b.load(&c.ctx)) << c.all();
    BsdlHandle h = b.read(QV_ISC_DATA_DIR "/board.zuv", &c.ctx);
    ASSERT_NE(h, nullptr);
    const BsdlFunctions &fn = b.fn();
    EXPECT_EQ(fn.bsdl_check_yostrel(h), 0) << c.all();
    EXPECT_EQ(fn.bsdlYostrelNbrOfProgParts(h), 2);
    ASSERT_NE(fn.bsdlYostrelSelectProgPart(h, "U2"), nullptr);
    ASSERT_NE(fn.bsdlIscSelectAction(h, "program", nullptr), nullptr);
    std::vector<intptr_t> flags;
    for (const BsdlIscProcedure *p = fn.bsdlIscFirstProc(h); p; p = fn.bsdlIscNextProc(h))
        flags.push_back(p->flags);
    EXPECT_EQ(flags, (std::vector<intptr_t>{0, 0x20, 0x10, 0, 0x30, 0}));
    ASSERT_NE(fn.bsdlIscSelectProc(h, "proc_program", "array"), nullptr);
    ASSERT_NE(fn.bsdlIscFirstFlow(h), nullptr);
    std::vector<int32_t> blocks;
    for (int32_t code = fn.bsdlIscFirstFlowBlock(h); code; code = fn.bsdlIscNextFlowBlock(h))
        blocks.push_back(code);
    EXPECT_EQ(blocks, (std::vector<int32_t>{-1, 4}));
    EXPECT_EQ(b.unload(), 0);
}

} // namespace
} // namespace zolvane
