#include "zolvane_test_support.h"

#include "messages.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zolvane::test {

namespace {
int collect(void *user, const EngineMessage *m)
{
    static_cast<Collector *>(user)->sent.push_back(
        {m->kind, m->level, m->number, m->value, m->text ? m->text : "", m->text != nullptr});
    return 0;
}
} // namespace

Collector::Collector(int verbosity)
{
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
    static void *lib = dlopen(QV_BEVRIK_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(lib, nullptr) << dlerror();
}

void useMessageFile()
{
    setMessageFilePath(QV_PLDPROG);
}

} // namespace zolvane::test
