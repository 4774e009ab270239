/*
 * Runs the engine against a simulated controller and records what it reports. SetUp creates the
 * bench folder and hooks the message and poll callbacks to the fixture. A test then prepares files
 * with fakeEntries, or files, board and session with device, and calls execute, which resets the
 * records, fills info and checks what must hold after any run. The callbacks fill messages and can
 * request a stop; texts, has and results read the recorded messages afterwards. TearDown undoes
 * changes to the process, since environment and current folder outlive a test.
 */
#include "grestil_support.h"

#include <boardsim/board.h>
#include <controllersim/controllersim.h>
#include <quorvel/bsxformat.h>

#include <qvplatform/clock.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace grestiltest {

std::string widthName(const std::string& base)
{
    // Worked out once, from the path of the library that Grestil_Execute was loaded from. A path
    // ending in libgrestil.so means no suffix; any other name, or a failed lookup, gives names
    // such as BFM_x_64.
    static const bool is32 = [] {
        Dl_info where{};
        if (!dladdr(reinterpret_cast<const void*>(&Grestil_Execute), &where) || !where.dli_fname)
            return false;
        const std::string file = where.dli_fname;
        // The length test must come first: for a shorter path size() - 13 would wrap and compare
        // would throw.
        return file.size() >= 13 && file.compare(file.size() - 13, 13, "libgrestil.so") == 0;
    }();
    return is32 ? base : base + "_64";
}

const char* const kParameters = "PageDataSize=64\nPageSpareSize=8\nPagesPerBlock=4\nBlocks=16\n";
// The geometry 64 8 4 16 repeats the values in kParameters, so change both together. Only the
// first device has a bad block.
const char* const kNand = "nand 1 64 8 4 16 id 0xEC,0xF1 bad 5\nnand 2 64 8 4 16 id 0xEC,0xF1";

void Grestil::SetUp()
{
    char cwd[4096];
    startFolder = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    qvp::clock::useVirtualClock();
    ASSERT_TRUE(bench.create()) << bench.error();
    context.verbosity = 5;
    context.messageUserData = this;
    // The lambda captures nothing, so it converts to a plain function pointer; the fixture arrives
    // through user. The text is copied because tests read it after the run.
    context.messageCallback = [](void* user, const EngineMessage* m) -> int {
        auto* t = static_cast<Grestil*>(user);
        t->messages.push_back({m->kind, m->level, m->number, m->text ? m->text : ""});
        // Once the text matches, the flag stays set until the next execute. An empty stopOnText
        // matches nothing.
        t->stopNow = t->stopNow || (!t->stopOnText.empty() && t->messages.back().text == t->stopOnText);
        return 0;
    };
    context.pollUserData = this;
    context.pollCallback = [](void* user) -> int32_t {
        auto* t = static_cast<Grestil*>(user);
        // Polls count from 0, so stopAtPoll = 3 stops at the fourth poll. A stop requested by a
        // message takes effect at the next poll.
        return t->polls++ == t->stopAtPoll || t->stopNow ? 2 : 0;
    };
    xdl = path("flash.xdl");
}

void Grestil::TearDown()
{
    for (const char* name : {"BFM_CODE_START", "BFM_CODE_INIT", "BFM_CODE_GETBADBLOCKS", "BFM_CODE_UPDATE", "BFM_CODE_STOP",
                             "BFM_CODE_MARK", "BFM_ASK_SETTING"})
        ::unsetenv(name);
    // Reported without leaving the function, so the session is still closed.
    if (::chdir(startFolder.c_str()) != 0)
        ADD_FAILURE() << "cannot return to " << startFolder;
    if (session)
        Jestrak58x2Sim_Close(session);
    if (HasFailure()) {
        bench.keep();
        for (const Message& m : messages)
            std::printf("[%d/%d/%d] %s\n", m.kind, m.level, m.number, m.text.c_str());
    }
}

