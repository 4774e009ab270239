/*
 * Prepares a private temporary folder with a compiled flash program, one BSX file per operation, a
 * list file and a board description, then loads a simulated controller that uses that board.
 * create() comes first, because the later steps work in its folder, and compile() must precede
 * writeEntries(), which derives every operation's file from ident.bsx. Steps report failure
 * through fail() and stop at the first one.
 */
#include "jestrak58x2sim/flashbench.h"

#include <controllersim/controllersim.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace jestrak58x2sim {

namespace fs = std::filesystem;

FlashBench::FlashBench(std::string fixtures, std::string binaries)
    : fixtures_(std::move(fixtures)), binaries_(std::move(binaries))
{
}

// Clears the process-wide simulator, so controllers loaded elsewhere in the process go too, before
// the board file's folder is removed. The error_code overload keeps a failed removal from throwing
// out of the destructor.
FlashBench::~FlashBench()
{
    controllersim::Simulator::instance().clear();
    std::error_code ec;
    if (!folder_.empty() && !keep_)
        fs::remove_all(folder_, ec);
}

bool FlashBench::create()
{
    char folder[] = "/tmp/qvflash_XXXXXX";
    if (!::mkdtemp(folder))
        return fail("no private folder");
    folder_ = folder;
    std::error_code ec;
    for (const char* name : {"flash.gen", "flash.board"})
        if (!fs::copy_file(fixtures_ + "/" + name, path(name), ec))
            return fail(std::string("cannot copy ") + name);
    return true;
}

bool FlashBench::compile()
{
    const std::string command =
        "cd '" + folder_ + "' && '" + binaries_ + "/quorvel58x2' -h flash.gen > compile.log 2>&1";
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(path("ident.bsx")))
        return fail("quorvel58x2 failed: see " + path("compile.log"));
    return true;
}

bool FlashBench::writeEntries(const FlashBsxSpec& options)
{
    for (int op = 0; op < OpCount; ++op) {
        FlashBsxSpec spec = options;
        spec.operation = op;
        std::string why;
        if (!writeFlashBsx(path("ident.bsx"), path(std::string(flashOperationName(op)) + ".bsx"), spec, &why))
            return fail(why);
    }
    return true;
}

bool FlashBench::writeXdl(const std::string& name, const std::string& parameters, const std::string& leaveOut)
{
    std::ostringstream text;
    text << "[SenthikList]\n";
    const std::string out = " " + leaveOut + " ";
    for (int op = 0; op < OpCount; ++op) {
        const std::string key = flashOperationName(op);
        text << key << "=" << (out.find(" " + key + " ") == std::string::npos ? key + ".senthik" : "<none>") << "\n";
    }
    text << "[Parameters]\n" << parameters << "\n";
    std::ofstream file(path(name), std::ios::binary | std::ios::trunc);
    file << text.str();
    return file.good() || fail("cannot write " + name);
}

// Starts from the fixture rather than the folder's copy, so repeated calls replace the nand lines
// instead of adding to them.
bool FlashBench::writeBoard(const std::string& nandLines)
{
    std::ifstream in(fixtures_ + "/flash.board");
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("nand ", 0) != 0)
            out << line << "\n";
    out << nandLines << "\n";
    std::ofstream file(path("flash.board"), std::ios::binary | std::ios::trunc);
    file << out.str();
    return file.good() || fail("cannot write flash.board");
}

bool FlashBench::controller(const std::string& options)
{
    const std::string text = "PCI58X2EX_0 pci " + options + " board=" + path("flash.board") + "\n";
    std::string why;
    return controllersim::Simulator::instance().loadText(text, "", &why) || fail(why);
}

} // namespace jestrak58x2sim
