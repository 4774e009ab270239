/*
 * Gives the engine tests their common ground: message capture, per-test folders, fixture files and
 * the creation of an instance. A Creation ties these together: its constructor sets the message
 * file and preloads the library, create() passes its fields to the engine, and its destructor
 * destroys the instance. Messages sent through its context land in its Collector, where texts()
 * and errors() read them back in order of arrival.
 */
#include "zolvane_test_support.h"

#include "instance.h"
#include "messages.h"

#include <zolvane/zolvane.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <sstream>

namespace zolvane::test {

namespace {
// Copies the text, so a stored entry doesn't depend on the message's memory. A null text is stored
// as "" with hasText false, which keeps it distinct from a text that was sent empty.
int collect(void *user, const EngineMessage *m)
{
    static_cast<Collector *>(user)->sent.push_back(
        {m->kind, m->level, m->number, m->value, m->text ? m->text : "", m->text != nullptr});
    return 0;
}
} // namespace

Collector::Collector(int verbosity)
{
    // The context points back at this object, so a copied Collector would still send its messages
    // into the original's list.
    ctx.messageCallback = collect;
    ctx.messageUserData = this;
    ctx.verbosity = verbosity;
}

std::vector<std::string> Collector::texts(int32_t kind) const
{
    std::vector<std::string> out;
    for (const Sent &s : sent)
        if (s.kind == kind)
            out.push_back(s.text);
    return out;
}

std::string Collector::all() const
{
    std::string out;
    for (const Sent &s : sent)
        out += s.text + "\n";
    return out;
}

// Needs a running test, since the path is built from its suite and test name. A second call in the
// same test empties the folder again, which is why a second Creation takes the first one's folder
// instead.
std::string privateFolder()
{
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string folder = std::string(QV_BINARY_DIR) + "/tests/zolvane_test.d/" + info->test_suite_name() +
                               "." + info->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void preloadBevrik()
{
    // The static makes the load happen once per process, and the handle is never closed.
    static void *lib = dlopen(QV_BEVRIK_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(lib, nullptr) << dlerror();
}

void useMessageFile()
{
    setMessageFilePath(QV_PLDPROG);
}

std::string iscFixture(const std::string &name)
{
    return std::string(QV_ISC_DATA_DIR) + "/" + name;
}

std::string replaced(std::string text, const Replacements &changes)
{
    // Pairs apply in order, each to the text the earlier ones left: "ab" with {a,b} then {b,c}
    // gives "cb".
    for (const auto &[from, to] : changes) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

std::string bits(const BitString &s)
{
    std::string out;
    for (uint32_t i = 0; i < s.bits; ++i)
        out += s.get(i) ? '1' : '0';
    return out;
}

Creation::Creation(int verbosity, const Creation *first)
    : messages(verbosity), folder(first ? first->folder : privateFolder())
{
    useMessageFile();
    preloadBevrik();
}

Creation::~Creation()
{
    if (handle)
        Zolvane_Destroy(handle);
}

std::string Creation::variant(const std::string &name, const Replacements &changes, const std::string &as)
{
    std::string text = replaced(readFile(iscFixture(name)), changes);
    for (const char *bsdl : {"\"plain.bsd\"", "\"isccpld.bsd\""}) {
        // The inner expression strips the quotes: 11 characters of "plain.bsd" with quotes become
        // the 9 of the bare name.
        const std::string absolute = "\"" + iscFixture(std::string(bsdl + 1, std::strlen(bsdl) - 2)) + "\"";
        for (size_t at = text.find(bsdl); at != std::string::npos; at = text.find(bsdl, at + absolute.size()))
            text.replace(at, std::strlen(bsdl), absolute);
    }
    const std::string path = folder + "/" + (as.empty() ? name : as);
    writeFile(path, text);
    return path;
}

// The engine gets pointers into this object's strings and into arrays that end with this call. A
// con path doesn't set ZolvaneFlag_ConFile; the test puts it in flags.
int32_t Creation::create()
{
    std::vector<const char *> opts, devices;
    for (const std::string &o : options)
        opts.push_back(o.c_str());
    opts.push_back(nullptr);
    for (const std::string &d : filter)
        devices.push_back(d.c_str());
    devices.push_back(nullptr);
    ZolvaneCreateInfo info{};
    info.infoVersion = infoVersion.c_str();
    info.genFile = gen.c_str();
    info.zolvaneFile = zolvane.c_str();
    info.conFile = con.empty() ? nullptr : con.c_str();
    info.workFolder = workFolder.empty() ? folder.c_str() : workFolder.c_str();
    info.flags = flags;
    info.frequency = frequency;
    // With useFilter set and filter empty, the engine gets a list holding just the terminator, not
    // null.
    info.deviceFilter = useFilter ? devices.data() : nullptr;
    info.action = action.c_str();
    info.iscOptions = opts.data();
    info.startMode = startMode;
    info.endState = endState;
    info.gangingText = ganging.empty() ? nullptr : ganging.c_str();
    handle = Zolvane_Create(&info, &messages.ctx);
    return handle;
}

void Creation::inspect(const std::function<void(ZolvaneInstance &)> &f)
{
    InstanceTable::Status status;
    ZolvaneInstance *inst = InstanceTable::global().acquire(handle, status);
    // A failed assertion leaves only inspect(), so f is skipped while the calling test goes on.
    ASSERT_NE(inst, nullptr);
    f(*inst);
    InstanceTable::global().release(inst);
}

std::string Creation::errors() const
{
    std::string out;
    for (const std::string &e : messages.texts(EngineMessage_Error))
        out += e + "\n";
    return out;
}

} // namespace zolvane::test