void Grestil::fakeEntries(unsigned usedTaps, const jestrak58x2sim::FlashBsxSpec& spec, const std::string& parameters)
{
    namespace bsx = quorvel::bsx;
    bsx::BsxHeader h;
    h.magic = bsx::kQV58x2.magic;
    h.flags = bsx::kFlagAlways | bsx::kFlagLongHeader;
    h.tap_word = bsx::tap_word(usedTaps);
    h.test_frequency = 10000;
    const auto bytes = bsx::encode_header(h);
    // Only an encoded header is written, with no compiled content behind it; tests that run on a
    // device use device, which compiles first.
    writeFile("ident.bsx", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(bench.writeEntries(spec)) << bench.error();
    ASSERT_TRUE(bench.writeXdl("flash.xdl", parameters)) << bench.error();
}

void Grestil::device(const std::string& nandLines, const std::string& controller, const std::string& parameters,
                     const std::string& leaveOut, const jestrak58x2sim::FlashBsxSpec& spec)
{
    ASSERT_TRUE(bench.compile()) << bench.error();
    ASSERT_TRUE(bench.writeEntries(spec)) << bench.error();
    ASSERT_TRUE(bench.writeXdl("flash.xdl", parameters, leaveOut)) << bench.error();
    ASSERT_TRUE(bench.writeBoard(nandLines)) << bench.error();
    openSession(controller);
}

void Grestil::openSession(const std::string& controller)
{
    // The controller must be configured before the open. A failed ASSERT leaves only this helper,
    // not the calling test.
    ASSERT_TRUE(bench.controller(controller)) << bench.error();
    session = Jestrak58x2Sim_Open("PCI0");
    ASSERT_NE(session, nullptr);
}

boardsim::NandFlash& Grestil::nand(int tap)
{
    // Needs an earlier openSession and a board with a device on this TAP, as the lookups are
    // dereferenced unchecked.
    return *controllersim::Simulator::instance().find("PCI58X2EX_0")->board()->nand(tap);
}

int Grestil::runsStarted()
{
    return controllersim::Simulator::instance().find("PCI58X2EX_0")->runsStarted();
}

int32_t Grestil::execute(int action)
{
    messages.clear();
    polls = 0;
    stopNow = false;
    info.xdl = xdl.empty() ? nullptr : xdl.c_str();
    // An unset handler becomes null, while an empty string is passed on as an empty name; the
    // engine reports the two differently.
    info.handler = handler ? handler->c_str() : nullptr;
    info.action = action;
    // Junk values here and in busy prove that the engine itself writes the zeros expected below.
    info.failedTaps = 0xDEAD;
    context.busy = 7;
    const int32_t rc = Grestil_Execute(session, &info, &context);
    EXPECT_EQ(context.busy, 0);
    EXPECT_EQ(rc, context.result == 0 ? 0 : context.result == 1 ? 1 : 2);
    // Result 1 is exempt, so failedTaps may be nonzero there.
    if (rc != 1) {
        EXPECT_EQ(info.failedTaps, 0u);
    }
    return rc;
}

std::vector<std::string> Grestil::texts(int kind) const
{
    std::vector<std::string> out;
    for (const Message& m : messages)
        if (kind < 0 || m.kind == kind)
            out.push_back(m.text);
    return out;
}

bool Grestil::has(const std::string& text) const
{
    for (const Message& m : messages)
        if (m.text == text)
            return true;
    return false;
}

std::vector<std::string> Grestil::results() const
{
    std::vector<std::string> out;
    // Joins a kind 2 message that contains " for " and ends in ": " with the message after it,
    // then skips that one. Writing the bound as i + 1 also copes with an empty list.
    for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
        const std::string& t = messages[i].text;
        if (messages[i].kind == 2 && t.size() > 2 && t.compare(t.size() - 2, 2, ": ") == 0 && t.find(" for ") != std::string::npos) {
            out.push_back(t + messages[i + 1].text);
            ++i;
        }
    }
    return out;
}

void Grestil::writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(path(name), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> Grestil::readFile(const std::string& name)
{
    std::ifstream in(path(name), std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> Grestil::pattern(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> out(size);
    unsigned x = seed * 2654435761u + 1;
    for (auto& b : out) {
        // Unsigned overflow wraps, so a given size and seed yield the same bytes each time. 0xFF
        // is replaced because erased NAND reads as 0xFF.
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
        if (b == 0xFF)
            b = 0x5A;
    }
    return out;
}

} // namespace grestiltest
