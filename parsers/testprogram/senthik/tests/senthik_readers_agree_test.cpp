// The SENTHIK readers agree: every SENTHIK file of the suite's fixtures (the build's list of them)
// that the compilers read, the library reads too, and so does the OPT creator's reader of its own;
// and the library's writer writes it again so that the compilers make the same program of it.
// A fixture with a GEN file of its design beside it (or in the folder above, for include files) is
// compiled by both compiler families in a copy of its folder; a fixture that both compile must
// parse through the library with its includes, and through the OPT creator.
// (Fixtures without a GEN file are the library's own, read by its own tables in their parse modes.)
#include "senthikdata.h"
#include "senthiktestfiles.h"

#include <jorvel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> fixtures()
{
    std::vector<std::string> out;
    std::stringstream list(SENTHIK_SUITE_FIXTURES);
    std::string item;
    while (std::getline(list, item, '|'))
        if (!item.empty())
            out.push_back(item);
    return out;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The DESIGN word of a GEN or SENTHIK file, lower case; empty without one.
std::string design(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, name;
        if (words >> first && first == "DESIGN" && words >> name)
            return lower(name);
    }
    return {};
}

// The GEN file of the fixture's design, in its folder or the folder above; empty when none.
fs::path genFor(const fs::path& senthik)
{
    const std::string name = design(senthik);
    if (name.empty())
        return {};
    for (const fs::path& folder : {senthik.parent_path(), senthik.parent_path().parent_path()})
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".gen" && design(entry.path()) == name)
                return entry.path();
    return {};
}

// Compiles the fixture with its GEN file in a copy of the GEN file's folder (its SENTHIK and GEN
// files, include folders with them), parallel pins allowed, the fixture's copy replaced by `text`
// when one is given; the exit status.
int compile(const std::string& family, const fs::path& gen, const fs::path& senthik, const std::string& work,
            const std::string* text = nullptr)
{
    const fs::path source = gen.parent_path();
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".gen" && ext != ".senthik"))
            continue;
        const fs::path to = fs::path(work) / fs::relative(entry.path(), source);
        fs::create_directories(to.parent_path());
        fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
    }
    if (text)
        std::ofstream(fs::path(work) / fs::relative(senthik, source), std::ios::binary) << *text;
    const std::string program = std::string(QV_BINARY_DIR) + "/bin/quorvel" + family;
    const std::string command = "cd '" + work + "' && '" + program + "' -h -parpins '" + gen.filename().string() + "' '" +
                                fs::relative(senthik, source).string() + "' > compile.log 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What a compile in a work folder made: its console text with the line numbers taken out (a
// written file lays its lines out anew), then each program, result-check, memory, parallel-pin and
// used-net file by name with its bytes.
std::string compiled(const std::string& work)
{
    std::string out = std::regex_replace(readText(fs::path(work) / "compile.log"), std::regex("line [0-9]+"), "line N");
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(work)) {
        const std::string ext = lower(entry.path().extension().string());
        if (ext == ".bsx" || ext == ".brc" || ext == ".evm" || ext == ".dpc" || ext == ".upl")
            files.push_back(fs::relative(entry.path(), work));
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
        out += "\n--- " + file.string() + "\n" + readText(fs::path(work) / file);
    return out;
}

TEST(SenthikReadersAgree, EveryFixtureTheCompilersReadTheLibraryReads)
{
    const std::vector<std::string> files = fixtures();
    ASSERT_GE(files.size(), 10u);
    int compiledCount = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const fs::path gen = genFor(file);
        if (gen.empty())
            continue;
        bool compilersRead = true;
        std::string logs;
        std::map<std::string, std::string> programs; // by family
        {
            for (const char* family : {"58x2", "5820"}) {
                SenthikTempDir work;
                const int rc = compile(family, gen, file, work.path());
                logs += std::string("quorvel") + family + " exit " + std::to_string(rc) + ":\n" +
                        readText(work.path() + "/compile.log");
                programs[family] = compiled(work.path());
                // 0: compiled; 12: compiled with warnings.
                compilersRead = compilersRead && (rc == 0 || rc == 12);
            }
            compiledCount += compilersRead;
        }
        if (!compilersRead)
            continue;
        SenthikData data;
        const int result = data.parse(QString::fromStdString(file), SenthikParseFile, true, true);
        EXPECT_EQ(result, 0) << data.GetSyntaxErrors().join(QStringLiteral(" | ")).toStdString() << "\n" << logs;
        // The writer's file in its place compiles to the same program (a LOOP without a count
        // stays without one).
        SenthikTempDir written;
        ASSERT_TRUE(data.write(QString::fromStdString(written.path() + "/w.senthik"), "Gen", "1.2"));
        const std::string text = readText(written.path() + "/w.senthik");
        for (const char* family : {"58x2", "5820"}) {
            SenthikTempDir work;
            compile(family, gen, file, work.path(), &text);
            EXPECT_EQ(compiled(work.path()), programs[family]) << "quorvel" << family << " on the written file:\n" << text;
        }
        // The OPT creator's reader of its own reads it too (its file, beside the library's).
        SenthikTempDir out;
        const std::string opt = out.path() + "/out.opt";
        OptInfo info{file.c_str(), 64, opt.c_str(), nullptr};
        struct Said {
            std::string text;
        } said;
        EngineContext context{};
        context.verbosity = 5;
        context.messageUserData = &said;
        context.messageCallback = [](void* user, const EngineMessage* m) -> int {
            if (m && m->text && (m->kind == EngineMessage_Error || m->kind == EngineMessage_Warning))
                static_cast<Said*>(user)->text += std::string(m->text) + "\n";
            return 0;
        };
        // A file without parallel pins is read whole and then has no OPT file to give (#CO05).
        const int32_t made = Jorvel(&info, &context);
        const bool noPins = said.text.rfind(" Error #CO05:", 0) == 0 && said.text.find('\n') + 1 == said.text.size();
        EXPECT_TRUE(made == 0 || noPins) << "OPT creator: " << said.text;
    }
    // The table compiles most fixtures: a GEN look-up that finds none would leave it empty.
    EXPECT_GE(compiledCount, 10);
}

} // namespace
